/*
 * Puts text on the screen by filling videoMemory, two bytes a cell: the character, then its
 * attribute. The formatted writes go through formatAndStore, which cuts the text to one row's
 * length and folds accents when asked, then storeText, which fills the cells and advances the text
 * cursor. Colors and cursor are shared state that outlives each call, so writeAt and writeHere
 * continue with what the last writeColored or setColors left. Box drawing is built on these
 * writes, while scrolling, the beep and standard output also call on console.
 */
#include "screen/text_screen.h"

#include "platform/cp437.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int foreground = 7;
int background = 0;
int cursorColumn = 1;
int cursorRow = 1;
bool accentFolding = false;

// Only these five variables: videoMemory, screenRows and the hardware cursor keep their state.
void resetTextScreen() {
    foreground = 7;
    background = 0;
    cursorColumn = cursorRow = 1;
    accentFolding = false;
}

void setColors(int fg, int bg) {
    foreground = fg;
    background = bg;
}

// Stores text from the text cursor on, in the current colors, and advances the cursor.
// Cells are consecutive: text past column 80 goes on in the next row.
static void storeText(const char* text, int n) {
    // Two bytes a cell: with 80 columns, column 79 of row 1 is offset 156, so "abcd" written there
    // puts "ab" at the end of row 1 and "cd" at the start of row 2.
    int offset = ((cursorRow - 1) * screenColumns + (cursorColumn - 1)) * 2;
    auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
    for (int i = 0; i < n && offset + 1 < static_cast<int>(sizeof videoMemory); ++i, offset += 2) {
        videoMemory[offset] = static_cast<std::uint8_t>(text[i]);
        videoMemory[offset + 1] = attribute;
    }
    // The cursor advances by the whole n, even when the loop stopped at the end of videoMemory. A
    // text ending in the last column leaves it at column 1 of the next row, possibly below the
    // screen, which clearToEndOfLine checks for.
    cursorColumn += n;
    while (cursorColumn > screenColumns) {
        cursorColumn -= screenColumns;
        ++cursorRow;
    }
}

static void formatAndStore(const char* format, va_list args) {
    // A longer text is cut to screenColumns characters, so one formatted write fills at most one
    // row's worth of cells.
    char buffer[screenColumns + 1];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (accentFolding) foldAccents(buffer);
    storeText(buffer, static_cast<int>(std::strlen(buffer)));
}

