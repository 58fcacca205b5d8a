#include "search/search_dialog.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"
#include "search/search_results.h"

#include <cmath>
#include <cstdio>

int dialogRow;
int dialogColumn;

void resetSearchDialog() {
    searchCriteria = SearchCriteria{};
    dialogRow = dialogColumn = 0;
}

// ---- The criterion grid ---------------------------------------------------------------------

static constexpr int gridRows = 7;
static constexpr int gridScreenRow[gridRows] = {9, 10, 12, 13, 15, 18, 20};
static constexpr int gridColumnCount[gridRows] = {9, 3, 2, 1, 4, 5, 1};
// clang-format off
static constexpr int cellX[gridRows][9] = {
    {8, 19, 28, 31, 34, 42, 45, 48, 53}, {19, 31, 41}, {8, 13}, {13}, {8, 21, 24, 53},
    {8, 21, 25, 37, 47},                 {32},
};

// Where Up and Down lead from each cell, as (row + 1) × 10 + (column + 1); 0: no move.
static constexpr int upMoves[gridRows][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {12, 14, 15}, {11, 21}, {32}, {31, 41, 41, 41},
    {51, 52, 53, 53, 53},        {61},
};
static constexpr int downMoves[gridRows][9] = {
    {31, 21, 22, 22, 23, 23, 23, 23, 23}, {32, 32, 32}, {51, 41}, {51}, {61, 62, 63, 65},
    {71, 71, 71, 71, 71},                 {0},
};
// clang-format on

static constexpr int buttonRow = 6;
static constexpr double thresholdLimit = 9999999.99;

static bool criterionActive() {
    const SearchCriteria& c = searchCriteria;
    return c.dateMode != 0 || c.pointedFilter != -1 || c.labelOn || c.amountOn;
}

static const char* checkBox(bool on) { return on ? " [x] " : " [ ] "; }
static const char* radioButton(bool on) { return on ? " (o) " : " ( ) "; }

// The text a cell shows, into out (at least 40 bytes).
static void cellText(int column, int row, char* out) {
    const SearchCriteria& c = searchCriteria;
    static constexpr const char* comparisons[5] = {" <  ", " <= ", "  = ", " >  ", " >= "};
    const int size = 40;
    switch (row * 10 + column) {
    case 0: std::snprintf(out, size, "%s", checkBox(c.dateMode != 0)); break;
    case 1: std::snprintf(out, size, "%s", radioButton(c.dateMode == 1)); break;
    case 2: std::snprintf(out, size, "%02d", c.fromDay); break;
    case 3: std::snprintf(out, size, "%02d", c.fromMonth); break;
    case 4: std::snprintf(out, size, "%4d", c.fromYear); break;
    // While the range is open-ended, the to-date is hidden but kept.
    case 5:
        if (c.toEnd) std::snprintf(out, size, "--");
        else std::snprintf(out, size, "%02d", c.toDay);
        break;
    case 6:
        if (c.toEnd) std::snprintf(out, size, "--");
        else std::snprintf(out, size, "%02d", c.toMonth);
        break;
    case 7:
        if (c.toEnd) std::snprintf(out, size, "----");
        else std::snprintf(out, size, "%4d", c.toYear);
        break;
    case 8: std::snprintf(out, size, "%s", checkBox(c.toEnd)); break;
    case 10: std::snprintf(out, size, "%s", radioButton(c.dateMode == 2)); break;
    case 11: std::snprintf(out, size, "%9s", MonthNames[c.searchMonth - 1]); break;
    case 12: std::snprintf(out, size, "%4d", c.searchYear); break;
    case 20: std::snprintf(out, size, "%s", checkBox(c.pointedFilter != -1)); break;
    case 21: std::snprintf(out, size, "%s", radioButton(c.pointedFilter == 1)); break;
    case 30: std::snprintf(out, size, "%s", radioButton(c.pointedFilter == 0)); break;
    case 40: std::snprintf(out, size, "%s", checkBox(c.labelOn)); break;
    case 41: std::snprintf(out, size, "%s", c.labelMode == 1 ? " ≈ "_cp : " = "); break;
    case 42: {
        int n = std::snprintf(out, size, "%s", c.labelText);
        while (n < 26)
            out[n++] = '_';
        out[n] = '\0';
        break;
    }
    case 43: std::snprintf(out, size, "%s", checkBox(c.ignoreCase)); break;
    case 50: std::snprintf(out, size, "%s", checkBox(c.amountOn)); break;
    case 51: std::snprintf(out, size, "%s", comparisons[c.amountComparison % 5]); break;
    case 52: {
        // As the register shows money (no "-0.00"), then underscores up to 11 characters.
        moneyCell(c.threshold, 20, true, out);
        int n = 20;
        while (n > 0 && out[n - 1] == ' ')
            --n;
        while (n < 11)
            out[n++] = '_';
        out[n] = '\0';
        break;
    }
    case 53:
        std::snprintf(out, size, "%s", c.thresholdCurrency == 0 ? " Francs " : " Euros  ");
        break;
    case 54: std::snprintf(out, size, "%s", checkBox(c.absoluteValue)); break;
    default: std::snprintf(out, size, "%s", "  Rechercher  "); break;
    }
}

