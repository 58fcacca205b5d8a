"""Cheques, labels and history in the real terminal: the print box, C on the entry line, the
"CHOIX LIBELLE" list, Alt+Haut within a day, the modification list (Alt+U) and highlighting
(Ctrl+U), the help to its last page, the saved file; undo after a move within the day."""

import os

from accounts import account, operation, read_operations
from harness import (Register, check, color_run, colors, expect_rows, row_text, run_scenarios,
                     same_screen, scenario)

EMPTY = "            │   │                           │           │           │           "

OPS = [
    operation("02/08/2001", "Salaire", 12000.0, pointed=True),
    operation("05/08/2001", "Loyer", -3500.0, pointed=True),
    operation("06/08/2001", "Cheque 40", -120.0),
    operation("06/08/2001", "Divers", -15.0),
    operation("06/08/2001", "Cheque 41", -249.9),
    operation("20/08/2001", "Epicerie", -80.0),
]

# The last page of the detailed help, rows 4 to 22.
HELP_END = [
    "    Touches utilisées dans ces boites de dialogue:",
    "",
    "        Flèches : déplacement de la barre de sélection",
    "         Entrée : éditer le libellé ou le montant",
    "                  valider la recherche si bouton \"Rechercher\" sélectionné",
    "         Espace : cocher/décocher un champ",
    "            -,+ : modifier une date",
    "         Ctrl+R : réinitialiser tous les critères de recherche",
    "          Echap : annuler la recherche",
    "",
    "    Touches utilisées lors de la consultation des opérations trouvées:",
    "",
    "         Haut, Bas : déplacement d'une ligne",
    "        PgUp, PgDn : déplacement d'un écran",
    "                 M : marquer les opérations et retourner au mode normal",
    "             Echap : retourner au mode normal",
    "",
    "─═" * 38 + "─",
    "TALVOR  v0.1ß",
]


def saved(r):
    with open(os.path.join(r.folder, "talvor.dat"), "rb") as f:
        return f.read()


