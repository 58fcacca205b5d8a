// Bank statements as the import reads them: OFX (through libofx, in a child process), QIF and
// the CSV files of French banks, each turned into one list of statement lines.
//
// The readers never throw and never crash on a damaged file: a file they cannot read gives
// ok == false and one line of French in error, naming the file and, where there is one, the
// line ("releve.csv, ligne 12 : date illisible « 32/13/2024 »"). All texts are UTF-8; control
// characters in names and memos are replaced by spaces, since they end up on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct StatementDate {
    int day, month, year; // the bank's calendar date as written, never moved by a time zone
};

struct StatementLine {
    StatementDate date; // OFX DTPOSTED, QIF D, CSV date d'opération (or the only date)
    long long cents;    // signed amount in the statement's currency, a debit negative
    std::string name;   // UTF-8: OFX NAME / QIF P / CSV libellé ("" when absent)
    std::string memo;   // UTF-8: OFX MEMO / QIF M / a second CSV label column ("" if none)
    long long cheque;   // OFX CHECKNUM / QIF N / CSV cheque column or "CHQ 123" label; 0 if none
    int sourceLine;     // 1-based line of the file the transaction starts on; 0 if unknown
};

struct Statement {
    std::string currency;   // ISO 4217 code as the file says it ("EUR", "FRF", ...); "" if unsaid
    bool hasPeriod = false; // the file gives its period (OFX DTSTART/DTEND)
    StatementDate periodStart{};      // first day of the period, when hasPeriod
    StatementDate periodEnd{};        // last day of the period, when hasPeriod
    bool hasClosingBalance = false;   // OFX LEDGERBAL, or a CSV "Solde au ..." row (see the reader)
    long long closingCents = 0;       // the closing balance, when hasClosingBalance
    StatementDate closingDate{};      // its date (OFX DTASOF, the date of the CSV row)
    std::vector<StatementLine> lines; // in file order
};

struct StatementResult {
    bool ok = false;     // the file was read; otherwise error says why and statement is empty
    std::string error;   // one line of French naming the file when !ok, else ""
    Statement statement; // what the file holds, when ok
};

enum class StatementFormat { ofx, qif, csv, unknown };

// Files larger than this, or with more lines than this, are refused by every reader.
inline constexpr std::size_t maxStatementBytes = 16u << 20;
inline constexpr std::size_t maxStatementLines = 100000;

// Reads a whole statement file (a regular file of at most maxStatementBytes); false with a
// French message naming the file otherwise.
bool readStatementFile(const std::string& path, std::string& bytes, std::string& error);

// By content first (OFX header or <OFX> or <?OFX, a "!Type:" line, a CSV header row), then by
// the extension of fileName (.ofx/.qfx, .qif, .csv/.tsv/.txt); unknown otherwise.
StatementFormat detectStatementFormat(const std::string& bytes, const std::string& fileName);

// OFX 1.x (SGML) or 2.x (XML), a bank or credit-card statement of one account. libofx reads the
// file in a child process with memory, CPU and wall-clock limits; dates and amounts are read from
// the file's own text and checked against what libofx found.
StatementResult readOfxStatement(const std::string& path);

// QIF with !Type:Bank or !Type:CCard sections; day-first dates; UTF-8 when the bytes are valid
// UTF-8, else Windows-1252.
StatementResult readQifStatement(const std::string& bytes, const std::string& fileName);

// One column of a CSV file as the user names it: a 1-based number or a header name.
struct CsvColumn {
    int number = 0;   // 1-based column number, 0 when given by name or not given
    std::string name; // header name, compared without case and accents; "" if by number
    bool given() const { return number > 0 || !name.empty(); }
};

// Overrides of the columns that the reader finds from the header row; unset ones stay found.
struct CsvColumns {
    CsvColumn date;   // date of the operation
    CsvColumn label;  // libellé: the line's name
    CsvColumn memo;   // second label column
    CsvColumn debit;  // debits, positive or negative
    CsvColumn credit; // credits
    CsvColumn amount; // one signed amount column (instead of debit and credit)
    CsvColumn cheque; // cheque number
};

// Reads "date=1,libelle=3,debit=4,credit=5" or "date=Date compta,montant=Somme" (keys date,
// libelle, memo, debit, credit, montant, cheque; a number is 1-based, anything else a header
// name). false with a French message in error when the text cannot be read.
bool parseCsvColumns(const std::string& list, CsvColumns& out, std::string& error);

// CSV as French banks give it: ';', ',' or tab separated, a header row among the first 40
// lines, decimal comma or point, Débit/Crédit or one Montant column, UTF-8 (with or without
// BOM) or Windows-1252. Blank rows and rows of totals or balances are skipped; the closing
// balance is the latest "Solde au <date>" row, before or after the data, that no line is
// later than. The currency is the one the amount headers name ("Débit (€)", "Montant (EUR)").
StatementResult readCsvStatement(const std::string& bytes, const std::string& fileName,
                                 const CsvColumns& columns);
