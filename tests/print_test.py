"""The printout read back with pdftotext: talvor-export --format=pdf for every operation and for
one month, in francs and euros, with the real or the bank's running balances, against rows and
balances computed here from the raw records the way the register adds them up: the period, the
balance before the first row and after the last, the totals of the debits and credits (and of the
pointed ones), the balance carried at each page break, amounts the French way; accents; page
breaks at a page's last rows, the header on every page and never a page of totals alone; amounts
too wide for the screen printed whole. Then the command line (-o, --mois, --imprimer and its
numbered PDFs, refusals), the register's printing entry (--depuis-registre) with a document cut
short, what it says when the default printer's server does not answer or the disk is full, and
signals during printing, which never leave part of a PDF under its final name. And the month's
picture (--bilan): its totals and each category's debits and credits as sums made here of the
operations the companion's rules class, the pages its categories take, its name beside the
account, and its charts drawn in colour."""

import calendar
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from accounts import account, operation  # noqa: E402

EXPORT = os.path.abspath(sys.argv[1])
RATE = 6.55957
PAGE_ROWS = 60  # rows of operations on a page that another follows (src/print/pdf_renderer.h)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args, cwd=None, env=None, stdin=None):
    return subprocess.run([EXPORT] + args, capture_output=True, cwd=cwd, input=stdin,
                          env={**os.environ, **(env or {})})


def paper(value):
    """An amount as the printout writes it, the French way: "-1 234 567,89" (pdftotext reads the
    narrow no-break spaces between the groups as spaces)."""
    text = "%.2f" % value
    if text == "-0.00":
        text = "0.00"
    sign, units, cents = ("-" if text[0] == "-" else ""), text.lstrip("-")[:-3], text[-2:]
    groups = []
    while units:
        groups.insert(0, units[-3:])
        units = units[:-3]
    return sign + " ".join(groups) + "," + cents


def pages_of(pdf_bytes):
    done = subprocess.run(["pdftotext", "-layout", "-", "-"], input=pdf_bytes, capture_output=True,
                          check=True)
    text = done.stdout.decode()
    return [[line.rstrip() for line in page.split("\n")] for page in text.split("\f") if page.strip()]


def tokens(line):
    return [t for t in re.split(r"\s{2,}", line.strip()) if t]


def rows_of(page):
    return [tokens(line) for line in page if re.match(r"\d\d/\d\d/\d{4} ", line)]


def line_named(page, name):
    """The cells of the page's line whose label is name (a line that is not an operation's)."""
    for line in page:
        cells = tokens(line)
        if cells and cells[0] == name:
            return cells
    return None


def day_number(date):
    d, m, y = (int(x) for x in date.split("/"))
    return (y, m, d)


def day_before(date):
    d, m, y = (int(x) for x in date.split("/"))
    if d > 1:
        return "%02d/%02d/%04d" % (d - 1, m, y)
    if m > 1:
        return "%02d/%02d/%04d" % (calendar.monthrange(y, m - 1)[1], m - 1, y)
    return "31/12/%04d" % (y - 1)


def expected(ops, month=None, euros=False, bank=False):
    """What the printout of the range says, from the raw records: its rows (the register's cells,
    empty ones left out), its period, its opening and closing balances, its totals."""
    shown = (lambda v: paper(v / RATE)) if euros else paper
    rows, real, pointed_sum, opening = [], 0.0, 0.0, None
    sums = {"debits": 0.0, "credits": 0.0, "pointed debits": 0.0, "pointed credits": 0.0}
    for date, label, amount, pointed in ops:
        before = pointed_sum if bank else real
        real += amount
        if pointed:
            pointed_sum += amount
        if month and date[3:] != month:
            continue
        if opening is None:
            opening = before
        side = "debits" if amount < 0 else "credits"
        sums[side] += abs(amount)
        if pointed:
            sums["pointed " + side] += abs(amount)
        row = [date] + (["x"] if pointed else []) + ([label] if label else [])
        if amount < 0:
            row.append(shown(-amount))
        if amount > 0:
            row.append(shown(amount))
        row.append(shown(pointed_sum if bank else real))
        rows.append(row)
    dates = [d for d, _, _, _ in ops if not month or d[3:] == month]
    if month:
        m, y = int(month[:2]), int(month[3:])
        start, end = "01/%s" % month, "%02d/%s" % (calendar.monthrange(y, m)[1], month)
    else:
        start, end = min(dates, key=day_number), max(dates, key=day_number)
    return {"rows": rows, "period": "du %s au %s" % (start, end),
            "opening": ["Solde au %s" % day_before(start), shown(opening or 0.0)],
            "closing": ["Solde au %s" % end, rows[-1][-1]],
            "totals": ["Total des opérations", shown(sums["debits"]), shown(sums["credits"])],
            "pointed": ["dont pointées", shown(sums["pointed debits"]), shown(sums["pointed credits"])],
            "real": shown(real), "bank": shown(pointed_sum)}


