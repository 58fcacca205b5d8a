"""Printing in the real terminal: Ctrl+P's box and its bar, Enter writing the PDF beside the
account and row 25 naming it, a second printout never replacing the first, the register's rows
in the PDF as the screen shows them, amounts the French way (francs, euros, bank balances), with
the range's period and balances; Ctrl+P in the search results, printing their own count and
sums; a folder where no PDF can be written; and a real CUPS server with a virtual PDF printer set
as the default, which the job reaches, its output named after the job's title."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

from accounts import account, operation, read, write
from harness import (TALVOR, Register, check, color_run, gone, row_text, run_scenarios, scenario,
                     stand_in_pid, with_stand_in)

# Three months, accents, a zero, pointed and not.
ROWS = [("28/02/1998", "*** Depart ***", 1500.0, True), ("03/03/1998", "Loyer", -450.0, True),
        ("15/03/1998", "Noël à l'hôtel", -249.9, False), ("31/03/1998", "Zéro", 0.0, False),
        ("02/04/1998", "Salaire été", 1200.5, True), ("20/04/1998", "Cinéma Frère", -45.5, False),
        ("21/04/1998", "Crédit Agricole ç", 12.0, False)]
PDF_ONLY = {"TALVOR_IMPRIMER": "pdf"}
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
PRINTED_WITHIN = 15  # seconds: a sanitizer's build on a loaded machine is slow to draw


def operations(rows):
    return [operation(d, l, a, pointed=p) for d, l, a, p in rows]


def pdf_pages(path):
    """The PDF's pages as pdftotext lays them out, each a list of lines."""
    out = subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True,
                         text=True).stdout
    return [[line.rstrip() for line in page.split("\n")] for page in out.split("\f") if page.strip()]


def tokens(line):
    """The cells of a printed line: what two spaces or more separate."""
    return [t for t in re.split(r"\s{2,}", line.strip()) if t]


def on_paper(cell):
    """A screen's amount ("-1234.50") as the printout writes it ("-1 234,50": pdftotext reads
    the narrow no-break spaces as spaces); any other cell as it is."""
    found = re.fullmatch(r"(-?)(\d+)\.(\d\d)", cell.strip())
    if not found:
        return cell.strip()
    sign, units, cents = found.groups()
    return sign + "{:,}".format(int(units)).replace(",", " ") + "," + cents


def screen_rows(cells, rows):
    """The register's rows 3.. as their cells (date, P, label, debit, credit, balance), the
    empty ones left out, as a printed line shows them."""
    out = []
    for row in range(3, 3 + rows):
        text = row_text(cells, row)
        out.append([on_paper(c) for c in re.split("[│╪]", text) if c.strip()])
    return out


def printed_rows(pages):
    """The rows of operations of every page: the lines that start with a date."""
    return [tokens(line) for page in pages for line in page if re.match(r"\d\d/\d\d/\d{4} ", line)]


def total(pages, name):
    """The cells after the name of the last page's line that it begins."""
    for line in pages[-1]:
        if tokens(line)[:1] == [name]:
            return tokens(line)[1:]
    raise AssertionError("no line %r in\n%s" % (name, "\n".join(pages[-1])))


def pdfs(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".pdf"))


def print_box(r, down):
    r.keys("C-p").wait_for("IMPRIMER")
    if down:
        r.keys("Down")
    r.keys("Enter")


def same_above_status(got, want):
    for row in range(24):
        check(got[row] == want[row], "row %d changed:\n got  %r\n want %r"
              % (row + 1, "".join(c[0] for c in got[row]), "".join(c[0] for c in want[row])))


