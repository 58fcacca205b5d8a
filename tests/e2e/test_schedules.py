"""Recurring operations in the real terminal: an échéance made from the selected operation (F4,
Inser), saved with the account by F2; the box of the occurrences due at the next start (Espace,
Entrée on a variable amount, Ajouter), an addition undone with Alt+BckSpace and proposed again;
a hang-up and its copy taken back; a second register on the same account."""

import os
import signal
import shutil
import tempfile
from contextlib import contextmanager

from accounts import account, operation, read_operations
from harness import Register, check, expect_rows, row_text, run_scenarios, scenario

OPS = [
    operation("05/01/2025", "Loyer", -3500.0, pointed=True),
    operation("31/01/2025", "Salaire", 12000.0, pointed=True),
    operation("03/02/2025", "EDF", -450.5),
]


def write_account(folder):
    with open(os.path.join(folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))


def companion(folder):
    with open(os.path.join(folder, "talvor.annexe"), encoding="utf-8") as f:
        return f.read()


def saved_operations(folder):
    with open(os.path.join(folder, "talvor.dat"), "rb") as f:
        return [(d, label, amount) for d, label, amount, _, _ in read_operations(f.read())]


def due_rows(r):
    """The due box's lines as the screen shows them, from row 7 until its blank row."""
    cells = r.settle().cells()
    rows = []
    for row in range(7, 20):
        text = row_text(cells, row, 9, 72).rstrip()
        if not text:
            break
        rows.append(text)
    return rows


@contextmanager
def running(folder, date):
    """A register on the folder, stopped at the end; the folder stays for the next one (a
    Register used with "with" removes its folder)."""
    r = Register(folder=folder, date=date)
    try:
        yield r
    finally:
        r.stop()


@scenario
def made_from_the_selected_operation_then_proposed_at_start_space_enter_and_undo():
    folder = tempfile.mkdtemp(prefix="talvor-e2e-")
    with running(folder, "2025-02-10 12:00:00") as r:
        write_account(r.folder)
        r.start().wait_for("Solde talvor")
        # The rent and the electricity, each made from its operation: Inser in F4, the box
        # filled from it, OK at the bottom of the box.
        r.keys("Up", "Up", "Up", "F4").wait_for("Aucune échéance")
        r.keys("IC").wait_for("NOUVELLE ÉCHÉANCE")
        expect_rows(r, {7: "          Libellé         :  Loyer        ",
                        12: "          Première date   :  05/02/2025   "}, last=42)
        r.keys(*["Down"] * 7, "Enter")
        expect_rows(r, {3: " 05/02/2025 │ mois, le 5             │ Loyer                      │   -3500.00  "})
        # January's rent... February's is due now: the box comes first, left for later.
        r.keys("Escape", "Down", "Down", "F4").wait_for("OPÉRATIONS PRÉVUES")
        r.keys("p", "IC").wait_for("NOUVELLE ÉCHÉANCE")
        r.keys("Down", "Down", "Space", *["Down"] * 5, "Enter")
        expect_rows(r, {3: " 05/02/2025 │ mois, le 5             │ Loyer                      │   -3500.00  ",
                        4: " 03/03/2025 │ mois, le 3             │ EDF                        │    -450.50≈ "})
        r.keys("Escape", "F2")
        r.settle()
        text = companion(r.folder)
        check("Loyer\t-3500\tfixe\tmois\t5\t2025-02-05\t-\t-\t\n" in text, text)
        check("EDF\t-450.5\tvariable\tmois\t3\t2025-03-03\t-\t-\t\n" in text, text)
        r.keys("M-x")
        check(r.exit_status() == 0, "ended")

    # Two months later: the box at start proposes what fell due since.
    with running(folder, "2025-04-10 12:00:00") as r:
        r.start().wait_for("OPÉRATIONS PRÉVUES JUSQU'AU 10/04/2025")
        check(due_rows(r) == [
            " √ 05/02/2025  Loyer                           -3500.00",
            " √ 03/03/2025  EDF                              -450.50 ≈",
            " √ 05/03/2025  Loyer                           -3500.00",
            " √ 03/04/2025  EDF                              -450.50 ≈",
            " √ 05/04/2025  Loyer                           -3500.00",
        ], "\n".join(due_rows(r)))
        # Espace leaves March's rent out; Entrée on April's electricity types its amount.
        r.keys("Down", "Down", "Space", "Down", "Enter", *["BSpace"] * 6)
        r.literal("-512,30")
        r.keys("Enter")
        check(due_rows(r)[2].startswith("   05/03/2025") and "-512.30 ≈" in due_rows(r)[3],
              "\n".join(due_rows(r)))
        r.keys("a")
        expect_rows(r, {
            6: " 05/02/2025 │   │ Loyer                     │   3500.00 │           │   4549.50 ",
            7: " 03/03/2025 ╪   │ EDF                       │    450.50 │           ╪   4099.00 ",
            8: " 03/04/2025 ╪   │ EDF                       │    512.30 │           ╪   3586.70 ",
            9: " 05/04/2025 │   │ Loyer                     │   3500.00 │           │     86.70 ",
        })
        # Alt+BckSpace takes April's rent away; F4 proposes it again, with March's.
        r.keys("M-BSpace", "F4").wait_for("OPÉRATIONS PRÉVUES")
        check(due_rows(r) == [" √ 05/03/2025  Loyer                           -3500.00",
                              " √ 05/04/2025  Loyer                           -3500.00"],
              "\n".join(due_rows(r)))
        r.keys("p", "Escape", "M-x", "o")
        check(r.exit_status() == 0, "ended")
    ops = saved_operations(r.folder)
    check(ops[3:] == [("05/02/2025", "Loyer", -3500.0), ("03/03/2025", "EDF", -450.5),
                      ("03/04/2025", "EDF", -512.3)], ops)

    # The next start proposes what is still due, and none of what was added.
    with running(folder, "2025-04-10 12:00:00") as r:
        r.start().wait_for("OPÉRATIONS PRÉVUES")
        check(due_rows(r) == [" √ 05/03/2025  Loyer                           -3500.00",
                              " √ 05/04/2025  Loyer                           -3500.00"],
              "\n".join(due_rows(r)))
        r.keys("Escape")
    shutil.rmtree(folder)


