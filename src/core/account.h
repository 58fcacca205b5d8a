// The operations, the account that holds them in date order, the view state, and the
// calendar arithmetic behind every date comparison.
#pragma once

#include <cstdint>

// One register entry, 44 bytes, the same in memory and in the account file (little-endian).
#pragma pack(push, 1)
struct Operation {
    std::uint8_t marked;  // 1 when marked by the user
    std::uint8_t day;     // 1..31
    std::uint8_t month;   // 1..12
    std::uint8_t padding; // no meaning; written back as it is
    std::int16_t year;    // four digits
    std::uint8_t pointed; // 1 when ticked off against the bank statement
    char label[29];       // CP437, zero-terminated, at most 26 characters
    double amount;        // francs: negative a debit, positive a credit
};
#pragma pack(pop)
static_assert(sizeof(Operation) == 44, "the record layout is the file format");

inline constexpr int operationSlots = 10000;
inline constexpr int maxOperations = operationSlots - 1; // the entry line needs one slot
inline constexpr int windowRows = 22;

struct Account {
    Operation operations[operationSlots]; // date order; operations[count] is the entry line
    std::int32_t count;                   // operations in use
    std::int32_t displayFrom;             // first displayed operation
    bool dirty;                           // changes not yet saved
    std::int32_t markedCount;             // number of marked operations
    double markedSum;                     // their amounts, in francs
};

enum SelectedField : std::int32_t {
    fieldDate = 0,
    fieldPointed = 1,
    fieldLabel = 2,
    fieldAmount = 3
};

struct ViewState {
    std::int32_t selected;      // selected index, displayFrom..count (count: the entry line)
    std::int32_t windowTop;     // index shown on screen row 3
    std::int32_t selectedField; // 0 date, 2 label, 3 amount
    std::uint8_t balanceMode;   // 0 real running balances, 1 bank
    std::uint8_t currency;      // 0 francs, 1 euros
};

struct Today {
    int day, month, year;
};

extern Account account;
extern ViewState view;
extern Today today;
extern int monthLengths[12];

// Reads the system date into today.
void readToday();
// Sets February in monthLengths for the year: 29 when divisible by 4, else 28.
void setFebruaryFor(int year);
int dateDayNumber(int day, int month, int year);
int operationDayNumber(int index);
// Moves operations[selected] to its place in date order after its date changed.
void resortSelected();
// Recomputes windowTop after a change that may have taken the selection out of the window.
void clampWindow();
// Exchanges the whole records of two slots.
void swapOperations(int a, int b);
// Makes a record clear: not marked, not pointed, empty label, amount 0 (the date stays).
void clearOperation(Operation& op);

// ---- Marks and their totals ----
// Marks or unmarks the operation at index, keeping markedCount and markedSum.
void setMarked(int index, bool marked);
// Counts markedCount and markedSum again from the flags of operations from..count - 1.
void recountMarks(int from = 0);
// The amount of a marked operation changes from `before` to its present amount.
void markedAmountChanged(int index, double before);
