"""The review of a bank statement (F3) in the real register, in tmux: the box lists the
statements of the account's folder and of the download folder that user-dirs.dirs names, the
December statement is chosen, every unambiguous line accepted and applied, the account saved
with F2; the file is then exactly what `talvor-import --apply` writes for the same statement
(its copy of the account aside), the same record of its lines in the companion too. And the
changes come undone key by key; three months reviewed one after the other (a fee's amount
taken from the bank, a CSV's columns named) are marked done in the box and déjà importées after
a restart; a talvor-import that closes its output and lingers holds the register 20 s at
most."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import time

from accounts import JANUARY, account, operation, read, read_operations, write
from harness import TALVOR, Register, check, gone, row_text, run_scenarios, scenario, stand_in_pid, with_stand_in

BUILD = os.path.dirname(TALVOR) if os.path.basename(os.path.dirname(TALVOR)) != "tests" else os.path.dirname(os.path.dirname(TALVOR))
IMPORT = os.path.join(BUILD, "talvor-import")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import", "fixtures")
RATE = 6.55957

# The bank's December: the cheque cashed, a fee and interest the register lacks.
DECEMBER = """OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252
COMPRESSION:NONE
OLDFILEUID:NONE
NEWFILEUID:NONE

<OFX>
<SIGNONMSGSRSV1>
<SONRS>
<STATUS>
<CODE>0
<SEVERITY>INFO
</STATUS>
<DTSERVER>20240102083000
<LANGUAGE>FRA
</SONRS>
</SIGNONMSGSRSV1>
<BANKMSGSRSV1>
<STMTTRNRS>
<TRNUID>1
<STATUS>
<CODE>0
<SEVERITY>INFO
</STATUS>
<STMTRS>
<CURDEF>EUR
<BANKACCTFROM>
<BANKID>30004
<BRANCHID>01234
<ACCTID>00012345678
<ACCTTYPE>CHECKING
</BANKACCTFROM>
<BANKTRANLIST>
<DTSTART>20231201
<DTEND>20231231
<STMTTRN>
<TRNTYPE>CHECK
<DTPOSTED>20231220
<TRNAMT>-45.00
<FITID>2023122000001
<CHECKNUM>1234567
<NAME>CHEQUE 1234567
</STMTTRN>
<STMTTRN>
<TRNTYPE>FEE
<DTPOSTED>20231229
<TRNAMT>-2.50
<FITID>2023122900001
<NAME>FRAIS TENUE DE COMPTE
</STMTTRN>
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20231231
<TRNAMT>0.42
<FITID>2023123100001
<NAME>INTERETS CREDITEURS
</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL>
<BALAMT>952.92
<DTASOF>20231231
</LEDGERBAL>
</STMTRS>
</STMTTRNRS>
</BANKMSGSRSV1>
</OFX>
"""


def the_account():
    return account([operation(d, l, a * RATE, pointed=p) for d, l, a, p in JANUARY], currency=1)


def digest(data):
    return hashlib.sha256(data).hexdigest()


def folder_with_statements():
    """The account's folder with the December statement, and a home whose user-dirs.dirs names
    a download folder holding the January one (newer)."""
    folder = tempfile.mkdtemp(prefix="talvor-review-")
    write(os.path.join(folder, "talvor.dat"), the_account())
    december = os.path.join(folder, "releve-2023-12.ofx")
    write(december, DECEMBER.encode())
    home = os.path.join(folder, "home")
    downloads = os.path.join(home, "Mes téléchargements")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(downloads)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR="$HOME/Mes téléchargements"\n')
    shutil.copy(os.path.join(FIXTURES, "releve.ofx"), os.path.join(downloads, "releve-2024-01.ofx"))
    os.utime(december, (1704200000, 1704200000))  # 2 January 2024, before the January one
    return folder, {"HOME": home, "XDG_CONFIG_HOME": ""}


@scenario
def the_december_statement_reviewed_applied_and_saved_is_what_the_import_writes():
    folder, env = folder_with_statements()
    with Register(folder=folder, env=env) as r:
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        text = r.text()
        check(text[6][8:36].strip() == "Mes téléchargements/releve-2", "row 7: %r" % text[6])
        check(text[7][8:28].strip() == "releve-2023-12.ofx", "row 8: %r" % text[7])
        r.keys("Down", "Enter").wait_for("Écart:")
        cells = r.settle().cells()
        check(row_text(cells, 2).strip() ==
              "Banque 30004, compte 00012345678 (courant), du 01/12 au 31/12/2023, euros", row_text(cells, 2))
        check(row_text(cells, 1).strip() ==
              "Solde talvor au 31/12: 1000.00     Relevé: 952.92      Écart: 47.08       EUROS", row_text(cells, 1))
        check(row_text(cells, 3, 48).strip() == "12/12 Cheque 1234567", row_text(cells, 3))
        check(row_text(cells, 4, 48).strip() == "à ajouter", row_text(cells, 4))
        r.keys("M-m").wait_for("3 acceptées")
        check("Écart: 0.00" in r.text()[0], r.text()[0])
        r.keys("F2").wait_for("Solde réel")
        cells = r.settle().cells()
        check(row_text(cells, 1, 2, 50) == "Solde réel: 2787.57     Solde talvor: 952.92     ", row_text(cells, 1))
        check(row_text(cells, 25, 64, 64) == "*", "not shown unsaved: %r" % row_text(cells, 25))
        r.keys("F2")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        saved = read(os.path.join(folder, "talvor.dat"))
        listed = sorted(os.listdir(folder))
        saved_record = read(os.path.join(folder, "talvor.annexe")) if "talvor.annexe" in listed else b""

    # talvor-import --apply on the same account and statement, elsewhere.
    other = tempfile.mkdtemp(prefix="talvor-review-import-")
    write(os.path.join(other, "talvor.dat"), the_account())
    write(os.path.join(other, "releve-2023-12.ofx"), DECEMBER.encode())
    out = subprocess.run([IMPORT, "--apply", "releve-2023-12.ofx"], cwd=other,
                         capture_output=True, text=True, env=dict(os.environ, LANG="C.UTF-8"))
    check(out.returncode == 0, out.stderr)
    imported = read(os.path.join(other, "talvor.dat"))
    check(saved == imported, "the register saved another account than the import writes")
    check(sorted(os.listdir(other)) == ["releve-2023-12.ofx", "talvor.annexe", "talvor.dat", "talvor.dat.avant-import"],
          os.listdir(other))
    check(listed == [".exit-status", "home", "releve-2023-12.ofx", "talvor.annexe", "talvor.dat"], listed)
    # And the same record of the bank lines, line for line.
    def lines_of(data):
        return data.decode().split("[lignes]\n", 1)[1].split("\n\n", 1)[0].split("[", 1)[0].strip().split("\n")
    by_register, by_import = lines_of(saved_record), lines_of(read(os.path.join(other, "talvor.annexe")))
    check(by_register == by_import and len(by_register) == 3, "records: %r against %r" % (by_register, by_import))
    shutil.rmtree(other)


@scenario
def a_review_applied_comes_undone_key_by_key():
    folder, env = folder_with_statements()
    before = read(os.path.join(folder, "talvor.dat"))
    with Register(folder=folder, env=env) as r:
        r.start().wait_for("Solde talvor")
        # The January statement, newest: seven pointings and two additions.
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Enter").wait_for("Écart:")
        r.keys("M-m").wait_for("9 acceptées")
        r.keys("F2").wait_for("Solde réel")
        check(row_text(r.settle().cells(), 25, 67, 70) == "M: 9", r.text()[24])
        for _ in range(9):
            r.keys("M-BSpace")
        cells = r.settle().cells()
        check(row_text(cells, 25, 64, 70) == "   M: -", "after undo: %r" % row_text(cells, 25))
        check(row_text(cells, 1, 2, 50) == "Solde réel: 2789.65     Solde talvor: 1000.00    ", row_text(cells, 1))
        r.keys("F2")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        check(read(os.path.join(folder, "talvor.dat")) == before, "undone, the account is not as it was")


@scenario
def near_the_limit_the_pointings_go_in_and_the_addition_that_does_not_fit_stays_named():
    """An account one operation short of 9,999, over two sessions: the January statement points
    seven, adds the first fee and names the second, left out; saved and started again, the
    review shows every line déjà importée beside its operation, and the account full."""
    folder = tempfile.mkdtemp(prefix="talvor-review-full-")
    filler = [operation("01/01/2020", "Op %d" % i, 1.0) for i in range(9999 - 1 - len(JANUARY))]
    ops = filler + [operation(d, l, a * RATE, pointed=p) for d, l, a, p in JANUARY]
    write(os.path.join(folder, "talvor.dat"), account(ops, currency=1))
    shutil.copy(os.path.join(FIXTURES, "releve.ofx"), os.path.join(folder, "releve_compte_00012345678_janvier.ofx"))
    shutil.copy(os.path.join(FIXTURES, "releve.ofx"), os.path.join(folder, "releve_compte_00012345678_janvier (1).ofx"))
    env = {"HOME": os.path.join(folder, "home"), "XDG_CONFIG_HOME": ""}
    with Register(folder=folder, env=env) as r:
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        names = sorted(row[8:46].strip() for row in r.text()[6:8])
        check(names == ["releve_compte_000...78_janvier (1).ofx", "releve_compte_00012345678_janvier.ofx"], names)
        r.keys("Enter").wait_for("Écart:")
        r.keys("M-m").wait_for("1 ajout laissé")
        text = r.settle().text()
        check(text[24].strip() == "Un compte tient 9999 opérations : 1 ajout laissé, 31/01 COTISATION CARTE", text[24])
        check(text[10][47:].strip() == "à ajouter : compte plein", text[10])
        r.keys("Up").wait_for("8 acceptées")
        r.keys("F2").wait_for("Solde réel")
        r.keys("F2")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        saved = read_operations(read(os.path.join(folder, "talvor.dat")))
        check(len(saved) == 9999, "%d operations" % len(saved))
        check([o[1] for o in saved if o[3]] == ["*** Depart ***", "Cheque 1234567", "CB Carrefour", "Salaire ACME",
                                                "EDF", "Boulangerie", "Boulangerie", "Cheque 1234568",
                                                "FRAIS TENUE DE COMPTE"],
              [o[1] for o in saved if o[3]])

        r.stop()
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Enter").wait_for("Écart:")
        text = r.settle().text()
        check(text[0].startswith(" Solde talvor au 31/01: 2817.15"), text[0])
        check(text[2][47:].strip() == "déjà importée" and text[3][:47].strip() == "└ 12/12 Cheque 1234567                 -45.00",
              "%r\n%r" % (text[2], text[3]))
        check(text[18][47:].strip() == "à ajouter : compte plein", text[18])
        r.keys("M-m").wait_for("1 ajout laissé")
        r.keys("Escape").wait_for("Solde réel")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        check(read_operations(read(os.path.join(folder, "talvor.dat"))) == saved,
              "the second review changed the account")


@scenario
def a_statement_that_does_not_say_its_currency_is_read_in_euros_while_the_register_shows_francs():
    folder = tempfile.mkdtemp(prefix="talvor-review-francs-")
    write(os.path.join(folder, "talvor.dat"),
          account([operation(d, l, a * RATE, pointed=p) for d, l, a, p in JANUARY], currency=0))
    shutil.copy(os.path.join(FIXTURES, "banque-a.csv"), os.path.join(folder, "releve.csv"))
    with Register(folder=folder, env={"HOME": os.path.join(folder, "nobody")}) as r:
        r.start().wait_for("FRANCS")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Enter").wait_for("Écart:")
        cells = r.settle().cells()
        check(row_text(cells, 2).strip() == "Compte 00012345678, euros", row_text(cells, 2))
        check(row_text(cells, 3, 48).strip() == "12/12 Cheque 1234567", row_text(cells, 3))
        r.keys("Escape").wait_for("Solde réel")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def three_months_reviewed_one_after_the_other_then_a_restart():
    """December, then January (its fee typed with another amount: the bank's amount taken), then
    a February CSV whose columns the user names; each applied and saved with F2. The box marks
    each statement done; after a restart every line of them is déjà importée, the columns
    remembered, and talvor-import lists the three in its history."""
    folder = tempfile.mkdtemp(prefix="talvor-review-months-")
    ops = [(d, l, a, p) for d, l, a, p in JANUARY] + [("24/01/2024", "Frais tenue", -2.05, False)]
    ops.sort(key=lambda o: (o[0][6:], o[0][3:5], o[0][:2]))
    write(os.path.join(folder, "talvor.dat"),
          account([operation(d, l, a * RATE, pointed=p) for d, l, a, p in ops], currency=1))
    december = os.path.join(folder, "releve-2023-12.ofx")
    write(december, DECEMBER.encode())
    # January's statement without the cheque that December's cashed.
    january = read(os.path.join(FIXTURES, "releve.ofx")).decode("cp1252")
    start = january.index("<STMTTRN>")
    january = january[:start] + january[january.index("</STMTTRN>", start) + len("</STMTTRN>\n"):]
    write(os.path.join(folder, "releve-2024-01.ofx"), january.encode("cp1252"))
    write(os.path.join(folder, "fevrier.csv"),
          "Somme;Réf.;Jour;Quoi\n-12,50;A1;02/02/2024;CB BOULANGERIE\n-30,00;A2;05/02/2024;CHEQUE 1234569\n".encode())
    for name, when in (("releve-2023-12.ofx", 1704200000), ("releve-2024-01.ofx", 1706800000),
                       ("fevrier.csv", 1709300000)):
        os.utime(os.path.join(folder, name), (when, when))
    env = {"HOME": os.path.join(folder, "home"), "XDG_CONFIG_HOME": ""}
    with Register(folder=folder, env=env) as r:
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Down", "Down", "Enter").wait_for("du 01/12 au 31/12/2023")
        r.keys("M-m").wait_for("3 acceptées")
        r.keys("F2").wait_for("Solde réel")
        r.keys("F2")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        text = r.settle().text()
        check(text[8][8:26] == "releve-2023-12.ofx" and text[8][47:62] == "√ fait 21/12/24",
              "December done: %r" % text[8])
        check("√" not in text[7], "January not yet: %r" % text[7])
        r.keys("Down", "Enter").wait_for("du 01/01 au 31/01/2024")
        text = r.settle().text()
        row = next(k for k, t in enumerate(text) if "montant différent ?" in t)
        check(text[row + 1].strip().startswith("└ 24/01 Frais tenue") and "-2.05" in text[row + 1],
              "%r\n%r" % (text[row], text[row + 1]))
        r.keys(*(["Down"] * (row - 2)), "Space")
        r.wait_for("montant du relevé, pointée")
        r.keys("M-m").wait_for("8 acceptées")
        # December's fee and interest, which the fixture's January balance does not know of.
        check("Écart: -2.08" in r.text()[0], r.text()[0])
        r.keys("F2").wait_for("Solde réel")
        r.keys("F2")
        # February's CSV: the columns named, the choice kept.
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Home", "Enter").wait_for("COLONNES DU RELEVÉ")
        r.keys("Space", "Space", "Space", "Down", "Down", "Space", "Down", "Space")
        r.wait_for("libellé")
        r.keys("Enter").wait_for("Compte sans numéro")
        text = r.settle().text()
        # The January bakers' operations are the January lines': February's is added.
        check(text[2][47:].strip() == "à ajouter", text[2])
        check(text[3][47:].strip() == "28/01 Cheque 1234569", text[3])
        r.keys("M-m").wait_for("2 acceptées")
        r.keys("F2").wait_for("Solde réel")
        r.keys("F2")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")

        r.stop()
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        text = r.settle().text()
        check(all("√ fait 21/12/24" in text[k] for k in (6, 7, 8)), "\n".join(text[6:9]))
        r.keys("Enter").wait_for("Compte sans numéro")
        text = r.settle().text()
        check(text[2][47:].strip() == "déjà importée" and text[4][47:].strip() == "déjà importée",
              "%r\n%r" % (text[2], text[4]))
        r.keys("Escape").wait_for("Solde réel")
        r.keys("F3").wait_for("RELEVÉS BANCAIRES")
        r.keys("Down", "Enter").wait_for("du 01/01 au 31/01/2024")
        text = r.settle().text()
        fates = [t[47:].strip() for t in text[2:23] if t.strip() and not t.strip().startswith("└")]
        check(fates == ["déjà importée"] * 8, fates)
        r.keys("Escape").wait_for("Solde réel")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        saved = read_operations(read(os.path.join(folder, "talvor.dat")))
        out = subprocess.run([IMPORT, "--historique"], cwd=folder, capture_output=True, text=True,
                             env=dict(os.environ, LANG="C.UTF-8"))
    check(out.returncode == 0 and out.stdout.startswith("Relevés pointés (3)"), out.stdout + out.stderr)
    for name in ("releve-2023-12.ofx", "releve-2024-01.ofx", "fevrier.csv"):
        check(name in out.stdout, out.stdout)
    fee = [o for o in saved if o[1] == "Frais tenue"]
    check(len(fee) == 1 and abs(fee[0][2] - -2.50 * RATE) < 1e-9 and fee[0][3], "the fee: %r" % fee)
    check(sum(1 for o in saved if o[1].startswith("CB BOULANGERIE")) == 1, saved)
    check(len(saved) == len(ops) + 2 + 1 + 1, "%d operations: %r" % (len(saved), saved))  # added: 2, 1, 1


@scenario
def a_review_program_that_closes_its_output_and_lingers_is_ended_at_20_seconds():
    with Register() as r:
        write(os.path.join(r.folder, "talvor.dat"), the_account())
        write(os.path.join(r.folder, "releve-2023-12.ofx"), DECEMBER.encode())
        with_stand_in(r, "talvor-import", "exec >&-\nexec sleep 60")
        r.env = {"HOME": r.folder, "XDG_CONFIG_HOME": ""}
        r.start().wait_for("Solde talvor")
        r.keys("F3").wait_for("releve-2023-12.ofx")
        r.keys("Enter")
        started = time.time()
        child = stand_in_pid(r)
        r.wait_for("talvor-import n'a pas répondu en 20 secondes", timeout=25)
        took = time.time() - started
        check(19 <= took <= 22.5, "the register was held %.1f s" % took)
        check(gone(child), "the review's program is still there")
        r.keys("Escape").wait_for("Solde talvor")  # the register goes on

run_scenarios()
