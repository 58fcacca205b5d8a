#include "import/statement_match.h"

#include "core/account.h"
#include "core/categories.h"
#include "core/statement_changes.h"
#include "platform/cp437.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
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

// Calls word(w) for each run of letters and digits of a text, in its order, as capitals
// without accents, where next(c) gives the text's characters one a call (false at its end);
// stops where word returns false.
template <typename Next, typename Word> static void forEachRun(Next next, Word word) {
    std::string token;
    for (bool more = true; more;) {
        char32_t c = ' ';
        more = next(c);
        char a = more ? cp437::asciiFallback(c) : ' ';
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if ((a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9')) {
            token += a;
        } else if (!token.empty()) {
            if (!word(token)) return;
            token.clear();
        }
    }
}

template <typename Word> static void forEachToken(const std::string& utf8, Word word) {
    std::size_t i = 0;
    forEachRun(
        [&](char32_t& c) {
            if (i >= utf8.size()) return false;
            c = cp437::decodeUtf8(utf8.data(), utf8.size(), i);
            return true;
        },
        word);
}

static bool isNumber(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

static bool among(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Whether a word tells what an operation was, for "montant différent ?": three characters at
// least, not a number, not a word of the bank's kinds of line or of their usual companions.
static bool tellingWord(std::string_view w) {
    return w.size() >= 3 && !isNumber(w) && !lineKindWord(w) &&
           !among(w, {"SEPA", "RECU", "EMIS", "DEBITEE", "PAIEMENT", "ACHAT", "FACTURE", "REMISE",
                      "AVOIR", "PAR", "DES", "LES", "AUX", "POUR"});
}

// The words of the labels, each numbered once, so that what two labels share is counted over
// numbers.
class WordTable {
  public:
    // The words of a text (two characters at least) as a set: its number, the same for the
    // same text.
    int setOf(const std::string& utf8) {
        auto [at, added] = texts.try_emplace(utf8, static_cast<int>(sets.size()));
        if (added) addSet([&](auto word) { forEachToken(utf8, word); });
        return at->second;
    }
    // The same for a label of the account (CP437).
    int setOfLabel(const char* label) {
        std::string& bytes = key;
        bytes.assign(label, static_cast<std::size_t>(labelLength(label)));
        auto [at, added] = labels.try_emplace(bytes, static_cast<int>(sets.size()));
        if (added)
            addSet([&](auto word) {
                std::size_t i = 0;
                forEachRun(
                    [&](char32_t& c) {
                        if (i >= bytes.size()) return false;
                        c = cp437::glyphs[static_cast<unsigned char>(bytes[i++])];
                        return true;
                    },
                    word);
            });
        return at->second;
    }
    // The words two sets share (telling ones only, or all). The pairs of a group often ask for
    // the same two sets in a row: the last answer is kept.
    int shared(int setA, int setB, bool tellingOnly) {
        if (setA == last.a && setB == last.b && tellingOnly == last.tellingOnly) return last.shared;
        const std::vector<int>& a = sets[static_cast<std::size_t>(setA)];
        const std::vector<int>& b = sets[static_cast<std::size_t>(setB)];
        int n = 0;
        for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
            if (a[i] < b[j]) ++i;
            else if (b[j] < a[i]) ++j;
            else n += !tellingOnly || telling[static_cast<std::size_t>(a[i])], ++i, ++j;
        }
        last = {setA, setB, tellingOnly, n};
        return n;
    }

  private:
    // The set of the words that forEachWord(word) gives, as the next number.
    template <typename ForEachWord> void addSet(ForEachWord forEachWord) {
        std::vector<int> numbers;
        forEachWord([&](const std::string& word) {
            if (word.size() < 2) return true;
            auto [known, isNew] = ids.try_emplace(word, static_cast<int>(telling.size()));
            if (isNew) telling.push_back(tellingWord(word));
            numbers.push_back(known->second);
            return true;
        });
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        sets.push_back(std::move(numbers));
    }

    std::unordered_map<std::string, int> texts, labels; // the sets by UTF-8 text, by label
    std::unordered_map<std::string, int> ids;           // the words' numbers
    std::string key;                                    // a label's bytes, as it is looked up
    std::vector<std::vector<int>> sets;                 // each the sorted numbers of its words
    std::vector<char> telling;                          // per word
    struct {
        int a, b;
        bool tellingOnly;
        int shared;
    } last{-1, -1, false, 0};
};

std::string labelUtf8(const char* label) {
    std::string out;
    for (int i = 0; i < labelLength(label); ++i) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(label[i]), bytes)));
    }
    return out;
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

Operation additionOf(const StatementLine& line, const MatchOptions& options) {
    Operation op{};
    op.day = static_cast<std::uint8_t>(line.date.day);
    op.month = static_cast<std::uint8_t>(line.date.month);
    op.year = static_cast<std::int16_t>(line.date.year);
    op.pointed = 1;
    additionLabel(line, op.label);
    op.amount = statementFrancs(line.cents, options);
    return op;
}

// ---- The assignment ---------------------------------------------------------------------------

namespace {

// No index: a line without an operation, a node not yet placed.
constexpr std::size_t none = SIZE_MAX;
constexpr long long unreached = LLONG_MAX / 4;

// A pair that may be matched: a line and an operation of one group, by their indexes there.
struct Pair {
    std::uint32_t line, op;
    int days;   // |operation date - bank date|, 0 for a cheque by its number
    int shared; // words shared by the labels
};

// Lines and operations linked by the pairs they may form: solved on their own. The pairs of a
// line follow each other, the lines in their order.
struct Group {
    std::vector<std::size_t> lines; // statement indexes
    std::vector<int> ops;           // account indexes
    std::vector<Pair> pairs;
};

// What a group's lines become: each its operation (an index in the group's ops) or none, or
// ambiguous with the operations it may be.
struct GroupResult {
    std::vector<std::size_t> partner;
    std::vector<bool> ambiguous;
    std::vector<std::vector<std::size_t>> candidates;
};

// A directed graph over nodes 0 to n - 1: the heads of node x's edges are
// head[first[x]] to head[first[x + 1] - 1].
struct Graph {
    std::vector<std::size_t> first, head;

