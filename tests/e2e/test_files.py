"""The account file in a hostile place, in the real terminal: links, hard links, owners and
permission bits, files planted beside it, a second register on the same account, a file changed
by another program, recovery copies that are never replaced and said at start-up, files that
are not regular files."""

import os
import signal
import socket
import stat
import struct
import subprocess
import time

from accounts import account, operation, read, read_operations, write
from harness import TALVOR, Register, check, row_text, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0),
       operation("09/03/2001", "Cheque 12", -49.9)]
GOOD = account(OPS)
# The account once "Cheque 12" is pointed (Up, p), as a save writes it.
POINTED = account(OPS[:2] + [operation("09/03/2001", "Cheque 12", -49.9, pointed=True)])
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def names(folder):
    return sorted(n for n in os.listdir(folder) if n != ".exit-status")


def point_and_save(r):
    """Starts the register, points the last operation and saves with F2."""
    r.start().wait_for("Solde talvor")
    r.keys("Up", "p").settle()
    r.keys("F2").settle()
    check(row_text(r.cells(), 25, 64, 64) == " ", "still dirty after F2:\n%s" % "\n".join(r.text()))


def quit_unchanged(r):
    r.keys("M-x")
    check(r.exit_status() == 0, "exit status")


# ---- Links --------------------------------------------------------------------------------------

@scenario
def link_to_another_folder_stays_a_link():
    for relative in (True, False):
        with Register() as r:
            elsewhere = os.path.join(r.folder, "synchronised")
            os.mkdir(elsewhere)
            target = os.path.join(elsewhere, "compte.dat")
            write(target, GOOD)
            os.chmod(target, 0o640)
            link = os.path.join(r.folder, "talvor.dat")
            os.symlink("synchronised/compte.dat" if relative else target, link)
            point_and_save(r)
            check(os.path.islink(link), "the link was replaced")
            check(os.readlink(link) == ("synchronised/compte.dat" if relative else target), "link changed")
            check(read(target) == POINTED, "the file the link names was not saved")
            check(stat.S_IMODE(os.stat(target).st_mode) == 0o640, "mode %o" % os.stat(target).st_mode)
            check(names(elsewhere) == ["compte.dat"], "left beside the file: %s" % names(elsewhere))
            check(names(r.folder) == ["synchronised", "talvor.dat"], "left: %s" % names(r.folder))
            quit_unchanged(r)


@scenario
def link_in_the_same_folder():
    with Register() as r:
        write(os.path.join(r.folder, "compte-2001.dat"), GOOD)
        os.symlink("compte-2001.dat", os.path.join(r.folder, "talvor.dat"))
        point_and_save(r)
        check(os.readlink(os.path.join(r.folder, "talvor.dat")) == "compte-2001.dat", "link changed")
        check(read(os.path.join(r.folder, "compte-2001.dat")) == POINTED, "not saved through the link")
        quit_unchanged(r)


@scenario
def dangling_link_is_the_missing_file_and_the_save_creates_what_it_names():
    with Register() as r:
        os.symlink("compte.dat", os.path.join(r.folder, "talvor.dat"))
        r.start().wait_for("introuvable")
        r.keys("x").wait_for("Solde talvor")
        r.keys("F2").settle()
        check(os.path.islink(os.path.join(r.folder, "talvor.dat")), "the link was replaced")
        data = read(os.path.join(r.folder, "compte.dat"))
        check(read_operations(data)[0][1] == "*** Depart ***", "not the fresh account: %r" % data)
        quit_unchanged(r)


@scenario
def every_hard_link_sees_the_save():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        other = os.path.join(r.folder, "copie.dat")
        os.link(path, other)
        inode = os.stat(path).st_ino
        point_and_save(r)
        check(read(path) == POINTED and read(other) == POINTED, "a name kept the old account")
        check(os.stat(path).st_ino == inode == os.stat(other).st_ino, "the file was replaced")
        check(names(r.folder) == ["copie.dat", "talvor.dat"], "left: %s" % names(r.folder))
        quit_unchanged(r)


# ---- Owner, permission bits, planted files ------------------------------------------------------

