// The matcher of the import: which statement line is which operation, what is added and where,
// and the bank balance after.
#include "account_fixture.h"
#include "core/cheque.h"
#include "core/statement_review.h"
#include "import/import_run.h"
#include "import/review_plan.h"
#include "import/statement_match.h"

#include "core/categories.h"
#include "platform/cp437.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(StatementMatch, TheJanuaryStatementInEveryFormat) {
    for (const char* fixture :
         {"releve.ofx", "releve-v2.ofx", "releve.qif", "banque-a.csv", "banque-b.csv",
          "banque-c.csv", "ca-carte.csv", "boursorama.csv", "sans-entete.csv"}) {
        SCOPED_TRACE(fixture);
        StatementResult read = readStatement(fixtureBytes(fixture), fixture, {});
        ASSERT_TRUE(read.ok) << read.error;
        const Statement& statement = read.statements[0];
        ASSERT_EQ(statement.lines.size(), 9u);
        openAccount(january);
        MatchOptions options;
        ImportPlan plan = matchStatement(statement, options);
        // Cheques cashed weeks after they were written, a card payment dated two days after
        // its operation, two lines of one amount a day apart: pointed; bank fees: added. By
        // the bank's day of January, as some files are newest first.
        auto expected = [](int day) {
            const int operations[32] = {0, 0, 1, 0, 0, 2, 0, 0, 3, 0,  4, 0, 0, 0, 0, 5,
                                        6, 0, 0, 0, 7, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1};
            return operations[day];
        };
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE("line " + std::to_string(k + 1));
            const int op = expected(statement.lines[k].date.day);
            EXPECT_EQ(plan.lines[k].outcome, op >= 0 ? LineOutcome::toPoint : LineOutcome::toAdd);
            EXPECT_EQ(plan.lines[k].operation, op);
        }
        EXPECT_EQ(plan.outstanding, std::vector<int>{8}) << "the cheque not cashed yet";
        EXPECT_NEAR(bankBalanceAfter(statement, plan, options), 2813.40, 0.004);

        // Carried out, then again: the second time finds everything done.
        applyPlan(statement, plan, options);
        ASSERT_EQ(account.count, 11);
        EXPECT_EQ(labelOf(8), "FRAIS TENUE DE COMPTE");
        EXPECT_EQ(labelOf(10), "COTISATION CARTE");
        ImportPlan again = matchStatement(statement, options);
        EXPECT_FALSE(again.changes());
        EXPECT_EQ(again.alreadyPointed, 9);
    }
}

TEST(StatementMatch, TheWindowOfDates) {
    struct Case {
        const char* operationDate;
        int before, after;
        bool matched;
    } cases[] = {
        {"01/01/2024", 15, 5, true}, {"31/12/2023", 15, 5, false}, // 15 and 16 days before
        {"21/01/2024", 15, 5, true}, {"22/01/2024", 15, 5, false}, // 5 and 6 days after
        {"31/12/2023", 20, 0, true}, {"17/01/2024", 20, 0, false}, // another window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operationDate);
        openAccount({{c.operationDate, "Achat", -10.00}});
        MatchOptions options;
        options.daysBefore = c.before, options.daysAfter = c.after;
        ImportPlan plan =
            matchStatement(statementOf({line("16/01/2024", "ACHAT", -1000)}), options);
        EXPECT_EQ(plan.lines[0].outcome, c.matched ? LineOutcome::toPoint : LineOutcome::toAdd);
    }
}

TEST(StatementMatch, ClosestDateThenSharedWordsAndATieIsNeverTaken) {
    MatchOptions options;
    // Equally far: the label that shares a word wins.
    openAccount({{"15/01/2024", "Pharmacie", -8.00}, {"17/01/2024", "Boulangerie", -8.00}});
    ImportPlan plan =
        matchStatement(statementOf({line("16/01/2024", "CB BOULANGERIE", -800)}), options);
    EXPECT_EQ(plan.lines[0].operation, 1);
    // Equally far and no word to tell them apart: ambiguous, both shown.
    openAccount({{"15/01/2024", "Achat", -8.00}, {"17/01/2024", "Achat", -8.00}});
    plan = matchStatement(statementOf({line("16/01/2024", "CB BOULANGERIE", -800)}), options);
    EXPECT_EQ(plan.lines[0].outcome, LineOutcome::ambiguous);
    EXPECT_EQ(plan.lines[0].candidates, (std::vector<int>{0, 1}));
    EXPECT_FALSE(plan.changes());
    // Two lines and one operation: the nearer line takes it, the other is added.
    openAccount({{"15/01/2024", "Achat", -8.00}});
    plan = matchStatement(
        statementOf({line("17/01/2024", "ACHAT", -800), line("15/01/2024", "ACHAT", -800)}),
        options);
    EXPECT_EQ(plan.lines[1].operation, 0);
    EXPECT_EQ(plan.lines[0].outcome, LineOutcome::toAdd);
    // A pointed operation matched the same way is done already, not pointed twice.
    openAccount({{"15/01/2024", "Achat", -8.00, true}, {"16/01/2024", "Achat", -8.00}});
    plan = matchStatement(statementOf({line("15/01/2024", "ACHAT", -800)}), options);
    EXPECT_EQ(plan.lines[0].outcome, LineOutcome::alreadyPointed);
    EXPECT_EQ(plan.lines[0].operation, 0);
}

