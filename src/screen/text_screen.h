// Text screen primitives: formatted writes into the video memory, the text cursor, clearing,
// scrolling a band of rows, the hardware cursor, the error beep and standard output.
#pragma once

#include <cstddef>

// The 16 PC text colors by name, for the foreground and background of writeColored and
// setColors (a cell's attribute is background × 16 + foreground).
namespace pc {
inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
                     lightGrey = 7, darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11,
                     lightRed = 12, lightMagenta = 13, yellow = 14, white = 15;
} // namespace pc

// Current colors (light grey on black at start) and the text cursor, 1-based.
extern int foreground;
extern int background;
extern int cursorColumn;
extern int cursorRow;
// When on ("-e"), accented letters and a few box characters are folded on output.
extern bool accentFolding;

// Grey on black, the text cursor home, no folding (for tests).
void resetTextScreen();

void setColors(int fg, int bg);
void writeColored(int column, int row, int fg, int bg, const char* format, ...);
void writeAt(int column, int row, const char* format, ...);
void writeHere(const char* format, ...);
// A text as it is (no format), at column, row in the current colors: what writeAt(column, row,
// "%s", text) does, for the cells drawn most often.
void writeTextAt(int column, int row, const char* text);
void clearToEndOfLine();
void clearScreen();
// The screen's height becomes rows (minScreenRows..maxScreenRows); rows that leave it are
// cleared, so that a later, taller screen starts from blank rows.
void setScreenRows(int rows);
void setCursor(int column, int row);
// Moves rows firstRow..lastRow by one row: direction 1 up, any other value down.
void scrollRows(int firstRow, int lastRow, int direction);
void foldAccents(char* text);
// A UTF-8 text (a file's name, another program's message) as the screen shows it: CP437, the
// letters it lacks as their nearest ones, "?" for anything else; into out, terminated, cut to
// what it holds.
void textFromUtf8(const char* utf8, std::size_t length, char* out, std::size_t size);
void consolePrint(const char* format, ...);
// As consolePrint, to standard error.
void consoleError(const char* format, ...);
void errorBeep();
// A box's face: rows top..bottom, width cells from column, blank in fg on bg, and its title
// centred on the row below top.
void drawBoxFace(int column, int top, int bottom, int width, int fg, int bg, const char* title);
// A row of a box whose text starts two cells in from column: those two cells and the two after
// the text in boxFg on boxBg, the text padded or cut to width in fg on bg.
void writeBoxText(int column, int row, int width, const char* text, int fg, int bg, int boxFg,
                  int boxBg);
// The shadow of a box, "░" in fg on black: a column two cells wide at rightColumn from firstRow
// to lastRow, and a row of width cells at bottomColumn on bottomRow; none on the last row.
void drawBoxShadow(int fg, int rightColumn, int firstRow, int lastRow, int bottomColumn,
                   int bottomRow, int width);