@scenario
def a_hang_up_after_an_addition_and_the_copy_taken_back_propose_nothing_twice():
    folder = tempfile.mkdtemp(prefix="talvor-e2e-")
    with running(folder, "2025-03-10 12:00:00") as r:
        write_account(r.folder)
        with open(os.path.join(r.folder, "talvor.annexe"), "w", encoding="utf-8") as f:
            f.write("talvor-annexe 1\n[echeances]\nLoyer\t-3500\tfixe\tmois\t5\t2025-02-05\t-\n")
        r.start().wait_for("OPÉRATIONS PRÉVUES")
        r.keys("a").wait_for("05/03/2025")
        os.kill(r.pid(), signal.SIGHUP)
        r.exit_status()
    names = sorted(os.listdir(r.folder))
    check("talvor.dat.save" in names and "talvor.annexe.save" in names, names)
    with running(folder, "2025-03-10 12:00:00") as r:
        r.start().wait_for("R : reprendre cette copie")
        r.keys("r").wait_for("Copie reprise")
        cells = r.settle().cells()
        check(not any("OPÉRATIONS PRÉVUES" in row_text(cells, row) for row in range(1, 26)),
              "nothing proposed: the account holds both")
        check("05/03/2025" in row_text(cells, 7) and "Loyer" in row_text(cells, 7), row_text(cells, 7))
        r.keys("M-x", "o")
        check(r.exit_status() == 0, "ended")
    shutil.rmtree(folder)


@scenario
def a_second_register_on_the_account_proposes_nothing_and_changes_nothing():
    with Register(date="2025-03-10 12:00:00") as first:
        write_account(first.folder)
        with open(os.path.join(first.folder, "talvor.annexe"), "w", encoding="utf-8") as f:
            f.write("talvor-annexe 1\n[echeances]\nLoyer\t-3500\tfixe\tmois\t5\t2025-02-05\t-\n")
        first.start().wait_for("OPÉRATIONS PRÉVUES")
        before = companion(first.folder), saved_operations(first.folder)
        with running(first.folder, "2025-03-10 12:00:00") as second:
            second.start().wait_for("lecture seule")
            second.keys("Space").wait_for("Solde talvor")
            cells = second.settle().cells()
            check(not any("OPÉRATIONS PRÉVUES" in row_text(cells, row) for row in range(1, 26)),
                  "the second register proposes nothing")
            second.keys("F4").wait_for("Échéances : 1")
            second.keys("Enter").wait_for("rien ne change ici")
            second.keys("Escape", "M-x")
            check(second.exit_status() == 0, "the second register ended")
        first.keys("p", "Escape", "M-x")
        check(first.exit_status() == 0, "the first register ended")
        check((companion(first.folder), saved_operations(first.folder)) == before, "nothing written")


run_scenarios()
