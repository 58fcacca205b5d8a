#include "import/review_plan.h"

#include "core/account.h"
#include "platform/cp437.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// A UTF-8 text as the register shows it: CP437, with the letters it lacks as their nearest
// ones, control characters as spaces, at most maxCharacters.
std::string cp437Text(const std::string& utf8, std::size_t maxCharacters) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size() && out.size() < maxCharacters) {
        const char32_t c = cp437::decodeUtf8(utf8.data(), utf8.size(), i);
        char letters[2] = {' ', ' '};
        int k = c < 0x20 ? 1 : cp437::fold(c, letters);
        if (k == 0) letters[0] = cp437::asciiFallback(c), k = 1;
        for (int j = 0; j < k && out.size() < maxCharacters; ++j)
            out += letters[j];
    }
    return out;
}

// One record: its fields joined by tabs, no field holding a tab or a line break.
void record(std::string& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += '\t';
        first = false;
        for (char c : f) {
            const auto b = static_cast<unsigned char>(c);
            out += b < 0x20 || b == 0x7F ? '?' : c;
        }
    }
    out += '\n';
}

std::string date(const StatementDate& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
    return text;
}

std::string number(long long n) { return std::to_string(n); }
std::string flag(bool on) { return on ? "1" : "0"; }

// The indexes joined by ",", or "-" when there is none.
std::string indexes(const std::vector<int>& operations) {
    std::string out;
    for (int i : operations)
        out += (out.empty() ? "" : ",") + std::to_string(i);
    return out.empty() ? "-" : out;
}

const char* fate(LineOutcome outcome) {
    switch (outcome) {
    case LineOutcome::toPoint: return "pointer";
    case LineOutcome::alreadyPointed: return "deja";
    case LineOutcome::toAdd: return "ajouter";
    case LineOutcome::ambiguous: return "ambigue";
    case LineOutcome::otherAmount: return "montant";
    case LineOutcome::amountDiffers: return "ecart";
    }
    return "montant";
}

void accounts(std::string& out, const ImportOutcome& outcome) {
    record(out, {"comptes", number(static_cast<long long>(outcome.statements.size()))});
    int place = 0;
    for (const Statement& st : outcome.statements) {
        record(out,
               {"compte", number(++place), cp437Text(accountName(st), 40), cp437Text(st.type, 20),
                flag(st.kind == AccountKind::card), number(static_cast<long long>(st.lines.size())),
                st.hasClosingBalance ? number(st.closingCents) : "-",
                flag(place - 1 == outcome.chosen)});
    }
}

void plan(std::string& out, const ImportOutcome& outcome) {
    const Statement& st = outcome.statement();
    const ImportPlan& p = outcome.plan;
    record(out,
           {"releve", outcome.formatName, cp437Text(st.bank, 20), cp437Text(accountName(st), 40),
            cp437Text(st.type, 20), flag(st.kind == AccountKind::card), outcome.currency,
            st.hasPeriod ? date(st.periodStart) : "-", st.hasPeriod ? date(st.periodEnd) : "-",
            st.hasClosingBalance ? number(st.closingCents) : "-",
            st.hasClosingBalance ? date(st.closingDate) : "-", flag(outcome.comparesBalance()),
            date(p.balanceDate), number(static_cast<long long>(st.lines.size()))});
    // Nothing accepted: the pointed operations up to the balance's date.
    ImportPlan none;
    none.pointedAfter = p.pointedAfter;
    const double base = bankBalanceAfter(st, none, outcome.options);
    record(out, {"solde", number(std::llround(base * 100.0))});
    for (int i : p.pointedAfter)
        record(out, {"apres", number(i)});
    for (std::size_t k = 0; k < p.lines.size(); ++k) {
        const StatementLine& line = st.lines[k];
        const LineMatch& m = p.lines[k];
        char added[labelBytes + 1] = {};
        additionLabel(line, added);
        char francs[40];
        std::snprintf(francs, sizeof francs, "%.17g", statementFrancs(line.cents, outcome.options));
        record(out, {"ligne", date(line.date), number(line.cents),
                     cp437Text(lineLabel(line), reviewLabelCharacters), fate(m.outcome),
                     m.operation >= 0 ? number(m.operation) : "-", indexes(m.candidates), added,
                     francs});
    }
    record(out, {"fin"});
}

} // namespace

std::string reviewAnswer(const ImportRequest& request, bool accountChosen) {
    std::string out;
    record(out, {"talvor-revue", number(reviewFormatVersion)});
    const ImportOutcome outcome = runImport(request);
    if (!accountChosen && outcome.statements.size() > 1) accounts(out, outcome);
    else if (!outcome.ok) record(out, {"erreur", cp437Text(outcome.error, 400)});
    else plan(out, outcome);
    return out;
}
