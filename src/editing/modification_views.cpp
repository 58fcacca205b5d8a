#include "editing/modification_views.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "platform/cp437.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

// The list text of each ModificationKind, and the field that the highlighting paints for it
// (-1: the kind has no field of its own).
static const char* const KindDescriptions[10] = {
    nullptr,
    "Suppression opération"_cp,
    "Insertion nouvelle opération"_cp,
    "Modification date"_cp,
    "Modification libellé"_cp,
    "Suppression libellé"_cp,
    "Modification montant"_cp,
    "Suppression montant"_cp,
    "Annulation pointage"_cp,
    "Pointage opération"_cp,
};
static constexpr int KindFields[10] = {-1, -1, -1, 0, 2, 2, 3, 3, 1, 1};

// The kind as an index of the two tables; 0 for a kind they do not know.
static int kindIndex(ModificationKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 1 && k <= 9 ? k : 0;
}

// ---- The list (Alt+U) ----------------------------------------------------------------------

// The window's rows with the entries from first on; rows past the newest entry are empty.
static void drawModificationRows(int first) {
    setColors(pc::lightGrey, pc::black);
    for (int i = 0; i < windowRows(); ++i) {
        int row = firstWindowRow + i, entry = first + i;
        if (entry < modificationLog.entryCount) {
            const Modification& m = modificationLog.entries[entry];
            writeAt(1, row, "%8d │ %6d │ "_cp, entry + 1, m.index + 1);
            if (kindIndex(m.kind) != 0) writeAt(21, row, "%s", KindDescriptions[kindIndex(m.kind)]);
        } else {
            writeAt(1, row, "%s", "         │        │"_cp);
        }
        clearToEndOfLine();
    }
}

static void drawModificationListFrame() {
    writeColored(
        1, 2, pc::blue, pc::cyan, "%s",
        " N°modif │  N°op  │               Description de la modification                "_cp);
    writeColored(2, statusRow(), pc::red, pc::lightGrey, "ECHAP ");
    writeColored(8, statusRow(), pc::black, pc::lightGrey, "Retour                       ");
}

void showModificationList() {
    drawModificationListFrame();
    // The arrows, Home, End, PgUp and PgDn scroll; any other key closes the list.
    int first = 0;
    for (;;) {
        const int page = windowRows();
        const int lastFirst =
            modificationLog.entryCount > page ? modificationLog.entryCount - page : 0;
        if (first > lastFirst) first = lastFirst;
        drawModificationRows(first);
        setCursor(1, 3);
        int key = readKeyOrResize();
        if (key == keyResize) {
            redrawRegister(); // at the new height, the list over it again
            drawModificationListFrame();
        } else if (key == keyUp) first = first > 0 ? first - 1 : 0;
        else if (key == keyDown) first = first < lastFirst ? first + 1 : lastFirst;
        else if (key == keyHome) first = 0;
        else if (key == keyEnd) first = lastFirst;
        else if (key == keyPageUp) first = first > page ? first - page : 0;
        else if (key == keyPageDown) first = first + page < lastFirst ? first + page : lastFirst;
        else break;
    }
    redrawRegister();
}

// ---- The highlighting (Ctrl+U) -------------------------------------------------------------

void drawHighlightedField(int index, int field, int fg, int bg) {
    if (index < view.windowTop || index > view.windowTop + windowRows() - 1) return;
    setColors(fg, bg);
    // The date's month separator in column 13 is not part of the text and keeps its colors.
    writeFieldText(index, field, rowOf(index));
    if (index == view.selected && field == view.selectedField) setCursorOnSelectedField();
}

static void paintModifications() {
    drawSelectionAsPlain();
    for (int i = 0; i < modificationLog.entryCount; ++i) {
        const Modification& m = modificationLog.entries[i];
        if (kindIndex(m.kind) != 0 && KindFields[kindIndex(m.kind)] >= 0)
            drawHighlightedField(m.index, KindFields[kindIndex(m.kind)],
                                 ViewColors.highlightForeground, ViewColors.highlightBackground);
    }
    setCursorOnSelectedField();
}

void highlightModifications() {
    paintModifications();
    // Any key ends the highlighting; a resize shows it again over the register at its new height.
    while (readKeyOrResize() == keyResize) {
        redrawRegister();
        paintModifications();
    }
    drawWindow(); // the status line, and a message on it, stay
}
