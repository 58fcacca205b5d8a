#include "screen/account_file_screens.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

// ---- Start-up ------------------------------------------------------------------------------

// Lines at column 1 of rows 1, 2 ... in light grey on black, then a key, as the missing-file
// message is shown; the screen is cleared first when an earlier message was shown.
static bool messageShown;

void resetAccountFileScreens() { messageShown = false; }

static void showMessageAndWait(const char* const* lines, int count) {
    if (messageShown) {
        setColors(7, 0);
        clearScreen();
    }
    for (int i = 0; i < count; ++i)
        writeColored(1, i + 1, 7, 0, "%s", lines[i]);
    readKey();
    messageShown = true;
}

void startFreshAccount() {
    const char* const lines[] = {"Fichier des donnees 'talvor.dat' introuvable.",
                                 "Compte reinitialise.",
                                 "Appuyez sur une touche pour continuer..."};
    showMessageAndWait(lines, 3);
    makeFreshAccount(true);
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
}

// A file that cannot be loaded: the read-error messages and the starting operation, the saved
// header values kept.
static void startAfterReadError() {
    const char* const lines[] = {"Erreur en lecture du fichier des donnees 'talvor.dat'.",
                                 "Compte reinitialise.",
                                 "Appuyez sur une touche pour continuer..."};
    showMessageAndWait(lines, 3);
    makeFreshAccount(false);
}

// Another register (or the import) has the account open: this one only reads it.
static void showLockedMessage() {
    int holder = 0;
    char name[64];
    lockHolder(accountPath, holder, name, sizeof name);
    char first[256];
    if (holder > 0 && name[0] != '\0')
        std::snprintf(first, sizeof first,
                      "Le compte 'talvor.dat' est deja ouvert par %s (processus %d).", name,
                      holder);
    else if (holder > 0)
        std::snprintf(first, sizeof first,
                      "Le compte 'talvor.dat' est deja ouvert par le processus %d.", holder);
    else
        std::snprintf(first, sizeof first, "%s",
                      "Le compte 'talvor.dat' est deja ouvert par un autre programme.");
    const char* const lines[] = {
        first, "Ouverture en lecture seule: aucune modification ne sera enregistree.",
        "Appuyez sur une touche pour continuer..."};
    showMessageAndWait(lines, 3);
}

// The name of a file beside the account, as the user finds it from the current folder.
static const char* shownName(const char* path) {
    return std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
}

// A session that ended with unsaved changes left them in a copy newer than the account.
static void showRecoveryMessage(const RecoveryCopy& copy) {
    char first[256], second[128];
    std::snprintf(first, sizeof first, "Copie de secours plus recente que le compte: '%.180s'",
                  shownName(copy.path));
    const LocalTime& t = copy.written;
    if (copy.operations >= 0)
        std::snprintf(second, sizeof second,
                      "Elle contient %d operation(s), ecrite le %02d/%02d/%04d a %02dh%02d.",
                      copy.operations, t.day, t.month, t.year, t.hour, t.minute);
    else
        std::snprintf(second, sizeof second, "Ecrite le %02d/%02d/%04d a %02dh%02d.", t.day,
                      t.month, t.year, t.hour, t.minute);
    const char* const lines[] = {first, second,
                                 "Pour la reprendre: quittez, puis renommez-la en 'talvor.dat'.",
                                 "Appuyez sur une touche pour continuer..."};
    showMessageAndWait(lines, 4);
}

void loadAccount(const char* programPath) {
    messageShown = false;
    switch (findAndLoadAccount(programPath)) {
    case AccountSource::file: break;
    case AccountSource::missing: startFreshAccount(); break;
    default: startAfterReadError(); break;
    }
    account.dirty = false;
    if (accountFile.readOnly) showLockedMessage();
    RecoveryCopy copy;
    if (findNewerRecoveryCopy(copy)) showRecoveryMessage(copy);
}

// ---- Saving --------------------------------------------------------------------------------

bool saveAccount() {
    writeColored(1, statusRow(), 0, 7, "%s", " Sauvegarde du compte dans 'talvor.dat'...");
    SaveResult result = writeAccountFile();
    // The status line comes back whole, so that no tail of the saving message stays.
    drawStatusLine();
    if (result == SaveResult::changed && accountFile.recoveryPath[0] != '\0')
        writeColored(1, statusRow(), 0, 7, "Fichier modifie ailleurs: compte garde dans '%s'",
                     shownName(accountFile.recoveryPath));
    else if (result != SaveResult::written)
        writeColored(1, statusRow(), 0, 7, "Erreur d'ecriture du fichier '%s'", accountPath);
    setCursorOnSelectedField();
    return result == SaveResult::written;
}
