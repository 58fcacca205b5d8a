// Alt+BckSpace: taking back the newest recorded change, and the changed mark afterwards.
#include "editing/undo.h"
#include "fixture.h"
#include "temp_folder.h"

// Sends key presses to the register and checks that Alt+Backspace takes back recorded changes,
// newest first. The tests fill the global account, select a cell, press keys, then compare the
// operations, the log, the selection and the drawn text. The changed mark may go out only when the
// account is again as it was opened or last saved; a change that was dropped from the log or never
// recorded keeps it on. The later fixture adds a temporary folder for the tests that save.
class UndoTest : public RegisterTest {
  protected:
    // Joins the labels so that one comparison checks both order and count.
    static std::string labels() {
        std::string s;
        for (int i = 0; i < account.count; ++i)
            s += label(i) + ",";
        return s;
    }
    static int entries() { return modificationLog.entryCount; }
    static bool entryLineClear() {
        // The slot just after the last operation is the entry line. Operations shift when one is
        // put in or taken out, and no remains may be left in this slot.
        const Operation& e = account.operations[account.count];
        return !e.marked && !e.pointed && e.label[0] == '\0' && e.amount == 0.0;
    }
    // The status line's changed mark and history count.
    static std::string status() { return text(25, 64, 72); }
};

TEST_F(UndoTest, OneChangeAndItsUndoLeaveTheAccountUnchanged) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldLabel);
    press({keys::Delete});
    EXPECT_EQ(status(), "*  M: 1  ");
    press({keys::AltBackspace});
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(text(3, 18, 24), " Loyer ");
    EXPECT_EQ(status(), "   M: -  ");
    EXPECT_FALSE(account.dirty);
    press({keys::AltBackspace});
    EXPECT_EQ(con.beeps(), 0) << "an empty log: nothing";
}

TEST_F(UndoTest, PointingAndUnpointing) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}, Op{"06/03/2001", "Edf", -50.0, true}});
    select(0, fieldDate);
    press({keys::ch('p')});
    // The total in the top row counts pointed operations only: Edf's -50 and Loyer's -450 make
    // -500, and the undo brings back -50.
    EXPECT_EQ(text(1, 40, 49), "-500.00   ");
    press({keys::AltBackspace});
    EXPECT_FALSE(account.operations[0].pointed);
    EXPECT_EQ(text(1, 40, 49), "-50.00    ");
    EXPECT_EQ(text(3, 14, 16), "   ");
    select(1, fieldDate);
    press({keys::ch('a'), keys::AltBackspace});
    EXPECT_TRUE(account.operations[1].pointed);
    EXPECT_EQ(text(4, 14, 16), " x ");
    EXPECT_FALSE(account.dirty);
}

TEST_F(UndoTest, DeletionComesBackInPlace) {
    openNumbered(10);
    select(8, fieldDate);
    press({keys::CtrlDelete});
    // Op 9 has moved up into the gap, so the undo must open it again at index 8 instead of adding
    // Op 8 at the end.
    EXPECT_EQ(label(8), "Op 9");
    press({keys::AltBackspace});
    EXPECT_EQ(account.count, 10);
    EXPECT_EQ(label(8), "Op 8");
    EXPECT_EQ(label(9), "Op 9");
    // The unary plus hands EXPECT_EQ a temporary value, not a reference into the record.
    EXPECT_EQ(+account.operations[8].amount, 9.0);
    EXPECT_EQ(date(8), "09/01/2001");
    EXPECT_EQ(view.selected, 8);
    EXPECT_EQ(text(11, 18, 23), " Op 8 ");
    EXPECT_TRUE(entryLineClear());
}

TEST_F(UndoTest, DeletionOfTheLastComesBackAfterTheOneBefore) {
    openNumbered(3);
    select(2, fieldDate);
    press({keys::CtrlDelete, keys::AltBackspace});
    EXPECT_EQ(labels(), "Op 0,Op 1,Op 2,");
    // Deleting the last operation moved the selection up to index 1, and the undo leaves it there
    // while Op 2 returns below it.
    EXPECT_EQ(view.selected, 1);
    EXPECT_FALSE(account.dirty);
}