// One to one: the pairing that matches most lines, then is nearest in dates, then shares most
// words. What cannot be told apart is interchangeable; a tie is shown only where optimal
// pairings point operations that the user could tell apart.
TEST(StatementMatch, AnAssignmentOneToOne) {
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<StatementLine> lines;
        std::vector<int> operations; // per line: the operation, -1 added, -2 ambiguous
    } cases[] = {
        {"two coffees of one price on one day, in both",
         {{"15/01/2024", "Cafe", -2.50}, {"15/01/2024", "Cafe", -2.50}},
         {line("15/01/2024", "CB CAFE", -250), line("15/01/2024", "CB CAFE", -250)},
         {0, 1}},
        {"one coffee for two twins: one of them, no tie",
         {{"15/01/2024", "Cafe", -2.50}, {"15/01/2024", "Cafe", -2.50}},
         {line("16/01/2024", "CB CAFE", -250)},
         {0}},
        {"a run of equal amounts posted a day late",
         {{"10/01/2024", "Cafe", -2.50},
          {"12/01/2024", "Cafe", -2.50},
          {"14/01/2024", "Cafe", -2.50}},
         {line("11/01/2024", "CB CAFE", -250), line("13/01/2024", "CB CAFE", -250),
          line("15/01/2024", "CB CAFE", -250)},
         {0, 1, 2}},
        {"the most lines matched before the nearest dates",
         {{"10/01/2024", "Achat", -5.00}, {"12/01/2024", "Achat", -5.00}},
         {line("11/01/2024", "ACHAT", -500), line("17/01/2024", "ACHAT", -500)},
         {0, 1}},
        {"two lines and one operation between them: which is added is no tie",
         {{"16/01/2024", "Achat", -8.00}},
         {line("15/01/2024", "ACHAT", -800), line("17/01/2024", "ACHAT", -800)},
         {0, -1}},
        {"one line between two operations the user tells apart",
         {{"15/01/2024", "Achat", -8.00}, {"17/01/2024", "Achat", -8.00}},
         {line("16/01/2024", "CB BOULANGERIE", -800)},
         {-2}},
        {"two lines that may swap two operations: both pointed, no tie",
         {{"15/01/2024", "Achat", -8.00}, {"17/01/2024", "Divers", -8.00}},
         {line("16/01/2024", "CB X", -800), line("16/01/2024", "CB Y", -800)},
         {0, 1}},
        {"a pointed operation is the same operation again",
         {{"15/01/2024", "Cafe", -2.50, true}, {"16/01/2024", "Cafe", -2.50}},
         {line("15/01/2024", "CB CAFE", -250), line("16/01/2024", "CB CAFE", -250)},
         {0, 1}},
        {"a cheque is no cheque of another number, and is matched by date without its own",
         {{"10/01/2024", "Cheque 42", -30.00}, {"11/01/2024", "Boulangerie", -30.00}},
         {line("12/01/2024", "CHEQUE 43", -3000)},
         {1}},
    };
    MatchOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAccount(c.ops);
        ImportPlan plan = matchStatement(statementOf(c.lines), options);
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            SCOPED_TRACE("line " + std::to_string(k + 1));
            const LineMatch& m = plan.lines[k];
            if (c.operations[k] == -2) {
                EXPECT_EQ(m.outcome, LineOutcome::ambiguous);
                EXPECT_EQ(m.candidates.size(), 2u);
            } else if (c.operations[k] == -1) {
                EXPECT_EQ(m.outcome, LineOutcome::toAdd);
            } else {
                EXPECT_EQ(m.operation, c.operations[k]);
                EXPECT_NE(m.outcome, LineOutcome::ambiguous);
            }
        }
    }
}

// Beyond hundreds of lines and operations of one amount the pairing is still the best one:
// daily card payments posted a day late are all pointed, none added again, whether there is
// one such run or many of them, each its own amount.
TEST(StatementMatch, ExactAtAnySize) {
    struct Case {
        int groups, payments;
    } cases[] = {{1, 201}, {25, 201}, {2, 600}};
    MatchOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.groups) + " groups of " + std::to_string(c.payments));
        std::deque<std::string> dates;
        auto date = [&dates](int d) { // d days after 2 January 2023
            int day = 2, month = 1, year = 2023;
            for (; d > 0; --d)
                if (++day > monthLength(month, year))
                    day = 1, month = month % 12 + 1, year += month == 1;
            char text[40];
            std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
            return dates.emplace_back(text).c_str();
        };
        std::vector<Op> ops;
        std::vector<StatementLine> lines;
        for (int d = 0; d < c.payments; ++d)
            for (int g = 0; g < c.groups; ++g) {
                const long long cents = -1000 - g;
                ops.push_back({date(d), "CB Boulangerie", static_cast<double>(cents) / 100.0});
                lines.push_back(line(date(d + 1), "CB BOULANGERIE", cents));
            }
        openAccount(ops);
        const ImportPlan plan = matchStatement(statementOf(lines), options);
        EXPECT_EQ(plan.toPoint, c.groups * c.payments);
        EXPECT_EQ(plan.toAdd, 0);
        EXPECT_EQ(plan.ambiguous, 0);
        EXPECT_TRUE(plan.outstanding.empty());
    }
}

