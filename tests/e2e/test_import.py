"""talvor-import for real: the report, --apply and the register afterwards in tmux, a second
--apply that changes no byte, the imports that are refused (and leave the account's bytes as
they were), and two oracles no one here wrote: hledger's cleared balance of the register's own
journal, and the register's own QIF export imported back."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

from accounts import JANUARY, account, operation, read_operations
from harness import TALVOR, Register, check, row_text, run_scenarios, scenario

BUILD = os.path.dirname(TALVOR) if os.path.basename(os.path.dirname(TALVOR)) != "tests" else os.path.dirname(os.path.dirname(TALVOR))
IMPORT = os.path.join(BUILD, "talvor-import")
EXPORT = os.path.join(BUILD, "talvor-export")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import", "fixtures")
RATE = 6.55957



def january_account(folder, ops=JANUARY):
    path = os.path.join(folder, "talvor.dat")
    with open(path, "wb") as f:
        f.write(account([operation(d, l, a * RATE, pointed=p) for d, l, a, p in ops], currency=1))
    return path


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(args, folder, env=None):
    return subprocess.run([IMPORT] + args, cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ, LANG="C.UTF-8", **(env or {})))


@scenario
def report_changes_nothing_and_apply_points_adds_and_keeps_a_copy():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    path = january_account(folder)
    before = digest(path)
    out = run([os.path.join(FIXTURES, "releve.ofx")], folder)
    check(out.returncode == 0, out.stderr)
    check(digest(path) == before and os.listdir(folder) == ["talvor.dat"], "a report changed the folder")
    for text in ("À pointer (7)", "À ajouter, pointées (2)", "Encore en attente dans le registre jusqu'au 31/01/2024 (1)",
                 "FRAIS TENUE DE COMPTE", "Cheque 1234569"):
        check(text in out.stdout, "no %r in the report:\n%s" % (text, out.stdout))
    check("2813.40" in out.stdout.split("Solde banque")[1], out.stdout)

    out = run(["--apply", os.path.join(FIXTURES, "releve.ofx")], folder)
    check(out.returncode == 0, out.stderr)
    with open(path + ".avant-import", "rb") as f:
        check(hashlib.sha256(f.read()).hexdigest() == before, "the copy is not the account as it was")
    ops = read_operations(open(path, "rb").read())
    check([o[1] for o in ops if o[3]] == ["*** Depart ***", "Cheque 1234567", "CB Carrefour", "Salaire ACME", "EDF",
                                          "Boulangerie", "Boulangerie", "Cheque 1234568", "FRAIS TENUE DE COMPTE",
                                          "COTISATION CARTE"], "pointed: %s" % ops)
    check([o[1] for o in ops if not o[3]] == ["Cheque 1234569"], "not pointed: %s" % ops)

    # Again: every line déjà importée, nothing to do, no byte changed, no second copy.
    after, record = digest(path), digest(os.path.join(folder, "talvor.annexe"))
    out = run(["--apply", os.path.join(FIXTURES, "releve.ofx")], folder)
    check(out.returncode == 0 and "Rien à faire" in out.stdout and "Déjà importées (9)" in out.stdout,
          out.stdout + out.stderr)
    check(digest(path) == after, "a second --apply changed the account")
    check(digest(os.path.join(folder, "talvor.annexe")) == record, "a second --apply changed the record")
    check(sorted(os.listdir(folder)) == ["talvor.annexe", "talvor.dat", "talvor.dat.avant-import"],
          os.listdir(folder))

    # The register shows it: pointed, added in date order, the bank balance of the statement.
    with Register(folder=folder) as r:
        r.start().wait_for("Solde talvor")
        cells = r.settle().cells()
        check(row_text(cells, 1, 2, 50) == "Solde réel: 2783.40     Solde talvor: 2813.40    ",
              "balance line: %r" % row_text(cells, 1))
        check(row_text(cells, 11) == " 25/01/2024 │ x │ FRAIS TENUE DE COMPTE     │      2.50 │           │   2817.15 ",
              "row 11: %r" % row_text(cells, 11))
        check(row_text(cells, 12, 1, 44) == " 28/01/2024 │   │ Cheque 1234569            ", row_text(cells, 12))
        check(row_text(cells, 13, 1, 44) == " 31/01/2024 │ x │ COTISATION CARTE          ", row_text(cells, 13))
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def every_format_gives_the_same_account():
    results = {}
    for fixture in ("releve.ofx", "releve-v2.ofx", "releve.qif", "banque-a.csv", "banque-b.csv", "banque-c.csv",
                    "ca-carte.csv", "boursorama.csv", "sans-entete.csv"):
        folder = tempfile.mkdtemp(prefix="talvor-import-")
        path = january_account(folder)
        out = run(["--apply", os.path.join(FIXTURES, fixture)], folder)
        check(out.returncode == 0, "%s: %s" % (fixture, out.stderr))
        results[fixture] = [(o[0], o[2], o[3]) for o in read_operations(open(path, "rb").read())]
        shutil.rmtree(folder)
    first = results["releve.ofx"]
    for fixture, ops in results.items():
        check(ops == first, "%s gives another account" % fixture)


@scenario
def hledger_cleared_balance_of_the_export_is_the_statements_closing_balance():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    january_account(folder)
    check(run(["--apply", os.path.join(FIXTURES, "releve.ofx")], folder).returncode == 0, "apply")
    journal = subprocess.run([EXPORT, "--euros", "-f", "journal"], cwd=folder, capture_output=True,
                             text=True, check=True).stdout
    with open(os.path.join(folder, "compte.journal"), "w") as f:
        f.write(journal)
    out = subprocess.run(["hledger", "-f", os.path.join(folder, "compte.journal"), "balance", "--cleared",
                          "--flat", "-N", "actifs:banque:courant"], capture_output=True, text=True,
                         check=True).stdout
    check("2813.40 EUR" in out, "hledger's cleared balance: %r" % out)
    shutil.rmtree(folder)


@scenario
def the_companions_rules_name_and_class_what_the_import_adds():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    path = january_account(folder)
    with open(os.path.join(folder, "talvor.annexe"), "w", encoding="utf-8") as f:
        f.write("talvor-annexe 1\n[regles]\ncontient\tcotisation carte\tBanque:Frais\tCotisation carte\n"
                "commence\tfrais\tBanque:Frais\tFrais de tenue\ncontient\tcheque\tChèques\tChèque\n")
    out = run(["--apply", os.path.join(FIXTURES, "releve.ofx")], folder)
    check(out.returncode == 0 and out.stderr == "", out.stderr)
    check("Cotisation carte" in out.stdout and "Frais de tenue" in out.stdout, out.stdout)
    labels = [l for _, l, _, _, _ in read_operations(open(path, "rb").read())]
    check("Cotisation carte" in labels and "Frais de tenue" in labels and "Cheque 1234568" in labels,
          "the additions' labels: %s" % labels)
    journal = subprocess.run([EXPORT, "--euros", "-f", "journal"], cwd=folder, capture_output=True,
                             text=True, check=True).stdout
    with open(os.path.join(folder, "compte.journal"), "w") as f:
        f.write(journal)
    out = subprocess.run(["hledger", "-f", os.path.join(folder, "compte.journal"), "balance", "--flat",
                          "-N", "dépenses:banque"], capture_output=True, text=True, check=True).stdout
    check("6.25 EUR  dépenses:banque:frais" in out, "the fees' account: %r" % out)
    shutil.rmtree(folder)


@scenario
def the_registers_own_qif_export_imported_back_points_exactly_those_operations():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    # Every operation pointed; exported, then all unpointed in the account.
    path = january_account(folder, [(d, l, a, True) for d, l, a, _ in JANUARY])
    qif = subprocess.run([EXPORT, "--euros", "--format=qif"], cwd=folder, capture_output=True, check=True).stdout
    with open(os.path.join(folder, "export.qif"), "wb") as f:
        f.write(qif)
    cleared = january_account(folder, [(d, l, a, False) for d, l, a, _ in JANUARY])
    out = run(["--apply", "export.qif"], folder)
    check(out.returncode == 0, out.stderr)
    check("Pointées (9)" in out.stdout and "Ajoutées, pointées (0)" in out.stdout, out.stdout)
    ops = read_operations(open(cleared, "rb").read())
    check(len(ops) == 9 and all(o[3] for o in ops), "not exactly those pointed again: %s" % ops)
    shutil.rmtree(folder)


@scenario
def a_file_of_several_accounts_and_the_one_chosen():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    path = january_account(folder)
    before = digest(path)
    out = run(["--apply", os.path.join(FIXTURES, "deux-comptes.ofx")], folder)
    check(out.returncode == 1 and "--numero=" in out.stderr and "00098765432" in out.stderr, repr(out))
    check(digest(path) == before, "a refused import changed the account")
    # The account and its card: the account by default, the card left aside and named.
    out = run([os.path.join(FIXTURES, "compte-et-carte.ofx")], folder)
    check(out.returncode == 0 and "laissé de côté" in out.stdout and "2 ligne(s)" in out.stdout, repr(out))
    out = run(["--apply", "--numero=1234", os.path.join(FIXTURES, "compte-et-carte.ofx")], folder)
    check(out.returncode == 0 and "relevé de carte" in out.stdout and "écart" not in out.stdout, out.stdout)
    ops = read_operations(open(path, "rb").read())
    check([o[1] for o in ops if o[3]] == ["*** Depart ***", "CB Carrefour", "Boulangerie"], "pointed: %s" % ops)
    shutil.rmtree(folder)


@scenario
def refused_imports_leave_the_account_as_it_was():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    path = january_account(folder)
    before = digest(path)
    garbage = os.path.join(folder, "garbage.ofx")
    with open(garbage, "wb") as f:
        f.write(b"OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS>\x00\xff\xfe")
    damaged = os.path.join(folder, "damaged")
    os.mkdir(damaged)
    with open(os.path.join(damaged, "talvor.dat"), "wb") as f:
        f.write(open(path, "rb").read()[:-3])
    cases = [
        ("a damaged statement", ["--apply", garbage], folder),
        ("not a statement", ["--apply", path], folder),
        ("no such statement", ["--apply", os.path.join(folder, "none.csv")], folder),
        ("a damaged account", ["--apply", os.path.join(FIXTURES, "releve.ofx")], damaged),
        ("a statement in dollars", ["--apply", os.path.join(FIXTURES, "dollars.qif")], folder),
    ]
    with open(os.path.join(FIXTURES, "releve-v2.ofx"), "rb") as f:
        dollars = f.read().replace(b"<CURDEF>EUR", b"<CURDEF>USD")
    with open(os.path.join(folder, "dollars.ofx"), "wb") as f:
        f.write(dollars)
    cases[-1] = ("a statement in dollars", ["--apply", os.path.join(folder, "dollars.ofx")], folder)
    for name, args, where in cases:
        out = run(args, where)
        check(out.returncode == 1 and out.stderr.startswith("talvor-import: "), "%s: %r" % (name, out))
        check(digest(path) == before, "%s: the account changed" % name)
        check("talvor.dat.avant-import" not in os.listdir(where), "%s: a copy was kept" % name)
    check(open(os.path.join(damaged, "talvor.dat"), "rb").read() == open(path, "rb").read()[:-3],
          "the damaged account changed")
    shutil.rmtree(folder)


@scenario
def apply_is_refused_while_a_register_has_the_account_open():
    with Register() as r:
        path = january_account(r.folder)
        before = digest(path)
        r.start().wait_for("Solde talvor")
        pid = r.pid()
        out = run(["--apply", os.path.join(FIXTURES, "releve.ofx")], r.folder)
        check(out.returncode == 1 and ("processus %d" % pid) in out.stderr, repr(out))
        check(digest(path) == before, "the account changed under the register")
        out = run([os.path.join(FIXTURES, "releve.ofx")], r.folder)
        check(out.returncode == 0, "the report is refused too: %r" % out)
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


@scenario
def an_import_past_9999_operations_is_refused_whole():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    ops = [("01/01/2020", "Op", 1.0, False)] * 9998
    path = january_account(folder, ops)
    before = digest(path)
    out = run(["--apply", os.path.join(FIXTURES, "releve.ofx")], folder)
    check(out.returncode == 1 and "9999" in out.stderr, repr(out))
    check(digest(path) == before, "the account changed")
    shutil.rmtree(folder)


@scenario
def csv_report_and_folded_text():
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    january_account(folder)
    out = subprocess.run([IMPORT, "--format=csv", os.path.join(FIXTURES, "banque-a.csv")], cwd=folder,
                         capture_output=True)
    rows = out.stdout.decode("utf-8").split("\r\n")
    check(rows[0] == "categorie,date_banque,montant,date_operation,libelle_releve,libelle_operation,ligne", rows[0])
    check(sum(r.startswith("a_pointer,") for r in rows) == 7 and sum(r.startswith("a_ajouter,") for r in rows) == 2,
          rows)
    check("en_attente,,-30.00,28/01/2024,,Cheque 1234569," in rows, rows)
    out = run(["-e", os.path.join(FIXTURES, "banque-a.csv")], folder)
    check(out.stdout.isascii() and "A pointer (7)" in out.stdout, out.stdout)
    shutil.rmtree(folder)


@scenario
def consecutive_statements_through_the_record_and_the_history():
    """May, then June (no day in common): June's withdrawal, 13 days after May's, is added, not
    taken for it; June again changes nothing; --historique lists both. A damaged companion is
    said so, the statement imported by its period alone and the file left as it was."""
    folder = tempfile.mkdtemp(prefix="talvor-import-")
    path = os.path.join(folder, "talvor.dat")
    with open(path, "wb") as f:
        f.write(account([operation("01/05/2019", "*** Depart ***", 1000.00 * RATE, pointed=True),
                         operation("20/05/2019", "Retrait", -60.00 * RATE)], currency=1))
    may, june = os.path.join(folder, "mai.qif"), os.path.join(folder, "juin.qif")
    with open(may, "w") as f:
        f.write("!Type:Bank\nD20/05/2019\nT-60,00\nPRETRAIT DAB 20/05/19\n^\n")
    with open(june, "w") as f:
        f.write("!Type:Bank\nD02/06/2019\nT-60,00\nPRETRAIT DAB 02/06/19\n^\n"
                "D05/06/2019\nT-12,00\nPCB PHARMACIE\n^\n")
    for statement in (may, june):
        out = run(["--apply", statement], folder)
        check(out.returncode == 0 and out.stderr == "", out.stdout + out.stderr)
    check("Ajoutées, pointées (2)" in out.stdout and "RETRAIT DAB 02/06/19" in out.stdout.split("Ajoutées")[1],
          out.stdout)
    ops = read_operations(open(path, "rb").read())
    check([(o[0], o[1], o[3]) for o in ops] == [("01/05/2019", "*** Depart ***", 1), ("20/05/2019", "Retrait", 1),
                                              ("02/06/2019", "RETRAIT DAB 02/06/19", 1),
                                              ("05/06/2019", "CB PHARMACIE", 1)], ops)
    out = run(["--apply", june], folder)
    check("Rien à faire" in out.stdout and "Déjà importées (2)" in out.stdout, out.stdout)
    out = run(["--historique"], folder)
    check(out.returncode == 0, out.stderr)
    rows = out.stdout.splitlines()
    check(rows[0].startswith("Relevés pointés (2)") and rows[1].endswith(": mai.qif, du 20/05/2019 au 20/05/2019")
          and rows[2].strip() == "1 pointée(s), 0 ajoutée(s)", out.stdout)
    check(rows[3].endswith(": juin.qif, du 02/06/2019 au 05/06/2019") and rows[4].strip() == "0 pointée(s), 2 ajoutée(s)"
          and all(len(row) <= 80 for row in rows), out.stdout)

    # A damaged companion: said, the period alone, the file as it was.
    companion = os.path.join(folder, "talvor.annexe")
    with open(companion, "w") as f:
        f.write("pas une annexe\n")
    with open(path, "wb") as f:
        f.write(account([operation("20/05/2019", "Retrait", -60.00 * RATE)], currency=1))
    out = run(["--apply", may], folder)
    check(out.returncode == 0 and "attention" in out.stderr and "endommagée" in out.stderr
          and "n'y est pas noté" in out.stderr, out.stderr)
    check(read_operations(open(path, "rb").read())[0][3] == 1, "not imported")
    check(open(companion).read() == "pas une annexe\n", "the companion was written")
    out = run(["--historique"], folder)
    check(out.returncode == 1 and "endommagée" in out.stderr, out.stderr)
    shutil.rmtree(folder)


run_scenarios()
