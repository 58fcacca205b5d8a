// Moving the selection and the window; D and Ctrl+D.
#include "fixture.h"

using Navigation = RegisterTest;

TEST_F(Navigation, DownAndUpStopAtTheEnds) {
    // The account opens with the entry line selected, at index 5, one past the last operation; the
    // selection therefore ranges over 0 to count inclusive.
    openNumbered(5);
    press({keys::Down});
    EXPECT_EQ(view.selected, 5) << "Down on the entry line moves nothing";
    press({keys::Home, keys::Up});
    EXPECT_EQ(view.selected, 0);
    press({keys::Down});
    EXPECT_EQ(view.selected, 1);
    // Row 25 shows the selection counted from 1, so index 1 reads as 2. Operations start on row 3,
    // which puts the cursor on row 4.
    EXPECT_EQ(text(25, 51, 55), "    2");
    EXPECT_EQ(cursor(), std::make_pair(1, 4));
}

TEST_F(Navigation, DownOnTheLastRowScrollsOneRow) {
    openNumbered(40);
    press({keys::Home});
    // Operation 0 stands on row 3, so 21 presses reach operation 21 on row 24, the last row of the
    // window. The next Down is the first that has to scroll.
    for (int i = 0; i < 21; ++i)
        press({keys::Down});
    ASSERT_EQ(rowOf(view.selected), 24);
    // Rows 1 and 2 are kept to prove that the scroll leaves the header alone.
    std::string row1 = text(1), row2 = text(2), row24 = text(24);
    int scrolls = con.scrolls;
    press({keys::Down});
    EXPECT_EQ(con.scrolls, scrolls + 1) << "a scroll, not a repaint";
    EXPECT_EQ(view.windowTop, 1);
    EXPECT_EQ(text(1), row1);
    EXPECT_EQ(text(2), row2);
    EXPECT_EQ(text(23, 1, 12), " 22/01/2001 ");
    EXPECT_EQ(colors(2, 23), "7/0") << "the previous operation without the bar";
    EXPECT_EQ(text(24, 1, 12), " 23/01/2001 ");
    EXPECT_EQ(colors(2, 24), "15/5");
    EXPECT_EQ(text(24, 17, 17), "│");
    EXPECT_EQ(text(25, 51, 55), "   23");
    press({keys::Up});
    // The Up before this loop went from operation 22 to 21; twenty more reach operation 1, on row
    // 3 while windowTop is 1. One further Up must scroll the other way.
    for (int i = 0; i < 20; ++i)
        press({keys::Up});
    ASSERT_EQ(rowOf(view.selected), 3);
    press({keys::Up});
    EXPECT_EQ(view.windowTop, 0);
    EXPECT_EQ(colors(2, 3), "15/5");
    EXPECT_EQ(colors(2, 4), "7/0");
}

TEST_F(Navigation, Fields) {
    openNumbered(3);
    struct Step {
        keys::Bytes key;
        int field, column;
    } steps[] = {{keys::Left, 0, 1},   {keys::Right, 2, 18}, {keys::Right, 3, 46},
                 {keys::Right, 3, 46}, {keys::Left, 2, 18},  {keys::Left, 0, 1}};
    for (const Step& s : steps) {
        press({s.key});
        EXPECT_EQ(view.selectedField, s.field);
        EXPECT_EQ(cursor().first, s.column);
    }
}

TEST_F(Navigation, PageDownCases) {
    // A page down moves window and selection by 22 while a whole page more remains below;
    // nearer the end, the window shows the end and the entry line is selected; with the end in
    // the window, only the selection moves. The rows around count - 44 and count - 21 are the
    // boundaries.
    struct Case {
        // The largest windowTop is count - 21, which leaves the last of the 22 rows to the entry
        // line. For 100 operations that is 79. From 55 a page gives 77, still short of it; from 56
        // it would give 78, with the entry line just out of sight, so the window goes to 79 and
        // the selection to 100.
        int count, windowTop, selected, expWindowTop, expSelected;
    } cases[] = {
        {100, 0, 5, 22, 27},     // far from the end
        {100, 55, 60, 77, 82},   // count - 45: one whole page still fits
        {100, 56, 60, 79, 100},  // count - 44: the end comes into view
        {100, 57, 60, 79, 100},  // count - 43
        {100, 78, 80, 79, 100},  // count - 22: a page from the end
        {100, 79, 85, 79, 100},  // count - 21: the end in the window, the selection goes to it
        {100, 79, 100, 79, 100}, // already there: nothing
        {30, 8, 20, 9, 30},      {10, 0, 2, 0, 10}, // everything in the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " operations, window at " +
                     std::to_string(c.windowTop));
        // Each case needs fresh globals, and the console is set again before the account is opened
        // and drawn.
        resetGlobalState();
        console = &con;
        openNumbered(c.count);
        // Window and selection are written directly, to reach pairs that keys may not lead to;
        // drawWindow then brings the screen in line before the key is pressed.
        view.windowTop = c.windowTop, view.selected = c.selected;
        drawWindow();
        press({keys::PgDn});
        EXPECT_EQ(view.windowTop, c.expWindowTop);
        EXPECT_EQ(view.selected, c.expSelected);
        EXPECT_EQ(cursor().second, rowOf(view.selected));
    }
}

