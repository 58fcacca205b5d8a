// Encodes the screens of a screen dump (talvor_bench --dump-screens) with one presenter, into the
// byte streams that bench/frame_timer.c plays in a terminal emulator.
//
//   frame_encoder [--no-line-feeds] < SCREENS > STREAMS
//
// It uses only what every presenter since the first has (construct in a color mode, invalidate,
// noteScroll, present; --no-line-feeds where the presenter has setLineFeeds), so that
// bench/emulators.py can build it against the presenter of an older revision and time its frames
// beside today's. For each case: the setup (a repaint of the start screen and plays of the script
// until the presenter's frames repeat), then the frames of the play that repeats, which leaves the
// terminal as it found it and can be played in a loop:
//
//   case NAME MODE
//   setup HEX
//   frame KEY TIMED COLUMN ROW HEX      (the cursor where the frame leaves it)
//   end
#include "platform/presenter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int rows = 25;
constexpr std::size_t cellBytes = Presenter::columns * rows * 2;

struct Screen {
    std::string key;
    bool timed = false, repaint = false;
    int column = 1, row = 1;
    std::vector<int> scrolls; // first, last, direction for each
    std::vector<std::uint8_t> cells;
};

struct Case {
    std::string name, mode;
    Screen start;
    std::vector<Screen> frames;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "frame_encoder: %s\n", what.c_str());
    std::exit(1);
}

Screen readScreen(std::istringstream& words) {
    Screen s;
    std::size_t count = 0;
    if (!(words >> s.key >> s.timed >> s.column >> s.row >> count)) fail("a screen cut short");
    s.scrolls.resize(count * 3);
    for (int& v : s.scrolls)
        if (!(words >> v)) fail("a scroll cut short");
    std::string hex;
    words >> hex;
    if (hex.size() < cellBytes * 2) fail("a screen of fewer than 25 rows");
    s.cells.resize(cellBytes);
    for (std::size_t i = 0; i < cellBytes; ++i)
        s.cells[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return s;
}

std::vector<Case> readDump(std::istream& in) {
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case") {
            cases.emplace_back();
            words >> cases.back().name >> cases.back().mode;
        } else if (cases.empty()) {
            fail("a screen before any case");
        } else if (kind == "start") {
            cases.back().start = readScreen(words);
        } else if (kind == "frame" || kind == "repaint") {
            cases.back().frames.push_back(readScreen(words));
            cases.back().frames.back().repaint = kind == "repaint";
        } else if (!kind.empty()) {
            fail("unknown line " + kind);
        }
    }
    return cases;
}

ColorMode modeNamed(const std::string& name) {
    if (name == "truecolor") return ColorMode::truecolor;
    if (name == "256") return ColorMode::palette256;
    if (name == "16") return ColorMode::ansi16;
    fail("unknown color mode " + name);
}

std::string present(Presenter& p, const Screen& s, OutputBuffer& out) {
    for (std::size_t i = 0; i + 2 < s.scrolls.size(); i += 3)
        p.noteScroll(s.scrolls[i], s.scrolls[i + 1], s.scrolls[i + 2]);
    if (s.repaint) p.invalidate();
    p.present(s.cells.data(), s.column, s.row, out);
    return std::string(out.data(), out.size());
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes)
        h += digits[c >> 4], h += digits[c & 15];
    return h.empty() ? "-" : h;
}

template <typename P> void setLineFeeds(P& p, bool allowed) {
    if constexpr (requires { p.setLineFeeds(allowed); }) p.setLineFeeds(allowed);
    else if (!allowed) fail("this presenter always moves by line feeds where they are shorter");
}

void encode(const Case& c, bool lineFeeds, OutputBuffer& out) {
    static Presenter p; // holds a front frame of many kilobytes: not on the stack
    p.setColorMode(modeNamed(c.mode));
    setLineFeeds(p, lineFeeds);
    p.invalidate();
    std::string setup = present(p, c.start, out);
    std::vector<std::string> last;
    for (int play = 0; play < 6; ++play) {
        std::vector<std::string> frames;
        for (const Screen& s : c.frames)
            frames.push_back(present(p, s, out));
        if (frames == last) {
            std::cout << "case " << c.name << ' ' << c.mode << "\nsetup " << hex(setup) << '\n';
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const Screen& s = c.frames[i];
                std::cout << "frame " << s.key << ' ' << s.timed << ' ' << s.column << ' ' << s.row
                          << ' ' << hex(frames[i]) << '\n';
            }
            std::cout << "end\n";
            return;
        }
        for (const std::string& f : frames)
            setup += f;
        last = frames;
    }
    fail("the frames of " + c.name + " never repeat");
}

} // namespace

int main(int argc, char** argv) {
    const bool lineFeeds = !(argc > 1 && std::strcmp(argv[1], "--no-line-feeds") == 0);
    static OutputBuffer out;
    for (const Case& c : readDump(std::cin))
        encode(c, lineFeeds, out);
    return std::cout.flush() ? 0 : 1;
}
