// The selection of operations by the criteria, the results view's keys, marking from the
// results, the "FIN DE RECHERCHE" box, and the register given back afterwards. The results
// view and the box are screen cases (tests/screens/search-results*, search-no-match).
#include "search_fixture.h"

#include "print_document_reader.h"
#include "screen/money.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace keys;

// After F5 or F6: Space on "Opération non pointée", then Enter on the button.
const Keys notPointedSearch{Down, Right, Down, Space, Down, Down, Down, Enter};
// After F5: the month criterion (the last operation's month), then Enter on the button.
const Keys lastMonthSearch{Right, Down, Space, Down, Down, Down, Down, Down, Enter};

// Copies just the first foundCount entries, so whatever an earlier, longer search left further
// along the array stays out. Comparing the vectors checks the number of matches and their order as
// well as their indexes.
std::vector<int> found() { return {foundOperations, foundOperations + foundCount}; }

// Criteria of the selection table, in 1998.
void setRange(SearchCriteria& c, int fromDay, int fromMonth, int toDay, int toMonth) {
    // Sets the mode and both bounds but leaves toEnd as it stands, so a case that wants an open
    // end sets it after this call. The flag does not carry over between cases because each one
    // starts from noCriterion().
    c.dateMode = DateMode::range;
    c.fromDay = fromDay, c.fromMonth = fromMonth, c.fromYear = 1998;
    c.toDay = toDay, c.toMonth = toMonth, c.toYear = 1998;
}
// Mode 1 finds the text anywhere in the label and mode 0 wants the whole label: on the ten
// operations "eco" without regard to case finds 0, 1, 2 and 3 with mode 1, but just 1 and 3 with
// mode 0. A text longer than labelText is cut to fit and still terminated.
void setLabel(SearchCriteria& c, const char* text, int mode, bool ignoreCase) {
    c.labelOn = true;
    std::snprintf(c.labelText, sizeof c.labelText, "%s", text);
    c.labelMode = static_cast<LabelMode>(mode);
    c.ignoreCase = ignoreCase;
}
// The comparison numbers run 0 to 4 for <, <=, =, > and >=. The currency of the threshold and the
// absolute value flag are not touched here; cases that need them set them separately.
void setAmount(SearchCriteria& c, int comparison, double threshold) {
    c.amountOn = true;
    c.amountComparison = static_cast<Comparison>(comparison);
    c.threshold = threshold;
}

class SearchResults : public SearchTest {
  protected:
    // Ten operations over two months; three pointed.
    void openTen() {
        // The amounts sit on the edges the criteria have to tell apart: -100.00, 100.00 and -99.99
        // around a threshold of 100, and one exact zero. The labels do the same for "eco", in
        // several cases, alone and inside a longer word. All ten add up to 631.51, and the six of
        // April to 731.50; later tests rely on both figures.
        openAccount({
            {"28/02/1998", "ECO marché", -100.0, true}, // 0
            {"01/03/1998", "Eco", 100.0},               // 1
            {"15/03/1998", "deco", -99.99, true},       // 2
            {"31/03/1998", "eco", 0.0},                 // 3
            {"01/04/1998", "Loyer", -450.0},            // 4
            {"02/04/1998", "", 250.0},                  // 5
            {"03/04/1998", "Cinema", 15.0},             // 6
            {"04/04/1998", "Pharmacie", -23.5},         // 7
            {"05/04/1998", "Virement", 1000.0},         // 8
            {"06/04/1998", "Retrait", -60.0, true},     // 9
        });
    }
    // Every criterion off, as after Ctrl+R with nothing chosen.
    static SearchCriteria& noCriterion() { return presetCriteria(); }
};

} // namespace

// ---- Selection ------------------------------------------------------------------------------

