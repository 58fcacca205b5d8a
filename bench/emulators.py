#!/usr/bin/env python3
"""The register's frames timed in real terminal emulators under Xvfb, in several encodings.

usage: emulators.py BUILD_DIR [--encoding NAME=REVISION]... [--emulators xterm,urxvt,...]
                    [--cases OneRowMove,...] [--rounds N] [--warmup N] [--mode MODE]
                    [--results FILE]

BUILD_DIR is built with -DTALVOR_BENCH=ON. talvor_bench --dump-screens gives the screens of the
benchmark's scripts (every key of each, so that a script's frames can be played in a loop);
each encoding turns them into bytes: "tree" is the presenter of this source tree
(talvor_frame_encoder), and each --encoding NAME=REVISION the presenter of a git revision,
built here against bench/frame_encoder.cpp (default: before=9ad5486^, the presenter before it
moved down rows with line feeds, and main=56e8ab5, the last one that did always). Every
encoding must leave the same screens as the others, on the model terminal of byte_floor.py.
This tree's presenter is encoded twice: "feeds", with line feeds and CR where they are
shortest, and "csi", without (cursor moves by CSI sequences alone); talvor takes the first only
in the emulators whose TERM says they draw line feeds cheaply (marked *).

In each emulator, bench/frame_timer.c plays every case's frames, the encodings taking turns
round by round, and times each frame from its write to the emulator's answer to a cursor
position report written right after it (the emulator has parsed and applied the frame), and
the CPU time that the emulator and the X server spend on it (until a pause after the answer,
so that drawing left for later counts). The emulators get the color mode talvor would choose
there from TERM and COLORTERM, unless --mode says one for all. Missing emulators and Xvfb are
installed with apt-get (as root).

The report gives, for each case, the median over the rounds of a cycle's time (every frame of
the script, e.g. PgDn and PgUp) and of its measured keys alone, per encoding, and each
encoding's ratio to the first one named (by default "before"); bytes per cycle likewise, and
the round trip of a frame of no bytes, the floor of the latency.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import byte_floor as bf  # noqa: E402

DEFAULT_ENCODINGS = ["before=9ad5486^", "main=56e8ab5"]
DEFAULT_CASES = ["OneRowMove", "OneRowScroll", "PageDown", "DateResort", "SearchOpen",
                 "FullRepaint"]
# The emulators: the Debian package, the command before the program to run, the color mode
# talvor takes from the TERM and COLORTERM the emulator sets and its spelling there (line feeds
# only for the types lineFeedsCheapFor in src/platform/presenter.cpp names: mlterm's default TERM
# is xterm's), and the pause after each frame (kitty draws on a timer of its own: 10 ms after
# input by default).
EMULATORS = {
    "xterm": ("xterm", ["xterm", "-geometry", "80x25", "-e"], "16", "csi", 3000),
    "urxvt": ("rxvt-unicode", ["urxvt", "-geometry", "80x25", "-e"], "256", "feeds", 3000),
    "st": ("stterm", ["stterm", "-g", "80x25", "-e"], "256", "feeds", 3000),
    "mlterm": ("mlterm", ["mlterm", "-g", "80x25", "-e"], "16", "csi", 3000),
    "kitty": ("kitty", ["kitty", "--config", "NONE", "-o", "initial_window_width=80c",
                        "-o", "initial_window_height=25c", "-o", "remember_window_size=no"],
              "truecolor", "feeds", 20000),
}
PACKAGES = ["xvfb", "xfonts-base", "git", "g++"]


def ensure_packages(names):
    script = '. "%s/tools/ensure-packages.sh" && ensure_packages "$@"' % ROOT
    subprocess.run(["bash", "-c", script, "ensure"] + names, check=True)


# ---- The encodings ----------------------------------------------------------------------------

def revision_encoder(build, revision):
    """frame_encoder built against the presenter of a git revision (cached by commit), or of a
    folder that holds a src/platform (a presenter being tried)."""
    source = os.path.join(HERE, "frame_encoder.cpp")
    if os.path.isdir(os.path.join(revision, "src", "platform")):
        folder = os.path.join(build, "emulator-presenters", "folder-" + hashlib.sha1(
            os.path.abspath(revision).encode()).hexdigest()[:12])
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(os.path.join(revision, "src", "platform"),
                        os.path.join(folder, "src", "platform"))
        stamp = None
    else:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", revision + "^{commit}"],
                                check=True, capture_output=True, text=True).stdout.strip()
        folder = os.path.join(build, "emulator-presenters", commit)
        stamp = hashlib.sha1(open(source, "rb").read()).hexdigest()
        encoder = os.path.join(folder, "frame_encoder")
        if os.path.exists(encoder) and open(encoder + ".stamp").read() == stamp:
            return encoder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        archive = subprocess.run(["git", "-C", ROOT, "archive", commit, "src/platform"],
                                 check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", folder], input=archive, check=True)
    encoder = os.path.join(folder, "frame_encoder")
    platform = os.path.join(folder, "src", "platform")
    subprocess.run(["c++", "-std=c++20", "-O2", "-I", os.path.join(folder, "src"), source,
                    os.path.join(platform, "presenter.cpp"),
                    os.path.join(platform, "terminal_type.cpp"), "-o", encoder], check=True)
    if stamp:
        with open(encoder + ".stamp", "w") as f:
            f.write(stamp)
    return encoder


def read_streams(text):
    """{(case, mode): {"setup": bytes, "frames": [(key, timed, column, row, bytes)]}}."""
    cases, current = {}, None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "case":
            current = cases.setdefault((words[1], words[2]), {"frames": []})
        elif words[0] == "setup":
            current["setup"] = b"" if words[1] == "-" else bytes.fromhex(words[1])
        elif words[0] == "frame":
            data = b"" if words[5] == "-" else bytes.fromhex(words[5])
            current["frames"].append((words[1], words[2] == "1", int(words[3]), int(words[4]),
                                      data))
    return cases


def model_after(data):
    """The model terminal after the bytes, from an unknown screen."""
    t = bf.Terminal(None, None, (None, None))
    t.feed(data)
    return t


def pen_bytes(pen):
    fg, bg = pen
    parts = ["0"] + [p for p in (fg, bg) if p]
    return ("\x1b[" + ";".join(parts) + "m").encode()


def check_encodings(encodings, case):
    """Every encoding leaves the same screen and cursor after its setup and after its cycle;
    returns the bytes that set each encoding's pen as its cycle expects it."""
    enters, reference = {}, None
    for name, streams in encodings.items():
        c = streams[case]
        cycle = b"".join(f[4] for f in c["frames"])
        try:
            after_setup = model_after(c["setup"])
            after_cycle = model_after(c["setup"] + cycle)
        except bf.Unsupported as e:
            sys.exit("%s %s: the model terminal does not know %s" % (name, case, e))
        state = (after_setup.cells, after_setup.column, after_setup.row)
        if (after_cycle.cells, after_cycle.column, after_cycle.row) != state:
            sys.exit("%s %s: the cycle does not bring the terminal back" % (name, case))
        if after_cycle.pen != after_setup.pen:
            sys.exit("%s %s: the cycle does not bring the colors back" % (name, case))
        if reference is None:
            reference = (name, state)
        elif state != reference[1]:
            sys.exit("%s %s: another screen than %s's" % (name, case, reference[0]))
        enters[name] = pen_bytes(after_setup.pen)
    return enters


