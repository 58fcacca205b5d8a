// The main screen: balance line, headers, register rows, colors, status line.
#include "fixture.h"

class RegisterView : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        openAccount({
            {"02/03/2001", "Salaire", 12000.0, true},
            {"05/03/2001", "Loyer", -3500.0, true, true},
            {"05/03/2001", "Cheque 12", -249.9},
            {"02/04/2001", "Zero", 0.0},
        });
    }
};

TEST_F(RegisterView, WholeScreenText) {
    const char* expected[] = {
        " Solde réel: 8250.10     Solde talvor: 8500.00      2 non pointé(s): -249.90    ",
        "    Date    │ P │          Libellé          │   Debit   │   Crédit  │  Solde R  ",
        " 02/03/2001 ╪ x │ Salaire                   │           │  12000.00 ╪  12000.00 ",
        " 05/03/2001 │ x │ Loyer                     │   3500.00 │           │   8500.00 ",
        " 05/03/2001 │   │ Cheque 12                 │    249.90 │           │   8250.10 ",
        " 02/04/2001 ╪   │ Zero                      │           │           ╪   8250.10 ",
        "            │   │                           │           │           │           ",
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(text(1 + i), expected[i]) << "row " << 1 + i;
    for (int row = 10; row <= 24; ++row)
        EXPECT_EQ(text(row), expected[6]) << "row " << row;
    EXPECT_EQ(text(25), " F1 Aide  Alt+X Quitter      1 mark = -3500.00    -----"
                        " / 4     "
                        "  M: -   FRANCS ");
    EXPECT_EQ(cursor(), std::make_pair(1, 7)) << "the cursor on the entry line's date";
}

TEST_F(RegisterView, LineColors) {
    EXPECT_EQ(colors(1, 1), "7/1");
    EXPECT_EQ(colors(14, 1), "2/1");
    EXPECT_EQ(colors(40, 1), "2/1");
    EXPECT_EQ(colors(53, 1), "3/1");
    EXPECT_EQ(colors(54, 1), "7/1");
    EXPECT_EQ(colors(70, 1), "2/1");
    EXPECT_EQ(colors(1, 2), "1/3");
    struct Case {
        int column;
        const char* colors;
    } status[] = {{2, "4/7"},  {5, "0/7"},  {11, "4/7"}, {17, "0/7"}, {30, "1/7"},
                  {32, "0/7"}, {39, "1/7"}, {51, "1/7"}, {57, "0/7"}, {59, "1/7"},
                  {64, "1/7"}, {67, "0/7"}, {70, "1/7"}, {74, "1/7"}, {80, "0/7"}};
    for (const Case& c : status)
        EXPECT_EQ(colors(c.column, 25), c.colors) << "column " << c.column;
}

TEST_F(RegisterView, RowColors) {
    // Plain rows: grey on black, a marked one yellow; separators grey on black.
    EXPECT_EQ(colors(2, 3), "7/0");
    EXPECT_EQ(colors(2, 4), "14/0");
    EXPECT_EQ(colors(13, 4), "7/0");
    // Balances: white at the end of a month and of the register, cyan inside a month.
    EXPECT_EQ(colors(72, 3), "3/0");
    EXPECT_EQ(colors(72, 4), "3/0");
    EXPECT_EQ(colors(72, 5), "15/0");
    EXPECT_EQ(colors(72, 6), "15/0");
    // The selection bar on the entry line: red, the date field magenta.
    EXPECT_EQ(colors(1, 7), "15/5");
    EXPECT_EQ(colors(20, 7), "7/4");
    EXPECT_EQ(colors(72, 7), "15/4");
    EXPECT_EQ(colors(13, 7), "7/0");
}

TEST_F(RegisterView, SelectionBarOnAMarkedOperation) {
    press({keys::Up, keys::Up, keys::Up, keys::Right});
    ASSERT_EQ(view.selected, 1);
    EXPECT_EQ(colors(2, 4), "14/4");
    EXPECT_EQ(colors(20, 4), "14/5");
    EXPECT_EQ(colors(72, 4), "11/4") << "light cyan inside a month on the bar";
    EXPECT_EQ(colors(2, 7), "7/0") << "the entry line is plain again";
    EXPECT_EQ(cursor(), std::make_pair(18, 4));
}

TEST_F(RegisterView, BankModeColorsAndBalances) {
    press({keys::AltB});
    EXPECT_EQ(text(2, 69, 80), "│ Solde TLV ");
    EXPECT_EQ(text(5, 70, 80), "   8500.00 ") << "not pointed: the bank balance stays";
    EXPECT_EQ(colors(72, 3), "2/0");
    press({keys::Up, keys::Up});
    EXPECT_EQ(colors(72, 5), "15/4");
    EXPECT_EQ(colors(72, 4), "2/0");
    press({keys::Up});
    EXPECT_EQ(colors(72, 4), "10/4");
    EXPECT_FALSE(account.dirty);
}

TEST_F(RegisterView, EurosAndBack) {
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    press({keys::AltE});
    EXPECT_EQ(text(25, 74, 79), " EUROS");
    EXPECT_EQ(text(4, 46, 56), "    533.57 ");
    EXPECT_EQ(text(1, 14, 23), "1257.72   ");
    EXPECT_FALSE(account.dirty);
    press({keys::AltE});
    EXPECT_EQ(std::memcmp(before, videoMemory, sizeof before), 0) << "twice restores every cell";
}

TEST_F(RegisterView, DebitOfHundredFrancsInEuros) {
    resetGlobalState();
    view.currency = 1;
    openAccount({{"01/01/2001", "X", -100.0}});
    EXPECT_EQ(text(3, 46, 56), "     15.24 ");
    EXPECT_EQ(text(1, 14, 23), "-15.24    ");
}

TEST_F(RegisterView, MonthsAreComparedWithoutTheYear) {
    resetGlobalState();
    openAccount({{"15/01/1998", "A", 1.0}, {"03/01/1999", "B", 2.0}, {"03/02/1999", "C", 3.0}});
    EXPECT_EQ(text(3, 13, 13), "╪");
    EXPECT_EQ(text(4, 13, 13), "│");
    EXPECT_EQ(colors(72, 3), "3/0") << "not a month end";
    EXPECT_EQ(text(5, 13, 13), "╪");
    EXPECT_EQ(text(5, 69, 69), "╪");
}

TEST_F(RegisterView, TwentyOneOperationsFillTheWindow) {
    resetGlobalState();
    openNumbered(21);
    EXPECT_EQ(view.windowTop, 0);
    EXPECT_EQ(text(23, 1, 12), " 21/01/2001 ");
    EXPECT_EQ(cursor(), std::make_pair(1, 24));
}

TEST_F(RegisterView, AccentFoldingOfTheFrame) {
    resetGlobalState();
    accentFolding = true;
    openAccount({{"01/01/2001", "Crème", 1.0}});
    EXPECT_EQ(text(2),
              "    Date    | P |          Libelle          |   Debit   |   Credit  |  Solde R  ");
    EXPECT_EQ(text(3, 13, 13), "=");
    EXPECT_EQ(text(3, 19, 23), "Creme");
    EXPECT_STREQ(account.operations[0].label, "Cr\x8Ame");
}
