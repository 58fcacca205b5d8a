// Times frames in the terminal emulator it runs in: for each frame, from its write until the
// emulator answers a cursor position report sent right after it (the answer comes only once
// every byte before it has been parsed and applied), and the CPU time that the emulator and
// the X server spent from that write until a pause after the answer (drawing that an emulator
// leaves for later falls in the pause).
//
//   frame_timer STREAMS RESULTS ROUNDS WARMUP PAUSE_US X_SERVER_PID
//
// STREAMS, written by bench/emulators.py, holds groups of frames, one group a case of the
// register in several encodings that leave the same screens:
//
//   group NAME                      a case
//   setup HEX                       bytes that bring the terminal to the start of its frames
//   encoding NAME                   an encoding of the group's frames
//   enter HEX                       bytes that give the terminal the colors that encoding expects
//   frame KEY TIMED COLUMN ROW HEX  a frame and where it leaves the cursor
//
// A group's encodings take turns round by round, in an order that rotates; each plays all its
// frames. RESULTS gets a line per frame played after the warm-up rounds:
//
//   GROUP ENCODING ROUND FRAME LATENCY_NS EMULATOR_CPU_NS X_CPU_NS CURSOR_OK
//
// after a first line "emulator PID NAME COLUMNS ROWS TERM COLORTERM" ("-" for an unset one). The
// emulator is the parent process.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

struct Bytes {
    char* data;
    size_t length;
};

struct Frame {
    char key[64];
    int timed, column, row;
    struct Bytes bytes;
};

struct Encoding {
    char name[64];
    struct Bytes enter;
    struct Frame* frames;
    int frameCount;
};

struct Group {
    char name[96];
    struct Bytes setup;
    struct Encoding* encodings;
    int encodingCount;
};

static struct Group* groups;
static int groupCount;
static struct termios saved;

static void fail(const char* what) {
    tcsetattr(0, TCSANOW, &saved);
    fprintf(stderr, "frame_timer: %s\n", what);
    exit(1);
}

static void* grow(void* array, int count, size_t size) {
    void* p = realloc(array, (size_t)(count + 1) * size);
    if (!p) fail("out of memory");
    memset((char*)p + (size_t)count * size, 0, size);
    return p;
}

static struct Bytes fromHex(const char* hex) {
    struct Bytes b = {NULL, 0};
    size_t n = strcspn(hex, " \n");
    if (n == 1 && hex[0] == '-') return b;
    b.data = malloc(n / 2 + 1);
    if (!b.data) fail("out of memory");
    for (size_t i = 0; i + 1 < n; i += 2) {
        char digits[3] = {hex[i], hex[i + 1], 0};
        b.data[b.length++] = (char)strtol(digits, NULL, 16);
    }
    return b;
}

static void readStreams(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) fail("cannot open the streams");
    char* line = NULL;
    size_t capacity = 0;
    while (getline(&line, &capacity, f) > 0) {
        struct Group* g = groupCount ? &groups[groupCount - 1] : NULL;
        struct Encoding* e = g && g->encodingCount ? &g->encodings[g->encodingCount - 1] : NULL;
        if (strncmp(line, "group ", 6) == 0) {
            groups = grow(groups, groupCount, sizeof *groups);
            sscanf(line + 6, "%95s", groups[groupCount++].name);
        } else if (g && strncmp(line, "setup ", 6) == 0) {
            g->setup = fromHex(line + 6);
        } else if (g && strncmp(line, "encoding ", 9) == 0) {
            g->encodings = grow(g->encodings, g->encodingCount, sizeof *g->encodings);
            sscanf(line + 9, "%63s", g->encodings[g->encodingCount++].name);
        } else if (e && strncmp(line, "enter ", 6) == 0) {
            e->enter = fromHex(line + 6);
        } else if (e && strncmp(line, "frame ", 6) == 0) {
            e->frames = grow(e->frames, e->frameCount, sizeof *e->frames);
            struct Frame* fr = &e->frames[e->frameCount++];
            int used = 0;
            if (sscanf(line + 6, "%63s %d %d %d %n", fr->key, &fr->timed, &fr->column, &fr->row,
                       &used) < 4)
                fail("a frame line cut short");
            fr->bytes = fromHex(line + 6 + used);
        } else if (line[0] != '\n') {
            fail("a line of the streams out of place");
        }
    }
    free(line);
    fclose(f);
}

static void writeAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(1, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write");
        data += n, length -= (size_t)n;
    }
}

