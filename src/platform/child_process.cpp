/*
 * Finds a helper program in the running program's own folder and starts it with a controlled set
 * of descriptors and signals. The path found by the first function is what the second expects, as
 * no search through PATH is made. Starting does not wait: the caller gets a process id and has to
 * reap the child.
 */
#include "platform/child_process.h"

#include "platform/files.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

bool findProgramBeside(const char* name, char* out, std::size_t size) {
    char self[4096];
    // With "" as the fallback, an unreadable /proc/self/exe leaves self empty, and the missing
    // slash below then returns false.
    if (!programPath("", self, sizeof self)) return false;
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    int n = std::snprintf(out, size, "%s/%s", self, name);
    return n > 0 && static_cast<std::size_t>(n) < size && access(out, X_OK) == 0;
}

bool startChildProgram(const char* program, const char* const* arguments, int input, int output,
                       int& pid) {
    // Room for the program, 14 arguments and the closing null; further arguments are dropped.
    char* argv[16] = {const_cast<char*>(program)};
    std::size_t n = 1;
    for (const char* const* a = arguments; *a != nullptr && n + 1 < sizeof argv / sizeof *argv; ++a)
        argv[n++] = const_cast<char*>(*a);
    argv[n] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Must follow the dup2 actions, which run in order in the child: sooner, it would close input
    // and output before they are copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t defaults, none;
    // Ignored signals and the blocked mask survive an exec, so both are reset explicitly.
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    int error = posix_spawn(&child, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    pid = error == 0 ? static_cast<int>(child) : -1;
    return error == 0;
}
