/*
 * Forks a child that runs the caller's function under resource limits and can answer only through
 * a pipe, while the parent collects the answer against a deadline. The parent first drains the
 * pipe, then reaps the child, and both stages share the same deadline. Whichever stage kills the
 * child records why, and that reason takes precedence over the exit status.
 */
#include "import/isolated_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TALVOR_ISOLATION_UNDER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Soft and hard limits are equal, so an unprivileged child cannot raise them again.
void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    setrlimit(resource, &r);
}

// The child's side: a process of its own that can only answer through fd.
[[noreturn]] void runChild(const std::function<int(int)>& body, int fd, pid_t parent,
                           const IsolationLimits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, in which case no signal would come; a
    // changed parent number shows it.
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(127);
    for (int n = 0; n < 3; ++n)
        dup2(null, n);
    if (null > 2) close(null);
    // Only the answer pipe stays open: the parser cannot touch the caller's files.
    const auto answer = static_cast<unsigned>(fd);
    // With the answer on 7, this closes 3 to 6 and the next call 8 upwards. At 3 there is nothing
    // below to close.
    if (answer > 3) close_range(3, answer - 1, 0);
    close_range(answer + 1, ~0u, 0);

    // A crash must end the child, not run the caller's handlers (or a fuzzer's).
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGTERM, SIGINT, SIGHUP,
                    SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGCHLD, SIGUSR1, SIGUSR2})
        signal(sig, SIG_DFL);
    // The signal mask is inherited through fork, so a signal the caller blocked would stay blocked
    // here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef TALVOR_ISOLATION_UNDER_ASAN
    __sanitizer_set_death_callback(nullptr);
#endif

    limit(RLIMIT_CORE, 0);
    // The soft limit sends SIGXCPU; a child that survives it gets SIGKILL a second later.
    rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    limit(RLIMIT_FSIZE, 64u << 20);
    if (isolationLimitsMemory) limit(RLIMIT_AS, limits.memoryBytes);

    // _exit skips the exit handlers and stdio buffers inherited from the caller, which would
    // otherwise run or be written twice.
    _exit(body(fd));
}

} // namespace

IsolatedRun runIsolated(const std::function<int(int fd)>& body, const IsolationLimits& limits) {
    IsolatedRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(body, fds[1], parent, limits);
    }
    // While the parent held this end open, read would never report the end of the answer.
    close(fds[1]);

    auto deadline = Clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    auto remainingMs = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    bool killed = false;
    IsolatedOutcome killedFor = IsolatedOutcome::failed;
    auto kill9 = [&](IsolatedOutcome why) {
        if (!killed) kill(pid, SIGKILL);
        killed = true;
        killedFor = why;
    };

    char buffer[65536];
    for (;;) {
        int ms = remainingMs();
        if (ms == 0) {
            kill9(IsolatedOutcome::timedOut);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            kill9(IsolatedOutcome::failed);
            break;
        }
        if (r == 0) continue; // the deadline is checked at the top
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // end of the answer (or a broken pipe: the status tells)
        // Tested before appending, so output never grows past maxOutput.
        if (run.output.size() + static_cast<std::size_t>(n) > limits.maxOutput) {
            kill9(IsolatedOutcome::tooMuchOutput);
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);

    // The child may still run after closing its end: it gets what is left of the time.
    int status = 0;
    for (;;) {
        // After a kill the wait can block, since the end is certain; otherwise it polls each
        // millisecond to keep to the deadline.
        pid_t w = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            run.outcome = IsolatedOutcome::failed;
            return run;
        }
        if (remainingMs() == 0) kill9(IsolatedOutcome::timedOut);
        else usleep(1000);
    }

    if (killed) {
        run.outcome = killedFor;
    } else if (WIFEXITED(status)) {
        run.outcome = IsolatedOutcome::exited;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
        // A SIGKILL the parent did not send is taken as the hard CPU limit.
        run.outcome = run.signal == SIGXCPU || run.signal == SIGKILL ? IsolatedOutcome::timedOut
                                                                     : IsolatedOutcome::crashed;
    }
    return run;
}
