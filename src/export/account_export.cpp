#include "export/account_export.h"

#include "core/account.h"
#include "core/categories.h"
#include "platform/cp437.h"

#include <cstring>

// ---- Amounts ---------------------------------------------------------------------------------
//
// Amounts are stored in francs as doubles. An amount typed in euros was multiplied by 6.55957,
// so francs need not be whole cents, and euros almost never are. CSV and QIF show two
// decimals. The running balances of the CSV are the exact sums of the register (as on the
// screen) rounded once, so the rounded amounts of a long account may not add up to them to
// the cent. The journal keeps up to eight decimals, so that the sums of ledger and hledger,
// shown with two decimals by the commodity directive, round to the register's balances.

static double inCurrency(double francs, bool euros) { return euros ? francs / euroRate : francs; }

// A zero must not show a sign: "-0.00" becomes "0.00".
static void dropSignOfZero(char* text) {
    if (text[0] != '-' || std::strpbrk(text, "123456789") != nullptr) return;
    std::memmove(text, text + 1, std::strlen(text));
}

// "%.2f", the screen's rounding.
static void formatCents(double value, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%.2f", value);
    dropSignOfZero(out);
}

// Eight decimals, trailing zeros dropped down to two: -249.90, 65.5957, 15.24490189.
static void formatPrecise(double value, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%.8f", value);
    char* end = out + std::strlen(out);
    while (end[-1] == '0' && end[-3] != '.')
        *--end = '\0';
    dropSignOfZero(out);
}

// ---- Labels ----------------------------------------------------------------------------------

// A CP437 text into UTF-8, every byte as the glyph the screen shows for it; out holds at
// least 3 × length + 1 bytes.
static int toUtf8(const char* text, int length, char* out) {
    int k = 0;
    for (int i = 0; i < length; ++i)
        k += cp437::glyphUtf8(static_cast<unsigned char>(text[i]), out + k);
    out[k] = '\0';
    return k;
}

static int labelUtf8(const Operation& op, char* out) {
    return toUtf8(op.label, labelLength(op.label), out);
}

// The number of a cheque label; 0 (none) for other labels and for a cheque without a number
// above 0, such as "CHEQUE X".
static long long chequeOf(const Operation& op) {
    if (!isChequeLabel(op.label)) return 0;
    long long n = chequeNumber(op.label);
    return n > 0 ? n : 0;
}

static constexpr int utf8LabelSize = 3 * labelBytes + 1;

// ---- Categories -------------------------------------------------------------------------------

static constexpr int utf8CategorySize = 3 * categoryNameBytes + 16;

// The operation's category in UTF-8: its name, or "À classer".
static void categoryUtf8(const Operation& op, char* out) {
    const int category = operationCategory(op);
    if (category < 0) std::snprintf(out, utf8CategorySize, "%s", unclassedName);
    else toUtf8(categoryName(category), static_cast<int>(std::strlen(categoryName(category))), out);
}

// ---- CSV (RFC 4180) --------------------------------------------------------------------------

static void writeCsvField(std::FILE* out, const char* text) {
    if (std::strpbrk(text, ",\"\r\n") == nullptr) {
        std::fputs(text, out);
        return;
    }
    std::fputc('"', out);
    for (const char* p = text; *p; ++p) {
        if (*p == '"') std::fputc('"', out);
        std::fputc(*p, out);
    }
    std::fputc('"', out);
}

static void exportCsvRows(std::FILE* out, bool euros) {
    std::fputs("date,pointe,marque,libelle,montant,solde_reel,solde_banque,categorie\r\n", out);
    double real = 0.0, bank = 0.0;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        // The balances add up as the register's do: in francs, one operation at a time.
        real += op.amount;
        if (op.pointed) bank += op.amount;
        char label[utf8LabelSize], amount[32], realText[32], bankText[32],
            category[utf8CategorySize];
        labelUtf8(op, label);
        categoryUtf8(op, category);
        formatCents(inCurrency(op.amount, euros), amount, sizeof amount);
        formatCents(inCurrency(real, euros), realText, sizeof realText);
        formatCents(inCurrency(bank, euros), bankText, sizeof bankText);
        std::fprintf(out, "%04d-%02d-%02d,%d,%d,", op.year, op.month, op.day, op.pointed ? 1 : 0,
                     op.marked ? 1 : 0);
        writeCsvField(out, label);
        std::fprintf(out, ",%s,%s,%s,", amount, realText, bankText);
        writeCsvField(out, category);
        std::fputs("\r\n", out);
    }
}

// ---- QIF -------------------------------------------------------------------------------------
//
// A bank account, dates day first as a French bank writes them, four-digit years. A pointed
// operation was matched against a bank statement and is locked: that is QIF's "reconciled"
// (CX), not its "cleared" (C*), which marks an operation during a reconciliation not yet
// finished.

