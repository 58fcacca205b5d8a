#include "platform/review_process.h"

#include "platform/child_process.h"
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long millisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool refuse(char* why, std::size_t whySize, const char* text) {
    std::snprintf(why, whySize, "%s", text);
    return false;
}

} // namespace

bool runReviewProcess(const char* program, const StatementReviewRequest& request, char* out,
                      std::size_t size, std::size_t& length, char* why, std::size_t whySize) {
    length = 0;
    timespec begun{};
    clock_gettime(CLOCK_MONOTONIC, &begun);
    // The image goes through a socket, so that a program that ends before reading it all
    // gives an error to send (MSG_NOSIGNAL), never a SIGPIPE to the register.
    int image[2], answer[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, image) != 0)
        return refuse(why, whySize, "le système refuse de lancer talvor-import");
    if (pipe2(answer, O_CLOEXEC) != 0) {
        close(image[0]), close(image[1]);
        return refuse(why, whySize, "le système refuse de lancer talvor-import");
    }
    char place[24];
    std::snprintf(place, sizeof place, "--rang=%d", request.accountPlace);
    const char* arguments[5];
    int n = 0;
    arguments[n++] = "--revue";
    if (request.accountPlace > 0) arguments[n++] = place;
    arguments[n++] = "--"; // a statement whose name starts with "-" is no option
    arguments[n++] = request.statementPath;
    arguments[n] = nullptr;
    int pid = -1;
    const bool started = startChildProgram(program, arguments, image[1], answer[1], pid);
    close(image[1]);
    close(answer[1]);
    int input = image[0], output = answer[0];
    if (!started) {
        closeFd(input), closeFd(output);
        return refuse(why, whySize, "le système refuse de lancer talvor-import");
    }

    // The image in and the answer out at once: neither side waits on a full pipe.
    const auto* data = static_cast<const char*>(request.image);
    std::size_t sent = 0;
    bool late = false, tooLong = false;
    if (request.imageSize == 0) closeFd(input);
    while (output >= 0) {
        const long left = reviewDeadlineMilliseconds - millisecondsSince(begun);
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd p[2] = {{output, POLLIN, 0}, {input, POLLOUT, 0}};
        int ready = poll(p, 2, static_cast<int>(left)); // a closed input (-1) is left out
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        if (input >= 0 && p[1].revents != 0) {
            ssize_t w =
                send(input, data + sent, request.imageSize - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) sent += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || sent == request.imageSize)
                closeFd(input); // all of it, or the program no longer reads
        }
        if (p[0].revents == 0) continue;
        char spare;
        ssize_t r =
            length < size ? read(output, out + length, size - length) : read(output, &spare, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (length == size) {
            tooLong = true;
            break;
        }
        length += static_cast<std::size_t>(r);
    }
    closeFd(input);
    closeFd(output);
    if (late || tooLong) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (late) return refuse(why, whySize, "talvor-import n'a pas répondu en 20 secondes");
    if (tooLong) return refuse(why, whySize, "la réponse de talvor-import est trop longue");
    if (length == 0) return refuse(why, whySize, "talvor-import s'est arrêté sans répondre");
    return true;
}

bool TerminalConsole::reviewStatement(const StatementReviewRequest& request, char* out,
                                      std::size_t size, std::size_t& length, char* why,
                                      std::size_t whySize) {
    char program[4096];
    length = 0;
    if (!findProgramBeside("talvor-import", program, sizeof program))
        return refuse(why, whySize, "talvor-import est introuvable à côté du programme");
    return runReviewProcess(program, request, out, size, length, why, whySize);
}
