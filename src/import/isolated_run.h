// Running untrusted parsing code in a child process: a crash, a hang or an exhausted memory
// there becomes an answer the caller can refuse cleanly.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct IsolationLimits {
    int wallMilliseconds = 5000;        // the parent kills the child after this
    int cpuSeconds = 5;                 // RLIMIT_CPU of the child
    std::size_t memoryBytes = 1u << 30; // RLIMIT_AS of the child (not under AddressSanitizer)
    std::size_t maxOutput = 32u << 20;  // more output than this kills the child
};

// Whether memoryBytes is applied: AddressSanitizer reserves terabytes of address space, so
// its builds run the child without an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define TALVOR_ISOLATION_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVOR_ISOLATION_UNDER_ASAN 1
#endif
#endif
#ifdef TALVOR_ISOLATION_UNDER_ASAN
inline constexpr bool isolationLimitsMemory = false;
#else
inline constexpr bool isolationLimitsMemory = true;
#endif

enum class IsolatedOutcome {
    exited,        // the child ended by itself; see exitCode
    crashed,       // killed by a signal of its own (SIGSEGV, SIGABRT, ...)
    timedOut,      // out of wall-clock or CPU time
    tooMuchOutput, // wrote more than maxOutput
    failed,        // no child could be started or waited for
};

struct IsolatedRun {
    IsolatedOutcome outcome = IsolatedOutcome::failed;
    int exitCode = -1; // when exited
    int signal = 0;    // when crashed
    std::string output;
};

// Runs body in a forked child (no exec) under the limits, with standard input and output and
// error on /dev/null, every other descriptor closed and signals at their defaults. body
// writes its answer to the descriptor it is given and returns the child's exit code. The
// parent reads at most maxOutput bytes and waits at most wallMilliseconds in all.
IsolatedRun runIsolated(const std::function<int(int fd)>& body, const IsolationLimits& limits);
