// The search criteria dialog: the grid and its moves, the date keys, the toggles, the label
// and amount editors, and the criteria kept from one opening to the next. The box as it opens
// is a screen case (tests/screens/search-dialog-*).
#include "search_fixture.h"

#include <cstring>
#include <string>

namespace {

// "dd/mm/yyyy" of three numbers.
std::string dateText(int d, int m, int y) {
    // The form takes ten characters and the terminator, so 16 bytes leave room; snprintf cuts a
    // longer result instead of writing past the array.
    char s[16];
    // The padding matters because results are compared as strings with table entries such as
    // "01/03/1998"; without it 1, 3, 1998 would give "1/3/1998".
    std::snprintf(s, sizeof s, "%02d/%02d/%04d", d, m, y);
    return s;
}

// Opens a small account before each test. Its last operation, of 15/03/1998, sets the dialog's
// default period, so tests that don't preset the criteria expect March 1998; adding a later
// operation here would shift their dates.
class SearchDialog : public SearchTest {
  protected:
    // Overriding replaces the base version, so that one is called by hand, and first: the account
    // is opened on the state it prepares.
    void SetUp() override {
        SearchTest::SetUp();
        openAccount({{"02/03/1998", "Salaire", 1200.0, true}, {"15/03/1998", "Loyer", -450.0}});
    }
    // Reads the stored criteria, not the screen, so a test can check that what the cells show and
    // what is kept agree.
    static std::string fromDate() {
        return dateText(searchCriteria.fromDay, searchCriteria.fromMonth, searchCriteria.fromYear);
    }
    // Also gives the stored to-date while the cell shows "--/--/----" for an open-ended range,
    // which is how the tests see that hiding the date doesn't lose it.
    static std::string toDate() {
        return dateText(searchCriteria.toDay, searchCriteria.toMonth, searchCriteria.toYear);
    }
};

} // namespace

// ---- The box --------------------------------------------------------------------------------

TEST_F(SearchDialog, EscapeGivesTheRegisterBack) {
    // Screen rows count from 1 and the array from 0, hence row - 1 here and in the comparison
    // below.
    std::string before[25];
    for (int row = 1; row <= 25; ++row)
        before[row - 1] = text(row);
    auto cursorBefore = cursor();
    pressKeys({keys::F5, keys::Escape});
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(text(row), before[row - 1]) << row;
    EXPECT_EQ(cursor(), cursorBefore);
    // The row comparison covers characters only, so one cell's colours are checked too. Note the
    // argument order: colors takes the column first, text the row first.
    EXPECT_EQ(colors(20, 3), "7/0");
    EXPECT_FALSE(account.dirty);
}

// ---- Defaults -------------------------------------------------------------------------------

