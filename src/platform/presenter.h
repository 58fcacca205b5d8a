// Shows the video memory (80 columns, 23 rows or more) on a terminal with as few bytes as it can.
//
// The presenter remembers what the terminal shows (the front frame) and, for each new frame,
// sends only the cells that changed: one SGR per color change, cursor moves only where the
// next changed cell is not where the terminal's cursor already is, the hardware cursor placed
// last, the whole frame wrapped in synchronized output. A scroll of a band of rows that the
// register reported is sent as a scroll of that region of the terminal. It writes into an
// FrameOutput and never touches a file descriptor, so that tests can feed its output to a
// terminal emulator.
#pragma once

#include "platform/platform.h"
#include "platform/terminal_type.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// How colors are spelt to the terminal.
enum class ColorMode {
    truecolor,  // 38;2;r;g;b: the VGA colors exactly
    palette256, // 38;5;n: the nearest of the 6×6×6 cube and the grey ramp
    ansi16,     // 30–37, 90–97 and 40–47
};

// Picks the color mode from the values of COLORTERM and TERM (either may be null).
ColorMode colorModeFor(const char* colorterm, const char* term);

// Whether line feeds and CR are as cheap as other bytes for the terminal named by TERM (may be
// null): only in the emulators measured to take them so (bench/emulators.py: urxvt, st, mlterm
// and kitty, whose types TERM keeps through ssh, sudo and su). xterm handles its pending X
// events at each one, and a terminal not known may do the same: there cursor moves are CSI
// sequences, which cost no emulator measured more than other bytes.
bool lineFeedsCheapFor(const char* term);

// Where the bytes of a frame go: a room, and what empties it when it is full (the terminal
// writes them out: a frame of any size goes out whole). A room that cannot be emptied keeps
// what fits and drops the rest.
class FrameOutput {
  public:
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;

    void clear() { size_ = 0; }
    const char* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void append(const char* text, std::size_t length);
    void append(const char* text); // zero-terminated
    void append(char c) {
        if (size_ < capacity_ || spill()) bytes_[size_++] = c;
    }
    // A glyph: at most 3 bytes, from an array of 3.
    void appendShort(const char* text, std::size_t length) {
        if (capacity_ - size_ < 3) return append(text, length);
        std::memcpy(bytes_ + size_, text, 3);
        size_ += length;
    }
    void appendNumber(int n);

  protected:
    FrameOutput(char* room, std::size_t capacity) : bytes_(room), capacity_(capacity) {}
    ~FrameOutput() = default;
    // Empties the full room, its bytes sent on (then cleared); false when it cannot.
    virtual bool spill() { return false; }

  private:
    char* bytes_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// The bytes of one frame in one room, for the tests and the benchmarks that read a frame whole:
// far more than a whole repaint of the register at 200 rows (30 KB or so).
class OutputBuffer final : public FrameOutput {
  public:
    static constexpr std::size_t capacity = 160 * 1024;
    OutputBuffer() : FrameOutput(room_, capacity) {}

  private:
    char room_[capacity];
};

class Presenter {
  public:
    static constexpr int columns = 80;
    static constexpr int maxRows = maxScreenRows;

    explicit Presenter(ColorMode mode = ColorMode::truecolor);

    void setColorMode(ColorMode mode);
    ColorMode colorMode() const { return mode_; }
    // The character set the terminal shows (UTF-8 unless told); glyphs it lacks are folded.
    void setCharset(Charset charset);
    // The bytes of the glyph of a CP437 byte in that set, into out (3 bytes at least).
    int glyphBytes(unsigned char b, char* out) const;

    // Whether cursor moves may use line feeds and carriage returns, the shortest (the default).
    // xterm handles its pending X events at each one: there they cost a frame more time than
    // any other bytes of it, and moves are CSI sequences alone (see bench/RESULTS.md).
    void setLineFeeds(bool allowed) { lineFeeds_ = allowed; }
    bool lineFeeds() const { return lineFeeds_; }

    // Forgets what the terminal shows: the next frame clears the screen in the register's
    // background (black: also the cells right of and below the register on a larger terminal)
    // and draws every cell.
    void invalidate();
    // Whether the terminal erases in the current background color (terminfo's "bce"; the
    // default). Where it does not, an erase leaves the terminal's own default colors, and the
    // cells around the register are written in its black instead.
    void setBackgroundErase(bool erases);
    // The terminal's size (80 × rows() until told): the cells right of and below the register
    // that must show its black. A change invalidates.
    void setTerminalSize(int width, int height);
    // The rows of the video memory that frames show (25 until told, at most maxRows); a change
    // invalidates.
    void setRows(int rows);
    int rows() const { return rows_; }

    // Rows firstRow..lastRow (1-based) of the video memory moved by one row, direction 1 up
    // (the top row of the band left it), 2 down. The next frame scrolls the terminal's region
    // the same way before it sends the cells that still differ.
    void noteScroll(int firstRow, int lastRow, int direction);

    // Writes into out (cleared first) what brings the terminal from the front frame to the
    // video memory (80 × rows() cells of character byte and attribute byte) with the cursor at
    // cursorColumn, cursorRow (1-based). out stays empty when the terminal already shows it.
    void present(const std::uint8_t* video, int cursorColumn, int cursorRow, FrameOutput& out);

  private:
    static constexpr int maxScrolls = 32;
    static constexpr int rowBytes = columns * 2; // a row of cells: character byte, attribute

    struct Scroll {
        int firstRow, lastRow, direction, count;
    };

    struct Move;
    struct Reprint;
    void sendScroll(const Scroll& s, FrameOutput& out);
    void blackOut(int column, int row, int count, FrameOutput& out);
    void blackOutMargins(FrameOutput& out);
    Reprint reprint(int from, int to, int row, const std::uint8_t* video) const;
    void moveTo(int column, int row, const std::uint8_t* video, FrameOutput& out);
    void writeMove(const Move& m, int column, int row, int fromRow, int fromColumn,
                   const std::uint8_t* video, FrameOutput& out);
    void setPen(int foreground, int background, FrameOutput& out);
    void sendRow(int row, const std::uint8_t* video, FrameOutput& out);

    struct Glyph {
        char bytes[3];
        std::uint8_t length;
    };

    struct Spelling {
        char bytes[16]; // "48;2;255;255;255" at most
        std::uint8_t length;
    };

    ColorMode mode_;
    Spelling colors_[2][16]; // the SGR parameters of each foreground, then each background
    bool lineFeeds_ = true;
    Glyph glyphs_[256]; // each CP437 byte as the terminal's character set has it
    int rows_ = 25;
    bool backgroundErase_ = true;
    int terminalColumns_ = 0, terminalRows_ = 0; // 0: as the register's
    // What the terminal shows, laid out as the video memory; a row not known (after a clear or
    // a scroll brought it in) differs from any.
    std::uint8_t front_[rowBytes * maxRows];
    bool rowKnown_[maxRows];
    bool repaintAll_;            // the next frame starts from a cleared screen
    Scroll scrolls_[maxScrolls]; // scrolls reported since the last frame, in order
    int scrollCount_;
    bool scrollsLost_;  // more scrolls than fit: send none, just the diff
    bool cursorKnown_;  // the terminal's cursor is at cursorColumn_, cursorRow_
    int lastColumnRow_; // else, the row whose last column was written last (0: not known)
    int cursorColumn_, cursorRow_;
    bool penKnown_;    // the terminal's colors are penForeground_/Background_
    int penAttribute_; // penForeground_ | penBackground_ << 4, -1 while not known
    int penForeground_, penBackground_;
};
