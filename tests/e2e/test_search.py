"""The search in the real terminal: the criteria dialog (a month, a label text), the results
view with its total, count and position marker, scrolling, euros, marking the found operations
and the saved marks; the "FIN DE RECHERCHE" box, Ctrl+R, the refusal message and Escape."""

import os

from accounts import account, operation
from harness import (Register, check, color_run, colors, expect_rows, row_text, run_scenarios,
                     same_screen, scenario)

EURO = 6.55957
EMPTY = "            │   │                           │           │           │           "

# January and March around a February of 28 operations, 26 of them with "cb" in some case.
JANUARY = [("02/01/2001", "Salaire", 12000.0, True), ("05/01/2001", "Loyer", -3500.0, True),
           ("08/01/2001", "CB Garage", -420.0, True), ("15/01/2001", "Cheque 40", -89.9, True)]
CARDS = [("%02d/02/2001" % (1 + i), ("CB Epicerie", "Garage cb", "cb: tabac", "PUB CB")[i % 4],
          -10.0 - i, i % 3 == 0) for i in range(26)]
OTHERS = [("10/02/2001", "Chèque 41", -100.0, False), ("10/02/2001", "Club", 500.0, False)]
MARCH = [("03/03/2001", "CB Pharmacie", -25.5, False), ("10/03/2001", "Salaire", 12000.0, False)]
ROWS = JANUARY + CARDS[:10] + OTHERS + CARDS[10:] + MARCH
# What the search for February and "cb" (approximate, case ignored) must find.
FOUND = [i for i, (date, label, _, _) in enumerate(ROWS) if date.endswith("/02/2001") and "CB" in label.upper()]
check(len(FOUND) == 26, "the test account")


def operations(marked=()):
    return [operation(d, l, a, pointed=p, marked=i in marked) for i, (d, l, a, p) in enumerate(ROWS)]


def result_row(index, cumulative, rate):
    """A row of the results view for operation `index`, with the cumulative sum in francs."""
    date, label, amount, pointed = ROWS[index]
    debit = "%10.2f │" % (-amount / rate) if amount < 0 else "           │"
    credit = "%10.2f │" % (amount / rate) if amount > 0 else "           │"
    return " %s │%s %-26s│%s%s%10.2f " % (date, " x │" if pointed else "   │", label, debit, credit,
                                          cumulative / rate)


CUMULATIVE = [sum(ROWS[i][2] for i in FOUND[:k + 1]) for k in range(len(FOUND))]


def results_are(r, top, marker, rate=1.0, currency="FRANCS"):
    """The 22 result rows from entry `top`, the total on row 1, the count and marker on row 25."""
    rows = {3 + k: result_row(FOUND[top + k], CUMULATIVE[top + k], rate) for k in range(22)}
    rows[25] = (" F1 Aide  ECHAP Retour         26 opérations trouvées          %-9s %s " % (marker, currency))
    cells = expect_rows(r, rows)
    check(row_text(cells, 1, 50, 80) == "      Somme totale: %-10.2f " % (CUMULATIVE[-1] / rate),
          "total: %r" % row_text(cells, 1))
    check(color_run(cells, 3, 1, 80) == {"7/0"}, "results in light grey on black")
    check(r.cursor() == (1, 3), "cursor %s" % (r.cursor(),))
    return cells