TEST_F(Navigation, PageUpCases) {
    struct Case {
        // A full page takes 22 from both values: 50 and 60 become 28 and 38. When less than a page
        // remains above, both go to displayFrom, as 50 and 60 do with displayFrom at 40.
        int displayFrom, windowTop, selected, expWindowTop, expSelected;
    } cases[] = {{0, 50, 60, 28, 38}, {0, 10, 15, 0, 0}, {40, 50, 60, 40, 40}, {0, 0, 7, 0, 0}};
    for (const Case& c : cases) {
        resetGlobalState();
        console = &con;
        openNumbered(100, c.displayFrom, true);
        view.windowTop = c.windowTop, view.selected = c.selected;
        press({keys::PgUp});
        EXPECT_EQ(view.windowTop, c.expWindowTop);
        EXPECT_EQ(view.selected, c.expSelected);
    }
}

TEST_F(Navigation, HomeAndEnd) {
    openNumbered(10);
    press({keys::Home});
    EXPECT_EQ(view.selected, 0);
    press({keys::End});
    EXPECT_EQ(view.selected, 10);
    EXPECT_EQ(view.windowTop, 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 13));
    resetGlobalState();
    console = &con;
    openNumbered(50, 10, true);
    press({keys::Home});
    EXPECT_EQ(view.selected, 10);
    EXPECT_EQ(view.windowTop, 10);
    press({keys::End});
    // 50 - 21 = 29: the entry line sits on the last row.
    EXPECT_EQ(view.windowTop, 29);
}

TEST_F(Navigation, GroupJumps) {
    // P P N N N P
    openAccount({{"01/03/2001", "a", 1, true},
                 {"02/03/2001", "b", 1, true},
                 {"03/03/2001", "c", 1},
                 {"04/03/2001", "d", 1},
                 {"05/03/2001", "e", 1},
                 {"06/03/2001", "f", 1, true}});
    // Ctrl+Up goes to the start of the current group, or of the previous one when already at a
    // start: 4 gives 2, and 2 gives 0. Ctrl+Down from the last pointed group stays put, as 5 does.
    struct Case {
        int from;
        const keys::Bytes& key;
        int to;
    } cases[] = {{0, keys::CtrlDown, 2}, {2, keys::CtrlDown, 5}, {3, keys::CtrlDown, 5},
                 {5, keys::CtrlDown, 5}, {6, keys::CtrlDown, 6}, {4, keys::CtrlUp, 2},
                 {2, keys::CtrlUp, 0},   {5, keys::CtrlUp, 2},   {6, keys::CtrlUp, 5}};
    for (const Case& c : cases) {
        view.selected = c.from;
        drawWindow();
        press({c.key});
        EXPECT_EQ(view.selected, c.to) << "from " << c.from;
    }
}

TEST_F(Navigation, GroupJumpBelowTheWindowClamps) {
    std::vector<Operation> ops;
    for (int i = 0; i < 60; ++i)
        ops.push_back(makeOperation({"01/01/2001", "x", 1.0, i < 40}));
    openOperations(ops);
    press({keys::Home, keys::CtrlDown});
    EXPECT_EQ(view.selected, 40);
    // Operation 40 on row 3 would need windowTop 40, but the limit is 60 - 21 = 39, so it lands on
    // row 4.
    EXPECT_EQ(view.windowTop, 39) << "to row 3, but not past the entry line";
    press({keys::CtrlDown});
    // No pointed operation follows the unpointed group, and here the jump ends on the entry line.
    EXPECT_EQ(view.selected, 60);
    EXPECT_EQ(view.windowTop, 39);
}

