// CPU time and terminal bytes per key on an account of 9,999 operations.
//
// Each benchmark drives keys through dispatchKey(readKey()) on the scripted console, and the
// console runs the presenter over the video memory each time the register waits for a key,
// as the real terminal does, so that a key's time includes the diff of its frame. A script
// pairs the measured keys with keys that bring the register back where it was; those run
// with the timer paused. Counters: cpu_per_key (CPU time of one measured key) and
// bytes_per_key (what the presenter sent for it).
//
// Every benchmark runs twice: /hot, key after key in a loop, and /cold, with the caches made
// cold before each measured key as a person's typing leaves them (see Cooler). With
// --dump-frames=FILE the program writes the frames of the measured keys instead, for
// bench/byte_floor.py to compare with the fewest bytes a terminal needs; with
// --dump-screens=FILE, the screens of every key of each script, for bench/frame_encoder.cpp to
// encode with any presenter and bench/emulators.py to time in real terminal emulators.
//
// Each benchmark runs at 25 rows (rows:25, the three color modes) and at 60 (a terminal of 132 ×
// 60, truecolor). With --instructions=CASE:ROWS:N it plays a script N times without timing it,
// counting only the measured keys under callgrind (bench/instructions.sh): the instructions of
// a key, which a loaded machine does not change.
#include "generated_account.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/categories.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/presenter.h"
#include "platform/scripted_console.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "screen/register_view.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Keys and scripts ---------------------------------------------------------------------------

// A key as the terminal's decoder delivers it (one byte, or 0 and a scan code), and whether
// the benchmark measures it.
struct Key {
    int first, second; // second -1 for a one-byte key
    bool timed;
};

// A key by the name the register's table gives it, or a character.
struct KeyName {
    int first, second = -1;
};
KeyName named(const char* name) {
    const NamedKey* k = findNamedKey(name);
    if (k == nullptr) std::abort();
    return k->first != 0 ? KeyName{k->first} : KeyName{0, k->second};
}
const KeyName Down = named("Bas"), Up = named("Haut"), Right = named("Droite"),
              Left = named("Gauche"), PgDn = named("PgDn"), PgUp = named("PgUp"),
              Home = named("Home"), End = named("End"), AltE = named("Alt+E"),
              AltB = named("Alt+B"), AltM = named("Alt+M"), AltBackspace = named("Alt+BckSpace"),
              F5 = named("F5"), F7 = named("F7"), Enter = named("Entrée"), Escape = named("Echap"),
              Space = named("Espace");
constexpr KeyName Plus{'+'}, P{'P'};

using Script = std::vector<Key>;

void add(Script& s, KeyName k, bool timed, int times = 1) {
    for (int i = 0; i < times; ++i)
        s.push_back({k.first, k.second, timed});
}
// Measured keys.
void timed(Script& s, std::initializer_list<KeyName> ks) {
    for (KeyName k : ks)
        add(s, k, true);
}
// Keys that set up or undo, with the timer paused.
void untimed(Script& s, std::initializer_list<KeyName> ks) {
    for (KeyName k : ks)
        add(s, k, false);
}

// Names of the keys in the frame dump: the register's, or the character.
const char* keyLabel(const Key& k) {
    for (int i = 0; i < namedKeyCount; ++i) {
        const NamedKey& n = namedKeys[i];
        if (n.first == k.first && (k.first != 0 || n.second == k.second)) return n.name;
    }
    static char character[2];
    character[0] = static_cast<char>(k.first);
    return character;
}

// ---- Cold caches ----------------------------------------------------------------------------

// The largest cache of the first CPU, from sysfs (what it shares with its neighbours; the C
// library may give the whole package's), else from the C library, else 32 MiB.
std::size_t lastLevelCacheBytes() {
    std::size_t largest = 0;
    for (int i = 0; i < 8; ++i) {
        char path[80];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", i);
        std::FILE* f = std::fopen(path, "r");
        if (!f) continue;
        unsigned long n = 0;
        char unit = 0;
        if (std::fscanf(f, "%lu%c", &n, &unit) >= 1) {
            const std::size_t bytes = n * (unit == 'K' ? 1024ul : unit == 'M' ? 1048576ul : 1ul);
            if (bytes > largest) largest = bytes;
        }
        std::fclose(f);
    }
    if (largest == 0) {
        const long fromLibrary = sysconf(_SC_LEVEL3_CACHE_SIZE);
        if (fromLibrary > 0) largest = static_cast<std::size_t>(fromLibrary);
    }
    return largest > 0 ? largest : std::size_t{32} << 20;
}

