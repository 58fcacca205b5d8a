"""./run on a clone: while it builds it says so and the build's progress shows, then the
register starts; with nothing to build it starts at once, without a word; a build that fails
shows why and starts nothing. Played on a small project of its own (the script, a stand-in for
the package check, three programs), so that it takes seconds."""

import os
import shutil
import subprocess
import sys
import tempfile

RUN = sys.argv[1]

PROGRAM = r'''
#include <stdio.h>
int main(int argc, char** argv) {
    printf("REGISTRE%s%s\n", argc > 1 ? " " : "", argc > 1 ? argv[1] : "");
    return 0;
}
'''

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


clone = tempfile.mkdtemp(prefix="talvor-run-")
try:
    shutil.copy(RUN, os.path.join(clone, "run"))
    os.mkdir(os.path.join(clone, "tools"))
    with open(os.path.join(clone, "tools", "ensure-packages.sh"), "w") as f:
        f.write("ensure_packages() { :; }\n")
    with open(os.path.join(clone, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.16)\nproject(stand_in C)\n"
                + "".join("add_executable(%s program.c)\n" % t
                          for t in ("talvor", "talvor-export", "talvor-import")))
    with open(os.path.join(clone, "program.c"), "w") as f:
        f.write(PROGRAM)

    def run(*args):
        out = subprocess.run([os.path.join(clone, "run")] + list(args), cwd=clone,
                             capture_output=True, text=True)
        return out.returncode, out.stdout + out.stderr

    # The first time: what it does, the build's steps, then the register.
    status, said = run("-e")
    lines = said.splitlines()
    check(status == 0, "first run: status %d:\n%s" % (status, said))
    check(lines and lines[0].startswith("talvor : configuration"), "first run begins:\n%s" % said)
    building = [n for n, l in enumerate(lines) if l.startswith("talvor : construction")]
    steps = [n for n, l in enumerate(lines) if l.startswith("[") and "Linking C executable talvor" in l]
    check(building and steps and building[0] < steps[0], "the build's progress not shown:\n%s" % said)
    check(lines and lines[-1] == "REGISTRE -e", "the register last, with its arguments:\n%s" % said)

    # Nothing to build: the register at once, nothing said before it.
    status, said = run()
    check(status == 0 and said == "REGISTRE\n", "second run:\n%s" % said)

    # A source changed: built again, said again.
    with open(os.path.join(clone, "program.c"), "a") as f:
        f.write("/* changed */\n")
    status, said = run()
    check(status == 0 and "talvor : construction" in said and said.endswith("REGISTRE\n"),
          "after a change:\n%s" % said)

    # A build that fails: the compiler's reason, no register.
    with open(os.path.join(clone, "program.c"), "a") as f:
        f.write("this is not C\n")
    status, said = run()
    check(status != 0 and "error" in said and "REGISTRE" not in said, "a failed build:\n%s" % said)
finally:
    shutil.rmtree(clone, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
print("%d failed" % len(failures) if failures else "1 passed, 0 failed")
sys.exit(1 if failures else 0)
