"""The real terminal around the register: stopped and continued from a shell (a signal, or
Ctrl+Z), killed by a fatal signal, resized below, back to and above 80 x 25, started at 80 x 23
(tmux's pane at 24 rows), 80 x 24 and taller, resized while an editor or a box is open. The
terminal is given back in the modes it had, and the register comes back cell for cell."""

import os
import re
import signal
import time

from accounts import account, operation, read_operations
from harness import TALVOR, Register, check, row_text, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0, pointed=True), operation("05/03/2001", "Loyer", -350.0),
       operation("09/03/2001", "Cheque 12", -49.9, marked=True), operation("02/04/2001", "EDF", -61.3)]
KEYS = ["Up", "p", "Up", "Space", "Up", "M-e"]  # point, mark, euros: every part of the screen changes


def write_account(r):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))


def run_from_shell(r):
    """The register started from a shell in the pane, the shell's terminal modes noted first."""
    write_account(r)
    r.shell()
    time.sleep(0.3)
    r.literal("stty -g > .modes-before").keys("Enter")
    r.literal("'%s'" % TALVOR).keys("Enter").wait_for("Solde talvor")
    return r.settle()


def at_prompt(r, command, answer, timeout=5.0):
    """Types a command at the shell prompt and waits for its answer; the command line holds
    "$?" where the answer holds a number, so that it is never taken for the answer."""
    r.literal(command).keys("Enter")
    r.wait_for(answer, timeout)


def terminal_given_back(r, what):
    check(r.tmux("display-message", "-p", "-t", "main", "#{alternate_on}").stdout.strip() == "0",
          "%s: still on the alternate screen" % what)
    at_prompt(r, 'stty -g | cmp -s - .modes-before; echo "modes differ: $?"', "modes differ: ")
    check(any("modes differ: 0" in row for row in r.text()),
          "%s: terminal modes not restored:\n%s" % (what, "\n".join(r.text())))
    at_prompt(r, 'stty -a | tr " " "\\n" | grep -c -x -e icanon -e echo -e isig -e icrnl -e opost; echo "stty: $?"', "stty: ")
    check(any(row.strip() == "5" for row in r.text()), "%s: stty -a:\n%s" % (what, "\n".join(r.text())))


def wait_gone(pid):
    for _ in range(100):
        if not os.path.exists("/proc/%d" % pid):
            return
        time.sleep(0.05)
    raise AssertionError("talvor %d still running" % pid)


# ---- Stopped and continued ----------------------------------------------------------------------

@scenario
def stopped_and_continued_from_a_shell_it_comes_back_cell_for_cell():
    with Register() as r:
        run_from_shell(r)
        r.keys(*KEYS[:2]).settle()
        before, cursor, pid = r.cells(), r.cursor(), r.pid()
        os.kill(pid, signal.SIGTSTP)
        r.wait_for("Stopped")
        terminal_given_back(r, "SIGTSTP")
        r.literal("fg").keys("Enter")
        r.wait_for("Solde talvor")
        check(r.settle().cells() == before, "not repainted exactly after fg:\n%s" % "\n".join(r.text()))
        check(r.cursor() == cursor, "cursor %s after fg, was %s" % (r.cursor(), cursor))
        r.keys("Up").settle()
        check(r.cursor() == (cursor[0], cursor[1] - 1), "Up after fg: cursor %s" % (r.cursor(),))
        check(r.pid() == pid, "another program")
        # Stopped again with the quit box open: it is repainted too, and answers.
        r.keys("M-x").wait_for("QUITTER")
        before = r.settle().cells()
        os.kill(pid, signal.SIGTSTP)
        r.wait_for("Stopped")
        r.literal("fg").keys("Enter")
        r.wait_for("QUITTER")
        check(r.settle().cells() == before, "quit box not repainted exactly after fg")
        r.keys("n")
        wait_gone(pid)
        at_prompt(r, 'echo "ended with $?"', "ended with ")
        check(any("ended with 0" in row for row in r.text()), "exit status:\n%s" % "\n".join(r.text()))
        terminal_given_back(r, "quit after fg")


