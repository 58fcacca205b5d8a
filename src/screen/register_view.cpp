/*
 * Draws the register from account and view: balances on row 1, column titles on row 2, the window
 * of operations below, and the status line. A full redraw fits the screen, draws the frame, brings
 * the balances up to date and then draws the window, where each row goes field by field through
 * drawField, drawFieldAs for the colors and writeFieldText for the text. The current colors and
 * the text cursor are shared by these functions, so each sets the colors it needs, and several end
 * by putting the cursor back on the selected field. Code that changes the account or the view must
 * then call the drawing function that covers what changed.
 */
#include "screen/register_view.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion_file.h"
#include "core/modification_log.h"
#include "platform/cp437.h"
#include "screen/money.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <charconv>
#include <cstdio>
#include <cstring>

// In the pairs, the first color is for an unmarked operation and the second for a marked one: the
// operation's marked flag is the index, so it must be 0 or 1.
const ViewColorTable ViewColors = {
    .plainForeground = {pc::lightGrey, pc::yellow},
    .plainBackground = {pc::black, pc::black},
    .fieldForeground = {pc::white, pc::yellow},
    .fieldBackground = {pc::magenta, pc::magenta},
    .monthEndForeground = {pc::white, pc::white},
    .bankForeground = {pc::green, pc::green},
    .bankBarForeground = {pc::lightGreen, pc::lightGreen},
    .realForeground = {pc::cyan, pc::cyan},
    .realBarForeground = {pc::lightCyan, pc::lightCyan},
    .barForeground = {pc::lightGrey, pc::yellow},
    .barBackground = {pc::red, pc::red},
    .editForeground = pc::yellow,
    .editBackground = pc::blue,
    .highlightForeground = pc::lightGreen,
    .highlightBackground = pc::brown,
};

// The inverse of windowTop + offset: with windowTop 40, operation 42 is two rows below
// firstWindowRow. There is no check, so an index outside the window gives a row outside it.
int rowOf(int index) { return index - view.windowTop + firstWindowRow; }

void setCursorOnSelectedField() {
    setCursor(fieldColumn[view.selectedField], rowOf(view.selected));
}

// ---- Frame: balance line, column header, status line -------------------------------------

void drawColumnHeader() {
    // The two titles differ only in the last column and have the same width, so drawing one covers
    // the other, along with any marks left around the date title.
    if (!bankBalances())
        writeColored(
            1, 2, pc::blue, pc::cyan, "%s",
            "    Date    │ P │          Libellé          │   Debit   │   Crédit  │  Solde R  "_cp);
    else
        writeColored(
            1, 2, pc::blue, pc::cyan, "%s",
            "    Date    │ P │          Libellé          │   Debit   │   Crédit  │ Solde TLV "_cp);
    // While older operations are hidden, the marks around "Date" say so.
    if (account.displayFrom > 0) {
        // Columns 4 and 9 are the blanks on either side of "Date", which stands on columns 5 to 8.
        writeColored(4, 2, pc::blue, pc::cyan, "!");
        writeColored(9, 2, pc::blue, pc::cyan, "!");
    }
}

// Covers the three separators that are the same on each row. Those on columns 13 and 69 depend on
// the month and are drawn with the date and balance fields.
void drawColumnSeparators() {
    setColors(pc::lightGrey, pc::black);
    for (int row = firstWindowRow; row <= lastWindowRow(); ++row) {
        writeTextAt(17, row, "│"_cp);
        writeTextAt(45, row, "│"_cp);
        writeTextAt(57, row, "│"_cp);
    }
}

// Writes values only; their labels come from drawScreenFrame. Without full, the count and the sum
// of operations not pointed keep what they last showed.
void drawBalanceLine(bool full) {
    setColors(pc::green, pc::blue);
    writeMoney(14, 1, displayAmount(realBalance), 10, true);
    writeMoney(40, 1, displayAmount(bankBalance), 10, true);
    if (full) {
        writeColored(50, 1, pc::cyan, pc::blue, "%4d", notPointedCount);
        setColors(pc::green, pc::blue);
        writeMoney(70, 1, displayAmount(notPointedSum), 10, true);
    }
}

// Both names take six columns, the shorter one with a leading space, so each fully covers the
// other.
void drawCurrencyName() {
    writeColored(74, statusRow(), pc::blue, pc::lightGrey, "%s",
                 showingEuros() ? " EUROS" : "FRANCS");
}