@scenario
def ctrl_p_down_enter_writes_the_pdf_beside_the_account_and_row_25_names_it():
    with Register(env=PDF_ONLY) as r:
        write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
        r.start().wait_for("Solde talvor")
        before = r.settle().cells()

        # The bar starts on the last month, in the search dialog's selected button's colours.
        r.keys("C-p").wait_for("IMPRIMER")
        cells = r.settle().cells()
        check(row_text(cells, 12, 10, 69) == "  Le dernier mois (Avril 1998)" + " " * 30,
              "row 12: %r" % row_text(cells, 12))
        check(color_run(cells, 12, 11, 68) == {"15/4"}, "bar: %s" % color_run(cells, 12, 11, 68))
        check(color_run(cells, 12, 10, 10) | color_run(cells, 12, 69, 69) | color_run(cells, 13, 10, 69)
              == {"15/5"}, "the box around the bar")
        r.keys("Down")
        cells = r.settle().cells()
        check(color_run(cells, 13, 11, 68) == {"15/4"} and color_run(cells, 12, 10, 69) == {"15/5"},
              "the bar on row 13")
        r.keys("Enter").wait_for("Imprimé dans 'talvor-tout.pdf'", timeout=PRINTED_WITHIN)
        after = r.settle().cells()
        check(row_text(after, 25, 1, 63) == "Imprimé dans 'talvor-tout.pdf'".ljust(63),
              "row 25: %r" % row_text(after, 25))
        check(row_text(after, 25, 64, 80) == row_text(before, 25, 64, 80), "the end of row 25")
        same_above_status(after, before)
        check(pdfs(r.folder) == ["talvor-tout.pdf"], "files: %s" % os.listdir(r.folder))
        check(not [f for f in os.listdir(r.folder) if ".tmp-" in f], "a temporary file left")

        pages = pdf_pages(os.path.join(r.folder, "talvor-tout.pdf"))
        check(len(pages) == 1, "%d pages" % len(pages))
        head = pages[0][:3]
        check(tokens(head[0]) == ["talvor.dat", "Imprimé le 21/12/2024", "Page 1/1"], "header %r" % head[0])
        check(tokens(head[1]) == ["Toutes les opérations — du 28/02/1998 au 21/04/1998", "Montants en francs"],
              "range %r" % head[1])
        check(printed_rows(pages) == screen_rows(before, len(ROWS)),
              "printed rows:\n%s\nscreen rows:\n%s" % (printed_rows(pages), screen_rows(before, len(ROWS))))
        check(total(pages, "Solde au 27/02/1998") == ["0,00"], "opening balance")
        check(total(pages, "Total des opérations") == ["745,40", "2 712,50"], "debits and credits")
        check(total(pages, "Solde au 21/04/1998") == [screen_rows(before, len(ROWS))[-1][-1]], "closing balance")
        check(total(pages, "Solde réel du compte") == [on_paper(row_text(before, 1, 14, 23))], "real balance")
        check(total(pages, "Solde bancaire du compte (pointé)") == [on_paper(row_text(before, 1, 40, 49))],
              "bank balance")
        check(total(pages, "4 opérations non pointées") == [on_paper(row_text(before, 1, 70, 79))], "not pointed")
        check(total(pages, "Opérations imprimées") == ["7"], "count")

        # The last month, then everything again: a new file, the first one left as it was.
        first = read(os.path.join(r.folder, "talvor-tout.pdf"))
        print_box(r, down=False)
        r.wait_for("Imprimé dans 'talvor-1998-04.pdf'", timeout=PRINTED_WITHIN)
        month = pdf_pages(os.path.join(r.folder, "talvor-1998-04.pdf"))
        check(tokens(month[0][1])[0] == "Avril 1998 — du 01/04/1998 au 30/04/1998", "range %r" % month[0][1])
        check(printed_rows(month) == screen_rows(before, len(ROWS))[4:], "April's rows")
        check(total(month, "Solde au 31/03/1998") == [screen_rows(before, len(ROWS))[3][-1]], "April's opening")
        check(total(month, "Solde au 30/04/1998") == [screen_rows(before, len(ROWS))[-1][-1]], "April's closing")
        print_box(r, down=True)
        r.wait_for("Imprimé dans 'talvor-tout.1.pdf'", timeout=PRINTED_WITHIN)
        check(read(os.path.join(r.folder, "talvor-tout.pdf")) == first, "the first PDF was replaced")

        # In euros and with the bank's balances, as the screen then shows them.
        for keys, heading, name in (("M-e", "Solde réel", "talvor-tout.2.pdf"),
                                    ("M-b", "Solde bancaire (pointé)", "talvor-tout.3.pdf")):
            r.keys(keys)
            shown = r.settle().cells()
            print_box(r, down=True)
            r.wait_for("Imprimé dans '%s'" % name, timeout=PRINTED_WITHIN)
            pages = pdf_pages(os.path.join(r.folder, name))
            check(tokens(pages[0][1])[-1] == "Montants en euros", "euros")
            check(tokens(pages[0][3])[-1] == heading, "heading %r" % pages[0][3])
            check(printed_rows(pages) == screen_rows(shown, len(ROWS)), "rows in euros, %s" % heading)
        r.keys("M-x")  # nothing was changed but the display: no question
        check(r.exit_status() == 0, "exit status")
        check(read(os.path.join(r.folder, "talvor.dat")) == account(operations(ROWS)), "the account was written")


