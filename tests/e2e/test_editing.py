"""Editing in the real terminal: new operations typed on the entry line by their date, label
and amount (in euros), Inser, Ctrl+Suppr and undo, the saved file byte for byte; undo of every
change brings back the first screen and a clean account; a save or an unrecorded change keeps
the account marked as changed; a date typed in the date editor, and one left unconfirmed when
the program is told to stop."""

import os
import signal

from accounts import account, operation, read, read_operations
from harness import Register, check, color_run, colors, expect_rows, run_scenarios, scenario

EMPTY = "            │   │                           │           │           │           "
EURO = 6.55957


def status(middle, currency="FRANCS"):
    """Row 25 from the marked count to the end: `middle` covers columns 26 to 72."""
    return " F1 Aide  Alt+X Quitter  " + middle + " " + currency + " "


def saved(r):
    with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
        return f.read()


# ---------------------------------------------------------------------------------------------
# A fresh account on 21 December 2024: three operations typed, one inserted, one deleted, both
# taken back, then saved.

DEPART_EUROS = " 21/12/2024 ╪ x │ *** Depart ***            │           │     15.24 ╪     15.24 "
COURSES_EUROS = " 21/12/2024 │   │ Courses                   │           │           │     15.24 "
TEN_EUROS = " 21/12/2024 │   │                           │           │     10.00 │     25.24 "
NEXT_DAY = " 22/12/2024 │   │                           │           │           │     25.24 "


