#include "program/startup.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/balances.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "core/statement_review.h"
#include "core/version.h"
#include "dialogs/print_dialog.h"
#include "dialogs/quit_dialog.h"
#include "dialogs/statement_box.h"
#include "dialogs/statement_review.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "program/main_loop.h"
#include "screen/account_file_screens.h"
#include "screen/help.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"
#include "search/search_dialog.h"
#include "search/search_results.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool isUsageOption(const char* a) {
    return std::strcmp(a, "/?") == 0 || std::strcmp(a, "-?") == 0;
}

void parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (isUsageOption(argv[i])) showUsage();
        if (std::strcmp(argv[i], "-e") == 0 || std::strcmp(argv[i], "-E") == 0)
            accentFolding = true;
    }
}

void showUsage() {
    consolePrint("\n");
    consolePrint("%s", titleLine);
    consolePrint("\n\n");
    std::exit(0);
}

void showRefusal(const char* reason) { consoleError("talvor: %s\n", reason); }

const char* keepUnsavedChanges() {
    static char farewell[sizeof accountFile.recoveryPath + 128];
    if (!account.dirty) return nullptr;
    if (!writeRecoveryCopy()) {
        std::snprintf(farewell, sizeof farewell, "%s",
                      "talvor : les modifications non enregistrées n'ont pas pu être gardées."_cp);
        if (accentFolding) foldAccents(farewell);
        return farewell;
    }
    // The path in the terminal's letters where CP437 has them.
    char path[sizeof accountFile.recoveryPath];
    std::size_t n = std::strlen(accountFile.recoveryPath), i = 0, k = 0;
    while (i < n && k + 1 < sizeof path) {
        int b = cp437::fromUnicode(cp437::decodeUtf8(accountFile.recoveryPath, n, i));
        path[k++] = static_cast<char>(b > 0 ? b : '?');
    }
    path[k] = '\0';
    std::snprintf(farewell, sizeof farewell, "%s'%s'.",
                  "talvor : modifications non enregistrées gardées dans "_cp, path);
    if (accentFolding) foldAccents(farewell);
    return farewell;
}

void showExitScreen() {
    setColors(pc::lightGrey, pc::black);
    clearScreen();
    consolePrint("%s", titleLine);
    consolePrint("%s", "\n\n-- Version MsDos -- (disponible également sous Linux)\n\n"_cp);
    consolePrint("TALVOR:\n");
    consolePrint("%s", "  - saisie rapide des opérations\n"_cp);
    consolePrint("%s", "  - gestion des pointages d'opérations\n"_cp);
    consolePrint("  - annulations multiples\n");
    consolePrint("%s", "  - recherche instantanée selon plusieurs critères\n"_cp);
    consolePrint("  - double monnaie: Francs / Euros\n");
    consolePrint("  - soldes partiels\n");
    consolePrint("  - ...\n\n");
}

void runRegister(const char* programPath) {
    fitScreenToTerminal(); // the terminal's rows, before the window is placed
    console->setAccentFolding(accentFolding);
    setColors(pc::lightGrey, pc::black);
    clearScreen();
    loadAccount(programPath);
    drawScreenFrame();
    recomputeBalances();
    showStartupStatus();
    runMainLoop();
    showExitScreen();
}

void resetGlobalState() {
    // Each module resets its own; bottom to top.
    resetVideoMemory();
    resetAccountState();
    resetAccountFileState();
    resetModificationLog();
    resetKeyboard();
    resetTextScreen();
    resetBalances();
    resetHelp();
    resetAccountFileScreens();
    resetStatusMessage();
    resetQuitDialog();
    resetPrintDialog();
    resetStatementReview();
    resetStatementBox();
    resetReviewScreen();
    resetSearchDialog();
    resetSearchResults();
    resetMainLoop();
}