void drawStatusLine() {
    // Must be cleared before drawStatusValues is called below: with the flag still set, that
    // function would call this one again, without end.
    statusMessageShown = false; // whatever message the line held goes
    setCursor(1, statusRow());
    setColors(pc::red, pc::lightGrey);
    writeHere(" F1 ");
    setColors(pc::black, pc::lightGrey);
    writeHere("Aide ");
    setColors(pc::red, pc::lightGrey);
    writeHere(" Alt+X ");
    setColors(pc::black, pc::lightGrey);
    writeHere("Quitter");
    // Wipes the rest of the row, so the currency name and the values have to be written after it.
    clearToEndOfLine();
    drawCurrencyName();
    drawStatusValues();
}

// A count as "%5d" (right, width 5) or "%-5d" (left) writes it, in the current colors: the
// status line's values are drawn at every key, and without a format.
static void writeCount(int column, int row, int value, int width, bool left) {
    // The digits are made first, then placed after the padding or before it: 42 in width 5 gives "
    // 42" on the right and "42   " on the left. A number wider than its cell is written whole, not
    // cut, and would run over its neighbor. The width must stay below 24, the size of cell.
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const int n = error == std::errc{} ? static_cast<int>(end - digits) : 0;
    char cell[24];
    int k = 0;
    for (; !left && k < width - n; ++k)
        cell[k] = ' ';
    for (int i = 0; i < n; ++i)
        cell[k++] = digits[i];
    for (; k < width; ++k)
        cell[k] = ' ';
    cell[k] = '\0';
    writeTextAt(column, row, cell);
}

void drawStatusValues() {
    // drawStatusLine clears the flag and calls this function again for the values, so there is
    // nothing left to do after it.
    if (statusMessageShown) { // the whole line again rather than values over half a message
        drawStatusLine();
        return;
    }
    const int row = statusRow();
    setColors(pc::blue, pc::lightGrey);
    writeCount(26, row, account.markedCount, 5, false);
    setColors(pc::black, pc::lightGrey);
    writeTextAt(31, row, " mark = ");
    setColors(pc::blue, pc::lightGrey);
    writeMoney(39, row, displayAmount(account.markedSum), 10, true);
    // view.selected equal to account.count is the entry line after the last operation, which has
    // no number yet. Otherwise the position is shown counted from 1: index 0 reads as 1.
    if (view.selected == account.count) writeTextAt(51, row, "-----");
    else writeCount(51, row, view.selected + 1, 5, false);
    setColors(pc::black, pc::lightGrey);
    writeTextAt(56, row, " / ");
    setColors(pc::blue, pc::lightGrey);
    writeCount(59, row, account.count, 5, true);
    // "L": the account is open read-only (another program has it), nothing is saved.
    writeTextAt(64, row, accountFile.readOnly ? "L" : unsavedChanges() ? "*" : " ");
    setColors(pc::black, pc::lightGrey);
    writeTextAt(67, row, "M:");
    setColors(pc::blue, pc::lightGrey);
    if (modificationLog.entryCount == 0) writeTextAt(70, row, "-  ");
    else writeCount(70, row, modificationLog.entryCount, 3, true);
    setCursorOnSelectedField();
}

// Returns true when the number of rows changed. It draws nothing, so the caller must draw the
// whole screen again. The new count is set before the window is fitted to it.
bool fitScreenToTerminal() {
    int rows = screenRowsFor(console->terminalRows());
    if (rows == screenRows) return false;
    setScreenRows(rows);
    fitWindowToRows();
    return true;
}

// The size is fitted first because each row drawn afterwards depends on it. The frame wipes the
// balance line, so its values are written after it in both branches. The balances are recomputed
// before drawWindow, which shows a running balance on each operation's row.
static void redrawWholeRegister(bool balancesChanged) {
    fitScreenToTerminal();
    setColors(pc::lightGrey, pc::black);
    drawScreenFrame(); // the status line's values with it
    if (balancesChanged) recomputeBalances();
    else drawBalanceLine(true);
    drawWindow();
}

// The first form recomputes the balances; the second only draws those already computed, so it fits
// when no operation has changed since.
void redrawRegister() { redrawWholeRegister(true); }
void redrawUnchangedRegister() { redrawWholeRegister(false); }

// Restores the window rows only: a box that also covered the balance line, the column titles or
// the status line needs a full redraw. The separators are drawn here because drawWindow leaves out
// columns 17, 45 and 57.
void redrawWindowUnderBox() {
    drawColumnSeparators();
    drawWindow();
}

void drawScreenFrame() {
    setColors(pc::lightGrey, pc::black);
    clearScreen();
    // An empty string padded to 80 makes the blue bar. The labels after it are written in the
    // colors this call leaves, so they must follow it directly.
    writeColored(1, 1, pc::lightGrey, pc::blue, "%80s", "");
    writeAt(2, 1, "%s", "Solde réel:             Solde talvor:"_cp);
    writeAt(54, 1, "%s", " non pointé(s): "_cp);
    drawColumnHeader();
    drawStatusLine();
    drawColumnSeparators();
}

