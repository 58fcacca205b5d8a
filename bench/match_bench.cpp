// The matcher at its largest: 50 groups of 400 equal amounts (each 199 daily card payments of
// the register and the bank's 201 lines of that amount: every payment posted a day late, and
// two lines more on the last day), so that every group is one component whose best pairing
// shifts every line by a day rather than pair each with the payment of its own date. Timed beside
// reading the statement's file (a QIF of the 10,050 lines), the work that any import of it does
// first: read_ms, match_ms and their ratio (goal: at most 2).
#include "core/account.h"
#include "core/account_file.h"
#include "import/statement.h"
#include "import/statement_match.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int groups = 50;
constexpr int payments = 199; // per group, one a day

// The day d days after 2 January 2023.
void dayAfter(int d, int& day, int& month, int& year) {
    day = 2, month = 1, year = 2023;
    for (; d > 0; --d)
        if (++day > monthLength(month, year)) day = 1, month = month % 12 + 1, year += month == 1;
}

long long groupCents(int g) { return -(1000 + g); } // -10.00, -10.01 ...

void openAccount() {
    std::vector<Operation> ops;
    for (int g = 0; g < groups; ++g)
        for (int d = 0; d < payments; ++d) {
            Operation op{};
            int day, month, year;
            dayAfter(d, day, month, year);
            op.day = static_cast<std::uint8_t>(day), op.month = static_cast<std::uint8_t>(month);
            op.year = static_cast<std::int16_t>(year);
            std::snprintf(op.label, sizeof op.label, "CB Boulangerie %d", g);
            op.amount = static_cast<double>(groupCents(g)) / 100.0 * euroRate;
            ops.push_back(op);
        }
    std::stable_sort(ops.begin(), ops.end(), [](const Operation& a, const Operation& b) {
        return dateDayNumber(a.day, a.month, a.year) < dateDayNumber(b.day, b.month, b.year);
    });
    std::vector<unsigned char> image(10 + sizeof(Operation) * ops.size());
    image[1] = 1;
    const auto n = static_cast<std::int32_t>(ops.size());
    std::memcpy(&image[6], &n, 4);
    std::memcpy(&image[10], ops.data(), sizeof(Operation) * ops.size());
    resetAccountState();
    if (!loadAccountImage(image.data(), image.size())) std::abort();
}

// The bank's statement as a QIF file, its lines in date order.
std::string statementFile() {
    std::string qif = "!Type:Bank\n";
    char record[128];
    for (int d = 1; d <= payments; ++d)
        for (int g = 0; g < groups; ++g) {
            const int times = d == payments ? 3 : 1;
            int day, month, year;
            dayAfter(d, day, month, year);
            for (int t = 0; t < times; ++t) {
                const long long c = -groupCents(g);
                std::snprintf(record, sizeof record,
                              "D%02d/%02d/%04d\nT-%lld.%02lld\nPCB BOULANGERIE %d\n^\n", day, month,
                              year, c / 100, c % 100, g);
                qif += record;
            }
        }
    char path[] = "/tmp/talvor-match-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, qif.data(), qif.size()) != static_cast<ssize_t>(qif.size()))
        std::abort();
    close(fd);
    return path;
}

Statement readFile(const std::string& path) {
    std::string bytes, error;
    if (!readStatementFile(path, bytes, error)) std::abort();
    StatementResult read = readStatement(bytes, "releve.qif", {});
    if (!read.ok) std::abort();
    return std::move(read.statements[0]);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void ReadThenMatch(benchmark::State& state) {
    openAccount();
    const std::string path = statementFile();
    const MatchOptions options;
    double read = 0, match = 0;
    long long duplicates = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const Statement statement = readFile(path);
        read += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        const ImportPlan plan = matchStatement(statement, options);
        match += millisecondsSince(start);
        benchmark::DoNotOptimize(plan.lines.data());
        // Every payment is pointed; the two lines more of each group are added.
        duplicates = plan.toAdd - 2 * groups + (payments * groups - plan.toPoint);
    }
    unlink(path.c_str());
    const auto runs = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read / runs;
    state.counters["match_ms"] = match / runs;
    state.counters["match_over_read"] = match / read;
    state.counters["wrong_lines"] = static_cast<double>(duplicates);
}
BENCHMARK(ReadThenMatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
