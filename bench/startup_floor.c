// The least a start-up of the register can do, for the start-up benchmark to compare with:
// read the account file (talvor.dat, in the working folder) with one read, take the terminal
// raw as the register does, ask its size, write the register's first frame, wait for a key,
// write what the register writes on its way out, give the terminal back and end.
//
// What talvor writes comes from a run of it recorded by the build (embed_recording.cmake), so
// that the floor neither computes the frame nor reads it from a file: recording holds all its
// bytes, the first frameLength of them (set-up sequence and first frame) before the key. The
// account's bytes are read and not looked at.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// As large as the register's file buffer: the largest account file and one byte.
static unsigned char account[10 + 44 * 9999 + 1];

extern const unsigned long recordingLength, frameLength;
extern const char recording[];

static int writeAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, data, length);
        if (n <= 0) return 0;
        data += n;
        length -= (size_t)n;
    }
    return 1;
}

int main(void) {
    int fd = open("talvor.dat", O_RDONLY);
    if (fd < 0 || read(fd, account, sizeof account) < 0) return 1;
    close(fd);

    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    raw = saved;
    raw.c_iflag &=
        ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~(tcflag_t)OPOST;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(tcflag_t)(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return 1;
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size.ws_col = 0;

    int ok = writeAll(recording, frameLength);
    char key[64];
    ok = ok && read(STDIN_FILENO, key, sizeof key) > 0;
    ok = writeAll(recording + frameLength, recordingLength - frameLength) && ok;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    return ok ? 0 : 1;
}
