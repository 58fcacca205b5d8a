// Files for the register: reading the account without blocking, its safe replacement (renamed
// over, or written in place behind a whole copy), the numbered copies beside it or in the state
// folder, its session lock, and the program's own path.
#include "platform/files.h"

#include "platform/file_calls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

const FileCalls systemFileCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::pwrite,
    ::fsync,
    ::ftruncate,
    ::fallocate,
    ::fchown,
    ::fchmod,
    ::rename,
    [](const char* from, const char* to) {
        return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    },
    ::link,
    ::unlink,
    ::mkdir,
};
FileCalls fileCalls = systemFileCalls;

namespace {

constexpr std::size_t pathCapacity = 4096;

// The descriptor that holds the session lock of the account file, -1 when none is held,
// whether the session wants one (its account was read with the lock asked for), and the name
// the account's path led to then: the lock follows that file only, through its saves, never
// another file saved beside it.
int sessionLockFd = -1;
bool sessionLockWanted = false;
char sessionLockPath[pathCapacity];

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id{};
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    id.changedSeconds = st.st_ctim.tv_sec;
    id.changedNanoseconds = st.st_ctim.tv_nsec;
    id.mode = st.st_mode & 07777;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.links = static_cast<std::int64_t>(st.st_nlink);
    return id;
}

// Opens the regular file at path (links followed) for reading, never blocking: opening a FIFO
// for reading would otherwise wait for a writer for ever. -1 with why in status when it cannot
// be read or is no regular file; st is what it is.
int openRegularForReading(const char* path, struct stat& st, ReadStatus& status) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) status = ReadStatus::missing;
        else if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) status = ReadStatus::notRegular;
        else status = ReadStatus::unreadable;
        return -1;
    }
    status = ReadStatus::ok;
    if (fstat(fd, &st) != 0) status = ReadStatus::unreadable;
    else if (!S_ISREG(st.st_mode)) status = ReadStatus::notRegular;
    if (status == ReadStatus::ok) return fd;
    close(fd);
    return -1;
}

bool copyText(char* out, std::size_t size, const char* text) {
    int n = std::snprintf(out, size, "%s", text);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

// The file a chain of symbolic links ends at: path itself when it is no link, the name that
// a dangling link gives when the file is missing. Intermediate folders may be links: the
// system follows those itself.
bool resolveLinksInto(const char* path, char* out) {
    char current[pathCapacity];
    if (!copyText(current, sizeof current, path)) return false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return copyText(out, pathCapacity, current);
        char target[pathCapacity];
        ssize_t n = readlink(current, target, sizeof target - 1);
        if (n <= 0) return false;
        target[n] = '\0';
        if (target[0] == '/') {
            std::memcpy(current, target, static_cast<std::size_t>(n) + 1);
            continue;
        }
        // Relative to the folder of the link.
        char* slash = std::strrchr(current, '/');
        char joined[pathCapacity];
        int length = slash == nullptr
                         ? std::snprintf(joined, sizeof joined, "%s", target)
                         : std::snprintf(joined, sizeof joined, "%.*s/%s",
                                         static_cast<int>(slash - current), current, target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof joined) return false;
        std::memcpy(current, joined, static_cast<std::size_t>(length) + 1);
    }
    return false; // a loop of links
}

// The folder that holds path ("." for a bare name) and the name within it.
void splitPath(const char* path, char* folder, const char** name) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::memcpy(folder, ".", 2);
        *name = path;
    } else if (slash == path) {
        std::memcpy(folder, "/", 2);
        *name = slash + 1;
    } else {
        std::snprintf(folder, pathCapacity, "%.*s", static_cast<int>(slash - path), path);
        *name = slash + 1;
    }
}

// Makes a rename or a new name in the folder durable; false (errno set) when the system could
// not, and a crash may then lose the name.
bool syncFolderOf(const char* path) {
    char folder[pathCapacity];
    const char* name;
    splitPath(path, folder, &name);
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = fileCalls.fsync(dir) == 0;
    const int error = errno;
    close(dir);
    errno = error;
    return synced;
}

// Writes the bytes at offset, all of them.
bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    auto p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = fileCalls.pwrite(fd, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the parts one after the other from offset.
bool writeParts(int fd, const WriteBuffer* parts, int partCount, off_t offset) {
    for (int i = 0; i < partCount; ++i) {
        if (!writeAllAt(fd, parts[i].data, parts[i].size, offset)) return false;
        offset += static_cast<off_t>(parts[i].size);
    }
    return true;
}

off_t totalSize(const WriteBuffer* parts, int partCount) {
    off_t n = 0;
    for (int i = 0; i < partCount; ++i)
        n += static_cast<off_t>(parts[i].size);
    return n;
}

std::uint64_t hashOf(const WriteBuffer* parts, int partCount) {
    ContentHash h;
    for (int i = 0; i < partCount; ++i)
        h.add(parts[i].data, parts[i].size);
    return h.value();
}

// A new file's bytes: the header (the first part) once the rest is on disk, so that a file
// that shows its header is whole whatever a crash keeps of it.
bool writeNewFile(int fd, const WriteBuffer* parts, int partCount) {
    if (partCount > 1) {
        if (!writeParts(fd, parts + 1, partCount - 1, static_cast<off_t>(parts[0].size)) ||
            fileCalls.fsync(fd) != 0)
            return false;
    }
    return writeParts(fd, parts, partCount > 0 ? 1 : 0, 0) && fileCalls.fsync(fd) == 0;
}

// Six letters or digits nobody can guess.
void randomSuffix(char* out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (very early boot): the clock and the process id, still created
        // exclusively below.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long v = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 20) ^
                               static_cast<unsigned long long>(now.tv_sec);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    for (int i = 0; i < 6; ++i)
        out[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
    out[6] = '\0';
}

// Creates a new file beside path, named path + ".tmp-" and six random characters, exclusively
// and without following a link; whatever is in the way of a name (a file, a link, a folder, a
// socket) only makes it try another. The name goes to temporary.
int createUniqueBeside(const char* path, unsigned mode, char* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        randomSuffix(suffix);
        int n = std::snprintf(temporary, pathCapacity, "%s.tmp-%s", path, suffix);
        if (n < 0 || static_cast<std::size_t>(n) >= pathCapacity) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = fileCalls.open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode));
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != ELOOP && errno != EISDIR) return -1;
    }
    return -1;
}