@scenario
def permission_bits_of_the_account_and_of_its_recovery_copy():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        os.chmod(path, 0o600)
        point_and_save(r)
        check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "saved as %o" % os.stat(path).st_mode)
        r.keys("Up", "p").settle()  # unpointed again: unsaved
        os.kill(r.pid(), signal.SIGTERM)
        r.exit_status()
        copy = path + ".save"
        check(stat.S_IMODE(os.stat(copy).st_mode) == 0o600, "recovery copy %o" % os.stat(copy).st_mode)


@scenario
def owner_kept_when_root_saves_a_users_account():
    if os.geteuid() != 0:
        print("  (not root: the owner cannot be another user's)")
        return
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        os.chmod(path, 0o600)
        os.chown(path, 65534, 65534)
        point_and_save(r)
        st = os.stat(path)
        check((st.st_uid, st.st_gid) == (65534, 65534), "owner now %d:%d" % (st.st_uid, st.st_gid))
        check(stat.S_IMODE(st.st_mode) == 0o600, "mode %o" % st.st_mode)
        quit_unchanged(r)


@scenario
def owner_that_cannot_be_kept_leaves_the_file_alone():
    if os.geteuid() != 0:
        print("  (not root: another user's file cannot be set up)")
        return
    # A file of root's that anybody may write, in a folder anybody may write: the other user
    # could replace it only by giving it to himself.
    with Register() as r:
        home = os.path.join(r.folder, "home")
        os.mkdir(home)
        os.chmod(r.folder, 0o755)
        os.chmod(home, 0o777)
        path = os.path.join(home, "talvor.dat")
        write(path, GOOD)
        os.chmod(path, 0o666)
        r.cwd, r.wrapper = home, NOBODY
        r.program = os.path.join(r.folder, "talvor-copy")
        subprocess.run(["cp", TALVOR, r.program], check=True)
        os.chmod(r.program, 0o755)
        r.start().wait_for("Solde talvor")
        r.keys("Up", "p").settle()
        r.keys("F2")
        r.wait_for("Erreur d'ecriture du fichier 'talvor.dat'")
        check(read(path) == GOOD and os.stat(path).st_uid == 0, "the file was replaced")
        check(names(home) == ["talvor.dat"], "left: %s" % names(home))
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")


@scenario
def planted_links_and_folders_beside_the_account_are_never_followed():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        victim = os.path.join(r.folder, "victime")
        write(victim, b"do not touch")
        # The names a save or a recovery copy once used, planted by someone who may write here.
        os.symlink(victim, path + ".tmp")
        os.symlink(victim, path + ".save.tmp")
        os.symlink(victim, path + ".save")
        os.mkdir(path + ".save.1")
        r.start().wait_for("Solde talvor")
        r.keys("Up", "p").settle()
        r.keys("F2").settle()
        check(read(path) == POINTED, "not saved")
        r.keys("Up", "p").settle()
        os.kill(r.pid(), signal.SIGHUP)
        r.exit_status()
        check(read(victim) == b"do not touch", "a planted link was followed")
        check(os.path.islink(path + ".save") and os.path.isdir(path + ".save.1"), "a planted name was replaced")
        check(read_operations(read(path + ".save.2"))[1][3] == 1, "the recovery copy is not the account")
        left = set(names(r.folder)) - {"talvor.dat", "victime", "talvor.dat.tmp", "talvor.dat.save.tmp",
                                       "talvor.dat.save", "talvor.dat.save.1", "talvor.dat.save.2"}
        check(not left, "left: %s" % sorted(left))


# ---- Two registers, a file changed meanwhile ----------------------------------------------------

