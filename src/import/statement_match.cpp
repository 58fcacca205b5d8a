#include "import/statement_match.h"

#include "core/account.h"
#include "core/categories.h"
#include "platform/cp437.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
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
        char c = cp437::asciiFallback(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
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

void additionLabel(const StatementLine& line, char* label) {
    std::memset(label, 0, labelBytes);
    if (long long cheque = lineCheque(line)) {
        std::snprintf(label, labelCharacters + 1, "Cheque %lld", cheque);
        return;
    }
    const std::string text = lineLabel(line);
    int n = 0;
    bool space = true; // no space at the start, none twice
    std::size_t i = 0;
    while (i < text.size() && n < labelCharacters) {
        char32_t c = cp437::decodeUtf8(text.data(), text.size(), i);
        // The letters as a label takes them typed (Œ as OE); control characters as spaces, and
        // what has no such text as its ASCII sign or "?".
        char letters[2] = {' '};
        int k = c < 0x20 ? 1 : cp437::fold(c, letters);
        if (k == 0) letters[0] = cp437::asciiFallback(c), k = 1;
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
    cleanAdditionLabel(label); // a rule's clean label, when one gives it
}

// ---- The assignment ---------------------------------------------------------------------------

namespace {

// A pair that may be matched: a line and an operation of one group, by their indexes there.
struct Pair {
    std::size_t line, op;
    int days;   // |operation date - bank date|, 0 for a cheque by its number
    int shared; // words shared by the labels
};

// Lines and operations linked by the pairs they may form: solved on their own.
struct Group {
    std::vector<std::size_t> lines; // statement indexes
    std::vector<int> ops;           // account indexes
    std::vector<Pair> pairs;
};

// No index: a line without an operation, a node not yet placed.
constexpr std::size_t none = SIZE_MAX;

// What a group's lines become: each its operation (an index in the group's ops) or none, or
// ambiguous with the operations it may be.
struct GroupResult {
    std::vector<std::size_t> partner;
    std::vector<bool> ambiguous;
    std::vector<std::vector<std::size_t>> candidates;
};

constexpr long long forbidden = 100000000000000000LL; // no such pair
constexpr long long unreached = LLONG_MAX / 4;

// The least-cost perfect matching of a square matrix (Kuhn–Munkres, O(n³)), with the
// potentials that prove it: cost[r][c] - u[r] - v[c] is never negative, and 0 on the matching.
struct Assignment {
    std::vector<long long> u, v;    // 1-based, as the algorithm keeps them
    std::vector<std::size_t> colOf; // row -> column, 0-based
};

Assignment assign(const std::vector<long long>& cost, std::size_t n) {
    std::vector<long long> u(n + 1, 0), v(n + 1, 0), minv(n + 1);
    std::vector<std::size_t> p(n + 1, 0), way(n + 1, 0);
    std::vector<char> used(n + 1);
    for (std::size_t i = 1; i <= n; ++i) {
        p[0] = i;
        std::size_t j0 = 0;
        std::fill(minv.begin(), minv.end(), unreached);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const std::size_t i0 = p[j0];
            long long delta = unreached;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j <= n; ++j) {
                if (used[j]) continue;
                long long cur = cost[(i0 - 1) * n + (j - 1)] - u[i0] - v[j];
                if (cur < minv[j]) minv[j] = cur, way[j] = j0;
                if (minv[j] < delta) delta = minv[j], j1 = j;
            }
            for (std::size_t j = 0; j <= n; ++j) {
                if (used[j]) u[p[j]] += delta, v[j] -= delta;
                else minv[j] -= delta;
            }
            j0 = j1;
        } while (p[j0] != 0);
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0);
    }
    Assignment a{std::move(u), std::move(v), std::vector<std::size_t>(n)};
    for (std::size_t j = 1; j <= n; ++j)
        a.colOf[p[j] - 1] = j - 1;
    return a;
}

// The strongly connected components of a directed graph (iterative Tarjan).
std::vector<int> components(const std::vector<std::vector<std::size_t>>& next) {
    const std::size_t n = next.size();
    std::vector<int> index(n, -1), low(n, 0), comp(n, -1);
    std::vector<std::size_t> stack, path, edge(n, 0);
    std::vector<char> onStack(n, 0);
    int counter = 0, count = 0;
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] >= 0) continue;
        path.push_back(start);
        index[start] = low[start] = counter++;
        stack.push_back(start), onStack[start] = 1;
        while (!path.empty()) {
            const std::size_t x = path.back();
            if (edge[x] < next[x].size()) {
                const std::size_t y = next[x][edge[x]++];
                if (index[y] < 0) {
                    index[y] = low[y] = counter++;
                    stack.push_back(y), onStack[y] = 1;
                    path.push_back(y);
                } else if (onStack[y]) {
                    low[x] = std::min(low[x], index[y]);
                }
                continue;
            }
            path.pop_back();
            if (!path.empty()) low[path.back()] = std::min(low[path.back()], low[x]);
            if (low[x] == index[x]) {
                std::size_t y;
                do {
                    y = stack.back();
                    stack.pop_back(), onStack[y] = 0;
                    comp[y] = count;
                } while (y != x);
                ++count;
            }
        }
    }
    return comp;
}

