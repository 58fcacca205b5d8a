#include "program/main_loop.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "dialogs/classify_box.h"
#include "dialogs/due_occurrences.h"
#include "dialogs/month_picture.h"
#include "dialogs/print_dialog.h"
#include "dialogs/quit_dialog.h"
#include "dialogs/schedule_view.h"
#include "dialogs/statement_box.h"
#include "editing/day_moves.h"
#include "editing/edit_operations.h"
#include "editing/insert_delete.h"
#include "editing/label_shortcuts.h"
#include "editing/modification_views.h"
#include "editing/pointing_marking.h"
#include "editing/undo.h"
#include "screen/account_file_screens.h"
#include "screen/help.h"
#include "screen/navigation.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"
#include "search/search_dialog.h"

// ---- Conditions of the rows -------------------------------------------------------------------

// A condition on the selection. Before a row's lock, a failed one means the key does not apply;
// after the lock, it is what the key needs once the refusal was passed. Either way: ignored,
// without a sound.
enum class When {
    always,
    onOperation,       // not the entry line
    onPointed,         // an operation that is pointed
    onUnpointed,       // an operation that is not pointed
    onLabelField,      // the label field selected
    onEmptyLabelField, // the label field selected and the label empty
    onOperationDate,   // an operation, its date field selected
    withLog,           // the modification log holds an entry
    withHidden,        // older operations are hidden (display-from)
};

// When the key is refused with the error beep: a pointed operation is locked.
enum class Lock {
    none,
    whenPointed,
    whenPointedUnlessLabel, // the label of a pointed operation can still be edited
};

static bool holds(When w) {
    switch (w) {
    case When::always: return true;
    case When::onOperation: return !onEntryLine();
    case When::onPointed: return selectedPointed();
    case When::onUnpointed: return !onEntryLine() && !selectedPointed();
    case When::onLabelField: return view.selectedField == fieldLabel;
    case When::onEmptyLabelField:
        return view.selectedField == fieldLabel &&
               account.operations[view.selected].label[0] == '\0';
    case When::onOperationDate: return !onEntryLine() && view.selectedField == fieldDate;
    case When::withLog: return modificationLog.entryCount > 0;
    case When::withHidden: return account.displayFrom > 0;
    }
    return false;
}

static bool refused(Lock lock) {
    switch (lock) {
    case Lock::none: return false;
    case Lock::whenPointed: return selectedPointed();
    case Lock::whenPointedUnlessLabel: return selectedPointed() && view.selectedField != fieldLabel;
    }
    return false;
}

// ---- Actions that need a word more than their subsystem's operation ---------------------------

static bool quitAnswer;

void resetMainLoop() { quitAnswer = false; }

