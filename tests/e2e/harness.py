"""The real talvor in tmux: start it at 80 x 25 in a folder of its own, type keys, read the
screen back as text and as cells with their colors."""

import atexit
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TALVOR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/talvor"

# The VGA palette, as the program sends it in 24-bit color.
VGA = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
       "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]
# libfaketime, preloaded directly: the faketime wrapper leaves shared-memory entries behind when
# tmux kills it, and a later test whose process id matches one fails to start.
FAKETIME_LIBRARY = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]


# ---- libfaketime's shared memory ----------------------------------------------------------------
#
# Each process that loads libfaketime without FAKETIME_SHARED makes a semaphore and a segment named
# after its process id in /dev/shm, and removes them only at a normal exit: a program killed, or
# ended by a signal, leaves them behind, and once process ids wrap a later program whose id
# matches one cannot start. So the harness makes the pair of each register itself, by a short
# process of its own under libfaketime (which names them after its id, and execs a program that
# leaves them), hands them to the program through FAKETIME_SHARED, and removes them when the
# register stops and, for any left, when the test file ends; never any other process's.

SHM = "/dev/shm"
_segments = set()  # the files in /dev/shm made by this process's registers and not yet removed


def segment_files(pid):
    """The files of libfaketime's semaphore and segment named after a process id."""
    return (os.path.join(SHM, "sem.faketime_sem_%d" % pid), os.path.join(SHM, "faketime_shm_%d" % pid))


def new_faketime_segments(date):
    """A pair made for one register: FAKETIME_SHARED's value and the pair's files. A pair left
    at a process id by someone else's run makes the maker fail: it is left alone and another
    made."""
    env = {k: v for k, v in os.environ.items() if k != "FAKETIME_SHARED"}
    env.update(LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME="@" + date)
    for _ in range(50):
        made = subprocess.run(["sh", "-c", 'printf "%s %s" "$$" "$FAKETIME_SHARED"; exec true'],
                              env=env, capture_output=True, text=True)
        words = made.stdout.split()
        pid = int(words[0])
        files = segment_files(pid)
        shared = " ".join(words[1:])
        if made.returncode == 0 and shared == "/faketime_sem_%d /faketime_shm_%d" % (pid, pid):
            for f in files:
                os.chmod(f, 0o666)  # a program run as another user opens them too
            _segments.update(files)
            return shared, files
        if made.returncode != 0 and os.path.exists(files[0]):
            # The semaphore is the maker's (made exclusively); the segment someone else's.
            os.unlink(files[0])
    raise AssertionError("libfaketime made no shared memory in 50 tries")


def remove_segments(files):
    for f in files:
        try:
            os.unlink(f)
        except FileNotFoundError:
            pass
        _segments.discard(f)


def segments_left():
    """The files this process made that are still in /dev/shm."""
    return sorted(f for f in _segments if os.path.exists(f))


atexit.register(lambda: remove_segments(list(_segments)))

PC_COLOUR = {tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)): n for n, h in enumerate(VGA)}


