#include "platform/presenter.h"

#include "platform/cp437.h"

#include <cstdio>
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

// The SGR parameters of a color in a mode, into out (16 bytes at least, not terminated); their
// length.
int spellColor(char* out, ColorMode mode, bool background, int color) {
    char text[24];
    int n = 0;
    switch (mode) {
    case ColorMode::truecolor: {
        const Rgb& c = vgaPalette[color];
        n = std::snprintf(text, sizeof text, "%s;2;%d;%d;%d", background ? "48" : "38", c.r, c.g,
                          c.b);
        break;
    }
    case ColorMode::palette256:
        n = std::snprintf(text, sizeof text, "%s;5;%d", background ? "48" : "38",
                          palette256.index[color]);
        break;
    case ColorMode::ansi16:
        // Bright foregrounds as 90–97; a terminal has only eight backgrounds for sure.
        n = std::snprintf(text, sizeof text, "%d",
                          background  ? 40 + ansiColor(color & 7)
                          : color < 8 ? 30 + ansiColor(color & 7)
                                      : 90 + ansiColor(color & 7));
        break;
    }
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return n;
}

// The length of a number's digits, and of CSI n final with n left out where it is 1.
constexpr int digitCount(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }
constexpr int csiLength(int n) { return 3 + (n != 1 ? digitCount(n) : 0); }

void appendCsi(FrameOutput& out, int n, char final) {
    out.append("\x1b[");
    if (n != 1) out.appendNumber(n);
    out.append(final);
}

} // namespace

// A cursor move as the presenter may spell it, by its length alone: the bytes are written only
// for the shortest. A vertical part (none, CUD or CUU, line feeds), then one along the row;
// the moves that write cells again need their colors first (pen: foreground | background << 4,
// -1 when any will do).
struct Presenter::Move {
    enum class Vertical : std::uint8_t { none, csi, feeds };
    enum class Along : std::uint8_t {
        cup,            // CSI row;column H alone
        cha,            // CSI column G
        carriageReturn, // CR, to the first column
        stay,           // the column is the cursor's
        forward,        // CUF
        backspace,      // BS
        back,           // CUB
        printOver,      // the cells from the cursor's column to the target written again
        printFromStart, // CR first, then the cells from the row's first written again
    };
    int length;
    int pen = -1;
    Vertical vertical = Vertical::none;
    Along along = Along::cup;
};

// The cells from..to-1 of a row written again, as one pen may: their colors when they all have
// the same (normalised as the pen is), the bytes of their glyphs, and whether they fit in the
// room a move may take.
struct Presenter::Reprint {
    static constexpr int room = 32; // at most this many bytes of glyphs
    bool fits = false;
    int pen = -1;
    int bytes = 0;
    bool serves(int wanted) const { return fits && wanted >= 0 && pen == wanted; }
};

ColorMode colorModeFor(const char* colorterm, const char* term) {
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColorMode::truecolor;
    if (term && std::strstr(term, "256color")) return ColorMode::palette256;
    return ColorMode::ansi16;
}