TEST_F(SearchResults, EachCriterionAloneAndAllTogether) {
    // The account is opened once for the whole table, since a search fills the found list and
    // leaves the operations as they were. Only the criteria have to be reset from case to case.
    openTen();
    struct Case {
        const char* name;
        void (*set)(SearchCriteria&);
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"March, both bounds inclusive",
         [](SearchCriteria& c) { setRange(c, 1, 3, 31, 3); },
         {1, 2, 3}},
        {"one day", [](SearchCriteria& c) { setRange(c, 28, 2, 28, 2); }, {0}},
        {"from March to the end",
         [](SearchCriteria& c) {
             // With toEnd set the upper bound must be ignored: operations 4 to 9 are later than
             // 31/03 and are still expected.
             setRange(c, 1, 3, 31, 3);
             c.toEnd = true;
         },
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"month",
         [](SearchCriteria& c) {
             c.dateMode = DateMode::month;
             c.searchMonth = 4, c.searchYear = 1998;
         },
         {4, 5, 6, 7, 8, 9}},
        {"month of another year",
         [](SearchCriteria& c) {
             // The same month number as the case above with another year finds nothing, which
             // shows that the year is compared too.
             c.dateMode = DateMode::month;
             c.searchMonth = 4, c.searchYear = 1999;
         },
         {}},
        {"pointed", [](SearchCriteria& c) { c.pointedFilter = PointedFilter::pointed; }, {0, 2, 9}},
        {"not pointed",
         [](SearchCriteria& c) { c.pointedFilter = PointedFilter::notPointed; },
         {1, 3, 4, 5, 6, 7, 8}},
        {"eco anywhere, any case",
         [](SearchCriteria& c) { setLabel(c, "eco", 1, true); },
         {0, 1, 2, 3}},
        {"eco exactly, any case", [](SearchCriteria& c) { setLabel(c, "eco", 0, true); }, {1, 3}},
        {"eco anywhere, this case",
         [](SearchCriteria& c) { setLabel(c, "eco", 1, false); },
         {2, 3}},
        {"ECO anywhere, this case", [](SearchCriteria& c) { setLabel(c, "ECO", 1, false); }, {0}},
        {"ECO exactly, this case", [](SearchCriteria& c) { setLabel(c, "ECO", 0, false); }, {}},
        {"empty text anywhere",
         [](SearchCriteria& c) { setLabel(c, "", 1, true); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"empty text exactly", [](SearchCriteria& c) { setLabel(c, "", 0, true); }, {5}},
        {"< 100", [](SearchCriteria& c) { setAmount(c, 0, 100.0); }, {0, 2, 3, 4, 6, 7, 9}},
        {"<= 100", [](SearchCriteria& c) { setAmount(c, 1, 100.0); }, {0, 1, 2, 3, 4, 6, 7, 9}},
        {"= 100", [](SearchCriteria& c) { setAmount(c, 2, 100.0); }, {1}},
        {"> 100", [](SearchCriteria& c) { setAmount(c, 3, 100.0); }, {5, 8}},
        {">= 100", [](SearchCriteria& c) { setAmount(c, 4, 100.0); }, {1, 5, 8}},
        {">= 100 in absolute value",
         [](SearchCriteria& c) {
             // Without its sign, -100.00 reaches the threshold and -450.00 passes it, so
             // operations 0 and 4 join 1, 5 and 8. Operation 2, at 99.99, stays just below.
             setAmount(c, 4, 100.0);
             c.absoluteValue = true;
         },
         {0, 1, 4, 5, 8}},
        {"= 0", [](SearchCriteria& c) { setAmount(c, 2, 0.0); }, {3}},
        {">= 15.24 euros",
         [](SearchCriteria& c) {
             // 15.24 euros is about 99.97 francs, so 100.00 francs passes. Operation 2 is -99.99
             // and fails on its sign alone; the next case takes the sign away and it comes in.
             setAmount(c, 4, 15.24);
             c.thresholdCurrency = 1;
         },
         {1, 5, 8}},
        {">= 15.24 euros in absolute value (99.99 francs is 15.2436 euros)",
         [](SearchCriteria& c) {
             setAmount(c, 4, 15.24);
             c.thresholdCurrency = 1;
             c.absoluteValue = true;
         },
         {0, 1, 2, 4, 5, 8}},
        {"= 100 francs in euros, unrounded",
         [](SearchCriteria& c) {
             // The threshold is the full quotient, 15.2449..., and must equal the converted 100.00
             // francs exactly. If the amount were rounded to 15.24 before the comparison, nothing
             // would be found.
             setAmount(c, 2, 100.0 / 6.55957);
             c.thresholdCurrency = 1;
         },
         {1}},
        {"all together",
         [](SearchCriteria& c) {
             // Each criterion removes something the others let through. The dates leave 1 to 9,
             // "not pointed" drops 2 and 9, the letter "e" drops the empty label of 5, and "> 0"
             // drops 3, 4 and 7, which leaves 1, 6 and 8.
             setRange(c, 1, 3, 31, 3);
             c.toEnd = true;
             c.pointedFilter = PointedFilter::notPointed;
             setLabel(c, "e", 1, true);
             setAmount(c, 3, 0.0);
         },
         {1, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before the setter, because the setters change just their own
        // fields and a criterion left on by the previous case would narrow this one.
        c.set(noCriterion());
        searchOperations(SearchScope::global);
        EXPECT_EQ(found(), c.expected);
    }
}

// The label and the text searched for are compared without their accents, by the table of
// nearest letters that typing uses; case only when "Ignorer diff." is ticked.
TEST_F(SearchResults, LabelsAreComparedWithoutAccentsAndCaseWhenAsked) {
    openAccount({{"01/03/2001", "Noël"},
                 {"02/03/2001", "Noel"},
                 {"03/03/2001", "NOEL"},
                 {"04/03/2001", "École"},
                 {"05/03/2001", "ecole"},
                 {"06/03/2001", "Frais d'école"},
                 {"07/03/2001", "Garçon"},
                 {"08/03/2001", "{"},
                 {"09/03/2001", "["}});
    struct Case {
        const char* text;
        int mode; // 1 contains, 0 exact
        bool ignoreCase;
        std::vector<int> expected;
    };
    // The two brackets guard the case folding: in ASCII "[" and "{" are 32 apart, just like a
    // capital and its small letter, so folding that shifted more than letters would make them
    // match each other. The "ç" case shows that the searched text loses its accent as well, since
    // it finds each label with a plain "c".
    const Case cases[] = {
        {"noel", 1, true, {0, 1, 2}},
        {"noel", 0, true, {0, 1, 2}},
        {"Noel", 0, false, {0, 1}},
        {"Noël"_cp, 0, false, {0, 1}},
        {"NOEL", 0, false, {2}},
        {"ecole", 1, true, {3, 4, 5}},
        {"ecole", 0, true, {3, 4}},
        {"école"_cp, 0, false, {4}},
        {"Ecole", 0, false, {3}},
        {"garcon", 1, true, {6}},
        {"ç"_cp, 1, false, {3, 4, 5, 6}},
        {"[", 1, true, {8}},
        {"{", 1, true, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.ignoreCase ? " ignoring case" : ""));
        SearchCriteria& s = noCriterion();
        setLabel(s, c.text, c.mode, c.ignoreCase);
        searchOperations(SearchScope::global);
        EXPECT_EQ(found(), c.expected);
        EXPECT_STREQ(searchCriteria.labelText, c.text) << "the criterion text is not folded";
    }
    // The labels of the account must keep their accents too: folding serves the comparison and may
    // not write back into the operations.
    EXPECT_EQ(label(0), "Noël");
    EXPECT_EQ(label(3), "École");
}

TEST_F(SearchResults, CumulativeSumsOfTheFoundOperations) {
    openTen();
    // Two different indexes are in play here. runningBalanceOf takes the operation's index in the
    // account, foundSum its position among the found ones, so foundSum(1) belongs to operation 2:
    // -100.00 - 99.99 = -199.99.
    const double balanceBefore = runningBalanceOf(1);
    SearchCriteria& s = noCriterion();
    s.pointedFilter = PointedFilter::pointed;
    searchOperations(SearchScope::global);
    ASSERT_EQ(found(), (std::vector<int>{0, 2, 9}));
    EXPECT_DOUBLE_EQ(foundSum(0), -100.0);
    EXPECT_DOUBLE_EQ(foundSum(1), -199.99);
    EXPECT_DOUBLE_EQ(foundSum(2), -259.99);
    EXPECT_DOUBLE_EQ(foundTotal, -259.99);
    EXPECT_EQ(runningBalanceOf(1), balanceBefore) << "the register's balances stay";
}

// Past the marks the sums keep every 32 found operations, each row's sum is the one a single
// pass from the first found operation makes, bit for bit, on the screen as in the printout.
TEST_F(SearchResults, CumulativeSumsAcrossTheirMarks) {
    // Every fifth operation is not pointed, so 80 of the 100 are found and positions in the found
    // list drift away from account indexes. Most multiples of 0.1 and 0.37 have no exact binary
    // form, so adding them in another order or grouping could change the last bits.
    std::vector<Operation> operations;
    for (int i = 0; i < 100; ++i)
        operations.push_back(
            makeOperation(Op{"03/03/2001", "A", 0.1 * (i % 7) - 0.37 * (i % 3), i % 5 != 0}));
    openOperations(operations);
    SearchCriteria& s = noCriterion();
    s.pointedFilter = PointedFilter::pointed;
    searchOperations(SearchScope::global);
    ASSERT_EQ(foundCount, 80);
    double sum = 0.0;
    for (int k = 0; k < foundCount; ++k) {
        // Adds in the order of the found list, one amount at a time, because the check below is
        // exact equality with no tolerance. A sum built from separately totalled blocks could
        // differ in its last bit and fail.
        sum += account.operations[foundOperations[k]].amount;
        ASSERT_EQ(foundSum(k), sum) << k;
    }
    EXPECT_EQ(foundTotal, sum);
    // The page that starts after the second mark shows the same sums.
    resultsTop = 70;
    // Draws the rows directly, without opening the view. From position 70 the 80 results leave ten
    // rows, on screen rows 3 to 12, so the first and last are checked against foundSum(70) and
    // foundSum(79).
    drawResultRows(resultsTop);
    char cell[24];
    moneyCell(foundSum(70), 10, false, cell);
    EXPECT_EQ(text(3, 70, 79), cell);
    moneyCell(foundSum(79), 10, false, cell);
    EXPECT_EQ(text(12, 70, 79), cell);
}

TEST_F(SearchResults, LocalSearchStartsAtTheFirstDisplayedOperation) {
    openAccount({{"01/03/2001", "A", 1.0},
                 {"02/03/2001", "B", 2.0, false, true},
                 {"03/03/2001", "C", 3.0, true},
                 {"04/03/2001", "D", 4.0},
                 {"05/03/2001", "E", 5.0, false, true},
                 {"06/03/2001", "F", 6.0}},
                3);
    // The rest of the test depends on this starting point: the display begins at D, and B and E
    // are already marked, one of them above the first displayed operation and one below it.
    ASSERT_EQ(account.displayFrom, 3);
    ASSERT_EQ(account.markedCount, 2);

    // A and B are not pointed either, but they come before the first displayed operation, so the
    // local search must leave them out. C is left out for being pointed.
    play({{Keys{F6} + notPointedSearch,
           [] {
               EXPECT_EQ(found(), (std::vector<int>{3, 4, 5}));
           }},
          {{Escape}}});
    // Leaving the results with Escape marks nothing.
    EXPECT_EQ(account.markedCount, 2);

    // Global, and M marks the hidden operations too, counting only those not yet marked.
    play({{Keys{F5} + notPointedSearch,
           [] {
               EXPECT_EQ(found(), (std::vector<int>{0, 1, 3, 4, 5}));
           }},
          {{ch('m')}}});
    // B and E were marked already and must not be counted or added again: 2 + 3 new ones make 5,
    // and A, D and F add 11.00 to the 7.00 that was there.
    EXPECT_EQ(account.markedCount, 5);
    EXPECT_DOUBLE_EQ(account.markedSum, 2.0 + 5.0 + 1.0 + 4.0 + 6.0);
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(account.operations[i].marked, 1) << i;
    EXPECT_EQ(account.operations[2].marked, 0);
    // Marks are not a change to the account that would have to be saved.
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(text(25, 26, 30), "    5") << "the register's status line shows the new count";
}

// ---- The results view -----------------------------------------------------------------------

TEST_F(SearchResults, ScrollingKeysAndMarkers) {
    struct Case {
        int count;
        Keys keys;
        int top;
        const char* marker;
    };
    // A page shows 22 rows, so the highest top is the count less 22: 1 for 23, 8 for 30, 28 for
    // 50. Page keys move by 22 and are held within those limits: with 50 found, two PgDn go 0, 22,
    // 28 and a PgUp then gives 6. The marker tells whether everything fits, or whether the page is
    // at the start, at the end or in between, where nine spaces must have wiped out the earlier
    // marker.
    const Case cases[] = {
        {22, {}, 0, "* FIN *"},
        {22, {Down, PgDn, End, Up, PgUp, Home}, 0, "* FIN *"},
        {23, {}, 0, "* DEBUT *"},
        {23, {Down}, 1, "** FIN **"},
        {23, {Down, Down}, 1, "** FIN **"},
        {23, {Down, Up}, 0, "* DEBUT *"},
        {23, {Up, PgUp, Home}, 0, "* DEBUT *"},
        {23, {End}, 1, "** FIN **"},
        {23, {End, Home}, 0, "* DEBUT *"},
        {30, {PgDn}, 8, "** FIN **"},
        {30, {PgDn, PgDn, End}, 8, "** FIN **"},
        {30, {Down, Down, Down}, 3, "         "},
        {30, {Down, Down, Down, Down, Down, PgUp}, 0, "* DEBUT *"},
        {50, {PgDn}, 22, "         "},
        {50, {PgDn, PgDn}, 28, "** FIN **"},
        {50, {PgDn, PgDn, PgUp}, 6, "         "},
        {50, {End, Up, Down, Down}, 28, "** FIN **"},
        {50, {End, ch('e'), ch('x'), Left, Enter, Space}, 28, "** FIN **"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " found, top " + std::to_string(c.top));
        // Starts each case from a fresh state before opening its account, so that neither the
        // criteria nor the scroll position of the previous case has a part in the result.
        resetGlobalState();
        openNumbered(c.count);
        play({{Keys{F5} + notPointedSearch + c.keys,
               [&] {
                   EXPECT_EQ(resultsTop, c.top);
                   std::string marker = c.marker;
                   EXPECT_EQ(text(25, 64, 63 + static_cast<int>(marker.size())), marker);
                   std::string first = "Op " + std::to_string(c.top);
                   // The space after the label is part of the check: without it "Op 3" would also
                   // match a row that shows "Op 30".
                   EXPECT_EQ(text(3, 19, 18 + static_cast<int>(first.size()) + 1), first + " ");
                   std::string last = "Op " + std::to_string(std::min(c.top + 21, c.count - 1));
                   EXPECT_EQ(
                       text(std::min(24, 2 + c.count), 19, 18 + static_cast<int>(last.size())),
                       last);
                   // Letters such as a plain "e" must not switch the currency, and the cursor
                   // stays in one place however far the list has scrolled.
                   EXPECT_EQ(view.currency, 0);
                   EXPECT_EQ(cursor(), std::make_pair(1, 3));
               }},
              {{Escape}}});
    }
}

TEST_F(SearchResults, AltESwitchesTheCurrencyForGood) {
    openTen();
    // Three kinds of figures have to follow the switch: the account's balance in row 1, the total
    // of the results, and the amounts and running sums of the rows. For Loyer, 450.00 / 6.55957
    // gives 68.60 in both its amount and its sum.
    play({{Keys{F5} + lastMonthSearch + Keys{AltE},
           [] {
               EXPECT_EQ(view.currency, 1);
               EXPECT_EQ(text(25, 74, 79), " EUROS");
               EXPECT_EQ(colors(74, 25), "1/7");
               EXPECT_EQ(text(1, 14, 23), "96.27     ") << "631.51 francs";
               EXPECT_EQ(text(1, 50, 69), "      Somme totale: ");
               EXPECT_EQ(text(1, 70, 79), "111.52    ") << "731.50 francs";
               EXPECT_EQ(text(3, 46, 80), "     68.60 │           │    -68.60 ");
           }},
          {{Escape}}});
    // The choice outlives the results view: the register also shows euros after Escape, and the
    // account is not considered changed.
    EXPECT_EQ(view.currency, 1);
    EXPECT_EQ(text(25, 74, 79), " EUROS");
    EXPECT_FALSE(account.dirty);
}

TEST_F(SearchResults, MarkingFromTheResults) {
    openAccount({{"01/03/2001", "A", 10.0, false, true},
                 {"02/03/2001", "B", 20.0},
                 {"03/03/2001", "C", 30.0, true},
                 {"04/03/2001", "D", 40.0, false, true},
                 {"05/03/2001", "E", 50.0}});
    for (const Keys& m : {Keys{ch('M')}, Keys{ch('m')}}) {
        SCOPED_TRACE("marking");
        // The first pass leaves four operations marked, so the second letter would prove nothing
        // without this reset. Flags, count and sum are set together because marking adds to the
        // stored totals: from 2 and 50.00, B and E bring them to 4 and 120.00.
        for (int i = 0; i < account.count; ++i)
            account.operations[i].marked = i == 0 || i == 3;
        account.markedCount = 2;
        account.markedSum = 50.0;
        // No Escape is queued: the marking key itself closes the results, as the register's header
        // below confirms.
        pressKeys(Keys{F5} + notPointedSearch + m);
        EXPECT_EQ(account.markedCount, 4);
        EXPECT_DOUBLE_EQ(account.markedSum, 120.0);
        EXPECT_EQ(account.operations[2].marked, 0);
        EXPECT_FALSE(account.dirty);
        EXPECT_EQ(text(2, 70, 80), "  Solde R  ") << "the register is back";
    }
}

// ---- Printing the results -------------------------------------------------------------------

static std::string trimmed(const std::string& s) {
    // A string that is empty or all spaces has no first non-space, and gives an empty string
    // instead of a substr from npos, which would throw.
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

TEST_F(SearchResults, CtrlPPrintsTheResultsAndTheViewStaysOpen) {
    openTen();
    // Filled by the first step and compared in the second. The steps can hold references to these
    // locals because play() runs them all before it returns.
    Screen shown;
    std::string status;
    play({{Keys{F5} + lastMonthSearch,
           [&] {
               shown = snapshot();
               status = text(25);
           }},
          {{CtrlP},
           [&] {
               EXPECT_EQ(con.printJobs, 1);
               EXPECT_EQ(con.printStem, "talvor-recherche");
               PrintDocument d = readPrinted(con.printed);
               EXPECT_EQ(d.range, "Recherche : Avril 1998");
               EXPECT_EQ(d.period, "du 01/04/1998 au 06/04/1998");
               EXPECT_EQ(d.headings.back(), "Cumul");
               // Stops the step if the count is off, since the loop below indexes six rows. All
               // six results fit on one page with the top at 0, so printed row i is screen row 3 +
               // i.
               ASSERT_EQ(d.rows.size(), 6u);
               for (int i = 0; i < 6; ++i) {
                   SCOPED_TRACE(text(3 + i));
                   const PrintCells& cells = d.rows[i].cells;
                   EXPECT_EQ(cells[0], trimmed(text(3 + i, 2, 11)));
                   EXPECT_EQ(cells[1], trimmed(text(3 + i, 15, 15)));
                   EXPECT_EQ(cells[2], trimmed(text(3 + i, 19, 44)));
                   EXPECT_EQ(cells[3], onPaper(text(3 + i, 46, 56)));
                   EXPECT_EQ(cells[4], onPaper(text(3 + i, 58, 68)));
                   EXPECT_EQ(cells[5], onPaper(text(3 + i, 70, 80)));
               }
               // The results' own count and sums, not the account's balances.
               EXPECT_TRUE(d.opening.empty());
               ASSERT_EQ(d.closing.size(), 1u);
               // Debits 450.00 + 23.50 + 60.00, credits 250.00 + 15.00 + 1000.00, and their
               // difference, which is also the last running sum.
               EXPECT_EQ(d.closing[0].cells,
                         tableLine("Total des opérations", "533,50", "1\u202F265,00", "731,50"));
               using Total = std::pair<std::string, std::string>;
               EXPECT_EQ(d.totals, (std::vector<Total>{{"Opérations trouvées", "6"}}));
               // The view stays, its status line saying where the results went.
               EXPECT_EQ(text(25, 1, 63),
                         "Imprimé dans 'talvor-recherche.pdf'                            ");
               // Counts from the end of the string because the text is UTF-8: the accented letters
               // in the middle of the line take two bytes, so byte 63 is not column 64. The last
               // 17 columns hold the marker, which the message must not overwrite.
               EXPECT_EQ(text(25, 64, 80), status.substr(status.size() - 17));
               Screen now = snapshot();
               // Compares the first 24 rows, 80 cells of two bytes each, so colors count as well
               // as characters. Row 25 is left out because it now carries the message.
               EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + 24 * 160, now.begin()));
               EXPECT_EQ(cursor(), std::make_pair(1, 3));
           }},
          // The next key gives the view's status line back.
          {{Up}, [&] { EXPECT_EQ(text(25), status); }},
          {{Escape}}});
    EXPECT_FALSE(account.dirty);
}