@scenario
def fresh_account_typed_inserted_deleted_undone_and_saved():
    with Register(date="2024-12-21 12:00:00") as r:
        r.start().wait_for("introuvable").keys("Space").wait_for("Solde talvor")
        expect_rows(r, {
            1: " Solde réel: 100.00      Solde talvor: 100.00       0 non pointé(s): 0.00       ",
            3: " 21/12/2024 ╪ x │ *** Depart ***            │           │    100.00 ╪    100.00 ",
            4: EMPTY,
            25: status("    0 mark = 0.00        ----- / 1       M: -  "),
        })
        check(r.cursor() == (1, 4), "cursor on the entry line's date: %s" % (r.cursor(),))

        # By the label: the editor paints 27 cells yellow on blue and types from column 18.
        r.keys("Right", "Enter")
        cells = r.settle().cells()
        check(color_run(cells, 4, 18, 44) == {"14/1"}, "label editor colors %s" % color_run(cells, 4, 18, 44))
        check(r.cursor() == (18, 4), "label editor cursor %s" % (r.cursor(),))
        r.literal("Courses")
        expect_rows(r, {4: "            │   │Courses                    │           │           │           "})
        check(r.cursor() == (25, 4), "cursor after the typed text %s" % (r.cursor(),))
        r.keys("Enter")
        cells = expect_rows(r, {
            1: " Solde réel: 100.00      Solde talvor: 100.00       1 non pointé(s): 0.00       ",
            3: " 21/12/2024 ╪ x │ *** Depart ***            │           │    100.00 ╪    100.00 ",
            4: " 21/12/2024 │   │ Courses                   │           │           │    100.00 ",
            5: EMPTY,
            25: status("    0 mark = 0.00            2 / 2    *  M: 1  "),
        })
        for (column, row), want in {(1, 4): "7/4", (13, 4): "7/0", (18, 4): "15/5", (46, 4): "7/4",
                                    (70, 4): "15/4", (70, 3): "3/0", (1, 5): "7/0"}.items():
            check(colors(cells, column, row) == want,
                  "colors %d,%d: %s, want %s" % (column, row, colors(cells, column, row), want))

        # By the amount, in euros: 10 euros typed, 65.5957 francs stored.
        r.keys("M-e", "End", "Right", "Enter")
        cells = r.settle().cells()
        check(color_run(cells, 5, 46, 68) == {"14/1"}, "amount editor colors %s" % color_run(cells, 5, 46, 68))
        r.literal("10").keys("Enter")
        cells = expect_rows(r, {
            1: " Solde réel: 25.24       Solde talvor: 15.24        2 non pointé(s): 10.00      ",
            3: DEPART_EUROS,
            4: COURSES_EUROS,
            5: TEN_EUROS,
            6: EMPTY,
            25: status("    0 mark = 0.00            3 / 3    *  M: 2  ", " EUROS"),
        })
        check(colors(cells, 57, 5) == "7/0", "the separator under the editor is restored")
        check(r.cursor() == (46, 5), "cursor on the amount %s" % (r.cursor(),))

        # By the date: Enter dates the entry line today, "+" steps the day, Right the month.
        r.keys("End", "Left", "Left", "Enter")
        cells = expect_rows(r, {6: " 21/12/2024 │   │                           │           │           │           "})
        check([colors(cells, c, 6) for c in range(1, 14)] == ["14/1"] + ["15/5"] * 2 + ["14/1"] * 9 + ["7/0"],
              "date editor colors %s" % [colors(cells, c, 6) for c in range(1, 14)])
        check(r.cursor() == (2, 6), "date editor cursor %s" % (r.cursor(),))
        r.keys("+", "Right")
        cells = expect_rows(r, {6: " 22/12/2024 │   │                           │           │           │           "})
        check(colors(cells, 2, 6) == "14/1" and colors(cells, 5, 6) == "15/5", "month highlighted")
        check(r.cursor() == (5, 6), "cursor on the month %s" % (r.cursor(),))
        r.keys("Enter")
        after_three = {
            1: " Solde réel: 25.24       Solde talvor: 15.24        3 non pointé(s): 10.00      ",
            3: DEPART_EUROS,
            4: COURSES_EUROS,
            5: TEN_EUROS,
            6: NEXT_DAY,
            7: EMPTY,
        }
        expect_rows(r, {**after_three, 25: status("    0 mark = 0.00            4 / 4    *  M: 3  ", " EUROS")})
        check(r.cursor() == (1, 6), "cursor on the new date %s" % (r.cursor(),))

        # Inser before the euro operation: an empty operation of the same date.
        r.keys("Up", "IC")
        expect_rows(r, {
            1: " Solde réel: 25.24       Solde talvor: 15.24        4 non pointé(s): 10.00      ",
            3: DEPART_EUROS,
            4: COURSES_EUROS,
            5: " 21/12/2024 │   │                           │           │           │     15.24 ",
            6: TEN_EUROS,
            7: NEXT_DAY,
            8: EMPTY,
            25: status("    0 mark = 0.00            3 / 5    *  M: 4  ", " EUROS"),
        })

        # Ctrl+Suppr on "Courses": the operations below move up.
        r.keys("Up", "C-DC")
        expect_rows(r, {
            1: " Solde réel: 25.24       Solde talvor: 15.24        3 non pointé(s): 10.00      ",
            3: DEPART_EUROS,
            4: " 21/12/2024 │   │                           │           │           │     15.24 ",
            5: TEN_EUROS,
            6: NEXT_DAY,
            7: EMPTY,
            25: status("    0 mark = 0.00            2 / 4    *  M: 5  ", " EUROS"),
        })

        # Undo the deletion, then the insertion.
        r.keys("M-BSpace")
        expect_rows(r, {
            3: DEPART_EUROS,
            4: COURSES_EUROS,
            5: " 21/12/2024 │   │                           │           │           │     15.24 ",
            6: TEN_EUROS,
            7: NEXT_DAY,
            8: EMPTY,
            25: status("    0 mark = 0.00            2 / 5    *  M: 4  ", " EUROS"),
        })
        r.keys("M-BSpace")
        expect_rows(r, {**after_three, 8: EMPTY,
                        25: status("    0 mark = 0.00            2 / 4    *  M: 3  ", " EUROS")})

        # F2: the "*" goes, the log stays; the file holds the euro setting and the four operations.
        r.keys("F2")
        expect_rows(r, {25: status("    0 mark = 0.00            2 / 4       M: 3  ", " EUROS")})
        expected = account([
            operation("21/12/2024", "*** Depart ***", 100.0, pointed=True),
            operation("21/12/2024", "Courses", 0.0),
            operation("21/12/2024", "", 10 * EURO),
            operation("22/12/2024", "", 0.0),
        ], currency=1)
        data = saved(r)
        check(data == expected, "saved file:\n got  %s\n want %s" % (data.hex(), expected.hex()))