FOLDERS = []


def fresh_folder():
    FOLDERS.append(tempfile.mkdtemp(prefix="talvor-print-"))
    return FOLDERS[-1]


def write_account(folder, ops):
    path = os.path.join(folder, "talvor.dat")
    with open(path, "wb") as f:
        f.write(account([operation(d, l, a, pointed=p) for d, l, a, p in ops]))
    return path


MONTHS = ["Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre",
          "Novembre", "Décembre"]
LABELS = ["Loyer", "Salaire été", "Noël à l'hôtel", "Cinéma Frère", "Boulangerie Lefèvre", "Garage Müller",
          "ÇÅÉæÆôöòûùÿÖÜ¢£¥ƒáíóúñÑ", "x" * 26, "Prêt étudiant", "", "Intérêts"]


def make_ops(n, seed, start_month=11, year=1998):
    rng = random.Random(seed)
    ops, day, month = [], 1, start_month
    for i in range(n):
        day += rng.randint(0, 2)
        if day > 28:
            day, month = 1, month + 1
            if month > 12:
                month, year = 1, year + 1
        amount = rng.choice([0.0, round(rng.uniform(-900, 900), 2), round(rng.uniform(-50, 50), 2)])
        ops.append(("%02d/%02d/%04d" % (day, month, year), LABELS[i % len(LABELS)], amount, rng.random() < 0.4))
    return ops


# ---- Each range, both currencies, both balances --------------------------------------------------

def test_ranges():
    folder = fresh_folder()
    ops = make_ops(150, 7)
    path = write_account(folder, ops)
    months = sorted({d[3:] for d, _, _, _ in ops}, key=lambda m: (m[3:], m[:2]))
    for euros in (False, True):
        for bank in (False, True):
            for month in [None] + months[:2] + months[-1:]:
                args = ["--format=pdf", path] + (["--euros"] if euros else []) + (["--banque"] if bank else [])
                if month:
                    args.append("--mois=%s-%s" % (month[3:], month[:2]))
                done = run(args)
                what = "%s %s %s" % (month or "tout", "euros" if euros else "francs", "banque" if bank else "réel")
                check(done.returncode == 0, "%s: status %d %s" % (what, done.returncode, done.stderr))
                pages = pages_of(done.stdout)
                want = expected(ops, month, euros, bank)
                got = [r for page in pages for r in rows_of(page)]
                check(got == want["rows"], "%s: rows differ, first %s" % (what, next(
                    ((g, w) for g, w in zip(got, want["rows"]) if g != w), (len(got), len(want["rows"])))))
                heading = tokens(pages[0][3])
                check(heading == ["Date", "P", "Libellé", "Débit", "Crédit",
                                  "Solde bancaire (pointé)" if bank else "Solde réel"],
                      "%s: heading %r" % (what, heading))
                words = "%s %s" % (MONTHS[int(month[:2]) - 1], month[3:]) if month else "Toutes les opérations"
                check(tokens(pages[0][1]) == ["%s — %s" % (words, want["period"]),
                                              "Montants en %s" % ("euros" if euros else "francs")],
                      "%s: %r" % (what, pages[0][1]))
                # The balance before the first row, and after the last with the range's totals.
                check(tokens(pages[0][4]) == want["opening"], "%s: opening %r" % (what, pages[0][4]))
                last = pages[-1]
                check(line_named(last, "Total des opérations") == want["totals"],
                      "%s: totals %s" % (what, line_named(last, "Total des opérations")))
                check(line_named(last, "dont pointées") == (want["pointed"] if bank else None),
                      "%s: pointed totals %s" % (what, line_named(last, "dont pointées")))
                check(line_named(last, want["closing"][0]) == want["closing"],
                      "%s: closing %s, want %s" % (what, line_named(last, want["closing"][0]), want["closing"]))
                # Row 1's balances, whatever the range, in words a reader of paper knows.
                check(line_named(last, "Solde réel du compte") == ["Solde réel du compte", want["real"]],
                      "%s: real %s" % (what, line_named(last, "Solde réel du compte")))
                check(line_named(last, "Solde bancaire du compte (pointé)") ==
                      ["Solde bancaire du compte (pointé)", want["bank"]], "%s: bank balance" % what)
                check(line_named(last, "Opérations imprimées") == ["Opérations imprimées", str(len(want["rows"]))],
                      "%s: count %s" % (what, line_named(last, "Opérations imprimées")))


