// Inser, Ctrl+Suppr, Ctrl+Entrée and Suppr.
#include "editing/insert_delete.h"
#include "fixture.h"

// Presses the insert, delete, copy and clear keys on small accounts and checks all that a key may
// touch: the operations, the selection, the recorded modifications, the beeps and the drawn
// screen. A test opens an account, selects an operation and a field, presses, then reads the
// shared account, view and console, so the selection must come before the key. Insertions,
// deletions and clearings are recorded as modifications, while copies change the account without a
// record. The class adds a check of the entry line, the slot just after the last operation.
class InsertDeleteTest : public RegisterTest {
  protected:
    // Reads the slot at index count, which changes whenever an operation is added or removed.
    // Without clearing, the slot could show leftovers of a shifted operation. Its date is not
    // checked.
    static bool entryLineClear() {
        const Operation& e = account.operations[account.count];
        return !e.marked && !e.pointed && e.label[0] == '\0' && e.amount == 0.0;
    }
};

// ---- Inser --------------------------------------------------------------------------------------

TEST_F(InsertDeleteTest, InsertBeforeTheSelectedOperation) {
    openNumbered(10, 0, /*pointed*/ true);
    select(5, fieldLabel);
    press({keys::Insert});
    EXPECT_EQ(account.count, 11);
    EXPECT_EQ(view.selected, 5);
    const Operation& op = account.operations[5];
    // The new operation takes the date of the one it pushes down.
    EXPECT_EQ(date(5), date(6));
    EXPECT_FALSE(op.pointed) << "unpointed even when the next one is pointed";
    EXPECT_EQ(label(5), "");
    // The unary plus hands the macro a temporary copy, so its reference does not bind to the field
    // itself.
    EXPECT_EQ(+op.amount, 0.0);
    // Operations 5 to 9 have moved down by one with their labels, so index 6 now holds "Op 5".
    for (int i = 6; i <= 10; ++i)
        EXPECT_EQ(label(i), "Op " + std::to_string(i - 1));
    EXPECT_TRUE(entryLineClear());
    EXPECT_EQ(newest().kind, ModificationKind::OperationInserted);
    EXPECT_EQ(newest().index, 5);
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(1, 50, 53), "   1") << "one more unpointed operation";
    EXPECT_EQ(text(25, 70, 72), "1  ");
    EXPECT_EQ(text(8, 18, 44), std::string(27, ' '));
    // Numbered operations have amounts 1, 2, 3 and so on, so the five before the new one add up to
    // 15.
    EXPECT_EQ(text(8, 70, 80), "     15.00 ") << "the running balance of the one before";
    EXPECT_EQ(text(9, 18, 30), " Op 5        ");
    // The label field stays selected, now on the new operation: index 5 is drawn on row 8 because
    // the list starts on row 3.
    EXPECT_EQ(cursor(), std::make_pair(18, 8));
}

TEST_F(InsertDeleteTest, InsertOnTheEntryLineDoesNothing) {
    // openNumbered leaves the entry line selected, so no select is needed here. Insert then has no
    // operation to insert before and stays silent, unlike in a full account.
    openNumbered(3);
    press({keys::Insert});
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(con.beeps(), 0);
}

TEST_F(InsertDeleteTest, NothingIsCreatedInAFullAccount) {
    openNumbered(maxOperations);
    struct Case {
        int index, field;
        keys::Bytes key;
    };
    // Index maxOperations is the entry line, where Ctrl+Entrée would otherwise create an operation
    // from either the date or the label field.
    const Case cases[] = {
        {0, fieldDate, keys::Insert},
        {maxOperations, fieldDate, keys::CtrlEnter},
        {maxOperations, fieldLabel, keys::CtrlEnter},
    };
    int beeps = 0;
    for (const Case& c : cases) {
        select(c.index, c.field);
        press({c.key});
        // Beeps add up over the loop, so the counter requires exactly one more for each refused
        // key.
        EXPECT_EQ(con.beeps(), ++beeps);
        EXPECT_EQ(account.count, maxOperations);
        EXPECT_EQ(entries(), 0);
        EXPECT_FALSE(account.dirty);
    }
}

// ---- Ctrl+Suppr ---------------------------------------------------------------------------------

