// Files for the register and its tools: the account file read without blocking, replaced
// safely (links followed, hard links kept, owner and permissions kept, a file changed by
// someone else never overwritten, a write in place that reserves its space and keeps a whole
// copy until it is done), numbered copies that never replace one another, the user's state
// folder where copies go when none fits beside the account, the session's advisory lock, and
// the program's own path. Nothing here draws or knows the account's format: a file's first
// part is its header, and the callers say what header no reader accepts.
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
    std::int64_t changedSeconds;     // its status change time: any write moves it, and no program
    std::int64_t changedNanoseconds; // can set it back
    unsigned mode;                   // permission bits, 07777
    unsigned owner, group;           // user and group ids
    std::int64_t links;              // hard links to it
    bool contentKnown;               // contentHash is that of all its bytes (read or written whole)
    std::uint64_t contentHash;
};

// Same file, same length, same modification and status change times.
bool sameFileVersion(const FileIdentity& a, const FileIdentity& b);
// The same bytes: the same length and content hash when both are known, in the same file or
// another (a bare touch or a new hard link moves only times, a synchronisation tool's rename
// gives the same bytes another file), else the same version.
bool sameFileContents(const FileIdentity& now, const FileIdentity& expected);

// A hash of bytes given in pieces, for telling whether a file still holds what was read: four
// lanes over 32-byte stripes, so that the hash of a whole account at start-up costs little.
struct ContentHash {
    std::uint64_t lanes[4] = {0x60EA27EEADC0B5D6ULL, 0xC2B2AE3D27D4EB4FULL, 0,
                              0x61C8864E7A143579ULL};
    std::uint64_t length = 0;
    unsigned char pending[32] = {};
    unsigned pendingCount = 0;
    void add(const void* data, std::size_t size);
    std::uint64_t value() const;
};

// Why a write failed, for the message that says so.
enum class WriteFault {
    none,
    noSpace,         // the disk or the user's quota is full
    ioError,         // the disk answered with an input/output error
    fileProtected,   // the file may not be written by this user
    folderProtected, // the folder may not be written, and the file cannot be written in place
    diskProtected,   // a read-only file system
    tooLarge,        // over the file-size limit
    folderMissing,   // the folder is gone
    nameTooLong,     // a name or a path longer than the file system takes
    notRegular,      // not a regular file: never written
    owner,           // the owner could not be kept
    modeNotKept,     // the permission bits could not be given to the new file
    // The state folder, where a copy goes when none can go beside the account:
    stateFolderMissing,   // none is named ($XDG_STATE_HOME, $HOME), or it cannot be made
    stateFolderFull,      // its disk or the user's quota there is full
    stateFolderProtected, // it may not be written
    stateFolderIsFile,    // a file stands where it or a folder on its way should be
    stateFolderIsLink,    // a symbolic link stands there: never followed
    stateFolderUnsafe,    // another user's, or open to others
    stateFolderTooLong,   // its path is too long
    other,
};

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
// file that was read, with the hash of its bytes when it was read whole. When lock is true,
// the file's advisory lock is also asked for and held for the rest of the run (lockedElsewhere
// tells that another process holds it); the session then wants the lock, for the file path
// leads to, and the first save of a file that was missing takes it.
ReadStatus readRegularFile(const char* path, const ReadBuffer* buffers, int bufferCount,
                           std::size_t& length, FileIdentity& identity, bool lock,
                           bool* lockedElsewhere);

// The file that path names once symbolic links are followed (the name a dangling link gives
// when the file is missing) into out; false when the links loop or the path is too long.
bool resolveLinks(const char* path, char* out, std::size_t size);

// Gives up the session lock taken by readRegularFile (and the wish for one).
void releaseSessionLock();
// Whether this process holds the session lock of its account.
bool sessionLockHeld();

// The identity of what the path names now (links followed).
FileIdentity fileIdentityOf(const char* path);