// What the disk itself said of a call that failed, WriteFault::none when it said nothing of
// the kind (a refusal of the call's own).
WriteFault diskFaultOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return WriteFault::noSpace;
    case EIO: return WriteFault::ioError;
    case EROFS: return WriteFault::diskProtected;
    default: return WriteFault::none;
    }
}

// Gives the new file the owner, group and permission bits of like, before a byte is written;
// none, or why not: the owner or group cannot be set when ownerRequired (only a privileged
// process may give a file to another user), or the bits cannot be set.
WriteFault takeOwnerAndMode(int fd, const FileIdentity& like, bool ownerRequired) {
    struct stat st;
    if (fstat(fd, &st) != 0) return WriteFault::other;
    if ((st.st_uid != like.owner || st.st_gid != like.group) &&
        fileCalls.fchown(fd, like.owner, like.group) != 0 && ownerRequired) {
        const WriteFault disk = diskFaultOf(errno);
        return disk != WriteFault::none ? disk : WriteFault::owner;
    }
    // After the owner: a change of owner clears the set-user-id and set-group-id bits.
    if (fileCalls.fchmod(fd, ownerRequired ? like.mode : like.mode & 0777) != 0) {
        const WriteFault disk = diskFaultOf(errno);
        return disk != WriteFault::none ? disk : WriteFault::modeNotKept;
    }
    return WriteFault::none;
}

// Gives a temporary file a final name that did not exist; false when one did (errno EEXIST).
bool renameNoReplace(const char* from, const char* to) {
    if (fileCalls.renameNoReplace(from, to) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (fileCalls.link(from, to) != 0) return false;
    fileCalls.unlink(from);
    return true;
}

bool numberedName(char* out, const char* base, int n, const char* extension = "") {
    int length = n == 0 ? std::snprintf(out, pathCapacity, "%s%s", base, extension)
                        : std::snprintf(out, pathCapacity, "%s.%d%s", base, n, extension);
    return length >= 0 && static_cast<std::size_t>(length) < pathCapacity;
}

WriteFault faultOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return WriteFault::noSpace;
    case EIO: return WriteFault::ioError;
    case EFBIG: return WriteFault::tooLarge;
    case EROFS: return WriteFault::diskProtected;
    case ENOENT:
    case ENOTDIR: return WriteFault::folderMissing;
    case ENAMETOOLONG: return WriteFault::nameTooLong;
    case EACCES:
    case EPERM: return WriteFault::folderProtected;
    default: return WriteFault::other;
    }
}

// The same, of a call in the state folder: its own reasons, never the account disk's.
WriteFault stateFaultOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return WriteFault::stateFolderFull;
    case EACCES:
    case EPERM:
    case EROFS: return WriteFault::stateFolderProtected;
    case ENAMETOOLONG: return WriteFault::stateFolderTooLong;
    case ENOTDIR: return WriteFault::stateFolderIsFile;
    case ENOENT: return WriteFault::stateFolderMissing;
    default: return faultOf(error);
    }
}

// Hashes the whole file at path; false when it cannot be read whole.
bool hashFile(const char* path, std::uint64_t& hash) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ContentHash h;
    unsigned char chunk[16 * 1024];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        h.add(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    hash = h.value();
    return true;
}

