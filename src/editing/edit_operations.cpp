#include "editing/edit_operations.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "editing/date_editor.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <algorithm>
#include <cstring>

// ---- Shared by the editing actions --------------------------------------------------------------

// After a creation: the balances, then the balance cells of the row above (no longer the last
// operation) and of the new operation.
static void drawCreatedBalances() {
    recomputeBalancesFrom(account.count - 1);
    int row = rowOf(view.selected);
    if (view.selected > view.windowTop) drawField(view.selected - 1, fieldBalance, row - 1);
    drawField(view.selected, fieldBalance, row);
}

static void recordDateChange(int formerIndex, bool created, const Operation& old) {
    Modification& m = recordChange(ModificationKind::DateChanged, view.selected);
    m.formerIndex = formerIndex;
    m.created = created ? 1 : 0;
    m.before.day = old.day;
    m.before.month = old.month;
    m.before.year = old.year;
}

static bool sameDate(const Operation& a, const Operation& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

// ---- The date editor ----------------------------------------------------------------------------

// The date comes before the first displayed operation (older operations being hidden).
static bool beforeFirstDisplayed(int day, int month, int year) {
    return account.displayFrom > 0 &&
           dateDayNumber(day, month, year) < operationDayNumber(account.displayFrom);
}

// A new date for the selected operation that is earlier than its date and would put it before
// the first displayed operation: refused, stepped or typed alike.
static bool earlierThanAllowed(int day, int month, int year) {
    return dateDayNumber(day, month, year) < operationDayNumber(view.selected) &&
           beforeFirstDisplayed(day, month, year);
}

static void setDate(Operation& op, int day, int month, int year) {
    op.day = static_cast<std::uint8_t>(day);
    op.month = static_cast<std::uint8_t>(month);
    op.year = static_cast<std::int16_t>(year);
}

// The selected operation's date as the date editor stores it, as it comes: a recovery copy
// written meanwhile holds the date as it was (holdUnconfirmedEdit).
static void storeSelectedDate(int day, int month, int year) {
    setDate(account.operations[view.selected], day, month, year);
}

// After a resize: the register at the new height as it stands with the date as it was before
// the editor (which Escape would give back), the date being typed then over it; the bar's row.
static int registerUnderTypedDate(const Operation& before) {
    Operation& op = account.operations[view.selected];
    const Operation typed = op;
    setDate(op, before.day, before.month, before.year);
    const int row = fieldOnSelectionBar();
    setDate(op, typed.day, typed.month, typed.year);
    return row;
}

void editDate() {
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return;
    }
    Operation& op = account.operations[view.selected];
    const Operation old = op;
    // The steps and the typed parts change the record as they come: a recovery copy written
    // meanwhile (the terminal gone) holds the date as it was.
    holdUnconfirmedEdit(view.selected, old);
    static Operation before; // for the register drawn again under the editor
    before = old;
    int row = rowOf(view.selected);
    const DateEditing editing = {2,
                                 row,
                                 ViewColors.editForeground,
                                 ViewColors.editBackground,
                                 ViewColors.fieldForeground[op.marked],
                                 ViewColors.fieldBackground[op.marked],
                                 true,
                                 [](int d, int m, int y) { return !earlierThanAllowed(d, m, y); },
                                 storeSelectedDate,
                                 [] { return registerUnderTypedDate(before); }};
    int date[3] = {op.day, op.month, op.year};
    const bool confirmed = editDateAt(editing, date) == 1;
    releaseUnconfirmedEdit();
    row = rowOf(view.selected);
    if (!confirmed) {
        drawField(view.selected, view.selectedField, row);
        return;
    }

    if (isNew) {
        createFromEntryLine();
        drawCreatedBalances();
    }
    drawField(view.selected, view.selectedField, row);
    int formerIndex = view.selected;
    // An unchanged date moves nothing, even where the order was broken by a creation.
    bool changed = !sameDate(op, old);
    if (isNew || changed) {
        if (resortSelected()) recomputeBalancesFrom(std::min(formerIndex, view.selected));
        // Moved or not, the month marks and the month-end colors of the rows around it may
        // change with the date.
        drawWindow();
        recordDateChange(formerIndex, isNew, old);
    }
    drawStatusValues();
}

// ---- One day later, one day earlier -------------------------------------------------------------

// The common end of the day keys: re-sort, the window again (the month marks and month-end
// colors of the rows around may change with the date), record (merging a series of steps that
// leave the operation in place), status line.
static void finishDayStep(const Operation& old) {
    int formerIndex = view.selected;
    bool moved = resortSelected();
    if (moved) recomputeBalancesFrom(std::min(formerIndex, view.selected));
    drawWindow();
    const ModificationLog& log = modificationLog;
    bool merge = !moved && log.entryCount > 0 &&
                 newestModification().kind == ModificationKind::DateChanged &&
                 newestModification().index == view.selected;
    if (merge) noteChangeMergedIntoNewest();
    else recordDateChange(formerIndex, false, old);
    drawStatusValues();
}

