// What the environment says of the terminal before the register takes it: whether its type
// can address the cursor at all (terminfo), and which character set it shows (the locale).
#pragma once

#include <cstddef>

// Whether the terminal named by TERM (may be null) can show the register.
enum class TerminalVerdict {
    usable,     // its terminfo entry places the cursor (or its name is not one to look up)
    assumeAnsi, // the terminfo database has no entry for it: taken as an ANSI terminal
    refused,    // TERM unset or empty, "dumb", or an entry without cursor addressing
};
// The reason of a refusal, or the warning for assumeAnsi, in French and in code page 437,
// goes to why.
TerminalVerdict terminalCanShowRegister(const char* term, char* why, std::size_t whySize);

// The terminfo entry of a terminal type in its compiled form: true when it could be read, and
// hasCursorAddress then tells whether it has "cup". A pure function, for tests.
bool terminfoCursorAddress(const unsigned char* entry, std::size_t length, bool& hasCursorAddress);
// Whether a compiled terminfo entry has "bce" (an erase fills the cells with the current
// background color, not the terminal's default one); false when it cannot be read.
bool terminfoBackColorErase(const unsigned char* entry, std::size_t length);
// The same for the terminal named by TERM (may be null): false when it has no entry.
bool terminalErasesInBackground(const char* term);

// The character sets the register can write: UTF-8, the two Latin ones of French, Windows'
// 1252 and plain ASCII (the C locale).
enum class Charset { utf8, latin1, latin9, windows1252, ascii };

// The character set of the terminal as the locale variables say it (LC_ALL, else LC_CTYPE,
// else LANG; any may be null). False, with the set's name in name, for a set the register
// cannot write.
bool charsetFromLocale(const char* lcAll, const char* lcCtype, const char* lang, Charset& charset,
                       char* name, std::size_t nameSize);

// The byte of a Unicode character in an eight-bit set, -1 when the set lacks it.
int eightBitByte(Charset charset, char32_t c);
// The Unicode character of a byte of an eight-bit set (0 when it has none).
char32_t eightBitCharacter(Charset charset, unsigned char b);
