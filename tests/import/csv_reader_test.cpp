// The CSV reader on small files in the shapes banks give: columns found from the header,
// the user's overrides, rows that are skipped, and errors.
#include "statement_test_support.h"

#include <optional>

namespace {

// Feeds CSV texts and fixture files to readCsvStatement, and column lists to parseCsvColumns, then
// compares what comes back: lines, balances, accounts, currencies, warnings and the exact French
// messages. A Line is what one statement line should read as, with the amount in signed cents and
// sourceLine counted from 1 over the physical lines of the file. expectRead reads a text and
// passes its first statement to expectLines; tests that look at balances, errors or several
// statements call the reader themselves. Each test builds its own input, so they can run in any
// order.
struct Line {
    int day, month, year;
    long long cents;
    std::string name, memo;
    long long cheque;
    int sourceLine;
};

// The size is asserted first because the loop indexes st.lines by the positions of `want`. The
// order counts too: lines are expected in the order of the file, not sorted by date.
void expectLines(const Statement& st, const std::vector<Line>& want) {
    ASSERT_EQ(st.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const StatementLine& g = st.lines[i];
        const Line& w = want[i];
        EXPECT_TRUE(g.date.day == w.day && g.date.month == w.month && g.date.year == w.year)
            << i << ": " << g.date.day << "/" << g.date.month << "/" << g.date.year;
        EXPECT_EQ(g.cents, w.cents) << i;
        EXPECT_EQ(g.name, w.name) << i;
        EXPECT_EQ(g.memo, w.memo) << i;
        // The number is taken through lineCheque and not from the cheque column's field, so a
        // number found in the label counts as well: "CHEQUE N° 77" must give 77 in a file with no
        // cheque column.
        EXPECT_EQ(lineCheque(g), w.cheque) << i;
        EXPECT_EQ(g.sourceLine, w.sourceLine) << i;
    }
}

// Reads a text that must succeed and checks the lines of its first statement. With the default
// `columns` the reader finds the columns by itself; a list made by columns() overrides it. The
// assertion on r.ok comes before statements[0] is used, since a failed read may have no statement.
void expectRead(const std::string& csv, const std::vector<Line>& want,
                const CsvColumns& columns = {}) {
    StatementResult r = readCsvStatement(csv, "r.csv", columns);
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "r.csv");
    expectLines(r.statements[0], want);
}

// Turns a list written as for --colonnes into the reader's overrides. A list that does not parse
// fails the test with the parser's message, but the test goes on with whatever `c` then holds.
CsvColumns columns(const std::string& list) {
    CsvColumns c;
    std::string error;
    EXPECT_TRUE(parseCsvColumns(list, c, error)) << error;
    return c;
}