// Small groups of one amount against every pairing there is: the pairing points operations of
// a best pairing (most lines, then fewest days in all, then most shared words); a line is
// ambiguous exactly when some best pairing gives it an operation that some best pairings
// point and others do not, of a class (date, label, pointed) of which best pairings point
// different numbers; and its candidates are the operations best pairings give it.
TEST(StatementMatch, PropertyThePairingAndItsTiesAsEveryPairingTellsThem) {
    std::mt19937 random(20250104);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* opLabels[] = {"Cafe", "Pain", "Cafe Paris"};
    const char* lineLabels[] = {"CB CAFE", "CB PAIN", "CB CAFE PARIS", "CB X"};
    auto wordsOf = [](std::string text) {
        std::vector<std::string> out;
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    MatchOptions options;
    int ties = 0;
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t L = 1 + static_cast<std::size_t>(below(5)),
                          O = 1 + static_cast<std::size_t>(below(5));
        struct Side {
            int day;
            std::string label;
            bool pointed;
        };
        std::vector<Side> opSide, lineSide;
        std::deque<std::string> texts;
        std::vector<Op> ops;
        for (std::size_t i = 0; i < O; ++i) {
            opSide.push_back({1 + below(6), opLabels[below(3)], below(5) == 0});
            const char* date =
                texts.emplace_back("0" + std::to_string(opSide[i].day) + "/01/2024").c_str();
            ops.push_back(
                {date, texts.emplace_back(opSide[i].label).c_str(), -8.00, opSide[i].pointed});
        }
        std::vector<StatementLine> lines;
        for (std::size_t k = 0; k < L; ++k) {
            lineSide.push_back({1 + below(8), lineLabels[below(4)], false});
            texts.push_back("0" + std::to_string(lineSide[k].day) + "/01/2024");
            lines.push_back(line(texts.back().c_str(), lineSide[k].label.c_str(), -800));
        }
        openAccount(ops);
        const ImportPlan plan = matchStatement(statementOf(lines), options);

        // Every pairing, by what each line takes (-1 none), and its worth. A pointed operation
        // only within the statement's days.
        int firstDay = 31, lastDay = 1;
        for (const Side& l : lineSide)
            firstDay = std::min(firstDay, l.day), lastDay = std::max(lastDay, l.day);
        auto allowed = [&](std::size_t k, std::size_t i) {
            const int delta = opSide[i].day - lineSide[k].day;
            const bool inPeriod = opSide[i].day >= firstDay && opSide[i].day <= lastDay;
            return delta >= -options.daysBefore && delta <= options.daysAfter &&
                   (!opSide[i].pointed || inPeriod);
        };
        auto shared = [&](std::size_t k, std::size_t i) {
            int n = 0;
            for (const std::string& w : wordsOf(lineSide[k].label))
                for (const std::string& v : wordsOf(opSide[i].label))
                    n += w == v;
            return n;
        };
        std::vector<std::vector<int>> pairings;
        std::vector<int> taking(L, -1);
        std::vector<bool> used(O, false);
        std::function<void(std::size_t)> enumerate = [&](std::size_t k) {
            if (k == L) return pairings.push_back(taking);
            taking[k] = -1;
            enumerate(k + 1);
            for (std::size_t i = 0; i < O; ++i)
                if (!used[i] && allowed(k, i)) {
                    used[i] = true, taking[k] = static_cast<int>(i);
                    enumerate(k + 1);
                    used[i] = false, taking[k] = -1;
                }
        };
        enumerate(0);
        auto worth = [&](const std::vector<int>& p) {
            int pairs = 0, days = 0, words = 0;
            for (std::size_t k = 0; k < L; ++k)
                if (p[k] >= 0) {
                    const auto i = static_cast<std::size_t>(p[k]);
                    ++pairs, days += std::abs(opSide[i].day - lineSide[k].day),
                        words += shared(k, i);
                }
            return std::make_tuple(pairs, -days, words);
        };
        auto best = worth(pairings[0]);
        for (const auto& p : pairings)
            best = std::max(best, worth(p));
        std::vector<std::vector<int>> optimal;
        for (const auto& p : pairings)
            if (worth(p) == best) optimal.push_back(p);

        // What the best pairings tell.
        auto classOf = [&](std::size_t i) {
            return std::make_tuple(opSide[i].day, opSide[i].label, opSide[i].pointed);
        };
        std::vector<std::set<int>> possible(L);
        std::vector<bool> sometimesPointed(O, false), sometimesNot(O, false);
        std::map<std::tuple<int, std::string, bool>, std::set<int>> countsOfClass;
        for (const auto& p : optimal) {
            std::vector<bool> pointed(O, false);
            for (std::size_t k = 0; k < L; ++k)
                if (p[k] >= 0)
                    possible[k].insert(p[k]), pointed[static_cast<std::size_t>(p[k])] = true;
            std::map<std::tuple<int, std::string, bool>, int> counts;
            for (std::size_t i = 0; i < O; ++i) {
                (pointed[i] ? sometimesPointed : sometimesNot)[i] = true;
                counts[classOf(i)] += pointed[i];
            }
            for (const auto& [cls, n] : counts)
                countsOfClass[cls].insert(n);
        }
        auto uncertain = [&](std::size_t i) {
            return sometimesPointed[i] && sometimesNot[i] && countsOfClass[classOf(i)].size() > 1;
        };
        for (std::size_t k = 0; k < L; ++k) {
            SCOPED_TRACE("line " + std::to_string(k));
            bool tie = false;
            for (int i : possible[k])
                tie = tie || uncertain(static_cast<std::size_t>(i));
            const LineMatch& m = plan.lines[k];
            EXPECT_EQ(m.outcome == LineOutcome::ambiguous, tie);
            if (tie) {
                ++ties;
                EXPECT_EQ(std::set<int>(m.candidates.begin(), m.candidates.end()), possible[k]);
            }
        }
        // The lines that are not ambiguous take what one best pairing gives them.
        bool agrees = false;
        for (const auto& p : optimal) {
            bool same = true;
            for (std::size_t k = 0; k < L; ++k)
                if (plan.lines[k].outcome != LineOutcome::ambiguous)
                    same = same && p[k] == plan.lines[k].operation;
            agrees = agrees || same;
        }
        EXPECT_TRUE(agrees) << "no best pairing takes what the plan takes";
    }
    EXPECT_GT(ties, 50) << "the rounds met too few ties to tell";
}

