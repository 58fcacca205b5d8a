"""talvor-export checked by the programs that read what it writes: ledger and hledger for the
journal, Python's csv module for the CSV, a small QIF reader; the categories of the companion's
rules in the journal's accounts, the CSV's column and the month's picture (--bilan, the page
F7 prints), against hledger; then its command line.

Every expected figure is computed here from the raw records, the way the register adds them
up: in francs, in register order, one operation at a time, converted and rounded at the end."""

import csv
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata
from datetime import date, timedelta
from decimal import Decimal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from accounts import account, operation  # noqa: E402

EXPORT = os.path.abspath(sys.argv[1])
RATE = 6.55957
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args, cwd=None):
    return subprocess.run([EXPORT] + args, capture_output=True, cwd=cwd)


def cents(value):
    """The register's "%.2f", without the sign of a zero."""
    text = "%.2f" % value
    return "0.00" if text == "-0.00" else text


# ---- The account ---------------------------------------------------------------------------

# Labels that a format could get wrong: quotes, commas, semicolons, accents, what the journal
# tools read as a status or a code, spaces at the ends, the no-break space, empty labels,
# the 26-character limit, and the cheque rule's edges.
AWKWARD = [
    'Virement "Dupont"', "Courses, marché", "a;b", "Loyer  ; mars", "*** Depart ***",
    "!urgent", "(note) plombier", "", "   ", "  Essence  ", "\xa0*x", "x|y # z @ 2",
    "CB: Garage", "Cheque", "Chèque 12", "CHEQUE X", "CHEQUE 0", "cheque 7 gaz",
    "Cheque  1234567", "Chq n° 0042", "12 CHEQUE EMIS", "Cheque 01/05", '"', ",", "ÇÅÉæÆôöòûùÿÖÜ¢£¥ƒáíóúñÑ", "x" * 26, "Noël à l'hôtel",
]
WORDS = ["Loyer", "Salaire", "EDF-GDF", "Télécom", "Boulangerie Lefèvre", "Cinéma", "Pharmacie",
         "Garage Müller", "Intérêts", "Prêt étudiant", "Frère Jacques", "Retrait CB", "Impots"]


