// The presenter's output fed into a terminal emulator (libvterm, 80 × 25): after every frame
// each cell's glyph and colors and the cursor must equal the video memory, in every color mode,
// with line feeds and without (then no CR or line feed moves the cursor either).
#include "platform/cp437.h"
#include "platform/presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <tuple>

// Names the color mode in failure messages.
void PrintTo(ColorMode mode, std::ostream* os) {
    *os << (mode == ColorMode::truecolor    ? "truecolor"
            : mode == ColorMode::palette256 ? "palette256"
                                            : "ansi16");
}

namespace {

constexpr int columns = 80, rows = 25;

// The VGA colors in PC order, and what the 256-color and 16-color modes must name them.
constexpr int vgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Each entry lies at 16 or above, in the color cube or the gray ramp, because users often re-theme
// the first 16 palette entries. Blue 0x0000AA becomes 19, the cube's 0x0000AF; gray 0xAAAAAA
// becomes 248, the ramp's 0xA8A8A8.
constexpr int nearest256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};
// PC order keeps blue in bit 0 and red in bit 2, ANSI the reverse, so those two bits swap while
// green and brightness stay: 4 (red) becomes 1, 12 (bright red) becomes 9.
constexpr int ansiIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The expected picture, as text-mode video memory: character byte then attribute byte, row by row.
// Coordinates count from 1 and are not checked; (80, 25) gives (24 * 80 + 79) * 2 = 3998, and its
// attribute is the last of the 4000 bytes.
struct Screen {
    std::uint8_t cells[columns * rows * 2] = {};
    int cursorColumn = 1, cursorRow = 1;

    std::uint8_t& character(int c, int r) { return cells[((r - 1) * columns + c - 1) * 2]; }
    std::uint8_t& attribute(int c, int r) { return cells[((r - 1) * columns + c - 1) * 2 + 1]; }
    void fillRow(int r, std::uint8_t ch, std::uint8_t attr) {
        for (int c = 1; c <= columns; ++c)
            character(c, r) = ch, attribute(c, r) = attr;
    }
    // One byte fills one cell, so the text must not be UTF-8 beyond ASCII. Nothing clips it: text
    // passing column 80 runs on into the next row.
    void write(int c, int r, const char* text, std::uint8_t attr) {
        for (; *text; ++text, ++c)
            character(c, r) = static_cast<std::uint8_t>(*text), attribute(c, r) = attr;
    }
    // Moves rows first..last by one, as the register's scrollRows does.
    void scroll(int first, int last, int direction) {
        // The vacated row keeps its old bytes, so the caller has to write the new one. scroll(3,
        // 24, 1) moves 21 rows, 3360 bytes, from offset 480 to 320, and leaves row 24 equal to row
        // 23. The ranges overlap, hence memmove.
        const int rowBytes = columns * 2;
        std::uint8_t* top = &cells[(first - 1) * rowBytes];
        if (direction == 1)
            std::memmove(top, top + rowBytes, static_cast<std::size_t>((last - first) * rowBytes));
        else std::memmove(top + rowBytes, top, static_cast<std::size_t>((last - first) * rowBytes));
    }
};

// A color mode, and whether moves may use line feeds.
using Spelling = std::tuple<ColorMode, bool>;

// The tests change video, and show() carries the change through the presenter to the emulator,
// which is then compared with video. A frame holds only what differs from the one before, so
// presenter and emulator must live through the whole test together and every frame must be fed.
class PresenterOnEmulator : public ::testing::TestWithParam<Spelling> {
  protected:
    ColorMode mode() const { return std::get<0>(GetParam()); }
    bool lineFeeds() const { return std::get<1>(GetParam()); }

    // UTF-8 has to be on before the first byte arrives, or each multi-byte glyph would be read as
    // several characters. The presenter gets its mode before its first frame for the same reason:
    // the checks expect one spelling of colors throughout.
    void SetUp() override {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        presenter.setColorMode(mode());
        presenter.setLineFeeds(lineFeeds());
    }
    // This also releases the screen obtained from vt, which therefore has no call of its own.
    void TearDown() override { vterm_free(vt); }