TEST_F(UndoTest, InsertionIsTakenAway) {
    openNumbered(5);
    select(2, fieldLabel);
    press({keys::Insert});
    EXPECT_EQ(account.count, 6);
    press({keys::AltBackspace});
    EXPECT_EQ(labels(), "Op 0,Op 1,Op 2,Op 3,Op 4,");
    EXPECT_EQ(view.selected, 2);
    // Index 2 is drawn in screen row 5, as the first operation stands in row 3.
    EXPECT_EQ(text(5, 18, 23), " Op 2 ");
    EXPECT_TRUE(entryLineClear());
}

TEST_F(UndoTest, DateChangeThatMovedTheOperationGoesBack) {
    openNumbered(10);
    select(3, fieldDate);
    // Five days turn 04/01 into 09/01, the date of Op 8. An operation moved later goes before
    // those of equal date, so Op 3 lands at index 7.
    press({keys::Enter, keys::ch('+'), keys::ch('+'), keys::ch('+'), keys::ch('+'), keys::ch('+'),
           keys::Enter});
    ASSERT_EQ(label(7), "Op 3");
    // The undo needs both places: where the operation is now and where it has to return.
    ASSERT_EQ(modificationLog.entries[0].formerIndex, 3);
    ASSERT_EQ(modificationLog.entries[0].index, 7);
    EXPECT_EQ(view.selected, 7);
    press({keys::AltBackspace});
    EXPECT_EQ(labels(), "Op 0,Op 1,Op 2,Op 3,Op 4,Op 5,Op 6,Op 7,Op 8,Op 9,");
    EXPECT_EQ(date(3), "04/01/2001");
    EXPECT_EQ(view.selected, 7) << "the selection does not move";
    EXPECT_EQ(text(6, 1, 23), " 04/01/2001 │   │ Op 3 ");
}

TEST_F(UndoTest, DateChangeOfAnOperationMovedEarlierGoesBack) {
    openNumbered(10);
    select(6, fieldDate);
    // Outside the editor each minus is a change of its own. Op 6 goes from 07/01 to 06/01, which
    // Op 5 also has, and stays after it; the next three days take it past Op 5, Op 4 and Op 3. An
    // operation moved earlier thus goes after those of equal date.
    for (int i = 0; i < 4; ++i)
        press({keys::ch('-')});
    ASSERT_EQ(labels(), "Op 0,Op 1,Op 2,Op 6,Op 3,Op 4,Op 5,Op 7,Op 8,Op 9,");
    ASSERT_EQ(entries(), 4) << "the first step stayed in place, the next three moved";
    for (int i = 0; i < 4; ++i)
        press({keys::AltBackspace});
    EXPECT_EQ(labels(), "Op 0,Op 1,Op 2,Op 3,Op 4,Op 5,Op 6,Op 7,Op 8,Op 9,");
    EXPECT_EQ(date(6), "07/01/2001");
    EXPECT_FALSE(account.dirty);
}