// Groups larger than this (lines and operations) are paired greedily, nearest first, without
// telling ties: a statement of hundreds of lines of one amount within a few weeks.
constexpr std::size_t largestExactGroup = 400;
// Whether the twins of an operation that optimal pairings may point or not make up for it
// takes two more pairings of the group for each kind of twins; beyond this much work (kinds ×
// nodes³), such an operation is taken as a tie without looking.
constexpr double twinCheckBudget = 3e7;

class GroupSolver {
  public:
    GroupSolver(const Group& group, const std::vector<std::string>& opKeys)
        : g(group), L(group.lines.size()), O(group.ops.size()), N(L + O), opKey(opKeys) {}

    GroupResult solve() {
        GroupResult r;
        r.partner.assign(L, none);
        r.ambiguous.assign(L, false);
        r.candidates.assign(L, {});
        if (g.pairs.size() == 1) { // one line, one operation
            r.partner[g.pairs[0].line] = g.pairs[0].op;
            return r;
        }
        if (N > largestExactGroup) return greedy(r);
        weigh();
        const std::vector<long long> cost = costsFor(1, 0, std::string());
        const Assignment a = assign(cost, N);
        for (std::size_t k = 0; k < L; ++k)
            r.partner[k] = a.colOf[k] < O ? a.colOf[k] : none;

        // Which pairs some optimal pairing takes: those on the matching, and the tight pairs on
        // an alternating cycle of it (the same strongly connected component).
        std::vector<std::vector<std::size_t>> next(2 * N);
        auto tight = [&](std::size_t row, std::size_t col) {
            long long c = cost[row * N + col];
            return c != forbidden && c - a.u[row + 1] - a.v[col + 1] == 0;
        };
        for (std::size_t row = 0; row < N; ++row)
            for (std::size_t col = 0; col < N; ++col)
                if (tight(row, col)) {
                    if (a.colOf[row] == col) next[N + col].push_back(row);
                    else next[row].push_back(N + col);
                }
        const std::vector<int> comp = components(next);
        auto possible = [&](std::size_t row, std::size_t col) {
            return a.colOf[row] == col || (tight(row, col) && comp[row] == comp[N + col]);
        };

        // Operations that some optimal pairings point and others do not.
        std::vector<bool> opVaries(O);
        bool any = false;
        for (std::size_t i = 0; i < O; ++i) {
            bool real = false, unpointed = false;
            for (std::size_t row = 0; row < N; ++row)
                if (possible(row, i)) (row < L ? real : unpointed) = true;
            opVaries[i] = real && unpointed;
            any |= opVaries[i];
        }
        if (!any) return r;

        // One may vary while its class of indistinguishable ones does not (twins taking turns):
        // a class is uncertain when optimal pairings point different numbers of it. The lines
        // that may take an uncertain operation are left to the user.
        std::vector<bool> uncertain(O, false);
        std::map<std::string, bool> classes;
        for (std::size_t i = 0; i < O; ++i)
            if (opVaries[i]) classes.emplace(opKey[i], true);
        const double nodes = static_cast<double>(N);
        const bool look =
            static_cast<double>(classes.size()) * nodes * nodes * nodes <= twinCheckBudget;
        for (auto& [key, varies] : classes)
            varies = !look || classVaries(key);
        for (std::size_t i = 0; i < O; ++i)
            uncertain[i] = opVaries[i] && classes[opKey[i]];
        for (std::size_t k = 0; k < L; ++k) {
            bool tie = false;
            for (std::size_t i = 0; i < O && !tie; ++i)
                tie = uncertain[i] && possible(k, i);
            if (!tie) continue;
            r.ambiguous[k] = true;
            r.partner[k] = none;
            for (std::size_t i = 0; i < O; ++i)
                if (possible(k, i)) r.candidates[k].push_back(i);
        }
        return r;
    }

  private:
    const Group& g;
    const std::size_t L, O, N;
    const std::vector<std::string>& opKey;
    std::vector<long long> weight; // per pair: more pairs, then fewer days, then shared words