    // Presents the screen and feeds the bytes to the emulator; returns the bytes sent. Without
    // line feeds, the only ones are those of scrolls, at the bottom margin, and no CR.
    std::string show() {
        presenter.present(video.cells, video.cursorColumn, video.cursorRow, *out);
        const std::string bytes(out->data(), out->size());
        if (!lineFeeds()) {
            // Cuts out whole scroll sequences: set the margins, go to a row, one or more line
            // feeds, reset the margins, as in ESC[3;24r ESC[24H LF ESC[r. A CR or line feed still
            // left after that belongs to a cursor move.
            static const std::regex scroll("\x1b\\[\\d+;\\d+r\x1b\\[\\d+H\n+\x1b\\[r");
            const std::string moves = std::regex_replace(bytes, scroll, "");
            // EXPECT rather than ASSERT, since a fatal assertion cannot stand in a function that
            // returns a value. The bytes still reach the emulator after a failure.
            EXPECT_EQ(moves.find_first_of("\r\n"), std::string::npos) << "a CR or line feed";
        }
        feed(bytes);
        return bytes;
    }
    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

    // An ASSERT here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well. pc is a color number from 0 to 15 in PC order.
    void expectColor(const VTermColor& got, int pc, bool background, int c, int r) {
        // Checked before the value, because a cell left in the terminal's default color could
        // match the expected RGB by chance.
        ASSERT_FALSE(got.type & VTERM_COLOR_DEFAULT_MASK)
            << "default color at " << c << "," << r << (background ? " (background)" : "");
        switch (mode()) {
        case ColorMode::truecolor:
            ASSERT_TRUE(VTERM_COLOR_IS_RGB(&got));
            ASSERT_EQ(got.rgb.red << 16 | got.rgb.green << 8 | got.rgb.blue, vgaRgb[pc])
                << "color at " << c << "," << r << (background ? " (background)" : "");
            break;
        case ColorMode::palette256:
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
            ASSERT_EQ(got.indexed.idx, nearest256[pc]) << "color at " << c << "," << r;
            break;
        case ColorMode::ansi16:
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
            ASSERT_EQ(got.indexed.idx, ansiIndex[pc]) << "color at " << c << "," << r;
            break;
        }
    }

    // Every cell and the cursor as the video memory has them.
    void expectEmulatorShowsVideo() {
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                VTermScreenCell cell;
                // libvterm counts from 0 and takes the row first: cell (80, 25) here is {24, 79}
                // there.
                vterm_screen_get_cell(screen, VTermPos{r - 1, c - 1}, &cell);
                const std::uint8_t ch = video.character(c, r), attr = video.attribute(c, r);
                // A glyph taken as double width would push the rest of its row out of place.
                ASSERT_EQ(cell.width, 1) << "at " << c << "," << r;
                ASSERT_EQ(static_cast<char32_t>(cell.chars[0]), cp437::glyphs[ch])
                    << "glyph of byte " << int(ch) << " at " << c << "," << r;
                // The low four bits are the foreground and the high four the background: 0x1E is
                // yellow (14) on blue (1).
                ASSERT_NO_FATAL_FAILURE(expectColor(cell.fg, attr & 15, false, c, r));
                ASSERT_NO_FATAL_FAILURE(expectColor(cell.bg, attr >> 4, true, c, r));
            }
        }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        ASSERT_EQ(cursor.col + 1, video.cursorColumn);
        ASSERT_EQ(cursor.row + 1, video.cursorRow);
    }

    std::uint8_t randomAttribute() {
        // Backgrounds stay within 0 to 7, so bit 7 is never set; the highest value is 7 << 4 | 15
        // = 0x7F.
        return static_cast<std::uint8_t>(random() % 8 << 4 | random() % 16);
    }
    void randomCell(int c, int r) {
        video.character(c, r) = static_cast<std::uint8_t>(random() % 256);
        video.attribute(c, r) = randomAttribute();
    }
    void randomCursor() {
        video.cursorColumn = 1 + static_cast<int>(random() % columns);
        video.cursorRow = 1 + static_cast<int>(random() % rows);
    }

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    Presenter presenter;
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
    Screen video;
    // The fixture is built anew for each test, so each starts from this same seed and a failing
    // step can be replayed. Adding or removing one draw changes all the frames after it.
    std::mt19937 random{20241221};
};

