#include "editing/label_shortcuts.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/cheque.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "editing/edit_operations.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Creating an operation on the entry line of a full register is refused.
static bool registerFull() { return onEntryLine() && accountFull(); }

static void recordLabelChange(const Operation& old) {
    Modification& m = recordChange(ModificationKind::LabelChanged, view.selected);
    m.created = onEntryLine() ? 1 : 0;
    m.before = old;
}

// The balance field of the row above the selection, unless it is the first window row.
static void drawBalanceAbove() {
    if (view.selected > view.windowTop)
        drawField(view.selected - 1, fieldBalance, rowOf(view.selected - 1));
}

// Makes the entry line an operation dated today with a zero amount, keeping its label.
static void createOnEntryLine() {
    dateEntryLineToday();
    account.operations[account.count].amount = 0.0;
    createFromEntryLine();
    recomputeBalances();
    int row = rowOf(view.selected);
    drawField(view.selected, fieldDate, row);
    drawBalanceAbove();
    drawField(view.selected, fieldBalance, row);
}

// ---- Card payment (B) ----------------------------------------------------------------------

// The label editor opens on "CB: "; what it compares with and records is the label from before.
void cardLabel() {
    Operation& op = account.operations[view.selected];
    char old[sizeof op.label];
    std::memcpy(old, op.label, sizeof old);
    // The editor opens on "CB: ", which is in the record until it is confirmed.
    const Operation before = op;
    std::snprintf(op.label, sizeof op.label, "%s", "CB: ");
    holdUnconfirmedEdit(view.selected, before);
    int result = editLabelAgainst(old);
    releaseUnconfirmedEdit();
    if (result != 1) std::memcpy(account.operations[view.selected].label, old, sizeof old);
    drawBalanceAbove();
    drawField(view.selected, fieldLabel, rowOf(view.selected));
    setCursorOnSelectedField();
}

// ---- Next cheque (C) -------------------------------------------------------------------------

void nextCheque() {
    if (registerFull()) {
        errorBeep();
        return;
    }
    Operation& op = account.operations[view.selected];
    Operation old = op;
    // The number follows the nearest cheque before the selection, not the largest one, read as
    // the import reads a statement's ("Chèque 12", "CHQ 12"); the label is written "Cheque N".
    long long number = 1;
    for (int i = view.selected - 1; i >= 0; --i) {
        if (long long n = labelCheque(account.operations[i].label); n > 0) {
            number = n + 1;
            break;
        }
    }
    char text[32] = {}; // the label's bytes after its end are zeros, not stack leftovers
    std::snprintf(text, sizeof text, "Cheque %lld", number);
    text[26] = '\0'; // a label holds at most 26 characters
    std::memcpy(op.label, text, 27);
    recordLabelChange(old);
    if (onEntryLine()) createOnEntryLine();
    drawField(view.selected, fieldLabel, rowOf(view.selected));
    drawStatusValues();
}

// ---- The label list (Ctrl+L) -----------------------------------------------------------------

static const char* const LabelItems[9] = {
    "Carte bleue...", "Retrait CB",       "Cheque...", "Cheque suivant", "Virement...",
    "Salaire",        "Remboursement...", "Telephone", "Impots",
};
// The label each item gives; items 0 and 3 run the B and C shortcuts instead.
static const char* const ItemLabels[9] = {
    "", "Retrait CB", "Cheque", "", "Virement", "Salaire", "Remboursement", "Telephone", "Impots",
};

static void drawLabelItem(int item, int row, bool current) {
    writeColored(18, row, current ? pc::white : pc::yellow, current ? pc::brown : pc::blue,
                 " %-25s ", LabelItems[item]);
}

// The list under the selection when its title and nine labels fit above the status line,
// else above it; returns the title's row.
static int drawLabelList(int current) {
    const int selectionRow = rowOf(view.selected);
    const int titleRow =
        selectionRow <= lastWindowRow() - 10 ? selectionRow + 1 : selectionRow - 10;
    writeColored(18, titleRow, pc::black, pc::cyan, "%s", "       CHOIX LIBELLE       ");
    for (int item = 0; item < 9; ++item)
        drawLabelItem(item, titleRow + 1 + item, item == current);
    return titleRow;
}

void chooseLabel() {
    if (registerFull()) {
        errorBeep();
        return;
    }
    int current = 0;
    int titleRow = drawLabelList(current);
    for (;;) {
        setCursor(18, titleRow + 1 + current);
        int key = readKeyOrResize();
        if (key == keyResize) { // the register at the new height, the list by the bar again
            redrawRegister();
            titleRow = drawLabelList(current);
        } else if (key == keyDown && current < 8) {
            drawLabelItem(current, titleRow + 1 + current, false);
            ++current;
            drawLabelItem(current, titleRow + 1 + current, true);
        } else if (key == keyUp && current > 0) {
            drawLabelItem(current, titleRow + 1 + current, false);
            --current;
            drawLabelItem(current, titleRow + 1 + current, true);
        } else if (key == keyEscape) {
            redrawRegister();
            return;
        } else if (key == keyEnter) {
            break;
        }
    }
    redrawRegister();
    if (current == 0) {
        cardLabel();
        return;
    }
    if (current == 3) {
        nextCheque();
        return;
    }
    Operation& op = account.operations[view.selected];
    recordLabelChange(op);
    std::snprintf(op.label, sizeof op.label, "%s", ItemLabels[current]);
    if (onEntryLine()) createOnEntryLine();
    drawField(view.selected, fieldLabel, rowOf(view.selected));
    drawStatusValues();
}