# ---- Fatal signals ------------------------------------------------------------------------------

@scenario
def fatal_signals_end_it_with_their_status_and_give_the_terminal_back():
    for sig in (signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT):
        with Register() as r:
            run_from_shell(r)
            original = open(os.path.join(r.folder, "talvor.dat"), "rb").read()
            r.keys("Up", "p").settle()
            pid = r.pid()
            os.kill(pid, sig)
            wait_gone(pid)
            at_prompt(r, 'echo "ended with $?"', "ended with ")
            status = 128 + sig
            check(any("ended with %d" % status in row for row in r.text()),
                  "%s: not its death:\n%s" % (sig.name, "\n".join(r.text())))
            terminal_given_back(r, sig.name)
            check(open(os.path.join(r.folder, "talvor.dat"), "rb").read() == original, "%s: talvor.dat changed" % sig.name)


# ---- Sizes --------------------------------------------------------------------------------------

def notice_shown(r, columns, rows):
    """The too-small notice alone, fitted to the pane: every line within its width, the start of
    the notice on the screen, the size named whole on one line, and how to quit."""
    r.wait_for("Terminal")
    text = [row.rstrip() for row in r.settle().text()[:rows]]
    shown = [row.strip() for row in text if row.strip()]
    joined = " ".join(shown).replace("\u00a0", " ")
    check(all(len(row) <= columns for row in text), "%dx%d: a line wider than the pane: %s" % (columns, rows, text))
    check(joined.startswith("Terminal trop petit"), "%dx%d: the notice's start: %s" % (columns, rows, shown))
    if columns >= 20 and rows >= 10:
        check("(ici %d x %d)" % (columns, rows) in joined and "Alt+X" in joined,
              "%dx%d: %s" % (columns, rows, shown))


def nothing_right_of_register(r, columns, rows):
    """The register keeps its 80 columns: nothing is drawn right of them (their colour, the
    register's black, is for the presenter's tests: tmux leaves cleared cells out of a capture)."""
    cells = r.cells(columns, rows)
    drawn = [(n + 1, row_text(cells, n + 1, 81, columns)) for n, row in enumerate(cells)
             if any(cell[0] != " " for cell in row[80:])]
    check(not drawn, "%dx%d: drawn right of the register: %s" % (columns, rows, drawn[:3]))


def window_rows(r, rows):
    """The register laid out for the pane's rows: the header on row 2, the window down to the
    row above the status line, the status line on the last row."""
    text = r.text()
    check("Date" in text[1] and "Aide" in text[rows - 1] and "FRANCS" in text[rows - 1],
          "%d rows: header and status line:\n%s" % (rows, "\n".join(text[:rows])))
    check(all(row[16] == "│" for row in text[2:rows - 1]), "%d rows: the window's rows:\n%s" % (rows, "\n".join(text[:rows])))


@scenario
def resized_below_above_and_back_to_80x25_it_comes_back_cell_for_cell():
    # The screen at 80 x 25 before any resize, and what the keys do to it.
    with Register() as r:
        write_account(r)
        r.start().wait_for("Solde talvor")
        expected, expected_cursor = r.settle().cells(), r.cursor()
        r.keys(*KEYS).settle()
        check(r.cells() != expected, "the keys changed nothing")

    with Register() as r:
        write_account(r)
        r.start().wait_for("Solde talvor").settle()
        # Too small, in either direction or both: the notice alone, and the keys typed meanwhile do
        # nothing to a register the user cannot see.
        sizes = ((70, 20), (79, 25), (40, 10), (100, 20), (12, 30), (80, 22))
        for (columns, rows), keys in zip(sizes, (KEYS[:2], KEYS[2:4], KEYS[4:], [], [], [])):
            r.resize(columns, rows)
            notice_shown(r, columns, rows)
            r.keys(*keys)
            notice_shown(r, columns, rows)

        # 80 x 24: the register with a window of 21 rows, straight from the notice.
        r.resize(80, 24)
        r.wait_for("Solde talvor")
        window_rows(r.settle(), 24)
        check(r.cursor() == expected_cursor, "80x24: cursor %s" % (r.cursor(),))

        # Larger: the register fills the rows and keeps its 80 columns.
        r.resize(100, 40)
        window_rows(r.settle(), 40)
        cells = r.cells(100, 40)
        for row in range(1, 3):
            check(cells[row - 1][:80] == expected[row - 1], "100x40, row %d: %r" % (row, row_text(cells, row)))
        nothing_right_of_register(r, 100, 40)

        # Back at 80 x 25: exactly the screen of the keys, and the register answers.
        r.resize(80, 25)
        check(r.settle().cells() == expected, "80x25 again:\n%s" % "\n".join(r.text()))
        check(r.cursor() == expected_cursor, "80x25: cursor %s" % (r.cursor(),))
        r.keys("M-x")  # nothing was changed: no quit box
        check(r.exit_status() == 0, "exit status")


