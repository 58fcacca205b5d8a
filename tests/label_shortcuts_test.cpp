// The label shortcuts: B (card payment), C (next cheque) and the Ctrl+L label list.
#include "fixture.h"

#include "editing/label_shortcuts.h"

namespace {

// Adds to the fixture the three helpers these tests share: one puts the selection on a label
// without any key, one queues a whole key script before it runs, and one reads the last entry of
// the modification log.
class LabelTest : public RegisterTest {
  protected:
    // Selects index (in the first window) with the label field.
    void selectLabel(int index) {
        // Written straight into the view, without the keys that move the selection, so drawWindow
        // must follow to bring the screen into line with it.
        view.selected = index;
        view.selectedField = fieldLabel;
        drawWindow();
    }
    // Plays the keys as one script, so that the editors and the list read them.
    void play(std::initializer_list<keys::Bytes> ks) {
        // All bytes are queued before press({}) runs them. A script may stop without Enter or
        // Escape: the editor or list is then still drawn, which lets a test look at it open.
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
        press({});
    }
    // Needs at least one entry: with entryCount 0 the index would be -1. The reference is to the
    // log's own slot, so read it before the next edit or undo.
    const Modification& newest() { return modificationLog.entries[modificationLog.entryCount - 1]; }
};

// ---- Next cheque -----------------------------------------------------------------------------

TEST_F(LabelTest, NextChequeFollowsTheNearestChequeBefore) {
    struct Case {
        std::initializer_list<const char*> labels; // before the selection, oldest first
        const char* expected;
    };
    // The search goes back from the selection and stops at the first label that gives a number: in
    // "Cheque 40", "cheque 12" the nearer 12 wins and gives 13. A label that gives none is passed
    // over, which is why many cases put a good cheque before a bad one. The last two fix the
    // limit: 19 digits are refused, 18 are still read and counted up.
    const Case cases[] = {
        {{}, "Cheque 1"},
        {{"Loyer", "Gaz"}, "Cheque 1"},
        {{"cheque 12", "CHEQUE 15", "Loyer"}, "Cheque 16"}, // nearest, not largest
        {{"Cheque 40", "cheque 12"}, "Cheque 13"},
        {{"Cheque 3", "CHEQUE X"}, "Cheque 4"}, // no number: no cheque
        {{"Cheque 3", "Cheque"}, "Cheque 4"},
        {{"Cheque 3", "Chequier 12"}, "Cheque 4"}, // another word
        {{"cheque 7 gaz"}, "Cheque 8"},
        {{"Cheque 1234567"}, "Cheque 1234568"},
        // Written by hand or by a bank, as the import reads them: accents, abbreviations,
        // "n°", marks, the number first, leading zeros.
        {{"Chèque 8123451"}, "Cheque 8123452"},
        {{"CHÉQUE 8123451"}, "Cheque 8123452"},
        {{"Chq 8123451"}, "Cheque 8123452"},
        {{"CHQ. 8123451"}, "Cheque 8123452"},
        {{"chèq 41"}, "Cheque 42"},
        {{"Chèque n° 42"}, "Cheque 43"},
        {{"CHQ N°1234567"}, "Cheque 1234568"},
        {{"CHEQUE : 1234567"}, "Cheque 1234568"},
        {{"1234567 CHEQUE EMIS"}, "Cheque 1234568"},
        {{"cHeQuE   41"}, "Cheque 42"},
        {{"Cheque 0000041"}, "Cheque 42"},
        // What names no cheque number: a sign, a date, letters after the digits, too many.
        {{"Cheque 3", "Cheque -5"}, "Cheque 4"},
        {{"Cheque 3", "Cheque 01/05"}, "Cheque 4"},
        {{"Cheque 3", "Cheque 12AB"}, "Cheque 4"},
        {{"Cheque 3", "Remise cheque 12"}, "Cheque 4"},
        {{"Cheque 41", "Cheque 1234567890123456789"}, "Cheque 42"},
        {{"Cheque 999999999999999998"}, "Cheque 999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts afresh, so the single log entry and the "*" checked below belong to
        // this case alone.
        resetGlobalState();
        std::vector<Operation> ops;
        for (const char* l : c.labels)
            ops.push_back(makeOperation(Op{"01/02/2001", l, -10.0}));
        // The operation to fill in. Its label must be empty, as the C key leaves any other label
        // alone.
        ops.push_back(makeOperation(Op{"02/02/2001", "", -25.0}));
        ops.push_back(makeOperation(Op{"03/02/2001", "Cheque 99", -5.0})); // after: not looked at
        openOperations(ops);
        // The index of the empty operation is the number of labels before it: with "Loyer" and
        // "Gaz" at 0 and 1 it is 2, and "Cheque 99" sits at 3.
        int selected = static_cast<int>(c.labels.size());
        selectLabel(selected);
        press({keys::ch('c')});
        EXPECT_EQ(label(selected), c.expected);
        EXPECT_EQ(text(rowOf(selected), 18, 44), labelCell(c.expected));
        ASSERT_EQ(modificationLog.entryCount, 1);
        EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);
        EXPECT_EQ(newest().index, selected);
        // 0 marks a change to an operation that existed already; filling in the entry line gives
        // 1.
        EXPECT_EQ(newest().created, 0);
        EXPECT_STREQ(newest().before.label, "");
        EXPECT_TRUE(account.dirty);
        EXPECT_EQ(text(25, 64, 72), "*  M: 1  ");
    }
}

TEST_F(LabelTest, NextChequeOnTheEntryLineCreatesTheOperation) {
    // After opening, the selection is on the entry line, index 2 here, just past the last
    // operation, so only the field has to be chosen.
    openAccount({{"01/02/2001", "Cheque 1234567", -10.0}, {"02/02/2001", "Gaz", -20.0}});
    view.selectedField = fieldLabel;
    press({keys::ch('C')});
    ASSERT_EQ(account.count, 3);
    EXPECT_EQ(label(2), "Cheque 1234568");
    const Operation& op = account.operations[2];
    // No date was typed: creating the operation fills it in, and does not copy the 02/02/2001 of
    // the operation above.
    EXPECT_EQ(op.day, 21);
    EXPECT_EQ(op.month, 12);
    // The unary plus passes EXPECT_EQ a plain value instead of a reference to the field itself.
    EXPECT_EQ(+op.year, 2024);
    EXPECT_EQ(+op.amount, 0.0);
    EXPECT_EQ(op.pointed, 0);
    EXPECT_EQ(newest().created, 1);
    EXPECT_EQ(newest().index, 2);
    EXPECT_EQ(text(5, 1, 12), " 21/12/2024 ");
    // The running balance: -10.00 - 20.00 + 0.00, as the new operation's amount is still zero.
    EXPECT_EQ(text(5, 70, 80), "    -30.00 ");
    EXPECT_EQ(text(25, 51, 63), "    3 / 3    ");
    EXPECT_EQ(cursor(), std::make_pair(18, 5));
    press({keys::AltBackspace});
    // Undoing a creation takes the whole operation away, not just its label, and the slot that
    // becomes the entry line again must be empty.
    EXPECT_EQ(account.count, 2);
    EXPECT_STREQ(account.operations[2].label, "");
}

TEST_F(LabelTest, NextChequeRefusals) {
    openAccount({{"01/02/2001", "Cheque 4", -10.0},
                 {"02/02/2001", "Loyer", -20.0},
                 {"03/02/2001", "", -30.0, /*pointed*/ true}});
    selectLabel(1);
    press({keys::ch('c')}); // a label that is not empty: nothing, without a sound
    EXPECT_EQ(label(1), "Loyer");
    EXPECT_EQ(con.beeps(), 0);
    selectLabel(2);
    press({keys::ch('c')}); // empty but pointed
    EXPECT_EQ(label(2), "");
    EXPECT_EQ(con.beeps(), 1);
    view.selectedField = fieldDate;
    // Down goes from the last operation to the entry line, where C on the label field would create
    // an operation. On the date field it must not, so the count stays at 3.
    press({keys::Down, keys::ch('c')}); // not on the label field
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(modificationLog.entryCount, 0);
    EXPECT_FALSE(account.dirty);
}

TEST_F(LabelTest, FullRegisterRefusesCreatingOnTheEntryLine) {
    // With the register full, the entry line is the slot at index maxOperations, one past the last
    // operation. That slot must stay empty when the creation is refused.
    openNumbered(maxOperations);
    view.selectedField = fieldLabel;
    drawWindow();
    for (const auto& key : {keys::ch('c'), keys::CtrlL}) {
        // Beeps add up over the loop, so each key is measured against the count just before it.
        int beeps = con.beeps();
        press({key});
        EXPECT_EQ(con.beeps(), beeps + 1);
        EXPECT_EQ(account.count, maxOperations);
        EXPECT_STREQ(account.operations[maxOperations].label, "");
        EXPECT_EQ(modificationLog.entryCount, 0);
        EXPECT_FALSE(account.dirty);
    }
}

// ---- Card payment ----------------------------------------------------------------------------

TEST_F(LabelTest, CardLabelEditsAfterThePrefix) {
    openAccount({{"01/02/2001", "Loyer", -450.0}, {"02/02/2001", "Gaz", -20.0}});
    selectLabel(0);
    play({keys::ch('b'), keys::ch('X'), keys::Escape}); // Echap: the old label, nothing recorded
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(text(3, 18, 24), " Loyer ");
    EXPECT_EQ(modificationLog.entryCount, 0);
    EXPECT_FALSE(account.dirty);

    // B replaces the old label with the prefix "CB: " and the typed text goes after it: "Loyer"
    // does not survive in the result, only in the log entry.
    type("BGarage\r");
    press({});
    EXPECT_EQ(label(0), "CB: Garage");
    ASSERT_EQ(modificationLog.entryCount, 1);
    EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);
    EXPECT_STREQ(newest().before.label, "Loyer");
    EXPECT_TRUE(account.dirty);
    press({keys::AltBackspace});
    EXPECT_EQ(label(0), "Loyer");

