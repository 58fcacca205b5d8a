"""What reaches the register that is not a key, and terminals it cannot use: terminal strings,
mouse reports and a paste that never ends are never taken for commands; every signal that ends
a process keeps the unsaved changes and gives the terminal back; TERM values that cannot show
the register, and character sets other than UTF-8."""

import os
import signal
import subprocess
import tempfile
import time

from accounts import account, operation, read_operations
from harness import TALVOR, Register, check, row_text, run_in_pty, run_scenarios, scenario

OPS = [operation("02/03/2001", "Salaire", 1200.0), operation("05/03/2001", "Loyer", -350.0)]


def start_on_loyer(r):
    with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
        f.write(account(OPS))
    r.start().wait_for("Solde talvor")
    r.keys("Up").settle()  # the bar on Loyer: a stray "p" would point it, a " " mark it
    return r.cells()


def unchanged(r, before, what):
    after = r.settle().cells()
    check(after == before, "%s changed the screen:\n%s" % (what, "\n".join(r.text())))


# ---- Stray input --------------------------------------------------------------------------------

@scenario
def terminal_strings_and_mouse_reports_are_no_keys():
    strays = [
        ("OSC title with BEL", "\x1b]0;pap\x07"),
        ("OSC with ST", "\x1b]2;point it, mark it, Alt+X\x1b\\"),
        ("DCS", "\x1bP1$r0;pm\x1b\\"),
        ("APC", "\x1b_p p p\x1b\\"),
        ("PM", "\x1b^pause\x1b\\"),
        ("SOS", "\x1bXpp  pp\x1b\\"),
        ("X10 mouse press and release", "\x1b[M !!\x1b[M#!!"),
        ("X10 mouse on column p", "\x1b[M pp"),
        ("SGR mouse", "\x1b[<0;16;4M\x1b[<0;16;4m"),
    ]
    with Register() as r:
        before = start_on_loyer(r)
        for name, text in strays:
            r.literal(text)
            unchanged(r, before, name)
        r.keys("M-x")  # nothing changed: no quit box
        check(r.exit_status() == 0, "Alt+X after the strays")


@scenario
def paste_without_its_end_stops_swallowing_keys():
    with Register() as r:
        before = start_on_loyer(r)
        r.literal("\x1b[200~pp  pp")
        unchanged(r, before, "an unfinished paste")
        time.sleep(2)
        r.keys("M-x")
        check(r.exit_status() == 0, "Alt+X two seconds after an unfinished paste")


@scenario
def short_or_split_strings_and_a_held_alt_key():
    with Register() as r:
        before = start_on_loyer(r)
        # An OSC with no terminator, shorter than any bound: a string, never Alt+] and "pap".
        r.literal("\x1b]0;pap")
        unchanged(r, before, "a short string without its end")
        time.sleep(0.8)  # the string's end never comes: keys count again
        # A reply whose first piece comes well before the rest.
        r.literal("\x1b]11;rgb:pa")
        time.sleep(0.15)
        r.literal("pa/0000/0000\x07")
        unchanged(r, before, "a string in two pieces")
        # An 8-bit OSC as UTF-8 writes it (U+009D), ended by BEL.
        r.literal("\u009d0;pap\x07")
        unchanged(r, before, "an 8-bit OSC")
        # Alt+Shift+X held down: ten "ESC X" in one read are ten Alt+X, the first of which ends
        # the register at once (nothing changed).
        r.literal("\x1bX" * 10)
        check(r.exit_status() == 0, "a held Alt+Shift+X did not quit")


@scenario
def eight_bit_introducers_start_strings_in_utf8_and_latin9():
    folder = tempfile.mkdtemp(prefix="talvor-c1-")
    path = os.path.join(folder, "talvor.dat")
    up, alt_x = b"\x1b[A", b"\x1bx"
    for lang in ("C.UTF-8", "fr_FR.ISO-8859-15"):
        for introducer in (b"\x90", b"\x98", b"\x9d", b"\x9e", b"\x9f"):
            with open(path, "wb") as f:
                f.write(account(OPS))
            # Up on Loyer, the string, Alt+X: a "p" of the string typed would point Loyer, and
            # Alt+X would then open the quit box instead of ending.
            typed = up + introducer + b"0;pap\x07" + alt_x
            env = dict(BASE, TERM="xterm-256color", LANG=lang)
            status, out = run_in_pty([TALVOR], env=env, typed=typed, until=b"\x1b[?2026l", cwd=folder)
            check(status == 0, "%s %r: status %s" % (lang, introducer, status))
            check(open(path, "rb").read() == account(OPS), "%s %r: the account changed" % (lang, introducer))


