"""Every global variable of the register is reset by resetGlobalState: after a session of
random keys through every screen and the reset, the bytes of each are those it had when the
process started. A new global that its module's reset forgets fails here, by name. And every
global of the register has its row in HACKING.md's table of global records, which names no
global that is gone."""

import os
import re
import subprocess
import sys

# The register's libraries, one a layer, then the probe.
LIBRARIES, PROBE = sys.argv[1:-1], sys.argv[-1]
HACKING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "HACKING.md")


def writable_globals(path):
    """The demangled names of the library's writable variables (.data, .bss), a function's own
    statics (scratch buffers) and guard variables aside, without their anonymous namespace."""
    out = subprocess.run(["objdump", "-t", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        section = parts[-3] if len(parts) >= 6 else ""
        writable = section.startswith((".data", ".bss")) and not section.startswith(".data.rel.ro")
        if parts[-4:-3] != ["O"] or not writable:
            continue
        names.add(parts[-1])
    demangled = subprocess.run(["c++filt"], input="\n".join(sorted(names)), capture_output=True,
                               text=True).stdout.splitlines()
    kept = set()
    for name in demangled:
        name = name.replace("(anonymous namespace)::", "")
        # Compiler-made symbols (the sanitizers' __odr_asan.* among them) are no records.
        if name.startswith(("guard variable", "vtable", "typeinfo", "__")) or ")::" in name:
            continue
        kept.add(name)
    return kept


def documented_globals():
    """The backticked names of the first column of HACKING.md's table of global records."""
    text = open(HACKING, encoding="utf-8").read()
    section = text.split("## The global records", 1)[1].split("\n## ", 1)[0]
    names = set()
    for line in section.splitlines():
        if line.startswith("| `"):
            names.update(re.findall(r"`([^`]+)`", line.split("|")[1]))
    return names


in_code = set().union(*(writable_globals(library) for library in LIBRARIES))
in_table = documented_globals()
undocumented, gone = sorted(in_code - in_table), sorted(in_table - in_code)
for name in undocumented:
    print("not in HACKING.md's global records: " + name)
for name in gone:
    print("in HACKING.md's global records, but not in the register: " + name)
if undocumented or gone:
    sys.exit(1)

# Variables that are scratch space, filled before every use and never read as state, each with
# the reason it need not be reset.
SCRATCH = {
    # editDate's date as it was, for the register drawn again under the editor at a resize.
    "_ZZ8editDatevE6before": "set as each date editor opens",
    # statementBankBalance's operations the lines take: cleared at every call.
    "_ZZ20statementBankBalanceRK16StatementChangesE5taken": "filled before every use",
    # carryOutStatement's order of the additions: filled from the statement at every call.
    "_ZZ17carryOutStatementRK16StatementChangesbE5order": "filled before every use",
    "_ZZL13writeRenderedRN12_GLOBAL__N_19RenderingE14CompanionStageE5edits": "the owners' edits of one write, asked anew by each",
    "_ZZL13writeRenderedRN12_GLOBAL__N_19RenderingE14CompanionStageE5parts": "the parts of one write, made anew by each",
    "_ZZ26writeCompanionRecoveryCopyvE5edits": "the owners' edits of one copy, asked anew by each",
    "_ZZ26writeCompanionRecoveryCopyvE5parts": "the parts of one copy, made anew by each",
    # The box open (the échéance's, the occurrences due) and the Alt+C form's field edited, for
    # their screens laid out again at a resize: set as each opens, read only while it is open.
    "_ZZN12_GLOBAL__N_17openBoxEvE3box": "set as each box opens, read only while it is open",
    "_ZZN12_GLOBAL__N_110formEditedEvE6edited": "set as each field's editor opens",
    "_ZZN12_GLOBAL__N_112readDueLinesE12ScheduleDateE3due":
        "the occurrences due, found anew each time their box opens",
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


register = {}
for library in LIBRARIES:
    register.update(data_symbols(library))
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
