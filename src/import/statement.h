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

#include "platform/statement_formats.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct StatementDate {
    int day, month, year; // the bank's calendar date as written, never moved by a time zone
};

// What kind of line the bank says it is. A reader puts in StatementLine::kind what the file's
// own type field says (OFX TRNTYPE); lineKindOf adds what the label says.
enum class LineKind {
    unsaid,      // nothing says: QIF, CSV, an OFX line without TRNTYPE
    generic,     // a type that says no more than debit or credit (OFX DEBIT, CREDIT, OTHER):
                 // a CHECKNUM there is a cheque number only when the label reads as a cheque
    cheque,      // OFX CHECK; "CHEQUE", "CHQ" ...
    transfer,    // OFX XFER; "VIR", "VIREMENT" ...
    directDebit, // OFX DIRECTDEBIT, REPEATPMT; "PRLV", "PRELEVEMENT" ...
    card,        // OFX POS; "CB", "CARTE", "FACTURETTE", "130722 CB****6516" ...
    withdrawal,  // OFX ATM, CASH; "RETRAIT", "DAB" ...
    other,       // another type the file gives: OFX PAYMENT, FEE, SRVCHG, INT, DEP ...
};

struct StatementLine {
    StatementDate date; // OFX DTPOSTED, QIF D, CSV date d'opération (or the only date)
    long long cents;    // signed amount in the statement's currency, a debit negative
    std::string name;   // UTF-8: OFX NAME / QIF P / CSV libellé ("" when absent)
    std::string memo;   // UTF-8: OFX MEMO / QIF M / the other CSV label columns ("" if none)
    LineKind kind = LineKind::unsaid; // what the file's type field says; see lineKindOf
    long long chequeField = 0;        // the file's cheque number field: OFX CHECKNUM, QIF N, a CSV
                                      // cheque column (digits only); 0 when none. See lineCheque.
    int sourceLine = 0;  // 1-based line of the file the transaction starts on; 0 if unknown
    std::string id = {}; // the file's own id of the line (OFX FITID), clean UTF-8; "" when none
    std::string category = {}; // the bank's own category, UTF-8 ("Logement:Électricité": a CSV's
                               // parent category, a colon, its category; a QIF's L), "" when it
                               // gives none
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
    int currencyLine = 0;   // the line of the file that says it (OFX CURDEF, a CSV header's
                            // unit, a currency column's first line); 0 when none does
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
    std::vector<std::string> warnings; // when ok: what was read but left aside (a balance that
                                       // cannot be one), each a line of French as error is
    bool columnsUnknown = false;       // a CSV whose columns could not be found (none named):
                                       // the user may name them (previewCsv)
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
    CsvColumn date;     // date of the operation
    CsvColumn label;    // libellé: the line's name
    CsvColumn memo;     // second label column
    CsvColumn debit;    // debits, positive or negative
    CsvColumn credit;   // credits
    CsvColumn amount;   // one signed amount column (instead of debit and credit)
    CsvColumn cheque;   // cheque number
    CsvColumn currency; // the currency of each line
};

// What the user tells the readers.
struct StatementReadOptions {
    CsvColumns columns; // --colonnes, for a CSV file
};

// A statement format's reader. Its name and extensions are its row of statementFormatNames
// (platform/statement_formats.h), which the register's review lists files by.
struct StatementFormat {
    const StatementFormatName& named;           // name ("OFX") and extensions
    bool (*recognises)(std::string_view bytes); // by content
    StatementResult (*read)(const std::string& bytes, const std::string& fileName,
                            const StatementReadOptions& options);
    const char* name() const { return named.name; }
};
// One for each of statementFormatNames, in its order, which is the order they are tried on a
// file's content.
extern const StatementFormat statementFormats[statementFormatCount];

// By content first (OFX header or <OFX> or <?OFX, a "!Type:" line, a CSV header row), then by
// the extension of fileName (.ofx/.qfx, .qif, .csv/.tsv/.txt); null when none fits.
const StatementFormat* detectStatementFormat(const std::string& bytes, const std::string& fileName);

// Reads bytes of a file named fileName in the format found; format gets it (null when none).
StatementResult readStatement(const std::string& bytes, const std::string& fileName,
                              const StatementReadOptions& options,
                              const StatementFormat** format = nullptr);

// OFX 1.x (SGML) or 2.x (XML): the statements of bank accounts and cards it holds. libofx reads
// the bytes in a child process with memory, CPU and wall-clock limits; dates, amounts and
// texts are read from the file's own text and checked against what libofx found. Accounts are
// told apart by bank, number and type; a LEDGERBAL that cannot be a balance is a warning.
StatementResult readOfxStatement(const std::string& bytes, const std::string& fileName);

