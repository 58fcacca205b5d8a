#include "core/account.h"

#include "platform/platform.h"
#include "screen/register_view.h"

#include <cstring>

Account account;
ViewState view;
Today today;
int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void readToday() { console->today(today.day, today.month, today.year); }

void setFebruaryFor(int year) { monthLengths[1] = (year & 3) == 0 ? 29 : 28; }

int dateDayNumber(int day, int month, int year) {
    setFebruaryFor(year);
    int y = year - 1901;
    int n = 365 * y + y / 4;
    for (int m = 1; m < month && m <= 12; ++m)
        n += monthLengths[m - 1];
    return n + day;
}

int operationDayNumber(int index) {
    const Operation& op = account.operations[index];
    // The leap rule looks at the low byte of the year, as the record's year was read.
    int lowByte = op.year & 0xFF;
    int y = op.year - 1901;
    const bool leap = (lowByte & 3) == 0;
    monthLengths[1] = leap ? 29 : 28;
    // The days of the months before op.month (all twelve past December): the sum of
    // monthLengths, from a table, since the re-sort computes this for every operation.
    static constexpr int daysBefore[14] = {0,   0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334, 365};
    const int month = op.month < 13 ? op.month : 13;
    return 365 * y + y / 4 + daysBefore[month] + (leap && month > 2 ? 1 : 0) + op.day;
}

void swapOperations(int a, int b) {
    Operation t = account.operations[a];
    account.operations[a] = account.operations[b];
    account.operations[b] = t;
}

void clearOperation(Operation& op) {
    op.marked = 0;
    op.pointed = 0;
    std::memset(op.label, 0, sizeof op.label);
    op.amount = 0.0;
}

void setMarked(int index, bool marked) {
    Operation& op = account.operations[index];
    if ((op.marked != 0) == marked) return;
    op.marked = marked ? 1 : 0;
    account.markedCount += marked ? 1 : -1;
    account.markedSum += marked ? op.amount : -op.amount;
}

void recountMarks(int from) {
    account.markedCount = 0;
    account.markedSum = 0.0;
    for (int i = from; i < account.count; ++i) {
        if (account.operations[i].marked == 0) continue;
        ++account.markedCount;
        account.markedSum += account.operations[i].amount;
    }
}

void markedAmountChanged(int index, double before) {
    const Operation& op = account.operations[index];
    if (op.marked) account.markedSum += op.amount - before;
}

void resortSelected() {
    // The operation goes past every neighbour of an earlier (or later) date, as a series of
    // swaps would take it, but in one move of the records between.
    int& s = view.selected;
    const int key = operationDayNumber(s);
    int target = s;
    while (target + 1 < account.count && operationDayNumber(target + 1) < key)
        ++target;
    // Never above the first displayed operation: where a creation broke the date order, a
    // later date can still find earlier ones ahead of it, hidden ones included.
    if (target == s)
        while (target > account.displayFrom && operationDayNumber(target - 1) > key)
            --target;
    if (target == s) return;
    const Operation moved = account.operations[s];
    if (target > s)
        std::memmove(&account.operations[s], &account.operations[s + 1],
                     sizeof(Operation) * static_cast<std::size_t>(target - s));
    else
        std::memmove(&account.operations[target + 1], &account.operations[target],
                     sizeof(Operation) * static_cast<std::size_t>(s - target));
    account.operations[target] = moved;
    s = target;
    recomputeBalances();
    clampWindow();
    drawWindow();
}

void clampWindow() {
    if (account.count - account.displayFrom > 21) view.windowTop = view.selected;
    if (view.windowTop + 21 > account.count) view.windowTop = account.count - 21;
    if (view.windowTop < account.displayFrom) view.windowTop = account.displayFrom;
}
