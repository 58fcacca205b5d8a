#!/usr/bin/env python3
"""The register's memory on 9,999 operations, each figure beside its floor, the start-up floor
(startup_floor.c: the same account file read into a buffer as large as the register's, the same
first frame written, nothing computed):

- static memory: data + bss of `size`, talvor (as built: static by default) against the floor
  linked the same way (statically, the C library's own data counted on both sides; with the C
  library shared, the usual floor);
- resident memory at the first frame: VmRSS, talvor against the floor at its first frame;
- the peak during a review (F3) of a 2,000-line statement: VmHWM of the real talvor once the
  review of the statement is drawn (the account handed to talvor-import, its answer read, the
  review drawn), against the floor's VmHWM at its first frame. talvor-import's own memory is
  its process's, not the register's.

Each run starts the programs afresh in an 80 x 25 pseudo-terminal; the medians of RUNS runs.

    bench/memory.py [BUILD_DIR [RUNS]]     (BUILD_DIR built with -DTALVOR_BENCH=ON)
"""

import fcntl
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from static_memory import static_bytes  # noqa: E402

FRAME_END = b"\x1b[?2026l"
LIMIT_KB = 2048
STATEMENT_LINES = 2000


def statement_from(folder, build):
    """An OFX statement in francs of 2,000 of the account's operations, as the bank gives them
    back: the review points them (the account is full: nothing could be added)."""
    qif = subprocess.run([os.path.join(build, "talvor-export"), "--format=qif"], cwd=folder,
                         check=True, capture_output=True, text=True).stdout
    # A line of no amount is no line: only the operations that have one.
    records = [r for r in qif.split("^\n")[:-1] if "\nT0.00\n" not in "\n" + r + "\n"]
    random.seed(20250107)
    chosen = sorted(random.sample(range(len(records)), STATEMENT_LINES))
    lines = ["OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE", "ENCODING:USASCII",
             "CHARSET:1252", "COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE", "",
             "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>FRF",
             "<BANKACCTFROM><BANKID>30004<ACCTID>00012345678<ACCTTYPE>CHECKING</BANKACCTFROM>",
             "<BANKTRANLIST>"]
    for n, i in enumerate(chosen):
        fields = {l[0]: l[1:] for l in records[i].splitlines() if l and not l.startswith("!")}
        day, month, year = fields["D"].split("/")
        lines += ["<STMTTRN><TRNTYPE>OTHER<DTPOSTED>%s%s%s" % (year, month, day),
                  "<TRNAMT>%s<FITID>%d<NAME>%s</STMTTRN>" % (fields["T"], n, fields.get("P", ""))]
    lines.append("</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>")
    with open(os.path.join(folder, "releve.ofx"), "w", encoding="cp1252") as f:
        f.write("\n".join(lines) + "\n")


def linked_statically(program):
    """Whether the program has no interpreter: no dynamic loading."""
    headers = subprocess.run(["readelf", "-l", program], check=True, capture_output=True,
                             text=True).stdout
    return "program interpreter" not in headers


def memory_of(pid):
    """VmRSS and VmHWM (kB) of the process."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(value.split()[0])
    return values["VmRSS"], values["VmHWM"]


class Pty:
    """A program in an 80 x 25 pseudo-terminal, its output read as it comes."""

    def __init__(self, command, folder):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "COLORTERM": "truecolor",
               "LANG": "C.UTF-8", "HOME": folder}
        self.process = subprocess.Popen(command, cwd=folder, env=env, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""

    def wait_for(self, needle, timeout=30.0):
        """Until needle has come, then until the frame that holds it has ended."""
        end = time.monotonic() + timeout
        start = len(self.output)
        while True:
            at = self.output.find(needle, start)
            if at >= 0 and self.output.find(FRAME_END, at) >= 0:
                return
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                sys.exit("never saw %r" % needle)
            self.output += os.read(self.master, 65536)

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self):
        try:
            while select.select([self.master], [], [], 10)[0]:
                self.output += os.read(self.master, 65536)
        except OSError:  # the program closed its terminal
            pass
        self.process.wait(10)
        os.close(self.master)


def first_frame(command, folder):
    """VmRSS and VmHWM at the first frame, then Alt+X."""
    p = Pty(command, folder)
    p.wait_for(FRAME_END)
    figures = memory_of(p.process.pid)
    p.type(b"\x1bx")
    p.finish()
    return figures


def review_peak(talvor, folder):
    """VmRSS and VmHWM once the review of the statement is drawn; then Esc and Alt+X."""
    p = Pty([talvor], folder)
    p.wait_for(FRAME_END)
    p.type(b"\x1bOR")  # F3
    p.wait_for("RELEVÉS BANCAIRES".encode())
    p.type(b"\r")
    p.wait_for(b"Appliquer")
    figures = memory_of(p.process.pid)
    p.type(b"\x1b")
    time.sleep(0.3)  # a lone Esc, not the start of a key
    p.type(b"\x1bx")
    p.finish()
    return figures


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    talvor = os.path.join(build, "talvor")
    floor = os.path.join(build, "talvor_startup_floor")
    floor_static = os.path.join(build, "talvor_startup_floor_static")
    folder = tempfile.mkdtemp(prefix="talvor-memory-")
    try:
        subprocess.run([os.path.join(build, "talvor_make_account"),
                        os.path.join(folder, "talvor.dat")], check=True)
        statement_from(folder, build)

        static = static_bytes(talvor)
        floor_size = static_bytes(floor_static if linked_statically(talvor) else floor)
        starts = [first_frame([talvor], folder) for _ in range(runs)]
        floors = [first_frame([floor], folder) for _ in range(runs)]
        reviews = [review_peak(talvor, folder) for _ in range(runs)]
    finally:
        shutil.rmtree(folder)

    rss = statistics.median(r for r, _ in starts)
    floor_rss = statistics.median(r for r, _ in floors)
    floor_hwm = statistics.median(h for _, h in floors)
    peak = statistics.median(h for _, h in reviews)
    print("memory on 9,999 operations, medians of %d runs (target: each under %d kB)"
          % (runs, LIMIT_KB))
    print("static memory (data + bss):      talvor %5.0f kB   floor %5.0f kB   %.2f x"
          % (static / 1024, floor_size / 1024, static / floor_size))
    print("resident at the first frame:     talvor %5.0f kB   floor %5.0f kB   %.2f x"
          % (rss, floor_rss, rss / floor_rss))
    print("peak during a review of %d lines: talvor %5.0f kB   floor %5.0f kB   %.2f x"
          % (STATEMENT_LINES, peak, floor_hwm, peak / floor_hwm))


if __name__ == "__main__":
    main()