// Waits for the answer to a cursor position report (CSI row ; column R); returns 0 when it does
// not come within 10 s.
static int readReport(int* row, int* column) {
    char buffer[64];
    size_t length = 0;
    for (;;) {
        struct pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return 0;
        ssize_t n = read(0, buffer + length, sizeof buffer - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        length += (size_t)n;
        buffer[length] = 0;
        char* start = strstr(buffer, "\x1b[");
        if (start && strchr(start, 'R')) return sscanf(start, "\x1b[%d;%dR", row, column) == 2;
        if (length == sizeof buffer - 1) length = 0; // something else: drop it
    }
}

static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The CPU time of every thread of a process, in nanoseconds.
static long long cpuOf(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* d = opendir(path);
    if (!d) return 0;
    long long total = 0;
    struct dirent* entry;
    while ((entry = readdir(d)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        char file[sizeof path + sizeof entry->d_name + 16];
        snprintf(file, sizeof file, "%s/%s/schedstat", path, entry->d_name);
        FILE* f = fopen(file, "r");
        if (!f) continue;
        long long t = 0;
        if (fscanf(f, "%lld", &t) == 1) total += t;
        fclose(f);
    }
    closedir(d);
    return total;
}

static void sleepFor(long microseconds) {
    struct timespec t = {microseconds / 1000000, microseconds % 1000000 * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

static const char report[] = "\x1b[6n";

// Writes bytes and the report request, and waits for the answer (untimed).
static void sendUntimed(const struct Bytes* b) {
    int row, column;
    if (b->length) writeAll(b->data, b->length);
    writeAll(report, sizeof report - 1);
    if (!readReport(&row, &column)) fail("no cursor report");
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fputs("usage: frame_timer STREAMS RESULTS ROUNDS WARMUP PAUSE_US X_SERVER_PID\n", stderr);
        return 2;
    }
    const int rounds = atoi(argv[3]), warmup = atoi(argv[4]);
    const long pauseMicroseconds = atol(argv[5]);
    const int server = atoi(argv[6]), emulator = (int)getppid();
    readStreams(argv[1]);
    FILE* out = fopen(argv[2], "w");
    if (!out) fail("cannot write the results");

    if (tcgetattr(0, &saved) != 0) fail("not a terminal");
    struct termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    struct winsize size = {0, 0, 0, 0};
    ioctl(0, TIOCGWINSZ, &size);
    char name[64] = "?";
    char commPath[64];
    snprintf(commPath, sizeof commPath, "/proc/%d/comm", emulator);
    FILE* comm = fopen(commPath, "r");
    if (comm) {
        if (fscanf(comm, "%63s", name) != 1) strcpy(name, "?");
        fclose(comm);
    }
    const char* term = getenv("TERM");
    const char* colorterm = getenv("COLORTERM");
    fprintf(out, "emulator %d %s %d %d %s %s\n", emulator, name, size.ws_col, size.ws_row,
            term && *term ? term : "-", colorterm && *colorterm ? colorterm : "-");

    char* frameBytes = NULL;
    size_t frameCapacity = 0;
    for (int gi = 0; gi < groupCount; ++gi) {
        const struct Group* g = &groups[gi];
        sendUntimed(&g->setup);
        for (int round = 0; round < warmup + rounds; ++round) {
            for (int k = 0; k < g->encodingCount; ++k) {
                const struct Encoding* e = &g->encodings[(k + round) % g->encodingCount];
                sendUntimed(&e->enter);
                sleepFor(pauseMicroseconds);
                for (int fi = 0; fi < e->frameCount; ++fi) {
                    const struct Frame* f = &e->frames[fi];
                    // The frame and the request in one write, as the register writes a frame.
                    if (f->bytes.length + sizeof report > frameCapacity) {
                        frameCapacity = f->bytes.length + sizeof report;
                        frameBytes = realloc(frameBytes, frameCapacity);
                        if (!frameBytes) fail("out of memory");
                    }
                    if (f->bytes.length) memcpy(frameBytes, f->bytes.data, f->bytes.length);
                    memcpy(frameBytes + f->bytes.length, report, sizeof report - 1);
                    const long long cpu0 = cpuOf(emulator), x0 = cpuOf(server);
                    const long long t0 = now();
                    writeAll(frameBytes, f->bytes.length + sizeof report - 1);
                    int row = 0, column = 0;
                    if (!readReport(&row, &column)) fail("no cursor report after a frame");
                    const long long t1 = now();
                    sleepFor(pauseMicroseconds);
                    const long long cpu1 = cpuOf(emulator), x1 = cpuOf(server);
                    if (round >= warmup)
                        fprintf(out, "%s %s %d %d %lld %lld %lld %d\n", g->name, e->name,
                                round - warmup, fi, t1 - t0, cpu1 - cpu0, x1 - x0,
                                row == f->row && column == f->column);
                }
            }
        }
    }
    tcsetattr(0, TCSANOW, &saved);
    return fclose(out) == 0 ? 0 : 1;
}
