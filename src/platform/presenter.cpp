#include "platform/presenter.h"

#include "platform/cp437.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// ---- Colors ------------------------------------------------------------------------------------

namespace {

struct Rgb {
    int r, g, b;
};

// The 16 PC text colors as the VGA draws them, in PC order.
constexpr Rgb vgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// PC and ANSI number their first eight colors differently: bits 0 (blue) and 2 (red) swap.
constexpr int ansiColor(int pc) { return (pc & 0xA) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// The 256-color index nearest to an RGB color, among entries 16..255 only: entries 0..15
// follow the terminal's theme, the cube and the grey ramp do not.
constexpr int nearest256(Rgb c) {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    int best = 16;
    long bestDistance = -1;
    for (int i = 16; i < 256; ++i) {
        Rgb p{};
        if (i < 232) {
            int k = i - 16;
            p = {levels[k / 36], levels[k / 6 % 6], levels[k % 6]};
        } else {
            int v = 8 + 10 * (i - 232);
            p = {v, v, v};
        }
        long d = long(p.r - c.r) * (p.r - c.r) + long(p.g - c.g) * (p.g - c.g) +
                 long(p.b - c.b) * (p.b - c.b);
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

struct Palette256 {
    int index[16];
    constexpr Palette256() : index{} {
        for (int i = 0; i < 16; ++i)
            index[i] = nearest256(vgaPalette[i]);
    }
};
constexpr Palette256 palette256;

void appendColor(FrameOutput& out, ColorMode mode, bool background, int color) {
    switch (mode) {
    case ColorMode::truecolor: {
        const Rgb& c = vgaPalette[color];
        out.append(background ? "48;2;" : "38;2;");
        out.appendNumber(c.r), out.append(';');
        out.appendNumber(c.g), out.append(';');
        out.appendNumber(c.b);
        break;
    }
    case ColorMode::palette256:
        out.append(background ? "48;5;" : "38;5;");
        out.appendNumber(palette256.index[color]);
        break;
    case ColorMode::ansi16:
        // Bright foregrounds as 90–97; a terminal has only eight backgrounds for sure.
        if (background) out.appendNumber(40 + ansiColor(color & 7));
        else out.appendNumber((color < 8 ? 30 : 90) + ansiColor(color & 7));
        break;
    }
}

} // namespace

// A cursor move spelt one way, to be compared with the others. One that writes cells again
// needs their colors first (pen: foreground | background << 4; -1 when any will do).
struct Presenter::Move {
    static constexpr int glyphRoom = 32; // the cells written again: at most this many bytes
    char bytes[16 + glyphRoom];
    int length = 0;
    int pen = -1;
    // An impossible move, which any other beats.
    static Move none() {
        Move m;
        m.length = static_cast<int>(sizeof m.bytes) + 1;
        return m;
    }
    void add(const char* s) {
        while (*s)
            bytes[length++] = *s++;
    }
    void add(const Move& m) {
        std::memcpy(bytes + length, m.bytes, static_cast<std::size_t>(m.length));
        length += m.length;
    }
    void addNumber(int n) {
        char digits[8];
        int k = 0;
        do
            digits[k++] = static_cast<char>('0' + n % 10), n /= 10;
        while (n > 0);
        while (k > 0)
            bytes[length++] = digits[--k];
    }
    // CSI n final, with n left out where it is the default 1.
    void csi(int n, char final) {
        add("\x1b[");
        if (n != 1) addNumber(n);
        bytes[length++] = final;
    }
};

ColorMode colorModeFor(const char* colorterm, const char* term) {
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColorMode::truecolor;
    if (term && std::strstr(term, "256color")) return ColorMode::palette256;
    return ColorMode::ansi16;
}

bool lineFeedsCheapFor(const char* xtermVersion, const char* term) {
    const bool xterm = xtermVersion && *xtermVersion && term && std::strncmp(term, "xterm", 5) == 0;
    return !xterm;
}

// ---- Output buffer ------------------------------------------------------------------------------

void FrameOutput::append(const char* text, std::size_t length) {
    while (length > 0) {
        if (size_ == capacity_ && !spill()) return;
        const std::size_t n = length < capacity_ - size_ ? length : capacity_ - size_;
        std::memcpy(bytes_ + size_, text, n);
        size_ += n, text += n, length -= n;
    }
}

void FrameOutput::append(const char* text) { append(text, std::strlen(text)); }

void FrameOutput::appendNumber(int n) {
    char digits[12];
    int k = 0;
    unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do
        digits[k++] = static_cast<char>('0' + u % 10), u /= 10;
    while (u > 0);
    if (n < 0) append('-');
    while (k > 0)
        append(digits[--k]);
}

// ---- Presenter ----------------------------------------------------------------------------------

Presenter::Presenter(ColorMode mode) : mode_(mode) {
    setCharset(Charset::utf8);
    invalidate();
}

void Presenter::setCharset(Charset charset) {
    for (int b = 0; b < 256; ++b) {
        Glyph& g = glyphs_[b];
        if (charset == Charset::utf8) {
            char utf8[4];
            g.length =
                static_cast<std::uint8_t>(cp437::glyphUtf8(static_cast<unsigned char>(b), utf8));
            std::memcpy(g.bytes, utf8, g.length);
            continue;
        }
        char32_t c = cp437::glyphs[b];
        int byte = eightBitByte(charset, c);
        g.bytes[0] = static_cast<char>(byte >= 0 ? byte : cp437::asciiFallback(c));
        g.length = 1;
    }
    invalidate();
}

int Presenter::glyphBytes(unsigned char b, char* out) const {
    const Glyph& g = glyphs_[b];
    std::memcpy(out, g.bytes, g.length);
    return g.length;
}

void Presenter::setColorMode(ColorMode mode) {
    mode_ = mode;
    invalidate();
}

void Presenter::invalidate() {
    // The rows in use only: a frame never looks past them, and setRows invalidates again.
    std::fill(front_, front_ + columns * rows_, unknownCell);
    repaintAll_ = true;
    scrollCount_ = 0;
    scrollsLost_ = false;
    cursorKnown_ = false;
    lastColumnRow_ = 0;
    cursorColumn_ = cursorRow_ = 1;
    penKnown_ = false;
    penForeground_ = penBackground_ = 0;
}

void Presenter::setRows(int rows) {
    if (rows < 1) rows = 1;
    if (rows > maxRows) rows = maxRows;
    if (rows == rows_) return;
    rows_ = rows;
    invalidate();
}

void Presenter::noteScroll(int firstRow, int lastRow, int direction) {
    // A repaint from scratch makes scrolling pointless; so does a band too small to move.
    if (repaintAll_ || scrollsLost_) return;
    if (firstRow < 1 || lastRow > rows_ || firstRow >= lastRow) return;
    if (scrollCount_ > 0) {
        Scroll& last = scrolls_[scrollCount_ - 1];
        if (last.firstRow == firstRow && last.lastRow == lastRow && last.direction == direction) {
            if (last.count <= lastRow - firstRow) ++last.count;
            return;
        }
    }
    if (scrollCount_ == maxScrolls) {
        // Sending none of them is correct too: the diff then covers every moved row.
        scrollsLost_ = true;
        scrollCount_ = 0;
        return;
    }
    scrolls_[scrollCount_++] = {firstRow, lastRow, direction, 1};
}

// Scrolls the terminal's region like the video memory's band, by index (LF, which moves
// down only with output processing off) at the bottom margin or reverse index at the top:
// every terminal has them. The front frame moves the same way; the rows that came in are
// unknown, since terminals differ in the colors they blank them with.
void Presenter::sendScroll(const Scroll& s, FrameOutput& out) {
    out.append("\x1b["), out.appendNumber(s.firstRow), out.append(';');
    out.appendNumber(s.lastRow), out.append('r');
    out.append("\x1b["), out.appendNumber(s.direction == 1 ? s.lastRow : s.firstRow);
    out.append('H');
    for (int k = 0; k < s.count; ++k)
        out.append(s.direction == 1 ? "\n" : "\x1bM");
    out.append("\x1b[r"); // the whole screen again; this homes the cursor
    cursorKnown_ = false;
    lastColumnRow_ = 0;

    const int band = s.lastRow - s.firstRow + 1;
    const std::size_t n = static_cast<std::size_t>(s.count < band ? s.count : band);
    const std::size_t rows = static_cast<std::size_t>(band);
    std::uint32_t* first = &front_[(s.firstRow - 1) * columns];
    const std::size_t rowCells = columns;
    if (s.direction == 1) {
        std::memmove(first, first + n * rowCells, (rows - n) * rowCells * sizeof *first);
        for (std::size_t i = (rows - n) * rowCells; i < rows * rowCells; ++i)
            first[i] = unknownCell;
    } else {
        std::memmove(first + n * rowCells, first, (rows - n) * rowCells * sizeof *first);
        for (std::size_t i = 0; i < n * rowCells; ++i)
            first[i] = unknownCell;
    }
}

// Moves the terminal's cursor to column, row by the shortest spelling: CUP, or a move up or down
// (CUU, CUD, or line feeds for a few rows down) and one along the row (CR, CHA, CUF, CUB, BS, or
// the unchanged cells before the target written again, from the cursor's column or from the
// row's first after a CR). Without line feeds, neither line feeds nor CR.
void Presenter::moveTo(int column, int row, const std::uint8_t* video, FrameOutput& out) {
    if (cursorKnown_ && column == cursorColumn_ && row == cursorRow_) return;

    // CUP, its parameters left out where they are the default 1.
    Move best;
    best.add("\x1b[");
    if (row != 1) best.addNumber(row);
    if (column != 1) best.add(";"), best.addNumber(column);
    best.add("H");
    auto consider = [&best](const Move& m) {
        if (m.length < best.length) best = m;
    };
    // Writing cells again wins a tie: one run of glyphs is drawn at once, runs cut by moves
    // one by one.
    auto considerPrintOver = [&best](const Move& m) {
        if (m.length <= best.length) best = m;
    };

    // Past the last column the cursor's column is not known (a terminal may wait to wrap, a
    // wider one stands past it), but its row is: a move along the row from its start, or an
    // absolute one, ends the doubt.
    const int fromRow = cursorKnown_ ? cursorRow_ : lastColumnRow_;
    const int fromColumn = cursorKnown_ ? cursorColumn_ : 0; // 0: not known
    if (fromRow == 0) {
        out.append(best.bytes, static_cast<std::size_t>(best.length));
        cursorKnown_ = true, lastColumnRow_ = 0, cursorColumn_ = column, cursorRow_ = row;
        return;
    }
    // The unchanged cells before the target may be written again in the colors the terminal
    // has, or in those the target cell needs next.
    int pens[2] = {-1, -1};
    if (video && column > 1) {
        const std::uint8_t* target = &video[((row - 1) * columns + (column - 1)) * 2];
        int nextBackground = target[1] >> 4 & 0xF;
        if (mode_ == ColorMode::ansi16) nextBackground &= 7;
        pens[0] = penKnown_ ? (penForeground_ | penBackground_ << 4) : -1;
        pens[1] = (target[1] & 0xF) | nextBackground << 4;
    }
    auto alongRow = [&](const Move& vertical) {
        Move m = vertical;
        m.csi(column, 'G'), consider(m);
        if (column == 1 && lineFeeds_) m = vertical, m.add("\r"), consider(m);
        if (column == fromColumn) consider(vertical);
        else if (fromColumn > 0 && column > fromColumn)
            m = vertical, m.csi(column - fromColumn, 'C'), consider(m);
        else if (fromColumn > 0 && column == fromColumn - 1) m = vertical, m.add("\b"), consider(m);
        else if (fromColumn > 0) m = vertical, m.csi(fromColumn - column, 'D'), consider(m);
        Move fromStart;
        fromStart.add("\r");
        fromStart.add(vertical);
        for (int pen : pens) {
            if (pen < 0) continue;
            if (fromColumn > 0 && column > fromColumn)
                considerPrintOver(printOver(vertical, fromColumn, column, row, pen, video));
            if (lineFeeds_) considerPrintOver(printOver(fromStart, 1, column, row, pen, video));
        }
    };
    Move vertical;
    if (row > fromRow) vertical.csi(row - fromRow, 'B');
    else if (row < fromRow) vertical.csi(fromRow - row, 'A');
    alongRow(vertical);
    if (lineFeeds_ && row > fromRow && row - fromRow <= 3) {
        Move feeds;
        for (int k = fromRow; k < row; ++k)
            feeds.add("\n");
        alongRow(feeds);
    }
    if (best.pen >= 0) setPen(best.pen & 0xF, best.pen >> 4, out);
    out.append(best.bytes, static_cast<std::size_t>(best.length));
    cursorKnown_ = true;
    lastColumnRow_ = 0;
    cursorColumn_ = column;
    cursorRow_ = row;
}

// prefix, then the cells fromColumn..column-1 of row written again in pen; none() when one of
// them has other colors or they take too many bytes.
Presenter::Move Presenter::printOver(const Move& prefix, int fromColumn, int column, int row,
                                     int pen, const std::uint8_t* video) const {
    Move m = prefix;
    m.pen = pen;
    int room = Move::glyphRoom;
    for (int c = fromColumn; c < column; ++c) {
        const std::uint8_t* cell = &video[((row - 1) * columns + (c - 1)) * 2];
        if (cell[1] != pen && !(mode_ == ColorMode::ansi16 && (cell[1] & 0x7F) == pen))
            return Move::none();
        const Glyph& glyph = glyphs_[cell[0]];
        if (glyph.length > room) return Move::none();
        std::memcpy(m.bytes + m.length, glyph.bytes, glyph.length);
        m.length += glyph.length;
        room -= glyph.length;
    }
    return m;
}

// Sets the colors with one SGR, naming only those that change. Both are always explicit,
// never the terminal's defaults, so the screen looks the same on light and dark themes.
void Presenter::setPen(int foreground, int background, FrameOutput& out) {
    const bool fgChanges = !penKnown_ || foreground != penForeground_;
    const bool bgChanges = !penKnown_ || background != penBackground_;
    if (!fgChanges && !bgChanges) return;
    out.append("\x1b[");
    if (fgChanges) appendColor(out, mode_, false, foreground);
    if (fgChanges && bgChanges) out.append(';');
    if (bgChanges) appendColor(out, mode_, true, background);
    out.append('m');
    penKnown_ = true;
    penForeground_ = foreground;
    penBackground_ = background;
}

void Presenter::sendCell(int column, int row, std::uint32_t cell, FrameOutput& out) {
    const int attribute = static_cast<int>(cell >> 8);
    int background = attribute >> 4 & 0xF;
    if (mode_ == ColorMode::ansi16) background &= 7;
    setPen(attribute & 0xF, background, out);
    const Glyph& glyph = glyphs_[cell & 0xFF];
    out.append(glyph.bytes, glyph.length);
    front_[(row - 1) * columns + (column - 1)] = cell;
    // Past the last column the terminal's cursor waits to wrap (or, on a wider terminal,
    // stands outside the register): place it again before the next cell.
    if (column == columns) cursorKnown_ = false, lastColumnRow_ = row;
    else cursorColumn_ = column + 1;
}

void Presenter::present(const std::uint8_t* video, int cursorColumn, int cursorRow,
                        FrameOutput& out) {
    out.clear();
    bool framed = false; // inside synchronized output
    auto beginFrame = [&] {
        if (!framed) out.append("\x1b[?2026h"), framed = true;
    };

    if (repaintAll_) {
        beginFrame();
        // Plain attributes, the whole screen as scroll region (which homes the cursor), cleared
        // in the register's colors: the cells beyond its 80 columns and its rows keep them.
        out.append("\x1b[0m\x1b[r");
        penKnown_ = false;
        setPen(7, 0, out);
        out.append("\x1b[2J");
        repaintAll_ = false;
        cursorKnown_ = true;
        cursorColumn_ = cursorRow_ = 1;
    }
    for (int i = 0; i < scrollCount_; ++i)
        beginFrame(), sendScroll(scrolls_[i], out);
    scrollCount_ = 0;
    scrollsLost_ = false;

    for (int row = 1; row <= rows_; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const std::uint8_t* v = &video[((row - 1) * columns + (column - 1)) * 2];
            const std::uint32_t cell = v[0] | static_cast<std::uint32_t>(v[1]) << 8;
            if (front_[(row - 1) * columns + (column - 1)] == cell) continue;
            beginFrame();
            moveTo(column, row, video, out);
            sendCell(column, row, cell, out);
        }
    }

    if (cursorColumn < 1) cursorColumn = 1;
    if (cursorColumn > columns) cursorColumn = columns;
    if (cursorRow < 1) cursorRow = 1;
    if (cursorRow > rows_) cursorRow = rows_;
    moveTo(cursorColumn, cursorRow, nullptr, out);
    if (framed) out.append("\x1b[?2026l");
}