// Every CP437 byte, then random screens, random runs of changes, single cells, scrolls of the
// register window (alone, several between two frames, mixed with changes) and moves of the
// cursor, checked after every frame.
TEST_P(PresenterOnEmulator, RandomFramesMatchTheVideoMemory) {
    for (int i = 0; i < columns * rows; ++i) {
        // 2000 cells hold the 256 byte values at least seven times over, so no glyph depends on
        // chance.
        video.cells[2 * i] = static_cast<std::uint8_t>(i % 256);
        video.cells[2 * i + 1] = randomAttribute();
    }
    show();
    ASSERT_NO_FATAL_FAILURE(expectEmulatorShowsVideo());

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Cases 0 to 2 take one draw in six each; 3, 4 and 5 fall to the default, so about half
        // the steps scroll. Nothing is reset between steps: each frame builds on the last.
        switch (random() % 6) {
        case 0: // a whole new screen
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    randomCell(c, r);
            break;
        case 1: // runs of changed cells, some across the end of a row
            // Counts down to 0 inclusive, which gives one to six runs.
            for (int k = random() % 6; k >= 0; --k) {
                int at = static_cast<int>(random() % (columns * rows));
                int length = 1 + static_cast<int>(random() % 100);
                std::uint8_t attr = randomAttribute();
                // The index is linear, so a run from 70 of length 20 covers columns 71 to 80 of
                // row 1 and 1 to 10 of row 2. The second condition cuts a run at the end of the
                // screen.
                for (int i = at; i < at + length && i < columns * rows; ++i) {
                    video.cells[2 * i] = static_cast<std::uint8_t>(random() % 256);
                    // Changing color on about one cell in four leaves stretches of equal color
                    // between the changes.
                    if (random() % 4 == 0) attr = randomAttribute();
                    video.cells[2 * i + 1] = attr;
                }
            }
            break;
        case 2: // scattered single cells, the corners among them
            for (int k = random() % 20; k >= 0; --k)
                randomCell(1 + static_cast<int>(random() % columns),
                           1 + static_cast<int>(random() % rows));
            // The last column is hit every time, and the bottom right corner at least half the
            // time: after a character there a terminal holds back its wrap, which makes the
            // cursor's next move delicate.
            randomCell(columns, random() % 2 ? rows : 1 + static_cast<int>(random() % rows));
            break;
        default: // the register window scrolls, one or more times, and gets its new row
            // Two times in three a single scroll; otherwise k starts at 1 to 5, giving two to six
            // scrolls before the next frame.
            for (int k = random() % 3 == 0 ? 1 + random() % 5 : 0; k >= 0; --k) {
                int direction = 1 + static_cast<int>(random() % 2);
                video.scroll(3, 24, direction);
                // Must name the same rows and direction as the move just made in video, once per
                // move, or the presenter would compare against rows the terminal does not have
                // there.
                presenter.noteScroll(3, 24, direction);
                // Moving up (1) frees row 24, moving down (2) frees row 3. About a third of its
                // cells are skipped below and keep the copy that scroll left behind.
                int newRow = direction == 1 ? 24 : 3;
                for (int c = 1; c <= columns; ++c)
                    if (random() % 3) randomCell(c, newRow);
                // Rows 3 to 24 only. With several scrolls in one frame, such a change is itself
                // carried along by the scrolls that follow.
                if (random() % 4 == 0)
                    randomCell(1 + static_cast<int>(random() % columns),
                               3 + static_cast<int>(random() % 22));
            }
            break;
        }
        if (random() % 2) randomCursor();
        show();
        ASSERT_NO_FATAL_FAILURE(expectEmulatorShowsVideo());
    }
}