TEST_F(InsertDeleteTest, DeleteInTheMiddle) {
    openNumbered(10);
    select(3, fieldAmount);
    press({keys::CtrlDelete});
    EXPECT_EQ(account.count, 9);
    // The index stays the same, which puts the selection on the operation that followed the
    // deleted one.
    EXPECT_EQ(view.selected, 3);
    EXPECT_EQ(label(3), "Op 4");
    EXPECT_EQ(label(8), "Op 9");
    EXPECT_TRUE(entryLineClear());
    EXPECT_EQ(newest().kind, ModificationKind::OperationDeleted);
    EXPECT_EQ(newest().index, 3);
    // The record keeps the operation as it was before the deletion, with its label, amount and
    // day.
    EXPECT_STREQ(newest().before.label, "Op 3");
    EXPECT_EQ(+newest().before.amount, 4.0);
    EXPECT_EQ(newest().before.day, 4);
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(12, 18, 44), std::string(27, ' ')) << "the former last row is blank";
    // The ten amounts total 55, and removing the 4.00 of "Op 3" leaves 51.
    EXPECT_EQ(text(1, 14, 23), "51.00     ");
    EXPECT_EQ(cursor(), std::make_pair(46, 6));
}

TEST_F(InsertDeleteTest, DeleteTheLastOperation) {
    struct Case {
        int count, displayFrom;
        int expectedSelected;
    };
    const Case cases[] = {
        {1, 0, 0}, // the only one: the entry line at index 0
        {5, 0, 3}, // the one before it
        {5, 4, 4}, // it was the first displayed: the entry line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 10 + c.displayFrom);
        // The account and view are global, so without a reset one case would start from what the
        // last one left.
        resetGlobalState();
        openNumbered(c.count, c.displayFrom, c.displayFrom > 0);
        // A pointed operation refuses deletion with a beep, and openNumbered may just have pointed
        // them all, so the last one is unpointed first.
        account.operations[c.count - 1].pointed = 0;
        select(c.count - 1, fieldDate);
        press({keys::CtrlDelete});
        EXPECT_EQ(account.count, c.count - 1);
        EXPECT_EQ(view.selected, c.expectedSelected);
        EXPECT_TRUE(entryLineClear());
        EXPECT_EQ(cursor(), std::make_pair(1, rowOf(view.selected)));
    }
}

TEST_F(InsertDeleteTest, DeleteAboveTheWindowClampsIt) {
    openNumbered(40);
    select(39, fieldDate); // the window shows 19..40
    view.windowTop = 39;   // as after a group jump put the last operation on row 3
    // Brings the screen in line with the window top set by hand before the key is pressed.
    drawWindow();
    press({keys::CtrlDelete});
    EXPECT_EQ(view.selected, 38);
    // The window has 22 rows. With 39 operations left the entry line is index 39, so the last full
    // window starts at 18, and index 38 falls on row 23.
    EXPECT_EQ(view.windowTop, 18);
    EXPECT_EQ(cursor(), std::make_pair(1, 23));
}

TEST_F(InsertDeleteTest, DeleteRefusals) {
    // The fourth value of Op is the pointed flag, which is what makes this deletion refused.
    openAccount({Op{"05/03/2001", "Loyer", -450.0, true}});
    press({keys::CtrlDelete});
    EXPECT_EQ(con.beeps(), 0) << "the entry line: nothing";
    select(0, fieldLabel);
    press({keys::CtrlDelete});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(account.count, 1);
    EXPECT_EQ(entries(), 0);
}

TEST_F(InsertDeleteTest, DeletingAMarkedOperationLeavesTheMarkedTotals) {
    // The fifth value marks the operation. Both are marked, for a sum of -500.00, and deleting the
    // first must take its -450.00 out of the sum and one out of the count.
    openAccount({Op{"05/03/2001", "Loyer", -450.0, false, true},
                 Op{"06/03/2001", "Edf", -50.0, false, true}});
    select(0, fieldDate);
    press({keys::CtrlDelete});
    EXPECT_EQ(account.markedCount, 1);
    EXPECT_EQ(account.markedSum, -50.0);
    EXPECT_EQ(text(25, 26, 48), "    1 mark = -50.00    ");
    // The recorded copy is stored without its mark, although the operation was marked when
    // deleted.
    EXPECT_EQ(newest().before.marked, 0);
}

// ---- Ctrl+Entrée --------------------------------------------------------------------------------