// Before each measured key of a /cold benchmark, with the timer paused, the caches are made as
// cold as a person's typing leaves them. TALVOR_BENCH_COLD says how: evict reads a buffer of
// three times the last-level cache, line by line (caches and TLB emptied); sleep sleeps 2 ms,
// as the register waits for a key (the core idles or runs other work: branch predictors and
// the clock's speed may suffer too); both (the default) does one then the other.
class Cooler {
  public:
    Cooler() {
        const char* how = std::getenv("TALVOR_BENCH_COLD");
        const std::string method = how ? how : "both";
        evicts_ = method == "evict" || method == "both";
        sleeps_ = method == "sleep" || method == "both";
        if (!evicts_ && !sleeps_) {
            std::fprintf(stderr, "talvor_bench: TALVOR_BENCH_COLD is evict, sleep or both\n");
            std::exit(2);
        }
    }
    std::string method() const {
        std::string m;
        if (evicts_) m = "evict " + std::to_string(bufferBytes() >> 20) + " MiB";
        if (evicts_ && sleeps_) m += ", then ";
        if (sleeps_) m += "sleep 2 ms";
        return m;
    }
    std::size_t bufferBytes() const { return 3 * lastLevelCacheBytes(); }

    void cool() {
        if (evicts_) evict();
        if (sleeps_) sleepTwoMilliseconds();
        warmClock();
    }
    // Reads the buffer of three times the last-level cache, line by line.
    [[gnu::noinline]] void evict() {
        if (!buffer_) {
            // Small pages, so that the reading also empties the TLB; written once, so that
            // each cooling reads pages of its own, not the zero page.
            size_ = bufferBytes();
            void* p =
                mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                std::perror("talvor_bench: mmap");
                std::exit(1);
            }
            madvise(p, size_, MADV_NOHUGEPAGE);
            buffer_ = static_cast<unsigned char*>(p);
            for (std::size_t i = 0; i < size_; i += 64)
                buffer_[i] = static_cast<unsigned char>(i >> 6);
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i < size_; i += 64)
            sum += buffer_[i];
        sink_ = sum;
    }

  private:
    static void sleepTwoMilliseconds() {
        timespec left{0, 2'000'000};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
    }
    // The clock that the timer reads, read once, so that resuming the timer costs what it
    // does warm: only the key finds the caches cold.
    static void warmClock() {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    }

    bool evicts_ = true, sleeps_ = true;
    unsigned char* buffer_ = nullptr;
    std::size_t size_ = 0;
    volatile unsigned sink_ = 0;
};

Cooler& cooler() {
    static Cooler c;
    return c;
}

// Iterations of a /cold benchmark (the cooling between keys is slow, and the library would
// otherwise run keys until their own time adds up): TALVOR_BENCH_COLD_ITERATIONS, default 200.
benchmark::IterationCount coldIterations() {
    const char* text = std::getenv("TALVOR_BENCH_COLD_ITERATIONS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : 200;
}

const char* modeName(ColorMode mode) {
    return mode == ColorMode::truecolor    ? "truecolor"
           : mode == ColorMode::palette256 ? "256"
                                           : "16";
}

// ---- What the terminal shows ------------------------------------------------------------------

// The terminal as the presenter left it, for the frame dump: the cells, the cursor, and the
// colors its SGRs set, as their parameters (empty when unknown or the terminal's default).
struct Shown {
    bool known = false;
    std::uint8_t cells[sizeof videoMemory];
    int column = 1, row = 1;
    std::string foreground, background;
};

[[noreturn]] void unknownSgr(const std::string& sequence) {
    std::fprintf(stderr, "talvor_bench: the dump does not know SGR %s\n", sequence.c_str());
    std::exit(1);
}

// Applies the SGRs among bytes to the pen.
void followPen(const char* bytes, std::size_t length, std::string& foreground,
               std::string& background) {
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < length && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
            ++end;
        if (end >= length || bytes[end] != 'm') continue;
        const std::string sequence(bytes + i + 2, end - i - 2);
        std::vector<std::string> parts(1);
        for (char c : sequence)
            if (c == ';') parts.emplace_back();
            else parts.back().push_back(c);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const int p = parts[k].empty() ? 0 : std::atoi(parts[k].c_str());
            if (p == 0) {
                foreground.clear(), background.clear();
            } else if (p == 38 || p == 48) {
                // 38;5;n or 38;2;r;g;b, kept as spelt.
                const std::size_t n = k + 1 >= parts.size() ? 0
                                      : parts[k + 1] == "5" ? 3
                                      : parts[k + 1] == "2" ? 5
                                                            : 0;
                if (n == 0 || k + n > parts.size()) unknownSgr(sequence);
                std::string spelt = parts[k];
                for (std::size_t m = k + 1; m < k + n; ++m)
                    spelt += ";" + parts[m];
                (p == 38 ? foreground : background) = spelt;
                k += n - 1;
            } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                foreground = parts[k];
            } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
                background = parts[k];
            } else if (p == 39) {
                foreground.clear();
            } else if (p == 49) {
                background.clear();
            } else {
                unknownSgr(sequence);
            }
        }
        i = end;
    }
}

