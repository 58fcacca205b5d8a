#include "editing/date_editor.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "platform/platform.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

// Typing a date. Digits fill the highlighted part: two for the day and the month, four for the
// year. A part is complete with its last digit, or when a key that acts (an arrow, + or -,
// Enter) comes first: one digit is then a day or a month, one or two a year of 1980..2079 (00
// to 79 are 20xx, 80 to 99 19xx). A complete day or month moves on to the next part; a complete
// year stays, and further digits type it again.
//
// A complete part that no later part could make into a date is refused with the beep, and the
// part keeps its value: a day outside 01..31, a month outside 01..12 or shorter than the day in
// every year (31 then 02), a year outside 1980..2099. Otherwise the part takes the value and,
// when the date exists (and is allowed, as a step would be), is stored. A date that does not
// exist yet waits, shown but not stored, for the parts after it (31 typed in February waits for
// the month, 29/02 for a leap year), so that a whole date can be typed from the day on; the
// year, coming last, refuses it. A key that acts while a date waits, or that completes a part
// that is refused, does nothing but beep and bring the date shown back to the one stored.
// Unlike a step, typing never brings the day within the month: the date typed is the date
// stored, or nothing is.
//
// A separator (/ . - or space) completes the part being typed, as its last digit would, and
// goes on to the next, a date that waits included: 3/12/26, 3.12.2026 and 03122026 are one date.
// Right after a part its last digit completed, a separator is the one between the parts and does
// nothing more; "-" with nothing typed is the step.

namespace {

struct DateTyping {
    const DateEditing* editing;
    int row;
    int stored[3];  // the date stored: day, month, year
    int part;       // the highlighted part: 0 day, 1 month, 2 year
    int date[3];    // as shown: the one stored, or a date that waits
    char digits[5]; // typed in the highlighted part so far
    int count;
    bool partEnded; // the last key was the digit that completed a part
};

constexpr int datePartDigits[3] = {2, 2, 4};

bool allowed(const DateTyping& t, int d, int m, int y) {
    return t.editing->allowed == nullptr || t.editing->allowed(d, m, y);
}

void store(DateTyping& t, int d, int m, int y) {
    t.stored[0] = d, t.stored[1] = m, t.stored[2] = y;
    if (t.editing->stored != nullptr) t.editing->stored(d, m, y);
}

void showStoredDate(DateTyping& t) {
    std::memcpy(t.date, t.stored, sizeof t.date);
    t.count = 0;
    t.digits[0] = '\0';
}

bool dateWaits(const DateTyping& t) { return std::memcmp(t.date, t.stored, sizeof t.date) != 0; }

// Steps one part of the date; false when the step is refused. A step of the month or the year
// brings the day within the new month, so no impossible date is stored.
bool stepDatePart(DateTyping& t, int direction) {
    int d = t.stored[0], m = t.stored[1], y = t.stored[2];
    if (t.part == 0) {
        if (direction > 0 ? d >= monthLength(m, y) : d <= 1) return false;
        d += direction;
    } else if (t.part == 1) {
        if (direction > 0 ? m >= 12 : m <= 1) return false;
        m += direction;
    } else {
        if (direction > 0 ? y >= lastYear : y <= firstYear) return false;
        y += direction;
    }
    if (d > monthLength(m, y)) d = monthLength(m, y);
    if (!allowed(t, d, m, y)) {
        errorBeep();
        return false;
    }
    store(t, d, m, y);
    return true;
}

// The digits typed in the highlighted part become its value; false when it is refused.
bool takeTypedPart(DateTyping& t) {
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
    bool storable = d <= monthLength(m, y) && allowed(t, d, m, y);
    if (!storable && t.part == 2) return false;
    std::memcpy(t.date, date, sizeof date);
    if (storable) store(t, d, m, y);
    return true;
}

// The part typed so far is complete: it takes its value and the next part is highlighted.
void completeTypedPart(DateTyping& t) {
    if (!takeTypedPart(t)) errorBeep();
    else if (t.part < 2) ++t.part;
}

void typeDateDigit(DateTyping& t, int digit) {
    t.digits[t.count++] = static_cast<char>(digit);
    t.digits[t.count] = '\0';
    if (t.count < datePartDigits[t.part]) return;
    completeTypedPart(t);
    t.partEnded = true;
}

bool isDateSeparator(int key) { return key == '/' || key == '.' || key == '-' || key == ' '; }

// Before a key that acts: the part being typed is complete. False (after the beep, with the
// date stored shown again) when it is refused or the date still waits.
bool settleDateTyping(DateTyping& t) {
    if (takeTypedPart(t) && !dateWaits(t)) return true;
    errorBeep();
    showStoredDate(t);
    return false;
}

// The date with its part highlighted: its value, or the digits typed so far and "_" for those
// to come, the cursor on the next one.
void drawParts(const DateTyping& t) {
    const DateEditing& e = *t.editing;
    const int c = e.column, row = t.row;
    const int typed = t.count > datePartDigits[t.part] ? datePartDigits[t.part] : t.count;
    char values[3][8];
    std::snprintf(values[0], sizeof values[0], "%02d", t.date[0] % 100);
    std::snprintf(values[1], sizeof values[1], "%02d", t.date[1] % 100);
    std::snprintf(values[2], sizeof values[2], "%04d", t.date[2] % 10000);
    if (typed > 0)
        std::snprintf(values[t.part], sizeof values[t.part], "%.*s%.*s", typed, t.digits,
                      datePartDigits[t.part] - typed, "____");
    if (e.padded) writeColored(c - 1, row, e.fg, e.bg, " ");
    static constexpr int offsets[3] = {0, 3, 6};
    for (int part = 0; part < 3; ++part) {
        const bool lit = part == t.part;
        writeColored(c + offsets[part], row, lit ? e.highlightFg : e.fg, lit ? e.highlightBg : e.bg,
                     "%s", values[part]);
        if (part < 2) writeColored(c + offsets[part] + 2, row, e.fg, e.bg, "/");
    }
    if (e.padded) writeColored(c + 10, row, e.fg, e.bg, " ");
    setCursor(c + offsets[t.part] + typed, row);
}

} // namespace

int editDateAt(const DateEditing& e, int date[3]) {
    DateTyping t{};
    t.editing = &e;
    t.row = e.row;
    std::memcpy(t.stored, date, sizeof t.stored);
    const int original[3] = {date[0], date[1], date[2]};
    showStoredDate(t);
    drawParts(t);
    // A paste types its digits and separators, up to its first line end or tab.
    console->pasteTypesText(true);
    for (;;) {
        int key = readKeyOrResize();
        if (key == keyEscape) {
            console->pasteTypesText(false);
            if (std::memcmp(t.stored, original, sizeof original) != 0)
                store(t, original[0], original[1], original[2]);
            std::memcpy(date, original, sizeof original);
            return 0;
        }
        if (key == keyResize) {
            if (e.layOut != nullptr) t.row = e.layOut();
            drawParts(t);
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
                if ((key == '+' || key == '-') && stepDatePart(t, key == '+' ? 1 : -1))
                    showStoredDate(t);
            }
        }
        drawParts(t);
    }
    console->pasteTypesText(false);
    std::memcpy(date, t.stored, sizeof t.stored);
    return 1;
}