TEST_F(UndoTest, CreationsAreRemovedWhereTheyWereCreated) {
    struct Case {
        const char* name;
        int field;
        const char* typed; // after Enter opens the editor
        int createdAt;
    };
    const Case cases[] = {
        {"date", fieldDate, "\r", 1}, // dated today, it moved before Futur
        {"label", fieldLabel, "Neuf\r", 2},
        {"amount", fieldAmount, "-12.5\r", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three cases run within one test and share the global state, so each starts by
        // resetting it.
        resetGlobalState();
        con.tones = 0;
        // Dated after today: the label and amount creations stay after it.
        openAccount({Op{"05/03/2001", "A", -5.0}, Op{"05/03/2025", "Futur", -10.0}});
        view.selectedField = c.field;
        type(std::string("\r") + c.typed);
        press({});
        ASSERT_EQ(account.count, 3);
        EXPECT_EQ(modificationLog.entries[0].created, 1);
        // The log holds the place after sorting, not the entry line where the typing began; the
        // undo would otherwise remove the wrong operation.
        EXPECT_EQ(modificationLog.entries[0].index, c.createdAt);
        EXPECT_EQ(text(1, 50, 53), "   3");
        press({keys::AltBackspace});
        EXPECT_EQ(labels(), "A,Futur,");
        EXPECT_TRUE(entryLineClear());
        // The selection keeps its index: in the date case that is now Futur, in the other two the
        // entry line.
        EXPECT_EQ(view.selected, c.createdAt);
        EXPECT_EQ(text(1, 50, 53), "   2");
        EXPECT_EQ(text(5, 1, 80), text(6, 1, 80)) << "the entry line is blank";
        EXPECT_EQ(status(), "   M: -  ");
    }
}

TEST_F(UndoTest, LabelAndAmountChanges) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldLabel);
    // Five backspaces erase "Loyer". The whole edit counts as one change, so a single undo brings
    // back the full label.
    type("\r\b\b\b\b\bGaz\r");
    press({keys::Right});
    type("\r\b\b\b\b-30\r");
    press({keys::Delete});
    ASSERT_EQ(label(0), "Gaz");
    ASSERT_EQ(+account.operations[0].amount, 0.0);
    press({keys::AltBackspace});
    EXPECT_EQ(+account.operations[0].amount, -30.0);
    press({keys::AltBackspace});
    EXPECT_EQ(+account.operations[0].amount, -450.0);
    // The amount is drawn here without its minus sign.
    EXPECT_EQ(text(3, 46, 56), "    450.00 ");
    press({keys::AltBackspace});
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_FALSE(account.dirty);
}

TEST_F(UndoTest, MarkedTotalsFollow) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0, false, true}, Op{"06/03/2001", "Edf", -50.0}});
    select(0, fieldAmount);
    press({keys::Delete});
    // The marked totals are held apart from the operations, so changing a marked amount has to
    // correct the sum, and so does its undo.
    ASSERT_EQ(account.markedSum, 0.0);
    press({keys::AltBackspace});
    EXPECT_EQ(account.markedSum, -450.0) << "the amount of a marked operation came back";

    press({keys::CtrlDelete, keys::AltBackspace});
    EXPECT_EQ(account.markedCount, 0) << "the deletion took it out; it comes back unmarked";
    EXPECT_EQ(account.operations[0].marked, 0);

    // A new operation marked and then taken away by undo leaves the totals.
    press({keys::End});
    // Creates an operation of 7 and marks it with the space. Marking leaves no log entry, so the
    // single undo below takes away the creation itself and must subtract the mark from both
    // totals.
    type("\r7\r ");
    press({});
    ASSERT_EQ(account.markedCount, 1);
    ASSERT_EQ(account.markedSum, 7.0);
    press({keys::AltBackspace});
    EXPECT_EQ(account.markedCount, 0);
    EXPECT_EQ(account.markedSum, 0.0);
    EXPECT_EQ(text(25, 26, 48), "    0 mark = 0.00      ");
}

TEST_F(UndoTest, FullLogDropsTheOldestAndKeepsTheAccountChanged) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldDate);
    // These are 1000 changes for a log that holds 999, so the very first pointing drops out.
    for (int i = 0; i < 500; ++i)
        press({keys::ch('p'), keys::ch('a')});
    EXPECT_EQ(entries(), 999);
    EXPECT_TRUE(modificationLog.oldestDropped);
    EXPECT_EQ(modificationLog.entries[0].kind, ModificationKind::Unpointed)
        << "the former second entry";
    EXPECT_EQ(text(25, 70, 72), "999");
    // Undoing all that is left leads back to the state just after that first pointing, not to the
    // account as opened. An empty log therefore does not prove that the account is unchanged.
    for (int i = 0; i < 999; ++i)
        press({keys::AltBackspace});
    EXPECT_EQ(entries(), 0);
    EXPECT_TRUE(account.operations[0].pointed) << "the dropped pointing cannot be undone";
    EXPECT_EQ(status(), "*  M: -  ");
}

// ---- The changed mark after saves and unrecorded changes ----------------------------------------

class UndoAfterSave : public UndoTest {
  protected:
    // Members are built before SetUp runs, so the current folder is already the temporary one when
    // F2 saves.
    TempFolder folder;
    void SetUp() override {
        // The base part comes first, as the account is opened on top of the state it prepares.
        UndoTest::SetUp();
        openAccount({Op{"05/03/2001", "Loyer", -450.0}, Op{"06/03/2001", "Edf", -50.0}});
        select(1, fieldDate);
    }
};