    Graph(std::size_t nodes, const std::vector<std::pair<std::size_t, std::size_t>>& edges)
        : first(nodes + 1, 0), head(edges.size()) {
        for (const auto& e : edges)
            ++first[e.first + 1];
        for (std::size_t x = 0; x < nodes; ++x)
            first[x + 1] += first[x];
        std::vector<std::size_t> at(first.begin(), first.end() - 1);
        for (const auto& e : edges)
            head[at[e.first]++] = e.second;
    }
    std::size_t nodes() const { return first.size() - 1; }
};

// The strongly connected components of a graph (iterative Tarjan), numbered as they are
// completed: a component reaches only components of lower numbers.
std::vector<std::size_t> components(const Graph& graph, std::size_t& count) {
    const std::size_t n = graph.nodes();
    std::vector<std::size_t> index(n, none), low(n, 0), comp(n, none);
    std::vector<std::size_t> stack, path, edge(graph.first.begin(), graph.first.end() - 1);
    std::vector<char> onStack(n, 0);
    std::size_t counter = 0;
    count = 0;
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != none) continue;
        path.push_back(start);
        index[start] = low[start] = counter++;
        stack.push_back(start), onStack[start] = 1;
        while (!path.empty()) {
            const std::size_t x = path.back();
            if (edge[x] < graph.first[x + 1]) {
                const std::size_t y = graph.head[edge[x]++];
                if (index[y] == none) {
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

// At most two distinct colours: enough to know whether a set holds one other than a given one.
struct TwoColours {
    long long first = 0, second = 0;
    int count = 0;
    void add(long long c) {
        if ((count >= 1 && first == c) || (count == 2 && second == c)) return;
        if (count == 0) first = c, count = 1;
        else if (count == 1) second = c, count = 2;
    }
    void add(const TwoColours& other) {
        for (int k = 0; k < other.count; ++k)
            add(k == 0 ? other.first : other.second);
    }
    bool holdsOtherThan(long long c) const {
        return (count >= 1 && first != c) || (count == 2 && second != c);
    }
};

class GroupSolver {
  public:
    explicit GroupSolver(const Group& group)
        : pairs(group.pairs), L(group.lines.size()), O(group.ops.size()) {}

    // classesOf() gives, per operation of the group, its class of operations that the user
    // cannot tell apart; it is asked only where there may be a tie.
    template <typename Classes> GroupResult solve(Classes classesOf) {
        GroupResult r;
        r.partner.assign(L, none);
        r.ambiguous.assign(L, false);
        r.candidates.assign(L, {});
        if (pairs.size() == 1) { // one line, one operation
            r.partner[pairs[0].line] = pairs[0].op;
            return r;
        }
        weigh();
        // The pairs of a line follow each other, the lines in their order.
        firstPair.assign(L + 1, pairs.size());
        for (std::size_t e = pairs.size(); e-- > 0;)
            firstPair[pairs[e].line] = e;
        greatestPairing();
        std::size_t paired = 0;
        for (std::size_t k = 0; k < L; ++k)
            r.partner[k] = opOf[k], paired += opOf[k] != none;
        // Every optimal pairing pairs as many: when that is every operation, each is pointed
        // whichever pairing it is, and there is no tie to tell.
        if (paired < O) {
            opClass_ = classesOf();
            tellTies(r);
        }
        return r;
    }

  private:
    const std::vector<Pair>& pairs;
    const std::size_t L, O;
    std::vector<std::size_t> opClass_;
    long long perDay = 0, perPair = 0;  // the weights of a day and of a pair
    std::vector<std::size_t> firstPair; // per line: its first pair, then the next line's
    // The pairing, and the values that prove it best (the linear programme's dual): yLine + yOp
    // is at least a pair's weight, and equal on the pairing; a line or an operation whose value
    // is above 0 is paired.
    std::vector<std::size_t> opOf, lineOf;
    std::vector<long long> yLine, yOp;

    // The weight of a pair: more pairs, then fewer days, then more shared words.
    void weigh() {
        const auto k = static_cast<long long>(std::min(L, O));
        long long maxDays = 0;
        for (const Pair& p : pairs)
            maxDays = std::max<long long>(maxDays, p.days);
        perDay = 15 * k + 1;
        perPair = k * maxDays * perDay + 15 * k + 1;
    }
    long long weight(std::size_t e) const {
        return perPair - pairs[e].days * perDay + std::min(pairs[e].shared, 15);
    }

    // The pairing of greatest weight, by the primal-dual method: each line in turn, a shortest
    // path in the costs the values leave (never negative) from it to an operation not paired
    // yet, or to a line that is better left without one (its value spent), then the values
    // moved so that the path's pairs cost nothing. The work goes with the pairs a path meets,
    // not with the square of the group.
    void greatestPairing() {
        opOf.assign(L, none), lineOf.assign(O, none);
        yLine.assign(L, 0), yOp.assign(O, 0);
        search.distOp.assign(O, unreached), search.distLine.assign(L, unreached);
        search.via.assign(O, none), search.final.assign(O, 0);
        for (std::size_t start = 0; start < L; ++start) {
            // Its value: the most a pair of it is worth beyond its operation's value; and the
            // first free operation worth that much, which makes a shortest path, of length 0.
            long long value = 0;
            std::size_t free = none;
            for (std::size_t e = firstPair[start]; e < firstPair[start + 1]; ++e) {
                const std::size_t o = pairs[e].op;
                const long long worth = weight(e) - yOp[o];
                if (worth > value) value = worth, free = none;
                if (worth == value && free == none && lineOf[o] == none) free = o;
            }
            yLine[start] = value;
            if (value == 0) continue; // no pair is worth its operation's value: left unmatched
            if (free != none) opOf[start] = free, lineOf[free] = start;
            else shortestPath(start);
        }
    }

    // The scratch of a shortest path: distances, the line each operation is reached from, the
    // operations whose distance is final, and what was reached, to clear it afterwards.
    struct Search {
        std::vector<long long> distOp, distLine;
        std::vector<std::size_t> via;
        std::vector<char> final;
        std::vector<std::size_t> seenOps, seenLines;
        // A reached operation (rank 0), or a line left without its operation: the new one
        // (rank 1) before the others (rank 2), so that of equal choices the pairing made
        // stays. The rank and the node share the second number.
        std::vector<std::pair<long long, std::size_t>> queue;
        static constexpr int rankShift = 60;
        void push(long long key, std::size_t rank, std::size_t node) {
            queue.emplace_back(key, rank << rankShift | node);
            std::push_heap(queue.begin(), queue.end(), std::greater<>());
        }
    } search;

    // The line at distance d in the search from start: its pairs relaxed, and leaving it
    // unmatched (its value spent) as an end.
    void reach(std::size_t start, std::size_t l, long long d) {
        Search& s = search;
        s.distLine[l] = d;
        s.seenLines.push_back(l);
        s.push(d + yLine[l], l == start ? 1 : 2, l);
        for (std::size_t e = firstPair[l]; e < firstPair[l + 1]; ++e) {
            const std::size_t o = pairs[e].op;
            const long long nd = d + yLine[l] + yOp[o] - weight(e);
            if (s.final[o] || nd >= s.distOp[o]) continue;
            if (s.distOp[o] == unreached) s.seenOps.push_back(o);
            s.distOp[o] = nd, s.via[o] = l;
            s.push(nd, 0, o);
        }
    }

    // The shortest path from start to a free operation or to a line left unmatched, the values
    // moved by it, and the pairing changed along it.
    void shortestPath(std::size_t start) {
        Search& s = search;
        reach(start, start, 0);
        long long delta = 0;
        std::size_t endOp = none, endLine = none;
        while (endOp == none && endLine == none) {
            std::pop_heap(s.queue.begin(), s.queue.end(), std::greater<>());
            const auto [key, ranked] = s.queue.back();
            s.queue.pop_back();
            const std::size_t node = ranked & ((std::size_t{1} << Search::rankShift) - 1);
            if (ranked >> Search::rankShift != 0) {
                delta = key, endLine = node;
            } else if (!s.final[node] && key == s.distOp[node]) {
                s.final[node] = 1;
                if (lineOf[node] == none) delta = key, endOp = node;
                else reach(start, lineOf[node], key);
            }
        }
        for (std::size_t l : s.seenLines)
            yLine[l] -= delta - s.distLine[l];
        for (std::size_t o : s.seenOps)
            if (s.final[o]) yOp[o] += delta - s.distOp[o];

        // Along the path: each line takes the operation it was reached through; a line left
        // without one gives its operation to the line before it.
        std::size_t o = endOp;
        if (endLine != none && endLine != start) {
            o = opOf[endLine];
            opOf[endLine] = none;
        }
        while (o != none) {
            const std::size_t l = s.via[o];
            const std::size_t former = opOf[l];
            opOf[l] = o, lineOf[o] = l;
            o = l == start ? none : former;
        }

        for (std::size_t seen : s.seenOps)
            s.distOp[seen] = unreached, s.via[seen] = none, s.final[seen] = 0;
        for (std::size_t l : s.seenLines)
            s.distLine[l] = unreached;
        s.seenOps.clear(), s.seenLines.clear(), s.queue.clear();
    }

    bool tight(std::size_t e) const { return yLine[pairs[e].line] + yOp[pairs[e].op] == weight(e); }
    bool paired(std::size_t e) const { return opOf[pairs[e].line] == pairs[e].op; }

    // The tight pairs as edges: one of the pairing from its operation (L + op) to its line, any
    // other from its line to its operation.
    std::vector<std::pair<std::size_t, std::size_t>> tightEdges() const {
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        for (std::size_t e = 0; e < pairs.size(); ++e) {
            if (!tight(e)) continue;
            if (paired(e)) edges.emplace_back(L + pairs[e].op, pairs[e].line);
            else edges.emplace_back(pairs[e].line, L + pairs[e].op);
        }
        return edges;
    }

    // Which pairs some optimal pairing takes, and the lines whose choice the user must make.
    //
    // The optimal pairings are those of tight pairs (where the values add up to the weight) that
    // pair every line and operation whose value is above 0. They differ from the one found by
    // alternating cycles in the graph of the tight pairs, with a hub that stands for "left
    // unmatched": a line runs to it when its value is 0, and it to an unmatched line; an
    // unmatched operation runs to it, and it to an operation whose value is 0. A pair is in some
    // optimal pairing when it is in the one found or its ends are in one strongly connected
    // component; an operation may be left unpointed when it is unmatched, or its value is 0 and
    // it is in the hub's component.
    void tellTies(GroupResult& r) const {
        const std::size_t hub = L + O;
        std::vector<std::pair<std::size_t, std::size_t>> edges = tightEdges();
        for (std::size_t l = 0; l < L; ++l) {
            if (yLine[l] == 0) edges.emplace_back(l, hub);
            if (opOf[l] == none) edges.emplace_back(hub, l);
        }
        for (std::size_t o = 0; o < O; ++o) {
            if (lineOf[o] == none) edges.emplace_back(L + o, hub);
            if (yOp[o] == 0) edges.emplace_back(hub, L + o);
        }
        std::size_t count = 0;
        const std::vector<std::size_t> comp = components(Graph(L + O + 1, edges), count);
        std::vector<char> possible(pairs.size(), 0);
        for (std::size_t e = 0; e < pairs.size(); ++e)
            possible[e] = paired(e) || (tight(e) && comp[pairs[e].line] == comp[L + pairs[e].op]);

        // Operations that some optimal pairings point and others do not.
        std::vector<char> pointable(O, 0), varies(O, 0);
        for (std::size_t e = 0; e < pairs.size(); ++e)
            if (possible[e]) pointable[pairs[e].op] = 1;
        bool any = false;
        for (std::size_t o = 0; o < O; ++o) {
            const bool unpointable = lineOf[o] == none || (yOp[o] == 0 && comp[L + o] == comp[hub]);
            varies[o] = pointable[o] && unpointable;
            any |= varies[o] != 0;
        }
        if (!any) return;

        // One may vary while its class does not (twins taking turns): the lines that may take
        // an operation are left to the user only when optimal pairings point different numbers
        // of its class.
        const std::vector<char> classVaries = classesThatVary();
        for (std::size_t k = 0; k < L; ++k) {
            bool tie = false;
            for (std::size_t e = firstPair[k]; e < firstPair[k + 1]; ++e)
                tie = tie ||
                      (possible[e] && varies[pairs[e].op] && classVaries[opClass_[pairs[e].op]]);
            if (!tie) continue;
            r.ambiguous[k] = true;
            r.partner[k] = none;
            for (std::size_t e = firstPair[k]; e < firstPair[k + 1]; ++e)
                if (possible[e]) r.candidates[k].push_back(pairs[e].op);
        }
    }

    // The classes of which optimal pairings point different numbers. Another optimal pairing
    // differs from the one found by cycles through the hub, each of which leaves one operation
    // unpointed where it leaves the hub (a paired operation whose value is 0), or none (an
    // unmatched line or operation), and points one where it enters the hub (an unmatched
    // operation, reached from a line), or none (a line). A class's number changes on a cycle
    // whose two ends do not cancel out: found for every class at once, without the hub, from
    // the colours of the ends that each node reaches (the class of an unmatched operation, or
    // "a line") and those of the starts that reach it (the class of a paired operation, or
    // "anything else"), two colours at most each.
    std::vector<char> classesThatVary() const {
        std::size_t classes = 0;
        for (std::size_t c : opClass_)
            classes = std::max(classes, c + 1);
        std::vector<char> varies(classes, 0);
        const long long aLine = -1, anythingElse = -2;
        auto colour = [this](std::size_t o) { return static_cast<long long>(opClass_[o]); };

        const Graph graph(L + O, tightEdges());
        std::size_t count = 0;
        const std::vector<std::size_t> comp = components(graph, count);
        std::vector<std::pair<std::size_t, std::size_t>> membership;
        for (std::size_t x = 0; x < L + O; ++x)
            membership.emplace_back(comp[x], x);
        const Graph members(count, membership);
        auto forMembers = [&members](std::size_t c, auto visit) {
            for (std::size_t i = members.first[c]; i < members.first[c + 1]; ++i)
                visit(members.head[i]);
        };

        // The colours of the ends each component reaches: components reach lower numbers only.
        std::vector<TwoColours> ends(count);
        for (std::size_t c = 0; c < count; ++c)
            forMembers(c, [&](std::size_t x) {
                if (x >= L && lineOf[x - L] == none) ends[c].add(colour(x - L));
                if (x < L && yLine[x] == 0) ends[c].add(aLine);
                for (std::size_t i = graph.first[x]; i < graph.first[x + 1]; ++i)
                    if (comp[graph.head[i]] != c) ends[c].add(ends[comp[graph.head[i]]]);
            });
        // The colours of the starts that reach each component, from the highest numbers down.
        std::vector<TwoColours> starts(count);
        for (std::size_t c = count; c-- > 0;) {
            forMembers(c, [&](std::size_t x) {
                if (x >= L && yOp[x - L] == 0)
                    starts[c].add(lineOf[x - L] != none ? colour(x - L) : anythingElse);
                if (x < L && opOf[x] == none) starts[c].add(anythingElse);
            });
            forMembers(c, [&](std::size_t x) {
                for (std::size_t i = graph.first[x]; i < graph.first[x + 1]; ++i)
                    if (comp[graph.head[i]] != c) starts[comp[graph.head[i]]].add(starts[c]);
            });
        }

        // Leaving a paired operation of a class unpointed, then pointing one of another class
        // or none.
        for (std::size_t o = 0; o < O; ++o)
            if (lineOf[o] != none && yOp[o] == 0 && ends[comp[L + o]].holdsOtherThan(colour(o)))
                varies[opClass_[o]] = 1;
        // Pointing an unmatched operation of a class, from a line that a start of another class
        // (or none) reaches.
        for (std::size_t e = 0; e < pairs.size(); ++e) {
            const std::size_t o = pairs[e].op;
            if (lineOf[o] == none && tight(e) &&
                starts[comp[pairs[e].line]].holdsOtherThan(colour(o)))
                varies[opClass_[o]] = 1;
        }
        return varies;
    }
};

// One value per operation of the account, indexed as the account counts them.
template <typename T> class PerOperation {
  public:
    explicit PerOperation(T initial = T())
        : values(static_cast<std::size_t>(account.count), initial) {}
    decltype(auto) operator[](int operation) { return values[static_cast<std::size_t>(operation)]; }
    decltype(auto) operator[](int operation) const {
        return values[static_cast<std::size_t>(operation)];
    }

  private:
    std::vector<T> values;
};

// Union-find over the lines and operations of a statement, to cut it into groups: each set
// under the root of the larger, so that finding one stays short.
struct Sets {
    std::vector<std::size_t> parent, size;
    explicit Sets(std::size_t n) : parent(n), size(n, 1) {
        for (std::size_t x = 0; x < n; ++x)
            parent[x] = x;
    }
    std::size_t find(std::size_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    }
    // Joins the set of root to that of b; returns the root of both.
    std::size_t join(std::size_t root, std::size_t b) {
        b = find(b);
        if (root == b) return root;
        if (size[root] < size[b]) std::swap(root, b);
        parent[b] = root, size[root] += size[b];
        return root;
    }
};

} // namespace

// ---- Matching ---------------------------------------------------------------------------------

namespace {

using Keyed = std::pair<long long, int>;       // (key, operation), sorted by key
using Dated = std::tuple<long long, int, int>; // (amount, day, operation), sorted

std::pair<std::vector<Keyed>::const_iterator, std::vector<Keyed>::const_iterator>
having(const std::vector<Keyed>& keyed, long long key) {
    return std::equal_range(keyed.begin(), keyed.end(), Keyed{key, INT_MIN},
                            [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
}

// What the phases of matching share: the statement, the operations as the matcher reads them,
// and what each line and operation has become so far.
struct Matcher {
    Matcher(const Statement& s, const MatchOptions& o, ImportPlan& p)
        : statement(s), options(o), plan(p), n(s.lines.size()), settled(n, 0),
          kind(n, LineKind::unsaid), lineWords(n, -1) {}

    const Statement& statement;
    const MatchOptions& options;
    ImportPlan& plan;
    std::size_t n; // the statement's lines
    PerOperation<int> opDay;
    PerOperation<long long> opCents, opCheque{0LL};
    std::vector<Dated> byAmount;  // the operations by amount, then date
    std::vector<Keyed> byCheque;  // the cheques by number
    std::vector<Keyed> anyCheque; // the same, those a recorded line explains included
    // Flags as bytes, read for every pair.
    PerOperation<char> unavailable{0}; // explained by a recorded line, or an imported line's
    PerOperation<char> reserved{0};    // an operation of a cheque presented by its number
    PerOperation<char> taken{0};       // a line points it, or is it
    std::vector<char> settled;         // per line: its fate is known
    std::vector<LineKind> kind;        // per line: what the bank says it is
    WordTable table;
    std::string text;           // a line's, as its words are read
    std::vector<int> lineWords; // per line: its words' set, -1 until read
    PerOperation<int> opWords{-1};

    int sharedWords(std::size_t k, int i, bool tellingOnly) {
        if (lineWords[k] < 0) {
            text.assign(statement.lines[k].name).append(" ").append(statement.lines[k].memo);
            lineWords[k] = table.setOf(text);
        }
        if (opWords[i] < 0) opWords[i] = table.setOfLabel(account.operations[i].label);
        return table.shared(lineWords[k], opWords[i], tellingOnly);
    }
};

// Lines and operations linked by the pairs they may form make a group, solved on its own.
// forEachLink(link) calls link(line, operation, days, shared words) for each such pair, line by
// line in their order.
template <typename ForEachLink>
std::vector<Group> groupsOf(std::size_t lines, ForEachLink forEachLink) {
    struct Link {
        std::uint32_t line, op;
        int days, shared;
    };
    std::vector<Link> links;
    forEachLink([&links](std::size_t line, int op, int days, int shared) {
        links.push_back(
            {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(op), days, shared});
    });
    // Nodes: the lines, then the operations, by their indexes.
    Sets sets(lines + static_cast<std::size_t>(account.count));
    std::size_t root = none; // the root of the current link's line
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (k == 0 || links[k].line != links[k - 1].line) root = sets.find(links[k].line);
        root = sets.join(root, lines + links[k].op);
    }
    // Each line's group, found once: its links follow each other.
    std::vector<std::size_t> groupOf(sets.parent.size(), none); // root -> index in groups
    std::vector<std::size_t> lineGroup(lines, none);
    std::vector<std::size_t> pairCount;
    for (const Link& l : links) {
        std::size_t& g = lineGroup[l.line];
        if (g == none) {
            std::size_t& group = groupOf[sets.find(l.line)];
            if (group == none) group = pairCount.size(), pairCount.push_back(0);
            g = group;
        }
        ++pairCount[g];
    }
    std::vector<Group> groups(pairCount.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        groups[g].pairs.reserve(pairCount[g]);
    std::vector<std::size_t> lineAt(lines, none); // index within its group
    std::vector<std::size_t> opAt(static_cast<std::size_t>(account.count), none);
    for (const Link& l : links) {
        Group& group = groups[lineGroup[l.line]];
        if (lineAt[l.line] == none)
            lineAt[l.line] = group.lines.size(), group.lines.push_back(l.line);
        if (opAt[l.op] == none)
            opAt[l.op] = group.ops.size(), group.ops.push_back(static_cast<int>(l.op));
        group.pairs.push_back({static_cast<std::uint32_t>(lineAt[l.line]),
                               static_cast<std::uint32_t>(opAt[l.op]), l.days, l.shared});
    }
    return groups;
}

// Each group solved, its operations told apart by their date, amount, label and whether they
// are pointed. Pointing: its lines point the operations they take, or are ambiguous; otherwise
// its lines are "montant différent ?" with the operation they may be, or those they may equally.
void solveGroups(Matcher& mt, std::vector<Group>& groups, bool pointing) {
    for (Group& group : groups) {
        // The words shared by the labels where the group has a choice to make (the other
        // amounts' links counted theirs).
        if (pointing && group.pairs.size() > 1)
            for (Pair& p : group.pairs)
                p.shared = mt.sharedWords(group.lines[p.line], group.ops[p.op], false);
        const GroupResult r = GroupSolver(group).solve([&mt, &group] {
            std::vector<std::size_t> opClass;
            std::map<std::tuple<int, bool, long long, std::string>, std::size_t> classes;
            for (int i : group.ops) {
                const Operation& op = account.operations[i];
                auto key = std::make_tuple(
                    mt.opDay[i], op.pointed != 0, mt.opCents[i],
                    std::string(op.label, static_cast<std::size_t>(labelLength(op.label))));
                opClass.push_back(classes.emplace(std::move(key), classes.size()).first->second);
            }
            return opClass;
        });
        for (std::size_t a = 0; a < group.lines.size(); ++a) {
            LineMatch& match = mt.plan.lines[group.lines[a]];
            if (r.ambiguous[a]) {
                match.outcome = pointing ? LineOutcome::ambiguous : LineOutcome::amountDiffers;
                for (std::size_t b : r.candidates[a])
                    match.candidates.push_back(group.ops[b]);
                std::sort(match.candidates.begin(), match.candidates.end());
            } else if (r.partner[a] != none) {
                const int op = group.ops[r.partner[a]];
                match.operation = op;
                if (!pointing) {
                    match.outcome = LineOutcome::amountDiffers;
                    continue;
                }
                match.outcome = account.operations[op].pointed ? LineOutcome::alreadyPointed
                                                               : LineOutcome::toPoint;
                mt.taken[op] = true;
            }
        }
    }
}

// What each line says (its cheque number, its kind), and what earlier imports recorded: a line
// imported before is its operation's, which no other line takes, nor one a recorded line
// explains. A record is of that line only while the amounts agree: a bank that gives a new
// line the id of an earlier one (some reuse them) has the new line matched as any other.
void readLines(Matcher& mt, const MatchHistory& history) {
    for (std::size_t k = 0; k < mt.n; ++k) {
        LineMatch& match = mt.plan.lines[k];
        match.cheque = lineCheque(mt.statement.lines[k]);
        mt.kind[k] = lineKindOf(mt.statement.lines[k]);
        const int op = history.imported.size() == mt.n ? history.imported[k] : -1;
        if (op < 0 || op >= account.count || mt.taken[op]) continue;
        if (operationCents(op, mt.options) != mt.statement.lines[k].cents) continue;
        match.outcome =
            account.operations[op].pointed ? LineOutcome::alreadyPointed : LineOutcome::toPoint;
        match.recorded = match.outcome == LineOutcome::alreadyPointed;
        match.operation = op;
        mt.taken[op] = mt.unavailable[op] = true;
        mt.settled[k] = true;
    }
    if (history.explained.size() == static_cast<std::size_t>(account.count))
        for (int i = 0; i < account.count; ++i)
            if (history.explained[static_cast<std::size_t>(i)]) mt.unavailable[i] = true;
}

// The statement's own period as day numbers: its period where it gives one, widened to the
// dates of its lines.
std::pair<int, int> ownPeriod(const Statement& statement) {
    int first = INT_MAX, last = INT_MIN;
    if (statement.hasPeriod)
        first = dayNumber(statement.periodStart), last = dayNumber(statement.periodEnd);
    for (const StatementLine& line : statement.lines) {
        first = std::min(first, dayNumber(line.date));
        last = std::max(last, dayNumber(line.date));
    }
    return {first, last};
}

// The operations by amount in the statement's currency, and the cheques by number: sorted
// (key, operation) pairs of the operations a line may take. A pointed operation dated outside
// the statement's own period is another statement's: taken by a cheque of its number alone.
void indexOperations(Matcher& mt) {
    const auto [periodFirst, periodLast] = ownPeriod(mt.statement);
    mt.byAmount.reserve(static_cast<std::size_t>(account.count));
    for (int i = 0; i < account.count; ++i) {
        mt.opCents[i] = operationCents(i, mt.options);
        mt.opDay[i] = operationDayNumber(i);
        // An operation's cheque number as a line's is read (the one reading of cheque
        // numbers), so that a line and the operation it added agree on being a cheque. Every
        // way of writing cheque has a q.
        const Operation& op = account.operations[i];
        const auto length = static_cast<std::size_t>(labelLength(op.label));
        const bool mayBeCheque = op.amount < 0 && (std::memchr(op.label, 'q', length) ||
                                                   std::memchr(op.label, 'Q', length));
        if (mayBeCheque) mt.opCheque[i] = std::max(0LL, chequeInLabel(labelUtf8(op.label)));
        if (mt.opCheque[i] > 0) mt.anyCheque.push_back({mt.opCheque[i], i});
        if (mt.unavailable[i]) continue;
        if (mt.opCheque[i] > 0) mt.byCheque.push_back({mt.opCheque[i], i});
        if (op.pointed && (mt.opDay[i] < periodFirst || mt.opDay[i] > periodLast)) continue;
        mt.byAmount.emplace_back(mt.opCents[i], mt.opDay[i], i);
    }
    std::sort(mt.byAmount.begin(), mt.byAmount.end());
    std::sort(mt.byCheque.begin(), mt.byCheque.end());
    std::sort(mt.anyCheque.begin(), mt.anyCheque.end());
}

// Cheques by their number: the operations of that number and amount, whatever the dates; of
// that number with other amounts only, the line is left apart (otherAmount). A cheque that
// found its operation is settled; one more than the operations of its number is then matched
// as any other line, and so is an operation of its number that no line of it took (an
// addition of an earlier import whose label reads as that cheque, say).
void matchCheques(Matcher& mt) {
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> cheques; // (number, cents)
    for (std::size_t k = 0; k < mt.n; ++k)
        if (!mt.settled[k] && mt.plan.lines[k].cheque > 0)
            cheques[{mt.plan.lines[k].cheque, mt.statement.lines[k].cents}].push_back(k);
    std::vector<Group> groups;
    for (const auto& [key, lines] : cheques) {
        auto [from, to] = having(mt.byCheque, key.first);
        if (from == to) {
            // Those that carry it are another line's already: with its amount, this is one
            // more presentation, matched as any other line; with others only, it is left apart
            // as it was when that line was imported.
            std::tie(from, to) = having(mt.anyCheque, key.first);
            bool itsAmount = false;
            for (auto it = from; it != to; ++it)
                itsAmount = itsAmount || mt.opCents[it->second] == key.second;
            if (from == to || itsAmount) continue; // as any other line
        }
        Group group;
        for (auto it = from; it != to; ++it)
            if (mt.opCents[it->second] == key.second) group.ops.push_back(it->second);
        if (group.ops.empty()) {
            for (std::size_t k : lines) {
                mt.plan.lines[k].outcome = LineOutcome::otherAmount;
                for (auto it = from; it != to; ++it)
                    mt.plan.lines[k].candidates.push_back(it->second);
                mt.settled[k] = true;
            }
            continue;
        }
        group.lines = lines;
        for (std::size_t a = 0; a < group.lines.size(); ++a)
            for (std::size_t b = 0; b < group.ops.size(); ++b)
                group.pairs.push_back(
                    {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), 0, 0});
        for (int i : group.ops)
            mt.reserved[i] = true;
        groups.push_back(std::move(group));
    }
    solveGroups(mt, groups, true);
    for (const Group& group : groups) {
        for (std::size_t k : group.lines)
            mt.settled[k] = mt.plan.lines[k].outcome != LineOutcome::toAdd;
        for (int i : group.ops) {
            bool anyLine = false;
            for (std::size_t k : group.lines) {
                const LineMatch& m = mt.plan.lines[k];
                anyLine =
                    anyLine || m.operation == i ||
                    std::find(m.candidates.begin(), m.candidates.end(), i) != m.candidates.end();
            }
            if (!anyLine) mt.reserved[i] = false;
        }
    }
}

// Whether line k may take operation i as far as cheques go: never a cheque of another number
// than its own, nor a cheque at all for a line the bank names as another kind (a transfer, a
// direct debit, a card payment, a withdrawal, any other type the file gives).
bool chequesAllow(const Matcher& mt, std::size_t k, int i) {
    if (mt.opCheque[i] == 0) return true;
    if (mt.kind[k] != LineKind::unsaid && mt.kind[k] != LineKind::cheque) return false;
    const long long cheque = mt.plan.lines[k].cheque;
    return cheque == 0 || cheque == mt.opCheque[i];
}

// Any other line: the operations of its amount within the window of dates that cheques allow.
void matchByAmount(Matcher& mt) {
    // Each line's operations of its amount within the window, as a range of byAmount.
    std::vector<std::pair<std::size_t, std::size_t>> window(mt.n, {0, 0});
    for (std::size_t k = 0; k < mt.n; ++k) {
        if (mt.settled[k]) continue;
        const long long cents = mt.statement.lines[k].cents;
        const int bankDay = dayNumber(mt.statement.lines[k].date);
        auto from = std::lower_bound(mt.byAmount.begin(), mt.byAmount.end(),
                                     Dated{cents, bankDay - mt.options.daysBefore, INT_MIN});
        auto to = from;
        while (to != mt.byAmount.end() && std::get<0>(*to) == cents &&
               std::get<1>(*to) <= bankDay + mt.options.daysAfter)
            ++to;
        window[k] = {static_cast<std::size_t>(from - mt.byAmount.begin()),
                     static_cast<std::size_t>(to - mt.byAmount.begin())};
    }
    std::vector<Group> groups = groupsOf(mt.n, [&mt, &window](auto link) {
        for (std::size_t k = 0; k < mt.n; ++k) {
            const int bankDay = dayNumber(mt.statement.lines[k].date);
            for (std::size_t w = window[k].first; w < window[k].second; ++w) {
                const auto [cents, day, i] = mt.byAmount[w];
                if (!mt.reserved[i] && chequesAllow(mt, k, i))
                    link(k, i, std::abs(day - bankDay), 0);
            }
        }
    });
    solveGroups(mt, groups, true);
}

// The days around the bank's date where an operation of another amount may be the line's.
constexpr int otherAmountDays = 3;

// "Montant différent ?": a line left without an operation, and one that no line took nor may
// take, not pointed, of the same sign and another amount, dated within 3 days, whose labels
// share a telling word, as cheques allow: paired one to one as the lines of one amount are.
void proposeOtherAmounts(Matcher& mt) {
    PerOperation<char> engaged(0);
    for (const LineMatch& m : mt.plan.lines)
        for (int i : m.candidates)
            engaged[i] = true;
    std::vector<std::pair<int, int>> byDay; // (day, operation) of those free to be proposed
    for (int i = 0; i < account.count; ++i)
        if (!account.operations[i].pointed && !mt.taken[i] && !engaged[i] && !mt.unavailable[i])
            byDay.push_back({mt.opDay[i], i});
    std::sort(byDay.begin(), byDay.end());
    std::vector<Group> groups = groupsOf(mt.n, [&mt, &byDay](auto link) {
        for (std::size_t k = 0; k < mt.n && !byDay.empty(); ++k) {
            const StatementLine& line = mt.statement.lines[k];
            if (mt.plan.lines[k].outcome != LineOutcome::toAdd || line.cents == 0) continue;
            const int bankDay = dayNumber(line.date);
            auto it = std::lower_bound(byDay.begin(), byDay.end(),
                                       std::make_pair(bankDay - otherAmountDays, INT_MIN));
            for (; it != byDay.end() && it->first <= bankDay + otherAmountDays; ++it) {
                const int i = it->second;
                if ((mt.opCents[i] < 0) != (line.cents < 0) || mt.opCents[i] == line.cents ||
                    !chequesAllow(mt, k, i))
                    continue;
                if (const int shared = mt.sharedWords(k, i, true); shared > 0)
                    link(k, i, std::abs(it->first - bankDay), shared);
            }
        }
    });
    solveGroups(mt, groups, false);
}

void countOutcomes(ImportPlan& plan) {
    for (const LineMatch& m : plan.lines) {
        switch (m.outcome) {
        case LineOutcome::toPoint: ++plan.toPoint; break;
        case LineOutcome::alreadyPointed: ++plan.alreadyPointed; break;
        case LineOutcome::toAdd: ++plan.toAdd; break;
        case LineOutcome::ambiguous: ++plan.ambiguous; break;
        case LineOutcome::otherAmount: ++plan.otherAmount; break;
        case LineOutcome::amountDiffers: ++plan.amountDiffers; break;
        }
    }
}

// The statement's last date, the operations up to it that no line took, and the pointed ones
// after the date of the bank balance.
void datesAndOutstanding(Matcher& mt) {
    const Statement& statement = mt.statement;
    ImportPlan& plan = mt.plan;
    for (const StatementLine& line : statement.lines)
        if (earlier(plan.lastDate, line.date)) plan.lastDate = line.date;
    if (statement.hasPeriod && earlier(plan.lastDate, statement.periodEnd))
        plan.lastDate = statement.periodEnd;
    plan.dated = !statement.lines.empty() || statement.hasPeriod;
    plan.balanceDate = statement.hasClosingBalance ? statement.closingDate : plan.lastDate;
    if (!plan.dated) return;
    const int last = dayNumber(plan.lastDate);
    const int balanceDay = dayNumber(plan.balanceDate);
    for (int i = 0; i < account.count; ++i) {
        if (mt.taken[i]) continue;
        if (!account.operations[i].pointed && mt.opDay[i] <= last) plan.outstanding.push_back(i);
        if (account.operations[i].pointed && mt.opDay[i] > balanceDay)
            plan.pointedAfter.push_back(i);
    }
}

} // namespace

ImportPlan matchStatement(const Statement& statement, const MatchOptions& options,
                          const MatchHistory& history) {
    ImportPlan plan;
    plan.lines.resize(statement.lines.size());
    Matcher mt(statement, options, plan);
    readLines(mt, history);
    indexOperations(mt);
    matchCheques(mt);
    matchByAmount(mt);
    proposeOtherAmounts(mt);
    countOutcomes(plan);
    datesAndOutstanding(mt);
    return plan;
}

// ---- The bank balance, and carrying it out --------------------------------------------------

namespace {

// A plan as the statement's changes: what each line takes or adds.
struct PlanChanges {
    const Statement& statement;
    const ImportPlan& plan;
    const MatchOptions& options;
    std::unique_ptr<bool[]> after;

    PlanChanges(const Statement& s, const ImportPlan& p, const MatchOptions& o)
        : statement(s), plan(p), options(o),
          after(new bool[static_cast<std::size_t>(account.count) + 1]()) {
        for (int i : plan.pointedAfter)
            after[static_cast<std::size_t>(i)] = true;
    }

    StatementChanges changes() const {
        StatementChanges c{};
        c.lines = static_cast<int>(plan.lines.size());
        c.takes = [](const void* context, int k) {
            const LineMatch& m = of(context).plan.lines[static_cast<std::size_t>(k)];
            const bool takes =
                m.outcome == LineOutcome::toPoint || m.outcome == LineOutcome::alreadyPointed;
            return takes ? m.operation : -1;
        };
        c.additionDay = [](const void* context, int k) {
            const PlanChanges& p = of(context);
            const auto line = static_cast<std::size_t>(k);
            return p.plan.lines[line].outcome == LineOutcome::toAdd
                       ? dayNumber(p.statement.lines[line].date)
                       : -1;
        };
        c.addition = [](const void* context, int k) {
            const PlanChanges& p = of(context);
            return additionOf(p.statement.lines[static_cast<std::size_t>(k)], p.options);
        };
        c.after = after.get();
        c.inFrancs = options.inFrancs;
        c.context = this;
        return c;
    }
    static const PlanChanges& of(const void* context) {
        return *static_cast<const PlanChanges*>(context);
    }
};

} // namespace

double bankBalanceAfter(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options) {
    const PlanChanges changes(statement, plan, options);
    return statementBankBalance(changes.changes());
}

void applyPlan(const Statement& statement, const ImportPlan& plan, const MatchOptions& options) {
    const PlanChanges changes(statement, plan, options);
    carryOutStatement(changes.changes(), false);
}
