"""Faults on the account file in the real terminal: saves that cannot be written keep the old
file whole, show the write error and leave the program running with its changes; damaged
files show the read error, start a fresh account and are moved aside, whole, at the first
save; a file call of a save failing, or the program killed before it (tools/file_faults.c,
preloaded), leaves the new version offered at the next start."""

import atexit
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from accounts import account, operation, read, read_operations, write
from harness import TALVOR, Register, check, colors, row_text, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0),
       operation("09/03/2001", "Cheque 12", -49.9)]
GOOD = account(OPS)
WRITE_ERROR = "Erreur d'ecriture du fichier '%s'"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


# ---- The fault injector -------------------------------------------------------------------------

FAULTS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "file_faults.c")
_faults = {}


def faults_library():
    """tools/file_faults.c built for this run (None without a C compiler)."""
    if "library" not in _faults:
        folder = tempfile.mkdtemp(prefix="talvor-faults-")
        atexit.register(shutil.rmtree, folder, True)
        library = os.path.join(folder, "file_faults.so")
        compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
        built = compiler and subprocess.run([compiler, "-Wall", "-Wextra", "-Werror", "-O2", "-shared", "-fPIC",
                                             "-o", library, FAULTS_SOURCE, "-ldl"]).returncode == 0
        _faults["library"] = library if built else None
    return _faults["library"]


def with_faults(r):
    """Preloads the injector into the register r (without libfaketime: the date is today's);
    returns the function that sets its rules ("" for none)."""
    control = os.path.join(r.folder, ".faults")
    r.date = None
    r.env = dict(r.env, LD_PRELOAD=faults_library(), TALVOR_FAULTS=control)

    def rules(text):
        with open(control + ".new", "w") as f:
            f.write(text + "\n")
        os.rename(control + ".new", control)  # a new file: the counts start again
    return rules


def can_mount():
    probe = tempfile.mkdtemp(prefix="talvor-mount-")
    ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                        capture_output=True).returncode == 0
    if ok:
        subprocess.run(["umount", probe], check=True)
    os.rmdir(probe)
    return ok


# ---- Saves that fail ----------------------------------------------------------------------------
#
# Each case prepares the account's folder before the start (the program runs in "home",
# beside the exit status) and returns the words that run the program; it may break the folder
# while the program runs, and mend it after the failed saves, when that can be done, for a
# save that then succeeds.

def as_nobody(home, *files):
    for path in (home,) + files:
        os.chown(path, 65534, 65534)
    return NOBODY


def read_only_folder(home):
    """A folder the user may not write, the program run as that user."""
    as_nobody(home, os.path.join(home, "talvor.dat"))
    os.chmod(home, 0o555)
    return NOBODY


def read_only_file(home):
    """A writable folder, but the account file itself read-only for its user."""
    as_nobody(home, os.path.join(home, "talvor.dat"))
    os.chmod(os.path.join(home, "talvor.dat"), 0o444)
    return NOBODY