TEST_F(UndoAfterSave, UndoBehindASaveMarksTheAccountChanged) {
    // Saving does not empty the log, so a change can be undone after it has gone into the file.
    press({keys::ch('p'), keys::F2});
    ASSERT_FALSE(account.dirty);
    press({keys::AltBackspace});
    EXPECT_TRUE(account.dirty) << "the file holds the pointed operation";
    EXPECT_EQ(status(), "*  M: -  ");
}

TEST_F(UndoAfterSave, UndoBackToTheSavedStateClearsIt) {
    press({keys::ch('p'), keys::F2, keys::ch('a')});
    ASSERT_TRUE(account.dirty);
    press({keys::AltBackspace});
    EXPECT_FALSE(account.dirty);
    // The count stays at 1 because the pointing made before the save can still be undone.
    EXPECT_EQ(status(), "   M: 1  ");
}

TEST_F(UndoAfterSave, ANewChangeAfterUndoingPastTheSaveKeepsItChanged) {
    // The log holds one entry at the save, none after the undo, then two. The next undo brings it
    // back to one, as at the save, but that entry is now another change. Comparing counts alone
    // would wrongly clear the mark, so the saved point has to be given up once a new change
    // replaces the undone one.
    press({keys::ch('p'), keys::F2, keys::AltBackspace, keys::Up, keys::ch('p'), keys::ch('a')});
    ASSERT_EQ(entries(), 2);
    press({keys::AltBackspace});
    EXPECT_TRUE(account.dirty) << "the file holds Edf pointed, not Loyer";
}

TEST_F(UndoAfterSave, UnrecordedCopyKeepsItChanged) {
    // Ctrl+Enter copies the date from the line above without recording it, so the undo reaches
    // past it to Loyer's pointing. The log is then empty, though Edf still has the copied date.
    press({keys::Up, keys::ch('p'), keys::Down, keys::CtrlEnter, keys::AltBackspace});
    ASSERT_EQ(date(1), "05/03/2001");
    EXPECT_TRUE(account.dirty) << "the copied date is not undone";
}

TEST_F(UndoTest, RemovalBeforeTheFirstDisplayedOperationKeepsItInPlace) {
    openNumbered(3, 0, /*pointed*/ true);
    select(1, fieldDate);
    press({keys::Insert, keys::ch('p'), keys::End, keys::ch('d')});
    ASSERT_EQ(account.displayFrom, 4) << "everything hidden, the entry line shown";
    press({keys::AltBackspace, keys::AltBackspace});
    EXPECT_EQ(account.count, 3);
    // With three operations left the entry line is index 3. A first displayed index still at 4
    // would lie beyond it, so this index, the selection and the window top all go down together.
    EXPECT_EQ(account.displayFrom, 3);
    EXPECT_EQ(view.selected, 3);
    EXPECT_EQ(view.windowTop, 3);
}

// An operation put back before the first displayed one: the selection keeps its operation and
// stays among the displayed ones.
TEST_F(UndoTest, DeletionPutBackBeforeTheDisplayedOnesKeepsTheSelection) {
    openAccount({{"01/03/2001", "A", 1, true},
                 {"02/03/2001", "B", 2},
                 {"03/03/2001", "C", 3, true},
                 {"04/03/2001", "D", 4}});
    select(1);
    press({keys::CtrlDelete, keys::Down, keys::ch('D')}); // B deleted, D on D: A and C hidden
    // A, C and D remain, with D at index 2.
    ASSERT_EQ(account.displayFrom, 2);
    ASSERT_EQ(label(view.selected), "D");
    press({keys::AltBackspace});
    EXPECT_EQ(label(1), "B");
    // B returns at index 1, ahead of the displayed operations, so the first displayed index and
    // the selection both go from 2 to 3. Keeping the old index would put the selection on the
    // hidden C.
    EXPECT_EQ(account.displayFrom, 3);
    EXPECT_EQ(label(view.selected), "D");
    EXPECT_GE(view.windowTop, account.displayFrom);
}
