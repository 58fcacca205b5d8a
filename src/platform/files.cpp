// Files for the register: reading the account without blocking, its safe replacement, the
// numbered copies beside it, its session lock, and the program's own path.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr std::size_t pathCapacity = 4096;

// The descriptor that holds the session lock of the account file, -1 when none is held.
int sessionLockFd = -1;

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id{};
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    id.mode = st.st_mode & 07777;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.links = static_cast<std::int64_t>(st.st_nlink);
    return id;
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

// Makes a rename or a new name in the folder durable.
void syncFolderOf(const char* path) {
    char folder[pathCapacity];
    const char* name;
    splitPath(path, folder, &name);
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Writes the parts one after the other from the start of the file (the file is new, or is
// written in place and then cut to that length).
bool writeParts(int fd, const WriteBuffer* parts, int partCount) {
    off_t offset = 0;
    for (int i = 0; i < partCount; ++i) {
        auto p = static_cast<const unsigned char*>(parts[i].data);
        std::size_t left = parts[i].size;
        while (left > 0) {
            ssize_t n = pwrite(fd, p, left, offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += n;
            offset += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

off_t totalSize(const WriteBuffer* parts, int partCount) {
    off_t n = 0;
    for (int i = 0; i < partCount; ++i)
        n += static_cast<off_t>(parts[i].size);
    return n;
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
        if (n < 0 || static_cast<std::size_t>(n) >= pathCapacity) return -1;
        int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != ELOOP && errno != EISDIR) return -1;
    }
    return -1;
}

// Gives the new file the owner, group and permission bits of like, before a byte is written.
// False when the owner or group cannot be set (only a privileged process may give a file to
// another user).
bool takeOwnerAndMode(int fd, const FileIdentity& like, bool ownerRequired) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_uid != like.owner || st.st_gid != like.group) {
        if (fchown(fd, like.owner, like.group) != 0 && ownerRequired) return false;
    }
    // After the owner: a change of owner clears the set-user-id and set-group-id bits.
    return fchmod(fd, ownerRequired ? like.mode : like.mode & 0777) == 0;
}

// Gives a temporary file a final name that did not exist; false when one did (errno EEXIST).
bool renameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

bool numberedName(char* out, const char* base, int n, const char* extension = "") {
    int length = n == 0 ? std::snprintf(out, pathCapacity, "%s%s", base, extension)
                        : std::snprintf(out, pathCapacity, "%s.%d%s", base, n, extension);
    return length >= 0 && static_cast<std::size_t>(length) < pathCapacity;
}

} // namespace

void releaseSessionLock() {
    if (sessionLockFd >= 0) close(sessionLockFd);
    sessionLockFd = -1;
}

bool sameFileVersion(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return true;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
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

ReadStatus readRegularFile(const char* path, const ReadBuffer* buffers, int bufferCount,
                           std::size_t& length, FileIdentity& identity, bool lock,
                           bool* lockedElsewhere) {
    length = 0;
    identity = FileIdentity{};
    if (lockedElsewhere) *lockedElsewhere = false;
    // A new session: the lock of an earlier one would conflict with this one's own.
    if (lock) releaseSessionLock();
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::missing;
        struct stat st;
        if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return ReadStatus::notRegular;
        return ReadStatus::unreadable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ReadStatus::unreadable;
    }
    identity = identityOf(st);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return ReadStatus::notRegular;
    }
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
    if (holdsLock) {
        if (sessionLockFd >= 0) close(sessionLockFd);
        sessionLockFd = fd;
    } else {
        close(fd);
    }
    return status;
}