def full_file_system(home):
    """A 64 KB file system that the account file shares with a file filling the rest."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", home], check=True)
    write(os.path.join(home, "talvor.dat"), GOOD)
    try:
        with open(os.path.join(home, "filler"), "wb") as f:
            while True:
                f.write(b"\0" * 512)
                f.flush()
    except OSError:
        pass
    return []


SAVE_FAULTS = [
    # name, before the start, while it runs, mending (home, pid) after the failed saves
    ("read-only folder", read_only_folder, None, lambda home, pid: os.chmod(home, 0o755)),
    ("read-only file", read_only_file, None,
     lambda home, pid: os.chmod(os.path.join(home, "talvor.dat"), 0o644)),
    # Files of at most 100 bytes: the save goes over it (the old file is larger already).
    ("file-size limit", lambda home: ["prlimit", "--fsize=100:unlimited"], None,
     lambda home, pid: subprocess.run(["prlimit", "--pid", str(pid), "--fsize=unlimited"], check=True)),
    ("full file system", full_file_system, None, lambda home, pid: os.remove(os.path.join(home, "filler"))),
    ("folder removed", lambda home: [], shutil.rmtree, None),
]
if not can_mount():
    print("mounting is not allowed here: the full file system is left to the file-size limit")
    SAVE_FAULTS = [case for case in SAVE_FAULTS if case[0] != "full file system"]

# The account once "Cheque 12" is pointed, as a successful save writes it.
POINTED = account(OPS[:2] + [operation("09/03/2001", "Cheque 12", -49.9, pointed=True)])


def expect_write_error(r, name, path, cursor):
    """The write error on row 25, naming the file by its path, shortened from the left (to its
    folder and name) where the reason needs the room."""
    start = WRITE_ERROR.split("%s")[0]
    shown = "/".join(path.split("/")[-2:]) + "'"
    try:
        r.wait_for(start)
    except AssertionError as e:
        raise AssertionError("%s: %s" % (name, e))
    cells = r.settle().cells()
    row = row_text(cells, 25)
    check(row.startswith(start) and shown in row, "%s: row 25 %r" % (name, row))
    message = row[:row.index(shown) + len(shown)]
    check(message in (WRITE_ERROR % path, start + ".../" + shown), "%s: row 25 %r" % (name, row))
    bad = {colors(cells, c, 25) for c in range(1, len(message) + 1)} - {"0/7"}
    check(not bad, "%s: message colors %s" % (name, bad))
    check(r.cursor() == cursor, "%s: cursor %s, want %s" % (name, r.cursor(), cursor))


def failing_saves(r, name, home, path, breakage=None, mend=None):
    """Starts the register on the account in home, breaks the folder, checks that F2 and Oui
    fail and leave the program running with its change, then mends the folder and saves,
    or quits without saving."""
    account_file = os.path.join(home, "talvor.dat")
    original = read(account_file)
    r.start().wait_for("Solde talvor")
    pid = r.pid()
    if breakage:
        breakage(home)
    r.keys("Up", "p").settle()  # point "Cheque 12": an unsaved change, the bar on row 5
    check(row_text(r.cells(), 25, 64, 64) == "*", "%s: not dirty" % name)

    r.keys("F2")
    expect_write_error(r, name, path, (1, 5))

    # Still running, still dirty: the quit box comes; Oui fails the same way and stays.
    r.keys("M-x").wait_for("QUITTER")
    r.keys("o")
    expect_write_error(r, name, path, (1, 5))
    check(not any("QUITTER" in row for row in r.text()), "%s: quit box left open" % name)
    r.keys("Up").settle()
    check(r.cursor() == (1, 4), "%s: Up after the error: cursor %s" % (name, r.cursor()))
    check(row_text(r.cells(), 25, 64, 64) == "*", "%s: dirty mark lost: %r" % (name, row_text(r.cells(), 25)))
    if breakage is None:
        check(read(account_file) == original, "%s: old file changed" % name)

    if mend:
        mend(home, pid)
        r.keys("F2").settle()
        check(read(account_file) == POINTED, "%s: saved after mending: %r" % (name, read(account_file)))
        check(row_text(r.cells(), 25, 64, 64) == " ", "%s: still dirty after the save" % name)
        r.keys("M-x")  # nothing unsaved: no quit box
    else:
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")
    check(r.exit_status() == 0, "%s: exit status" % name)
    if os.path.isdir(home):
        left = sorted(set(os.listdir(home)) - {"talvor.dat", "filler", "talvor"})
        check(not left, "%s: files left behind: %s" % (name, left))
    else:
        check(not os.path.exists(home), "%s: folder made again" % name)


def cleaned_up(r, home):
    r.stop()
    for _ in range(50):  # the pane's processes may take a moment to leave the mount
        if not os.path.ismount(home) or subprocess.run(["umount", home], capture_output=True).returncode == 0:
            break
        time.sleep(0.1)
    else:
        subprocess.run(["umount", "-l", home], check=True)
    if os.path.isdir(home):
        os.chmod(home, 0o755)
    shutil.rmtree(r.folder, ignore_errors=True)


def check_offered(text, copy, what):
    """A copy in the state folder, its path longer than a line, offered on two rows: what it
    holds, then its path shortened from the left so that it ends by column 80."""
    check(text[1].startswith("Proposée : 3 opération(s), écrite le") and text[1].rstrip().endswith(", dans"),
          "%s: row 2 %r" % (what, text[1]))
    shown = text[2].rstrip()
    check(len(shown) <= 80 and shown.startswith("  '") and shown.endswith("'"), "%s: row 3 %r" % (what, text[2]))
    name = shown[3:-1]
    # Shortened from the left, the folder that holds the copy kept before the end of its name.
    folder = os.path.basename(os.path.dirname(copy))
    if name.startswith(".../") and "/..." in name[4:]:
        shown_folder, end = name[4:].split("/...", 1)
    else:
        end = name[3:] if name.startswith("...") else name
        shown_folder = folder if ("/%s/" % folder) in end else None
    check(copy.endswith(end) and len(end) > 30, "%s: row 3 names %r, not %r" % (what, name, copy))
    check(shown_folder == folder, "%s: row 3 %r leaves out the folder %r" % (what, name, folder))


@scenario
def saves_that_fail_keep_the_old_file_and_the_program_running_with_its_changes():
    for name, prepare, breakage, mend in SAVE_FAULTS:
        r = Register()
        home = os.path.join(r.folder, "home")
        os.mkdir(home)
        os.chmod(r.folder, 0o755)  # so that another user reaches home
        write(os.path.join(home, "talvor.dat"), GOOD)
        r.wrapper = prepare(home)
        r.cwd = home
        if r.wrapper == NOBODY:
            # The other user may not reach the build folder (a clone in a private folder): a copy.
            r.program = os.path.join(r.folder, "talvor-copy")
            shutil.copy(TALVOR, r.program)
            os.chmod(r.program, 0o755)
        try:
            failing_saves(r, name, home, "talvor.dat", breakage, mend)
        finally:
            cleaned_up(r, home)


@scenario
def read_only_folder_beside_the_program_is_named_by_its_path():
    # The account found beside the program: the message names it by its path (its start given
    # up for the reason when the line is too short).
    r = Register()
    home = os.path.join(r.folder, "bin")
    os.mkdir(home)
    os.chmod(r.folder, 0o755)
    r.program = os.path.join(home, "talvor")
    shutil.copy(TALVOR, r.program)
    write(os.path.join(home, "talvor.dat"), GOOD)
    r.wrapper = read_only_folder(home)
    try:
        failing_saves(r, "read-only folder beside the program", home, os.path.join(home, "talvor.dat"),
                      mend=lambda home, pid: os.chmod(home, 0o755))
        check(not os.path.exists(os.path.join(r.folder, "talvor.dat")), "saved in the working folder")
    finally:
        cleaned_up(r, home)


# ---- Damaged files ------------------------------------------------------------------------------

def header(count, display_from=0):
    return struct.pack("<BBii", 0, 0, display_from, count)


RECORDS = GOOD[10:]
DAMAGED = [
    ("empty", b""),
    ("header cut short", GOOD[:6]),
    ("truncated", GOOD[:-10]),
    ("overlong", GOOD + b"\0"),
    ("negative count", header(-1) + RECORDS),
    ("huge count", header(2**31 - 1) + RECORDS),
    ("count above the limit, all records there", header(10000) + RECORDS[:44] * 10000),
    ("negative displayFrom", account(OPS, display_from=-1)),
]
READ_ERROR = ["Erreur en lecture du fichier des donnees 'talvor.dat'.", "Compte reinitialise.",
              "Appuyez sur une touche pour continuer..."]
# The fresh account of 21 December 2024, as the first save writes it.
DEPART_ROW = " 21/12/2024 ╪ x │ *** Depart ***            │           │    100.00 ╪    100.00 "
FRESH = account([operation("21/12/2024", "*** Depart ***", 100.0, pointed=True)])


@scenario
def damaged_files_show_the_read_error_and_are_moved_aside_at_the_first_save():
    for name, data in DAMAGED:
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            write(path, data)
            r.start().wait_for("Appuyez sur une touche")
            cells = r.settle().cells()
            for row, line in enumerate(READ_ERROR, 1):
                check(row_text(cells, row) == line.ljust(80), "%s: row %d %r" % (name, row, row_text(cells, row)))
                bad = {colors(cells, c, row) for c in range(1, len(line) + 1)} - {"7/0"}
                check(not bad, "%s: colors of row %d: %s" % (name, row, bad))
            check(all(row_text(cells, row).strip() == "" for row in range(4, 26)), "%s: more on the screen" % name)

            r.keys("x").wait_for("Solde talvor")
            cells = r.settle().cells()
            check(row_text(cells, 3) == DEPART_ROW,
                  "%s: row 3 %r" % (name, row_text(cells, 3)))
            check(row_text(cells, 4).strip(" │") == "", "%s: row 4 %r" % (name, row_text(cells, 4)))
            check(row_text(cells, 25, 64, 64) == " ", "%s: a fresh account is not a change" % name)
            check(r.cursor() == (1, 4), "%s: cursor %s" % (name, r.cursor()))
            check(read(path) == data and os.listdir(r.folder) == ["talvor.dat"], "%s: file touched before a save" % name)

            r.keys("F2").settle()
            check(read(path + ".bad") == data, "%s: talvor.dat.bad is not the damaged file" % name)
            check(read(path) == FRESH, "%s: saved %r" % (name, read(path)))
            check(not any("Erreur" in row for row in r.text()), "%s: error after the save" % name)

            # Saved again, the new file is simply replaced: the damaged one stays aside.
            r.keys("Up", "Space", "F2").settle()
            check(read(path + ".bad") == data, "%s: talvor.dat.bad changed at the second save" % name)
            check(read(path)[10] == 1, "%s: second save" % name)
            check(sorted(os.listdir(r.folder)) == ["talvor.dat", "talvor.dat.bad"], os.listdir(r.folder))


@scenario
def damaged_file_kept_aside_earlier_is_not_replaced():
    # A damaged file kept aside at an earlier start is not replaced by the next one.
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path + ".bad", b"earlier damaged file")
        write(path, GOOD[:-1])
        r.start().wait_for("Appuyez sur une touche")
        r.keys("x").wait_for("Solde talvor")
        r.keys("F2").settle()
        check(read(path + ".bad") == b"earlier damaged file", "the earlier talvor.dat.bad was replaced")
        check(read(path + ".bad.1") == GOOD[:-1], "talvor.dat.bad.1 is not the damaged file")
        check(read(path) == FRESH, "saved %r" % read(path))


@scenario
def quit_without_saving_leaves_the_damaged_file_where_it_was():
    # Quit without saving: the damaged file stays where it was, nothing is moved.
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD[:-1])
        r.start().wait_for("Appuyez sur une touche")
        r.keys("x").wait_for("Solde talvor")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        check(read(path) == GOOD[:-1] and sorted(os.listdir(r.folder)) == [".exit-status", "talvor.dat"],
              "damaged file moved without a save: %s" % os.listdir(r.folder))


# ---- Writes in place, copies in the state folder ------------------------------------------------

NINETY = account([operation("%02d/%02d/2001" % (1 + i % 28, 1 + i // 28), "Op %d" % i, float(i)) for i in range(90)])


def fill_leaving(folder, pages):
    """Fills the file system of folder but for that many free 4 KB pages."""
    filler = os.path.join(folder, "filler")
    try:
        with open(filler, "wb") as f:
            while True:
                f.write(b"\0" * 512)
                f.flush()
    except OSError:
        pass
    used = -(-os.path.getsize(filler) // 4096)
    os.truncate(filler, (used - pages) * 4096)
    return filler


def mounted(r, kind, size=None):
    home = os.path.join(r.folder, "home")
    os.mkdir(home)
    options = ["-o", "size=%s" % size] if size else []
    subprocess.run(["mount", "-t", kind] + options + [kind, home], check=True)
    return home


@scenario
def a_hard_linked_account_on_a_full_disk_is_left_whole_under_both_names():
    if not can_mount():
        print("  (mounting is not allowed here)")
        return
    r = Register()
    home = mounted(r, "tmpfs", "64k")
    try:
        path, other = os.path.join(home, "talvor.dat"), os.path.join(home, "copie.dat")
        write(path, NINETY)
        os.link(path, other)
        filler = fill_leaving(home, 2)  # room for the whole copy, none for the account to grow
        r.cwd = home
        r.start().wait_for("Solde talvor")
        r.keys("Up", "Insert", "Insert", "Insert").settle()
        r.keys("F2")
        r.wait_for(WRITE_ERROR % "talvor.dat" + ": disque plein")
        check(read(path) == NINETY and read(other) == NINETY, "the account was touched")
        check(sorted(os.listdir(home)) == ["copie.dat", "filler", "talvor.dat"], "left: %s" % os.listdir(home))
        check(row_text(r.cells(), 25, 64, 64) == "*", "not dirty any more")
        # Room again: the save goes through, and both names see it.
        os.remove(filler)
        r.keys("F2").settle()
        saved = read(path)
        check(len(saved) == len(NINETY) + 3 * 44 and read(other) == saved, "not saved under both names")
        check(sorted(os.listdir(home)) == ["copie.dat", "talvor.dat"], "left: %s" % os.listdir(home))
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
    finally:
        cleaned_up(r, home)


@scenario
def a_hard_linked_account_saved_where_space_cannot_be_reserved():
    if not can_mount():
        print("  (mounting is not allowed here)")
        return
    r = Register()
    home = mounted(r, "ramfs")  # no fallocate: the blocks it lacks are written first
    try:
        path, other = os.path.join(home, "talvor.dat"), os.path.join(home, "copie.dat")
        write(path, NINETY)
        os.link(path, other)
        r.cwd = home
        r.start().wait_for("Solde talvor")
        r.keys("Up", "Insert", "Insert", "Insert").settle()
        r.keys("F2").settle()
        saved = read(path)
        check(len(saved) == len(NINETY) + 3 * 44 and read(other) == saved, "not saved under both names")
        check(sorted(os.listdir(home)) == ["copie.dat", "talvor.dat"], "left: %s" % os.listdir(home))
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
    finally:
        cleaned_up(r, home)


def state_name(path):
    return os.path.realpath(path).replace("/", "%")


def pane_text(r):
    return "".join(row.rstrip() for row in r.text())


def can_chattr(folder):
    return subprocess.run(["chattr", "+i", folder], capture_output=True).returncode == 0


def copy_names(path, name):
    """Whether name, in the state folder, is the hang-up copy of the account at path: named after
    its full path, or, when too long for a name, after a hash and the end of that path."""
    full = state_name(path)
    if len(full) <= 212:
        return name.startswith(full + ".save-")
    return (len(name) <= 255 and name.startswith("~") and "%talvor.dat.save-" in name and
            full.endswith(name[17:name.index(".save-")]))


@scenario
def a_writable_account_in_a_folder_the_user_cannot_write_is_saved_in_place():
    for who in ("an ordinary user", "root", "an ordinary user without a state folder",
                "an ordinary user, 300 characters deep"):
        r = Register()
        home = os.path.join(r.folder, "home")
        if "deep" in who:
            while len(home) < 300:
                home = os.path.join(home, "un-dossier-de-comptes")
        state = os.path.join(r.folder, "state")
        os.makedirs(home)
        os.mkdir(state, 0o700)
        os.chmod(r.folder, 0o755)
        path = os.path.join(home, "talvor.dat")
        write(path, GOOD)
        r.cwd = home
        r.env = {"XDG_STATE_HOME": "/proc/talvor-nowhere" if "without" in who else state}
        if who == "root":
            if not can_chattr(home):  # the folder immutable: no new name, even for root
                print("  (chattr +i is not allowed here: root's case left out)")
                shutil.rmtree(r.folder, ignore_errors=True)
                continue
        else:
            as_nobody(home, path, state)
            os.chmod(home, 0o555)
            r.wrapper = NOBODY
            r.program = os.path.join(r.folder, "talvor-copy")
            shutil.copy(TALVOR, r.program)
            os.chmod(r.program, 0o755)
        try:
            inode = os.stat(path).st_ino
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            r.keys("F2")
            if "without" in who:
                r.wait_for(WRITE_ERROR % "talvor.dat" + ": dossier d'état introuvable")
                check(read(path) == GOOD, "%s: the account was touched" % who)
                r.keys("M-x").wait_for("QUITTER")
                r.keys("n")
                check(r.exit_status() == 0, "%s: exit status" % who)
                continue
            r.settle()
            check(read(path) == POINTED and os.stat(path).st_ino == inode, "%s: not saved in place" % who)
            check(os.listdir(home) == ["talvor.dat"], "%s: left beside: %s" % (who, os.listdir(home)))
            check(os.listdir(os.path.join(state, "talvor")) == [], "%s: the whole copy stayed" % who)
            check(stat_mode(os.path.join(state, "talvor")) == 0o700, "%s: the state folder is open" % who)
            # A hang-up with a change: the recovery copy goes to the state folder, named on the way out.
            r.keys("Up", "p").settle()
            os.kill(r.pid(), signal.SIGHUP)
            r.exit_status()
            copies = os.listdir(os.path.join(state, "talvor"))
            check(len(copies) == 1 and copy_names(path, copies[0]), "%s: %s" % (who, copies))
            copy = os.path.join(state, "talvor", copies[0])
            check(read_operations(read(copy))[1][3] == 1, "%s: the copy is not the session's account" % who)
            check(copy in pane_text(r), "%s: the copy is not named on the way out:\n%s" % (who, "\n".join(r.text())))
            saved = read(copy)
            os.remove(r.exit_file)
            r.stop()
            # The next start offers it; R takes it back in place.
            r.start().wait_for("copie de secours")
            check_offered(r.text(), copy, who)
            r.keys("r").wait_for("Copie reprise")
            check(read(path) == saved and os.stat(path).st_ino == inode, "%s: not taken back in place" % who)
            r.keys("M-x")
            check(r.exit_status() == 0, "%s: exit status" % who)
        finally:
            subprocess.run(["chattr", "-i", home], capture_output=True)
            cleaned_up(r, home)


def stat_mode(path):
    return os.stat(path).st_mode & 0o777


@scenario
def unsaved_changes_go_to_the_state_folder_when_no_copy_fits_beside():
    def every_name_taken(r):
        home = os.path.join(r.folder, "home")
        os.mkdir(home)
        for n in range(1000):
            name = os.path.join(home, "talvor.dat.save" + ("" if n == 0 else ".%d" % n))
            write(name, b"")
            os.utime(name, (1000000000, 1000000000))  # older than the account: not waiting
        return home

    cases = [("every name taken", every_name_taken, lambda home: None)]
    if can_mount():
        cases.append(("a full folder", lambda r: mounted(r, "tmpfs", "64k"), lambda home: fill_leaving(home, 0)))
    for name, make_home, fill in cases:
        r = Register()
        home = make_home(r)
        try:
            path = os.path.join(home, "talvor.dat")
            write(path, GOOD)
            filler = fill(home)
            r.cwd = home
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            os.kill(r.pid(), signal.SIGTERM)
            r.exit_status()
            state = os.path.join(r.folder, ".state", "talvor")
            copies = os.listdir(state)
            check(len(copies) == 1 and copies[0].startswith(state_name(path) + ".save-"), "%s: %s" % (name, copies))
            copy = os.path.join(state, copies[0])
            check(read(copy) == POINTED and read(path) == GOOD, "%s: the copy or the account" % name)
            check(copy in pane_text(r), "%s: not named on the way out:\n%s" % (name, "\n".join(r.text())))
            if filler:
                os.remove(filler)
            os.remove(r.exit_file)
            r.stop()
            r.start().wait_for("copie de secours")
            text = r.settle().text()
            check(text[0].rstrip() == "Une copie de secours est plus récente que le compte.", "%s: row 1 %r" % (name, text[0]))
            check_offered(text, copy, name)
            r.keys("r").wait_for("Copie reprise")
            check(read(path) == POINTED and not os.path.exists(copy), "%s: not taken back" % name)
            r.keys("M-x")
            check(r.exit_status() == 0, "%s: exit status" % name)
        finally:
            cleaned_up(r, home)



# ---- A file call of a save failing, or the program killed before it -----------------------------

def hard_linked(r):
    """The account GOOD under two names in the test's folder: it is saved in place."""
    path, other = os.path.join(r.folder, "talvor.dat"), os.path.join(r.folder, "copie.dat")
    write(path, GOOD)
    os.link(path, other)
    return path, other


