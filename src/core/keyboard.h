// Keyboard input: one key as a KeyCode, with the Ctrl and Alt modifiers of that key.
#pragma once

// The KeyCodes that readKey returns besides the characters (which stand for themselves).
inline constexpr int keyCtrlC = 3;
inline constexpr int keyCtrlD = 4;
inline constexpr int keyBackspace = 8;
inline constexpr int keyTab = 9;
inline constexpr int keyCtrlL = 12;
inline constexpr int keyEnter = 13;
inline constexpr int keyCtrlP = 16; // also Alt+Q, without ctrl
inline constexpr int keyCtrlR = 18;
inline constexpr int keyCtrlU = 21;
inline constexpr int keyEscape = 27;
inline constexpr int keySpace = 32;
inline constexpr int keyAltM = 159;
inline constexpr int keyAltB = 198;
inline constexpr int keyDown = 300;
inline constexpr int keyUp = 301;
inline constexpr int keyLeft = 302;
inline constexpr int keyRight = 303;
inline constexpr int keyF1 = 304;
inline constexpr int keyF2 = 305;
inline constexpr int keyF3 = 306;
inline constexpr int keyF4 = 307;
inline constexpr int keyF5 = 308;
inline constexpr int keyF6 = 309;
inline constexpr int keyF7 = 310;
inline constexpr int keyF8 = 311;
inline constexpr int keyF9 = 312;
inline constexpr int keyF10 = 313;
inline constexpr int keyF11 = 314;
inline constexpr int keyF12 = 315;
inline constexpr int keyInsert = 316;
inline constexpr int keyDelete = 317;
inline constexpr int keyHome = 318;
inline constexpr int keyEnd = 319;
inline constexpr int keyPageUp = 320;
inline constexpr int keyPageDown = 321;
// Not keys: the terminal's rows changed (readKeyOrResize, readKeyOrEvent); a print job's
// outcome came (readKeyOrEvent only).
inline constexpr int keyResize = 400;
// Not a key: in an editor, a character typed or pasted that no field can hold; refused with
// the beep.
inline constexpr int keyRefused = 401;
inline constexpr int keyPrinted = 402;

struct Modifiers {
    bool ctrl;
    bool alt;
    bool extended; // the key came as 0 then its scan code (an arrow, Alt+D ...), not a character
};
extern Modifiers modifiers;

// The keys the register reads as more than their character, by the names the help gives them,
// with the DOS bytes that the keyboard gives for each (a character byte, or 0 then the PC scan
// code), and the KeyCode and modifiers that readKey makes of them. Tests, the monkey and the
// benchmarks type keys by these names.
struct NamedKey {
    const char* name;  // UTF-8: "Entrée", "Ctrl+Haut", "Alt+BckSpace" ...
    int first, second; // the DOS bytes; second is -1 after a character byte
    int keyCode;
    bool ctrl, alt;
};
extern const NamedKey namedKeys[];
extern const int namedKeyCount; // counted from the table: a new key needs no count kept by hand
// The key of that name, or null.
const NamedKey* findNamedKey(const char* name);

// Waits for one key, consumes it, sets the modifiers.
int readKey();
// The same, or keyResize as soon as the terminal's rows differ from the screen's: what every
// loop of the register reads (the main loop, the editors, the boxes, the help, the views), each
// laying itself out again at once on keyResize. Only the start-up's notices, which any key
// closes, read with readKey.
int readKeyOrResize();
// The same, or keyPrinted as soon as the outcome of a print job waits (Console::takePrintOutcome):
// for the loops whose status line says it (the register, the search results). Every other loop
// leaves it waiting.
int readKeyOrEvent();
// Forgets the modifiers (for tests).
void resetKeyboard();