    void weigh() {
        const auto k = static_cast<long long>(std::min(L, O));
        long long maxDays = 0;
        for (const Pair& p : g.pairs)
            maxDays = std::max<long long>(maxDays, p.days);
        const long long perDay = 15 * k + 1;
        const long long perPair = k * maxDays * perDay + 15 * k + 1;
        weight.clear();
        for (const Pair& p : g.pairs)
            weight.push_back(perPair - p.days * perDay + std::min(p.shared, 15));
    }

    // The square matrix of the pairing: rows are the lines then one per operation (left
    // unpointed), columns the operations then one per line (left unmatched). A pair costs
    // minus its weight × scale, plus bonus when its operation is of the class key.
    std::vector<long long> costsFor(long long scale, long long bonus,
                                    const std::string& key) const {
        std::vector<long long> c(N * N, 0);
        for (std::size_t row = 0; row < L; ++row)
            for (std::size_t col = 0; col < O; ++col)
                c[row * N + col] = forbidden;
        for (std::size_t e = 0; e < g.pairs.size(); ++e) {
            const Pair& p = g.pairs[e];
            c[p.line * N + p.op] =
                -weight[e] * scale + (!key.empty() && opKey[p.op] == key ? bonus : 0);
        }
        return c;
    }

    // Whether optimal pairings point different numbers of the operations of a class: the fewest
    // and the most, each found by the pairing with a cost for, or against, the pairs of that
    // class too small to outweigh anything else.
    bool classVaries(const std::string& key) const {
        const long long scale = static_cast<long long>(N) + 1;
        int counts[2];
        for (int side = 0; side < 2; ++side) {
            const Assignment a = assign(costsFor(scale, side == 0 ? 1 : -1, key), N);
            counts[side] = 0;
            for (std::size_t k = 0; k < L; ++k)
                if (a.colOf[k] < O && opKey[a.colOf[k]] == key) ++counts[side];
        }
        return counts[0] != counts[1];
    }

    GroupResult& greedy(GroupResult& r) const {
        std::vector<const Pair*> order;
        for (const Pair& p : g.pairs)
            order.push_back(&p);
        std::stable_sort(order.begin(), order.end(), [](const Pair* a, const Pair* b) {
            return a->days != b->days ? a->days < b->days : a->shared > b->shared;
        });
        std::vector<bool> opTaken(O, false);
        for (const Pair* p : order)
            if (r.partner[p->line] == none && !opTaken[p->op]) {
                r.partner[p->line] = p->op;
                opTaken[p->op] = true;
            }
        return r;
    }
};

// One value per operation of the account, indexed as the account counts them.
template <typename T> class PerOperation {
  public:
    explicit PerOperation(T initial = T())
        : values(static_cast<std::size_t>(account.count), initial) {}
    decltype(auto) operator[](int operation) { return values[static_cast<std::size_t>(operation)]; }

  private:
    std::vector<T> values;
};

// Union-find over the lines and operations of a statement, to cut it into groups.
struct Sets {
    std::vector<std::size_t> parent;
    std::size_t find(std::size_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    }
    void join(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
};

} // namespace

// ---- Matching ---------------------------------------------------------------------------------