// ---- The console ----------------------------------------------------------------------------

// The scripted console with the real terminal's presentation: at each wait for a key the
// presenter diffs the video memory. Keys come from a script array, not the deque, so that
// nothing is allocated while the benchmark runs.
class BenchConsole : public ScriptedConsole {
  public:
    Presenter presenter;
    OutputBuffer frame;
    benchmark::State* state = nullptr;
    const Script* script = nullptr;
    std::size_t next = 0; // next key of the script
    bool secondPending = false;
    bool frameDue = false; // the register may have drawn since the last frame
    bool timing = true;    // the benchmark's timer runs
    bool keyTimed = false; // the last key read is measured: the next frame is counted with it
    bool cold = false;     // caches cooled before each measured key
    bool counting = false; // callgrind counts the measured keys' instructions
    std::size_t timedBytes = 0, timedKeys = 0;

    // The frame dump: what the terminal shows, the scrolls reported since the last frame, and
    // where the frames of measured keys are written (null: no dump).
    std::FILE* dump = nullptr;
    bool dumpKeys = false; // the frames of measured keys are written
    const char* dumpName = "";
    const char* dumpMode = "";
    int dumpIndex = 0;
    const char* lastKeyLabel = "";
    Shown shown;
    std::vector<std::array<int, 3>> scrolls;
    // The screen dump: each frame's screen, cursor and scrolls before the presenter sends it.
    std::FILE* screens = nullptr;

    void start(const Script& s) {
        script = &s;
        next = 0;
        secondPending = false;
    }
    bool hasKeys() const { return next < script->size() || secondPending; }

