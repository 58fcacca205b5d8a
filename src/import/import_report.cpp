/*
 * Turns the outcome of an import, or the companion's record, into French text held in one string
 * that grows from top to bottom; printing it is left to the caller. The table and the CSV rows
 * walk the plan's lines and the statement's lines with one shared index, so both lists must keep
 * the same order. Operations appear in the plan as indexes and are looked up in the global account
 * when the report is made, so that account must still carry the numbering the plan uses. The small
 * helpers at the top keep columns straight by counting characters, where std::string counts bytes.
 */
#include "import/import_report.h"

#include "core/account.h"
#include "platform/cp437.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// The attribute makes the compiler check the arguments against the pattern, as it does for printf;
// GCC takes it on a declaration, hence this one before the definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // vsnprintf keeps at most 511 bytes and the terminator: a longer result is cut and does not
    // overrun the buffer.
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string dateText(const StatementDate& d) {
    return format("%02d/%02d/%04d", d.day, d.month, d.year);
}
std::string operationDate(int i) {
    const Operation& op = account.operations[i];
    return format("%02d/%02d/%04d", op.day, op.month, op.year);
}
std::string cents(long long c) {
    // The sign is printed apart because -50 / 100 is 0 in integers and would lose it: -50 gives
    // "-0.50", -1234 gives "-12.34".
    return format("%s%lld.%02lld", c < 0 ? "-" : "", (c < 0 ? -c : c) / 100,
                  (c < 0 ? -c : c) % 100);
}

// Whether a byte of UTF-8 starts a character (is no continuation byte).
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The width of a UTF-8 text in characters, for columns.
std::size_t width(const std::string& s) {
    // Counts only the bytes that start a character, so "relevé" is 6 wide although it takes 7
    // bytes.
    std::size_t n = 0;
    for (char c : s)
        if (startsCharacter(c)) ++n;
    return n;
}
// The text in exactly that many columns: cut, or filled with spaces.
std::string padded(const std::string& s, std::size_t columns) {
    std::size_t w = width(s);
    if (w <= columns) return s + std::string(columns - w, ' ');
    std::string cut;
    std::size_t n = 0;
    for (char c : s) {
        // Only a starting byte can end the loop, so the continuation bytes of the last character
        // kept are still copied and no character is split: "éab" in 2 columns gives "éa".
        if (startsCharacter(c) && ++n > columns) break;
        cut += c;
    }
    return cut;
}
// Right-aligned in that many columns, and always after a space.
std::string rightAligned(const std::string& s, std::size_t columns) {
    std::size_t w = width(s);
    // A text as wide as the column or wider gets one space and pushes the row to the right, so it
    // cannot touch the column before: in 13 columns, "12.34" gets 8 spaces and a text of 13
    // characters takes 14.
    return w >= columns ? " " + s : std::string(columns - w, ' ') + s;
}
std::string amountColumn(double value) { return rightAligned(format("%.2f", value), 13); }

// One CSV field, quoted when it holds a separator, a quote or a line break (RFC 4180).
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

// The bank's side of a line: its date, amount and label.
std::string bankSide(const StatementLine& line) {
    // Takes 27 columns for an amount of up to 12 characters: 2 spaces, the date's 10, the amount's
    // 13, 2 spaces. The label is not here; callers append it after the register's date or the
    // blanks that stand for it.
    return "  " + dateText(line.date) + rightAligned(cents(line.cents), 13) + "  ";
}

// The operations a line may be, under it.
std::string operationList(const std::vector<int>& operations, const MatchOptions& options) {
    // Amounts go through operationCents with the outcome's options, so they are given on the same
    // terms as the statement's lines above them.
    std::string out;
    for (int i : operations)
        out += "                                       " + operationDate(i) +
               rightAligned(cents(operationCents(i, options)), 13) + "  " + operationLabelUtf8(i) +
               "\n";
    return out;
}

} // namespace