// ---- Register rows -----------------------------------------------------------------------

// The rows of the window are drawn at every page: their cells are written as they stand, not
// through a format.

// count spaces (at most 27) at column, row in the current colors.
static void writeBlanks(int column, int row, int count) {
    // Points into the tail of a string of 27 spaces, so nothing is copied: for 12 blanks it starts
    // at offset 15, leaving 12 spaces and the terminator. A count outside 0 to 27 would point
    // outside the string.
    static constexpr char blanks[] = "                           ";
    writeTextAt(column, row, blanks + (sizeof blanks - 1 - static_cast<std::size_t>(count)));
}

// One cell's text after the last one written, in the current colors.
static void writeNext(const char* text) { writeTextAt(cursorColumn, cursorRow, text); }

// The window can reach past the last operation, so an index outside the array counts as unmarked
// instead of being read.
static int markedFlag(int index) {
    return index >= 0 && index < operationSlots ? account.operations[index].marked : 0;
}

// "╪" at the first operation of the register and of each month, else "│".
static const char* monthSeparator(int index) {
    if (!isOperation(index)) return "│"_cp;
    // Index 0 is tested first, so the operation before it is never looked up.
    if (index == 0 || account.operations[index].month != account.operations[index - 1].month)
        return "╪"_cp;
    return "│"_cp;
}

bool dateCellText(const Operation& op, char* out) {
    // Rejects values whose digits would not fit the fixed cell and leaves out untouched; the
    // caller must then write the date another way.
    if (op.year < 1000 || op.year > 9999 || op.day > 99 || op.month > 99) return false;
    const int y = op.year;
    // Each digit is taken by division: for 1998, 1998 / 100 % 10 gives the second 9. The 7th of
    // March 1998 becomes " 07/03/1998 ", 12 characters and the terminator, so out needs room for
    // 13.
    const char digits[13] = {' ',
                             char('0' + op.day / 10),
                             char('0' + op.day % 10),
                             '/',
                             char('0' + op.month / 10),
                             char('0' + op.month % 10),
                             '/',
                             char('0' + y / 1000),
                             char('0' + y / 100 % 10),
                             char('0' + y / 10 % 10),
                             char('0' + y % 10),
                             ' ',
                             '\0'};
    std::memcpy(out, digits, sizeof digits);
    return true;
}

// Writes in the colors set by the caller and fills the cell to its full width, blanks included, so
// nothing of an earlier text remains.
void writeFieldText(int index, int field, int row) {
    int column = fieldColumn[field];
    // Rows past the last operation are blanked to the same widths as filled ones. The amount field
    // is two cells, debit and credit; the second starts 12 columns on, past the separator between
    // them.
    if (!isOperation(index)) {
        switch (field) {
        case fieldDate: writeBlanks(column, row, 12); break;
        case fieldPointed: writeBlanks(column, row, 3); break;
        case fieldLabel: writeBlanks(column, row, 27); break;
        case fieldAmount:
            writeBlanks(column, row, 11);
            writeBlanks(column + 12, row, 11);
            break;
        default: writeBlanks(column, row, 11); break;
        }
        return;
    }
    const Operation& op = account.operations[index];
    switch (field) {
    case fieldDate: {
        char t[24];
        if (!dateCellText(op, t))
            std::snprintf(t, sizeof t, " %02d/%02d/%04d ", op.day, op.month, op.year);
        writeTextAt(column, row, t);
        break;
    }
    case fieldPointed: writeTextAt(column, row, op.pointed ? " x " : "   "); break;
    case fieldLabel: {
        // " %-26.26s": a space, the label's first 26 bytes at most, spaces after
        char t[28];
        t[0] = ' ';
        // Stops at 26 characters, at the end of the label's array or at its terminator, whichever
        // comes first, so a label that fills its array is not read beyond it.
        int n = 0;
        while (n < 26 && n < labelBytes && op.label[n] != '\0') {
            t[1 + n] = op.label[n];
            ++n;
        }
        while (n < 26)
            t[1 + n++] = ' ';
        t[27] = '\0';
        writeTextAt(column, row, t);
        break;
    }
    case fieldAmount:
        // A negative amount goes to the debit cell without its sign and a positive one to the
        // credit cell: -12.5 shows 12.5 on the left and blanks on the right. A zero amount leaves
        // both cells blank. writeNext adds the eleventh column and relies on the cursor standing
        // just after the amount.
        if (op.amount < 0)
            writeMoney(column, row, displayAmount(-op.amount), 10, false), writeNext(" ");
        else writeBlanks(column, row, 11);
        if (op.amount > 0)
            writeMoney(column + 12, row, displayAmount(op.amount), 10, false), writeNext(" ");
        else writeBlanks(column + 12, row, 11);
        break;
    default:
        writeMoney(column, row, displayAmount(runningBalanceOf(index)), 10, false);
        writeNext(" ");
        break;
    }
}

