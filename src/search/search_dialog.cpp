/*
 * Runs the search box, where the user sets searchCriteria on a grid of cells and then starts a
 * search. dialogRow and dialogColumn name the selected cell; parallel tables give its place on the
 * screen and where the arrows lead, and cellText turns the criteria into what it shows.
 * runSearchDialog draws the frame first and the live cells over it, then runCriteriaKeys changes
 * criteria and redraws the cells that depend on them. Enter on the button searches and shows the
 * results, which may ask for the dialog again on top of them.
 */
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

// Indexes into the grid tables, counted from 0, not screen positions: gridScreenRow and cellX
// translate them.
int dialogRow;
int dialogColumn;
// The dialog open: which search, and whether over the results (F5 from them) or the register.
static SearchScope dialogScope;
// Taken from foundCount after each search; it tells layOutDialogAgain whether to rebuild the
// results or the register under the box.
static bool dialogOverResults;

// Emptied criteria have criteriaInitialised false, so the next runSearchDialog fills in the
// defaults before drawing. Until then searchMonth is 0, which cellText can't turn into a month's
// name.
void resetSearchDialog() {
    searchCriteria = SearchCriteria{};
    dialogRow = dialogColumn = 0;
    dialogScope = SearchScope::global;
    dialogOverResults = false;
}

// ---- The criterion grid ---------------------------------------------------------------------

// The cells of the grid, by what they hold; a cell's value is its row × 10 + its column, rows
// and columns counted from 0 as dialogRow and dialogColumn count them.
enum class Cell {
    none = -1,
    dateBox = 0,
    rangeRadio,
    // The six date parts must stay consecutive and in day, month, year order: stepDateCell tests
    // them as a range and subtracts to find the part.
    fromDay,
    fromMonth,
    fromYear,
    toDay,
    toMonth,
    toYear,
    toEndBox,
    // The first cell of each grid row states its value and the rest count on from it, so a cell
    // inserted in a row shifts those after it, and the tables below must shift with them.
    monthRadio = 10,
    month,
    monthYear,
    pointedBox = 20,
    pointedRadio,
    notPointedRadio = 30,
    labelBox = 40,
    labelMode,
    labelText,
    ignoreCaseBox,
    amountBox = 50,
    comparison,
    threshold,
    currency,
    absoluteBox,
    searchButton = 60,
};
// labelText is 42, so row 4, column 2. Cell::none has no place in the grid (its column would come
// out as -1) and must be tested for before it is converted back.
static constexpr Cell cellAt(int row, int column) { return static_cast<Cell>(row * 10 + column); }
// Shares its name with the register's rowOf(int). Cell doesn't convert to int by itself, so the
// argument's type picks the right one.
static constexpr int rowOf(Cell c) { return static_cast<int>(c) / 10; }
static constexpr int columnOf(Cell c) { return static_cast<int>(c) % 10; }
static Cell selectedCell() { return cellAt(dialogRow, dialogColumn); }

static constexpr int gridRows = 7;
// The box stays on these rows whatever the screen's height, so a resize redraws it in the same
// place.
static constexpr int gridScreenRow[gridRows] = {9, 10, 12, 13, 15, 18, 20};
// The number of real cells in each row; the slots beyond it in the nine-wide tables are filler.
static constexpr int gridColumnCount[gridRows] = {9, 3, 2, 1, 4, 5, 1};
// clang-format off
static constexpr int cellX[gridRows][9] = {
    {8, 19, 28, 31, 34, 42, 45, 48, 53}, {19, 31, 41}, {8, 13}, {13}, {8, 21, 24, 53},
    {8, 21, 25, 37, 47},                 {32},
};

