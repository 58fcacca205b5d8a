/*
 * Turns the bytes the console delivers into KeyCodes and keeps the Ctrl and Alt state of the
 * latest key in one shared object. A read clears ctrl and alt, takes a first byte, takes a scan
 * code after a 0, then looks the pair up in a table whose row supplies both the code and the
 * modifiers. Two of the three readers also let the console announce a resize or a print outcome
 * while they wait, and return that in place of a key. The same table serves in the other
 * direction, from a key's name to its bytes.
 */
#include "core/keyboard.h"

#include "platform/platform.h"

// Overwritten by the next read, so a caller that needs the modifiers of a key must look at them
// before it reads another.
Modifiers modifiers;

void resetKeyboard() { modifiers = Modifiers{}; }

// ---- The named keys ----------------------------------------------------------------------------

// clang-format off
const NamedKey namedKeys[] = {
    // name              DOS bytes    KeyCode       ctrl   alt
    {"Entrée",          13,  -1,  keyEnter,     false, false},
    {"Ctrl+Entrée",     10,  -1,  keyEnter,     true,  false}, // a line feed
    {"Echap",           27,  -1,  keyEscape,    false, false},
    {"BckSpace",         8,  -1,  keyBackspace, false, false},
    {"Tab",              9,  -1,  keyTab,       false, false},
    {"Espace",          32,  -1,  keySpace,     false, false},
    {"Ctrl+C",           3,  -1,  keyCtrlC,     true,  false},
    {"Ctrl+D",           4,  -1,  keyCtrlD,     false, false},
    {"Ctrl+L",          12,  -1,  keyCtrlL,     true,  false},
    {"Ctrl+P",          16,  -1,  keyCtrlP,     true,  false},
    {"Ctrl+R",          18,  -1,  keyCtrlR,     true,  false},
    {"Ctrl+U",          21,  -1,  keyCtrlU,     true,  false},
    {"Alt+BckSpace",     0,  14,  keyBackspace, false, true},
    {"Alt+E",            0,  18,  'E',          false, true},
    {"Alt+U",            0,  22,  'U',          false, true},
    {"Alt+X",            0,  45,  'X',          false, true},
    {"Alt+C",            0,  46,  'C',          false, true},
    {"Alt+B",            0,  48,  keyAltB,      false, true},
    {"Alt+M",            0,  50,  keyAltM,      false, true},
    {"Alt+\"-\"",        0,  74,  '-',          false, true},  // with the grey "-"
    {"Alt+\"+\"",        0,  78,  '+',          false, true},  // with the grey "+"
    {"Home",             0,  71,  keyHome,      false, false},
    {"Haut",             0,  72,  keyUp,        false, false},
    {"PgUp",             0,  73,  keyPageUp,    false, false},
    {"Gauche",           0,  75,  keyLeft,      false, false},
    {"Droite",           0,  77,  keyRight,     false, false},
    {"End",              0,  79,  keyEnd,       false, false},
    {"Bas",              0,  80,  keyDown,      false, false},
    {"PgDn",             0,  81,  keyPageDown,  false, false},
    {"Inser",            0,  82,  keyInsert,    false, false},
    {"Suppr",            0,  83,  keyDelete,    false, false},
    {"F1",               0,  59,  keyF1,        false, false},
    {"F2",               0,  60,  keyF2,        false, false},
    {"F3",               0,  61,  keyF3,        false, false},
    {"F4",               0,  62,  keyF4,        false, false},
    {"F5",               0,  63,  keyF5,        false, false},
    {"F6",               0,  64,  keyF6,        false, false},
    {"F7",               0,  65,  keyF7,        false, false},
    {"F8",               0,  66,  keyF8,        false, false},
    {"F9",               0,  67,  keyF9,        false, false},
    {"F10",              0,  68,  keyF10,       false, false},
    {"F11",              0, 133,  keyF11,       false, false},
    {"F12",              0, 134,  keyF12,       false, false},
    {"Ctrl+Haut",        0, 141,  keyUp,        true,  false},
    {"Ctrl+Bas",         0, 145,  keyDown,      true,  false},
    {"Ctrl+Suppr",       0, 147,  keyDelete,    true,  false},
    {"Alt+Haut",         0, 152,  keyUp,        false, true},
    {"Alt+Bas",          0, 160,  keyDown,      false, true},
};
// clang-format on
const int namedKeyCount = sizeof namedKeys / sizeof namedKeys[0];

// Compares byte by byte, so accents and capitals must match the table exactly. The result points
// into the static table and is not to be freed; name must not be null.
const NamedKey* findNamedKey(const char* name) {
    for (int i = 0; i < namedKeyCount; ++i) {
        const NamedKey& k = namedKeys[i];
        const char *a = k.name, *b = name;
        while (*a != '\0' && *a == *b)
            ++a, ++b;
        // The loop stops at a difference or at the end of k.name, so equality here means that both
        // strings ended together. For "F10", the row "F1" stops at '\0' against '0' and is passed
        // over.
        if (*a == *b) return &k;
    }
    return nullptr;
}

// ---- Reading a key ------------------------------------------------------------------------------

// A key of the table by its DOS bytes: its KeyCode and modifiers. Any other character stands
// for itself, and an unlisted extended key acts as the character of its scan code.
static int mapKey(int first, int second) {
    for (int i = 0; i < namedKeyCount; ++i) {
        const NamedKey& k = namedKeys[i];
        // A nonzero first byte decides alone, which is why keyFrom can pass -1 as second. After a
        // 0 the scan code must match too: 0 then 72 gives keyUp, 0 then 141 gives keyUp with ctrl.
        if (k.first != first || (first == 0 && k.second != second)) continue;
        modifiers.ctrl = k.ctrl;
        modifiers.alt = k.alt;
        return k.keyCode;
    }
    // Here ctrl and alt stay false, as the readers left them. Byte 16 is listed and gives keyCtrlP
    // with ctrl, while 0 then 16 is not listed and gives the same 16 without ctrl;
    // modifiers.extended tells the two apart.
    return first != 0 ? first : second;
}

// The key whose first byte is b: a character, or 0 and then the scan code.
static int keyFrom(int b) {
    modifiers.extended = b == 0;
    // Tested before the table, so that this byte is not taken for a character.
    if (b == refusedByte) return keyRefused;
    // The second byte is read only after a 0; reading it for a plain character would swallow the
    // next key.
    return b != 0 ? mapKey(b, -1) : mapKey(0, console->readKeyByte());
}

int readKey() {
    modifiers.ctrl = false;
    modifiers.alt = false;
    return keyFrom(console->readKeyByte());
}

// A key, or what the console reports meanwhile: resizes, and print outcomes when asked.
static int readKeyReporting(bool printing) {
    // Reporting is on only around the one read of a first byte. It is off again before keyFrom may
    // read a scan code, so the two bytes of an extended key are read without asking for reports
    // between them.
    console->reportResizes(true);
    if (printing) console->reportPrinting(true);
    modifiers.ctrl = false;
    modifiers.alt = false;
    const int b = console->readKeyByte();
    console->reportResizes(false);
    if (printing) console->reportPrinting(false);
    // A report returns without going through keyFrom: ctrl and alt are false, but
    // modifiers.extended still describes the key before it.
    return b == resizedByte ? keyResize : b == printedByte ? keyPrinted : keyFrom(b);
}

int readKeyOrResize() { return readKeyReporting(false); }

int readKeyOrEvent() { return readKeyReporting(true); }
