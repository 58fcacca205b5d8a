#include "core/account.h"

#include "platform/cp437.h"
#include "platform/platform.h"

#include <charconv>
#include <cstdio>
#include <cstring>

Account account;
ViewState view;
Today today;
int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void resetAccountState() {
    std::memset(&account, 0, sizeof account);
    view = ViewState{};
    today = Today{};
    setFebruaryFor(1981);
}

// ---- Calendar -------------------------------------------------------------------------------

// Byte i of a month's 10-byte slot: the CP437 name, then zeros.
static consteval char slotByte(const char* name, int i) {
    for (int k = 0; k < i; ++k)
        if (name[k] == '\0') return '\0';
    return name[i];
}
// clang-format off
#define MONTH_SLOT(name)                                                                        \
    {slotByte(name, 0), slotByte(name, 1), slotByte(name, 2), slotByte(name, 3),                \
     slotByte(name, 4), slotByte(name, 5), slotByte(name, 6), slotByte(name, 7),                \
     slotByte(name, 8), slotByte(name, 9)}

const char MonthNames[12][10] = {
    MONTH_SLOT("Janvier"_cp),   MONTH_SLOT("Février"_cp),  MONTH_SLOT("Mars"_cp),
    MONTH_SLOT("Avril"_cp),     MONTH_SLOT("Mai"_cp),      MONTH_SLOT("Juin"_cp),
    MONTH_SLOT("Juillet"_cp),   MONTH_SLOT("Aout"_cp),     MONTH_SLOT("Septembre"_cp),
    MONTH_SLOT("Octobre"_cp),   MONTH_SLOT("Novembre"_cp), MONTH_SLOT("Décembre"_cp),
};
#undef MONTH_SLOT
// clang-format on

void readToday() { console->today(today.day, today.month, today.year); }

void setFebruaryFor(int year) { monthLengths[1] = (year & 3) == 0 ? 29 : 28; }

int monthLength(int month, int year) {
    setFebruaryFor(year);
    return month >= 1 && month <= 12 ? monthLengths[month - 1] : 31;
}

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
    // The leap rule looks at the low byte of the year, as the record's year was read. The days
    // of the months before op.month (all twelve past December) come from a table, and nothing
    // is stored (monthLengths stays as it is), since the re-sort computes this for every
    // operation it passes.
    const bool leap = (op.year & 3) == 0;
    const int y = op.year - 1901;
    static constexpr int daysBefore[14] = {0,   0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334, 365};
    const int month = op.month < 13 ? op.month : 13;
    return 365 * y + y / 4 + daysBefore[month] + (leap && month > 2 ? 1 : 0) + op.day;
}

// ---- Money ----------------------------------------------------------------------------------

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readTypedAmount(const char* text, double& value, int* decimalCount) {
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0') {
        value = 0.0; // the field left empty
        return true;
    }
    // The number rewritten for from_chars: sign, digits, '.', digits, within 64 characters
    // (the room left for digits keeps a place for the '.' and a '0').
    char number[64];
    int n = 0;
    const int room = static_cast<int>(sizeof number) - 3;
    if (*p == '-') number[n++] = '-';
    if (*p == '-' || *p == '+') ++p;
    // The units: one run of digits, or groups of three after a first of one to three, each
    // after one space.
    int units = 0, group = 0;
    bool grouped = false;
    for (;; ++p) {
        if (isDigit(*p)) {
            if (n >= room) return false;
            number[n++] = *p;
            ++units, ++group;
        } else if (*p == ' ' && units > 0 && isDigit(p[1])) {
            if (grouped ? group != 3 : group > 3) return false;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) return false;
    if (units == 0) number[n++] = '0';
    int decimals = 0;
    if (*p == ',' || *p == '.') {
        number[n++] = '.';
        for (++p; isDigit(*p); ++p, ++decimals) {
            if (n >= room) return false;
            number[n++] = *p;
        }
        if (decimals == 0) number[n++] = '0';
    }
    if (units == 0 && decimals == 0) return false;
    while (*p == ' ')
        ++p;
    if (*p != '\0') return false;
    double read = 0.0;
    auto [end, error] = std::from_chars(number, number + n, read);
    if (error != std::errc{} || end != number + n) return false;
    value = read + 0.0; // -0 becomes 0
    if (decimalCount != nullptr) *decimalCount = decimals;
    return true;
}

// ---- Labels ---------------------------------------------------------------------------------

int labelLength(const char* label) {
    const void* end = std::memchr(label, '\0', labelBytes);
    return end ? static_cast<int>(static_cast<const char*>(end) - label) : labelBytes;
}

void labelText(const char* label, char* out) {
    int n = labelLength(label);
    if (n > labelCharacters) n = labelCharacters;
    std::memcpy(out, label, static_cast<std::size_t>(n));
    out[n] = '\0';
}

// ---- The selection and the entry line -------------------------------------------------------

