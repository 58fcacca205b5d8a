// The account model: the operations, the account that holds them in date order, the view
// state, the calendar, money and the rules of labels. Nothing here draws.
#pragma once

#include "platform/platform.h"

#include <cstdint>

// ---- Records --------------------------------------------------------------------------------

// One register entry, 44 bytes, the same in memory and in the account file (little-endian).
#pragma pack(push, 1)
struct Operation {
    std::uint8_t marked;  // 1 when marked by the user
    std::uint8_t day;     // 1..31
    std::uint8_t month;   // 1..12
    std::uint8_t padding; // no meaning; written back as it is
    std::int16_t year;    // four digits
    std::uint8_t pointed; // 1 when ticked off against the bank statement
    char label[29];       // CP437, zero-terminated, at most 26 characters (a file may hold 29)
    double amount;        // francs: negative a debit, positive a credit
};
#pragma pack(pop)
static_assert(sizeof(Operation) == 44, "the record layout is the file format");

inline constexpr int operationSlots = 10000;
inline constexpr int maxOperations = operationSlots - 1; // the entry line needs one slot
// The register window: the rows between the column headers (row 2) and the status line (the
// screen's last row), 22 on the PC's 25 rows. The one place that knows its height.
inline constexpr int firstWindowRow = 3;
inline int statusRow() { return screenRows; }
inline int lastWindowRow() { return statusRow() - 1; }
inline int windowRows() { return lastWindowRow() - firstWindowRow + 1; }
// Operations a full window shows above the entry line on its last row.
inline int operationRows() { return windowRows() - 1; }

struct Account {
    Operation operations[operationSlots]; // date order; operations[count] is the entry line
    std::int32_t count;                   // operations in use
    std::int32_t displayFrom;             // first displayed operation
    bool dirty;                           // changes not yet saved
    std::int32_t markedCount;             // number of marked operations
    double markedSum;                     // their amounts, in francs
};

// The fields of a row, as selectedField names them (the pointed column cannot be selected).
inline constexpr int fieldDate = 0;
inline constexpr int fieldPointed = 1;
inline constexpr int fieldLabel = 2;
inline constexpr int fieldAmount = 3;
inline constexpr int fieldBalance = 4;

struct ViewState {
    std::int32_t selected;      // selected index, displayFrom..count (count: the entry line)
    std::int32_t windowTop;     // index shown on screen row 3
    std::int32_t selectedField; // fieldDate, fieldLabel or fieldAmount
    std::uint8_t balanceMode;   // 0 real running balances, 1 bank
    std::uint8_t currency;      // 0 francs, 1 euros
};

extern Account account;
extern ViewState view;

// Forgets the account and the view (for tests).
void resetAccountState();

// ---- Calendar -------------------------------------------------------------------------------

struct Today {
    int day, month, year;
};
extern Today today;
extern int monthLengths[12];

// Dates run from 1 January 1980 to 31 December 2099.
inline constexpr int firstYear = 1980;
inline constexpr int lastYear = 2099;
// The French month names, each in a 10-byte slot (CP437, zero-padded).
extern const char MonthNames[12][10];

// Reads the system date into today.
void readToday();
// Sets February in monthLengths for the year: 29 when divisible by 4, else 28.
void setFebruaryFor(int year);
// The length of a month of a year; a month outside 1..12 (a damaged record) counts 31 days.
int monthLength(int month, int year);
int dateDayNumber(int day, int month, int year);
int operationDayNumber(int index);

// ---- Money ----------------------------------------------------------------------------------

inline constexpr double euroRate = 6.55957;
// The largest amount an operation holds, either sign, in francs.
inline constexpr double amountLimit = 9999999.99;
inline bool showingEuros() { return view.currency == 1; }
inline bool bankBalances() { return view.balanceMode == 1; }
// An amount in francs as shown in the display currency.
inline double displayAmount(double francs) { return showingEuros() ? francs / euroRate : francs; }

