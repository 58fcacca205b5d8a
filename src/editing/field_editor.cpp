#include "editing/field_editor.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---- The one-line editor ----------------------------------------------------------------------

// The working text: the width, the maximum length and the starting text fit in 51 characters.
inline constexpr int workingCapacity = editorCapacity - 1;

// Whether the key just read types a character into the field. An extended key that arrives
// as its scan code types the character of that code only within space to "}"; Alt+M (159) and
// Alt+9 (128) never type a letter.
static bool typesCharacter(int key, FieldCharacters takes) {
    if (key >= 32 && key <= 125) return true;
    return takes == FieldCharacters::label && key >= 128 && key <= 255 && !modifiers.extended &&
           cp437::isLetterOrSign(static_cast<unsigned char>(key));
}

int fieldOnSelectionBar() {
    redrawRegister();
    return rowOf(view.selected);
}

// The field's cells blank in its colors, then its text.
static void drawFieldText(int x, int y, int width, int fg, int bg, const char* text) {
    writeColored(x, y, fg, bg, "%*s", width, "");
    writeColored(x, y, fg, bg, "%s", text);
}

int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes, bool (*accept)(const char* text),
              FieldLayout layOut) {
    // result may be the buffer of initialText: keep the starting text for Escape.
    char initial[workingCapacity + 1];
    std::snprintf(initial, sizeof initial, "%s", initialText);
    char text[workingCapacity + 1];
    std::memcpy(text, initial, sizeof text);
    if (width > workingCapacity) width = workingCapacity;
    if (maxLength > workingCapacity) maxLength = workingCapacity;

    int row = cursorRow; // every caller leaves the text cursor on the field's row
    drawFieldText(x, y, width, fg, bg, text);

    int length = static_cast<int>(std::strlen(text));
    int position = length;
    // While the editor is open, a paste types its characters (as far as the field takes them).
    console->pasteTypesText(true);
    for (;;) {
        setCursor(x + position, row);
        int key = readKeyOrResize();
        if (key == keyResize) { // laid out again at the new height, the field where it now is
            y = row = layOut();
            drawFieldText(x, y, width, fg, bg, text);
            continue;
        }
        if (typesCharacter(key, takes)) {
            if (length >= maxLength) continue;
            std::memmove(text + position + 1, text + position,
                         static_cast<std::size_t>(length - position + 1));
            text[position++] = static_cast<char>(key);
            ++length;
            writeAt(x, y, "%s", text);
            continue;
        }
        switch (key) {
        case keyBackspace:
            if (position == 0) break;
            --position;
            [[fallthrough]];
        case keyDelete:
            if (position >= length) break;
            std::memmove(text + position, text + position + 1,
                         static_cast<std::size_t>(length - position));
            --length;
            writeAt(x, y, "%s ", text); // the space erases the cell freed at the end
            break;
        case keyLeft:
            if (position > 0) --position;
            break;
        case keyRight:
            if (position < length) ++position;
            break;
        case keyHome: position = 0; break;
        case keyEnd: position = length; break;
        case keyEnter:
            if (accept != nullptr && std::strcmp(text, initial) != 0 && !accept(text)) {
                errorBeep();
                break;
            }
            console->pasteTypesText(false);
            std::memcpy(result, text, static_cast<std::size_t>(length + 1));
            return 1;
        case keyEscape:
            console->pasteTypesText(false);
            std::memmove(result, initial, std::strlen(initial) + 1);
            return 0;
        default: break;
        }
    }
}

// ---- The date with one part highlighted ---------------------------------------------------------

void drawDateParts(int part) {
    const Operation& op = account.operations[view.selected];
    drawTypedDateParts(part, op.day, op.month, op.year, "");
}

void drawTypedDateParts(int part, int day, int month, int year, const char* digits) {
    const Operation& op = account.operations[view.selected];
    int ef = ViewColors.editForeground, eb = ViewColors.editBackground;
    int hf = ViewColors.fieldForeground[op.marked], hb = ViewColors.fieldBackground[op.marked];
    int row = cursorRow;
    // The highlighted part: its value, or the digits typed so far and "_" for those to come.
    static constexpr int widths[3] = {2, 2, 4};
    int typed = static_cast<int>(std::strlen(digits));
    char cells[16];
    if (part >= 0 && part <= 2 && typed > 0) {
        if (typed > widths[part]) typed = widths[part];
        std::snprintf(cells, sizeof cells, "%.*s%.*s", typed, digits, widths[part] - typed, "____");
    }
    switch (part) {
    case 0:
        if (typed == 0) std::snprintf(cells, sizeof cells, "%02d", day);
        writeColored(1, row, ef, eb, " ");
        writeColored(2, row, hf, hb, "%s", cells);
        writeColored(4, row, ef, eb, "/%02d/%04d ", month, year);
        setCursor(2 + typed, row);
        break;
    case 1:
        if (typed == 0) std::snprintf(cells, sizeof cells, "%02d", month);
        writeColored(1, row, ef, eb, " %02d/", day);
        writeColored(5, row, hf, hb, "%s", cells);
        writeColored(7, row, ef, eb, "/%04d ", year);
        setCursor(5 + typed, row);
        break;
    case 2:
        if (typed == 0) std::snprintf(cells, sizeof cells, "%04d", year);
        writeColored(1, row, ef, eb, " %02d/%02d/", day, month);
        writeColored(8, row, hf, hb, "%s", cells);
        writeColored(12, row, ef, eb, " ");
        setCursor(8 + typed, row);
        break;
    default: break;
    }
}

// ---- Amounts as text ----------------------------------------------------------------------------

void amountToText(double value, char* text) {
    if (value == 0.0) {
        std::memcpy(text, "0", 2);
        return;
    }
    std::snprintf(text, 32, "%.8f", value);
    int n = static_cast<int>(std::strlen(text));
    if (std::strchr(text, '.') == nullptr) return; // too long to carry its decimals
    while (n > 0 && text[n - 1] == '0')
        text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
}

// ---- The amount editor -------------------------------------------------------------------------

static bool isTypedAmount(const char* text) {
    double value;
    return readTypedAmount(text, value);
}

AmountEdit editAmountField(int x, int y, int width, int fg, int bg, double shown, bool toTheCent,
                           double& typed, FieldLayout layOut) {
    // Rounded to the cent as the cells show it (from the exact value, as printf rounds); beyond
    // the cents a double holds, the amount as it is.
    if (toTheCent && std::fabs(shown) < 1e15) {
        char cents[32];
        std::snprintf(cents, sizeof cents, "%.2f", shown);
        readTypedAmount(cents, shown);
    }
    char start[32];
    amountToText(shown, start);
    if (std::strcmp(start, "0") == 0) start[0] = '\0';
    char text[editorCapacity];
    if (editField(x, y, width, 11, fg, bg, start, text, FieldCharacters::ascii, isTypedAmount,
                  layOut) == 0)
        return AmountEdit::escaped;
    // The text it opened with keeps the amount exactly: no round trip through the decimals.
    if (std::strcmp(text, start) == 0) return AmountEdit::unchanged;
    readTypedAmount(text, typed);
    return AmountEdit::typed;
}