@scenario
def print_box_cheque_label_list_modifications_help_save_and_undo_after_a_move():
    with Register(date="2024-12-21 12:00:00") as r:
        with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
            f.write(account(OPS))
        r.start().wait_for("Solde talvor")
        first = expect_rows(r, {
            1: " Solde réel: 8035.10     Solde talvor: 8500.00      4 non pointé(s): -464.90    ",
            5: " 06/08/2001 │   │ Cheque 40                 │    120.00 │           │   8380.00 ",
            6: " 06/08/2001 │   │ Divers                    │     15.00 │           │   8365.00 ",
            7: " 06/08/2001 │   │ Cheque 41                 │    249.90 │           │   8115.10 ",
            8: " 20/08/2001 │   │ Epicerie                  │     80.00 │           │   8035.10 ",
            9: EMPTY,
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00        ----- / 6       M: -   FRANCS ",
        })

        # Ctrl+P: the box names the month of the last operation, not today's, its bar on it;
        # Escape closes it and does nothing else.
        r.keys("C-p")
        cells = expect_rows(r, {
            5: " " * 60,
            6: "  ══════════════════════  IMPRIMER  ══════════════════════  ",
            7: " " * 60,
            8: "  NOTE: Vous pouvez aussi sélectionner des opérations avec  ",
            9: "        F5 puis appuyer ensuite sur Ctrl-P pour imprimer    ",
            10: "        tout ce qui est affiché.                            ",
            11: " " * 60,
            12: "  Le dernier mois (Aout 2001)                               ",
            13: "  Toutes les opérations                                     ",
            14: " " * 60,
        }, 10, 69)
        for row in range(5, 15):
            bar = row == 12
            check(color_run(cells, row, 11, 68) == {"15/4" if bar else "15/5"}
                  and color_run(cells, row, 10, 10) | color_run(cells, row, 69, 69) == {"15/5"},
                  "print box colors, row %d" % row)
        check(r.cursor() == (1, 9), "the cursor stays on the register: %s" % (r.cursor(),))
        r.keys("Escape")
        same_screen(r.settle().cells(), first)

        # C on the label of the entry line: the cheque after the nearest one, dated today.
        r.keys("Right", "c")
        expect_rows(r, {
            1: " Solde réel: 8035.10     Solde talvor: 8500.00      5 non pointé(s): -464.90    ",
            8: " 20/08/2001 │   │ Epicerie                  │     80.00 │           │   8035.10 ",
            9: " 21/12/2024 ╪   │ Cheque 42                 │           │           ╪   8035.10 ",
            10: EMPTY,
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            7 / 7    *  M: 1   FRANCS ",
        })
        check(r.cursor() == (18, 9), "cursor on the new label %s" % (r.cursor(),))

        # Ctrl+L on "Divers" (row 6): the list below it, Bas moves the current item.
        r.keys("Up", "Up", "Up", "C-l")
        items = ["Carte bleue...", "Retrait CB", "Cheque...", "Cheque suivant", "Virement...", "Salaire",
                 "Remboursement...", "Telephone", "Impots"]
        cells = expect_rows(r, {7: "       CHOIX LIBELLE       ",
                                **{8 + i: " %-25s " % item for i, item in enumerate(items)}}, 18, 44)
        check(color_run(cells, 7, 18, 44) == {"0/3"}, "title colors")
        check(color_run(cells, 8, 18, 44) == {"15/6"}, "current item colors")
        for row in range(9, 17):
            check(color_run(cells, row, 18, 44) == {"14/1"}, "item colors, row %d" % row)
        check(row_text(cells, 7, 1, 17) == " 06/08/2001 │   │" and row_text(cells, 7, 45, 80) ==
              "│    249.90 │           │   8115.10 ", "the list covers the label column only")
        check(r.cursor() == (18, 8), "cursor on the first item %s" % (r.cursor(),))
        r.keys("Down")
        cells = r.settle().cells()
        check(color_run(cells, 8, 18, 44) == {"14/1"} and color_run(cells, 9, 18, 44) == {"15/6"}, "Bas")
        check(r.cursor() == (18, 9), "cursor on the second item %s" % (r.cursor(),))
        r.keys(*["Down"] * 6, "Enter")    # "Telephone"
        before_list = expect_rows(r, {
            5: " 06/08/2001 │   │ Cheque 40                 │    120.00 │           │   8380.00 ",
            6: " 06/08/2001 │   │ Telephone                 │     15.00 │           │   8365.00 ",
            7: " 06/08/2001 │   │ Cheque 41                 │    249.90 │           │   8115.10 ",
            8: " 20/08/2001 │   │ Epicerie                  │     80.00 │           │   8035.10 ",
            9: " 21/12/2024 ╪   │ Cheque 42                 │           │           ╪   8035.10 ",
            **{row: EMPTY for row in range(10, 17)},
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            4 / 7    *  M: 2   FRANCS ",
        })
        check(r.cursor() == (18, 6), "cursor %s" % (r.cursor(),))

        # Alt+U: the list of modifications, oldest first; Alt+X closes it and does nothing else.
        r.keys("M-u")
        cells = expect_rows(r, {
            2: " N°modif │  N°op  │               Description de la modification                ",
            3: "       1 │      7 │ Modification libellé                                        ",
            4: "       2 │      4 │ Modification libellé                                        ",
            **{row: "         │        │" + " " * 61 for row in range(5, 25)},
        })
        check(row_text(cells, 25, 1, 36) == " ECHAP Retour                       ", row_text(cells, 25))
        check(row_text(cells, 25, 37, 80) == "= 0.00            4 / 7    *  M: 2   FRANCS ", "the rest of row 25 stays")
        for (column, row), want in {(1, 2): "1/3", (1, 3): "7/0", (21, 3): "7/0", (2, 25): "4/7", (8, 25): "0/7"}.items():
            check(colors(cells, column, row) == want,
                  "list colors %d,%d: %s, want %s" % (column, row, colors(cells, column, row), want))
        check(r.cursor() == (1, 3), "cursor %s" % (r.cursor(),))
        r.keys("M-x")
        same_screen(r.settle().cells(), before_list)
        check(r.cursor() == (18, 6), "cursor back on the label %s" % (r.cursor(),))

        # Ctrl+U: both labels in light green on brown, the selection bar gone; Bas closes it only.
        r.keys("C-u")
        cells = r.settle().cells()
        for row in (6, 9):
            check(color_run(cells, row, 18, 44) == {"10/6"}, "row %d highlighted: %s" % (row, color_run(cells, row, 18, 44)))
            check(row_text(cells, row) == row_text(before_list, row), "row %d keeps its text" % row)
        check(color_run(cells, 6, 1, 12) | color_run(cells, 6, 46, 56) == {"7/0"}, "no selection bar")
        check(color_run(cells, 9, 1, 12) == {"7/0"} and colors(cells, 70, 9) == "15/0", "row 9 plain")
        check(color_run(cells, 5, 18, 44) == {"7/0"}, "unchanged fields stay plain")
        check(r.cursor() == (18, 6), "cursor %s" % (r.cursor(),))
        r.keys("Down")
        same_screen(r.settle().cells(), before_list)
        check(r.cursor() == (18, 6), "the closing key does not move the selection: %s" % (r.cursor(),))

        # Alt+Haut: "Telephone" goes before "Cheque 40" of the same day, but not past 05/08.
        r.keys("M-Up")
        moved = {
            4: " 05/08/2001 │ x │ Loyer                     │   3500.00 │           │   8500.00 ",
            5: " 06/08/2001 │   │ Telephone                 │     15.00 │           │   8485.00 ",
            6: " 06/08/2001 │   │ Cheque 40                 │    120.00 │           │   8365.00 ",
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            3 / 7    *  M: 2   FRANCS ",
        }
        expect_rows(r, moved)
        r.keys("M-Up")
        register = expect_rows(r, moved)
        check(r.cursor() == (18, 5), "cursor follows the operation %s" % (r.cursor(),))

        # F1: the summary; F1 again: the detailed help, three pages down to its end.
        r.keys("F1").wait_for("AIDE")
        cells = expect_rows(r, {2: " ══════════════════════════════════  AIDE  ════════════════════════════════════ "})
        check(colors(cells, 13, 24) == "14/4" and colors(cells, 24, 24) == "15/4" and colors(cells, 45, 24) == "14/1",
              "OK selected, the detailed help button not")
        check(r.cursor() == (13, 24), "cursor on OK %s" % (r.cursor(),))
        r.keys("F1").wait_for("AIDE DETAILLEE")
        r.keys("PgDn", "PgDn", "PgDn")
        last_page = {4 + i: (" " + line).ljust(80) for i, line in enumerate(HELP_END)}
        cells = expect_rows(r, last_page)
        check(row_text(cells, 24, 2, 6) == " /│\\ " and row_text(cells, 25, 2, 6) == "  │  ", "the up arrow")
        check(row_text(cells, 24, 75, 79) == " " * 5 and row_text(cells, 25, 75, 79) == " " * 5, "no down arrow")
        check(colors(cells, 4, 24) == "1/3" and color_run(cells, 21, 2, 78) == {"0/3"}, "help colors")
        check(r.cursor() == (35, 24), "cursor on OK %s" % (r.cursor(),))
        r.keys("End", "PgDn", "Down")
        expect_rows(r, last_page)
        r.keys("Escape")
        same_screen(r.settle().cells(), register)
        check(r.cursor() == (18, 5), "cursor back on the selected field %s" % (r.cursor(),))

        # F2: the move, the list's label and the cheque, byte for byte.
        r.keys("F2")
        expect_rows(r, {25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            3 / 7       M: 2   FRANCS "})
        expected = account(OPS[:2] + [operation("06/08/2001", "Telephone", -15.0), OPS[2]] + OPS[4:]
                           + [operation("21/12/2024", "Cheque 42", 0.0)])
        data = saved(r)
        check(read_operations(data) == read_operations(expected), "saved operations %r" % read_operations(data))

        # Undo after the move: "Divers" comes back on the operation that moved, not on "Cheque 40";
        # then the cheque goes. The file differs from the account again.
        r.keys("M-BSpace")
        expect_rows(r, {
            5: " 06/08/2001 │   │ Divers                    │     15.00 │           │   8485.00 ",
            6: " 06/08/2001 │   │ Cheque 40                 │    120.00 │           │   8365.00 ",
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            3 / 7    *  M: 1   FRANCS ",
        })
        r.keys("M-BSpace")
        expect_rows(r, {
            8: " 20/08/2001 │   │ Epicerie                  │     80.00 │           │   8035.10 ",
            9: EMPTY,
            25: " F1 Aide  Alt+X Quitter      0 mark = 0.00            3 / 6    *  M: -   FRANCS ",
        })
        r.keys("M-x").wait_for("QUITTER").keys("Right", "Enter")
        check(r.exit_status() == 0, "exit status")
        check(saved(r) == data, "Non leaves the file as saved")
        # Byte for byte, the bytes after each label's terminator included.
        check(data == expected, "saved file:\n got  %s\n want %s" % (data.hex(), expected.hex()))


run_scenarios()