// An amount as the user types it, the French way or not: "1523,47", "1523.47", "-45,2",
// "1 523,47" (spaces between groups of three digits), ",5", "12,", blanks around; a blank text
// is 0. False for anything else ("12a", "1,2,3", "--5", "1 2 3", "1e5", "nan", "0x1A"): not a
// number, value untouched. Zero comes without its sign. decimals, when given, gets the number
// of digits after the separator.
bool readTypedAmount(const char* text, double& value, int* decimals = nullptr);

// ---- Labels ---------------------------------------------------------------------------------

inline constexpr int labelBytes = sizeof Operation::label;
inline constexpr int labelCharacters = 26;
// The bytes of a label up to its terminator: all 29 when a record from a file has none.
int labelLength(const char* label);
// The label as at most 26 characters, terminated, into out (27 bytes at least).
void labelText(const char* label, char* out);

// ---- The selection and the entry line -------------------------------------------------------

inline bool onEntryLine() { return view.selected == account.count; }
// An index of an operation (not the entry line, not past it).
inline bool isOperation(int index) { return index >= 0 && index < account.count; }
// The selected operation is pointed (never on the entry line).
inline bool selectedPointed() {
    return !onEntryLine() && account.operations[view.selected].pointed != 0;
}
// The account holds maxOperations: the entry line cannot become one more.
inline bool accountFull() { return account.count >= maxOperations; }
// Gives the entry line today's date (readToday).
void dateEntryLineToday();
// The entry line becomes the last operation, with what was typed or copied into it, neither
// marked nor pointed; the next slot is the new entry line. The caller records the change.
void createFromEntryLine();

// One operation more, created as from the entry line with the date, label and amount of op
// (pointed as op is, unmarked), then placed as resortSelected places an operation whose date
// changed; the entry line keeps what it held, and the selection is on the new operation. The
// account must have room. Returns where it stands.
int createInDateOrder(const Operation& op);

// The operation at from goes to slot to, the ones between closing up behind it.
void moveOperation(int from, int to);
// Moves operations[selected] to its place in date order after its date changed; true when it
// moved (the selection follows it).
bool resortSelected();
// Recomputes windowTop after a change that may have taken the selection out of the window.
void clampWindow();
// After the window's height changed: the selection stays in it, and the window stays full
// (the entry line on its last row) when there are operations enough.
void fitWindowToRows();
// Inser: a blank operation at index, with the date of the one it pushes down (the entry line's
// at count), the operations from index on one place further. The caller records the change.
void insertBlankOperation(int index);
// Ctrl+Suppr: the operation at index leaves the account (its mark first, from the totals), the
// operations after it one place back, the freed slot cleared. The caller records the change.
void removeOperation(int index);
// Exchanges the whole records of two slots.
void swapOperations(int a, int b);
// Makes a record clear: not marked, not pointed, empty label, amount 0 (the date stays).
void clearOperation(Operation& op);

// ---- Marks and their totals -----------------------------------------------------------------

// Marks or unmarks the operation at index, keeping markedCount and markedSum.
void setMarked(int index, bool marked);
// Counts markedCount and markedSum again from the flags of operations from..count - 1.
void recountMarks(int from = 0);
// The amount of the operation at index changed from `before`: a marked one's sum follows.
void markedAmountChanged(int index, double before);
// Alt+"+", Alt+"-", Alt+M: every displayed operation marked, unmarked or its mark inverted.
// The operations before the displayed ones keep their flags but leave the totals.
enum class BulkMark { all, none, invert };
void markDisplayed(BulkMark how);

// ---- Displaying from an operation -----------------------------------------------------------

// D: the operations before index are hidden (their marks cleared, the totals those of the marks
// left) and the window starts at index.
void displayFrom(int index);
// Ctrl+D: everything displayed again, the window and the selection at the first operation.
void displayEverything();