std::string textReport(const ImportOutcome& outcome, const ReportContext& context) {
    const Statement& st = outcome.statement();
    const ImportPlan& plan = outcome.plan;
    const MatchOptions& options = outcome.options;
    std::string out = format("Relevé   : %s (%s, %s), %zu ligne(s)", context.statementPath.c_str(),
                             outcome.formatName.c_str(), outcome.currency.c_str(), st.lines.size());
    if (st.hasPeriod) out += ", du " + dateText(st.periodStart) + " au " + dateText(st.periodEnd);
    out += "\n";
    // The list of accounts is of use only when the file holds several, to show which one was
    // imported and which were left aside.
    if (outcome.statements.size() > 1) {
        out += format("Comptes du relevé (%zu)\n", outcome.statements.size());
        for (const Statement& s : outcome.statements) {
            std::string row = "  " + padded(accountName(s), 24) + padded(s.type, 10) +
                              rightAligned(format("%zu ligne(s)", s.lines.size()), 13);
            // Without a closing balance, 20 spaces stand for the 7 characters of "  solde" and the
            // 13 of the amount, which keeps the last column aligned.
            row += s.hasClosingBalance ? "  solde" + rightAligned(cents(s.closingCents), 13)
                                       : std::string(20, ' ');
            // Compares addresses, not contents, so two accounts with the same details stay
            // distinct; it needs statement() to return a reference into outcome.statements.
            row += &s == &st ? "  importé" : "  laissé de côté";
            out += row + "\n";
        }
    }
    out += format("Compte   : %s, %d opération(s)\n", context.accountName.c_str(), account.count);

    struct Section {
        LineOutcome outcome;
        const char* title;
        bool recorded = false; // of the lines déjà pointées, those an earlier import recorded
    };
    // The order here is the order printed. A value of LineOutcome without a row would drop its
    // lines from the table without a word.
    const Section sections[] = {
        {LineOutcome::toPoint, context.applied ? "Pointées" : "À pointer"},
        {LineOutcome::alreadyPointed, "Déjà importées", true},
        {LineOutcome::alreadyPointed, "Déjà pointées"},
        {LineOutcome::toAdd, context.applied ? "Ajoutées, pointées" : "À ajouter, pointées"},
        {LineOutcome::ambiguous, "Ambiguës : laissées à pointer à la main"},
        {LineOutcome::otherAmount, "Même numéro, montant différent : ni pointées ni ajoutées"},
        {LineOutcome::amountDiffers, "Montant différent ? Ni pointées ni ajoutées, à voir"},
    };
    for (const Section& s : sections) {
        // Both fields must agree, since alreadyPointed has two rows above and only recorded tells
        // them apart.
        auto inSection = [&s](const LineMatch& m) {
            return m.outcome == s.outcome && m.recorded == s.recorded;
        };
        int count = 0;
        for (const LineMatch& m : plan.lines)
            count += inSection(m);
        const bool rare = s.outcome == LineOutcome::otherAmount ||
                          s.outcome == LineOutcome::amountDiffers || s.recorded;
        // The exceptional sections are left out when empty; the others still print their title
        // with "(0)", so the reader sees that nothing fell there.
        if (count == 0 && rare) continue;
        out += format("\n%s (%d)\n", s.title, count);
        if (count == 0) continue;
        out += "  banque          montant  registre    relevé                          registre\n";
        // k numbers the plan's line and the statement's line alike.
        for (std::size_t k = 0; k < plan.lines.size(); ++k) {
            const LineMatch& m = plan.lines[k];
            if (!inSection(m)) continue;
            const StatementLine& line = st.lines[k];
            const std::string label = padded(lineLabel(line), 30) + "  ";
            // Tested before the plain case below because such a line may also carry an operation,
            // and would otherwise be printed as an ordinary pair.
            if (m.outcome == LineOutcome::amountDiffers) {
                // The operation of another amount, or those it may equally be, under the line.
                const bool one = m.operation >= 0;
                out += bankSide(line) + "            " + label +
                       (one ? "au registre :\n" : "l'une de :\n") +
                       operationList(one ? std::vector<int>{m.operation} : m.candidates, options);
            } else if (m.operation >= 0) {
                out += bankSide(line) + operationDate(m.operation) + "  " + label +
                       operationLabelUtf8(m.operation) + "\n";
            } else if (m.outcome == LineOutcome::toAdd) {
                // Shows the label the new operation gets, beside the bank's own. The spare zeroed
                // byte ends the text even when additionLabel fills all labelBytes.
                char added[labelBytes + 1] = {};
                additionLabel(line, added);
                out += bankSide(line) + "            " + label + labelUtf8(added) + "\n";
            } else {
                // What is left has no single operation to show, so the candidates are listed for
                // the user to choose from.
                out += bankSide(line) + "            " + label + "l'une de :\n" +
                       operationList(m.candidates, options);
            }
        }
    }
    out += format("\nEncore en attente dans le registre jusqu'au %s (%zu)\n",
                  dateText(plan.lastDate).c_str(), plan.outstanding.size());
    for (int i : plan.outstanding)
        out += "  " + operationDate(i) + rightAligned(cents(operationCents(i, options)), 13) +
               "  " + operationLabelUtf8(i) + "\n";
    if (!plan.pointedAfter.empty()) {
        out += format("\nPointées après le %s, hors du solde banque (%zu)\n",
                      dateText(plan.balanceDate).c_str(), plan.pointedAfter.size());
        for (int i : plan.pointedAfter)
            out += "  " + operationDate(i) + rightAligned(cents(operationCents(i, options)), 13) +
                   "  " + operationLabelUtf8(i) + "\n";
    }

    const double balance = outcome.bankBalance();
    out += format("\nSolde banque (%s) au %s\n", outcome.currency.c_str(),
                  dateText(plan.balanceDate).c_str());
    out += "  " + padded("registre, après l'import", 28) + amountColumn(balance) + "\n";
    if (outcome.comparesBalance()) {
        const double closing = static_cast<double>(st.closingCents) / 100.0;
        double gap = balance - closing;
        // A gap under half a cent is floating-point residue: -0.001 would print as "-0.00".
        if (std::fabs(gap) < 0.005) gap = 0.0; // no "-0.00"
        out += "  " + padded("relevé, au " + dateText(st.closingDate), 28) + amountColumn(closing) +
               "\n";
        out += "  " + padded("écart", 28) + amountColumn(gap) + "\n";
    } else if (st.hasClosingBalance) {
        // The closing balance exists but is not comparable with the account's, so it is quoted
        // without an écart.
        out += "  relevé de carte : son solde (" + cents(st.closingCents) +
               ") n'est pas celui du compte\n";
    } else {
        out += "  relevé                      (le relevé ne donne pas son solde)\n";
    }
    return out;
}

