#!/usr/bin/env python3
"""Times a program in an 80 x 25 pseudo-terminal, from fork to exit, with bytes typed ahead.

usage: pty_timer.py RUNS FOLDER TYPED -- COMMAND...   prints the median in seconds
       pty_timer.py --memory FOLDER -- COMMAND...     prints VmRSS and VmHWM (kB) at the first frame

TYPED is a Python string literal of the bytes typed ahead (e.g. '\\x1bx'). The program's output
is read and dropped as it comes, as a terminal would. For talvor the output must hold a whole
frame (the end of a synchronized update and the balance line) or the run does not count.
"""
import ast
import fcntl
import os
import pty
import statistics
import struct
import sys
import termios
import time
import tty

FRAME_END = b"\x1b[?2026l"


def spawn(folder, command):
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        tty.setraw(0, termios.TCSANOW)  # not TCSAFLUSH: keep what is typed ahead
        os.chdir(folder)
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor")
        os.execvpe(command[0], command, env)
    return pid, master


def drain(master, until=None):
    out = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the other side closed
            break
        if not chunk:
            break
        out += chunk
        if until is not None and until in out:
            break
    return bytes(out)


def run_once(folder, command, typed, need_frame):
    start = time.perf_counter()
    pid, master = spawn(folder, command)
    if typed:
        os.write(master, typed)
    out = drain(master)
    os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(master)
    if need_frame and (FRAME_END not in out or b"Solde r" not in out):
        sys.exit("no complete frame in the output of " + " ".join(command))
    return elapsed


def memory(folder, command):
    pid, master = spawn(folder, command)
    drain(master, until=FRAME_END)
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    os.write(master, b"\x1bx")
    drain(master)
    os.waitpid(pid, 0)
    os.close(master)
    return [int(fields[k].split()[0]) for k in ("VmRSS", "VmHWM")]


def main():
    args = sys.argv[1:]
    split = args.index("--")
    options, command = args[:split], args[split + 1:]
    if options[0] == "--memory":
        print(*memory(options[1], command))
        return
    runs, folder, typed = int(options[0]), options[1], ast.literal_eval("b'" + options[2] + "'")
    need_frame = os.path.basename(command[0]) == "talvor"
    times = [run_once(folder, command, typed, need_frame) for _ in range(runs)]
    print(f"{statistics.median(times):.6f}")


main()