    type("b\r"); // "CB: " unchanged still differs from the label before
    press({});
    EXPECT_EQ(label(0), "CB: ");
    // One entry and not two: the undo above took its own entry out of the log.
    ASSERT_EQ(modificationLog.entryCount, 1);
    EXPECT_STREQ(newest().before.label, "Loyer");

    selectLabel(1);
    play({keys::ch('b')}); // the editor open on the prefix, the cursor after it
    // The editor starts at column 18, one to the left of where the label is normally drawn. The
    // prefix has four characters with its space, in columns 18 to 21, which puts the cursor at 22.
    EXPECT_EQ(text(4, 18, 24), "CB:    ");
    EXPECT_EQ(cursor(), std::make_pair(22, 4));
}

TEST_F(LabelTest, CardLabelOnTheEntryLineCreatesTheOperation) {
    openAccount({{"01/02/2001", "Loyer", -450.0}});
    view.selectedField = fieldLabel;
    type("BEssence\r");
    press({});
    ASSERT_EQ(account.count, 2);
    EXPECT_EQ(label(1), "CB: Essence");
    EXPECT_EQ(account.operations[1].day, 21);
    EXPECT_EQ(newest().created, 1);
    EXPECT_STREQ(newest().before.label, "");

    press({keys::End});
    type("bX");
    press({keys::Escape}); // Echap on the new entry line leaves it empty
    EXPECT_EQ(account.count, 2);
    EXPECT_STREQ(account.operations[2].label, "");
    EXPECT_EQ(text(5, 18, 44), std::string(27, ' '));
    // The one entry is the creation of "CB: Essence"; the abandoned edit added none.
    EXPECT_EQ(modificationLog.entryCount, 1);
}