// Random accounts, and statements drawn from them: every operation of some stretches of dates,
// given back by the bank a few days off and in the bank's order, with fees the account lacks,
// transfers of the amount of a cheque not cashed yet, and operations typed with another amount.
// Every line whose operation is in the window is pointed exactly once, no operation twice,
// nothing added that the account held; a transfer is added and never takes the cheque; a typo
// is asked about, never added; two overlapping statements, imported in either order through
// the record of the lines imported, point each operation once and add each fee and transfer
// once.
TEST(StatementMatch, PropertyEveryLineOnceWhateverTheAccount) {
    std::mt19937 random(20241223);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const long long prices[] = {-250, -250, -1250, -800, -4500, 215000, -350, -1998};
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Stretches of a month (January, April, July, October) between quiet months, so that no
        // operation of one stretch is within the window of another's lines.
        const int stretches = 3 + below(2);
        std::vector<Op> ops = {{"01/12/2022", "*** Depart ***", 1000.00, true}};
        std::deque<std::string> texts; // the dates and labels the ops point to
        struct BankLine {
            int stretch, key; // the stretch and the bank's date as month * 100 + day
            StatementLine line;
        };
        std::vector<BankLine> bank;
        int fees = 0, transfers = 0;
        std::vector<std::string> leftPending; // the labels of the cheques and of the typos
        for (int s = 0; s < stretches; ++s) {
            const int month = 1 + 3 * s;
            auto on = [&](int day) {
                char date[32];
                std::snprintf(date, sizeof date, "%02d/%02d/2023", day, month);
                return texts.emplace_back(date).c_str();
            };
            if (below(2)) { // a cheque not cashed, and a transfer of its amount
                const long long cents = -(7017 + 100 * s);
                leftPending.push_back("Cheque " + std::to_string(1000 + s));
                ops.push_back({on(1), texts.emplace_back(leftPending.back()).c_str(),
                               static_cast<double>(cents) / 100.0});
                bank.push_back({s, month * 100 + 2, line(on(2), "VIR SEPA LOYER", cents)});
                ++transfers;
            }
            if (below(2)) { // typed 12.34 for the bank's 13.24
                leftPending.push_back("Pharmacie");
                ops.push_back({on(2), "Pharmacie", -(12.34 + s)});
                bank.push_back(
                    {s, month * 100 + 3, line(on(3), "CB PHARMACIE", -(1324 + 100 * s))});
            }
            std::vector<int> days;
            for (int k = 5 + below(20); k > 0; --k)
                days.push_back(3 + below(22));
            std::sort(days.begin(), days.end());
            for (int day : days) {
                char date[32];
                std::snprintf(date, sizeof date, "%02d/%02d/2023", day, month);
                texts.push_back(date);
                const char* opDate = texts.back().c_str();
                texts.push_back(below(3) == 0 ? "Cafe" : "Achat " + std::to_string(ops.size()));
                const char* label = texts.back().c_str();
                const long long cents = prices[below(8)];
                ops.push_back({opDate, label, static_cast<double>(cents) / 100.0, below(6) == 0});
                // The bank's date: 2 days before to 4 after.
                const int bankDay = day - 2 + below(7);
                std::snprintf(date, sizeof date, "%02d/%02d/2023", bankDay, month);
                const int key = month * 100 + bankDay;
                bank.push_back({s, key, line(date, ("CB " + std::string(label)).c_str(), cents)});
                if (below(5) == 0) // a fee of odd cents, which no operation has
                    bank.push_back({s, key, line(date, "FRAIS", -(2 * ++fees + 1))});
            }
        }
        std::stable_sort(bank.begin(), bank.end(),
                         [](const BankLine& a, const BankLine& b) { return a.key < b.key; });
        auto statementFor = [&](int from, int to) {
            std::vector<StatementLine> lines;
            for (const BankLine& b : bank)
                if (b.stretch >= from && b.stretch <= to) lines.push_back(b.line);
            Statement st = statementOf(lines);
            st.hasPeriod = true; // the months of its stretches
            st.periodStart = {1, 1 + 3 * from, 2023};
            st.periodEnd = {31, 1 + 3 * to, 2023};
            return st;
        };
        const Statement first = statementFor(0, stretches - 2);
        const Statement second = statementFor(1, stretches - 1);

        MatchOptions options;
        MemoryRecord record;
        auto import = [&](const Statement& st) {
            ImportPlan plan = record.match(st, options);
            std::vector<int> times(static_cast<std::size_t>(account.count), 0);
            for (std::size_t k = 0; k < st.lines.size(); ++k) {
                const LineMatch& m = plan.lines[k];
                const StatementLine& l = st.lines[k];
                if (l.name == "FRAIS" || l.name == "VIR SEPA LOYER") {
                    // Added unless an earlier import added it, never the cheque.
                    bool held = false;
                    for (int i = 0; i < account.count; ++i)
                        held |=
                            operationCents(i, options) == l.cents && account.operations[i].pointed;
                    EXPECT_EQ(m.outcome, held ? LineOutcome::alreadyPointed : LineOutcome::toAdd)
                        << l.name << " of " << l.cents;
                    continue;
                }
                if (l.name == "CB PHARMACIE") {
                    EXPECT_EQ(m.outcome, LineOutcome::amountDiffers);
                    ASSERT_GE(m.operation, 0);
                    EXPECT_EQ(labelOf(m.operation), "Pharmacie");
                    continue;
                }
                EXPECT_TRUE(m.outcome == LineOutcome::toPoint ||
                            m.outcome == LineOutcome::alreadyPointed)
                    << "line " << k << " " << l.name;
                if (m.operation >= 0) ++times[static_cast<std::size_t>(m.operation)];
            }
            for (std::size_t i = 0; i < times.size(); ++i)
                EXPECT_LE(times[i], 1) << "operation " << i << " pointed twice";
            record.apply(st, plan, options);
            EXPECT_FALSE(record.match(st, options).changes()) << "the same statement again";
        };
        for (bool inOrder : {true, false}) {
            SCOPED_TRACE(inOrder ? "first, then second" : "second, then first");
            openAccount(ops);
            record.lines.clear();
            import(inOrder ? first : second);
            import(inOrder ? second : first);
            std::vector<std::string> pending;
            for (int i = 0; i < account.count; ++i)
                if (!account.operations[i].pointed) pending.push_back(labelOf(i));
            EXPECT_EQ(account.count, static_cast<int>(ops.size()) + fees + transfers);
            EXPECT_EQ(pending, leftPending) << "every other operation pointed";
        }
    }
}