bool lineFeedsCheapFor(const char* term) {
    // The terminal types of the emulators that draw a line feed or a CR as cheaply as a CSI
    // move, each alone or with a suffix after '-' (st-256color, rxvt-unicode-256color).
    static constexpr const char* cheap[] = {"rxvt-unicode", "st", "mlterm", "xterm-kitty"};
    if (term == nullptr) return false;
    for (const char* type : cheap) {
        const std::size_t n = std::strlen(type);
        if (std::strncmp(term, type, n) == 0 && (term[n] == '\0' || term[n] == '-')) return true;
    }
    return false;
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

Presenter::Presenter(ColorMode mode) {
    setColorMode(mode);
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
    // Each color's SGR parameters, spelt once.
    for (int background = 0; background < 2; ++background)
        for (int color = 0; color < 16; ++color) {
            Spelling& c = colors_[background][color];
            c.length = static_cast<std::uint8_t>(spellColor(c.bytes, mode, background == 1, color));
        }
    invalidate();
}

void Presenter::invalidate() {
    for (bool& known : rowKnown_)
        known = false;
    repaintAll_ = true;
    scrollCount_ = 0;
    scrollsLost_ = false;
    cursorKnown_ = false;
    lastColumnRow_ = 0;
    cursorColumn_ = cursorRow_ = 1;
    penKnown_ = false;
    penAttribute_ = -1;
    penForeground_ = penBackground_ = 0;
}

void Presenter::setBackgroundErase(bool erases) {
    if (erases == backgroundErase_) return;
    backgroundErase_ = erases;
    invalidate();
}

void Presenter::setTerminalSize(int width, int height) {
    if (width == terminalColumns_ && height == terminalRows_) return;
    terminalColumns_ = width;
    terminalRows_ = height;
    invalidate();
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

// count cells from column, row written as spaces in the register's black, as far as half the
// frame's bytes allow (the rest for the register's cells); the cursor is placed again after.
void Presenter::blackOut(int column, int row, int count, FrameOutput& out) {
    const int room = static_cast<int>(OutputBuffer::capacity / 2) - static_cast<int>(out.size());
    if (count > room - 32) count = room - 32;
    if (count <= 0) return;
    setPen(7, 0, out);
    out.append("\x1b["), out.appendNumber(row), out.append(';');
    out.appendNumber(column), out.append('H');
    for (int i = 0; i < count; ++i)
        out.append(' ');
    cursorKnown_ = false;
    lastColumnRow_ = 0;
}

// Where an erase leaves the terminal's own default colors: the cells right of the register's
// columns and below its rows written in its black.
void Presenter::blackOutMargins(FrameOutput& out) {
    const int width = terminalColumns_ > columns ? terminalColumns_ : columns;
    const int height = terminalRows_ > rows_ ? terminalRows_ : rows_;
    for (int row = 1; row <= height; ++row) {
        if (row <= rows_) blackOut(columns + 1, row, width - columns, out);
        else blackOut(1, row, width, out);
    }
}

// Scrolls the terminal's region like the video memory's band, by index (LF, which moves
// down only with output processing off) at the bottom margin or reverse index at the top:
// every terminal has them. The front frame moves the same way; the rows that came in are
// unknown, since terminals differ in the colors they blank them with. On a terminal wider than
// the register, the part of those rows beyond its columns must show its black: erased in it
// where the terminal erases in the current background, else written.
void Presenter::sendScroll(const Scroll& s, FrameOutput& out) {
    const bool wider = terminalColumns_ > columns;
    if (wider && backgroundErase_ && (!penKnown_ || penBackground_ != 0))
        setPen(penKnown_ ? penForeground_ : 7, 0, out);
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
    const int n = s.count < band ? s.count : band;
    std::uint8_t* first = &front_[(s.firstRow - 1) * rowBytes];
    bool* known = &rowKnown_[s.firstRow - 1];
    const auto moved = static_cast<std::size_t>((band - n) * rowBytes);
    const auto kept = static_cast<std::size_t>(band - n);
    if (s.direction == 1) {
        std::memmove(first, first + n * rowBytes, moved);
        std::memmove(known, known + n, kept);
        for (int i = band - n; i < band; ++i)
            known[i] = false;
    } else {
        std::memmove(first + n * rowBytes, first, moved);
        std::memmove(known + n, known, kept);
        for (int i = 0; i < n; ++i)
            known[i] = false;
    }
    if (wider && !backgroundErase_) {
        const int newRows = static_cast<int>(n);
        const int from = s.direction == 1 ? s.lastRow - newRows + 1 : s.firstRow;
        for (int row = from; row < from + newRows; ++row)
            blackOut(columns + 1, row, terminalColumns_ - columns, out);
    }
}

// Moves the terminal's cursor to column, row by the shortest spelling: CUP, or a move up or down
// (CUU, CUD, or line feeds for a few rows down) and one along the row (CR, CHA, CUF, CUB, BS, or
// the unchanged cells before the target written again, from the cursor's column or from the
// row's first after a CR). Without line feeds, neither line feeds nor CR. The spellings are
// compared by their lengths; only the shortest is written.
void Presenter::moveTo(int column, int row, const std::uint8_t* video, FrameOutput& out) {
    if (cursorKnown_ && column == cursorColumn_ && row == cursorRow_) return;

    // CUP, its parameters left out where they are the default 1.
    Move best;
    best.length = 3 + (row != 1 ? digitCount(row) : 0) + (column != 1 ? 1 + digitCount(column) : 0);

    // Past the last column the cursor's column is not known (a terminal may wait to wrap, a
    // wider one stands past it), but its row is: a move along the row from its start, or an
    // absolute one, ends the doubt.
    const int fromRow = cursorKnown_ ? cursorRow_ : lastColumnRow_;
    const int fromColumn = cursorKnown_ ? cursorColumn_ : 0; // 0: not known
    if (fromRow != 0) {
        auto consider = [&best](Move::Vertical v, Move::Along a, int length, int pen = -1) {
            if (length < best.length) best = {length, pen, v, a};
        };
        // Writing cells again wins a tie: one run of glyphs is drawn at once, runs cut by
        // moves one by one.
        auto considerReprint = [&best](Move::Vertical v, Move::Along a, int length, int pen) {
            if (length <= best.length) best = {length, pen, v, a};
        };
        // The unchanged cells before the target may be written again in the colors the
        // terminal has, or in those the target cell needs next. They are looked at only
        // where writing them could be the shortest (each takes a byte at least).
        int pens[2] = {-1, -1};
        if (video && column > 1) {
            const std::uint8_t* target = &video[((row - 1) * columns + (column - 1)) * 2];
            int nextBackground = target[1] >> 4 & 0xF;
            if (mode_ == ColorMode::ansi16) nextBackground &= 7;
            pens[0] = penKnown_ ? (penForeground_ | penBackground_ << 4) : -1;
            pens[1] = (target[1] & 0xF) | nextBackground << 4;
        }
        const bool fromCursorPossible = video && fromColumn > 0 && column > fromColumn;
        const bool fromStartPossible = video && lineFeeds_ && column > 1;
        Reprint fromCursor, fromStart;
        bool fromCursorRead = false, fromStartRead = false;
        auto reprintFromCursor = [&]() -> const Reprint& {
            if (!fromCursorRead) fromCursor = reprint(fromColumn, column, row, video);
            fromCursorRead = true;
            return fromCursor;
        };
        auto reprintFromStart = [&]() -> const Reprint& {
            if (!fromStartRead) fromStart = reprint(1, column, row, video);
            fromStartRead = true;
            return fromStart;
        };
        auto alongRow = [&](Move::Vertical v, int vertical) {
            using A = Move::Along;
            consider(v, A::cha, vertical + csiLength(column));
            if (column == 1 && lineFeeds_) consider(v, A::carriageReturn, vertical + 1);
            if (column == fromColumn) consider(v, A::stay, vertical);
            else if (fromColumn > 0 && column > fromColumn)
                consider(v, A::forward, vertical + csiLength(column - fromColumn));
            else if (fromColumn > 0 && column == fromColumn - 1)
                consider(v, A::backspace, vertical + 1);
            else if (fromColumn > 0)
                consider(v, A::back, vertical + csiLength(fromColumn - column));
            for (int pen : pens) {
                if (pen < 0) continue;
                if (fromCursorPossible && vertical + column - fromColumn <= best.length &&
                    reprintFromCursor().serves(pen))
                    considerReprint(v, A::printOver, vertical + fromCursor.bytes, pen);
                if (fromStartPossible && 1 + vertical + column - 1 <= best.length &&
                    reprintFromStart().serves(pen))
                    considerReprint(v, A::printFromStart, 1 + vertical + fromStart.bytes, pen);
            }
        };
        const int rows = row > fromRow ? row - fromRow : fromRow - row;
        alongRow(rows > 0 ? Move::Vertical::csi : Move::Vertical::none,
                 rows > 0 ? csiLength(rows) : 0);
        if (lineFeeds_ && row > fromRow && rows <= 3) alongRow(Move::Vertical::feeds, rows);
    }
    writeMove(best, column, row, fromRow, fromColumn, video, out);
    cursorKnown_ = true;
    lastColumnRow_ = 0;
    cursorColumn_ = column;
    cursorRow_ = row;
}

// The cells from..to-1 of row, to be written again by one pen (see Reprint).
Presenter::Reprint Presenter::reprint(int from, int to, int row, const std::uint8_t* video) const {
    Reprint r;
    if (to - from > Reprint::room) return r; // every glyph takes a byte at least
    const std::uint8_t* cell = &video[((row - 1) * columns + (from - 1)) * 2];
    const int mask = mode_ == ColorMode::ansi16 ? 0x7F : 0xFF;
    r.pen = cell[1] & mask;
    for (int c = from; c < to; ++c, cell += 2) {
        if ((cell[1] & mask) != r.pen) return r;
        r.bytes += glyphs_[cell[0]].length;
        if (r.bytes > Reprint::room) return r;
    }
    r.fits = true;
    return r;
}

// The bytes of the move chosen, its colors first where it writes cells again.
void Presenter::writeMove(const Move& m, int column, int row, int fromRow, int fromColumn,
                          const std::uint8_t* video, FrameOutput& out) {
    using A = Move::Along;
    if (m.along == A::cup) {
        out.append("\x1b[");
        if (row != 1) out.appendNumber(row);
        if (column != 1) out.append(';'), out.appendNumber(column);
        out.append('H');
        return;
    }
    if (m.pen >= 0) setPen(m.pen & 0xF, m.pen >> 4, out);
    if (m.along == A::printFromStart) out.append('\r');
    if (m.vertical == Move::Vertical::csi)
        appendCsi(out, row > fromRow ? row - fromRow : fromRow - row, row > fromRow ? 'B' : 'A');
    else if (m.vertical == Move::Vertical::feeds)
        for (int k = fromRow; k < row; ++k)
            out.append('\n');
    int reprintFrom = 0;
    switch (m.along) {
    case A::cup:
    case A::stay: break;
    case A::cha: appendCsi(out, column, 'G'); break;
    case A::carriageReturn: out.append('\r'); break;
    case A::forward: appendCsi(out, column - fromColumn, 'C'); break;
    case A::backspace: out.append('\b'); break;
    case A::back: appendCsi(out, fromColumn - column, 'D'); break;
    case A::printOver: reprintFrom = fromColumn; break;
    case A::printFromStart: reprintFrom = 1; break;
    }
    for (int c = reprintFrom; reprintFrom > 0 && c < column; ++c) {
        const Glyph& glyph = glyphs_[video[((row - 1) * columns + (c - 1)) * 2]];
        out.append(glyph.bytes, glyph.length);
    }
}

// Sets the colors with one SGR, naming only those that change. Both are always explicit,
// never the terminal's defaults, so the screen looks the same on light and dark themes.
void Presenter::setPen(int foreground, int background, FrameOutput& out) {
    const bool fgChanges = !penKnown_ || foreground != penForeground_;
    const bool bgChanges = !penKnown_ || background != penBackground_;
    if (!fgChanges && !bgChanges) return;
    out.append("\x1b[");
    if (fgChanges) out.append(colors_[0][foreground].bytes, colors_[0][foreground].length);
    if (fgChanges && bgChanges) out.append(';');
    if (bgChanges) out.append(colors_[1][background].bytes, colors_[1][background].length);
    out.append('m');
    penKnown_ = true;
    penAttribute_ = foreground | background << 4;
    penForeground_ = foreground;
    penBackground_ = background;
}

// The cells of a row that differ from what the terminal shows (all of them in a row not known):
// a move to the first of each run of them, then the run's glyphs, a color change where one
// needs it.
void Presenter::sendRow(int row, const std::uint8_t* video, FrameOutput& out) {
    const std::uint8_t* v = &video[(row - 1) * rowBytes];
    std::uint8_t* f = &front_[(row - 1) * rowBytes];
    const bool known = rowKnown_[row - 1];
    // The colors a cell's attribute stands for, as setPen names them.
    const int mask = mode_ == ColorMode::ansi16 ? 0x7F : 0xFF;
    auto same = [v, f](int i) { return v[2 * i] == f[2 * i] && v[2 * i + 1] == f[2 * i + 1]; };
    int i = 0; // the cell's place in the row, from 0
    while (i < columns) {
        if (known) {
            while (i < columns && same(i))
                ++i;
            if (i == columns) break;
        }
        moveTo(i + 1, row, video, out);
        do {
            const std::uint8_t attribute = v[2 * i + 1];
            if ((attribute & mask) != penAttribute_)
                setPen(attribute & 0xF, attribute >> 4 & mask >> 4, out);
            const Glyph& glyph = glyphs_[v[2 * i]];
            out.appendShort(glyph.bytes, glyph.length);
            f[2 * i] = v[2 * i], f[2 * i + 1] = attribute;
            ++i;
        } while (i < columns && (!known || !same(i)));
        // Past the last column the terminal's cursor waits to wrap (or, on a wider terminal,
        // stands outside the register): place it again before the next cell.
        if (i == columns) cursorKnown_ = false, lastColumnRow_ = row;
        else cursorColumn_ = i + 1;
    }
    rowKnown_[row - 1] = true;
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
        penAttribute_ = -1;
        setPen(7, 0, out);
        out.append("\x1b[2J");
        repaintAll_ = false;
        cursorKnown_ = true;
        cursorColumn_ = cursorRow_ = 1;
        if (!backgroundErase_) blackOutMargins(out);
    }
    for (int i = 0; i < scrollCount_; ++i)
        beginFrame(), sendScroll(scrolls_[i], out);
    scrollCount_ = 0;
    scrollsLost_ = false;

    for (int row = 1; row <= rows_; ++row) {
        const std::uint8_t* v = &video[(row - 1) * rowBytes];
        if (rowKnown_[row - 1] && std::memcmp(v, &front_[(row - 1) * rowBytes], rowBytes) == 0)
            continue;
        beginFrame();
        sendRow(row, video, out);
    }

    if (cursorColumn < 1) cursorColumn = 1;
    if (cursorColumn > columns) cursorColumn = columns;
    if (cursorRow < 1) cursorRow = 1;
    if (cursorRow > rows_) cursorRow = rows_;
    moveTo(cursorColumn, cursorRow, nullptr, out);
    if (framed) out.append("\x1b[?2026l");
}
