// The child process that libofx runs in: whatever the child does, the parent gets an answer
// within its limits.
#include "import/isolated_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs small functions through runIsolated and checks what the parent gets back: how the child
// ended, its output, its exit code or signal, and the time taken. A body receives the descriptor
// for its answer, and the value it returns becomes the child's exit code. Most cases go through
// one table, each with its own limits; inherited signal handlers and memory have tests of their
// own. writeText is the bodies' way to answer, and it leaves with code 9 if the write fails, so a
// lost answer is not mistaken for a normal end.
void writeText(int fd, const char* text) {
    if (write(fd, text, std::strlen(text)) < 0) _exit(9);
}

// The defaults are roomy (10 s of CPU, 1 MiB of output, 512 MiB of memory), so that a case runs
// into the limit it is about and no other.
IsolationLimits limits(int wallMs, int cpuSeconds = 10, std::size_t maxOutput = 1u << 20) {
    IsolationLimits l;
    l.wallMilliseconds = wallMs;
    l.cpuSeconds = cpuSeconds;
    l.maxOutput = maxOutput;
    l.memoryBytes = 512u << 20;
    return l;
}

TEST(IsolatedRun, EveryWayTheChildCanEnd) {
    // A descriptor of the parent's, which the child must not inherit.
    int spare = open("/dev/null", O_RDONLY);
    struct Case {
        const char* what;
        std::function<int(int)> body;
        IsolationLimits limits;
        IsolatedOutcome outcome;
        // Null when the text is not compared.
        const char* output;
        // The exit code is compared for a child that exited, and the signal when it is not 0; -1
        // and 0 stand for values left unchecked.
        int exitCode, signal;
    };
    const Case cases[] = {
        {"answers", [](int fd) { return writeText(fd, "bonjour"), 0; }, limits(5000),
         IsolatedOutcome::exited, "bonjour", 0, 0},
        {"fails", [](int) { return 3; }, limits(5000), IsolatedOutcome::exited, "", 3, 0},
        {"segfaults", [](int fd) { return writeText(fd, "a"), raise(SIGSEGV), 0; }, limits(5000),
         IsolatedOutcome::crashed, "a", -1, SIGSEGV},
        {"aborts", [](int) { return std::abort(), 0; }, limits(5000), IsolatedOutcome::crashed, "",
         -1, SIGABRT},
        {"hangs",
         [](int) {
             // pause uses no CPU time, so the wall clock has to end this one. The loop goes back
             // to waiting if a signal is handled.
             for (;;)
                 pause();
             return 0;
         },
         limits(300), IsolatedOutcome::timedOut, "", -1, 0},
        {"burns its CPU time",
         [](int) {
             // The empty asm keeps the compiler from dropping a loop with no effect. One second of
             // CPU runs out long before the 20 s of wall time, and the resulting SIGXCPU must be
             // reported as a timeout, not a crash.
             for (;;)
                 asm volatile("");
             return 0;
         },
         limits(20000, 1), IsolatedOutcome::timedOut, "", -1, SIGXCPU},
        {"closes its answer and goes on",
         [](int fd) {
             // The parent sees the end of the output at once while the child lives on. It must
             // keep counting time after that, or it would wait out the 30 s sleep.
             close(fd);
             sleep(30);
             return 0;
         },
         limits(300), IsolatedOutcome::timedOut, "", -1, 0},
        {"answers too much",
         [](int fd) {
             // Sixteen chunks of 65536 bytes reach the 1 MiB limit. How much is kept is not fixed,
             // so the size alone is checked.
             std::string chunk(65536, 'x');
             for (;;)
                 if (write(fd, chunk.data(), chunk.size()) < 0) return 1;
         },
         limits(5000, 10, 1u << 20), IsolatedOutcome::tooMuchOutput, nullptr, -1, 0},
        {"finds its descriptors closed and its output on /dev/null",
         [spare](int fd) {
             // Device numbers are compared because descriptors 1 and 2 have no path to look at.
             struct stat out, err, null;
             bool quiet = stat("/dev/null", &null) == 0 && fstat(1, &out) == 0 &&
                          fstat(2, &err) == 0 && out.st_rdev == null.st_rdev &&
                          err.st_rdev == null.st_rdev && S_ISCHR(out.st_mode);
             // F_GETFD fails on a closed descriptor. The child tries the parent's spare one and
             // the number just after its own.
             bool closed = fcntl(spare, F_GETFD) < 0 && fcntl(fd + 1, F_GETFD) < 0;
             // The verdict goes back through the answer, since anything printed by the child would
             // be lost in /dev/null.
             writeText(fd, quiet && closed ? "ok" : "leaks");
             return 0;
         },
         limits(5000), IsolatedOutcome::exited, "ok", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = std::chrono::steady_clock::now();
        IsolatedRun run = runIsolated(c.body, c.limits);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.outcome, c.outcome);
        if (c.output) { EXPECT_EQ(run.output, c.output); }
        EXPECT_LE(run.output.size(), c.limits.maxOutput);
        if (c.outcome == IsolatedOutcome::exited) { EXPECT_EQ(run.exitCode, c.exitCode); }
        if (c.signal) { EXPECT_EQ(run.signal, c.signal); }
        // Two seconds are allowed for starting and ending the child: a 300 ms case must be back
        // within 2.3 s.
        EXPECT_LT(seconds, c.limits.wallMilliseconds / 1000.0 + 2);
    }
    close(spare);
}

// The caller's handlers are not the child's: a crash there stays a crash.
TEST(IsolatedRun, ParentSignalHandlersDoNotRunInTheChild) {
    struct sigaction former, quiet{};
    // If the child inherited this handler, its crash would look like a normal exit with code 0.
    quiet.sa_handler = [](int) { _exit(0); };
    sigaction(SIGSEGV, &quiet, &former);
    IsolatedRun run = runIsolated([](int) { return raise(SIGSEGV), 0; }, limits(5000));
    // Put back before the check, so that a real crash later in the test program is not hidden.
    sigaction(SIGSEGV, &former, nullptr);
    EXPECT_EQ(run.outcome, IsolatedOutcome::crashed);
}

TEST(IsolatedRun, MemoryIsLimited) {
    // AddressSanitizer reserves a huge range of addresses for itself, which such a limit would
    // forbid.
    if (!isolationLimitsMemory) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    IsolatedRun run = runIsolated(
        [](int fd) {
            // 2 GiB against a limit of 512 MiB. The conversion comes before the shift because 2 <<
            // 30 does not fit an int.
            std::size_t size = std::size_t(2) << 30;
            char* p = static_cast<char*>(std::malloc(size));
            if (!p) return writeText(fd, "refused"), 0;
            std::memset(p, 1, size);
            return writeText(fd, "got it"), 0;
        },
        limits(20000));
    // Going over the limit shows up as a failed malloc that the child can answer for; it is not
    // killed.
    EXPECT_EQ(run.outcome, IsolatedOutcome::exited);
    EXPECT_EQ(run.output, "refused");
}

} // namespace