enum class FileCheck {
    unchanged,   // the expected bytes: the expected file (its times may have moved), or another
                 // file renamed into its place with the same bytes (a synchronisation tool's)
    gone,        // nothing at the path where no link leads elsewhere: it may be written anew
    changed,     // another file, a file where none was, or a link that now leads elsewhere
    unreachable, // the path cannot be looked at (a folder on the way may not be searched)
};
// What the path holds now against the file expected there (expected.exists false: nothing).
// target is the name its links led to when it was read ("" when not known): a path that now
// leads through a link to another name is a changed file. A file of the same length is judged
// by its bytes when their hash is known (a bare touch is no change, a rewrite that puts the
// time back is one, and so is another file with other bytes; another file with the same bytes
// is none), else by its times, the status change time included, and its being the same file.
FileCheck checkFile(const char* path, const char* target, const FileIdentity& expected);

enum class ReplaceStatus {
    written, // the file now holds the data
    failed,  // nothing was replaced: the old file is whole, unless outcome.keptCopy names the
             // whole copy of a write in place that failed part way, or outcome.unsynced says
             // that the new file took its place without its folder synced
    changed, // the file is no longer the expected one: left as it is
};
struct ReplaceOutcome {
    FileIdentity written; // the file written; after a write in place that failed, the file as
                          // it is now (the program's own partial write)
    bool unsynced;        // failed once the new file was renamed over the old one: the path holds
                          // it (written), but its folder could not be synced, so that a crash
                          // may still bring the old one back
    WriteFault fault;     // why it failed
    char keptCopy[4096];  // the whole copy kept after a write in place that failed, else ""
    FileIdentity keptIdentity;
};

// Replaces the file that path names with the bytes, never leaving it half written. parts[0] is
// the file's header, and guard a header of the same size that no reader accepts (null for a
// file with no header of its own). A symbolic
// link is followed and stays. A new file is written header last, once the rest is on disk, so
// that a file that shows its header is whole; it is renamed over the old one (a temporary file
// beside it, synced). A file with several hard links, or in a folder the user may not write, is
// written in place: a whole copy is written and synced first (beside it, else in the state
// folder), the whole new size reserved (a full disk fails there, before anything is touched),
// then the guard goes over the header, the rest is written, and the header last, each synced;
// the copy is removed after, or kept and named in outcome when the write failed part way. Every
// new name (the rename, the copy's) is made durable by syncing its folder before the save goes
// on, or the save fails. The owner, group and permission bits are kept from the first byte
// written, or nothing is replaced. With expected, what the path holds must be those bytes
// (checkFile, with target): a file that is gone is written anew. Where path leads to the file
// the session's lock was asked for (readRegularFile), the lock moves to the new file (another
// file found there with the expected bytes is locked first, and one that another program holds
// locked is a changed file), and a new file gets it when the session wants one; any other file
// (a second file saved beside the account) leaves the lock where it is. outcome tells what was
// written or why not.
ReplaceStatus replaceFileSafely(const char* path, const WriteBuffer* parts, int partCount,
                                const void* guard, const FileIdentity* expected, const char* target,
                                ReplaceOutcome& outcome);

// Writes the bytes to a new file named base, or base.1, base.2 ... (up to 999) when those
// exist, never replacing one, each followed by extension ("talvor-tout.pdf", then
// "talvor-tout.1.pdf" ...), its header (parts[0]) last; with the permission bits, and where it
// may the owner, of like (when like.exists). The bytes go first to a unique name beside it,
// synced, then renamed, and the folder synced: the final name never holds part of them.
// usedPath gets the name. False when nothing was written, or when the folder could not be
// synced (the copy then stays, but may not outlast a crash); fault, when given, gets why.
bool writeNumberedCopy(const char* base, const WriteBuffer* parts, int partCount,
                       const FileIdentity& like, char* usedPath, std::size_t usedSize,
                       const char* extension = "", WriteFault* fault = nullptr);