@scenario
def a_plain_paste_leaves_the_register_answering():
    with Register() as r:
        start_on_loyer(r)
        # Loyer pointed by the first "p"; then 2,000 bytes that are each refused on a pointed
        # date ("+"): one beep, the rest dropped, and Alt+X answered at once.
        r.tmux("set-buffer", "p" + "+" * 1999)
        r.tmux("paste-buffer", "-t", "main")
        time.sleep(0.3)
        start = time.time()
        r.keys("M-x").wait_for("QUITTER", timeout=3.0)
        waited = time.time() - start
        check(waited < 1.5, "Alt+X answered after %.1f s" % waited)
        check(row_text(r.cells(), 4).startswith(" 05/03/2001 ╪ x") or " x " in row_text(r.cells(), 4),
              "Loyer not pointed: %s" % row_text(r.cells(), 4))
        r.keys("n")
        check(r.exit_status() == 0, "exit status")


@scenario
def keys_typed_after_a_refused_key_are_kept():
    # D is refused on Loyer (Salaire before it is not pointed): its beep. A P typed 30 ms
    # later, as a person types, points Loyer; one that came with the D, or in a burst of
    # bytes right after it, is no typing, and is dropped.
    with Register() as r:
        start_on_loyer(r)
        r.tmux("send-keys", "-t", "main", "d")
        time.sleep(0.03)
        r.tmux("send-keys", "-t", "main", "P")
        r.settle()
        check(" x " in row_text(r.cells(), 4), "P after a refused D: %s" % row_text(r.cells(), 4))
        before = r.keys("a").settle().cells()  # unpointed again
        r.literal("dP")  # one read
        unchanged(r, before, "P in the read of a refused D")
        r.tmux("set-buffer", "d" + "P" * 3000)  # a paste the terminal does not mark
        r.tmux("paste-buffer", "-t", "main")
        unchanged(r, before, "P in a burst after a refused D")
        # A held key's repeats are dropped with it: one beep, and the next key is answered.
        r.literal("d")
        for _ in range(10):
            time.sleep(0.03)
            r.tmux("send-keys", "-t", "main", "d")
        time.sleep(0.3)
        r.keys("P").settle()
        check(" x " in row_text(r.cells(), 4), "P after a held D: %s" % row_text(r.cells(), 4))
        # A paste long after the refused key is the user's next action, kept whole: its P
        # points Loyer (the D after it is refused on the pointed operation).
        r.keys("a").settle()
        r.literal("d")
        time.sleep(0.5)
        r.tmux("set-buffer", "P" + "d" * 30)
        r.tmux("paste-buffer", "-t", "main")
        r.settle()
        check(" x " in row_text(r.cells(), 4), "a paste after a refused D: %s" % row_text(r.cells(), 4))
        r.keys("M-x").wait_for("QUITTER")
        r.keys("n")
        check(r.exit_status() == 0, "exit status")


# ---- Signals ------------------------------------------------------------------------------------

def terminal_is_normal(r):
    r.literal("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e -icanon -e -echo | sort | tr '\\n' ' '; echo")
    r.keys("Enter")
    for _ in range(40):
        if any(row.strip() == "echo icanon" for row in r.text()):
            return True
        time.sleep(0.1)
    return False


@scenario
def every_signal_that_ends_the_process_keeps_the_changes():
    signals = [signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
               signal.SIGXCPU, signal.SIGPWR, signal.SIGRTMIN + 3, signal.SIGINT]
    for sig in signals:
        with Register() as r:
            path = os.path.join(r.folder, "talvor.dat")
            with open(path, "wb") as f:
                f.write(account(OPS))
            r.shell()
            time.sleep(0.3)
            r.literal("'%s'" % TALVOR).keys("Enter").wait_for("Solde talvor")
            r.keys("Up", "p").settle()
            pid = r.pid()
            os.kill(pid, sig)
            for _ in range(100):  # until it has ended, however busy the machine
                if not os.path.exists("/proc/%d" % pid):
                    break
                time.sleep(0.05)
            time.sleep(0.2)
            name = signal.Signals(sig).name if sig in signal.Signals._value2member_map_ else str(sig)
            check(open(path, "rb").read() == account(OPS), "%s: talvor.dat changed" % name)
            saved = read_operations(open(path + ".save", "rb").read())
            check(saved[1][3] == 1, "%s: the change was not kept: %s" % (name, saved))
            check(terminal_is_normal(r), "%s: terminal:\n%s" % (name, "\n".join(r.text())))


# ---- Terminals that cannot show the register ----------------------------------------------------

BASE = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/nonexistent"}


