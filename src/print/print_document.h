// A document to print, as the register describes it: the account's name, the range in words,
// the currency and the date of printing for the page headers, six columns of cells already
// formatted, a rule before each new month, and the totals that close it. It knows nothing of
// the account: the register and talvor-export write it (screen/printout), this library reads
// it, draws it (pdf_renderer) and sends it (print_delivery).
//
// The text form, UTF-8, one record a line, fields separated by tabs:
//   talvor-impression 1
//   compte<TAB>talvor.dat
//   plage<TAB>Décembre 2026
//   devise<TAB>francs
//   date<TAB>21/12/2026
//   colonnes<TAB>Date<TAB>P<TAB>Libellé<TAB>Débit<TAB>Crédit<TAB>Solde réel
//   ligne<TAB>02/12/2026<TAB>x<TAB>Salaire<TAB><TAB>1200.00<TAB>1523.47
//   mois                              (a rule: the next row starts another month)
//   total<TAB>Solde réel<TAB>8250.10  (the closing lines: a name and a value)
//   fin
// The first three columns are texts, the last three amounts (right-aligned).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t printColumns = 6;
inline constexpr std::size_t firstAmountColumn = 3;

struct PrintRow {
    std::array<std::string, printColumns> cells;
    bool newMonth = false; // a thin rule above it
};

struct PrintDocument {
    std::string account, range, currency, date;
    std::array<std::string, printColumns> headings;
    std::vector<PrintRow> rows;
    std::vector<std::pair<std::string, std::string>> totals;
};

// Reads the text form. False, with the reason in French, for a text that is not a whole
// document (cut short, another version, a malformed line, not UTF-8).
bool readPrintDocument(std::string_view text, PrintDocument& document, std::string& why);

// The print job's name: the account and the range ("talvor.dat — Décembre 2026").
std::string printJobName(const PrintDocument& document);
