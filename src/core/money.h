// Amounts of money as text: "%.2f" as the register has always shown them, never wider than
// their cell and never "-0.00". The screen, the printout and the search's title write them so.
#pragma once

// The text of an amount in a cell of width columns (at most 20), into out (width + 1 bytes):
// with its cents when it fits; else rounded to the unit (franc or euro); else the cell filled
// with '#', the sign that it overflowed. Zero has no sign. Right-aligned in the cell, or
// left-aligned. Rounding is that of printf: to nearest, ties to even, on the exact value.
void moneyCell(double value, int width, bool leftAligned, char* out);
