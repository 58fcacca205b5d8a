"""Categories in the real terminal: Alt+C on an operation (its words proposed, a category typed
with its accents, the rule created, F2 writing it into the companion beside the account, which
the next start reads back), F7 (the month's categories as the rules class them, their totals as
hledger's income statement on the journal export gives them, Entrée on a category and its
operations, Ctrl+P and the page read back with pdftotext and drawn with pdftoppm), and a damaged
rules section said at start and kept aside when the rules are written again."""

import os
import re
import subprocess

from accounts import account, operation, read, write
from harness import TALVOR, Register, check, row_text, run_scenarios, scenario

EXPORT_PROGRAM = os.path.join(os.path.dirname(os.path.abspath(TALVOR)), "talvor-export")
PDF_ONLY = {"TALVOR_IMPRIMER": "pdf"}

# February 2024 and around it.
ROWS = [("28/12/2023", "Départ", 1000.0, True), ("02/01/2024", "Salaire", 2000.0, True),
        ("05/01/2024", "Loyer janvier", -700.0, True), ("02/02/2024", "Salaire", 2000.0, False),
        ("05/02/2024", "Loyer février", -700.0, False), ("07/02/2024", "PRLV SEPA FREE MOBILE", -19.99, False),
        ("10/02/2024", "PRLV EDF", -80.0, False), ("11/02/2024", "CB Boulangerie", -12.5, False),
        ("12/02/2024", "CB Leclerc", -150.0, False), ("15/02/2024", "Cinéma", -18.0, False),
        ("16/02/2024", "CB remboursement", 30.0, False)]
RULES = ("talvor-annexe 1\n[regles]\ncontient\tloyer\tMaison:Loyer\ncontient\tedf\tMaison:Énergie\n"
         "commence\tCB\tCourses\ncontient\tsalaire\tRevenus:Salaire\n")
TODAY = "2024-02-20 12:00:00"


def operations(rows):
    return [operation(d, l, a, pointed=p) for d, l, a, p in rows]


def amount(cell):
    cell = cell.strip()
    return float(cell) if cell else 0.0


def paper(value):
    """An amount as the page writes it, "1 234,56" (pdftotext reads the narrow no-break spaces
    as spaces)."""
    units, cents = ("%.2f" % value).split(".")
    return "{:,}".format(int(units)).replace(",", " ") + "," + cents