def test_a_year_of_months():
    """Each month printed in turn, as at the end of each month of a year: each opens with the
    balance the one before closed with, and its totals take its opening to its closing."""
    folder = fresh_folder()
    ops = make_ops(420, 11, start_month=1, year=2001)
    path = write_account(folder, ops)
    months = sorted({d[3:] for d, _, _, _ in ops}, key=lambda m: (m[3:], m[:2]))
    check(len(months) >= 13, "%d months" % len(months))

    def amount(text):
        return float(text.replace(" ", "").replace(",", "."))

    for bank in (False, True):
        closed = "0,00"
        for month in months:
            what = "%s%s" % (month, ", bank" if bank else "")
            done = run(["--format=pdf", path, "--mois=%s-%s" % (month[3:], month[:2])] + (["--banque"] if bank else []))
            pages = pages_of(done.stdout)
            opening = tokens(pages[0][4])
            check(opening[1:] == [closed], "%s: opens with %s, the month before closed with %s" % (what, opening, closed))
            totals = line_named(pages[-1], "dont pointées" if bank else "Total des opérations")
            closing = [c for c in (tokens(l) for l in pages[-1]) if c[:1] == ["Solde au %02d/%s" % (
                calendar.monthrange(int(month[3:]), int(month[:2]))[1], month)]][0]
            moved = amount(opening[-1]) + amount(totals[2]) - amount(totals[1])
            check(abs(moved - amount(closing[-1])) < 0.005,
                  "%s: %s + %s - %s is not %s" % (what, opening[-1], totals[2], totals[1], closing[-1]))
            closed = closing[-1]


# ---- Page breaks ---------------------------------------------------------------------------------

def test_page_breaks():
    folder = fresh_folder()
    # A page holds the opening line (or "Report"), 60 rows and "À reporter"; the last one the
    # eight lines of the end below its rows, and never fewer than three rows above them.
    for n, sizes in ((1, [1]), (53, [53]), (54, [51, 3]), (60, [57, 3]), (61, [58, 3]), (63, [60, 3]),
                     (64, [60, 4]), (113, [60, 53]), (114, [60, 51, 3]), (123, [60, 60, 3]),
                     (124, [60, 60, 4])):
        ops = make_ops(n, n)
        path = write_account(folder, ops)
        for bank in (False, True):
            if bank and n not in (53, 113):
                continue
            done = run(["--format=pdf", path] + (["--banque"] if bank else []))
            pages = pages_of(done.stdout)
            if bank:  # one line more at the end: "dont pointées"
                sizes = {53: [50, 3], 113: [60, 50, 3]}[n]
            what = "%d rows%s" % (n, ", bank" if bank else "")
            check([len(rows_of(p)) for p in pages] == sizes,
                  "%s: pages of %s rows, want %s" % (what, [len(rows_of(p)) for p in pages], sizes))
            want = expected(ops, bank=bank)["rows"]
            first = 0
            for k, page in enumerate(pages):
                check(tokens(page[0])[-1] == "Page %d/%d" % (k + 1, len(sizes)), "%s, page %d: %r" % (what, k + 1, page[0]))
                check(tokens(page[3])[0] == "Date", "%s, page %d: headings %r" % (what, k + 1, page[3]))
                rows = rows_of(page)
                check(rows == want[first:first + len(rows)], "%s: page %d's rows" % (what, k + 1))
                # The balance carried: at the foot of the page, at the head of the next.
                body = [l for l in page[4:] if l.strip()]
                if k > 0:
                    check(tokens(body[0]) == ["Report", want[first - 1][-1]], "%s, page %d: %r" % (what, k + 1, body[0]))
                if k < len(pages) - 1:
                    check(tokens(body[-1]) == ["À reporter", rows[-1][-1]], "%s, page %d: %r" % (what, k + 1, body[-1]))
                first += len(rows)
            count = "Opérations imprimées" if n > 1 else "Opération imprimée"
            check(line_named(pages[-1], count) == [count, str(n)], "%s: no count at the end" % what)
            check(not any(line_named(p, count) or line_named(p, "Total des opérations")
                          for p in pages[:-1]), "%s: totals before the end" % what)


