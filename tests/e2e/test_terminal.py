"""The real terminal around the register: stopped and continued from a shell, killed by a
fatal signal, resized below, back to and above 80 x 25. The terminal is given back in the
modes it had, and the register comes back cell for cell."""

import os
import re
import signal
import time

from accounts import account, operation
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


# ---- Resizing -----------------------------------------------------------------------------------

def resize(r, columns, rows):
    r.tmux("resize-window", "-t", "main", "-x", str(columns), "-y", str(rows))
    time.sleep(0.2)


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
        sizes = ((70, 20), (80, 24), (79, 25), (40, 10), (100, 20))
        for (columns, rows), keys in zip(sizes, (KEYS[:2], KEYS[2:4], KEYS[4:], [], [])):
            resize(r, columns, rows)
            r.wait_for("actuellement %d × %d" % (columns, rows))
            r.keys(*keys)
            text = [row.strip() for row in r.settle().text()[:rows]]
            shown = [row for row in text if row]
            check(" ".join(shown).startswith("Agrandissez le terminal") and len(shown) <= 2,
                  "%dx%d: %s" % (columns, rows, shown))

        # Larger: the register at the top left, nothing else; straight from the notice. tmux
        # leaves out of a capture the cells that were never written or were cleared plain.
        resize(r, 100, 30)
        cells = r.settle().cells(100, 30)
        for row in range(1, 26):
            check(cells[row - 1][:80] == expected[row - 1], "100x30, row %d: %r" % (row, row_text(cells, row)))
        raw = r.tmux("capture-pane", "-p", "-e", "-N", "-t", "main").stdout.split("\n")[:30]
        shown = [re.sub(r"\x1b\[[0-9;:]*m", "", line) for line in raw]
        check(all(len(line) <= 80 for line in shown[:25]) and not "".join(shown[25:]).strip(),
              "100x30: more than the register: %r" % [line[80:] for line in shown])
        check(r.cursor() == expected_cursor, "100x30: cursor %s" % (r.cursor(),))

        # Back at 80 x 25: exactly the screen of the keys, and the register answers.
        resize(r, 80, 25)
        check(r.settle().cells() == expected, "80x25 again:\n%s" % "\n".join(r.text()))
        check(r.cursor() == expected_cursor, "80x25: cursor %s" % (r.cursor(),))
        r.keys("M-x")  # nothing was changed: no quit box
        check(r.exit_status() == 0, "exit status")


run_scenarios()
