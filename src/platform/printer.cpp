#include "platform/printer.h"

#include "platform/child_process.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct PrintJob {
    int document = -1; // a file in memory holding the document until it is handed over
    bool broken = false;
    char stem[4096 + 64] = "";
    bool underWay = false;     // handed over, its outcome not come
    bool outcomeReady = false; // its outcome waits to be taken
    char outcome[1024] = "";   // UTF-8, one line
    ChildExchange child;
    char answer[1024] = "";
};
PrintJob job;

void closeDocument() {
    if (job.document >= 0) close(job.document);
    job.document = -1;
}

// The job ends with the outcome prefix + text (the first failure wins while the document is
// written).
void conclude(const char* text, const char* prefix = "") {
    if (job.outcomeReady && job.broken) return;
    std::size_t k = 0;
    for (const char* part : {prefix, text})
        for (const char* c = part; *c != '\0' && k + 1 < sizeof job.outcome; ++c)
            job.outcome[k++] = *c;
    job.outcome[k] = '\0';
    job.outcomeReady = true;
    job.underWay = false;
}

void fail(const char* why) {
    conclude(why, "Impression impossible : ");
    job.broken = true;
    closeDocument();
}

// The outcome of the ended child: the first line of its answer once its output reached its end
// (a child that then lingered was ended, but its work was done), or why there is none.
void concludeFromChild() {
    const ChildExchange& c = job.child;
    std::size_t n = 0;
    while (n < c.answerLength && job.answer[n] != '\n' && job.answer[n] != '\r')
        ++n;
    if (c.answered && n > 0) {
        job.answer[n < sizeof job.answer ? n : n - 1] = '\0';
        conclude(job.answer);
    } else if (c.end == ChildEnd::late) {
        conclude(printAbandonedMessage);
    } else if (c.end == ChildEnd::tooLong) {
        fail("la réponse de talvor-export est trop longue");
    } else {
        fail("talvor-export s'est arrêté sans répondre");
    }
}

} // namespace

void startPrintProcess(const char* pdfStem) {
    if (job.child.end == ChildEnd::running) endChild(job.child); // never two at once
    closeDocument();
    job.broken = false;
    job.outcomeReady = false;
    job.underWay = true;
    std::snprintf(job.stem, sizeof job.stem, "%s", pdfStem);
    job.document = memfd_create("talvor-impression", MFD_CLOEXEC);
    if (job.document < 0) fail("le système refuse de garder le document");
}

void writeToPrintProcess(const char* text, std::size_t length) {
    while (!job.broken && length > 0) {
        const ssize_t n = write(job.document, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("pas assez de mémoire pour le document");
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void handPrintProcess() {
    if (job.broken) return;
    char program[4096];
    if (!findProgramBeside("talvor-export", program, sizeof program)) {
        // Where it was looked for, as a path the register shortens to its line.
        char folder[4096] = ".", text[sizeof folder + 64];
        if (programPath("", folder, sizeof folder)) {
            char* slash = std::strrchr(folder, '/');
            if (slash != nullptr) *(slash == folder ? slash + 1 : slash) = '\0';
        }
        std::snprintf(text, sizeof text, "talvor-export introuvable dans '\t%s\t'", folder);
        fail(text);
        return;
    }
    const char* const arguments[] = {"--depuis-registre", job.stem, nullptr};
    ChildInput input;
    input.file = job.document;
    if (lseek(job.document, 0, SEEK_SET) != 0 ||
        !startChild(job.child, program, arguments, input, job.answer, sizeof job.answer,
                    printDeadlineMilliseconds)) {
        fail("le système refuse de lancer talvor-export");
        return;
    }
    job.child.letFinish = true; // a hang-up waits for it
    closeDocument();            // the child has its own descriptor of it
}

bool printJobUnderWay() { return job.underWay; }

bool printOutcomeReady() { return job.outcomeReady; }

bool takePrintOutcome(char* message, std::size_t size) {
    if (!job.outcomeReady) return false;
    std::snprintf(message, size, "%s", job.outcome);
    job.outcomeReady = false;
    return true;
}

int printJobPollSet(pollfd* fds) { return job.underWay ? childPollSet(job.child, fds) : 0; }

int printJobWaitMilliseconds() { return job.underWay ? childWaitMilliseconds(job.child) : -1; }

void advancePrintJob() {
    if (!job.underWay) return;
    advanceChild(job.child);
    if (job.child.end != ChildEnd::running) concludeFromChild();
}

void runPrintJobToEnd() {
    if (!job.underWay) return;
    runChild(job.child);
    concludeFromChild();
}
