/*
 * Lets the user create, change or end a recurring operation in boxes drawn over another screen.
 * scheduleFromSelection prepares a new one from the register; editScheduleBox edits a copy of it
 * in a key loop, where stepLine changes a value in place and openField opens an editor, and the
 * caller's schedule is written only when OK passes refusal. The field editors call layOutBoxAgain
 * on a resize, which finds the open box through openBox, so that record must be filled before an
 * editor starts. confirmScheduleEnd is a separate yes or no box with its own loop.
 */
#include "dialogs/schedule_box.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "editing/date_editor.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/money.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Words ------------------------------------------------------------------------------------

namespace {

// Indexed by the numeric value of SchedulePeriod: the words must stay in the order of that enum.
constexpr const char* periodWords[schedulePeriods] = {
    "semaine", "2 semaines", "mois", "2 mois", "trimestre", "semestre", "année"_cp};

// "le 1er", "le 5", "fin de mois", "mercredi".
void dayText(const Schedule& s, char* out, int size) {
    const auto n = static_cast<std::size_t>(size);
    // Weekdays count from 1, the names from 0: day 1 gives index 7 % 7 = 0, day 7 gives 13 % 7 =
    // 6. The month's special last day is tested before the plain number, which would otherwise
    // print its code.
    if (isWeekly(s.period)) std::snprintf(out, n, "%s", weekdayNames[(s.day + 6) % 7]);
    else if (s.day == lastDayOfMonth) std::snprintf(out, n, "fin de mois");
    else if (s.day == 1) std::snprintf(out, n, "le 1er");
    else std::snprintf(out, n, "le %d", s.day);
}

// The remainders hold the day and month to two digits and the year to four, so a date such as
// 05/03/2024 takes ten characters.
void dateText(ScheduleDate d, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%02d/%02d/%04d", d.day % 100, d.month % 100,
                  d.year % 10000);
}

} // namespace

// Joins the period's word and the day's, as in "mois, le 5" or "semaine, mercredi".
void schedulePeriodText(const Schedule& s, char* out, int size) {
    char day[24];
    dayText(s, day, sizeof day);
    std::snprintf(out, static_cast<std::size_t>(size), "%s, %s",
                  periodWords[static_cast<int>(s.period)], day);
}

// ---- Making one from the register's selection ----------------------------------------------

namespace {

// The échéance's day from a date: its weekday for the weekly kinds, else its day of the month.
void dayFrom(Schedule& s, ScheduleDate date) {
    // The same field holds a weekday or a day of the month according to the period, so the period
    // must be set before this is called.
    s.day = static_cast<std::uint8_t>(isWeekly(s.period) ? weekdayOf(date) : date.day);
}

// The first date one period after the date the échéance was made from.
void firstAfter(Schedule& s, ScheduleDate from) {
    // Works on a copy that starts at the given date and has no end, so that an end already chosen
    // cannot cut off the occurrence sought. Occurrence 0 is the start itself, 1 the next: monthly
    // from 15/03/2024 gives 15/04/2024. When there is no next date, the start is kept.
    Schedule step = s;
    step.first = from;
    step.end = ScheduleEnd::never;
    dayFrom(step, from);
    ScheduleDate next;
    s.first = occurrenceDate(step, 1, next) ? next : from;
    s.day = step.day;
}

} // namespace

// With an operation selected, its label and amount are taken and the first date falls one month
// after it, so the operation already entered is not repeated. On the entry line there is nothing
// to copy: the label stays empty and the first date is today.
Schedule scheduleFromSelection() {
    Schedule s{};
    s.period = SchedulePeriod::month;
    ScheduleDate from = todayDate();
    if (!onEntryLine()) {
        const Operation& op = account.operations[view.selected];
        labelText(op.label, s.label);
        s.amount = op.amount;
        from = {op.year, op.month, op.day};
        firstAfter(s, from);
    } else {
        s.first = from;
        dayFrom(s, from);
    }
    return s;
}

// ---- The box ----------------------------------------------------------------------------------

