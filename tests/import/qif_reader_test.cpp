// The QIF reader on small files: what it reads, what it skips, and its errors.
#include "statement_test_support.h"

namespace {

// Hands QIF texts to readQifStatement and compares the StatementResult that comes back: amounts in
// cents, dates, names and source lines when the text is read, the exact French message when it is
// refused. The second argument is the name those messages start with. Source lines count from 1
// over the whole text, headers and blank lines included, so a line added to a test text shifts the
// numbers expected after it. The tests share no state.
TEST(QifReader, ReadsRecordsAndSkipsWhatIsNotATransaction) {
    const std::string qif = "!Option:AutoSwitch\n"
                            "!Account\n"
                            "NCompte joint\n"
                            "TBank\n"
                            "^\n"
                            "!Type:CCard\n"
                            "\n"
                            "D03/02'24\n"
                            "U-1.234,56\n"
                            "PMagasin\n"
                            "NTXFR\n"
                            "LCourses\n"
                            "SCourses:Alimentation\n"
                            "$-1234.56\n"
                            "XUnknown\n"
                            "^\n"
                            "D04/02/2024\r\n"
                            "T-5.00\r\n"
                            "U-9.00\r\n"
                            "N000042\r\n"
                            "P  Boulangerie  \r\n"
                            "M\xE9picerie\x1B\r\n"
                            "^\r\n"
                            "^\n";
    StatementResult r = readQifStatement(qif, "carte.qif");
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "carte.qif");
    // Three ^ follow the CCard header but two lines are expected: the last ^ closes a record with
    // no fields, which is dropped without an error.
    ASSERT_EQ(r.statements[0].lines.size(), 2u);
    const StatementLine& a = r.statements[0].lines[0];
    EXPECT_TRUE(a.date.day == 3 && a.date.month == 2 && a.date.year == 2024);
    // This record has no T line, so the amount comes from U: in -1.234,56 the point groups
    // thousands and the comma starts the decimals, hence -123456 cents. The $ amount of the split
    // is not added to it.
    EXPECT_EQ(a.cents, -123456);
    EXPECT_EQ(a.name, "Magasin");
    // The N field may hold something other than a cheque number: TXFR gives 0 here, while 000042
    // in the next record gives 42.
    EXPECT_EQ(lineCheque(a), 0);
    EXPECT_EQ(a.sourceLine, 8);
    const StatementLine& b = r.statements[0].lines[1];
    EXPECT_EQ(b.cents, -500); // T wins over U
    EXPECT_EQ(lineCheque(b), 42);
    EXPECT_EQ(b.name, "Boulangerie");
    EXPECT_EQ(b.memo, "épicerie"); // not UTF-8 as a whole: Windows-1252
    EXPECT_EQ(b.sourceLine, 17);
    EXPECT_EQ(r.statements[0].currency, "");
    EXPECT_FALSE(r.statements[0].hasClosingBalance);
}

TEST(QifReader, UnixAndOldMacLineEndings) {
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        // The last ^ has no line ending, so the reader must also close a record at the very end of
        // the text.
        std::string qif = std::string("!Type:Bank") + eol + "D01/01/2024" + eol + "T1,00" + eol +
                          "PCaf\xC3\xA9" + eol + "^" + eol + "D02/01/2024" + eol + "T2" + eol + "^";
        StatementResult r = readQifStatement(qif, "r.qif");
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.statements[0].lines.size(), 2u);
        EXPECT_EQ(r.statements[0].lines[0].name, "Café");
        EXPECT_EQ(r.statements[0].lines[1].sourceLine, 6);
    }
}

