// Alt+Haut and Alt+Bas: an operation trades places with a neighbour of the same date.
#include "fixture.h"

#include "screen/register_view.h"

#include <set>

namespace {

class DayMoveTest : public RegisterTest {
  protected:
    // A number between two spaces, as the label column shows a label of digits.
    static std::string spaced(int n) {
        char t[16];
        std::snprintf(t, sizeof t, " %d ", n);
        return t;
    }
    // The labels of indices from..to, joined by spaces.
    static std::string labels(int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i) {
            if (i > from) s += ' ';
            s += label(i);
        }
        return s;
    }
    // n operations all dated 05/03/2001, labelled "0", "1", ...
    void openSameDay(int n, int displayFrom = 0) {
        std::vector<Operation> v;
        for (int i = 0; i < n; ++i) {
            std::string name = std::to_string(i);
            v.push_back(makeOperation(Op{"05/03/2001", name.c_str(), double(i + 1)}));
        }
        openOperations(v, displayFrom);
    }
    void select(int index) {
        while (view.selected > index)
            press({keys::Up});
    }
    // Selection and window placed directly, the window drawn.
    void place(int selected, int windowTop) {
        view.selected = selected;
        view.windowTop = windowTop;
        drawWindow();
    }
};

TEST_F(DayMoveTest, MovesWithinTheDayOnly) {
    openAccount({{"01/03/2001", "A", 1.0},
                 {"02/03/2001", "B", 2.0},
                 {"03/03/2001", "C", 4.0},
                 {"04/03/2001", "D", 8.0},
                 {"05/03/2001", "E", 16.0},
                 {"05/03/2001", "F", 32.0},
                 {"05/03/2001", "G", 64.0, /*pointed*/ true},
                 {"06/03/2001", "H", 128.0}});
    select(6);
    press({keys::AltUp, keys::AltUp});
    EXPECT_EQ(labels(3, 7), "D G E F H");
    EXPECT_EQ(view.selected, 4);
    EXPECT_EQ(account.operations[4].pointed, 1); // the mark moves with the operation
    EXPECT_EQ(text(7, 14, 16), " x ");
    EXPECT_EQ(text(7, 18, 20), " G ");
    EXPECT_EQ(colors(18, 7), "7/4"); // the bar is on it
    EXPECT_EQ(text(8, 18, 20), " E ");
    EXPECT_EQ(colors(18, 8), "7/0");
    // Running balances follow the new order; the totals do not change.
    EXPECT_DOUBLE_EQ(runningBalanceOf(4), 15.0 + 64.0);
    EXPECT_DOUBLE_EQ(runningBalanceOf(5), 15.0 + 64.0 + 16.0);
    EXPECT_DOUBLE_EQ(realBalance, 255.0);
    // The account is changed, with nothing in the history.
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(25, 64, 64), "*");
    EXPECT_EQ(text(25, 70, 72), "-  ");
    EXPECT_EQ(modificationLog.entryCount, 0);

    press({keys::AltUp}); // operation 3 is of the day before
    EXPECT_EQ(labels(3, 7), "D G E F H");
    EXPECT_EQ(view.selected, 4);
    press({keys::AltDown, keys::AltDown, keys::AltDown});
    EXPECT_EQ(labels(3, 7), "D E F G H");
    EXPECT_EQ(view.selected, 6);
    EXPECT_EQ(con.beeps(), 0);
}

// Two amounts added the other way round move the later running balances in their last bit,
// and here a cent of the row after them: every row below the pair is drawn again, so that the
// screen is what a fresh redraw shows, both ways.
TEST_F(DayMoveTest, TheBalancesBelowThePairAreDrawnAgain) {
    openAccount({{"01/03/2001", "Depart", -3059.29},
                 {"05/03/2001", "A", -5207.2490488},
                 {"05/03/2001", "B", 6242.8739604},
                 {"06/03/2001", "C", -4315.4099116}});
    const std::string before = text(rowOf(3), 70, 80);
    select(2);
    for (const auto& key : {keys::AltUp, keys::AltDown}) {
        press({key});
        const Screen shown = snapshot();
        drawWindow();
        setCursorOnSelectedField();
        EXPECT_TRUE(shown == snapshot()) << "the screen differs from a fresh redraw";
        if (key == keys::AltUp) { EXPECT_NE(text(rowOf(3), 70, 80), before) << "the cent turned"; }
    }
    EXPECT_EQ(text(rowOf(3), 70, 80), before);
}

