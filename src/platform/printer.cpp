/*
 * Runs a print job through two pipes to a child process: the document goes out on one, a line of
 * answer comes back on the other. The job's whole state sits in the file-wide job, so the calls
 * must come in the order start, write as often as needed, finish. A failure at one step is only
 * recorded there; later writes then do nothing, and finishPrintProcess reports it, releases what
 * was opened and resets job for the next run.
 */
#include "platform/printer.h"

#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// Keeps the first reason: a later failure leaves job.why as it is.
void fail(const char* why) {
    if (!job.broken) std::snprintf(job.why, sizeof job.why, "Impression impossible : %s", why);
    job.broken = true;
}

} // namespace

void startPrintProcess(const char* pdfStem) {
    job = PrintProcess{};
    clock_gettime(CLOCK_MONOTONIC, &job.started);
    char program[4096];
    if (!findProgramBeside("talvor-export", program, sizeof program)) {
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
    const char* const arguments[] = {"--depuis-registre", pdfStem, nullptr};
    int pid = -1;
    bool started = startChildProgram(program, arguments, input[0], answer[1], pid);
    job.pid = pid;
    // The child's ends are closed here: while this process held answer[1], the read in
    // finishPrintProcess would never meet end of file.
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
    // Closing the input is what tells the child that the document is complete.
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
        // One byte is kept for the terminator: with size 80, reading stops once 79 bytes are in.
        if (n <= 0 || got + static_cast<std::size_t>(n) >= size - 1) {
            if (n > 0) got += static_cast<std::size_t>(n);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    closeFd(job.answer);
    int status = 0;
    if (job.pid > 0) {
        // A late child is killed first, or the wait below could last as long as it runs.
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