    // The frame the terminal would send now, counted with the key that drew it.
    void presentFrame() {
        if (!frameDue) return;
        frameDue = false;
        if (screens) writeScreen("frame");
        presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow, frame);
        if (keyTimed) timedBytes += frame.size();
        if (dump) followFrame(keyTimed && dumpKeys);
    }
    // The end of a script: its last frame, and the timer running again.
    void finish() {
        presentFrame();
        if (counting && timing) CALLGRIND_TOGGLE_COLLECT;
        if (counting) timing = false;
        if (state && !timing) state->ResumeTiming(), timing = true;
    }

    int readKeyByte() override {
        if (secondPending) {
            secondPending = false;
            return (*script)[next - 1].second;
        }
        if (next >= script->size()) {
            std::fprintf(stderr,
                         "talvor_bench: a modal screen still waits at the end of a script\n");
            std::abort();
        }
        presentFrame();
        const Key& k = (*script)[next++];
        if (counting && k.timed && cold) {
            // The caches cooled before the key, so that callgrind's cache simulation sees it as
            // a person's typing leaves it: its misses are the lines it must fetch. Callgrind
            // simulates only what it collects: the eviction is collected, in a function of its
            // own that bench/instructions.sh takes out of the totals.
            if (!timing) CALLGRIND_TOGGLE_COLLECT;
            cooler().evict();
            timing = true;
        } else if (counting && k.timed != timing) {
            CALLGRIND_TOGGLE_COLLECT;
            timing = k.timed;
        } else if (state && k.timed && cold) {
            if (timing) state->PauseTiming();
            cooler().cool();
            state->ResumeTiming();
            timing = true;
        } else if (state && k.timed != timing) {
            if (timing) state->PauseTiming();
            else state->ResumeTiming();
            timing = k.timed;
        }
        keyTimed = k.timed;
        if (k.timed) ++timedKeys;
        lastKeyLabel = keyLabel(k);
        frameDue = true;
        secondPending = k.second >= 0;
        return k.first;
    }
    void rowsScrolled(int firstRow, int lastRow, int direction) override {
        presenter.noteScroll(firstRow, lastRow, direction);
        if (dump || screens) scrolls.push_back({firstRow, lastRow, direction});
    }

    // Writes the frame just sent when it is a measured key's, then follows it in shown.
    void followFrame(bool measured) {
        const int column = std::clamp(hardwareCursorColumn, 1, Presenter::columns);
        const int row = std::clamp(hardwareCursorRow, 1, presenter.rows());
        if (measured) {
            std::fprintf(dump, "frame %s %s %d %s\n", dumpName, dumpMode, ++dumpIndex,
                         lastKeyLabel);
            if (shown.known) {
                std::fprintf(dump, "before %d %d %s %s ", shown.column, shown.row,
                             shown.foreground.empty() ? "-" : shown.foreground.c_str(),
                             shown.background.empty() ? "-" : shown.background.c_str());
                writeHex(shown.cells, sizeof shown.cells);
            } else {
                std::fputs("before unknown", dump);
            }
            std::fprintf(dump, "\nafter %d %d ", column, row);
            writeHex(videoMemory, sizeof videoMemory);
            std::fprintf(dump, "\nscrolls %zu", scrolls.size());
            for (const auto& s : scrolls)
                std::fprintf(dump, " %d %d %d", s[0], s[1], s[2]);
            std::fputs("\nbytes ", dump);
            writeHex(frame.data(), frame.size());
            std::fputs("\n", dump);
        }
        scrolls.clear();
        shown.known = true;
        std::memcpy(shown.cells, videoMemory, sizeof videoMemory);
        shown.column = column, shown.row = row;
        followPen(frame.data(), frame.size(), shown.foreground, shown.background);
    }
    // One line of the screen dump: what, the key (timed or not), the cursor, the scrolls
    // reported since the last frame, and the presenter's rows of the video memory.
    void writeScreen(const char* what) {
        std::fprintf(screens, "%s %s %d %d %d %zu", what, lastKeyLabel, keyTimed ? 1 : 0,
                     std::clamp(hardwareCursorColumn, 1, Presenter::columns),
                     std::clamp(hardwareCursorRow, 1, presenter.rows()), scrolls.size());
        for (const auto& s : scrolls)
            std::fprintf(screens, " %d %d %d", s[0], s[1], s[2]);
        std::fputc(' ', screens);
        writeHex(screens, videoMemory,
                 static_cast<std::size_t>(Presenter::columns * presenter.rows() * 2));
        std::fputc('\n', screens);
        scrolls.clear();
    }
    void writeHex(const void* data, std::size_t length) { writeHex(dump, data, length); }
    static void writeHex(std::FILE* f, const void* data, std::size_t length) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < length; ++i)
            std::fprintf(f, "%02x", bytes[i]);
        if (length == 0) std::fputc('-', f);
    }
    // The terminal forgotten, as after a resize.
    void invalidate() {
        presenter.invalidate();
        shown.known = false;
        shown.foreground.clear(), shown.background.clear();
        scrolls.clear();
    }
};

BenchConsole* bench;

// ---- The account --------------------------------------------------------------------------

const std::vector<unsigned char>& accountImage() {
    static const std::vector<unsigned char> image = generatedAccountImage();
    return image;
}

// Loads the account as start-up does and shows its first frame, on a terminal of that many
// rows (80 columns, or 132 beyond 25 rows).
void openAccount(ColorMode mode, int rows = pcScreenRows) {
    resetGlobalState();
    console = bench;
    bench->rows = rows;
    fitScreenToTerminal();
    bench->presenter.setRows(screenRows);
    bench->presenter.setTerminalSize(rows > pcScreenRows ? 132 : Presenter::columns, rows);
    bench->day = 21, bench->month = 12, bench->year = 2024; // the scripted console's today
    const std::vector<unsigned char>& image = accountImage();
    if (!loadAccountImage(image.data(), image.size())) std::abort();
    std::snprintf(accountPath, sizeof accountPath, "%s", "/nonexistent/talvor.dat");
    drawScreenFrame();
    recomputeBalances();
    drawWindow();
    clearModificationLog();
    bench->presenter.setColorMode(mode);
    bench->presenter.setLineFeeds(true);
    bench->invalidate();
    bench->frameDue = true;
    bench->timing = true;
    bench->keyTimed = false;
    bench->presentFrame();
}

// Runs keys outside any measurement (placing the selection before a benchmark).
void runKeys(const Script& s) {
    bench->state = nullptr;
    bench->start(s);
    while (bench->hasKeys())
        dispatchKey(readKey());
    bench->presentFrame();
}

