// The register on paper: a range of the account written as a print document, the text that
// the printing program reads (platform/print_protocol.h names its records). It reads as a bank
// statement does: the range and its period in words; the balance before the first row; each
// row with the cells the register shows for the operation (the date, the pointed mark, the
// label with its accents, the debit or the credit and the running balance, real or bank as
// Alt+B shows them, or for the search results their cumulative sums), in the display currency,
// amounts the French way; a rule between months; the totals of the debits and credits and the
// balance after the last row; then the account's balances and the number of operations (for
// the search results, their number only). Nothing is drawn, and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives the document's text in pieces (UTF-8).
using PrintSink = void (*)(const char* text, std::size_t length, void* context);

struct PrintoutRange {
    const char* words; // the range in words, CP437: "Décembre 2026", "Toutes les opérations"
    int month, year;   // the operations of that month; month 0: every operation
    // The search's results instead, when found is set, with their cumulative sums in the last
    // column, as the results view shows them.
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

// ---- The month's picture (F7, talvor-export --bilan) -----------------------------------------

struct MonthPicture;
// Writes the month's picture as a print document of kind "bilan": the month and its period, the
// currency and the day of printing, each category's debits and credits (as shown and as
// numbers, for the charts), the balance at the end of each of the twelve months, then the
// balances at the month's start and end and its totals. Amounts in the display currency.
void writeMonthPicture(const MonthPicture& picture, const char* accountName, PrintSink sink,
                       void* context);
// Where its PDF goes when there is no printer, without ".pdf": talvor-bilan-2026-03 beside the
// account file. False when it does not fit.
bool monthPictureStem(int month, int year, const char* accountName, char* out, std::size_t size);
// The month in short, as a chart names it: "avr. 2025" (UTF-8), into out (16 bytes at least).
void shortMonthName(int month, int year, char* out, std::size_t size);

// Where the PDF of the range goes when there is no printer, without its ".pdf": beside the
// account file accountName, talvor-2026-12 for a month, talvor-tout for every operation,
// talvor-recherche for the search's results. False when it does not fit in size bytes.
bool printoutStem(const PrintoutRange& range, const char* accountName, char* out, std::size_t size);
