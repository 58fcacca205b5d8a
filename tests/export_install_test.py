"""The install rules: the three programs in bin/ and a man page for each in share/man/man1/, pages
that groff formats without a warning."""

import os
import subprocess
import sys
import tempfile

CMAKE, BUILD = sys.argv[1], sys.argv[2]
prefix = tempfile.mkdtemp(prefix="talvor-install-")
out = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
assert out.returncode == 0, out.stderr

for program in ("talvor", "talvor-export", "talvor-import"):
    binary = os.path.join(prefix, "bin", program)
    assert os.path.isfile(binary) and os.access(binary, os.X_OK), binary
    page = os.path.join(prefix, "share", "man", "man1", program + ".1")
    assert os.path.isfile(page), page
    out = subprocess.run(["groff", "-ww", "-man", "-Tutf8", page], capture_output=True, text=True)
    assert out.returncode == 0 and out.stderr == "", out.stderr
    source = open(page, encoding="utf-8").read()
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "SEE ALSO"):
        assert ".SH " + section + "\n" in source, "%s: no %s" % (page, section)

for program in ("talvor-export", "talvor-import"):
    out = subprocess.run([os.path.join(prefix, "bin", program), "--version"], capture_output=True)
    assert out.returncode == 0, out
print("1 passed, 0 failed")
