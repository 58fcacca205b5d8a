"""The register in the real terminal: the main screen cell for cell, moving, pointing,
marking, the display toggles, D and Ctrl+D, saving and the quit box."""

import os

from accounts import account, operation, read_operations
from harness import Register, check, colors, row_text, run_scenarios, scenario

OPS = [
    operation("02/03/2001", "Salaire", 12000.0, pointed=True),
    operation("05/03/2001", "Loyer", -3500.0, pointed=True, marked=True),
    operation("05/03/2001", "Cheque 12", -249.9),
    operation("02/04/2001", "Zero", 0.0),
]

EXPECTED = [
    " Solde réel: 8250.10     Solde talvor: 8500.00      2 non pointé(s): -249.90    ",
    "    Date    │ P │          Libellé          │   Debit   │   Crédit  │  Solde R  ",
    " 02/03/2001 ╪ x │ Salaire                   │           │  12000.00 ╪  12000.00 ",
    " 05/03/2001 │ x │ Loyer                     │   3500.00 │           │   8500.00 ",
    " 05/03/2001 │   │ Cheque 12                 │    249.90 │           │   8250.10 ",
    " 02/04/2001 ╪   │ Zero                      │           │           ╪   8250.10 ",
] + ["            │   │                           │           │           │           "] * 18 + [
    " F1 Aide  Alt+X Quitter      1 mark = -3500.00    ----- / 4       M: -   FRANCS ",
]


def open_register():
    r = Register()
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))
    r.start().wait_for("Solde talvor")
    return r


def screen_is(r, expected):
    r.settle()
    rows = [row_text(r.cells(), i) for i in range(1, 26)]
    for i, (got, want) in enumerate(zip(rows, expected)):
        check(got == want, "row %d:\n got  %r\n want %r" % (i + 1, got, want))


@scenario
def main_screen_then_pointing_marking_toggles_save_and_the_quit_box():
    with open_register() as r:
        # The whole screen, text and colors, the cursor on the entry line's date.
        screen_is(r, EXPECTED)
        cells = r.cells()
        for (column, row), want in {
            (1, 1): "7/1", (14, 1): "2/1", (53, 1): "3/1", (1, 2): "1/3", (2, 3): "7/0", (2, 4): "14/0",
            (13, 4): "7/0", (72, 3): "3/0", (72, 5): "15/0", (1, 7): "15/5", (20, 7): "7/4",
            (72, 7): "15/4", (2, 25): "4/7", (5, 25): "0/7", (30, 25): "1/7", (74, 25): "1/7",
        }.items():
            check(colors(cells, column, row) == want, "colors %d,%d: %s, want %s" % (column, row, colors(cells, column, row), want))
        check(r.cursor() == (1, 7), "cursor %s" % (r.cursor(),))

        # Up twice: the bar on "Cheque 12"; point it; the status line shows the change.
        r.keys("Up", "Up").settle()
        check(r.cursor() == (1, 5), "cursor %s" % (r.cursor(),))
        check(colors(r.cells(), 2, 5) == "15/5", "bar")
        r.keys("p").settle()
        cells = r.cells()
        check(row_text(cells, 5, 14, 16) == " x ", row_text(cells, 5))
        check(row_text(cells, 1, 40, 49) == "8250.10   ", row_text(cells, 1))
        check(row_text(cells, 25, 64, 72) == "*  M: 1  ", row_text(cells, 25))

        # Mark it, switch to euros and back, bank balances and back.
        r.keys("Space").settle()
        check(row_text(r.cells(), 25, 26, 48) == "    2 mark = -3749.90  ", row_text(r.cells(), 25))
        r.keys("M-e").settle()
        check(row_text(r.cells(), 25, 74, 79) == " EUROS", row_text(r.cells(), 25))
        check(row_text(r.cells(), 5, 46, 56) == "     38.10 ", row_text(r.cells(), 5))
        r.keys("M-e", "M-b").settle()
        check(row_text(r.cells(), 2, 69, 80) == "│ Solde TLV ", row_text(r.cells(), 2))
        r.keys("M-b").settle()

        # D on operation 2 (all before it pointed), Ctrl+D shows everything again.
        r.keys("d").settle()
        cells = r.cells()
        check(row_text(cells, 2, 4, 4) == "!" and row_text(cells, 2, 9, 9) == "!", row_text(cells, 2))
        check(row_text(cells, 3, 19, 27) == "Cheque 12", row_text(cells, 3))
        r.keys("C-d").settle()
        check(row_text(r.cells(), 2, 1, 12) == "    Date    ", row_text(r.cells(), 2))
        check(row_text(r.cells(), 3, 19, 25) == "Salaire", row_text(r.cells(), 3))

        # F2 saves: the file holds the pointed operation and the marks.
        r.keys("F2").settle()
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            saved = read_operations(f.read())
        check(saved[2] == ("05/03/2001", "Cheque 12", -249.9, 1, 1), repr(saved[2]))
        check(row_text(r.cells(), 25, 64, 64) == " ", "dirty cleared")

        # Another change, then the quit box: Escape, Annuler, arrows, then Non.
        r.keys("Home", "Down", "Down", "Down", "p").settle()
        r.keys("M-x").wait_for("QUITTER")
        check(r.cursor() == (17, 14), "cursor on Oui")
        r.keys("Escape").settle()
        check(not any("QUITTER" in row for row in r.text()), "Escape closes the box")
        r.keys("M-x").wait_for("QUITTER").keys("Right", "Right", "Enter").settle()
        check(not any("QUITTER" in row for row in r.text()), "Annuler closes the box")
        r.keys("M-x").wait_for("QUITTER").keys("Right", "Left", "Right").settle()
        check(r.cursor() == (34, 14), "cursor on Non: %s" % (r.cursor(),))
        r.keys("Enter")
        check(r.exit_status() == 0, "exit status")
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            check(read_operations(f.read()) == saved, "Non leaves the file as saved")


@scenario
def quit_box_oui_saves_and_ends():
    # Oui saves and ends.
    with open_register() as r:
        r.keys("Up", "p", "M-x").wait_for("QUITTER").keys("Enter")
        check(r.exit_status() == 0, "exit status")
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            check(read_operations(f.read())[3][3] == 1, "Oui saved the pointing")


@scenario
def fresh_account_saved_at_once_byte_for_byte_then_the_exit_screen():
    # The worked example: a fresh account on 21 December 2024, saved at once, then the exit screen.
    with Register(date="2024-12-21 12:00:00") as r:
        r.start().wait_for("introuvable").keys("Space").wait_for("Solde talvor")
        r.keys("F2").settle().keys("M-x")
        check(r.exit_status() == 0, "exit status")
        with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
            data = f.read()
        expected = (bytes.fromhex("00000000000001000000" "00150c00e80701") + b"*** Depart ***" + b"\0" * 15
                    + bytes.fromhex("0000000000005940"))
        check(data == expected, data.hex())
        rows = r.text()
        check(rows[0].rstrip() == "TALVOR  v0.1ß", repr(rows[:3]))
        check(rows[2].rstrip() == "-- Version MsDos -- (disponible également sous Linux)", repr(rows[2]))
        check(rows[4].rstrip() == "TALVOR:", repr(rows[4]))
        check(rows[5].rstrip() == "  - saisie rapide des opérations", repr(rows[5]))
        check(rows[11].rstrip() == "  - ...", repr(rows[11]))


run_scenarios()