ReplaceStatus replaceFileSafely(const char* path, const WriteBuffer* parts, int partCount,
                                const FileIdentity* expected, FileIdentity* written) {
    char target[pathCapacity];
    if (!resolveLinksInto(path, target)) return ReplaceStatus::failed;
    struct stat st;
    bool hadOld = stat(target, &st) == 0;
    if (!hadOld && errno != ENOENT) return ReplaceStatus::failed;
    FileIdentity old = hadOld ? identityOf(st) : FileIdentity{};
    // A file that is gone is written anew (nothing is lost); one that is there but is not the
    // expected version belongs to someone else now.
    if (expected && hadOld && !sameFileVersion(*expected, old)) return ReplaceStatus::changed;
    if (hadOld && !old.regular) return ReplaceStatus::failed;
    // A file its user may not write stays as it is, as it would for an open for writing: the
    // rename below needs only the folder's permission.
    if (hadOld && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return ReplaceStatus::failed;

    char temporary[pathCapacity];
    int fd = createUniqueBeside(target, hadOld ? 0600 : 0666, temporary);
    if (fd < 0) return ReplaceStatus::failed;
    bool ok = !hadOld || takeOwnerAndMode(fd, old, true);
    ok = ok && writeParts(fd, parts, partCount) && fsync(fd) == 0;
    if (!ok) {
        close(fd);
        unlink(temporary);
        return ReplaceStatus::failed;
    }

    if (hadOld && old.links > 1) {
        // Every name of the file must see the new account: write it in place, the whole copy
        // beside it standing in should that fail part way.
        int out = open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat now;
        bool same =
            out >= 0 && fstat(out, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
        bool inPlace = same && writeParts(out, parts, partCount) &&
                       ftruncate(out, totalSize(parts, partCount)) == 0 && fsync(out) == 0;
        if (inPlace && written && fstat(out, &now) == 0) *written = identityOf(now);
        if (out >= 0) close(out);
        close(fd);
        if (!same) unlink(temporary); // nothing was written to the file
        if (!inPlace) return ReplaceStatus::failed;
        unlink(temporary);
        syncFolderOf(target);
        return ReplaceStatus::written;
    }

    // The new file is locked before it takes the old one's place, so that the session lock
    // is never absent.
    bool moveLock = sessionLockFd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (rename(temporary, target) != 0) {
        close(fd);
        unlink(temporary);
        return ReplaceStatus::failed;
    }
    syncFolderOf(target);
    struct stat now;
    if (written && fstat(fd, &now) == 0) *written = identityOf(now);
    if (moveLock) {
        close(sessionLockFd);
        sessionLockFd = fd;
    } else {
        close(fd);
    }
    return ReplaceStatus::written;
}

bool writeNumberedCopy(const char* base, const WriteBuffer* parts, int partCount,
                       const FileIdentity& like, char* usedPath, std::size_t usedSize,
                       const char* extension) {
    char temporary[pathCapacity];
    int fd = createUniqueBeside(base, like.exists ? 0600 : 0666, temporary);
    if (fd < 0) return false;
    // The copy gets the account's permission bits; its owner too where that may be done.
    bool ok = !like.exists || takeOwnerAndMode(fd, like, false);
    ok = ok && writeParts(fd, parts, partCount) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    for (int n = 0; ok && n < 1000; ++n) {
        char name[pathCapacity];
        if (!numberedName(name, base, n, extension)) break;
        if (renameNoReplace(temporary, name)) {
            syncFolderOf(name);
            copyText(usedPath, usedSize, name);
            return true;
        }
        if (errno != EEXIST) break;
    }
    unlink(temporary);
    return false;
}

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
            syncFolderOf(name);
            if (usedPath != nullptr) copyText(usedPath, usedSize, name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void forEachNumberedCopy(const char* base, NumberedCopyVisit visit, void* context) {
    char folder[pathCapacity];
    const char* name;
    splitPath(base, folder, &name);
    std::size_t nameLength = std::strlen(name);
    DIR* dir = opendir(folder);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const char* e = entry->d_name;
        if (std::strncmp(e, name, nameLength) != 0) continue;
        const char* rest = e + nameLength;
        // base itself, or base.N with N a number from 1 to 999.
        if (*rest != '\0') {
            if (rest[0] != '.' || rest[1] < '1' || rest[1] > '9') continue;
            std::size_t digits = std::strspn(rest + 1, "0123456789");
            if (digits > 3 || rest[1 + digits] != '\0') continue;
        }
        char path[pathCapacity];
        int n = std::snprintf(path, sizeof path, "%s/%s", folder, e);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) continue;
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        visit(path, identityOf(st), context);
    }
    closedir(dir);
}

bool takeSessionLock(const char* path) {
    if (sessionLockFd >= 0) return false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    sessionLockFd = fd;
    return true;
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
    static char locks[256 * 1024];
    int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t length = 0;
    ssize_t n;
    while (length < sizeof locks && (n = read(fd, locks + length, sizeof locks - length)) > 0)
        length += static_cast<std::size_t>(n);
    close(fd);
    processId = flockHolderIn(locks, length, st.st_dev, st.st_ino);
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
