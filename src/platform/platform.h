// The PC that the register believes it runs on.
//
// The register writes characters and attributes into the 80 × 25 video memory and moves the
// hardware cursor; it reads keyboard bytes with the DOS semantics (a character, or 0 then
// the PC scan code), sounds the speaker, reads today's date and writes to standard output.
// A Console provides the keyboard, speaker, clock and standard output: the real terminal, or
// the scripted console of the tests. This header is all the register code knows of Linux.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Video memory --------------------------------------------------------------------------

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// Character byte then attribute byte (background × 16 + foreground) per cell, 160 bytes a row.
extern std::uint8_t videoMemory[screenColumns * screenRows * 2];

// The blinking hardware cursor, 1-based.
extern int hardwareCursorColumn;
extern int hardwareCursorRow;

// Clears the video memory and homes the cursor (for tests; the console stays as it was set).
void resetVideoMemory();

inline std::uint8_t& cellCharacter(int column, int row) {
    return videoMemory[((row - 1) * screenColumns + (column - 1)) * 2];
}
inline std::uint8_t& cellAttribute(int column, int row) {
    return videoMemory[((row - 1) * screenColumns + (column - 1)) * 2 + 1];
}

// ---- Keyboard, speaker, clock, standard output ------------------------------------------------

class Console {
  public:
    virtual ~Console() = default;
    // Blocks until a keyboard byte is available and returns it (0..255). Before it waits, the
    // real terminal shows the video memory. End of input is a hang-up and does not return.
    virtual int readKeyByte() = 0;
    virtual void tone(int hertz) = 0;
    virtual void silence() = 0;
    virtual void waitMilliseconds(int milliseconds) = 0;
    virtual void today(int& day, int& month, int& year) = 0;
    // Writes CP437 text to standard output.
    virtual void writeStandardOutput(const char* text, std::size_t length) = 0;
    // Writes CP437 text to standard error.
    virtual void writeStandardError(const char* text, std::size_t length) = 0;
    // Told after rows firstRow..lastRow of the video memory moved by one row (direction 1 up,
    // 2 down), so that the terminal can scroll instead of repainting.
    virtual void rowsScrolled(int firstRow, int lastRow, int direction) {
        (void)firstRow, (void)lastRow, (void)direction;
    }
    // Told while a text editor is open (on) and when it closes: a paste then types its
    // characters; otherwise a paste is dropped whole.
    virtual void pasteTypesText(bool on) { (void)on; }
};

// The console in use; set by main (the terminal) or by a test (the scripted console).
extern Console* console;

// ---- Files and the program ---------------------------------------------------------------------

// In platform/files.h: the account file read, replaced and copied safely, its lock, the
// program's own path.

// ---- Hang-up --------------------------------------------------------------------------------

// Called when the terminal goes away or the program is told to stop (end of input, SIGHUP,
// SIGTERM), outside any signal handler, before the terminal is restored and the program ends.
using HangUpHandler = void (*)();
extern HangUpHandler hangUpHandler;