# ---------------------------------------------------------------------------------------------
# A saved account: twelve changes of every recorded kind, then twelve undos give back the first
# screen, cell for cell, without "*"; Alt+X then ends at once and the file is untouched.

OPS = [
    operation("02/03/2001", "Salaire", 12000.0, pointed=True),
    operation("05/03/2001", "Loyer", -3500.0, pointed=True),
    operation("05/03/2001", "Cheque 12", -249.9),
    operation("09/03/2001", "Boulangerie", -35.2),
    operation("10/03/2001", "EDF", -412.0),
    operation("02/04/2001", "Remboursement", 150.0, marked=True),
]


def open_register():
    r = Register(date="2024-12-21 12:00:00")
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))
    r.start().wait_for("Solde talvor")
    return r


@scenario
def twelve_changes_undone_give_back_the_first_screen_and_a_clean_account():
    with open_register() as r:
        first = r.settle().cells()
        first_cursor = r.cursor()
        original = saved(r)

        r.keys("Up", "Up", "Up", "p")                                     # 1 point Boulangerie
        r.keys("Up", "Right", "Enter", "BSpace", "BSpace").literal("13")  # 2 Cheque 12 -> 13
        r.keys("Enter")
        r.keys("Down", "DC")        # a pointed label is not cleared
        expect_rows(r, {6: " 09/03/2001 │ x │ Boulangerie               │     35.20 │           │   8214.90 ",
                        25: status("    1 mark = 150.00          4 / 6    *  M: 2  ")})
        r.keys("Down", "DC")                                              # 3 clear the label EDF
        r.keys("Right", "Enter", *["BSpace"] * 4).literal("-77.5")       # 4 amount -412 -> -77.5
        r.keys("Enter")
        r.keys("Up", "Up", "DC")                                          # 5 clear -249.90
        r.keys("Left", "Left", "+", "+", "+")                             # 6 three days, one entry
        expect_rows(r, {5: " 08/03/2001 │   │ Cheque 13                 │           │           │   8500.00 ",
                        25: status("    1 mark = 150.00          3 / 6    *  M: 6  ")})
        r.keys("+", "+")                                                  # 7 past 09/03: a new entry
        expect_rows(r, {
            5: " 09/03/2001 │ x │ Boulangerie               │     35.20 │           │   8464.80 ",
            6: " 10/03/2001 │   │ Cheque 13                 │           │           │   8464.80 ",
            7: " 10/03/2001 │   │                           │     77.50 │           │   8387.30 ",
            25: status("    1 mark = 150.00          4 / 6    *  M: 7  "),
        })
        r.keys("Enter", "Right", "-", "Enter")                            # 8 to February: re-sorted
        r.keys("IC")                                                      # 9 insert before it
        r.keys("End", "Enter", "Enter")                                   # 10 a new operation today
        r.keys(*["Up"] * 5, "a")                                          # 11 unpoint Salaire
        r.keys("C-DC")                                                    # 12 delete it
        expect_rows(r, {
            1: " Solde réel: -3462.70    Solde talvor: -3535.20     5 non pointé(s): 72.50      ",
            3: " 10/02/2001 ╪   │                           │           │           ╪      0.00 ",
            4: " 10/02/2001 │   │ Cheque 13                 │           │           │      0.00 ",
            5: " 05/03/2001 ╪ x │ Loyer                     │   3500.00 │           ╪  -3500.00 ",
            6: " 09/03/2001 │ x │ Boulangerie               │     35.20 │           │  -3535.20 ",
            7: " 10/03/2001 │   │                           │     77.50 │           │  -3612.70 ",
            8: " 02/04/2001 ╪   │ Remboursement             │           │    150.00 ╪  -3462.70 ",
            9: " 21/12/2024 ╪   │                           │           │           ╪  -3462.70 ",
            10: EMPTY,
            25: status("    1 mark = 150.00          3 / 7    *  M: 12 "),
        })

        r.keys(*["M-BSpace"] * 12)
        expect_rows(r, {25: status("    1 mark = 150.00          3 / 6       M: -  ")})
        r.keys("End", "Left", "Left")
        now = r.settle().cells()
        for row in range(25):
            check(now[row] == first[row], "row %d after undoing everything:\n got  %r\n want %r"
                  % (row + 1, now[row], first[row]))
        check(r.cursor() == first_cursor, "cursor %s, want %s" % (r.cursor(), first_cursor))
        r.keys("M-x")
        check(r.exit_status() == 0, "Alt+X ends at once when nothing is changed")
        check(saved(r) == original, "the file is untouched")


