/*
 * Inserts, deletes, fills from the row above or clears at view.selected, working directly on
 * account.operations. Insertion, deletion and clearing go through recordChange, so undo can take
 * them back. Copying makes no log entry; it calls noteUnrecordedChange instead, after which the
 * account no longer counts as matching its file until the next save or log reset. Where amounts or
 * rows change, recomputeBalances must run before the window is drawn, or old balances would be
 * shown.
 */
#include "editing/insert_delete.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "editing/edit_operations.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstring>

static void copyDate(Operation& to, const Operation& from) {
    to.day = from.day;
    to.month = from.month;
    to.year = from.year;
}

// ---- Inser: a new empty operation before the selected one ---------------------------------------

void insertOperation() {
    if (accountFull()) {
        errorBeep();
        return;
    }
    int s = view.selected;
    insertBlankOperation(s);

    recordChange(ModificationKind::OperationInserted, s);
    recomputeBalances();
    drawWindow();
}

// ---- Ctrl+Suppr: deleting the selected operation ------------------------------------------------

void deleteOperation() {
    int s = view.selected;
    Modification& m = recordChange(ModificationKind::OperationDeleted, s);
    // The log entry takes its copy while the operation is still in its slot; after
    // removeOperation, index s holds something else.
    m.before = account.operations[s];
    m.before.marked = 0;
    // Tested before the removal, which changes account.count.
    const bool last = s == account.count - 1;
    removeOperation(s);
    if (last) {
        // With the last operation gone, s is the entry line, so the selection steps back: deleting
        // index 4 of 5 selects 3. If s was the first displayed operation, there is none above to
        // show and the selection stays.
        if (s != account.displayFrom) --view.selected;
        if (view.selected < view.windowTop) clampWindow();
    }
    recomputeBalances();
    drawWindow();
    setCursorOnSelectedField();
}

// ---- Ctrl+Entrée: the date or label of the operation before -------------------------------------

// Creation on the entry line by a copy: the balance of the row above and the date are drawn.
static void createByCopy(int row) {
    createFromEntryLine();
    if (view.selected > view.windowTop) drawField(view.selected - 1, fieldBalance, row - 1);
    drawField(view.selected, fieldDate, row);
}

static void copyPreviousDate(int row) {
    int s = view.selected;
    Operation& op = account.operations[s];
    if (onEntryLine()) {
        if (accountFull()) {
            errorBeep();
            return;
        }
        noteUnrecordedChange();
        // An entry line at index 0 or 1 gets today's date; from index 2 on it takes the date of
        // the row above.
        if (s <= 1) dateEntryLineToday();
        else copyDate(op, account.operations[s - 1]);
        createByCopy(row);
        return;
    }
    // Index 0 has no row above, and a pointed operation is locked; both are left alone without a
    // beep.
    if (s == 0 || op.pointed) return;
    markChanged(); // even when the dates are the same already
    const Operation& previous = account.operations[s - 1];
    // Equal dates leave the saved state reachable, because the account's content does not change.
    if (op.day != previous.day || op.month != previous.month || op.year != previous.year) {
        noteUnrecordedChange();
        copyDate(op, previous);
    }
    if (row < lastWindowRow()) {
        drawField(s + 1, fieldDate, row + 1);
        drawField(s + 1, fieldBalance, row + 1);
    }
    if (s > view.windowTop) drawField(s - 1, fieldBalance, row - 1);
    drawField(s, fieldDate, row);
}

static void copyPreviousLabel(int row) {
    int s = view.selected;
    Operation& op = account.operations[s];
    if (!onEntryLine() && op.pointed) {
        errorBeep();
        return;
    }
    // Only an empty label is filled; existing text is never overwritten.
    if (op.label[0] != '\0') return;
    bool isNew = onEntryLine();
    if (isNew && accountFull()) {
        errorBeep();
        return;
    }
    markChanged(); // even when there is nothing to copy
    if (s > 0) std::memcpy(op.label, account.operations[s - 1].label, sizeof op.label);
    // An operation whose label is still empty here has not changed, but a creation from the entry
    // line is a change even with no label to copy.
    if (isNew || op.label[0] != '\0') noteUnrecordedChange();
    if (isNew) {
        dateEntryLineToday();
        createByCopy(row);
    }
    drawField(s, fieldLabel, row);
}

void copyPrevious() {
    int row = rowOf(view.selected);
    if (view.selectedField == fieldDate) copyPreviousDate(row);
    else if (view.selectedField == fieldLabel) copyPreviousLabel(row);
    recomputeBalances();
    drawField(view.selected, fieldBalance, row);
    setCursorOnSelectedField();
}

// ---- Suppr: clearing the label or the amount ----------------------------------------------------

void clearField() {
    int field = view.selectedField;
    bool onOperation = !onEntryLine();
    if (onOperation && account.operations[view.selected].pointed &&
        (field == fieldLabel || field == fieldAmount)) {
        errorBeep();
        return;
    }
    // The date cannot be cleared, and the entry line has nothing stored to clear.
    if (field == fieldDate || !onOperation) return;
    Operation& op = account.operations[view.selected];
    if (field == fieldLabel) {
        // Clearing what is already empty would leave a log entry whose undo does nothing visible.
        if (op.label[0] == '\0') return;
        Modification& m = recordChange(ModificationKind::LabelCleared, view.selected);
        std::memcpy(m.before.label, op.label, sizeof op.label);
        std::memset(op.label, 0, sizeof op.label);
        drawField(view.selected, fieldLabel, rowOf(view.selected));
        drawStatusValues();
    } else if (field == fieldAmount) {
        if (op.amount == 0.0) return;
        Modification& m = recordChange(ModificationKind::AmountCleared, view.selected);
        m.before.amount = op.amount;
        // markedAmountChanged runs when op.amount is already zero, so the former amount has to be
        // kept for it.
        const double before = op.amount;
        op.amount = 0.0;
        markedAmountChanged(view.selected, before);
        recomputeBalances();
        drawWindow();
    }
}
