// The PC that the register believes it runs on.
//
// The register writes characters and attributes into the video memory (80 columns, as many
// rows as the terminal has from 23 up; 25 on the PC) and moves the hardware cursor; it reads
// keyboard bytes with the DOS semantics (a character, or 0 then the PC scan code), sounds the
// speaker, reads today's date and writes to standard output. A Console provides the keyboard,
// speaker, clock and standard output: the real terminal, or the scripted console of the tests. This
// header is all the register code knows of Linux.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>

// ---- Video memory --------------------------------------------------------------------------

inline constexpr int screenColumns = 80;
// The screen has the terminal's rows: at least minScreenRows (the register window then has 20
// rows: tmux's pane at 24 rows, under its status line), pcScreenRows on the PC, at most
// maxScreenRows (a taller terminal shows the rest blank).
inline constexpr int minScreenRows = 23;
inline constexpr int pcScreenRows = 25;
inline constexpr int maxScreenRows = 200;
// The rows in use, minScreenRows..maxScreenRows: pcScreenRows until the register takes the
// terminal's (setScreenRows in screen/text_screen).
extern int screenRows;

// Character byte then attribute byte (background × 16 + foreground) per cell, 160 bytes a row.
extern std::uint8_t videoMemory[screenColumns * maxScreenRows * 2];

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

// What the review of a bank statement (F3) asks of the import: the statement matched against
// the account as it is in memory, its file image handed over in pieces (the header, then the
// live records, as a save writes them; then whatever else the import is to read after them),
// fed one after the other as the import reads them: nothing is copied. What the register added
// to the account's companion and has not saved follows, as a companion's text.
struct StatementReviewRequest {
    const char* statementPath;
    int accountPlace; // which account of a file of several: 1 the first; 0 none chosen yet
    const WriteBuffer* parts;
    int partCount;
    const char* companionPath = ""; // the account's companion, "" when it has none
    const char* columns = "";       // a CSV's columns as the user named them, "" for none
};

// Takes an answer as it comes (the review's, from talvor-import): called with the bytes come
// and not taken yet, whenever more came; returns how many it took from their start (the rest
// is handed again with what follows), or answerRefused when the answer can be no good, which
// ends the exchange at once.
using AnswerTaker = std::size_t (*)(const char* bytes, std::size_t length);
inline constexpr std::size_t answerRefused = ~std::size_t{0};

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
    // The rows of the terminal (the scripted console's are set by the test).
    virtual int terminalRows() { return pcScreenRows; }
    // While on, readKeyByte returns resizedByte as soon as the rows the screen should have
    // (terminalRows within minScreenRows..maxScreenRows) differ from screenRows: the reader
    // lays the screen out again. Off, a change waits for a reader that asks.
    virtual void reportResizes(bool on) { (void)on; }
    // At a refused key, before its error beep: what is evidently not typing is dropped (what
    // came with the key, the rest of a paste, a burst faster than any hand, the key's own
    // repeats), so that a plain paste or a held key never leaves the register deaf, and the
    // keys typed after it are kept.
    virtual void discardTypeahead() {}
    // Told when the -e option folds accents, for what the console writes of its own.
    virtual void setAccentFolding(bool on) { (void)on; }

    // The printer. A print job: startPrinting, the document's text in pieces (UTF-8, the print
    // document of core/printout), then handPrinting, which hands it over and returns at once:
    // the job goes on beside the register, under way until its outcome comes, one UTF-8 line
    // saying where it went or why it could not be printed ("Imprimé dans 'talvor-2026-12.pdf'";
    // a path in it between two tabs, as print/print_delivery.h says), taken with
    // takePrintOutcome (false while none waits). pdfStem is where a PDF goes when there is no
    // printer, without its ".pdf". One job at a time.
    virtual void startPrinting(const char* pdfStem) { (void)pdfStem; }
    virtual void printText(const char* text, std::size_t length) { (void)text, (void)length; }
    virtual void handPrinting() {}
    virtual bool printingUnderWay() { return false; }
    virtual bool takePrintOutcome(char* message, std::size_t size) {
        (void)message, (void)size;
        return false;
    }
    // Waits until the job under way ends, its outcome then waiting (at most its deadline: it is
    // then ended, its outcome saying it was abandoned).
    virtual void awaitPrinting() {}
    // While on, readKeyByte returns printedByte as soon as an outcome waits to be taken. Off,
    // the job still goes on, and its outcome waits for a reader that asks.
    virtual void reportPrinting(bool on) { (void)on; }

    // The review of a statement: talvor-import's answer (the plan in the records of
    // core/review_protocol.h, or its refusal) handed to take as it comes. True when the whole
    // answer was handed over, or take refused it; false when there is no answer (not started,
    // nothing said, too long, too late), with why in one UTF-8 line.
    virtual bool reviewStatement(const StatementReviewRequest& request, AnswerTaker take, char* why,
                                 std::size_t whySize);
};

// What readKeyByte returns, while resizes are reported, for a change of the terminal's size.
inline constexpr int resizedByte = 256;
// What readKeyByte returns, while a text editor is open, for a character typed or pasted that
// the field cannot hold (CP437 and the nearest letters lack it), or for what a paste holds
// after its first line end or tab: the editor refuses it with the beep.
inline constexpr int refusedByte = 257;
// What readKeyByte returns, while print outcomes are reported, for one that waits.
inline constexpr int printedByte = 258;

// The rows the screen should have on a terminal of that many rows.
inline int screenRowsFor(int terminalRows) {
    return terminalRows < minScreenRows   ? minScreenRows
           : terminalRows > maxScreenRows ? maxScreenRows
                                          : terminalRows;
}

// The console in use; set by main (the terminal) or by a test (the scripted console).
extern Console* console;

// ---- Files and the program ---------------------------------------------------------------------

// In platform/files.h: the account file read, replaced and copied safely, its lock, the
// program's own path.

// ---- Hang-up --------------------------------------------------------------------------------

// Called when the terminal goes away or the program is told to stop (end of input, SIGHUP,
// SIGTERM, Alt+X while the terminal is too small), outside any signal handler, before the
// terminal is restored and the program ends. It may return a CP437 line to show once the
// terminal is given back (where the unsaved changes went), or null.
using HangUpHandler = const char* (*)();
extern HangUpHandler hangUpHandler;
