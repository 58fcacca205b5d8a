#!/usr/bin/env bash
# Start-up and memory on 9,999 operations, in an 80 × 25 pseudo-terminal: talvor from start to
# exit (its first frame drawn, Alt+X typed ahead) against cat of the same account file; the
# median of RUNS runs of each, and talvor's resident memory at its first frame.
#   bench/startup.sh [BUILD_DIR [RUNS]]     (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-30}
folder=$(mktemp -d /tmp/talvor-startup-XXXXXX)
trap 'rm -rf "$folder"' EXIT

"$build/talvor_make_account" "$folder/talvor.dat"
timer=(python3 "$here/pty_timer.py")
# One run of each first, so that both start from a warm page cache.
"${timer[@]}" 1 "$folder" '\x1bx' -- "$build/talvor" >/dev/null
"${timer[@]}" 1 "$folder" '' -- cat "$folder/talvor.dat" >/dev/null

talvor=$("${timer[@]}" "$runs" "$folder" '\x1bx' -- "$build/talvor")
cat_time=$("${timer[@]}" "$runs" "$folder" '' -- cat "$folder/talvor.dat")
read -r rss hwm < <("${timer[@]}" --memory "$folder" -- "$build/talvor")

python3 - "$talvor" "$cat_time" "$rss" "$hwm" "$runs" <<'PY'
import sys
talvor, cat, rss, hwm, runs = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
print(f"talvor start to exit: {talvor * 1e3:.2f} ms   cat: {cat * 1e3:.2f} ms   (medians of {runs} runs)")
print(f"ratio: {talvor / cat:.2f} x cat   (target: 3 x)")
print(f"resident memory at the first frame: VmRSS {rss} kB, VmHWM {hwm} kB   (target: under 4096 kB)")
PY
