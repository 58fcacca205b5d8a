/*
 * Moves the selection and the window by changing view.selected, view.windowTop and
 * view.selectedField, then redrawing as little as the move allows. A step inside the window
 * redraws two rows, a step past its edge scrolls, and a longer jump draws the whole window. State
 * changes before drawing, because the drawing functions read it to choose colors and rows. The
 * selection runs from account.displayFrom to account.count, the latter being the entry line after
 * the last operation.
 */
#include "screen/navigation.h"

#include "core/account.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

// ---- One row ------------------------------------------------------------------------------------

void moveSelectionDown() {
    if (view.selected == account.count) return;
    int old = view.selected++;
    if (rowOf(old) == lastWindowRow()) {
        // From here rowOf(old) gives the row above, so the loop passes the last row explicitly.
        ++view.windowTop;
        // The old selection, drawn plain on row 24, scrolls up to row 23.
        for (int field = fieldDate; field <= fieldBalance; ++field)
            drawField(old, field, lastWindowRow());
        scrollRows(firstWindowRow, lastWindowRow(), 1);
        drawRowWithSeparators(view.selected);
    } else {
        drawRow(old);
        drawRow(view.selected);
    }
    drawStatusValues();
}

void moveSelectionUp() {
    if (view.selected <= account.displayFrom) return;
    int old = view.selected--;
    if (rowOf(old) == firstWindowRow) {
        --view.windowTop;
        for (int field = fieldDate; field <= fieldBalance; ++field)
            drawField(old, field, firstWindowRow);
        // Direction 2 shifts the rows down, which frees the first row for the new selection.
        scrollRows(firstWindowRow, lastWindowRow(), 2);
        drawRowWithSeparators(view.selected);
    } else {
        drawRow(old);
        drawRow(view.selected);
    }
    drawStatusValues();
}

// ---- Groups of pointed / not pointed operations -----------------------------------------------

// The entry line counts as not pointed.
static int pointedState(int index) {
    return index < account.count ? account.operations[index].pointed : 0;
}

void jumpToPreviousGroup() {
    if (view.selected <= account.displayFrom) return;
    int old = view.selected;
    int s = view.selected;
    // From inside a group this goes to the group's first operation; from that first operation it
    // goes to the start of the group before. With pointed states 1 1 0 0, index 3 leads to 2, and
    // 2 leads to 0.
    if (pointedState(s - 1) != pointedState(s)) --s;
    while (s > account.displayFrom && pointedState(s - 1) == pointedState(s))
        --s;
    view.selected = s;
    if (s < view.windowTop) {
        clampWindow();
        drawWindow();
    } else {
        drawRow(old);
        drawRow(s);
    }
    drawStatusValues();
}

void jumpToNextGroup() {
    if (view.selected >= account.count - 1) return;
    int old = view.selected;
    int state = pointedState(old);
    int s = old;
    // Stops at the first index with another state, or on the entry line if the group runs to the
    // end. With states 1 1 0 0, index 0 leads to 2, and 2 leads to 4, the entry line.
    while (s < account.count && pointedState(s) == state)
        ++s;
    view.selected = s;
    if (s > view.windowTop + operationRows() - 1) {
        clampWindow();
        drawWindow();
    } else {
        drawRow(old);
        drawRow(s);
    }
    drawStatusValues();
}

// ---- Fields ---------------------------------------------------------------------------------

static void changeField(int newField) {
    int old = view.selectedField;
    // Set before drawing: the old field then takes the bar's colors, and the new one the field
    // colors and the cursor.
    view.selectedField = newField;
    int row = rowOf(view.selected);
    drawField(view.selected, old, row);
    drawField(view.selected, newField, row);
}

void previousField() {
    if (view.selectedField == fieldDate) return;
    int f = view.selectedField - 1;
    // The pointed mark cannot be selected, so the step from the label goes straight to the date.
    changeField(f == fieldPointed ? fieldDate : f);
}

void nextField() {
    if (view.selectedField == fieldAmount) return;
    int f = view.selectedField + 1;
    changeField(f == fieldPointed ? fieldLabel : f);
}

// ---- Ends and pages ---------------------------------------------------------------------------

void goToFirstDisplayed() {
    if (view.selected <= account.displayFrom) return;
    view.windowTop = view.selected = account.displayFrom;
    drawWindow();
    drawStatusValues();
}

void goToEntryLine() {
    if (view.selected >= account.count) return;
    view.selected = account.count;
    // If the displayed operations fit, the window starts at the first of them. Otherwise the entry
    // line comes right below the last operationRows() operations: with 50 operations and 20 such
    // rows, the top is 30.
    view.windowTop = account.count - account.displayFrom <= operationRows()
                         ? account.displayFrom
                         : account.count - operationRows();
    drawWindow();
    drawStatusValues();
}

void pageUp() {
    if (view.windowTop > account.displayFrom) {
        // With less than a full page left above, the window and the selection both go to the first
        // displayed operation. Otherwise both move by the same amount, so the bar stays on its
        // row.
        if (view.windowTop <= account.displayFrom + operationRows()) {
            view.windowTop = view.selected = account.displayFrom;
        } else {
            view.windowTop -= windowRows();
            view.selected -= windowRows();
        }
        drawWindow();
    } else if (view.selected > account.displayFrom) {
        int old = view.selected;
        view.selected = account.displayFrom;
        drawRow(old);
        drawRow(view.selected);
    } else {
        return;
    }
    drawStatusValues();
}

void pageDown() {
    if (view.windowTop < account.count - operationRows()) {
        // A full page is taken only while enough operations remain: a selection inside the window
        // then stays below account.count. Nearer the end, the window shows the last operations and
        // the entry line is selected.
        if (view.windowTop < account.count - 2 * windowRows()) {
            view.windowTop += windowRows();
            view.selected += windowRows();
        } else {
            view.windowTop = account.count - operationRows();
            view.selected = account.count;
        }
        drawWindow();
    } else if (view.selected < account.count) {
        int old = view.selected;
        view.selected = account.count;
        drawRow(old);
        drawRow(view.selected);
    } else {
        return;
    }
    drawStatusValues();
}

// ---- Hiding the older pointed operations --------------------------------------------------------

void displayFromSelected() {
    if (view.selected == 0) return;
    // Hiding is refused with a beep if one operation before the selection is not pointed. The
    // selected row becomes the first displayed one.
    for (int i = 0; i < view.selected; ++i) {
        if (!account.operations[i].pointed) {
            errorBeep();
            return;
        }
    }
    displayFrom(view.selected);
    writeColored(4, 2, pc::blue, pc::cyan, "!");
    writeColored(9, 2, pc::blue, pc::cyan, "!");
    drawWindow();
    drawStatusValues();
}

void displayAll() {
    if (account.displayFrom == 0) return;
    displayEverything();
    // Blanks the two marks in place, which saves drawing the whole column header again.
    writeColored(4, 2, pc::blue, pc::cyan, " ");
    writeColored(9, 2, pc::blue, pc::cyan, " ");
    drawWindow();
    drawStatusValues();
}
