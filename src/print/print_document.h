// A document to print, as the register describes it (core/printout writes it, and
// platform/print_protocol.h names its records): the account's name, the range and its period
// in words, the currency and the date of printing for the page headers; the table's columns of
// cells already formatted: the lines above the rows (the opening balance), the rows with a rule
// before each new month, the lines below them (the totals, the closing balance); then the
// totals that close it. It knows nothing of the account: this library reads it, pdf_renderer
// draws it and print_delivery sends it.
//
// For example (fields separated by tabs, an empty field shown as "."):
//   talvor-impression 2
//   compte     talvor.dat
//   plage      Décembre 2026
//   periode    du 01/12/2026 au 31/12/2026
//   devise     francs
//   date       21/12/2026
//   colonnes   Date  P  Libellé  Débit  Crédit  Solde réel
//   ouverture  Solde au 30/11/2026  .  .  323,47
//   ligne      02/12/2026  x  Salaire  .  1 200,00  1 523,47
//   mois
//   ligne      ...
//   cloture    Total des opérations  0,00  1 200,00  .
//   cloture    Solde au 31/12/2026  .  .  1 523,47
//   total      Solde réel du compte  8 250,10
//   fin
#pragma once

#include "platform/print_protocol.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t printColumns = print_protocol::columns;
inline constexpr std::size_t firstAmountColumn = print_protocol::firstAmountColumn;

using PrintCells = std::array<std::string, printColumns>;

struct PrintRow {
    PrintCells cells;      // a line above or below the rows: the date and P cells empty
    bool newMonth = false; // a thin rule above it
};

// The month's picture: a category's debits and credits, as shown and as numbers.
struct PrintCategory {
    std::string name, debitsText, creditsText;
    double debits = 0, credits = 0;
    int operations = 0;
};
// The balance at the end of a month.
struct PrintMonthBalance {
    std::string month, text;
    double value = 0;
};

struct PrintDocument {
    bool monthPicture = false; // a month's picture (categories and balances), not a table
    std::string account, range, period, currency, date;
    PrintCells headings;
    std::vector<PrintRow> opening, rows, closing;
    std::vector<std::pair<std::string, std::string>> totals;
    std::vector<PrintCategory> categories;        // the month's picture: the largest first
    std::vector<PrintMonthBalance> monthBalances; // and the twelve months, the oldest first
};

// Reads the text form. False, with the reason in French, for a text that is not a whole
// document (cut short, another version, a malformed line, not UTF-8, too many lines around
// the rows, a month's picture with a number that is not one or not twelve months).
bool readPrintDocument(std::string_view text, PrintDocument& document, std::string& why);

// The document's title, for the PDF: the account file's name and the range ("talvor.dat —
// Décembre 2026").
std::string printTitle(const PrintDocument& document);
// The print job's name: the title in ASCII ("talvor.dat - Decembre 2026"), which print servers
// and their drivers keep as it is (a PDF printer names its file after it).
std::string printJobName(const PrintDocument& document);
