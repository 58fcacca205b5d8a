#include "core/keyboard.h"

#include "platform/platform.h"

Modifiers modifiers;

void resetKeyboard() { modifiers = Modifiers{}; }

// Keys that arrive as a character byte.
static int mapCharacter(int b) {
    switch (b) {
    case 10: modifiers.ctrl = true; return keyEnter; // Ctrl+Enter gives a line feed
    case 12:
    case 16:
    case 18:
    case 21: modifiers.ctrl = true; return b; // Ctrl+L, Ctrl+P, Ctrl+R, Ctrl+U
    default: return b;
    }
}

// Keys that arrive as 0 and then their PC scan code.
static int mapScanCode(int s) {
    struct Entry {
        int scanCode, keyCode;
        bool ctrl, alt;
    };
    // clang-format off
    static constexpr Entry table[] = {
        {14, keyBackspace, false, true}, // Alt+Backspace
        {18, 'E', false, true},          // Alt+E
        {22, 'U', false, true},          // Alt+U
        {45, 'X', false, true},          // Alt+X
        {48, 198, false, true},          // Alt+B
        {50, 159, false, true},          // Alt+M
        {71, keyHome, false, false},      {72, keyUp, false, false},
        {73, keyPageUp, false, false},    {74, '-', false, true}, // Alt + grey "-"
        {75, keyLeft, false, false},      {77, keyRight, false, false},
        {78, '+', false, true},          // Alt + grey "+"
        {79, keyEnd, false, false},       {80, keyDown, false, false},
        {81, keyPageDown, false, false},  {82, keyInsert, false, false},
        {83, keyDelete, false, false},    {133, keyF11, false, false},
        {134, keyF12, false, false},      {141, keyUp, true, false},   // Ctrl+Up
        {145, keyDown, true, false},      {147, keyDelete, true, false}, // Ctrl+Down, Ctrl+Delete
        {152, keyUp, false, true},        {160, keyDown, false, true}, // Alt+Up, Alt+Down
    };
    // clang-format on
    if (s >= 59 && s <= 68) return keyF1 + (s - 59);
    for (const Entry& e : table) {
        if (e.scanCode == s) {
            modifiers.ctrl = e.ctrl;
            modifiers.alt = e.alt;
            return e.keyCode;
        }
    }
    return s; // an unlisted extended key acts as the character of its scan code
}

int readKey() {
    modifiers.ctrl = false;
    modifiers.alt = false;
    int b = console->readKeyByte();
    if (b != 0) return mapCharacter(b);
    return mapScanCode(console->readKeyByte());
}
