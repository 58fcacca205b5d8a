// The key summary (F1) and the detailed help: the keys that move the buttons, open the detailed
// help, scroll it and close them, and the register drawn back exactly as it was. Their screens
// are screen cases (tests/screens/help*).
#include "fixture.h"

#include "screen/help.h"

#include <array>

namespace {

// A text followed by spaces up to the given number of columns.
std::string padded(const std::string& utf8, int columns) {
    int n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return utf8 + std::string(static_cast<std::size_t>(columns - n), ' ');
}

class HelpTest : public RegisterTest {
  protected:
    // A register with a selection in the middle of the window, a marked operation and a
    // change recorded, so that every part of the main screen shows something.
    void SetUp() override {
        RegisterTest::SetUp();
        openNumbered(30);
        press({keys::Up, keys::Up, keys::Up, keys::Space, keys::ch('p'), keys::Right});
    }
    // Plays one main-loop key and the keys after it as one script, so that the help reads
    // them; true when the help closed before the keys ran out.
    bool play(std::vector<keys::Bytes> ks) { return playOneKey(ks); }
};

TEST_F(HelpTest, LeftAndRightMoveTheSelectedButton) {
    struct Case {
        std::vector<keys::Bytes> keys;
        int okBackground, detailBackground, cursorColumn;
    };
    const Case cases[] = {
        {{keys::Left}, 4, 1, 13},
        {{keys::Right}, 1, 4, 45},
        {{keys::Right, keys::Right}, 1, 4, 45},
        {{keys::Right, keys::Left}, 4, 1, 13},
        {{keys::Right, keys::ch('x'), keys::Up}, 1, 4, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorColumn);
        std::vector<keys::Bytes> ks{keys::F1};
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        ASSERT_FALSE(play(ks));
        EXPECT_EQ(bg(13, 24), c.okBackground);
        EXPECT_EQ(bg(34, 24), c.okBackground);
        EXPECT_EQ(bg(45, 24), c.detailBackground);
        EXPECT_EQ(bg(66, 24), c.detailBackground);
        EXPECT_EQ(text(25, 14, 15), "▀▀");
        EXPECT_EQ(cursor(), std::make_pair(c.cursorColumn, 24));
    }
}

TEST_F(HelpTest, ClosingRestoresTheRegisterExactly) {
    Screen before = snapshot();
    auto cursorBefore = cursor();
    int selected = view.selected, windowTop = view.windowTop, field = view.selectedField;
    bool dirty = account.dirty;
    const std::vector<keys::Bytes> closings[] = {
        {keys::Enter},
        {keys::ch('o')},
        {keys::ch('O')},
        {keys::Escape},
        {keys::Right, keys::Left, keys::Enter},
        {keys::Right, keys::Enter, keys::Escape}, // detailed help, then straight back
        {keys::F1, keys::Enter},
        {keys::F1, keys::PgDn, keys::Escape},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.size());
        std::vector<keys::Bytes> ks{keys::F1};
        ks.insert(ks.end(), closing.begin(), closing.end());
        ASSERT_TRUE(play(ks));
        EXPECT_TRUE(con.keys.empty()) << "every key was used by the help";
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_EQ(view.selected, selected);
        EXPECT_EQ(view.windowTop, windowTop);
        EXPECT_EQ(view.selectedField, field);
        EXPECT_EQ(account.dirty, dirty);
    }
}

// The summary stays open for keys that mean nothing there; the detailed help opens from
// Enter on its button or from F1 whatever button is selected.
TEST_F(HelpTest, WhichKeysOpenTheDetailedHelp) {
    struct Case {
        std::vector<keys::Bytes> keys; // after the F1 of the register
        const char* row2;
    };
    const std::string summaryTitle =
        " ══════════════════════════════════  AIDE  ════════════════════════════════════ ";
    const std::string detailTitle =
        " ═════════════════════════════  AIDE DETAILLEE  ═══════════════════════════════ ";
    const std::string addedTitle =
        " ══════════════════════════════  AUTRES TOUCHES  ══════════════════════════════ ";
    const Case cases[] = {
        {{}, "summary"},
        {{keys::ch('x'), keys::Down, keys::PgDn, keys::Space}, "summary"},
        {{keys::F1}, "detail"},
        {{keys::Right, keys::F1}, "detail"},
        {{keys::Right, keys::Enter}, "detail"},
        {{keys::Right, keys::Enter, keys::ch('o'), keys::ch('O'), keys::Left}, "detail"},
        {{keys::F1, keys::F1}, "added"},
        {{keys::Right, keys::Enter, keys::PgDn, keys::F1}, "added"},
    };
    for (const Case& c : cases) {
        std::vector<keys::Bytes> ks{keys::F1};
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        EXPECT_FALSE(play(ks)) << "the help closed";
        const std::string want = std::string(c.row2) == "summary"  ? summaryTitle
                                 : std::string(c.row2) == "detail" ? detailTitle
                                                                   : addedTitle;
        EXPECT_EQ(text(2), want) << c.keys.size();
    }
}