TEST(QifReader, ErrorsNameTheFileAndTheLine) {
    struct Case {
        std::string qif;
        std::string error;
    };
    const Case cases[] = {
        {"!Type:Bank\nD32/13/2024\nT-1,00\n^\n", "r.qif, ligne 2 : date illisible « 32/13/2024 »"},
        {"!Type:Bank\nD01/01/2024\nT-1,00\n^\nD02/01/2024\nT12,345\n^\n",
         "r.qif, ligne 6 : montant ambigu « 12,345 » (séparateur de milliers ou décimal ?)"},
        {"!Type:Bank\nD01/01/2024\nT-0,015\n^\n",
         "r.qif, ligne 3 : montant à plus de deux décimales « -0,015 »"},
        {"!Type:Bank\nD01/01/2024\nTdix\n^\n", "r.qif, ligne 3 : montant illisible « dix »"},
        {"!Type:Bank\n\nPSans date\nT-1,00\n^\n", "r.qif, ligne 3 : opération sans date (ligne D)"},
        {"!Type:Bank\nD01/01/2024\nPSans montant\n^\n",
         "r.qif, ligne 2 : opération sans montant (ligne T)"},
        {"!Type:Bank\nD01/01/2024\nT-1,00\n^\nD02/01/2024\nT-2,00\n",
         "r.qif, ligne 5 : fichier tronqué : opération sans « ^ » final (fin du fichier)"},
        {"!Type:Invst\nD01/01/2024\n^\n",
         "r.qif, ligne 1 : section « !Type:Invst » non prise en charge (seules !Type:Bank et "
         "!Type:CCard sont lues)"},
        {"!Type:Cat\nNAlimentation\n^\n!Type:Oth A\nD01/01/2024\nT1\n^\n",
         "r.qif, ligne 4 : section « !Type:Oth A » non prise en charge (seules !Type:Bank et "
         "!Type:CCard sont lues)"},
        {"!Type:Cat\nNAlimentation\nDCourses\n^\n",
         "r.qif : aucune section !Type:Bank ou !Type:CCard"},
        {"!Type:Bank\n!Frobnicate\n", "r.qif, ligne 2 : en-tête QIF inconnu « !Frobnicate »"},
        {"D01/01/2024\nT1\n^\n", "r.qif : aucune section !Type:Bank ou !Type:CCard"},
        {"", "r.qif : aucune section !Type:Bank ou !Type:CCard"},
        {std::string(maxStatementBytes + 1, '\n'), "r.qif : fichier trop gros (plus de 16 Mo)"},
    };
    for (const Case& c : cases) {
        StatementResult r = readQifStatement(c.qif, "r.qif");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        expectSane(r, "r.qif");
    }
}

// Each account of the file, named by its !Account block, and each kind of section, is a
// statement of its own.
TEST(QifReader, SeveralAccounts) {
    StatementResult r = readQifStatement("!Account\nNCourant\n^\n!Type:Bank\nD01/01/2024\nT1\n^\n"
                                         "!Type:CCard\nD02/01/2024\nT-2\n^\n"
                                         "!Account\nNLivret A\n^\n!Type:Bank\nD03/01/2024\nT3\n^\n"
                                         "!Account\nNCourant\n^\n!Type:Bank\nD04/01/2024\nT4\n^\n",
                                         "r.qif");
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "r.qif");
    // Account name and kind together tell statements apart, in the order first met. The CCard
    // section has no !Account of its own and stays with Courant; the last Bank section comes back
    // to Courant and adds its line to the first statement, so four sections make three statements.
    ASSERT_EQ(r.statements.size(), 3u);
    const struct {
        const char* name;
        AccountKind kind;
        std::size_t lines;
    } want[] = {{"Courant", AccountKind::bank, 2},
                {"Courant", AccountKind::card, 1},
                {"Livret A", AccountKind::bank, 1}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.statements[k].account, want[k].name);
        EXPECT_EQ(r.statements[k].kind, want[k].kind);
        EXPECT_EQ(r.statements[k].lines.size(), want[k].lines);
    }
}

