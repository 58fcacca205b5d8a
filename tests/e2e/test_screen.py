"""The screen in the real terminal where the search and the editors meet the user: F5 from the
search results draws nothing of the register over them, the results' end marker covers the
status line's count, and a paste types its text into an editor and nothing anywhere else."""

import os

from accounts import account, operation, read_operations
from harness import Register, check, colors, row_text, run_scenarios, scenario

# Thirty operations, one a day, labelled "operation 1" ... "operation 30".
THIRTY = [operation("%02d/%02d/2001" % (1 + i % 28, 3 + i // 28), "operation %d" % (i + 1), -(i + 1.0))
          for i in range(30)]


def start(r, ops=THIRTY):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(ops))
    r.start().wait_for("Solde talvor")
    return r


def search_label(r, text):
    """F5, the label criterion typed, the search run: the results are shown."""
    r.keys("F5").wait_for("RECHERCHE GLOBALE")
    r.keys("Down", "Down", "Right", "Right", "Enter")
    r.literal(text)
    r.keys("Enter", "Down", "Down", "Enter").wait_for("trouvée")
    return r.settle().cells()


@scenario
def f5_from_the_results_draws_nothing_of_the_register_over_them():
    with Register() as r:
        start(r)
        r.keys("Home", *(["Down"] * 21)).settle()  # the bar on operation 22, on row 24
        check(row_text(r.cells(), 24, 1, 30) == " 22/03/2001 │   │ operation 22", row_text(r.cells(), 24))
        results = search_label(r, "operation 2")
        check("11 opérations trouvées" in row_text(results, 25), row_text(results, 25))
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        dialog = r.settle().cells()
        for row in (1, 2, 3, 24, 25):
            check(dialog[row - 1] == results[row - 1], "row %d changed under the dialog: %r" % (row, row_text(dialog, row)))
        for row in range(4, 24):
            check(dialog[row - 1][:5] == results[row - 1][:5] and dialog[row - 1][75:] == results[row - 1][75:],
                  "the sides of row %d changed: %r" % (row, row_text(dialog, row)))
        r.keys("Escape").wait_for("Solde R")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def the_end_marker_of_the_results_covers_the_modification_count():
    with Register() as r:
        start(r)
        r.keys("Up", *(["p", "a"] * 6)).settle()  # twelve logged changes, nothing left changed
        check(row_text(r.cells(), 25, 67, 72) == "M: 12 ", row_text(r.cells(), 25))
        results = search_label(r, "operation 2")
        check(row_text(results, 25, 64, 73) == "* FIN *   ", "status line: %r" % row_text(results, 25))
        check(row_text(results, 25, 74, 79) == "FRANCS", row_text(results, 25))
        r.keys("Escape").wait_for("Solde R")
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")


@scenario
def a_paste_types_into_the_editors_and_nowhere_else():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        start(r, THIRTY[:3])
        r.keys("Up", "Right").settle()  # the label of operation 3
        before = r.cells()
        # Outside an editor: dropped whole, even letters that are keys of the register.
        r.literal("\x1b[200~pp  Ap\x1b[201~")
        check(r.settle().cells() == before, "a paste acted on the register:\n%s" % "\n".join(r.text()))
        # In the label editor: typed as the keyboard would type it, as far as the field takes
        # it, up to its first line end.
        r.keys("Enter", "C-u")  # the editor, then Ctrl+U, which the editor ignores
        r.keys("BSpace", *(["BSpace"] * 12))
        r.literal("\x1b[200~Loyer de mars, réglé par virement automatique\r\ntous les mois\x1b[201~")
        r.keys("Enter").settle()
        check(row_text(r.cells(), 5, 18, 44) == " Loyer de mars, réglé par v", row_text(r.cells(), 5))
        r.keys("F2").settle()
        saved = read_operations(open(path, "rb").read())[2][1]
        check(saved == "Loyer de mars, réglé par v", "saved label %r" % saved)
        # In the search dialog's label editor too.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        r.keys("Down", "Down", "Right", "Right", "Enter")
        r.literal("\x1b[200~Loyer\x1b[201~")
        r.keys("Enter").settle()
        check(row_text(r.cells(), 15, 24, 49) == "Loyer_____________________", row_text(r.cells(), 15))
        r.keys("Escape").wait_for("Solde R")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


run_scenarios()