// QIF with !Type:Bank or !Type:CCard sections, a statement for each account (an !Account
// block's name, or the only one of an AutoSwitch list, and the section's type); lists of
// categories, classes and memorised operations are skipped. UTF-8 when the bytes are valid
// UTF-8, else Windows-1252. Dates day first, or month first when the file's dates can only be
// so.
StatementResult readQifStatement(const std::string& bytes, const std::string& fileName);

// Reads "date=1,libelle=3,debit=4,credit=5" or "date=Date compta,montant=Somme" (keys date,
// libelle, memo, debit, credit, montant, cheque, devise; a number is 1-based, anything else a
// header name). false with a French message in error when the text cannot be read.
bool parseCsvColumns(const std::string& list, CsvColumns& out, std::string& error);

// CSV as French banks give it: ';', ',' or tab separated, a header row among the first 40
// lines (or, without one, rows plainly date; label ...; amount), decimal comma or point,
// Débit/Crédit or one Montant column (or, of two Solde columns, the first), UTF-8 (with or
// without BOM) or Windows-1252. The name is a libellé or description column (numbered
// descriptions before a plain one, which then describes the product), the memo the other label
// columns. Blank rows and rows of totals or balances are skipped, and so are rows a state
// column says are pending, declined or reverted, and rows of no amount; a fee column is taken
// from the amount. The rows above a table may give the account's number ("Numéro
// Compte;0123456A020"), its currency ("Compte tenu en;euros"), or on one row the account, the
// period and the closing balance ('="0001234";01/10/2026;31/10/2026;3;31/10/2026;2362,70
// EUR'). The closing balance is, among those in the statement's currency (euros when it says
// none), the latest "Solde au <date>" row, before or after the data, that no line is later
// than, else an undated "Solde" row, else the last of a balance column; one that cannot be read
// is a warning. A later header row starts the table of another account (a card's, below the
// account's). The currency is the one the amount headers name ("Débit (€)", "Montant (EUR)")
// or a currency column's (Devise, Monnaie, Monn., Currency); dates are day first unless they
// can only be month first.
StatementResult readCsvStatement(const std::string& bytes, const std::string& fileName,
                                 const CsvColumns& columns);

// The first lines of a CSV whose columns the reader could not find, for the user to name them:
// the separator that cuts most of them into the same number of cells, the header row (the row
// just above the first that holds a date and an amount, when it holds no date itself), and the
// first rows of data.
struct CsvPreview {
    char delimiter = ';';
    int headerLine = 0;                         // 0 when there is none
    std::string headerText;                     // that line as written (UTF-8), "" when none
    std::vector<std::string> names;             // its cells, clean UTF-8
    std::vector<std::vector<std::string>> rows; // at most 3 rows of data, their cells
    int columns = 0;                            // the most cells of those rows (at most 32)
};
CsvPreview previewCsv(const std::string& bytes);

// ---- What a line says -----------------------------------------------------------------------

// The cheque number of a line, 0 when it is not a cheque or its number is unknown: only a
// debit is a cheque, by its name or memo as French banks write one ("CHEQUE 1234567", "CHQ
// N°1234567", "CHEQUE : 1234567", "1234567 CHEQUE EMIS"), or by its cheque number field when
// the file's type says cheque (OFX CHECK), or when the label reads as one (Banque Populaire's
// DEBIT named "CHEQUE", CHECKNUM 0000371), or when neither the file's type nor the label says
// anything (QIF N, a cheque column); leading zeros do not count. A number on a line of another
// stated kind (a CHECKNUM on every line, a card payment, a transfer) is no cheque's. The one
// reading of cheque numbers, for every reader and the matcher.
long long lineCheque(const StatementLine& line);
// The number of the cheque a UTF-8 label names, 0 when there is none: the account model's one
// reading (core/cheque.h), which the register's C key follows too.
long long chequeInLabel(std::string_view utf8);

// What kind of line it is: a cheque when lineCheque gives its number; else the kind the file's
// type field states (line.kind), unless it names none (unsaid, generic); else what the first
// words of the name, or else of the memo, say ("VIR SEPA ...", "PRLV", "CB", "CARTE",
// "FACTURETTE", "RETRAIT", "DAB", "CHEQUE" without a number, Banque Populaire's "130722
// CB****6516"); else unsaid. Never generic. A line of a stated kind other than cheque is no
// cheque, and points no cheque of the register.
LineKind lineKindOf(const StatementLine& line);
// Whether a word alone (any case, accents ignored) is one of those that say a line's kind.
bool lineKindWord(std::string_view word);

// The label of a line: its name, else its memo; a generic bank text as name ("PRLV SEPA",
// "Facturette CB debitee") is shortened and followed by the memo, which then tells whom.
std::string lineLabel(const StatementLine& line);
