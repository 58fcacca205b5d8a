#include "import/statement_match.h"

#include "core/account.h"
#include "platform/cp437.h"
#include "platform/terminal_type.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

// ---- Amounts, dates, labels -------------------------------------------------------------------

long long operationCents(int index, const MatchOptions& options) {
    double francs = account.operations[index].amount;
    double inStatement = options.inFrancs ? francs : francs / euroRate;
    return std::llround(inStatement * 100.0);
}

double statementFrancs(long long cents, const MatchOptions& options) {
    double amount = static_cast<double>(cents) / 100.0;
    return options.inFrancs ? amount : amount * euroRate;
}

static int dayNumber(const StatementDate& d) { return dateDayNumber(d.day, d.month, d.year); }

static bool earlier(const StatementDate& a, const StatementDate& b) {
    if (a.year != b.year) return a.year < b.year;
    if (a.month != b.month) return a.month < b.month;
    return a.day < b.day;
}

// The words of a text, as capitals without accents: letters and digits, two at least.
static std::vector<std::string> words(const std::string& utf8) {
    std::vector<std::string> out;
    std::string word;
    std::size_t i = 0;
    auto flush = [&] {
        if (word.size() >= 2 && std::find(out.begin(), out.end(), word) == out.end())
            out.push_back(word);
        word.clear();
    };
    while (i < utf8.size()) {
        char c = asciiFallback(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) word += c;
        else flush();
    }
    flush();
    return out;
}

std::string labelUtf8(const char* label) {
    std::string out;
    for (int i = 0; i < labelLength(label); ++i) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(label[i]), bytes)));
    }
    return out;
}

static int sharedWords(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    int n = 0;
    for (const std::string& w : a)
        if (std::find(b.begin(), b.end(), w) != b.end()) ++n;
    return n;
}

// The number after "CHQ" or "CHEQUE" (accents and case aside) in a text, 0 when none.
static long long chequeIn(const std::string& utf8) {
    std::string folded;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char c = asciiFallback(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
        folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const char* word : {"CHEQUE", "CHQ"}) {
        std::size_t at = 0;
        while ((at = folded.find(word, at)) != std::string::npos) {
            bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(folded[at - 1]));
            std::size_t p = at + std::strlen(word);
            at = p;
            if (!startsWord) continue;
            // "CHQ. 123", "CHEQUE N° 123", "CHQ:123", "CHEQUE NO 123"
            while (p < folded.size() && (folded[p] == ' ' || folded[p] == '.' || folded[p] == ':' ||
                                         folded[p] == '#' || folded[p] == 'o'))
                ++p;
            if (folded.compare(p, 2, "NO") == 0 || folded.compare(p, 2, "N ") == 0) p += 2;
            while (p < folded.size() && (folded[p] == ' ' || folded[p] == '.' || folded[p] == 'o'))
                ++p;
            long long n = 0;
            std::size_t digits = 0;
            while (p < folded.size() && folded[p] >= '0' && folded[p] <= '9' && digits < 18)
                n = n * 10 + (folded[p++] - '0'), ++digits;
            if (digits > 0 && n > 0) return n;
        }
    }
    return 0;
}

long long lineCheque(const StatementLine& line) {
    if (line.cheque > 0) return line.cheque;
    long long n = chequeIn(line.name);
    return n > 0 ? n : chequeIn(line.memo);
}

void additionLabel(const StatementLine& line, char* label) {
    std::memset(label, 0, labelBytes);
    if (long long cheque = lineCheque(line)) {
        std::snprintf(label, labelCharacters + 1, "Cheque %lld", cheque);
        return;
    }
    const std::string& text = line.name.empty() ? line.memo : line.name;
    int n = 0;
    bool space = true; // no space at the start, none twice
    std::size_t i = 0;
    while (i < text.size() && n < labelCharacters) {
        char32_t c = cp437::decodeUtf8(text.data(), text.size(), i);
        // The letters as a label takes them typed (Œ as OE); control characters as spaces, and
        // what has no such text as its ASCII sign or "?".
        char letters[2] = {' '};
        int k = c < 0x20 ? 1 : cp437::fold(c, letters);
        if (k == 0) letters[0] = asciiFallback(c), k = 1;
        for (int j = 0; j < k && n < labelCharacters; ++j) {
            if (letters[j] == ' ') {
                if (space) continue;
                space = true;
            } else {
                space = false;
            }
            label[n++] = letters[j];
        }
    }
    while (n > 0 && label[n - 1] == ' ')
        label[--n] = '\0';
}

// ---- Matching ---------------------------------------------------------------------------------

