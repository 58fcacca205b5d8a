"""Start-up: the title line of "/?" and "-?", the refusal without a terminal, and in the real
terminal the missing-file message."""

import os
import subprocess

from harness import TALVOR, Register, check, colors, row_text, run_scenarios, scenario

UTF8 = dict(os.environ, LANG="C.UTF-8", LC_ALL="")


@scenario
def help_options_write_the_title_in_the_locale_character_set():
    # "/?" and "-?" write the title line in the locale's character set, without a terminal.
    for option in ("/?", "-?"):
        out = subprocess.run([TALVOR, option], capture_output=True, env=UTF8)
        check(out.returncode == 0, "status %d" % out.returncode)
        check(out.stdout == "\nTALVOR  v0.1ß\n\n".encode(), repr(out.stdout))
    for lang, title in (("fr_FR.ISO-8859-15", "\nTALVOR  v0.1\xdf\n\n"), ("C", "\nTALVOR  v0.1s\n\n")):
        out = subprocess.run([TALVOR, "/?"], capture_output=True, env=dict(UTF8, LANG=lang))
        check(out.stdout == title.encode("latin-1"), "%s: %r" % (lang, out.stdout))


@scenario
def without_a_terminal_it_refuses_to_start():
    # Without a terminal the register does not start and touches nothing.
    out = subprocess.run([TALVOR], stdin=subprocess.DEVNULL, capture_output=True, env=UTF8)
    check(out.returncode == 1 and out.stderr.count(b"\n") == 1, repr(out))


@scenario
def missing_file_message_in_light_grey_waits_for_a_key():
    # An empty folder: the three lines in light grey on black, a key awaited.
    with Register() as r:
        r.start().wait_for("introuvable")
        cells = r.settle().cells()
        check(row_text(cells, 1, 1, 45) == "Fichier des donnees 'talvor.dat' introuvable.", row_text(cells, 1))
        check(row_text(cells, 2, 1, 20) == "Compte reinitialise.", row_text(cells, 2))
        check(row_text(cells, 3, 1, 40) == "Appuyez sur une touche pour continuer...", row_text(cells, 3))
        for column, row in ((1, 1), (45, 1), (20, 2), (40, 3), (80, 10)):
            check(colors(cells, column, row) == "7/0", "colors at %d,%d: %s" % (column, row, colors(cells, column, row)))


run_scenarios()


run_scenarios()