TEST(StatementMatch, ChequesByNumberAndAmountWhateverTheDate) {
    MatchOptions options;
    struct Case {
        const char* what;
        StatementLine line;
        std::vector<Op> ops;
        LineOutcome outcome;
        int operation;
    } cases[] = {
        {"its number",
         line("20/03/2024", "CHEQUE", -4500, 42),
         {{"02/01/2024", "Cheque 42", -45.00}},
         LineOutcome::toPoint,
         0},
        {"a number in the label",
         line("20/03/2024", "CHQ. 42", -4500),
         {{"02/01/2024", "Cheque 42", -45.00}},
         LineOutcome::toPoint,
         0},
        {"another amount",
         line("20/03/2024", "CHQ 42", -4600),
         {{"02/01/2024", "Cheque 42", -45.00}},
         LineOutcome::otherAmount,
         -1},
        {"another number",
         line("03/01/2024", "CHQ 43", -4500),
         {{"02/01/2024", "Cheque 42", -45.00}},
         LineOutcome::toAdd,
         -1},
        {"twice the same cheque",
         line("20/03/2024", "CHQ 42", -4500),
         {{"02/01/2024", "Cheque 42", -45.00}, {"05/01/2024", "cheque 42", -45.00}},
         LineOutcome::ambiguous,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAccount(c.ops);
        ImportPlan plan = matchStatement(statementOf({c.line}), options);
        EXPECT_EQ(plan.lines[0].outcome, c.outcome);
        EXPECT_EQ(plan.lines[0].operation, c.operation);
    }
    // The register writes a cheque that is added as its C key does.
    openAccount({{"02/01/2024", "Loyer", -400.00}});
    ImportPlan plan =
        matchStatement(statementOf({line("20/01/2024", "CHQ N° 1234569", -3000)}), options);
    applyPlan(statementOf({line("20/01/2024", "CHQ N° 1234569", -3000)}), plan, options);
    EXPECT_EQ(labelOf(1), "Cheque 1234569");
    EXPECT_EQ(labelCheque(account.operations[1].label), 1234569);
}

// Where a line is a cheque: the bank's field (unless it says the line is of another type) or
// the label as French banks write it, and only on a debit.
TEST(StatementMatch, ChequesOnlyWhereTheyAreCheques) {
    struct Case {
        const char* label;
        long long cents;
        LineKind kind;
        long long field;
        long long cheque;
    } cases[] = {
        {"CHEQUE 1234567", -100, LineKind::unsaid, 0, 1234567},
        {"CHQ N°1234567", -100, LineKind::unsaid, 0, 1234567},
        {"CHEQUE : 1234567", -100, LineKind::unsaid, 0, 1234567},
        {"8936392 CHEQUE EMIS", -100, LineKind::unsaid, 0, 8936392},
        {"CHEQUE 838", -100, LineKind::unsaid, 0, 838},
        {"CHEQUE 0001234", -100, LineKind::unsaid, 0, 1234},
        {"CHQ. 1234567", -100, LineKind::unsaid, 0, 1234567},
        {"Chèque n° 42", -100, LineKind::unsaid, 0, 42},
        {"CHEQUE NO 42", -100, LineKind::unsaid, 0, 42},
        {"REMISE CHEQUE 3446335", 10000, LineKind::unsaid, 0, 0},
        {"REMISE CHEQUE 3446335", -100, LineKind::unsaid, 0, 0},
        {"CHEQUE 1234567", 100, LineKind::cheque, 1234567, 0},
        {"CHQUEUE 12", -100, LineKind::unsaid, 0, 0},
        {"CB CHEQUERS 12", -100, LineKind::unsaid, 0, 0},
        {"CHEQUE 12AB", -100, LineKind::unsaid, 0, 0},
        {"CHEQUE 01/05", -100, LineKind::unsaid, 0, 0},
        {"12 CHEQUES REMIS", -100, LineKind::unsaid, 0, 0},
        {"CB: CARREFOUR", -100, LineKind::other, 6727075924, 0},
        {"CHEQUE", -100, LineKind::cheque, 42, 42},
        {"CHEQUE 1234567", -100, LineKind::other, 6727075924, 1234567},
        {"LOYER MARS", -100, LineKind::unsaid, 77, 77},
        {"VIR LOYER MARS", -100, LineKind::unsaid, 77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StatementLine l = line("01/01/2024", c.label, c.cents, c.field);
        l.kind = c.kind;
        EXPECT_EQ(lineCheque(l), c.cheque);
    }
}

// A line the bank names as another kind than a cheque (a transfer, a direct debit, a card
// payment, a withdrawal) never takes a cheque of the register, which only a cheque or a line
// that says nothing of its kind takes; it still takes any other operation of its amount.
TEST(StatementMatch, ALineOfAnotherKindNeverTakesACheque) {
    struct Case {
        const char* name;
        LineKind kind;
        int operation; // of {Cheque 1234567, Loyer} (-1: added)
    } cases[] = {
        {"VIR SEPA LOYER MARS", LineKind::unsaid, -1},
        {"PRLV SEPA EDF", LineKind::unsaid, -1},
        {"CB CARREFOUR 03/01", LineKind::unsaid, -1},
        {"CARTE X1234 CARREFOUR", LineKind::unsaid, -1},
        {"FACTURETTE CB", LineKind::unsaid, -1},
        {"RETRAIT DAB 02/06/19", LineKind::unsaid, -1},
        {"DAB LYON", LineKind::unsaid, -1},
        {"130722 CB****6516", LineKind::generic, -1},
        {"ABONNEMENT", LineKind::other, -1},    // an OFX PAYMENT: another kind than a cheque
        {"LOYER MARS", LineKind::transfer, -1}, // an OFX XFER, whatever its label
        {"CHEQUE", LineKind::generic, 0},       // an OFX debit named as the cheque it is
        {"REMISE", LineKind::unsaid, 0},        // says nothing of its kind
        {"DIVERS", LineKind::generic, 0},       // an OFX type that says nothing more
        {"PAIEMENT", LineKind::cheque, 0},      // OFX CHECK without its number
    };
    MatchOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAccount({{"10/03/2024", "Cheque 1234567", -100.00}});
        StatementLine l = line("15/03/2024", c.name, -10000);
        l.kind = c.kind;
        ImportPlan plan = matchStatement(statementOf({l}), options);
        EXPECT_EQ(plan.lines[0].operation, c.operation);
        EXPECT_EQ(plan.lines[0].outcome,
                  c.operation < 0 ? LineOutcome::toAdd : LineOutcome::toPoint);
        // Beside an operation that is no cheque, that one.
        openAccount({{"10/03/2024", "Cheque 1234567", -100.00}, {"14/03/2024", "Loyer", -100.00}});
        plan = matchStatement(statementOf({l}), options);
        if (c.operation < 0) EXPECT_EQ(plan.lines[0].operation, 1);
        else EXPECT_NE(plan.lines[0].outcome, LineOutcome::toAdd);
    }
}

// "Montant différent ?": a line left without an operation and one no line took, of another
// amount of the same sign, dated within 3 days, whose labels share a telling word, is reported
// with that operation, neither pointed nor added; one to one as the other lines are.
TEST(StatementMatch, AnOtherAmountNearByIsAskedNotAdded) {
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<StatementLine> lines;
        std::vector<int> operations; // per line: the operation of another amount, -1 added,
                                     // -2 several equally (candidates), -3 pointed
    } cases[] = {
        {"a typo in the amount",
         {{"17/12/2024", "CB: Leclerc", -123.47}},
         {line("17/12/2024", "CB E.LECLERC 17/12", -13247)},
         {0}},
        {"three days apart",
         {{"14/12/2024", "Leclerc", -123.47}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {0}},
        {"four days apart",
         {{"13/12/2024", "Leclerc", -123.47}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {-1}},
        {"only a kind word or a number shared",
         {{"17/12/2024", "CB 17 12", -123.47}},
         {line("17/12/2024", "CB E.LECLERC 17/12", -13247)},
         {-1}},
        {"a credit for a debit",
         {{"17/12/2024", "Leclerc", 123.47}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {-1}},
        {"a pointed operation",
         {{"17/12/2024", "Leclerc", -123.47, true}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {-1}},
        {"an operation another line points",
         {{"17/12/2024", "Leclerc", -123.47}},
         {line("17/12/2024", "CB LECLERC", -12347), line("17/12/2024", "CB LECLERC", -13247)},
         {-3, -1}},
        {"a cheque for a card payment",
         {{"17/12/2024", "Cheque 12 Leclerc", -123.47}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {-1}},
        {"two lines, one operation: the nearer",
         {{"17/12/2024", "Leclerc", -123.47}},
         {line("19/12/2024", "CB LECLERC", -13247), line("18/12/2024", "CB LECLERC", -2000)},
         {-1, 0}},
        {"two operations equally near",
         {{"16/12/2024", "Leclerc", -123.47}, {"18/12/2024", "Leclerc", -50.00}},
         {line("17/12/2024", "CB LECLERC", -13247)},
         {-2}},
    };
    MatchOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAccount(c.ops);
        const Statement st = statementOf(c.lines);
        const ImportPlan plan = matchStatement(st, options);
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            SCOPED_TRACE("line " + std::to_string(k + 1));
            const LineMatch& m = plan.lines[k];
            const int expected = c.operations[k];
            if (expected == -3) {
                EXPECT_EQ(m.outcome, LineOutcome::toPoint);
                continue;
            }
            EXPECT_EQ(m.outcome, expected == -1 ? LineOutcome::toAdd : LineOutcome::amountDiffers);
            EXPECT_EQ(m.operation, expected >= 0 ? expected : -1);
            EXPECT_EQ(m.candidates.size(), expected == -2 ? 2u : 0u);
        }
        // Neither pointed nor added, nor counted in the bank balance.
        const double before = bankBalanceAfter(st, ImportPlan{}, options);
        double added = 0.0;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            const LineOutcome o = plan.lines[k].outcome;
            if (o == LineOutcome::toAdd) added += static_cast<double>(st.lines[k].cents) / 100.0;
            if (o == LineOutcome::toPoint)
                added += account.operations[plan.lines[k].operation].amount / euroRate;
        }
        EXPECT_NEAR(bankBalanceAfter(st, plan, options), before + added, 0.004);
        const int count = account.count;
        applyPlan(st, plan, options);
        EXPECT_EQ(account.count, count + plan.toAdd);
        EXPECT_EQ(plan.amountDiffers + plan.toAdd + plan.toPoint, static_cast<int>(c.lines.size()));
    }
}

// What earlier imports recorded: a line imported before is its operation's whatever its date,
// and no other line takes that operation, nor one a recorded line explains; a line of another
// amount under a recorded id (a bank that reuses its ids) is matched as any other.
TEST(StatementMatch, WhatEarlierImportsRecorded) {
    MatchOptions options;
    openAccount({{"02/01/2024", "Retrait", -60.00, true},
                 {"20/05/2024", "Retrait", -60.00, true},
                 {"01/06/2024", "Retrait", -60.00}});
    const Statement st = statementOf({line("20/05/2024", "RETRAIT DAB", -6000),
                                      line("02/06/2024", "RETRAIT DAB", -6000),
                                      line("03/06/2024", "RETRAIT DAB", -6000)});
    MatchHistory history;
    history.imported = {0, -1, -1};          // the first line went to the operation of January
    history.explained = {true, true, false}; // May's explained by another statement's line
    const ImportPlan plan = matchStatement(st, options, history);
    EXPECT_EQ(plan.lines[0].outcome, LineOutcome::alreadyPointed);
    EXPECT_EQ(plan.lines[0].operation, 0);
    EXPECT_EQ(plan.lines[1].operation, 2);
    EXPECT_EQ(plan.lines[2].outcome, LineOutcome::toAdd) << "May's operation is not free";
    const Statement reused = statementOf({line("20/05/2024", "RETRAIT DAB", -8000)});
    MatchHistory reusedId;
    reusedId.imported = {0}; // the id of January's line, on a line of another amount
    EXPECT_EQ(matchStatement(reused, options, reusedId).lines[0].outcome, LineOutcome::toAdd);
    // Nothing recorded: today's rule, a line matching a pointed operation is déjà pointée.
    const ImportPlan unrecorded = matchStatement(st, options);
    EXPECT_EQ(unrecorded.lines[0].operation, 1);
    EXPECT_EQ(unrecorded.lines[0].outcome, LineOutcome::alreadyPointed);
}

// Rules the other tests could let through: two lines equally near one operation, one cheque
// presented twice, and what is outstanding at the statement's last date.
TEST(StatementMatch, TiesCheckPresentedTwiceAndTheOutstandingList) {
    MatchOptions options;
    // Two lines a day either side of one operation: one points it, the other is added; which
    // line takes it is no tie to ask about.
    openAccount({{"15/01/2024", "Achat", -8.00}});
    ImportPlan plan = matchStatement(
        statementOf({line("14/01/2024", "ACHAT", -800), line("16/01/2024", "ACHAT", -800)}),
        options);
    EXPECT_EQ(plan.toPoint, 1);
    EXPECT_EQ(plan.toAdd, 1);
    EXPECT_EQ(plan.ambiguous, 0);
    // A cheque on the statement twice: the operation of its number is pointed once, the second
    // presentation is added beside it, never the same operation twice.
    openAccount({{"02/01/2024", "Cheque 42", -45.00}});
    const Statement twice =
        statementOf({line("10/01/2024", "CHQ 42", -4500), line("12/01/2024", "CHQ 42", -4500)});
    plan = matchStatement(twice, options);
    EXPECT_EQ(plan.toPoint, 1);
    EXPECT_EQ((plan.lines[0].operation == 0) + (plan.lines[1].operation == 0), 1);
    EXPECT_EQ(plan.toAdd + plan.ambiguous + plan.otherAmount, 1);
    // Outstanding: the operations not pointed up to the statement's last date, that day's
    // included, that no line took; one dated after the statement is not outstanding yet.
    openAccount({{"03/01/2024", "Loyer", -400.00},
                 {"05/01/2024", "Cheque 7", -30.00},
                 {"20/01/2024", "Boulangerie", -5.00},
                 {"31/01/2024", "Pharmacie", -7.00},
                 {"02/02/2024", "EDF", -60.00}});
    plan = matchStatement(
        statementOf({line("04/01/2024", "LOYER", -40000), line("31/01/2024", "FRAIS", -250)}),
        options);
    EXPECT_EQ(plan.outstanding, (std::vector<int>{1, 2, 3}));
}

// A plain line whose label begins like a cheque's ("CHEQUE 1234567" run into other letters,
// not a cheque for the bank) is added with that label, which the register reads as cheque
// 1234567; imported again, the addition is that line's, even beside the real cheque's line.
TEST(StatementMatch, AnOperationOfAChequesNumberThatNoLineTookIsFreeForTheOthers) {
    MatchOptions options;
    const Statement statement =
        statementOf({line("01/01/2024", "CHEQUE 1234567REGULARISATION", -4500),
                     line("01/01/2024", "CHEQUE 1234567", -4500)});
    openAccount({{"12/12/2023", "Cheque 1234567", -45.00, true}});
    ImportPlan plan = matchStatement(statement, options);
    ASSERT_EQ(plan.lines[0].outcome, LineOutcome::toAdd);
    applyPlan(statement, plan, options);
    ImportPlan again = matchStatement(statement, options);
    EXPECT_FALSE(again.changes());
    EXPECT_EQ(again.alreadyPointed, 2);
}

TEST(StatementMatch, AmountsInTheStatementsCurrency) {
    // 100.00 € are 655.957 F; the register may hold them as typed in francs or in euros.
    MatchOptions euros, francs;
    francs.inFrancs = true;
    openAccount({{"10/01/2024", "A", 100.00}, {"10/01/2024", "B", 655.96}}, 0, true);
    EXPECT_EQ(operationCents(0, euros), 1524); // 100 F = 15.24 €
    EXPECT_EQ(operationCents(0, francs), 10000);
    EXPECT_EQ(operationCents(1, euros), 10000); // 655.96 F = 100.0001 €
    // An addition of 12.34 € is shown as 12.34 € exactly.
    openAccount({});
    Statement s = statementOf({line("10/01/2024", "FRAIS", -1234)});
    applyPlan(s, matchStatement(s, euros), euros);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", account.operations[0].amount / euroRate);
    EXPECT_STREQ(shown, "-12.34");
    EXPECT_EQ(account.operations[0].pointed, 1);
}

TEST(StatementMatch, AdditionsInDateOrderAsTheRegisterPlacesADateChange) {
    MatchOptions options;
    // Same-day operations stay before the additions of that day, which keep the statement's
    // order; nothing goes above the first displayed operation.
    openAccount({{"01/01/2024", "Ancien", 1.0, true},
                 {"05/01/2024", "Cinq", 1.0},
                 {"10/01/2024", "Dix", 1.0}},
                1);
    Statement s = statementOf({line("10/01/2024", "B", -100), line("03/01/2024", "Trois", -100),
                               line("10/01/2024", "C", -100), line("02/01/2023", "Vieux", -100),
                               line("20/01/2024", "Vingt", -100)});
    applyPlan(s, matchStatement(s, options), options);
    std::vector<std::string> labels;
    for (int i = 0; i < account.count; ++i)
        labels.push_back(labelOf(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"Ancien", "Vieux", "Trois", "Cinq", "Dix", "B", "C",
                                                "Vingt"}));
    EXPECT_EQ(account.displayFrom, 1);
    const Operation& entry = account.operations[account.count];
    EXPECT_TRUE(entry.label[0] == '\0' && entry.amount == 0.0 && !entry.pointed)
        << "a clear entry line";
}

// talvor-import --apply and the review (F3) carry a statement out alike: the same pointings,
// the same additions at the same places, whatever the account's order (an operation moved out
// of it, others hidden above the first displayed), for additions of one date in the
// statement's order; the review's records the register's own changes, the import's merges them
// in one pass.
TEST(StatementMatch, TheImportAndTheReviewCarryAStatementOutAlike) {
    std::mt19937 random(20250105);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ScratchFolder folder;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::deque<std::string> texts;
        auto date = [&texts](int day) {
            return texts.emplace_back((day < 10 ? "0" : "") + std::to_string(day) + "/03/2024")
                .c_str();
        };
        std::vector<Op> ops = {{"01/02/2024", "*** Depart ***", 1000.00, true}};
        for (int i = below(12); i > 0; --i)
            ops.push_back({date(1 + below(20)), below(2) ? "Achat" : "Courses", -(1.0 + below(4)),
                           below(4) == 0});
        if (below(2)) // in date order, else in the order they were drawn
            std::stable_sort(ops.begin() + 1, ops.end(), [](const Op& a, const Op& b) {
                return std::strcmp(a.date, b.date) < 0;
            });
        const int displayFrom = below(static_cast<int>(ops.size()));
        std::string csv = "Date;Libellé;Montant\n";
        for (int k = 3 + below(8); k > 0; --k)
            csv += std::string(date(1 + below(20))) + ";" + (below(2) ? "CB ACHAT " : "FRAIS ") +
                   std::to_string(k) + ";-" + std::to_string(1 + below(4)) + ",00\n";
        ImportRequest request;
        request.statementPath = folder.write("releve.csv", csv);

        openAccount(ops, displayFrom);
        const ImportOutcome outcome = runImport(request);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        applyImport(outcome);
        const std::vector<Operation> imported(account.operations,
                                              account.operations + account.count);

        openAccount(ops, displayFrom);
        const std::string answer = reviewAnswer(request, true);
        char why[200];
        ASSERT_TRUE(readReviewAnswer(answer.data(), answer.size(), why, sizeof why)) << why;
        EXPECT_EQ(acceptUnambiguousLines(), outcome.plan.toPoint + outcome.plan.toAdd);
        applyReview();
        ASSERT_EQ(account.count, static_cast<int>(imported.size()));
        for (int i = 0; i < account.count; ++i)
            EXPECT_EQ(std::memcmp(&account.operations[i], &imported[static_cast<std::size_t>(i)],
                                  sizeof(Operation)),
                      0)
                << "operation " << i << ": " << labelOf(i);
    }
}

