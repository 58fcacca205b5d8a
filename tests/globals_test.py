"""Every global variable of the register is reset by resetGlobalState: after a session of
random keys through every screen and the reset, the bytes of each are those it had when the
process started. A new global that its module's reset forgets fails here, by name."""

import subprocess
import sys

LIBRARY, PROBE = sys.argv[1], sys.argv[2]

# Variables that are scratch space, filled before every use and never read as state, each with
# the reason it need not be reset.
SCRATCH = {
}


def data_symbols(path):
    """name -> [(address, size)] of the data and bss symbols that nm lists with a size."""
    out = subprocess.run(["nm", "-S", "--defined-only", path], check=True, capture_output=True,
                         text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "bBdD":
            symbols.setdefault(parts[3], []).append((int(parts[0], 16), int(parts[1], 16)))
    return symbols


register = data_symbols(LIBRARY)
probe = data_symbols(PROBE)
names = sorted(n for n in register if n in probe and not n.startswith(("_ZGV", "_ZTV", "_ZTS", "_ZTI")))
lines = ["account %x %x" % probe["account"][0]]
lines += ["%s %x %x" % (n, address, size) for n in names for address, size in probe[n]]
out = subprocess.run([PROBE], input="\n".join(lines) + "\n", capture_output=True, text=True)
if out.returncode != 0:
    sys.exit("the probe failed: %s" % out.stderr)
report = out.stdout.splitlines()
compared = int(report[-1].split()[1])
if compared < 20:
    sys.exit("only %d variables compared" % compared)
left = []
for line in report[:-1]:
    name, size, first = line.split()
    if name in SCRATCH:
        continue
    demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
    left.append("%s (%s bytes, from byte %s)" % (demangled, size, first))
for line in left:
    print("not reset: " + line)
print("%d globals compared, %d not reset" % (compared, len(left)))
sys.exit(1 if left else 0)