TEST_F(InsertDeleteTest, CopyDateOnTheEntryLine) {
    struct Case {
        int count;
        const char* expected;
    };
    // With three operations the new one takes the date of the last, 03/01/2001. With none or one
    // it gets 21/12/2024 instead, even though the single operation has a date of its own.
    const Case cases[] = {{0, "21/12/2024"}, {1, "21/12/2024"}, {3, "03/01/2001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        resetGlobalState();
        openNumbered(c.count);
        press({keys::CtrlEnter});
        EXPECT_EQ(account.count, c.count + 1);
        EXPECT_EQ(date(c.count), c.expected);
        EXPECT_EQ(label(c.count), "");
        // The index has not moved, but it now denotes the created operation, and the entry line is
        // one further down.
        EXPECT_EQ(view.selected, c.count);
        EXPECT_EQ(entries(), 0) << "a copy is not recorded";
        EXPECT_TRUE(account.dirty);
        EXPECT_FALSE(accountMatchesFile());
        EXPECT_EQ(text(3 + c.count, 1, 12), std::string(" ") + c.expected + " ");
        EXPECT_EQ(cursor(), std::make_pair(1, 3 + c.count));
    }
}

TEST_F(InsertDeleteTest, CopyDateOnAnOperation) {
    openAccount({Op{"28/02/2001", "A"}, Op{"05/03/2001", "B", 0, true}, Op{"05/03/2001", "C"},
                 Op{"09/03/2001", "D"}});
    // D takes the date of C, the operation just above it.
    select(3, fieldDate);
    press({keys::CtrlEnter});
    EXPECT_EQ(date(3), "05/03/2001");
    EXPECT_TRUE(account.dirty);
    EXPECT_FALSE(accountMatchesFile());
    EXPECT_EQ(text(6, 1, 12), " 05/03/2001 ");

    // The first operation and a pointed one do not change.
    for (int index : {0, 1}) {
        select(index, fieldDate);
        press({keys::CtrlEnter});
    }
    EXPECT_EQ(date(0), "28/02/2001");
    EXPECT_EQ(date(1), "05/03/2001");
    // Copying a date onto a pointed operation is ignored in silence, whereas copying a label onto
    // one beeps in CopyLabel.
    EXPECT_EQ(con.beeps(), 0);
}

TEST_F(InsertDeleteTest, CopyDateRedrawsTheMonthMarkBelow) {
    openAccount({Op{"28/02/2001", "A"}, Op{"05/03/2001", "B"}, Op{"09/03/2001", "C"}});
    select(1, fieldDate);
    press({keys::CtrlEnter});
    EXPECT_EQ(date(1), "28/02/2001");
    // B has joined A in February, so the mark of a new month moves from its row to C's. Redrawing
    // the changed row alone would leave the rows above and below out of date.
    EXPECT_EQ(text(4, 13, 13), "│");
    EXPECT_EQ(text(5, 13, 13), "╪") << "C is now the first of March";
    EXPECT_EQ(colors(70, 3), "3/0") << "A is no longer the last of its month";
}

TEST_F(InsertDeleteTest, CopyLabel) {
    // The empty labels at 0, 2 and 4 can receive a copy, but the first has no source and the last
    // is pointed.
    openAccount({Op{"05/03/2001", ""}, Op{"06/03/2001", "Edf"}, Op{"07/03/2001", ""},
                 Op{"08/03/2001", "Gaz"}, Op{"09/03/2001", "", 0, true}});
    select(0, fieldLabel);
    press({keys::CtrlEnter});
    EXPECT_EQ(label(0), "") << "nothing before the first";
    select(2, fieldLabel);
    press({keys::CtrlEnter});
    EXPECT_EQ(label(2), "Edf");
    EXPECT_EQ(text(5, 18, 22), " Edf ");
    select(3, fieldLabel);
    press({keys::CtrlEnter});
    EXPECT_EQ(label(3), "Gaz") << "a label that is not empty stays";
    EXPECT_EQ(con.beeps(), 0);
    select(4, fieldLabel);
    press({keys::CtrlEnter});
    EXPECT_EQ(con.beeps(), 1) << "pointed";
    EXPECT_EQ(label(4), "");
    // Even the label that was copied leaves no record.
    EXPECT_EQ(entries(), 0);
}

TEST_F(InsertDeleteTest, CopyLabelOnTheEntryLineCreates) {
    openAccount({Op{"05/03/2025", "Futur", -10.0}});
    // The field is set directly, which keeps the entry line selected as it was on opening.
    view.selectedField = fieldLabel;
    press({keys::CtrlEnter});
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(label(1), "Futur");
    // Only the label comes from the operation above, not its date. The new operation also stays
    // last although its date is earlier than that of "Futur".
    EXPECT_EQ(date(1), "21/12/2024");
    EXPECT_EQ(text(4, 1, 23), " 21/12/2024 ╪   │ Futur");
    // The created operation has no amount, so the running balance repeats the one above.
    EXPECT_EQ(text(4, 70, 80), "    -10.00 ");
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(accountMatchesFile());
}

TEST_F(InsertDeleteTest, CopyOnTheAmountChangesNothing) {
    openAccount({Op{"05/03/2001", "A", 5.0}, Op{"06/03/2001", "B", 7.0}});
    select(1, fieldAmount);
    // Spoils the eleven columns of the balance field, so that the last check can tell a redraw
    // from an untouched screen. The right value is 5 plus 7.
    writeAt(70, 4, "garbage    ");
    press({keys::CtrlEnter});
    EXPECT_EQ(+account.operations[1].amount, 7.0);
    EXPECT_FALSE(account.dirty);
    EXPECT_TRUE(accountMatchesFile());
    EXPECT_EQ(text(4, 70, 80), "     12.00 ") << "the balance field is still redrawn";
}

// ---- Suppr --------------------------------------------------------------------------------------

TEST_F(InsertDeleteTest, ClearLabel) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}, Op{"06/03/2001", "", -5.0}});
    select(0, fieldLabel);
    press({keys::Delete});
    EXPECT_EQ(label(0), "");
    EXPECT_EQ(text(3, 18, 44), std::string(27, ' '));
    EXPECT_EQ(newest().kind, ModificationKind::LabelCleared);
    EXPECT_EQ(newest().created, 0);
    EXPECT_STREQ(newest().before.label, "Loyer");
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(25, 64, 72), "*  M: 1  ");
    select(1, fieldLabel);
    press({keys::Delete});
    // The count is still the one from the first clearing.
    EXPECT_EQ(entries(), 1) << "an empty label: nothing";
}