TEST_F(LabelTest, CardLabelRefusedOnAPointedOperation) {
    openAccount({{"01/02/2001", "Loyer", -450.0, true}, {"02/02/2001", "Gaz", -20.0}});
    selectLabel(0);
    // Upper and lower case are both refused, with one beep each. On another field, below, the key
    // is ignored without a beep.
    press({keys::ch('b'), keys::ch('B')});
    EXPECT_EQ(con.beeps(), 2);
    EXPECT_EQ(label(0), "Loyer");
    view.selectedField = fieldAmount;
    press({keys::Down, keys::ch('b')}); // not on the label: ignored
    EXPECT_EQ(label(1), "Gaz");
    EXPECT_EQ(con.beeps(), 2);
}

// ---- The label list --------------------------------------------------------------------------

TEST_F(LabelTest, ListOpensBelowOrAboveTheSelection) {
    // In the order of the list: an item's index here is the number of Down keys that reach it from
    // the top, which the tests below count on.
    const char* items[] = {"Carte bleue...",   "Retrait CB",  "Cheque...",
                           "Cheque suivant",   "Virement...", "Salaire",
                           "Remboursement...", "Telephone",   "Impots"};
    struct Case {
        int selectionRow, titleRow;
    };
    // The list takes ten rows, a title and nine items, and may go down to row 24. From row 14 it
    // fills 15 to 24. From row 15 it would reach row 25, the status line, so it opens above: title
    // on row 5, items on 6 to 14.
    for (Case c : {Case{14, 15}, Case{15, 5}, Case{3, 4}, Case{24, 14}}) {
        SCOPED_TRACE(c.selectionRow);
        resetGlobalState();
        openNumbered(40);
        view.windowTop = 10;
        // The operation at windowTop is drawn on row 3, so row 14 holds index 10 + 14 - 3 = 21.
        view.selected = 10 + c.selectionRow - 3;
        drawWindow();
        play({keys::CtrlL});
        EXPECT_EQ(text(c.titleRow, 18, 44), "       CHOIX LIBELLE       ");
        EXPECT_EQ(colors(18, c.titleRow), "0/3");
        EXPECT_EQ(colors(44, c.titleRow), "0/3");
        for (int i = 0; i < 9; ++i) {
            int row = c.titleRow + 1 + i;
            EXPECT_EQ(text(row, 18, 44), labelCell(items[i]));
            EXPECT_EQ(colors(18, row), i == 0 ? "15/6" : "14/1");
            EXPECT_EQ(colors(44, row), i == 0 ? "15/6" : "14/1");
        }
        EXPECT_EQ(colors(17, c.titleRow + 1), "7/0"); // the list covers the label column only
        EXPECT_EQ(colors(45, c.titleRow + 1), "7/0");
        // cursor() gives the column first and then the row, the reverse of text().
        EXPECT_EQ(cursor(), std::make_pair(18, c.titleRow + 1));
    }
}

