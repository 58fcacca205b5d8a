/*
 * Runs the register: draws the window, then reads keys and dispatches them until the user confirms
 * quitting. dispatchKey walks a table and calls the action of the first row whose KeyCode and
 * modifier match; many actions first check the selected line, its field or the log, then call the
 * editing, navigation or dialog code. Actions return nothing, so the answer of the quit dialog
 * travels back through a shared static. The modifiers must still be those of the key when it is
 * dispatched.
 */
#include "core/main_loop.h"

#include "core/account.h"
#include "screen/account_file_screens.h"
#include "core/keyboard.h"
#include "dialogs/print_dialog.h"
#include "dialogs/quit_dialog.h"
#include "editing/day_moves.h"
#include "editing/edit_operations.h"
#include "editing/insert_delete.h"
#include "editing/label_shortcuts.h"
#include "core/modification_log.h"
#include "editing/modification_views.h"
#include "editing/undo.h"
#include "screen/help.h"
#include "screen/navigation.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"
#include "search/search_dialog.h"

// ---- The state the dispatch looks at --------------------------------------------------------

static bool onEntryLine() { return view.selected == account.count; }
// False on the entry line, whose slot is not an operation yet, so the edits refused on a pointed
// operation stay open there.
static bool selectedPointed() {
    return !onEntryLine() && account.operations[view.selected].pointed;
}
static bool logHasEntries() { return modificationLog.entryCount > 0; }

// ---- Pointing and marking -------------------------------------------------------------------

static void setPointed(int pointed, ModificationKind kind) {
    // The selection must be an operation, not the entry line, and its flag must really change;
    // onPoint and onUnpoint check both before they come here.
    account.dirty = true;
    account.operations[view.selected].pointed = static_cast<std::uint8_t>(pointed);
    Modification m{};
    m.kind = kind;
    m.index = view.selected;
    recordModification(m);
    // Comes after the flag is set and before any drawing, since the bank figures depend on the
    // flag.
    recomputeBalances();
    if (view.balanceMode == 1) {
        drawWindow(); // bank running balances change from this row down
    } else {
        // Real running balances add every amount whatever its flag, so one field is redrawn here
        // instead of the window.
        drawField(view.selected, 1, rowOf(view.selected));
        setCursorOnSelectedField();
    }
}

void pointSelected() { setPointed(1, Pointed); }
void unpointSelected() { setPointed(0, Unpointed); }

// The totals are adjusted, not summed again: with 2 marked for 50, marking a 20 gives 3 for 70,
// and unmarking it goes back. The entry line must not be selected, which onSpace checks.
void toggleMark() {
    Operation& op = account.operations[view.selected];
    op.marked = op.marked ? 0 : 1;
    if (op.marked) {
        ++account.markedCount;
        account.markedSum += op.amount;
    } else {
        --account.markedCount;
        account.markedSum -= op.amount;
    }
    drawRow(view.selected);
    drawStatusValues();
}

// The bulk marking keys act on the displayed operations only.
enum class BulkMark { all, none, invert };

static void bulkMark(BulkMark how) {
    // The totals restart from zero and are rebuilt in the loop. With displayFrom 3 and 10
    // operations, indexes 3 to 9 are set and counted.
    account.markedCount = 0;
    account.markedSum = 0.0;
    for (int i = account.displayFrom; i < account.count; ++i) {
        Operation& op = account.operations[i];
        op.marked = how == BulkMark::all ? 1 : how == BulkMark::none ? 0 : (op.marked ? 0 : 1);
        if (op.marked) {
            ++account.markedCount;
            account.markedSum += op.amount;
        }
    }
    drawWindow();
    drawStatusValues();
}

void markAll() { bulkMark(BulkMark::all); }
void unmarkAll() { bulkMark(BulkMark::none); }
void invertMarks() { bulkMark(BulkMark::invert); }

// ---- Actions with their conditions, as the dispatch table calls them ---------------------------

static bool quitAnswer;

static void onCtrlD() {
    if (account.displayFrom > 0) displayAll();
}
static void onUndo() {
    if (logHasEntries()) undoLast();
}
static void onChooseLabel() {
    if (selectedPointed()) errorBeep();
    else chooseLabel();
}
static void onEnter() {
    // A pointed operation keeps its date and amount; its label can still be edited.
    if (selectedPointed() && view.selectedField != fieldLabel) {
        errorBeep();
        return;
    }
    switch (view.selectedField) {
    case fieldDate:
        if (onEntryLine()) {
            // On the entry line the date starts from today each time Enter is pressed on it.
            // readToday comes first, as the fields are copied from today, into the slot just after
            // the last operation.
            readToday();
            Operation& entry = account.operations[account.count];
            entry.day = static_cast<std::uint8_t>(today.day);
            entry.month = static_cast<std::uint8_t>(today.month);
            entry.year = static_cast<std::int16_t>(today.year);
        }
        editDate();
        break;
    case fieldLabel: editLabel(); break;
    case fieldAmount: editAmount(); break;
    default: break;
    }
}
static void onHighlight() {
    if (logHasEntries()) highlightModifications();
}
static void onSpace() {
    if (!onEntryLine()) toggleMark();
}
static void onDayKey(void (*step)()) {
    // A pointed operation beeps in whichever field the cursor is; outside the date field, or on
    // the entry line, the key does nothing.
    if (selectedPointed()) errorBeep();
    else if (!onEntryLine() && view.selectedField == fieldDate) step();
}
static void onPlus() { onDayKey(nextDay); }
static void onMinus() { onDayKey(previousDay); }
static void onUnpoint() {
    if (!onEntryLine() && selectedPointed()) unpointSelected();
}
static void onCardLabel() {
    if (view.selectedField != fieldLabel) return;
    if (selectedPointed()) errorBeep();
    else cardLabel();
}
static void onNextCheque() {
    // Only an empty label is filled, so text already there is never replaced; this silent refusal
    // comes before the beep for a pointed operation.
    if (view.selectedField != fieldLabel || account.operations[view.selected].label[0] != '\0')
        return;
    if (selectedPointed()) errorBeep();
    else nextCheque();
}
static void onPoint() {
    if (!onEntryLine() && !selectedPointed()) pointSelected();
}
static void onModificationList() {
    if (logHasEntries()) showModificationList();
}
static void onQuit() {
    quitAnswer = confirmQuit();
    // When the user stays, the cursor goes back to the selected field.
    if (!quitAnswer) setCursorOnSelectedField();
}
static void onMoveDownWithinDay() {
    moveDownWithinDay();
    drawStatusValues();
}
static void onMoveUpWithinDay() {
    moveUpWithinDay();
    drawStatusValues();
}
static void onSave() { saveAccount(); }
static void onGlobalSearch() { runSearchDialog(global); }
static void onLocalSearch() { runSearchDialog(local); }
static void onInsert() {
    if (!onEntryLine()) insertOperation();
}
static void onDelete() {
    // The entry line is not refused here: selectedPointed is false there, so deleteOperation is
    // called for it too.
    if (selectedPointed()) errorBeep();
    else deleteOperation();
}

