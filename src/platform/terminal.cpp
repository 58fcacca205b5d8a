#include "platform/terminal.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

bool TerminalConsole::start() { return true; }
void TerminalConsole::stop() {}
int TerminalConsole::readKeyByte() {
    unsigned char b;
    if (read(0, &b, 1) != 1) {
        if (hangUpHandler) hangUpHandler();
        _exit(1);
    }
    return b;
}
void TerminalConsole::tone(int) {}
void TerminalConsole::silence() {}
void TerminalConsole::waitMilliseconds(int) {}
void TerminalConsole::today(int& d, int& m, int& y) {
    std::time_t t = std::time(nullptr);
    std::tm tm = *std::localtime(&t);
    d = tm.tm_mday, m = tm.tm_mon + 1, y = tm.tm_year + 1900;
}
void TerminalConsole::writeStandardOutput(const char* text, std::size_t length) {
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}
void TerminalConsole::rowsScrolled(int, int, int) {}
