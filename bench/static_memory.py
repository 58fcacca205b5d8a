#!/usr/bin/env python3
"""The static memory of a program: the data and bss of `size`, in bytes, and its largest
writable variables (`nm`). With --under LIMIT it is a check: it fails, naming the largest
variables, when the program's static memory is LIMIT bytes or more.

    bench/static_memory.py PROGRAM...                 each program's data + bss
    bench/static_memory.py --under LIMIT PROGRAM      the check (a ctest)"""

import subprocess
import sys


def static_bytes(program):
    """data + bss of size's Berkeley format."""
    out = subprocess.run(["size", program], check=True, capture_output=True, text=True).stdout
    fields = out.splitlines()[1].split()
    return int(fields[1]) + int(fields[2])


def largest(program, count=12):
    """The largest writable variables: (bytes, demangled name), largest first."""
    out = subprocess.run(["nm", "-S", "--size-sort", "-C", program], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[2] in "bBdD":
            found.append((int(parts[1], 16), parts[3]))
    return sorted(found, reverse=True)[:count]


def main(arguments):
    if arguments[:1] == ["--under"] and len(arguments) == 3:
        limit, program = int(arguments[1]), arguments[2]
        size = static_bytes(program)
        print("static memory (data + bss): %d bytes, %.0f kB under the limit of %d"
              % (size, (limit - size) / 1024, limit))
        if size >= limit:
            for n, name in largest(program):
                print("%9d  %s" % (n, name))
            return 1
        return 0
    if not arguments or arguments[0].startswith("-"):
        sys.exit(__doc__)
    for program in arguments:
        print("%d %s" % (static_bytes(program), program))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
