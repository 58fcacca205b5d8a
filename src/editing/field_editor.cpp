#include "editing/field_editor.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstdlib>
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

int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes) {
    // result may be the buffer of initialText: keep the starting text for Escape.
    char initial[workingCapacity + 1];
    std::snprintf(initial, sizeof initial, "%s", initialText);
    char text[workingCapacity + 1];
    std::memcpy(text, initial, sizeof text);
    if (width > workingCapacity) width = workingCapacity;
    if (maxLength > workingCapacity) maxLength = workingCapacity;

    int row = cursorRow; // every caller leaves the text cursor on the field's row
    writeColored(x, y, fg, bg, "%*s", width, "");
    writeColored(x, y, fg, bg, "%s", text);

    int length = static_cast<int>(std::strlen(text));
    int position = length;
    // While the editor is open, a paste types its characters (as far as the field takes them).
    console->pasteTypesText(true);
    for (;;) {
        setCursor(x + position, row);
        int key = readKey();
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
    int ef = ViewColors.editForeground, eb = ViewColors.editBackground;
    int hf = ViewColors.fieldForeground[op.marked], hb = ViewColors.fieldBackground[op.marked];
    int row = cursorRow;
    switch (part) {
    case 0:
        writeColored(1, row, ef, eb, " ");
        writeColored(2, row, hf, hb, "%02d", op.day);
        writeColored(4, row, ef, eb, "/%02d/%04d ", op.month, op.year);
        setCursor(2, row);
        break;
    case 1:
        writeColored(1, row, ef, eb, " %02d/", op.day);
        writeColored(5, row, hf, hb, "%02d", op.month);
        writeColored(7, row, ef, eb, "/%04d ", op.year);
        setCursor(5, row);
        break;
    case 2:
        writeColored(1, row, ef, eb, " %02d/%02d/", op.day, op.month);
        writeColored(8, row, hf, hb, "%04d", op.year);
        writeColored(12, row, ef, eb, " ");
        setCursor(8, row);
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

// The number at the start of text, read as the C library reads a decimal number (spaces, a
// sign, digits with a decimal point, an exponent); 0 when the text starts with no number.
double readDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, ++digits;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    // Only the part that fits the pattern goes to strtod, which would also take hex and "inf".
    char number[64];
    auto length = static_cast<std::size_t>(p - start);
    if (length >= sizeof number) length = sizeof number - 1;
    std::memcpy(number, start, length);
    number[length] = '\0';
    return std::strtod(number, nullptr);
}
