// Money in its cells: what printf's "%10.2f" shows when it fits, rounded to the unit when not,
// the overflow sign when even that does not fit, and no "-0.00".
#include "fixture.h"

#include "screen/money.h"

#include <random>

namespace {

std::string cell(double v, int width = 10, bool left = false) {
    char out[24];
    moneyCell(v, width, left, out);
    return out;
}

TEST(MoneyCell, WhatFitsIsWhatPrintfShows) {
    // Random amounts and balances of every size, and the ties that printf rounds to even.
    std::mt19937_64 rng(20241223);
    std::uniform_real_distribution<double> magnitude(-7.0, 7.3);
    std::vector<double> values = {0.125,  0.375, 2.675,      1.005,       1234.565,        0.5,
                                  1.5,    2.5,   9999999.99, -9999999.99, 100.0 / 6.55957, 1e-9,
                                  655.957};
    for (int i = 0; i < 200000; ++i) {
        double v = std::pow(10.0, magnitude(rng)) * (rng() % 2 ? 1 : -1);
        if (i % 3 == 0) v = std::round(v * 100.0) / 100.0 * 6.55957 / 6.55957; // cents in euros
        values.push_back(v);
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%10.2f", v);
        if (std::strlen(expected) > 10 || std::strstr(expected, "-0.00")) continue;
        ASSERT_EQ(cell(v), expected) << v;
        std::snprintf(expected, sizeof expected, "%-10.2f", v);
        ASSERT_EQ(cell(v, 10, true), expected) << v;
    }
}

TEST(MoneyCell, WiderThanTheCell) {
    struct Case {
        double value;
        const char* right;
        const char* left;
    } cases[] = {
        {-19999999.98, " -20000000", "-20000000 "}, // rounded to the franc
        {12345678.91, "  12345679", "12345679  "},
        {-1234567890.4, "##########", "##########"}, // not even without its cents
        {99999999.5, " 100000000", "100000000 "}, // ties to even: 99999999.5 exactly -> 100000000
        {-0.004, "      0.00", "0.00      "},     // no negative zero
        {-0.0, "      0.00", "0.00      "},
        {0.30 - 0.10 - 0.20, "      0.00", "0.00      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cell(c.value), c.right);
        EXPECT_EQ(cell(c.value, 10, true), c.left);
    }
}

// On paper, the French way: units in groups of three between narrow no-break spaces, a comma
// before the cents, the screen's rounding and its signs.
TEST(MoneyOnPaper, GroupsOfThreeAndAComma) {
    const std::string n = "\u202F";
    struct Case {
        double value;
        std::string paper;
    } cases[] = {
        {0.0, "0,00"},
        {-0.004, "0,00"},
        {5.5, "5,50"},
        {-45.5, "-45,50"},
        {999.99, "999,99"},
        {1000.0, "1" + n + "000,00"},
        {-1234.565, "-1" + n + "234,57"}, // printf's rounding of the exact value
        {123456.5, "123" + n + "456,50"},
        {-1234567.89, "-1" + n + "234" + n + "567,89"},
        {98765432101.25, "98" + n + "765" + n + "432" + n + "101,25"},
        {1e17, "100" + n + "000" + n + "000" + n + "000" + n + "000" + n + "000"}, // no cents
        {1e30, "####################"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        char out[paperMoneyBytes];
        moneyOnPaper(c.value, out);
        EXPECT_EQ(std::string(out), c.paper);
    }
    char widest[paperMoneyBytes];
    moneyOnPaper(-99999999999999999.0, widest); // 17 units and a sign: the widest that fits
    EXPECT_LT(std::strlen(widest), paperMoneyBytes);
}

class WideFiguresTest : public RegisterTest {};

// Two debits of 9,999,999.99: every figure stays in its cell, rounded to the franc, and the
// cells around keep their text.
TEST_F(WideFiguresTest, StayInTheirCells) {
    openAccount({{"01/03/2001", "Grosse depense", -9999999.99},
                 {"02/03/2001", "Encore une", -9999999.99},
                 {"03/03/2001", "Petite", -1.0}});
    EXPECT_EQ(text(1, 14, 25), "-20000001   ") << "real balance";
    EXPECT_EQ(text(1, 70, 80), "-20000001  ") << "not pointed";
    EXPECT_EQ(text(2),
              "    Date    │ P │          Libellé          │   Debit   │   Crédit  │  Solde R  ");
    EXPECT_EQ(text(3, 46, 80), "9999999.99 │           ╪ -10000000 ");
    EXPECT_EQ(text(4, 70, 80), " -20000000 ");
    EXPECT_EQ(text(5, 1, 12), " 03/03/2001 ");
    EXPECT_EQ(text(5, 70, 80), " -20000001 ");
}

// Sums that round to zero from below show no minus sign.
TEST_F(WideFiguresTest, NoNegativeZero) {
    openAccount({{"01/03/2001", "A", 0.30, true},
                 {"02/03/2001", "B", -0.10, true},
                 {"03/03/2001", "C", -0.20, true}});
    EXPECT_EQ(text(1, 14, 23), "0.00      ");
    EXPECT_EQ(text(1, 40, 49), "0.00      ");
    EXPECT_EQ(text(5, 70, 80), "      0.00 ");
}

} // namespace

// An amount to the cent without going through text: the nearest double to what "%.2f" shows,
// for amounts typed in francs or in euros, halves of a cent exact in binary among them.
TEST(Money, RoundedToTheCentAsPrintfShowsIt) {
    std::uint64_t seed = 20270104;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    std::vector<double> values = {0.125, 0.375,       -0.125,      2.675,          1.005,
                                  0.0,   -0.0,        0.004999999, -0.005,         9999999.995,
                                  1e15,  -1e15 + 0.5, 15.245,      100.0 / 6.55957};
    for (int i = 0; i < 200000; ++i) {
        const double cents = static_cast<double>(next() % 2000000000) - 1e9;
        const double francs = cents / 100.0;
        values.push_back(francs);
        values.push_back(francs / 6.55957);
        values.push_back(francs * 6.55957);
        values.push_back(cents / 800.0); // eighths of a cent: exact ties
    }
    for (double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", v);
        const double want = std::fabs(v) < 1e15 ? std::strtod(text, nullptr) + 0.0 : v;
        ASSERT_EQ(roundedToCent(v), want) << text << " from " << v;
    }
}
