// Runs programs in an 80 × 25 pseudo-terminal, as a terminal would: the terminal raw and sized
// before the program starts, bytes typed ahead, the output read as it comes.
//
//   pty_timer time ROUNDS WARMUP FOLDER TYPED -- COMMAND... [-- COMMAND...]...
//       Runs the commands one after the other, round by round (WARMUP rounds first, not
//       reported), and prints one line per round: each command's time in seconds, from before
//       fork to after waitpid. Every output must hold a complete frame (the end of a
//       synchronized update), and every output must be the same bytes as the first.
//   pty_timer record FOLDER TYPED FILE -- COMMAND...
//       Writes the command's output to FILE and prints the length of its start, up to and
//       with the end of the first frame.
//
// TYPED takes C escapes (\xHH, \e, \n, \r, \t, \\). Programs run in FOLDER with
// TERM=xterm-256color, COLORTERM=truecolor and LANG=C.UTF-8.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

static const char frameEnd[] = "\x1b[?2026l";
#define frameEndLength (sizeof frameEnd - 1)

struct Output {
    char* bytes;
    size_t length, capacity;
};

static void fail(const char* what) {
    perror(what);
    exit(1);
}

static void append(struct Output* out, const char* bytes, size_t length) {
    if (out->length + length > out->capacity) {
        size_t capacity = out->capacity ? out->capacity * 2 : 65536;
        while (capacity < out->length + length)
            capacity *= 2;
        out->bytes = realloc(out->bytes, capacity);
        if (!out->bytes) fail("realloc");
        out->capacity = capacity;
    }
    memcpy(out->bytes + out->length, bytes, length);
    out->length += length;
}

// The bytes of a C-escaped argument (at most 255); returns their count.
static size_t unescape(const char* text, char out[256]) {
    if (strlen(text) > 255) {
        fputs("pty_timer: typed bytes too long\n", stderr);
        exit(2);
    }
    size_t n = 0;
    while (*text) {
        if (*text != '\\') {
            out[n++] = *text++;
            continue;
        }
        ++text;
        switch (*text) {
        case 'x': {
            char digits[3] = {text[1], text[1] ? text[2] : 0, 0};
            out[n++] = (char)strtol(digits, NULL, 16);
            text += 1 + strlen(digits);
            continue;
        }
        case 'e': out[n++] = 27; break;
        case 'n': out[n++] = '\n'; break;
        case 'r': out[n++] = '\r'; break;
        case 't': out[n++] = '\t'; break;
        case '\0': out[n++] = '\\'; return n;
        default: out[n++] = *text; break;
        }
        ++text;
    }
    return n;
}

static void* findBytes(const struct Output* out, size_t from, const char* what, size_t length) {
    if (out->length < from) return NULL;
    return memmem(out->bytes + from, out->length - from, what, length);
}

// A raw terminal of 80 × 25 for the program, made before the clock starts: the time of a run
// is the program's, from fork on. The child's side is what forkpty would make of it; the
// working folder and the environment were set in this process beforehand (enterFolder).
struct Child {
    pid_t pid;
    int master;
};

static struct Child spawn(char** command, struct timespec* started) {
    struct winsize size = {.ws_row = 25, .ws_col = 80};
    int master, slave;
    if (openpty(&master, &slave, NULL, NULL, &size) != 0) fail("openpty");
    struct termios raw;
    if (tcgetattr(slave, &raw) != 0) fail("tcgetattr");
    cfmakeraw(&raw);
    if (tcsetattr(slave, TCSANOW, &raw) != 0) fail("tcsetattr");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (started) clock_gettime(CLOCK_MONOTONIC, started);
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        if (login_tty(slave) != 0) _exit(126);
        execvp(command[0], command);
        _exit(127);
    }
    close(slave);
    return (struct Child){pid, master};
}

// Reads the program's output until it closes the terminal (EIO) or, when until is not null,
// until those bytes have arrived.
static void drain(int master, struct Output* out, const char* until, size_t untilLength) {
    char chunk[65536];
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        size_t from = out->length > untilLength ? out->length - untilLength : 0;
        append(out, chunk, (size_t)n);
        if (until && findBytes(out, from, until, untilLength)) return;
    }
}

static void typeKeys(int master, const char* keys, size_t length) {
    if (length > 0 && write(master, keys, length) != (ssize_t)length) fail("write");
}

static int finish(struct Child child) {
    int status;
    while (waitpid(child.pid, &status, 0) < 0)
        if (errno != EINTR) fail("waitpid");
    return status;
}