void dateEntryLineToday() {
    readToday();
    Operation& entry = account.operations[account.count];
    entry.day = static_cast<std::uint8_t>(today.day);
    entry.month = static_cast<std::uint8_t>(today.month);
    entry.year = static_cast<std::int16_t>(today.year);
}

void createFromEntryLine() {
    Operation& op = account.operations[account.count];
    op.marked = 0;
    op.pointed = 0;
    ++account.count;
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

void insertBlankOperation(int index) {
    std::memmove(&account.operations[index + 1], &account.operations[index],
                 sizeof(Operation) * static_cast<std::size_t>(account.count - index));
    ++account.count;
    Operation& op = account.operations[index];
    const Operation& next = account.operations[index + 1];
    op = Operation{};
    op.day = next.day;
    op.month = next.month;
    op.year = next.year;
}

void removeOperation(int index) {
    setMarked(index, false);
    std::memmove(&account.operations[index], &account.operations[index + 1],
                 sizeof(Operation) * static_cast<std::size_t>(account.count - index - 1));
    --account.count;
    clearOperation(account.operations[account.count]);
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

void markDisplayed(BulkMark how) {
    // The flags and their totals in one pass, the sum in index order as recountMarks makes it
    // (adding 0.0 for an unmarked one leaves the sum as it is).
    account.markedCount = 0;
    account.markedSum = 0.0;
    for (int i = account.displayFrom; i < account.count; ++i) {
        Operation& op = account.operations[i];
        op.marked = how == BulkMark::all ? 1 : how == BulkMark::none ? 0 : (op.marked ? 0 : 1);
        account.markedCount += op.marked;
        account.markedSum += op.marked ? op.amount : 0.0;
    }
}

// ---- Displaying from an operation -----------------------------------------------------------

void displayFrom(int index) {
    // The marks before index go, and the totals are those of the marks left: what taking the
    // cleared ones out gives, also when the bulk marking keys had already left hidden marks out
    // of the totals (taking those out again would count them out twice).
    for (int i = 0; i < index; ++i)
        account.operations[i].marked = 0;
    recountMarks();
    account.displayFrom = view.windowTop = index;
}

void displayEverything() { account.displayFrom = view.windowTop = view.selected = 0; }

void moveOperation(int from, int to) {
    const Operation moved = account.operations[from];
    if (to > from)
        std::memmove(&account.operations[from], &account.operations[from + 1],
                     sizeof(Operation) * static_cast<std::size_t>(to - from));
    else
        std::memmove(&account.operations[to + 1], &account.operations[to],
                     sizeof(Operation) * static_cast<std::size_t>(from - to));
    account.operations[to] = moved;
}

bool resortSelected() {
    // The operation goes past every neighbour of an earlier (or later) date, as a series of
    // swaps would take it, but in one move of the records between.
    int& s = view.selected;
    const int key = operationDayNumber(s);
    // A day number is within 621 days of its year's first (the days before December, a leap
    // day, and a day byte of at most 255): two years before the key's, or earlier, is earlier
    // whatever its month and day, and two years after it later, so that most operations passed
    // are told by their year alone.
    const int year = account.operations[s].year;
    auto earlier = [&](int i) {
        return account.operations[i].year <= year - 2 || operationDayNumber(i) < key;
    };
    auto later = [&](int i) {
        return account.operations[i].year >= year + 2 || operationDayNumber(i) > key;
    };
    int target = s;
    while (target + 1 < account.count && earlier(target + 1))
        ++target;
    // Never above the first displayed operation: where a creation broke the date order, a
    // later date can still find earlier ones ahead of it, hidden ones included.
    if (target == s)
        while (target > account.displayFrom && later(target - 1))
            --target;
    if (target == s) return false;
    moveOperation(s, target);
    s = target;
    clampWindow();
    return true;
}

int createInDateOrder(const Operation& op) {
    const Operation entry = account.operations[account.count];
    account.operations[account.count] = op;
    createFromEntryLine();
    account.operations[account.count - 1].pointed = op.pointed;
    view.selected = account.count - 1;
    resortSelected();
    account.operations[account.count] = entry;
    return view.selected;
}

void fitWindowToRows() {
    if (view.selected > view.windowTop + windowRows() - 1)
        view.windowTop = view.selected - windowRows() + 1;
    if (view.windowTop + operationRows() > account.count)
        view.windowTop = account.count - operationRows();
    if (view.windowTop < account.displayFrom) view.windowTop = account.displayFrom;
}

void clampWindow() {
    // The entry line is on the last row when the displayed operations fill the window.
    if (account.count - account.displayFrom > operationRows()) view.windowTop = view.selected;
    if (view.windowTop + operationRows() > account.count)
        view.windowTop = account.count - operationRows();
    if (view.windowTop < account.displayFrom) view.windowTop = account.displayFrom;
}