void drawCriterionCell(int column, int row) {
    bool selected = row == dialogRow && column == dialogColumn;
    int fg, bg;
    if (row == buttonRow) {
        fg = selected ? 15 : 0;
        bg = selected ? 4 : 3;
    } else {
        bool box = column == 0 && (row == 0 || row == 2 || row == 4 || row == 5);
        fg = box ? 10 : 14;
        bg = selected ? 4 : 1;
    }
    char text[40];
    cellText(column, row, text);
    writeColored(cellX[row][column], gridScreenRow[row], fg, bg, "%s", text);
    // Under the button, the reason why Enter would do nothing.
    if (row == buttonRow && !criterionActive()) {
        if (selected) writeColored(25, 22, 7, 1, "%s", "! Aucun critère sélectionné !"_cp);
        else writeColored(25, 22, 7, 1, "%29s", "");
    }
}

static void drawGridRow(int row) {
    for (int column = 0; column < gridColumnCount[row]; ++column)
        drawCriterionCell(column, row);
}

void drawAllCriterionCells() {
    for (int row = 0; row < buttonRow; ++row)
        drawGridRow(row);
}

// Rows 0 and 1 together: the date criterion box and both radio buttons follow dateMode.
static void drawDateCells() {
    drawGridRow(0);
    drawGridRow(1);
}

static void drawPointedCells() {
    drawGridRow(2);
    drawGridRow(3);
}

static void moveDialogCursor(int row, int column) {
    int oldRow = dialogRow, oldColumn = dialogColumn;
    dialogRow = row;
    dialogColumn = column;
    drawCriterionCell(oldColumn, oldRow);
    drawCriterionCell(dialogColumn, dialogRow);
}

static void moveAlong(const int (&moves)[gridRows][9]) {
    int target = moves[dialogRow][dialogColumn];
    if (target != 0) moveDialogCursor(target / 10 - 1, target % 10 - 1);
}

// ---- Date stepping --------------------------------------------------------------------------

static void lowerDayToMonth(int& day, int month, int year) {
    int length = monthLength(month, year);
    if (day > length) day = length;
}

// Steps one part of a date (0 day, 1 month, 2 year) by one, forwards when up; a step past
// the years firstYear..lastYear moves nothing.
static void stepDate(int& day, int& month, int& year, int part, bool up) {
    switch (part) {
    case 0:
        if (up) {
            if (day < monthLength(month, year)) ++day;
            else if (month < 12) day = 1, ++month;
            else if (year < lastYear) day = 1, month = 1, ++year;
        } else {
            if (day > 1) --day;
            else if (month > 1) --month, day = monthLength(month, year);
            else if (year > firstYear) day = 31, month = 12, --year;
        }
        break;
    case 1:
        if (up) {
            if (month < 12) ++month;
            else if (year < lastYear) month = 1, ++year;
        } else {
            if (month > 1) --month;
            else if (year > firstYear) month = 12, --year;
        }
        lowerDayToMonth(day, month, year);
        break;
    default:
        if (up && year < lastYear) ++year;
        if (!up && year > firstYear) --year;
        lowerDayToMonth(day, month, year);
        break;
    }
}

static int fromDayNumber() {
    const SearchCriteria& c = searchCriteria;
    return dateDayNumber(c.fromDay, c.fromMonth, c.fromYear);
}
static int toDayNumber() {
    const SearchCriteria& c = searchCriteria;
    return dateDayNumber(c.toDay, c.toMonth, c.toYear);
}

static void toDateFromDate() {
    SearchCriteria& c = searchCriteria;
    c.toDay = c.fromDay, c.toMonth = c.fromMonth, c.toYear = c.fromYear;
}

