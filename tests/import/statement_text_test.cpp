// Amounts, dates and charsets as the statement readers read them.
#include "statement_test_support.h"

#include <functional>

using namespace statement_text;

namespace {

// The rows pin how parseCents reads an amount when its second argument allows grouping and bank
// decorations: a sign before or after, a euro mark, and spaces, dots, commas or apostrophes
// between thousands. The expected value is in cents, so "12,5" must give 1250.
TEST(StatementAmounts, GroupedAsBanksWriteThem) {
    struct Case {
        const char* text;
        AmountStatus status;
        long long cents;
    };
    // A lone separator before three digits is ambiguous, as "12,345" could be 12.345 or 12345.
    // Other clues settle it: in "1 234,567" the space already groups, so the comma marks decimals
    // and there are too many, while "1.234.567" repeats its dot and must be grouped. Zeros past
    // the second decimal are dropped, so "0,500" gives 50. The largest amount taken is
    // 999999999999999 cents. The no-break spaces stand in a literal of their own because a hex
    // escape would swallow the digits after it.
    const Case cases[] = {
        {"12.50", AmountStatus::ok, 1250},
        {"-12,50", AmountStatus::ok, -1250},
        {"+3", AmountStatus::ok, 300},
        {"1,234.56", AmountStatus::ok, 123456},
        {"1.234,56", AmountStatus::ok, 123456},
        {"-1 234,56", AmountStatus::ok, -123456},
        {"2\xC2\xA0"
         "150,00",
         AmountStatus::ok, 215000},
        {"2\xE2\x80\xAF"
         "150,00",
         AmountStatus::ok, 215000},
        {"1'234'567.89", AmountStatus::ok, 123456789},
        {"1.234.567", AmountStatus::ok, 123456700},
        {"1 234", AmountStatus::ok, 123400},
        {"12,5", AmountStatus::ok, 1250},
        {",5", AmountStatus::ok, 50},
        {"0,500", AmountStatus::ok, 50},
        {"12,50 €", AmountStatus::ok, 1250},
        {"12,50EUR", AmountStatus::ok, 1250},
        {"- 45,00", AmountStatus::ok, -4500},
        {"45,00-", AmountStatus::ok, -4500},
        {"12,3400", AmountStatus::ok, 1234},
        {"0000000000000000012,00", AmountStatus::ok, 1200},
        {"9999999999999,99", AmountStatus::ok, 999999999999999},
        {",300.00", AmountStatus::ok, 30000},
        {"-,300.00", AmountStatus::ok, -30000},
        {".300.000,00", AmountStatus::ok, 30000000},
        {",30.00", AmountStatus::malformed, 0},
        {".,50", AmountStatus::malformed, 0},
        {",,300.00", AmountStatus::malformed, 0},
        {"", AmountStatus::empty, 0},
        {"   ", AmountStatus::empty, 0},
        {"12,345", AmountStatus::ambiguous, 0},
        {"1.234", AmountStatus::ambiguous, 0},
        {"1 234,567", AmountStatus::tooManyDecimals, 0},
        {"12,501", AmountStatus::ambiguous, 0},
        {"0,001", AmountStatus::tooManyDecimals, 0},
        {"10000000000000,00", AmountStatus::tooLarge, 0},
        {"abc", AmountStatus::malformed, 0},
        {"12,50,10", AmountStatus::malformed, 0},
        {"1,2,3.45", AmountStatus::malformed, 0},
        {"12 50", AmountStatus::malformed, 0},
        {"12.", AmountStatus::malformed, 0},
        {"-", AmountStatus::malformed, 0},
        {"--12", AmountStatus::malformed, 0},
        {"-12-", AmountStatus::malformed, 0},
        {"1e5", AmountStatus::malformed, 0},
        {"€", AmountStatus::malformed, 0},
        {"12,50 $", AmountStatus::malformed, 0},
    };
    for (const Case& c : cases) {
        long long cents = 0;
        EXPECT_EQ(parseCents(c.text, true, cents), c.status) << c.text;
        // Cents are compared for accepted texts only. The 0 in a refused row is a filler, and the
        // test does not say what parseCents leaves there.
        if (c.status == AmountStatus::ok) { EXPECT_EQ(cents, c.cents) << c.text; }
    }
}

TEST(StatementAmounts, OfxAllowsNoGrouping) {
    struct Case {
        const char* text;
        AmountStatus status;
        long long cents;
    };
    // With grouping off, a single separator can only mark decimals. "1.234" therefore has too many
    // decimals instead of being ambiguous, and "1.230" loses its last zero and gives 123. A
    // thousands separator, a currency mark or a trailing minus makes the text malformed.
    const Case cases[] = {
        {"-45.00", AmountStatus::ok, -4500},      {"-45,00", AmountStatus::ok, -4500},
        {"2150", AmountStatus::ok, 215000},       {"1.234", AmountStatus::tooManyDecimals, 0},
        {"1.230", AmountStatus::ok, 123},         {"+.5", AmountStatus::ok, 50},
        {"1,234.56", AmountStatus::malformed, 0}, {"1 234", AmountStatus::malformed, 0},
        {"12 €", AmountStatus::malformed, 0},     {"45-", AmountStatus::malformed, 0},
    };
    for (const Case& c : cases) {
        long long cents = 0;
        EXPECT_EQ(parseCents(c.text, false, cents), c.status) << c.text;
        if (c.status == AmountStatus::ok) { EXPECT_EQ(cents, c.cents) << c.text; }
    }
}

TEST(StatementDates, DayFirstAndIso) {
    struct Case {
        const char* text;
        bool ok;
        int day, month, year;
    };
    // Two-digit years turn at 80: "79" gives 2079 and "80" gives 1980. An apostrophe before the
    // year puts it in the 2000s whatever its value, so "02/01'99" is 2099. Apart from that
    // apostrophe, both separators must match. The 29 February rows cover the century rule: 2000 is
    // a leap year, 1900 is not.
    const Case dayFirst[] = {
        {"02/01/2024", true, 2, 1, 2024},
        {"2/1/2024", true, 2, 1, 2024},
        {"02/01/24", true, 2, 1, 2024},
        {"02/01/79", true, 2, 1, 2079},
        {"02/01/80", true, 2, 1, 1980},
        {"02/01/99", true, 2, 1, 1999},
        {"02/01'24", true, 2, 1, 2024},
        {"02/01'99", true, 2, 1, 2099},
        {" 5/ 1'24", true, 5, 1, 2024},
        {"10-01-2024", true, 10, 1, 2024},
        {"15.01.2024", true, 15, 1, 2024},
        {"29/02/2024", true, 29, 2, 2024},
        {"29/02/2023", false, 0, 0, 0},
        {"29/02/1900", false, 0, 0, 0},
        {"29/02/2000", true, 29, 2, 2000},
        {"31/04/2024", false, 0, 0, 0},
        {"32/13/2024", false, 0, 0, 0},
        {"00/01/2024", false, 0, 0, 0},
        {"02/00/2024", false, 0, 0, 0},
        {"02/01-2024", false, 0, 0, 0},
        {"02/01/024", false, 0, 0, 0},
        {"02/01/2024x", false, 0, 0, 0},
        {"2024-01-02", false, 0, 0, 0},
        {"02/01", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"123/01/2024", false, 0, 0, 0},
    };
    for (const Case& c : dayFirst) {
        StatementDate d{};
        EXPECT_EQ(parseDayFirstDate(c.text, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(d.day == c.day && d.month == c.month && d.year == c.year) << c.text;
        }
    }
    // parseCsvDate also takes the year first, which parseDayFirstDate refuses above, and accepts a
    // time after the date. Other words before or after the date make it fail, so a balance caption
    // containing a date is not taken for one.
    const Case csv[] = {
        {"2024-01-02", true, 2, 1, 2024},
        {"2024/01/02", true, 2, 1, 2024},
        {"02/01/2024 00:00:00", true, 2, 1, 2024},
        {"2024-01-02T10:30", true, 2, 1, 2024},
        {"2024-13-02", false, 0, 0, 0},
        {"02/01/2024 midi", false, 0, 0, 0},
        {"Solde au 31/01/2024", false, 0, 0, 0},
    };
    for (const Case& c : csv) {
        StatementDate d{};
        EXPECT_EQ(parseCsvDate(c.text, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(d.day == c.day && d.month == c.month && d.year == c.year) << c.text;
        }
    }
}

TEST(StatementDates, OfxDateIsTheCalendarDateAsWritten) {
    struct Case {
        const char* text;
        bool ok;
        // The day is enough here because every accepted row falls in January 2024, which the check
        // below hard-codes. A row in another month needs more fields.
        int day;
    };
    // The zone offset must be well formed but never moves the day. Converted to UTC, 23:59:59 at
    // -12 would fall on the 6th and midnight at +14 on the 4th, yet both rows expect the 5th. A
    // time needs at least hours and minutes, and a decimal point needs digits after it.
    const Case cases[] = {
        {"20240105", true, 5},
        {"20240105120000", true, 5},
        {"20240105120000.000[-5:EST]", true, 5},
        {"20240105000000[+1:CET]", true, 5},
        {"20240105235959[-12]", true, 5},
        {"20240105000000[+14:LINT]", true, 5},
        {"202401051200", true, 5},
        {"20240105[0:GMT]", true, 5},
        {"  20240105  ", true, 5},
        {"20240132", false, 0},
        {"2024010", false, 0},
        {"20240105x", false, 0},
        {"2024010512", false, 0},
        {"20240105120000[-5:EST", false, 0},
        {"20240105120000.[-5]", false, 0},
    };
    for (const Case& c : cases) {
        StatementDate d{};
        EXPECT_EQ(parseOfxDate(c.text, d), c.ok) << c.text;
        if (c.ok) { EXPECT_TRUE(d.day == c.day && d.month == 1 && d.year == 2024) << c.text; }
    }
}

TEST(StatementText, CharsetsAndFolding) {
    EXPECT_TRUE(isValidUtf8("Libellé €"));
    // In order: a lead byte alone, a truncated pair, an overlong form of NUL, a surrogate, a code
    // point above U+10FFFF, and a byte that UTF-8 never uses.
    for (const char* bad : {"\xE9", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    // Bytes that are not valid UTF-8 are read as Windows-1252, where 0x80 is the euro sign and
    // 0x9C is œ. 0x81 has no character there and becomes U+FFFD.
    EXPECT_EQ(toUtf8("Libell\xE9 \x80 \x9C\x81"), "Libellé € œ\xEF\xBF\xBD");
    // A leading byte order mark is dropped. The literal is split because the D of "Date" is a hex
    // digit and would join the escape.
    EXPECT_EQ(toUtf8("\xEF\xBB\xBF"
                     "Date"),
              "Date");
    // Control characters, including the two-byte C1 ones, count as spaces; the ends are then
    // trimmed. Only the escape byte goes, so "[31m" stays as text.
    EXPECT_EQ(cleanText(" CB\x1B[31m X\tY\xC2\x85 "), "CB [31m X Y");
    // Folding lets headings be compared despite case, accents, curly apostrophes and no-break
    // spaces.
    EXPECT_EQ(fold("  Date de l’Opération "), "date de l'operation");
    EXPECT_EQ(fold("DÉBIT\xC2\xA0(€)"), "debit (€)");
    EXPECT_EQ(fold("N° de chèque"), "no de cheque");
    EXPECT_EQ(excerpt(std::string(100, 'x')), std::string(40, 'x') + "…");
    EXPECT_EQ(excerpt("é\xE9\x01"), "é\xEF\xBF\xBD");

    // CRLF ends one line, not two, and a lone CR or LF also ends one. The views outlive the reader
    // inside splitLines, so the text must outlive them, as a literal does.
    auto lines = splitLines("a\r\nb\rc\n\nd");
    // An assertion, since the indexing below would run out of bounds on a shorter list.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "d");
}

// The check that the fuzzers apply to every result.
TEST(StatementCheck, TellsSaneResultsFromBrokenOnes) {
    StatementResult good;
    good.ok = true;
    good.statements.emplace_back();
    good.statements[0].currency = "EUR";
    // The values sit on the edges of what is allowed: a leap day and the largest negative amount.
    good.statements[0].lines.push_back(
        {{29, 2, 2024}, -999999999999999, "Café", "", LineKind::unsaid, 12, 3, "", ""});
    // The baseline must pass first. Otherwise every case below could succeed because of a fault
    // already in it.
    EXPECT_EQ(statementProblem(good), "");
    StatementResult refused;
    refused.error = "r.csv, ligne 2 : date illisible « x »";
    EXPECT_EQ(statementProblem(refused), "");

    struct Case {
        const char* what;
        std::function<void(StatementResult&)> change;
    };
    const Case cases[] = {
        {"invalid date",
         [](StatementResult& r) {
             r.statements[0].lines[0].date = {29, 2, 2023};
         }},
        {"huge amount",
         [](StatementResult& r) { r.statements[0].lines[0].cents = 1000000000000000; }},
        {"control character", [](StatementResult& r) { r.statements[0].lines[0].name = "a\x1B"; }},
        {"C1 control",
         [](StatementResult& r) {
             r.statements[0].lines[0].memo = "a\xC2\x9B"
                                             "b";
         }},
        {"bad UTF-8", [](StatementResult& r) { r.statements[0].lines[0].memo = "\xE9"; }},
        {"untrimmed", [](StatementResult& r) { r.statements[0].lines[0].name = " a"; }},
        {"currency", [](StatementResult& r) { r.statements[0].currency = "eur"; }},
        {"period", [](StatementResult& r) { r.statements[0].hasPeriod = true; }},
        {"closing", [](StatementResult& r) { r.statements[0].hasClosingBalance = true; }},
        {"no statement", [](StatementResult& r) { r.statements.clear(); }},
        {"account", [](StatementResult& r) { r.statements[0].account = "a\n"; }},
        {"negative cheque", [](StatementResult& r) { r.statements[0].lines[0].chequeField = -1; }},
        {"error with a statement", [](StatementResult& r) { r.error = "x"; }},
        {"refused with lines", [](StatementResult& r) { r.ok = false, r.error = "x"; }},
        {"refused silently", [](StatementResult& r) { r.ok = false, r.statements.clear(); }},
        {"two-line error",
         [](StatementResult& r) { r.ok = false, r.statements.clear(), r.error = "a\nb"; }},
        {"no amount", [](StatementResult& r) { r.statements[0].lines[0].cents = 0; }},
        {"two-line warning", [](StatementResult& r) { r.warnings = {"a\nb"}; }},
        {"refused with a warning",
         [](StatementResult& r) {
             // Without the warning this would be a proper refusal like the one above, so the
             // warning alone is at fault.
             r.ok = false, r.statements.clear(), r.error = "x", r.warnings = {"y"};
         }},
        {"currency's line without one",
         [](StatementResult& r) {
             r.statements[0].currency = "", r.statements[0].currencyLine = 3;
         }},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so faults do not pile up from one case to the next.
        StatementResult r = good;
        c.change(r);
        // Any reported problem passes, not a particular one. A new case should therefore break a
        // single rule, or another rule may hide that its own is not checked.
        EXPECT_NE(statementProblem(r), "") << c.what;
    }
}

} // namespace