// What money programs write around the bank's sections: lists of categories and classes (whose
// D lines are descriptions, not dates), a list of accounts under AutoSwitch, and amounts with a
// group separator first.
TEST(QifReader, ListsAroundTheBankSectionsAreSkipped) {
    StatementResult r = readQifStatement(fixtureBytes("listes.qif"), "listes.qif");
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "listes.qif");
    ASSERT_EQ(r.statements.size(), 1u);
    EXPECT_EQ(r.statements[0].account, "Compte courant");
    ASSERT_EQ(r.statements[0].lines.size(), 2u);
    EXPECT_EQ(r.statements[0].lines[0].cents, -130000);
    EXPECT_EQ(r.statements[0].lines[0].sourceLine, 28);
    // The comma of ,300.00 is a group separator with nothing before it and the point starts the
    // decimals, so the amount is 30000 cents.
    EXPECT_EQ(r.statements[0].lines[1].cents, 30000) << "T,300.00";
    EXPECT_EQ(r.statements[0].lines[1].name, "REMBOURSEMENT ACME");

    // A section after a list of accounts is of the list's only one, else of none.
    struct Case {
        const char* qif;
        const char* account;
    } cases[] = {
        {"!Option:AutoSwitch\n!Account\nNA\nTBank\n^\n!Clear:AutoSwitch\n!Type:Bank\n"
         "D01/01/2024\nT1\n^\n",
         "A"},
        {"!Option:AutoSwitch\n!Account\nNA\nTBank\n^\nNB\nTBank\n^\n!Clear:AutoSwitch\n"
         "!Type:Bank\nD01/01/2024\nT1\n^\n",
         ""},
        {"!Account\nNA\nTBank\n^\n!Type:Bank\nD01/01/2024\nT1\n^\n", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qif);
        r = readQifStatement(c.qif, "r.qif");
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.statements.size(), 1u);
        EXPECT_EQ(r.statements[0].account, c.account);
    }
}

// A file exported the American way: month first, as soon as one date can only be so.
TEST(QifReader, MonthFirstDates) {
    // The 25 of 1/25'24 cannot be a month, so the whole text is read month first, even 01/02/2024,
    // which comes earlier and fits both ways: it becomes 2 January. The order therefore cannot be
    // settled on the first date alone.
    StatementResult r = readQifStatement(
        "!Type:Bank\nD01/02/2024\nT1\n^\nD1/25'24\nT1\n^\nD12/31/2023\nT1\n^\n", "r.qif");
    ASSERT_TRUE(r.ok) << r.error;
    const Statement& st = r.statements[0];
    ASSERT_EQ(st.lines.size(), 3u);
    EXPECT_TRUE(st.lines[0].date.day == 2 && st.lines[0].date.month == 1);
    EXPECT_TRUE(st.lines[1].date.day == 25 && st.lines[1].date.month == 1);
    EXPECT_TRUE(st.lines[2].date.day == 31 && st.lines[2].date.month == 12);
    r = readQifStatement("!Type:Bank\nD01/02/2024\nT1\n^\n", "r.qif");
    EXPECT_TRUE(r.statements[0].lines[0].date.day == 1 && r.statements[0].lines[0].date.month == 2)
        << "day first when both fit";
}

TEST(QifReader, ALineOfEveryDateFormAndSeparator) {
    const std::string qif = "!Type:Bank\nD02/01/2024\nT1\n^\nD03/01/24\nT1\n^\nD04/01'24\nT1\n^\n"
                            "D05-01-2024\nT1\n^\nD06.01.24\nT1\n^\nD07-01'24\nT1\n^\n";
    StatementResult r = readQifStatement(qif, "r.qif");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.statements[0].lines.size(), 6u);
    // The days run from 2 to 7, all in January, so a month-first reading would give day 1
    // throughout: i + 2 checks the day-first order as well as the separators. The years 24 and '24
    // must both come out as 2024.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r.statements[0].lines[i].date.day, static_cast<int>(i) + 2);
        EXPECT_EQ(r.statements[0].lines[i].date.year, 2024);
    }
}

} // namespace
