// Amounts of money as text: "%.2f" as the register has always shown them, never wider than
// their cell and never "-0.00", on the screen; the French way on paper. The screen, the
// printout and the search's title write them so.
#pragma once

#include <cstddef>

// The text of an amount in a cell of width columns (at most 20), into out (width + 1 bytes):
// with its cents when it fits; else rounded to the unit (franc or euro); else the cell filled
// with '#', the sign that it overflowed. Zero has no sign. Right-aligned in the cell, or
// left-aligned. Rounding is that of printf: to nearest, ties to even, on the exact value.
void moneyCell(double value, int width, bool leftAligned, char* out);

// The amount to the cent as printf's "%.2f" shows it (to nearest, ties to even, on the exact
// value), as the nearest double to that decimal; beyond the cents a double holds (1e15 and
// more), the amount as it is.
double roundedToCent(double value);

// The bytes an amount on paper takes at most, its terminator included.
inline constexpr std::size_t paperMoneyBytes = 40;
// An amount as paper shows it, the French way: the text of a 20-column cell (its cents when
// they fit), the units grouped by three with narrow no-break spaces (U+202F) and a comma before
// the cents: "-1 234 567,89". UTF-8, into out (paperMoneyBytes).
void moneyOnPaper(double value, char* out);
