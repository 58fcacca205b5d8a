// The print box (Ctrl+P): the last month or every operation, printed; and the printing of a
// range, which the search results use too, in the background, its outcome shown when it comes.
#pragma once

#include "core/printout.h"

void showPrintDialog();

// The register's status line says how a printout goes until the next key of the main loop,
// which calls this first: the status line is then drawn whole again.
void forgetPrintMessage();
// No message shown (for tests).
void resetPrintDialog();

// Prints the range through the console's printer, the PDF (when there is no printer) in the
// account's folder as printoutStem names it: the document is handed over, and the
// status line says "Impression..." while it prints in the background (or why nothing is
// printed: a range with no operation, a job still under way).
void printRange(const PrintoutRange& range);
// The same for any document: write gives its text to sink, the PDF's name without printer is
// stem (beside the account). False when a job is still under way (said on the status line).
using PrintSink = void (*)(const char* text, std::size_t length, void* context);
bool printDocument(const char* stem, void (*write)(PrintSink sink, void* context), void* context);
// The outcome of the print job, when it waits, on the status line (on its first 63 columns when
// it fits there, else on the whole line, shortened between words, its path from the left).
// False when none waits.
bool showPrintOutcome();
// Before the register ends: a job under way is waited for (at most its deadline), its outcome
// on the status line, and kept for the exit screen until the register goes on.
void awaitPrintingBeforeLeaving();
// That outcome (CP437), or null.
const char* printMessageAtExit();
