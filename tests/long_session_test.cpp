// Half an hour of use in one test: tens of thousands of keys on an account of a few hundred
// operations, with saves, restarts and failed saves in a temporary folder, every rule checked
// after each key. CI runs it under the sanitizers and under valgrind; here it also checks
// that resident memory does not grow while the keys run.

#include "monkey_driver.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Resident memory in kB, from /proc/self/status.
long residentKilobytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

bool memoryToolInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    const char* preload = std::getenv("LD_PRELOAD");
    return std::getenv("TALVOR_UNDER_VALGRIND") != nullptr ||
           (preload && std::strstr(preload, "valgrind"));
}

TEST(LongSession, ThirtyMinutesOfUseLeaveNoErrorAndNoGrowth) {
    const char* setting = std::getenv("TALVOR_LONG_SESSION_KEYS");
    const long long keys = setting ? std::atoll(setting) : 40000;
    TempFolder folder;
    monkey::Session session(1975);
    session.failurePrefix.clear();
    std::mt19937_64 rng(1975);
    session.open(monkey::randomAccount(rng, 300, true));
    // The first half opens every screen and brings the static buffers their pages (the records
    // of bank lines not saved, say, touched only once a review adds some); the second must
    // leave resident memory as it found it.
    session.run(keys / 2);
    const long before = residentKilobytes();
    session.run(keys - keys / 2);
    const long after = residentKilobytes();
    EXPECT_EQ(session.failure(), "");
    std::printf(
        "[ session  ] %lld keys, %lld checkpoints, %lld restarts, %lld saves failed on purpose; "
        "resident %ld kB then %ld kB\n",
        session.figures.keys, session.figures.checkpoints, session.figures.restarts,
        session.figures.failedSaves, before, after);
    if (!memoryToolInUse()) { EXPECT_LE(after - before, 512) << "resident memory grew"; }
}

} // namespace