void writeTextAt(int column, int row, const char* text) {
    cursorColumn = column;
    cursorRow = row;
    // Counts no further than screenColumns, the same cut formatAndStore makes, so that the copy
    // below fits its buffer with the terminator.
    int n = 0;
    while (n < screenColumns && text[n] != '\0')
        ++n;
    if (!accentFolding) return storeText(text, n); // the cells drawn most often: no copy
    char buffer[screenColumns + 1];
    std::memcpy(buffer, text, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    foldAccents(buffer);
    storeText(buffer, n);
}

void writeColored(int column, int row, int fg, int bg, const char* format, ...) {
    setColors(fg, bg);
    cursorColumn = column;
    cursorRow = row;
    va_list args;
    va_start(args, format);
    formatAndStore(format, args);
    va_end(args);
}

void writeAt(int column, int row, const char* format, ...) {
    cursorColumn = column;
    cursorRow = row;
    va_list args;
    va_start(args, format);
    formatAndStore(format, args);
    va_end(args);
}

void writeHere(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndStore(format, args);
    va_end(args);
}

void clearToEndOfLine() {
    if (cursorRow < 1 || cursorRow > screenRows) return; // past the last row: nothing to clear
    auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
    for (int c = cursorColumn; c <= screenColumns; ++c) {
        cellCharacter(c, cursorRow) = ' ';
        cellAttribute(c, cursorRow) = attribute;
    }
}

// Blanks take the current colors, so set them first. The hardware cursor ends at the top left too.
void clearScreen() {
    for (int row = 1; row <= screenRows; ++row) {
        setCursor(1, row);
        clearToEndOfLine();
    }
    setCursor(1, 1);
}

void setScreenRows(int rows) {
    if (rows < minScreenRows) rows = minScreenRows;
    if (rows > maxScreenRows) rows = maxScreenRows;
    // Must run before screenRows changes, as it needs the old height: from 30 rows to 25, it
    // zeroes rows 26 to 30. A growing screen skips the loop.
    for (int row = rows + 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            cellCharacter(column, row) = cellAttribute(column, row) = 0;
    screenRows = rows;
}

// Moves the text cursor and the visible one together; the write functions move only the text
// cursor.
void setCursor(int column, int row) {
    cursorColumn = column;
    cursorRow = row;
    hardwareCursorColumn = column;
    hardwareCursorRow = row;
}

// The row left free keeps its old content, so the caller has to draw it again.
void scrollRows(int firstRow, int lastRow, int direction) {
    const int rowBytes = screenColumns * 2;
    std::uint8_t* first = &videoMemory[(firstRow - 1) * rowBytes];
    if (direction == 1) {
        std::memmove(first, first + rowBytes,
                     static_cast<std::size_t>((lastRow - firstRow) * rowBytes));
    } else {
        // From the bottom up, so that each row is copied before it is overwritten: for rows 5 to
        // 8, row 8 takes 7, then 7 takes 6, then 6 takes 5.
        for (int r = lastRow - 1; r >= firstRow; --r)
            std::memcpy(&videoMemory[r * rowBytes], &videoMemory[(r - 1) * rowBytes], rowBytes);
    }
    console->rowsScrolled(firstRow, lastRow, direction);
}

// One byte for one byte, in place, so the text keeps its width. The unsigned cast keeps codes
// above 127 from turning negative.
void foldAccents(char* text) {
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(cp437::foldAccent(static_cast<unsigned char>(*text)));
}

void textFromUtf8(const char* utf8, std::size_t length, char* out, std::size_t size) {
    std::size_t i = 0, k = 0;
    // One byte stays free for the terminator, so size must be at least 1. The index i moves on
    // only through decodeUtf8, and a character folded to two letters may lose the second at the
    // end of out.
    while (i < length && k + 1 < size) {
        char letters[2];
        const int n = cp437::fold(cp437::decodeUtf8(utf8, length, i), letters);
        if (n == 0) out[k++] = '?';
        for (int j = 0; j < n && k + 1 < size; ++j)
            out[k++] = letters[j];
    }
    out[k] = '\0';
}

// Formats into the 256-character buffer and folds if accentFolding.
static void formatForConsole(char (&buffer)[256], const char* format, va_list args) {
    // Longer output is cut to 255 characters; no newline is added.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (accentFolding) foldAccents(buffer);
}

void consolePrint(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    formatForConsole(buffer, format, args);
    va_end(args);
    console->writeStandardOutput(buffer, std::strlen(buffer));
}

void consoleError(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    formatForConsole(buffer, format, args);
    va_end(args);
    console->writeStandardError(buffer, std::strlen(buffer));
}

void errorBeep() {
    // Before the beep, so that what comes during it is known by when it came.
    console->discardTypeahead(); // one beep for a paste, not one a byte
    console->tone(250);
    console->waitMilliseconds(35);
    console->silence();
    console->waitMilliseconds(30);
    console->tone(250);
    console->waitMilliseconds(35);
    console->silence();
}

void drawBoxFace(int column, int top, int bottom, int width, int fg, int bg, const char* title) {
    setColors(fg, bg);
    for (int row = top; row <= bottom; ++row)
        writeAt(column, row, "%*s", width, "");
    // The title's bytes count as cells: width 40 and a title of 10 start it 15 cells in.
    writeAt(column + (width - static_cast<int>(std::strlen(title))) / 2, top + 1, "%s", title);
}

// Covers width + 4 cells in all and leaves boxFg on boxBg as the current colors.
void writeBoxText(int column, int row, int width, const char* text, int fg, int bg, int boxFg,
                  int boxBg) {
    writeColored(column, row, boxFg, boxBg, "  ");
    writeColored(column + 2, row, fg, bg, "%-*.*s", width, width, text);
    writeColored(column + 2 + width, row, boxFg, boxBg, "  ");
}

void drawBoxShadow(int fg, int rightColumn, int firstRow, int lastRow, int bottomColumn,
                   int bottomRow, int width) {
    // Never over the status line, the screen's last row (a box on the first 22 rows of a
    // 23-row screen).
    setColors(fg, pc::black);
    if (bottomRow < screenRows)
        for (int column = bottomColumn; column < bottomColumn + width; ++column)
            writeAt(column, bottomRow, "%s", "░"_cp);
    for (int row = firstRow; row <= lastRow && row < screenRows; ++row)
        writeAt(rightColumn, row, "%s", "░░"_cp);
}
