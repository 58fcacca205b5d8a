// Bank statements as the import reads them: OFX (through libofx, in a child process), QIF and
// the CSV files of French banks, each turned into the statements of the accounts the file
// holds, each a list of statement lines.
//
// The readers never throw and never crash on a damaged file: a file they cannot read gives
// ok == false and one line of French in error, naming the file and, where there is one, the
// line ("releve.csv, ligne 12 : date illisible « 32/13/2024 »"). All texts are UTF-8; control
// characters in names and memos are replaced by spaces (a NUL is dropped), since they end up
// on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct StatementDate {
    int day, month, year; // the bank's calendar date as written, never moved by a time zone
};

// What the bank says a line is, where the file says it (OFX TRNTYPE).
enum class LineKind {
    unsaid, // QIF, CSV, an OFX line without TRNTYPE
    cheque, // OFX TRNTYPE CHECK
    other,  // any other TRNTYPE: a CHECKNUM there is no cheque number
};

struct StatementLine {
    StatementDate date; // OFX DTPOSTED, QIF D, CSV date d'opération (or the only date)
    long long cents;    // signed amount in the statement's currency, a debit negative
    std::string name;   // UTF-8: OFX NAME / QIF P / CSV libellé ("" when absent)
    std::string memo;   // UTF-8: OFX MEMO / QIF M / a second CSV label column ("" if none)
    LineKind kind = LineKind::unsaid;
    long long chequeField = 0; // the file's cheque number field: OFX CHECKNUM, QIF N, a CSV
                               // cheque column (digits only); 0 when none. See lineCheque.
    int sourceLine = 0;        // 1-based line of the file the transaction starts on; 0 if unknown
    std::string category = {}; // the bank's own category, UTF-8 ("Logement:Électricité": a CSV's
                               // parent category, a colon, its category), "" when it gives none
};

// A bank account, or a card's account (OFX CCSTMTRS, QIF !Type:CCard, a CSV card section):
// a card's balance is not the bank balance of the register.
enum class AccountKind { bank, card };

// The statement of one account of the file.
struct Statement {
    std::string bank;    // the bank's code where the file gives it (OFX BANKID), else ""
    std::string account; // its number (OFX ACCTID, a CSV title's number) or QIF name; "" unsaid
    AccountKind kind = AccountKind::bank;
    std::string type;       // what the file says of the account, in French ("courant", "épargne",
                            // "carte"); "" when it says nothing
    std::string currency;   // ISO 4217 code as the file says it ("EUR", "FRF", ...); "" if unsaid
    bool hasPeriod = false; // the file gives its period (OFX DTSTART/DTEND)
    StatementDate periodStart{};      // first day of the period, when hasPeriod
    StatementDate periodEnd{};        // last day of the period, when hasPeriod
    bool hasClosingBalance = false;   // OFX LEDGERBAL, a CSV "Solde au ..." row or balance column
    long long closingCents = 0;       // the closing balance, when hasClosingBalance
    StatementDate closingDate{};      // its date (OFX DTASOF, the date of the CSV row)
    std::vector<StatementLine> lines; // in file order
};

struct StatementResult {
    bool ok = false;                   // the file was read; otherwise error says why
    std::string error;                 // one line of French naming the file when !ok, else ""
    std::vector<Statement> statements; // when ok: one per account of the file, in file order
};

// Files larger than this, or with more lines than this, are refused by every reader.
inline constexpr std::size_t maxStatementBytes = 16u << 20;
inline constexpr std::size_t maxStatementLines = 100000;

// Reads a whole statement file (a regular file of at most maxStatementBytes); false with a
// French message naming the file otherwise.
bool readStatementFile(const std::string& path, std::string& bytes, std::string& error);

// ---- The formats ----------------------------------------------------------------------------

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

// What the user tells the readers.
struct StatementReadOptions {
    CsvColumns columns; // --colonnes, for a CSV file
};

// A statement format: named once, here. Each reader takes the file's bytes.
struct StatementFormat {
    const char* name;                           // as the report names it: "OFX"
    bool (*recognises)(std::string_view bytes); // by content
    const char* extensions[3];                  // lower case, without the dot; unused ones null
    StatementResult (*read)(const std::string& bytes, const std::string& fileName,
                            const StatementReadOptions& options);
};
// In the order they are tried on a file's content.
extern const StatementFormat statementFormats[3];

// By content first (OFX header or <OFX> or <?OFX, a "!Type:" line, a CSV header row), then by
// the extension of fileName (.ofx/.qfx, .qif, .csv/.tsv/.txt); null when none fits.
const StatementFormat* detectStatementFormat(const std::string& bytes, const std::string& fileName);

// Reads bytes of a file named fileName in the format found; format gets it (null when none).
StatementResult readStatement(const std::string& bytes, const std::string& fileName,
                              const StatementReadOptions& options,
                              const StatementFormat** format = nullptr);

// OFX 1.x (SGML) or 2.x (XML): the statements of bank accounts and cards it holds. libofx reads
// the bytes in a child process with memory, CPU and wall-clock limits; dates, amounts and
// texts are read from the file's own text and checked against what libofx found.
StatementResult readOfxStatement(const std::string& bytes, const std::string& fileName);

// QIF with !Type:Bank or !Type:CCard sections, a statement for each account (an !Account
// block's name, and the section's type); UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. Dates day first, or month first when the file's dates can only be so.
StatementResult readQifStatement(const std::string& bytes, const std::string& fileName);

// Reads "date=1,libelle=3,debit=4,credit=5" or "date=Date compta,montant=Somme" (keys date,
// libelle, memo, debit, credit, montant, cheque; a number is 1-based, anything else a header
// name). false with a French message in error when the text cannot be read.
bool parseCsvColumns(const std::string& list, CsvColumns& out, std::string& error);

// CSV as French banks give it: ';', ',' or tab separated, a header row among the first 40
// lines (or, without one, rows plainly date; label; amount), decimal comma or point,
// Débit/Crédit or one Montant column, UTF-8 (with or without BOM) or Windows-1252. Blank rows
// and rows of totals or balances are skipped; the closing balance is the latest "Solde au
// <date>" row, before or after the data, that no line is later than, else an undated
// "Solde" row, else the last of a balance column. A later header row starts the table of
// another account (a card's, below the account's). The currency is the one the amount
// headers name ("Débit (€)", "Montant (EUR)") or a Devise column's; dates are day first
// unless they can only be month first.
StatementResult readCsvStatement(const std::string& bytes, const std::string& fileName,
                                 const CsvColumns& columns);

// ---- What a line says -----------------------------------------------------------------------

// The cheque number of a line, 0 when it is not a cheque or its number is unknown: only a
// debit is a cheque, by its cheque number field (unless the bank says the line is of another
// type) or by its name or memo as French banks write one ("CHEQUE 1234567", "CHQ N°1234567",
// "CHEQUE : 1234567", "1234567 CHEQUE EMIS"); leading zeros do not count. The one reading of
// cheque numbers, for every reader and the matcher.
long long lineCheque(const StatementLine& line);
// The number of a cheque in a label as French banks write it, 0 when there is none.
long long chequeInLabel(std::string_view utf8);

// The label of a line: its name, else its memo; a generic bank text as name ("PRLV SEPA",
// "Facturette CB debitee") is shortened and followed by the memo, which then tells whom.
std::string lineLabel(const StatementLine& line);
