// The text screen primitives.
#include "fixture.h"

using TextScreen = RegisterTest;

// An empty write paints no cell, so column 10 keeps 7/0, yet it leaves its colors and cursor
// behind. The clear that follows shows both: it starts at column 10 and paints in 14/1. Note that
// text() takes the row first, the other calls the column.
TEST_F(TextScreen, EmptyWriteSetsColorsAndCursor) {
    clearScreen();
    writeColored(10, 5, 14, 1, "");
    EXPECT_EQ(text(5, 10, 10), " ");
    EXPECT_EQ(colors(10, 5), "7/0");
    clearToEndOfLine();
    EXPECT_EQ(colors(9, 5), "7/0");
    EXPECT_EQ(colors(10, 5), "14/1");
    EXPECT_EQ(colors(80, 5), "14/1");
}

TEST_F(TextScreen, WritesRunOnIntoTheNextRow) {
    clearScreen();
    writeAt(70, 3, "%s", "ABCDEFGHIJK");
    EXPECT_EQ(text(3, 70, 80), "ABCDEFGHIJK");
    // The eleven characters end exactly at column 80, and the cursor has already wrapped.
    EXPECT_EQ(std::make_pair(cursorColumn, cursorRow), std::make_pair(1, 4));
    // Six characters fit in columns 75 to 80; the other four open row 7.
    writeAt(75, 6, "%s", "0123456789");
    EXPECT_EQ(text(6, 75, 80), "012345");
    EXPECT_EQ(text(7, 1, 4), "6789");
    EXPECT_EQ(std::make_pair(cursorColumn, cursorRow), std::make_pair(5, 7));
}

TEST_F(TextScreen, ClearToEndOfLineFromEitherEnd) {
    setColors(7, 0);
    clearScreen();
    writeAt(1, 2, "%s",
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    setColors(0, 3);
    // From the last column just one cell is cleared, and the x beside it stays.
    setCursor(80, 2);
    clearToEndOfLine();
    EXPECT_EQ(text(2, 79, 80), "x ");
    setCursor(1, 2);
    clearToEndOfLine();
    EXPECT_EQ(text(2), std::string(80, ' '));
    EXPECT_EQ(colors(1, 2), "0/3");
}

TEST_F(TextScreen, AccentFolding) {
    accentFolding = true;
    writeAt(1, 1, "%s", "Libellé │ ═ ╪ ß â è à ç î ô û ▄"_cp);
    EXPECT_EQ(text(1, 1, 31), "Libelle | = = ß â e a c i o u ▄");
    // An array of its own, so folding done in place would show up in the comparison below.
    char stored[] = "Crédit";
    accentFolding = true;
    writeAt(1, 2, "%s", stored);
    EXPECT_STREQ(stored, "Crédit") << "only the screen is folded";
}

TEST_F(TextScreen, ScrollRowsKeepsTheBandEnds) {
    for (int r = 1; r <= 25; ++r)
        writeAt(1, r, "row %02d", r);
    // The last argument is a direction, not a distance: 1 moves the band up a row, 2 moves it
    // down. The row at the end that is left behind is not blanked but keeps its old text, so "row
    // 24" stands twice here.
    scrollRows(3, 24, 1);
    EXPECT_EQ(text(3, 1, 6), "row 04");
    EXPECT_EQ(text(23, 1, 6), "row 24");
    EXPECT_EQ(text(24, 1, 6), "row 24");
    EXPECT_EQ(text(2, 1, 6), "row 02");
    EXPECT_EQ(text(25, 1, 6), "row 25");
    // The first scroll changed the rows, so they are numbered again.
    for (int r = 1; r <= 25; ++r)
        writeAt(1, r, "row %02d", r);
    scrollRows(3, 24, 2);
    EXPECT_EQ(text(3, 1, 6), "row 03");
    EXPECT_EQ(text(4, 1, 6), "row 03");
    EXPECT_EQ(text(24, 1, 6), "row 23");
    EXPECT_EQ(text(25, 1, 6), "row 25");
    EXPECT_EQ(con.scrolls, 2);
}

TEST_F(TextScreen, ErrorBeepTiming) {
    errorBeep();
    EXPECT_EQ(con.tones, 2);
    EXPECT_EQ(con.waitedMilliseconds, 100);
}

TEST_F(TextScreen, ConsolePrintFoldsToo) {
    accentFolding = true;
    // This text goes to standard output, not to the screen cells, but obeys the same flag.
    consolePrint("%s", "opérations\n"_cp);
    EXPECT_EQ(con.standardOutput, "operations\n");
}

TEST_F(TextScreen, NothingIsClearedPastTheLastRow) {
    setColors(7, 0);
    clearScreen();
    writeAt(1, 25, "%80s", "x"); // the text cursor is now past row 25
    clearToEndOfLine();          // must not write outside the 80 x 25 cells
    EXPECT_EQ(text(25, 80, 80), "x");
}
