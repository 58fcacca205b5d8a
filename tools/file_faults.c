// A fault injector for the end-to-end tests, preloaded (LD_PRELOAD) into the dynamically linked
// talvor: a file call of a save fails, or the process is killed right before it, as the test
// asks through a control file that TALVOR_FAULTS names. Each line of that file is
//
//     CALL[:NAME] N ACTION
//
// CALL is pwrite, fsync (of a file), fsync-folder, fallocate or rename; NAME, when given, the
// last part of the name of the file the call is on (for rename, of its new name); N counts the
// calls that match, from 1, since the control file last changed; ACTION is EIO, ENOSPC, EACCES
// or kill. No control file, no fault. The test builds it:
//     cc -shared -fPIC -o file_faults.so tools/file_faults.c -ldl
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct rule {
    char call[32];
    char name[256]; // "" for any file
    long n;         // the matching call that strikes
    int action;     // an errno, or 0 for kill
    long seen;      // the matching calls so far
};

static struct rule rules[16];
static int ruleCount;
static struct stat control; // the control file as last read
static int controlRead;

// Reads the control file again when it changed (a new one starts the counts again).
static void reload(void) {
    const char* path = getenv("TALVOR_FAULTS");
    struct stat st;
    if (path == NULL || stat(path, &st) != 0) {
        ruleCount = 0;
        controlRead = 0;
        return;
    }
    if (controlRead && st.st_ino == control.st_ino && st.st_size == control.st_size &&
        st.st_mtim.tv_sec == control.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == control.st_mtim.tv_nsec)
        return;
    control = st;
    controlRead = 1;
    ruleCount = 0;
    char text[4096];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    text[length > 0 ? length : 0] = '\0';
    for (char* line = strtok(text, "\n"); line != NULL && ruleCount < 16;
         line = strtok(NULL, "\n")) {
        struct rule r = {{0}, {0}, 0, 0, 0};
        char call[300], action[16];
        if (sscanf(line, "%299s %ld %15s", call, &r.n, action) != 3) continue;
        char* colon = strchr(call, ':');
        if (colon != NULL) {
            *colon = '\0';
            snprintf(r.name, sizeof r.name, "%.255s", colon + 1);
        }
        snprintf(r.call, sizeof r.call, "%.31s", call);
        r.action = strcmp(action, "EIO") == 0      ? EIO
                   : strcmp(action, "ENOSPC") == 0 ? ENOSPC
                   : strcmp(action, "EACCES") == 0 ? EACCES
                                                   : 0;
        rules[ruleCount++] = r;
    }
}

static const char* lastPart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

// The last part of the name of the file open at fd, into out.
static const char* nameOf(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
    return lastPart(out);
}

// Whether this call is to fail (errno set); it does not return when the process is to be killed.
static int strike(const char* call, const char* name) {
    int saved = errno;
    reload();
    errno = saved;
    for (int i = 0; i < ruleCount; ++i) {
        struct rule* r = &rules[i];
        if (strcmp(r->call, call) != 0 || (r->name[0] != '\0' && strcmp(r->name, name) != 0))
            continue;
        if (++r->seen != r->n) continue;
        if (r->action == 0) raise(SIGKILL);
        errno = r->action;
        return 1;
    }
    return 0;
}

#define REAL(function, type) ((type)dlsym(RTLD_NEXT, #function))

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    char path[4096];
    if (strike("pwrite", nameOf(fd, path, sizeof path))) return -1;
    return REAL(pwrite, ssize_t(*)(int, const void*, size_t, off_t))(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

int fsync(int fd) {
    char path[4096];
    struct stat st;
    const int folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (strike(folder ? "fsync-folder" : "fsync", nameOf(fd, path, sizeof path))) return -1;
    return REAL(fsync, int (*)(int))(fd);
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
    char path[4096];
    if (strike("fallocate", nameOf(fd, path, sizeof path))) return -1;
    return REAL(fallocate, int (*)(int, int, off_t, off_t))(fd, mode, offset, size);
}

int fallocate64(int fd, int mode, off_t offset, off_t size) {
    return fallocate(fd, mode, offset, size);
}

int rename(const char* from, const char* to) {
    if (strike("rename", lastPart(to))) return -1;
    return REAL(rename, int (*)(const char*, const char*))(from, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (strike("rename", lastPart(to))) return -1;
    return REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned))(
        fromFolder, from, toFolder, to, flags);
}