def restarted(r):
    """The register ended: started again, without faults."""
    os.remove(r.exit_file)
    r.stop()
    r.start()
    return r


def temporaries(folder):
    return [n for n in os.listdir(folder) if ".tmp-" in n]


@scenario
def a_folder_that_cannot_be_synced_fails_the_save_and_keeps_the_changes():
    if not faults_library():
        print("  (no C compiler: the fault injector cannot be built)")
        return
    for linked in (False, True):  # renamed over, or written in place behind a copy
        with Register() as r:
            faults = with_faults(r)
            path, other = hard_linked(r) if linked else (os.path.join(r.folder, "talvor.dat"), None)
            if not linked:
                write(path, GOOD)
            faults("fsync-folder 1 EIO")
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            r.keys("F2")
            r.wait_for(WRITE_ERROR % "talvor.dat" + ": erreur d'E/S")
            # Renamed over, the new file may not outlast a crash; in place, nothing was touched.
            check(read(path) == (GOOD if linked else POINTED), "linked %s: %r" % (linked, read(path)))
            check(not temporaries(r.folder), "left: %s" % os.listdir(r.folder))
            # The changes are still the register's own: "*", and the quit box asks.
            r.keys("Up").settle()
            check(row_text(r.cells(), 25, 64, 64) == "*", "linked %s: not dirty" % linked)
            r.keys("M-x").wait_for("QUITTER")
            r.keys("Escape").settle()
            faults("")
            r.keys("F2").settle()
            check(read(path) == POINTED and (other is None or read(other) == POINTED),
                  "linked %s: not saved once mended" % linked)
            check(row_text(r.cells(), 25, 64, 64) == " ", "linked %s: still dirty" % linked)
            check(not any(n.startswith("talvor.dat.") for n in os.listdir(r.folder)),
                  "linked %s: left %s" % (linked, os.listdir(r.folder)))
            r.keys("M-x")
            check(r.exit_status() == 0, "exit status")