// checkFile, with the name the path leads to now into now (resolved) and what is there into
// found.
FileCheck checkResolved(const char* path, const char* target, const FileIdentity& expected,
                        char* now, FileIdentity& found) {
    found = FileIdentity{};
    if (!resolveLinksInto(path, now)) return FileCheck::changed; // a loop of links
    // A link that leads to another name than the one read: planted or moved by someone else.
    const bool throughLink = std::strcmp(now, path) != 0;
    if (throughLink && target != nullptr && target[0] != '\0' && std::strcmp(now, target) != 0)
        return FileCheck::changed;
    struct stat st;
    if (stat(now, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileCheck::gone;
        return FileCheck::unreachable;
    }
    found = identityOf(st);
    // A file where there was none, or what is no regular file.
    if (!expected.exists || !found.regular) return FileCheck::changed;
    if (found.size != expected.size) return FileCheck::changed;
    // The same length: the bytes tell, where they are known (a bare touch changes none, a
    // rewrite that puts the time back does, and a synchronisation tool that renames the same
    // bytes into the file's place changes none either); else the same file and its times.
    if (!expected.contentKnown)
        return sameFileVersion(found, expected) ? FileCheck::unchanged : FileCheck::changed;
    if (!hashFile(now, found.contentHash)) return FileCheck::changed;
    found.contentKnown = true;
    return found.contentHash == expected.contentHash ? FileCheck::unchanged : FileCheck::changed;
}

// Makes sure the file has room for size bytes before it is written in place, so that a full
// disk fails before anything is touched. Where the file system cannot reserve space, the blocks
// it lacks are written now, as zeros past its end, and given back if that fails.
bool reserveSpace(int fd, off_t oldSize, off_t size) {
    int r;
    while ((r = fileCalls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size)) != 0 && errno == EINTR) {}
    if (r == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    static const unsigned char zeros[4096] = {};
    for (off_t at = oldSize; at < size;) {
        std::size_t n = static_cast<std::size_t>(
            size - at < off_t(sizeof zeros) ? size - at : off_t(sizeof zeros));
        if (!writeAllAt(fd, zeros, n, at)) {
            int error = errno;
            fileCalls.ftruncate(fd, oldSize);
            errno = error;
            return false;
        }
        at += static_cast<off_t>(n);
    }
    return true;
}

// The longest suffix a copy in the state folder takes after its date ("-20241221-120000"), and
// the longest name of the account there: room is left for the suffix, the date and a temporary
// file's ".tmp-XXXXXX" within the 255 bytes of a name.
constexpr std::size_t stateSuffixCapacity = 16;
constexpr std::size_t stateNameCapacity = 255 - stateSuffixCapacity - 16 - 11;

// A new file for the whole copy of a write in place, in the state folder: <name>.tmp-XXXXXX;
// fault gets why there is none.
int createInStateFolder(const char* target, char* temporary, WriteFault& fault) {
    char folder[pathCapacity], name[pathCapacity], base[pathCapacity];
    if (!stateFolder(folder, sizeof folder, true, &fault)) return -1;
    int n = -1;
    if (stateFolderName(target, name, sizeof name))
        n = std::snprintf(base, sizeof base, "%s/%s", folder, name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof base) {
        fault = WriteFault::stateFolderTooLong;
        return -1;
    }
    int fd = createUniqueBeside(base, 0600, temporary);
    if (fd < 0) fault = stateFaultOf(errno);
    return fd;
}

// Copies the bytes from start to end of the file from into the file to, at the same offsets.
bool copyRange(int from, int to, off_t start, off_t end) {
    char buffer[64 * 1024];
    for (off_t at = start; at < end;) {
        const auto want = static_cast<std::size_t>(
            end - at < off_t(sizeof buffer) ? end - at : off_t(sizeof buffer));
        ssize_t n = pread(from, buffer, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO; // the copy is shorter than it was written
            return false;
        }
        if (!writeAllAt(to, buffer, static_cast<std::size_t>(n), at)) return false;
        at += n;
    }
    return true;
}

// Writes the file at target in place, its whole copy already written to copyFd (named copy):
// see replaceFileSafely.
ReplaceStatus writeInPlace(const char* target, const struct stat& old, int copyFd, const char* copy,
                           const WriteBuffer* parts, int partCount, const void* guard,
                           ReplaceOutcome& outcome) {
    // The copy's name must outlast a crash before the file is touched.
    close(copyFd);
    if (!syncFolderOf(copy)) {
        outcome.fault = faultOf(errno);
        fileCalls.unlink(copy);
        return ReplaceStatus::failed;
    }
    int out = fileCalls.open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    struct stat now;
    bool same =
        out >= 0 && fstat(out, &now) == 0 && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
    const off_t size = totalSize(parts, partCount);
    if (!same || !reserveSpace(out, now.st_size, size)) {
        outcome.fault = same ? faultOf(errno) : WriteFault::other;
        if (outcome.fault == WriteFault::folderProtected) outcome.fault = WriteFault::fileProtected;
        if (out >= 0) close(out);
        fileCalls.unlink(copy);
        return ReplaceStatus::failed;
    }
    const off_t header = static_cast<off_t>(parts[0].size);
    // The bytes after the header come from the whole copy, written and synced, not from the
    // parts again: what goes in place is byte for byte what the copy kept.
    int source = open(copy, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Without a guard (a file with no header of its own, a printout), the first part simply
    // comes last like a header.
    bool ok = source >= 0 &&
              (guard == nullptr ||
               (writeAllAt(out, guard, parts[0].size, 0) && fileCalls.fsync(out) == 0)) &&
              copyRange(source, out, header, size) && fileCalls.ftruncate(out, size) == 0 &&
              fileCalls.fsync(out) == 0 && writeParts(out, parts, 1, 0) &&
              fileCalls.fsync(out) == 0;
    int error = errno;
    if (source >= 0) close(source);
    if (fstat(out, &now) == 0) outcome.written = identityOf(now);
    close(out);
    if (!ok) {
        // The file holds the program's own partial write now; the copy stays, whole.
        outcome.fault = faultOf(error);
        copyText(outcome.keptCopy, sizeof outcome.keptCopy, copy);
        outcome.keptIdentity = fileIdentityOf(copy);
        return ReplaceStatus::failed;
    }
    outcome.written.contentKnown = true;
    outcome.written.contentHash = hashOf(parts, partCount);
    outcome.fault = WriteFault::none;
    // The file is whole and synced: a copy whose removal a crash forgets holds the same bytes,
    // and the next start removes it.
    fileCalls.unlink(copy);
    syncFolderOf(copy);
    return ReplaceStatus::written;
}

// Whether name (links followed) is the file the session holds, or wants, the lock of.
bool sessionFile(const char* name) {
    return (sessionLockFd >= 0 || sessionLockWanted) && sessionLockPath[0] != '\0' &&
           std::strcmp(name, sessionLockPath) == 0;
}

// Moves the session lock, when one is held, to the file found at path (found): false when
// another program holds that file's lock, or the path no longer holds it.
bool lockFoundFile(const char* path, const FileIdentity& found) {
    if (sessionLockFd < 0) return true;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || st.st_dev != found.device || st.st_ino != found.inode ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    close(sessionLockFd);
    sessionLockFd = fd;
    return true;
}

// Whether the rest of a copy's name, after its base, is ".tmp-" and six letters or digits.
bool isTemporaryRest(const char* rest) {
    if (std::strncmp(rest, ".tmp-", 5) != 0) return false;
    for (int i = 0; i < 6; ++i) {
        char c = rest[5 + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return rest[11] == '\0';
}

// Whether rest starts with "" or "." and a number from 1 to 999; the length taken into used.
bool numberRest(const char* rest, std::size_t& used) {
    used = 0;
    if (rest[0] != '.' || rest[1] < '1' || rest[1] > '9') return true;
    std::size_t digits = std::strspn(rest + 1, "0123456789");
    if (digits > 3) return false;
    used = 1 + digits;
    return true;
}

std::size_t digitsAt(const char* s) { return std::strspn(s, "0123456789"); }

// What a name beside the file is, from what follows the file's name: ".save", ".save.N",
// ".tmp-XXXXXX" or ".save.tmp-XXXXXX". False when it is none of those.
bool besideCopyKind(const char* rest, CopyKind& kind) {
    if (isTemporaryRest(rest)) return kind = CopyKind::temporary, true;
    if (std::strncmp(rest, ".save", 5) != 0) return false;
    rest += 5;
    if (isTemporaryRest(rest)) return kind = CopyKind::temporary, true;
    std::size_t used;
    if (!numberRest(rest, used) || rest[used] != '\0') return false;
    kind = CopyKind::recovery;
    return true;
}

// The same in the state folder, after the file's full path: ".save-YYYYMMDD-HHMMSS" and
// ".N", ".tmp-XXXXXX", or ".save-YYYYMMDD-HHMMSS.tmp-XXXXXX".
bool stateCopyKind(const char* rest, CopyKind& kind) {
    if (isTemporaryRest(rest)) return kind = CopyKind::temporary, true;
    if (std::strncmp(rest, ".save-", 6) != 0) return false;
    rest += 6;
    if (digitsAt(rest) != 8 || rest[8] != '-' || digitsAt(rest + 9) != 6) return false;
    rest += 15;
    if (isTemporaryRest(rest)) return kind = CopyKind::temporary, true;
    std::size_t used;
    if (!numberRest(rest, used) || rest[used] != '\0') return false;
    kind = CopyKind::recovery;
    return true;
}

// Visits the regular files of folder whose names start with prefix and whose rest kindOf knows.
void visitCopies(const char* folder, const char* prefix, bool (*kindOf)(const char*, CopyKind&),
                 CopyVisit visit, void* context) {
    std::size_t prefixLength = std::strlen(prefix);
    DIR* dir = opendir(folder);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const char* e = entry->d_name;
        CopyKind kind;
        if (std::strncmp(e, prefix, prefixLength) != 0 || !kindOf(e + prefixLength, kind)) continue;
        char path[pathCapacity];
        int n = std::snprintf(path, sizeof path, "%s/%s", folder, e);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) continue;
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        visit(path, identityOf(st), kind, context);
    }
    closedir(dir);
}

} // namespace

void releaseSessionLock() {
    if (sessionLockFd >= 0) close(sessionLockFd);
    sessionLockFd = -1;
    sessionLockWanted = false;
    std::memset(sessionLockPath, 0, sizeof sessionLockPath);
}

bool sessionLockHeld() { return sessionLockFd >= 0; }

bool sameFileVersion(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return true;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
           a.changedNanoseconds == b.changedNanoseconds;
}

bool sameFileContents(const FileIdentity& now, const FileIdentity& expected) {
    if (!now.contentKnown || !expected.contentKnown) return sameFileVersion(now, expected);
    return now.exists && expected.exists && now.size == expected.size &&
           now.contentHash == expected.contentHash;
}

namespace {
constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL, prime2 = 0xC2B2AE3D27D4EB4FULL,
                        prime3 = 0x165667B19E3779F9ULL;
std::uint64_t rotateLeft(std::uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }
std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
    return rotateLeft(lane + word * prime2, 31) * prime1;
}
std::uint64_t loadWord(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8); // the byte order of the machine: a hash is compared on the same one
    return w;
}
void addStripe(std::uint64_t* lanes, const unsigned char* p) {
    for (int i = 0; i < 4; ++i)
        lanes[i] = round(lanes[i], loadWord(p + 8 * i));
}
} // namespace

