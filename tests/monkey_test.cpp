// The monkey: random keys on the scripted console over accounts of 0, 1, 21, 22, 40 and 9,999
// operations at 24, 25 and 40 rows, with resizes between keys, every rule of the register
// checked after each key of the main loop.
//
// TALVOR_MONKEY_SEED chooses the seed and TALVOR_MONKEY_KEYS the keys per account (50,000 by
// default, 250,000 a run); a failure prints both, so that the run can be repeated.

#include "monkey_driver.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

unsigned long long setting(const char* name, unsigned long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

struct Case {
    int operations;
    bool hideOlder; // the older third pointed and hidden with displayFrom
    int rows;       // the terminal's rows at start (the monkey resizes it now and then)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.operations << " operations" << (c.hideOlder ? ", the older third hidden" : "") << ", "
        << c.rows << " rows";
}

class Monkey : public ::testing::TestWithParam<Case> {};

TEST_P(Monkey, KeepsEveryRuleOverRandomKeys) {
    const Case c = GetParam();
    const unsigned long long seed = setting("TALVOR_MONKEY_SEED", 20240521);
    const long long keys = static_cast<long long>(setting("TALVOR_MONKEY_KEYS", 50000));
    char here[4096];
    std::string prefix =
        std::string(getcwd(here, sizeof here)) + "/monkey-failure-" + std::to_string(c.operations);
    TempFolder folder;
    monkey::Session session(seed * 10007 + static_cast<unsigned long long>(c.operations));
    std::mt19937_64 accountRng(seed + static_cast<unsigned long long>(c.operations));
    // Every other account is dated before today, so creations there may break the date order.
    if (c.operations % 2 == 0) session.setToday(31, 12, 2099);
    session.failurePrefix = prefix;
    session.setRows(c.rows);
    session.open(monkey::randomAccount(accountRng, c.operations, c.hideOlder));
    session.run(keys);
    EXPECT_EQ(session.failure(), "")
        << "repeat with TALVOR_MONKEY_SEED=" << seed << " TALVOR_MONKEY_KEYS=" << keys
        << ", or replay the keys since the "
        << "last start with TALVOR_MONKEY_REPLAY=" << prefix;
    std::printf("[ monkey   ] %d operations: %lld keys (%lld in the main loop), %lld checkpoints, "
                "%lld restarts, %lld saves failed on purpose, %lld statements reviewed (%lld "
                "applied), %lld échéances made, %lld occurrences added\n",
                c.operations, session.figures.keys, session.figures.mainKeys,
                session.figures.checkpoints, session.figures.restarts, session.figures.failedSaves,
                session.figures.reviews, session.figures.reviewsApplied,
                session.figures.schedulesMade, session.figures.occurrencesAdded);
}

INSTANTIATE_TEST_SUITE_P(Accounts, Monkey,
                         ::testing::Values(Case{0, false, 25}, Case{1, false, 24},
                                           Case{21, false, 24}, Case{22, true, 25},
                                           Case{40, false, 40}, Case{9999, true, 40}),
                         [](const ::testing::TestParamInfo<Case>& shown) {
                             return std::to_string(shown.param.operations) + "operations" +
                                    std::to_string(shown.param.rows) + "rows";
                         });

// TALVOR_MONKEY_REPLAY=prefix presses the keys of prefix.keys on the account of prefix.dat,
// as a failure left them.
TEST(MonkeyReplay, RepeatsAFailure) {
    const char* prefix = std::getenv("TALVOR_MONKEY_REPLAY");
    if (prefix == nullptr) GTEST_SKIP() << "TALVOR_MONKEY_REPLAY not set";
    std::vector<unsigned char> image = monkey::readFile((std::string(prefix) + ".dat").c_str());
    std::string keys = std::string(prefix) + ".keys";
    TempFolder folder;
    monkey::Session session(1);
    session.failurePrefix = std::string(prefix) + ".again";
    session.replayFile(image, keys);
    EXPECT_EQ(session.failure(), "");
}

} // namespace
