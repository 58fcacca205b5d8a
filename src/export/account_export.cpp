#include "export/account_export.h"

#include "core/account.h"
#include "core/categories.h"
#include "core/cheque.h"
#include "export/export_text.h"
#include "export/schedule_export.h"
#include "platform/cp437.h"

#include <cstring>

// ---- Labels ----------------------------------------------------------------------------------

static int labelUtf8(const Operation& op, char* out) {
    return toUtf8(op.label, labelLength(op.label), out);
}

// ---- Categories -------------------------------------------------------------------------------

static constexpr int utf8CategorySize = journalAccountSize;

// The operation's category in UTF-8: its name, or "À classer".
static void categoryUtf8(const Operation& op, char* out) {
    const int category = operationCategory(op);
    if (category < 0) std::snprintf(out, utf8CategorySize, "%s", unclassedName);
    else toUtf8(categoryName(category), static_cast<int>(std::strlen(categoryName(category))), out);
}

// ---- CSV (RFC 4180) --------------------------------------------------------------------------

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
        if (long long cheque = labelCheque(op.label)) std::fprintf(out, "N%lld\n", cheque);
        if (labelUtf8(op, label) > 0) std::fprintf(out, "P%s\n", label);
        std::fputs("^\n", out);
    }
}

// ---- Journal (ledger, hledger) ---------------------------------------------------------------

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
        journalDescription(op.label, description);
        formatPrecise(inCurrency(op.amount, euros), amount, sizeof amount);
        std::fprintf(out, "\n%04d-%02d-%02d", op.year, op.month, op.day);
        if (op.pointed) std::fputs(" *", out);
        // After the date both tools read a "*" or "!" as a status and "(...)" as a code; an
        // empty code keeps a description that begins so from being read that way.
        if (long long cheque = labelCheque(op.label)) std::fprintf(out, " (%lld)", cheque);
        else if (description[0] == '*' || description[0] == '!' || description[0] == '(')
            std::fputs(" ()", out);
        char other[journalAccountSize];
        journalOtherAccount(op, other);
        std::fprintf(out, " %s\n    %s  %16s %s\n    %s\n", description, journalBankAccount, amount,
                     commodity, other);
    }
}

// ---- Entry -----------------------------------------------------------------------------------

void exportAccount(std::FILE* out, ExportFormat format, bool euros) {
    switch (format) {
    case ExportFormat::csv: exportCsvRows(out, euros); break;
    case ExportFormat::qif: exportQifRecords(out, euros); break;
    case ExportFormat::journal:
        exportJournalTransactions(out, euros);
        exportScheduleRules(out, euros);
        break;
    }
}
