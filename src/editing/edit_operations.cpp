#include "editing/edit_operations.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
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
    if (earlierThanAllowed(d, m, y)) {
        errorBeep();
        return false;
    }
    setDate(op, d, m, y);
    return true;
}

// Typing a date. Digits fill the highlighted part: two for the day and the month, four for the
// year. A part is complete with its last digit, or when a key that acts (an arrow, + or -,
// Enter) comes first: one digit is then a day or a month, one or two a year of 1980..2079 (00
// to 79 are 20xx, 80 to 99 19xx). A complete day or month moves on to the next part; a complete
// year stays, and further digits type it again.
//
// A complete part that no later part could make into a date is refused with the beep, and the
// part keeps its value: a day outside 01..31, a month outside 01..12 or shorter than the day in
// every year (31 then 02), a year outside 1980..2099. Otherwise the part takes the value and,
// when the date exists (and is not refused as before the first displayed operation, as a step
// would be), goes into the record. A date that does not exist yet waits, shown but not stored,
// for the parts after it (31 typed in February waits for the month, 29/02 for a leap year), so
// that a whole date can be typed from the day on; the year, coming last, refuses it. A key that
// acts while a date waits, or that completes a part that is refused, does nothing but beep and
// bring the date shown back to the record's. Unlike a step, typing never brings the day within
// the month: the date typed is the date stored, or nothing is.
//
// A separator (/ . - or space) completes the part being typed, as its last digit would, and
// goes on to the next, a date that waits included: 3/12/26, 3.12.2026 and 03122026 are one date.
// Right after a part its last digit completed, a separator is the one between the parts and does
// nothing more; "-" with nothing typed is the step.
struct DateTyping {
    int part;       // the highlighted part: 0 day, 1 month, 2 year
    int date[3];    // day, month, year as shown: the record's, or a date that waits
    char digits[5]; // typed in the highlighted part so far
    int count;
    bool partEnded; // the last key was the digit that completed a part
};

inline constexpr int datePartDigits[3] = {2, 2, 4};

static void showRecordDate(DateTyping& t) {
    const Operation& op = account.operations[view.selected];
    t.date[0] = op.day;
    t.date[1] = op.month;
    t.date[2] = op.year;
    t.count = 0;
    t.digits[0] = '\0';
}

static bool dateWaits(const DateTyping& t) {
    const Operation& op = account.operations[view.selected];
    return t.date[0] != op.day || t.date[1] != op.month || t.date[2] != op.year;
}

// The digits typed in the highlighted part become its value; false when it is refused.
static bool takeTypedPart(DateTyping& t) {
    if (t.count == 0) return true;
    int value = 0;
    for (int i = 0; i < t.count; ++i)
        value = value * 10 + (t.digits[i] - '0');
    if (t.part == 2 && t.count <= 2) value += value < 80 ? 2000 : 1900;
    t.count = 0;
    t.digits[0] = '\0';
    int date[3] = {t.date[0], t.date[1], t.date[2]};
    date[t.part] = value;
    int d = date[0], m = date[1], y = date[2];
    constexpr int leapYear = 2000;
    bool outOfRange = t.part == 0   ? d < 1 || d > 31
                      : t.part == 1 ? m < 1 || m > 12 || d > monthLength(m, leapYear)
                                    : y < firstYear || y > lastYear;
    if (outOfRange) return false;
    bool storable = d <= monthLength(m, y) && !earlierThanAllowed(d, m, y);
    if (!storable && t.part == 2) return false;
    std::memcpy(t.date, date, sizeof date);
    if (storable) setDate(account.operations[view.selected], d, m, y);
    return true;
}

// The part typed so far is complete: it takes its value and the next part is highlighted.
static void completeTypedPart(DateTyping& t) {
    if (!takeTypedPart(t)) errorBeep();
    else if (t.part < 2) ++t.part;
}

static void typeDateDigit(DateTyping& t, int digit) {
    t.digits[t.count++] = static_cast<char>(digit);
    t.digits[t.count] = '\0';
    if (t.count < datePartDigits[t.part]) return;
    completeTypedPart(t);
    t.partEnded = true;
}

static bool isDateSeparator(int key) {
    return key == '/' || key == '.' || key == '-' || key == ' ';
}

// Before a key that acts: the part being typed is complete. False (after the beep, with the
// record's date shown again) when it is refused or the date still waits.
static bool settleDateTyping(DateTyping& t) {
    if (takeTypedPart(t) && !dateWaits(t)) return true;
    errorBeep();
    showRecordDate(t);
    return false;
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
    int row = rowOf(view.selected);
    DateTyping t{};
    showRecordDate(t);
    drawDateParts(t.part);
    // A paste types its digits and separators, up to its first line end or tab.
    console->pasteTypesText(true);
    for (;;) {
        int key = readKeyOrResize();
        if (key == keyEscape) {
            console->pasteTypesText(false);
            setDate(op, old.day, old.month, old.year);
            releaseUnconfirmedEdit();
            drawField(view.selected, view.selectedField, row);
            return;
        }
        if (key == keyResize) {
            // The register at the new height as it stands without the date being typed (which
            // Escape would give back), that date over it.
            const Operation typed = op;
            setDate(op, old.day, old.month, old.year);
            row = fieldOnSelectionBar();
            setDate(op, typed.day, typed.month, typed.year);
            setCursor(1, row);
            drawTypedDateParts(t.part, t.date[0], t.date[1], t.date[2], t.digits);
            continue;
        }
        const bool afterPart = t.partEnded;
        t.partEnded = false;
        if (key == keyRefused) {
            errorBeep();
        } else if (key >= '0' && key <= '9') {
            typeDateDigit(t, key);
        } else if (isDateSeparator(key) && (key != '-' || t.count > 0 || afterPart)) {
            if (!afterPart) completeTypedPart(t);
        } else {
            bool acts =
                key == keyEnter || key == keyLeft || key == keyRight || key == '+' || key == '-';
            if (!acts) continue;
            if (settleDateTyping(t)) {
                if (key == keyEnter) break;
                if (key == keyLeft && t.part > 0) --t.part;
                if (key == keyRight && t.part < 2) ++t.part;
                if ((key == '+' || key == '-') && stepDatePart(t.part, key == '+' ? 1 : -1))
                    showRecordDate(t);
            }
        }
        drawTypedDateParts(t.part, t.date[0], t.date[1], t.date[2], t.digits);
    }
    console->pasteTypesText(false);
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
