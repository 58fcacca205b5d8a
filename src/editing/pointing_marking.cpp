#include "editing/pointing_marking.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "screen/register_view.h"

// ---- Pointing ------------------------------------------------------------------------------

static void setPointed(int pointed, ModificationKind kind) {
    account.operations[view.selected].pointed = static_cast<std::uint8_t>(pointed);
    recordChange(kind, view.selected);
    recomputeBalances();
    if (bankBalances()) {
        drawWindow(); // bank running balances change from this row down
    } else {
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

enum class BulkMark { all, none, invert };

static void bulkMark(BulkMark how) {
    for (int i = account.displayFrom; i < account.count; ++i) {
        Operation& op = account.operations[i];
        op.marked = how == BulkMark::all ? 1 : how == BulkMark::none ? 0 : (op.marked ? 0 : 1);
    }
    // The operations before the displayed ones keep their flags but leave the totals.
    recountMarks(account.displayFrom);
    drawWindow();
    drawStatusValues();
}

void markAll() { bulkMark(BulkMark::all); }
void unmarkAll() { bulkMark(BulkMark::none); }
void invertMarks() { bulkMark(BulkMark::invert); }
