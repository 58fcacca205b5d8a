// The real terminal: raw mode and keyboard modes on the way in, all of it undone on every way
// out; signals turned into flags and a byte on a self-pipe; keys read with poll and decoded,
// the print job in the background advanced by the same poll; the video memory shown by the
// presenter each time the register waits for a key.
#include "platform/terminal.h"

#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/presenter.h"
#include "platform/printer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---- Terminal state -----------------------------------------------------------------------------

namespace {

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;
constexpr int escapeTimeoutMilliseconds = 40;
// A paste or a terminal string whose end never comes stops swallowing keys once the input has
// been quiet this long.
constexpr int endMarkerTimeoutMilliseconds = 500;

// After a refused key, what is evidently not typing is dropped: what came in the same read, a
// paste under way, and reads that follow in a burst. Measured here, tmux delivers a 50 kB paste
// that it does not mark in reads of 4,095 bytes at most 0.1 ms apart; the fastest typist's next
// key comes tens of milliseconds later (30 ms is a fast roll of two fingers). A read within
// burstGapMilliseconds of the one before, or longer than any one key's sequence and within
// keyRepeatMilliseconds of it, is part of a burst; the first read after that is typing, and is
// kept.
constexpr long long burstGapMilliseconds = 10;
constexpr std::size_t keystrokeBytes = 16;
// A held key repeats 5 to 50 times a second: copies of the refused key within this of each
// other are its repeats, refused again if they were read (a refusal changes nothing), dropped.
constexpr long long keyRepeatMilliseconds = 200;

// Set-up and teardown as one matching pair: teardown undoes set-up in reverse order, and
// also ends a frame or a scroll region that a signal may have cut short.
// clang-format off
constexpr char setUpSequence[] =
    "\x1b[?1049h"  // alternate screen
    "\x1b[>1u"     // kitty keyboard: disambiguate (pushed on the alternate screen's stack)
    "\x1b[?1036s"  // remember how Alt is sent...
    "\x1b[?1036h"  // ...and send it as an ESC prefix
    "\x1b="        // application keypad
    "\x1b[>4;1m"   // modifyOtherKeys level 1: Ctrl+Enter told from Enter
    "\x1b[?2004h"; // bracketed paste
constexpr char tearDownSequence[] =
    "\x1b[?2026l"  // end a frame cut short
    "\x1b[r"       // whole screen as scroll region
    "\x1b[0m"      // plain attributes
    "\x1b[?25h"    // cursor visible
    "\x1b[?2004l"  // no bracketed paste
    "\x1b[>4m"     // modifyOtherKeys as configured
    "\x1b>"        // normal keypad
    "\x1b[?1036r"  // Alt as it was
    "\x1b[<u"      // kitty keyboard flags popped
    "\x1b[?1049l"; // main screen
// clang-format on

// Every signal whose default ends the process without a core dump (and SIGXCPU, a limit that
// deserves the same care) is a request to stop: the unsaved changes are kept first. The
// real-time signals are added to these at start.
constexpr int hangUpSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGUSR1, SIGUSR2,   SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGPOLL};
constexpr int fatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int hangUpSignalCount = sizeof hangUpSignals / sizeof hangUpSignals[0];
constexpr int fatalSignalCount = sizeof fatalSignals / sizeof fatalSignals[0];
// Those two lists, the real-time signals, then SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ.
constexpr int handledSignalCapacity = hangUpSignalCount + fatalSignalCount + 64 + 5;

// The bytes on their way to the terminal (standard output, or standard error for a message
// there): written out whenever the room fills, the rest when the frame is done, so that a frame
// of any size goes out whole. The room holds a whole repaint up to 120 rows or so (3.7 KB at
// 25 rows, 26 KB at 200), in one write.
class TerminalOutput final : public FrameOutput {
  public:
    TerminalOutput() : FrameOutput(room_, sizeof room_) {}
    int to = outputFd;
    // Writes out what the room holds, and empties it.
    void flush();

  protected:
    bool spill() override {
        flush();
        return true;
    }

  private:
    char room_[16 * 1024];
};