// After invalidate the whole screen is drawn again, whatever the terminal showed meanwhile.
TEST_P(PresenterOnEmulator, ForcedRepaintRestoresAGarbledTerminal) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            randomCell(c, r);
    show();
    // Fed straight to the emulator, so the presenter knows nothing of it: bold and reverse left
    // on, the screen erased, foreign text, and margins at rows 3 to 20 still in force. The repaint
    // has to overcome all of these.
    feed("\x1b[0;1;7m\x1b[2J\x1b[10;10Hother program\x1b[3;20r");
    // Without this the presenter would find no cell changed and send nothing.
    presenter.invalidate();
    show();
    ASSERT_NO_FATAL_FAILURE(expectEmulatorShowsVideo());
}

// With no cell changed, a frame is the cursor move alone, in its shortest form, and it lands.
TEST_P(PresenterOnEmulator, CursorAloneMovesByShortForms) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            randomCell(c, r);
    show();
    // Each move starts where the one before ended, so the order matters: one right, two left, one
    // left, to column 1, one down, then corners and longer jumps.
    const struct {
        int column, row;
    } moves[] = {{40, 12}, {41, 12}, {39, 12}, {38, 12}, {1, 12}, {1, 13}, {1, 1},
                 {80, 1},  {80, 25}, {80, 24}, {10, 24}, {10, 3}, {79, 3}, {5, 3}};
    for (const auto& m : moves) {
        video.cursorColumn = m.column, video.cursorRow = m.row;
        std::string bytes = show();
        SCOPED_TRACE("cursor to " + std::to_string(m.column) + "," + std::to_string(m.row));
        // The longest absolute move on this screen, such as ESC[25;80H, takes 8 bytes.
        EXPECT_LE(bytes.size(), 8u);
        // An 'm' would end a color sequence, which a bare move does not need.
        EXPECT_EQ(bytes.find('m'), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(expectEmulatorShowsVideo());
    }
    EXPECT_EQ(show(), "");
}

// Three color modes times two gives six runs of each test. GoogleTest accepts only letters, digits
// and underscores in these names and wants them unique, hence forms like ansi16_noLineFeeds.
INSTANTIATE_TEST_SUITE_P(Presenter, PresenterOnEmulator,
                         ::testing::Combine(::testing::Values(ColorMode::truecolor,
                                                              ColorMode::palette256,
                                                              ColorMode::ansi16),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Spelling>& shown) {
                             const ColorMode m = std::get<0>(shown.param);
                             const std::string name = m == ColorMode::truecolor    ? "truecolor"
                                                      : m == ColorMode::palette256 ? "palette256"
                                                                                   : "ansi16";
                             return name + (std::get<1>(shown.param) ? "" : "_noLineFeeds");
                         });

// ---- Bytes sent ---------------------------------------------------------------------------------

