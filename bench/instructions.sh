#!/usr/bin/env bash
# Instructions per key, counted by callgrind: each benchmark's measured keys played TIMES times
# (talvor_bench --instructions), at 25 rows and at 60, truecolor. Repeatable to the instruction
# whatever the machine's load, so that two versions compare side by side where times are noise.
#   bench/instructions.sh [BUILD_DIR [TIMES [CASE,CASE...]]]   (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
times=${2:-20}
cases=${3:-OneRowMove,OneRowScroll,PageDown,GoToEnd,GoToHome,PointReal,PointBank,Currency,BalanceMode,InvertMarks,DateResort,UndoDateResort,SearchOpen,SearchRun,SearchClose,FullRepaint}
folder=$(mktemp -d /tmp/talvor-instructions-XXXXXX)
trap 'rm -rf "$folder"' EXIT

printf '%-16s %12s %12s\n' case "25 rows" "60 rows"
for case in ${cases//,/ }; do
    line=$(printf '%-16s' "$case")
    for rows in 25 60; do
        out="$folder/$case.$rows"
        keys=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
            "$build/talvor_bench" --instructions="$case:$rows:$times" 2>/dev/null | awk '{print $2}')
        total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
        line+=$(printf ' %12d' $((total / keys)))
    done
    echo "$line"
done