TEST_F(InsertDeleteTest, ClearAmount) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0, false, true}, Op{"06/03/2001", "Edf", -50.0}});
    select(0, fieldAmount);
    press({keys::Delete});
    EXPECT_EQ(+account.operations[0].amount, 0.0);
    // A zero amount is drawn as blanks in both amount columns, not as 0.00.
    EXPECT_EQ(text(3, 46, 68), std::string(11, ' ') + "│" + std::string(11, ' '));
    // The balance on this row included the cleared -450.00, so it changes from -500.00 to -50.00
    // and more than the selected row has to be drawn.
    EXPECT_EQ(text(4, 70, 80), "    -50.00 ") << "the window was redrawn";
    EXPECT_EQ(newest().kind, ModificationKind::AmountCleared);
    EXPECT_EQ(+newest().before.amount, -450.0);
    // Clearing the amount does not unmark the operation: the count stays at one while the sum goes
    // from -450.00 to zero.
    EXPECT_EQ(account.markedCount, 1);
    EXPECT_EQ(account.markedSum, 0.0) << "the marked sum follows the amount";
    press({keys::Delete});
    EXPECT_EQ(entries(), 1) << "a zero amount: nothing";
}

TEST_F(InsertDeleteTest, ClearRefusals) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0, true}});
    struct Case {
        int index, field;
        int beeps;
    };
    // Index 0 is the pointed operation and beeps for its label and amount. Index 1 is the entry
    // line, where Suppr does nothing, and the date field is silent on both.
    const Case cases[] = {
        {0, fieldDate, 0}, {0, fieldLabel, 1}, {0, fieldAmount, 1},
        {1, fieldDate, 0}, {1, fieldLabel, 0}, {1, fieldAmount, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index * 10 + c.field);
        // Clears the tones of the previous case, so the expected beeps are those of one key.
        con.tones = 0;
        select(c.index, c.field);
        press({keys::Delete});
        EXPECT_EQ(con.beeps(), c.beeps);
    }
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(+account.operations[0].amount, -450.0);
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(account.dirty);
}