@scenario
def terminal_types_without_cursor_addressing_are_refused_before_any_byte():
    folder = tempfile.mkdtemp(prefix="talvor-terminfo-")
    # A terminal type of our own whose entry has no cursor addressing, and one that has it.
    with open(os.path.join(folder, "types.src"), "w") as f:
        f.write("printer-like|a terminal without cursor addressing,\n\tcols#80, lines#25, bel=^G,\n"
                "addressable|a terminal with it,\n\tcols#80, lines#25, bel=^G, cup=\\E[%i%p1%d;%p2%dH,\n")
    subprocess.run(["tic", "-x", "-o", folder, os.path.join(folder, "types.src")], check=True,
                   capture_output=True)
    cases = [("unset", None), ("empty", ""), ("dumb", "dumb"), ("no cup", "printer-like")]
    for name, term in cases:
        env = dict(BASE, TERMINFO=folder)
        if term is not None:
            env["TERM"] = term
        status, out = run_in_pty([TALVOR], env=env, cwd=folder)
        check(status == 1, "%s: status %s" % (name, status))
        check(b"\x1b" not in out, "%s: escapes reached the terminal: %r" % (name, out))
        check(out.startswith(b"talvor: ") and out.count(b"\n") == 1, "%s: message %r" % (name, out))
    # A type with cursor addressing, and one the database does not know, show the register; the
    # unknown one is said to be taken as ANSI first, before any escape.
    for term in ("addressable", "no-such-terminal"):
        status, out = run_in_pty([TALVOR], env=dict(BASE, TERMINFO=folder, TERM=term),
                                 typed=b"x\x1bx", until=b"continuer", cwd=folder)
        check(status == 0 and b"\x1b[?2026l" in out and b"saisie rapide" in out,
              "%s: %s %r" % (term, status, out[-200:]))
        warning = "le type de terminal « no-such-terminal » n'a pas d'entrée terminfo".encode()
        if term == "no-such-terminal":
            check(warning in out and out.index(warning) < out.index(b"\x1b"), "%s: no warning first: %r" % (term, out[:200]))
        else:
            check(b"terminfo" not in out, "%s: a warning: %r" % (term, out[:200]))


@scenario
def refusals_are_written_with_their_accents_or_folded():
    folder = tempfile.mkdtemp(prefix="talvor-refusal-")
    cases = [
        ((), {"LANG": "C.UTF-8"}, "le type du terminal est inconnu (TERM n'est pas défini)".encode()),
        (("-e",), {"LANG": "C.UTF-8"}, b"le type du terminal est inconnu (TERM n'est pas defini)"),
        ((), {"LANG": "C"}, b"le type du terminal est inconnu (TERM n'est pas defini)"),
        ((), {"LANG": "fr_FR.ISO-8859-1"}, b"(TERM n'est pas d\xe9fini)"),
        ((), {"LANG": "C.UTF-8", "TERM": "dumb"}, "le terminal « dumb » ne sait pas placer le curseur".encode()),
        ((), {"LANG": "C", "TERM": "dumb"}, b"le terminal < dumb > ne sait pas placer le curseur"),
    ]
    for args, env, want in cases:
        status, out = run_in_pty([TALVOR] + list(args), env=dict(BASE, **env), cwd=folder)
        check(status == 1 and want in out, "%s %s: %s %r" % (args, env, status, out))


@scenario
def latin9_terminal_gets_latin9_text():
    folder = tempfile.mkdtemp(prefix="talvor-latin9-")
    with open(os.path.join(folder, "talvor.dat"), "wb") as f:
        f.write(account([operation("02/03/2001", "Réglé à Noël", -12.5)]))
    env = dict(BASE, TERM="xterm-256color", LANG="fr_FR.ISO-8859-15")
    status, out = run_in_pty([TALVOR], env=env, typed=b"\x1bx", until=b"\x1b[?2026l", cwd=folder)
    check(status == 0, "status %s" % status)
    check(b"R\xe9gl\xe9 \xe0 No\xebl" in out, "the label is not in Latin-9: %r" % out[:400])
    check(b"Solde r\xe9el" in out, "the balance line is not in Latin-9")
    check(b"\xe2\x94" not in out and b"\xc3" not in out, "UTF-8 was sent")
    check(b"|" in out, "the separators are not folded to |")
    status, out = run_in_pty([TALVOR], env=dict(env, LANG="ja_JP.EUC-JP"), cwd=folder)
    check(status == 1 and b"EUC-JP" in out and b"\x1b" not in out, "EUC-JP: %s %r" % (status, out))


@scenario
def latin9_keyboard_types_its_letters_into_a_label():
    folder = tempfile.mkdtemp(prefix="talvor-latin9-")
    path = os.path.join(folder, "talvor.dat")
    with open(path, "wb") as f:
        f.write(account([operation("02/03/2001", "Loyer", -12.5)]))
    env = dict(BASE, TERM="xterm-256color", LANG="fr_FR.ISO-8859-15")
    # The label of the entry line: Prélèvement Œuvre € in Latin-9, then F2 and Alt+X.
    typed = b"\x1b[C\rPr\xe9l\xe8vement \xbcuvre \xa4\r\x1bOQ\x1bx"
    status, out = run_in_pty([TALVOR], env=env, typed=typed, until=b"\x1b[?2026l", cwd=folder)
    check(status == 0, "status %s" % status)
    label = read_operations(open(path, "rb").read())[1][1]
    check(label == "Prélèvement OEuvre E", "saved label %r" % label)


run_scenarios()