// A selection in the middle of the register, in the middle of the window: about index 5000
// on screen row 13, the date field.
void selectMiddle() {
    Script s;
    untimed(s, {Home});
    runKeys(s);
    // PgDn moves by a window; Down the rest of the way.
    while (view.selected < 4990) {
        s.clear();
        untimed(s, {PgDn});
        runKeys(s);
    }
    // PgDn leaves the selection on row 3.
    s.clear();
    add(s, Down, false, 10);
    runKeys(s);
}

ColorMode modeOf(const benchmark::State& state) { return static_cast<ColorMode>(state.range(0)); }
int rowsOf(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

// Runs the script once per iteration and reports the counters. The account, the view and the
// screen must be where they were at the start when each iteration ends.
void runScript(benchmark::State& state, const Script& script) {
    bench->state = &state;
    bench->timing = true;
    bench->timedBytes = bench->timedKeys = 0;
    const ViewState before = view;
    const std::int32_t countBefore = account.count;
    std::uint8_t screenBefore[sizeof videoMemory];
    std::memcpy(screenBefore, videoMemory, sizeof videoMemory);

    for (auto _ : state) {
        bench->start(script);
        while (bench->hasKeys())
            dispatchKey(readKey());
        bench->finish();
    }

    if (view.selected != before.selected || view.windowTop != before.windowTop ||
        account.count != countBefore ||
        std::memcmp(screenBefore, videoMemory, sizeof videoMemory) != 0) {
        for (int row = 1; row <= screenRows; ++row)
            if (std::memcmp(screenBefore + (row - 1) * 160, videoMemory + (row - 1) * 160, 160))
                std::fprintf(stderr, "talvor_bench: screen row %d differs\n", row);
        std::fprintf(stderr, "talvor_bench: selected %d, was %d; window top %d, was %d\n",
                     view.selected, before.selected, view.windowTop, before.windowTop);
        state.SkipWithError("the script does not bring the register back where it was");
        return;
    }
    const double keys = static_cast<double>(bench->timedKeys);
    const double keysPerIteration = keys / static_cast<double>(state.iterations());
    state.counters["cpu_per_key"] =
        benchmark::Counter(keysPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    state.counters["bytes_per_key"] = static_cast<double>(bench->timedBytes) / keys;
    state.SetLabel(modeName(modeOf(state)));
}

// ---- The benchmarks -------------------------------------------------------------------------

// Each places the register (the account open in the benchmark's color mode) and returns the
// script to measure.

// Down and Up in the middle of the window: one row each.
Script oneRowMove() {
    selectMiddle();
    Script s;
    timed(s, {Down, Up});
    return s;
}

// Down on the window's last row scrolls it up by one row; Up on its first scrolls it down.
Script oneRowScroll() {
    selectMiddle();
    Script place;
    while (rowOf(view.selected) < lastWindowRow())
        place.clear(), untimed(place, {Down}), runKeys(place);
    Script s;
    timed(s, {Down});
    add(s, Up, false, windowRows() - 1);
    timed(s, {Up});
    add(s, Down, false, windowRows() - 1);
    return s;
}

Script pageDown() {
    selectMiddle();
    Script s;
    timed(s, {PgDn});
    untimed(s, {PgUp});
    return s;
}

Script goToEnd() {
    Script s;
    untimed(s, {Home});
    runKeys(s);
    s.clear();
    timed(s, {End});
    untimed(s, {Home});
    return s;
}

Script goToHome() {
    Script s;
    timed(s, {Home});
    untimed(s, {End});
    return s;
}

// P points the selected operation; the undo takes it back, untimed (A would leave one more
// change in the log at each iteration). In bank mode P redraws the window, whose running
// balances change from that row down.
Script pointOperation(bool bankMode) {
    selectMiddle();
    Script s;
    while (account.operations[view.selected].pointed)
        s.clear(), untimed(s, {Down}), runKeys(s);
    if (bankMode) s.clear(), untimed(s, {AltB}), runKeys(s);
    s.clear();
    timed(s, {P});
    untimed(s, {AltBackspace});
    return s;
}
Script pointReal() { return pointOperation(false); }
Script pointBank() { return pointOperation(true); }

// Alt+E twice: francs to euros and back, each a redraw of every amount.
Script currency() {
    selectMiddle();
    Script s;
    timed(s, {AltE, AltE});
    return s;
}

// Alt+B twice: bank running balances and back.
Script balanceMode() {
    selectMiddle();
    Script s;
    timed(s, {AltB, AltB});
    return s;
}

// Alt+M twice: every mark inverted and back, each a redraw of the window.
Script invertMarks() {
    selectMiddle();
    Script s;
    timed(s, {AltM, AltM});
    return s;
}

// The first operation's date eleven years later: it moves past every other operation. The
// date editor's keys are untimed; the Enter that stores and re-sorts, and the undo that puts it
// back, are measured or not; Home is untimed.
Script dateResortKeys(bool timeChange, bool timeUndo) {
    Script s;
    untimed(s, {Home});
    runKeys(s);
    s.clear();
    untimed(s, {Enter, Right, Right});
    add(s, Plus, false, 11);
    add(s, Enter, timeChange);
    add(s, AltBackspace, timeUndo);
    untimed(s, {Home});
    return s;
}
Script dateResort() { return dateResortKeys(true, false); }
Script undoDateResort() { return dateResortKeys(false, true); }

// F5, the pointed operations only, Enter on the button (searching all 9,999 and showing the
// results), Escape (the register back). The keys in the dialog are untimed.
Script searchKeys(bool timeOpen, bool timeRun, bool timeClose) {
    selectMiddle();
    Script s;
    add(s, F5, timeOpen);
    untimed(s, {Down, Right, Space, Down, Down, Down, Down});
    add(s, Enter, timeRun);
    add(s, Escape, timeClose);
    return s;
}
Script searchOpen() { return searchKeys(true, false, false); }
Script searchRun() { return searchKeys(false, true, false); }
Script searchClose() { return searchKeys(false, false, true); }

// F7 on 9,999 operations classed by 500 rules of every kind: a rule for each of the account's
// labels, then others that match none of them, so that each label meets its own and the index
// keeps the rest away. Today is in June 2006, which holds about 80 operations.
void fiveHundredRules() {
    static const char* const words[] = {
        "loyer",     "edf",           "supermarche", "essence",  "pharmacie", "boulangerie",
        "telephone", "assurance",     "impots",      "cinema",   "librairie", "garage",
        "lecon",     "restaurant",    "retrait",     "pressing", "cadeau",    "bibliotheque",
        "salaire",   "remboursement", "allocations", "virement", "vente"};
    char pattern[patternBytes], category[categoryNameBytes];
    for (int r = 0; ruleCount < maxRules; ++r) {
        const bool own = r < static_cast<int>(sizeof words / sizeof words[0]);
        const auto kind = static_cast<RuleKind>(r % 3);
        if (own)
            std::snprintf(pattern, sizeof pattern, kind == RuleKind::pattern ? "%s*" : "%s",
                          words[r]);
        else
            std::snprintf(pattern, sizeof pattern,
                          kind == RuleKind::pattern ? "*marchand %d*" : "marchand %d", r);
        std::snprintf(category, sizeof category, "Groupe %d:Poste %d", r % 40, r % 97);
        insertRule(ruleCount, makeRule(kind, pattern, categoryNamed(category)));
    }
    rulesChanged = false; // as read from the companion
    bench->day = 15, bench->month = 6, bench->year = 2006;
}

// Opening the picture (the month classed and summed, the balances of twelve months, the screen
// drawn), a month earlier, and closing it (the register drawn again).
Script monthPictureKeys(bool timeOpen, bool timeMonth, bool timeClose) {
    selectMiddle();
    fiveHundredRules();
    Script s;
    add(s, F7, timeOpen);
    add(s, Left, timeMonth);
    add(s, Escape, timeClose);
    return s;
}
Script monthPictureOpen() { return monthPictureKeys(true, false, false); }
Script monthPictureMonth() { return monthPictureKeys(false, true, false); }
Script monthPictureClose() { return monthPictureKeys(false, false, true); }

// A frame drawn from nothing, as after a resize: the main screen in the middle of the account.
void fullRepaint(benchmark::State& state, bool cold) {
    selectMiddle();
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cooler().cool();
            state.ResumeTiming();
        }
        bench->presenter.invalidate();
        bench->presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow,
                                 bench->frame);
        bytes = bench->frame.size();
    }
    state.counters["bytes_per_key"] = static_cast<double>(bytes);
    state.counters["cpu_per_key"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(modeName(modeOf(state)));
}

