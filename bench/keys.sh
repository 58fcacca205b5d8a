#!/usr/bin/env bash
# Keys end to end on 9,999 operations, in the real register in a pseudo-terminal of 80 × 25 and
# of 132 × 60, against the round trip of the same bytes (pty_timer keys: a program that answers
# each key with the frame talvor drew for it, in one write), the two in turns, round by round,
# the caches made cold before each key as between a person's keys. Prints each key's median
# time against the floor's and their ratio (target: at most 1.2).
#   bench/keys.sh [BUILD_DIR [ROUNDS [SIZES]]]     (BUILD_DIR built with -DTALVOR_BENCH=ON;
#                                                   SIZES by default 80x25,132x60)
# TALVOR_PROGRAM times another build of talvor (an older revision's) with this one's tools.
# The timer, the register and the floor run on one CPU (TALVOR_KEYS_CPU, by default the last;
# empty: wherever the scheduler puts them), so that a key's wake-up costs the same on both sides:
# left free, the same key's ratio moves from 0.9 to 1.4 from one run to the next.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
rounds=${2:-40}
sizes=${3:-80x25,132x60}
folder=$(mktemp -d /tmp/talvor-keys-XXXXXX)
trap 'rm -rf "$folder"' EXIT
"$build/talvor_make_account" "$folder/talvor.dat"

# The keys, NAME=BYTES as the terminal sends them; "~" before a name: typed, not timed. The
# script starts and ends on the first operation (not pointed, alone on its date), so that every
# round draws the same frames.
plus=$(printf '~+=+ %.0s' {1..11})
script="Down=\e[B Up=\e[A End=\e[F Home=\e[H PgDn=\e[6~ PgUp=\e[5~
AltB=\eb AltB-back=\eb AltM=\em AltM-back=\em
~AltB=\eb P-bank=P Undo-P=\e\x7f ~AltB=\eb
~Enter=\r ~Right=\e[C ~Right=\e[C $plus Resort=\r Undo-resort=\e\x7f ~Home=\e[H
~F5=\e[15~ ~Down=\e[B ~Right=\e[C ~Space=\x20 ~Down=\e[B ~Down=\e[B ~Down=\e[B ~Down=\e[B
Search=\r Close-results=\e[27u"
script=$(echo $script)

pin=()
cpu=${TALVOR_KEYS_CPU-$(($(nproc) - 1))}
if [ -n "$cpu" ] && command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi
for size in ${sizes//,/ }; do
    "${pin[@]}" "$build/pty_timer" keys "$rounds" 3 "$folder" "$size" both '~Home=\e[H' "$script" -- \
        "${TALVOR_PROGRAM:-$build/talvor}" >"$folder/times.$size"
done

python3 - "$folder" "$sizes" "$rounds" <<'PY'
import collections
import statistics
import sys

folder, sizes, rounds = sys.argv[1], sys.argv[2].split(","), sys.argv[3]
print(f"keys end to end, medians of {rounds} rounds (cold caches before each key); "
      "floor: the same frame written back by a program that does nothing else")
print(f"{'key':<14}" + "".join(f"{s + ' us':>18}{'floor':>8}{'ratio':>7}" for s in sizes)
      + f"{'bytes':>8}")
table = collections.OrderedDict()
for size in sizes:
    for line in open(f"{folder}/times.{size}"):
        name, length, t, f = line.split()
        table.setdefault(name, {}).setdefault(size, []).append((float(t), float(f), int(length)))
for name, by_size in table.items():
    row = f"{name:<14}"
    for size in sizes:
        times = by_size.get(size, [])
        if not times:
            row += " " * 33
            continue
        t = statistics.median(x[0] for x in times) * 1e6
        f = statistics.median(x[1] for x in times) * 1e6
        row += f"{t:>18.1f}{f:>8.1f}{t / f:>7.2f}"
    row += "".join(f"{by_size[s][0][2]:>8}" for s in sizes if s in by_size)
    print(row)
PY
