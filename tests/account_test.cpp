// Calendar arithmetic, the re-sort of one operation, and the window clamp.
#include "fixture.h"

TEST(DayNumber, KnownDates) {
    struct Case {
        int d, m, y, expected;
    } cases[] = {
        {1, 1, 1901, 1},      {1, 3, 1904, 1156},   {31, 12, 1999, 36159},
        {1, 1, 2000, 36160},  {29, 2, 2000, 36219}, {1, 3, 2000, 36220},
        {28, 2, 2001, 36584}, {1, 3, 2001, 36585},  {31, 12, 2099, 72684},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateDayNumber(c.d, c.m, c.y), c.expected) << c.d << "/" << c.m << "/" << c.y;
}

TEST(DayNumber, OperationAndDateAgree) {
    resetGlobalState();
    for (int y = 1980; y <= 2099; y += 7)
        for (int m = 1; m <= 12; ++m) {
            account.operations[0] = Operation{
                0, 28, static_cast<std::uint8_t>(m), 0, static_cast<std::int16_t>(y), 0, {}, 0.0};
            EXPECT_EQ(operationDayNumber(0), dateDayNumber(28, m, y));
        }
}

class ResortTest : public RegisterTest {
  protected:
    // A 2/3, B 5/3, C 5/3, D 9/3 of 2001.
    void SetUp() override {
        RegisterTest::SetUp();
        openAccount(
            {{"02/03/2001", "A"}, {"05/03/2001", "B"}, {"05/03/2001", "C"}, {"09/03/2001", "D"}});
    }
    std::string order() {
        std::string s;
        for (int i = 0; i < account.count; ++i)
            s += label(i);
        return s;
    }
    void redate(int index, int day) {
        view.selected = index;
        account.operations[index].day = static_cast<std::uint8_t>(day);
        resortSelected();
    }
};

TEST_F(ResortTest, MovesOnlyTheSelectedOperation) {
    struct Case {
        int index, day;
        const char* order;
        int selected;
    } cases[] = {
        {1, 9, "ACBD", 2},                    // later: first of its new day
        {2, 2, "ACBD", 1},                    // earlier: last of its new day
        {3, 4, "ADBC", 1}, {0, 5, "ABCD", 0}, // already at an end of 5/3: nothing moves
        {3, 5, "ABCD", 3},
    };
    for (const Case& c : cases) {
        SetUp();
        redate(c.index, c.day);
        EXPECT_EQ(order(), c.order) << c.index << " to " << c.day;
        EXPECT_EQ(view.selected, c.selected);
    }
}

TEST_F(ResortTest, NoMoveRedrawsNothing) {
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    redate(0, 5);
    EXPECT_EQ(std::memcmp(before, videoMemory, sizeof before), 0);
}

TEST(ClampWindow, Cases) {
    struct Case {
        int count, displayFrom, windowTop, selected, expected;
    } cases[] = {
        {10, 0, 5, 5, 0},
        {100, 0, 0, 50, 50},
        {100, 0, 0, 95, 79},
        {100, 90, 0, 95, 90},
    };
    for (const Case& c : cases) {
        resetGlobalState();
        account.count = c.count;
        account.displayFrom = c.displayFrom;
        view.windowTop = c.windowTop;
        view.selected = c.selected;
        clampWindow();
        EXPECT_EQ(view.windowTop, c.expected);
    }
}