@scenario
def started_at_80x24_and_100x40_the_window_has_the_terminals_rows():
    many = [operation("%02d/01/2001" % (1 + i % 28), "Op %d" % i, -1.0 - i) for i in range(120)]
    for columns, rows in ((80, 24), (100, 40)):
        with Register(size=(columns, rows)) as r:
            with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
                f.write(account(many))
            r.start().wait_for("Solde talvor")
            window_rows(r.settle(), rows)
            text = r.text()
            # The entry line on the last row of the window, the operations above it.
            check(text[rows - 2][:12].strip() == "" and "Op 119" in text[rows - 3],
                  "%dx%d: the window's end:\n%s" % (columns, rows, "\n".join(text[:rows])))
            check(r.cursor() == (1, rows - 1), "%dx%d: cursor %s" % (columns, rows, r.cursor()))
            # A page up moves by the window's height.
            r.keys("PPage").settle()
            first = "Op %d" % (120 - (rows - 3))
            check(first in r.text()[rows - 2], "%dx%d: after PgUp:\n%s" % (columns, rows, "\n".join(r.text()[:rows])))
            if columns > 80:
                nothing_right_of_register(r, columns, rows)
            r.keys("M-x")
            check(r.exit_status() == 0, "exit status")


SIXTY = [operation("%02d/%02d/2001" % (1 + i % 28, 1 + i // 28), "Op %d" % i, -1.0 - i) for i in range(60)]


def start_with(r, ops):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(ops))
    r.start().wait_for("Solde talvor")
    return r.settle()


@scenario
def at_80x23_the_register_its_help_and_its_boxes_fit():
    # tmux at 24 rows gives its pane 23, under its status line.
    with Register(size=(80, 23)) as r:
        start_with(r, SIXTY)
        window_rows(r, 23)
        check(r.cursor() == (1, 22), "cursor %s" % (r.cursor(),))
        # The help without its blank first row: the title on row 1, the 19 rows of text from
        # row 3, the buttons on row 22 and their shadows on 23.
        r.keys("F1").settle()
        text = r.text()
        check("AIDE" in text[0] and text[2].startswith("        ↑,↓,←,→ :") and "Alt+M" in text[20],
              "the summary:\n%s" % "\n".join(text[:23]))
        check("OK" in text[21] and "Aide détaillée" in text[21] and "▀" * 22 in text[22],
              "the summary's buttons:\n%s" % "\n".join(text[:23]))
        check(r.cursor() == (13, 22), "summary: cursor %s" % (r.cursor(),))
        # The detailed help on the page whose last line has 79 characters: its buttons stay.
        r.keys("F1", "NPage", *["Down"] * 7).settle()
        text = r.text()
        check("AIDE DETAILLEE" in text[0] and text[20].rstrip().endswith("opérations affichées."),
              "the detailed help:\n%s" % "\n".join(text[:23]))
        check(" OK " in text[21] and "F1 : autres touches" in text[21] and "\\│/" in text[22],
              "the detailed help's buttons:\n%s" % "\n".join(text[:23]))
        # F1 again: the keys the register's two screens leave out.
        r.keys("F1").settle()
        text = r.text()
        check("AUTRES TOUCHES" in text[0] and "F3 :" in text[2] and " OK " in text[21],
              "the third screen:\n%s" % "\n".join(text[:23]))
        r.keys("Escape").settle()
        window_rows(r, 23)
        # The search dialog fits above the status line, its shadow off it.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        text = r.settle().text()
        check(text[22].startswith(" F1 Aide  Alt+X Quitter") and "░" not in text[22],
              "the status line under the dialog: %r" % text[22])
        r.keys("Escape").settle()
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


def bar_shows(r, rows, what, column):
    """The register laid out for the pane's rows with the editor's field on the selection bar:
    the status line on the last row, the field's text on the cursor's row, the cursor after it."""
    r.settle()
    text = r.text()
    column_, row = r.cursor()
    check(text[rows - 1].startswith(" F1 Aide") and "FRANCS" in text[rows - 1],
          "%d rows: the status line:\n%s" % (rows, "\n".join(text[:rows])))
    check(2 < row < rows and text[row - 1][column - 1:].startswith(what),
          "%d rows: %r not on the cursor's row %d:\n%s" % (rows, what, row, "\n".join(text[:rows])))
    return column_


@scenario
def a_resize_inside_each_editor_lays_it_out_again_and_the_typing_goes_on():
    with Register() as r:
        start_with(r, SIXTY)
        path = os.path.join(r.folder, "talvor.dat")
        # The label of Op 57, typed across two resizes.
        r.keys("Up", "Up", "Up", "Right", "Enter", *["BSpace"] * 5)
        r.literal("Loyer")
        for rows in (40, 23):
            r.resize(80, rows)
            check(bar_shows(r, rows, "Loyer ", 18) == 23, "label: the cursor after the text")
        r.literal(" mars").keys("Enter")
        # Its amount, at 24 rows and back at 25.
        r.keys("Right", "Enter", *["BSpace"] * 4)
        r.literal("-45,")
        for rows in (24, 25):
            r.resize(80, rows)
            bar_shows(r, rows, "-45,", 46)
        r.literal("90").keys("Enter")
        # Its date, at 40 rows then 23: typed 3 April, the operation moves to its place.
        r.keys("Left", "Left", "Enter")
        r.literal("03")
        r.resize(80, 40)
        bar_shows(r, 40, " 03/", 1)
        r.literal("04")
        r.resize(80, 23)
        bar_shows(r, 23, " 03/04/", 1)
        r.keys("Enter", "F2").settle()
        ops = read_operations(open(path, "rb").read())
        check(ops[-1][:3] == ("03/04/2001", "Loyer mars", -45.9), "saved: %s" % (ops[-1],))
        window_rows(r, 23)
        # The search dialog's label editor, on its own row of the dialog at every height.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        r.keys("Down", "Down", "Right", "Right", "Enter")
        r.literal("Loy")
        r.resize(80, 40)
        r.settle()
        check(r.text()[14][23:27] == "Loy " and r.cursor() == (27, 15) and "FRANCS" in r.text()[39],
              "the dialog's label editor at 40 rows:\n%s" % "\n".join(r.text()[:40]))
        r.literal("er").keys("Enter", "Down", "Down", "Enter").wait_for("trouvée")
        check("Loyer mars" in r.settle().text()[2], "the search:\n%s" % "\n".join(r.text()[:40]))
        r.keys("Escape").settle()
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def a_box_open_under_the_notice_comes_back_at_24_rows_laid_out_for_them():
    with Register() as r:
        start_with(r, SIXTY)
        r.keys("Up", "p").settle()  # a change, for the quit box
        r.keys("M-x").wait_for("QUITTER")
        r.resize(60, 20)
        notice_shown(r, 60, 20)
        r.resize(80, 24)
        r.wait_for("QUITTER")
        text = r.settle().text()
        check(text[23].startswith(" F1 Aide  Alt+X Quitter") and "FRANCS" in text[23],
              "the status line on row 24:\n%s" % "\n".join(text[:24]))
        check("Désirez-vous sauver" in text[11], "the quit box:\n%s" % "\n".join(text[:24]))
        r.keys("a").settle()
        window_rows(r, 24)
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")
        check(r.exit_status() == 0, "exit status")


@scenario
def without_background_erase_the_cells_around_the_register_are_written_black():
    # tmux's own type has no "bce": the cells right of the register's 80 columns are written
    # in its black (an erase would leave them in the terminal's default colors), at start and
    # in the rows a scroll of the window brings in.
    with Register(size=(100, 30), env={"TERM": "tmux-256color"}) as r:
        start_with(r, SIXTY)
        for keys in ([], ["Home"] + ["Down"] * 30, ["Up"] * 30):
            r.keys(*keys).settle()
            cells = r.cells(100, 30)
            wrong = [(row + 1, column + 1, cells[row][column]) for row in range(30)
                     for column in range(80, 100) if cells[row][column][2] != 0]
            check(not wrong, "after %s: not black right of the register: %s" % (keys[:2], wrong[:3]))
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def alt_x_under_the_notice_ends_keeping_the_changes_and_names_the_copy():
    with Register() as r:
        run_from_shell(r)
        original = open(os.path.join(r.folder, "talvor.dat"), "rb").read()
        r.keys("Up", "p").settle()  # a change, not saved
        pid = r.pid()
        r.resize(60, 20)
        notice_shown(r, 60, 20)
        r.keys("M-x")
        wait_gone(pid)
        r.wait_for("gardées dans")
        check("gardées dans 'talvor.dat.save'" in "".join(row.strip() for row in r.text()),
              "the copy not named:\n%s" % "\n".join(r.text()))
        r.resize(80, 25)
        at_prompt(r, 'clear; echo "ended with $?"', "ended with ")
        check(any("ended with 0" in row for row in r.text()), "exit status:\n%s" % "\n".join(r.text()))
        terminal_given_back(r, "Alt+X under the notice")
        check(open(os.path.join(r.folder, "talvor.dat"), "rb").read() == original, "talvor.dat changed")
        copy = open(os.path.join(r.folder, "talvor.dat.save"), "rb").read()
        check(len(copy) == len(original) and copy != original, "the recovery copy does not hold the change")


@scenario
def the_notice_has_its_accents_folded_by_minus_e_and_by_a_locale_without_them():
    for args, env, word in (((), {}, "enregistrées"), (("-e",), {}, "enregistrees"),
                            ((), {"LANG": "C"}, "enregistrees")):
        with Register(args=args, env=env, size=(60, 20)) as r:
            write_account(r)
            r.start()
            notice_shown(r, 60, 20)
            text = " ".join(row.strip() for row in r.text()[:20])
            check(word in text, "%s %s: %r not in %s" % (args, env, word, text))
            r.resize(80, 25)
            r.wait_for("Solde talvor")
            r.keys("M-x")
            check(r.exit_status() == 0, "exit status")


# ---- Keys the terminal acts on --------------------------------------------------------------------

@scenario
def ctrl_z_suspends_and_fg_repaints_ctrl_c_opens_the_quit_box():
    with Register() as r:
        run_from_shell(r)
        r.keys("Up", "p").settle()
        before, cursor, pid = r.cells(), r.cursor(), r.pid()
        r.keys("C-z")
        r.wait_for("Stopped")
        state = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0]
        check(state == "T", "not stopped: %s" % state)
        terminal_given_back(r, "Ctrl+Z")
        r.literal("fg").keys("Enter")
        r.wait_for("Solde talvor")
        check(r.settle().cells() == before, "not repainted exactly after fg:\n%s" % "\n".join(r.text()))
        check(r.cursor() == cursor, "cursor %s after fg, was %s" % (r.cursor(), cursor))
        check(not any("fg" in row for row in r.text()), "fg typed into the register")
        r.keys("C-c").wait_for("QUITTER")
        r.keys("Escape").settle()
        check(r.cells() == before, "Escape from the quit box")
        check(r.pid() == pid, "another program")
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")
        wait_gone(pid)


run_scenarios()
