// The matcher of the import: which statement line is which operation, what is added and where,
// and the bank balance after.
#include "core/account.h"
#include "core/account_file.h"
#include "import/statement_match.h"
#include "platform/cp437.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An operation in euros, as the tests write it: Op{"12/12/2023", "Cheque 1234567", -45.00}.
struct Op {
    const char* date;
    const char* label;
    double euros;
    bool pointed = false;
};

Operation record(const Op& o, bool inFrancs = false) {
    Operation op{};
    int d = 0, m = 0, y = 0;
    std::sscanf(o.date, "%d/%d/%d", &d, &m, &y);
    op.day = static_cast<std::uint8_t>(d), op.month = static_cast<std::uint8_t>(m);
    op.year = static_cast<std::int16_t>(y);
    std::snprintf(op.label, sizeof op.label, "%s", o.label);
    op.amount = inFrancs ? o.euros : o.euros * euroRate;
    op.pointed = o.pointed;
    return op;
}

void openAccount(const std::vector<Op>& ops, int displayFrom = 0, bool inFrancs = false) {
    std::vector<unsigned char> image(10 + 44 * ops.size());
    image[1] = 1; // shown in euros
    std::memcpy(&image[2], &displayFrom, 4);
    std::int32_t n = static_cast<std::int32_t>(ops.size());
    std::memcpy(&image[6], &n, 4);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        Operation op = record(ops[i], inFrancs);
        std::memcpy(&image[10 + 44 * i], &op, 44);
    }
    resetAccountState();
    ASSERT_TRUE(loadAccountImage(image.data(), image.size()));
}

StatementLine line(const char* date, const char* name, long long cents, long long cheque = 0) {
    StatementLine l{};
    std::sscanf(date, "%d/%d/%d", &l.date.day, &l.date.month, &l.date.year);
    l.name = name;
    l.cents = cents;
    l.chequeField = cheque;
    return l;
}

Statement statementOf(std::vector<StatementLine> lines) {
    Statement s;
    s.currency = "EUR";
    s.lines = std::move(lines);
    return s;
}

std::string labelOf(int index) {
    const char* l = account.operations[index].label;
    return std::string(l, static_cast<std::size_t>(labelLength(l)));
}

// The account of the January fixtures: what the user typed during December and January.
const std::vector<Op> january = {
    {"01/12/2023", "*** Depart ***", 1000.00, true},
    {"12/12/2023", "Cheque 1234567", -45.00},
    {"03/01/2024", "CB Carrefour", -62.35},
    {"08/01/2024", "Salaire ACME", 2150.00},
    {"10/01/2024", "EDF", -78.00},
    {"15/01/2024", "Boulangerie", -12.50},
    {"16/01/2024", "Boulangerie", -12.50},
    {"18/01/2024", "Cheque 1234568", -120.00},
    {"28/01/2024", "Cheque 1234569", -30.00},
};

TEST(StatementMatch, TheJanuaryStatementInEveryFormat) {
    for (const char* fixture : {"releve.ofx", "releve-v2.ofx", "releve.qif", "banque-a.csv",
                                "banque-b.csv", "banque-c.csv"}) {
        SCOPED_TRACE(fixture);
        StatementResult read = readStatement(fixtureBytes(fixture), fixture, {});
        ASSERT_TRUE(read.ok) << read.error;
        const Statement& statement = read.statements[0];
        openAccount(january);
        MatchOptions options;
        ImportPlan plan = matchStatement(statement, options);
        // Cheques cashed weeks after they were written, a card payment dated two days after
        // its operation, two lines of one amount a day apart: pointed; bank fees: added.
        const int expected[9] = {1, 2, 3, 4, 5, 6, 7, -1, -1};
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE("line " + std::to_string(k + 1));
            EXPECT_EQ(plan.lines[k].outcome,
                      expected[k] >= 0 ? LineOutcome::toPoint : LineOutcome::toAdd);
            EXPECT_EQ(plan.lines[k].operation, expected[k]);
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

} // namespace