void nextDay() {
    Operation& op = account.operations[view.selected];
    if (op.day == 31 && op.month == 12 && op.year == lastYear) return;
    const Operation old = op;
    int d = op.day + 1, m = op.month, y = op.year;
    if (d > monthLength(m, y)) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    setDate(op, d, m, y);
    finishDayStep(old);
}

void previousDay() {
    Operation& op = account.operations[view.selected];
    if (op.day == 1 && op.month == 1 && op.year == firstYear) return;
    // One day earlier would put it before the first displayed operation.
    if (view.selected > 0 && account.displayFrom > 0 &&
        operationDayNumber(view.selected) <= operationDayNumber(account.displayFrom)) {
        errorBeep();
        return;
    }
    const Operation old = op;
    int d = op.day - 1, m = op.month, y = op.year;
    if (d < 1) {
        if (--m < 1) {
            m = 12;
            --y;
        }
        d = monthLength(m, y);
    }
    setDate(op, d, m, y);
    finishDayStep(old);
}

// ---- The label editor ---------------------------------------------------------------------------

int editLabelAgainst(const char* before) {
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return 0;
    }
    Operation& op = account.operations[view.selected];
    char old[labelBytes];
    std::memcpy(old, before, sizeof old);
    // The editor works on the label as at most 26 characters, whatever bytes the record holds;
    // only the typed label and its terminator go back into the record.
    char shown[labelCharacters + 1];
    labelText(op.label, shown);
    char typed[editorCapacity];
    int row = rowOf(view.selected);
    int result =
        editField(fieldColumn[fieldLabel], row, 27, labelCharacters, ViewColors.editForeground,
                  ViewColors.editBackground, shown, typed, FieldCharacters::label);
    row = rowOf(view.selected); // a resize meanwhile may have moved the window
    if (result == 1) {
        // Enter on the text as the editor showed it leaves the record's bytes alone: a label
        // of 27 to 29 bytes from a file stays whole.
        if (std::strcmp(typed, shown) != 0) std::memcpy(op.label, typed, std::strlen(typed) + 1);
        int n = labelLength(op.label);
        bool changed =
            labelLength(old) != n || std::memcmp(op.label, old, static_cast<std::size_t>(n)) != 0;
        if (changed || isNew) {
            Modification& m = recordChange(ModificationKind::LabelChanged, view.selected);
            m.created = isNew ? 1 : 0;
            std::memcpy(m.before.label, old, sizeof old);
        }
        if (isNew) {
            dateEntryLineToday();
            createFromEntryLine();
            drawField(view.selected, fieldDate, row);
            drawCreatedBalances();
        }
    }
    drawField(view.selected, view.selectedField, row);
    drawStatusValues();
    return result;
}

int editLabel() {
    char before[sizeof account.operations[0].label];
    std::memcpy(before, account.operations[view.selected].label, sizeof before);
    return editLabelAgainst(before);
}

// ---- The amount editor --------------------------------------------------------------------------

void editAmount() {
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return;
    }
    Operation& op = account.operations[view.selected];
    int row = rowOf(view.selected);
    double value = 0.0;
    AmountEdit edit =
        editAmountField(fieldColumn[fieldAmount], row, 23, ViewColors.editForeground,
                        ViewColors.editBackground, displayAmount(op.amount), showingEuros(), value);
    row = rowOf(view.selected); // a resize meanwhile may have moved the window
    if (showingEuros()) value *= euroRate;

    // Escape, the text left as it opened, a value out of range and an unchanged value change
    // nothing.
    bool inRange = value >= -amountLimit && value <= amountLimit;
    if (edit != AmountEdit::typed || !inRange || value == op.amount) {
        writeColored(57, row, pc::lightGrey, pc::black, "%s", "│"_cp);
        drawField(view.selected, fieldAmount, row);
        setCursorOnSelectedField();
        return;
    }
    Modification& m = recordChange(ModificationKind::AmountChanged, view.selected);
    m.created = isNew ? 1 : 0;
    m.before.amount = op.amount;
    if (isNew) {
        dateEntryLineToday();
        createFromEntryLine();
    }
    const double before = op.amount;
    op.amount = value;
    markedAmountChanged(view.selected, before);
    writeColored(57, row, pc::lightGrey, pc::black, "%s", "│"_cp);
    recomputeBalancesFrom(view.selected);
    drawWindow();
}