# ---- In the emulators -------------------------------------------------------------------------

def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1600x1200x24", "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        display += chunk
    os.close(read_end)
    return server, ":" + display.decode().strip()


def write_streams(path, cases, encodings, mode):
    """The groups for frame_timer; each has an encoding "nothing" too, a frame of no bytes (the
    round trip of the report alone, beside the others)."""
    with open(path, "w") as f:
        for case in cases:
            key = (case, mode)
            first = next(iter(encodings.values()))[key]
            enters = check_encodings(encodings, key)
            f.write("group %s\nsetup %s\n" % (case, first["setup"].hex() or "-"))
            for name, streams in encodings.items():
                f.write("encoding %s\nenter %s\n" % (name, enters[name].hex()))
                for k, timed, column, row, data in streams[key]["frames"]:
                    f.write("frame %s %d %d %d %s\n" % (k, timed, column, row, data.hex() or "-"))
            _, _, column, row, _ = first["frames"][-1]
            f.write("encoding nothing\nenter -\nframe - 1 %d %d -\n" % (column, row))


def run_emulator(name, build, display, server, streams, rounds, warmup, timeout):
    _, command, _, _, pause = EMULATORS[name]
    results = streams + ".results"
    if os.path.exists(results):
        os.unlink(results)
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               LIBGL_ALWAYS_SOFTWARE="1")
    timer = [os.path.join(build, "frame_timer"), streams, results, str(rounds), str(warmup),
             str(pause), str(server.pid)]
    started = time.time()
    try:
        subprocess.run(command + timer, env=env, timeout=timeout, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        print("%s: no answer within %d s" % (name, timeout), file=sys.stderr)
        return None
    if not os.path.exists(results):
        print("%s: the timer wrote no results" % name, file=sys.stderr)
        return None
    with open(results) as f:
        header = f.readline().split()
        rows = [line.split() for line in f]
    if len(header) < 7 or not rows:
        print("%s: the timer stopped early" % name, file=sys.stderr)
        return None
    return {"header": header, "rows": rows, "seconds": time.time() - started}


# ---- Report -----------------------------------------------------------------------------------

def summarize(run, encodings, cases):
    """{(case, encoding): (cycle latency, measured latency, cycle CPU)} medians over rounds, in
    microseconds, and the count of frames whose cursor report was not where expected."""
    per_round = {}
    wrong_cursor = 0
    for group, encoding, round_, frame, latency, cpu, xcpu, ok in run["rows"]:
        key = (group, encoding, int(round_))
        entry = per_round.setdefault(key, [0, 0, 0])
        frame = int(frame)
        entry[0] += int(latency)
        entry[2] += int(cpu) + int(xcpu)
        if encoding == "nothing" or encodings[encoding][cases[group]]["frames"][frame][1]:
            entry[1] += int(latency)
        wrong_cursor += ok != "1"
    out = {}
    for (group, encoding, _), entry in per_round.items():
        out.setdefault((group, encoding), []).append(entry)
    medians = {k: tuple(statistics.median(e[i] for e in v) / 1000 for i in range(3))
               for k, v in out.items()}
    return medians, wrong_cursor


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--encoding", action="append", default=None,
                        help="NAME=REVISION, a presenter of another revision (repeatable)")
    parser.add_argument("--emulators", default=",".join(EMULATORS))
    parser.add_argument("--cases", default=",".join(DEFAULT_CASES))
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--warmup", type=int, default=5)
    parser.add_argument("--mode", choices=["truecolor", "256", "16"])
    parser.add_argument("--timeout", type=int, default=1800, help="seconds per emulator")
    parser.add_argument("--results", help="also write every measured frame to this folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    emulators = [e for e in args.emulators.split(",") if e]
    unknown = [e for e in emulators if e not in EMULATORS]
    if unknown:
        parser.error("unknown emulators: " + ", ".join(unknown))
    cases = [c for c in args.cases.split(",") if c]

    ensure_packages(PACKAGES + [EMULATORS[e][0] for e in emulators])
    folder = tempfile.mkdtemp(prefix="talvor-emulators-")
    try:
        screens = os.path.join(folder, "screens.txt")
        subprocess.run([os.path.join(build, "talvor_bench"), "--dump-screens=" + screens],
                       check=True)
        encoders = {}
        for choice in args.encoding or DEFAULT_ENCODINGS:
            name, _, revision = choice.partition("=")
            encoders[name] = revision_encoder(build, revision)
        tree = os.path.join(build, "talvor_frame_encoder")
        encoders = {name: [encoder] for name, encoder in encoders.items()}
        encoders["feeds"] = [tree]
        encoders["csi"] = [tree, "--no-line-feeds"]
        encodings = {}
        with open(screens) as f:
            dump = f.read()
        for name, encoder in encoders.items():
            out = subprocess.run(encoder, input=dump, capture_output=True, text=True,
                                 check=True).stdout
            encodings[name] = read_streams(out)
        names = list(encodings)

        server, display = start_xvfb()
        try:
            runs = {}
            for emulator in emulators:
                mode = args.mode or EMULATORS[emulator][2]
                streams = os.path.join(folder, emulator + ".streams")
                write_streams(streams, cases, encodings, mode)
                print("%s (%s colors): %d rounds ..." % (emulator, mode, args.rounds),
                      file=sys.stderr, flush=True)
                run = run_emulator(emulator, build, display, server, streams, args.rounds,
                                   args.warmup, args.timeout)
                if run:
                    runs[emulator] = (mode, run)
                    if args.results:
                        os.makedirs(args.results, exist_ok=True)
                        shutil.copy(streams + ".results",
                                    os.path.join(args.results, emulator + ".txt"))
        finally:
            server.terminate()
            server.wait()
        report(runs, encodings, names, cases)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def report(runs, encodings, names, cases):
    base = names[0]
    print("Medians of the rounds; x: ratio to %s. cycle: every frame of the script; keys: its "
          "measured keys; cpu: the emulator's and the X server's CPU for the cycle; *: the "
          "spelling talvor uses there; nothing: a frame of no bytes, once." % base)
    for emulator, (mode, run) in runs.items():
        chosen = EMULATORS[emulator][3]
        header = run["header"]
        print("\n%s (%s, %sx%s, TERM=%s COLORTERM=%s; %s colors), %.0f s" % (
            emulator, header[2], header[3], header[4], header[5], header[6], mode,
            run["seconds"]))
        wanted = {c: (c, mode) for c in cases}
        medians, wrong = summarize(run, encodings, wanted)
        if wrong:
            print("  %d frames left the cursor elsewhere than the register's" % wrong)
        print("  %-14s %-7s %9s %10s %10s %8s %8s %8s %9s" % (
            "case", "enc", "cycle us", "keys us", "cpu us", "cycle x", "keys x", "cpu x",
            "bytes x"))
        for case in cases:
            reference = medians.get((case, base))
            ref_bytes = sum(len(f[4]) for f in encodings[base][(case, mode)]["frames"])
            for name in names + ["nothing"]:
                m = medians.get((case, name))
                if not m or not reference:
                    continue
                if name == "nothing":
                    print("  %-14s %-7s %9.0f %10s %10.0f" % (case, name, m[0], "", m[2]))
                    continue
                size = sum(len(f[4]) for f in encodings[name][(case, mode)]["frames"])
                label = name + ("*" if name == chosen else "")
                print("  %-14s %-7s %9.0f %10.0f %10.0f %8.2f %8.2f %8.2f %9.3f" % (
                    case, label, m[0], m[1], m[2], m[0] / reference[0], m[1] / reference[1],
                    m[2] / reference[2] if reference[2] else float("nan"), size / ref_bytes))


if __name__ == "__main__":
    main()