# ---------------------------------------------------------------------------------------------
# An unrecorded change (Ctrl+Entrée) and a save both keep "*" after the log is emptied: the
# account then differs from its file.

@scenario
def unrecorded_change_and_save_keep_the_account_changed_after_the_log_empties():
    with open_register() as r:
        r.keys("Up", "Up", "C-j")             # EDF takes the date of Boulangerie, unrecorded
        expect_rows(r, {7: " 09/03/2001 │   │ EDF                       │    412.00 │           │   7802.90 ",
                        25: status("    1 mark = 150.00          5 / 6    *  M: -  ")})
        r.keys("p", "M-BSpace")
        expect_rows(r, {7: " 09/03/2001 │   │ EDF                       │    412.00 │           │   7802.90 ",
                        25: status("    1 mark = 150.00          5 / 6    *  M: -  ")})
        r.keys("F2")
        expect_rows(r, {25: status("    1 mark = 150.00          5 / 6       M: -  ")})
        copied = OPS[:4] + [operation("09/03/2001", "EDF", -412.0)] + OPS[5:]
        check(saved(r) == account(copied), "saved after Ctrl+Entrée: %s" % saved(r).hex())

        r.keys("p", "F2")                     # point EDF and save it, then take the pointing back
        expect_rows(r, {25: status("    1 mark = 150.00          5 / 6       M: 1  ")})
        r.keys("M-BSpace")
        expect_rows(r, {7: " 09/03/2001 │   │ EDF                       │    412.00 │           │   7802.90 ",
                        25: status("    1 mark = 150.00          5 / 6    *  M: -  ")})
        pointed = OPS[:4] + [operation("09/03/2001", "EDF", -412.0, pointed=True)] + OPS[5:]
        check(saved(r) == account(pointed), "saved with EDF pointed: %s" % saved(r).hex())
        r.keys("M-x").wait_for("QUITTER").keys("Right", "Enter")  # Non: leave the file as saved
        check(r.exit_status() == 0, "exit status")
        check(saved(r) == account(pointed), "Non keeps the saved file")



# ---------------------------------------------------------------------------------------------
# An amount typed the French way: "12a" is refused and stays in the editor; "1 523,47" is
# stored as 1523.47 francs. In euros the editor opens on the cents, and Enter on them changes
# nothing: Alt+X then ends at once and the file keeps its bytes.

@scenario
def amount_typed_the_french_way_and_left_unchanged_in_euros():
    r = Register(date="2024-12-21 12:00:00")
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account([operation("05/03/2001", "Loyer", -450.0)]))
    with r:
        r.start().wait_for("Solde talvor")
        r.keys("Right", "Right", "Enter").literal("12a").keys("Enter")
        cells = expect_rows(r, {4: "12a        "}, 46, 56)
        check(color_run(cells, 4, 46, 68) == {"14/1"}, "still the editor: %s" % color_run(cells, 4, 46, 68))
        check(r.cursor() == (49, 4), "cursor after the text %s" % (r.cursor(),))

        r.keys("BSpace", "BSpace", "BSpace").literal("1 523,47").keys("Enter")
        expect_rows(r, {
            1: " Solde réel: 1073.47     Solde talvor: 0.00         2 non pointé(s): 1073.47    ",
            4: " 21/12/2024 ╪   │                           │           │   1523.47 ╪   1073.47 ",
            25: status("    0 mark = 0.00            2 / 2    *  M: 1  "),
        })
        r.keys("F2")
        expect_rows(r, {25: status("    0 mark = 0.00            2 / 2       M: 1  ")})
        typed = account([operation("05/03/2001", "Loyer", -450.0), operation("21/12/2024", "", 1523.47)])
        check(saved(r) == typed, "saved file:\n got  %s\n want %s" % (saved(r).hex(), typed.hex()))

        r.keys("M-e", "Enter")
        expect_rows(r, {4: "232,25     "}, 46, 56)
        r.keys("Enter")
        expect_rows(r, {
            4: " 21/12/2024 ╪   │                           │           │    232.25 ╪    163.65 ",
            25: status("    0 mark = 0.00            2 / 2       M: 1  ", " EUROS"),
        })
        r.keys("M-x")
        check(r.exit_status() == 0, "Alt+X ends at once: nothing was changed")
        check(saved(r) == typed, "the file keeps its bytes: %s" % saved(r).hex())