TEST_F(Navigation, DisplayFromSelected) {
    std::vector<Operation> ops;
    for (int i = 0; i < 20; ++i)
        ops.push_back(makeOperation({"01/01/2001", "x", double(i + 1), true}));
    // Amounts are index + 1, so the marks are worth 4, 8 and 16. Displaying from 12 hides the
    // first two and leaves a count of 1 and a sum of 16.
    ops[3].marked = ops[7].marked = 1;
    ops[15].marked = 1;
    openOperations(ops);
    ASSERT_EQ(account.markedCount, 3);
    view.selected = 12;
    drawWindow();
    press({keys::ch('D')});
    EXPECT_EQ(account.displayFrom, 12);
    EXPECT_EQ(account.markedCount, 1);
    EXPECT_DOUBLE_EQ(account.markedSum, 16.0);
    // The title "Date" fills columns 5 to 8, so the two signs stand on either side of it; Ctrl+D
    // below brings back the plain title.
    EXPECT_EQ(text(2, 4, 4), "!");
    EXPECT_EQ(text(2, 9, 9), "!");
    EXPECT_EQ(colors(4, 2), "1/3");
    EXPECT_EQ(rowOf(12), 3);
    // Hiding operations does not count as a change to the account.
    EXPECT_FALSE(account.dirty);
    // Nothing before it can be reached again.
    for (const auto& k : {keys::Up, keys::Home, keys::PgUp, keys::CtrlUp}) {
        press({k});
        EXPECT_GE(view.selected, 12);
        EXPECT_GE(view.windowTop, 12);
    }
    press({keys::CtrlD});
    EXPECT_EQ(account.displayFrom, 0);
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(text(2, 1, 12), "    Date    ");
    EXPECT_EQ(text(25, 51, 55), "    1");
}

TEST_F(Navigation, DisplayFromAfterBulkMarkingNeverCountsBelowZero) {
    std::vector<Operation> ops;
    for (int i = 0; i < 20; ++i)
        ops.push_back(makeOperation({"01/01/2001", "x", 10.0, true, i < 3}));
    openOperations(ops, 5);
    ASSERT_EQ(account.markedCount, 3) << "marks loaded before the first displayed one count";
    press({keys::AltMinus}); // the hidden marks stay, out of the totals
    EXPECT_EQ(account.markedCount, 0);
    press({keys::CtrlD, keys::Home});
    for (int i = 0; i < 12; ++i)
        press({keys::Down});
    // Operations 0 to 2 still carry marks that have already left the totals. Subtracting them
    // again as they are hidden would give a count of -3 and a sum of -30.
    press({keys::ch('D')});
    EXPECT_EQ(account.markedCount, 0);
    EXPECT_DOUBLE_EQ(account.markedSum, 0.0);
    EXPECT_EQ(text(25, 26, 30), "    0");
}

TEST_F(Navigation, DisplayFromRefusals) {
    openAccount(
        {{"01/01/2001", "a", 1, true}, {"02/01/2001", "b", 1}, {"03/01/2001", "c", 1, true}});
    // Displaying from 2 would hide operation 1, which is not pointed, so the key beeps and
    // displayFrom stays as it was.
    view.selected = 2;
    press({keys::ch('d')});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(account.displayFrom, 0);
    view.selected = 0;
    press({keys::ch('D'), keys::CtrlD});
    EXPECT_EQ(con.beeps(), 1) << "D on operation 0 and Ctrl+D with nothing hidden are silent";
}

TEST_F(Navigation, DisplayFromTheEntryLineHidesEverything) {
    openNumbered(5, 0, true);
    // The entry line is selected after opening, so displayFrom becomes 5, equal to the count, and
    // row 3 holds the entry line with an empty date.
    press({keys::ch('D')});
    EXPECT_EQ(account.displayFrom, 5);
    EXPECT_EQ(view.windowTop, 5);
    EXPECT_EQ(text(3, 1, 12), "            ");
}

TEST_F(Navigation, MarksComeBackWithTheHeader) {
    openNumbered(30, 10, true);
    // No D was pressed here: the sign must come from the displayFrom the account was opened with.
    EXPECT_EQ(text(2, 4, 4), "!") << "hidden operations are announced at start";
    press({keys::AltB});
    EXPECT_EQ(text(2, 9, 9), "!");
}