struct Case {
    const char* name;
    Script (*prepare)(); // null: the full repaint
};
constexpr Case cases[] = {
    {"OneRowMove", oneRowMove},
    {"OneRowScroll", oneRowScroll},
    {"PageDown", pageDown},
    {"GoToEnd", goToEnd},
    {"GoToHome", goToHome},
    {"PointReal", pointReal},
    {"PointBank", pointBank},
    {"Currency", currency},
    {"BalanceMode", balanceMode},
    {"InvertMarks", invertMarks},
    {"DateResort", dateResort},
    {"UndoDateResort", undoDateResort},
    {"SearchOpen", searchOpen},
    {"SearchRun", searchRun},
    {"SearchClose", searchClose},
    {"MonthPictureOpen", monthPictureOpen},
    {"MonthPictureMonth", monthPictureMonth},
    {"MonthPictureClose", monthPictureClose},
    {"FullRepaint", nullptr},
};

void runCase(benchmark::State& state, const Case& c, bool cold) {
    openAccount(modeOf(state), rowsOf(state));
    if (!c.prepare) return fullRepaint(state, cold);
    const Script s = c.prepare();
    bench->cold = cold;
    runScript(state, s);
    bench->cold = false;
}

// What the cooling leaves in a cold key's time: the timer paused, the caches cooled and the
// timer resumed around no key at all.
void coolingAlone(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        cooler().cool();
        state.ResumeTiming();
    }
    state.counters["cpu_per_key"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(cooler().method());
}

