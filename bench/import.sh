#!/usr/bin/env bash
# The whole import of a 2,000-line statement into an account of 9,999 operations: talvor-import
# --apply from start to exit (reading, matching, the copy, the safe save), on a fresh copy of
# the account each run; the minimum and the median of RUNS runs (goal: under 50 ms).
#   bench/import.sh [BUILD_DIR [RUNS]]     (BUILD_DIR built with -DTALVOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-20}
folder=$(mktemp -d /tmp/talvor-import-bench-XXXXXX)
trap 'rm -rf "$folder"' EXIT

"$build/talvor_make_account" "$folder/account.dat"
(cd "$folder" && cp account.dat talvor.dat && "$build/talvor-export" --format=qif >export.qif)

python3 - "$build" "$folder" "$runs" <<'PY'
import os, random, shutil, statistics, subprocess, sys, time
build, folder, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
# The statement: 2,000 of the account's operations as the bank gives them back (in francs, as
# the account holds them). The account is full: nothing can be added.
records = open(os.path.join(folder, "export.qif"), encoding="utf-8").read().split("^\n")[:-1]
random.seed(20241223)
chosen = sorted(random.sample(range(len(records)), 2000))
lines = ["!Type:Bank"]
for i in chosen:
    body = [l for l in records[i].splitlines() if l and not l.startswith(("!", "C"))]
    lines += body + ["^"]
statement = os.path.join(folder, "releve.qif")
open(statement, "w", encoding="utf-8").write("\n".join(lines) + "\n")
times = []
for _ in range(runs + 2):
    shutil.copy(os.path.join(folder, "account.dat"), os.path.join(folder, "talvor.dat"))
    for name in os.listdir(folder):
        if name.startswith("talvor.dat.avant-import"):
            os.remove(os.path.join(folder, name))
    start = time.perf_counter()
    out = subprocess.run([os.path.join(build, "talvor-import"), "--apply", "--francs", statement],
                         cwd=folder, capture_output=True, text=True)
    times.append(time.perf_counter() - start)
    if out.returncode != 0:
        sys.exit(out.stderr)
times = times[2:]  # the first runs warm the page cache
summary = [l for l in out.stdout.splitlines() if l.startswith(("Pointées", "Ajoutées", "Ambigu"))]
print("import of %d lines into 9,999 operations (%s)" % (len(chosen), "; ".join(summary)))
print("min %.1f ms  median %.1f ms  max %.1f ms over %d runs   (goal: under 50 ms)"
      % (min(times) * 1e3, statistics.median(times) * 1e3, max(times) * 1e3, len(times)))
PY