# ---------------------------------------------------------------------------------------------
# Figures from a bank's page or a phone, typed or pasted, keep every digit: the minus sign
# U+2212 makes a debit, group spaces leave the cents alone, a paste of two lines gives its first
# (the rest refused), a date typed with slashes is that date, and 15,24 typed again in euros
# over 100 F leaves 100 F in the file, byte for byte. A C after a hand-typed "Chèque" follows it.

@scenario
def figures_from_a_bank_page_keep_every_digit():
    r = Register(date="2024-12-21 12:00:00")
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account([operation("05/03/2001", "Chèque 8123451", 100.0)]))
    with r:
        r.start().wait_for("Solde talvor")
        r.keys("Right", "Right", "Enter").literal("−45,90").keys("Enter")
        r.keys("Down", "Enter").literal("-1 234 567,89").keys("Enter")
        r.keys("Down", "Enter").literal("\x1b[200~100\r\n200\x1b[201~")
        expect_rows(r, {6: "100        "}, 46, 56)  # the first line only, the editor still open
        r.keys("Enter")
        r.keys("Down", "Left", "Left", "Enter").literal("3/12/26").keys("Enter")
        expect_rows(r, {
            4: " 21/12/2024 ╪   │                           │     45.90 │           ╪     54.10 ",
            5: " 21/12/2024 │   │                           │1234567.89 │           │  -1234514 ",
            6: " 21/12/2024 │   │                           │           │    100.00 │  -1234414 ",
            7: " 03/12/2026 │   │                           │           │           │  -1234414 ",
        })
        r.keys("Right", "C")  # the next cheque after Chèque 8123451
        expect_rows(r, {7: " 03/12/2026 │   │ Cheque 8123452            │           │           │  -1234414 "})
        r.keys("Home", "Right", "Right", "M-e", "Enter")
        expect_rows(r, {3: "15,24      "}, 46, 56)
        r.keys("BSpace", "BSpace", "BSpace", "BSpace", "BSpace").literal("15,24").keys("Enter", "F2")
        expect_rows(r, {25: status("    0 mark = 0.00            1 / 5       M: 5  ", " EUROS")})
        want = [("05/03/2001", "Chèque 8123451", 100.0, 0, 0), ("21/12/2024", "", -45.90, 0, 0),
                ("21/12/2024", "", -1234567.89, 0, 0), ("21/12/2024", "", 100.0, 0, 0),
                ("03/12/2026", "Cheque 8123452", 0.0, 0, 0)]
        got = read_operations(saved(r))
        check(got == want, "saved:\n got  %s\n want %s" % (got, want))
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


# ---------------------------------------------------------------------------------------------
# A date typed digit by digit: EDF goes from 10/03 to 01/03 and to the top; the 31st typed in
# February waits for a month that has it, and Enter refuses it meanwhile. Then, with a pointing not saved, a date half typed on Boulangerie when the
# program is told to stop: the recovery copy has the pointing and the old date.

