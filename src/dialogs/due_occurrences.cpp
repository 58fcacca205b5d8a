#include "dialogs/due_occurrences.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

DueLine dueLines[maxDueLines];
int dueLineCount;
int dueTotal;

void resetDueOccurrences() {
    std::memset(dueLines, 0, sizeof dueLines);
    dueLineCount = 0;
    dueTotal = 0;
}

namespace {

// ---- The lines --------------------------------------------------------------------------------

// The occurrences due up to today and the days ahead, as lines all chosen.
void readDueLines(ScheduleDate until) {
    static DueOccurrence due[maxDueLines];
    dueTotal = dueOccurrences(until, due, maxDueLines);
    dueLineCount = dueTotal < maxDueLines ? dueTotal : maxDueLines;
    for (int i = 0; i < dueLineCount; ++i)
        dueLines[i] = {static_cast<std::int16_t>(due[i].schedule), true, due[i].date,
                       schedules[due[i].schedule].amount};
}

void removeLine(int i) {
    std::memmove(dueLines + i, dueLines + i + 1,
                 sizeof(DueLine) * static_cast<std::size_t>(dueLineCount - i - 1));
    --dueLineCount;
    --dueTotal;
}

// ---- The box ----------------------------------------------------------------------------------

// Over the window, on its rows: at most as many lines as leave the box and its shadow above the
// status line.
constexpr int boxColumn = 7, boxWidth = 68, boxTop = 3;
constexpr int textColumn = 9, textWidth = 64;
constexpr int firstListRow = boxTop + 4;
constexpr int amountColumn = textColumn + 43, amountWidth = 12;

struct BoxState {
    ScheduleDate until;
    int bar, top;
    int button; // 0 Ajouter, 1 Plus tard, 2 Sauter
    int listRows;
    const char* message; // a refusal under the list (CP437), null for the keys' hint
};

int bottomOf(const BoxState& b) { return firstListRow + b.listRows + 5; }

void writeBoxRow(int row, const char* text, int fg, int bg) {
    writeBoxText(boxColumn, row, textWidth, text, fg, bg, pc::white, pc::magenta);
}

void lineText(const DueLine& line, char* out, std::size_t size) {
    const Schedule& s = schedules[line.schedule];
    char label[labelCharacters + 1], amount[24];
    labelText(s.label, label);
    moneyCell(displayAmount(line.amount), amountWidth, false, amount);
    std::snprintf(out, size, " %s %02d/%02d/%04d  %-26s  %s %s", line.chosen ? "√"_cp : " ",
                  line.date.day, line.date.month, line.date.year, label, amount,
                  s.variable ? "≈"_cp : " ");
}

void drawLines(const BoxState& b) {
    for (int i = 0; i < b.listRows; ++i) {
        const int k = b.top + i;
        char text[128] = "";
        if (k < dueLineCount) lineText(dueLines[k], text, sizeof text);
        const bool onBar = k == b.bar && k < dueLineCount;
        const int m = k < dueLineCount && dueLines[k].chosen ? 1 : 0;
        writeBoxRow(firstListRow + i, text,
                    onBar ? pc::white
                    : m   ? pc::yellow
                          : pc::white,
                    onBar ? pc::red : pc::magenta);
    }
    writeColored(textColumn + textWidth, firstListRow, pc::yellow, pc::magenta,
                 b.top > 0 ? "%s" : " ", "↑"_cp);
    writeColored(textColumn + textWidth, firstListRow + b.listRows - 1, pc::yellow, pc::magenta,
                 b.top + b.listRows < dueLineCount ? "%s" : " ", "↓"_cp);
}

// The buttons as the quit box draws them: the key letter yellow, the rest white, green when
// selected.
constexpr int buttonColumns[3] = {17, 35, 55};
constexpr const char* buttonFirsts[3] = {"  A", "  P", "  S"};
constexpr const char* buttonRests[3] = {"jouter  ", "lus tard  ", "auter  "};

void drawButtons(const BoxState& b) {
    const int row = bottomOf(b) - 2;
    for (int k = 0; k < 3; ++k) {
        const int bg = k == b.button ? pc::green : pc::blue;
        const int width = 3 + static_cast<int>(std::strlen(buttonRests[k]));
        writeColored(buttonColumns[k], row, pc::yellow, bg, "%s", buttonFirsts[k]);
        writeColored(buttonColumns[k] + 3, row, pc::white, bg, "%s", buttonRests[k]);
        writeColored(buttonColumns[k] + width, row, pc::black, pc::magenta, "%s", "▄"_cp);
        setColors(pc::black, pc::magenta);
        for (int c = 1; c <= width; ++c)
            writeAt(buttonColumns[k] + c, row + 1, "%s", "▀"_cp);
    }
}

void drawHint(const BoxState& b) {
    const char* hint = "Espace : la choisir ou non ;  Entrée sur ≈ : le montant variable"_cp;
    writeBoxRow(bottomOf(b) - 4, b.message ? b.message : hint, b.message ? pc::lightRed : pc::white,
                pc::magenta);
}

void placeCursor(const BoxState& b) { setCursor(textColumn + 1, firstListRow + b.bar - b.top); }

void drawBox(const BoxState& b) {
    char title[96];
    std::snprintf(title, sizeof title, "  ══════  %s %02d/%02d/%04d  ══════  "_cp,
                  "OPÉRATIONS PRÉVUES JUSQU'AU"_cp, b.until.day, b.until.month, b.until.year);
    drawBoxFace(boxColumn, boxTop, bottomOf(b), boxWidth, pc::white, pc::magenta, title);
    char heading[96];
    if (dueTotal > dueLineCount)
        std::snprintf(heading, sizeof heading, "   %-12s%-28s%12s   (%d sur %d)", "Date",
                      "Libellé"_cp, "Montant", dueLineCount, dueTotal);
    else
        std::snprintf(heading, sizeof heading, "   %-12s%-28s%12s", "Date", "Libellé"_cp,
                      "Montant");
    writeBoxRow(boxTop + 3, heading, pc::yellow, pc::magenta);
    drawBoxShadow(pc::brown, boxColumn + boxWidth, boxTop + 1, bottomOf(b), boxColumn + 2,
                  bottomOf(b) + 1, boxWidth);
    drawLines(b);
    drawHint(b);
    drawButtons(b);
    placeCursor(b);
}

void moveBar(BoxState& b, int bar) {
    b.bar = bar < 0 ? 0 : bar >= dueLineCount ? dueLineCount - 1 : bar;
    if (b.bar < b.top) b.top = b.bar;
    if (b.bar >= b.top + b.listRows) b.top = b.bar - b.listRows + 1;
    const int lastTop = dueLineCount > b.listRows ? dueLineCount - b.listRows : 0;
    if (b.top > lastTop) b.top = lastTop;
}

// As many lines as leave the box and its shadow in the window at its height as it stands.
void fitListRows(BoxState& b) {
    const int room = lastWindowRow() - 1 - firstListRow - 5;
    b.listRows = dueLineCount < room ? dueLineCount : room;
    if (b.listRows < 1) b.listRows = 1;
    moveBar(b, b.bar);
}

// The box open, for a resize while it or its amount editor is open: set as it opens, read only
// while it is open.
BoxState*& openBox() {
    static BoxState* box;
    return box;
}

// After a resize: the register at the new height, the box over it fitted to it; the row of the
// bar's line (where the amount editor stands).
int layOutBoxAgain() {
    redrawRegister();
    drawSelectionAsPlain();
    fitListRows(*openBox());
    drawBox(*openBox());
    return firstListRow + openBox()->bar - openBox()->top;
}

// ---- What the buttons do ------------------------------------------------------------------------

// Ajouter: every chosen line becomes an operation, in date order, as long as the account has
// room; the lines added leave the box. Returns how many, and where the first stands (-1: none).
int addChosen(int& first) {
    int added = 0;
    first = -1;
    for (int i = 0; i < dueLineCount;) {
        DueLine line = dueLines[i];
        if (!line.chosen || accountFull()) {
            ++i;
            continue;
        }
        Schedule& s = schedules[line.schedule];
        Operation op{};
        op.day = line.date.day;
        op.month = line.date.month;
        op.year = line.date.year;
        std::memcpy(op.label, s.label, sizeof op.label);
        op.amount = line.amount;
        const int at = createRecordedInDateOrder(op);
        if (first >= at) ++first;
        if (first < 0) first = at;
        noteOccurrenceAdded(line.schedule, line.date);
        // A variable one is proposed next time with the amount it took.
        if (s.variable && s.amount != line.amount) {
            s.amount = line.amount;
            schedulesChanged = true;
        }
        removeLine(i);
        ++added;
    }
    return added;
}

// Entrée on a variable line: its amount typed in its cells, as the register's amount editor
// takes one (an amount beyond what an operation holds is refused with the error beep).
void editLineAmount(const BoxState& b) {
    DueLine& line = dueLines[b.bar];
    const int row = firstListRow + b.bar - b.top;
    setCursor(amountColumn, row);
    double value = 0.0;
    if (editAmountField(amountColumn, row, amountWidth, pc::yellow, pc::blue,
                        displayAmount(line.amount), showingEuros(), value,
                        layOutBoxAgain) != AmountEdit::typed)
        return;
    if (showingEuros()) value *= euroRate;
    if (value < -amountLimit || value > amountLimit) {
        errorBeep();
        return;
    }
    line.amount = value;
    line.chosen = true;
}

} // namespace