def make_operations(n, seed):
    rng = random.Random(seed)
    day = date(1998, 11, 28)
    cheque = 1200
    ops = []
    for i in range(n):
        day += timedelta(days=rng.choice([0, 0, 1, 2, 3, 9]))
        if i % 5 == 0:
            label = AWKWARD[(i // 5) % len(AWKWARD)]
        elif i % 5 == 1:
            cheque += 1
            label = rng.choice(["Cheque %d", "CHEQUE %d", "cheque %d EDF"]) % cheque
        else:
            label = rng.choice(WORDS)
        kind = i % 4
        if i % 17 == 0:
            amount = 0.0
        elif kind == 0:
            amount = rng.randrange(-400000, 150000) / 100.0
        elif kind == 1:  # typed in euros: stored as euros × 6.55957, not whole centimes
            amount = rng.randrange(-60000, 20000) / 100.0 * RATE
        elif kind == 2:
            amount = rng.randrange(-5000, 5000) / 100.0
        else:
            amount = rng.choice([12000.0, -3500.0, 0.01, -0.01, 1234567.89])
        ops.append(dict(date=day, label=label, amount=amount, pointed=rng.random() < 0.7,
                        marked=rng.random() < 0.15))
    return ops


def account_file(ops, **header):
    return account([operation(o["date"].strftime("%d/%m/%Y"), o["label"], o["amount"],
                              o["pointed"], o["marked"]) for o in ops], **header)


def running_balances(ops):
    real = bank = 0.0
    out = []
    for o in ops:
        real += o["amount"]
        if o["pointed"]:
            bank += o["amount"]
        out.append((real, bank))
    return out


def cheque_number(label):
    """The number of the cheque a label names when above 0, else None: "Cheque 12", "Chèque n° 12",
    "CHQ. 12", "12 CHEQUE EMIS"; case, accents and runs of spaces aside, leading zeros too, and
    no number of more than 18 digits nor one that runs into a letter, a "/" or a "-"."""
    text = unicodedata.normalize("NFKD", label.replace("°", "o").replace("º", "o"))
    text = " ".join("".join(c for c in text if not unicodedata.combining(c)).lower().split())
    word = r"(?:cheque|cheq|chq)(?![a-z0-9])"
    number = r"0*(\d{1,18})(?![0-9a-z/-])"
    m = re.match(number + " " + word, text) or re.match(
        word + r"[ .:#]*(?:emis(?![a-z0-9])[ .:#]*)?(?:(?:numero|num|no|n)(?=[^a-z]))?[ .:#]*" + number, text)
    n = int(m.group(1)) if m else 0
    return n if n > 0 else None


def description(label):
    text = label.replace(";", ",").replace("\xa0", " ").strip(" ")
    return text or "Sans libellé"


OPS = make_operations(400, seed=20011231)
BALANCES = running_balances(OPS)
folder = tempfile.mkdtemp(prefix="talvor-export-")
path = os.path.join(folder, "talvor.dat")
with open(path, "wb") as f:
    f.write(account_file(OPS, balance_mode=1, currency=1, display_from=350))
original = open(path, "rb").read()

# ---- Categories: the rules of the companion, classed again here -------------------------------

# One rule of each kind, accents and case ignored; the first that matches wins; the bank's
# category for an operation no rule classes; the rest "À classer".
RULES = [("contient", "loyer", "Maison:Loyer"), ("contient", "EDF", "Maison:Énergie"),
         ("commence", "Salaire", "Revenus:Salaire"), ("motif", "*cinema*", "Loisirs:Cinéma"),
         ("contient", "pharmacie", "Santé"), ("contient", "boulangerie lefevre", "Courses:Pain")]
BANK = [o for o in OPS if o["label"] == "Intérêts"][:3]
with open(os.path.join(folder, "talvor.annexe"), "w", encoding="utf-8") as f:
    f.write("talvor-annexe 1\n[regles]\n" + "".join("\t".join(r) + "\n" for r in RULES))
    f.write("[lignes]\n" + "".join("BQ/1/courant\tF:%d\t%s\t%r\t%s\tBanque:Intérêts\n" % (
        k, o["date"].isoformat(), o["amount"], o["label"]) for k, o in enumerate(BANK)))


def folded(text):
    text = unicodedata.normalize("NFD", text.replace("œ", "oe").replace("Œ", "OE"))
    return "".join(c for c in text if not unicodedata.combining(c)).lower()


def matches(kind, pattern, label):
    label, pattern = folded(label).rstrip(" "), folded(pattern)
    if kind == "commence":
        return label.startswith(pattern.strip(" "))
    if kind == "motif":
        return re.fullmatch("".join(".*" if c == "*" else "." if c == "?" else re.escape(c)
                                    for c in pattern), label, re.S) is not None
    starts = {m.start() for m in re.finditer(r"(?<![a-z0-9])", label)}
    return all(any(label.startswith(w, i) for i in starts) for w in pattern.split())


def category_of(o):
    for kind, pattern, category in RULES:
        if matches(kind, pattern, o["label"]):
            return category
    return "Banque:Intérêts" if o in BANK else "À classer"


def account_of(o):
    """The journal's account of the other side of an operation."""
    if o["amount"] == 0:
        return "capitaux:divers"
    name = category_of(o).lower()
    for side in ("revenus:", "dépenses:"):
        if name.startswith(side) and (side == "revenus:") == (o["amount"] > 0):
            name = name[len(side):]
    return ("dépenses:" if o["amount"] < 0 else "revenus:") + name


def export(*args):
    out = run(list(args) + [path])
    check(out.returncode == 0 and out.stderr == b"", "%s: %r" % (args, out))
    return out.stdout


# ---- Journal: ledger and hledger ---------------------------------------------------------------

def amount_of(text, commodity):
    text = text.strip()
    if text == "0":
        return Decimal("0")
    m = re.fullmatch(r"(-?\d+\.\d\d) " + commodity, text)
    check(m is not None, "%r is not an amount in %s with two decimals" % (text, commodity))
    return Decimal(m.group(1)) if m else None


def tool(*args):
    out = subprocess.run(list(args), capture_output=True, text=True)
    check(out.returncode == 0 and out.stderr == "", "%s: %s" % (" ".join(args), out.stderr))
    return out.stdout


def csv_rows(text, **dialect):
    return list(csv.reader(io.StringIO(text), **dialect))


def ledger_total(journal, commodity, *flags):
    lines = tool("ledger", "-f", journal, "--empty", *flags, "bal", "actifs:banque:courant").splitlines()
    m = [re.fullmatch(r"\s*(.*?)\s+actifs:banque:courant", line) for line in lines]
    found = [x.group(1) for x in m if x]
    check(len(found) == 1, "ledger %s bal: %r" % (flags, lines))
    return amount_of(found[0], commodity) if found else None


def hledger_total(journal, commodity, *flags):
    rows = csv_rows(tool("hledger", "-f", journal, "bal", *flags, "actifs:banque:courant", "-O", "csv"))
    found = [r[1] for r in rows if r[0] == "actifs:banque:courant"]
    check(len(found) == 1, "hledger bal %s: %r" % (flags, rows))
    return amount_of(found[0], commodity) if found else None


for euros, commodity in ((False, "FRF"), (True, "EUR")):
    scale = RATE if euros else 1.0
    journal = os.path.join(folder, "compte-%s.journal" % commodity)
    with open(journal, "wb") as f:
        f.write(export("--format", "journal", *(["--euros"] if euros else [])))
    real = Decimal(cents(BALANCES[-1][0] / scale))
    bank = Decimal(cents(BALANCES[-1][1] / scale))
    not_pointed = sum(1 for o in OPS if not o["pointed"])

    for name, total in (("ledger", ledger_total), ("hledger", hledger_total)):
        got = total(journal, commodity)
        check(got == real, "%s real balance in %s: %s, expected %s" % (name, commodity, got, real))
        got = total(journal, commodity, "-C")
        check(got == bank, "%s bank balance in %s: %s, expected %s" % (name, commodity, got, bank))
    count = len(tool("ledger", "-f", journal, "--empty", "-U", "reg", "actifs:banque:courant",
                     "-F", "%(payee)\n").splitlines())
    check(count == not_pointed, "ledger -U reg: %d operations, expected %d" % (count, not_pointed))
    count = len(csv_rows(tool("hledger", "-f", journal, "reg", "-U", "actifs:banque:courant", "-O", "csv"))) - 1
    check(count == not_pointed, "hledger reg -U: %d operations, expected %d" % (count, not_pointed))

    # Each transaction as the tools read it: date, status, code, description, amount.
    expected = [(o["date"], "*" if o["pointed"] else "", str(cheque_number(o["label"]) or ""),
                 description(o["label"]), Decimal(cents(o["amount"] / scale))) for o in OPS]
    # ledger writes a quote inside a field as \".
    rows = csv_rows(tool("ledger", "-f", journal, "--empty", "csv", "actifs:banque:courant"),
                    escapechar="\\", doublequote=False)
    read = [(date(*map(int, r[0].split("/"))), r[6], r[1], r[2], Decimal(r[5]).quantize(Decimal("0.01")))
            for r in rows]
    check(read == expected, "ledger reads %s differently: %s" % (
        commodity, [(e, r) for e, r in zip(expected, read) if e != r][:3] or len(read)))
    rows = [r for r in csv_rows(tool("hledger", "-f", journal, "print", "-O", "csv"))[1:]
            if r[7] == "actifs:banque:courant"]
    read = [(date.fromisoformat(r[1]), r[3], r[4], r[5], Decimal(r[8]).quantize(Decimal("0.01")))
            for r in rows]
    check(read == expected, "hledger reads %s differently: %s" % (
        commodity, [(e, r) for e, r in zip(expected, read) if e != r][:3] or len(read)))

    # Each category's account holds its operations' sum, as hledger adds it up.
    sums = {}
    for o in OPS:
        sums[account_of(o)] = sums.get(account_of(o), 0.0) - o["amount"]
    rows = csv_rows(tool("hledger", "-f", journal, "bal", "dépenses", "revenus", "capitaux",
                         "--empty", "-O", "csv"))[1:-1]
    got = {r[0]: amount_of(r[1], commodity) for r in rows}
    want = {a: Decimal(cents(v / scale)) for a, v in sums.items()}
    check(got == want, "hledger's category accounts in %s: %s" % (
        commodity, sorted(set(got.items()) ^ set(want.items()))[:6]))

# ---- CSV: a round trip through the csv module ----------------------------------------------------

for euros in (False, True):
    scale = RATE if euros else 1.0
    out = export(*(["--euros"] if euros else []))
    check(out.endswith(b"\r\n") and out.count(b"\n") == out.count(b"\r\n") == len(OPS) + 1,
          "CSV lines must end with CR LF")
    rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
    check(rows[0] == ["date", "pointe", "marque", "libelle", "montant", "solde_reel", "solde_banque",
                      "categorie"], repr(rows[0]))
    expected = [[o["date"].isoformat(), str(int(o["pointed"])), str(int(o["marked"])), o["label"],
                 cents(o["amount"] / scale), cents(real / scale), cents(bank / scale), category_of(o)]
                for o, (real, bank) in zip(OPS, BALANCES)]
    check(rows[1:] == expected, "CSV (euros %s): %s" % (
        euros, [(e, r) for e, r in zip(expected, rows[1:]) if e != r][:3] or len(rows)))

# ---- The month's picture: its totals as hledger's income statement gives them ------------------

def paper_amount(text):
    """An amount as the page writes it, "-1 234,56", as a Decimal."""
    return Decimal(re.sub(r"[\s\u202f\u00a0]", "", text).replace(",", "."))


def picture_totals(month):
    out = run(["--format=pdf", "--bilan", "--mois=" + month, "--euros", "-o",
               os.path.join(folder, "bilan.pdf"), path])
    check(out.returncode == 0 and out.stderr == b"", "--bilan %s: %r" % (month, out))
    text = subprocess.run(["pdftotext", "-layout", os.path.join(folder, "bilan.pdf"), "-"],
                          capture_output=True, text=True).stdout
    totals = {}
    for name in ("Crédits du mois", "Débits du mois"):
        m = re.search(name + r"\s+(-?[\d\s\u202f]+,\d\d)", text)
        totals[name] = paper_amount(m.group(1)) if m else None
    return totals


journal = os.path.join(folder, "compte-EUR.journal")
months = sorted({o["date"].strftime("%Y-%m") for o in OPS})
for month in months:
    totals = picture_totals(month)
    # -E: hledger leaves out of its totals the accounts whose sum it shows as 0.00.
    rows = csv_rows(tool("hledger", "-f", journal, "is", "-E", "-p", month, "-O", "csv"))
    sections = [r[1] if len(r) > 1 else "" for r in rows if r and r[0] == "total"]
    revenues, expenses = (amount_of(v, "EUR") if v else Decimal("0") for v in sections)
    check(totals == {"Crédits du mois": revenues, "Débits du mois": expenses},
          "%s: the picture says %s, hledger's income statement %s and %s" % (
              month, totals, revenues, expenses))

# ---- QIF: field by field ----------------------------------------------------------------------

for euros in (False, True):
    scale = RATE if euros else 1.0
    lines = export("-f", "qif", *(["--euros"] if euros else [])).decode("utf-8").split("\n")
    check(lines[0] == "!Type:Bank" and lines[-2:] == ["^", ""], "QIF header or end: %r" % lines[:2])
    records = "\n".join(lines[1:-1]).split("\n^")
    check(len(records) == len(OPS) + 1 and records[-1] == "", "%d QIF records" % (len(records) - 1))
    for i, (o, record) in enumerate(zip(OPS, records)):
        fields = [line for line in record.split("\n") if line]
        got = {line[0]: line[1:] for line in fields}
        want = {"D": o["date"].strftime("%d/%m/%Y"), "T": cents(o["amount"] / scale)}
        if o["pointed"]:
            want["C"] = "X"
        if cheque_number(o["label"]):
            want["N"] = str(cheque_number(o["label"]))
        if o["label"]:
            want["P"] = o["label"]
        check(got == want and len(fields) == len(got), "QIF record %d: %r, expected %r" % (i, fields, want))

# ---- An empty account ------------------------------------------------------------------------

empty = os.path.join(folder, "vide.dat")
with open(empty, "wb") as f:
    f.write(account([]))
out = run([empty])
check(out.returncode == 0 and
      out.stdout == b"date,pointe,marque,libelle,montant,solde_reel,solde_banque,categorie\r\n", repr(out))
out = run(["-f", "qif", empty])
check(out.returncode == 0 and out.stdout == b"!Type:Bank\n", repr(out))
with open(os.path.join(folder, "vide.journal"), "wb") as f:
    f.write(run(["-f", "journal", empty]).stdout)
tool("ledger", "-f", os.path.join(folder, "vide.journal"), "bal")
tool("hledger", "-f", os.path.join(folder, "vide.journal"), "bal")

# ---- The échéances: CSV, and the journal's periodic rules read back by hledger's forecast ------

WEEKDAYS = ["lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"]
PERIODS = {"semaine": 0, "2semaines": 0, "mois": 1, "2mois": 2, "trimestre": 3, "semestre": 6, "annee": 12}


def occurrences(record, until):
    """The dates of an échéance of the companion, up to until, computed here from its fields."""
    label, amount, kind, period, day, first, end = record[:7]
    first = date.fromisoformat(first)
    count = int(end) if end.isdigit() else None
    last = date.fromisoformat(end) if "-" in end and len(end) == 10 else until
    dates = []
    if PERIODS[period] == 0:
        d = first
        while d.weekday() != WEEKDAYS.index(day):
            d += timedelta(days=1)
        step = timedelta(days=7 if period == "semaine" else 14)
        while d <= min(last, until) and (count is None or len(dates) < count):
            dates.append(d)
            d += step
        return dates
    months = PERIODS[period]
    index = first.year * 12 + first.month - 1
    while True:
        y, m = divmod(index, 12)
        length = (date(y + (m + 1) // 12, (m + 1) % 12 + 1, 1) - timedelta(days=1)).day
        d = date(y, m + 1, length if day == "dernier" else min(int(day), length))
        index += months
        if d < first:
            continue
        if d > min(last, until) or (count is not None and len(dates) == count):
            return dates
        dates.append(d)


SCHEDULES = [
    ["Loyer", "-3500", "fixe", "mois", "5", "2024-01-05", "-"],
    ["Salaire", "12000", "fixe", "mois", "dernier", "2024-01-31", "-"],
    ["Assurance", "-300", "fixe", "mois", "31", "2024-01-31", "2027-06-30"],
    ["EDF", "-450.5", "variable", "2mois", "3", "2024-02-03", "-"],
    ["Impots", "-1000", "fixe", "trimestre", "1", "2024-03-01", "-"],
    ["Cotisation 29 fevrier", "-12", "fixe", "annee", "29", "2024-02-29", "-"],
    ["Piscine; été", "-30", "fixe", "semaine", "mercredi", "2024-12-20", "40"],
    ["Babysitter", "-80", "fixe", "2semaines", "samedi", "2025-01-04", "-"],
    ["Vacances", "-2000", "fixe", "semestre", "15", "2024-01-15", "2"],
]
# The account holds the échéances' first occurrences of 2024 and January 2025 (settled for the
# rent): the rules start from each one's next occurrence.
held = []
for record in SCHEDULES:
    for d in occurrences(record, date(2025, 1, 31)):
        held.append(operation(d.strftime("%d/%m/%Y"), record[0], float(record[1]) * (6.55957 if record[0] == "EDF" else 1)))
echeances = tempfile.mkdtemp(prefix="talvor-export-")
with open(os.path.join(echeances, "talvor.dat"), "wb") as f:
    f.write(account(held))
with open(os.path.join(echeances, "talvor.annexe"), "w", encoding="utf-8") as f:
    f.write("talvor-annexe 1\n[echeances]\n")
    for record in SCHEDULES:
        f.write("\t".join(record + (["2024-06-05"] if record[0] == "Loyer" else [])) + "\n")

out = run(["--echeances"], cwd=echeances)
check(out.returncode == 0 and out.stderr == b"", "--echeances: %r" % out)
rows = csv_rows(out.stdout.decode("utf-8"))
check(rows[0] == ["libelle", "montant", "type", "periode", "jour", "premiere", "fin", "fois", "prochaine"],
      "échéances' CSV header: %r" % rows[0])
for record, row in zip(SCHEDULES, rows[1:]):
    upcoming = [d for d in occurrences(record, date(2099, 12, 31)) if d > date(2025, 1, 31)]
    end = record[6]
    want = [record[0], cents(float(record[1])), record[2], record[3], record[4], record[5],
            end if "-" in end and len(end) == 10 else "", end if end.isdigit() else "",
            upcoming[0].isoformat() if upcoming else ""]
    check(row == want, "échéance's CSV row %r, expected %r" % (row, want))
check(len(rows) == len(SCHEDULES) + 1, "%d échéances in the CSV" % (len(rows) - 1))
euro_rows = csv_rows(run(["--echeances", "--euros"], cwd=echeances).stdout.decode("utf-8"))
check(euro_rows[1][1] == cents(-3500 / RATE), "échéances in euros: %r" % euro_rows[1])

journal_path = os.path.join(echeances, "compte.journal")
out = run(["-f", "journal"], cwd=echeances)
check(out.returncode == 0 and out.stderr == b"", "journal with échéances: %r" % out)
with open(journal_path, "wb") as f:
    f.write(out.stdout)
# Both tools read it; the rules change no balance.
check(ledger_total(journal_path, "FRF") == hledger_total(journal_path, "FRF"), "ledger and hledger agree")
# Five years of forecast (a leap year and the four-year cycle's turn in them), as hledger makes it.
forecast = csv_rows(tool("hledger", "-f", journal_path, "print", "--forecast=2025-02-01..2030-03-01",
                         "actifs:banque:courant", "-O", "csv"))
made = sorted((r[1], r[6].split("\n")[0], r[8]) for r in forecast[1:]
              if "generated-transaction" in r[6] and r[7] == "actifs:banque:courant")
expected = sorted((d.isoformat(), rec[0].replace(";", ",") + (" (montant variable : le dernier)" if
                                                             rec[2] == "variable" else ""),
                   "%.2f" % float(rec[1])) for rec in SCHEDULES
                  for d in occurrences(rec, date(2030, 2, 28)) if d >= date(2025, 2, 1))
check(made == expected, "hledger --forecast: %d transactions, expected %d; first differences %r" % (
    len(made), len(expected), [m for m in made if m not in expected][:3] + [e for e in expected if e not in made][:3]))
check(out.stdout.count(b"\n~ ") > len(SCHEDULES), "periodic rules written")

# A companion that cannot be read: the CSV refused, the journal written without the rules.
with open(os.path.join(echeances, "talvor.annexe"), "w", encoding="utf-8") as f:
    f.write("talvor-annexe 1\n[echeances]\nLoyer\tbeaucoup\tfixe\tmois\t5\t2024-01-05\t-\n")
out = run(["--echeances"], cwd=echeances)
check(out.returncode == 1 and out.stdout == b"" and b"ligne 3 : montant illisible" in out.stderr,
      "a damaged section, --echeances: %r" % out)
out = run(["-f", "journal"], cwd=echeances)
check(out.returncode == 1 and b"\n~ " not in out.stdout and out.stdout.startswith(b"commodity")
      and out.stderr.count(b"\n") == 1, "a damaged section, journal: %r" % out)
for args in (["--echeances", "-f", "journal"], ["--echeances", "--format=pdf"], ["--echeances", "--imprimer"]):
    out = run(args, cwd=echeances)
    check(out.returncode == 2 and out.stdout == b"", "%s: %r" % (args, out))

# ---- The command line ------------------------------------------------------------------------

# The same output whatever the spelling, the order, or whether the file is named.
for args in (["--format", "csv"], ["--format=csv"], ["-f", "csv"], ["-fcsv"], [path]):
    check(run(args + ([] if path in args else [path])).stdout == export(), "csv spelled %s" % args)
check(run([], cwd=folder).stdout == export(), "talvor.dat of the current folder")
journal = export("-f", "journal", "--euros")
for args in (["--euros", "--format=journal", path], [path, "--euros", "-f", "journal"]):
    check(run(args).stdout == journal, "journal spelled %s" % args)

for args, status in ((["-h"], 0), (["--help"], 0), (["--version"], 0), (["-V"], 0)):
    out = run(args)
    check(out.returncode == status and out.stdout and not out.stderr, "%s: %r" % (args, out))
check(b"--format" in run(["--help"]).stdout, "the help names the options")

for args in (["--format=xml"], ["-f", "CSV"], ["--format"], ["-f"], ["--bogus"], ["-x"],
             ["--euros=1"], [path, path]):
    out = run(args + ([] if path in args else [path]))
    check(out.returncode == 2 and out.stdout == b"" and out.stderr.decode().startswith("talvor-export: "),
          "%s: %r" % (args, out))

# A missing or damaged file: status 1, one line on standard error, the file left as it was.
lonely = tempfile.mkdtemp(prefix="talvor-export-")
for args, cwd in (([], lonely), ([os.path.join(lonely, "absent.dat")], None), ([lonely], None)):
    out = run(args, cwd=cwd)
    check(out.returncode == 1 and out.stdout == b"" and out.stderr.count(b"\n") == 1, "%s: %r" % (args, out))
header = original[:10]
damaged = {
    "empty": b"",
    "short header": header[:5],
    "one byte missing": original[:-1],
    "one byte too many": original + b"\0",
    "negative count": header[:6] + (-1).to_bytes(4, "little", signed=True),
    "count 10000": header[:6] + (10000).to_bytes(4, "little") + bytes(44 * 10000),
    "negative first displayed": header[:2] + (-1).to_bytes(4, "little", signed=True) + original[6:],
}
for name, data in damaged.items():
    bad = tempfile.mkdtemp(prefix="talvor-export-")
    with open(os.path.join(bad, "talvor.dat"), "wb") as f:
        f.write(data)
    out = run([], cwd=bad)
    check(out.returncode == 1 and out.stdout == b"" and out.stderr.count(b"\n") == 1, "%s: %r" % (name, out))
    check(os.listdir(bad) == ["talvor.dat"] and open(os.path.join(bad, "talvor.dat"), "rb").read() == data,
          "%s: the file must be left as it was" % name)
check(open(path, "rb").read() == original, "the exported file must be left as it was")

with open("/dev/full", "wb") as full:
    out = subprocess.run([EXPORT, path], stdout=full, stderr=subprocess.PIPE)
check(out.returncode == 1 and out.stderr.count(b"\n") == 1, "a full disk: %r" % out)

for failure in failures[:20]:
    print("FAIL:", failure)
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