namespace {

// On the first 22 rows at any height: rows 4 to 19, the shadow on 20.
constexpr int boxColumn = 7, boxWidth = 68, boxTop = 4, boxBottom = 19;
constexpr int nameColumn = 11, valueColumn = 29, valueWidth = 40;
// The seven fields take rows 7 to 13, the message row 15, and the buttons row 17 with their shadow
// on 18, inside the box's bottom at 19.
constexpr int firstFieldRow = 7, messageRow = 15, buttonRow = 17;

// The order is that of the screen. A value serves as the offset from firstFieldRow and as the
// index into lineNames; buttonLine must stay last, since it has no name and a row of its own.
enum Line { labelLine, amountLine, kindLine, periodLine, dayLine, firstLine, endLine, buttonLine };
constexpr int lineCount = 8;
constexpr const char* lineNames[lineCount - 1] = {
    "Libellé"_cp, "Montant", "Type", "Période"_cp, "Jour", "Première date"_cp, "Fin"};

// What the box shows and edits. The schedule in it is a private copy, so leaving by Echap or
// Annuler needs nothing undone.
struct BoxState {
    Schedule s;
    bool isNew;
    bool calendarTyped; // the first date or the day was typed: they no longer follow the period
    // Year 0 means there was no source operation (an existing échéance, or one begun on the entry
    // line); followPeriod then leaves the dates alone.
    ScheduleDate from;  // what a new one was made from
    int line;
    int button; // 0 OK, 1 Annuler
};

int rowOf(int line) { return line == buttonLine ? buttonRow : firstFieldRow + line; }

// The box open, and what lies under it, for a resize while it or one of its editors is open.
struct OpenBox {
    // Borrowed from editScheduleBox, where it is a local variable: it is valid only until that
    // call returns.
    const BoxState* box;
    void (*drawUnder)();
    int line;            // the field whose editor is open
    const char* message; // what its editor says under the fields, null with none open
};
// Set as each box opens, read only while it is open.
OpenBox& openBox() {
    static OpenBox box;
    return box;
}

void drawBox(const BoxState& b);
void drawMessage(const char* text, int fg);

// After a resize: what lies under the box at the new height, then the box; the row of the field
// being edited (the box's rows are the same at every height).
int layOutBoxAgain() {
    if (openBox().drawUnder != nullptr) openBox().drawUnder();
    if (openBox().box != nullptr) drawBox(*openBox().box);
    // Comes after drawBox, which writes the line's hint on this same row and would cover the
    // editor's prompt.
    if (openBox().message != nullptr) drawMessage(openBox().message, pc::yellow);
    return rowOf(openBox().line);
}

void valueText(const BoxState& b, int line, char* out, int size) {
    const auto n = static_cast<std::size_t>(size);
    const Schedule& s = b.s;
    char cell[32];
    switch (line) {
    case labelLine: std::snprintf(out, n, "%s", s.label); break;
    case amountLine:
        // Amounts are stored in francs; displayAmount gives the value in the currency being shown,
        // and the word after it must follow the same setting.
        moneyCell(displayAmount(s.amount), 12, true, cell);
        std::snprintf(out, n, "%s  %s", cell, showingEuros() ? "euros" : "francs");
        break;
    case kindLine:
        std::snprintf(out, n, "%s",
                      s.variable ? "variable (le dernier montant, à confirmer)"_cp : "fixe");
        break;
    case periodLine: std::snprintf(out, n, "%s", periodWords[static_cast<int>(s.period)]); break;
    case dayLine: dayText(s, out, size); break;
    case firstLine: dateText(s.first, out, size); break;
    case endLine:
        if (s.end == ScheduleEnd::onDate) {
            dateText(s.endDate, cell, sizeof cell);
            std::snprintf(out, n, "le %s", cell);
        } else if (s.end == ScheduleEnd::afterCount) {
            std::snprintf(out, n, "après %d fois"_cp, s.endCount);
        } else {
            std::snprintf(out, n, "aucune");
        }
        break;
    default: out[0] = '\0'; break;
    }
}

// Draws one line from the state alone, selected or not, so a caller changes BoxState first and
// then redraws. The button line draws both buttons, with their shadows.
void drawLine(const BoxState& b, int line) {
    if (line == buttonLine) {
        static const char* const words[2] = {"    OK    ", " Annuler  "};
        static constexpr int columns[2] = {26, 44};
        for (int k = 0; k < 2; ++k) {
            const bool on = b.line == buttonLine && b.button == k;
            writeColored(columns[k], buttonRow, on ? pc::white : pc::black,
                         on ? pc::green : pc::cyan, "%s", words[k]);
            writeColored(columns[k] + 10, buttonRow, pc::black, pc::blue, "%s", "▄"_cp);
            writeColored(columns[k] + 1, buttonRow + 1, pc::black, pc::blue, "%s", "▀▀▀▀▀▀▀▀▀▀"_cp);
        }
        return;
    }
    char text[96];
    valueText(b, line, text, sizeof text);
    writeColored(nameColumn, rowOf(line), pc::lightGreen, pc::blue, "%-16s:", lineNames[line]);
    // The value is padded and cut to 39 characters after one space, filling the 40 cells: a
    // shorter value wipes out the longer one before it, and the selection bar keeps its width.
    const bool on = b.line == line;
    writeColored(valueColumn, rowOf(line), on ? pc::black : pc::white, on ? pc::cyan : pc::blue,
                 " %-*.*s", valueWidth - 1, valueWidth - 1, text);
}

// Padded to 62 cells, so that a short message erases all of a longer one.
void drawMessage(const char* text, int fg) {
    writeColored(nameColumn, messageRow, fg, pc::blue, "%-*.*s", 62, 62, text);
}

const char* hint(int line) {
    switch (line) {
    case labelLine:
    case amountLine: return "Entrée : le modifie"_cp;
    case kindLine:
    case periodLine: return "Espace, + ou - : le change"_cp;
    case dayLine: return "Espace, + ou - : le change ; Entrée : le taper"_cp;
    case firstLine: return "Entrée : la taper ; + ou - : un jour plus tard, plus tôt"_cp;
    case endLine: return "Espace : aucune, une date, un nombre de fois ; Entrée : taper"_cp;
    default: return "Entrée : garde l'échéance ; Echap : l'abandonne"_cp;
    }
}

void placeCursor(const BoxState& b) {
    // Columns 26 and 44 are those of the buttons in drawLine; the two places must change together.
    if (b.line == buttonLine) setCursor(b.button == 0 ? 26 : 44, buttonRow);
    else setCursor(valueColumn + 1, rowOf(b.line));
}

void drawBox(const BoxState& b) {
    drawBoxFace(boxColumn, boxTop, boxBottom, boxWidth, pc::white, pc::blue,
                b.isNew ? "  ═══════════════════  NOUVELLE ÉCHÉANCE  ═══════════════════  "_cp
                        : "  ═══════════════════════  ÉCHÉANCE  ═══════════════════════  "_cp);
    for (int line = 0; line < lineCount; ++line)
        drawLine(b, line);
    drawMessage(hint(b.line), pc::yellow);
    drawBoxShadow(pc::blue, boxColumn + boxWidth, boxTop + 1, boxBottom, boxColumn + 2,
                  boxBottom + 1, boxWidth);
    placeCursor(b);
}

// ---- The fields' editors --------------------------------------------------------------------

bool isDayOfMonth(const char* text, void*) {
    int day = 0, used = 0;
    // %n records how far the scan went, and the text must end there: "12 " passes, "12x" stops at
    // the x and is refused. Text with no number gives no conversion and is refused too.
    return std::sscanf(text, " %d %n", &day, &used) == 1 && text[used] == '\0' && day >= 1 &&
           day <= 31;
}

bool isCount(const char* text, void*) {
    int count = 0, used = 0;
    // The same whole-text test as isDayOfMonth, with the range that the editor's four characters
    // can hold.
    return std::sscanf(text, " %d %n", &count, &used) == 1 && text[used] == '\0' && count >= 1 &&
           count <= 9999;
}

// A value typed anew in a field's cells, what to type said under the fields; false on Echap,
// or on Entrée with nothing typed (the field keeps its value).
bool typeNew(int line, int width, int maxLength, bool (*accept)(const char*, void*),
             const char* what, char* typed) {
    const int row = rowOf(line);
    drawMessage(what, pc::yellow);
    setCursor(valueColumn + 1, row);
    // Line and message are recorded before the editor starts: a resize during typing calls
    // layOutBoxAgain, which redraws the prompt and returns this field's row.
    openBox().line = line;
    openBox().message = what;
    const bool done = editField(valueColumn + 1, row, width, maxLength, pc::yellow, pc::magenta, "",
                                typed, FieldCharacters::amount, accept, layOutBoxAgain) == 1;
    // Cleared as soon as the editor closes. The label and amount editors set no message of their
    // own, and a resize inside them would otherwise bring this prompt back.
    openBox().message = nullptr;
    return done && typed[0] != '\0';
}

// The register's date editor on the field's date: false on Echap (the date as it was).
bool typeDate(int line, ScheduleDate& date) {
    openBox().message = "Tapez la date ; + ou - : un jour ; Echap : la laisse";
    drawMessage(openBox().message, pc::yellow);
    openBox().line = line;
    const DateEditing editing = {.column = valueColumn + 1,
                                 .row = rowOf(line),
                                 .fg = pc::yellow,
                                 .bg = pc::magenta,
                                 .highlightFg = pc::black,
                                 .highlightBg = pc::cyan,
                                 .padded = false,
                                 .allowed = nullptr,
                                 .stored = nullptr,
                                 .layOut = layOutBoxAgain};
    // The editor works on day, month, year in that order, in a separate array; the date itself is
    // replaced only once the editor has returned 1.
    int typed[3] = {date.day, date.month, date.year};
    const bool done = editDateAt(editing, typed) == 1;
    openBox().message = nullptr;
    if (!done) return false;
    date = {static_cast<std::int16_t>(typed[2]), static_cast<std::uint8_t>(typed[1]),
            static_cast<std::uint8_t>(typed[0])};
    return true;
}

// A new one's first date and day, one period after what it was made from.
void followPeriod(BoxState& b) {
    // Stops once the user has set a day or first date, so that changing the period no longer
    // overwrites that choice.
    if (b.isNew && !b.calendarTyped && b.from.year != 0) firstAfter(b.s, b.from);
}

void stepDay(Schedule& s, int direction) {
    if (isWeekly(s.period)) {
        // Wraps within 1 to 7; the added 7 keeps the remainder positive. Day 7 forward gives 14 %
        // 7 + 1 = 1, day 1 back gives 6 % 7 + 1 = 7.
        s.day = static_cast<std::uint8_t>((s.day - 1 + direction + 7) % 7 + 1);
        return;
    }
    // 1 .. 31, then the month's last day.
    int d = s.day == lastDayOfMonth ? 32 : s.day;
    // A ring of 32 places, the last standing for the end of the month: 31 forward gives 63 % 32 +
    // 1 = 32, and 32 forward gives 64 % 32 + 1 = 1.
    d = (d - 1 + direction + 32) % 32 + 1;
    s.day = static_cast<std::uint8_t>(d == 32 ? lastDayOfMonth : d);
}

// Space, + or - on a line that chooses (direction 1 or -1); false on a line that does not.
bool stepLine(BoxState& b, int direction) {
    Schedule& s = b.s;
    switch (b.line) {
    case kindLine: s.variable = !s.variable; return true;
    case periodLine: {
        const bool wasWeekly = isWeekly(s.period);
        // Adding the count before the remainder lets a step back from the first period land on the
        // last.
        s.period = static_cast<SchedulePeriod>(
            (static_cast<int>(s.period) + direction + schedulePeriods) % schedulePeriods);
        // A day of the month and a weekday do not translate: the first date gives it.
        if (wasWeekly != isWeekly(s.period)) dayFrom(s, s.first);
        // After dayFrom, because for a new échéance still following its operation both the first
        // date and the day are worked out again from that operation.
        followPeriod(b);
        return true;
    }
    case dayLine:
        stepDay(s, direction);
        b.calendarTyped = true;
        return true;
    case firstLine: {
        // A step outside the valid dates is dropped, leaving the first date as it was.
        const ScheduleDate d = addDays(s.first, direction);
        if (!validScheduleDate(d)) return false;
        s.first = d;
        b.calendarTyped = true;
        return true;
    }
    case endLine:
        s.end = static_cast<ScheduleEnd>((static_cast<int>(s.end) + direction + 3) % 3);
        // Filled only while empty, so going round the three kinds of end keeps a date typed
        // earlier. The default is the end of the same month a year later: 15/03/2024 gives
        // 31/03/2025. In the last year allowed, the year stays the same.
        if (s.end == ScheduleEnd::onDate && s.endDate.year == 0) {
            s.endDate = s.first;
            s.endDate.year =
                static_cast<std::int16_t>(s.first.year < lastYear ? s.first.year + 1 : lastYear);
            // Built from day 1 because the day of the first date may not exist a year later:
            // 29/02/2024 leads to 28/02/2025.
            s.endDate = monthEnd({s.endDate.year, s.endDate.month, 1});
        }
        if (s.end == ScheduleEnd::afterCount && s.endCount == 0) s.endCount = 12;
        return true;
    default: return false;
    }
}

// Enter on a field: its editor. Refused values beep where the register's editors do.
void openField(BoxState& b) {
    Schedule& s = b.s;
    char typed[editorCapacity];
    switch (b.line) {
    case labelLine:
        setCursor(valueColumn + 1, rowOf(labelLine));
        openBox().line = labelLine;
        if (editField(valueColumn + 1, rowOf(labelLine), 27, labelCharacters, pc::yellow,
                      pc::magenta, s.label, typed, FieldCharacters::label, nullptr,
                      layOutBoxAgain) == 1)
            std::snprintf(s.label, sizeof s.label, "%.26s", typed);
        break;
    case amountLine: {
        setCursor(valueColumn + 1, rowOf(amountLine));
        double value = 0.0;
        openBox().line = amountLine;
        if (editAmountField(valueColumn + 1, rowOf(amountLine), 12, pc::yellow, pc::magenta,
                            displayAmount(s.amount), showingEuros(), value,
                            layOutBoxAgain) != AmountEdit::typed)
            break;
        // The value was typed in the currency shown. It is turned into francs before the limit is
        // checked, since the limit applies to the stored amount: 10 euros are tested as 10 ×
        // euroRate.
        if (showingEuros()) value *= euroRate;
        // Beyond what an operation holds, as the register's amount editor leaves it.
        if (value < -amountLimit || value > amountLimit) errorBeep();
        else s.amount = value;
        break;
    }
    case dayLine:
        // A weekday is not typed: Entrée moves on to the next one, as Espace does.
        if (isWeekly(s.period)) {
            stepLine(b, 1);
        } else if (typeNew(dayLine, 3, 2, isDayOfMonth,
                           "Tapez le jour du mois, de 1 à 31 ; Echap le laisse", typed)) {
            s.day = static_cast<std::uint8_t>(std::atoi(typed));
            b.calendarTyped = true;
        }
        break;
    case firstLine:
        if (typeDate(firstLine, s.first)) b.calendarTyped = true;
        break;
    case endLine:
        // Moves off "aucune" first, which also fills in a default date or count, so one of the two
        // editors below has a value to work on. Echap in that editor leaves the default in place.
        if (s.end == ScheduleEnd::never) stepLine(b, 1);
        if (s.end == ScheduleEnd::onDate) {
            typeDate(endLine, s.endDate);
        } else if (typeNew(endLine, 5, 4, isCount,
                           "Tapez le nombre de fois, de 1 à 9999 ; Echap le laisse"_cp, typed)) {
            s.endCount = std::atoi(typed);
        }
        break;
    // The type and the period have no editor, so Entrée steps them forward.
    default: stepLine(b, 1); break;
    }
}

// Why the échéance cannot be kept as it is (CP437), null when it can.
const char* refusal(const Schedule& s) {
    char label[labelCharacters + 1];
    labelText(s.label, label);
    bool blank = true;
    for (const char* p = label; *p; ++p)
        blank = blank && *p == ' ';
    if (blank) return "Une échéance a un libellé, celui des opérations ajoutées."_cp;
    // An end on the very day of the first date is accepted: it leaves a single occurrence.
    if (s.end == ScheduleEnd::onDate && compareDates(s.endDate, s.first) < 0)
        return "La fin est avant la première date."_cp;
    ScheduleDate first;
    // Occurrence 0 is looked up with the real end and day, which catches combinations that pass
    // the simpler tests yet never produce a date.
    if (!occurrenceDate(s, 0, first)) return "Aucune date d'ici 2099 : voyez la fin."_cp;
    return nullptr;
}

} // namespace