void ContentHash::add(const void* data, std::size_t size) {
    if (size == 0) return; // nothing, and an empty file's bytes may be no pointer at all
    auto p = static_cast<const unsigned char*>(data);
    length += size;
    if (pendingCount > 0) {
        std::size_t n = 32 - pendingCount < size ? 32 - pendingCount : size;
        std::memcpy(pending + pendingCount, p, n);
        pendingCount += static_cast<unsigned>(n);
        p += n;
        size -= n;
        if (pendingCount < 32) return;
        addStripe(lanes, pending);
        pendingCount = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        addStripe(lanes, p);
    std::memcpy(pending, p, size);
    pendingCount = static_cast<unsigned>(size);
}

std::uint64_t ContentHash::value() const {
    std::uint64_t h = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
                      rotateLeft(lanes[3], 18);
    for (std::uint64_t lane : lanes)
        h = (h ^ round(0, lane)) * prime1 + prime3;
    unsigned char tail[32] = {};
    std::memcpy(tail, pending, pendingCount);
    for (int i = 0; i < 4; ++i)
        h = rotateLeft(h ^ round(0, loadWord(tail + 8 * i)), 27) * prime1 + prime3;
    h ^= length;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    return h ^ (h >> 32);
}

bool resolveLinks(const char* path, char* out, std::size_t size) {
    char target[pathCapacity];
    return resolveLinksInto(path, target) && copyText(out, size, target);
}

FileIdentity fileIdentityOf(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return FileIdentity{};
    return identityOf(st);
}

FileCheck checkFile(const char* path, const char* target, const FileIdentity& expected) {
    char now[pathCapacity];
    FileIdentity found;
    return checkResolved(path, target, expected, now, found);
}

ReadStatus readRegularFile(const char* path, const ReadBuffer* buffers, int bufferCount,
                           std::size_t& length, FileIdentity& identity, bool lock,
                           bool* lockedElsewhere) {
    length = 0;
    identity = FileIdentity{};
    if (lockedElsewhere) *lockedElsewhere = false;
    // A new session: the lock of an earlier one would conflict with this one's own.
    if (lock) {
        releaseSessionLock();
        sessionLockWanted = true;
        if (!resolveLinksInto(path, sessionLockPath)) sessionLockPath[0] = '\0';
    }
    struct stat st;
    ReadStatus opened = ReadStatus::ok;
    int fd = openRegularForReading(path, st, opened);
    if (fd < 0) return opened;
    identity = identityOf(st);
    bool holdsLock = false;
    if (lock) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) holdsLock = true;
        else if (errno == EWOULDBLOCK && lockedElsewhere) *lockedElsewhere = true;
    }

    // One scattered read into the buffers, then one byte more to tell a longer file.
    iovec parts[8];
    int count = bufferCount < 8 ? bufferCount : 8;
    for (int i = 0; i < count; ++i)
        parts[i] = {buffers[i].data, buffers[i].size};
    int first = 0;
    ReadStatus status = ReadStatus::ok;
    while (first < count) {
        ssize_t n = readv(fd, parts + first, count - first);
        if (n < 0) {
            if (errno == EINTR) continue;
            status = ReadStatus::unreadable;
            break;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
        auto left = static_cast<std::size_t>(n);
        while (first < count && left >= parts[first].iov_len)
            left -= parts[first++].iov_len;
        if (first < count) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    if (status == ReadStatus::ok && first == count) {
        char extra;
        ssize_t n;
        while ((n = read(fd, &extra, 1)) < 0 && errno == EINTR) {}
        if (n > 0) status = ReadStatus::tooLarge;
        else if (n < 0) status = ReadStatus::unreadable;
    }
    if (status == ReadStatus::ok) {
        // Every byte was read: their hash tells a later save whether the file still holds them.
        ContentHash h;
        std::size_t left = length;
        for (int i = 0; i < count && left > 0; ++i) {
            std::size_t n = buffers[i].size < left ? buffers[i].size : left;
            h.add(buffers[i].data, n);
            left -= n;
        }
        identity.contentKnown = true;
        identity.contentHash = h.value();
    }
    if (holdsLock) {
        if (sessionLockFd >= 0) close(sessionLockFd);
        sessionLockFd = fd;
    } else {
        close(fd);
    }
    return status;
}

ReplaceStatus replaceFileSafely(const char* path, const WriteBuffer* parts, int partCount,
                                const void* guard, const FileIdentity* expected, const char* target,
                                ReplaceOutcome& outcome) {
    outcome.written = FileIdentity{};
    outcome.unsynced = false;
    outcome.fault = WriteFault::other;
    outcome.keptCopy[0] = '\0';
    outcome.keptIdentity = FileIdentity{};
    char name[pathCapacity];
    FileIdentity old{};
    if (expected) {
        // A file that is gone is written anew (nothing is lost); one that is there but is not
        // the expected one belongs to someone else now.
        switch (checkResolved(path, target, *expected, name, old)) {
        case FileCheck::unchanged:
            // The same bytes in another file (renamed into the path's place): the account's
            // becomes the session's, unless another program holds it.
            if ((old.device != expected->device || old.inode != expected->inode) &&
                sessionFile(name) && !lockFoundFile(name, old))
                return ReplaceStatus::changed;
            break;
        case FileCheck::gone: break;
        case FileCheck::changed: return ReplaceStatus::changed;
        case FileCheck::unreachable: outcome.fault = faultOf(errno); return ReplaceStatus::failed;
        }
    } else if (!resolveLinksInto(path, name)) {
        return ReplaceStatus::failed;
    }
    struct stat st;
    const bool hadOld = stat(name, &st) == 0;
    if (!hadOld && errno != ENOENT) {
        outcome.fault = faultOf(errno);
        return ReplaceStatus::failed;
    }
    if (hadOld) old = identityOf(st);
    if (hadOld && !old.regular) {
        outcome.fault = WriteFault::notRegular;
        return ReplaceStatus::failed;
    }
    // A file its user may not write stays as it is, as it would for an open for writing: the
    // rename below needs only the folder's permission.
    if (hadOld && faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
        outcome.fault = errno == EROFS ? WriteFault::diskProtected : WriteFault::fileProtected;
        return ReplaceStatus::failed;
    }

    // The new file beside the old one; in place, where every name of the file must see the new
    // bytes, or where the folder refuses a new name: then the whole copy goes to the state
    // folder when it cannot go beside.
    char temporary[pathCapacity];
    int fd = createUniqueBeside(name, hadOld ? 0600 : 0666, temporary);
    const bool folderRefused = fd < 0 && (errno == EACCES || errno == EPERM);
    if (fd < 0) outcome.fault = faultOf(errno);
    const bool inPlace = hadOld && (old.links > 1 || folderRefused);
    bool inStateFolder = false;
    if (fd < 0 && inPlace) {
        // Where the folder refused, the state folder's reason is the one the user can mend;
        // else the first (a full disk, a name too long) tells more.
        WriteFault stateFault = WriteFault::other;
        fd = createInStateFolder(name, temporary, stateFault);
        inStateFolder = fd >= 0;
        if (fd < 0 && folderRefused) outcome.fault = stateFault;
    }
    if (fd < 0) return ReplaceStatus::failed;
    WriteFault fault = hadOld ? takeOwnerAndMode(fd, old, !inPlace) : WriteFault::none;
    if (fault == WriteFault::none && !writeNewFile(fd, parts, partCount))
        fault = inStateFolder ? stateFaultOf(errno) : faultOf(errno);
    if (fault != WriteFault::none) {
        outcome.fault = fault;
        close(fd);
        fileCalls.unlink(temporary);
        return ReplaceStatus::failed;
    }
    if (inPlace) return writeInPlace(name, st, fd, temporary, parts, partCount, guard, outcome);

    // The new file is locked before it takes the old one's place, so that the session lock
    // is never absent; a new account gets its lock here.
    bool moveLock = sessionFile(name) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fileCalls.rename(temporary, name) != 0) {
        outcome.fault = faultOf(errno);
        close(fd);
        fileCalls.unlink(temporary);
        return ReplaceStatus::failed;
    }
    // From here the path holds the new file, whether its name outlasts a crash or not.
    const bool synced = syncFolderOf(name);
    outcome.fault = synced ? WriteFault::none : faultOf(errno);
    outcome.unsynced = !synced;
    struct stat now;
    if (fstat(fd, &now) == 0) outcome.written = identityOf(now);
    outcome.written.contentKnown = true;
    outcome.written.contentHash = hashOf(parts, partCount);
    if (moveLock) {
        if (sessionLockFd >= 0) close(sessionLockFd);
        sessionLockFd = fd;
    } else {
        close(fd);
    }
    return synced ? ReplaceStatus::written : ReplaceStatus::failed;
}