@scenario
def a_save_in_place_cut_after_its_reservation_is_offered_at_the_next_start():
    # The reservation moves the account's time past its whole copy's: the copy still waits.
    if not faults_library():
        print("  (no C compiler: the fault injector cannot be built)")
        return
    for how in ("the next write fails and the user leaves with Non", "the program killed there"):
        with Register() as r:
            faults = with_faults(r)
            path, other = hard_linked(r)
            failing = "fails" in how
            faults("pwrite:talvor.dat 1 %s" % ("EIO" if failing else "kill"))
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            r.keys("F2")
            if failing:
                r.wait_for("Erreur d'écriture (erreur d'E/S): compte gardé dans 'talvor.dat.tmp-")
                r.keys("M-x").wait_for("QUITTER")
                r.keys("n")
                check(r.exit_status() == 0, "%s: exit status" % how)
            else:
                check(r.exit_status() == 128 + signal.SIGKILL, "%s: not killed" % how)
            check(read(path) == GOOD and read(other) == GOOD, "%s: the account was touched" % how)
            copies = temporaries(r.folder)
            check(len(copies) == 1 and read(os.path.join(r.folder, copies[0])) == POINTED, "%s: %s" % (how, copies))
            faults("")
            restarted(r).wait_for("copie de secours")
            text = r.settle().text()
            check(text[1].startswith("Proposée : '%s', 3 opération(s), " % copies[0]), "%s: row 2 %r" % (how, text[1]))
            r.keys("r").wait_for("Copie reprise")
            check(read(path) == POINTED and read(other) == POINTED, "%s: not taken back" % how)
            check(not temporaries(r.folder), "%s: left %s" % (how, os.listdir(r.folder)))
            r.keys("M-x")
            check(r.exit_status() == 0, "%s: exit status" % how)


