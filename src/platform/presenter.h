// Shows the video memory (80 columns, 24 rows or more) on a terminal with as few bytes as it can.
//
// The presenter remembers what the terminal shows (the front frame) and, for each new frame,
// sends only the cells that changed: one SGR per color change, cursor moves only where the
// next changed cell is not where the terminal's cursor already is, the hardware cursor placed
// last, the whole frame wrapped in synchronized output. A scroll of a band of rows that the
// register reported is sent as a scroll of that region of the terminal. It writes into a
// FrameOutput and never touches a file descriptor, so that tests can feed its output to a
// terminal emulator.
#pragma once

#include "platform/platform.h"
#include "platform/terminal_type.h"

#include <cstddef>
#include <cstdint>

// How colors are spelt to the terminal.
enum class ColorMode {
    truecolor,  // 38;2;r;g;b: the VGA colors exactly
    palette256, // 38;5;n: the nearest of the 6×6×6 cube and the grey ramp
    ansi16,     // 30–37, 90–97 and 40–47
};

// Picks the color mode from the values of COLORTERM and TERM (either may be null).
ColorMode colorModeFor(const char* colorterm, const char* term);

// Whether line feeds and CR are as cheap as other bytes for the terminal, from the values of
// XTERM_VERSION and TERM (either may be null): not in xterm itself, which sets the first and a
// TERM of its own (inside tmux or screen, TERM is theirs: they parse the bytes).
bool lineFeedsCheapFor(const char* xtermVersion, const char* term);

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
    static constexpr std::uint32_t unknownCell = 0xFFFFFFFFu;
    static constexpr int maxScrolls = 32;

    struct Scroll {
        int firstRow, lastRow, direction, count;
    };

    struct Move;
    void sendScroll(const Scroll& s, FrameOutput& out);
    Move printOver(const Move& prefix, int fromColumn, int column, int row, int pen,
                   const std::uint8_t* video) const;
    void moveTo(int column, int row, const std::uint8_t* video, FrameOutput& out);
    void setPen(int foreground, int background, FrameOutput& out);
    void sendCell(int column, int row, std::uint32_t cell, FrameOutput& out);

    struct Glyph {
        char bytes[3];
        std::uint8_t length;
    };

    ColorMode mode_;
    bool lineFeeds_ = true;
    Glyph glyphs_[256]; // each CP437 byte as the terminal's character set has it
    int rows_ = 25;
    std::uint32_t front_[columns * maxRows]; // what the terminal shows: char | attribute << 8
    bool repaintAll_;                        // the next frame starts from a cleared screen
    Scroll scrolls_[maxScrolls];             // scrolls reported since the last frame, in order
    int scrollCount_;
    bool scrollsLost_;  // more scrolls than fit: send none, just the diff
    bool cursorKnown_;  // the terminal's cursor is at cursorColumn_, cursorRow_
    int lastColumnRow_; // else, the row whose last column was written last (0: not known)
    int cursorColumn_, cursorRow_;
    bool penKnown_; // the terminal's colors are penForeground_/Background_
    int penForeground_, penBackground_;
};
