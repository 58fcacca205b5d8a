#include "platform/child_process.h"

#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildWaitWatch childWaitWatch;

namespace {

// The exchange runChild is advancing, so that a program on its way out can end its child.
ChildExchange* waitedChild = nullptr;

// After its output ended, how often a child is asked whether it ended, where the kernel gives
// no descriptor for that.
constexpr int exitRecheckMilliseconds = 20;

long long nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void closeAll(ChildExchange& child) {
    closeFd(child.input);
    closeFd(child.output);
    closeFd(child.exited);
}

bool reap(ChildExchange& child, int flags) {
    if (child.reaped || child.pid <= 0) return true;
    for (;;) {
        const pid_t r = waitpid(child.pid, &child.status, flags);
        if (r < 0 && errno == EINTR) continue;
        // ECHILD: someone else reaped it (it is gone either way).
        if (r == child.pid || (r < 0 && errno == ECHILD)) child.reaped = true;
        return child.reaped;
    }
}

// Waits at most milliseconds for the ended child to be reaped.
void reapWithin(ChildExchange& child, int milliseconds) {
    const long long until = nowMilliseconds() + milliseconds;
    while (!reap(child, WNOHANG)) {
        const long long left = until - nowMilliseconds();
        if (left <= 0) return; // stuck in the kernel: left to the system
        if (child.exited >= 0) {
            pollfd p{child.exited, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            timespec pause{0, exitRecheckMilliseconds * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
}

void finish(ChildExchange& child, ChildEnd end) {
    if (child.end != ChildEnd::running) return;
    // Its group: while the child is not reaped its pid names it, and after, while something it
    // started still holds its output.
    if (!child.reaped || child.output >= 0) kill(-child.pid, SIGKILL);
    if (!child.reaped) reapWithin(child, 1000);
    closeAll(child);
    child.end = end;
}

// Past the bytes fed: the next part that holds some, false when there is none.
bool nextInputPart(ChildExchange& child) {
    while (child.nextPart < child.afterCount) {
        const InputPart& part = child.after[child.nextPart++];
        if (part.size == 0) continue;
        child.data = static_cast<const char*>(part.bytes);
        child.dataSize = part.size;
        child.sent = 0;
        return true;
    }
    return false;
}

void feed(ChildExchange& child) {
    while (child.input >= 0) {
        if (child.sent == child.dataSize && !nextInputPart(child)) {
            closeFd(child.input);
            return;
        }
        const ssize_t n = send(child.input, child.data + child.sent, child.dataSize - child.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) child.sent += static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The child no longer reads: its end of the input closes.
        if (n <= 0) closeFd(child.input);
    }
}

// False when the answer outgrew its room.
bool readAnswer(ChildExchange& child) {
    while (child.output >= 0) {
        char spare;
        const bool full = child.answerLength == child.answerSize;
        const ssize_t n = full ? read(child.output, &spare, 1)
                               : read(child.output, child.answer + child.answerLength,
                                      child.answerSize - child.answerLength);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) { // its end (or an error, which ends it as well)
            child.answered = n == 0;
            closeFd(child.output);
            return true;
        }
        if (full) return false;
        child.answerLength += static_cast<std::size_t>(n);
    }
    return true;
}

bool spawn(ChildExchange& child, const char* program, const char* const* arguments, int input,
           int output) {
    char* argv[16] = {const_cast<char*>(program)};
    std::size_t n = 1;
    for (const char* const* a = arguments; *a != nullptr && n + 1 < sizeof argv / sizeof *argv; ++a)
        argv[n++] = const_cast<char*>(*a);
    argv[n] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A process group of its own: ended with whatever it started, never stopped with the
    // register's group (Ctrl+Z).
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    child.pid = error == 0 ? static_cast<int>(pid) : -1;
    return error == 0;
}

} // namespace

bool findProgramBeside(const char* name, char* out, std::size_t size) {
    char self[4096];
    // With "" as the fallback, an unreadable /proc/self/exe leaves self empty, and the missing
    // slash below then returns false.
    if (!programPath("", self, sizeof self)) return false;
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    int n = std::snprintf(out, size, "%s/%s", self, name);
    return n > 0 && static_cast<std::size_t>(n) < size && access(out, X_OK) == 0;
}

bool startChild(ChildExchange& child, const char* program, const char* const* arguments,
                const ChildInput& input, char* answer, std::size_t answerSize,
                int deadlineMilliseconds) {
    child = ChildExchange{};
    child.deadline = nowMilliseconds() + deadlineMilliseconds;
    child.answer = answer;
    child.answerSize = answerSize;
    child.data = static_cast<const char*>(input.bytes);
    child.dataSize = input.file >= 0 ? 0 : input.size;
    child.after = input.file >= 0 ? nullptr : input.after;
    child.afterCount = input.file >= 0 ? 0 : input.afterCount;
    int feeding[2] = {-1, -1}, answering[2] = {-1, -1};
    if (input.file < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feeding) != 0)
        return false;
    if (pipe2(answering, O_CLOEXEC) != 0) {
        closeFd(feeding[0]), closeFd(feeding[1]);
        return false;
    }
    const bool started =
        spawn(child, program, arguments, input.file >= 0 ? input.file : feeding[1], answering[1]);
    closeFd(feeding[1]);
    closeFd(answering[1]);
    child.input = feeding[0];
    child.output = answering[0];
    if (!started) {
        closeAll(child);
        return false;
    }
    child.end = ChildEnd::running;
    child.exited = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    if (child.output >= 0) setNonBlocking(child.output);
    // Nothing to feed: it reads its end at once.
    if (child.dataSize == 0 && !nextInputPart(child)) closeFd(child.input);
    return true;
}

int childPollSet(const ChildExchange& child, pollfd* fds) {
    if (child.end != ChildEnd::running) return 0;
    int n = 0;
    if (child.input >= 0) fds[n++] = {child.input, POLLOUT, 0};
    if (child.output >= 0) fds[n++] = {child.output, POLLIN, 0};
    if (child.exited >= 0 && !child.reaped) fds[n++] = {child.exited, POLLIN, 0};
    return n;
}

int childWaitMilliseconds(const ChildExchange& child) {
    if (child.end != ChildEnd::running) return -1;
    long long left = child.deadline - nowMilliseconds();
    if (left < 0) left = 0;
    if (child.exited < 0 && child.output < 0 && left > exitRecheckMilliseconds)
        left = exitRecheckMilliseconds;
    return static_cast<int>(left);
}

void advanceChild(ChildExchange& child) {
    if (child.end != ChildEnd::running) return;
    feed(child);
    if (!readAnswer(child)) {
        finish(child, ChildEnd::tooLong);
        return;
    }
    // Ended, and all it wrote read (what a child that ended still holds in the pipe is read
    // before its end is taken).
    if (reap(child, WNOHANG) && child.output < 0) {
        finish(child, ChildEnd::exited);
        return;
    }
    if (nowMilliseconds() >= child.deadline) finish(child, ChildEnd::late);
}

void endChild(ChildExchange& child) { finish(child, ChildEnd::late); }

void runChild(ChildExchange& child) {
    ChildExchange* const outer = waitedChild;
    waitedChild = &child;
    while (child.end == ChildEnd::running) {
        pollfd fds[childPollSlots + 1];
        int n = childPollSet(child, fds);
        const int watched = childWaitWatch.fd >= 0 ? n : -1;
        if (watched >= 0) fds[n++] = {childWaitWatch.fd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), childWaitMilliseconds(child)) > 0 && watched >= 0 &&
            fds[watched].revents != 0 && childWaitWatch.onWake())
            endChild(child);
        advanceChild(child);
    }
    waitedChild = outer;
}

void endWaitedChild() {
    if (waitedChild != nullptr && !waitedChild->letFinish) endChild(*waitedChild);
}
