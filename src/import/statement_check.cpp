/*
 * Judges a reader's result by its fields alone and gives the first broken rule as a short English
 * phrase, or "" when it finds none. A refusal is tested for its message and for carrying neither
 * statements nor warnings; a success is walked statement by statement, then line by line. Nothing
 * is changed, so the order of the tests decides only which phrase comes out.
 */
#include "import/statement_check.h"
#include "import/statement_text.h"

using namespace statement_text;

namespace {

constexpr long long maxCents = 1000000000000000LL; // 13 digits before the decimal mark

bool cleanUtf8(const std::string& s) {
    if (!isValidUtf8(s)) return false;
    // Without the cast, where char is signed, the bytes of "é" (0xC3 0xA9) would be negative and
    // count as below 0x20.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    // Stored texts must already be what cleanText would make of them.
    return cleanText(s) == s;
}

// Both ends are excluded: 999999999999999 cents pass, 1000000000000000 do not.
bool bounded(long long cents) { return cents > -maxCents && cents < maxCents; }

} // namespace

std::string statementProblem(const StatementResult& r) {
    if (!r.ok) {
        if (r.error.empty()) return "a refusal without a message";
        if (!cleanUtf8(r.error)) return "a message that is not clean UTF-8 on one line";
        if (!r.statements.empty()) return "a refusal with a statement";
        if (!r.warnings.empty()) return "a refusal with warnings";
        return "";
    }
    if (!r.error.empty()) return "a message with a statement";
    for (const std::string& w : r.warnings)
        if (w.empty() || !cleanUtf8(w)) return "a warning that is not clean UTF-8 on one line";
    if (r.statements.empty()) return "no statement";
    std::size_t lines = 0;
    for (const Statement& st : r.statements) {
        if (!st.currency.empty()) {
            if (st.currency.size() != 3) return "a currency that is not a code";
            for (char c : st.currency)
                if (c < 'A' || c > 'Z') return "a currency that is not a code";
        }
        if (!cleanUtf8(st.bank) || !cleanUtf8(st.account) || !cleanUtf8(st.type))
            return "an account that is not clean UTF-8";
        if (st.hasPeriod && (!isValidDate(st.periodStart) || !isValidDate(st.periodEnd)))
            return "an invalid date in the period";
        if (st.hasClosingBalance && (!isValidDate(st.closingDate) || !bounded(st.closingCents)))
            return "an invalid closing balance";
        // A currency whose line is unknown (0) passes; a line number without a currency does not.
        if (st.currencyLine < 0 || (st.currencyLine > 0 && st.currency.empty()))
            return "a currency's line without a currency";
        lines += st.lines.size();
        for (const StatementLine& l : st.lines) {
            if (!isValidDate(l.date)) return "a line with an invalid date";
            if (!bounded(l.cents)) return "a line with an amount out of bounds";
            if (!cleanUtf8(l.name) || !cleanUtf8(l.memo)) return "a label that is not clean UTF-8";
            if (l.chequeField < 0 || l.sourceLine < 0) return "a negative cheque or line number";
            // Tested apart from chequeField, since lineCheque may take its number from the labels.
            if (lineCheque(l) < 0) return "a negative cheque number";
            if (l.cents == 0) return "a line of no amount";
        }
    }
    // The limit is on the sum over all accounts: two of 60000 lines each fail.
    if (lines > maxStatementLines) return "too many lines";
    return "";
}