namespace {

// writeNumberedCopy, with the reasons of the folder it writes in (faultOf, or stateFaultOf in the
// state folder).
bool numberedCopy(const char* base, const WriteBuffer* parts, int partCount,
                  const FileIdentity& like, char* usedPath, std::size_t usedSize,
                  const char* extension, WriteFault (*reason)(int), WriteFault* fault) {
    WriteFault why = WriteFault::none;
    char temporary[pathCapacity];
    int fd = createUniqueBeside(base, like.exists ? 0600 : 0666, temporary);
    if (fd < 0) {
        if (fault) *fault = reason(errno);
        return false;
    }
    // The copy gets the account's permission bits; its owner too where that may be done.
    if (like.exists) why = takeOwnerAndMode(fd, like, false);
    if (why == WriteFault::none && !writeNewFile(fd, parts, partCount)) why = reason(errno);
    if (close(fd) != 0 && why == WriteFault::none) why = reason(errno);
    for (int n = 0; why == WriteFault::none && n < 1000; ++n) {
        char name[pathCapacity];
        if (!numberedName(name, base, n, extension)) {
            why = WriteFault::nameTooLong;
            break;
        }
        if (renameNoReplace(temporary, name)) {
            // A copy whose name may not outlast a crash is no copy to count on: false, and
            // the caller writes another elsewhere; this one stays, whole.
            if (!syncFolderOf(name)) {
                if (fault) *fault = reason(errno);
                return false;
            }
            copyText(usedPath, usedSize, name);
            return true;
        }
        if (errno != EEXIST) why = reason(errno);
    }
    if (why == WriteFault::none) why = WriteFault::other; // every name taken
    if (fault) *fault = why;
    fileCalls.unlink(temporary);
    return false;
}

} // namespace