// A screen that looks like the register: a title row, a header, 22 rows of operations with
// columns in a few colors, a status row.
class PresenterBytes : public ::testing::Test {
  protected:
    // The frame presented at the end is the baseline: the tests then measure what is sent on top
    // of it, with the cursor at column 14, row 3.
    void SetUp() override {
        video.fillRow(1, ' ', 0x17);
        video.write(2, 1, "Solde reel:     100.00      Solde banque:     100.00", 0x17);
        video.fillRow(2, ' ', 0x71);
        video.write(5, 2, "Date    | P |          Libelle          |   Debit   |   Credit", 0x71);
        for (int r = 3; r <= 24; ++r)
            operationRow(r, r);
        video.fillRow(25, ' ', 0x30);
        video.write(2, 25, "F1 Aide  Alt+X Quitter", 0x30);
        presenter.present(video.cells, 14, 3, *out);
    }
    // r places the row and n makes its content, so a new row can differ from all the others: n =
    // 99 gives day 16 and the amount 693.00. The text takes 60 columns, and the last amount
    // columns 66 to 78.
    void operationRow(int r, int n) {
        video.fillRow(r, ' ', 0x07);
        char text[81];
        std::snprintf(text, sizeof text, " %02d/01/2025 | x | Operation numero %-9d|    %6d.00 |",
                      n % 28 + 1, n, n * 7);
        video.write(1, r, text, 0x07);
        video.write(12, r, "|", 0x0E), video.write(16, r, "|", 0x0E);
        std::snprintf(text, sizeof text, "%10d.50", n * 13);
        video.write(66, r, text, 0x0F);
    }
    std::size_t present(int cursorColumn, int cursorRow) {
        presenter.present(video.cells, cursorColumn, cursorRow, *out);
        return out->size();
    }

    Presenter presenter{ColorMode::truecolor};
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
    Screen video;
};

TEST_F(PresenterBytes, FullRepaintStaysUnderEightKilobytes) {
    // The baseline already shows this very screen, so without invalidate the count would be 0. The
    // limit allows about 4 bytes for each of the 2000 cells, so neighbors have to share color
    // sequences.
    presenter.invalidate();
    EXPECT_LT(present(14, 3), 8192u);
}

TEST_F(PresenterBytes, OneRowScrollSendsFarLessThanRepaintingTheWindow) {
    video.scroll(3, 24, 1);
    operationRow(24, 99);
    // Copied before noteScroll and before the next present; later, the copy would know of the
    // scroll or already hold the new frame.
    Presenter unaware = presenter; // the same front frame, never told of the scroll
    presenter.noteScroll(3, 24, 1);
    std::size_t scrolled = present(14, 24);

    std::unique_ptr<OutputBuffer> plain = std::make_unique<OutputBuffer>();
    unaware.present(video.cells, 14, 24, *plain);
    EXPECT_LT(scrolled * 5, plain->size())
        << scrolled << " bytes with the scroll, " << plain->size() << " without";
    // The ratio alone would still pass if both counts grew together, so the scrolled frame has a
    // limit of its own.
    EXPECT_LT(scrolled, 300u);
}

TEST_F(PresenterBytes, UnchangedFrameSendsNothingAndACursorMoveOnlyTheMove) {
    EXPECT_EQ(present(14, 3), 0u);
    present(30, 7);
    // Row first, then column. The next step, one column to the right, takes the 3-byte relative
    // form, which depends on the cursor really being here.
    EXPECT_EQ(std::string(out->data(), out->size()), "\x1b[7;30H");
    present(31, 7);
    EXPECT_EQ(std::string(out->data(), out->size()), "\x1b[C");
    EXPECT_EQ(present(31, 7), 0u);
}

// A room smaller than the frame: its bytes go on each time it fills, and all of them arrive,
// in order, as from a room that holds the whole frame.
TEST(PresenterOutput, AFrameLargerThanItsRoomGoesOutWhole) {
    struct Spilling final : FrameOutput {
        Spilling() : FrameOutput(room, sizeof room) {}
        bool spill() override {
            sent.append(data(), size());
            clear();
            return true;
        }
        char room[61];
        std::string sent;
    } small;
    Presenter whole, spilled;
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
    Screen video;
    std::mt19937 random{20250107};
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < columns * rows; ++i) {
            if (frame > 0 && random() % 3 != 0) continue;
            video.cells[2 * i] = static_cast<std::uint8_t>(random() % 256);
            video.cells[2 * i + 1] = static_cast<std::uint8_t>(random() % 256);
        }
        whole.present(video.cells, 1 + frame, 2, *out);
        small.sent.clear();
        spilled.present(video.cells, 1 + frame, 2, small);
        small.sent.append(small.data(), small.size());
        EXPECT_GT(out->size(), sizeof small.room);
        EXPECT_TRUE(small.sent == std::string(out->data(), out->size())) << "frame " << frame;
    }
}