TEST(CsvReader, ShapesOfHeaderAndAmounts) {
    // These traces share one scope, so they pile up until the test ends: a failure in the last
    // block prints all of them, and the most recent one names the block at fault.
    SCOPED_TRACE("tab separated, value date only, trailing € and apostrophe thousands");
    // With two label columns, the simplified one becomes the name and the operation's label the
    // memo. The amount loses its apostrophe and its € sign: -1'234,50 gives -123450 cents.
    expectRead("Date de valeur\tLibell\xC3\xA9 simplifi\xC3\xA9\tLibell\xC3\xA9 op\xC3\xA9ration\t"
               "Montant (EUR)\n"
               "2024-01-02\tCB X\tCB X PARIS 12\t-1'234,50 \xE2\x82\xAC\n",
               {{2, 1, 2024, -123450, "CB X", "CB X PARIS 12", 0, 2}});

    SCOPED_TRACE("the operation date wins over the value date, wherever it stands");
    // The value date, 05/01, comes first in the row but 03/01 is expected. The debit is written
    // without a sign and still gives -1200, and the 77 comes from the label.
    expectRead("Date valeur;Libellé;Date de l'opération;Débit;Crédit\n"
               "05/01/2024;CHEQUE N° 77;03/01/2024;12,00;\n",
               {{3, 1, 2024, -1200, "CHEQUE N° 77", "", 77, 2}});

    SCOPED_TRACE("debits written positive or negative, thin-space thousands, credit");
    // The literal is cut after \xAF because a hex escape takes every hex digit that follows, so
    // the zeros of "000,00" would otherwise join it. -1 000,00 and 1 000,00 in the debit column
    // both give -100000. In the last row the debit of 0,00 counts as empty, so the credit of 7,00
    // is read and the row is not refused for having both filled.
    expectRead("Date;Libellé;Débit (€);Crédit (€)\n"
               "01/01/24;A;-1\xE2\x80\xAF"
               "000,00;\n"
               "02/01/24;B;1 000,00;\n"
               "03/01/24;C;;+5,5\n"
               "04/01/24;D;0,00;7,00\n",
               {{1, 1, 2024, -100000, "A", "", 0, 2},
                {2, 1, 2024, -100000, "B", "", 0, 3},
                {3, 1, 2024, 550, "C", "", 0, 4},
                {4, 1, 2024, 700, "D", "", 0, 5}});

    SCOPED_TRACE("a cheque column; CHQ labels");
    // The column's 0001234 loses its leading zeros. With the column empty the label is searched:
    // CHQ.987654 gives its number, while CHEQUES REMIS 12, cheques paid in, gives 0 because 12 is
    // no cheque's number.
    expectRead("Date;Nature de l'opération;N° de chèque;Montant\n"
               "01/01/2024;CHEQUE;0001234;-5\n"
               "02/01/2024;CHQ.987654;;-6\n"
               "03/01/2024;CHEQUES REMIS 12;;60\n",
               {{1, 1, 2024, -500, "CHEQUE", "", 1234, 2},
                {2, 1, 2024, -600, "CHQ.987654", "", 987654, 3},
                {3, 1, 2024, 6000, "CHEQUES REMIS 12", "", 0, 4}});
}

