// Calendar arithmetic, the re-sort of one operation, the window clamp, typed amounts.
#include "fixture.h"

#include <cmath>

// Tests tables of literal cases against the account code, which works on the globals account and
// view: a test fills them, calls one function, then reads back the order, the selection or the
// window top. Because that state is shared, each case rebuilds or resets it first, so cases do not
// depend on their order. Day numbers come first because the re-sort orders operations by them. The
// amount tests need no globals, only a text and a double to be filled.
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
            // Day 28 exists in every month, so all twelve months are valid dates; the step of 7
            // years meets both leap years (1980, 2008) and common ones (1987).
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
    // Writes the day straight into the record, which may leave the list out of order until
    // resortSelected runs. The selection must be set first, since that is the operation moved.
    void redate(int index, int day) {
        view.selected = index;
        account.operations[index].day = static_cast<std::uint8_t>(day);
        resortSelected();
    }
};

// The moved operation stops at the first place that fits its new day. B changed to 9/3 passes C
// and halts before D, giving ACBD with the selection following to 2; C changed to 2/3 passes B and
// halts after A.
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
        // Reopens the account, so that each case starts from ABCD and not from the previous
        // result.
        SetUp();
        redate(c.index, c.day);
        EXPECT_EQ(order(), c.order) << c.index << " to " << c.day;
        EXPECT_EQ(view.selected, c.selected);
    }
}

// The re-sort tells most operations by their year; a damaged record's day and month bytes can
// carry its day number into the next year, and then its day number decides.
TEST_F(ResortTest, DamagedDatesByTheirDayNumbers) {
    struct Date {
        int day, month, year;
    };
    struct Case {
        const char* what;
        std::vector<Date> dates; // A, B, C ...
        int selected;
        const char* order;
    } cases[] = {
        {"a day byte of 255 in December of the year before is later",
         {{1, 1, 2011}, {255, 13, 2010}, {1, 6, 2011}},
         0,
         "ABC"},
        {"the first day of the next year is earlier than day 255 of month 13",
         {{0, 0, 2012}, {255, 13, 2011}},
         1,
         "AB"},
        {"eleven years later, past every one",
         {{1, 1, 2012}, {1, 1, 2005}, {31, 12, 2010}, {1, 1, 2011}, {1, 1, 2013}},
         0,
         "BCDAE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Operation> ops;
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            // Value initialization zeroes the rest of the label, leaving a one-letter name.
            // Setting the fields directly lets 255 and 13 reach the record unchanged.
            Operation op{};
            op.day = static_cast<std::uint8_t>(c.dates[i].day);
            op.month = static_cast<std::uint8_t>(c.dates[i].month);
            op.year = static_cast<std::int16_t>(c.dates[i].year);
            op.label[0] = static_cast<char>('A' + i);
            ops.push_back(op);
        }
        openOperations(ops);
        view.selected = c.selected;
        resortSelected();
        EXPECT_EQ(order(), c.order);
    }
}

// A moved to 5/3 still belongs before B, so its index stays 0 and the screen bytes must stay
// identical.
TEST_F(ResortTest, NoMoveRedrawsNothing) {
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    redate(0, 5);
    EXPECT_EQ(std::memcmp(before, videoMemory, sizeof before), 0);
}

// A selection outside the window becomes its top (50), but the top is capped at 21 below the
// count: 95 gives 100 - 21 = 79. displayFrom is the lower bound and wins over that cap, hence 90
// in the last case and 0 with only 10 operations.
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

TEST(TypedAmount, AcceptedForms) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1523,47", 1523.47},
        {"1523.47", 1523.47},
        {"-45,2", -45.2},
        {"1 523,47", 1523.47},
        {"-1 523 456", -1523456.0},
        {"12 345.6", 12345.6},
        {"  12 ", 12.0},
        {"+5", 5.0},
        {"0", 0.0},
        {",5", 0.5},
        {"-.5", -0.5},
        {"12,", 12.0},
        {"007", 7.0},
        {"0.30000000000000004", 0.1 + 0.2}, // read to the nearest double
        {"", 0.0},                          // an emptied field
        {"   ", 0.0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a result of 0.0 proves that the function wrote it.
        double v = -1.0;
        EXPECT_TRUE(readTypedAmount(c.text, v)) << '"' << c.text << '"';
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
    double zero = 1.0;
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart. The assertion must stop
    // the test on failure, as the initial 1.0 would pass the sign check.
    ASSERT_TRUE(readTypedAmount("-0,00", zero));
    EXPECT_FALSE(std::signbit(zero)) << "zero has no sign";
}

// Spaces inside a number may only separate full groups of three digits before the decimal mark,
// one at a time, after a first group of at most three. A sign must touch what follows, and at
// least one digit is needed.
TEST(TypedAmount, WhatIsNotAnAmount) {
    const char* const texts[] = {
        "12a",
        "1,2,3",
        "--5",
        "+-5",
        "- 5",
        "5-",
        "1.234,5",
        "1 2 3,4 5",
        "1234 567",
        "1 23",
        "1  523",
        "12 ,5",
        "1,5 0",
        "1e5",
        "1E5",
        "nan",
        "inf",
        "-inf",
        "0x1A",
        "-",
        ",",
        ".",
        "-,",
        "5 F",
        "EUR 5",
        "12\t",
        // more digits than a number of the editor: not read rather than cut
        "1111111111111111111111111111111111111111111111111111111111111111",
    };
    for (const char* t : texts) {
        double v = 42.0;
        EXPECT_FALSE(readTypedAmount(t, v)) << '"' << t << '"';
        // A refused text must leave the caller's value as it was.
        EXPECT_EQ(v, 42.0) << "untouched";
    }
}