// The three color modes at 25 rows, truecolor at 60.
void colorModesAndRows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"colors", "rows"});
    for (ColorMode mode : {ColorMode::truecolor, ColorMode::palette256, ColorMode::ansi16})
        b->Args({static_cast<int>(mode), pcScreenRows});
    b->Args({static_cast<int>(ColorMode::truecolor), 60});
}

void registerBenchmarks() {
    for (const Case& c : cases) {
        for (bool cold : {false, true}) {
            const std::string name = std::string(c.name) + (cold ? "/cold" : "/hot");
            auto* b = benchmark::RegisterBenchmark(
                name.c_str(), [&c, cold](benchmark::State& state) { runCase(state, c, cold); });
            b->Apply(colorModesAndRows);
            if (cold) b->Iterations(coldIterations());
        }
    }
    benchmark::RegisterBenchmark("CoolingAlone/cold", coolingAlone)->Iterations(coldIterations());
}

// ---- The frame dump ---------------------------------------------------------------------------

// How the presenter spells the colors of each attribute in a color mode: the pen that a
// frame of that attribute alone leaves.
void writeColorSpellings(std::FILE* f, ColorMode mode, const char* name) {
    static Presenter probe;
    static OutputBuffer out;
    static std::uint8_t cells[sizeof videoMemory];
    probe.setColorMode(mode);
    std::fprintf(f, "colors %s", name);
    for (int attribute = 0; attribute < 256; ++attribute) {
        for (std::size_t i = 0; i < sizeof cells; i += 2)
            cells[i] = 'x', cells[i + 1] = static_cast<std::uint8_t>(attribute);
        probe.invalidate();
        probe.present(cells, 1, 1, out);
        std::string foreground, background;
        followPen(out.data(), out.size(), foreground, background);
        std::fprintf(f, " %s/%s", foreground.c_str(), background.c_str());
    }
    std::fputc('\n', f);
}

// The presenter's spellings in the frame dump: the three color modes, and xterm's (its default
// TERM gets 16 colors; no line feed or CR there).
struct Spelling {
    const char* name;
    ColorMode mode;
    bool lineFeeds;
};
constexpr Spelling spellings[] = {{"truecolor", ColorMode::truecolor, true},
                                  {"256", ColorMode::palette256, true},
                                  {"16", ColorMode::ansi16, true},
                                  {"xterm16", ColorMode::ansi16, false}};

// For each benchmark and spelling, the frames of its measured keys played once: what the
// terminal showed before (cells, cursor, pen), the frame the register left (cells, cursor), the
// scrolls it reported and the bytes the presenter sent. bench/byte_floor.py reads it.
int dumpFrames(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::perror(path);
        return 1;
    }
    std::fputs("glyphs", f);
    for (int b = 0; b < 256; ++b) {
        char glyph[4];
        const int n = cp437::glyphUtf8(static_cast<unsigned char>(b), glyph);
        std::fputc(' ', f);
        for (int i = 0; i < n; ++i)
            std::fprintf(f, "%02x", static_cast<unsigned char>(glyph[i]));
    }
    std::fputc('\n', f);
    for (const Spelling& spelling : spellings)
        writeColorSpellings(f, spelling.mode, spelling.name);

    bench->dump = f;
    for (const Case& c : cases) {
        for (const Spelling& spelling : spellings) {
            bench->dumpName = c.name;
            bench->dumpMode = spelling.name;
            bench->dumpIndex = 0;
            openAccount(spelling.mode);
            bench->presenter.setLineFeeds(spelling.lineFeeds);
            if (!c.prepare) {
                selectMiddle();
                bench->invalidate();
                bench->lastKeyLabel = "repaint";
                bench->presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow,
                                         bench->frame);
                bench->followFrame(true);
                continue;
            }
            // The script twice, the second time written: the frames of a benchmark's
            // iterations after the first, which start where the script leaves the terminal.
            const Script s = c.prepare();
            bench->state = nullptr;
            for (bool written : {false, true}) {
                bench->dumpKeys = written;
                bench->start(s);
                while (bench->hasKeys())
                    dispatchKey(readKey());
                bench->finish();
            }
            bench->dumpKeys = false;
        }
    }
    bench->dump = nullptr;
    return std::fclose(f) == 0 ? 0 : 1;
}

