// A crash-state checker, in the manner of the application-level crash checkers: it records the
// calls through which the program changes files (the table of platform/file_calls.h), then
// rebuilds, in the folders it watched, every state a crash may leave on a POSIX file system,
// and has each checked.
//
// The model: a write reaches the disk in pieces of one 512-byte sector each, and the growth of
// a file's length is a change of its own; a reservation of space (fallocate, the length kept)
// changes the file's time alone; each new name, removal, rename (atomic) and hard link is a
// change of its folder. Any change may be lost or kept at a crash, in any combination, except
// that fsync of a file keeps every earlier change of its bytes, length and time, and fsync of a
// folder every earlier change of its names. A file's time is that of the last change of its
// bytes, length or time that was kept: a state may show a time moved without a byte.
//
// Beside it, a fault injector: the n-th file call of a run fails, or the process is killed right
// before it, so that a test sees what each call's failure, or a kill there, leaves.
#pragma once

#include "platform/file_calls.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crash {

using Bytes = std::vector<unsigned char>;

class Recorder {
  public:
    // Watches the folders (absolute paths; their regular files now are the state before) and
    // puts the recording calls in place of the system's.
    explicit Recorder(std::vector<std::string> folders);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Every new name, rename or removal in that folder is refused (EACCES), as in a folder the
    // user may not write.
    void refuseChangesIn(const std::string& folder) { refused = folder; }
    // The system's calls again; what was recorded stays.
    void stop();

    struct Result {
        int crashPoints = 0;    // places a crash may happen: before each change, and after all
        long long tried = 0;    // states built
        int distinct = 0;       // of those, different ones, each checked
        int largestFreeSet = 0; // the most changes left free to be lost or kept at one point
        std::vector<std::string> failures; // what check said, with the state that made it say so
    };
    // For each distinct state a crash may leave, writes it into the watched folders and calls
    // check, which returns "" or what is wrong. Stops after maxFailures failures.
    Result replay(const std::function<std::string()>& check, int maxFailures = 3);

    // What the recorded calls were, one a line, for a failure's message.
    std::string calls() const;

    // The recording calls reach the recorder through this.
    static Recorder* active;

    struct Call {
        enum Kind { create, write, truncate, reserve, rename, link, unlink, syncFile, syncFolder };
        Kind kind = create;
        std::string folder, name;   // the name changed (create, unlink, rename's and link's source)
        std::string folder2, name2; // rename's and link's new name
        int file = -1;              // the file (its number in the model)
        std::int64_t offset = 0;    // write
        std::int64_t size = 0;      // truncate; reserve: the end of the space reserved
        bool grows = false;         // reserve: the length follows the space
        Bytes bytes;                // write
    };
    static Call call(Call::Kind kind, std::string folder = "", std::string name = "") {
        Call c;
        c.kind = kind;
        c.folder = std::move(folder);
        c.name = std::move(name);
        return c;
    }
    // Used by the recording calls.
    bool watched(const std::string& folder) const;
    const std::string& refusedFolder() const { return refused; }
    void record(Call call) { recorded.push_back(std::move(call)); }
    int fileOfInode(std::uint64_t inode) const;
    int newFile(std::uint64_t inode);
    std::string folderOfInode(std::uint64_t inode) const;

    // The watched folders as the model holds them: each name's file, each file's bytes, length
    // and time.
    struct File {
        Bytes bytes;
        std::int64_t size = 0;
        std::int64_t seconds = 0; // its modification time
        long nanoseconds = 0;
    };
    struct State {
        std::map<std::pair<std::string, std::string>, int> names; // (folder, name) -> file
        std::vector<File> files;
    };

  private:
    std::vector<std::string> folders;
    std::map<std::uint64_t, std::string> folderInodes;
    std::map<std::uint64_t, int> inodeFiles; // the file each inode holds now
    std::string refused;
    State before;
    std::vector<Call> recorded;
    bool recording = true;

    void materialize(const State& state) const;
};

// Fails the n-th call (from 0) that goes through fileCalls once it starts, with error, or kills
// the process (SIGKILL) right before it; the calls in place when it started make every other
// call. A folder may be made to refuse new names, as one the user may not write.
class FaultInjector {
  public:
    enum class Action { none, fail, kill };
    explicit FaultInjector(int at, Action action = Action::fail, int error = EIO);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    // Every new name, rename or removal in that folder (an absolute path) is refused (EACCES).
    void refuseChangesIn(const std::string& folder) { refused = folder; }
    // The calls in place before it again.
    void stop();

    int calls() const { return count; }                       // the calls made through it so far
    bool struck() const { return hit; }                       // the n-th call was reached
    const std::string& struckCall() const { return hitName; } // which call that was ("fsync" ...)

    // Used by the injecting calls: true when this call is to fail (errno set); it does not return
    // when the process is to be killed.
    static FaultInjector* active;
    bool strike(const char* name);
    const std::string& refusedFolder() const { return refused; }
    FileCalls inner{}; // the calls in place when it started

  private:
    std::string refused;
    int at, error, count = 0;
    Action action;
    bool hit = false, running = true;
    std::string hitName;
};

} // namespace crash
