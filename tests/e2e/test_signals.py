"""Signals and hang-ups: unsaved changes go to talvor.dat.save, talvor.dat stays as it was,
and the terminal is given back in its normal mode."""

import os
import signal
import time

from accounts import account, operation, read_operations
from harness import TALVOR, Register, check, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0)]


def run_from_shell(r):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))
    r.shell()
    time.sleep(0.3)
    r.literal("'%s'" % TALVOR).keys("Enter").wait_for("Solde talvor")


def terminal_is_normal(r):
    r.literal("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e -icanon -e -echo | sort | tr '\\n' ' '; echo")
    r.keys("Enter")
    time.sleep(0.5)
    return any(row.strip() == "echo icanon" for row in r.text())


@scenario
def sigterm_and_sighup_keep_the_changes_and_give_the_terminal_back():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        with Register() as r:
            run_from_shell(r)
            original = open(os.path.join(r.folder, "talvor.dat"), "rb").read()
            r.keys("Up", "p").settle()  # point "Loyer": an unsaved change
            os.kill(r.pid(), sig)
            time.sleep(0.5)
            check(open(os.path.join(r.folder, "talvor.dat"), "rb").read() == original, "talvor.dat untouched")
            saved = read_operations(open(os.path.join(r.folder, "talvor.dat.save"), "rb").read())
            check(saved[1] == ("05/03/2001", "Loyer", -350.0, 1, 0), repr(saved))
            check(terminal_is_normal(r), "terminal after %s:\n%s" % (sig.name, "\n".join(r.text())))


@scenario
def sigterm_without_changes_writes_no_copy():
    # Without unsaved changes nothing is written.
    with Register() as r:
        run_from_shell(r)
        os.kill(r.pid(), signal.SIGTERM)
        time.sleep(0.5)
        check(not os.path.exists(os.path.join(r.folder, "talvor.dat.save")), "no copy without changes")
        check(terminal_is_normal(r), "terminal after SIGTERM")


@scenario
def terminal_closed_under_the_program_gets_the_copy_written():
    # The terminal closes under the program (tmux kills the pane): the copy is written.
    with Register() as r:
        with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
            f.write(account(OPS))
        r.start().wait_for("Solde talvor").keys("Up", "p").settle()
        pid = r.pid()
        r.tmux("kill-pane", "-t", "main", check=False)
        for _ in range(50):
            if not os.path.exists("/proc/%d" % pid):
                break
            time.sleep(0.1)
        check(not os.path.exists("/proc/%d" % pid), "talvor ended with its terminal")
        saved = read_operations(open(os.path.join(r.folder, "talvor.dat.save"), "rb").read())
        check(saved[1][3] == 1, repr(saved))


run_scenarios()


run_scenarios()
