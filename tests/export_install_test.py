"""The install rules: the three programs in bin/, a man page for each in share/man/man1/ and its
French translation in share/man/fr/man1/, the companion file's format in share/man/man5/ and
share/man/fr/man5/; pages that groff and man format without a warning in a UTF-8 locale, and
that name each other."""

import os
import re
import subprocess
import sys
import tempfile

CMAKE, BUILD = sys.argv[1], sys.argv[2]
PROGRAMS = ("talvor", "talvor-export", "talvor-import")
SECTIONS = {
    "man1": ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "SEE ALSO"),
    "fr/man1": ("NOM", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FICHIERS", '"VOIR AUSSI"'),
    "man5": ("NAME", "DESCRIPTION", "FORMAT", "SECTIONS", "FILES", "SEE ALSO"),
    "fr/man5": ("NOM", "DESCRIPTION", "FORMAT", "SECTIONS", "FICHIERS", '"VOIR AUSSI"'),
}
# The pages of each folder: the programs', and the companion file's format.
PAGES = {"man1": [(p, "1") for p in PROGRAMS], "man5": [("talvor-annexe", "5")]}
UTF8 = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
NO_BREAK_SPACE = "\u00a0"

prefix = tempfile.mkdtemp(prefix="talvor-install-")
out = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
assert out.returncode == 0, out.stderr

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


for program in PROGRAMS:
    binary = os.path.join(prefix, "bin", program)
    check(os.path.isfile(binary) and os.access(binary, os.X_OK), binary)

listed = {}  # program: (page, files listed) of each language
for folder, sections in SECTIONS.items():
    for program, number in PAGES[folder.split("/")[-1]]:
        page = os.path.join(prefix, "share", "man", folder, program + "." + number)
        if not os.path.isfile(page):
            check(False, "%s: not installed" % page)
            continue
        # groff as man runs it (-k: the input's encoding), and man itself, warnings as errors.
        for command in (["groff", "-k", "-ww", "-man", "-Tutf8", page],
                        ["man", "--warnings=w", "-l", page]):
            out = subprocess.run(command, capture_output=True, text=True, env=UTF8)
            check(out.returncode == 0 and out.stderr == "", "%s: %s" % (" ".join(command), out.stderr))
        shown = out.stdout
        source = open(page, encoding="utf-8").read()
        for section in sections:
            check(".SH " + section + "\n" in source, "%s: no %s" % (page, section))
        # Every page names the others in its last section.
        see_also = source.split(".SH " + sections[-1] + "\n", 1)[-1]
        for other, other_number in PAGES["man1"] + PAGES["man5"]:
            if other != program:
                check(".BR %s (%s)" % (other.replace("-", "\\-"), other_number) in see_also,
                      "%s: %s missing from %s" % (page, other, sections[-1]))
        # The files the page lists, each once, as many in the French page as in the English one.
        files = source.split(".SH " + sections[4] + "\n", 1)[-1].split("\n.SH ", 1)[0].split("\n")
        tags = [files[i + 1] for i, line in enumerate(files[:-1]) if line == ".TP"]
        check(len(tags) == len(set(tags)), "%s: a file listed twice in %s: %s" % (
            page, sections[4], sorted(t for t in tags if tags.count(t) > 1)))
        listed.setdefault(program, []).append((page, len(tags)))
        if folder.startswith("fr/"):
            # Read in its own encoding: accents come out whole, never as "Ã©".
            check("é" in shown and "Ã" not in shown, "%s: accents read wrongly" % page)
            # French spacing: no line may begin with ":" or ";", nor split "« mot »".
            for number, line in enumerate(source.split("\n"), 1):
                if line.startswith('.\\"') or line.startswith(".TH"):
                    continue
                check(not re.search(r" [:;?!](\s|$)|« | »", line),
                      "%s:%d: a plain space where a no-break space belongs" % (page, number))

for program, pages in listed.items():
    check(len({count for _, count in pages}) == 1, "%s: the pages list other files: %s" % (program, pages))

for program in PROGRAMS[1:]:
    out = subprocess.run([os.path.join(prefix, "bin", program), "--version"], capture_output=True)
    check(out.returncode == 0, "%s --version: %s" % (program, out))

for failure in failures:
    print("FAIL:", failure)
print("%d failed" % len(failures) if failures else "1 passed, 0 failed")
sys.exit(1 if failures else 0)
