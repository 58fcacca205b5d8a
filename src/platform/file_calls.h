// The system calls through which platform/files changes files, in one table: a test puts a
// recorder (the crash-state checker) or a fault in their place. Reads go to the system
// directly: they change nothing.
#pragma once

#include <sys/types.h>

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t size);
    int (*fallocate)(int fd, int mode, off_t offset, off_t size);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*rename)(const char* from, const char* to);
    int (*renameNoReplace)(const char* from, const char* to); // EINVAL where not supported
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
};

// The calls in use, and those of the system.
extern FileCalls fileCalls;
extern const FileCalls systemFileCalls;
