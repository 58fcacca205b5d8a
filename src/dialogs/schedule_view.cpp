/*
 * Lists the échéances and a balance forecast in a loop that reads a key, acts on it, then draws
 * the whole view again. An échéance keeps its index k in schedules; v.order maps a place on the
 * screen to that index, and v.bar and v.top are places, not indexes. Drawing uses the dates, order
 * and balances that refresh last stored, so a change to the échéances must be followed by refresh,
 * then by moveBar to bring the bar and the first row back in range. Boxes opened from here are
 * given drawViewUnder, so that a resize can rebuild what lies beneath them.
 */
#include "dialogs/schedule_view.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/balances.h"
#include "core/keyboard.h"
#include "dialogs/due_occurrences.h"
#include "dialogs/schedule_box.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ScheduleViewState scheduleView;

void resetScheduleView() { scheduleView = ScheduleViewState{}; }

namespace {

// A reference to the one shared state: resetScheduleView assigns into the same object, so it stays
// valid, and the bar's place lasts from one opening of the view to the next.
ScheduleViewState& v = scheduleView;

// ---- What the view shows ------------------------------------------------------------------------

// The next dates, the order and the forecast, again from the échéances and the account.
void refresh() {
    // An insertion sort, made as the dates are found: places 0 to k-1 are already in order when k
    // comes in. With next dates 10/03, 05/03 and none, order becomes 0, then 1 0, then 1 0 2.
    for (int k = 0; k < scheduleCount; ++k) {
        v.hasNext[k] = nextDueOccurrence(schedules[k], v.next[k]);
        int at = k;
        // Strictly later, so that equal dates, or two échéances without a date, keep the order of
        // their indexes. next is compared only when both have one.
        auto later = [](int a, int b) {
            if (v.hasNext[a] != v.hasNext[b]) return !v.hasNext[a];
            return v.hasNext[a] && compareDates(v.next[a], v.next[b]) > 0;
        };
        while (at > 0 && later(v.order[at - 1], k)) {
            v.order[at] = v.order[at - 1];
            --at;
        }
        v.order[at] = k;
    }
    // Must come before realBalance is read, so that the view shows the balance of the operations
    // as they now stand.
    computeBalances();
    v.real = realBalance;
    ScheduleDate end = monthEnd(todayDate());
    for (int m = 0; m < forecastMonths; ++m) {
        v.monthEnds[m] = end;
        v.forecast[m] = forecastBalance(end);
        // The day after a month's end is the first of the next month, whatever the lengths: 31/01
        // gives 01/02, then the end of February.
        end = monthEnd(addDays(end, 1));
    }
}

// What the forecast leaves of the window: its heading, the real balance and one row a month, so 5
// rows less with three months. drawForecast starts right after these rows, and the two must change
// together.
int listRows() { return windowRows() - forecastMonths - 2; }

// Finds where refresh has put échéance k, so it is called after it. An index not found gives place
// 0.
int placeOf(int k) {
    for (int i = 0; i < scheduleCount; ++i)
        if (v.order[i] == k) return i;
    return 0;
}

// Takes any place, even -1 or one past the end, and brings it within the list; an empty list gives
// 0. The window then scrolls just enough: with 10 rows and top at 0, bar 12 makes top 3.
void moveBar(int bar) {
    const int last = scheduleCount > 0 ? scheduleCount - 1 : 0;
    v.bar = bar < 0 ? 0 : bar > last ? last : bar;
    if (v.bar < v.top) v.top = v.bar;
    if (v.bar >= v.top + listRows()) v.top = v.bar - listRows() + 1;
    // Keeps the last page full after a removal or in a taller window: 12 échéances in 10 rows
    // allow top to be 2 at most.
    const int lastTop = scheduleCount > listRows() ? scheduleCount - listRows() : 0;
    if (v.top > lastTop) v.top = lastTop;
}

// ---- Drawing ------------------------------------------------------------------------------------

// A row in the register's columns: " date │ period │ label │ amount ".
void writeRow(int row, const char* date, const char* period, const char* label, const char* amount,
              bool variable) {
    // The widths add up to the 80 columns. Each text has a precision as well as a width, so a long
    // one is cut instead of pushing the separators along.
    writeAt(1, row, " %-10.10s %s %-22.22s %s %-26.26s %s%11.11s%s ", date, "│"_cp, period, "│"_cp,
            label, "│"_cp, amount, variable ? "≈"_cp : " ");
}

void drawTop() {
    writeColored(1, 1, pc::lightGrey, pc::blue, "%80s", "");
    writeAt(2, 1, "%s %d", "Échéances :"_cp, scheduleCount);
    writeColored(24, 1, pc::red, pc::blue, "J");
    writeColored(26, 1, pc::lightGrey, pc::blue, "Jours d'avance : %d", scheduleDaysAhead);
    if (accountFile.readOnly) writeColored(50, 1, pc::yellow, pc::blue, "lecture seule");
    writeColored(75, 1, pc::lightGrey, pc::blue, "%s", showingEuros() ? " EUROS" : "FRANCS");
    setColors(pc::blue, pc::cyan);
    writeRow(2, " Prochaine", "       Période"_cp, "         Libellé"_cp, "Montant  ", false);
}

void drawList() {
    for (int i = 0; i < listRows(); ++i) {
        const int place = v.top + i, row = firstWindowRow + i;
        // Rows past the last échéance are written too, blank, or what was drawn there before would
        // remain.
        if (place >= scheduleCount) {
            setColors(pc::lightGrey, pc::black);
            if (scheduleCount == 0 && i == 0)
                writeRow(row, "", "", "Aucune échéance."_cp, "", false);
            else if (scheduleCount == 0 && i == 1)
                writeRow(row, "", "", "Inser : d'après l'opération", "", false);
            else if (scheduleCount == 0 && i == 2)
                writeRow(row, "", "", "sélectionnée au registre."_cp, "", false);
            else writeRow(row, "", "", "", "", false);
            continue;
        }
        const int k = v.order[place];
        const Schedule& s = schedules[k];
        if (place == v.bar) setColors(ViewColors.barForeground[0], ViewColors.barBackground[0]);
        else setColors(ViewColors.plainForeground[0], ViewColors.plainBackground[0]);
        char date[16], period[40], label[labelCharacters + 1], amount[16];
        if (v.hasNext[k])
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", v.next[k].day, v.next[k].month,
                          v.next[k].year);
        else std::snprintf(date, sizeof date, "%s", "terminée"_cp);
        schedulePeriodText(s, period, sizeof period);
        labelText(s.label, label);
        moneyCell(displayAmount(s.amount), 10, false, amount);
        writeRow(row, date, period, label, amount, s.variable);
    }
}

