// The one helper for every child: fed and read at once, one deadline over the whole exchange,
// ended with what it started when the deadline passes, never left behind; stand-in children
// that answer, never read, close their output and linger, or never stop talking.
#include "platform/child_process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool gone(int pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// Ended: gone, or a zombie that its new parent has yet to reap (not the register's to reap).
bool ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return gone(pid) || (close != std::string::npos && line.compare(close + 2, 1, "Z") == 0);
}

struct Ran {
    ChildEnd end;
    bool answered;
    std::string answer;
    long milliseconds;
    int pid;
};

// Runs sh -c script on input, its answer given room bytes, within deadline milliseconds.
Ran run(const std::string& script, const std::string& input, std::size_t room, int deadline) {
    static std::vector<char> answer;
    answer.assign(room, '\0');
    const char* const arguments[] = {"-c", script.c_str(), nullptr};
    ChildInput in;
    in.add(input.data(), input.size());
    ChildExchange child;
    const auto start = Clock::now();
    EXPECT_TRUE(startChild(child, "/bin/sh", arguments, in, answer.data(), room, deadline));
    runChild(child);
    const long took = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return {child.end, child.answered, std::string(answer.data(), child.answerLength), took,
            child.pid};
}

int pidIn(const std::string& path) {
    std::ifstream in(path);
    int pid = 0;
    in >> pid;
    return pid;
}

} // namespace

TEST(ChildProcess, EveryChildEndsWithinItsDeadline) {
    TempFolder folder;
    const std::string big(1 << 20, 'x'); // more than a pipe or a socket holds
    const std::string spare = folder.path + "/spare";
    constexpr int deadline = 800;
    struct Case {
        const char* name;
        std::string script;
        std::string input;
        std::size_t room;
        ChildEnd end;
        bool answered;
        const char* answer; // null: not looked at
        bool late;          // it lasts its whole deadline, no more
    } cases[] = {
        // Fed and read at once: neither side waits on a full pipe.
        {"echoes all it reads", "exec cat", big, big.size() + 1, ChildEnd::exited, true, nullptr,
         false},
        {"answers and ends", "echo fini", "", 64, ChildEnd::exited, true, "fini\n", false},
        {"never reads", "exec sleep 30", big, 64, ChildEnd::late, false, "", true},
        {"closes its output and lingers", "exec >&-; exec sleep 30", big, 64, ChildEnd::late, true,
         "", true},
        {"answers, then lingers", "echo fini; exec >&-; exec sleep 30", "", 64, ChildEnd::late,
         true, "fini\n", true},
        {"never stops talking", "exec yes", "", 4096, ChildEnd::tooLong, false, nullptr, false},
        // What it started holds its output after it ended: ended with it.
        {"leaves a process behind", "sleep 30 & echo $! > '" + spare + "'; echo fini", "", 64,
         ChildEnd::late, false, "fini\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = run(c.script, c.input, c.room, deadline);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.answered, c.answered);
        if (c.answer != nullptr) { EXPECT_EQ(r.answer, c.answer); }
        if (c.room > big.size()) { EXPECT_EQ(r.answer, big); }
        if (c.late) { // its deadline counts in whole milliseconds
            EXPECT_GE(r.milliseconds, deadline - 2);
        }
        EXPECT_LT(r.milliseconds, deadline + 1200) << "the register was held past the deadline";
        EXPECT_TRUE(gone(r.pid)) << "the child is still there (or not reaped)";
    }
    // SIGKILL is on its way: a moment for it to arrive.
    const int left = pidIn(spare);
    for (int tries = 0; tries < 100 && !ended(left); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended(left)) << "what the child started is still there";
}

TEST(ChildProcess, AProgramThatCannotStartSaysSo) {
    char answer[16];
    const char* const arguments[] = {nullptr};
    ChildExchange child;
    EXPECT_FALSE(startChild(child, "/nonexistent/talvor-import", arguments, ChildInput{}, answer,
                            sizeof answer, 1000));
    EXPECT_EQ(child.end, ChildEnd::notStarted);
    EXPECT_EQ(childPollSet(child, nullptr), 0);
    EXPECT_EQ(childWaitMilliseconds(child), -1);
}

// A wait for a child watches the terminal's signals: a request to stop ends it at once.
TEST(ChildProcess, AWaitGivesWayToTheWatch) {
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    static bool woken;
    woken = false;
    childWaitWatch = {wake[0], [] {
                          woken = true;
                          return true;
                      }};
    std::thread signal([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!write(wake[1], "x", 1);
    });
    const Ran r = run("exec sleep 30", "", 16, 20000);
    signal.join();
    childWaitWatch = ChildWaitWatch{};
    close(wake[0]), close(wake[1]);
    EXPECT_TRUE(woken);
    EXPECT_EQ(r.end, ChildEnd::late);
    EXPECT_LT(r.milliseconds, 2000);
    EXPECT_TRUE(gone(r.pid));
}

// The input in pieces, fed one after the other with no copy of them; the answer handed on as
// it comes, through a room far smaller than it, whole records at a time.
TEST(ChildProcess, PiecesInAndAnAnswerTakenAsItComes) {
    static std::string taken;
    static int refuseAt; // the line taken that is refused (0: none)
    auto takeLines = [](const char* bytes, std::size_t length) -> std::size_t {
        const char* end = bytes + length;
        const char* at = bytes;
        for (const char* eol; (eol = static_cast<const char*>(
                                   std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
             at = eol + 1) {
            taken.append(at, eol + 1);
            if (refuseAt > 0 && std::count(taken.begin(), taken.end(), '\n') == refuseAt)
                return answerRefused;
        }
        return static_cast<std::size_t>(at - bytes);
    };
    const std::string small = "début\n";
    std::string big; // more than a socket holds, in lines
    for (int i = 0; i < 50000; ++i)
        big += std::to_string(i) + "\n";
    struct Case {
        const char* name;
        const char* script;
        std::size_t limit;
        int refuseAt;
        ChildEnd end;
        std::string answer; // what was taken
    } cases[] = {
        {"every piece in order", "exec cat", 1 << 20, 0, ChildEnd::exited, small + big + "fin\n"},
        {"refused as it came", "cat >/dev/null; exec yes", 1 << 20, 3, ChildEnd::refused,
         "y\ny\ny\n"},
        {"more than its limit", "cat >/dev/null; exec yes", 5000, 0, ChildEnd::tooLong, ""},
        {"a record longer than the room", "cat >/dev/null; printf '%0100d'", 1 << 20, 0,
         ChildEnd::tooLong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        taken.clear();
        refuseAt = c.refuseAt;
        ChildInput in;
        in.add(small.data(), small.size());
        in.add(big.data(), 0);
        in.add(big.data(), big.size());
        in.add("fin\n", 4);
        char room[64];
        const char* const arguments[] = {"-c", c.script, nullptr};
        ChildExchange child;
        ASSERT_TRUE(startChild(child, "/bin/sh", arguments, in, room, sizeof room, 5000));
        takeAnswerAsItComes(child, takeLines, c.limit);
        runChild(child);
        EXPECT_EQ(child.end, c.end);
        if (c.end == ChildEnd::tooLong) {
            EXPECT_LE(child.answerRead, c.limit);
        } else {
            EXPECT_EQ(taken.size(), c.answer.size());
            EXPECT_TRUE(taken == c.answer);
        }
        EXPECT_TRUE(gone(child.pid));
    }
}