// The last operation counts as a month's end, and so does any index after it. That test comes
// first, so no operation past the last is read for comparison.
static bool isMonthEnd(int index) {
    return index >= account.count - 1 ||
           account.operations[index].month != account.operations[index + 1].month;
}

// Draws one field as on a selected or a plain row.
static void drawFieldAs(int index, int field, int row, bool onBar) {
    // The balance is tested before the selected field, so on the bar it keeps its own text color
    // and changes only its background. At a month's end the month-end color wins over the color of
    // the balance mode.
    int m = markedFlag(index);
    if (field == fieldBalance) {
        int fg;
        if (isMonthEnd(index)) fg = ViewColors.monthEndForeground[m];
        else if (!bankBalances())
            fg = onBar ? ViewColors.realBarForeground[m] : ViewColors.realForeground[m];
        else fg = onBar ? ViewColors.bankBarForeground[m] : ViewColors.bankForeground[m];
        setColors(fg, onBar ? ViewColors.barBackground[m] : ViewColors.plainBackground[m]);
    } else if (onBar && field == view.selectedField) {
        setColors(ViewColors.fieldForeground[m], ViewColors.fieldBackground[m]);
    } else if (onBar) {
        setColors(ViewColors.barForeground[m], ViewColors.barBackground[m]);
    } else {
        setColors(ViewColors.plainForeground[m], ViewColors.plainBackground[m]);
    }
    writeFieldText(index, field, row);
    if (field == fieldDate || field == fieldBalance) {
        // The month separators keep the plain colors even on the selected row, so the bar is
        // broken at columns 13 and 69.
        setColors(pc::lightGrey, pc::black);
        writeTextAt(field == fieldDate ? 13 : 69, row, monthSeparator(index));
    }
}

void drawField(int index, int field, int row) {
    bool onBar = index == view.selected;
    drawFieldAs(index, field, row, onBar);
    // Drawing leaves the cursor after the text or the separator, so it is put back once the
    // selected field is done.
    if (onBar && field == view.selectedField) setCursorOnSelectedField();
}

void drawRow(int index) {
    for (int field = fieldDate; field <= fieldBalance; ++field)
        drawField(index, field, rowOf(index));
    // Needed again although drawField has done it: the fields drawn after the selected one have
    // moved the cursor since.
    if (index == view.selected) setCursorOnSelectedField();
}

// Unlike drawRow, this ends with the cursor after the last separator, even for the selected row.
void drawRowWithSeparators(int index) {
    drawRow(index);
    int row = rowOf(index);
    setColors(pc::lightGrey, pc::black);
    writeTextAt(17, row, "│"_cp);
    writeTextAt(45, row, "│"_cp);
    writeTextAt(57, row, "│"_cp);
}

void drawWindow() {
    // Goes through each window row, even when the operations end sooner; the blanks written for
    // the missing ones erase what stood there.
    for (int i = 0; i < windowRows(); ++i)
        for (int field = fieldDate; field <= fieldBalance; ++field)
            drawField(view.windowTop + i, field, firstWindowRow + i);
    setCursorOnSelectedField();
}

// Takes the bar off the screen without touching the selection. It works on view.selected, so it
// must run before that changes, and it leaves the cursor for the caller to place.
void drawSelectionAsPlain() {
    for (int field = fieldDate; field <= fieldBalance; ++field)
        drawFieldAs(view.selected, field, rowOf(view.selected), false);
}

// ---- Balances ----------------------------------------------------------------------------

void recomputeBalances() { recomputeBalancesFrom(0); }

// Brings the totals and the status values up to date but not the window: the running balances on
// the rows stay as they were until those rows are drawn.
void recomputeBalancesFrom(int index) {
    computeBalancesFrom(index);
    drawBalanceLine(true);
    drawStatusValues();
}

// Amounts appear on the balance line, the status line and the rows, so all three are drawn again
// along with the name.
void toggleCurrency() {
    view.currency = showingEuros() ? 0 : 1;
    drawCurrencyName();
    drawBalanceLine(true);
    drawStatusValues();
    drawWindow();
}

// The totals do not depend on the mode, and each running balance is summed in the mode asked
// for: nothing to compute again.
void toggleBalanceMode() {
    view.balanceMode = bankBalances() ? 0 : 1;
    drawColumnHeader();
    drawWindow();
}