void drawForecast() {
    const int first = firstWindowRow + listRows();
    setColors(pc::blue, pc::cyan);
    writeRow(first, "", "", "  Prévision du solde"_cp, "Solde  ", false);
    char amount[16];
    setColors(pc::cyan, pc::black);
    moneyCell(displayAmount(v.real), 10, false, amount);
    writeRow(first + 1, "", "", "Solde réel"_cp, amount, false);
    for (int m = 0; m < forecastMonths; ++m) {
        const ScheduleDate d = v.monthEnds[m];
        char date[16], period[32];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", d.day, d.month, d.year);
        std::snprintf(period, sizeof period, "fin %s %d", MonthNames[d.month - 1], d.year);
        // "fin " takes four characters, so index 4 is the first letter of the month: a capital is
        // made small by adding 32, 'J' (74) becoming 'j' (106), and any other character is kept.
        period[4] =
            static_cast<char>(period[4] >= 'A' && period[4] <= 'Z' ? period[4] + 32 : period[4]);
        moneyCell(displayAmount(v.forecast[m]), 10, false, amount);
        setColors(m == 0 ? pc::white : pc::lightGrey, pc::black);
        writeRow(first + 2 + m, date, period, "Solde prévu"_cp, amount, false);
    }
}

void drawStatus() {
    static const KeyHint keys[] = {{" F1 ", "Aide "},
                                   {" Entrée "_cp, "Modifier "},
                                   {" Inser ", "Créer "_cp},
                                   {" Ctrl+Suppr ", "Terminer "},
                                   {" Echap ", "Retour"}};
    writeKeyHints(keys, 5);
}

