#include "editing/field_editor.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "core/money.h"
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

// What the key just read is to the field: a character it types, a character it refuses (the
// error beep), or no character at all. An extended key that arrives as its scan code types the
// character of that code only within space to "}"; Alt+M (159) and Alt+9 (128) are no
// characters, nor is Ctrl+Backspace (127).
enum class Typed { character, refused, notACharacter };

static Typed typedCharacter(int key, FieldCharacters takes) {
    if (key == keyRefused) return Typed::refused;
    if (key >= 32 && key <= 125) return Typed::character;
    if (key < 32 || key == 127 || key > 255 || modifiers.extended) return Typed::notACharacter;
    const bool letter = key >= 128 && cp437::isLetterOrSign(static_cast<unsigned char>(key));
    return takes == FieldCharacters::label && letter ? Typed::character : Typed::refused;
}

// The characters that count towards maxLength: all of them, or in an amount all but spaces.
static int countedLength(const char* text, FieldCharacters takes) {
    int n = 0;
    for (const char* p = text; *p != '\0'; ++p)
        n += takes == FieldCharacters::label || *p != ' ';
    return n;
}

// The field's cells and colours, and the first character they show, which keeps the cursor
// in view.
struct FieldView {
    int x, y, width, fg, bg;
    int first;
};

static void showText(FieldView& v, const char* text, int position) {
    if (position < v.first) v.first = position;
    if (position >= v.first + v.width) v.first = position - v.width + 1;
    // No cell left blank after the text while some of it is hidden on the left (the cursor
    // takes a cell after the last character).
    const int lastFirst = static_cast<int>(std::strlen(text)) + 1 - v.width;
    if (v.first > lastFirst) v.first = lastFirst > 0 ? lastFirst : 0;
    writeColored(v.x, v.y, v.fg, v.bg, "%-*.*s", v.width, v.width, text + v.first);
    setCursor(v.x + position - v.first, v.y);
}

int fieldOnSelectionBar() {
    redrawRegister();
    return rowOf(view.selected);
}

int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes, bool (*accept)(const char* text, void* context),
              FieldLayout layOut, void* acceptContext) {
    // result may be the buffer of initialText: keep the starting text for Escape.
    char initial[workingCapacity + 1];
    std::snprintf(initial, sizeof initial, "%s", initialText);
    char text[workingCapacity + 1];
    std::memcpy(text, initial, sizeof text);
    if (width > workingCapacity) width = workingCapacity;
    if (width < 1) width = 1;
    if (maxLength > workingCapacity) maxLength = workingCapacity;

    FieldView field{x, y, width, fg, bg, 0};

    int length = static_cast<int>(std::strlen(text));
    int position = length;
    // While the editor is open, a paste types its characters (as far as the field takes them).
    console->pasteTypesText(true);
    for (;;) {
        showText(field, text, position);
        int key = readKeyOrResize();
        if (key == keyResize) { // laid out again at the new height, the field where it now is
            field.y = layOut();
            continue;
        }
        if (Typed t = typedCharacter(key, takes); t != Typed::notACharacter) {
            // The spaces between an amount's digit groups do not count towards its length.
            const bool counted = takes == FieldCharacters::label || key != ' ';
            if (t == Typed::refused || length >= workingCapacity ||
                (counted && countedLength(text, takes) >= maxLength)) {
                errorBeep();
                continue;
            }
            std::memmove(text + position + 1, text + position,
                         static_cast<std::size_t>(length - position + 1));
            text[position++] = static_cast<char>(key);
            ++length;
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
            if (accept != nullptr && std::strcmp(text, initial) != 0 &&
                !accept(text, acceptContext)) {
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

// An amount as typed (readTypedAmount) with two decimals at most: a third would be lost. The
// editor's Enter on a changed text reads it here, once: its value into the double at value.
static bool isTypedAmount(const char* text, void* value) {
    int decimals = 0;
    return readTypedAmount(text, *static_cast<double*>(value), &decimals) && decimals <= 2;
}

AmountEdit editAmountField(int x, int y, int width, int fg, int bg, double shown, bool toTheCent,
                           double& typed, FieldLayout layOut) {
    // Rounded to the cent as the cells show it (from the exact value, as printf rounds); beyond
    // the cents a double holds, the amount as it is.
    if (toTheCent) shown = roundedToCent(shown);
    // The French way, with a decimal comma, as the user types it.
    char start[32];
    amountToText(shown, start);
    if (std::strcmp(start, "0") == 0) start[0] = '\0';
    if (char* point = std::strchr(start, '.')) *point = ',';
    char text[editorCapacity];
    double read = 0.0;
    if (editField(x, y, width, 11, fg, bg, start, text, FieldCharacters::amount, isTypedAmount,
                  layOut, &read) == 0)
        return AmountEdit::escaped;
    // The text it opened with, or its value written otherwise, keeps the amount exactly: no
    // round trip through the decimals (nor through euros).
    if (std::strcmp(text, start) == 0) return AmountEdit::unchanged;
    typed = read;
    if (typed == shown) return AmountEdit::unchanged;
    return AmountEdit::typed;
}
