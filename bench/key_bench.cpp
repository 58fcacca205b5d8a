// CPU time and terminal bytes per key on an account of 9,999 operations.
//
// Each benchmark drives keys through dispatchKey(readKey()) on the scripted console, and the
// console runs the presenter over the video memory each time the register waits for a key,
// as the real terminal does, so that a key's time includes the diff of its frame. A script
// pairs the measured keys with keys that bring the register back where it was; those run
// with the timer paused. Counters: cpu_per_key (CPU time of one measured key) and
// bytes_per_key (what the presenter sent for it).
#include "generated_account.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "core/modification_log.h"
#include "platform/platform.h"
#include "platform/presenter.h"
#include "platform/scripted_console.h"
#include "screen/register_view.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// ---- Keys and scripts ---------------------------------------------------------------------------

// A key as the terminal's decoder delivers it (one byte, or 0 and a scan code), and whether
// the benchmark measures it.
struct Key {
    int first, second; // second -1 for a one-byte key
    bool timed;
};

struct KeyName {
    int first, second = -1;
};
constexpr KeyName Down{0, 80}, Up{0, 72}, Right{0, 77}, PgDn{0, 81}, PgUp{0, 73}, Home{0, 71},
    End{0, 79}, AltE{0, 18}, AltB{0, 48}, AltBackspace{0, 14}, F5{0, 63}, Enter{13}, Escape{27},
    Space{32}, Plus{'+'}, P{'P'};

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
    std::size_t timedBytes = 0, timedKeys = 0;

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
        presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow, frame);
        if (timing) timedBytes += frame.size();
    }
    // The end of a script: its last frame, and the timer running again.
    void finish() {
        presentFrame();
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
        if (state && k.timed != timing) {
            if (timing) state->PauseTiming();
            else state->ResumeTiming();
            timing = k.timed;
        }
        if (k.timed) ++timedKeys;
        frameDue = true;
        secondPending = k.second >= 0;
        return k.first;
    }
    void rowsScrolled(int firstRow, int lastRow, int direction) override {
        presenter.noteScroll(firstRow, lastRow, direction);
    }
};

BenchConsole* bench;

// ---- The account --------------------------------------------------------------------------

const std::vector<unsigned char>& accountImage() {
    static const std::vector<unsigned char> image = generatedAccountImage();
    return image;
}

// Loads the account as start-up does and shows its first frame.
void openAccount(ColourMode mode) {
    resetGlobalState();
    console = bench;
    const std::vector<unsigned char>& image = accountImage();
    if (!loadAccountImage(image.data(), image.size())) std::abort();
    std::snprintf(accountPath, sizeof accountPath, "%s", "/nonexistent/talvor.dat");
    drawScreenFrame();
    recomputeBalances();
    drawWindow();
    clearModificationLog();
    bench->presenter.setColourMode(mode);
    bench->frameDue = true;
    bench->timing = true;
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

const char* modeName(ColourMode mode) {
    return mode == ColourMode::truecolor    ? "truecolor"
           : mode == ColourMode::palette256 ? "256"
                                            : "16";
}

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
    state.SetLabel(modeName(static_cast<ColourMode>(state.range(0))));
}

ColourMode modeOf(const benchmark::State& state) { return static_cast<ColourMode>(state.range(0)); }

// ---- The benchmarks -------------------------------------------------------------------------

// Down and Up in the middle of the window: one row each.
void OneRowMove(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    timed(s, {Down, Up});
    runScript(state, s);
}

// Down on row 24 scrolls the window up by one row; Up on row 3 scrolls it down.
void OneRowScroll(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    Script place;
    while (rowOf(view.selected) < 24)
        place.clear(), untimed(place, {Down}), runKeys(place);
    Script s;
    timed(s, {Down});
    add(s, Up, false, 21);
    timed(s, {Up});
    add(s, Down, false, 21);
    runScript(state, s);
}

void PageDown(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    timed(s, {PgDn});
    untimed(s, {PgUp});
    runScript(state, s);
}

void GoToEnd(benchmark::State& state) {
    openAccount(modeOf(state));
    Script s;
    untimed(s, {Home});
    runKeys(s);
    s.clear();
    timed(s, {End});
    untimed(s, {Home});
    runScript(state, s);
}

