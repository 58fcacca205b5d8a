"""Signals and hang-ups: unsaved changes go to talvor.dat.save, talvor.dat stays as it was,
and the terminal is given back in its normal mode; also while a print job goes on in the
background (it is waited for within its deadline) and while the register waits for the
review's program (which is ended)."""

import os
import signal
import time

from accounts import account, operation, read_operations
from harness import TALVOR, Register, check, gone, run_scenarios, scenario, stand_in_pid, with_stand_in

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0)]


def run_from_shell(r, program=TALVOR):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))
    r.shell()
    time.sleep(0.3)
    r.literal("'%s'" % program).keys("Enter").wait_for("Solde talvor")


def ended_within(pid, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if not os.path.exists("/proc/%d" % pid):
            return True
        time.sleep(0.05)
    return False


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



@scenario
def sigterm_while_printing_keeps_the_changes_and_waits_for_the_job():
    # The job answers 3 s after it started; SIGTERM comes at once.
    with Register() as r:
        with_stand_in(r, "talvor-export", "cat >/dev/null\nsleep 3\n"
                      "printf \"Imprimé dans '\\t%s.pdf\\t'\\n\" \"$2\"")
        run_from_shell(r, r.program)
        r.keys("Up", "p").settle()
        r.keys("C-p").wait_for("IMPRIMER")
        r.keys("Enter").wait_for("Impression...")
        job, pid = stand_in_pid(r), r.pid()
        os.kill(pid, signal.SIGTERM)
        time.sleep(0.5)
        saved = read_operations(open(os.path.join(r.folder, "talvor.dat.save"), "rb").read())
        check(saved[1][3] == 1, "the copy at once: %r" % saved)
        r.wait_for("talvor : impression en cours, attente de sa fin (10 secondes au plus)", timeout=2)
        check(not ended_within(pid, 1.5), "the register did not wait for the job")
        check(ended_within(pid, 5), "the register did not end after the job")
        r.wait_for("talvor : Imprimé dans 'talvor-2001-03.pdf'", timeout=2)
        check(gone(job), "the printing program is still there")
        check(terminal_is_normal(r), "terminal:\n%s" % "\n".join(r.text()))


@scenario
def sigterm_while_the_review_waits_for_a_program_that_never_answers():
    # It never reads the account nor answers: the register waits for it (F3, Enter) until the
    # signal, which keeps the changes, ends it and ends.
    with Register() as r:
        with_stand_in(r, "talvor-import", "exec sleep 60")
        with open(os.path.join(r.folder, "releve.qif"), "w") as f:
            f.write("!Type:Bank\nD02/03/2001\nT-350,00\nPLoyer\n^\n")
        run_from_shell(r, r.program)
        r.keys("Up", "p").settle()
        r.keys("F3").wait_for("releve.qif")
        r.keys("Enter")
        child, pid = stand_in_pid(r), r.pid()
        time.sleep(0.3)
        os.kill(pid, signal.SIGTERM)
        check(ended_within(pid, 2), "the register did not end")
        saved = read_operations(open(os.path.join(r.folder, "talvor.dat.save"), "rb").read())
        check(saved[1][3] == 1, "the copy: %r" % saved)
        check(gone(child), "the review's program is still there")
        check(terminal_is_normal(r), "terminal:\n%s" % "\n".join(r.text()))


run_scenarios()