def test_nothing_cut():
    folder = fresh_folder()
    ops = [("01/03/2001", "Héritage", 98765432101.25, True), ("02/03/2001", "Dépense", -12345678901.5, False)]
    path = write_account(folder, ops)
    pages = pages_of(run(["--format=pdf", path]).stdout)
    check(rows_of(pages[0]) == expected(ops)["rows"], "wide amounts: %s" % rows_of(pages[0]))
    check(rows_of(pages[0])[0][-1] == "98 765 432 101,25", "grouped: %s" % rows_of(pages[0]))


# ---- The month's picture ---------------------------------------------------------------------------

def picture_colours(pdf):
    """The pixels of the first page as pdftoppm draws it that are the debits' red, and those that
    are neither white, grey nor black (the charts' colours)."""
    ppm = subprocess.run(["pdftoppm", "-r", "40", "-f", "1", "-l", "1", "-"], input=pdf,
                         capture_output=True, check=True).stdout
    parts = ppm.split(b"\n", 3)  # P6, the size, 255, the pixels
    pixels = parts[3]
    red = coloured = 0
    for i in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        red += r > 170 and g < 90 and b < 90
        coloured += max(r, g, b) - min(r, g, b) > 60
    return red, coloured


def test_month_picture():
    folder = fresh_folder()
    ops = make_ops(160, 11)
    # Sixty categories in March 1999, so that they go on to a second page.
    ops += [("%02d/03/1999" % (1 + i % 28), "Divers %02d" % i, -float(i + 1), False) for i in range(60)]
    ops.sort(key=lambda o: day_number(o[0]))
    path = write_account(folder, ops)
    rules = [("contient", "loyer", "Maison:Loyer"), ("contient", "cinema", "Loisirs"),
             ("commence", "salaire", "Revenus:Salaire")]
    rules += [("contient", "divers %02d" % i, "Divers:N° %02d" % i) for i in range(60)]
    with open(os.path.join(folder, "talvor.annexe"), "w", encoding="utf-8") as f:
        f.write("talvor-annexe 1\n[regles]\n" + "".join("\t".join(r) + "\n" for r in rules))

    def category(label):
        low = label.lower()
        for kind, pattern, name in rules:
            if (kind == "contient" and pattern in low.replace("é", "e")) or \
                    (kind == "commence" and low.startswith(pattern)):
                return name
        return "À classer"

    for euros in (False, True):
        shown = (lambda v: paper(v / RATE)) if euros else paper
        done = run(["--format=pdf", "--bilan", "--mois=1999-03"] + (["--euros"] if euros else []) + [path])
        check(done.returncode == 0 and done.stderr == b"", "--bilan: %r" % done.stderr)
        pages = pages_of(done.stdout)
        check(len(pages) == 2, "%d pages for 63 categories" % len(pages))
        before = sum(a for d, _, a, _ in ops if day_number(d) < (1999, 3, 1))
        month = [o for o in ops if o[0][3:] == "03/1999"]
        credits = sum(a for _, _, a, _ in month if a > 0)
        debits = -sum(a for _, _, a, _ in month if a < 0)
        for name, value in (("Solde au 28/02/1999", shown(before)), ("Crédits du mois", shown(credits)),
                            ("Débits du mois", shown(debits)),
                            ("Solde au 31/03/1999", shown(before + credits - debits)),
                            ("Opérations du mois", str(len(month)))):
            check(line_named(pages[0], name) == [name, value], "%s: %s" % (name, line_named(pages[0], name)))
        sums = {}
        for _, label, amount, _ in month:
            d, c = sums.get(category(label), (0.0, 0.0))
            sums[category(label)] = (d - min(amount, 0), c + max(amount, 0))
        # The table: below its heading on the first page, the whole of the second.
        def table_of(page):
            heading = [i for i, line in enumerate(page) if "par catégorie" in line]
            return page[heading[0]:] if heading else page
        table = [t for page in pages for t in map(tokens, table_of(page)) if t and t[0] in sums]
        printed = {t[0]: t[1:3] if len(t) > 3 else t[1:] for t in table}
        for name, (d, c) in sums.items():
            want = [shown(x) for x in (d, c) if x > 0]
            check(printed.get(name) == want, "%s: %s, expected %s" % (name, printed.get(name), want))
        volumes = [sum(sums[t[0]]) for t in table]
        check(len(table) == len(sums) and volumes == sorted(volumes, reverse=True),
              "the largest first: %s" % [t[0] for t in table][:5])
        check("Bilan du mois : Mars 1999" in "\n".join(pages[0]), "the title")
        check("Montants en euros" in "\n".join(pages[0]) if euros else "Montants en francs" in "\n".join(pages[0]),
              "the currency")
        red, coloured = picture_colours(done.stdout)
        check(red > 200 and coloured > 1500, "the charts in colour: %d red, %d coloured pixels" % (red, coloured))

    # Printed without a printer: beside the account, under the month's picture's own name.
    done = run(["--imprimer", "--bilan", "--mois=1999-03", path], env={"TALVOR_IMPRIMER": "pdf"})
    check(done.stdout.decode().strip() == "Imprimé dans '%s'" % os.path.join(folder, "talvor-bilan-1999-03.pdf"),
          "--imprimer --bilan: %r" % done.stdout)
    done = run(["--bilan", "--format=csv", path])
    check(done.returncode == 2 and "--format=pdf" in done.stderr.decode(), "--bilan with the CSV: %r" % done.stderr)
    # A month without operations, and a damaged companion: said on standard error, the page made.
    with open(os.path.join(folder, "talvor.annexe"), "w", encoding="utf-8") as f:
        f.write("talvor-annexe 1\n[regles]\ncontient\tloyer\n")
    done = run(["--format=pdf", "--bilan", "--mois=2010-01", path])
    text = "\n".join(pages_of(done.stdout)[0]) if done.returncode == 0 else ""
    check("Aucune opération ce mois" in text and "Aucun débit ce mois" in text, "an empty month: %s" % text[:200])
    check(done.stderr.decode().startswith("talvor-export: [regles] ligne 3 : pas une règle"),
          "a damaged companion: %r" % done.stderr)


