// Amounts of money in the cells of the screen (their text: core/money).
#pragma once

#include "core/money.h"

// The amount in a cell at column, row, in the current colors; the text cursor follows it.
void writeMoney(int column, int row, double value, int width, bool leftAligned);