@scenario
def alt_c_makes_a_rule_that_f2_writes_beside_the_account_and_the_next_start_reads():
    with Register(date=TODAY) as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, account(operations(ROWS)))
        before = read(path)
        r.start().wait_for("Solde talvor")
        # The free mobile line, its label: the box proposes its words, no category yet.
        r.keys("Up", "Up", "Up", "Up", "Up", "Up", "Right", "M-c").wait_for("CLASSER L'OPÉRATION")
        cells = r.settle().cells()
        check(row_text(cells, 11, 26, 71).strip() == "FREE MOBILE", "pattern: %r" % row_text(cells, 11))
        check("Aujourd'hui : à classer" in row_text(cells, 8), "row 8: %r" % row_text(cells, 8))
        check("La règle classerait 1 opération, 1 d'une autre catégorie." in row_text(cells, 16),
              "row 16: %r" % row_text(cells, 16))
        r.keys("Down", "Enter").literal("Téléphone:Mobile")
        r.keys("Enter", "Down", "Down", "Down", "Enter")
        r.wait_for("Solde talvor").settle()
        check(row_text(r.cells(), 25, 64, 64) == "*", "the companion is to be saved")
        r.keys("F2").settle()
        annexe = open(os.path.join(r.folder, "talvor.annexe"), encoding="utf-8").read()
        check("contient\tFREE MOBILE\tTéléphone:Mobile\n" in annexe, "the companion: %r" % annexe)
        check(read(path) == before, "no operation changed")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")

        # Started again: the rule read back from the companion classes the operation.
        r.stop()
        os.remove(r.exit_file)
        r.start().wait_for("Solde talvor")
        r.keys("Up", "Up", "Up", "Up", "Up", "Up", "M-c").wait_for("CLASSER")
        check("Aujourd'hui : Téléphone:Mobile (règle 1)" in row_text(r.settle().cells(), 8),
              "read back: %r" % row_text(r.cells(), 8))
        r.keys("Escape", "M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def f7_gives_hledgers_totals_lists_a_category_and_prints_the_page():
    with Register(date=TODAY, env=PDF_ONLY) as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, account(operations(ROWS)))
        with open(os.path.join(r.folder, "talvor.annexe"), "w", encoding="utf-8") as f:
            f.write(RULES)
        before = read(path)
        r.start().wait_for("Solde talvor")
        r.keys("F7").wait_for("Février 2024")
        cells = r.settle().cells()
        shown = {}
        for row in range(3, 12):
            name = row_text(cells, row, 2, 31).strip()
            if name:
                shown[name] = (amount(row_text(cells, row, 33, 43)), amount(row_text(cells, row, 45, 55)))
        check(shown == {"Revenus:Salaire": (0, 2000), "Maison:Loyer": (700, 0), "Courses": (162.5, 30),
                        "Maison:Énergie": (80, 0), "A classer": (37.99, 0)}, "categories: %s" % shown)
        totals = [row for row in range(3, 25) if row_text(cells, row).startswith(" Total du mois")]
        check(len(totals) == 1, "a totals row")
        debits, credits = amount(row_text(cells, totals[0], 33, 43)), amount(row_text(cells, totals[0], 45, 55))

        # hledger on the journal export: the same income and expenses.
        journal = subprocess.run([EXPORT_PROGRAM, "-f", "journal", path], capture_output=True, text=True,
                                 check=True).stdout
        with open(os.path.join(r.folder, "compte.journal"), "w", encoding="utf-8") as f:
            f.write(journal)
        out = subprocess.run(["hledger", "-f", os.path.join(r.folder, "compte.journal"), "is", "-E",
                              "-p", "2024-02", "-O", "csv"], capture_output=True, text=True, check=True).stdout
        sums = [float(line.split(",")[1].strip('"').split()[0]) for line in out.splitlines()
                if line.startswith('"total"')]
        check(sums == [credits, debits], "hledger %s, the picture %s and %s" % (sums, credits, debits))

        # Entrée on Courses: its three operations of February, then back to the picture.
        r.keys("Down", "Down", "Enter").wait_for("3 opérations trouvées")
        results = r.settle().cells()
        check([row_text(results, row, 19, 44).strip() for row in (3, 4, 5)] ==
              ["CB Boulangerie", "CB Leclerc", "CB remboursement"], "the category's operations")
        r.keys("Escape").wait_for("Part du mois")

        # Ctrl+P: the page beside the account, its totals those of the screen.
        r.keys("C-p").wait_for("Imprimé dans 'talvor-bilan-2024-02.pdf'", timeout=15)
        pdf = os.path.join(r.folder, "talvor-bilan-2024-02.pdf")
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                              check=True).stdout
        for name, value in (("Débits du mois", debits), ("Crédits du mois", credits),
                            ("Solde au 29/02/2024", sum(a for _, _, a, _ in ROWS))):
            found = re.search(name + r"\s+([\d ]+,\d\d)", text)
            check(found and found.group(1) == paper(value), "%s: %s" % (name, found and found.group(1)))
        check("Courses" in text and "Maison:Énergie" in text, "the categories on the page")
        picture = subprocess.run(["pdftoppm", "-png", "-r", "50", "-singlefile", pdf,
                                  os.path.join(r.folder, "bilan")], capture_output=True)
        check(picture.returncode == 0 and os.path.getsize(os.path.join(r.folder, "bilan.png")) > 5000,
              "the page drawn: %r" % picture.stderr)

        r.keys("Escape").wait_for("Solde talvor")
        r.keys("M-x")
        check(r.exit_status() == 0, "nothing to save: no question")
        check(read(path) == before, "the account was only read")


@scenario
def a_damaged_rules_section_is_said_at_start_and_kept_aside():
    with Register(date=TODAY) as r:
        write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
        damaged = "talvor-annexe 1\n[regles]\ncontient\tloyer\tMaison:Loyer\ncontient\tedf\n"
        with open(os.path.join(r.folder, "talvor.annexe"), "w", encoding="utf-8") as f:
            f.write(damaged)
        r.start().wait_for("gardée à part")
        check("[regles] gardée à part ; ligne 4" in row_text(r.cells(), 25),
              "row 25: %r" % row_text(r.cells(), 25))
        # No rule counts, so Loyer is to be classed; a new rule replaces the section at F2.
        r.keys("Up", "Up", "Up", "Up", "Up", "Up", "Up", "M-c").wait_for("CLASSER")
        check("à classer" in row_text(r.settle().cells(), 8), "row 8: %r" % row_text(r.cells(), 8))
        r.keys("Down", "Enter").literal("Maison")
        r.keys("Enter", "Down", "Down", "Down", "Enter").wait_for("Solde talvor")
        r.keys("F2").settle()
        check(open(os.path.join(r.folder, "talvor.annexe.bad"), encoding="utf-8").read() == damaged,
              "the damaged file kept aside")
        annexe = open(os.path.join(r.folder, "talvor.annexe"), encoding="utf-8").read()
        check("contient\tLoyer février\tMaison\n" in annexe and "edf" not in annexe,
              "the new section: %r" % annexe)
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


run_scenarios()
