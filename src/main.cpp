// talvor: picks the real terminal and runs the register on it.
#include "core/account.h"
#include "core/account_file.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/terminal_type.h"
#include "program/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static TerminalConsole terminal;

int main(int argc, char** argv) {
    Charset charset = Charset::ascii;
    char setName[80];
    // Only sets knownSet here; the refusal waits until the options are read, so "/?" still works
    // under an unsupported locale.
    bool knownSet = charsetFromLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                      std::getenv("LANG"), charset, setName, sizeof setName);
    terminal.setCharset(charset);
    console = &terminal;
    parseOptions(argc, argv); // "/?" writes the usage text and ends here
    if (!knownSet) {
        // In CP437 each character is one byte: 113 of fixed text plus at most 64 of name make 177,
        // within the 200.
        char text[200];
        std::snprintf(text, sizeof text,
                      "le jeu de caractères « %.64s » de la langue n'est pas pris en charge "
                      "(UTF-8, ISO-8859-1, ISO-8859-15, CP1252 ou ASCII)"_cp,
                      setName);
        showRefusal(text); // in ASCII: the set is not known
        return 1;
    }
    // Either end redirected to a file or pipe is enough to refuse.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        showRefusal("le registre a besoin d'un terminal");
        return 1;
    }
    char why[160];
    switch (terminalCanShowRegister(std::getenv("TERM"), why, sizeof why)) {
    case TerminalVerdict::refused: {
        char text[240];
        std::snprintf(text, sizeof text, "%s : le registre ne peut pas s'y afficher", why);
        showRefusal(text);
        return 1;
    }
    case TerminalVerdict::assumeAnsi: showRefusal(why); break; // said, then on as ANSI
    case TerminalVerdict::usable: break;
    }
    // Taken last, after every other check, so the returns above have no terminal to give back;
    // from here on stop() must run before the end.
    if (!terminal.start()) {
        showRefusal("impossible de prendre le terminal");
        return 1;
    }
    hangUpHandler = keepUnsavedChanges;
    char path[4096];
    // /proc/self/exe is tried first, since argv[0] may be a bare name that the shell found through
    // PATH.
    runRegister(programPath(argv[0], path, sizeof path) ? path : argv[0]);
    terminal.stop();
    return 0;
}