bool writeNumberedCopy(const char* base, const WriteBuffer* parts, int partCount,
                       const FileIdentity& like, char* usedPath, std::size_t usedSize,
                       const char* extension, WriteFault* fault) {
    return numberedCopy(base, parts, partCount, like, usedPath, usedSize, extension, faultOf,
                        fault);
}

bool stateFolder(char* out, std::size_t size, bool create, WriteFault* fault) {
    char folder[pathCapacity];
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int n = -1;
    WriteFault why = WriteFault::stateFolderMissing;
    if (state != nullptr && state[0] == '/') // a relative one is to be ignored
        n = std::snprintf(folder, sizeof folder, "%s/talvor", state);
    else if (home != nullptr && home[0] == '/')
        n = std::snprintf(folder, sizeof folder, "%s/.local/state/talvor", home);
    if (n >= 0 && static_cast<std::size_t>(n) >= sizeof folder) {
        why = WriteFault::stateFolderTooLong;
    } else if (n >= 0) {
        // Each missing folder on the way, closed to others; why the first of them could not be
        // made tells why there is none.
        int refused = 0;
        if (create) {
            for (char* p = folder + 1; *p != '\0'; ++p) {
                if (*p != '/') continue;
                *p = '\0';
                if (fileCalls.mkdir(folder, 0700) != 0 && errno != EEXIST && refused == 0)
                    refused = errno;
                *p = '/';
            }
            if (fileCalls.mkdir(folder, 0700) != 0 && errno != EEXIST && refused == 0)
                refused = errno;
        }
        struct stat st;
        if (lstat(folder, &st) != 0)
            why = errno == ENOENT && refused != 0 ? stateFaultOf(refused) : stateFaultOf(errno);
        else if (S_ISLNK(st.st_mode)) why = WriteFault::stateFolderIsLink;
        else if (!S_ISDIR(st.st_mode)) why = WriteFault::stateFolderIsFile;
        else if (st.st_uid != geteuid() || (st.st_mode & 022) != 0)
            why = WriteFault::stateFolderUnsafe;
        else if (!copyText(out, size, folder)) why = WriteFault::stateFolderTooLong;
        else return true;
    }
    if (fault) *fault = why;
    return false;
}