struct TerminalState {
    termios saved;                      // the modes the terminal had before start
    volatile sig_atomic_t taken;        // raw mode and set-up sequence in force
    int wakePipe[2] = {-1, -1};         // signal handlers write a byte here to end a poll
    bool handlersInstalled;             // our signal handlers are in place
    int handledCount;                   // the signals we handle...
    int handled[handledSignalCapacity]; // ...
    struct sigaction previous[handledSignalCapacity]; // ...and what they did before
    volatile sig_atomic_t hangUpSignal;     // SIGTERM, SIGHUP or SIGINT received (its number)
    volatile sig_atomic_t hangUpSignals;    // how many were received
    bool leaving;                           // hangUp has begun...
    int signalsAtLeaving;                   // ...when that many signals had come
    volatile sig_atomic_t repaintRequested; // SIGWINCH or SIGCONT: size again, repaint all
    volatile sig_atomic_t suspendRequested; // SIGTSTP: give the terminal back and stop
    bool inputEnded;                        // end of input or a read or write error
    bool quitFromNotice;       // Alt+X under the too-small notice: end, keeping the changes
    int columns, rows;         // the terminal's size
    bool noticeShown;          // the too-small notice is on the screen
    bool reportResizes;        // readKeyByte tells a change of the rows
    bool reportPrinting;       // readKeyByte tells that a print job's outcome came
    bool accentFolding;        // -e: what the terminal writes of its own is folded
    Charset charset;           // the terminal's character set
    Presenter presenter;       // what the terminal shows, and the diff
    TerminalOutput frame;      // the bytes of one frame
    KeyDecoder decoder;        // paste state of the key decoder
    unsigned char input[4096]; // terminal bytes read and not yet decoded
    std::size_t inputLength;
    int keys[2]; // DOS bytes of the last key (or refusedByte), not yet returned
    int keyCount, keyNext;
    long long lastReadAt;         // when the last read took bytes (monotonic, ms)
    unsigned char lastKey[16];    // the terminal bytes of the last key decoded...
    std::size_t lastKeyLength;    // ...0 when longer
    bool afterRefusal;            // reads in a burst after a refused key are dropped
    unsigned char refusedKey[16]; // the terminal bytes of that key
    std::size_t refusedKeyLength;
};

TerminalState term;

// Writes all of it, resuming after interruptions. Only write(): safe in a signal handler.
bool writeAll(const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(outputFd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) { // a non-blocking terminal that is full: wait a little
            pollfd out = {outputFd, POLLOUT, 0};
            if (poll(&out, 1, 1000) > 0) continue;
            return false;
        }
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the terminal back as it was. Safe to call twice and from a signal handler: only
// write() and tcsetattr().
void restore() {
    if (!term.taken) return;
    term.taken = 0;
    int savedErrno = errno;
    writeAll(tearDownSequence, sizeof tearDownSequence - 1);
    tcsetattr(inputFd, TCSADRAIN, &term.saved);
    errno = savedErrno;
}

void restoreAtExit() { restore(); }

// Raw mode and the set-up sequence, all or nothing.
bool takeTerminal() {
    if (tcgetattr(inputFd, &term.saved) != 0) return false;
    termios raw = term.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inputFd, TCSADRAIN, &raw) != 0) return false;
    if (!writeAll(setUpSequence, sizeof setUpSequence - 1)) {
        tcsetattr(inputFd, TCSADRAIN, &term.saved);
        return false;
    }
    term.taken = 1;
    return true;
}

// ---- Signals ------------------------------------------------------------------------------------

void wake() {
    int savedErrno = errno;
    char b = 0;
    if (write(term.wakePipe[1], &b, 1) < 0) {} // a full pipe is awake enough
    errno = savedErrno;
}

void onHangUpSignal(int sig) {
    term.hangUpSignal = sig;
    term.hangUpSignals = term.hangUpSignals + 1;
    wake();
}
void onRepaintSignal(int) { term.repaintRequested = 1, wake(); }
void onSuspendSignal(int) { term.suspendRequested = 1, wake(); }

// A fatal signal: give the terminal back, then die of it as if it had not been caught (the
// handler was installed with SA_RESETHAND, so the disposition is the default again).
void onFatalSignal(int sig) {
    restore();
    raise(sig);
}

void restoreSignalHandlers() {
    if (!term.handlersInstalled) return;
    for (int i = 0; i < term.handledCount; ++i)
        sigaction(term.handled[i], &term.previous[i], nullptr);
    term.handlersInstalled = false;
}