static void exportQifRecords(std::FILE* out, bool euros) {
    std::fputs("!Type:Bank\n", out);
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        char amount[32], label[utf8LabelSize];
        formatCents(inCurrency(op.amount, euros), amount, sizeof amount);
        std::fprintf(out, "D%02d/%02d/%04d\nT%s\n", op.day, op.month, op.year, amount);
        if (op.pointed) std::fputs("CX\n", out);
        if (long long cheque = chequeOf(op)) std::fprintf(out, "N%lld\n", cheque);
        if (labelUtf8(op, label) > 0) std::fprintf(out, "P%s\n", label);
        std::fputs("^\n", out);
    }
}

// ---- Journal (ledger, hledger) ---------------------------------------------------------------

// The description of a transaction: the label without what the two tools would read as
// something else. A ";" starts a comment (hledger anywhere, ledger after two spaces), so it
// becomes ","; the no-break space becomes a space, as hledger skips it like one; spaces at
// the ends are dropped, as both tools drop them. An empty label gets a placeholder.
static void journalDescription(const Operation& op, char* out) {
    char text[labelBytes + 1];
    int length = labelLength(op.label);
    std::memcpy(text, op.label, static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        if (text[i] == ';') text[i] = ',';
        if (static_cast<unsigned char>(text[i]) == 0xFF) text[i] = ' ';
    }
    int first = 0;
    while (first < length && text[first] == ' ')
        ++first;
    while (length > first && text[length - 1] == ' ')
        --length;
    if (length == first) {
        std::snprintf(out, utf8LabelSize, "%s", "Sans libellé");
        return;
    }
    toUtf8(text + first, length - first, out);
}

// The account itself, in the journal: an asset, the current account at the bank.
static constexpr const char* bankAccount = "actifs:banque:courant";

// The category's account (its journal name, CP437) under "dépenses:" or "revenus:", into out
// (UTF-8): a category already named after that side ("Revenus:Salaire") is not named twice.
static void otherAccount(bool debit, const char* name, char* out) {
    const char* side = debit ? "dépenses" : "revenus";
    const char* own = debit ? "dépenses:"_cp : "revenus:";
    const std::size_t n = std::strlen(own);
    if (std::strncmp(name, own, n) == 0 || (debit && std::strncmp(name, "depenses:", n) == 0))
        name += n;
    const int k = std::snprintf(out, utf8CategorySize, "%s:", side);
    toUtf8(name, static_cast<int>(std::strlen(name)), out + k);
}
static void exportJournalTransactions(std::FILE* out, bool euros) {
    const char* commodity = euros ? "EUR" : "FRF";
    // Reports show the commodity with two decimals, whatever the decimals of the postings.
    std::fprintf(out, "commodity %s\n    format 1.00 %s\n", commodity, commodity);
    // What the accounts are, for hledger's balance sheet and income statement (ledger takes
    // the tags as comments).
    std::fputs("\naccount actifs  ; type: A\naccount dépenses  ; type: X\n"
               "account revenus  ; type: R\naccount capitaux  ; type: E\n",
               out);
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        char description[utf8LabelSize], amount[48];
        journalDescription(op, description);
        formatPrecise(inCurrency(op.amount, euros), amount, sizeof amount);
        std::fprintf(out, "\n%04d-%02d-%02d", op.year, op.month, op.day);
        if (op.pointed) std::fputs(" *", out);
        // After the date both tools read a "*" or "!" as a status and "(...)" as a code; an
        // empty code keeps a description that begins so from being read that way.
        if (long long cheque = chequeOf(op)) std::fprintf(out, " (%lld)", cheque);
        else if (description[0] == '*' || description[0] == '!' || description[0] == '(')
            std::fputs(" ()", out);
        // The other side: the category's account, under the expenses or the revenues.
        char name[categoryNameBytes + 16], other[utf8CategorySize];
        categoryAccountName(operationCategory(op), name, sizeof name);
        if (op.amount == 0) std::snprintf(other, sizeof other, "%s", "capitaux:divers");
        else otherAccount(op.amount < 0, name, other);
        std::fprintf(out, " %s\n    %s  %16s %s\n    %s\n", description, bankAccount, amount,
                     commodity, other);
    }
}

// ---- Entry -----------------------------------------------------------------------------------

void exportAccount(std::FILE* out, ExportFormat format, bool euros) {
    switch (format) {
    case ExportFormat::csv: exportCsvRows(out, euros); break;
    case ExportFormat::qif: exportQifRecords(out, euros); break;
    case ExportFormat::journal: exportJournalTransactions(out, euros); break;
    }
}