# ---- The command line ------------------------------------------------------------------------------

def test_command_line():
    folder = fresh_folder()
    ops = make_ops(20, 3)
    path = write_account(folder, ops)
    out = os.path.join(folder, "sortie.pdf")
    with open(out, "wb") as f:
        f.write(b"old")
    done = run(["--format=pdf", "-o", out, path])
    check(done.returncode == 0 and done.stdout == b"", "-o: %d %r" % (done.returncode, done.stderr))
    check(open(out, "rb").read(4) == b"%PDF", "-o replaces the file it names")
    check(run(["-o", out, path]).returncode == 0 and open(out, "rb").read(5) == b"date,", "-o with the CSV")

    for args, message in ((["--mois=2001-13", path], "mois incorrect"), (["--mois=2001-03", path], "--format=pdf"),
                          (["--banque", "--format=csv", path], "--format=pdf"),
                          (["--imprimer", "-o", out, path], "pas les deux"),
                          (["--format=odt", path], "format inconnu")):
        done = run(args)
        check(done.returncode == 2 and message in done.stderr.decode(),
              "%s: %d %r" % (args, done.returncode, done.stderr))

    # --imprimer without a printer: the PDF beside the account, never replacing one.
    env = {"TALVOR_IMPRIMER": "pdf"}
    names = []
    for args in (["--imprimer"], ["--imprimer"], ["--imprimer", "--mois=%s" % (ops[0][0][6:] + "-" + ops[0][0][3:5])]):
        done = run(args + [path], env=env)
        check(done.returncode == 0, "%s: %r" % (args, done.stderr))
        names.append(done.stdout.decode().strip())
    stem = os.path.join(folder, "talvor-")
    check(names == ["Imprimé dans '%stout.pdf'" % stem, "Imprimé dans '%stout.1.pdf'" % stem,
                    "Imprimé dans '%s%s-%s.pdf'" % (stem, ops[0][0][6:], ops[0][0][3:5])], "names: %s" % names)
    check(sorted(f for f in os.listdir(folder) if f.startswith("talvor-")) ==
          sorted(["talvor-tout.pdf", "talvor-tout.1.pdf", "talvor-%s-%s.pdf" % (ops[0][0][6:], ops[0][0][3:5])]),
          "files: %s" % os.listdir(folder))
    if os.geteuid() != 0:  # root writes anywhere; the register's end-to-end test covers it
        os.chmod(folder, 0o555)
        done = run(["--imprimer", path], env=env)
        os.chmod(folder, 0o755)
        check(done.returncode == 1 and "ni de PDF" in done.stderr.decode(), "read-only folder: %r" % done.stderr)