bool installSignalHandlers() {
    int n = 0;
    auto install = [&n](int sig, void (*handler)(int), int flags) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        term.handled[n] = sig;
        if (sigaction(sig, &action, &term.previous[n]) != 0) return false;
        ++n;
        return true;
    };
    bool ok = true;
    for (int sig : hangUpSignals)
        ok = ok && install(sig, onHangUpSignal, SA_RESTART);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < handledSignalCapacity - fatalSignalCount - 5;
         ++sig)
        ok = ok && install(sig, onHangUpSignal, SA_RESTART);
    for (int sig : fatalSignals)
        ok = ok && install(sig, onFatalSignal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
    ok = ok && install(SIGWINCH, onRepaintSignal, SA_RESTART);
    ok = ok && install(SIGCONT, onRepaintSignal, SA_RESTART);
    ok = ok && install(SIGTSTP, onSuspendSignal, SA_RESTART);
    ok = ok && install(SIGPIPE, SIG_IGN, 0); // a write error is a hang-up, not a death
    ok = ok && install(SIGXFSZ, SIG_IGN, 0); // a save over the file-size limit fails, no more
    if (!ok) {
        for (int i = n - 1; i >= 0; --i)
            sigaction(term.handled[i], &term.previous[i], nullptr);
        return false;
    }
    term.handledCount = n;
    term.handlersInstalled = true;
    return true;
}

