"""The CSV reader checked against hledger, which reads the same bank files with a rules file
each (fixtures/NAME.csv.rules): both must find the same lines, with the same dates, amounts
and labels, and the same total.

hledger 1.25 reads only UTF-8 and does not take U+00A0 or U+202F as digit-group marks, so it
is given a copy of each file in UTF-8 with those spaces made plain; the reader gets the file
itself.

Usage: hledger_oracle_test.py TALVOR_STATEMENT_DUMP FIXTURES_FOLDER"""

import csv
import glob
import io
import os
import subprocess
import sys
import tempfile
from decimal import Decimal

DUMP = os.path.abspath(sys.argv[1])
FIXTURES = os.path.abspath(sys.argv[2])
ACCOUNT = "actif:banque"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args):
    out = subprocess.run(args, capture_output=True, text=True)
    check(out.returncode == 0, "%s: %s" % (" ".join(args), out.stderr.strip()))
    return out.stdout


def hledger_copy(path, folder):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    text = text.replace("\u00a0", " ").replace("\u202f", " ")
    copy = os.path.join(folder, os.path.basename(path))
    with open(copy, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return copy


def number(text):
    # hledger shows amounts in the style it found in the file: "2150.00" or "2 150,00".
    text = text.replace(" ", "").replace("\u00a0", "")
    if "," in text:
        text = text.replace(".", "").replace(",", ".")
    return Decimal(text)


def hledger_lines(copy, rules):
    out = run(["hledger", "-f", copy, "--rules-file", rules, "print", "-O", "csv"])
    rows = list(csv.DictReader(io.StringIO(out)))
    return [(r["date"], number(r["amount"]), r["description"]) for r in rows
            if r["account"] == ACCOUNT and r["commodity"] == "EUR"]


def hledger_total(copy, rules):
    out = run(["hledger", "-f", copy, "--rules-file", rules, "balance", ACCOUNT, "-O", "csv"])
    rows = [r for r in csv.reader(io.StringIO(out)) if r and r[0] == ACCOUNT]
    check(len(rows) == 1, "hledger balance: %r" % out)
    return number(rows[0][1].replace("EUR", "")) if rows else None


def reader_lines(path):
    out = run([DUMP, path])
    lines = []
    for line in out.splitlines():
        day, amount, name = line.split("\t")
        lines.append((day, Decimal(amount), name))
    return lines


def by_date(lines):
    # hledger orders transactions by date; the reader keeps the file's order.
    return sorted(lines, key=lambda line: line[0])


csvs = sorted(glob.glob(os.path.join(FIXTURES, "*.csv")))
compared = failed = 0
with tempfile.TemporaryDirectory(prefix="talvor-hledger-") as folder:
    for path in csvs:
        rules = path + ".rules"
        if not os.path.exists(rules):
            continue
        name = os.path.basename(path)
        before = len(failures)
        copy = hledger_copy(path, folder)
        theirs = hledger_lines(copy, rules)
        ours = reader_lines(path)
        check(len(ours) > 0, "%s: the reader found no line" % name)
        check(len(ours) == len(theirs),
              "%s: %d lines read, hledger %d" % (name, len(ours), len(theirs)))
        for mine, other in zip(by_date(ours), by_date(theirs)):
            check(mine == other, "%s: read %r, hledger %r" % (name, mine, other))
        total = hledger_total(copy, rules)
        check(sum(amount for _, amount, _ in ours) == total,
              "%s: total %s, hledger %s" % (name, sum(a for _, a, _ in ours), total))
        compared += 1
        failed += len(failures) > before

check(compared >= 3, "only %d CSV fixtures with a rules file" % compared)
for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (compared - failed, failed))
sys.exit(1 if failures else 0)
