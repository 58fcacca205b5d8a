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
    for (int m = 1; m < month && m <= 12; ++m) n += monthLengths[m - 1];
    return n + day;
}

int operationDayNumber(int index) {
    const Operation& op = account.operations[index];
    // The leap rule looks at the low byte of the year, as the record's year was read.
    int lowByte = op.year & 0xFF;
    int y = op.year - 1901;
    monthLengths[1] = (lowByte & 3) == 0 ? 29 : 28;
    int n = 365 * y + y / 4;
    for (int m = 1; m < op.month && m <= 12; ++m) n += monthLengths[m - 1];
    return n + op.day;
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

void resortSelected() {
    int& s = view.selected;
    if (s + 1 < account.count && operationDayNumber(s + 1) < operationDayNumber(s)) {
        while (s + 1 < account.count && operationDayNumber(s + 1) < operationDayNumber(s)) {
            swapOperations(s, s + 1);
            ++s;
        }
    } else if (s >= 1 && operationDayNumber(s - 1) > operationDayNumber(s)) {
        while (s >= 1 && operationDayNumber(s - 1) > operationDayNumber(s)) {
            swapOperations(s, s - 1);
            --s;
        }
    } else {
        return;
    }
    recomputeBalances();
    clampWindow();
    drawWindow();
}

void clampWindow() {
    if (account.count - account.displayFrom > 21) view.windowTop = view.selected;
    if (view.windowTop + 21 > account.count) view.windowTop = account.count - 21;
    if (view.windowTop < account.displayFrom) view.windowTop = account.displayFrom;
}