// "+" or "-" on one of the date cells of row 0 (columns 2..7) or row 1 (columns 1, 2).
static void stepDateCell(bool up) {
    SearchCriteria& c = searchCriteria;
    if (dialogRow == 0) {
        if (dialogColumn <= 4) {
            stepDate(c.fromDay, c.fromMonth, c.fromYear, dialogColumn - 2, up);
            if (toDayNumber() < fromDayNumber()) toDateFromDate();
        } else {
            if (c.toEnd) return;
            stepDate(c.toDay, c.toMonth, c.toYear, dialogColumn - 5, up);
            if (toDayNumber() < fromDayNumber())
                c.fromDay = c.toDay, c.fromMonth = c.toMonth, c.fromYear = c.toYear;
        }
        c.dateMode = 1;
    } else if (dialogColumn == 1) {
        if (up) {
            if (c.searchMonth < 12) ++c.searchMonth;
            else if (c.searchYear < lastYear) c.searchMonth = 1, ++c.searchYear;
            else return;
        } else {
            if (c.searchMonth > 1) --c.searchMonth;
            else if (c.searchYear > firstYear) c.searchMonth = 12, --c.searchYear;
            else return;
        }
        c.dateMode = 2;
    } else {
        if (up && c.searchYear < lastYear) ++c.searchYear;
        else if (!up && c.searchYear > firstYear) --c.searchYear;
        else return;
        c.dateMode = 2;
    }
    drawDateCells();
}

static bool onDateCell() {
    return (dialogRow == 0 && dialogColumn >= 2 && dialogColumn <= 7) ||
           (dialogRow == 1 && dialogColumn >= 1);
}

// ---- Label and amount editors ---------------------------------------------------------------

bool editCriterionLabel() {
    setCursor(24, 15);
    char* text = searchCriteria.labelText;
    bool confirmed = editField(24, 15, 27, 26, 14, 5, text, text, FieldCharacters::label) == 1;
    writeColored(50, 15, 15, 1, " ");
    drawCriterionCell(2, 4);
    return confirmed;
}

bool editCriterionAmount() {
    SearchCriteria& c = searchCriteria;
    setCursor(25, 18);
    double value = 0.0;
    bool stored = false;
    switch (editAmountField(25, 18, 12, 14, 5, c.threshold, c.thresholdCurrency == 1, value)) {
    case AmountEdit::escaped: break;
    case AmountEdit::unchanged: stored = true; break;
    case AmountEdit::typed:
        if (value >= -thresholdLimit && value <= thresholdLimit) {
            c.threshold = value;
            stored = true;
        }
        break;
    }
    writeColored(36, 18, 15, 1, " ");
    drawCriterionCell(2, 5);
    return stored;
}

// ---- The dialog -----------------------------------------------------------------------------