TEST(StatementMatch, LabelsOfAdditions) {
    struct Case {
        const char* name;
        const char* memo;
        const char* label; // UTF-8 of the CP437 label
    } cases[] = {
        {"Réglé à Noël", "", "Réglé à Noël"},
        {"", "PRLV SEPA ORANGE", "PRLV SEPA ORANGE"},
        {"  VIR   SEPA\tRECU  ", "", "VIR SEPA RECU"},
        {"ABONNEMENT MENSUEL TRANSPORTS", "", "ABONNEMENT MENSUEL TRANSPO"},
        {"Facture 12 €", "", "Facture 12 E"},
        {"Cœur d’Alène À", "", "Coeur d'Alène A"}, // as typed into a label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatementLine l = line("01/01/2024", c.name, -100);
        l.memo = c.memo;
        char label[29];
        additionLabel(l, label);
        std::string utf8;
        for (int i = 0; label[i] && i < 29; ++i) {
            char b[4];
            utf8.append(b, static_cast<std::size_t>(
                               cp437::glyphUtf8(static_cast<unsigned char>(label[i]), b)));
        }
        EXPECT_EQ(utf8, c.label);
        EXPECT_EQ(std::memchr(label, '\0', 27) != nullptr, true);
    }
}

// A rule's clean label names an addition; a cheque keeps its number, by which a later statement
// finds it.
TEST(StatementMatch, AdditionsTakeTheCleanLabelOfTheRules) {
    resetCategories();
    for (auto [pattern, clean] : {std::pair{"free mobile", "Free mobile"},
                                  std::pair{"cheque", "Chq"}, std::pair{"orange", ""}})
        insertRule(ruleCount,
                   makeRule(RuleKind::contains, pattern, categoryNamed("Mobile"), clean));
    struct Case {
        const char* name;
        const char* label;
    } cases[] = {{"PRLV SEPA FREE MOBILE ECH/12", "Free mobile"},
                 {"CHEQUE 1234567", "Cheque 1234567"},
                 {"PRLV SEPA ORANGE", "PRLV SEPA ORANGE"}};
    for (const Case& c : cases) {
        char label[29];
        additionLabel(line("01/01/2024", c.name, -100), label);
        EXPECT_STREQ(label, c.label) << c.name;
    }
    resetCategories();
}

} // namespace