// ---- The dispatch table -----------------------------------------------------------------------

// Which modifier a row requires; `any` does not look at them.
enum class Needs { any, ctrl, alt };

// A letter has its capital and small codes in one row, such as 65 and 97, so either case acts.
struct DispatchRow {
    int key, otherKey; // the KeyCodes of the row (otherKey -1 when there is one)
    Needs needs;
    void (*action)();
};

// Rows with the same KeyCode are tried from top to bottom; the first whose modifier matches
// acts. Conditions that refuse with a beep or silently are in the actions above.
static constexpr DispatchRow dispatchTable[] = {
    {4, -1, Needs::any, onCtrlD},
    {8, -1, Needs::alt, onUndo},
    {12, -1, Needs::ctrl, onChooseLabel},
    {13, -1, Needs::ctrl, copyPrevious},
    {13, -1, Needs::any, onEnter},
    {16, -1, Needs::ctrl, showPrintDialog},
    {21, -1, Needs::ctrl, onHighlight},
    {32, -1, Needs::any, onSpace},
    {43, -1, Needs::alt, markAll},
    {43, -1, Needs::any, onPlus},
    {45, -1, Needs::alt, unmarkAll},
    {45, -1, Needs::any, onMinus},
    {65, 97, Needs::any, onUnpoint},
    {66, 98, Needs::any, onCardLabel},
    {67, 99, Needs::any, onNextCheque},
    {68, 100, Needs::any, displayFromSelected},
    {69, 101, Needs::alt, toggleCurrency},
    {80, 112, Needs::any, onPoint},
    {85, -1, Needs::alt, onModificationList},
    {88, 120, Needs::alt, onQuit},
    {159, -1, Needs::any, invertMarks},
    {198, -1, Needs::alt, toggleBalanceMode},
    {keyDown, -1, Needs::ctrl, jumpToNextGroup},
    {keyDown, -1, Needs::alt, onMoveDownWithinDay},
    {keyDown, -1, Needs::any, moveSelectionDown},
    {keyUp, -1, Needs::ctrl, jumpToPreviousGroup},
    {keyUp, -1, Needs::alt, onMoveUpWithinDay},
    {keyUp, -1, Needs::any, moveSelectionUp},
    {keyLeft, -1, Needs::any, previousField},
    {keyRight, -1, Needs::any, nextField},
    {keyF1, -1, Needs::any, showHelpSummary},
    {keyF2, -1, Needs::any, onSave},
    {keyF5, -1, Needs::any, onGlobalSearch},
    {keyF6, -1, Needs::any, onLocalSearch},
    {keyInsert, -1, Needs::any, onInsert},
    {keyDelete, -1, Needs::ctrl, onDelete},
    {keyDelete, -1, Needs::any, clearField},
    {keyHome, -1, Needs::any, goToFirstDisplayed},
    {keyEnd, -1, Needs::any, goToEntryLine},
    {keyPageUp, -1, Needs::any, pageUp},
    {keyPageDown, -1, Needs::any, pageDown},
};

static bool modifierMatches(Needs needs) {
    switch (needs) {
    case Needs::ctrl: return modifiers.ctrl;
    case Needs::alt: return modifiers.alt;
    default: return true;
    }
}

bool dispatchKey(int key) {
    // Cleared for each key, so that only onQuit run by this very key can end the loop; a key that
    // matches no row returns false.
    quitAnswer = false;
    for (const DispatchRow& row : dispatchTable) {
        // Table order matters: Ctrl+Enter and Enter are both 13, and the ctrl row stands first.
        // Below the `any` row it would never be reached.
        if ((row.key == key || row.otherKey == key) && modifierMatches(row.needs)) {
            row.action();
            // One key runs one action. Going on would test later rows against modifiers that the
            // action may have changed by reading keys itself.
            break;
        }
    }
    return quitAnswer;
}

void runMainLoop() {
    drawWindow();
    // Empties the undo history and sets its saved count to 0, so the account as it stands here
    // counts as the saved state.
    clearModificationLog();
    while (!dispatchKey(readKey())) {}
}