// Where Up and Down lead from each cell; Cell::none: no move.
using C = Cell;
// Slots left out of the braces are 0, which is Cell::dateBox and not Cell::none. They do no harm
// while dialogColumn stays below gridColumnCount for its row.
static constexpr Cell upMoves[gridRows][9] = {
    {C::none, C::none, C::none, C::none, C::none, C::none, C::none, C::none, C::none},
    {C::rangeRadio, C::fromMonth, C::fromYear},
    {C::dateBox, C::monthRadio},
    {C::pointedRadio},
    {C::pointedBox, C::notPointedRadio, C::notPointedRadio, C::notPointedRadio},
    {C::labelBox, C::labelMode, C::labelText, C::labelText, C::labelText},
    {C::amountBox},
};
// Several cells may share a target, so Up doesn't always undo Down: Down from toYear leads to
// monthYear, and Up from there to fromYear.
static constexpr Cell downMoves[gridRows][9] = {
    {C::pointedBox, C::monthRadio, C::month, C::month, C::monthYear, C::monthYear, C::monthYear,
     C::monthYear, C::monthYear},
    {C::pointedRadio, C::pointedRadio, C::pointedRadio},
    {C::labelBox, C::notPointedRadio},
    {C::labelBox},
    {C::amountBox, C::comparison, C::threshold, C::absoluteBox},
    {C::searchButton, C::searchButton, C::searchButton, C::searchButton, C::searchButton},
    {C::none},
};
// clang-format on

static constexpr int buttonRow = rowOf(Cell::searchButton);
// The largest amount accepted from the keyboard, in either sign; -9999999.99 takes 11 characters,
// as many as the threshold cell pads to.
static constexpr double thresholdLimit = 9999999.99;

// What the button requires before it searches. ignoreCase and absoluteValue don't count by
// themselves, but onSpace turns their criterion on whenever it changes them.
static bool criterionActive() {
    const SearchCriteria& c = searchCriteria;
    return c.dateMode != DateMode::any || c.pointedFilter != PointedFilter::any || c.labelOn ||
           c.amountOn;
}

static const char* checkBox(bool on) { return on ? " [x] " : " [ ] "; }
static const char* radioButton(bool on) { return on ? " (o) " : " ( ) "; }