TEST_F(SearchDialog, DefaultsComeFromTheLastOperation) {
    // One account and the period the dialog must propose for it: the whole month of the last
    // operation, or of today when there is none.
    struct Case {
        const char* lastDate; // nullptr: an empty account, today being 05/02/2023
        const char* range;    // row 9, columns 27 to 53
        const char* month;    // row 10, columns 31 to 44
    };
    // The last day follows the month and leap years: February ends on the 29th in 1980 and 2000,
    // on the 28th in 1998 and 2023. The month name is right-aligned before the year, and
    // "Septembre 1998" fills the 14 columns exactly.
    const Case cases[] = {
        {"14/02/1980", "01/02/1980 au 29/02/1980", "  Février 1980"},
        {"10/02/1998", "01/02/1998 au 28/02/1998", "  Février 1998"},
        {"03/02/2000", "01/02/2000 au 29/02/2000", "  Février 2000"},
        {"30/04/2001", "01/04/2001 au 30/04/2001", "    Avril 2001"},
        {"31/12/2099", "01/12/2099 au 31/12/2099", " Décembre 2099"},
        {"08/09/1998", "01/09/1998 au 30/09/1998", "Septembre 1998"},
        {nullptr, "01/02/2023 au 28/02/2023", "  Février 2023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // Criteria outlive the dialog, so without a fresh start the second case would still show
        // the first one's period.
        resetGlobalState();
        // The console's date is set for the whole table, but it must show through in the empty
        // account alone; with operations, the last one's date wins over February 2023.
        con.day = 5, con.month = 2, con.year = 2023;
        // The first operation is dated January 1980 on purpose: taking the defaults from it
        // instead of the last one would fail the other months.
        if (c.lastDate) openAccount({{"01/01/1980", "Premier", 1.0}, {c.lastDate, "Dernier", 2.0}});
        else openAccount({});
        inDialog({keys::F5}, [&] {
            EXPECT_EQ(text(9, 28, 51), c.range);
            EXPECT_EQ(text(10, 31, 44), c.month);
        });
    }
}

// The default is 100 units of whichever currency the register shows, not 100 francs converted:
// 100.00 euros here, whereas switching the currency inside the dialog turns 100.00 francs into
// 15.24 euros.
TEST_F(SearchDialog, DefaultThresholdIsInTheDisplayCurrency) {
    view.currency = 1;
    inDialog({keys::F5}, [] {
        EXPECT_EQ(boxRow(18),
                  "   [ ]  Montant >= 100.00_____  Euros     [ ] En valeur absolue     ");
    });
    // The remaining defaults are read from the stored criteria. No criterion is on, yet the
    // secondary settings already hold values (contains, ignore case, >=), ready for when one is
    // turned on.
    const SearchCriteria& c = searchCriteria;
    EXPECT_EQ(c.dateMode, DateMode::any);
    EXPECT_EQ(c.pointedFilter, PointedFilter::any);
    EXPECT_FALSE(c.labelOn || c.amountOn || c.toEnd || c.absoluteValue);
    EXPECT_TRUE(c.ignoreCase);
    EXPECT_EQ(c.labelMode, LabelMode::contains);
    EXPECT_EQ(c.amountComparison, Comparison::greaterOrEqual);
    EXPECT_EQ(c.threshold, 100.0);
    EXPECT_EQ(c.thresholdCurrency, 1);
}

TEST_F(SearchDialog, CriteriaAreKeptUntilCtrlR) {
    using namespace keys;
    // Space turns the date criterion on, two moves right reach the from-day, and + takes 01/03 to
    // 02/03/1998. Escape closes the box without undoing any of it, and F6 opens it again on the
    // same criteria.
    inDialog({F5, Space, Right, Right, ch('+'), Escape, F6}, [] {
        EXPECT_EQ(boxRow(9),
                  "   [x]  Date  (o)  du 02/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  ");
        EXPECT_EQ(cursor(), std::make_pair(8, 9)) << "the cursor starts on the first cell again";
    });

    // A later operation: Ctrl+R takes the defaults from it and leaves the cursor in place.
    account.operations[account.count] = makeOperation({"20/02/2000", "Plus tard", 5.0});
    // The new operation was written just past the last one; it becomes the last, and so the source
    // of the defaults, once the count includes it.
    ++account.count;
    // The moves go from (0,0) to (0,1), down to (1,0), then right to (1,2), the year of the month
    // row. Ctrl+R must replace the kept March criteria there without sending the cursor back to
    // the first cell.
    inDialog({F5, Right, Down, Right, Right, CtrlR}, [] {
        EXPECT_EQ(boxRow(9),
                  "   [ ]  Date  ( )  du 01/02/2000 au 29/02/2000  [ ] Jusqu'a la fin  ");
        EXPECT_EQ(text(10, 31, 44), "  Février 2000");
        EXPECT_EQ(cursor(), placeOf(1, 2));
        // Column 41 is the first digit of the year in "  Février 2000", so this checks that the
        // current cell is still highlighted after the row is redrawn.
        EXPECT_EQ(colors(41, 10), "14/4");
    });
}

// ---- Moving in the grid ---------------------------------------------------------------------

TEST_F(SearchDialog, UpAndDownFollowTheirTables) {
    // Where Up and Down lead from one cell. The two are not inverses: Down from (0,2) goes to
    // (1,1), but Up from there goes to (0,3), so both directions are listed for each cell.
    struct Move {
        int row, column;
        int upRow, upColumn;     // -1: Up stays
        int downRow, downColumn; // -1: Down stays
    };
    // One entry for each of 25 cells, in rows of 9, 3, 2, 1, 4, 5 and 1. A cell added to the grid
    // needs its own entry, and the entries of its neighbours may change too.
    const Move moves[] = {
        {0, 0, -1, -1, 2, 0}, {0, 1, -1, -1, 1, 0}, {0, 2, -1, -1, 1, 1}, {0, 3, -1, -1, 1, 1},
        {0, 4, -1, -1, 1, 2}, {0, 5, -1, -1, 1, 2}, {0, 6, -1, -1, 1, 2}, {0, 7, -1, -1, 1, 2},
        {0, 8, -1, -1, 1, 2}, {1, 0, 0, 1, 2, 1},   {1, 1, 0, 3, 2, 1},   {1, 2, 0, 4, 2, 1},
        {2, 0, 0, 0, 4, 0},   {2, 1, 1, 0, 3, 0},   {3, 0, 2, 1, 4, 0},   {4, 0, 2, 0, 5, 0},
        {4, 1, 3, 0, 5, 1},   {4, 2, 3, 0, 5, 2},   {4, 3, 3, 0, 5, 4},   {5, 0, 4, 0, 6, 0},
        {5, 1, 4, 1, 6, 0},   {5, 2, 4, 2, 6, 0},   {5, 3, 4, 2, 6, 0},   {5, 4, 4, 2, 6, 0},
        {6, 0, 5, 0, -1, -1},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.row) + "," + std::to_string(m.column));
        auto here = placeOf(m.row, m.column);
        // Confirms that the path reaches the cell before its moves are judged. The assertion
        // leaves just the lambda, so the two checks below still run after a failure.
        inDialog(Keys{keys::F5} + pathTo(m.row, m.column), [&] { ASSERT_EQ(cursor(), here); });
        // The cursor starts on the first cell at each opening, so the path is walked again for
        // each direction. A negative row means the key must leave the cursor where it is.
        inDialog(Keys{keys::F5} + pathTo(m.row, m.column) + Keys{keys::Up},
                 [&] { EXPECT_EQ(cursor(), m.upRow < 0 ? here : placeOf(m.upRow, m.upColumn)); });
        inDialog(Keys{keys::F5} + pathTo(m.row, m.column) + Keys{keys::Down}, [&] {
            EXPECT_EQ(cursor(), m.downRow < 0 ? here : placeOf(m.downRow, m.downColumn));
        });
    }
}

