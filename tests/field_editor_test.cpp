// The field editor, the date parts and amounts as text.
#include "editing/field_editor.h"
#include "fixture.h"

class FieldEditorTest : public RegisterTest {
  protected:
    static constexpr int x = 18, y = 5;
    // Starts with a text that no test expects, so a test expecting "" also shows that the editor
    // wrote to the buffer.
    char result[64] = "untouched";

    // Runs the editor on the cells from (18, 5), 27 wide, with the keys given (the last of
    // which must end it).
    int edit(const char* initial, std::initializer_list<keys::Bytes> ks, int maxLength = 26,
             FieldCharacters takes = FieldCharacters::amount) {
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
        setCursor(x, y);
        return editField(x, y, 27, maxLength, 14, 1, initial, result, takes);
    }
};

TEST_F(FieldEditorTest, KeyTable) {
    using namespace keys;
    struct Case {
        const char* initial;
        std::vector<Bytes> keys; // Enter follows
        const char* expected;
        int cursorAfter; // cursor position when Enter was read
    };
    // The cursor starts after the last character. In the second row it goes from 3 to 1 with two
    // Lefts, then x goes in after the a and leaves it at 2. Backspace and Left at the start, like
    // Delete and Right at the end, change nothing. The last two rows mark the upper bound of plain
    // characters: "}" is taken, "~" is not.
    const Case cases[] = {
        {"abc", {Home, ch('x')}, "xabc", 1},
        {"abc", {Left, Left, ch('x')}, "axbc", 2},
        {"abc", {Backspace}, "ab", 2},
        {"abc", {Home, Backspace}, "abc", 0},
        {"abc", {Delete}, "abc", 3},
        {"abc", {Home, Delete}, "bc", 0},
        {"abc", {Left, Backspace}, "ac", 1},
        {"abc", {End, Right}, "abc", 3},
        {"abc", {Home, Left}, "abc", 0},
        {"abc", {Home, Right, End}, "abc", 3},
        {"", {ch('a'), ch(' '), ch('}')}, "a }", 3},
        {"ab", {ch('~'), {130}, Insert, Tab, F1, Up}, "ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.initial) + " -> " + c.expected);
        for (const Bytes& k : c.keys)
            for (int b : k)
                con.keys.push_back(b);
        // Only Enter is passed here, since the keys of the case are already waiting in the queue
        // ahead of it.
        EXPECT_EQ(edit(c.initial, {Enter}), 1);
        EXPECT_STREQ(result, c.expected);
        EXPECT_EQ(cursor(), std::make_pair(x + c.cursorAfter, y));
    }
}

// A label takes the letters and signs of CP437 typed as characters; an amount does not. Neither
// takes "~", box drawing, blocks or the no-break space: those are refused with the beep, as is a
// character the terminal's decoder found no byte for. An extended key whose scan code is the
// number of a letter (Alt+9 gives 0 and 128, Ctrl+F12 0 and 138, Alt+M is 159 with Alt) is no
// character: ignored without a sound.
TEST_F(FieldEditorTest, ALabelTakesTheLettersAndSignsOfCp437) {
    using namespace keys;
    const std::vector<Bytes> letters = {{130}, {144}, {128}, {156}, {248}, {253}, {171}};
    const std::vector<Bytes> refused = {ch('~'), {179}, {198}, {219}, {254}, {255}, {refusedByte}};
    const std::vector<Bytes> noCharacters = {{0, 128}, {0, 138}, AltM, AltB, {127}};
    for (FieldCharacters takes : {FieldCharacters::label, FieldCharacters::amount}) {
        const bool label = takes == FieldCharacters::label;
        SCOPED_TRACE(label ? "label" : "amount");
        con.tones = 0;
        for (const std::vector<Bytes>* group : {&letters, &refused, &noCharacters})
            for (const Bytes& k : *group)
                for (int b : k)
                    con.keys.push_back(b);
        EXPECT_EQ(edit("", {keys::Enter}, 26, takes), 1);
        EXPECT_STREQ(result, label ? "\x82\x90\x80\x9c\xf8\xfd\xab" : "");
        EXPECT_EQ(text(y, x, x + 7), label ? "éÉÇ£°²½ " : "        ");
        EXPECT_EQ(con.beeps(), static_cast<int>(refused.size() + (label ? 0 : letters.size())));
    }
}

TEST_F(FieldEditorTest, PaintsTheFieldAndErasesFreedCells) {
    edit("", {keys::Escape});
    // The field is 27 cells, columns 18 to 44, one more than the 26 characters it can hold; all of
    // them are painted even when the text is empty.
    EXPECT_EQ(text(y, x, x + 26), std::string(27, ' '));
    for (int c = x; c < x + 27; ++c)
        EXPECT_EQ(colors(c, y), "14/1");
    EXPECT_EQ(cursor(), std::make_pair(x, y));
    EXPECT_STREQ(result, "");

    // The text grows to "xabc" and shrinks back to "abc", so the fourth cell, which held the c,
    // has to be blanked.
    edit("abc", {keys::Home, keys::ch('x'), keys::Home, keys::Delete, keys::Enter});
    EXPECT_STREQ(result, "abc");
    EXPECT_EQ(text(y, x, x + 4), "abc  ") << "the cell of the fourth character is a space again";
    edit("abcd", {keys::Backspace, keys::Backspace, keys::Enter});
    EXPECT_EQ(text(y, x, x + 4), "ab   ");
}

TEST_F(FieldEditorTest, EscapeGivesBackTheStartingTextInTheSameBuffer) {
    char labelText[29] = "Loyer";
    type("XYZ");
    con.queue({27});
    setCursor(x, y);
    EXPECT_EQ(editField(x, y, 27, 26, 14, 1, labelText, labelText, FieldCharacters::amount), 0);
    EXPECT_STREQ(labelText, "Loyer");

    type("!");
    con.queue({13});
    setCursor(x, y);
    EXPECT_EQ(editField(x, y, 27, 26, 14, 1, labelText, labelText, FieldCharacters::amount), 1);
    EXPECT_STREQ(labelText, "Loyer!");
}

TEST_F(FieldEditorTest, CtrlEnterEndsLikeEnter) {
    EXPECT_EQ(edit("abc", {keys::CtrlEnter}), 1);
    EXPECT_STREQ(result, "abc");
}

TEST_F(FieldEditorTest, MaxLength) {
    type(std::string(25, 'a') + "bc");
    edit("", {keys::Enter});
    EXPECT_STREQ(result, (std::string(25, 'a') + "b").c_str()) << "the 27th character is refused";
    EXPECT_EQ(con.beeps(), 1) << "with the beep";

    type(std::string(26, 'a'));
    edit("", {keys::Backspace, keys::ch('z'), keys::Enter});
    EXPECT_STREQ(result, (std::string(25, 'a') + "z").c_str());
}

// In an amount the spaces between digit groups do not count: 11 characters are sign, digits and
// decimal comma, however they are grouped.
TEST_F(FieldEditorTest, AnAmountsLengthLeavesOutItsSpaces) {
    struct Case {
        const char* typed;
        const char* kept;
        int beeps;
    };
    const Case cases[] = {
        {"-9 999 999,99", "-9 999 999,99", 0},
        {"  1 234 567,89  ", "  1 234 567,89  ", 0},
        {"-12345678,901", "-12345678,9", 2},
        {"1 2 3 4 5 6 7 8 9 0 1 2", "1 2 3 4 5 6 7 8 9 0 1 ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        con.tones = 0;
        type(c.typed);
        edit("", {keys::Enter}, 11, FieldCharacters::amount);
        EXPECT_STREQ(result, c.kept);
        EXPECT_EQ(con.beeps(), c.beeps);
    }
    // A label counts every character.
    type(std::string(20, ' ') + "abcdefgh");
    edit("", {keys::Enter}, 26, FieldCharacters::label);
    EXPECT_STREQ(result, (std::string(20, ' ') + "abcdef").c_str());
}

// A text longer than the field scrolls: the cursor stays in the field's cells, the cells show
// the part around it, and nothing is written past the field.
TEST_F(FieldEditorTest, ALongTextScrollsInItsField) {
    const int width = 6;
    auto run = [&](const char* initial, std::initializer_list<keys::Bytes> ks,
                   std::function<void()> look) {
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
        con.atPause = std::move(look);
        setCursor(x, y);
        try {
            editField(x, y, width, 26, 14, 1, initial, result, FieldCharacters::amount);
        } catch (ScriptEnded&) {}
        con.atPause = nullptr;
    };
    writeAt(x + width, y, "|");
    run("-1 234 567,89", {}, [&] {
        EXPECT_EQ(text(y, x, x + width), "67,89 |") << "the end, and the cursor after it";
        EXPECT_EQ(cursor(), std::make_pair(x + width - 1, y));
        queueKeys({keys::Home});
        con.atPause = [&] {
            EXPECT_EQ(text(y, x, x + width), "-1 234|");
            EXPECT_EQ(cursor(), std::make_pair(x, y));
            queueKeys({keys::End, keys::Backspace, keys::Backspace, keys::Backspace});
            con.atPause = [&] {
                EXPECT_EQ(text(y, x, x + width), "4 567 |") << "no blank cell while text is hidden";
                queueKeys({keys::Enter});
            };
        };
    });
    EXPECT_STREQ(result, "-1 234 567");
    EXPECT_EQ(colors(x + width, y), "7/0") << "nothing written past the field";
}

TEST_F(FieldEditorTest, StartingTextLongerThanMaxLength) {
    // The starting text has 14 characters against a maximum of 11; it is shown whole, not cut.
    edit("-1524.49017237", {keys::Escape}, 11);
    EXPECT_EQ(text(y, x, x + 14), "-1524.49017237 ");
    // No insertion until it is shorter than 11; then one character, up to 11 again.
    type("9");
    // The 9 is refused at 14 characters. Four Backspaces (byte 8) leave the 10 of "-1524.4901",
    // the 5 makes 11 and the 6 is refused.
    con.queue({8, 8, 8, 8});
    type("56");
    edit("-1524.49017237", {keys::Enter}, 11);
    EXPECT_STREQ(result, "-1524.49015");
}

TEST_F(FieldEditorTest, AmountToText) {
    struct Case {
        double value;
        const char* text;
    };
    // The text has at most eight decimals, without trailing zeros or a bare point: 100 / 6.55957
    // gives "15.24490172" and 12.5 stays "12.5". The zeros of a whole number must survive, as in
    // "100", and a negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {-3, "-3"},
        {0.1, "0.1"},
        {100 / 6.55957, "15.24490172"},
        {-0.5, "-0.5"},
        {1234567.1, "1234567.1"},
        {-9999999.99, "-9999999.99"},
        {100, "100"},
        {0.000000004, "0"} /* rounds to nothing: "0.00000000" */,
    };
    for (const Case& c : cases) {
        char t[32];
        amountToText(c.value, t);
        EXPECT_STREQ(t, c.text) << c.value;
    }
}

class FieldEditorDateParts : public RegisterTest {};

// The register's date editor on its row: the part highlighted in the selection's colours, the
// rest in the editor's, the cursor on the part's first digit.
TEST_F(FieldEditorDateParts, CellsColorsAndCursor) {
    struct Case {
        int part;
        bool marked;
        int from, to; // the highlighted cells
        int cursorColumn;
    };
    const Case cases[] = {
        {0, false, 2, 3, 2},
        {1, false, 5, 6, 5},
        {2, false, 8, 11, 8},
        {1, true, 5, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        openAccount({Op{"05/03/2001", "Loyer", -450.0, false, c.marked}});
        view.selected = 0;
        view.selectedField = fieldDate;
        setCursorOnSelectedField();
        if (c.part == 0) press({keys::Enter});
        else if (c.part == 1) press({keys::Enter, keys::Right});
        else press({keys::Enter, keys::Right, keys::Right});
        EXPECT_EQ(text(3, 1, 12), " 05/03/2001 ");
        for (int col = 1; col <= 12; ++col) {
            bool lit = col >= c.from && col <= c.to;
            EXPECT_EQ(colors(col, 3), lit ? (c.marked ? "14/5" : "15/5") : "14/1") << col;
        }
        EXPECT_EQ(cursor(), std::make_pair(c.cursorColumn, 3));
    }
}