std::string csvReport(const ImportOutcome& outcome) {
    const Statement& st = outcome.statement();
    const ImportPlan& plan = outcome.plan;
    const MatchOptions& options = outcome.options;
    // Seven columns; every row below fills or leaves empty all seven, so a new column means
    // changing each kind of row.
    std::string out =
        "categorie,date_banque,montant,date_operation,libelle_releve,libelle_operation,ligne\r\n";
    for (std::size_t k = 0; k < plan.lines.size(); ++k) {
        const LineMatch& m = plan.lines[k];
        const StatementLine& line = st.lines[k];
        // These words are the same whether or not the plan was carried out. The last one also
        // takes any outcome not tested before it, so a new outcome needs its own test.
        const char* category = m.outcome == LineOutcome::toPoint ? "a_pointer"
                               : m.outcome == LineOutcome::alreadyPointed
                                   ? (m.recorded ? "deja_importee" : "deja_pointee")
                               : m.outcome == LineOutcome::toAdd       ? "a_ajouter"
                               : m.outcome == LineOutcome::ambiguous   ? "ambigue"
                               : m.outcome == LineOutcome::otherAmount ? "meme_numero"
                                                                       : "montant_different";
        // Both stay empty when the line has no single operation; candidates are not listed in the
        // CSV.
        std::string operation, date;
        if (m.operation >= 0)
            operation = operationLabelUtf8(m.operation), date = operationDate(m.operation);
        // Only the labels can hold a comma or a quote; the other fields are fixed words, dates and
        // numbers.
        out += std::string(category) + "," + dateText(line.date) + "," + cents(line.cents) + "," +
               date + "," + csvField(lineLabel(line)) + "," + csvField(operation) + "," +
               std::to_string(line.sourceLine) + "\r\n";
    }
    for (int i : plan.outstanding)
        out += "en_attente,," + cents(operationCents(i, options)) + "," + operationDate(i) + ",," +
               csvField(operationLabelUtf8(i)) + ",\r\n";
    for (int i : plan.pointedAfter)
        out += "pointee_apres,," + cents(operationCents(i, options)) + "," + operationDate(i) +
               ",," + csvField(operationLabelUtf8(i)) + ",\r\n";
    out += format("solde_registre,%s,%.2f,,,,\r\n", dateText(plan.balanceDate).c_str(),
                  outcome.bankBalance());
    // The category tells a balance that can be set against the register's from a card's, which
    // cannot.
    if (st.hasClosingBalance)
        out += std::string(outcome.comparesBalance() ? "solde_releve," : "solde_carte,") +
               dateText(st.closingDate) + "," + cents(st.closingCents) + ",,,,\r\n";
    return out;
}

