#include "editing/day_moves.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "screen/register_view.h"

static bool sameDate(int a, int b) {
    const Operation& x = account.operations[a];
    const Operation& y = account.operations[b];
    return x.day == y.day && x.month == y.month && x.year == y.year;
}

// Exchanges the operations at a and b. The log's positions follow them, so that undo finds
// each recorded operation where it now stands; the file no longer matches the account in a
// way that undo cannot take back.
static void exchange(int a, int b) {
    swapOperations(a, b);
    swapLoggedPositions(a, b);
    noteUnrecordedChange();
}

// The rows from index on, to the window's end: the two amounts added the other way round may
// move the running balances after them in their last bit, enough to turn a cent.
static void drawRowsFrom(int index) {
    const int end = view.windowTop + operationRows();
    for (int i = index; i <= end && i <= account.count; ++i)
        drawRow(i);
    setCursorOnSelectedField();
}

void moveUpWithinDay() {
    // Never past the first displayed operation: the selection would leave the displayed part.
    if (view.selected <= account.displayFrom || view.selected >= account.count) return;
    if (!sameDate(view.selected - 1, view.selected)) return;
    exchange(view.selected - 1, view.selected);
    --view.selected;
    recomputeBalances();
    if (view.selected == view.windowTop - 1) {
        view.windowTop = view.selected;
        drawWindow();
    } else {
        drawRowsFrom(view.selected);
    }
}

void moveDownWithinDay() {
    if (view.selected >= account.count - 1) return;
    if (!sameDate(view.selected, view.selected + 1)) return;
    exchange(view.selected, view.selected + 1);
    ++view.selected;
    recomputeBalances();
    if (view.selected > view.windowTop + operationRows() - 1) {
        ++view.windowTop;
        drawWindow();
    } else {
        drawRowsFrom(view.selected - 1);
    }
}