def register_document(rows):
    lines = ["talvor-impression 3", "compte\ttalvor.dat", "plage\tToutes les opérations", "devise\tfrancs",
             "date\t21/12/2024", "colonnes\tDate\tP\tLibellé\tDébit\tCrédit\tSolde réel",
             "ouverture\tSolde au 31/12/2000\t\t\t0,00"]
    lines += ["ligne\t%02d/01/2001\t\tLigne %d\t1,00\t\t-%d,00" % (1 + i % 28, i, i + 1) for i in range(rows)]
    lines += ["cloture\tTotal des opérations\t%d,00\t0,00\t" % rows, "total\tSolde réel du compte\t-%d,00" % rows,
              "total\tOpérations imprimées\t%d" % rows, "fin"]
    return ("\n".join(lines) + "\n").encode()


def test_register_entry():
    folder = fresh_folder()
    stem = os.path.join(folder, "talvor-tout")
    env = {"TALVOR_IMPRIMER": "pdf"}
    whole = register_document(3)
    done = run(["--depuis-registre", stem], env=env, stdin=whole)
    # The path between two tabs, for the register to shorten it to its status line.
    check(done.returncode == 0 and done.stdout.decode() == "Imprimé dans '\t%s.pdf\t'\n" % stem,
          "answer %r" % done.stdout)
    for cut, why in ((whole[:-4], "document incomplet"), (whole[:50], "document incomplet"),
                     (b"talvor-impression 1\n", "pas un document"), (whole.replace(b"Ligne 1", b"\x01"), "illisible")):
        done = run(["--depuis-registre", stem + "-x"], env=env, stdin=cut)
        check(done.returncode == 1 and done.stdout.decode().startswith("Impression impossible : ")
              and why in done.stdout.decode(), "cut document: %r" % done.stdout)
    check(sorted(os.listdir(folder)) == ["talvor-tout.pdf"], "files: %s" % os.listdir(folder))
    # A folder whose name holds a tab and a line feed: still one line, its path marked once.
    odd = os.path.join(folder, "a\tb\nc")
    os.mkdir(odd)
    done = run(["--depuis-registre", os.path.join(odd, "talvor-tout")], env=env, stdin=whole)
    check(done.stdout.decode() == "Imprimé dans '\t%s/a?b?c/talvor-tout.pdf\t'\n" % folder
          and os.listdir(odd) == ["talvor-tout.pdf"], "odd folder: %r" % done.stdout)


def test_signals_leave_no_partial_pdf():
    folder = fresh_folder()
    document = register_document(9999)
    stem = os.path.join(folder, "talvor-tout")
    # A signal at a moment that moves towards the end of the printing while printings are cut
    # short, and back while they finish, so that the signals fall around the PDF's writing
    # and renaming, however loaded the machine.
    delay, cut, finished = 0.05, 0, 0
    for attempt in range(40):
        before = len(os.listdir(folder))
        p = subprocess.Popen([EXPORT, "--depuis-registre", stem], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env={**os.environ, "TALVOR_IMPRIMER": "pdf"})
        p.stdin.write(document)
        p.stdin.close()
        time.sleep(delay)
        p.send_signal((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)[attempt % 3])
        p.wait()
        if len(os.listdir(folder)) > before:
            finished += 1
            delay *= 0.8
        else:
            cut += 1
            delay *= 1.3
        if cut >= 6 and finished >= 6:
            break
    check(cut > 0 and finished > 0, "%d printings cut short, %d finished" % (cut, finished))
    for name in os.listdir(folder):
        check(name.startswith("talvor-tout") and name.endswith(".pdf"), "left behind: %s" % name)
        info = subprocess.run(["pdfinfo", os.path.join(folder, name)], capture_output=True, text=True)
        check(info.returncode == 0 and re.search(r"^Pages:\s+167$", info.stdout, re.M), "%s is not whole" % name)