TEST_F(LabelTest, ListMovesWithoutWrappingAndEscapeChangesNothing) {
    openNumbered(40);
    view.windowTop = 10;
    view.selected = 12; // row 5: the list below, title on row 6
    drawWindow();
    // Draws the highlight as a string, one character per item from the row first: 'X' for the
    // bright foreground 15 of the chosen item, '.' for the others.
    auto rowColors = [](int first) {
        std::string s;
        for (int row = first; row < first + 9; ++row)
            s += fg(18, row) == 15 ? 'X' : '.';
        return s;
    };
    // Up on the first item stays there instead of going round to the last.
    play({keys::CtrlL, keys::Up});
    EXPECT_EQ(rowColors(7), "X........");
    play({keys::CtrlL, keys::Down, keys::Down, keys::Up});
    EXPECT_EQ(rowColors(7), ".X.......");
    EXPECT_EQ(cursor(), std::make_pair(18, 8));
    // Ten Downs are more than the eight steps from the first item to the ninth, so wrapping would
    // show. The 'x' must neither move the highlight nor close the list.
    play({keys::CtrlL, keys::End, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down,
          keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::ch('x')});
    EXPECT_EQ(rowColors(7), "........X");

    redrawRegister(); // the lists above were left open when their keys ran out
    // The whole screen is compared, characters and colours, so Escape must put back everything the
    // list covered.
    std::vector<std::uint8_t> before(videoMemory, videoMemory + sizeof videoMemory);
    press({keys::CtrlL, keys::Down, keys::Escape});
    EXPECT_EQ(std::vector<std::uint8_t>(videoMemory, videoMemory + sizeof videoMemory), before);
    EXPECT_EQ(label(12), "Op 12");
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(modificationLog.entryCount, 0);
}