@scenario
def ctrl_p_in_the_search_results_prints_every_result_and_the_view_stays():
    rows = [("%02d/03/2001" % (1 + i % 28), "Achat %d" % i, -10.0 - i, i % 4 == 0) for i in range(40)]
    rows.sort(key=lambda x: int(x[0][:2]))
    with Register(env=PDF_ONLY) as r:
        write(os.path.join(r.folder, "talvor.dat"), account(operations(rows)))
        r.start().wait_for("Solde talvor")
        # "Opération non pointée", then the button.
        r.keys("F5").wait_for("RECHERCHE GLOBALE")
        r.keys("Down", "Right", "Down", "Space", "Down", "Down", "Down", "Enter")
        r.wait_for("opérations trouvées")
        shown = r.settle().cells()
        r.keys("C-p").wait_for("Imprimé dans 'talvor-recherche.pdf'", timeout=PRINTED_WITHIN)
        cells = r.settle().cells()
        check(row_text(cells, 25, 64, 80) == row_text(shown, 25, 64, 80), "marker and currency")
        same_above_status(cells, shown)
        pages = pdf_pages(os.path.join(r.folder, "talvor-recherche.pdf"))
        found = [x for x in rows if not x[3]]
        days = sorted(int(x[0][:2]) for x in found)
        check(tokens(pages[0][1]) == ["Recherche : non pointées — du %02d/03/2001 au %02d/03/2001" % (days[0], days[-1]),
                                      "Montants en francs"], "title %r" % pages[0][1])
        printed = printed_rows(pages)
        check(len(printed) == len(found) == 30, "%d rows printed" % len(printed))
        check(printed[:22] == screen_rows(shown, 22), "the first page of results")
        # Their own sums and count, not the account's balances.
        debits = sum(-x[2] for x in found)
        check(total(pages, "Total des opérations") == [on_paper("%.2f" % debits), "0,00",
                                                         on_paper(row_text(shown, 1, 70, 79))],
              "the total: %s" % total(pages, "Total des opérations"))
        check(total(pages, "Opérations trouvées") == ["30"], "the count")
        check(not any("du compte" in line for page in pages for line in page), "the account's balances printed")
        # The next key gives the view its status line back; Escape leaves as usual.
        r.keys("Down")
        cells = r.settle().cells()
        check(row_text(cells, 25, 1, 63) == row_text(shown, 25, 1, 63), "row 25: %r" % row_text(cells, 25))
        r.keys("Escape").wait_for("Solde R")


@scenario
def a_folder_where_no_pdf_can_be_written_is_said_on_row_25():
    with Register(env=PDF_ONLY) as r:
        home = os.path.join(r.folder, "home")
        os.mkdir(home)
        write(os.path.join(home, "talvor.dat"), account(operations(ROWS)))
        if os.geteuid() == 0:
            # Root writes anywhere: the program runs as another user, from a copy it can reach,
            # with the printing program beside it.
            os.chmod(r.folder, 0o755)
            for name, source in (("talvor", TALVOR), ("talvor-export",
                                                      os.path.join(os.path.dirname(TALVOR), "talvor-export"))):
                shutil.copy(os.path.realpath(source), os.path.join(r.folder, name))
                os.chmod(os.path.join(r.folder, name), 0o755)
            r.program = os.path.join(r.folder, "talvor")
            r.wrapper = NOBODY
            os.chown(os.path.join(home, "talvor.dat"), 65534, 65534)
        os.chmod(home, 0o555)
        r.cwd = home
        try:
            r.start().wait_for("Solde talvor")
            print_box(r, down=True)
            r.wait_for("Impression impossible", timeout=PRINTED_WITHIN)
            cells = r.settle().cells()
            check(row_text(cells, 25).rstrip() ==
                  "Impression impossible : dossier protégé en écriture, pas de PDF dans '.'",
                  "row 25: %r" % row_text(cells, 25))
            check(pdfs(home) == [] and os.listdir(home) == ["talvor.dat"], "files: %s" % os.listdir(home))
        finally:
            os.chmod(home, 0o755)


