// The register on paper: a range of the account written as a print document, the text that
// the printing program reads (src/print/print_document.h gives its form). Each row holds the
// cells the register shows for the operation: the date, the pointed mark, the label with its
// accents, the debit or the credit and the running balance (real or bank, as Alt+B shows
// them; for the search results, their cumulative sums), in the display currency; a rule
// between months; then the balances of row 1 and the number of operations. Nothing is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives the document's text in pieces (UTF-8).
using PrintSink = void (*)(const char* text, std::size_t length, void* context);

struct PrintoutRange {
    const char* words; // the range in words, CP437: "Décembre 2026", "Toutes les opérations"
    int month, year;   // the operations of that month; month 0: every operation
    // The search's results instead, when found is set: their cumulative sums are in
    // runningBalance, as the results view shows them.
    const std::int16_t* found = nullptr;
    int foundCount = 0;
};

// The operations the range holds.
int printoutOperations(const PrintoutRange& range);

// Writes the document of the range, with the account's name as accountName (a path: UTF-8),
// through sink. The balances must be those of the account (computeBalances, or the register's own).
void writePrintout(const PrintoutRange& range, const char* accountName, PrintSink sink,
                   void* context);

// The range in words for a month: "Décembre 2026", into out (at least 16 bytes); false for a
// month outside 1..12.
bool monthInWords(int month, int year, char* out, std::size_t size);
