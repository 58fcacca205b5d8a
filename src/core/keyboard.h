// Keyboard input: one key as a KeyCode, with the Ctrl and Alt modifiers of that key.
#pragma once

// KeyCodes of the special keys.
enum KeyCode : int {
    keyBackspace = 8,
    keyTab = 9,
    keyEnter = 13,
    keyEscape = 27,
    keySpace = 32,
    keyDown = 300,
    keyUp = 301,
    keyLeft = 302,
    keyRight = 303,
    keyF1 = 304,
    keyF2 = 305,
    keyF3 = 306,
    keyF4 = 307,
    keyF5 = 308,
    keyF6 = 309,
    keyF7 = 310,
    keyF8 = 311,
    keyF9 = 312,
    keyF10 = 313,
    keyF11 = 314,
    keyF12 = 315,
    keyInsert = 316,
    keyDelete = 317,
    keyHome = 318,
    keyEnd = 319,
    keyPageUp = 320,
    keyPageDown = 321,
};

struct Modifiers {
    bool ctrl;
    bool alt;
};
extern Modifiers modifiers;

// Waits for one key, consumes it, sets the modifiers.
int readKey();
