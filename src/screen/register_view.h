// The register view: balance line, column headers, the window, the status line; the
// balances it shows and the redraw operations the rest of the program calls.
#pragma once

#include "core/account.h"
#include "core/balances.h"

#include <cstdint>

struct ColorPair {
    std::uint8_t unmarked, marked;
    int operator[](int isMarked) const { return isMarked ? marked : unmarked; }
};

struct ViewColorTable {
    ColorPair plainForeground, plainBackground, fieldForeground, fieldBackground;
    ColorPair monthEndForeground, bankForeground, bankBarForeground, realForeground,
        realBarForeground, barForeground, barBackground;
    int editForeground, editBackground, highlightForeground, highlightBackground;
};
extern const ViewColorTable ViewColors;

// First column of each field: date, pointed mark, label, amount (debit; credit at +12), balance.
inline constexpr int fieldColumn[5] = {1, 14, 18, 46, 70};

// Screen row of an index in the window.
int rowOf(int index);
// setCursor on the selected field of the selection bar.
void setCursorOnSelectedField();

void drawScreenFrame();
// The screen takes the terminal's rows (within minScreenRows..maxScreenRows) and the window
// follows (fitWindowToRows); true when the height changed. Nothing is drawn.
bool fitScreenToTerminal();
// The whole register screen drawn again from the state, at the terminal's height, the balances
// computed again: what every box does as it closes, and the main loop after a resize.
void redrawRegister();
// The same, with the balances as they were: for a screen that changed no amount, pointing,
// date, order or number of operations (the search and its results, which may mark).
void redrawUnchangedRegister();
// The window drawn again where a box covered it (the print box, the quit box, the
// highlighting): the balance line and the status line, which those leave alone, stay as they
// are, a message on the status line included.
void redrawWindowUnderBox();
void drawBalanceLine(bool full);
void drawColumnHeader();
void drawColumnSeparators();
void drawStatusLine();
// "FRANCS" or " EUROS" at the end of the status line.
void drawCurrencyName();
void drawStatusValues();
void drawField(int index, int field, int row);
void drawRow(int index);
void drawRowWithSeparators(int index);
void drawWindow();
void drawSelectionAsPlain();
// computeBalances, then the balance line and the status line's values drawn again.
void recomputeBalances();
// The same after a change that left every operation before index as it was (computeBalancesFrom).
void recomputeBalancesFrom(int index);
void toggleCurrency();
void toggleBalanceMode();
// " dd/mm/yyyy " of the operation's date into out (13 bytes at least), as the register shows a
// date of four digits; false for another (a damaged record's), which each view spells its own way.
bool dateCellText(const Operation& op, char* out);
// The text a field shows for index (its values, or the blank cells at or after count),
// written in the current colors; used by drawField and the highlighting.
void writeFieldText(int index, int field, int row);
