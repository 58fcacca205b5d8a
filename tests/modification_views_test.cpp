// The modification list (Alt+U) and the highlighting of modified fields (Ctrl+U). The list as
// it opens is a screen case (tests/screens/modification-list.screen).
#include "fixture.h"

#include "editing/modification_views.h"

#include <array>

namespace {

class ModificationViewTest : public RegisterTest {
  protected:
    // Holds Modifications of the given kinds and indices, as if they had been recorded.
    static void seed(std::initializer_list<std::pair<ModificationKind, int>> kindsAndIndices) {
        for (auto [kind, index] : kindsAndIndices)
            recordChange(kind, index);
    }
    // The key that opens a view, with the view left open (the keys run out while it waits).
    void openWith(std::initializer_list<keys::Bytes> ks) {
        if (playOneKey(ks)) ADD_FAILURE() << "the view closed";
    }
    // The list row of Modification number n (1-based).
    static std::string listRow(int number, int operation, const std::string& description) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%8d │ %6d │ ", number, operation);
        std::string s = buf + description;
        int n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return s + std::string(static_cast<std::size_t>(80 - n), ' ');
    }
};

// ---- The list --------------------------------------------------------------------------------

TEST_F(ModificationViewTest, ListShowsTwentyTwoEntriesAndScrolls) {
    openNumbered(40);
    for (int i = 0; i < 30; ++i)
        seed({{static_cast<ModificationKind>(i % 9 + 1), i}});
    seed({{static_cast<ModificationKind>(12), 39}}); // an unknown kind: no description
    struct Case {
        std::initializer_list<keys::Bytes> keys;
        int first; // the Modification number on row 3
    };
    const Case cases[] = {
        {{}, 1},
        {{keys::Up}, 1},
        {{keys::Down}, 2},
        {{keys::Down, keys::Down, keys::Up}, 2},
        {{keys::PgDn}, 10},
        {{keys::End}, 10},
        {{keys::End, keys::Down}, 10},
        {{keys::End, keys::PgUp}, 1},
        {{keys::End, keys::Up, keys::Up}, 8},
        {{keys::End, keys::Home}, 1},
    };
    const char* names[] = {
        "Suppression opération", "Insertion nouvelle opération", "Modification date",
        "Modification libellé",  "Suppression libellé",          "Modification montant",
        "Suppression montant",   "Annulation pointage",          "Pointage opération"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<keys::Bytes> ks{keys::AltU};
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        playOneKey(ks);
        for (int row = 3; row <= 24; ++row) {
            int n = c.first + row - 3;
            EXPECT_EQ(text(row), n <= 30 ? listRow(n, n, names[(n - 1) % 9]) : listRow(31, 40, ""))
                << row;
        }
        EXPECT_EQ(cursor(), std::make_pair(1, 3));
    }
}

TEST_F(ModificationViewTest, ListClosesOnAnyOtherKeyAndRestoresTheRegister) {
    openNumbered(30);
    press({keys::Up, keys::ch('p'), keys::Up, keys::ch('p'), keys::Right});
    Screen before = snapshot();
    auto cursorBefore = cursor();
    for (const auto& key : {keys::Escape, keys::Enter, keys::AltX, keys::ch('a'), keys::Delete}) {
        SCOPED_TRACE(key.back());
        EXPECT_FALSE(press({keys::AltU, keys::PgDn, keys::Down, key}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_EQ(modificationLog.entryCount, 2);
        EXPECT_EQ(account.operations[view.selected].label[0], 'O');
    }
}

// ---- The highlighting ------------------------------------------------------------------------

TEST_F(ModificationViewTest, HighlightPaintsTheTouchedFieldsOfTheWindow) {
    openNumbered(20);
    view.windowTop = 5;
    view.selected = 10;
    view.selectedField = fieldLabel;
    drawWindow();
    seed({{ModificationKind::LabelChanged, 6},
          {ModificationKind::DateChanged, 7},
          {ModificationKind::Unpointed, 8},
          {ModificationKind::AmountCleared, 9},
          {ModificationKind::OperationDeleted, 11},
          {ModificationKind::OperationInserted, 12},
          {ModificationKind::LabelCleared, 4}, // just above the window
          {ModificationKind::Pointed, 27},     // just below it
          {ModificationKind::AmountChanged,
           26}, // the last window row, past the last operation: blank cells
          {ModificationKind::LabelChanged, 10}});
    openWith({keys::CtrlU});
    const char* highlighted = "10/6";
    EXPECT_EQ(colors(18, 4), highlighted); // label of 6
    EXPECT_EQ(colors(44, 4), highlighted);
    EXPECT_EQ(colors(1, 5), highlighted); // date of 7
    EXPECT_EQ(colors(12, 5), highlighted);
    EXPECT_EQ(colors(13, 5), "7/0"); // the month separator keeps its colors
    EXPECT_EQ(text(5, 1, 12), " 08/01/2001 ");
    EXPECT_EQ(colors(14, 6), highlighted); // pointed mark of 8
    EXPECT_EQ(colors(16, 6), highlighted);
    EXPECT_EQ(colors(46, 7), highlighted); // amount of 9, debit and credit
    EXPECT_EQ(colors(68, 7), highlighted);
    EXPECT_EQ(colors(57, 7), "7/0");
    EXPECT_EQ(colors(70, 7), "3/0"); // its balance is not
    EXPECT_EQ(text(24, 46, 68), std::string(11, ' ') + "│" + std::string(11, ' '));
    EXPECT_EQ(colors(46, 24), highlighted);
    // The selection is drawn plain, except for its own modified label; the cursor is on it.
    EXPECT_EQ(colors(1, 8), "7/0");
    EXPECT_EQ(colors(18, 8), highlighted);
    EXPECT_EQ(cursor(), std::make_pair(18, 8));
    // Kinds without a field and rows outside the window are left alone.
    for (int row : {9, 10, 3})
        for (int column : {1, 14, 18, 46, 58})
            EXPECT_EQ(colors(column, row), "7/0") << row << " " << column;

    redrawRegister();
    Screen before = snapshot();                     // the register as a fresh redraw draws it
    EXPECT_FALSE(press({keys::CtrlU, keys::AltX})); // closes; nothing else
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cursor(), std::make_pair(18, 8));
}

TEST_F(ModificationViewTest, HighlightOutsideTheWindowOnlyHidesTheBar) {
    openNumbered(60);
    Screen window = snapshot();
    seed({{ModificationKind::LabelChanged, 2},
          {ModificationKind::Pointed, 0},
          {ModificationKind::AmountChanged, 61}});
    openWith({keys::CtrlU});
    int row = rowOf(view.selected);
    for (int r = 3; r <= 24; ++r) {
        if (r == row) continue;
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(cellAttribute(column, r), window[((r - 1) * 80 + column - 1) * 2 + 1]);
    }
    EXPECT_EQ(colors(1, row), "7/0");
    EXPECT_EQ(colors(18, row), "7/0");
}

} // namespace
