// Files for the register: the safe replacement of the account file, moving a damaged one
// aside, and the program's own path.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool writeAll(int fd, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool replaceFileSafely(const char* path, const void* data, std::size_t length) {
    char temporary[4096];
    if (std::snprintf(temporary, sizeof temporary, "%s.tmp", path) >= (int)sizeof temporary)
        return false;

    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & umask.
    struct stat old;
    bool hadOld = stat(path, &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) return false;
    // A file its user may not write stays as it is, as it would for an open for writing: the
    // rename below needs only the folder's permission.
    if (hadOld && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;

    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, length);
    if (ok && hadOld) ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temporary, path) == 0;
    if (!ok) {
        unlink(temporary);
        return false;
    }
    // Make the rename itself durable: sync the folder that holds the file.
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder) folder[1] = '\0';
    else *slash = '\0';
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool moveFileAside(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: look first, then rename.
    if (access(to, F_OK) == 0) return false;
    return rename(from, to) == 0;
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