TEST_F(DayMoveTest, NothingMovesAtTheEnds) {
    struct Case {
        const char* name;
        int select; // index; 4 is the entry line
        std::initializer_list<keys::Bytes> keys;
    };
    const Case cases[] = {
        {"up on the first operation", 0, {keys::AltUp}},
        {"down on the last operation", 3, {keys::AltDown}},
        {"up on the entry line", 4, {keys::AltUp}},
        {"down on the entry line", 4, {keys::AltDown}},
        {"up on the first displayed operation", 2, {keys::AltUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetGlobalState();
        openSameDay(4, std::string(c.name).find("displayed") != std::string::npos ? 2 : 0);
        // A leftover date on the entry line, equal to the last operation's.
        account.operations[4].day = 5, account.operations[4].month = 3,
        account.operations[4].year = 2001;
        select(c.select);
        press(c.keys);
        EXPECT_EQ(labels(0, 3), "0 1 2 3");
        EXPECT_EQ(view.selected, c.select);
        EXPECT_FALSE(account.dirty);
        EXPECT_EQ(con.beeps(), 0);
    }
}

TEST_F(DayMoveTest, WindowFollowsAtItsEdges) {
    openSameDay(60);
    place(30, 30); // the selection on the first window row
    int top = 30, first = 30;
    press({keys::AltUp});
    EXPECT_EQ(view.windowTop, top - 1);
    EXPECT_EQ(view.selected, top - 1);
    EXPECT_EQ(label(top - 1), std::to_string(first));
    EXPECT_EQ(text(3, 18, 21), spaced(first));
    EXPECT_EQ(colors(18, 3), "7/4");
    EXPECT_EQ(cursor(), std::make_pair(1, 3));

    // From row 23 the operation goes to windowTop + 21 and the window scrolls by one.
    resetGlobalState();
    openSameDay(60);
    top = 30;
    place(top + 20, top); // row 23
    int moved = top + 20;
    press({keys::AltDown});
    EXPECT_EQ(view.selected, top + 21);
    EXPECT_EQ(view.windowTop, top + 1);
    EXPECT_EQ(rowOf(view.selected), 23);
    EXPECT_EQ(label(top + 21), std::to_string(moved));
    EXPECT_EQ(label(top + 20), std::to_string(moved + 1));
    EXPECT_EQ(text(23, 18, 21), spaced(moved));
    EXPECT_EQ(colors(18, 23), "7/4");
    EXPECT_EQ(text(3, 18, 21), spaced(top + 1));

    // In the middle of the window only the two rows are redrawn; the window stays.
    press({keys::AltUp});
    EXPECT_EQ(view.windowTop, top + 1);
    EXPECT_EQ(rowOf(view.selected), 22);
    EXPECT_EQ(text(22, 18, 21), spaced(moved));
    EXPECT_EQ(colors(18, 22), "7/4");
    EXPECT_EQ(text(23, 18, 21), spaced(moved + 1));
    EXPECT_EQ(colors(18, 23), "7/0");
}

// The log's positions follow a moved operation, so that undo finds the one it recorded.
TEST_F(DayMoveTest, RecordedPositionsFollowTheMove) {
    openSameDay(5);
    select(3);
    press({keys::ch('p')}); // Pointed, recorded on index 3
    select(2);
    press({keys::ch('p')}); // Pointed, recorded on index 2
    ASSERT_EQ(modificationLog.entryCount, 2);
    press({keys::Down, keys::AltUp, keys::AltUp}); // "3" from index 3 to 1
    EXPECT_EQ(labels(0, 4), "0 3 1 2 4");
    EXPECT_EQ(modificationLog.entries[0].index, 1);
    EXPECT_EQ(modificationLog.entries[1].index, 3);
    press({keys::AltBackspace}); // unpoints "2", now at index 3
    EXPECT_EQ(account.operations[3].pointed, 0);
    EXPECT_EQ(account.operations[1].pointed, 1);
    press({keys::AltBackspace});
    EXPECT_EQ(account.operations[1].pointed, 0);
    EXPECT_EQ(labels(0, 4), "0 3 1 2 4"); // undo does not take the moves back
    EXPECT_TRUE(account.dirty);           // so the account still differs from its file
}

TEST_F(DayMoveTest, LabelChangeFollowsItsOperation) {
    openSameDay(4);
    select(1);
    press({keys::Right});
    type("\rGaz\r"); // the label editor, Entrée: LabelChanged on index 1
    press({});
    ASSERT_EQ(modificationLog.entryCount, 1);
    ASSERT_EQ(label(1), "1Gaz"); // typed after the former label
    press({keys::AltDown, keys::AltDown});
    EXPECT_EQ(labels(0, 3), "0 2 3 1Gaz");
    EXPECT_EQ(modificationLog.entries[0].index, 3);
    press({keys::AltBackspace});
    EXPECT_EQ(labels(0, 3), "0 2 3 1");
}

} // namespace

// A deletion names the place the operation goes back to, not an operation: a move within the
// day after it leaves that place alone, and undo keeps the date order.
TEST_F(DayMoveTest, DeletionPutBackAfterAMoveKeepsTheDateOrder) {
    openAccount(
        {{"01/03/2001", "A"}, {"02/03/2001", "B"}, {"05/03/2001", "X"}, {"05/03/2001", "Y"}});
    select(1);
    press({keys::CtrlDelete});        // B out of place 1; X now there
    press({keys::Down, keys::AltUp}); // Y before X
    press({keys::AltBackspace});
    EXPECT_EQ(label(1), "B");
    for (int i = 1; i < account.count; ++i)
        EXPECT_LE(operationDayNumber(i - 1), operationDayNumber(i)) << i;
}

// Two date changes of one operation, the first moving it past a neighbour, then a move within
// the day: undoing both gives each change back to that operation, in date order.
TEST_F(DayMoveTest, UndoOfEarlierDateChangesAfterAMove) {
    openAccount({{"04/03/2001", "A", 1.0}, {"05/03/2001", "X", 2.0}, {"05/03/2001", "Y", 3.0}});
    select(1);
    press({keys::Enter, keys::ch('+'), keys::Enter}); // X to 06/03, after Y
    ASSERT_EQ(labels(0, 2), "A Y X");
    press({keys::Enter, keys::ch('-'), keys::Enter}); // X back to 05/03, still after Y
    press({keys::AltUp});                             // X before Y again
    ASSERT_EQ(labels(0, 2), "A X Y");
    press({keys::AltBackspace});
    EXPECT_EQ(labels(0, 2), "A Y X");
    EXPECT_EQ(date(2), "06/03/2001");
    press({keys::AltBackspace});
    EXPECT_EQ(labels(0, 2), "A X Y");
    EXPECT_EQ(date(1), "05/03/2001");
    EXPECT_EQ(date(2), "05/03/2001");
}

namespace {

// What the operations of each day are, whatever their order within it: a move within a day is
// not recorded, so undo gives back each day's operations, not their order.
std::multiset<std::string> operationsByDay() {
    std::multiset<std::string> s;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        char t[80];
        std::snprintf(t, sizeof t, "%02d/%02d/%04d %.29s %.2f %d", op.day, op.month, op.year,
                      op.label, op.amount, op.pointed);
        s.insert(t);
    }
    return s;
}

class DayMoveUndoTest : public RegisterTest {};

// The changes held in the log follow the operations that a move exchanged, traced back
// through a deletion before them: undo of everything changes the right operations back.
TEST_F(DayMoveUndoTest, UndoOfEverythingAfterADeletionAndAMove) {
    struct Case {
        const char* what;
        std::vector<std::vector<keys::Bytes>> keys; // each a main-loop key with what it types
    } cases[] = {
        {"amount of B2, B1 deleted, B3 up",
         {{keys::Down, keys::Down},
          {keys::Right},
          {keys::Right},
          {keys::Enter, keys::ch('9'), keys::Enter},
          {keys::Up},
          {keys::CtrlDelete},
          {keys::Down},
          {keys::AltUp}}},
        {"label of B3, B1 deleted, B2 down",
         {{keys::Down, keys::Down, keys::Down},
          {keys::Right},
          {keys::Delete},
          {keys::Up},
          {keys::Up},
          {keys::CtrlDelete},
          {keys::AltDown}}},
        {"B2 pointed, A deleted, B3 up twice",
         {{keys::Down, keys::Down},
          {keys::ch('P')},
          {keys::Up},
          {keys::Up},
          {keys::CtrlDelete},
          {keys::Down},
          {keys::Down},
          {keys::AltUp},
          {keys::AltUp}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        openAccount({{"01/03/2001", "A", 10.0},
                     {"02/03/2001", "B1", -1.0},
                     {"02/03/2001", "B2", -2.0},
                     {"02/03/2001", "B3", -3.0},
                     {"03/03/2001", "C", 30.0}});
        select(0);
        const auto before = operationsByDay();
        for (const auto& k : c.keys)
            playOneKey(k);
        ASSERT_GT(entries(), 0);
        while (entries() > 0)
            press({keys::AltBackspace});
        EXPECT_EQ(operationsByDay(), before);
    }
}

} // namespace