// ---- The detailed help ---------------------------------------------------------------------

class HelpDetailedTest : public HelpTest {
  protected:
    // Opens the detailed help and plays the keys; the help is still open afterwards.
    void openWith(std::initializer_list<keys::Bytes> ks) {
        std::vector<keys::Bytes> all{keys::F1, keys::F1};
        all.insert(all.end(), ks.begin(), ks.end());
        EXPECT_FALSE(play(all)) << "the help closed";
    }
    static std::string line(int index) {
        std::string s;
        for (const char* p = DetailedHelpLines[index]; *p; ++p) {
            char buf[4];
            s.append(buf, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(*p), buf)));
        }
        return s;
    }
    void expectPage(int top) {
        EXPECT_EQ(helpTop, top);
        for (int row = 4; row <= 22; ++row)
            EXPECT_EQ(text(row, 2), padded(line(top + row - 4), 79)) << row;
        bool up = top > 0, down = top < 46;
        EXPECT_EQ(text(24, 2, 6), up ? " /│\\ " : "     ");
        EXPECT_EQ(text(25, 2, 6), up ? "  │  " : "     ");
        EXPECT_EQ(text(24, 75, 79), down ? "  │  " : "     ");
        EXPECT_EQ(text(25, 75, 79), down ? " \\│/ " : "     ");
        EXPECT_EQ(cursor(), std::make_pair(35, 24));
    }
};

TEST_F(HelpDetailedTest, ScrollKeys) {
    struct Case {
        std::initializer_list<keys::Bytes> keys;
        int top;
    };
    const Case cases[] = {
        {{keys::Up}, 0},
        {{keys::Down}, 1},
        {{keys::Down, keys::Down, keys::Up}, 1},
        {{keys::PgDn}, 19},
        {{keys::PgDn, keys::PgDn}, 38},
        {{keys::PgDn, keys::PgDn, keys::PgDn}, 46},
        {{keys::PgDn, keys::PgDn, keys::PgDn, keys::PgDn}, 46},
        {{keys::End}, 46},
        {{keys::End, keys::Down}, 46},
        {{keys::End, keys::End}, 46},
        {{keys::End, keys::PgUp}, 27},
        {{keys::End, keys::PgUp, keys::PgUp}, 8},
        {{keys::End, keys::PgUp, keys::PgUp, keys::PgUp}, 0},
        {{keys::PgDn, keys::PgUp}, 0},
        {{keys::PgUp}, 0},
        {{keys::End, keys::Up}, 45},
        {{keys::PgDn, keys::Down, keys::Home}, 0},
        {{keys::PgDn, keys::ch('o'), keys::ch('O'), keys::Left, keys::Space}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        openWith(c.keys);
        expectPage(c.top);
    }
}

// ---- The keys the two screens leave out -------------------------------------------------------

// F1 in the detailed help opens the third screen (its bottom row says so); any key closes it,
// straight back to the register as it was.
TEST_F(HelpTest, TheThirdScreenNamesTheKeysTheOthersLeaveOutAndClosesOnAnyKey) {
    Screen before = snapshot();
    auto cursorBefore = cursor();
    ASSERT_FALSE(play({keys::F1, keys::F1}));
    EXPECT_EQ(text(24, 50, 68), "F1 : autres touches");
    ASSERT_FALSE(play({keys::F1, keys::F1, keys::F1}));
    for (int i = 0; i < addedKeyRowCount; ++i) {
        std::string row;
        for (const char* p = AddedKeyRows[i]; *p; ++p) {
            char buf[4];
            row.append(buf, static_cast<std::size_t>(
                                cp437::glyphUtf8(static_cast<unsigned char>(*p), buf)));
        }
        EXPECT_EQ(text(4 + i, 3), padded(row, 78)) << i;
    }
    EXPECT_EQ(text(24, 35, 45), "    OK    ▄");
    EXPECT_EQ(cursor(), std::make_pair(35, 24));
    for (const keys::Bytes& closing : {keys::Escape, keys::Enter, keys::ch('x'), keys::F1}) {
        ASSERT_TRUE(play({keys::F1, keys::F1, keys::F1, closing}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(cursor(), cursorBefore);
    }
}

} // namespace