static void onEnter() {
    switch (view.selectedField) {
    case fieldDate:
        if (onEntryLine()) dateEntryLineToday(); // the date editor starts from today
        editDate();
        break;
    case fieldLabel: editLabel(); break;
    case fieldAmount: editAmount(); break;
    default: break;
    }
}
static void onQuit() {
    awaitPrintingBeforeLeaving();
    quitAnswer = confirmQuit();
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
static void onGlobalSearch() { runSearchDialog(SearchScope::global); }
static void onLocalSearch() { runSearchDialog(SearchScope::local); }

// ---- The dispatch table -------------------------------------------------------------------------

// Which modifier a row requires; `any` does not look at them.
enum class Needs { any, ctrl, alt };

struct DispatchRow {
    int key, otherKey; // the KeyCodes of the row (otherKey -1 when there is one)
    Needs needs;
    const char* name; // the key as the help names it
    When before;      // ignored unless this holds
    Lock lock;        // then refused with the error beep when this holds
    When after;       // then ignored unless this holds
    bool changes;     // the key changes the operations: refused while the account is read-only
    void (*action)();
};

// Rows with the same KeyCode are tried from top to bottom; the first whose modifier matches
// is the key's row: its conditions are tested in the order of the columns.
// clang-format off
static constexpr DispatchRow dispatchTable[] = {
    // key           other  needs        name            before                    lock                          after                  changes action
    {keyCtrlC,       -1,  Needs::ctrl, "Ctrl+C",       When::always,             Lock::none,                   When::always,          false, onQuit},
    {keyCtrlD,       -1,  Needs::any,  "Ctrl+D",       When::withHidden,         Lock::none,                   When::always,          false, displayAll},
    {keyBackspace,   -1,  Needs::alt,  "Alt+BckSpace", When::withLog,            Lock::none,                   When::always,          true,  undoLast},
    {keyCtrlL,       -1,  Needs::ctrl, "Ctrl+L",       When::always,             Lock::whenPointed,            When::always,          true,  chooseLabel},
    {keyEnter,       -1,  Needs::ctrl, "Ctrl+Entrée",  When::always,             Lock::none,                   When::always,          true,  copyPrevious},
    {keyEnter,       -1,  Needs::any,  "Entrée",       When::always,             Lock::whenPointedUnlessLabel, When::always,          true,  onEnter},
    {keyCtrlP,       -1,  Needs::ctrl, "Ctrl+P",       When::always,             Lock::none,                   When::always,          false, showPrintDialog},
    {keyCtrlU,       -1,  Needs::ctrl, "Ctrl+U",       When::withLog,            Lock::none,                   When::always,          false, highlightModifications},
    {' ',            -1,  Needs::any,  "Espace",       When::onOperation,        Lock::none,                   When::always,          false, toggleMark},
    {'+',            -1,  Needs::alt,  "Alt+\"+\"",    When::always,             Lock::none,                   When::always,          false, markAll},
    {'+',            -1,  Needs::any,  "+",            When::always,             Lock::whenPointed,            When::onOperationDate, true,  nextDay},
    {'-',            -1,  Needs::alt,  "Alt+\"-\"",    When::always,             Lock::none,                   When::always,          false, unmarkAll},
    {'-',            -1,  Needs::any,  "-",            When::always,             Lock::whenPointed,            When::onOperationDate, true,  previousDay},
    {'A',            'a', Needs::any,  "A",            When::onPointed,          Lock::none,                   When::always,          true,  unpointSelected},
    {'B',            'b', Needs::any,  "B",            When::onLabelField,       Lock::whenPointed,            When::always,          true,  cardLabel},
    {'C',            'c', Needs::alt,  "Alt+C",        When::onOperation,        Lock::none,                   When::always,          true,  classifyOperation},
    {'C',            'c', Needs::any,  "C",            When::onEmptyLabelField,  Lock::whenPointed,            When::always,          true,  nextCheque},
    {'D',            'd', Needs::any,  "D",            When::always,             Lock::none,                   When::always,          false, displayFromSelected},
    {'E',            'e', Needs::alt,  "Alt+E",        When::always,             Lock::none,                   When::always,          false, toggleCurrency},
    {'P',            'p', Needs::any,  "P",            When::onUnpointed,        Lock::none,                   When::always,          true,  pointSelected},
    {'U',            -1,  Needs::alt,  "Alt+U",        When::withLog,            Lock::none,                   When::always,          false, showModificationList},
    {'X',            'x', Needs::alt,  "Alt+X",        When::always,             Lock::none,                   When::always,          false, onQuit},
    {keyAltM,        -1,  Needs::any,  "Alt+M",        When::always,             Lock::none,                   When::always,          false, invertMarks},
    {keyAltB,        -1,  Needs::alt,  "Alt+B",        When::always,             Lock::none,                   When::always,          false, toggleBalanceMode},
    {keyDown,        -1,  Needs::ctrl, "Ctrl+Bas",     When::always,             Lock::none,                   When::always,          false, jumpToNextGroup},
    {keyDown,        -1,  Needs::alt,  "Alt+Bas",      When::always,             Lock::none,                   When::always,          true,  onMoveDownWithinDay},
    {keyDown,        -1,  Needs::any,  "Bas",          When::always,             Lock::none,                   When::always,          false, moveSelectionDown},
    {keyUp,          -1,  Needs::ctrl, "Ctrl+Haut",    When::always,             Lock::none,                   When::always,          false, jumpToPreviousGroup},
    {keyUp,          -1,  Needs::alt,  "Alt+Haut",     When::always,             Lock::none,                   When::always,          true,  onMoveUpWithinDay},
    {keyUp,          -1,  Needs::any,  "Haut",         When::always,             Lock::none,                   When::always,          false, moveSelectionUp},
    {keyLeft,        -1,  Needs::any,  "Gauche",       When::always,             Lock::none,                   When::always,          false, previousField},
    {keyRight,       -1,  Needs::any,  "Droite",       When::always,             Lock::none,                   When::always,          false, nextField},
    {keyF1,          -1,  Needs::any,  "F1",           When::always,             Lock::none,                   When::always,          false, showHelpSummary},
    {keyF2,          -1,  Needs::any,  "F2",           When::always,             Lock::none,                   When::always,          true,  onSave},
    {keyF3,          -1,  Needs::any,  "F3",           When::always,             Lock::none,                   When::always,          false, openStatement},
    {keyF4,          -1,  Needs::any,  "F4",           When::always,             Lock::none,                   When::always,          false, showSchedules},
    {keyF5,          -1,  Needs::any,  "F5",           When::always,             Lock::none,                   When::always,          false, onGlobalSearch},
    {keyF6,          -1,  Needs::any,  "F6",           When::always,             Lock::none,                   When::always,          false, onLocalSearch},
    {keyF7,          -1,  Needs::any,  "F7",           When::always,             Lock::none,                   When::always,          false, showMonthPicture},
    {keyInsert,      -1,  Needs::any,  "Inser",        When::onOperation,        Lock::none,                   When::always,          true,  insertOperation},
    {keyDelete,      -1,  Needs::ctrl, "Ctrl+Suppr",   When::always,             Lock::whenPointed,            When::onOperation,     true,  deleteOperation},
    {keyDelete,      -1,  Needs::any,  "Suppr",        When::always,             Lock::none,                   When::always,          true,  clearField},
    {keyHome,        -1,  Needs::any,  "Home",         When::always,             Lock::none,                   When::always,          false, goToFirstDisplayed},
    {keyEnd,         -1,  Needs::any,  "End",          When::always,             Lock::none,                   When::always,          false, goToEntryLine},
    {keyPageUp,      -1,  Needs::any,  "PgUp",         When::always,             Lock::none,                   When::always,          false, pageUp},
    {keyPageDown,    -1,  Needs::any,  "PgDn",         When::always,             Lock::none,                   When::always,          false, pageDown},
};
// clang-format on

// Whether two rows are for one key.
static constexpr bool sameKey(const DispatchRow& a, const DispatchRow& b) {
    auto is = [](int k, const DispatchRow& r) {
        return k == r.key || (k != -1 && k == r.otherKey);
    };
    return is(a.key, b) || is(a.otherKey, b);
}
// No row is hidden by an earlier row of its key that takes it first: a row for a modifier goes
// before the same key's row for any modifier (Alt+E before E).
static constexpr bool everyRowReachable() {
    for (const DispatchRow& later : dispatchTable)
        for (const DispatchRow& earlier : dispatchTable) {
            if (&earlier == &later) break;
            if (sameKey(earlier, later) &&
                (earlier.needs == Needs::any || earlier.needs == later.needs))
                return false;
        }
    return true;
}
static_assert(everyRowReachable(), "a row of dispatchTable that an earlier row of its key hides");

int dispatchRowCount() { return static_cast<int>(sizeof dispatchTable / sizeof dispatchTable[0]); }
const char* dispatchRowName(int row) { return dispatchTable[row].name; }

static bool modifierMatches(Needs needs) {
    switch (needs) {
    case Needs::ctrl: return modifiers.ctrl;
    case Needs::alt: return modifiers.alt;
    default: return true;
    }
}

static void carryOut(const DispatchRow& row) {
    if (!holds(row.before)) return;
    if (refused(row.lock)) {
        errorBeep();
        return;
    }
    if (!holds(row.after)) return;
    if (row.changes && accountFile.readOnly) {
        errorBeep(); // another program has the account: nothing can be changed
        return;
    }
    row.action();
}

bool dispatchKey(int key) {
    quitAnswer = false;
    forgetPrintMessage();
    if (key == keyResize) { // the terminal's rows changed
        redrawRegister();
        return false;
    }
    if (key == keyPrinted) { // a print job ended: its outcome on the status line
        showPrintOutcome();
        setCursorOnSelectedField();
        return false;
    }
    for (const DispatchRow& row : dispatchTable) {
        if ((row.key == key || row.otherKey == key) && modifierMatches(row.needs)) {
            carryOut(row);
            break;
        }
    }
    return quitAnswer;
}

void runMainLoop() {
    drawWindow();
    clearModificationLog();
    // The occurrences due, then what start-up has to say on the status line.
    proposeDueOccurrences();
    showStartupStatus();
    while (!dispatchKey(readKeyOrEvent())) {}
}