int proposeDueOccurrences() {
    if (accountFile.readOnly || scheduleCount == 0) return 0;
    const ScheduleDate until = addDays(todayDate(), scheduleDaysAhead);
    readDueLines(until);
    if (dueLineCount == 0) return 0;
    drawSelectionAsPlain();
    BoxState b{until, 0, 0, 0, 1, nullptr};
    openBox() = &b;
    fitListRows(b);
    drawBox(b);
    int added = 0, first = -1;
    for (;;) {
        int key = readKeyOrResize();
        if (key == keyResize) {
            layOutBoxAgain();
            continue;
        }
        b.message = nullptr;
        // Entrée: a variable amount's editor on its line, else the button selected.
        if (key == keyEnter && schedules[dueLines[b.bar].schedule].variable) editLineAmount(b);
        else if (key == keyEnter) key = "APS"[b.button];
        switch (key) {
        case keyUp: moveBar(b, b.bar - 1); break;
        case keyDown: moveBar(b, b.bar + 1); break;
        case keyPageUp: moveBar(b, b.bar - b.listRows); break;
        case keyPageDown: moveBar(b, b.bar + b.listRows); break;
        case keyHome: moveBar(b, 0); break;
        case keyEnd: moveBar(b, dueLineCount - 1); break;
        case keyLeft:
            if (b.button > 0) --b.button;
            break;
        case keyRight:
            if (b.button < 2) ++b.button;
            break;
        case keySpace: dueLines[b.bar].chosen = !dueLines[b.bar].chosen; break;
        default: break;
        }
        if (key == 'a' || key == 'A') {
            int firstHere = -1;
            const int n = addChosen(firstHere);
            if (firstHere >= 0 && (first < 0 || firstHere < first)) first = firstHere;
            added += n;
            bool leftOut = false;
            for (int i = 0; i < dueLineCount; ++i)
                leftOut = leftOut || dueLines[i].chosen;
            if (!leftOut) break;
            errorBeep();
            b.message = "Un compte tient 9999 opérations : plus de place pour celles-ci."_cp;
            moveBar(b, b.bar);
        } else if (key == 'p' || key == 'P' || key == keyEscape) {
            break;
        } else if (key == 's' || key == 'S') {
            // Passed without being added: done, unless the échéance has no room to say so.
            if (!markOccurrenceDone(dueLines[b.bar].schedule, dueLines[b.bar].date)) {
                errorBeep();
                b.message = "Pas de place pour la passer : ajoutez d'abord les plus anciennes"_cp;
            } else {
                removeLine(b.bar);
                if (dueLineCount == 0) break;
                moveBar(b, b.bar);
            }
        }
        drawLines(b);
        drawHint(b);
        drawButtons(b);
        placeCursor(b);
    }
    if (first >= 0) {
        view.selected = first;
        if (first < view.windowTop || first > view.windowTop + windowRows() - 1) clampWindow();
    }
    redrawRegister();
    return added;
}
