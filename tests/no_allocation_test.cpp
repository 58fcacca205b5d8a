// The register allocates nothing once it runs: thousands of keys of every kind on the scripted
// console, each frame shown by the presenter, with every operator new (and, where no sanitizer
// owns the allocator, every malloc) counted. This file is its own executable: replacing the
// global allocation functions would otherwise change every test of the binary.
#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "core/review_protocol.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/presenter.h"
#include "platform/scripted_console.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "screen/register_view.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// ---- Counting allocation ------------------------------------------------------------------------

namespace {
bool counting = false; // allocations are counted while the keys run
long allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// C allocations too (snprintf, the file functions), through glibc's own allocator. A sanitizer
// replaces malloc itself; there only operator new is counted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVOR_ASAN 1
#endif
#if defined(__GLIBC__) && !defined(TALVOR_ASAN)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size) {
    if (counting) ++allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    if (counting) ++allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    if (counting) ++allocations;
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

// ---- The console ------------------------------------------------------------------------------

// The scripted console, presenting at each wait as the terminal does. When the keys run out
// inside a modal screen it answers Escape (which closes every one of them) rather than throw:
// throwing allocates.
class PresentingConsole : public ScriptedConsole {
  public:
    Presenter presenter;
    OutputBuffer frame;
    long escapesAfterEnd = 0;

    int readKeyByte() override {
        if (reportingPrints && printAnswered) return printedByte;
        presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow, frame);
        if (keys.empty()) {
            ++escapesAfterEnd;
            return 27;
        }
        int b = keys.front();
        keys.pop_front();
        return b;
    }
    void rowsScrolled(int firstRow, int lastRow, int direction) override {
        presenter.noteScroll(firstRow, lastRow, direction);
    }
    // A printer that only counts, so that the register's own printing is what is counted.
    long printedBytes = 0;
    void startPrinting(const char*) override {}
    void printText(const char*, std::size_t length) override {
        printedBytes += static_cast<long>(length);
    }
    // Its outcome, from static text, at the next key the register reads.
    bool printAnswered = false;
    void handPrinting() override { printAnswered = true; }
    bool takePrintOutcome(char* message, std::size_t size) override {
        if (!printAnswered) return false;
        printAnswered = false;
        std::snprintf(message, size, "%s", "Imprimé dans '\ttalvor-tout.pdf\t'");
        return true;
    }

    // talvor-import's answer for the review, made before the keys run (from static text).
    char answer[1024] = "";
    bool reviewStatement(const StatementReviewRequest&, AnswerTaker take, char*,
                         std::size_t) override {
        handAnswerInPieces(answer, take);
        return true;
    }
};

PresentingConsole* con;