TEST_F(LabelTest, ListItemsGiveTheirLabels) {
    struct Case {
        int downs;
        const char* label;
    };
    // Items 0 and 3 are left out because they run the card and cheque shortcuts, tested below. The
    // dots of "Cheque..." do not go into the label, and that item adds no number even with "Cheque
    // 7" above.
    const Case cases[] = {{1, "Retrait CB"},    {2, "Cheque"},    {4, "Virement"}, {5, "Salaire"},
                          {6, "Remboursement"}, {7, "Telephone"}, {8, "Impots"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetGlobalState();
        openAccount({{"01/02/2001", "Cheque 7", -10.0}, {"02/02/2001", "Assurance", -20.0}});
        selectLabel(1);
        view.selectedField = fieldAmount; // Ctrl+L works from any field
        drawWindow();
        for (int i = 0; i < c.downs; ++i)
            con.keys.insert(con.keys.end(), keys::Down.begin(), keys::Down.end());
        con.keys.insert(con.keys.end(), keys::Enter.begin(), keys::Enter.end());
        // Put in front after the rest was queued, so the script reads Ctrl+L, the Downs, Enter.
        con.keys.insert(con.keys.begin(), keys::CtrlL.begin(), keys::CtrlL.end());
        press({});
        EXPECT_EQ(label(1), c.label);
        EXPECT_EQ(text(4, 18, 44), labelCell(c.label));
        EXPECT_EQ(text(5, 18, 44), std::string(27, ' ')); // the list is gone
        EXPECT_EQ(text(6, 18, 44), std::string(27, ' '));
        ASSERT_EQ(modificationLog.entryCount, 1);
        EXPECT_STREQ(newest().before.label, "Assurance");
        EXPECT_EQ(newest().created, 0);
        EXPECT_TRUE(account.dirty);
        EXPECT_EQ(text(25, 64, 72), "*  M: 1  ");
        // The cursor is back on the amount field, outside the label column: choosing a label does
        // not change the selected field.
        EXPECT_EQ(cursor(), std::make_pair(46, 4));
        press({keys::AltBackspace});
        EXPECT_EQ(label(1), "Assurance");
    }
}

TEST_F(LabelTest, ListRunsTheChequeAndCardShortcuts) {
    openAccount({{"01/02/2001", "Cheque 7", -10.0}, {"02/02/2001", "Assurance", -20.0}});
    selectLabel(1);
    // Through the list the next cheque replaces "Assurance", whereas the C key alone does nothing
    // on a label that is not empty.
    press({keys::CtrlL, keys::Down, keys::Down, keys::Down, keys::Enter}); // even a label not empty
    EXPECT_EQ(label(1), "Cheque 8");
    press({keys::AltBackspace});
    EXPECT_EQ(label(1), "Assurance");

    type("\x0c\r"); // Ctrl+L, Entrée on "Carte bleue...": the card editor opens
    type("Total\r");
    press({});
    EXPECT_EQ(label(1), "CB: Total");
    EXPECT_STREQ(newest().before.label, "Assurance");
}

TEST_F(LabelTest, ListOnTheEntryLineCreatesTheOperation) {
    openAccount({{"01/02/2001", "Loyer", -450.0}});
    // No field is chosen first, as Ctrl+L does not depend on it. Five Downs reach "Salaire", index
    // 5.
    press({keys::CtrlL, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter});
    ASSERT_EQ(account.count, 2);
    EXPECT_EQ(label(1), "Salaire");
    EXPECT_EQ(account.operations[1].day, 21);
    EXPECT_EQ(+account.operations[1].amount, 0.0);
    EXPECT_EQ(newest().created, 1);
    EXPECT_EQ(text(4, 1, 12), " 21/12/2024 ");
    // The balance stays that of the first operation, since the new one has a zero amount.
    EXPECT_EQ(text(4, 70, 80), "   -450.00 ");
    press({keys::AltBackspace});
    EXPECT_EQ(account.count, 1);
}

TEST_F(LabelTest, ListRefusedOnAPointedOperation) {
    openAccount({{"01/02/2001", "Loyer", -450.0, true}});
    selectLabel(0);
    press({keys::CtrlL});
    // The refusal comes as soon as Ctrl+L is pressed, with a single beep.
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(modificationLog.entryCount, 0);
}

} // namespace

// B confirmed on the label that was already there changes nothing: no "*", nothing recorded.
TEST_F(LabelTest, CardLabelUnchangedLeavesTheAccountUnchanged) {
    // The label is already exactly the prefix, so Enter confirms the same text. What counts is the
    // difference from the label before the edit: the same "CB: " confirmed over "Loyer" is
    // recorded.
    openAccount({{"05/03/2001", "CB: ", -20}});
    select(0, fieldLabel);
    press({keys::ch('B'), keys::Enter});
    EXPECT_FALSE(account.dirty);
    // Column 64 of the status line is where the "*" of a changed account appears.
    EXPECT_EQ(text(25, 64, 64), " ");
    EXPECT_EQ(entries(), 0);
}
