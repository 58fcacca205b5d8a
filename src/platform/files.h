// Files for the register and its tools: the account file read without blocking, replaced
// safely (links followed, hard links kept, owner and permissions kept, a file changed by
// someone else never overwritten), numbered copies that never replace one another, the
// session's advisory lock, and the program's own path. Nothing here draws or knows the
// account's format.
#pragma once

#include <cstddef>
#include <cstdint>

// What identifies one version of a file: a save checks that the file it replaces is still the
// one that was loaded.
struct FileIdentity {
    bool exists;                  // false: nothing at the path (after following links)
    bool regular;                 // a regular file
    std::uint64_t device, inode;  // which file
    std::int64_t size;            // its length in bytes
    std::int64_t modifiedSeconds; // its modification time
    std::int64_t modifiedNanoseconds;
    unsigned mode;         // permission bits, 07777
    unsigned owner, group; // user and group ids
    std::int64_t links;    // hard links to it
};

// Same file, same length, same modification time.
bool sameFileVersion(const FileIdentity& a, const FileIdentity& b);

enum class ReadStatus {
    ok,         // the whole file was read
    missing,    // no file at the path (a dangling link included)
    notRegular, // a folder, a FIFO, a device, a socket ...: never read, never replaced
    unreadable, // there, but opening or reading it failed (permissions, I/O)
    tooLarge,   // longer than the buffers
};

// One buffer of a scattered read or write: a file is read into, or written from, several
// buffers one after the other.
struct ReadBuffer {
    void* data;
    std::size_t size;
};
struct WriteBuffer {
    const void* data;
    std::size_t size;
};

// Reads the regular file at path (links followed) into the buffers in order, in one pass,
// without ever blocking on opening it; length is the number of bytes read and identity the
// file that was read. When lock is true, the file's advisory lock is also asked for and
// held for the rest of the run (lockedElsewhere tells that another process holds it).
ReadStatus readRegularFile(const char* path, const ReadBuffer* buffers, int bufferCount,
                           std::size_t& length, FileIdentity& identity, bool lock,
                           bool* lockedElsewhere);

// The file that path names once symbolic links are followed (the name a dangling link gives
// when the file is missing) into out; false when the links loop or the path is too long.
bool resolveLinks(const char* path, char* out, std::size_t size);

// Gives up the session lock taken by readRegularFile.
void releaseSessionLock();

// The identity of what the path names now (links followed).
FileIdentity fileIdentityOf(const char* path);

enum class ReplaceStatus {
    written, // the file now holds the data
    failed,  // nothing was replaced: the old file is whole
    changed, // the file is no longer the expected one: left as it is
};

// Replaces the file that path names with the bytes, never leaving it half written. A symbolic
// link is followed and stays; a file with several hard links is written in place once a
// whole copy was written and synced beside it (the copy is removed after, or kept under its
// temporary name when the in-place write failed); otherwise a temporary file beside it,
// synced, is renamed over it. The owner, group and permission bits are kept from the first
// byte written, or nothing is replaced. With expected, a file that is there must still be that
// version (a file that is gone is written anew). A session lock taken by readRegularFile moves to
// the new file. written gets the identity of the file written.
ReplaceStatus replaceFileSafely(const char* path, const WriteBuffer* parts, int partCount,
                                const FileIdentity* expected, FileIdentity* written);

// Writes the bytes to a new file named base, or base.1, base.2 ... (up to 999) when those
// exist, never replacing one, each followed by extension ("talvor-tout.pdf", then
// "talvor-tout.1.pdf" ...); with the permission bits, and where it may the owner, of like
// (when like.exists). The bytes go first to a unique name beside it, synced, then renamed: the
// final name never holds part of them. usedPath gets the name. False when nothing was written.
bool writeNumberedCopy(const char* base, const WriteBuffer* parts, int partCount,
                       const FileIdentity& like, char* usedPath, std::size_t usedSize,
                       const char* extension = "");

// Renames the file that path names (links followed) to that name + suffix, or + suffix.1,
// + suffix.2 ... when those exist, never replacing one; usedPath, when given, gets the name.
// False when it could not be moved.
bool moveAsideNumbered(const char* path, const char* suffix, char* usedPath = nullptr,
                       std::size_t usedSize = 0);

// Calls visit for each of base, base.1 ... base.999 (the numbered copies beside a file) that is
// a regular file itself (a link is not followed), with its name and identity, in no order.
using NumberedCopyVisit = void (*)(const char* path, const FileIdentity& identity, void* context);
void forEachNumberedCopy(const char* base, NumberedCopyVisit visit, void* context);

// Takes the session lock on the regular file at path, when no session lock is held. False when
// it could not be taken (another process holds it, or no such file).
bool takeSessionLock(const char* path);

// The user the program runs as (its effective user id).
unsigned currentUser();

// The process that holds the session lock of the file at path, as far as the system tells:
// its id (0 when unknown) and its command name ("" when unknown).
void lockHolder(const char* path, int& processId, char* name, std::size_t nameSize);

// The process holding the flock of device:inode in the text of /proc/locks; 0 when none is
// listed. A pure function, for tests.
int flockHolderIn(const char* procLocks, std::size_t length, std::uint64_t device,
                  std::uint64_t inode);

// A local date and time of a file time.
struct LocalTime {
    int day, month, year, hour, minute;
};
LocalTime localTimeOf(std::int64_t seconds);

// The program's own real path (/proc/self/exe, else argv[0]) into out; false if unknown.
bool programPath(const char* argv0, char* out, std::size_t size);
