/*
 * Sets the pointed flag and the marks of operations, then redraws what changed. Pointing also
 * enters the modification log and recomputes balances; marking refreshes the status values
 * instead.
 */
#include "editing/pointing_marking.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "screen/register_view.h"

// ---- Pointing ------------------------------------------------------------------------------

static void setPointed(int pointed, ModificationKind kind) {
    account.operations[view.selected].pointed = static_cast<std::uint8_t>(pointed);
    // Undo restores the flag from the kind alone, so the kind must match the value just written:
    // Pointed goes back to 0.
    recordChange(kind, view.selected);
    recomputeBalancesFrom(view.selected);
    if (bankBalances()) {
        drawWindow(); // bank running balances change from this row down
    } else {
        // Real balances count unpointed operations too, so this one cell is enough.
        drawField(view.selected, fieldPointed, rowOf(view.selected));
        setCursorOnSelectedField();
    }
}

void pointSelected() { setPointed(1, ModificationKind::Pointed); }
void unpointSelected() { setPointed(0, ModificationKind::Unpointed); }

// ---- Marks ---------------------------------------------------------------------------------

void toggleMark() {
    setMarked(view.selected, account.operations[view.selected].marked == 0);
    drawRow(view.selected);
    drawStatusValues();
}

// Marks can change on many rows at once, hence the whole window.
static void bulkMark(BulkMark how) {
    markDisplayed(how);
    drawWindow();
    drawStatusValues();
}

void markAll() { bulkMark(BulkMark::all); }
void unmarkAll() { bulkMark(BulkMark::none); }
void invertMarks() { bulkMark(BulkMark::invert); }
