#include "platform/printer.h"

#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

struct PrintProcess {
    pid_t pid = -1;
    int input = -1;  // the document, to its standard input
    int answer = -1; // its standard output
    bool broken = false;
    char why[160] = "";
    timespec started{};
};
PrintProcess job;

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

long millisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// talvor-export beside this program, into out.
bool findPrintingProgram(char* out, std::size_t size) {
    char self[4096];
    if (!programPath("", self, sizeof self)) return false;
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    int n = std::snprintf(out, size, "%s/talvor-export", self);
    return n > 0 && static_cast<std::size_t>(n) < size && access(out, X_OK) == 0;
}

bool spawn(const char* program, const char* pdfStem, int inputRead, int answerWrite) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, inputRead, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answerWrite, STDOUT_FILENO);
    // Its messages of its own (fonts, libraries) must not reach the register's screen.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The signals the register ignores or blocks are the defaults again in the child.
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>("--depuis-registre"),
                          const_cast<char*>(pdfStem), nullptr};
    int error = posix_spawn(&job.pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) job.pid = -1;
    return error == 0;
}

void fail(const char* why) {
    if (!job.broken) std::snprintf(job.why, sizeof job.why, "Impression impossible : %s", why);
    job.broken = true;
}

} // namespace

void startPrintProcess(const char* pdfStem) {
    job = PrintProcess{};
    clock_gettime(CLOCK_MONOTONIC, &job.started);
    char program[4096];
    if (!findPrintingProgram(program, sizeof program)) {
        fail("talvor-export est introuvable à côté du programme");
        return;
    }
    int input[2], answer[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        fail("le système refuse de lancer talvor-export");
        return;
    }
    if (pipe2(answer, O_CLOEXEC) != 0) {
        close(input[0]), close(input[1]);
        fail("le système refuse de lancer talvor-export");
        return;
    }
    bool started = spawn(program, pdfStem, input[0], answer[1]);
    close(input[0]);
    close(answer[1]);
    job.input = input[1];
    job.answer = answer[0];
    if (!started) fail("le système refuse de lancer talvor-export");
}

void writeToPrintProcess(const char* text, std::size_t length) {
    if (job.broken) return;
    while (length > 0) {
        ssize_t n = write(job.input, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("talvor-export s'est arrêté avant la fin du document");
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void finishPrintProcess(char* message, std::size_t size) {
    closeFd(job.input);
    std::size_t got = 0;
    bool late = false;
    while (job.answer >= 0) {
        long left = printDeadlineMilliseconds - millisecondsSince(job.started);
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd p{job.answer, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = read(job.answer, message + got, size - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || got + static_cast<std::size_t>(n) >= size - 1) {
            if (n > 0) got += static_cast<std::size_t>(n);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    closeFd(job.answer);
    int status = 0;
    if (job.pid > 0) {
        if (late) kill(job.pid, SIGKILL);
        while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    message[got] = '\0';
    if (char* end = std::strchr(message, '\n')) *end = '\0';
    if (late) fail("l'impression ne s'est pas terminée en 10 secondes");
    if (job.broken) std::snprintf(message, size, "%s", job.why);
    else if (message[0] == '\0')
        std::snprintf(message, size, "%s", "Impression impossible : talvor-export s'est arrêté");
    job = PrintProcess{};
}