// For each benchmark and color mode: the screen the script starts from, then every frame of
// one play of the script (measured keys and the others), as "frame KEY TIMED COLUMN ROW
// SCROLLS... CELLS". A script leaves the register where it found it, so that its frames can be
// played again and again; the full repaint is one frame drawn from nothing ("repaint").
int dumpScreens(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::perror(path);
        return 1;
    }
    constexpr ColorMode modes[] = {ColorMode::truecolor, ColorMode::palette256, ColorMode::ansi16};
    for (const Case& c : cases) {
        for (ColorMode mode : modes) {
            openAccount(mode);
            const Script s = c.prepare ? c.prepare() : (selectMiddle(), Script{});
            std::fprintf(f, "case %s %s\n", c.name, modeName(mode));
            bench->screens = f;
            bench->scrolls.clear();
            bench->lastKeyLabel = "start";
            bench->keyTimed = false;
            bench->writeScreen("start");
            if (c.prepare) {
                bench->state = nullptr;
                bench->start(s);
                while (bench->hasKeys())
                    dispatchKey(readKey());
                bench->finish();
            } else {
                bench->lastKeyLabel = "repaint";
                bench->keyTimed = true;
                bench->writeScreen("repaint");
            }
            bench->screens = nullptr;
        }
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

// The measured keys of a case played times times at rows, truecolor, counted by callgrind
// (run with --collect-atstart=no): prints how many keys were counted. With ":cold" after the
// times, the caches are evicted before each measured key (by Cooler::evict, counted too: take
// its costs out), so that callgrind's cache simulation (--cache-sim=yes) counts the lines each
// key fetches from memory.
int countInstructions(const char* what) {
    char name[64], mode[16] = "";
    int rows = 0, times = 0;
    const int fields = std::sscanf(what, "%63[^:]:%d:%d:%15s", name, &rows, &times, mode);
    const bool cold = fields == 4 && std::strcmp(mode, "cold") == 0;
    if (fields < 3 || times < 1 || (fields == 4 && !cold)) {
        std::fprintf(stderr, "talvor_bench: --instructions=CASE:ROWS:TIMES[:cold]\n");
        return 2;
    }
    for (const Case& c : cases) {
        if (std::strcmp(c.name, name) != 0) continue;
        openAccount(ColorMode::truecolor, rows);
        if (!c.prepare) {
            selectMiddle();
            CALLGRIND_TOGGLE_COLLECT;
            for (int i = 0; i < times; ++i) {
                if (cold) cooler().evict();
                bench->presenter.invalidate();
                bench->presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow,
                                         bench->frame);
            }
            CALLGRIND_TOGGLE_COLLECT;
            std::printf("%s %d keys\n", c.name, times);
            return 0;
        }
        const Script s = c.prepare();
        runKeys(s); // the first play leaves the presenter as every later one finds it
        bench->timedKeys = 0;
        bench->counting = true;
        bench->cold = cold;
        bench->timing = false;
        for (int i = 0; i < times; ++i) {
            bench->start(s);
            while (bench->hasKeys())
                dispatchKey(readKey());
            bench->finish();
        }
        bench->counting = false;
        bench->cold = false;
        std::printf("%s %zu keys\n", c.name, bench->timedKeys);
        return 0;
    }
    std::fprintf(stderr, "talvor_bench: no case %s\n", name);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    static BenchConsole benchConsole; // holds two frames of 160 KB: not on the stack
    bench = &benchConsole;
    // --dump-frames=FILE: the frame dump instead of the benchmarks.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--dump-frames=", 14) == 0) return dumpFrames(argv[i] + 14);
        else if (std::strncmp(argv[i], "--dump-screens=", 15) == 0)
            return dumpScreens(argv[i] + 15);
        else if (std::strncmp(argv[i], "--instructions=", 15) == 0)
            return countInstructions(argv[i] + 15);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cold_keys", cooler().method());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
