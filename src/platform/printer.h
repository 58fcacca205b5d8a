// The real printer: the print document handed to talvor-export, found beside the running
// program, which draws it and sends it to the system's printer or writes a PDF, and answers
// with one line saying where it went. It runs as a process of its own, so that the register
// stays a static program without a heap, and in the background: the document is kept in a
// file in memory (never in the register's own), handed over whole, and the register goes on
// while the terminal's key wait advances the job; the job has printDeadlineMilliseconds from
// its start, and is then ended.
#pragma once

#include <cstddef>
#include <poll.h>

// The messages that name the deadline say "10 secondes" (this one, and the farewell of a
// register that waits for a job at its end).
inline constexpr int printDeadlineMilliseconds = 10000;
static_assert(printDeadlineMilliseconds == 10 * 1000, "the messages name 10 secondes");
// The outcome of a job ended at its deadline.
inline constexpr char printAbandonedMessage[] =
    "Impression abandonnée : talvor-export n'a pas fini en 10 secondes";

// A new job; the PDF, when there is no printer, goes to pdfStem.pdf.
void startPrintProcess(const char* pdfStem);
// The document's text, kept until the job is handed over.
void writeToPrintProcess(const char* text, std::size_t length);
// Starts talvor-export on the document and returns at once; a job that cannot start has its
// outcome at once.
void handPrintProcess();

// A job handed over whose outcome has not come.
bool printJobUnderWay();
// An outcome waits to be taken.
bool printOutcomeReady();
// The outcome (one UTF-8 line, as talvor-export answered it, or why there is none) into
// message; false when none waits.
bool takePrintOutcome(char* message, std::size_t size);

// For the key wait: the job's descriptors (at most printPollSlots) and how long a poll may
// wait before advancePrintJob must run (-1: no limit).
inline constexpr int printPollSlots = 3;
int printJobPollSet(pollfd* fds);
int printJobWaitMilliseconds();
// Feeds and reads the job as far as it can without waiting; its outcome is ready once it ended.
void advancePrintJob();
// Waits for the job under way until it ends, by its deadline at the latest (watching the
// terminal's signals as every wait for a child does).
void runPrintJobToEnd();