def can_mount_tmpfs(folder):
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder], capture_output=True)
    return done.returncode == 0


def test_delivery_says_what_was_missed():
    """A default printer set (PRINTER, LPDEST, ~/.cups/lpoptions, the server's default) whose
    server does not answer: the PDF is written beside the account and the answer says which
    printer was missed and CUPS's reason; a full disk says so, with or without such a printer."""
    folder = fresh_folder()
    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, ".cups"))
    with open(os.path.join(home, ".cups", "lpoptions"), "w") as f:
        f.write("Dest Cuisine\nDefault Salon/recto-verso sides=two-sided-long-edge\n")
    nowhere = os.path.join(folder, "cups.sock")  # no server listens there
    document = register_document(3)
    cases = [({"PRINTER": "Bureau"}, "imprimante Bureau injoignable"),
             ({"LPDEST": "Atelier", "PRINTER": "Bureau"}, "imprimante Atelier injoignable"),
             ({"HOME": home}, "imprimante Salon injoignable"),
             ({}, "serveur d'impression injoignable")]
    for n, (env, missed) in enumerate(cases):
        stem = os.path.join(folder, "talvor-%d" % n)
        done = run(["--depuis-registre", stem], env={"CUPS_SERVER": nowhere, "HOME": folder, **env},
                   stdin=document)
        said = done.stdout.decode()
        m = re.fullmatch(r"PDF dans '\t%s\.pdf\t' : %s \((.+)\)\n" % (re.escape(stem), missed), said)
        check(done.returncode == 0 and m, "%s: %r" % (env, said))
        check(os.path.exists(stem + ".pdf"), "%s: no PDF" % env)
    # No printer meant at all (no server named, none set): the PDF, nothing missed.
    done = run(["--depuis-registre", os.path.join(folder, "seul")],
               env={"CUPS_SERVER": "localhost", "HOME": folder, "CUPS_SERVERROOT": folder}, stdin=document)
    check(done.stdout.decode() == "Imprimé dans '\t%s/seul.pdf\t'\n" % folder, "no printer: %r" % done.stdout)

    full = os.path.join(folder, "plein")
    os.mkdir(full)
    if not can_mount_tmpfs(full):
        print("  (mounting is not allowed here: the full disk is not tried)")
        return
    try:
        with open(os.path.join(full, "ballast"), "wb") as f:
            f.write(b"x" * 12000)
        stem = os.path.join(full, "talvor-tout")
        done = run(["--depuis-registre", stem], env={"TALVOR_IMPRIMER": "pdf"}, stdin=document)
        check(done.returncode == 1 and done.stdout.decode() ==
              "Impression impossible : disque plein, pas de PDF dans '\t%s\t'\n" % full, "full: %r" % done.stdout)
        done = run(["--depuis-registre", stem], env={"CUPS_SERVER": nowhere, "PRINTER": "Bureau"}, stdin=document)
        check(done.returncode == 1 and re.fullmatch(
            r"Pas de PDF dans '\t%s\t' \(disque plein\), ni d'impression : imprimante Bureau injoignable \(.+\)\n"
            % re.escape(full), done.stdout.decode()), "full, no printer: %r" % done.stdout)
        check(sorted(os.listdir(full)) == ["ballast"], "left in the full disk: %s" % os.listdir(full))
    finally:
        subprocess.run(["umount", full])


passed = failed = 0
for test in (test_ranges, test_a_year_of_months, test_page_breaks, test_nothing_cut, test_month_picture,
             test_command_line, test_register_entry, test_delivery_says_what_was_missed,
             test_signals_leave_no_partial_pdf):
    before = len(failures)
    test()
    ok = len(failures) == before
    passed, failed = passed + ok, failed + (not ok)
    print("%s  %s" % ("ok  " if ok else "FAIL", test.__name__))
for f in failures:
    print("FAIL:", f)
for folder in FOLDERS:
    shutil.rmtree(folder, ignore_errors=True)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failures else 0)
