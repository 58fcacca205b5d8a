"""The harness itself: a register's libfaketime shared memory goes when it stops, even when the
program was killed, the program makes none of its own, and another run's is left alone."""

import os
import signal

from accounts import account, operation
from harness import (FAKETIME_LIBRARY, Register, check, run_scenarios, scenario,
                     segment_files, segments_left)


@scenario
def shared_memory_of_a_killed_program_goes_with_its_register():
    if not FAKETIME_LIBRARY:
        print("  (no libfaketime: nothing to check)")
        return
    # Another run's pair, at a process id no process can have: it must stay.
    others = segment_files(4194304 + os.getpid() % 1000)
    for f in others:
        with open(f, "wb") as out:
            out.write(b"\0" * 32)
    try:
        r = Register()
        with open(os.path.join(r.folder, "talvor.dat"), "wb") as f:
            f.write(account([operation("02/01/2001", "Loyer", -3500.0)]))
        r.start().wait_for("Solde talvor")
        ours = set(r.segments)
        check(ours and all(os.path.exists(f) for f in ours), "no shared memory made for the register")
        pid = r.pid()
        check(not any(os.path.exists(f) for f in segment_files(pid)),
              "the program made shared memory of its own")
        os.kill(pid, signal.SIGKILL)  # no exit handler runs: libfaketime would leave its pair
        r.exit_status()
        r.stop()
        check(not any(os.path.exists(f) for f in ours), "the register's shared memory stayed")
        check(not any(os.path.exists(f) for f in segment_files(pid)), "the program's stayed")
        check(not segments_left(), "the harness still holds %s" % segments_left())
        check(all(os.path.exists(f) for f in others), "another run's shared memory was removed")
    finally:
        for f in others:
            if os.path.exists(f):
                os.unlink(f)


if __name__ == "__main__":
    run_scenarios()