// What a terminal without "bce" makes of the bytes: its erases (the clear, and the rows a scroll
// brings in) fill in its own default colors, not in the current background. libvterm erases in
// the current background; this puts the default background in force around each erase.
std::string erasingInDefaultColors(const std::string& bytes) {
    // ESC 7 and ESC 8 (as octal escapes, "\0337"): the cursor and the colors kept and put back.
    static const std::regex clear("\x1b\\[2J");
    static const std::regex scroll("(\x1b\\[\\d+;\\d+r\x1b\\[\\d+H)(\n+|(?:\x1bM)+)");
    const std::string out = std::regex_replace(bytes, clear, "\0337\033[49m\033[2J\0338");
    return std::regex_replace(out, scroll, "$1\0337\033[49m$2\0338");
}

// On a terminal larger than the register, 24 or 40 rows of the video memory are shown at the top
// left and every other cell is the register's black, whatever the terminal's own background (a
// light theme here), after the first frame and after the window scrolled: erased in black on a
// terminal that erases in the current background, written where it does not.
TEST(PresenterOnALargerTerminal, ShowsItsRowsAndBlacksOutTheRest) {
    constexpr int termColumns = 100, termRows = 45;
    static std::uint8_t video[80 * 40 * 2];
    for (bool bce : {true, false}) {
        for (int shown : {24, 40}) {
            SCOPED_TRACE(std::to_string(shown) + " rows" + (bce ? "" : ", no bce"));
            VTerm* vt = vterm_new(termRows, termColumns);
            vterm_set_utf8(vt, 1);
            VTermScreen* screen = vterm_obtain_screen(vt);
            VTermColor ink, paper;
            vterm_color_rgb(&ink, 0, 0, 0);
            vterm_color_rgb(&paper, 0xF0, 0xF0, 0xE0);
            vterm_state_set_default_colors(vterm_obtain_state(vt), &ink, &paper);
            vterm_screen_reset(screen, 1);
            for (int i = 0; i < 80 * shown; ++i)
                video[2 * i] = static_cast<std::uint8_t>('a' + i % 26), video[2 * i + 1] = 0x1E;
            Presenter presenter(ColorMode::truecolor);
            presenter.setRows(shown);
            presenter.setTerminalSize(termColumns, termRows);
            presenter.setBackgroundErase(bce);
            auto out = std::make_unique<OutputBuffer>();
            auto present = [&] {
                presenter.present(video, 5, shown, *out);
                const std::string bytes(out->data(), out->size());
                const std::string shownBytes = bce ? bytes : erasingInDefaultColors(bytes);
                vterm_input_write(vt, shownBytes.data(), shownBytes.size());
            };
            auto expectRegisterAndBlack = [&](const char* when) {
                SCOPED_TRACE(when);
                for (int r = 1; r <= termRows; ++r) {
                    for (int c = 1; c <= termColumns; ++c) {
                        VTermScreenCell cell;
                        vterm_screen_get_cell(screen, VTermPos{r - 1, c - 1}, &cell);
                        const bool register_ = c <= 80 && r <= shown;
                        const char32_t glyph = register_ ? video[((r - 1) * 80 + c - 1) * 2] : U' ';
                        ASSERT_TRUE(cell.chars[0] == glyph || (!register_ && cell.chars[0] == 0))
                            << "at " << c << "," << r;
                        ASSERT_FALSE(cell.bg.type & VTERM_COLOR_DEFAULT_MASK)
                            << "default background at " << c << "," << r;
                        const int bg =
                            cell.bg.rgb.red << 16 | cell.bg.rgb.green << 8 | cell.bg.rgb.blue;
                        ASSERT_EQ(bg, register_ ? vgaRgb[1] : vgaRgb[0]) << "at " << c << "," << r;
                    }
                }
            };
            present();
            ASSERT_NO_FATAL_FAILURE(expectRegisterAndBlack("the first frame"));
            // The window scrolls both ways, its new row drawn in blue (the colors in force as
            // the next scroll goes out).
            const int rowBytes = 80 * 2, last = shown - 1;
            for (int direction : {1, 1, 2, 1, 2, 2}) {
                std::uint8_t* top = &video[2 * rowBytes];
                const std::size_t band = static_cast<std::size_t>((last - 3) * rowBytes);
                if (direction == 1) std::memmove(top, top + rowBytes, band);
                else std::memmove(top + rowBytes, top, band);
                const int newRow = direction == 1 ? last : 3;
                for (int c = 1; c <= 80; ++c)
                    video[((newRow - 1) * 80 + c - 1) * 2] =
                        static_cast<std::uint8_t>('A' + c % 26);
                presenter.noteScroll(3, last, direction);
                present();
                ASSERT_NO_FATAL_FAILURE(expectRegisterAndBlack("after a scroll"));
            }
            VTermPos cursor;
            vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
            EXPECT_EQ(cursor.row + 1, shown);
            vterm_free(vt);
        }
    }
}

