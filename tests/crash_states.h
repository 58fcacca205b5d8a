// A crash-state checker, in the manner of the application-level crash checkers: it records the
// calls through which the program changes files (the table of platform/file_calls.h), then
// rebuilds, in the folders it watched, every state a crash may leave on a POSIX file system,
// and has each checked.
//
// The model: a write reaches the disk in pieces of one 512-byte sector each, and the growth of
// a file's length is a change of its own; each new name, removal, rename (atomic) and hard link
// is a change of its folder. Any change may be lost or kept at a crash, in any combination,
// except that fsync of a file keeps every earlier change of its bytes and length, and fsync of a
// folder every earlier change of its names. A file's time is that of the last change of its
// bytes that was kept.
#pragma once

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
        enum Kind { create, write, truncate, rename, link, unlink, syncFile, syncFolder };
        Kind kind = create;
        std::string folder, name;   // the name changed (create, unlink, rename's and link's source)
        std::string folder2, name2; // rename's and link's new name
        int file = -1;              // the file (its number in the model)
        std::int64_t offset = 0;    // write
        std::int64_t size = 0;      // truncate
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
    bool refuses(const std::string& folder) const { return !refused.empty() && folder == refused; }
    void record(Call call) { recorded.push_back(std::move(call)); }
    int fileOfInode(std::uint64_t inode) const;
    int newFile(std::uint64_t inode);
    std::string folderOfInode(std::uint64_t inode) const;

  private:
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
    std::vector<std::string> folders;
    std::map<std::uint64_t, std::string> folderInodes;
    std::map<std::uint64_t, int> inodeFiles; // the file each inode holds now
    std::string refused;
    State before;
    std::vector<Call> recorded;
    bool recording = true;

    void materialize(const State& state) const;
};

} // namespace crash
