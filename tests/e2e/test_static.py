"""The program as it is installed (statically linked by default): it starts on an account,
points, saves, prints through the printing program beside it, quits and gives the terminal
back, with no date to fix."""

import os

from accounts import account, operation, read_operations
from harness import Register, check, row_text, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0)]


@scenario
def the_installed_program_points_saves_and_quits():
    with Register(date=None, env={"TALVOR_IMPRIMER": "pdf"}) as r:
        path = os.path.join(r.folder, "talvor.dat")
        with open(path, "wb") as f:
            f.write(account(OPS))
        r.start().wait_for("Solde talvor")
        r.keys("Up", "p", "F2").settle()
        check(row_text(r.cells(), 4, 1, 20) == " 05/03/2001 │ x │ Lo", row_text(r.cells(), 4))
        check(read_operations(open(path, "rb").read())[1][3] == 1, "not saved")
        r.keys("C-p", "Down", "Enter").wait_for("Imprimé dans 'talvor-tout.pdf'")
        check(os.path.getsize(os.path.join(r.folder, "talvor-tout.pdf")) > 1000, "the PDF")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


run_scenarios()