// A huge terminal without bce: the cells written black around the register never crowd the
// frame out of its buffer; the register's cells and the end of the frame still go out.
TEST(PresenterOnALargerTerminal, AHugeOneKeepsTheFrameWhole) {
    static std::uint8_t video[80 * 25 * 2];
    for (int i = 0; i < 80 * 25; ++i)
        video[2 * i] = 'x', video[2 * i + 1] = 0x1E;
    Presenter presenter(ColorMode::truecolor);
    presenter.setRows(25);
    presenter.setTerminalSize(3000, 1000);
    presenter.setBackgroundErase(false);
    auto out = std::make_unique<OutputBuffer>();
    presenter.present(video, 5, 25, *out);
    const std::string bytes(out->data(), out->size());
    EXPECT_LT(bytes.size(), OutputBuffer::capacity);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l") << "the frame cut short";
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), 'x')), 80u * 25u);
}

// In these cases "truecolor" or "24bit" in the first variable decides alone; null, empty or
// another word leaves it to TERM, where a 256color name gives the palette and the rest 16 colors.
// Both may be null.
TEST(PresenterColorMode, FollowsColortermThenTerm) {
    struct Case {
        const char* colorterm;
        const char* term;
        ColorMode mode;
    } cases[] = {
        {"truecolor", "xterm-256color", ColorMode::truecolor},
        {"24bit", "xterm", ColorMode::truecolor},
        {nullptr, "xterm-256color", ColorMode::palette256},
        {"", "tmux-256color", ColorMode::palette256},
        {"yes", "screen", ColorMode::ansi16},
        {nullptr, "linux", ColorMode::ansi16},
        {nullptr, nullptr, ColorMode::ansi16},
    };
    // A null char pointer must not be streamed, hence "(none)" in the message.
    for (const Case& c : cases)
        EXPECT_EQ(colorModeFor(c.colorterm, c.term), c.mode)
            << (c.colorterm ? c.colorterm : "(none)") << " / " << (c.term ? c.term : "(none)");
}

// Line feeds only in the emulators known to draw them cheaply, by the TERM that ssh, sudo and su
// keep; xterm, whatever it is called, and any terminal not known move by CSI sequences.
TEST(PresenterLineFeeds, OnlyWhereMeasuredCheap) {
    struct Case {
        const char* term;
        bool cheap;
    } cases[] = {
        {"rxvt-unicode-256color", true},
        {"rxvt-unicode", true},
        {"st-256color", true},
        {"st", true},
        {"mlterm", true},
        {"xterm-kitty", true},
        {"xterm", false},
        {"xterm-256color", false},
        {"tmux-256color", false},
        {"screen", false},
        {"linux", false},
        {"stterm-256color", false},
        {"rxvt", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineFeedsCheapFor(c.term), c.cheap) << (c.term ? c.term : "(none)");
}

} // namespace