@scenario
def search_by_month_and_label_then_results_marks_no_match_reset_and_escape():
    with Register(date="2024-12-21 12:00:00") as r:
        with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
            f.write(account(operations()))
        r.start().wait_for("Solde talvor")

        # The dialog opens on the defaults of the last operation's month, the cursor on (0, 0).
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        cells = expect_rows(r, {
            5: "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  ░░",
            9: "   [ ]  Date  ( )  du 01/03/2001 au 31/03/2001  [ ] Jusqu'a la fin  ░░",
            10: "              ( )  mois:      Mars 2001                             ░░",
            15: "   [ ]  Libellé ≈ __________________________    [x] Ignorer diff.   ░░",
            18: "   [ ]  Montant >= 100.00_____  Francs    [ ] En valeur absolue     ░░",
            20: "                            Rechercher  ▄                           ░░",
        }, 6, 75)
        check(row_text(cells, 23, 8, 75) == "░" * 68, "the shadow under the box: %r" % row_text(cells, 23))
        for (column, row), want in {(6, 5): "15/1", (8, 7): "10/1", (8, 9): "10/4", (13, 9): "15/1",
                                    (19, 10): "14/1", (32, 20): "0/3", (74, 5): "1/0", (8, 23): "1/0"}.items():
            check(colors(cells, column, row) == want,
                  "dialog colors %d,%d: %s, want %s" % (column, row, colors(cells, column, row), want))
        check(r.cursor() == (8, 9), "dialog cursor %s" % (r.cursor(),))

        # The month radio button, then February with "-"; the label "cb"; the button.
        r.keys("Right", "Down", "Space", "Right", "-")
        cells = expect_rows(r, {
            9: "   [x]  Date  ( )  du 01/03/2001 au 31/03/2001  [ ] Jusqu'a la fin  ░░",
            10: "              (o)  mois:   Février 2001                             ░░",
        }, 6, 75)
        check(color_run(cells, 10, 31, 39) == {"14/4"}, "the month cell is selected")
        r.keys("Down", "Down", "Down", "Right", "Right", "Enter")
        check(color_run(r.settle().cells(), 15, 24, 50) == {"14/5"}, "label editor in yellow on magenta")
        r.literal("cb").keys("Enter")
        expect_rows(r, {15: "   [x]  Libellé ≈ cb________________________    [x] Ignorer diff.   ░░"}, 6, 75)
        r.keys("Down", "Down")
        check(color_run(r.settle().cells(), 20, 32, 45) == {"15/4"}, "the button is selected")
        check(r.cursor() == (32, 20), "cursor on the button %s" % (r.cursor(),))
        r.keys("Enter")
        cells = results_are(r, 0, "* DEBUT *")
        check(row_text(cells, 2, 69, 80) == "│   Somme   ", row_text(cells, 2))
        check(row_text(cells, 1, 1, 49) == " Solde réel: 19779.60    Solde talvor: 7792.10   ", row_text(cells, 1))

        # F5 over the results brings the criteria back as they were; the button searches again.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        expect_rows(r, {10: "              (o)  mois:   Février 2001                             ░░"}, 6, 75)
        r.keys("Down", "Down", "Down", "Down", "Enter")
        results_are(r, 0, "* DEBUT *")

        # Scrolling 26 found operations: 22 on screen, the first entry at most 4.
        for keys, top, marker in ((("Down",), 1, ""), (("PgDn",), 4, "** FIN **"), (("Down",), 4, "** FIN **"),
                                  (("Home",), 0, "* DEBUT *"), (("End",), 4, "** FIN **"), (("Up",), 3, ""),
                                  (("PgUp",), 0, "* DEBUT *"), (("PgDn", "PgDn"), 4, "** FIN **")):
            r.keys(*keys)
            results_are(r, top, marker)

        # Alt+E: the rows, the total and the balances in euros.
        r.keys("M-e")
        cells = results_are(r, 4, "** FIN **", EURO, " EUROS")
        check(row_text(cells, 1, 1, 49) == " Solde réel: 3015.38     Solde talvor: 1187.90   ", row_text(cells, 1))

        # M marks the found operations and gives the register back, still in euros.
        r.keys("m")
        cells = expect_rows(r, {
            1: " Solde réel: 3015.38     Solde talvor: 1187.90     21 non pointé(s): 1827.48    ",
            2: "    Date    │ P │          Libellé          │   Debit   │   Crédit  │  Solde R  ",
            3: " 10/02/2001 │ x │ Garage cb                 │      2.90 │           │   1195.98 ",
            4: " 10/02/2001 │   │ Chèque 41                 │     15.24 │           │   1180.73 ",
            22: " 03/03/2001 ╪   │ CB Pharmacie              │      3.89 │           ╪   1185.99 ",
            24: EMPTY,
            25: " F1 Aide  Alt+X Quitter     26 mark = -89.18      ----- / 34      M: -    EUROS ",
        })
        top = len(ROWS) - 21
        for row in range(3, 24):
            index = top + row - 3
            want = "14/0" if index in FOUND else "7/0"
            check(colors(cells, 1, row) == want and colors(cells, 18, row) == want,
                  "row %d (%s): %s, want %s" % (row, ROWS[index][1], colors(cells, 1, row), want))

        # Marks and the currency are saved; marking did not make the account changed.
        r.keys("F2")
        marked_file = account(operations(marked=FOUND), currency=1)
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            data = f.read()
        check(data == marked_file, "saved file:\n got  %s\n want %s" % (data.hex(), marked_file.hex()))
        register = r.settle().cells()

        # No match: the box over the empty results, then the criteria again, then Escape.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        r.keys("Down", "Down", "Right", "Right", "Enter", "BSpace", "BSpace").literal("zzz")
        r.keys("Enter", "Down", "Down", "Enter").wait_for("FIN DE RECHERCHE")
        cells = expect_rows(r, {
            1: " Solde réel: 3015.38     Solde talvor: 1187.90         Somme totale: 0          ",
            3: EMPTY,
            9: "            │   │                                       │           │           ",
            10: "            │   │       ═════  FIN DE RECHERCHE  ═════  ░░          │           ",
            12: "            │   │       Aucune opération ne correspond  ░░          │           ",
            13: "            │   │            aux critères fournis.      ░░          │           ",
            15: "            │   │                     OK    ▄           ░░          │           ",
            16: "            │   │                  ▀▀▀▀▀▀▀▀▀▀           ░░          │           ",
            18: "            │   │       ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░          │           ",
            24: EMPTY,
            25: " F1 Aide  ECHAP Retour          0 opération trouvée            * FIN *    EUROS ",
        })
        for (column, row), want in {(23, 10): "15/4", (23, 12): "14/4", (35, 15): "15/1", (45, 15): "0/4",
                                    (25, 18): "6/0", (57, 12): "6/0"}.items():
            check(colors(cells, column, row) == want,
                  "box colors %d,%d: %s, want %s" % (column, row, colors(cells, column, row), want))
        check(r.cursor() == (35, 15), "cursor on OK %s" % (r.cursor(),))
        r.keys("Enter").settle()
        check(not any("FIN DE RECHERCHE" in row for row in r.text()), "the box closes")
        expect_rows(r, {15: "   [x]  Libellé ≈ zzz_______________________    [x] Ignorer diff.   ░░"}, 6, 75)
        check(r.cursor() == (8, 9), "the criteria come back on (0, 0): %s" % (r.cursor(),))
        r.keys("Escape")
        same_screen(r.settle().cells(), register)  # Escape gives the register back as it was

        # Ctrl+R: the defaults (the threshold in the display currency); no criterion, no search.
        r.keys("F5").wait_for("RECHERCHE GLOBALE").keys("C-r")
        expect_rows(r, {
            9: "   [ ]  Date  ( )  du 01/03/2001 au 31/03/2001  [ ] Jusqu'a la fin  ░░",
            10: "              ( )  mois:      Mars 2001                             ░░",
            15: "   [ ]  Libellé ≈ __________________________    [x] Ignorer diff.   ░░",
            18: "   [ ]  Montant >= 100.00_____  Euros     [ ] En valeur absolue     ░░",
        }, 6, 75)
        r.keys("Down", "Down", "Down", "Down")
        cells = r.settle().cells()
        check(row_text(cells, 22, 25, 53) == "! Aucun critère sélectionné !", row_text(cells, 22))
        check(colors(cells, 25, 22) == "7/1", "message colors %s" % colors(cells, 25, 22))
        r.keys("Enter")
        check(r.settle().cells() == cells, "Enter without a criterion does nothing")
        r.keys("Up")
        check(row_text(r.settle().cells(), 22, 25, 53) == " " * 29, "the message goes with the cursor")

        # Pointed operations only: 13, on one screen; Escape leaves the results and the search.
        r.keys("Up", "Up", "Space", "Down", "Down", "Down", "Enter")
        cells = expect_rows(r, {
            3: " 02/01/2001 │ x │ Salaire                   │           │   1829.39 │   1829.39 ",
            15: " 25/02/2001 │ x │ CB Epicerie               │      5.18 │           │   1187.90 ",
            16: EMPTY,
            24: EMPTY,
            25: " F1 Aide  ECHAP Retour         13 opérations trouvées          * FIN *    EUROS ",
        })
        r.keys("Escape")
        same_screen(r.settle().cells(), register)  # and so does Escape in the results
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            check(f.read() == marked_file, "the file is as saved")
        r.keys("M-x")
        check(r.exit_status() == 0, "nothing to save: Alt+X ends at once")


run_scenarios()