// The text a cell shows, into out (at least 40 bytes).
static void cellText(int column, int row, char* out) {
    const SearchCriteria& c = searchCriteria;
    // In the order of the Comparison values, which index it: lessOrEqual is 1 and shows " <= ".
    // All are four wide, so that one covers another.
    static constexpr const char* comparisons[comparisonCount] = {" <  ", " <= ", "  = ", " >  ",
                                                                 " >= "};
    const int size = 40;
    switch (cellAt(row, column)) {
    case Cell::dateBox:
        std::snprintf(out, size, "%s", checkBox(c.dateMode != DateMode::any));
        break;
    case Cell::rangeRadio:
        std::snprintf(out, size, "%s", radioButton(c.dateMode == DateMode::range));
        break;
    case Cell::fromDay: std::snprintf(out, size, "%02d", c.fromDay); break;
    case Cell::fromMonth: std::snprintf(out, size, "%02d", c.fromMonth); break;
    case Cell::fromYear: std::snprintf(out, size, "%4d", c.fromYear); break;
    // While the range is open-ended, the to-date is hidden but kept.
    case Cell::toDay:
        if (c.toEnd) std::snprintf(out, size, "--");
        else std::snprintf(out, size, "%02d", c.toDay);
        break;
    case Cell::toMonth:
        if (c.toEnd) std::snprintf(out, size, "--");
        else std::snprintf(out, size, "%02d", c.toMonth);
        break;
    case Cell::toYear:
        if (c.toEnd) std::snprintf(out, size, "----");
        else std::snprintf(out, size, "%4d", c.toYear);
        break;
    case Cell::toEndBox: std::snprintf(out, size, "%s", checkBox(c.toEnd)); break;
    case Cell::monthRadio:
        std::snprintf(out, size, "%s", radioButton(c.dateMode == DateMode::month));
        break;
    // Padded to nine cells so that a short name wipes a longer one. searchMonth must be within 1
    // to 12.
    case Cell::month: std::snprintf(out, size, "%9s", MonthNames[c.searchMonth - 1]); break;
    case Cell::monthYear: std::snprintf(out, size, "%4d", c.searchYear); break;
    case Cell::pointedBox:
        std::snprintf(out, size, "%s", checkBox(c.pointedFilter != PointedFilter::any));
        break;
    case Cell::pointedRadio:
        std::snprintf(out, size, "%s", radioButton(c.pointedFilter == PointedFilter::pointed));
        break;
    case Cell::notPointedRadio:
        std::snprintf(out, size, "%s", radioButton(c.pointedFilter == PointedFilter::notPointed));
        break;
    case Cell::labelBox: std::snprintf(out, size, "%s", checkBox(c.labelOn)); break;
    case Cell::labelMode:
        std::snprintf(out, size, "%s", c.labelMode == LabelMode::contains ? " ≈ "_cp : " = ");
        break;
    case Cell::labelText: {
        // Filled up to 26 cells, so that a shorter label leaves nothing of the former one: five
        // letters are followed by 21 underscores. labelText holds 26 characters at most, which
        // keeps n within the cell.
        int n = std::snprintf(out, size, "%s", c.labelText);
        while (n < 26)
            out[n++] = '_';
        out[n] = '\0';
        break;
    }
    case Cell::ignoreCaseBox: std::snprintf(out, size, "%s", checkBox(c.ignoreCase)); break;
    case Cell::amountBox: std::snprintf(out, size, "%s", checkBox(c.amountOn)); break;
    case Cell::comparison:
        std::snprintf(out, size, "%s",
                      comparisons[static_cast<int>(c.amountComparison) % comparisonCount]);
        break;
    case Cell::threshold: {
        // As the register shows money (no "-0.00"), then underscores up to 11 characters.
        moneyCell(c.threshold, 20, true, out);
        // Finds the end of the amount by dropping trailing spaces from position 20 back. An amount
        // of 7 characters then gets four underscores.
        int n = 20;
        while (n > 0 && out[n - 1] == ' ')
            --n;
        while (n < 11)
            out[n++] = '_';
        out[n] = '\0';
        break;
    }
    case Cell::currency:
        // Both names take eight cells, so that each wipes the other.
        std::snprintf(out, size, "%s", c.thresholdCurrency == 0 ? " Francs " : " Euros  ");
        break;
    case Cell::absoluteBox: std::snprintf(out, size, "%s", checkBox(c.absoluteValue)); break;
    default: std::snprintf(out, size, "%s", "  Rechercher  "); break;
    }
}

// Whether a cell is selected is read from dialogRow and dialogColumn at the time of drawing, so
// these must be up to date before the call.
void drawCriterionCell(int column, int row) {
    bool selected = row == dialogRow && column == dialogColumn;
    int fg, bg;
    if (row == buttonRow) {
        fg = selected ? pc::white : pc::black;
        bg = selected ? pc::red : pc::cyan;
    } else {
        const Cell cell = cellAt(row, column);
        // The four boxes that switch a whole criterion on or off stand out in green; the other
        // cells are yellow.
        bool box = cell == Cell::dateBox || cell == Cell::pointedBox || cell == Cell::labelBox ||
                   cell == Cell::amountBox;
        fg = box ? pc::lightGreen : pc::yellow;
        bg = selected ? pc::red : pc::blue;
    }
    char text[40];
    cellText(column, row, text);
    writeColored(cellX[row][column], gridScreenRow[row], fg, bg, "%s", text);
    // Under the button, the reason why Enter would do nothing.
    if (row == buttonRow && !criterionActive()) {
        // The blanks are as wide as the message, 29 cells. No criterion can be turned on while the
        // button is selected, so the redraw on leaving it is enough to wipe the message.
        if (selected)
            writeColored(25, 22, pc::lightGrey, pc::blue, "%s", "! Aucun critère sélectionné !"_cp);
        else writeColored(25, 22, pc::lightGrey, pc::blue, "%29s", "");
    }
}

static void drawGridRow(int row) {
    for (int column = 0; column < gridColumnCount[row]; ++column)
        drawCriterionCell(column, row);
}

// Leaves out the button's row, which drawDialogFrame has already drawn as not selected.
void drawAllCriterionCells() {
    for (int row = 0; row < buttonRow; ++row)
        drawGridRow(row);
}

