// talvor: picks the real terminal and runs the register on it.
#include "core/account.h"
#include "core/account_file.h"
#include "core/startup.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/terminal.h"

#include <cstdio>
#include <unistd.h>

static TerminalConsole terminal;

// The terminal is going away or the program was told to stop: keep unsaved changes beside
// the account, never over it.
static void keepUnsavedChanges() {
    if (account.dirty) writeRecoveryCopy();
}

int main(int argc, char** argv) {
    console = &terminal;
    parseOptions(argc, argv); // "/?" writes the usage text and ends here
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "talvor: le registre a besoin d'un terminal\n");
        return 1;
    }
    if (!terminal.start()) {
        std::fprintf(stderr, "talvor: impossible de prendre le terminal\n");
        return 1;
    }
    hangUpHandler = keepUnsavedChanges;
    char path[4096];
    runRegister(programPath(argv[0], path, sizeof path) ? path : argv[0]);
    terminal.stop();
    return 0;
}