@scenario
def second_register_opens_read_only():
    with Register() as first, Register(folder=None) as second:
        path = os.path.join(first.folder, "talvor.dat")
        write(path, GOOD)
        second.folder = first.folder
        second.cwd = first.folder
        second.exit_file = os.path.join(first.folder, ".exit-status-2")
        first.start().wait_for("Solde talvor")
        pid = first.pid()
        second.start().wait_for("déjà ouvert")
        text = second.settle().text()
        name = os.path.basename(TALVOR)[:15]  # the command name the system keeps
        check(text[0].rstrip() == "Le compte 'talvor.dat' est déjà ouvert par %s (processus %d)." % (name, pid),
              "row 1: %r" % text[0])
        check(text[1].rstrip() == "Ouverture en lecture seule : aucune modification ne sera enregistrée.",
              "row 2: %r" % text[1])
        check(text[2].rstrip() == "Appuyez sur une touche pour continuer...", "row 3: %r" % text[2])
        second.keys("x").wait_for("Solde talvor")
        check(row_text(second.cells(), 25, 64, 64) == "L", "no read-only mark:\n%s" % "\n".join(second.text()))
        before = second.settle().cells()
        second.keys("Up", "p", "Delete", "Enter", "F2").settle()
        after = second.cells()
        check([row_text(after, n) for n in range(1, 25)] == [row_text(before, n) for n in range(1, 25)],
              "a change went through:\n%s" % "\n".join(second.text()))
        check(read(path) == GOOD, "the read-only register wrote the file")
        second.keys("M-x")  # nothing to save: ends at once
        check(second.exit_status() == 0, "read-only exit")
        # The first one saves as ever.
        first.keys("Up", "p").settle()
        first.keys("F2").settle()
        check(read(path) == POINTED, "the first register could not save")
        quit_unchanged(first)


@scenario
def file_changed_by_another_program_is_not_overwritten():
    for how in ("replaced", "rewritten in place"):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            write(path, GOOD)
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            theirs = account(OPS[:1])
            if how == "replaced":  # as a synchronisation tool does: a new file renamed over it
                write(path + ".sync", theirs)
                os.rename(path + ".sync", path)
            else:
                time.sleep(0.05)
                with open(path, "r+b") as f:
                    f.write(theirs)
                    f.truncate()
            r.keys("F2")
            message = "Fichier modifié ailleurs: compte gardé dans 'talvor.dat.save'"
            r.wait_for(message)
            check(read(path) == theirs, "%s: their file was overwritten" % how)
            check(read(path + ".save") == POINTED, "%s: the recovery copy is not the account" % how)
            check(row_text(r.cells(), 25, 64, 64) == "*", "%s: not dirty any more" % how)
            r.keys("M-x").wait_for("QUITTER")
            r.keys("n")
            check(r.exit_status() == 0, "exit status")


@scenario
def the_same_bytes_renamed_over_the_account_are_no_change():
    # A synchronisation tool, or a backup restored, brings the user's own bytes back in a new
    # file renamed over the account: F2 saves, and the quit box's Oui saves and ends.
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        r.start().wait_for("Solde talvor")
        r.keys("Up", "p").settle()
        write(path + ".sync", GOOD)  # the bytes loaded
        os.rename(path + ".sync", path)
        r.keys("F2").settle()
        check(read(path) == POINTED and names(r.folder) == ["talvor.dat"], "F2: %s\n%s" % (names(r.folder), r.text()[24]))
        check(row_text(r.cells(), 25, 64, 64) == " ", "still dirty after F2")
        r.keys("a").settle()  # unpointed again: a change
        write(path + ".sync", POINTED)  # the bytes last saved
        os.rename(path + ".sync", path)
        r.keys("M-x").wait_for("QUITTER")
        r.keys("o")
        check(r.exit_status() == 0, "Oui did not end the program:\n%s" % "\n".join(r.text()))
        check(read(path) == GOOD and names(r.folder) == ["talvor.dat"], "Oui: %s" % names(r.folder))


# ---- Recovery copies ----------------------------------------------------------------------------

def change_and_hang_up(r, keys=("Up", "p"), sig=signal.SIGTERM):
    r.start()
    try:
        r.wait_for("Solde talvor", timeout=2)
    except AssertionError:
        r.keys("x").wait_for("Solde talvor")  # a message came first
    r.keys(*keys).settle()
    os.kill(r.pid(), sig)
    r.exit_status()
    os.remove(r.exit_file)
    r.stop()