// Rows 0 and 1 together: the date criterion box and both radio buttons follow dateMode.
static void drawDateCells() {
    drawGridRow(0);
    drawGridRow(1);
}

// The box and both radio buttons show the same pointedFilter, so a change to one redraws both
// rows.
static void drawPointedCells() {
    drawGridRow(2);
    drawGridRow(3);
}

static void moveDialogCursor(int row, int column) {
    int oldRow = dialogRow, oldColumn = dialogColumn;
    // The new position is stored before either cell is drawn: the old one then comes out plain and
    // the new one red. Drawn earlier, the old cell would stay red.
    dialogRow = row;
    dialogColumn = column;
    drawCriterionCell(oldColumn, oldRow);
    drawCriterionCell(dialogColumn, dialogRow);
}

static void moveToCell(Cell c) { moveDialogCursor(rowOf(c), columnOf(c)); }

static void moveAlong(const Cell (&moves)[gridRows][9]) {
    Cell target = moves[dialogRow][dialogColumn];
    // Cell::none has to stop here, since it would give column -1.
    if (target != Cell::none) moveToCell(target);
}

// ---- Date stepping --------------------------------------------------------------------------

static void lowerDayToMonth(int& day, int month, int year) {
    // Keeps the date valid after its month or year changed: 31 May stepped back a month becomes 30
    // April.
    int length = monthLength(month, year);
    if (day > length) day = length;
}

// Steps one part of a date (0 day, 1 month, 2 year) by one, forwards when up; a step past
// the years firstYear..lastYear moves nothing.
static void stepDate(int& day, int& month, int& year, int part, bool up) {
    switch (part) {
    // A day carries into the month and the year: 31 December 1998 goes up to 1 January 1999. On
    // the last day of lastYear no branch applies and the date stays.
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
    // The month carries into the year, December 1998 going up to January 1999, and the day is then
    // lowered if the new month is too short.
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
        // Here it can matter only for 29 February.
        lowerDayToMonth(day, month, year);
        break;
    }
}

// One number for a whole date, so that the two ends of the range compare with a single test.
static int fromDayNumber() {
    const SearchCriteria& c = searchCriteria;
    return dateDayNumber(c.fromDay, c.fromMonth, c.fromYear);
}
static int toDayNumber() {
    const SearchCriteria& c = searchCriteria;
    return dateDayNumber(c.toDay, c.toMonth, c.toYear);
}

// Shrinks the range to the one day of its from-date; used where the to-date would come before it.
static void toDateFromDate() {
    SearchCriteria& c = searchCriteria;
    c.toDay = c.fromDay, c.toMonth = c.fromMonth, c.toYear = c.fromYear;
}

// "+" or "-" on one of the date cells: the range's two dates, the month and its year.
static void stepDateCell(bool up) {
    // Call it only when onDateCell is true: the last branch takes whatever cell remains to be
    // monthYear.
    SearchCriteria& c = searchCriteria;
    const Cell cell = selectedCell();
    if (cell >= Cell::fromDay && cell <= Cell::toYear) {
        if (cell <= Cell::fromYear) {
            // The cell's distance from fromDay is the part to step: fromMonth is 3, fromDay 2, so
            // part 1, the month.
            stepDate(c.fromDay, c.fromMonth, c.fromYear,
                     static_cast<int>(cell) - static_cast<int>(Cell::fromDay), up);
            // The date being stepped wins and pulls the other along, so from never passes to: with
            // both at 10 May, + on the from-day makes both 11 May. It applies to a hidden to-date
            // as well.
            if (toDayNumber() < fromDayNumber()) toDateFromDate();
        } else {
            // The to-date isn't shown while the range is open-ended, so the key does nothing and
            // dateMode stays as it is.
            if (c.toEnd) return;
            stepDate(c.toDay, c.toMonth, c.toYear,
                     static_cast<int>(cell) - static_cast<int>(Cell::toDay), up);
            if (toDayNumber() < fromDayNumber())
                c.fromDay = c.toDay, c.fromMonth = c.toMonth, c.fromYear = c.toYear;
        }
        // Stepping a date also selects the range, as the month cells below select the month.
        c.dateMode = DateMode::range;
    } else if (cell == Cell::month) {
        // The month carries into its year. At either end of the allowed years it returns before
        // dateMode is touched or anything redrawn.
        if (up) {
            if (c.searchMonth < 12) ++c.searchMonth;
            else if (c.searchYear < lastYear) c.searchMonth = 1, ++c.searchYear;
            else return;
        } else {
            if (c.searchMonth > 1) --c.searchMonth;
            else if (c.searchYear > firstYear) c.searchMonth = 12, --c.searchYear;
            else return;
        }
        c.dateMode = DateMode::month;
    } else {
        if (up && c.searchYear < lastYear) ++c.searchYear;
        else if (!up && c.searchYear > firstYear) --c.searchYear;
        else return;
        c.dateMode = DateMode::month;
    }
    drawDateCells();
}