void GoToHome(benchmark::State& state) {
    openAccount(modeOf(state));
    Script s;
    timed(s, {Home});
    untimed(s, {End});
    runScript(state, s);
}

// P points the selected operation; the undo takes it back, untimed (A would leave one more
// change in the log at each iteration). In bank mode P redraws the window, whose running
// balances change from that row down.
void PointOperation(benchmark::State& state, bool bankMode) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    while (account.operations[view.selected].pointed)
        s.clear(), untimed(s, {Down}), runKeys(s);
    if (bankMode) s.clear(), untimed(s, {AltB}), runKeys(s);
    s.clear();
    timed(s, {P});
    untimed(s, {AltBackspace});
    runScript(state, s);
}
void PointReal(benchmark::State& state) { PointOperation(state, false); }
void PointBank(benchmark::State& state) { PointOperation(state, true); }

// Alt+E twice: francs to euros and back, each a redraw of every amount.
void Currency(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    timed(s, {AltE, AltE});
    runScript(state, s);
}

// Alt+B twice: bank running balances and back.
void BalanceMode(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    timed(s, {AltB, AltB});
    runScript(state, s);
}

// The first operation's date eleven years later: it moves past every other operation. The
// date editor's keys are untimed; the Enter that stores and re-sorts, and the undo that puts it
// back, are measured or not; Home is untimed.
void DateResortKeys(benchmark::State& state, bool timeChange, bool timeUndo) {
    openAccount(modeOf(state));
    Script s;
    untimed(s, {Home});
    runKeys(s);
    s.clear();
    untimed(s, {Enter, Right, Right});
    add(s, Plus, false, 11);
    add(s, Enter, timeChange);
    add(s, AltBackspace, timeUndo);
    untimed(s, {Home});
    runScript(state, s);
}

void DateResort(benchmark::State& state) { DateResortKeys(state, true, false); }
void UndoDateResort(benchmark::State& state) { DateResortKeys(state, false, true); }

// F5, the pointed operations only, Enter on the button (searching all 9,999 and showing the
// results), Escape (the register back). The keys in the dialog are untimed.
void SearchKeys(benchmark::State& state, bool timeOpen, bool timeRun, bool timeClose) {
    openAccount(modeOf(state));
    selectMiddle();
    Script s;
    add(s, F5, timeOpen);
    untimed(s, {Down, Right, Space, Down, Down, Down, Down});
    add(s, Enter, timeRun);
    add(s, Escape, timeClose);
    runScript(state, s);
}
void SearchOpen(benchmark::State& state) { SearchKeys(state, true, false, false); }
void SearchRun(benchmark::State& state) { SearchKeys(state, false, true, false); }
void SearchClose(benchmark::State& state) { SearchKeys(state, false, false, true); }

// A frame drawn from nothing, as after a resize: the main screen in the middle of the account.
void FullRepaint(benchmark::State& state) {
    openAccount(modeOf(state));
    selectMiddle();
    std::size_t bytes = 0;
    for (auto _ : state) {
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

void colourModes(benchmark::internal::Benchmark* b) {
    b->ArgName("colours");
    b->Arg(static_cast<int>(ColourMode::truecolor));
    b->Arg(static_cast<int>(ColourMode::palette256));
    b->Arg(static_cast<int>(ColourMode::ansi16));
}

} // namespace

BENCHMARK(OneRowMove)->Apply(colourModes);
BENCHMARK(OneRowScroll)->Apply(colourModes);
BENCHMARK(PageDown)->Apply(colourModes);
BENCHMARK(GoToEnd)->Apply(colourModes);
BENCHMARK(GoToHome)->Apply(colourModes);
BENCHMARK(PointReal)->Apply(colourModes);
BENCHMARK(PointBank)->Apply(colourModes);
BENCHMARK(Currency)->Apply(colourModes);
BENCHMARK(BalanceMode)->Apply(colourModes);
BENCHMARK(DateResort)->Apply(colourModes);
BENCHMARK(UndoDateResort)->Apply(colourModes);
BENCHMARK(SearchOpen)->Apply(colourModes);
BENCHMARK(SearchRun)->Apply(colourModes);
BENCHMARK(SearchClose)->Apply(colourModes);
BENCHMARK(FullRepaint)->Apply(colourModes);

int main(int argc, char** argv) {
    static BenchConsole console; // holds two frames of 160 KB: not on the stack
    bench = &console;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
