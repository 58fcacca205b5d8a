#!/usr/bin/env bash
# Instructions per key, counted by callgrind: each benchmark's measured keys played TIMES times
# (talvor_bench --instructions), at 25 rows and at 60, truecolor. Repeatable to the instruction
# whatever the machine's load, so that two versions compare side by side where times are noise.
# With TALVOR_BENCH_MISSES=1, the caches are evicted before each measured key and callgrind
# simulates them (a last-level cache of 32 MiB, which the eviction reads three times): beside
# the instructions, the cache lines each key fetches from memory (its last-level misses, data
# and code, the eviction's own taken out), what a key costs with cold caches. Callgrind's first
# level is not emptied by the eviction, so that code the key shares with the last one is not
# counted: read the misses as those of the key's data.
#   bench/instructions.sh [BUILD_DIR [TIMES [CASE,CASE...]]]   (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
times=${2:-20}
cases=${3:-OneRowMove,OneRowScroll,PageDown,GoToEnd,GoToHome,PointReal,PointBank,Currency,BalanceMode,InvertMarks,DateResort,UndoDateResort,SearchOpen,SearchRun,SearchClose,FullRepaint}
misses=${TALVOR_BENCH_MISSES:-0}
folder=$(mktemp -d /tmp/talvor-instructions-XXXXXX)
trap 'rm -rf "$folder"' EXIT

if [ "$misses" = 1 ]; then
    options=(--cache-sim=yes --LL=33554432,16,64)
    suffix=:cold
    printf '%-16s %12s %8s %12s %8s\n' case "25 rows" misses "60 rows" misses
else
    options=()
    suffix=
    printf '%-16s %12s %12s\n' case "25 rows" "60 rows"
fi
for case in ${cases//,/ }; do
    line=$(printf '%-16s' "$case")
    for rows in 25 60; do
        out="$folder/$case.$rows"
        keys=$(valgrind --tool=callgrind --collect-atstart=no "${options[@]}" \
            --callgrind-out-file="$out" \
            "$build/talvor_bench" --instructions="$case:$rows:$times$suffix" 2>/dev/null |
            awk '{print $2}')
        if [ "$misses" = 1 ]; then
            # The totals and the eviction's, inclusive: Ir, then the last-level misses.
            read -r ir lines < <(callgrind_annotate --inclusive=yes --show=Ir,ILmr,DLmr,DLmw \
                "$out" 2>/dev/null | tr -d , | awk '
                    { gsub(/\([^)]*\)/, "") } # the percentages; a zero is "."
                    /PROGRAM TOTALS/ { ir += $1; m += $2 + $3 + $4 }
                    /Cooler::evict/ { ir -= $1; m -= $2 + $3 + $4 }
                    END { print ir, m }')
            line+=$(printf ' %12d %8d' $((ir / keys)) $((lines / keys)))
        else
            total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
            line+=$(printf ' %12d' $((total / keys)))
        fi
    done
    echo "$line"
done