bool openWakePipe() {
    if (term.wakePipe[0] >= 0) return true;
    if (pipe(term.wakePipe) != 0) return false;
    for (int fd : term.wakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void closeWakePipe() {
    for (int& fd : term.wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void drainWakePipe() {
    char bytes[64];
    while (read(term.wakePipe[0], bytes, sizeof bytes) > 0) {}
}

// CP437 text in the terminal's character set (folded with -e), as the screen shows it: ASCII
// (line breaks included) as itself, every other byte as its glyph.
void appendCp437(FrameOutput& out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (term.accentFolding) b = cp437::foldAccent(b);
        char glyph[4];
        if (b < 0x80) out.append(static_cast<char>(b));
        else out.append(glyph, static_cast<std::size_t>(term.presenter.glyphBytes(b, glyph)));
    }
}

void TerminalOutput::flush() {
    if (to == outputFd) {
        if (!writeAll(data(), size())) term.inputEnded = true;
    } else {
        const std::size_t written = std::fwrite(data(), 1, size(), stderr);
        (void)written; // a standard error that fails: nothing more to do
    }
    clear();
}

// Writes CP437 text to fd (standard output or standard error) in the terminal's character set.
void writeInCharset(int fd, const char* text, std::size_t length) {
    TerminalOutput& out = term.frame;
    out.clear();
    out.to = fd;
    appendCp437(out, text, length);
    out.flush();
    out.to = outputFd;
}

// A UTF-8 line from a child in CP437 (what CP437 lacks as "?"), its tabs (the marks around a
// path) left out.
void cp437FromUtf8(const char* utf8, char* out, std::size_t size) {
    const std::size_t n = std::strlen(utf8);
    std::size_t i = 0, k = 0;
    while (i < n && k + 1 < size) {
        const char32_t c = cp437::decodeUtf8(utf8, n, i);
        const int b = c == U'\t' ? 0 : cp437::fromUnicode(c);
        if (b != 0) out[k++] = static_cast<char>(b > 0 ? b : '?');
    }
    out[k] = '\0';
}

// A CP437 line on the terminal given back.
void writeFarewell(const char* line) {
    writeInCharset(outputFd, line, std::strlen(line));
    writeAll("\r\n", 2);
}

// The terminal went away or the program was told to stop: keep unsaved changes, give the
// terminal back, say where the changes went, let a print job under way end (within its
// deadline) and say how, and end of the signal that asked for it, or with status 1 (0 for
// Alt+X under the too-small notice, which the user chose).
[[noreturn]] void hangUp() {
    term.leaving = true;
    term.signalsAtLeaving = term.hangUpSignals;
    int sig = term.hangUpSignal;
    endWaitedChild(); // a review's answer is no longer wanted
    const char* farewell = hangUpHandler ? hangUpHandler() : nullptr;
    restore();
    if (farewell != nullptr) writeFarewell(farewell);
    if (printJobUnderWay()) {
        writeFarewell("talvor : impression en cours, attente de sa fin (10 secondes au plus)");
        runPrintJobToEnd(); // another signal meanwhile gives it up
    }
    char printed[1024];
    if (takePrintOutcome(printed, sizeof printed)) {
        char line[sizeof printed + 16];
        const int n = std::snprintf(line, sizeof line, "talvor : ");
        cp437FromUtf8(printed, line + n, sizeof line - static_cast<std::size_t>(n));
        writeFarewell(line);
    }
    if (sig != 0) {
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
    _exit(term.quitFromNotice ? 0 : 1);
}

// ---- Frames -------------------------------------------------------------------------------------

void readSize() {
    winsize ws{};
    if (ioctl(outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        term.columns = ws.ws_col;
        term.rows = ws.ws_row;
    } else {
        term.columns = screenColumns; // unknown: assume the PC's screen
        term.rows = pcScreenRows;
    }
}

bool tooSmall() { return term.columns < screenColumns || term.rows < minScreenRows; }

void send(const char* data, std::size_t length) {
    if (!writeAll(data, length)) term.inputEnded = true;
}

// The terminal is too small for the register: say so, and how to quit, in lines that fit its
// width (broken between words, a word longer than a line cut), centred, from its top row
// when they do not all fit.
void showSizeNotice() {
    // The sizes are kept whole on a line: no-break spaces (0xFF) inside them.
    char text[320];
    int length = std::snprintf(text, sizeof text, "%s",
                               "Terminal trop petit : le registre a besoin de 80 x 23 au "
                               "moins (ici "_cp);
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            "%d\xFFx\xFF%d). ", term.columns, term.rows);
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%s",
                            "Agrandissez-le, ou quittez avec Alt+X : les modifications non "
                            "enregistrées sont gardées dans une copie de secours."_cp);
    if (length > static_cast<int>(sizeof text) - 1) length = static_cast<int>(sizeof text) - 1;
    const int width = term.columns;
    // The lines: where each starts and how long it is.
    int starts[sizeof text], lengths[sizeof text], lines = 0;
    int i = 0;
    while (i < length) {
        while (i < length && text[i] == ' ')
            ++i;
        if (i >= length) break;
        int end = i, lastBreak = -1;
        while (end < length && end - i < width) {
            if (text[end] == ' ') lastBreak = end;
            ++end;
        }
        if (end < length && text[end] != ' ' && lastBreak > i) end = lastBreak;
        int n = end - i;
        while (n > 0 && text[i + n - 1] == ' ')
            --n;
        starts[lines] = i, lengths[lines] = n, ++lines;
        i = end;
    }
    const int firstRow = lines < term.rows ? (term.rows - lines) / 2 + 1 : 1;
    TerminalOutput& out = term.frame;
    out.clear();
    out.append("\x1b[0m\x1b[H\x1b[2J");
    for (int k = 0; k < lines && firstRow + k <= term.rows; ++k) {
        out.append("\x1b["), out.appendNumber(firstRow + k), out.append(';');
        out.appendNumber((width - lengths[k]) / 2 + 1), out.append('H');
        appendCp437(out, text + starts[k], static_cast<std::size_t>(lengths[k]));
    }
    out.flush();
}

// Shows the video memory, or the notice while the terminal is too small.
void presentFrame() {
    if (!term.taken) return;
    if (term.repaintRequested) {
        term.repaintRequested = 0;
        readSize();
        term.noticeShown = false;
        term.presenter.invalidate();
    }
    if (tooSmall()) {
        if (!term.noticeShown) showSizeNotice();
        term.noticeShown = true;
        return;
    }
    if (term.noticeShown) {
        term.noticeShown = false;
        term.presenter.invalidate();
    }
    // The register's rows, or fewer while a box it keeps open was laid out for a taller one.
    term.presenter.setRows(screenRows < term.rows ? screenRows : term.rows);
    term.presenter.setTerminalSize(term.columns, term.rows);
    term.presenter.present(videoMemory, hardwareCursorColumn, hardwareCursorRow, term.frame);
    if (!term.frame.empty()) term.frame.flush();
}

// SIGTSTP or Ctrl+Z: give the terminal back and stop as the shell expects (the key stops the
// whole process group, as the terminal would); once continued, take it again and repaint.
void suspend(bool wholeGroup) {
    term.suspendRequested = 0;
    restore();
    struct sigaction ours {
    }, byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    if (wholeGroup) kill(0, SIGTSTP);
    else raise(SIGTSTP);
    // Here once continued (or at once, where no shell waits to continue an orphaned group).
    sigaction(SIGTSTP, &ours, nullptr);
    if (!takeTerminal()) term.inputEnded = true;
    term.repaintRequested = 1;
    term.presenter.invalidate();
}

void handleSignalFlags() {
    if (term.suspendRequested && !term.hangUpSignal) suspend(false);
    if (term.hangUpSignal || term.inputEnded) hangUp();
}

// A signal while the register waits for a child: acted on as in the key wait (a hang-up keeps
// the changes and ends); on the way out, another request to stop gives the child up.
bool onWakeWhileWaitingForChild() {
    drainWakePipe();
    if (term.leaving) return term.hangUpSignals != term.signalsAtLeaving;
    handleSignalFlags();
    return false;
}

// ---- Keys ---------------------------------------------------------------------------------------

long long monotonicMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void consumeInput(std::size_t used) {
    if (used > term.inputLength) used = term.inputLength;
    std::memmove(term.input, term.input + used, term.inputLength - used);
    term.inputLength -= used;
}

// Decodes the first key of the input buffer into term.keys. False when the buffer is empty
// or holds only the start of a sequence (and inputEnded is false).
bool decodeBufferedKey(bool inputEnded) {
    while (term.inputLength > 0) {
        DecodedKey key = decodeKey(term.decoder, term.input, term.inputLength, inputEnded);
        if (key.status == DecodeStatus::needMore) {
            if (!inputEnded && term.inputLength < sizeof term.input) return false;
            key.length = 1, key.outputLength = 0; // cannot finish: drop a byte and go on
        }
        std::size_t used = key.length == 0 ? 1 : key.length;
        if (used > term.inputLength) used = term.inputLength;
        const bool refused = key.status == DecodeStatus::refused;
        if (key.outputLength > 0 || refused) {
            term.lastKeyLength = used <= sizeof term.lastKey ? used : 0;
            std::memcpy(term.lastKey, term.input, term.lastKeyLength);
        }
        consumeInput(used);
        if (refused) { // a character the editor's field cannot hold: the editor beeps
            term.keys[0] = refusedByte;
            term.keyCount = 1, term.keyNext = 0;
            return true;
        }
        if (key.outputLength > 0) {
            term.keyCount = key.outputLength > 2 ? 2 : key.outputLength;
            term.keyNext = 0;
            for (int k = 0; k < term.keyCount; ++k)
                term.keys[k] = key.output[k];
            return true;
        }
    }
    return false;
}

bool lastKeyIs(std::initializer_list<int> bytes) {
    if (term.keyCount != static_cast<int>(bytes.size())) return false;
    int k = 0;
    for (int b : bytes)
        if (term.keys[k++] != b) return false;
    return true;
}

// The keys the terminal itself acts on, never passed on: Ctrl+Z suspends; while the terminal is
// too small, only its notice is shown, Alt+X (or Ctrl+C) ends the program keeping the unsaved
// changes, and any other key is dropped, not carried out on a register the user cannot see.
void actOnTerminalKeys() {
    if (lastKeyIs({0x1A})) {
        term.keyCount = term.keyNext = 0;
        suspend(true);
        return;
    }
    if (term.repaintRequested) presentFrame(); // the size may have changed meanwhile
    if (!term.noticeShown) return;
    if (lastKeyIs({0, 45}) || lastKeyIs({3})) {
        term.quitFromNotice = true;
        hangUp();
    }
    term.keyCount = term.keyNext = 0;
}

// While resizes are reported: the rows the screen should have differ from the register's.
bool resizeToReport() {
    if (!term.reportResizes) return false;
    if (term.repaintRequested) readSize();
    return screenRowsFor(term.rows) != screenRows;
}

// Whether the bytes are copies of the refused key, one or more: a held key's repeats.
bool repeatsRefusedKey(const unsigned char* bytes, std::size_t n) {
    const std::size_t k = term.refusedKeyLength;
    if (k == 0 || n % k != 0) return false;
    for (std::size_t i = 0; i < n; i += k)
        if (std::memcmp(bytes + i, term.refusedKey, k) != 0) return false;
    return true;
}

// A read after a refused key, of the bytes from term.input[from]: dropped while they come in a
// burst or as the refused key's repeats. A paste under way is left to the decoder, which drops
// it up to its end marker.
void judgeReadAfterRefusal(std::size_t from, long long gap) {
    if (!term.afterRefusal || awaitingEndMarker(term.decoder)) return;
    const std::size_t n = term.inputLength - from;
    // A read longer than a key is the refused paste going on only while it follows closely;
    // later it is the user's next action (a paste of their own), kept.
    const bool burst =
        gap < burstGapMilliseconds || (n > keystrokeBytes && gap < keyRepeatMilliseconds);
    if (burst || (gap < keyRepeatMilliseconds && repeatsRefusedKey(term.input + from, n))) {
        term.inputLength = from;
        return;
    }
    term.afterRefusal = false;
}

// Waits for terminal bytes, a signal or the print job, at most timeout milliseconds (-1: no
// limit), and reads what came; the print job is advanced. False on timeout.
bool waitForInput(int timeout) {
    pollfd fds[2 + printPollSlots] = {{inputFd, POLLIN, 0}, {term.wakePipe[0], POLLIN, 0}};
    const int watched = 2 + printJobPollSet(fds + 2);
    int ready = poll(fds, static_cast<nfds_t>(watched), timeout);
    // Whether or not it had a descriptor to watch: a child that closed its output but is not
    // reaped yet, without a pidfd, has none, and is reaped on the wait's timeouts.
    advancePrintJob();
    if (ready == 0) return false;
    if (ready < 0) {
        if (errno != EINTR) term.inputEnded = true;
        return true; // the caller looks at the flags
    }
    if (fds[1].revents) drainWakePipe();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        const std::size_t from = term.inputLength;
        ssize_t n = read(inputFd, term.input + from, sizeof term.input - from);
        if (n > 0) {
            term.inputLength += static_cast<std::size_t>(n);
            const long long now = monotonicMilliseconds();
            judgeReadAfterRefusal(from, now - term.lastReadAt);
            term.lastReadAt = now;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            term.inputEnded = true;
        }
    }
    return true;
}

} // namespace

// ---- Console ------------------------------------------------------------------------------------

void TerminalConsole::setCharset(Charset charset) {
    term.charset = charset;
    term.presenter.setCharset(charset);
    // What an eight-bit terminal's keyboard sends is read in its own set.
    static char32_t eightBit[128];
    for (int b = 0; b < 128; ++b)
        eightBit[b] = eightBitCharacter(charset, static_cast<unsigned char>(0x80 + b));
    term.decoder.eightBitCharacters = charset == Charset::utf8 ? nullptr : eightBit;
}

void TerminalConsole::pasteTypesText(bool on) { term.decoder.pasteAsText = on; }

int TerminalConsole::terminalRows() {
    if (term.repaintRequested) readSize();
    return term.rows;
}

void TerminalConsole::reportResizes(bool on) { term.reportResizes = on; }

void TerminalConsole::setAccentFolding(bool on) { term.accentFolding = on; }

void TerminalConsole::discardTypeahead() {
    term.keyCount = term.keyNext = 0;
    // A paste under way goes up to its end marker, which the decoder must see: what is held of
    // it goes through the decoder, which drops it.
    dropRestOfPaste(term.decoder);
    // What came with the refused key, and what has come since: the register was busy with the
    // key, there is no telling when it came.
    for (int reads = 0;; ++reads) {
        while (term.inputLength > 0 && awaitingEndMarker(term.decoder)) {
            DecodedKey k = decodeKey(term.decoder, term.input, term.inputLength, false);
            if (k.status == DecodeStatus::needMore) break;
            consumeInput(k.length == 0 ? 1 : k.length);
        }
        if (!awaitingEndMarker(term.decoder)) term.inputLength = 0;
        pollfd in = {inputFd, POLLIN, 0};
        if (reads == 64 || term.inputLength == sizeof term.input || poll(&in, 1, 0) <= 0 ||
            !(in.revents & POLLIN))
            break;
        ssize_t n =
            read(inputFd, term.input + term.inputLength, sizeof term.input - term.inputLength);
        if (n == 0) term.inputEnded = true;
        if (n <= 0) break;
        term.inputLength += static_cast<std::size_t>(n);
    }
    // From now on, reads in a burst, and the refused key's repeats, are dropped as they come.
    term.lastReadAt = monotonicMilliseconds();
    term.afterRefusal = true;
    term.refusedKeyLength = term.lastKeyLength;
    std::memcpy(term.refusedKey, term.lastKey, term.lastKeyLength);
}

void TerminalConsole::startPrinting(const char* pdfStem) { startPrintProcess(pdfStem); }
void TerminalConsole::printText(const char* text, std::size_t length) {
    writeToPrintProcess(text, length);
}
void TerminalConsole::handPrinting() { handPrintProcess(); }
bool TerminalConsole::printingUnderWay() { return printJobUnderWay(); }
bool TerminalConsole::takePrintOutcome(char* message, std::size_t size) {
    return ::takePrintOutcome(message, size);
}
void TerminalConsole::awaitPrinting() {
    presentFrame(); // what the register says while it waits
    runPrintJobToEnd();
}
void TerminalConsole::reportPrinting(bool on) { term.reportPrinting = on; }

bool TerminalConsole::start() {
    static bool atexitRegistered = false;
    if (!atexitRegistered) atexitRegistered = std::atexit(restoreAtExit) == 0;
    if (term.taken) return true;
    if (!openWakePipe()) return false;
    if (!installSignalHandlers()) {
        closeWakePipe();
        return false;
    }
    if (!takeTerminal()) {
        restoreSignalHandlers();
        closeWakePipe();
        return false;
    }
    childWaitWatch = {term.wakePipe[0], onWakeWhileWaitingForChild};
    term.presenter.setColorMode(colorModeFor(std::getenv("COLORTERM"), std::getenv("TERM")));
    term.presenter.setLineFeeds(lineFeedsCheapFor(std::getenv("TERM")));
    term.presenter.setBackgroundErase(terminalErasesInBackground(std::getenv("TERM")));
    term.presenter.invalidate();
    readSize();
    term.noticeShown = false;
    return true;
}

void TerminalConsole::stop() {
    childWaitWatch = ChildWaitWatch{};
    restore();
    restoreSignalHandlers();
}

int TerminalConsole::readKeyByte() {
    for (;;) {
        if (term.keyNext < term.keyCount) return term.keys[term.keyNext++];
        handleSignalFlags();
        if (resizeToReport()) return resizedByte;
        if (term.reportPrinting && printOutcomeReady()) return printedByte;
        if (decodeBufferedKey(false)) {
            actOnTerminalKeys();
            continue;
        }
        presentFrame();
        handleSignalFlags();
        const bool partial = term.inputLength > 0; // the start of a sequence waits for the rest
        const bool awaiting = awaitingEndMarker(term.decoder);
        const int timeout = partial    ? escapeTimeoutMilliseconds
                            : awaiting ? endMarkerTimeoutMilliseconds
                                       : -1;
        // The print job's next check, when it comes first, only advances the job.
        const int job = printJobWaitMilliseconds();
        const bool jobFirst = job >= 0 && (timeout < 0 || job < timeout);
        if (waitForInput(jobFirst ? job : timeout) || jobFirst) continue;
        if (partial && decodeBufferedKey(true)) actOnTerminalKeys();
        else if (!partial && awaiting) resetKeyDecoder(term.decoder);
    }
}

void TerminalConsole::tone(int) { send("\a", 1); }

void TerminalConsole::silence() {}

// The input is read meanwhile (as far as the buffer takes it), so that what comes during an
// error beep is known by when it came.
void TerminalConsole::waitMilliseconds(int milliseconds) {
    const long long end = monotonicMilliseconds() + milliseconds;
    for (;;) {
        if (term.hangUpSignal) hangUp();
        const long long left = end - monotonicMilliseconds();
        if (left <= 0) return;
        if (term.taken && !term.inputEnded && term.inputLength < sizeof term.input) {
            waitForInput(static_cast<int>(left));
            continue;
        }
        timespec pause{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

void TerminalConsole::today(int& day, int& month, int& year) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    day = local.tm_mday;
    month = local.tm_mon + 1;
    year = local.tm_year + 1900;
}

void TerminalConsole::writeStandardOutput(const char* text, std::size_t length) {
    // The exit screen goes to the normal screen, cleared once, at its top.
    if (term.taken) {
        restore();
        writeAll("\x1b[H\x1b[2J", 7);
    }
    writeInCharset(outputFd, text, length);
}

void TerminalConsole::writeStandardError(const char* text, std::size_t length) {
    writeInCharset(STDERR_FILENO, text, length);
}

void TerminalConsole::rowsScrolled(int firstRow, int lastRow, int direction) {
    term.presenter.noteScroll(firstRow, lastRow, direction);
}