TEST(CsvReader, RowsAroundTheDataAndTheClosingBalance) {
    // Newest first, balance above the header, a multi-line quoted label, totals, blank rows
    // and a dated operation whose label starts like a total.
    const std::string csv = "Compte n° 123;;;\r"
                            "Solde au 31/01/2024 : 2 813,40 €;;;\r"
                            ";;;\r"
                            "Date;Libellé;Débit;Crédit\r"
                            "31/01/2024;TOTAL ENERGIES;45,10;\r"
                            "30/01/2024;\"VIR\rDUPONT\";;100,00\r"
                            "29/01/2024;SOLDE DE TOUT COMPTE;;10,00\r"
                            ";;;\r"
                            ";Total;45,10;110,00\r"
                            "Solde initial au 01/01/2024;;;2 748,50\r";
    expectRead(csv, {{31, 1, 2024, -4510, "TOTAL ENERGIES", "", 0, 5},
                     {30, 1, 2024, 10000, "VIR DUPONT", "", 0, 6},
                     {29, 1, 2024, 1000, "SOLDE DE TOUT COMPTE", "", 0, 8}});
    // Two balances compete here. The one of 31/01 above the table closes the statement; "Solde
    // initial au 01/01/2024" at the bottom must not replace it although it is read last.
    StatementResult r = readCsvStatement(csv, "r.csv", {});
    EXPECT_TRUE(r.statements[0].hasClosingBalance);
    EXPECT_EQ(r.statements[0].closingCents, 281340);
    EXPECT_EQ(r.statements[0].closingDate.day, 31);
    // The € after the balance gives the statement no currency, and the plain Débit and Crédit
    // headers say none. In the next text the headers "Débit euros" and "Crédit euros" do give EUR.
    EXPECT_EQ(r.statements[0].currency, "");

    // A dated balance row in the data, a debtor balance, and a balance older than the data.
    const std::string dated = "Date;Libellé;Débit euros;Crédit euros\n"
                              "02/01/2024;A;1,00;\n"
                              "31/01/2024;SOLDE DEBITEUR AU 31/01/2024;12,00;\n";
    // The second row has a date like an operation, but its label makes it a balance, so one line
    // is left. Its 12,00 stands in the debit column and therefore closes at -1200.
    r = readCsvStatement(dated, "r.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.statements[0].lines.size(), 1u);
    EXPECT_TRUE(r.statements[0].hasClosingBalance);
    EXPECT_EQ(r.statements[0].closingCents, -1200);
    EXPECT_EQ(r.statements[0].currency, "EUR");

    // The balance of 01/01 is older than the operation of 02/01, so it cannot be the closing one
    // and none is reported.
    r = readCsvStatement("Date;Libellé;Montant\nSolde au 01/01/2024;;10,00\n02/01/2024;A;1\n",
                         "r.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.statements[0].hasClosingBalance);
}

// The closing balance as banks give it: a line of its own above or below the table, dated or
// not, or a balance column, oldest first or newest first.
TEST(CsvReader, ClosingBalanceFromALineOrAColumn) {
    // In a row with `found` false, `cents` and `day` are fillers that the loop does not compare.
    // An undated balance takes the date of the latest line, hence day 11 for the second row, while
    // a dated one keeps its own, 12 in the first. A balance column is trusted only when it adds
    // up: 99,00 - 2,00 = 97,00 holds in either order of rows, but with 50,00 neither 99,00 - 2,00
    // = 50,00 nor 50,00 - 1,00 = 99,00 does.
    struct Case {
        const char* what;
        std::string csv;
        bool found;
        long long cents;
        int day; // of October 2026
    } cases[] = {
        {"a dated line above, the amount after the date",
         "Solde au 12/10/2026 2 273,63 €\nDate;Libellé;Montant\n10/10/2026;A;-1,00\n", true, 227363,
         12},
        {"an undated line below, the amount in the next cell",
         "Date;Libellé;Débit;Crédit\n10/10/2026;A;1,00;\n11/10/2026;B;;2,00\nSolde (EUROS) "
         ";5045,58\n",
         true, 504558, 11},
        {"a balance column, oldest first",
         "Date;Libellé;Montant;Solde\n10/10/2026;A;-1,00;99,00\n11/10/2026;B;-2,00;97,00\n", true,
         9700, 11},
        {"a balance column, newest first",
         "Date;Libellé;Montant;Solde\n11/10/2026;B;-2,00;97,00\n10/10/2026;A;-1,00;99,00\n", true,
         9700, 11},
        {"a balance column that adds up neither way",
         "Date;Libellé;Montant;Solde\n10/10/2026;A;-1,00;99,00\n11/10/2026;B;-2,00;50,00\n", false,
         0, 0},
        {"a dated balance older than the lines, and no other",
         "Solde au 01/10/2026;;10,00\nDate;Libellé;Montant\n02/10/2026;A;1\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatementResult r = readCsvStatement(c.csv, "r.csv", {});
        ASSERT_TRUE(r.ok) << r.error;
        const Statement& st = r.statements[0];
        EXPECT_EQ(st.hasClosingBalance, c.found);
        if (!c.found) continue;
        EXPECT_EQ(st.closingCents, c.cents);
        EXPECT_TRUE(st.closingDate.day == c.day && st.closingDate.month == 10 &&
                    st.closingDate.year == 2026)
            << st.closingDate.day;
    }
}

// Without a header row: rows plainly date; label; amount (a value date may follow the date),
// after any rows about the account; anything less plain is not guessed.
TEST(CsvReader, HeaderlessRowsWhenTheirShapeIsPlain) {
    expectRead(
        "Livret A;N° 123456;\n02/01/2024;03/01/2024;VERSEMENT;100,00\n"
        "31/01/2024;31/01/2024;INTERETS;0,52\n",
        {{2, 1, 2024, 10000, "VERSEMENT", "", 0, 2}, {31, 1, 2024, 52, "INTERETS", "", 0, 3}});
    // The same plain shape with commas, ISO dates and decimal points. Data starts on the very
    // first line, so source lines start at 1.
    expectRead("2024-01-02,CB X,-12.50\n2024-01-03,CB Y,-1.00\n",
               {{2, 1, 2024, -1250, "CB X", "", 0, 1}, {3, 1, 2024, -100, "CB Y", "", 0, 2}});
    // Three ways to be less plain: two columns of amounts, where the second might be a balance; an
    // amount in the first row but a word in its place in the second; the amount before the label.
    // Each must be refused with the hint to name the columns.
    for (const char* csv :
         {"02/01/2024;CB X;-12,50;87,50\n03/01/2024;CB Y;-1,00;86,50\n",
          "02/01/2024;CB X;-12,50\n03/01/2024;CB Y;beaucoup\n", "02/01/2024;-12,50;CB X\n"}) {
        SCOPED_TRACE(csv);
        StatementResult r = readCsvStatement(csv, "r.csv", {});
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("nommez les colonnes avec --colonnes"), std::string::npos)
            << r.error;
    }
}

TEST(CsvReader, DevisesAndTheOrderOfDates) {
    // EUR and € are one currency, so mixing them in the column is no conflict.
    expectRead("Date;Libellé;Montant;Devise\n02/01/2024;A;-1,00;EUR\n03/01/2024;B;-2,00;€\n",
               {{2, 1, 2024, -100, "A", "", 0, 2}, {3, 1, 2024, -200, "B", "", 0, 3}});
    StatementResult r = readCsvStatement(
        "Date;Libellé;Montant;Devise\n02/01/2024;A;-1,00;EUR\n03/01/2024;B;-2,00;USD\n", "r.csv",
        {});
    EXPECT_EQ(r.error, "r.csv, ligne 3 : ligne en USD dans un relevé en EUR : une seule devise par "
                       "relevé");
    r = readCsvStatement("Date;Libellé;Montant;Devise\n02/01/2024;A;-1,00;FRF\n", "r.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.statements[0].currency, "FRF");
    // Here the € of the header sets the currency before any row is read, so even the first row is
    // in conflict.
    r = readCsvStatement("Date;Libellé;Débit (€);Devise\n02/01/2024;A;1,00;USD\n", "r.csv", {});
    EXPECT_EQ(r.error, "r.csv, ligne 2 : ligne en USD dans un relevé en EUR : une seule devise par "
                       "relevé");

    // Month first when a date can only be so, for the whole file; day first when both fit.
    expectRead("Date;Libellé;Montant\n01/25/2024;A;1\n02/03/2024;B;1\n",
               {{25, 1, 2024, 100, "A", "", 0, 2}, {3, 2, 2024, 100, "B", "", 0, 3}});
    // Alone, 02/03/2024 is 2 March. In the text above, the same date is 3 February, because
    // 01/25/2024 settled the order for the whole file.
    expectRead("Date;Libellé;Montant\n02/03/2024;A;1\n", {{2, 3, 2024, 100, "A", "", 0, 2}});
    r = readCsvStatement("Date;Libellé;Montant\n01/25/2024;A;1\n25/01/2024;B;1\n", "r.csv", {});
    EXPECT_EQ(r.error, "r.csv, ligne 2 : date illisible « 01/25/2024 »");
}

// A second table below the first, with its own header (a card's operations), is another
// account's; the rows between name it.
TEST(CsvReader, ATableBelowTheAccountsIsAnotherAccount) {
    StatementResult r = readCsvStatement("Compte n° 12345678;;\n"
                                         "Date;Libellé;Montant\n"
                                         "02/01/2024;A;-1,00\n"
                                         ";;\n"
                                         "Opérations de la carte 4970 **** 1234;;\n"
                                         "Date;Libellé;Montant\n"
                                         "03/01/2024;B;-2,00\n"
                                         "04/01/2024;C;-3,00\n",
                                         "r.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.statements.size(), 2u);
    EXPECT_EQ(r.statements[0].account, "12345678");
    EXPECT_EQ(r.statements[0].kind, AccountKind::bank);
    EXPECT_EQ(r.statements[0].lines.size(), 1u);
    EXPECT_EQ(r.statements[1].account, "4970****1234");
    EXPECT_EQ(r.statements[1].kind, AccountKind::card);
    EXPECT_EQ(r.statements[1].lines.size(), 2u);
    EXPECT_EQ(r.statements[1].lines[0].sourceLine, 7);
}

// Banks' own shapes, each read whole: the statement's account, currency (and the line that
// says it), period and closing balance, and every line's date, amount, name and memo.
TEST(CsvReader, ShapesOfBanks) {
    // `currencyLine` is 0 when `currency` is empty, and `closingDay` is 0 when `closing` holds
    // nothing. Both an empty `account` and an empty `currency` are expected values, compared like
    // the others.
    struct Want {
        const char* file;
        const char* account;
        const char* currency;
        int currencyLine;
        bool hasPeriod;                   // from 01/10/2026 to 31/10/2026
        std::optional<long long> closing; // on closingDay/10/2026
        int closingDay;
        std::vector<Line> lines;
    };
    const Want wants[] = {
        {"ubs.csv", // the numbered descriptions, not the product's, and the Monn. column
         "CH93 0024 0240 1234 5601 A",
         "CHF",
         2,
         false,
         731690,
         5,
         {{2, 10, 2026, -4580, "COOP-1234 GENEVE",
           "Paiement carte de débit No de transaction: 9930275TI1234567", 0, 2},
          {5, 10, 2026, 500000, "ACME SA", "Salaire octobre", 0, 3}}},
        {"sg.csv", // a first row of the account, the period and the balance
         "0001234567890",
         "EUR",
         4,
         true,
         236270,
         31,
         {{12, 10, 2026, -12000, "CHEQUE 0001234", "", 1234, 4},
          {5, 10, 2026, 250000, "VIR RECU 1234567890",
           "VIR RECU DE: ACME SA MOTIF: SALAIRE OCTOBRE", 0, 5},
          {2, 10, 2026, -4530, "CARTE X1234 01/10 CARREFOUR",
           "CARTE X1234 01/10 CARREFOUR MARKET PARIS 15", 0, 6}}},
        {"lbp.csv", // the account's row, the balance in euros and not the one in francs
         "0123456A020",
         "EUR",
         8,
         false,
         123456,
         2,
         {{1, 10, 2026, -1234, "CARTE X1234 30/09/26 CARREFOUR", "", 0, 9},
          {2, 10, 2026, 10000, "VIREMENT DE M DUPONT", "", 0, 10}}},
        {"revolut.csv", // pending and zero rows left out, the fee taken
         "",
         "EUR",
         2,
         false,
         52600,
         6,
         {{1, 10, 2026, -2350, "Carrefour", "", 0, 2},
          {3, 10, 2026, 10000, "Top-up by *1234", "", 0, 3},
          {6, 10, 2026, -5050, "Exchanged to USD", "", 0, 6}}},
        {"solde-deux-fois.csv", // the first Solde is the amount
         "",
         "",
         0,
         false,
         248001,
         5,
         {{2, 10, 2026, -1999, "PRLV SEPA FREE MOBILE", "", 0, 2},
          {5, 10, 2026, 150000, "VIR SEPA RECU ACME", "", 0, 3}}},
        {"sans-entete-libelles.csv", // date; label; label; detail; amount
         "",
         "",
         0,
         false,
         std::nullopt,
         0,
         {{2, 10, 2026, -4530, "CARTE 01/10", "CARREFOUR MARKET", 0, 1},
          {5, 10, 2026, 250000, "VIREMENT", "ACME SALAIRE", 0, 2},
          {6, 10, 2026, -1999, "PRLV SEPA", "FREE MOBILE", 0, 3},
          {7, 10, 2026, -200, "FRAIS", "", 0, 4}}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.file);
        StatementResult r = readCsvStatement(fixtureBytes(w.file), w.file, {});
        ASSERT_TRUE(r.ok) << r.error;
        expectSane(r, w.file);
        // A row left out on purpose, such as a pending one, is passed over silently. A warning
        // here would mean that the reader stumbled on part of a bank's usual file.
        EXPECT_TRUE(r.warnings.empty());
        ASSERT_EQ(r.statements.size(), 1u);
        const Statement& st = r.statements[0];
        EXPECT_EQ(st.account, w.account);
        EXPECT_EQ(st.currency, w.currency);
        EXPECT_EQ(st.currencyLine, w.currencyLine);
        EXPECT_EQ(st.hasPeriod, w.hasPeriod);
        if (w.hasPeriod) {
            EXPECT_TRUE(st.periodStart.day == 1 && st.periodStart.month == 10 &&
                        st.periodEnd.day == 31 && st.periodEnd.month == 10 &&
                        st.periodEnd.year == 2026);
        }
        // Whether there is a balance is compared first, and the optional is read only when it
        // holds a value.
        EXPECT_EQ(st.hasClosingBalance, w.closing.has_value());
        if (w.closing) {
            EXPECT_EQ(st.closingCents, *w.closing);
            EXPECT_TRUE(st.closingDate.day == w.closingDay && st.closingDate.month == 10)
                << st.closingDate.day << "/" << st.closingDate.month;
        }
        expectLines(st, w.lines);
    }
}

// A table whose every row is left out (pending, of no amount) is the account's, with no line.
TEST(CsvReader, RowsThatAreNoLinesLeaveTheAccountWithout) {
    // Both rows are dropped, the first for its amount of 0,00 and the second for its status "En
    // attente". The statement itself must remain with its account number. An amount of zero is not
    // a missing one: a row with debit and credit both empty is an error.
    StatementResult r = readCsvStatement("Compte n° 12345678;;\nDate;Libellé;Montant;Statut\n"
                                         "02/01/2024;A;0,00;\n03/01/2024;B;-5,00;En attente\n",
                                         "r.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "r.csv");
    ASSERT_EQ(r.statements.size(), 1u);
    EXPECT_EQ(r.statements[0].account, "12345678");
    EXPECT_TRUE(r.statements[0].lines.empty());
}

// A balance row that cannot be one is left aside with a warning; the lines are read.
TEST(CsvReader, ABalanceThatCannotBeOneIsLeftAside) {
    // A balance with too many decimals, one with no amount and one that is no number. Such a fault
    // in an operation's amount makes the whole read fail; in a balance it costs only the balance,
    // so each read stays ok with its one operation.
    struct Case {
        std::string csv;
        std::string warning;
    } cases[] = {
        {"Date;Libellé;Montant\n02/01/2024;A;-1,00\nSolde au 31/01/2024;;12,34567\n",
         "r.csv, ligne 3 : solde à plus de deux décimales « 12,34567 » : le relevé est lu sans "
         "solde"},
        {"Solde au 31/01/2024;;\nDate;Libellé;Montant\n02/01/2024;A;-1,00\n",
         "r.csv, ligne 1 : solde vide : le relevé est lu sans solde"},
        {"=\"00012345678\";01/01/2024;31/01/2024;1;31/01/2024;12,3x EUR\n"
         "Date;Libellé;Montant\n02/01/2024;A;-1,00\n",
         "r.csv, ligne 1 : solde illisible « 12,3x EUR » : le relevé est lu sans solde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        StatementResult r = readCsvStatement(c.csv, "r.csv", {});
        ASSERT_TRUE(r.ok) << r.error;
        expectSane(r, "r.csv");
        EXPECT_EQ(r.statements[0].lines.size(), 1u);
        EXPECT_FALSE(r.statements[0].hasClosingBalance);
        // The whole list is compared, so a second warning, or the same one given twice, fails the
        // test.
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning});
    }
}

TEST(CsvReader, UsersColumns) {
    SCOPED_TRACE("by number, on a file without a header");
    // Column numbers start at 1. The first row, "Compte 123", has none of the columns asked for
    // and is skipped. 500.00 in column 4, the debit, gives -50000, and 1500.00 in column 5 gives
    // 150000.
    expectRead("Compte 123\n"
               "02/01/2024,x,Loyer,500.00,\n"
               "03/01/2024,x,Paie,,1500.00\n",
               {{2, 1, 2024, -50000, "Loyer", "", 0, 2}, {3, 1, 2024, 150000, "Paie", "", 0, 3}},
               columns("date=1,libelle=3,debit=4,credit=5"));

    SCOPED_TRACE("by name, with names the reader does not know");
    // Names match whatever their case and the spaces around them, and a list may mix names and
    // numbers. The user's date column wins, so 05/01 is read and not the 02/01 of "Date opé". The
    // list leaves out the label, which is still found under "Intitulé".
    expectRead("Date compta;Date opé;Intitulé;Somme;Commentaire\n"
               "05/01/2024;02/01/2024;Loyer;-500,00;janvier\n",
               {{5, 1, 2024, -50000, "Loyer", "janvier", 0, 2}},
               columns("date=date COMPTA , montant=Somme,memo=5"));

    // A named column must stand in the header: the row "Date;Libellé;Montant" would do by itself,
    // but without "Somme" it is not accepted as one. The message quotes the first line so that the
    // user can see the real names.
    StatementResult r = readCsvStatement("Date;Libellé;Montant\n01/01/2024;A;1\n", "r.csv",
                                         columns("montant=Somme"));
    EXPECT_EQ(r.error, "r.csv : aucune ligne d'en-tête avec la colonne « Somme » ; première ligne "
                       ": « Date;Libellé;Montant » ; nommez les colonnes avec --colonnes, par "
                       "exemple --colonnes=date=1,libelle=2,montant=3");

    struct Case {
        const char* list;
        const char* error; // "" when the text reads
    };
    // An empty list is valid and overrides nothing. Keys are read whatever their case, with or
    // without the accent of "libellé". 0 and 257 stand just outside the range, and 99999999999999
    // does not fit a 32-bit integer, so it must be reported as out of range and not wrap round to
    // some valid column.
    const Case lists[] = {
        {"date=1,libelle=3,debit=4,credit=5", ""},
        {"", ""},
        {"Date=Date compta, MONTANT = Somme", ""},
        {"libellé=2,cheque=7", ""},
        {"date", "colonnes : « date » n'a pas la forme clé=colonne"},
        {"date=1,,montant=2", "colonnes : élément vide dans « date=1,,montant=2 »"},
        {"date=1,", "colonnes : élément vide dans « date=1, »"},
        {"jour=1", "colonnes : clé inconnue « jour » (date, libelle, memo, debit, credit, "
                   "montant, cheque ou devise)"},
        {"date=1,date=2", "colonnes : « date » est donnée deux fois"},
        {"date=", "colonnes : « date » sans colonne"},
        {"date=0", "colonnes : numéro de colonne hors limites « 0 » (de 1 à 256)"},
        {"date=257", "colonnes : numéro de colonne hors limites « 257 » (de 1 à 256)"},
        {"date=99999999999999", "colonnes : numéro de colonne hors limites « 99999999999999 » "
                                "(de 1 à 256)"},
        {"montant=3,debit=4", "colonnes : « montant » ou bien « debit » et « credit », pas les "
                              "deux"},
    };
    for (const Case& c : lists) {
        CsvColumns cols;
        std::string error;
        // `*c.error == 0` is true for an empty message, so the parser must return true exactly
        // where no error is expected. The next check also requires `error` to stay empty on
        // success.
        EXPECT_EQ(parseCsvColumns(c.list, cols, error), *c.error == 0) << c.list;
        EXPECT_EQ(error, c.error) << c.list;
    }
}

TEST(CsvReader, ErrorsNameTheFileAndTheLine) {
    struct Case {
        std::string csv;
        std::string error;
    };
    const std::string head = "Date;Libellé;Débit;Crédit\n";
    const Case cases[] = {
        {head + "02/01/2024;A;1,00;\n32/13/2024;B;2,00;\n",
         "r.csv, ligne 3 : date illisible « 32/13/2024 »"},
        {head + "02/01/2024;A;abc;\n", "r.csv, ligne 2 : montant illisible « abc »"},
        {head + "02/01/2024;A;;0,005\n",
         "r.csv, ligne 2 : montant à plus de deux décimales « 0,005 »"},
        {head + "02/01/2024;A;1.234;\n",
         "r.csv, ligne 2 : montant ambigu « 1.234 » (séparateur de milliers ou décimal ?)"},
        {head + "02/01/2024;A;;\n", "r.csv, ligne 2 : montant absent (ni débit ni crédit)"},
        {head + "02/01/2024;A;1,00;2,00\n", "r.csv, ligne 2 : débit et crédit tous deux remplis"},
        {head + "02/01/2024;A;1,00;\n;Frais;3,00;\n", "r.csv, ligne 3 : date absente"},
        {head + "\"02/01/2024\";\"A\nB\";1,00;\nlundi;C;2,00;\n",
         "r.csv, ligne 4 : date illisible « lundi »"},
        {"Date;Libellé;Montant\n02/01/2024;A;99999999999999\n",
         "r.csv, ligne 2 : montant démesuré « 99999999999999 »"},
        {"Date;Libellé;Montant\n02/01/2024;\"A;1\n03/01/2024;B;2\n",
         "r.csv, ligne 2 : guillemet non fermé jusqu'à la fin du fichier (fichier tronqué ?)"},
        {"Date;Libellé;Montant\n02/01/2024;A;1" + std::string(300, ';') + "\n",
         "r.csv, ligne 2 : plus de 256 colonnes"},
        {"Date;Libellé\n02/01/2024;A\n",
         "r.csv : aucune ligne d'en-tête reconnue dans les 40 premières lignes (il faut une "
         "colonne de date et une de montant, ou de débit et de crédit) ; première ligne : « "
         "Date;Libellé » ; nommez les colonnes avec --colonnes, par exemple "
         "--colonnes=date=1,libelle=2,montant=3"},
        {std::string(45, '\n') + "Date;Montant\n01/01/2024;1\n",
         "r.csv : aucune ligne d'en-tête reconnue dans les 40 premières lignes (il faut une "
         "colonne de date et une de montant, ou de débit et de crédit) ; première ligne : « "
         "Date;Montant » ; nommez les colonnes avec --colonnes, par exemple "
         "--colonnes=date=1,libelle=2,montant=3"},
        {std::string(maxStatementBytes + 1, ' '), "r.csv : fichier trop gros (plus de 16 Mo)"},
    };
    for (const Case& c : cases) {
        StatementResult r = readCsvStatement(c.csv, "r.csv", {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        expectSane(r, "r.csv");
    }
}

TEST(CsvReader, ChoosesTheSeparatorOfTheHeader) {
    // A ';' file whose labels hold commas, and a ',' file whose labels hold semicolons.
    expectRead("Date;Libellé;Montant\n01/01/2024;a,b;1,50\n", {{1, 1, 2024, 150, "a,b", "", 0, 2}});
    // The amount is quoted because its decimal comma would otherwise split it into two cells.
    expectRead("Date,Libellé,Montant\n01/01/2024,\"a;b\",\"1,50\"\n",
               {{1, 1, 2024, 150, "a;b", "", 0, 2}});
    // \xE9 and \xEA are é and ê in Latin-1 and are not valid UTF-8 here. The header must still be
    // recognised and the label come out in UTF-8. The amount also stands before the label, which
    // is fine once a header names them.
    expectRead("Date\tMontant\tLibell\xE9\n01/01/2024\t-2\tPr\xEAt\n",
               {{1, 1, 2024, -200, "Prêt", "", 0, 2}});
}

} // namespace

// The bank's own category: its name after its parent's, as Boursorama exports them.
TEST(CsvReader, TheBanksCategoryOfEachLine) {
    // `category` is written parent:name. When both are the same, as with Divers, it is written
    // once; when the name is empty the parent stands alone; without a category column it is empty.
    // As the colon separates the two, "Énergie : gaz" becomes "Énergie - gaz". The parent's column
    // may come before or after the name's.
    struct Case {
        const char* csv;
        const char* category;
    } cases[] = {
        {"dateOp;label;category;categoryParent;amount\n"
         "2024-01-10;PRLV EDF;Electricité;Logement;-78,00\n",
         "Logement:Electricité"},
        {"Date;Libellé;Catégorie;Catégorie parente;Montant\n"
         "10/01/2024;PRLV EDF;Divers;Divers;-78,00\n",
         "Divers"},
        {"Date;Libellé;Catégorie;Montant\n10/01/2024;PRLV EDF;Énergie : gaz;-78,00\n",
         "Énergie - gaz"}, // a colon inside a name is no parent
        {"Date;Libellé;Catégorie parente;Catégorie;Montant\n10/01/2024;X;Loisirs;;-1\n", "Loisirs"},
        {"Date;Libellé;Montant\n10/01/2024;PRLV EDF;-78,00\n", ""},
    };
    for (const Case& c : cases) {
        StatementResult r = readCsvStatement(c.csv, "r.csv", {});
        ASSERT_TRUE(r.ok) << r.error;
        // Asserted so that lines[0] exists when its category is read on the next line.
        ASSERT_EQ(r.statements[0].lines.size(), 1u);
        EXPECT_EQ(r.statements[0].lines[0].category, c.category) << c.csv;
    }
}