TEST_F(SearchResults, CtrlPPrintsEveryResultWithTheCriteriaInWords) {
    struct Case {
        std::function<void(SearchCriteria&)> set;
        const char* words;
        int rows;
    } cases[] = {
        {[](SearchCriteria& c) { setRange(c, 1, 3, 31, 3); },
         "Recherche : du 01/03/1998 au 31/03/1998", 3},
        {[](SearchCriteria& c) {
             // The upper bound is deliberately earlier than the lower one: with toEnd set it must
             // affect neither the selection nor the words, which say just "à partir du". Operation
             // 9 is the one pointed operation from April on.
             setRange(c, 1, 4, 1, 1);
             c.toEnd = true;
             c.pointedFilter = PointedFilter::pointed;
         },
         "Recherche : à partir du 01/04/1998, pointées", 1},
        {[](SearchCriteria& c) {
             c.pointedFilter = PointedFilter::notPointed;
             setLabel(c, "eco", 1, true);
         },
         "Recherche : non pointées, libellé contenant « eco » (majuscules ou non)", 2},
        {[](SearchCriteria& c) {
             setLabel(c, "Loyer", 0, false);
             setAmount(c, 4, 100.0);
             c.absoluteValue = true;
         },
         "Recherche : libellé « Loyer », montant (valeur absolue) ≥ 100.00 francs", 1},
        {[](SearchCriteria& c) {
             // 15.00 euros is about 98.39 francs, so 100.00, 250.00 and 1000.00 are out and seven
             // operations remain.
             setAmount(c, 1, 15.0);
             c.thresholdCurrency = 1;
         },
         "Recherche : montant ≤ 15.00 euros", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        resetGlobalState();
        // Points the console at the fixture's con after the reset, since that is where the printed
        // document is read from below.
        console = &con;
        openTen();
        c.set(noCriterion());
        // The criteria are in place before F5 opens the dialog, so the keys just walk down to the
        // button and run the search. The whole sequence is queued at once: search, print, leave.
        pressKeys(Keys{F5} + pathTo(6, 0) + Keys{Enter, CtrlP, Escape});
        PrintDocument d = readPrinted(con.printed);
        EXPECT_EQ(d.range, c.words);
        EXPECT_EQ(static_cast<int>(d.rows.size()), c.rows);
    }
    // Every result, not only those of the page on the screen.
    resetGlobalState();
    console = &con;
    openNumbered(40);
    SearchCriteria& all = noCriterion();
    // "Greater than zero" lets all 40 numbered operations through, more than the 22 rows a page
    // can show.
    setAmount(all, 3, 0.0);
    pressKeys(Keys{F5} + pathTo(6, 0) + Keys{Enter, CtrlP, Escape});
    PrintDocument d = readPrinted(con.printed);
    ASSERT_EQ(d.rows.size(), 40u);
    EXPECT_EQ(d.rows[39].cells[5], "820,00"); // 1 + 2 + ... + 40
}

// ---- Nothing found --------------------------------------------------------------------------

TEST_F(SearchResults, NoMatchBoxThenTheCriteriaAgain) {
    openTen();
    SearchCriteria& s = noCriterion();
    s.labelOn = true;
    std::snprintf(s.labelText, sizeof s.labelText, "zzz");
    // Taken before any search, as the reference for what the register must look like each time the
    // dialog or the box gives it back.
    const Screen before = snapshot();
    const std::string beforeRow1 = text(1);
    // Both keys must close the box and lead back to the criteria, not out to the register; the
    // second round also starts from whatever the first one left behind.
    for (const Bytes& closing : {Enter, Escape}) {
        SCOPED_TRACE(closing[0]);
        play({{Keys{F5} + pathTo(6, 0) + Keys{Enter},
               [&] {
                   // The box itself is a screen case (tests/screens/search-no-match.screen).
                   EXPECT_EQ(foundCount, 0);
                   EXPECT_EQ(text(10, 23, 56), "  ═════  FIN DE RECHERCHE  ═════  ");
               }},
              {{closing},
               [&] {
                   // The criteria again, over the register given back.
                   EXPECT_EQ(
                       boxRow(5),
                       "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  ");
                   EXPECT_EQ(text(15, 24, 26), "zzz");
                   // The cursor is back on the first cell of the grid, not on the button that
                   // started the search.
                   EXPECT_EQ(cursor(), std::make_pair(8, 9));
                   EXPECT_EQ(text(1, 50, 69), "   7 non pointé(s): ");
                   EXPECT_EQ(text(2, 70, 80), "  Solde R  ") << "the whole header again";
                   // colors() takes the column first and then the row, the reverse of text().
                   EXPECT_EQ(colors(72, 2), "1/3");
                   EXPECT_EQ(text(25, 2, 8), "F1 Aide");
                   // The balance of all ten operations, so the failed search has not left its own
                   // sums in their place. The tolerance allows for the rounding of a binary
                   // running sum.
                   EXPECT_NEAR(runningBalanceOf(9), 631.51, 1e-9);
                   EXPECT_EQ(text(1), beforeRow1);
                   EXPECT_EQ(std::memcmp(videoMemory + 2 * 160, before.data() + 2 * 160, 160), 0)
                       << "row 3";
               }},
              {{Escape}}});
    }
    // Row 1 by its text: the empty total's eleventh cell, a space, keeps its colors.
    EXPECT_EQ(text(1), beforeRow1);
    EXPECT_EQ(std::memcmp(videoMemory + 160, before.data() + 160, before.size() - 160), 0);
}

// ---- Leaving the results --------------------------------------------------------------------

TEST_F(SearchResults, ClosingGivesTheRegisterBackExactly) {
    openTen();
    // Moves the selection off its starting place and redraws before the snapshot, so that a
    // register drawn again with a default selection would be noticed.
    view.selected = 6;
    drawWindow();
    drawStatusValues();
    const Screen before = snapshot();
    const auto cursorBefore = cursor();
    const Keys closings[] = {
        {Escape},     // from the results
        {F5, Escape}, // back to the criteria, then out
        {PgDn, Down, Escape},
    };
    for (const Keys& closing : closings) {
        SCOPED_TRACE(closing.size());
        pressKeys(Keys{F5} + lastMonthSearch + closing);
        // Covers the whole screen, characters and colors. Each way out is tried in turn on the
        // same register, so anything one of them leaves behind also shows up in the next round.
        EXPECT_EQ(std::memcmp(videoMemory, before.data(), before.size()), 0);
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_NEAR(runningBalanceOf(9), 631.51, 1e-9);
    }
}

TEST_F(SearchResults, F5ShowsTheCriteriaOverTheResults) {
    openTen();
    play({{Keys{F5} + lastMonthSearch + Keys{F5},
           [] {
               EXPECT_EQ(boxRow(5),
                         "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  ");
               EXPECT_EQ(text(10, 20, 22), "(o)") << "the same criteria";
               EXPECT_EQ(cursor(), std::make_pair(8, 9));
               EXPECT_EQ(text(3, 1, 30), " 01/04/1998 │   │ Loyer       ")
                   << "results outside the box";
               // The results stay live under the dialog: the header still shows their total, and
               // the sums have not been replaced by the account's balances.
               EXPECT_EQ(text(1, 50, 69), "      Somme totale: ");
               EXPECT_DOUBLE_EQ(foundSum(0), -450.0) << "Loyer, the first found";
           }},
          // And a second search from there.
          {{Down, Down, Down, Down, Down, Enter}, [] { EXPECT_EQ(foundCount, 6); }},
          {{Escape}}});
}

TEST_F(SearchResults, HelpFromTheResultsComesBackToThem) {
    openTen();
    // Six results fit on one page, so PgDn moves nothing and the list still starts at Loyer after
    // the help. The first step needs no check; it just leaves the help open for the next key.
    play({{Keys{F5} + lastMonthSearch + Keys{PgDn, F1}},
          {{ch('o')},
           [] {
               EXPECT_EQ(text(3), " 01/04/1998 │   │ Loyer                     │    450.00 │       "
                                  "    │   -450.00 ");
               // An empty row below the six results must have its column rules back and no trace
               // of the help text.
               EXPECT_EQ(text(24), "            │   │                           │           │      "
                                   "     │           ");
               EXPECT_EQ(text(1, 50, 79), "      Somme totale: 731.50    ");
               EXPECT_EQ(text(2, 71, 79), "  Somme  ");
               EXPECT_EQ(text(25, 1, 70),
                         " F1 Aide  ECHAP Retour          6 opérations trouvées          * FIN *");
               EXPECT_EQ(cursor(), std::make_pair(1, 3));
           }},
          {{Down, Escape}}});
    // After the help, the keys reach the results again: Escape closes them and the register's
    // header returns.
    EXPECT_EQ(text(2, 70, 80), "  Solde R  ");
}
