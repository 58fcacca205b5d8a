// The print box (Ctrl+P): the last month or every operation, printed; and the printing of a
// range, which the search results use too.
#pragma once

#include "core/printout.h"

void showPrintDialog();

// The register's status line says where a printout went until the next key of the main loop,
// which calls this first: the status line is then drawn whole again.
void forgetPrintMessage();
// No message shown (for tests).
void resetPrintDialog();

// Prints the range through the console's printer, the PDF (when there is no printer) in the
// account's folder as printoutStem names it, and says on the status line, from column 1 to 63,
// where it went or why it could not be printed. A range with no operation prints nothing.
void printRange(const PrintoutRange& range);