// A tiny random generator: the same keys on every run.
struct Random {
    std::uint32_t state = 12345;
    int below(int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

using Bytes = std::vector<int>;

// Every key of the register and of its modal screens, as DOS byte pairs.
const std::vector<Bytes>& everyKey() {
    static const std::vector<Bytes> k = {
        {13},     {10},     {27},     {8},     {32},    {9},     {0, 72}, {0, 80},  {0, 75},
        {0, 77},  {0, 71},  {0, 79},  {0, 73}, {0, 81}, {0, 82}, {0, 83}, {0, 147}, {0, 141},
        {0, 145}, {0, 152}, {0, 160}, {0, 59}, {0, 60}, {0, 61}, {0, 63}, {0, 64},  {0, 14},
        {0, 18},  {0, 22},  {0, 45},  {0, 48}, {0, 50}, {0, 78}, {0, 74}, {0, 32},  {4},
        {12},     {16},     {18},     {21},    {'+'},   {'-'},   {'P'},   {'p'},    {'A'},
        {'a'},    {'B'},    {'C'},    {'D'},   {'d'},   {'M'},   {'N'},   {'O'},    {'x'},
        {'1'},    {'5'},    {'.'},    {','},   {'e'},   {'Z'},   {0x82},
    };
    return k;
}

class NoAllocation : public ::testing::Test {
  protected:
    TempFolder folder; // F2 and the quit box may save: into a folder of the test's own

    void SetUp() override {
        static PresentingConsole console;
        con = &console;
        resetGlobalState();
        console.keys.clear();
        console.escapesAfterEnd = 0;
        ::console = con;
        // An account of a few hundred operations, some pointed, some marked.
        std::vector<Operation> ops(300);
        for (int i = 0; i < 300; ++i) {
            Operation& op = ops[static_cast<std::size_t>(i)];
            std::memset(&op, 0, sizeof op);
            op.day = static_cast<std::uint8_t>(1 + i % 28);
            op.month = static_cast<std::uint8_t>(1 + i / 28 % 12);
            op.year = static_cast<std::int16_t>(2001 + i / 336);
            std::snprintf(op.label, sizeof op.label, i % 5 == 0 ? "Cheque %d" : "Courses %d", i);
            op.amount = (i % 7 == 0 ? 1500.0 : -12.5) * (1 + i % 3);
            op.pointed = i % 3 != 0;
            op.marked = i % 17 == 0;
        }
        std::vector<unsigned char> image(10 + 44 * ops.size());
        std::int32_t count = 300;
        std::memcpy(&image[6], &count, 4);
        std::memcpy(&image[10], ops.data(), 44 * ops.size());
        ASSERT_TRUE(loadAccountImage(image.data(), image.size()));
        std::snprintf(accountPath, sizeof accountPath, "%s/talvor.dat", folder.path.c_str());
        drawScreenFrame();
        recomputeBalances();
        drawWindow();
        clearModificationLog();
        con->presenter.invalidate();
        // F3: a statement in the folder, and the plan talvor-import would give for it (in
        // francs: the bank balance is the pointed operations'), one line to point, one to add.
        TempFolder::write("releve.qif", {'!'});
        // glibc reads the time zone once, at the first local time asked (the box's dates).
        localTimeOf(0);
        setenv("HOME", folder.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
        double bank = 0.0;
        for (int i = 0; i < account.count; ++i)
            if (account.operations[i].pointed) bank += account.operations[i].amount;
        std::snprintf(console.answer, sizeof console.answer,
                      "talvor-revue\t%d\nreleve\tQIF\t\t\t\t0\tFRF\t-\t-\t-\t-\t0\t20991231\t2\n"
                      "solde\t%lld\nligne\t20020101\t-3750\tCB\tpointer\t0\t-\tCB\t-37.5\n"
                      "ligne\t20020102\t-250\tFRAIS\tajouter\t-\t-\tFRAIS\t-2.5\nfin\n",
                      reviewFormatVersion, std::llround(bank * 100.0));
    }
    void TearDown() override { ::console = nullptr; }

    // Runs the queued keys through the main loop, counting allocations; returns the count.
    long runCounted() {
        allocations = 0;
        counting = true;
        while (!con->keys.empty())
            dispatchKey(readKeyOrEvent());
        counting = false;
        return allocations;
    }
    void queue(const Bytes& k) { con->keys.insert(con->keys.end(), k.begin(), k.end()); }
};

TEST_F(NoAllocation, ThousandsOfRandomKeysOfEveryKind) {
    Random random;
    const std::vector<Bytes>& keys = everyKey();
    for (int i = 0; i < 20000; ++i)
        queue(keys[static_cast<std::size_t>(random.below(static_cast<int>(keys.size())))]);
    EXPECT_EQ(runCounted(), 0);
}

// The heavy paths on purpose: editing a date, a label and an amount, undo, a search with its
// results, help, the lists of changes and labels, the print and quit boxes, a save.
TEST_F(NoAllocation, EveryModalScreenAndASave) {
    const std::vector<Bytes> script = {
        {0, 71}, {13},    {0, 77}, {0, 77}, {'+'},   {'+'},   {13}, // date two years later
        {0, 77}, {13},    {'N'},   {'o'},   {'u'},   {'v'},   {'e'},   {'l'},
        {13},                                                       // a label (if not pointed)
        {0, 77}, {13},    {'1'},   {'2'},   {'.'},   {'5'},   {13}, // an amount
        {0, 14}, {0, 14}, {0, 14},                                  // undo them
        {0, 79}, {13},    {13},    {0, 77}, {'C'},   {0, 77}, {13},    {'9'},
        {13}, // a new operation
        {0, 63}, {0, 80}, {0, 77}, {32},    {0, 80}, {0, 80}, {0, 80}, {0, 80},
        {13},                                      // search
        {0, 81}, {0, 79}, {16},    {0, 18}, {'M'}, // results: scroll, print, euros, mark
        {0, 59}, {0, 81}, {0, 81}, {27},           // help
        {0, 22}, {0, 80}, {27},    {21},    {27},  // list and highlight changes
        {12},    {0, 80}, {27},    {16},    {27},  // label list, print box
        {16},    {13},    {16},    {0, 80}, {13},  // the last month printed, then everything
        {0, 61}, {13},    {32},    {0, 80}, {0, 50}, {0, 59}, {27},    {0, 60}, // a review applied
        {0, 60}, {0, 45}, {27}, // save, quit box left
        {0, 48}, {'P'},   {0, 48}, {0, 50}, {0, 78}, {0, 74}, {'D'},   {4},
    };
    for (const Bytes& k : script)
        queue(k);
    EXPECT_EQ(runCounted(), 0);
    EXPECT_GT(modificationLog.entryCount, 0); // the keys did change the account
    EXPECT_GT(con->printedBytes, 0);          // and printed
}

} // namespace