static double runOnce(char** command, const char* typed, size_t typedLength, struct Output* out) {
    struct timespec start, end;
    out->length = 0;
    struct Child child = spawn(command, &start);
    typeKeys(child.master, typed, typedLength);
    drain(child.master, out, NULL, 0);
    int status = finish(child);
    clock_gettime(CLOCK_MONOTONIC, &end);
    close(child.master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "pty_timer: %s ended with status %d\n", command[0], status);
        exit(1);
    }
    return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// The commands after each "--".
static int splitCommands(int argc, char** argv, int first, char*** commands, int most) {
    int count = 0;
    for (int i = first; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0) continue;
        argv[i] = NULL;
        if (i + 1 < argc && count < most) commands[count++] = &argv[i + 1];
    }
    return count;
}

// Moves into the folder the programs run in, and sets their terminal's environment, once for
// all runs. A command named by a relative path is found from where pty_timer started.
static void enterFolder(const char* folder, char*** commands, int count) {
    for (int c = 0; c < count; ++c) {
        if (commands[c][0][0] == '/' || !strchr(commands[c][0], '/')) continue;
        char* absolute = realpath(commands[c][0], NULL);
        if (!absolute) fail(commands[c][0]);
        commands[c][0] = absolute;
    }
    if (chdir(folder) != 0) fail(folder);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    // A UTF-8 terminal, whatever the caller's locale: the register writes in the locale's set.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
}

static void usage(void) {
    fputs("usage: pty_timer time ROUNDS WARMUP FOLDER TYPED -- COMMAND... [-- COMMAND...]...\n"
          "       pty_timer record FOLDER TYPED FILE -- COMMAND...\n",
          stderr);
    exit(2);
}

static int timeCommands(int argc, char** argv) {
    if (argc < 7) usage();
    int rounds = atoi(argv[2]), warmup = atoi(argv[3]);
    const char* folder = argv[4];
    char typed[256];
    size_t typedLength = unescape(argv[5], typed);
    char** commands[8];
    int count = splitCommands(argc, argv, 6, commands, 8);
    if (count == 0 || rounds < 1 || warmup < 0) usage();
    enterFolder(folder, commands, count);

    struct Output first = {0}, out = {0};
    for (int round = -warmup; round < rounds; ++round) {
        for (int c = 0; c < count; ++c) {
            struct Output* into = first.bytes ? &out : &first;
            double seconds = runOnce(commands[c], typed, typedLength, into);
            if (!findBytes(into, 0, frameEnd, frameEndLength)) {
                fprintf(stderr, "pty_timer: no complete frame in the output of %s\n",
                        commands[c][0]);
                free(first.bytes);
                free(out.bytes);
                return 1;
            }
            if (into == &out &&
                (out.length != first.length || memcmp(out.bytes, first.bytes, out.length))) {
                fprintf(stderr, "pty_timer: %s wrote other bytes than %s did first\n",
                        commands[c][0], commands[0][0]);
                free(first.bytes);
                free(out.bytes);
                return 1;
            }
            if (round >= 0) printf(c + 1 < count ? "%.9f " : "%.9f\n", seconds);
        }
    }
    free(first.bytes);
    free(out.bytes);
    return 0;
}

static int record(int argc, char** argv) {
    if (argc < 7) usage();
    const char* folder = argv[2];
    char typed[256];
    size_t typedLength = unescape(argv[3], typed);
    char** command;
    if (splitCommands(argc, argv, 5, &command, 1) != 1) usage();
    FILE* f = fopen(argv[4], "wb"); // before entering the folder: the name is from here
    if (!f) fail(argv[4]);
    enterFolder(folder, &command, 1);
    struct Output out = {0};
    runOnce(command, typed, typedLength, &out);
    const char* end = findBytes(&out, 0, frameEnd, frameEndLength);
    if (!end) {
        fprintf(stderr, "pty_timer: no complete frame in the output of %s\n", command[0]);
        free(out.bytes);
        return 1;
    }
    if (fwrite(out.bytes, 1, out.length, f) != out.length || fclose(f) != 0) fail(argv[4]);
    printf("%zu\n", (size_t)(end - out.bytes) + frameEndLength);
    free(out.bytes);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) usage();
    if (strcmp(argv[1], "time") == 0) return timeCommands(argc, argv);
    if (strcmp(argv[1], "record") == 0) return record(argc, argv);
    usage();
    return 2;
}
