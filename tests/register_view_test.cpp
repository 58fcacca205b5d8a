// The main screen's rules: the euros and back, a debit converted, the months' ends, a full
// window. The screen itself, its colors and its modes are screen cases (tests/screens/register*).
#include "fixture.h"

// Opens an account with pointed, marked, debit and zero operations, then compares drawn cells with
// known texts and colours. Tests that need another account call resetGlobalState first, to drop
// the one SetUp opened.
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

TEST_F(RegisterView, EurosTwiceGivesEveryCellBack) {
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    press({keys::AltE, keys::AltE});
    EXPECT_EQ(std::memcmp(before, videoMemory, sizeof before), 0);
    EXPECT_FALSE(account.dirty);
}

TEST_F(RegisterView, DebitOfHundredFrancsInEuros) {
    resetGlobalState();
    // Set before the account opens, so the first drawing is already in euros: 100 / 6.55957 =
    // 15.2449, shown as 15.24.
    view.currency = 1;
    openAccount({{"01/01/2001", "X", -100.0}});
    EXPECT_EQ(text(3, 46, 56), "     15.24 ");
    EXPECT_EQ(text(1, 14, 23), "-15.24    ");
}

TEST_F(RegisterView, MonthsAreComparedWithoutTheYear) {
    resetGlobalState();
    // A and B differ in year but share January, so no rule falls between them; C starts February
    // and gets one.
    openAccount({{"15/01/1998", "A", 1.0}, {"03/01/1999", "B", 2.0}, {"03/02/1999", "C", 3.0}});
    EXPECT_EQ(text(3, 13, 13), "╪");
    EXPECT_EQ(text(4, 13, 13), "│");
    EXPECT_EQ(colors(72, 3), "3/0") << "not a month end";
    EXPECT_EQ(text(5, 13, 13), "╪");
    EXPECT_EQ(text(5, 69, 69), "╪");
}

TEST_F(RegisterView, TwentyOneOperationsFillTheWindow) {
    resetGlobalState();
    // Operations take rows 3 to 23 and the entry line row 24, so nothing scrolls.
    openNumbered(21);
    EXPECT_EQ(view.windowTop, 0);
    EXPECT_EQ(text(23, 1, 12), " 21/01/2001 ");
    EXPECT_EQ(cursor(), std::make_pair(1, 24));
}
