"""One matcher: what `talvor-import --revue` tells the register's review (the account image on
its standard input) and what the report says (`--format=csv`, the account in the folder) agree
on every statement fixture, line for line: the same lines, fates and operations; the same
refusals; and the bank balance the review computes from the plan, with every line accepted,
is the report's. Two accounts: the January one, and one where the statement meets every fate.

Usage: review_agreement_test.py TALVOR_IMPORT FIXTURES_FOLDER"""

import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from accounts import JANUARY, account, operation, read_operations  # noqa: E402

IMPORT = os.path.abspath(sys.argv[1])
FIXTURES = os.path.abspath(sys.argv[2])
# The version the register reads, as core/review_protocol.h says it.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "core", "review_protocol.h")) as f:
    VERSION = int(re.search(r"reviewFormatVersion = (\d+);", f.read()).group(1))
RATE = 6.55957
failures = []

# Carrefour already pointed; two debits of EDF's amount and day that its label cannot tell
# apart; the cheque 1234568 written for another amount; the account fees typed with another
# amount; a pointed credit after the statement.
EVERY_FATE = [("01/12/2023", "*** Depart ***", 1000.00, True), ("12/12/2023", "Cheque 1234567", -45.00, False),
              ("03/01/2024", "CB Carrefour", -62.35, True), ("08/01/2024", "Salaire ACME", 2150.00, False),
              ("10/01/2024", "Facture A", -78.00, False), ("10/01/2024", "Facture B", -78.00, False),
              ("15/01/2024", "Boulangerie", -12.50, False), ("16/01/2024", "Boulangerie", -12.50, False),
              ("18/01/2024", "Cheque 1234568", -100.00, False), ("24/01/2024", "Frais de tenue", -2.05, False),
              ("28/01/2024", "Cheque 1234569", -30.00, False), ("05/02/2024", "Virement", 500.00, True)]

CATEGORY = {"pointer": "a_pointer", "deja": "deja_pointee", "ajouter": "a_ajouter", "ambigue": "ambigue",
            "montant": "meme_numero", "ecart": "montant_different"}


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def dmy(yyyymmdd):
    return "%s/%s/%s" % (yyyymmdd[6:8], yyyymmdd[4:6], yyyymmdd[0:4])