@scenario
def recovery_copies_are_numbered_and_said_at_start():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        change_and_hang_up(r)
        change_and_hang_up(r, keys=("Up", "Up", "p"))
        check(read(path) == GOOD, "the account was written")
        first, second = read(path + ".save"), read(path + ".save.1")
        check(read_operations(first)[2][3] == 1 and read_operations(second)[1][3] == 1,
              "the copies are not the two sessions")
        r.start().wait_for("copies de secours")
        text = r.settle().text()
        check(text[0].rstrip() == "2 copies de secours sont plus récentes que le compte.", "row 1: %r" % text[0])
        check(text[1].startswith("Proposée : 'talvor.dat.save.1', 3 opération(s), écrite le "),
              "row 2: %r" % text[1])
        check(text[2].rstrip() == "R : reprendre cette copie ; autre touche : ouvrir le compte tel quel.",
              "row 3: %r" % text[2])
        r.keys("x").wait_for("Solde talvor")
        check(read(path) == GOOD and names(r.folder) == ["talvor.dat", "talvor.dat.save", "talvor.dat.save.1"],
              "another key changed a file: %s" % names(r.folder))
        quit_unchanged(r)


@scenario
def r_takes_the_recovery_copy_back_and_keeps_the_account_aside():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        os.chmod(path, 0o640)
        change_and_hang_up(r, sig=signal.SIGHUP)  # Cheque 12 pointed, left in talvor.dat.save
        copy = read(path + ".save")
        check(copy == POINTED, "the recovery copy is not the session's account")
        r.start().wait_for("R : reprendre")
        r.keys("r").wait_for("Solde talvor")
        cells = r.settle().cells()
        status = "Copie reprise ; ancien compte dans 'talvor.dat.avant-reprise'"
        check(row_text(cells, 25, 1, len(status)) == status, "row 25: %r" % row_text(cells, 25))
        check(row_text(cells, 5, 14, 16) == " x ",
              "Cheque 12 is not pointed:\n%s" % "\n".join(r.text()))
        check(read(path) == copy, "the account is not the recovery copy, byte for byte")
        check(read(path + ".avant-reprise") == GOOD, "the account as it was is not aside, byte for byte")
        check(stat.S_IMODE(os.stat(path).st_mode) == 0o640, "mode %o" % os.stat(path).st_mode)
        check(names(r.folder) == ["talvor.dat", "talvor.dat.avant-reprise"], "left: %s" % names(r.folder))
        # The new account file is this register's: a second one opens it read-only.
        with Register(cwd=r.folder) as second:  # its exit status in a folder of its own
            second.start().wait_for("déjà ouvert")
            second.keys("x").wait_for("Solde talvor")
            second.keys("M-x")
            check(second.exit_status() == 0, "second register")
        r.keys("M-x")  # not dirty: ends at once
        check(r.exit_status() == 0, "exit status")


@scenario
def the_notices_accents_on_the_screen_or_folded():
    for args, lang, headline in (((), "C.UTF-8", "Une copie de secours est plus récente que le compte."),
                                 (("-e",), "C.UTF-8", "Une copie de secours est plus recente que le compte."),
                                 ((), "C", "Une copie de secours est plus recente que le compte.")):
        with Register(args=args, env={"LANG": lang}) as r:
            path = os.path.join(r.folder, "talvor.dat")
            write(path, GOOD)
            write(path + ".save", POINTED)
            os.utime(path, (1000000000, 1000000000))
            r.start().wait_for("copie de secours")
            text = r.settle().text()
            check(text[0].rstrip() == headline, "%s %s: row 1 %r" % (args, lang, text[0]))
            r.keys("x").wait_for("Solde")
            quit_unchanged(r)


@scenario
def hang_up_inside_an_editor_keeps_the_account_as_before_the_edit():
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        # A saved-to-be change first (Cheque 12 pointed), then an unconfirmed date step on Loyer
        # that would put it after Cheque 12, and an unconfirmed "CB: " label on Salaire.
        change_and_hang_up(r, keys=("Up", "p", "Up", "Enter", "+", "+", "+", "+", "+"))
        ops = read_operations(read(path + ".save"))
        check([o[0] for o in ops] == ["02/03/2001", "05/03/2001", "09/03/2001"], "dates: %s" % ops)
        check(ops[2][3] == 1, "the confirmed change is missing")
        change_and_hang_up(r, keys=("Up", "p", "Up", "Up", "Right", "b"))
        ops = read_operations(read(path + ".save.1"))
        check(ops[0][1] == "Salaire", "the unconfirmed label was saved: %s" % ops)


# ---- Files that are not regular files -----------------------------------------------------------

READ_ERROR = "Erreur en lecture du fichier des donnees 'talvor.dat'."