namespace {

// A candidate of a line: an operation with its date distance and the words they share.
struct Candidate {
    int operation;
    int days;   // |operation date - bank date|
    int shared; // words shared by the labels
};

bool better(const Candidate& a, const Candidate& b) {
    if (a.days != b.days) return a.days < b.days;
    return a.shared > b.shared;
}
bool tied(const Candidate& a, const Candidate& b) {
    return a.days == b.days && a.shared == b.shared;
}

} // namespace

ImportPlan matchStatement(const Statement& statement, const MatchOptions& options) {
    ImportPlan plan;
    const std::size_t n = statement.lines.size();
    plan.lines.resize(n);

    // The operations by amount in the statement's currency.
    std::unordered_map<long long, std::vector<int>> byAmount;
    std::vector<int> opDay(static_cast<std::size_t>(account.count));
    for (int i = 0; i < account.count; ++i) {
        byAmount[operationCents(i, options)].push_back(i);
        opDay[static_cast<std::size_t>(i)] = operationDayNumber(i);
    }
    std::vector<bool> taken(static_cast<std::size_t>(account.count), false);
    std::vector<std::vector<Candidate>> candidates(n);
    std::vector<bool> resolved(n, false);
    std::vector<std::vector<std::string>> lineWords(n);

    for (std::size_t k = 0; k < n; ++k) {
        const StatementLine& line = statement.lines[k];
        LineMatch& match = plan.lines[k];
        match.cheque = lineCheque(line);
        auto found = byAmount.find(line.cents);
        if (match.cheque > 0) {
            // A cheque is the operation of that cheque and amount, whatever the dates.
            std::vector<int> same;
            if (found != byAmount.end())
                for (int i : found->second) {
                    const char* label = account.operations[i].label;
                    if (isChequeLabel(label) && chequeNumber(label) == match.cheque)
                        same.push_back(i);
                }
            if (same.size() == 1 && !taken[static_cast<std::size_t>(same[0])]) {
                match.operation = same[0];
                taken[static_cast<std::size_t>(same[0])] = true;
                match.outcome = account.operations[same[0]].pointed ? LineOutcome::alreadyPointed
                                                                    : LineOutcome::toPoint;
            } else if (same.empty()) {
                match.outcome = LineOutcome::toAdd;
            } else {
                match.outcome = LineOutcome::ambiguous;
                match.candidates = same;
            }
            resolved[k] = true;
            continue;
        }
        if (found == byAmount.end()) continue;
        const int bankDay = dayNumber(line.date);
        lineWords[k] = words(line.name + " " + line.memo);
        for (int i : found->second) {
            int delta = opDay[static_cast<std::size_t>(i)] - bankDay;
            if (delta < -options.daysBefore || delta > options.daysAfter) continue;
            candidates[k].push_back({i, delta < 0 ? -delta : delta, 0});
        }
        for (Candidate& c : candidates[k])
            c.shared = sharedWords(lineWords[k], words(operationLabelUtf8(c.operation)));
    }

    // The lines that may take each operation.
    std::unordered_map<int, std::vector<std::size_t>> linesOf;
    for (std::size_t k = 0; k < n; ++k)
        for (const Candidate& c : candidates[k])
            linesOf[c.operation].push_back(k);

    // A line takes its best operation when that operation's best line is this one, both
    // strictly better than the others; repeated until nothing more can be taken. What is left
    // with candidates is ambiguous.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (resolved[k]) continue;
            const Candidate* best = nullptr;
            bool tie = false;
            for (const Candidate& c : candidates[k]) {
                if (taken[static_cast<std::size_t>(c.operation)]) continue;
                if (best == nullptr || better(c, *best)) best = &c, tie = false;
                else if (tied(c, *best)) tie = true;
            }
            if (best == nullptr || tie) continue;
            const int op = best->operation;
            bool mine = true;
            for (std::size_t other : linesOf[op]) {
                if (other == k || resolved[other]) continue;
                for (const Candidate& c : candidates[other])
                    if (c.operation == op && !better(*best, c)) mine = false;
            }
            if (!mine) continue;
            LineMatch& match = plan.lines[k];
            match.operation = op;
            match.outcome =
                account.operations[op].pointed ? LineOutcome::alreadyPointed : LineOutcome::toPoint;
            taken[static_cast<std::size_t>(op)] = true;
            resolved[k] = true;
            changed = true;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (resolved[k]) continue;
        LineMatch& match = plan.lines[k];
        for (const Candidate& c : candidates[k])
            if (!taken[static_cast<std::size_t>(c.operation)])
                match.candidates.push_back(c.operation);
        match.outcome = match.candidates.empty() ? LineOutcome::toAdd : LineOutcome::ambiguous;
    }

    for (const LineMatch& m : plan.lines) {
        switch (m.outcome) {
        case LineOutcome::toPoint: ++plan.toPoint; break;
        case LineOutcome::alreadyPointed: ++plan.alreadyPointed; break;
        case LineOutcome::toAdd: ++plan.toAdd; break;
        case LineOutcome::ambiguous: ++plan.ambiguous; break;
        }
    }

    // The statement's last date, and the operations up to it that no line matched.
    for (const StatementLine& line : statement.lines)
        if (earlier(plan.lastDate, line.date)) plan.lastDate = line.date;
    if (statement.hasPeriod && earlier(plan.lastDate, statement.periodEnd))
        plan.lastDate = statement.periodEnd;
    if (!statement.lines.empty() || statement.hasPeriod) {
        const int last = dayNumber(plan.lastDate);
        for (int i = 0; i < account.count; ++i)
            if (!account.operations[i].pointed && !taken[static_cast<std::size_t>(i)] &&
                opDay[static_cast<std::size_t>(i)] <= last)
                plan.outstanding.push_back(i);
    }
    return plan;
}