bool editScheduleBox(Schedule& schedule, bool isNew, void (*drawUnder)()) {
    // Aggregate order: schedule, isNew, nothing typed yet, no source date, the first line, the OK
    // button.
    BoxState b{schedule, isNew, false, {}, 0, 0};
    openBox() = {&b, drawUnder, 0, nullptr};
    if (isNew && !onEntryLine()) {
        const Operation& op = account.operations[view.selected];
        b.from = {op.year, op.month, op.day};
    }
    drawBox(b);
    for (;;) {
        const int key = readKeyOrResize();
        // Remembered so that the buttons are redrawn once more when the selection leaves them, to
        // lose their highlight.
        const int former = b.line;
        const char* message = nullptr;
        switch (key) {
        case keyResize: layOutBoxAgain(); break;
        case keyEscape: return false;
        case keyUp:
            if (b.line > 0) --b.line;
            break;
        case keyDown:
        case keyTab:
            if (b.line < buttonLine) ++b.line;
            break;
        case keyLeft:
        case keyRight:
            // On the buttons the arrows pick OK or Annuler; on the fields they step the value back
            // or forward, like - and +.
            if (b.line == buttonLine) b.button = key == keyLeft ? 0 : 1;
            else stepLine(b, key == keyLeft ? -1 : 1);
            break;
        case keySpace:
        case '+':
        case '-': stepLine(b, key == '-' ? -1 : 1); break;
        case keyEnter:
            if (b.line != buttonLine) {
                openField(b);
            } else if (b.button == 1) {
                return false;
            } else if ((message = refusal(b.s)) != nullptr) {
                // The box stays open with its values. The reason replaces the hint in red until
                // the next key, when message starts as null again.
                errorBeep();
            } else {
                schedule = b.s;
                return true;
            }
            break;
        default: break;
        }
        // The fields are all redrawn after each key, since one change can alter others: a new
        // period may move the day and the first date. The buttons are skipped unless selected now
        // or just before.
        for (int line = 0; line < lineCount; ++line)
            if (line != buttonLine || b.line == buttonLine || former == buttonLine)
                drawLine(b, line);
        drawMessage(message ? message : hint(b.line), message ? pc::lightRed : pc::yellow);
        placeCursor(b);
    }
}