@scenario
def fifo_socket_and_folder_take_the_read_error_path_at_once():
    def fifo(path):
        os.mkfifo(path)

    def unix_socket(path):
        s = socket.socket(socket.AF_UNIX)
        s.bind(path)
        return s

    def link_to_fifo(path):
        os.mkfifo(path + "-fifo")
        os.symlink(os.path.basename(path) + "-fifo", path)

    for name, make in (("FIFO", fifo), ("socket", unix_socket), ("link to a FIFO", link_to_fifo),
                       ("folder", os.mkdir)):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            keep = make(path)
            kind = os.lstat(path).st_mode
            r.start().wait_for(READ_ERROR, timeout=3)
            r.keys("x").wait_for("Solde talvor")
            r.keys("Up", "Space", "F2")
            r.wait_for("Erreur d'ecriture du fichier 'talvor.dat'")
            check(os.lstat(path).st_mode == kind, "%s: replaced" % name)
            left = set(names(r.folder)) - {"talvor.dat", "talvor.dat-fifo"}
            check(not left, "%s: left: %s" % (name, sorted(left)))
            r.keys("M-x")
            check(r.exit_status() == 0, "%s: exit" % name)
            if keep:
                keep.close()


# ---- What a save finds at the account's path ---------------------------------------------------

CHANGED = "Fichier modifié ailleurs: compte gardé dans 'talvor.dat.save'"
# Another program's account of the same length as GOOD.
THEIRS = account(OPS[:2] + [operation("09/03/2001", "Cheque 13", -50.0)])


@scenario
def a_rewrite_that_puts_the_time_back_is_a_change_and_a_bare_touch_is_not():
    def put_back(path, st):  # as rsync --inplace -t or touch -r leave it
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))

    def same_second(path, st):  # only the nanoseconds differ
        second = st.st_mtime_ns - st.st_mtime_ns % 10**9
        os.utime(path, ns=(st.st_atime_ns, second + (st.st_mtime_ns + 1) % 10**9))

    for how, rewrite, times in (("rewritten in place, the time put back", True, put_back),
                                ("rewritten in the same second", True, same_second),
                                ("touched", False, lambda path, st: os.utime(path))):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            write(path, GOOD)
            before = os.stat(path)
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            time.sleep(0.05)
            if rewrite:
                with open(path, "r+b") as f:
                    f.write(THEIRS)
            times(path, before)
            r.keys("F2")
            if rewrite:
                r.wait_for(CHANGED)
                check(read(path) == THEIRS, "%s: their file was overwritten" % how)
                check(read(path + ".save") == POINTED, "%s: the recovery copy" % how)
                r.keys("M-x").wait_for("QUITTER")
                r.keys("n")
            else:
                r.settle()
                check(read(path) == POINTED and names(r.folder) == ["talvor.dat"],
                      "%s: not saved as ever: %s" % (how, names(r.folder)))
                # Touched again, then the quit box's Oui saves and ends the program.
                r.keys("a").settle()
                os.utime(path)
                r.keys("M-x").wait_for("QUITTER")
                r.keys("o")
                check(read(path) == GOOD and names(r.folder) == ["talvor.dat"], "%s: Oui did not save" % how)
            check(r.exit_status() == 0, "%s: exit status" % how)


@scenario
def a_link_planted_in_the_accounts_place_is_a_change_and_a_file_gone_is_written_anew():
    def dangling(path, elsewhere):
        os.remove(path)
        os.symlink(os.path.join(elsewhere, "victime.dat"), path)

    def to_another_file(path, elsewhere):
        write(os.path.join(elsewhere, "autre.dat"), THEIRS)
        os.remove(path)
        os.symlink(os.path.join(elsewhere, "autre.dat"), path)

    for how, plant, changed in (("a dangling link", dangling, True), ("a link to another file", to_another_file, True),
                                ("the file removed", lambda path, elsewhere: os.remove(path), False)):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            elsewhere = os.path.join(r.folder, "ailleurs")
            os.mkdir(elsewhere)
            write(path, GOOD)
            r.start().wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            plant(path, elsewhere)
            r.keys("F2")
            if changed:
                r.wait_for(CHANGED)
                check(os.path.islink(path), "%s: the link was replaced" % how)
                check(not os.path.exists(os.path.join(elsewhere, "victime.dat")), "%s: a file was made where the link points" % how)
                check(not os.path.exists(os.path.join(elsewhere, "autre.dat")) or
                      read(os.path.join(elsewhere, "autre.dat")) == THEIRS, "%s: the file linked to was written" % how)
                check(read(path + ".save") == POINTED, "%s: the recovery copy" % how)
                r.keys("M-x").wait_for("QUITTER")
                r.keys("n")
            else:
                r.settle()
                check(not os.path.islink(path) and read(path) == POINTED, "%s: not written anew" % how)
                r.keys("M-x")
            check(r.exit_status() == 0, "%s: exit status" % how)


