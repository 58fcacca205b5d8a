/*
 * Formats an amount into a cell of at most 20 characters and writes it.
 */
#include "screen/money.h"

#include "screen/text_screen.h"

void writeMoney(int column, int row, double value, int width, bool leftAligned) {
    char cell[24];
    moneyCell(value, width < 20 ? width : 20, leftAligned, cell);
    writeTextAt(column, row, cell);
}
