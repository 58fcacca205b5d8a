#!/usr/bin/env bash
# Printing 9,999 operations as a user waits for it: the real talvor in an 80 × 25
# pseudo-terminal on the benchmark's account, Ctrl+P, Down ("Toutes les opérations"), then
# Enter, timed until the status line says where the PDF went (the register's rows handed to
# talvor-export, drawn as 167 A4 pages, written beside the account); then talvor-export
# --format=pdf on the same account. The minimum and the median of RUNS runs (goal: well under
# a second).
#   bench/print.sh [BUILD_DIR [RUNS]]     (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-20}
folder=$(mktemp -d /tmp/talvor-print-bench-XXXXXX)
trap 'rm -rf "$folder"' EXIT
"$build/talvor_make_account" "$folder/talvor.dat"

python3 - "$build" "$folder" "$runs" <<'PY'
import fcntl, os, select, statistics, struct, subprocess, sys, termios, time
build, folder, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "COLORTERM": "truecolor", "LANG": "C.UTF-8",
       "TALVOR_IMPRIMER": "pdf"}


def read_until(master, needle, output, timeout=10.0):
    end = time.perf_counter() + timeout
    while needle not in output:
        left = end - time.perf_counter()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            sys.exit("never saw %r" % needle)
        output += os.read(master, 65536)
    return output


def one_printing():
    for name in os.listdir(folder):
        if name.endswith(".pdf"):
            os.remove(os.path.join(folder, name))
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    p = subprocess.Popen([os.path.join(build, "talvor")], cwd=folder, env=env, stdin=slave, stdout=slave,
                         stderr=slave, start_new_session=True,
                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    out = read_until(master, b"\x1b[?2026l", b"")
    os.write(master, b"\x10")
    out = read_until(master, b"IMPRIMER", b"")
    os.write(master, b"\x1b[B")
    time.sleep(0.05)
    while select.select([master], [], [], 0.05)[0]:
        os.read(master, 65536)
    start = time.perf_counter()
    os.write(master, b"\r")
    # Row 25 says "Impression..." at once, then where the PDF went once it is written.
    read_until(master, b"tout.pdf'", b"")
    took = time.perf_counter() - start
    os.write(master, b"\x1bx")
    p.wait(10)
    os.close(master)
    if not os.path.exists(os.path.join(folder, "talvor-tout.pdf")):
        sys.exit("no PDF")
    return took


def one_export():
    start = time.perf_counter()
    subprocess.run([os.path.join(build, "talvor-export"), "--format=pdf", "-o", os.path.join(folder, "x.pdf"),
                    os.path.join(folder, "talvor.dat")], check=True)
    return time.perf_counter() - start


for name, measure in (("Ctrl+P, Down, Enter in the register, until row 25 names the PDF", one_printing),
                      ("talvor-export --format=pdf", one_export)):
    times = [measure() for _ in range(runs + 2)][2:]  # the first runs warm the caches
    print("%s: min %.0f ms  median %.0f ms  max %.0f ms over %d runs   (goal: well under 1 s)"
          % (name, min(times) * 1e3, statistics.median(times) * 1e3, max(times) * 1e3, len(times)))
pages = subprocess.run(["pdfinfo", os.path.join(folder, "x.pdf")], capture_output=True, text=True).stdout
print("9,999 operations, " + [l.split()[1] for l in pages.splitlines() if l.startswith("Pages:")][0] + " pages")
PY