TEST_F(SearchDialog, LeftAndRight) {
    using namespace keys;
    struct Case {
        int row, column;
        Bytes key;
        int toRow, toColumn;
    };
    // Moves stop at the ends of a row instead of wrapping, with two exceptions: Left from the
    // first cell of rows 1 and 3, which continue the criterion above, goes to that criterion's
    // box, (0,0) or (2,0).
    const Case cases[] = {
        {3, 0, Left, 2, 0}, // "Opération non pointée" to the pointed criterion box
        {1, 0, Left, 0, 0}, // the month radio button to the date criterion box
        {1, 2, Left, 1, 1},  {0, 5, Left, 0, 4},  {0, 0, Left, 0, 0},  {2, 0, Left, 2, 0},
        {0, 7, Right, 0, 8}, {0, 8, Right, 0, 8}, {1, 2, Right, 1, 2}, {3, 0, Right, 3, 0},
        {4, 2, Right, 4, 3}, {5, 4, Right, 5, 4}, {6, 0, Right, 6, 0}, {6, 0, Left, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        inDialog(Keys{F5} + pathTo(c.row, c.column) + Keys{c.key},
                 [&] { EXPECT_EQ(cursor(), placeOf(c.toRow, c.toColumn)); });
    }
}

// ---- The button and the refusal -------------------------------------------------------------

TEST_F(SearchDialog, NoCriterionRefusesTheSearch) {
    using namespace keys;
    // The message is 29 characters wide, exactly columns 25 to 53; the checks that it is gone
    // expect 29 spaces there.
    const std::string message = "! Aucun critère sélectionné !";
    // Run twice, on reaching the button and again after Enter and Space. The refusal thus appears
    // on arrival, and pressing the button must change nothing.
    auto onTheButton = [&] {
        EXPECT_EQ(text(22, 25, 53), message);
        EXPECT_EQ(colors(25, 22), "7/1");
        EXPECT_EQ(colors(32, 20), "15/4");
        EXPECT_EQ(cursor(), std::make_pair(32, 20));
        // The title still standing, with the usual help text on the status line, shows that Enter
        // neither closed the box nor started a search.
        EXPECT_EQ(boxRow(5),
                  "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  ");
        EXPECT_EQ(text(25, 2, 8), "F1 Aide") << "no results view";
    };
    play({{Keys{F5} + pathTo(6, 0), onTheButton},
          {{Enter, Space, Enter}, onTheButton}, // Enter and Space do nothing
          {{Up},
           [] {
               // Leaving the button wipes the message and gives the button its ordinary colours,
               // 0/3 instead of 15/4.
               EXPECT_EQ(text(22, 25, 53), std::string(29, ' '));
               EXPECT_EQ(colors(32, 20), "0/3");
           }},
          {{Escape}}});

    // With a criterion there is no message, and Space on the button still does nothing.
    inDialog(Keys{F5, Space} + pathTo(6, 0) + Keys{Space}, [] {
        EXPECT_EQ(text(22, 25, 53), std::string(29, ' '));
        EXPECT_EQ(cursor(), std::make_pair(32, 20));
    });
}

// ---- Date keys ------------------------------------------------------------------------------

TEST_F(SearchDialog, DateStepping) {
    // A starting range, one key on one cell, and the range and mode it must leave. Columns 2, 3
    // and 4 are the day, month and year of the from-date, 5, 6 and 7 those of the to-date; mode 1
    // is the range, 0 no date criterion.
    struct Case {
        const char* from;
        const char* to;
        bool toEnd;
        int column; // in grid row 0
        char key;
        const char* expectedFrom;
        const char* expectedTo;
        int expectedMode;
    };
    // A day the new month lacks is cut: 31/01/2001 plus a month gives 28/02/2001. The moved date
    // drags the other along when they would cross, so 28/02/2001 twice plus a day gives 01/03/2001
    // twice. A step outside 1980 to 2099 changes no date but still turns the range on. With the
    // to-date hidden, its three cells ignore the keys and the criterion stays off.
    const Case cases[] = {
        {"15/03/2001", "31/03/2001", false, 2, '+', "16/03/2001", "31/03/2001", 1},
        {"28/02/2001", "28/02/2001", false, 2, '+', "01/03/2001", "01/03/2001", 1},
        {"28/02/2000", "31/03/2000", false, 2, '+', "29/02/2000", "31/03/2000", 1},
        {"31/12/2001", "31/12/2003", false, 2, '+', "01/01/2002", "31/12/2003", 1},
        {"31/12/2099", "31/12/2099", false, 2, '+', "31/12/2099", "31/12/2099", 1},
        {"31/01/2001", "15/02/2001", false, 3, '+', "28/02/2001", "28/02/2001", 1},
        {"31/01/2000", "15/03/2000", false, 3, '+', "29/02/2000", "15/03/2000", 1},
        {"15/12/2001", "31/12/2003", false, 3, '+', "15/01/2002", "31/12/2003", 1},
        {"15/12/2099", "31/12/2099", false, 3, '+', "15/12/2099", "31/12/2099", 1},
        {"29/02/2000", "31/12/2003", false, 4, '+', "28/02/2001", "31/12/2003", 1},
        {"10/05/2099", "31/12/2099", false, 4, '+', "10/05/2099", "31/12/2099", 1},
        {"01/03/2000", "31/03/2000", false, 2, '-', "29/02/2000", "31/03/2000", 1},
        {"01/01/2001", "31/03/2001", false, 2, '-', "31/12/2000", "31/03/2001", 1},
        {"01/01/1980", "31/03/1980", false, 2, '-', "01/01/1980", "31/03/1980", 1},
        {"31/03/2001", "31/03/2001", false, 3, '-', "28/02/2001", "31/03/2001", 1},
        {"15/01/1980", "31/03/1980", false, 3, '-', "15/01/1980", "31/03/1980", 1},
        {"15/01/2001", "31/03/2001", false, 3, '-', "15/12/2000", "31/03/2001", 1},
        {"29/02/2004", "31/03/2004", false, 4, '-', "28/02/2003", "31/03/2004", 1},
        {"10/05/1980", "31/12/1980", false, 4, '-', "10/05/1980", "31/12/1980", 1},
        {"10/03/2001", "10/03/2001", false, 5, '-', "09/03/2001", "09/03/2001", 1},
        {"10/03/2001", "31/03/2001", false, 6, '-', "28/02/2001", "28/02/2001", 1},
        {"01/02/2001", "31/03/2001", false, 6, '-', "01/02/2001", "28/02/2001", 1},
        {"31/03/2001", "31/03/2001", false, 6, '-', "28/02/2001", "28/02/2001", 1},
        {"10/03/2001", "31/03/2001", false, 7, '-', "31/03/2000", "31/03/2000", 1},
        {"10/03/2001", "31/12/2001", false, 5, '+', "10/03/2001", "01/01/2002", 1},
        {"10/03/2001", "31/12/2001", false, 6, '+', "10/03/2001", "31/01/2002", 1},
        {"10/03/2001", "29/02/2004", false, 7, '+', "10/03/2001", "28/02/2005", 1},
        {"10/03/2001", "31/12/2099", false, 5, '+', "10/03/2001", "31/12/2099", 1},
        {"10/03/2001", "31/12/2099", false, 7, '+', "10/03/2001", "31/12/2099", 1},
        {"10/03/2001", "31/03/2001", true, 5, '+', "10/03/2001", "31/03/2001", 0},
        {"10/03/2001", "31/03/2001", true, 6, '-', "10/03/2001", "31/03/2001", 0},
        {"10/03/2001", "31/03/2001", true, 7, '+', "10/03/2001", "31/03/2001", 0},
        {"10/03/2001", "31/03/2001", true, 2, '+', "11/03/2001", "31/03/2001", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " column " + std::to_string(c.column) +
                     " " + c.key);
        // The reference is to the criteria the dialog works on, so the dates set through it are
        // what F5 shows. Presetting anew also clears the mode left on by the case before.
        SearchCriteria& s = presetCriteria();
        std::sscanf(c.from, "%d/%d/%d", &s.fromDay, &s.fromMonth, &s.fromYear);
        std::sscanf(c.to, "%d/%d/%d", &s.toDay, &s.toMonth, &s.toYear);
        s.toEnd = c.toEnd;
        inDialog(Keys{keys::F5} + pathTo(0, c.column) + Keys{keys::ch(c.key)}, [&] {
            // The cells show the dates, or the hidden to-date.
            EXPECT_EQ(text(9, 28, 37), c.expectedFrom);
            EXPECT_EQ(text(9, 42, 51), c.toEnd ? std::string("--/--/----") : c.expectedTo);
            // The criterion's box is ticked for any mode but 0, while the range's radio button is
            // on for mode 1 alone, since mode 2 selects the month instead.
            EXPECT_EQ(text(9, 9, 11), c.expectedMode ? "[x]" : "[ ]");
            EXPECT_EQ(text(9, 20, 22), c.expectedMode == 1 ? "(o)" : "( )");
        });
        EXPECT_EQ(fromDate(), c.expectedFrom);
        // With an open end the cell shows dashes, so this is where the hidden date is seen to be
        // unchanged.
        EXPECT_EQ(toDate(), c.expectedTo);
        EXPECT_EQ(static_cast<int>(searchCriteria.dateMode), c.expectedMode);
    }
}

TEST_F(SearchDialog, MonthStepping) {
    // Column 1 is the month and column 2 the year; the expected mode is 2 when the key selects the
    // month criterion and 0 when it does nothing.
    struct Case {
        int month, year;
        int column; // in grid row 1
        keys::Bytes key;
        int expectedMonth, expectedYear, expectedMode;
        const char* shown; // row 10, columns 31 to 44
    };
    // The month carries into the year, so December 2001 plus one is January 2002. At 1980 and 2099
    // the key is ignored and, unlike in the range cells, the criterion stays off. Alt with plus or
    // minus acts like the plain key.
    const Case cases[] = {
        {3, 2001, 1, keys::ch('+'), 4, 2001, 2, "    Avril 2001"},
        {12, 2001, 1, keys::ch('+'), 1, 2002, 2, "  Janvier 2002"},
        {12, 2099, 1, keys::ch('+'), 12, 2099, 0, " Décembre 2099"},
        {1, 2001, 1, keys::ch('-'), 12, 2000, 2, " Décembre 2000"},
        {1, 1980, 1, keys::ch('-'), 1, 1980, 0, "  Janvier 1980"},
        {7, 2001, 2, keys::ch('+'), 7, 2002, 2, "  Juillet 2002"},
        {8, 2001, 2, keys::ch('-'), 8, 2000, 2, "     Aout 2000"},
        {8, 2099, 2, keys::ch('+'), 8, 2099, 0, "     Aout 2099"},
        {8, 1980, 2, keys::ch('-'), 8, 1980, 0, "     Aout 1980"},
        {5, 2001, 1, keys::AltPlus, 6, 2001, 2, "     Juin 2001"},
        {5, 2001, 1, keys::AltMinus, 4, 2001, 2, "    Avril 2001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SearchCriteria& s = presetCriteria();
        s.searchMonth = c.month;
        s.searchYear = c.year;
        inDialog(Keys{keys::F5} + pathTo(1, c.column) + Keys{c.key}, [&] {
            EXPECT_EQ(text(10, 31, 44), c.shown);
            EXPECT_EQ(text(10, 20, 22), c.expectedMode == 2 ? "(o)" : "( )");
        });
        EXPECT_EQ(searchCriteria.searchMonth, c.expectedMonth);
        EXPECT_EQ(searchCriteria.searchYear, c.expectedYear);
        EXPECT_EQ(static_cast<int>(searchCriteria.dateMode), c.expectedMode);
    }
}

TEST_F(SearchDialog, PlusAndMinusOutsideTheDateCellsDoNothing) {
    // The cells are boxes, radio buttons and the amount, none of which holds a date. The first
    // pair is spelled out to give the list its element type; the bare braces after it could not.
    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {0, 8}, {1, 0}, {2, 0}, {5, 2}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        presetCriteria();
        // Filled by the first step and compared in the second, with the dialog open throughout. It
        // must outlive both lambdas, which hold it by reference.
        std::string shown[10];
        play({{Keys{keys::F5} + pathTo(row, column),
               [&] {
                   for (int r = 9; r <= 18; ++r)
                       shown[r - 9] = boxRow(r);
               }},
              {{keys::ch('+'), keys::ch('-'), keys::AltPlus},
               [&] {
                   for (int r = 9; r <= 18; ++r)
                       EXPECT_EQ(boxRow(r), shown[r - 9]) << r;
               }},
              {{keys::Escape}}});
        // The rows could look right while the stored mode had changed, so that is checked as well.
        EXPECT_EQ(searchCriteria.dateMode, DateMode::any);
    }
}

TEST_F(SearchDialog, OpenEndedRange) {
    using namespace keys;
    // Ticking the open end also turns the date criterion on. Unticking it brings back 31/03/1998,
    // which was hidden and not erased, and leaves the criterion on.
    play({{Keys{F5} + pathTo(0, 8) + Keys{Space},
           [] {
               EXPECT_EQ(boxRow(9),
                         "   [x]  Date  (o)  du 01/03/1998 au --/--/----  [x] Jusqu'a la fin  ");
           }},
          {{Space},
           [] {
               EXPECT_EQ(boxRow(9),
                         "   [x]  Date  (o)  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  ");
           }},
          {{Escape}}});
    EXPECT_EQ(searchCriteria.dateMode, DateMode::range);

    // A to-date left before the from-date comes back equal to it.
    SearchCriteria& s = presetCriteria();
    s.toEnd = true;
    // While the end is open the two dates may stand in the wrong order. Unticking must restore the
    // order before the to-date shows again, so 01/01/1990 is raised to the from-date, 01/03/1998.
    s.toDay = 1, s.toMonth = 1, s.toYear = 1990;
    inDialog(Keys{F5} + pathTo(0, 8) + Keys{Space},
             [] { EXPECT_EQ(text(9, 42, 51), "01/03/1998"); });
    EXPECT_EQ(toDate(), "01/03/1998");
}

// ---- Space on the boxes and buttons ---------------------------------------------------------

TEST_F(SearchDialog, SpaceTogglesAndTheRowsShowIt) {
    using namespace keys;
    // Keys, and one or two rows as they must then read. The second row is for choices spread over
    // two lines, where selecting one radio button must clear the other.
    struct Case {
        Keys keys; // after F5
        int row;
        const char* shown;
        int otherRow = 0; // a second row to check, 0 for none
        const char* otherShown = "";
    };
    // Space on a criterion's own box turns it on or off, and turning it off clears its radio
    // buttons. Space on a setting beside it changes the setting and turns the criterion on; a
    // second Space there undoes the setting but not the criterion. The comparison goes round from
    // >= through <, <=, = and > back to >=, five presses in all.
    const Case cases[] = {
        {{Space}, 9, "   [x]  Date  (o)  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  "},
        {{Space, Space}, 9, "   [ ]  Date  ( )  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  "},
        {{Right, Space}, 9, "   [x]  Date  (o)  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  "},
        {pathTo(1, 0) + Keys{Space}, 9,
         "   [x]  Date  ( )  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  ", 10,
         "              (o)  mois:      Mars 1998                             "},
        {pathTo(1, 0) + Keys{Space, Left, Space}, 9,
         "   [ ]  Date  ( )  du 01/03/1998 au 31/03/1998  [ ] Jusqu'a la fin  ", 10,
         "              ( )  mois:      Mars 1998                             "},
        {{Down, Space},
         12,
         "   [x]  (o)  Opération pointée                                      ",
         13,
         "        ( )  Opération non pointée                                  "},
        {{Down, Space, Space},
         12,
         "   [ ]  ( )  Opération pointée                                      "},
        {pathTo(3, 0) + Keys{Space}, 12,
         "   [x]  ( )  Opération pointée                                      ", 13,
         "        (o)  Opération non pointée                                  "},
        {pathTo(3, 0) + Keys{Space, Left, Space}, 12,
         "   [ ]  ( )  Opération pointée                                      ", 13,
         "        ( )  Opération non pointée                                  "},
        {pathTo(3, 0) + Keys{Space, Up, Space}, 12,
         "   [x]  (o)  Opération pointée                                      ", 13,
         "        ( )  Opération non pointée                                  "},
        {pathTo(4, 0) + Keys{Space}, 15,
         "   [x]  Libellé ≈ __________________________    [x] Ignorer diff.   "},
        {pathTo(4, 1) + Keys{Space}, 15,
         "   [x]  Libellé = __________________________    [x] Ignorer diff.   "},
        {pathTo(4, 1) + Keys{Space, Space}, 15,
         "   [x]  Libellé ≈ __________________________    [x] Ignorer diff.   "},
        {pathTo(4, 3) + Keys{Space}, 15,
         "   [x]  Libellé ≈ __________________________    [ ] Ignorer diff.   "},
        {pathTo(5, 0) + Keys{Space}, 18,
         "   [x]  Montant >= 100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 1) + Keys{Space}, 18,
         "   [x]  Montant <  100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 1) + Keys{Space, Space}, 18,
         "   [x]  Montant <= 100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 1) + Keys{Space, Space, Space}, 18,
         "   [x]  Montant  = 100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 1) + Keys{Space, Space, Space, Space}, 18,
         "   [x]  Montant >  100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 1) + Keys{Space, Space, Space, Space, Space}, 18,
         "   [x]  Montant >= 100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 3) + Keys{Space}, 18,
         "   [x]  Montant >= 15.24______  Euros     [ ] En valeur absolue     "},
        {pathTo(5, 3) + Keys{Space, Space}, 18,
         "   [x]  Montant >= 100.00_____  Francs    [ ] En valeur absolue     "},
        {pathTo(5, 4) + Keys{Space}, 18,
         "   [x]  Montant >= 100.00_____  Francs    [x] En valeur absolue     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Cases count their presses from the same start: nothing on, >= and 100.00 francs. Without
        // this a toggle would depend on the case before.
        presetCriteria();
        inDialog(Keys{F5} + c.keys, [&] {
            EXPECT_EQ(boxRow(c.row), c.shown);
            if (c.otherRow) { EXPECT_EQ(boxRow(c.otherRow), c.otherShown); }
        });
    }
}

TEST_F(SearchDialog, CurrencyAndAbsoluteValueConvertTheThreshold) {
    using namespace keys;
    presetCriteria();
    play({{Keys{F5} + pathTo(5, 3) + Keys{Space},
           [] {
               // The stored value is 15.2449..., not the 15.24 on screen. Converting the rounded
               // figure back would give 99.97 francs, so the second Space would miss 100. The
               // tolerance covers the division and multiplication.
               EXPECT_NEAR(searchCriteria.threshold, 100.0 / 6.55957, 1e-9);
               EXPECT_EQ(searchCriteria.thresholdCurrency, 1);
           }},
          {{Space},
           [] {
               EXPECT_NEAR(searchCriteria.threshold, 100.0, 1e-9);
               EXPECT_EQ(searchCriteria.thresholdCurrency, 0);
           }},
          {{Escape}}});

    presetCriteria().threshold = -50.0;
    play({{Keys{F5} + pathTo(5, 4) + Keys{Space},
           [] {
               // An absolute value can't be compared usefully with a negative threshold, so
               // ticking the box drops the sign: -50 becomes 50. The sign is not remembered, as
               // the next step shows.
               EXPECT_EQ(searchCriteria.threshold, 50.0);
               EXPECT_EQ(text(18, 25, 35), "50.00______");
           }},
          {{Space},
           [] {
               EXPECT_FALSE(searchCriteria.absoluteValue);
               EXPECT_EQ(searchCriteria.threshold, 50.0) << "turning it off leaves the threshold";
           }},
          {{Escape}}});
}

// ---- Label and amount editors ---------------------------------------------------------------

TEST_F(SearchDialog, LabelEditor) {
    using namespace keys;
    presetCriteria();
    play({{Keys{F5} + pathTo(4, 2) + Keys{Enter},
           [] {
               // The editor's field is 27 columns wide, one more than the longest label, which
               // leaves a cell for the cursor after the 26th character.
               EXPECT_EQ(text(15, 24, 50), std::string(27, ' '));
               EXPECT_EQ(colors(24, 15), "14/5");
               EXPECT_EQ(colors(50, 15), "14/5");
               // Column 51 keeps the box's colours, so the field ends at 50.
               EXPECT_EQ(colors(51, 15), "15/1");
               EXPECT_EQ(cursor(), std::make_pair(24, 15));
           }},
          {typed("eco") + Keys{Enter},
           [] {
               EXPECT_EQ(boxRow(15),
                         "   [x]  Libellé ≈ eco_______________________    [x] Ignorer diff.   ");
               EXPECT_EQ(colors(24, 15), "14/4");
               EXPECT_EQ(colors(50, 15), "15/1");
               EXPECT_EQ(cursor(), placeOf(4, 2));
           }},
          {{Escape}}});
    // The label is a C string, so its characters are compared; EXPECT_EQ could compare addresses.
    EXPECT_STREQ(searchCriteria.labelText, "eco");
    EXPECT_TRUE(searchCriteria.labelOn);

    // Escape keeps the text and leaves the criterion off; Space opens the editor too.
    inDialog(Keys{F5} + pathTo(4, 0) + Keys{Space, Right, Right, Space} + typed("xyz") +
                 Keys{Escape},
             [] {
                 // The criterion was still on from the first part, so the Space on its box turns
                 // it off before the editor opens. Escape then drops "xyz" and must not turn the
                 // criterion on again, as Enter would.
                 EXPECT_EQ(boxRow(15),
                           "   [ ]  Libellé ≈ eco_______________________    [x] Ignorer diff.   ");
             });
    EXPECT_STREQ(searchCriteria.labelText, "eco");
    EXPECT_FALSE(searchCriteria.labelOn);

    // At most 26 characters; the 27th cell is given back to the box.
    inDialog(Keys{F5} + pathTo(4, 2) + Keys{Space, Backspace, Backspace, Backspace} +
                 typed("abcdefghijklmnopqrstuvwxyz!") + Keys{Enter},
             [] { EXPECT_EQ(text(15, 24, 50), "abcdefghijklmnopqrstuvwxyz "); });
    // The editor opens with the cursor after "eco", so three Backspaces empty it. The 26 letters
    // then fill the label and the "!" is refused.
    EXPECT_STREQ(searchCriteria.labelText, "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(SearchDialog, AmountEditor) {
    using namespace keys;
    // A threshold, the text the editor opens on, the keys typed there, and what must be stored
    // afterwards. The opening text uses a decimal comma and drops trailing zeros: 12.5 gives
    // "12,5", and zero an empty field.
    struct Case {
        double threshold; // before
        const char* shownAtStart;
        Keys edit; // typed in the field, ending with Enter or Escape
        double expected;
        bool amountOn;
    };
    // Enough for "100" and no more, as the cursor starts after the text; a case with another
    // starting threshold needs its own count.
    const Keys clear{Backspace, Backspace, Backspace};
    // Comma and point both mark decimals, spaces are ignored, a plus sign and a missing leading
    // zero are accepted, and an empty field means 0. 9999999.99 is the largest size accepted
    // either way: 10000000 closes the editor but keeps the old threshold and leaves the criterion
    // off, as Escape does.
    const Case cases[] = {
        {100.0, "100         ", {Enter}, 100.0, true},
        {12.5, "12,5        ", {Enter}, 12.5, true},
        {0.0, "            ", typed("7") + Keys{Enter}, 7.0, true},
        {100.0, "100         ", clear + typed("12,50") + Keys{Enter}, 12.5, true},
        {100.0, "100         ", clear + typed("1 523,47") + Keys{Enter}, 1523.47, true},
        {100.0, "100         ", clear + typed("  -7.5 ") + Keys{Enter}, -7.5, true},
        {100.0, "100         ", clear + typed("+.5") + Keys{Enter}, 0.5, true},
        {100.0, "100         ", clear + Keys{Enter}, 0.0, true},
        {100.0, "100         ", clear + typed("9999999.99") + Keys{Enter}, 9999999.99, true},
        {100.0, "100         ", clear + typed("-9999999.99") + Keys{Enter}, -9999999.99, true},
        // Longer than the field with its group spaces: the field scrolls, nothing is lost.
        {100.0, "100         ", clear + typed("-9 999 999,99") + Keys{Enter}, -9999999.99, true},
        {100.0, "100         ", clear + typed("10000000") + Keys{Enter}, 100.0, false},
        {100.0, "100         ", clear + typed("5") + Keys{Escape}, 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownAtStart);
        presetCriteria().threshold = c.threshold;
        play({{Keys{F5} + pathTo(5, 2) + Keys{Enter},
               [&] {
                   EXPECT_EQ(text(18, 25, 36), c.shownAtStart);
                   EXPECT_EQ(colors(25, 18), "14/5");
                   EXPECT_EQ(colors(36, 18), "14/5");
                   EXPECT_EQ(colors(37, 18), "14/1");
               }},
              {c.edit,
               [&] {
                   EXPECT_EQ(text(18, 9, 11), c.amountOn ? "[x]" : "[ ]");
                   // The field is one column wider than the cell, so column 36 must get the box's
                   // colours back when the editor closes.
                   EXPECT_EQ(colors(36, 18), "15/1");
                   EXPECT_EQ(cursor(), placeOf(5, 2)) << "back in the dialog";
               }},
              {{Escape}}});
        // Compared exactly: reading "1 523,47" must give the same double as the literal 1523.47.
        EXPECT_EQ(searchCriteria.threshold, c.expected);
        EXPECT_EQ(searchCriteria.amountOn, c.amountOn);
    }
}

// What is not a number is refused with the error beep, the editor open on the text as typed.
TEST_F(SearchDialog, AmountEditorRefusesWhatIsNotANumber) {
    using namespace keys;
    // Several of these, such as "1e5", "0x10" and "inf", would pass a general C number parser, so
    // the editor has to be stricter. "12,345" is refused for its third decimal; the comma never
    // groups thousands.
    for (const char* t : {"12a", "1,2,3", "--5", "1e5", "0x10", "inf", "12,345"}) {
        SCOPED_TRACE(t);
        presetCriteria();
        // These texts are plain ASCII, so the byte count is also the number of columns, used to
        // place the end of the text and the cursor.
        const int length = static_cast<int>(std::strlen(t));
        play({{Keys{F5} + pathTo(5, 2) + Keys{Enter, Backspace, Backspace, Backspace} + typed(t) +
                   Keys{Enter},
               [&] {
                   EXPECT_EQ(con.beeps(), 1);
                   EXPECT_EQ(text(18, 25, 24 + length), t);
                   EXPECT_EQ(colors(25, 18), "14/5") << "still the editor";
                   // The cursor stays after the last character typed, so the user can correct the
                   // text. The first Escape below closes the editor and the second the dialog.
                   EXPECT_EQ(cursor(), std::make_pair(25 + length, 18));
               }},
              {{Escape}, [] { EXPECT_EQ(text(18, 25, 35), "100.00_____"); }},
              {{Escape}}});
        EXPECT_EQ(searchCriteria.threshold, 100.0);
        EXPECT_FALSE(searchCriteria.amountOn);
        // Starts the count again, so that the single beep expected for the next text is its own.
        con.tones = 0;
    }
}

// The threshold cell shows no "-0.00"; in euros the editor opens on the cents, and Enter on
// them keeps the threshold exactly.
TEST_F(SearchDialog, AmountCellAndEuroThreshold) {
    using namespace keys;
    // Two decimals would turn this into "-0.00". The cell drops the sign, and the check after the
    // dialog shows that displaying the value doesn't round what is stored.
    presetCriteria().threshold = -0.001;
    inDialog(Keys{F5}, [] { EXPECT_EQ(text(18, 25, 36), "0.00_______ "); });
    EXPECT_EQ(searchCriteria.threshold, -0.001);

    presetCriteria();
    searchCriteria.thresholdCurrency = 1;
    // About 15.2449 euros, a value its two shown decimals can't represent, which is what makes the
    // next step a real test.
    searchCriteria.threshold = 100.0 / euroRate;
    play({{Keys{F5} + pathTo(5, 2) + Keys{Enter},
           [] { EXPECT_EQ(text(18, 25, 36), "15,24       "); }},
          {{Enter}, [] { EXPECT_EQ(text(18, 25, 36), "15.24______ "); }},
          {{Escape}}});
    // An exact comparison on purpose: Enter on the untouched "15,24" must not store 15.24. The
    // criterion is turned on all the same.
    EXPECT_EQ(searchCriteria.threshold, 100.0 / euroRate);
    EXPECT_TRUE(searchCriteria.amountOn);
}