bool stateFolderName(const char* target, char* out, std::size_t size) {
    char folder[pathCapacity], full[pathCapacity];
    const char* name;
    splitPath(target, folder, &name);
    char absolute[PATH_MAX];
    int n;
    if (realpath(folder, absolute) != nullptr)
        n = std::snprintf(full, sizeof full, "%s/%s",
                          std::strcmp(absolute, "/") == 0 ? "" : absolute, name);
    else n = std::snprintf(full, sizeof full, "%s", target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof full) return false;
    for (char* p = full; *p != '\0'; ++p)
        if (*p == '/') *p = '%';
    const auto length = static_cast<std::size_t>(n);
    if (length <= stateNameCapacity) return copyText(out, size, full);
    // Too long for a name: the hash of the whole path says whose copies they are, and its end,
    // from the start of a folder's name, says it to the user.
    ContentHash hash;
    hash.add(full, length);
    const char* tail = full + length - (stateNameCapacity - 17);
    const char* folderName = std::strchr(tail, '%');
    if (folderName != nullptr && folderName[1] != '\0') tail = folderName;
    n = std::snprintf(out, size, "~%016llx%s", static_cast<unsigned long long>(hash.value()), tail);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

bool writeCopyInStateFolder(const char* target, const char* suffix, const WriteBuffer* parts,
                            int partCount, const FileIdentity& like, char* usedPath,
                            std::size_t usedSize, WriteFault* fault) {
    char folder[pathCapacity], name[pathCapacity], base[pathCapacity];
    if (!stateFolder(folder, sizeof folder, true, fault)) return false;
    int n = -1;
    if (std::strlen(suffix) <= stateSuffixCapacity && stateFolderName(target, name, sizeof name)) {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        n = std::snprintf(base, sizeof base, "%s/%s%s-%04d%02d%02d-%02d%02d%02d", folder, name,
                          suffix, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec);
    }
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof base) {
        if (fault) *fault = WriteFault::stateFolderTooLong;
        return false;
    }
    return numberedCopy(base, parts, partCount, like, usedPath, usedSize, "", stateFaultOf, fault);
}

bool removeFile(const char* path) { return fileCalls.unlink(path) == 0; }

bool moveAsideNumbered(const char* path, const char* suffix, char* usedPath, std::size_t usedSize) {
    char target[pathCapacity];
    char base[pathCapacity];
    if (!resolveLinksInto(path, target)) return false;
    int n = std::snprintf(base, sizeof base, "%s%s", target, suffix);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof base) return false;
    for (int k = 0; k < 1000; ++k) {
        char name[pathCapacity];
        if (!numberedName(name, base, k)) return false;
        if (renameNoReplace(target, name)) {
            if (usedPath != nullptr) copyText(usedPath, usedSize, name);
            return syncFolderOf(name);
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void forEachCopyOf(const char* target, CopyVisit visit, void* context) {
    char folder[pathCapacity];
    const char* name;
    splitPath(target, folder, &name);
    visitCopies(folder, name, besideCopyKind, visit, context);
    char state[pathCapacity], full[pathCapacity];
    if (stateFolder(state, sizeof state, false) && stateFolderName(target, full, sizeof full))
        visitCopies(state, full, stateCopyKind, visit, context);
}

unsigned currentUser() { return geteuid(); }

int flockHolderIn(const char* text, std::size_t length, std::uint64_t device, std::uint64_t inode) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && text[end] != '\n')
            ++end;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; waiters have "->" after the number.
        char line[256];
        std::size_t n = end - start < sizeof line - 1 ? end - start : sizeof line - 1;
        std::memcpy(line, text + start, n);
        line[n] = '\0';
        start = end + 1;
        char kind[16], advisory[16], access[16], where[64];
        int pid = 0;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr || std::strstr(line, "->") != nullptr) continue;
        if (std::sscanf(colon + 1, "%15s %15s %15s %d %63s", kind, advisory, access, &pid, where) !=
            5)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(where, wanted) == 0 && pid > 0)
            return pid;
    }
    return 0;
}