// The user's state folder of the program, $XDG_STATE_HOME/talvor, else ~/.local/state/talvor,
// into out, created (0700) when create is true. False when there is none that is the user's own
// and closed to others (a link there is never followed); fault, when given, gets why.
bool stateFolder(char* out, std::size_t size, bool create, WriteFault* fault = nullptr);
// The name of the copies of the file at target in the state folder: its full path with each '/'
// as '%' ("%home%ann%talvor.dat"). A path too long for that keeps its end from a folder's name
// on, after '~' and a hash of the whole ("~3f2a9c0d1e4b5a67%comptes%talvor.dat"), so that every
// copy's name stays within 255 bytes and still says which account it belongs to. False when the
// path is longer than any the system takes.
bool stateFolderName(const char* target, char* out, std::size_t size);
// Writes a numbered copy (as writeNumberedCopy) into the state folder, named after the file at
// target (stateFolderName), suffix (at most 16 bytes) and the local date and time:
// "%home%ann%talvor.dat.save-20241221-120000". False when nothing was written, or its name not
// made durable; fault, when given, gets why.
bool writeCopyInStateFolder(const char* target, const char* suffix, const WriteBuffer* parts,
                            int partCount, const FileIdentity& like, char* usedPath,
                            std::size_t usedSize, WriteFault* fault = nullptr);

// Removes the name path (a link itself, not what it names). False when it could not.
bool removeFile(const char* path);

// Renames the file that path names (links followed) to that name + suffix, or + suffix.1,
// + suffix.2 ... when those exist, never replacing one, and syncs the folder; usedPath, when
// given, gets the name. False when it could not be moved, or the move not made durable.
bool moveAsideNumbered(const char* path, const char* suffix, char* usedPath = nullptr,
                       std::size_t usedSize = 0);

// The copies a session leaves of the file at target: recovery copies, and the temporary files
// of a save or of a copy that did not finish.
enum class CopyKind { recovery, temporary };
// Calls visit for each copy of the file at target that is a regular file itself (a link is not
// followed), with its name and identity, in no order: beside it, target.save and target.save.1
// ... target.save.999, target.tmp-XXXXXX and target.save.tmp-XXXXXX; in the state folder the
// same after its name there (stateFolderName), as <name>.save-<date>-<time>[.N],
// <name>.tmp-XXXXXX and <name>.save-<date>-<time>.tmp-XXXXXX.
using CopyVisit = void (*)(const char* path, const FileIdentity& identity, CopyKind kind,
                           void* context);
void forEachCopyOf(const char* target, CopyVisit visit, void* context);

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

// A regular file's bytes, read into pages of their own mapped read-only (links followed, never
// blocking on opening), with its identity and the hash of its bytes: what a text file
// beside the account is read from without a static buffer for it, and which stays
// readable whatever another program does to the file since. An empty file maps to no bytes.
struct MappedFile {
    const char* data;
    std::size_t length;
    FileIdentity identity;
};
// ok with the file mapped; tooLarge (nothing mapped) past maxLength bytes; unreadable when it
// could not be read whole (shortened while it was read, among others).
ReadStatus mapRegularFile(const char* path, std::size_t maxLength, MappedFile& out);
// Gives the mapping back; safe on one that failed or was given back.
void unmapFile(MappedFile& file);

// A text written at one save into a file in memory (memfd: the kernel's pages, not the
// program's), then read back mapped: room for what is rendered only to be written out.
struct ScratchFile {
    int fd;
    std::size_t length;
    const char* mapped;
};
// An empty scratch file; false when none can be made.
bool openScratchFile(ScratchFile& file);
// Adds bytes at its end; false when they could not all be written.
bool appendToScratchFile(ScratchFile& file, const void* data, std::size_t size);
// Its bytes, mapped read-only until the file is closed (null when they cannot be, or it is
// empty); nothing may be appended once mapped.
const char* mapScratchFile(ScratchFile& file);
// Gives it back: the mapping and the file. Safe on one that failed or was closed.
void closeScratchFile(ScratchFile& file);
