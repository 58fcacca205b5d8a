#include "editing/edit_operations.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstring>

// ---- Shared by the editing actions --------------------------------------------------------------

// After a creation: the balances, then the balance cells of the row above (no longer the last
// operation) and of the new operation.
static void drawCreatedBalances() {
    recomputeBalances();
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

// A date step that makes the date earlier is refused when it would come before the first
// displayed operation.
static bool beforeFirstDisplayed(int day, int month, int year) {
    return account.displayFrom > 0 &&
           dateDayNumber(day, month, year) < operationDayNumber(account.displayFrom);
}

// Steps one part of the selected operation's date; false when the step is refused. A step of
// the month or the year brings the day within the new month, so no impossible date is stored.
static bool stepDatePart(int part, int direction) {
    Operation& op = account.operations[view.selected];
    int d = op.day, m = op.month, y = op.year;
    if (part == 0) {
        if (direction > 0 ? d >= monthLength(m, y) : d <= 1) return false;
        d += direction;
    } else if (part == 1) {
        if (direction > 0 ? m >= 12 : m <= 1) return false;
        m += direction;
    } else {
        if (direction > 0 ? y >= lastYear : y <= firstYear) return false;
        y += direction;
    }
    if (d > monthLength(m, y)) d = monthLength(m, y);
    if (direction < 0 && beforeFirstDisplayed(d, m, y)) {
        errorBeep();
        return false;
    }
    op.day = static_cast<std::uint8_t>(d);
    op.month = static_cast<std::uint8_t>(m);
    op.year = static_cast<std::int16_t>(y);
    return true;
}

void editDate() {
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return;
    }
    Operation& op = account.operations[view.selected];
    const Operation old = op;
    // The steps change the record as they are typed: a recovery copy written meanwhile (the
    // terminal gone) holds the date as it was.
    holdUnconfirmedEdit(view.selected, old);
    int row = rowOf(view.selected);
    int part = 0;
    drawDateParts(part);
    for (;;) {
        int key = readKey();
        if (key == keyEnter) break;
        switch (key) {
        case keyLeft:
            if (part > 0) drawDateParts(--part);
            break;
        case keyRight:
            if (part < 2) drawDateParts(++part);
            break;
        case '+':
        case '-':
            if (stepDatePart(part, key == '+' ? 1 : -1)) drawDateParts(part);
            break;
        case keyEscape:
            op.day = old.day;
            op.month = old.month;
            op.year = old.year;
            releaseUnconfirmedEdit();
            drawField(view.selected, view.selectedField, row);
            return;
        default: break;
        }
    }
    releaseUnconfirmedEdit();

    if (isNew) {
        createFromEntryLine();
        drawCreatedBalances();
    }
    drawField(view.selected, view.selectedField, row);
    int formerIndex = view.selected;
    // An unchanged date moves nothing, even where the order was broken by a creation.
    bool changed = !sameDate(op, old);
    if (isNew || changed) {
        if (resortSelected()) recomputeBalances();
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
    if (moved) recomputeBalances();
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
    op.day = static_cast<std::uint8_t>(d);
    op.month = static_cast<std::uint8_t>(m);
    op.year = static_cast<std::int16_t>(y);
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
    op.day = static_cast<std::uint8_t>(d);
    op.month = static_cast<std::uint8_t>(m);
    op.year = static_cast<std::int16_t>(y);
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

inline constexpr double amountLimit = 9999999.99;

void editAmount() {
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return;
    }
    Operation& op = account.operations[view.selected];
    char start[32];
    amountToText(displayAmount(op.amount), start);
    if (std::strcmp(start, "0") == 0) start[0] = '\0';
    char typed[editorCapacity];
    int row = rowOf(view.selected);
    int result = editField(fieldColumn[fieldAmount], row, 23, 11, ViewColors.editForeground,
                           ViewColors.editBackground, start, typed, FieldCharacters::ascii);
    double value = readDecimal(typed);
    if (showingEuros()) value *= euroRate;

    // Escape, a value out of range (or not a number at all) and an unchanged value change nothing.
    bool inRange = value >= -amountLimit && value <= amountLimit;
    if (result == 0 || !inRange || value == op.amount) {
        writeColored(57, row, 7, 0, "%s", "│"_cp);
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
    writeColored(57, row, 7, 0, "%s", "│"_cp);
    recomputeBalances();
    drawWindow();
}
