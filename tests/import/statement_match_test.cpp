// The matcher of the import: which statement line is which operation, what is added and where,
// and the bank balance after.
#include "account_fixture.h"
#include "import/statement_match.h"

#include "core/categories.h"
#include "platform/cp437.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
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

// Random accounts, and statements drawn from them: every operation of some stretches of dates,
// given back by the bank a few days off and in the bank's order, with fees the account lacks.
// Every line whose operation is in the window is pointed exactly once, no operation twice,
// nothing added that the account held; two overlapping statements, imported in either order,
// point each operation once and add each fee once.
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
        int fees = 0;
        for (int s = 0; s < stretches; ++s) {
            std::vector<int> days;
            for (int k = 5 + below(20); k > 0; --k)
                days.push_back(3 + below(22));
            std::sort(days.begin(), days.end());
            for (int day : days) {
                const int month = 1 + 3 * s;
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
            return statementOf(lines);
        };
        const Statement first = statementFor(0, stretches - 2);
        const Statement second = statementFor(1, stretches - 1);

        MatchOptions options;
        auto import = [&](const Statement& st) {
            ImportPlan plan = matchStatement(st, options);
            std::vector<int> times(static_cast<std::size_t>(account.count), 0);
            for (std::size_t k = 0; k < st.lines.size(); ++k) {
                const LineMatch& m = plan.lines[k];
                const StatementLine& l = st.lines[k];
                if (l.name == "FRAIS") {
                    // Added unless an earlier import added it.
                    bool held = false;
                    for (int i = 0; i < account.count; ++i)
                        held |= operationCents(i, options) == l.cents;
                    EXPECT_EQ(m.outcome, held ? LineOutcome::alreadyPointed : LineOutcome::toAdd)
                        << "a fee of " << l.cents;
                    continue;
                }
                EXPECT_TRUE(m.outcome == LineOutcome::toPoint ||
                            m.outcome == LineOutcome::alreadyPointed)
                    << "line " << k << " " << l.name;
                if (m.operation >= 0) ++times[static_cast<std::size_t>(m.operation)];
            }
            for (std::size_t i = 0; i < times.size(); ++i)
                EXPECT_LE(times[i], 1) << "operation " << i << " pointed twice";
            applyPlan(st, plan, options);
            EXPECT_FALSE(matchStatement(st, options).changes()) << "the same statement again";
        };
        for (bool inOrder : {true, false}) {
            SCOPED_TRACE(inOrder ? "first, then second" : "second, then first");
            openAccount(ops);
            import(inOrder ? first : second);
            import(inOrder ? second : first);
            int pointed = 0;
            for (int i = 0; i < account.count; ++i)
                pointed += account.operations[i].pointed;
            EXPECT_EQ(account.count, static_cast<int>(ops.size()) + fees);
            EXPECT_EQ(pointed, account.count) << "every operation pointed";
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
    EXPECT_TRUE(isChequeLabel(account.operations[1].label));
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
        {"VIR SALAIRE", -100, LineKind::unsaid, 77, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StatementLine l = line("01/01/2024", c.label, c.cents, c.field);
        l.kind = c.kind;
        EXPECT_EQ(lineCheque(l), c.cheque);
    }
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
    // Outstanding: the operations not pointed up to the statement's last date that no line
    // took; one dated after the statement is not outstanding yet.
    openAccount({{"03/01/2024", "Loyer", -400.00},
                 {"05/01/2024", "Cheque 7", -30.00},
                 {"20/01/2024", "Boulangerie", -5.00},
                 {"02/02/2024", "EDF", -60.00}});
    plan = matchStatement(
        statementOf({line("04/01/2024", "LOYER", -40000), line("31/01/2024", "FRAIS", -250)}),
        options);
    EXPECT_EQ(plan.outstanding, (std::vector<int>{1, 2}));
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