static void drawDialogFrame(SearchScope scope) {
    writeColored(6, 4, 15, 1, "%68s", "");
    if (scope == SearchScope::global)
        writeAt(6, 5, "%s",
                "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  "_cp);
    else
        writeAt(6, 5, "%s",
                "  ══════════════════════  RECHERCHE LOCALE  ══════════════════════  "_cp);
    writeAt(6, 6, "%68s", "");
    writeColored(6, 7, 10, 1, "%s",
                 "  Critères de sélection des opérations:                             "_cp);
    writeColored(6, 8, 15, 1, "%68s", "");
    writeAt(6, 9, "%s", "   [ ]  Date  ( )  du   /  /     au   /  /      [ ] Jusqu'a la fin  ");
    writeAt(6, 10, "%s", "              ( )  mois: Septembre 1998                             ");
    writeAt(6, 11, "%68s", "");
    writeAt(6, 12, "%s", "   [ ]  ( )  Opération pointée                                      "_cp);
    writeAt(6, 13, "%s", "        ( )  Opération non pointée                                  "_cp);
    writeAt(6, 14, "%68s", "");
    writeAt(6, 15, "%s", "   [ ]  Libellé ≈ __________________________    [ ] Ignorer diff.   "_cp);
    writeAt(6, 16, "%s", "                                                    maj/min         ");
    writeAt(6, 17, "%68s", "");
    writeAt(6, 18, "%s", "   [ ]  Montant >= ___________  Francs    [ ] En valeur absolue     ");
    for (int row = 19; row <= 22; ++row)
        writeAt(6, row, "%68s", "");
    // The button and its shadow.
    writeColored(32, 20, 0, 3, "%s", "  Rechercher  ");
    writeColored(46, 20, 0, 1, "%s", "▄"_cp);
    writeAt(33, 21, "%s", "▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp);
    // The box's shadow.
    drawBoxShadow(1, 74, 5, 22, 8, 23, 68);
}

enum class DialogEnd { escaped, searchOver, showAgain };

// Space on the cell under the dialog cursor.
static void onSpace() {
    SearchCriteria& c = searchCriteria;
    switch (dialogRow * 10 + dialogColumn) {
    case 0: c.dateMode = c.dateMode == 0 ? 1 : 0; break;
    case 1: c.dateMode = 1; break;
    case 8:
        c.toEnd = !c.toEnd;
        c.dateMode = 1;
        if (!c.toEnd && toDayNumber() < fromDayNumber()) toDateFromDate();
        break;
    case 10: c.dateMode = 2; break;
    case 20: c.pointedFilter = c.pointedFilter == -1 ? 1 : -1; break;
    case 21: c.pointedFilter = 1; break;
    case 30: c.pointedFilter = 0; break;
    case 40: c.labelOn = !c.labelOn; break;
    case 41: c.labelMode = c.labelMode ? 0 : 1, c.labelOn = true; break;
    case 42:
        if (editCriterionLabel()) c.labelOn = true;
        break;
    case 43: c.ignoreCase = !c.ignoreCase, c.labelOn = true; break;
    case 50: c.amountOn = !c.amountOn; break;
    case 51: c.amountComparison = (c.amountComparison + 1) % 5, c.amountOn = true; break;
    case 52:
        if (editCriterionAmount()) c.amountOn = true;
        break;
    case 53:
        c.thresholdCurrency = c.thresholdCurrency ? 0 : 1;
        c.threshold = c.thresholdCurrency == 1 ? c.threshold / euroRate : c.threshold * euroRate;
        c.amountOn = true;
        break;
    case 54:
        c.absoluteValue = !c.absoluteValue;
        if (c.absoluteValue) c.threshold = std::fabs(c.threshold);
        c.amountOn = true;
        break;
    default: return; // the button: only Enter searches
    }
    if (dialogRow <= 1) drawDateCells();
    else if (dialogRow <= 3) drawPointedCells();
    else drawGridRow(dialogRow);
}

// Reads and carries out keys until Escape or a search.
static DialogEnd runCriteriaKeys(SearchScope scope) {
    SearchCriteria& c = searchCriteria;
    for (;;) {
        setCursor(cellX[dialogRow][dialogColumn], gridScreenRow[dialogRow]);
        int key = readKey();
        switch (key) {
        case keyEscape: return DialogEnd::escaped;
        case 18: // Ctrl+R
            resetSearchCriteria();
            drawAllCriterionCells();
            break;
        case keyLeft:
            if (dialogRow == 3) moveDialogCursor(2, 0);
            else if (dialogRow == 1 && dialogColumn == 0) moveDialogCursor(0, 0);
            else if (dialogColumn > 0) moveDialogCursor(dialogRow, dialogColumn - 1);
            break;
        case keyRight:
            if (dialogColumn + 1 < gridColumnCount[dialogRow])
                moveDialogCursor(dialogRow, dialogColumn + 1);
            break;
        case keyUp: moveAlong(upMoves); break;
        case keyDown: moveAlong(downMoves); break;
        case keySpace: onSpace(); break;
        case keyEnter:
            if (dialogRow == 4 && dialogColumn == 2) {
                if (editCriterionLabel()) c.labelOn = true;
                drawGridRow(4);
            } else if (dialogRow == 5 && dialogColumn == 2) {
                if (editCriterionAmount()) c.amountOn = true;
                drawGridRow(5);
            } else if (dialogRow == buttonRow && criterionActive()) {
                searchOperations(scope);
                return showSearchResults() ? DialogEnd::showAgain : DialogEnd::searchOver;
            }
            break;
        case '+':
        case '-':
            if (onDateCell()) stepDateCell(key == '+');
            break;
        default: break;
        }
    }
}

void runSearchDialog(SearchScope scope) {
    DialogEnd end;
    bool overRegister = true;
    do {
        // Over the register its selection bar goes plain; over the results (F5 from them)
        // nothing of the register is drawn.
        if (overRegister) drawSelectionAsPlain();
        drawDialogFrame(scope);
        dialogRow = dialogColumn = 0;
        if (!searchCriteria.criteriaInitialised) {
            searchCriteria.criteriaInitialised = true;
            resetSearchCriteria();
        }
        drawAllCriterionCells();
        end = runCriteriaKeys(scope);
        overRegister = foundCount == 0; // the no-match box gave the register back
    } while (end == DialogEnd::showAgain);

    redrawRegister(); // with its own running balances
}
