#include "editing/undo.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "core/schedules.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstring>

// The first displayed operation stays the same when an operation before it is removed or put
// back (the display-from key may have been used after the change that is taken back); the
// selection and the window, which lie at or after it, follow their operations too.
static void shiftDisplayFrom(int index, int by) {
    if (index >= account.displayFrom) return;
    account.displayFrom += by;
    view.selected += by;
    view.windowTop += by;
    drawColumnHeader();
}

// Takes the operation at index out: the later ones move up and the freed slot is the clear
// entry line. The marked totals lose it if it was marked.
static void takeOut(int index) {
    removeOperation(index);
    shiftDisplayFrom(index, -1);
    if (view.selected > account.count) --view.selected;
    if (view.selected < view.windowTop) clampWindow();
}

// A change that created the operation at index is taken back: the operation leaves, and if it
// was an occurrence of an échéance added in this run, that occurrence is due again.
static void takeOutCreated(int index) {
    occurrenceAdditionUndone(account.operations[index]);
    takeOut(index);
}

// Puts a deleted operation back at index, unmarked and unpointed.
static void restoreOperation(int index, const Operation& before) {
    insertBlankOperation(index);
    Operation& op = account.operations[index];
    op.day = before.day;
    op.month = before.month;
    op.year = before.year;
    std::memcpy(op.label, before.label, sizeof op.label);
    op.amount = before.amount;
    shiftDisplayFrom(index, 1);
}

// Takes the change back; returns the first index whose balances it may change.
static int reverse(const Modification& m) {
    int i = m.index;
    switch (m.kind) {
    case ModificationKind::OperationDeleted:
        if (i >= 0 && i <= account.count) restoreOperation(i, m.before);
        break;
    case ModificationKind::OperationInserted:
        if (isOperation(i)) takeOut(i);
        break;
    case ModificationKind::DateChanged:
        if (!isOperation(i)) break;
        if (m.created) {
            takeOutCreated(i);
        } else if (isOperation(m.formerIndex)) {
            if (m.formerIndex != i) moveOperation(i, m.formerIndex);
            Operation& op = account.operations[m.formerIndex];
            op.day = m.before.day;
            op.month = m.before.month;
            op.year = m.before.year;
            return i < m.formerIndex ? i : m.formerIndex;
        }
        break;
    case ModificationKind::LabelChanged:
    case ModificationKind::LabelCleared:
        if (!isOperation(i)) break;
        if (m.created) takeOutCreated(i);
        else std::memcpy(account.operations[i].label, m.before.label, sizeof m.before.label);
        break;
    case ModificationKind::AmountChanged:
    case ModificationKind::AmountCleared:
        if (!isOperation(i)) break;
        if (m.created) {
            takeOutCreated(i);
        } else {
            Operation& op = account.operations[i];
            const double before = op.amount;
            op.amount = m.before.amount;
            markedAmountChanged(i, before);
        }
        break;
    case ModificationKind::Unpointed:
        if (isOperation(i)) account.operations[i].pointed = 1;
        break;
    case ModificationKind::Pointed:
        if (isOperation(i)) account.operations[i].pointed = 0;
        break;
    default: return 0;
    }
    return i < 0 ? 0 : i;
}

void undoLast() {
    if (modificationLog.entryCount == 0) return;
    const Modification& newest = newestModification();
    // Putting a deletion back needs a free slot; unrecorded creations may have used the last one.
    if (newest.kind == ModificationKind::OperationDeleted && account.count >= maxOperations) {
        errorBeep();
        return;
    }
    recomputeBalancesFrom(reverse(takeNewestModification()));
    drawWindow();
    account.dirty = !accountMatchesFile();
    drawStatusValues();
}