# ---- Printing in the background -----------------------------------------------------------------

ABANDONED = "Impression abandonnée : talvor-export n'a pas fini en 10 secondes"


def status(r):
    return r.text()[24].rstrip()


def wait_for_status(r, text, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if status(r) == text:
            return time.time()
        time.sleep(0.05)
    raise AssertionError("row 25 never said %r; it says %r" % (text, status(r)))


@scenario
def a_slow_printing_leaves_the_keys_free_and_its_outcome_comes_when_it_ends():
    with Register() as r:
        write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
        # It reads the whole document, takes its time, answers.
        with_stand_in(r, "talvor-export", "cat > '%s/document'\nsleep 3\n"
                      "printf \"Imprimé dans '\\t%%s.pdf\\t'\\n\" \"$2\"" % r.folder)
        r.start().wait_for("Solde talvor")
        print_box(r, down=True)
        started = time.time()
        r.wait_for("Impression...", timeout=2)
        # The keys act meanwhile: Up to "Crédit Agricole ç", P points it, at once.
        r.keys("Up", "p")
        end = time.time() + 1.5
        while time.time() < end and row_text(r.cells(), 9, 1, 80)[14] != "x":
            time.sleep(0.05)
        cells = r.cells()
        check(row_text(cells, 9, 15, 15) == "x", "not pointed while printing: %r" % row_text(cells, 9))
        check(row_text(cells, 25, 64, 64) == "*", "row 25: %r" % row_text(cells, 25))
        check(time.time() - started < 2.5, "the keys waited for the printing")
        came = wait_for_status(r, "Imprimé dans 'talvor-tout.pdf'" + " " * 33 + row_text(cells, 25, 64, 80).rstrip(), 8)
        check(came - started >= 2.5, "the outcome came before the printing ended")
        document = read(os.path.join(r.folder, "document")).decode()
        check(document.startswith("talvor-impression ") and document.endswith("fin\n"),
              "the document handed over: %r" % document[-80:])
        check(gone(stand_in_pid(r)), "the printing program is still there")
        # The next key gives the status line back.
        r.keys("Down")
        time.sleep(0.3)
        check(status(r).startswith(" F1 Aide"), "row 25: %r" % status(r))


@scenario
def a_printing_program_that_never_answers_is_ended_at_its_deadline():
    # It never reads its input nor answers; then one that closes its output and lingers, while
    # the user leaves: the register waits for it within its deadline and says it was abandoned.
    for script, leave in (("exec sleep 60", False), ("exec >&-\nexec sleep 60", True)):
        with Register() as r:
            write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
            with_stand_in(r, "talvor-export", script)
            r.start().wait_for("Solde talvor")
            print_box(r, down=False)
            started = time.time()
            pid = stand_in_pid(r)
            if leave:
                r.keys("M-x")
                r.wait_for("Impression en cours : attente de sa fin (10 s au plus)", timeout=2)
                r.wait_for(ABANDONED, timeout=14)
                ended = time.time()
                check(r.exit_status() == 0, "exit status")
                text = r.text()
                check(any(line.rstrip() == ABANDONED for line in text) and "TALVOR" in text[0],
                      "the exit screen:\n%s" % "\n".join(text))
            else:
                r.keys("Up", "p")
                ended = wait_for_status(r, ABANDONED, 14)
                check(row_text(r.cells(), 9, 15, 15) == "x", "the key typed meanwhile: %r" % row_text(r.cells(), 9))
            check(9.0 <= ended - started <= 12.5, "ended after %.1f s" % (ended - started))
            check(gone(pid), "the printing program is still there")
            check(pdfs(r.folder) == [], "files: %s" % os.listdir(r.folder))


# ---- A real CUPS server -------------------------------------------------------------------------

CUPSD_CONF = """Listen {folder}/cups.sock
LogLevel warn
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""
CUPS_FILES_CONF = """ServerRoot {folder}
RequestRoot {folder}/spool
CacheDir {folder}/cache
StateDir {folder}/state
TempDir {folder}/spool
ErrorLog {folder}/error_log
AccessLog {folder}/access_log
PageLog {folder}/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
"""
PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
# cups-pdf reads the configuration of the instance that a device URI cups-pdf:/NAME names from
# this folder, whatever the server's own: each test server gets an instance of its own there, so
# that its output and spool are its own folder's and no earlier or simultaneous run's.
CUPS_PDF_CONF_DIR = "/etc/cups"
CUPS_PDF_CONF = """Out {folder}/out
AnonDirName {folder}/out
Spool {folder}/cups-pdf-spool
Log {folder}/cups-pdf-log
LogType 3
"""


class Cups:
    """A CUPS server of the test's own (its configuration, spool and socket in a folder), with
    the cups-pdf virtual printer "talvor-pdf" as its default destination."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="talvor-cups-")
        self.instance = "talvor" + os.path.basename(self.folder).rsplit("-", 1)[-1].lower()
        self.instance_conf = os.path.join(CUPS_PDF_CONF_DIR, "cups-pdf-%s.conf" % self.instance)
        self.process = None
        self.why_not = None

    def start(self):
        if os.geteuid() != 0:
            self.why_not = "not root: cupsd runs the cups-pdf backend as root"
            return False
        for tool in ("/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf", PPD):
            if not os.path.exists(tool):
                self.why_not = "%s is missing (Debian packages cups, printer-driver-cups-pdf)" % tool
                return False
        os.chmod(self.folder, 0o755)
        for sub in ("spool", "cache", "state", "out"):
            os.mkdir(os.path.join(self.folder, sub))
        os.chmod(os.path.join(self.folder, "out"), 0o777)
        with open(self.instance_conf, "x") as f:
            f.write(CUPS_PDF_CONF.format(folder=self.folder))
        with open(os.path.join(self.folder, "cupsd.conf"), "w") as f:
            f.write(CUPSD_CONF.format(folder=self.folder))
        with open(os.path.join(self.folder, "cups-files.conf"), "w") as f:
            f.write(CUPS_FILES_CONF.format(folder=self.folder))
        self.process = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(self.folder, "cupsd.conf"),
                                         "-s", os.path.join(self.folder, "cups-files.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.socket = os.path.join(self.folder, "cups.sock")
        end = time.time() + 10
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.time() > end:
                self.why_not = "cupsd did not start: %s" % self.process.stderr.read().decode(errors="replace")
                return False
            time.sleep(0.05)
        # The printer, with its text kept as text through the filters (poppler's pdftops).
        for args in (["-p", "talvor-pdf", "-E", "-v", "cups-pdf:/" + self.instance, "-P", PPD,
                      "-o", "pdftops-renderer-default=pdftops"], ["-d", "talvor-pdf"]):
            done = subprocess.run(["/usr/sbin/lpadmin", "-h", self.socket] + args, capture_output=True, text=True)
            if done.returncode != 0:
                self.why_not = "lpadmin %s: %s" % (" ".join(args), done.stderr)
                return False
        return True

    def output_folder(self):
        """Where this server's cups-pdf instance writes its jobs."""
        return os.path.join(self.folder, "out")

    def wait_for_job_output(self, before, timeout=20):
        folder = self.output_folder()
        end = time.time() + timeout
        while time.time() < end:
            new = set(glob.glob(os.path.join(folder, "*.pdf"))) - before
            done = [f for f in new if subprocess.run(["pdfinfo", f], capture_output=True).returncode == 0]
            if done:
                return done[0]
            time.sleep(0.2)
        log = open(os.path.join(self.folder, "error_log"), errors="replace").read() \
            if os.path.exists(os.path.join(self.folder, "error_log")) else ""
        raise AssertionError("no output from the printer in %s; cupsd's log:\n%s" % (folder, log[-3000:]))

    def outputs(self):
        return set(glob.glob(os.path.join(self.output_folder(), "*.pdf")))

    def stop_daemon(self):
        """cupsd ends; its configuration (the default printer) stays."""
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if os.path.exists(self.instance_conf):
            os.remove(self.instance_conf)
        shutil.rmtree(self.folder, ignore_errors=True)


@scenario
def a_real_cups_server_gets_the_job_and_its_output_holds_the_rows():
    cups = Cups()
    try:
        if not cups.start():
            print("  SKIPPED: no CUPS server could be started for the test: %s" % cups.why_not)
            return
        before = cups.outputs()
        with Register(env={"CUPS_SERVER": cups.socket}) as r:
            write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
            r.start().wait_for("Solde talvor")
            shown = r.settle().cells()
            print_box(r, down=True)
            r.wait_for("Envoyé à l'imprimante talvor-pdf", timeout=15)
            check(pdfs(r.folder) == [], "a PDF beside the account: %s" % os.listdir(r.folder))
            output = cups.wait_for_job_output(before)
            pages = pdf_pages(output)
            check(printed_rows(pages) == screen_rows(shown, len(ROWS)),
                  "the printer's rows:\n%s" % "\n".join(sum(pages, [])))
            check(tokens(pages[0][1])[-1] == "Montants en francs", "range")
            # The job is named after the account and the range, in ASCII, which the PDF printer
            # keeps in its file's name (its blanks as "_").
            jobs = subprocess.run(["lpstat", "-h", cups.socket, "-W", "completed", "-o"],
                                  capture_output=True, text=True).stdout
            check("talvor-pdf-" in jobs, "completed jobs: %r" % jobs)
            check(os.path.basename(output).startswith("talvor.dat_-_Toutes_les_operations"),
                  "job title in the output's name: %s" % output)
            # TALVOR_IMPRIMER=pdf writes the PDF although a printer is set.
            r.stop()
            r.env = {"CUPS_SERVER": cups.socket, "TALVOR_IMPRIMER": "pdf"}
            r.start().wait_for("Solde talvor")
            print_box(r, down=False)
            r.wait_for("Imprimé dans 'talvor-1998-04.pdf'", timeout=PRINTED_WITHIN)
            # A default printer the server does not know: said, and the PDF instead.
            r.stop()
            r.env = {"CUPS_SERVER": cups.socket, "PRINTER": "absente"}
            r.start().wait_for("Solde talvor")
            print_box(r, down=False)
            r.wait_for("PDF dans", timeout=PRINTED_WITHIN)
            said = r.text()[24].rstrip()
            check(re.fullmatch(r"PDF dans 'talvor-1998-04\.1\.pdf' : imprimante absente inconnue \(\S.*",
                               said), "row 25: %r" % said)
    finally:
        cups.stop()



@scenario
def a_default_printer_whose_server_is_stopped_is_said_so_and_the_pdf_written():
    """The default printer set by PRINTER, by ~/.cups/lpoptions, or as the server's own default,
    and the server stopped: the PDF beside the account, and row 25 names the printer missed and
    CUPS's reason. Without root, no cupsd: a socket where no server listens stands for it."""
    cups = Cups()
    try:
        if cups.start():
            cups.stop_daemon()
            server = cups.socket
        else:
            print("  (no CUPS server to stop: %s; a socket nobody listens on instead)" % cups.why_not)
            server = os.path.join(cups.folder, "cups.sock")
        home = os.path.join(cups.folder, "home")
        os.makedirs(os.path.join(home, ".cups"))
        with open(os.path.join(home, ".cups", "lpoptions"), "w") as f:
            f.write("Default talvor-pdf\n")
        for env, missed in (({"PRINTER": "talvor-pdf"}, "imprimante talvor-pdf injoignable"),
                            ({"HOME": home}, "imprimante talvor-pdf injoignable"),
                            ({}, "serveur d'impression injoignable")):
            with Register(env={"CUPS_SERVER": server, **env}) as r:
                write(os.path.join(r.folder, "talvor.dat"), account(operations(ROWS)))
                r.start().wait_for("Solde talvor")
                print_box(r, down=True)
                r.wait_for("PDF dans", timeout=PRINTED_WITHIN)
                said = status(r)
                check(re.fullmatch(r"PDF dans 'talvor-tout\.pdf' : %s \(\S.*\)" % missed, said),
                      "%s: row 25: %r" % (env, said))
                check(pdfs(r.folder) == ["talvor-tout.pdf"], "files: %s" % os.listdir(r.folder))
                check(len(pdf_pages(os.path.join(r.folder, "talvor-tout.pdf"))) == 1, "the PDF")
    finally:
        cups.stop()


run_scenarios()
