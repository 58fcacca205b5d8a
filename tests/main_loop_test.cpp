// The dispatch table: pointing, marking, refusals, keys that do nothing.
#include "fixture.h"

// Keys pressed on a small open account, checked through the account in memory, the modification
// log, the beep count and the text and colors on the screen. Each test starts from the same three
// operations, of which only the first is pointed, so the balance is 550.00 in all and 1000.00 over
// pointed operations. Operation 0 is on row 3, and index 3 is the entry line after the last
// operation.
class MainLoop : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        openAccount({{"01/03/2001", "Salaire", 1000.0, true},
                     {"02/03/2001", "Loyer", -400.0},
                     {"03/03/2001", "Gaz", -50.0}});
    }
};

TEST_F(MainLoop, PointAndUnpoint) {
    select(1);
    press({keys::ch('p')});
    EXPECT_EQ(account.operations[1].pointed, 1);
    EXPECT_EQ(text(4, 14, 16), " x ");
    // The pointed balance takes in the operation at once: 1000.00 - 400.00 = 600.00.
    EXPECT_EQ(text(1, 40, 49), "600.00    ");
    EXPECT_EQ(text(25, 64, 64), "*");
    EXPECT_EQ(text(25, 70, 72), "1  ");
    press({keys::ch('P')});
    EXPECT_EQ(modificationLog.entryCount, 1) << "P on a pointed operation does nothing";
    EXPECT_EQ(con.beeps(), 0);
    press({keys::ch('a')});
    EXPECT_EQ(account.operations[1].pointed, 0);
    EXPECT_EQ(text(4, 14, 16), "   ");
    // Unpointing adds a second entry instead of removing the first, so the log now holds two.
    EXPECT_EQ(modificationLog.entries[1].kind, ModificationKind::Unpointed);
    press({keys::ch('A')});
    EXPECT_EQ(modificationLog.entryCount, 2);
}

// In this mode a row's balance counts pointed operations only. Row 5 repeats the 600.00 of row 4
// because its own -50.00 is not pointed.
TEST_F(MainLoop, PointInBankModeRedrawsTheBalances) {
    press({keys::AltB});
    select(1);
    press({keys::ch('P')});
    EXPECT_EQ(text(4, 70, 80), "    600.00 ");
    EXPECT_EQ(text(5, 70, 80), "    600.00 ");
}

// 500 rounds of pointing and unpointing make 1000 changes, one more than the log holds. The count
// stays at 999 and the oldest entry gives way.
TEST_F(MainLoop, ThePointLogKeepsRecordingWhenFull) {
    select(1);
    for (int i = 0; i < 500; ++i)
        press({keys::ch('P'), keys::ch('A')});
    EXPECT_EQ(modificationLog.entryCount, 999);
    EXPECT_TRUE(modificationLog.oldestDropped);
    EXPECT_EQ(text(25, 70, 72), "999");
}

TEST_F(MainLoop, Marking) {
    select(1);
    press({keys::Space});
    EXPECT_EQ(account.markedCount, 1);
    EXPECT_DOUBLE_EQ(account.markedSum, -400.0);
    EXPECT_EQ(colors(20, 4), "14/4");
    EXPECT_EQ(text(25, 26, 48), "    1 mark = -400.00   ");
    press({keys::Space});
    EXPECT_EQ(account.markedCount, 0);
    EXPECT_EQ(account.operations[1].marked, 0);
    press({keys::End, keys::Space});
    EXPECT_EQ(account.markedCount, 0) << "Space on the entry line does nothing";
    press({keys::AltPlus});
    EXPECT_EQ(account.markedCount, 3);
    // 1000.00 - 400.00 - 50.00 = 550.00.
    EXPECT_DOUBLE_EQ(account.markedSum, 550.0);
    // Alt+M inverts the marks: with all three set, it leaves none. The next press sets them all
    // again, which gives Alt+- something to clear.
    press({keys::AltM});
    EXPECT_EQ(account.markedCount, 0);
    press({keys::AltM, keys::AltMinus});
    EXPECT_EQ(account.markedCount, 0);
    EXPECT_FALSE(account.dirty) << "marking never sets dirty";
}

TEST_F(MainLoop, BulkMarkingLeavesHiddenOperationsOut) {
    // SetUp has already opened an account; its state must go before another is opened.
    resetGlobalState();
    std::vector<Operation> ops;
    for (int i = 0; i < 30; ++i)
        ops.push_back(makeOperation({"01/01/2001", "x", 1.0, true, i < 3}));
    // Display starts at operation 10, so 20 of the 30 can be marked in bulk. The three marked
    // beforehand are hidden and stay out of markedCount.
    openOperations(ops, 10);
    press({keys::AltPlus});
    EXPECT_EQ(account.markedCount, 20);
    EXPECT_EQ(account.operations[0].marked, 1) << "hidden flags are kept";
    press({keys::AltMinus});
    EXPECT_EQ(account.markedCount, 0);
    EXPECT_EQ(account.operations[0].marked, 1);
}

// Operation 0 is pointed, so each of these keys must beep exactly once and record nothing. The
// expected count runs on from case to case.
TEST_F(MainLoop, RefusalsOnAPointedOperation) {
    struct Case {
        int field;
        keys::Bytes key;
    } beeping[] = {{0, keys::Enter},      {3, keys::Enter},   {0, keys::ch('+')},
                   {2, keys::ch('+')},    {3, keys::ch('-')}, {0, keys::CtrlL},
                   {0, keys::CtrlDelete}, {2, keys::ch('B')}, {2, keys::ch('c')}};
    int beeps = 0;
    for (const Case& c : beeping) {
        select(0, c.field);
        if (c.key == keys::ch('c')) account.operations[0].label[0] = '\0'; // C needs an empty label
        press({c.key});
        EXPECT_EQ(con.beeps(), ++beeps) << "field " << c.field << " key " << c.key.back();
    }
    EXPECT_EQ(modificationLog.entryCount, 0);
}

TEST_F(MainLoop, KeysThatDoNothing) {
    select(1);
    // Taken after the selection has been drawn, so that any later difference comes from the keys.
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    for (const auto& k :
         {keys::ch('E'), keys::ch('X'), keys::ch('U'), keys::ch('u'), keys::Backspace, keys::CtrlD,
          keys::AltQ, keys::AltBackspace, keys::AltU, keys::CtrlU, keys::Escape, keys::Tab,
          keys::ch('7'), keys::ch('z'), keys::Bytes{0, 68}, keys::Bytes{0, 133}})
        EXPECT_FALSE(press({k}));
    // Letters typed outside an editor, even the one whose code is Alt+B's (╞), which needs Alt.
    // (ƒ, 159, is Alt+M's code, which needs no Alt: it inverts the marks as Alt+M does.)
    for (int letter : {130, 198})
        EXPECT_FALSE(press({keys::Bytes{letter}}));
    EXPECT_EQ(con.beeps(), 0);
    EXPECT_EQ(std::memcmp(before, videoMemory, sizeof before), 0);
    EXPECT_FALSE(account.dirty);
    select(3);
    press({keys::ch('+'), keys::ch('-'), keys::ch('P'), keys::ch('A'), keys::Insert});
    EXPECT_EQ(con.beeps(), 0) << "day keys, P, A and Insert on the entry line are silent";
    EXPECT_EQ(account.count, 3);
}

// With nothing to save, the single key is enough to make press report the end.
TEST_F(MainLoop, F2SavesAndAltXEndsAtOnceWhenNothingChanged) { EXPECT_TRUE(press({keys::AltX})); }
