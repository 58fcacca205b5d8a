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
//   pty_timer keys ROUNDS WARMUP FOLDER COLUMNSxROWS COLD PLACE SCRIPT -- COMMAND...
//       Keys end to end in one session of the command, against the round trip of the same
//       bytes. PLACE and SCRIPT are keys separated by spaces, each NAME=BYTES (PLACE "-" for
//       none): PLACE is typed once, at the start; SCRIPT's keys must leave the command where they
//       found it; a key whose NAME starts with "~" is typed but not timed (its output, which may
//       be no frame at all, read until 20 ms pass without any). The command runs the script
//       WARMUP times; the frame each key drew (its
//       output up to the end of a synchronized update) is then the floor's: a second program,
//       this one as "pty_timer floor", in a terminal of its own, that answers each read with the
//       next of those frames in one write. Then the two take turns, a round of the script
//       each, and every key is timed from its write to the end of its frame; before each
//       key the caches are made cold as between a person's keys (COLD: evict, sleep or both:
//       three times the last-level cache read, then 2 ms of sleep). Every frame must be the
//       same bytes in every round. Prints one line per key and round: NAME, the command's time
//       and the floor's, in seconds.
//   pty_timer floor FRAMES
//       The floor of "keys": each read of its terminal answered by the next frame of FRAMES
//       (each a length line and its bytes), in one write, round and round.
//
// TYPED takes C escapes (\xHH, \e, \n, \r, \t, \\). Programs run in FOLDER with
// TERM=xterm-256color, COLORTERM=truecolor and LANG=C.UTF-8.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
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

static int terminalColumns = 80, terminalRows = 25;

static struct Child spawn(char** command, struct timespec* started) {
    struct winsize size = {.ws_row = (unsigned short)terminalRows,
                           .ws_col = (unsigned short)terminalColumns};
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
          "       pty_timer record FOLDER TYPED FILE -- COMMAND...\n"
          "       pty_timer keys ROUNDS WARMUP FOLDER COLUMNSxROWS COLD PLACE SCRIPT -- "
          "COMMAND...\n"
          "       pty_timer floor FRAMES\n",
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

// ---- Keys end to end ----------------------------------------------------------------------------

// Reads the program's output until the end of a frame has come after from (1 s at most
// between reads); false when it does not come.
static int readFrame(int master, struct Output* out, size_t from) {
    char chunk[65536];
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        size_t seen = out->length > frameEndLength ? out->length - frameEndLength : 0;
        append(out, chunk, (size_t)n);
        if (seen < from) seen = from;
        if (findBytes(out, seen, frameEnd, frameEndLength)) return 1;
    }
}

// The largest cache of the first CPU, from sysfs, else 32 MiB.
static size_t lastLevelCacheBytes(void) {
    size_t largest = 0;
    for (int i = 0; i < 8; ++i) {
        char path[80];
        snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", i);
        FILE* f = fopen(path, "r");
        if (!f) continue;
        unsigned long n = 0;
        char unit = 0;
        if (fscanf(f, "%lu%c", &n, &unit) >= 1) {
            size_t bytes = n * (unit == 'K' ? 1024ul : unit == 'M' ? 1048576ul : 1ul);
            if (bytes > largest) largest = bytes;
        }
        fclose(f);
    }
    return largest ? largest : (size_t)32 << 20;
}

// Between two keys, as a person's typing leaves the machine: the caches emptied by reading
// three times the last-level cache in small pages (evict), and 2 ms of idleness (sleep).
struct Cooling {
    int evicts, sleeps;
    unsigned char* buffer;
    size_t size;
};
static volatile unsigned coolingSink;

static void cool(struct Cooling* c) {
    if (c->evicts) {
        if (!c->buffer) {
            c->size = 3 * lastLevelCacheBytes();
            void* p =
                mmap(NULL, c->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) fail("mmap");
            madvise(p, c->size, MADV_NOHUGEPAGE);
            c->buffer = p;
            for (size_t i = 0; i < c->size; i += 64)
                c->buffer[i] = (unsigned char)(i >> 6);
        }
        unsigned sum = 0;
        for (size_t i = 0; i < c->size; i += 64)
            sum += c->buffer[i];
        coolingSink = sum;
    }
    if (c->sleeps) {
        struct timespec left = {0, 2000000};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
    }
}