@scenario
def typed_date_moves_the_operation_and_an_unconfirmed_one_stays_out_of_the_recovery_copy():
    with open_register() as r:
        r.keys("Up", "Up", "Enter", "0")
        cells = expect_rows(r, {7: " 0_/03/2001 │   │ EDF                       │    412.00 │           │   7802.90 "})
        check(colors(cells, 2, 7) == "15/5" and colors(cells, 3, 7) == "15/5", "the day highlighted")
        check(r.cursor() == (3, 7), "cursor on the second digit %s" % (r.cursor(),))
        r.keys("1", "0", "2")                              # 01/02/2001, the year highlighted
        r.keys("Left", "Left", "3", "1")                   # 31 waits for a month that has it
        cells = expect_rows(r, {7: " 31/02/2001 │   │ EDF                       │    412.00 │           │   7802.90 "})
        check(colors(cells, 5, 7) == "15/5" and r.cursor() == (5, 7), "the month highlighted")
        r.keys("Enter")                                    # refused: back to 01/02, still editing
        cells = expect_rows(r, {7: " 01/02/2001 │   │ EDF                       │    412.00 │           │   7802.90 "})
        check(colors(cells, 5, 7) == "15/5" and r.cursor() == (5, 7), "still in the editor")
        r.keys("Left").literal("01032001")
        expect_rows(r, {7: " 01/03/2001 │   │ EDF                       │    412.00 │           │   7802.90 "})
        r.keys("Enter")
        expect_rows(r, {
            1: " Solde réel: 7952.90     Solde talvor: 8500.00      4 non pointé(s): -547.10    ",
            3: " 01/03/2001 ╪   │ EDF                       │    412.00 │           ╪   -412.00 ",
            4: " 02/03/2001 │ x │ Salaire                   │           │  12000.00 │  11588.00 ",
            7: " 09/03/2001 │   │ Boulangerie               │     35.20 │           │   7802.90 ",
            8: " 02/04/2001 ╪   │ Remboursement             │           │    150.00 ╪   7952.90 ",
            25: status("    1 mark = 150.00          1 / 6    *  M: 1  "),
        })
        check(r.cursor() == (1, 3), "cursor on the moved date %s" % (r.cursor(),))
        r.keys("F2")
        expect_rows(r, {25: status("    1 mark = 150.00          1 / 6       M: 1  ")})
        moved = [operation("01/03/2001", "EDF", -412.0)] + OPS[:4] + OPS[5:]
        check(saved(r) == account(moved), "saved file: %s" % saved(r).hex())

        r.keys("Down", "Down", "Down", "p")                # Cheque 12 pointed, not saved
        r.keys("Down", "Enter").literal("2504")            # Boulangerie 25/04, not confirmed
        expect_rows(r, {7: " 25/04/2001 │   │ Boulangerie               │     35.20 │           │   7802.90 "})
        os.kill(r.pid(), signal.SIGTERM)
        r.exit_status()
        check(saved(r) == account(moved), "the account file was written to")
        ops = read_operations(read(os.path.join(r.folder, "talvor.dat.save")))
        check([(o[0], o[1], o[3]) for o in ops[3:5]] == [("05/03/2001", "Cheque 12", 1), ("09/03/2001", "Boulangerie", 0)],
              "recovery copy: %s" % ops)


# ---------------------------------------------------------------------------------------------
# Accents typed and pasted into a label are saved as their code page 437 bytes; a letter CP437
# lacks is saved as its nearest letters and an escape sequence in the paste is dropped whole.
# Enter on a 29-byte label from another program leaves it whole, unchanged.

FULL = "Prelevement SEPA mensuel EDF1"  # 29 bytes, no terminator


@scenario
def accents_typed_and_pasted_are_saved_as_cp437_and_an_unchanged_label_stays_whole():
    with Register(date="2024-12-21 12:00:00") as r:
        with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
            f.write(account([operation("02/03/2001", FULL, -12.5)]))
        r.start().wait_for("Solde talvor")
        r.keys("Up", "Right", "Enter", "Enter")
        expect_rows(r, {3: " 02/03/2001 ╪   │ Prelevement SEPA mensuel E│     12.50 │           ╪    -12.50 ",
                        25: status("    0 mark = 0.00            1 / 1       M: -  ")})

        r.keys("Down", "Enter").literal("Prélèvement ")
        r.literal("\x1b[200~À l’Œuvre\x1b[A €\r\n\x1b[201~")
        expect_rows(r, {4: "            │   │Prélèvement A l'OEuvre E   │           │           │           "})
        r.keys("Enter", "F2")
        expect_rows(r, {4: " 21/12/2024 ╪   │ Prélèvement A l'OEuvre E  │           │           ╪    -12.50 "})
        data = saved(r)
        check(data[10:54] == operation("02/03/2001", FULL, -12.5), "the 29-byte label was cut")
        label = data[54 + 7:54 + 36]
        check(label == b"Pr\x82l\x8avement A l'OEuvre E".ljust(29, b"\0"), "saved label %r" % label)
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


run_scenarios()
