// The print document's vocabulary, the one description of the text that core/printout writes
// (in the register and in talvor-export) and print/print_document reads (in talvor-export):
// its first line, the name and number of fields of each record, and the limits a document
// keeps to. The text is UTF-8, one record a line, the record's name first and its fields after
// it, separated by tabs. A change of form changes firstLine, here, for both sides.
#pragma once

#include <cstddef>

namespace print_protocol {

inline constexpr char firstLine[] = "talvor-impression 3";

// The table's columns: date, "x" when pointed, label (texts, left-aligned), then debit, credit
// and running balance (amounts, right-aligned).
inline constexpr std::size_t columns = 6;
inline constexpr std::size_t firstAmountColumn = 3;
// A line above or below the rows (an opening balance, the totals) fills the last four columns:
// a label, then the three amounts, any of them empty.
inline constexpr std::size_t lineFields = columns - 2;

enum class Record {
    account,
    range,
    period,
    currency,
    date,
    headings,
    opening,
    row,
    monthRule,
    closing,
    total,
    end,
    kind,
    category,
    monthBalance,
};

struct RecordForm {
    Record record;
    const char* name;
    std::size_t fields; // after the name
};

// clang-format off
inline constexpr RecordForm records[] = {
    {Record::account,   "compte",    1},          // the account file, as the register names it
    {Record::range,     "plage",     1},          // the range in words: "Décembre 2026"
    {Record::period,    "periode",   1},          // its dates: "du 01/12/2026 au 31/12/2026"
    {Record::currency,  "devise",    1},          // "francs" or "euros"
    {Record::date,      "date",      1},          // the day of printing, DD/MM/YYYY
    {Record::headings,  "colonnes",  columns},    // the columns' headings
    {Record::opening,   "ouverture", lineFields}, // above the first row: "Solde au 30/11/2026"
    {Record::row,       "ligne",     columns},    // an operation's cells
    {Record::monthRule, "mois",      0},          // the next row begins another month
    {Record::closing,   "cloture",   lineFields}, // below the last row: the totals, the balance
    {Record::total,     "total",     2},          // after the table: a name and its value
    {Record::end,       "fin",       0},          // the document is whole
    // The month's picture (kind "bilan") instead of a table of operations:
    {Record::kind,         "genre",      1}, // "bilan"; a document without it is a table
    {Record::category,     "categorie",  6}, // name, debits, credits as shown, then as numbers
                                             // (the display currency, "1234.56"), operations
    {Record::monthBalance, "solde-mois", 3}, // "avr. 2025", the balance as shown, as a number
};
// clang-format on
inline constexpr std::size_t recordCount = sizeof records / sizeof records[0];

constexpr const RecordForm& form(Record r) { return records[static_cast<std::size_t>(r)]; }

constexpr bool inRecordOrder() {
    for (std::size_t i = 0; i < recordCount; ++i)
        if (static_cast<std::size_t>(records[i].record) != i) return false;
    return true;
}
static_assert(inRecordOrder(), "records[] follows the order of Record");

// What a document holds at most besides its rows, so that the closing lines always find room
// on a page with some rows.
inline constexpr std::size_t maxOpeningLines = 2;
inline constexpr std::size_t maxClosingLines = 4;
inline constexpr std::size_t maxTotals = 6;
// The month's picture: its categories (every category, and "À classer"), twelve months.
inline constexpr const char* monthPictureKind = "bilan";
inline constexpr std::size_t maxCategoryLines = 501;
inline constexpr std::size_t monthBalances = 12;

} // namespace print_protocol