struct ScriptKey {
    char name[32];
    char bytes[64];
    size_t length;
};

// NAME=BYTES NAME=BYTES ...
static int readScript(const char* text, struct ScriptKey* keys, int most) {
    int count = 0;
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", text);
    for (char* word = strtok(copy, " "); word; word = strtok(NULL, " ")) {
        char* equals = strchr(word, '=');
        if (!equals || equals == word || count == most) usage();
        *equals = 0;
        snprintf(keys[count].name, sizeof keys[count].name, "%s", word);
        char bytes[256];
        size_t n = unescape(equals + 1, bytes);
        if (n == 0 || n > sizeof keys[count].bytes) usage();
        memcpy(keys[count].bytes, bytes, n);
        keys[count].length = n;
        ++count;
    }
    return count;
}

static double secondsBetween(struct timespec a, struct timespec b) {
    return (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// Types one key into the program and times it to the end of its frame, whose bytes go to out.
static double timeKey(struct Child child, const struct ScriptKey* key, struct Output* out,
                      struct Cooling* cooling) {
    cool(cooling);
    out->length = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    typeKeys(child.master, key->bytes, key->length);
    int framed = readFrame(child.master, out, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!framed) {
        fprintf(stderr, "pty_timer: no frame after %s\n", key->name);
        exit(1);
    }
    return secondsBetween(start, end);
}

// An untimed key: typed, and what it writes read until 20 ms pass without output.
static void typeUntimed(struct Child child, const struct ScriptKey* key) {
    typeKeys(child.master, key->bytes, key->length);
    char chunk[65536];
    for (;;) {
        struct pollfd p = {child.master, POLLIN, 0};
        int ready = poll(&p, 1, 20);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || read(child.master, chunk, sizeof chunk) <= 0) return;
    }
}

static int untimed(const struct ScriptKey* key) { return key->name[0] == '~'; }

// What an untimed key leaves the floor, which draws nothing for it: the 20 ms of quiet that end
// typeUntimed.
static void idleAsUntimed(void) {
    struct timespec left = {0, 20000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

static void endChild(struct Child child) {
    kill(child.pid, SIGTERM);
    struct Output rest = {0};
    drain(child.master, &rest, NULL, 0);
    free(rest.bytes);
    finish(child);
    close(child.master);
}

enum { mostKeys = 64 };

static int timeKeys(int argc, char** argv) {
    if (argc < 11) usage();
    int rounds = atoi(argv[2]), warmup = atoi(argv[3]);
    const char* folder = argv[4];
    if (sscanf(argv[5], "%dx%d", &terminalColumns, &terminalRows) != 2 || terminalColumns < 1 ||
        terminalRows < 1)
        usage();
    struct Cooling cooling = {0};
    cooling.evicts = strcmp(argv[6], "evict") == 0 || strcmp(argv[6], "both") == 0;
    cooling.sleeps = strcmp(argv[6], "sleep") == 0 || strcmp(argv[6], "both") == 0;
    if (!cooling.evicts && !cooling.sleeps) usage();
    static struct ScriptKey place[mostKeys], keys[mostKeys];
    int placeCount = strcmp(argv[7], "-") == 0 ? 0 : readScript(argv[7], place, mostKeys);
    int keyCount = readScript(argv[8], keys, mostKeys);
    char** command;
    if (keyCount == 0 || rounds < 1 || warmup < 1 || splitCommands(argc, argv, 9, &command, 1) != 1)
        usage();
    char self[4096];
    ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0) fail("/proc/self/exe");
    self[selfLength] = 0;
    enterFolder(folder, &command, 1);

    struct Output out = {0};
    struct Child program = spawn(command, NULL);
    if (!readFrame(program.master, &out, 0)) {
        fprintf(stderr, "pty_timer: no first frame from %s\n", command[0]);
        return 1;
    }
    for (int k = 0; k < placeCount; ++k)
        typeUntimed(program, &place[k]);
    // The warm-up rounds; the frames of the last are the floor's, and every later round's.
    static struct Output frames[mostKeys];
    for (int round = 0; round < warmup; ++round)
        for (int k = 0; k < keyCount; ++k)
            if (untimed(&keys[k])) typeUntimed(program, &keys[k]);
            else timeKey(program, &keys[k], &frames[k], &cooling);
    char framesPath[] = "/tmp/pty-timer-frames-XXXXXX";
    int fd = mkstemp(framesPath);
    if (fd < 0) fail("mkstemp");
    FILE* f = fdopen(fd, "wb");
    for (int k = 0; k < keyCount; ++k) {
        if (untimed(&keys[k])) continue;
        fprintf(f, "%zu\n", frames[k].length);
        fwrite(frames[k].bytes, 1, frames[k].length, f);
    }
    if (fclose(f) != 0) fail(framesPath);
    char* floorCommand[] = {self, "floor", framesPath, NULL};
    struct Child floor = spawn(floorCommand, NULL);

    double* times = calloc((size_t)rounds * (size_t)keyCount * 2, sizeof *times);
    if (!times) fail("calloc");
    for (int round = 0; round < rounds; ++round) {
        // Each round the two take turns, the one that went first going second the next time.
        for (int turn = 0; turn < 2; ++turn) {
            const int isFloor = (round + turn) % 2;
            for (int k = 0; k < keyCount; ++k) {
                if (untimed(&keys[k])) {
                    // The floor idles as long as the command's quiet after the key, so that
                    // both meet the next key after as long a sleep.
                    if (!isFloor) typeUntimed(program, &keys[k]);
                    else idleAsUntimed();
                    continue;
                }
                double t = timeKey(isFloor ? floor : program, &keys[k], &out, &cooling);
                if (out.length != frames[k].length ||
                    memcmp(out.bytes, frames[k].bytes, out.length) != 0) {
                    fprintf(stderr,
                            "pty_timer: %s's frame of %s differs from the warm-up's: the script "
                            "does not bring it back where it started\n",
                            isFloor ? "the floor" : command[0], keys[k].name);
                    unlink(framesPath);
                    return 1;
                }
                times[((size_t)round * (size_t)keyCount + (size_t)k) * 2 + (size_t)isFloor] = t;
            }
        }
    }
    unlink(framesPath);
    endChild(floor);
    endChild(program);
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < keyCount; ++k) {
            if (untimed(&keys[k])) continue;
            const double* t = &times[((size_t)round * (size_t)keyCount + (size_t)k) * 2];
            printf("%s %zu %.9f %.9f\n", keys[k].name, frames[k].length, t[0], t[1]);
        }
    free(times);
    free(out.bytes);
    for (int k = 0; k < keyCount; ++k)
        free(frames[k].bytes);
    return 0;
}

// The floor: one read, one write of the next frame, as little as a program can do for a key.
static int answerKeys(int argc, char** argv) {
    if (argc != 3) usage();
    FILE* f = fopen(argv[2], "rb");
    if (!f) fail(argv[2]);
    static struct Output frames[mostKeys];
    int count = 0;
    size_t length;
    while (count < mostKeys && fscanf(f, "%zu", &length) == 1 && fgetc(f) == '\n') {
        frames[count].bytes = malloc(length ? length : 1);
        if (!frames[count].bytes || fread(frames[count].bytes, 1, length, f) != length)
            fail(argv[2]);
        frames[count++].length = length;
    }
    fclose(f);
    if (count == 0) return 1;
    char typed[256];
    for (int next = 0;; next = (next + 1) % count) {
        ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        const char* p = frames[next].bytes;
        size_t left = frames[next].length;
        while (left > 0) {
            ssize_t w = write(STDOUT_FILENO, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 1;
            p += w, left -= (size_t)w;
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 2) usage();
    if (strcmp(argv[1], "time") == 0) return timeCommands(argc, argv);
    if (strcmp(argv[1], "record") == 0) return record(argc, argv);
    if (strcmp(argv[1], "keys") == 0) return timeKeys(argc, argv);
    if (strcmp(argv[1], "floor") == 0) return answerKeys(argc, argv);
    usage();
    return 2;
}
