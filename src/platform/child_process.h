// The programs the register hands work to, each in a process of its own so that the register
// stays a static program without a heap: talvor-export prints, talvor-import matches a
// statement for the review. Found beside the running program, installed with it.
//
// One exchange with such a child: its input handed over (bytes fed to it as it reads them, or a
// file it reads itself), its standard output read as it comes, all of it within one deadline
// from the start. Nothing waits on the child: every descriptor is polled, and the exchange is
// advanced by whoever polls them, the key wait of the terminal for a child that works in the
// background (printing), runChild for one the register waits for (the review). When the
// deadline passes, the child is ended by its pid (with the process group it leads, so that
// nothing it started lingers); it is always waited for, with a bound.
#pragma once

#include "platform/files.h"
#include "platform/platform.h"

#include <cstddef>
#include <poll.h>

// The program called name in the folder of the running program, into out; false when it is
// not there or cannot be run.
bool findProgramBeside(const char* name, char* out, std::size_t size);

enum class ChildEnd {
    running,
    exited,     // the child ended by itself
    late,       // the deadline passed: it was ended
    tooLong,    // it answered more than the room: it was ended
    refused,    // what takes its answer refused it as it came: it was ended
    notStarted, // the system refused to start it
};

// The most pieces of bytes a child is fed one after the other.
inline constexpr int maxChildInputParts = 12;

// What the child reads on its standard input: pieces of bytes one after the other (fed through
// a socket, so that a child that stops reading gives an error to the register, never a
// SIGPIPE), which must stay as they are until the exchange ends: the live records of the
// account, say, with no copy of them; or a file read from its start (file >= 0; the exchange
// does not own it).
struct ChildInput {
    WriteBuffer parts[maxChildInputParts] = {};
    int partCount = 0;
    int file = -1;
    // Adds a piece after those already there; false (nothing added) when there is no room.
    bool add(const void* data, std::size_t size) {
        if (partCount == maxChildInputParts) return false;
        parts[partCount++] = {data, size};
        return true;
    }
};

struct ChildExchange {
    int pid = -1;
    int input = -1;       // the register's end of the child's standard input, until all is sent
    int output = -1;      // the child's standard output, until its end
    int exited = -1;      // a descriptor that becomes readable when the child ends (a pidfd), or -1
    ChildInput fed;       // what it reads
    int feeding = 0;      // the piece being fed...
    std::size_t sent = 0; // ...and how much of it was
    char* answer = nullptr; // what the child wrote, answerLength bytes (not terminated)
    std::size_t answerSize = 0, answerLength = 0;
    // With a taker, answer holds only what it has not taken yet, and the whole answer may be
    // up to answerLimit bytes (answerRead so far).
    AnswerTaker take = nullptr;
    std::size_t answerLimit = 0, answerRead = 0;
    bool answered = false; // its output reached its end: the answer is whole
    bool reaped = false;
    int status = 0;         // its wait status, once reaped
    long long deadline = 0; // CLOCK_MONOTONIC milliseconds
    ChildEnd end = ChildEnd::notStarted;
    bool letFinish = false; // on the program's way out it is let finish (by its deadline)
};

// The most descriptors childPollSet gives.
inline constexpr int childPollSlots = 3;

// Starts program with arguments (null-terminated, argv[0] aside) on input (copied: its pieces'
// bytes are not), its standard output read into answer (answerSize bytes at most), its
// standard error on /dev/null (its messages must not reach the register's screen), no other
// descriptor of the register, the signals the register ignores or blocks back at their
// defaults, in a process group of its own; the deadline counts from now.
// False (end notStarted) when it could not be started.
bool startChild(ChildExchange& child, const char* program, const char* const* arguments,
                const ChildInput& input, char* answer, std::size_t answerSize,
                int deadlineMilliseconds);

// Hands the answer to take as it comes instead (answer then need hold only the longest piece
// that take may leave untaken), up to limit bytes in all; before the exchange is advanced.
void takeAnswerAsItComes(ChildExchange& child, AnswerTaker take, std::size_t limit);

// The descriptors to poll for the exchange (at most childPollSlots), into fds; 0 once ended.
int childPollSet(const ChildExchange& child, pollfd* fds);
// How long a poll may wait before the exchange must be advanced even without an event: up to
// its deadline; -1 once ended.
int childWaitMilliseconds(const ChildExchange& child);
// Feeds and reads what can be without waiting, reaps the child once it ended, and ends it when
// the deadline has passed or its answer outgrows the room. Nothing happens once ended.
void advanceChild(ChildExchange& child);
// Ends the child now (SIGKILL), if it still runs, and waits for it (at most a second); closes
// what is left. end becomes late unless the exchange had ended.
void endChild(ChildExchange& child);

// What a wait for a child also watches: a descriptor (the terminal's self-pipe, written by its
// signal handlers) and what to do when it is readable. onWake may not return (a hang-up); it
// returns true when the exchange is to be given up at once (endChild).
struct ChildWaitWatch {
    int fd = -1;
    bool (*onWake)() = nullptr;
};
// Set by the real terminal while it runs; none for the tests.
extern ChildWaitWatch childWaitWatch;

// Advances the exchange until it ends (by its deadline at the latest), watching childWaitWatch
// meanwhile.
void runChild(ChildExchange& child);
// The program is leaving: ends the child that runChild is waiting for, unless it is to be let
// finish.
void endWaitedChild();