void placeCursor() { setCursor(2, firstWindowRow + (scheduleCount > 0 ? v.bar - v.top : 0)); }

void drawView() {
    drawTop();
    // The keys would cover a refusal shown on the same row, so they wait until the next key clears
    // messageShown.
    if (!v.messageShown) drawStatus();
    drawForecast();
    drawList();
    placeCursor();
}

// Sets the flag because drawView runs right after the key is handled and would otherwise write the
// keys over the text.
void showMessage(const char* text) {
    writeStatusMessage(screenColumns, true, text);
    v.messageShown = true;
}

// ---- Keys ---------------------------------------------------------------------------------------

void showScheduleHelp() {
    static const char* const rows[] = {
        "     Haut, Bas : déplace la barre (PgUp, PgDn : d'une page ; Home, End)"_cp,
        "        Entrée : modifie l'échéance de la barre"_cp,
        "      Inser, N : crée une échéance d'après l'opération sélectionnée"_cp,
        "    Ctrl+Suppr : met fin à l'échéance de la barre (après confirmation)"_cp,
        "             J : le nombre de jours d'avance des opérations proposées"_cp,
        "         Echap : revient au registre"_cp,
        ""_cp,
        "  Une échéance (le loyer, le salaire, un abonnement) ajoute une opération"_cp,
        "  à chacune de ses dates. Celles qui sont dues, jusqu'à aujourd'hui et les"_cp,
        "  jours d'avance, sont proposées à l'ouverture du registre et de F4 :"_cp,
        "  Espace en laisse une de côté, Ajouter les ajoute, Plus tard les garde pour"_cp,
        "  la prochaine fois, Sauter passe celle de la barre sans l'ajouter."_cp,
        "  Alt+BckSpace défait un ajout : l'opération est de nouveau proposée."_cp,
        ""_cp,
        "  ≈ : montant variable, proposé avec le dernier montant, à confirmer."_cp,
        "  En bas : le solde réel, et le solde prévu à la fin de ce mois et des deux"_cp,
        "  suivants, avec les opérations prévues pas encore ajoutées."_cp,
    };
    showKeyPage("═══════════════════════════  AIDE DE L'ÉCHÉANCIER  ═══════════════════════════"_cp,
                rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

// The view at the terminal's height as it stands, under a box.
void drawViewUnder() {
    // The register goes first, as the view covers only part of it. moveBar then fits top to the
    // new height; the dates and balances are not computed again.
    redrawRegister();
    moveBar(v.bar);
    drawView();
}

// A key that would change something, in a read-only register: refused, and said why.
bool refusedReadOnly() {
    // True means the caller must stop. Moving the bar and the help do not ask, so they still work
    // in a read-only register.
    if (!accountFile.readOnly) return false;
    errorBeep();
    showMessage("Compte ouvert en lecture seule (par un autre programme) : rien ne change ici"_cp);
    return true;
}

void editSelected() {
    if (scheduleCount == 0) return;
    const int k = v.order[v.bar];
    // The box works on a copy, and schedules is touched only through changeSchedule on OK.
    Schedule edited = schedules[k];
    if (editScheduleBox(edited, false, drawViewUnder)) changeSchedule(k, edited);
    refresh();
    // A new date can move the échéance to another place; the bar follows it by its index k, which
    // the change must leave as it was.
    moveBar(placeOf(k));
}

void createFromSelection() {
    // Checked before the box opens, so that nobody fills it in for nothing. The message has its
    // 200 written out and does not follow maxSchedules.
    if (scheduleCount == maxSchedules) {
        errorBeep();
        showMessage("Un compte tient 200 échéances : mettez fin à l'une d'elles d'abord"_cp);
        return;
    }
    Schedule made = scheduleFromSelection();
    if (editScheduleBox(made, true, drawViewUnder) && addSchedule(made)) {
        refresh();
        // Counts on addSchedule putting the new échéance last, then finds its place by date. On a
        // cancel or a failed addition the bar stays where it was.
        moveBar(placeOf(scheduleCount - 1));
        return;
    }
    refresh();
}

void endSelected() {
    if (scheduleCount == 0) return;
    const int k = v.order[v.bar];
    if (confirmScheduleEnd(schedules[k], drawViewUnder)) removeSchedule(k);
    refresh();
    // The bar keeps its place, so the échéance that followed comes under it; if the last of 5 was
    // removed, place 4 becomes 3.
    moveBar(v.bar);
}

bool isDays(const char* text, void*) {
    int days = 0, used = 0;
    // %n gives the characters read, and the text must end there: "12 " passes, but "12x" stops at
    // the x and is refused, as are an empty field and a number outside 0 to maxDaysAhead.
    return std::sscanf(text, " %d %n", &days, &used) == 1 && text[used] == '\0' && days >= 0 &&
           days <= maxDaysAhead;
}

// The view again after a resize while the days are typed; the field's row.
int layOutDaysAgain() {
    drawViewUnder();
    // The days are on the top row, which stays at row 1 whatever the height.
    return 1;
}

void editDaysAhead() {
    char start[8], typed[editorCapacity];
    // The field lies over the number drawTop writes: its label starts at column 26 and takes 17
    // characters, hence column 43. Moving one means moving the other.
    std::snprintf(start, sizeof start, "%d", scheduleDaysAhead);
    setCursor(43, 1);
    if (editField(43, 1, 3, 2, pc::yellow, pc::magenta, start, typed, FieldCharacters::amount,
                  isDays, layOutDaysAgain) == 1)
        setScheduleDaysAhead(std::atoi(typed));
}

} // namespace

void showSchedules() {
    // Comes before refresh because occurrences added here change both the next dates and the
    // balances.
    proposeDueOccurrences();
    v.messageShown = false;
    refresh();
    moveBar(v.bar);
    drawView();
    for (;;) {
        const int key = readKeyOrResize();
        // Any key, a resize included, ends a refusal. The keys are put back at once, since the key
        // may open a box before the next drawView.
        if (v.messageShown) {
            v.messageShown = false;
            drawStatus();
        }
        const bool plain = !modifiers.ctrl && !modifiers.alt;
        switch (key) {
        case keyResize: redrawRegister(); break;
        case keyUp: moveBar(v.bar - 1); break;
        case keyDown: moveBar(v.bar + 1); break;
        case keyPageUp: moveBar(v.bar - listRows()); break;
        case keyPageDown: moveBar(v.bar + listRows()); break;
        case keyHome: moveBar(0); break;
        case keyEnd: moveBar(scheduleCount - 1); break;
        case keyEnter:
            // plain is tested first, so that Enter with Ctrl or Alt is ignored without the beep
            // and message of a refusal.
            if (plain && !refusedReadOnly()) editSelected();
            break;
        case keyInsert:
        case 'N':
        case 'n':
            if (plain && !refusedReadOnly()) createFromSelection();
            break;
        case keyDelete:
            if (modifiers.ctrl && !refusedReadOnly()) endSelected();
            break;
        case 'J':
        case 'j':
            if (plain && !refusedReadOnly()) editDaysAhead();
            break;
        case keyF1: showScheduleHelp(); break;
        // Returns without reaching drawView, which would cover the register just drawn.
        case keyEscape: redrawRegister(); return;
        default: break;
        }
        // Needed even when no case moved the bar: a resize changes listRows, and top must fit it
        // before the list is drawn.
        moveBar(v.bar);
        drawView();
    }
}