static bool onDateCell() {
    const Cell cell = selectedCell();
    return (cell >= Cell::fromDay && cell <= Cell::toYear) || cell == Cell::month ||
           cell == Cell::monthYear;
}

// ---- Label and amount editors ---------------------------------------------------------------

static void layOutDialogAgain();
// The editors' fields after a resize: the dialog laid out again, the field on its row.
static int labelFieldRow() {
    // Passed to the editor, which gets back the row of its field: 15 here, gridScreenRow's entry
    // for the label row.
    layOutDialogAgain();
    return 15;
}
static int amountFieldRow() {
    layOutDialogAgain();
    return 18;
}

// Edits labelText in place, as both the starting text and the result. True only when editField
// returns 1; the callers turn the label criterion on only then.
bool editCriterionLabel() {
    setCursor(24, 15);
    char* text = searchCriteria.labelText;
    bool confirmed = editField(24, 15, 27, 26, pc::yellow, pc::magenta, text, text,
                               FieldCharacters::label, nullptr, labelFieldRow) == 1;
    // The editor's field is one cell wider than the criterion's: 26 cells from column 24 end at
    // 49, so column 50 has to be put back to the box's blue separately.
    writeColored(50, 15, pc::white, pc::blue, " ");
    drawCriterionCell(columnOf(Cell::labelText), rowOf(Cell::labelText));
    return confirmed;
}

// Returns true when the threshold may be used: an amount left unchanged counts as confirmed, while
// Escape or a typed amount beyond thresholdLimit returns false and keeps the old threshold.
bool editCriterionAmount() {
    SearchCriteria& c = searchCriteria;
    setCursor(25, 18);
    double value = 0.0;
    bool stored = false;
    switch (editAmountField(25, 18, 12, pc::yellow, pc::magenta, c.threshold,
                            c.thresholdCurrency == 1, value, amountFieldRow)) {
    case AmountEdit::escaped: break;
    case AmountEdit::unchanged: stored = true; break;
    case AmountEdit::typed:
        if (value >= -thresholdLimit && value <= thresholdLimit) {
            c.threshold = value;
            stored = true;
        }
        break;
    }
    // The field's 12 cells from column 25 reach column 36, one past the 11 that the criterion's
    // cell redraws.
    writeColored(36, 18, pc::white, pc::blue, " ");
    drawCriterionCell(columnOf(Cell::threshold), rowOf(Cell::threshold));
    return stored;
}

// ---- The dialog -----------------------------------------------------------------------------

