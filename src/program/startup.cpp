/*
 * Carries one session of the register from the command line to the exit screen. The options are
 * read first, since a request for usage ends the program there and the accent setting they leave
 * is handed to the console when the session begins. The session then loads the account, settles
 * its schedules, draws the screen and stays in the main loop until that returns. A separate path
 * serves an abrupt stop: it writes recovery copies and hands back a line of text instead of
 * printing it. For tests, one call resets the modules' shared state.
 */
#include "program/startup.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/balances.h"
#include "core/categories.h"
#include "core/companion_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "core/schedules.h"
#include "core/statement_review.h"
#include "core/version.h"
#include "dialogs/due_occurrences.h"
#include "dialogs/month_picture.h"
#include "dialogs/print_dialog.h"
#include "dialogs/quit_dialog.h"
#include "dialogs/schedule_view.h"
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

// Arguments that match no option are passed over without a message. They are taken in order, so
// with "/? -e" the program ends before "-e" is read.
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

// A path in the terminal's letters where CP437 has them, into out.
static void terminalLetters(const char* utf8, char* out, std::size_t size) {
    // Stopping at k + 1 < size leaves a byte for the final zero, so a long path is cut, never
    // overrun; size must be at least 1.
    std::size_t n = std::strlen(utf8), i = 0, k = 0;
    while (i < n && k + 1 < size) {
        // decodeUtf8 moves i past the whole character, so "é.dat" goes from 6 bytes to 5. A
        // character without a CP437 code becomes '?'.
        int b = cp437::fromUnicode(cp437::decodeUtf8(utf8, n, i));
        out[k++] = static_cast<char>(b > 0 ? b : '?');
    }
    out[k] = '\0';
}

const char* keepUnsavedChanges() {
    // Static because the caller shows the line after this function has returned; the next call
    // overwrites it.
    static char farewell[sizeof accountFile.recoveryPath * 2 + 128];
    if (!unsavedChanges()) return nullptr;
    // A clean account counts as kept without any write.
    const bool accountKept = !account.dirty || writeRecoveryCopy();
    // Called on its own line, so that a failed account copy does not stop the companion's from
    // being tried.
    const bool companionKept = writeCompanionRecoveryCopy();
    if (!accountKept || !companionKept) {
        std::snprintf(farewell, sizeof farewell, "%s",
                      "talvor : les modifications non enregistrées n'ont pas pu être gardées."_cp);
        if (accentFolding) foldAccents(farewell);
        return farewell;
    }
    char path[sizeof accountFile.recoveryPath], companion[sizeof companionFile.recoveryPath];
    terminalLetters(account.dirty ? accountFile.recoveryPath : companionFile.recoveryPath, path,
                    sizeof path);
    terminalLetters(companionFile.recoveryPath, companion, sizeof companion);
    // Two names only when both copies exist; with a clean account, path already holds the
    // companion's.
    if (account.dirty && companionFile.recoveryPath[0] != '\0')
        std::snprintf(farewell, sizeof farewell, "%s'%s' et '%s'.",
                      "talvor : modifications non enregistrées gardées dans "_cp, path, companion);
    else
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
    // May show messages and wait for a key, hence the colours and cleared screen before it.
    loadAccount(programPath);
    // The occurrences of the échéances that the account holds are done from now on.
    settleSchedules(todayDate());
    drawScreenFrame();
    recomputeBalances();
    runMainLoop();
    showExitScreen();
    // Printed last because showExitScreen clears the screen and would wipe it.
    if (const char* printed = printMessageAtExit()) consolePrint("%s\n\n", printed);
}

void resetGlobalState() {
    // Each module resets its own; bottom to top.
    resetVideoMemory();
    resetAccountState();
    resetAccountFileState();
    resetCompanionFile();
    resetCategories(); // the categories the rules and the bank named
    resetModificationLog();
    resetKeyboard();
    resetTextScreen();
    resetBalances();
    resetHelp();
    resetAccountFileScreens();
    resetStatusMessage();
    resetQuitDialog();
    resetPrintDialog();
    resetMonthPicture();
    resetStatementReview();
    resetStatementBox();
    resetReviewScreen();
    resetDueOccurrences();
    resetScheduleView();
    resetSearchDialog();
    resetSearchResults();
    resetMainLoop();
}