void lockHolder(const char* path, int& processId, char* name, std::size_t nameSize) {
    processId = 0;
    if (nameSize > 0) name[0] = '\0';
    struct stat st;
    if (stat(path, &st) != 0) return;
    int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Read in pieces, whatever its length, each looked at up to its last whole line; what
    // follows that line begins the next piece.
    char locks[4096];
    std::size_t kept = 0;
    ssize_t n;
    while (processId == 0) {
        n = read(fd, locks + kept, sizeof locks - kept);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { // its end: the last line, whole
            processId = flockHolderIn(locks, kept, st.st_dev, st.st_ino);
            break;
        }
        const std::size_t length = kept + static_cast<std::size_t>(n);
        std::size_t lines = length;
        while (lines > 0 && locks[lines - 1] != '\n')
            --lines;
        if (lines == 0) lines = length; // a line longer than a piece: looked at as it is
        processId = flockHolderIn(locks, lines, st.st_dev, st.st_ino);
        kept = length - lines;
        std::memmove(locks, locks + lines, kept);
    }
    close(fd);
    if (processId == 0 || nameSize == 0) return;
    char commPath[64];
    std::snprintf(commPath, sizeof commPath, "/proc/%d/comm", processId);
    fd = open(commPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    n = read(fd, name, nameSize - 1);
    close(fd);
    std::size_t k = n > 0 ? static_cast<std::size_t>(n) : 0;
    name[k] = '\0';
    // One line of printable ASCII, as a command name should be.
    for (std::size_t i = 0; i < k; ++i)
        if (name[i] == '\n' || name[i] < 0x20 || name[i] > 0x7E) {
            name[i] = '\0';
            break;
        }
}

LocalTime localTimeOf(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min};
}

bool programPath(const char* argv0, char* out, std::size_t size) {
    if (size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n > 0) {
        out[n] = '\0';
        return true;
    }
    if (argv0 == nullptr) return false;
    std::snprintf(out, size, "%s", argv0);
    return true;
}

ReadStatus mapRegularFile(const char* path, std::size_t maxLength, MappedFile& out) {
    out = MappedFile{};
    struct stat st;
    ReadStatus status = ReadStatus::ok;
    int fd = openRegularForReading(path, st, status);
    if (fd < 0) return status;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxLength) {
        close(fd);
        return ReadStatus::tooLarge;
    }
    out.identity = identityOf(st);
    out.length = static_cast<std::size_t>(st.st_size);
    if (out.length > 0) {
        // The bytes are read into pages of the program's own, mapped for them: a mapping of the
        // user's file would fault (SIGBUS) past its end once another program shortened it, and
        // stop the register with its changes unsaved.
        void* p =
            mmap(nullptr, out.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::size_t done = 0;
        if (p != MAP_FAILED) {
            while (done < out.length) {
                const ssize_t n = ::pread(fd, static_cast<char*>(p) + done, out.length - done,
                                          static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break; // an error, or the file shortened while read
                done += static_cast<std::size_t>(n);
            }
        }
        if (done < out.length) {
            if (p != MAP_FAILED) munmap(p, out.length);
            close(fd);
            out = MappedFile{};
            return ReadStatus::unreadable;
        }
        mprotect(p, out.length, PROT_READ);
        out.data = static_cast<const char*>(p);
    }
    close(fd);
    ContentHash h;
    h.add(out.data, out.length);
    out.identity.contentKnown = true;
    out.identity.contentHash = h.value();
    return ReadStatus::ok;
}

void unmapFile(MappedFile& file) {
    if (file.data != nullptr) munmap(const_cast<char*>(file.data), file.length);
    file = MappedFile{};
}

bool openScratchFile(ScratchFile& file) {
    file = ScratchFile{-1, 0, nullptr};
    file.fd = memfd_create("talvor-annexe", MFD_CLOEXEC);
    return file.fd >= 0;
}

bool appendToScratchFile(ScratchFile& file, const void* data, std::size_t size) {
    if (file.fd < 0 || file.mapped != nullptr) return false;
    // Straight to the system: memory of the program's own, no file of the user's (the calls
    // that change files, in fileCalls, are the user's files').
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(file.fd, p, size, static_cast<off_t>(file.length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= static_cast<std::size_t>(n), file.length += static_cast<std::size_t>(n);
    }
    return true;
}

const char* mapScratchFile(ScratchFile& file) {
    if (file.fd < 0 || file.length == 0) return nullptr;
    if (file.mapped == nullptr) {
        void* p = mmap(nullptr, file.length, PROT_READ, MAP_SHARED, file.fd, 0);
        if (p == MAP_FAILED) return nullptr;
        file.mapped = static_cast<const char*>(p);
    }
    return file.mapped;
}

void closeScratchFile(ScratchFile& file) {
    if (file.mapped != nullptr) munmap(const_cast<char*>(file.mapped), file.length);
    if (file.fd >= 0) close(file.fd);
    file = ScratchFile{-1, 0, nullptr};
}