double bankBalanceAfter(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options) {
    // In francs, as the register adds up, then in the statement's currency.
    double francs = 0.0;
    std::vector<bool> pointing(static_cast<std::size_t>(account.count), false);
    for (const LineMatch& m : plan.lines)
        if (m.outcome == LineOutcome::toPoint)
            pointing[static_cast<std::size_t>(m.operation)] = true;
    for (int i = 0; i < account.count; ++i)
        if (account.operations[i].pointed || pointing[static_cast<std::size_t>(i)])
            francs += account.operations[i].amount;
    for (std::size_t k = 0; k < plan.lines.size(); ++k)
        if (plan.lines[k].outcome == LineOutcome::toAdd)
            francs += statementFrancs(statement.lines[k].cents, options);
    return options.inFrancs ? francs : francs / euroRate;
}

// ---- Carrying it out --------------------------------------------------------------------------

void applyPlan(const Statement& statement, const ImportPlan& plan, const MatchOptions& options) {
    for (const LineMatch& m : plan.lines)
        if (m.outcome == LineOutcome::toPoint) account.operations[m.operation].pointed = 1;

    // Each addition becomes the last operation and is placed as the register places a date
    // change (resortSelected): after the last operation of its date or earlier, never above
    // the first displayed one. In an account in date order, one merge from the end does the
    // same for all of them at once.
    std::vector<Operation> additions;
    for (std::size_t k = 0; k < plan.lines.size(); ++k) {
        if (plan.lines[k].outcome != LineOutcome::toAdd) continue;
        const StatementLine& line = statement.lines[k];
        Operation op{};
        op.day = static_cast<std::uint8_t>(line.date.day);
        op.month = static_cast<std::uint8_t>(line.date.month);
        op.year = static_cast<std::int16_t>(line.date.year);
        op.pointed = 1;
        additionLabel(line, op.label);
        op.amount = statementFrancs(line.cents, options);
        additions.push_back(op);
    }
    if (additions.empty()) return;

    bool inOrder = true;
    for (int i = account.displayFrom + 1; i < account.count && inOrder; ++i)
        inOrder = operationDayNumber(i - 1) <= operationDayNumber(i);
    if (!inOrder) {
        for (const Operation& op : additions) {
            account.operations[account.count] = op;
            createFromEntryLine();
            account.operations[account.count - 1].pointed = 1;
            view.selected = account.count - 1;
            resortSelected();
        }
        view.selected = account.count;
        return;
    }

    // Stable by date: additions of one date stay in the statement's order, after the
    // operations of that date already there.
    std::vector<int> order(additions.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    auto day = [](const Operation& op) { return dateDayNumber(op.day, op.month, op.year); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return day(additions[static_cast<std::size_t>(a)]) <
               day(additions[static_cast<std::size_t>(b)]);
    });
    int from = account.count - 1;
    int to = account.count + static_cast<int>(additions.size()) - 1;
    for (int k = static_cast<int>(order.size()) - 1; k >= 0; --k) {
        const Operation& add =
            additions[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
        const int key = day(add);
        while (from >= account.displayFrom && from >= 0 && operationDayNumber(from) > key)
            account.operations[to--] = account.operations[from--];
        account.operations[to--] = add;
    }
    account.count += static_cast<int>(additions.size());
    std::memset(&account.operations[account.count], 0, sizeof(Operation)); // the entry line
    view.selected = account.count;
}