@scenario
def declining_the_copy_and_saving_a_reset_account_keep_the_copy_offered():
    # A save in place fails once the unreadable header is in: the account reads as damaged.
    # The user declines the copy, saves the reset account, quits: the copy still waits.
    if not faults_library():
        print("  (no C compiler: the fault injector cannot be built)")
        return
    with Register() as r:
        faults = with_faults(r)
        path, other = hard_linked(r)
        faults("pwrite:talvor.dat 2 EIO")
        r.start().wait_for("Solde talvor")
        r.keys("Up", "p").settle()
        r.keys("F2")
        r.wait_for("compte gardé dans 'talvor.dat.tmp-")
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")
        check(r.exit_status() == 0, "exit status")
        faults("")
        restarted(r).wait_for("Erreur en lecture")
        r.keys("x").wait_for("copie de secours")
        r.keys("x").wait_for("Solde talvor")  # not R: the account as it is, reset
        r.keys("F2").settle()
        check(read(path + ".bad")[:10] == b"\xff" * 10, "the damaged file is not aside")
        check(len(read(path)) == 54, "the reset account was not saved")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")
        restarted(r).wait_for("copie de secours")
        text = r.settle().text()
        check(text[1].startswith("Proposée : 'talvor.dat.tmp-"), "row 2 %r" % text[1])
        r.keys("r").wait_for("Copie reprise")
        check(read(path) == POINTED and read(other) == POINTED, "not taken back")
        r.keys("M-x")
        check(r.exit_status() == 0, "exit status")


run_scenarios()