std::string historyReport(const ImportRecord& record) {
    std::string out = format("Relevés pointés (%zu), d'après %s\n", record.statements.size(),
                             record.path.c_str());
    if (record.statements.empty())
        return out + "  aucun : ni talvor-import --apply ni la revue (F3) n'en ont encore pointé\n";
    auto day = [](int d, int m, int y) { return format("%02d/%02d/%04d", d, m, y); };
    int number = 0;
    for (const RecordedStatement& r : record.statements) {
        const StatementRecordFields& f = r.fields;
        // The account's number: the middle of "banque/numéro/type".
        const std::size_t a = r.account.find('/'), b = r.account.rfind('/');
        // The first and the last slash bound the number: "30002/00012345678/courant" gives
        // "00012345678". With no slash, or a single one, it is empty and the account is not
        // mentioned.
        const std::string accountNumber =
            a != std::string::npos && b > a ? r.account.substr(a + 1, b - a - 1) : "";
        out += format("%4d. le %s : ", ++number, day(f.day, f.month, f.year).c_str()) + r.file;
        if (!accountNumber.empty()) out += ", compte " + accountNumber;
        if (f.hasPeriod)
            out += ", du " + day(f.startDay, f.startMonth, f.startYear) + " au " +
                   day(f.endDay, f.endMonth, f.endYear);
        out += format("\n      %lld pointée(s), %lld ajoutée(s)", f.pointed, f.added);
        const char* currency = f.inFrancs ? "FRF" : "EUR";
        // noCents marks an absent amount, which differs from a balance of 0.
        if (f.balanceCents != noCents)
            out += " ; solde du relevé " + cents(f.balanceCents) + " " + currency;
        // Tested apart from the balance, since a card's statement is recorded with a balance and
        // no écart.
        if (f.gapCents != noCents) out += ", écart " + cents(f.gapCents);
        out += "\n";
    }
    return out;
}

std::string foldedToAscii(const std::string& utf8) {
    std::string out;
    std::size_t i = 0;
    // The loop has no step of its own: decodeUtf8 moves i past the character it reads.
    while (i < utf8.size())
        out += cp437::asciiFallback(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
    return out;
}