// ---- Ending one ------------------------------------------------------------------------------

bool confirmScheduleEnd(const Schedule& schedule, void (*drawUnder)()) {
    static constexpr int column = 10, width = 61, top = 7;
    // Only the frame and the text; the loop below draws the buttons on each pass, so a resize
    // needs just this and another pass.
    auto drawFrame = [&schedule] {
        drawBoxFace(column, top, top + 9, width, pc::white, pc::red,
                    "  ═════════════════  FIN D'UNE ÉCHÉANCE  ══════════════════  "_cp);
        char label[labelCharacters + 1];
        labelText(schedule.label, label);
        writeColored(column + 2, top + 3, pc::yellow, pc::red, "%s « %s » ?"_cp,
                     "Mettre fin à l'échéance"_cp, label);
        writeAt(column + 2, top + 4, "%s",
                "Les opérations qu'elle a ajoutées restent dans le compte."_cp);
    };
    drawFrame();
    // Starts on "Non", so pressing Entrée at once ends nothing.
    int choice = 1;
    for (;;) {
        for (int k = 0; k < 2; ++k) {
            const int bg = k == choice ? pc::green : pc::blue;
            // The buttons start at columns 22 and 44; each is 5 + 6 = 11 cells wide, which puts
            // its right shadow at column + 23 + 22 * k.
            writeColored(column + 12 + 22 * k, top + 7, pc::yellow, bg, "%s",
                         k == 0 ? "    O" : "    N");
            writeColored(column + 17 + 22 * k, top + 7, pc::white, bg, "%s",
                         k == 0 ? "ui    " : "on    ");
            writeColored(column + 23 + 22 * k, top + 7, pc::black, pc::red, "%s", "▄"_cp);
            writeColored(column + 13 + 22 * k, top + 8, pc::black, pc::red, "%s", "▀▀▀▀▀▀▀▀▀▀▀"_cp);
        }
        drawBoxShadow(pc::brown, column + width, top + 1, top + 10, column + 2, top + 10, width);
        setCursor(column + 12 + 22 * choice, top + 7);
        const int key = readKeyOrResize();
        if (key == keyResize) {
            // The screen below goes first, or it would cover the frame. The choice is kept through
            // the resize.
            if (drawUnder != nullptr) drawUnder();
            drawFrame();
            continue;
        }
        if (key == 'o' || key == 'O' || (key == keyEnter && choice == 0)) return true;
        // Entrée reaches this test only with "Non" chosen, the line above having taken the other
        // case.
        if (key == 'n' || key == 'N' || key == keyEscape || key == keyEnter) return false;
        if (key == keyLeft || key == keyRight) choice = key == keyLeft ? 0 : 1;
    }
}