ImportPlan matchStatement(const Statement& statement, const MatchOptions& options) {
    ImportPlan plan;
    const std::size_t n = statement.lines.size();
    plan.lines.resize(n);

    // The operations by amount in the statement's currency, and the cheques by number: sorted
    // (key, operation) pairs.
    using Keyed = std::pair<long long, int>;
    std::vector<Keyed> byAmount, byCheque;
    PerOperation<int> opDay;
    PerOperation<long long> opCents;
    PerOperation<long long> opCheque(0);
    byAmount.reserve(static_cast<std::size_t>(account.count));
    for (int i = 0; i < account.count; ++i) {
        opCents[i] = operationCents(i, options);
        byAmount.push_back({opCents[i], i});
        opDay[i] = operationDayNumber(i);
        // An operation's cheque number as a line's is read (the one reading of cheque
        // numbers), so that a line and the operation it added agree on being a cheque. Every
        // way of writing cheque has a q.
        const Operation& op = account.operations[i];
        const int length = labelLength(op.label);
        const bool mayBeCheque =
            op.amount < 0 && (std::memchr(op.label, 'q', static_cast<std::size_t>(length)) ||
                              std::memchr(op.label, 'Q', static_cast<std::size_t>(length)));
        if (mayBeCheque) {
            if (long long number = chequeInLabel(labelUtf8(op.label)); number > 0) {
                opCheque[i] = number;
                byCheque.push_back({opCheque[i], i});
            }
        }
    }
    std::sort(byAmount.begin(), byAmount.end());
    std::sort(byCheque.begin(), byCheque.end());
    auto having = [](const std::vector<Keyed>& keyed, long long key) {
        return std::equal_range(keyed.begin(), keyed.end(), Keyed{key, INT_MIN},
                                [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    };

    PerOperation<bool> reserved(false);
    std::vector<bool> settled(n, false);
    for (std::size_t k = 0; k < n; ++k)
        plan.lines[k].cheque = lineCheque(statement.lines[k]);

    // Each group solved: the words shared by the labels where it has a choice to make, and its
    // operations told apart by their date, label and whether they are pointed (their amount is
    // the group's).
    PerOperation<bool> taken(false);
    std::unordered_map<std::size_t, std::vector<std::string>> lineWords;
    std::unordered_map<int, std::vector<std::string>> opWords;
    auto solve = [&](std::vector<Group>& groups) {
        for (Group& group : groups) {
            if (group.pairs.size() > 1)
                for (Pair& p : group.pairs) {
                    const std::size_t k = group.lines[p.line];
                    const int i = group.ops[p.op];
                    auto line = lineWords.find(k);
                    if (line == lineWords.end())
                        line = lineWords
                                   .emplace(k, words(statement.lines[k].name + " " +
                                                     statement.lines[k].memo))
                                   .first;
                    auto op = opWords.find(i);
                    if (op == opWords.end())
                        op = opWords.emplace(i, words(operationLabelUtf8(i))).first;
                    p.shared = sharedWords(line->second, op->second);
                }
            std::vector<std::string> opKeys;
            if (group.ops.size() > 1)
                for (int i : group.ops) {
                    const Operation& op = account.operations[i];
                    opKeys.push_back(
                        std::to_string(opDay[i]) + (op.pointed ? " x " : " - ") +
                        std::string(op.label, static_cast<std::size_t>(labelLength(op.label))));
                }
            GroupResult r = GroupSolver(group, opKeys).solve();
            for (std::size_t a = 0; a < group.lines.size(); ++a) {
                LineMatch& match = plan.lines[group.lines[a]];
                if (r.ambiguous[a]) {
                    match.outcome = LineOutcome::ambiguous;
                    for (std::size_t b : r.candidates[a])
                        match.candidates.push_back(group.ops[b]);
                    std::sort(match.candidates.begin(), match.candidates.end());
                } else if (r.partner[a] != none) {
                    const int op = group.ops[r.partner[a]];
                    match.operation = op;
                    match.outcome = account.operations[op].pointed ? LineOutcome::alreadyPointed
                                                                   : LineOutcome::toPoint;
                    taken[op] = true;
                }
            }
        }
    };

    std::vector<Group> groups;
    // Cheques by their number: the operations of that number and amount, whatever the dates.
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> cheques; // (number, cents)
    for (std::size_t k = 0; k < n; ++k)
        if (plan.lines[k].cheque > 0)
            cheques[{plan.lines[k].cheque, statement.lines[k].cents}].push_back(k);
    for (const auto& [key, lines] : cheques) {
        const auto [from, to] = having(byCheque, key.first);
        if (from == to) continue; // no operation carries it: as any other line
        Group group;
        for (auto it = from; it != to; ++it)
            if (opCents[it->second] == key.second) group.ops.push_back(it->second);
        if (group.ops.empty()) {
            for (std::size_t k : lines) {
                plan.lines[k].outcome = LineOutcome::otherAmount;
                for (auto it = from; it != to; ++it)
                    plan.lines[k].candidates.push_back(it->second);
                settled[k] = true;
            }
            continue;
        }
        group.lines = lines;
        for (std::size_t a = 0; a < group.lines.size(); ++a)
            for (std::size_t b = 0; b < group.ops.size(); ++b)
                group.pairs.push_back({a, b, 0, 0});
        for (int i : group.ops)
            reserved[i] = true;
        groups.push_back(std::move(group));
    }
    // A cheque that found its operation is settled; one more than the operations of its number
    // is then matched as any other line, and so is an operation of its number that no line of
    // it took (an addition of an earlier import whose label reads as that cheque, say).
    solve(groups);
    for (const Group& group : groups) {
        for (std::size_t k : group.lines)
            settled[k] = plan.lines[k].outcome != LineOutcome::toAdd;
        for (int i : group.ops) {
            bool anyLine = false;
            for (std::size_t k : group.lines) {
                const LineMatch& m = plan.lines[k];
                anyLine =
                    anyLine || m.operation == i ||
                    std::find(m.candidates.begin(), m.candidates.end(), i) != m.candidates.end();
            }
            if (!anyLine) reserved[i] = false;
        }
    }
    groups.clear();

    // Any other line: the operations of its amount within the window of dates, but not a cheque
    // of another number than its own. Lines and operations linked by such pairs form a group.
    struct Link {
        std::size_t line;
        int op, days;
    };
    std::vector<Link> links;
    for (std::size_t k = 0; k < n; ++k) {
        if (settled[k]) continue;
        const StatementLine& line = statement.lines[k];
        const int bankDay = dayNumber(line.date);
        const auto [from, to] = having(byAmount, line.cents);
        for (auto it = from; it != to; ++it) {
            const int i = it->second;
            if (reserved[i]) continue;
            if (opCheque[i] > 0 && plan.lines[k].cheque > 0 && opCheque[i] != plan.lines[k].cheque)
                continue;
            const int delta = opDay[i] - bankDay;
            if (delta < -options.daysBefore || delta > options.daysAfter) continue;
            links.push_back({k, i, delta < 0 ? -delta : delta});
        }
    }
    if (!links.empty()) {
        // Nodes: the lines, then the operations, by their indexes.
        auto node = [n](int op) { return n + static_cast<std::size_t>(op); };
        Sets sets{std::vector<std::size_t>(node(account.count))};
        for (std::size_t x = 0; x < sets.parent.size(); ++x)
            sets.parent[x] = x;
        for (const Link& l : links)
            sets.join(l.line, node(l.op));
        std::vector<std::size_t> groupOf(sets.parent.size(), none); // root -> index in groups
        std::vector<std::size_t> lineAt(n, none);                   // index within its group
        PerOperation<std::size_t> opAt(none);
        for (const Link& l : links) {
            std::size_t& g = groupOf[sets.find(l.line)];
            if (g == none) g = groups.size(), groups.emplace_back();
            Group& group = groups[g];
            if (lineAt[l.line] == none)
                lineAt[l.line] = group.lines.size(), group.lines.push_back(l.line);
            if (opAt[l.op] == none) opAt[l.op] = group.ops.size(), group.ops.push_back(l.op);
            group.pairs.push_back({lineAt[l.line], opAt[l.op], l.days, 0});
        }
    }

    solve(groups);

    for (const LineMatch& m : plan.lines) {
        switch (m.outcome) {
        case LineOutcome::toPoint: ++plan.toPoint; break;
        case LineOutcome::alreadyPointed: ++plan.alreadyPointed; break;
        case LineOutcome::toAdd: ++plan.toAdd; break;
        case LineOutcome::ambiguous: ++plan.ambiguous; break;
        case LineOutcome::otherAmount: ++plan.otherAmount; break;
        }
    }

    // The statement's last date, the operations up to it that no line matched, and the
    // pointed ones after the date of the bank balance.
    for (const StatementLine& line : statement.lines)
        if (earlier(plan.lastDate, line.date)) plan.lastDate = line.date;
    if (statement.hasPeriod && earlier(plan.lastDate, statement.periodEnd))
        plan.lastDate = statement.periodEnd;
    plan.dated = !statement.lines.empty() || statement.hasPeriod;
    plan.balanceDate = statement.hasClosingBalance ? statement.closingDate : plan.lastDate;
    if (plan.dated) {
        const int last = dayNumber(plan.lastDate);
        const int balanceDay = dayNumber(plan.balanceDate);
        for (int i = 0; i < account.count; ++i) {
            if (taken[i]) continue;
            if (!account.operations[i].pointed && opDay[i] <= last) plan.outstanding.push_back(i);
            if (account.operations[i].pointed && opDay[i] > balanceDay)
                plan.pointedAfter.push_back(i);
        }
    }
    return plan;
}

double bankBalanceAfter(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options) {
    // In francs, as the register adds up, then in the statement's currency.
    double francs = 0.0;
    PerOperation<bool> matched(false), after(false);
    for (const LineMatch& m : plan.lines)
        if (m.operation >= 0) matched[m.operation] = true;
    for (int i : plan.pointedAfter)
        after[i] = true;
    for (int i = 0; i < account.count; ++i)
        if ((account.operations[i].pointed || matched[i]) && !after[i])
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

    // The additions in date order (those of one date in the statement's order), so that the
    // account places them in one pass.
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
    std::stable_sort(
        additions.begin(), additions.end(), [](const Operation& a, const Operation& b) {
            return dateDayNumber(a.day, a.month, a.year) < dateDayNumber(b.day, b.month, b.year);
        });
    if (!additions.empty()) appendInDateOrder(additions.data(), static_cast<int>(additions.size()));
}