# ---- The lock of a new account ----------------------------------------------------------------

IMPORT = os.path.join(os.path.dirname(os.path.dirname(TALVOR)), "talvor-import")
STATEMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import", "fixtures", "releve.ofx")


def expect_read_only_second(folder, what):
    with Register(cwd=folder) as second:
        second.start().wait_for("déjà ouvert")
        second.keys("x").wait_for("Solde talvor")
        check(row_text(second.cells(), 25, 64, 64) == "L", "%s: the second register is not read-only" % what)
        second.keys("M-x")
        check(second.exit_status() == 0, "%s: second register" % what)


@scenario
def the_first_save_of_a_new_account_takes_the_lock_and_every_later_one_keeps_it():
    for start in ("a missing file", "a dangling link"):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            if start == "a dangling link":
                os.symlink("compte.dat", path)
            r.start().wait_for("introuvable")
            r.keys("x").wait_for("Solde talvor")
            r.keys("F2").settle()
            expect_read_only_second(r.folder, "%s, after the first save" % start)
            if os.path.exists(IMPORT) and os.path.exists(STATEMENT):
                before = read(path)
                out = subprocess.run([IMPORT, "--apply", STATEMENT], cwd=r.folder, capture_output=True, text=True)
                check(out.returncode != 0 and "ouvert" in out.stderr, "%s: the import applied: %s" % (start, out.stderr))
                check(read(path) == before, "%s: the import changed the account" % start)
            r.keys("Up", "a").settle()  # unpointed: a change, saved again
            r.keys("F2").settle()
            check(row_text(r.cells(), 25, 64, 64) == " ", "%s: the second save" % start)
            expect_read_only_second(r.folder, "%s, after a later save" % start)
            quit_unchanged(r)


# ---- Temporary files of a save cut short --------------------------------------------------------

@scenario
def temporary_files_of_a_save_cut_short_are_named_or_removed():
    # A save killed before it ended: newer than the account, whole, it is offered and R takes it.
    with Register() as r:
        path = os.path.join(r.folder, "talvor.dat")
        write(path, GOOD)
        os.utime(path, (1000000000, 1000000000))
        write(path + ".tmp-AbC123", POINTED)
        r.start().wait_for("copie de secours")
        text = r.settle().text()
        check(text[1].startswith("Proposée : 'talvor.dat.tmp-AbC123', 3 opération(s), écrite le "), "row 2: %r" % text[1])
        r.keys("r").wait_for("Copie reprise")
        check(read(path) == POINTED and not os.path.exists(path + ".tmp-AbC123"), "not taken back")
        quit_unchanged(r)
    # Holding the account's very bytes, newer or older: nothing to take back, it goes without a
    # word. Older with other bytes (the account saved since with something else): offered.
    for held in (True, False):
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            write(path + ".tmp-AbC123", GOOD if held else POINTED)
            os.utime(path + ".tmp-AbC123", (1000000000, 1000000000))
            write(path, GOOD)
            if held:
                r.start().wait_for("Solde talvor")
                check(names(r.folder) == ["talvor.dat"], "left: %s" % names(r.folder))
            else:
                r.start().wait_for("copie de secours")
                text = r.settle().text()
                check(text[1].startswith("Proposée : 'talvor.dat.tmp-AbC123', 3 opération(s), écrite le "),
                      "row 2: %r" % text[1])
                r.keys("x").wait_for("Solde talvor")
                check(names(r.folder) == ["talvor.dat", "talvor.dat.tmp-AbC123"], "left: %s" % names(r.folder))
            quit_unchanged(r)


run_scenarios()