static void drawDialogFrame(SearchScope scope) {
    // This color call also sets the colors for the writeAt calls after it, up to the next
    // writeColored.
    writeColored(6, 4, pc::white, pc::blue, "%68s", "");
    if (scope == SearchScope::global)
        writeAt(6, 5, "%s",
                "  ═════════════════════  RECHERCHE GLOBALE  ══════════════════════  "_cp);
    else
        writeAt(6, 5, "%s",
                "  ══════════════════════  RECHERCHE LOCALE  ══════════════════════  "_cp);
    writeAt(6, 6, "%68s", "");
    writeColored(6, 7, pc::lightGreen, pc::blue, "%s",
                 "  Critères de sélection des opérations:                             "_cp);
    writeColored(6, 8, pc::white, pc::blue, "%68s", "");
    // Marks, dates and values in these lines are placeholders that the cells cover, so
    // drawAllCriterionCells has to follow. The labels and the slashes between date parts come from
    // here alone.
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
    writeColored(32, 20, pc::black, pc::cyan, "%s", "  Rechercher  ");
    // Half blocks to the right of the button and below it, shifted by one column, make its shadow.
    writeColored(46, 20, pc::black, pc::blue, "%s", "▄"_cp);
    writeAt(33, 21, "%s", "▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp);
    // The box's shadow.
    drawBoxShadow(pc::blue, 74, 5, 22, 8, 23, 68);
}

// After a resize: what lies under the dialog at the new height (the register, its bar plain, or
// the results), then the dialog as it stands.
static void layOutDialogAgain() {
    // Redraws from the bottom layer up, because each layer overwrites the cells of the one below
    // it.
    if (dialogOverResults) {
        layOutResultsAgain();
    } else {
        redrawUnchangedRegister();
        drawSelectionAsPlain();
    }
    drawDialogFrame(dialogScope);
    drawAllCriterionCells();
    // The frame has just drawn the button as not selected, and drawAllCriterionCells skips its
    // row. Selected, it needs its red back, and the message under it if no criterion is on.
    if (dialogRow == buttonRow) drawGridRow(buttonRow);
}

// How the key loop ended: escaped and searchOver both close the dialog, showAgain opens it once
// more over the results.
enum class DialogEnd { escaped, searchOver, showAgain };

// Space on the cell under the dialog cursor.
static void onSpace() {
    SearchCriteria& c = searchCriteria;
    switch (selectedCell()) {
    case Cell::dateBox:
        // Switching the dates back on selects the range, even if the month was chosen before; the
        // dates themselves are kept.
        c.dateMode = c.dateMode == DateMode::any ? DateMode::range : DateMode::any;
        break;
    case Cell::rangeRadio: c.dateMode = DateMode::range; break;
    case Cell::toEndBox:
        c.toEnd = !c.toEnd;
        c.dateMode = DateMode::range;
        // The to-date becomes visible again, so the range is put in order before it is drawn.
        if (!c.toEnd && toDayNumber() < fromDayNumber()) toDateFromDate();
        break;
    case Cell::monthRadio: c.dateMode = DateMode::month; break;
    case Cell::pointedBox:
        c.pointedFilter =
            c.pointedFilter == PointedFilter::any ? PointedFilter::pointed : PointedFilter::any;
        break;
    case Cell::pointedRadio: c.pointedFilter = PointedFilter::pointed; break;
    case Cell::notPointedRadio: c.pointedFilter = PointedFilter::notPointed; break;
    case Cell::labelBox: c.labelOn = !c.labelOn; break;
    case Cell::labelMode:
        c.labelMode = c.labelMode == LabelMode::contains ? LabelMode::exact : LabelMode::contains;
        // Changing a detail of a criterion turns that criterion on, here and in the label and
        // amount cases below, so the user needn't tick its box as well.
        c.labelOn = true;
        break;
    case Cell::labelText:
        if (editCriterionLabel()) c.labelOn = true;
        break;
    case Cell::ignoreCaseBox: c.ignoreCase = !c.ignoreCase, c.labelOn = true; break;
    case Cell::amountBox: c.amountOn = !c.amountOn; break;
    case Cell::comparison:
        // Goes round the five comparisons: greaterOrEqual is 4, and (4 + 1) % 5 gives 0, less.
        c.amountComparison =
            static_cast<Comparison>((static_cast<int>(c.amountComparison) + 1) % comparisonCount);
        c.amountOn = true;
        break;
    case Cell::threshold:
        if (editCriterionAmount()) c.amountOn = true;
        break;
    case Cell::currency:
        c.thresholdCurrency = c.thresholdCurrency ? 0 : 1;
        // The currency has already changed here, so the test is on the new one: going to euros
        // divides by euroRate, going to francs multiplies. The threshold stays the same sum of
        // money and isn't rounded.
        c.threshold = c.thresholdCurrency == 1 ? c.threshold / euroRate : c.threshold * euroRate;
        c.amountOn = true;
        break;
    case Cell::absoluteBox:
        c.absoluteValue = !c.absoluteValue;
        // Drops the sign as the option is turned on; turning it off doesn't bring the sign back.
        if (c.absoluteValue) c.threshold = std::fabs(c.threshold);
        c.amountOn = true;
        break;
    default: return; // the button and the date cells: only Enter, + and - act there
    }
    // Redraws every cell that may depend on the change: both date rows, both pointing rows, or
    // just the row of the label or the amount.
    if (dialogRow <= rowOf(Cell::monthRadio)) drawDateCells();
    else if (dialogRow <= rowOf(Cell::notPointedRadio)) drawPointedCells();
    else drawGridRow(dialogRow);
}

// Reads and carries out keys until Escape or a search.
static DialogEnd runCriteriaKeys(SearchScope scope) {
    SearchCriteria& c = searchCriteria;
    for (;;) {
        // Set again before each key, since drawing and the field editors move the cursor.
        setCursor(cellX[dialogRow][dialogColumn], gridScreenRow[dialogRow]);
        int key = readKeyOrResize();
        switch (key) {
        case keyResize: layOutDialogAgain(); break;
        case keyEscape: return DialogEnd::escaped;
        case 18: // Ctrl+R
            resetSearchCriteria();
            // The selection stays where it was; only the criteria go back to their defaults.
            drawAllCriterionCells();
            break;
        case keyLeft:
            // These two radio buttons are column 0 of their grid rows but stand to the right of a
            // box one row up, so Left goes to that box.
            if (selectedCell() == Cell::notPointedRadio) moveToCell(Cell::pointedBox);
            else if (selectedCell() == Cell::monthRadio) moveToCell(Cell::dateBox);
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
            // Enter opens the two text fields, as Space does, and starts the search on the button;
            // on the other cells it does nothing.
            if (selectedCell() == Cell::labelText) {
                if (editCriterionLabel()) c.labelOn = true;
                // Shows the criterion's box ticked if the edit has just turned it on.
                drawGridRow(dialogRow);
            } else if (selectedCell() == Cell::threshold) {
                if (editCriterionAmount()) c.amountOn = true;
                drawGridRow(dialogRow);
            } else if (selectedCell() == Cell::searchButton && criterionActive()) {
                // The search must fill the results before they are shown. A true return asks for
                // the dialog again, over those results.
                searchOperations(scope);
                return showSearchResults() ? DialogEnd::showAgain : DialogEnd::searchOver;
            }
            break;
        case '+':
        case '-':
            // Tested first, because stepDateCell would take another cell for the month's year.
            if (onDateCell()) stepDateCell(key == '+');
            break;
        default: break;
        }
    }
}

void runSearchDialog(SearchScope scope) {
    DialogEnd end;
    dialogScope = scope;
    dialogOverResults = false;
    do {
        // Over the register its selection bar goes plain; over the results (F5 from them)
        // nothing of the register is drawn.
        if (!dialogOverResults) drawSelectionAsPlain();
        drawDialogFrame(scope);
        // Each opening, also over the results, starts on the date box, while the criteria keep
        // their last values.
        dialogRow = dialogColumn = 0;
        // Defaults are filled in at the first opening only, and before the cells are drawn, as
        // these need a valid month.
        if (!searchCriteria.criteriaInitialised) {
            searchCriteria.criteriaInitialised = true;
            resetSearchCriteria();
        }
        drawAllCriterionCells();
        end = runCriteriaKeys(scope);
        // Must be set before the next pass, which decides from it whether to draw the register's
        // selection bar plain.
        dialogOverResults = foundCount != 0; // the no-match box gave the register back
    } while (end == DialogEnd::showAgain);

    // Reached from every way out, Escape over the results included, so the register replaces
    // whatever was on the screen.
    redrawUnchangedRegister(); // the search changed no balance
}