class Register:
    """One talvor in its own tmux server, in its own folder."""

    started = 0  # registers made by this test file, for unique server names

    def __init__(self, folder=None, date="2024-12-21 12:00:00", args=(), env=None, cwd=None,
                 wrapper=(), program=None, size=(80, 25)):
        self.folder = folder or tempfile.mkdtemp(prefix="talvor-e2e-")
        # The program's working folder (default: the test's folder, which also holds the exit
        # status), words put before it on its command line (prlimit, setpriv ...), and the
        # program itself when not the one under test's usual place (a copy elsewhere).
        self.cwd = cwd or self.folder
        self.wrapper = list(wrapper)
        self.program = program or TALVOR
        self.size = size  # the pane's columns and rows at start
        self.new_server()
        self.date = date
        self.args = list(args)
        self.env = env or {}
        self.exit_file = os.path.join(self.folder, ".exit-status")
        self.segments = ()  # libfaketime's shared memory of the running program

    def new_server(self):
        """A tmux server name of its own (a register started again after stop() gets a new one,
        the old server may still be on its way out)."""
        Register.started += 1
        self.socket = "talvor-e2e-%d-%d-%d" % (os.getpid(), int(time.time() * 1000) % 100000,
                                               Register.started)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=check, capture_output=True, text=True)

    def start(self):
        # libfaketime is preloaded into the program alone, after any wrapper (it keeps shared
        # memory of its own, which a wrapper running as another user could not reach); a
        # sanitizer build must accept not coming first.
        asan = "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")
        # The user's state folder (copies that fit nowhere beside the account) in the test's
        # folder, not the real one.
        variables = {"TERM": "xterm-256color", "COLORTERM": "truecolor", "LANG": "C.UTF-8",
                     "ASAN_OPTIONS": asan, "XDG_STATE_HOME": os.path.join(self.folder, ".state"),
                     **self.env}
        env = " ".join("%s='%s'" % kv for kv in variables.items())
        wrapper = "".join("'%s' " % w for w in self.wrapper)
        faketime = ""
        if self.date and FAKETIME_LIBRARY:
            remove_segments(self.segments)
            shared, self.segments = new_faketime_segments(self.date)
            faketime = "env LD_PRELOAD='%s' FAKETIME='@%s' FAKETIME_SHARED='%s' " % (
                FAKETIME_LIBRARY, self.date, shared)
        command = "cd '%s' && env %s %s%s'%s' %s; echo $? > '%s'; sleep 60" % (
            self.cwd, env, wrapper, faketime, self.program, " ".join("'%s'" % a for a in self.args),
            self.exit_file)
        self.tmux("new-session", "-d", "-s", "main", "-x", str(self.size[0]), "-y", str(self.size[1]),
                  command)
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("set-option", "-s", "escape-time", "0")
        return self

    def shell(self):
        """A plain shell in the pane, to run the program from and look at the terminal after."""
        self.tmux("new-session", "-d", "-s", "main", "-x", str(self.size[0]), "-y", str(self.size[1]),
                  "-c", self.folder,
                  "env -i PATH=/usr/bin:/bin TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 "
                  "PS1='$ ' bash --norc --noprofile")
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("set-option", "-s", "escape-time", "0")
        return self

    def keys(self, *keys, delay=0.05):
        for k in keys:
            self.tmux("send-keys", "-t", "main", k)
            time.sleep(delay)
        return self

    def literal(self, text):
        self.tmux("send-keys", "-t", "main", "-l", "--", text)  # "--": a text may start with "-"
        time.sleep(0.05)
        return self

    def resize(self, columns, rows):
        """The pane becomes columns x rows (the window with it), as a user drags a terminal."""
        self.tmux("resize-window", "-t", "main", "-x", str(columns), "-y", str(rows))
        self.size = (columns, rows)
        time.sleep(0.2)
        return self

    def text(self):
        """The pane's rows as text, at least 25 of at least 80 characters."""
        rows = self.tmux("capture-pane", "-p", "-t", "main").stdout.split("\n")
        height = max(25, self.size[1])
        rows = (rows + [""] * height)[:height]
        return [r.ljust(80) for r in rows]

    def wait_for(self, needle, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            if any(needle in r for r in self.text()):
                return self
            time.sleep(0.05)
        raise AssertionError("never saw %r; screen:\n%s" % (needle, "\n".join(self.text())))

    def settle(self, timeout=3.0):
        """Waits until the screen stops changing."""
        last, end = None, time.time() + timeout
        while time.time() < end:
            now = self.cells()
            if now == last:
                return self
            last = now
            time.sleep(0.1)
        return self

    def cursor(self):
        out = self.tmux("display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}").stdout
        x, y = out.split()
        return int(x) + 1, int(y) + 1

    def cells(self, columns=80, rows=None):
        """The pane's rows (25 unless it has another size) of 80 (character, fg, bg) with PC
        color numbers (None: the default); more columns when asked."""
        rows = rows or self.size[1]
        raw = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "main").stdout.split("\n")[:rows]
        screen = []
        fg = bg = None  # tmux carries attributes from one line to the next
        for line in raw:
            row = []
            for m in re.finditer(r"\x1b\[([0-9;:]*)m|([^\x1b])", line):
                if m.group(2) is not None:
                    row.append((m.group(2), fg, bg))
                    continue
                params = [p for p in m.group(1).split(";")] if m.group(1) else ["0"]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p in ("0", ""):
                        fg = bg = None
                    elif p in ("38", "48") and i + 4 < len(params) and params[i + 1] == "2":
                        rgb = tuple(int(x) for x in params[i + 2:i + 5])
                        color = PC_COLOUR.get(rgb, rgb)
                        if p == "38":
                            fg = color
                        else:
                            bg = color
                        i += 4
                    elif p == "39":
                        fg = None
                    elif p == "49":
                        bg = None
                    i += 1
            row += [(" ", fg, bg)] * (columns - len(row))
            screen.append(row[:columns])
        while len(screen) < rows:
            screen.append([(" ", None, None)] * columns)
        return screen

    def exit_status(self, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    content = f.read().strip()
                if content:
                    return int(content)
            time.sleep(0.05)
        raise AssertionError("talvor did not end")

    def pid(self):
        out = subprocess.run(["pgrep", "-f", "^%s" % re.escape(self.program)], capture_output=True,
                             text=True)
        pids = [int(p) for p in out.stdout.split()]
        # The program started by this server: its parent shell is the pane's.
        pane = int(self.tmux("display-message", "-p", "-t", "main", "#{pane_pid}").stdout)
        for p in pids:
            if pane in ancestors(p):
                return p
        raise AssertionError("talvor is not running")

    def stop(self):
        self.tmux("kill-server", check=False)
        remove_segments(self.segments)
        self.segments = ()
        self.new_server()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        if not exc[0]:
            shutil.rmtree(self.folder, ignore_errors=True)


def with_stand_in(r, name, script):
    """The register copied into the test's folder with a stand-in for one of the programs it runs
    (talvor-export, talvor-import) beside it: a shell script, which first writes its pid to the
    folder's "pid"."""
    bin_folder = os.path.join(r.folder, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    shutil.copy(os.path.realpath(TALVOR), os.path.join(bin_folder, "talvor"))
    with open(os.path.join(bin_folder, name), "w") as f:
        f.write("#!/bin/sh\necho $$ > '%s/pid'\n%s\n" % (r.folder, script))
    os.chmod(os.path.join(bin_folder, name), 0o755)
    r.program = os.path.join(bin_folder, "talvor")


def stand_in_pid(r, timeout=5):
    """The pid the stand-in wrote, once it started."""
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open(os.path.join(r.folder, "pid")) as f:
                return int(f.read())
        except (OSError, ValueError):
            time.sleep(0.05)
    raise AssertionError("the stand-in never started")


def gone(pid):
    """The process is no more (not even a zombie: the register reaps its children)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


def ancestors(pid):
    seen = []
    while pid > 1:
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            break
        seen.append(pid)
    return seen


def row_text(cells, row, first=1, last=80):
    return "".join(c[0] for c in cells[row - 1][first - 1:last])


def colors(cells, column, row):
    _, fg, bg = cells[row - 1][column - 1]
    return "%s/%s" % (fg, bg)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_rows(r, expected, first=1, last=80):
    """Waits for the screen to settle, then compares the given rows ({row: text of columns
    first..last}) with it."""
    cells = r.settle().cells()
    for row, want in sorted(expected.items()):
        got = row_text(cells, row, first, last)
        check(got == want, "row %d:\n got  %r\n want %r" % (row, got, want))
    return cells


def color_run(cells, row, first, last):
    """The set of colors ("fg/bg") of columns first..last of a row."""
    return {colors(cells, column, row) for column in range(first, last + 1)}


def same_screen(got, want):
    """Compares two cells() screens as they look (the foreground of a space does not show);
    raises on the first cell that differs."""
    def looks(cell):
        return (cell[0], cell[2]) if cell[0] == " " else cell
    for row in range(25):
        for column in range(80):
            if looks(got[row][column]) != looks(want[row][column]):
                raise AssertionError("row %d differs from column %d (char, fg, bg):\n got  %r %s\n want %r %s"
                                     % (row + 1, column + 1, row_text(got, row + 1), got[row][column:column + 3],
                                        row_text(want, row + 1), want[row][column:column + 3]))


# ---- Scenarios ----------------------------------------------------------------------------------

SCENARIOS = []


def scenario(function):
    """Marks a function as one scenario of the file; run_scenarios() runs them in order."""
    SCENARIOS.append(function)
    return function


def run_scenarios():
    """Runs every scenario, reports each, and ends with "N passed, N failed" (status 1 when one
    failed). TALVOR_E2E_ONLY names the scenarios to run, comma-separated."""
    import traceback
    only = {n for n in os.environ.get("TALVOR_E2E_ONLY", "").split(",") if n}
    passed = failed = 0
    for function in SCENARIOS:
        name = function.__name__
        if only and name not in only:
            continue
        started = time.time()
        try:
            function()
        except Exception:  # report it and go on with the next scenario
            failed += 1
            print("FAIL  %s (%.1f s)" % (name, time.time() - started))
            traceback.print_exc()
        else:
            passed += 1
            print("ok    %s (%.1f s)" % (name, time.time() - started))
        sys.stdout.flush()
    # libfaketime's shared memory goes with each register that stops; that of a register a
    # scenario left running goes now. Nothing of this run may stay in /dev/shm.
    remove_segments(segments_left())
    left = segments_left()
    if left:
        failed += 1
        print("FAIL  shared memory left in %s: %s" % (SHM, ", ".join(left)))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


# ---- Without tmux -------------------------------------------------------------------------------

def run_in_pty(args, env=None, typed=b"", until=None, timeout=15.0, cwd=None):
    """Runs the program in a pseudo-terminal of 80 x 25 of its own, types the bytes (after the
    output shows `until`, when given), and returns (status, every byte it wrote). The
    environment is exactly env (LANG and TERM included)."""
    import fcntl
    import pty
    import select
    import struct
    import termios
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        if cwd:
            os.chdir(cwd)
        os.execve(args[0], args, env or {})
    out = bytearray()
    sent = not typed
    end = time.time() + timeout
    status = None
    while time.time() < end:
        if not sent and (until is None or until in out):
            os.write(master, typed)
            sent = True
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            out += chunk
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = code
            break
    while True:  # what the program wrote before it ended
        ready, _, _ = select.select([master], [], [], 0.1)
        try:
            chunk = os.read(master, 65536) if ready else b""
        except OSError:
            chunk = b""
        if not chunk:
            break
        out += chunk
    if status is None:
        # The terminal may close a little before the program is done ending: give it until the
        # deadline, then stop it.
        try:
            done = 0
            while not done and time.time() < end:
                done, status = os.waitpid(pid, os.WNOHANG)
                if not done:
                    time.sleep(0.02)
            if not done:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                status = None
        except ChildProcessError:
            pass
    os.close(master)
    return (os.waitstatus_to_exitcode(status) if status is not None else None), bytes(out)