def cents(text):
    value = int(text)
    return "%s%d.%02d" % ("-" if value < 0 else "", abs(value) // 100, abs(value) % 100)


def review(folder, statement, place=None):
    args = [IMPORT, "--revue", statement] + (["--rang=%d" % place] if place else [])
    with open(os.path.join(folder, "talvor.dat"), "rb") as image:
        out = subprocess.run(args, stdin=image, capture_output=True)
    check(out.returncode == 0, "%s: %r" % (" ".join(args), out.stderr))
    records = [line.split(b"\t") for line in out.stdout.split(b"\n")[:-1]]
    check(records[0] == [b"talvor-revue", str(VERSION).encode()], "first record %r" % records[0])
    return [[field.decode("cp437") for field in r] for r in records[1:]]


def report(folder, statement, number=None):
    args = [IMPORT, "--format=csv", statement] + (["--numero=" + number] if number else [])
    out = subprocess.run(args, cwd=folder, capture_output=True, text=True)
    return out.returncode, list(csv.reader(io.StringIO(out.stdout))), out.stderr


def compare(folder, statement, place, number, name):
    records = review(folder, statement, place)
    status, reported_rows, error = report(folder, statement, number)
    if records[0][0] == "colonnes":
        # A CSV whose columns are not found: the review lets them be named, the report refuses.
        check(status == 1 and "aucune ligne d'en-tête reconnue" in error and len(records) == int(records[0][1]) + 2,
              "%s: the review asks for columns, the report says %r" % (name, error))
        return 0
    if records[0][0] == "erreur":
        check(status == 1 and error.strip() == "talvor-import: " + records[0][1],
              "%s: the review refuses (%s), the report says %r" % (name, records[0][1], error))
        return 0
    if not check(status == 0, "%s: the report refuses: %s" % (name, error)):
        return 0
    ops = read_operations(open(os.path.join(folder, "talvor.dat"), "rb").read())
    lines = [r for r in records if r[0] == "ligne"]
    releve = next(r for r in records if r[0] == "releve")
    check(records[-1] == ["fin"] and int(releve[13]) == len(lines), "%s: the plan is not whole" % name)
    rows = [r for r in reported_rows[1:] if r and r[0] in set(CATEGORY.values()) | {"deja_importee"}]
    check(len(rows) == len(lines), "%s: %d lines reviewed, %d reported" % (name, len(lines), len(rows)))
    after = {int(r[1]) for r in records if r[0] == "apres"}
    taken = set()
    added = 0.0
    for k, (line, row) in enumerate(zip(lines, rows)):
        _, date, amount, _, fate, op, candidates, label, francs, recorded, identity, _ = line
        where = "%s, line %d" % (name, k + 1)
        category = "deja_importee" if recorded == "1" else CATEGORY[fate]
        check(category == row[0], "%s: %s reviewed, %s reported" % (where, fate, row[0]))
        check(identity[:2] in ("F:", "L:"), "%s: identity %r" % (where, identity))
        check(dmy(date) == row[1] and cents(amount) == row[2], "%s: %s %s against %s" % (where, date, amount, row))
        if op != "-":
            o = ops[int(op)]
            check((o[0], o[1]) == (row[3], row[5]), "%s: operation %s %r, reported %r" % (where, op, o, row[3:6]))
            if fate in ("pointer", "deja"):
                taken.add(int(op))
        else:
            check(row[3] == "" and row[5] == "", "%s: no operation reviewed, %r reported" % (where, row))
        if fate == "ecart":
            check((candidates != "-") != (op != "-"), "%s: operation %s, candidates %r" % (where, op, candidates))
        else:
            check((candidates != "-") == (fate in ("ambigue", "montant")), "%s: candidates %r" % (where, candidates))
        if fate == "ajouter":
            added += float(francs)
            check(abs(float(francs) - int(amount) / 100 * (1 if releve[6] == "FRF" else RATE)) < 1e-6,
                  "%s: francs %s for %s cents" % (where, francs, amount))
        check(len(label.encode("cp437")) <= 26, "%s: addition label %r" % (where, label))
    # The bank balance as the review computes it: nothing accepted, then every line.
    def balance(points, additions):
        francs = sum(o[2] for i, o in enumerate(ops) if (o[3] and i not in after) or i in points) + additions
        return francs if releve[6] == "FRF" else francs / RATE
    base = next(int(r[1]) for r in records if r[0] == "solde")
    check(round(balance(set(), 0.0) * 100) == base, "%s: base balance %d, computed %r" % (name, base, balance(set(), 0.0)))
    reported = next(r[2] for r in reported_rows if r and r[0] == "solde_registre")
    check("%.2f" % balance(taken, added) == reported,
          "%s: every line accepted gives %.2f, the report %s" % (name, balance(taken, added), reported))
    return len(lines)


def main():
    statements = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if not f.endswith(".rules"))
    compared = 0
    for account_name, ops in (("january", JANUARY), ("every fate", EVERY_FATE)):
        folder = tempfile.mkdtemp(prefix="talvor-review-")
        with open(os.path.join(folder, "talvor.dat"), "wb") as f:
            f.write(account([operation(d, l, a * RATE, pointed=p) for d, l, a, p in ops], currency=1))
        fates = set()
        for statement in statements:
            name = "%s, %s" % (account_name, os.path.basename(statement))
            records = review(folder, statement)
            if records[0][0] == "comptes":
                listed = [r for r in records if r[0] == "compte"]
                check(int(records[0][1]) == len(listed), "%s: %r" % (name, records))
                numbers = [r[2] for r in listed]
                for r in listed:
                    place = int(r[1])
                    # The report names an account by its number, when that names it alone.
                    unique = sum(n.endswith(r[2]) for n in numbers) == 1 and r[2] != ""
                    if r[7] == "1":
                        compared += compare(folder, statement, place, None, "%s, account %d" % (name, place))
                    if unique:
                        compared += compare(folder, statement, place, r[2], "%s, account %d" % (name, place))
            else:
                compared += compare(folder, statement, None, None, name)
            fates.update(r[4] for r in review(folder, statement) if r[0] == "ligne")
        if account_name == "every fate":
            check(fates == set(CATEGORY), "fates met: %s" % sorted(fates))
        shutil.rmtree(folder)
    check(compared > 100, "only %d lines compared" % compared)
    for f in failures:
        print("FAIL " + f)
    print("%d lines compared, %d failures" % (compared, len(failures)))
    sys.exit(1 if failures else 0)


main()
