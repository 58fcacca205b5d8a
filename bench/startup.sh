#!/usr/bin/env bash
# Start-up on 9,999 operations, in an 80 × 25 pseudo-terminal: talvor from start to exit (its
# first frame drawn, Alt+X typed ahead) against the start-up floor (startup_floor.c: the same
# account file read, the same bytes written, nothing computed), run in turns, round by round,
# after warm-up rounds. The memory figures are bench/memory.py's.
#   bench/startup.sh [BUILD_DIR [ROUNDS [WARMUP]]]     (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-50}
warmup=${3:-5}
folder=$(mktemp -d /tmp/talvor-startup-XXXXXX)
trap 'rm -rf "$folder"' EXIT

"$build/talvor_make_account" "$folder/talvor.dat"
timer="$build/pty_timer"
floor="$build/talvor_startup_floor"
# The timer also checks that both wrote the same bytes: a floor recorded from an older build
# of talvor stops the benchmark here.
"$timer" time "$rounds" "$warmup" "$folder" '\x1bx' -- "$build/talvor" -- "$floor" >"$folder/times"

python3 - "$folder/times" "$warmup" <<'PY'
import statistics
import sys

rounds = [tuple(float(t) for t in line.split()) for line in open(sys.argv[1])]
talvor = [t for t, _ in rounds]
floor = [f for _, f in rounds]
ratios = [t / f for t, f in rounds]

def line(name, times):
    ms = [t * 1e3 for t in times]
    print(f"{name:<8} min {min(ms):6.3f}  median {statistics.median(ms):6.3f}  max {max(ms):6.3f} ms")

print(f"start to exit in an 80 x 25 pty, {len(rounds)} rounds after {sys.argv[2]} of warm-up:")
line("talvor", talvor)
line("floor", floor)
print(f"talvor / floor: median of the rounds' ratios {statistics.median(ratios):.2f} x"
      f"   (min {min(ratios):.2f}, max {max(ratios):.2f}; target: at most 1.5 x)")
print(f"                ratio of the fastest runs {min(talvor) / min(floor):.2f} x")
# Other work on the machine adds the same delays to both and pulls the ratio towards 1.
spread = statistics.median(floor) / min(floor)
if spread > 1.2:
    print(f"warning: the floor's median is {spread:.1f} x its fastest run: the machine is busy "
          "and the ratio reads too low; run again when it is idle")
PY
