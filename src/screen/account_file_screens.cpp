#include "screen/account_file_screens.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion_file.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

// ---- Start-up ------------------------------------------------------------------------------

// Lines at column 1 of rows 1, 2 ... in light grey on black, then a key, as the missing-file
// message is shown; the screen is cleared first when an earlier message was shown. Returns the
// key.
static bool messageShown;
// What start-up has to say on the status line once the register is drawn ("" when nothing).
static char startupStatus[256];

void resetAccountFileScreens() {
    messageShown = false;
    startupStatus[0] = '\0';
}

static int showMessageAndWait(const char* const* lines, int count) {
    if (messageShown) {
        setColors(pc::lightGrey, pc::black);
        clearScreen();
    }
    for (int i = 0; i < count; ++i)
        writeColored(1, i + 1, pc::lightGrey, pc::black, "%s", lines[i]);
    int key = readKey();
    messageShown = true;
    return key;
}

static const char* const pressAKey = "Appuyez sur une touche pour continuer...";

void startFreshAccount() {
    const char* const lines[] = {"Fichier des donnees 'talvor.dat' introuvable.",
                                 "Compte reinitialise.", pressAKey};
    showMessageAndWait(lines, 3);
    makeFreshAccount(true);
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
}

// A file that cannot be loaded: the read-error messages and the starting operation, the saved
// header values kept.
static void startAfterReadError() {
    const char* const lines[] = {"Erreur en lecture du fichier des donnees 'talvor.dat'.",
                                 "Compte reinitialise.", pressAKey};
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
                      "Le compte 'talvor.dat' est déjà ouvert par %s (processus %d)."_cp, name,
                      holder);
    else if (holder > 0)
        std::snprintf(first, sizeof first,
                      "Le compte 'talvor.dat' est déjà ouvert par le processus %d."_cp, holder);
    else
        std::snprintf(first, sizeof first, "%s",
                      "Le compte 'talvor.dat' est déjà ouvert par un autre programme."_cp);
    const char* const lines[] = {
        first, "Ouverture en lecture seule : aucune modification ne sera enregistrée."_cp,
        pressAKey};
    showMessageAndWait(lines, 3);
}

// The name of a file beside the account, as the user finds it from the current folder.
static const char* shownName(const char* path) {
    return std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
}

// The notice's lines on the copies that wait and on those that are not offered; returns how
// many lines it wrote.
static constexpr int noticeWidth = 160;
static int describeRecoveryCopies(const RecoverySurvey& s, char (*lines)[noticeWidth]) {
    if (s.waiting == 1)
        std::snprintf(lines[0], noticeWidth, "%s",
                      "Une copie de secours est plus récente que le compte."_cp);
    else
        std::snprintf(lines[0], noticeWidth,
                      "%d copies de secours sont plus récentes que le compte."_cp, s.waiting);
    const RecoveryCopy& c = s.offered ? s.copy : s.newest;
    const LocalTime& t = c.written;
    const char* name = shownName(c.path);
    int used = 0;
    if (s.offered)
        used = std::snprintf(
            lines[1], noticeWidth,
            "Proposée : '%s', %d opération(s), écrite le %02d/%02d/%04d à %02dh%02d"_cp, name,
            c.operations, t.day, t.month, t.year, t.hour, t.minute);
    else
        used = std::snprintf(lines[1], noticeWidth,
                             "La plus récente : '%s', écrite le %02d/%02d/%04d à %02dh%02d"_cp,
                             name, t.day, t.month, t.year, t.hour, t.minute);
    int count = 2;
    if (used > screenColumns) {
        // Too long for one line (a copy in the state folder): the name on a line of its own,
        // shortened from the left if it must be.
        if (s.offered)
            std::snprintf(
                lines[1], noticeWidth,
                "Proposée : %d opération(s), écrite le %02d/%02d/%04d à %02dh%02d, dans"_cp,
                c.operations, t.day, t.month, t.year, t.hour, t.minute);
        else
            std::snprintf(lines[1], noticeWidth,
                          "La plus récente : écrite le %02d/%02d/%04d à %02dh%02d, dans"_cp, t.day,
                          t.month, t.year, t.hour, t.minute);
        char fitted[4096];
        std::snprintf(lines[2], noticeWidth, "  '%s'",
                      fitPath(c.path, screenColumns - 4, fitted, sizeof fitted));
        count = 3;
    }
    if (s.damaged == 0 && s.foreign == 0) return count;
    char damaged[64] = "", foreign[64] = "";
    if (s.damaged == 1)
        std::snprintf(damaged, sizeof damaged, "%s",
                      s.newestDamaged ? "la plus récente, endommagée"_cp : "1 endommagée"_cp);
    else if (s.damaged > 1 && s.newestDamaged)
        std::snprintf(damaged, sizeof damaged, "%d endommagées, dont la plus récente"_cp,
                      s.damaged);
    else if (s.damaged > 1) std::snprintf(damaged, sizeof damaged, "%d endommagées"_cp, s.damaged);
    if (s.foreign == 1) std::snprintf(foreign, sizeof foreign, "%s", "1 d'un autre utilisateur");
    else if (s.foreign > 1)
        std::snprintf(foreign, sizeof foreign, "%d d'autres utilisateurs", s.foreign);
    std::snprintf(lines[count], noticeWidth, "%s : %s%s%s.",
                  s.damaged + s.foreign == 1 ? "Non proposée"_cp : "Non proposées"_cp, damaged,
                  damaged[0] != '\0' && foreign[0] != '\0' ? " ; " : "", foreign);
    return count + 1;
}

// Why a save or a copy failed, in a few words ("" when the system said nothing more precise).
static const char* faultText(WriteFault fault) {
    switch (fault) {
    case WriteFault::noSpace: return "disque plein";
    case WriteFault::ioError: return "erreur d'E/S";
    case WriteFault::fileProtected: return "fichier protégé"_cp;
    case WriteFault::folderProtected: return "dossier protégé"_cp;
    case WriteFault::diskProtected: return "disque protégé"_cp;
    case WriteFault::tooLarge: return "fichier trop grand";
    case WriteFault::folderMissing: return "dossier introuvable";
    case WriteFault::nameTooLong: return "nom trop long";
    case WriteFault::notRegular: return "fichier spécial"_cp;
    case WriteFault::owner: return "autre propriétaire"_cp;
    case WriteFault::modeNotKept: return "droits non gardés"_cp;
    case WriteFault::stateFolderMissing: return "dossier d'état introuvable"_cp;
    case WriteFault::stateFolderFull: return "dossier d'état plein"_cp;
    case WriteFault::stateFolderProtected: return "dossier d'état protégé"_cp;
    case WriteFault::stateFolderIsFile: return "fichier au lieu du dossier d'état"_cp;
    case WriteFault::stateFolderIsLink: return "lien au lieu du dossier d'état"_cp;
    case WriteFault::stateFolderUnsafe: return "dossier d'état non sûr"_cp;
    case WriteFault::stateFolderTooLong: return "chemin du dossier d'état trop long"_cp;
    case WriteFault::none:
    case WriteFault::other: break;
    }
    return "";
}

// A message's text with the reason of fault in place of its "{}" (or, when the system said
// nothing more precise, the text without), fitted to the line into out; path stands for its %s.
static void fitReasonMessage(char* out, std::size_t size, const char* with, const char* without,
                             WriteFault fault, const char* path) {
    const char* reason = faultText(fault);
    const char* mark = std::strstr(with, "{}");
    char format[256];
    if (reason[0] == '\0' || mark == nullptr) std::snprintf(format, sizeof format, "%s", without);
    else
        std::snprintf(format, sizeof format, "%.*s%s%s", static_cast<int>(mark - with), with,
                      reason, mark + 2);
    fitMessage(out, size, screenColumns, format, path);
}

// Takes the copy back and says so, or why not, on the status line once the register is drawn.
static void takeBack(const RecoveryCopy& copy) {
    char kept[4096];
    const TakeBackResult result = takeBackRecoveryCopy(copy, kept, sizeof kept);
    const WriteFault fault = accountFile.fault;
    char* out = startupStatus;
    const std::size_t size = sizeof startupStatus;
    switch (result) {
    case TakeBackResult::taken:
        if (kept[0] != '\0')
            fitMessage(out, size, screenColumns, "Copie reprise ; ancien compte dans '%s'"_cp,
                       kept);
        else std::snprintf(out, size, "%s", "Copie reprise : elle est maintenant le compte."_cp);
        break;
    case TakeBackResult::takenUnsynced:
        // The copy is the account, not yet for sure: "*" is shown, and F2 saves it again.
        fitReasonMessage(out, size, "Copie reprise, à enregistrer par F2 ({})"_cp,
                         "Copie reprise, à enregistrer par F2"_cp, fault, nullptr);
        break;
    case TakeBackResult::copyChanged:
        std::snprintf(out, size, "%s",
                      "Reprise impossible : la copie a changé ; compte ouvert tel quel."_cp);
        break;
    case TakeBackResult::accountChanged:
        std::snprintf(out, size, "%s",
                      "Reprise impossible : le compte a changé ; il est ouvert tel quel."_cp);
        break;
    case TakeBackResult::failed:
        // A write in place cut short left the account file damaged, the copy whole beside it or
        // in the state folder; a damaged file may have gone aside, as a save would have moved it.
        if (accountFile.keptCopy[0] != '\0')
            fitReasonMessage(out, size, "Reprise interrompue ({}) : copie gardée dans '%s'"_cp,
                             "Reprise interrompue : copie gardée dans '%s'"_cp, fault,
                             accountFile.keptCopy);
        else if (kept[0] != '\0')
            fitReasonMessage(
                out, size, "Reprise impossible : {} ; fichier endommagé dans '%s'"_cp,
                "Reprise impossible : erreur d'écriture ; fichier endommagé dans '%s'"_cp, fault,
                kept);
        else
            fitReasonMessage(out, size, "Reprise impossible : {} ; compte ouvert tel quel.",
                             "Reprise impossible : erreur d'écriture ; compte ouvert tel quel."_cp,
                             fault, nullptr);
        break;
    }
}

// A session that ended with unsaved changes left them in copies newer than the account: they
// are named, and the newest whole one of the user's own can be taken back with R.
static void offerRecoveryCopies(const RecoverySurvey& survey) {
    char text[4][noticeWidth];
    int count = describeRecoveryCopies(survey, text);
    const char* lines[5] = {text[0], text[1], text[2], text[3], pressAKey};
    const bool canTake = survey.offered && recoveryCopyCanBeTaken();
    if (canTake)
        lines[count] = "R : reprendre cette copie ; autre touche : ouvrir le compte tel quel.";
    else if (survey.offered && accountFile.readOnly)
        lines[count] =
            "Lecture seule : pas de reprise ici. Appuyez sur une touche pour continuer...";
    else if (survey.offered)
        lines[count] =
            "Le compte ne peut être remplacé. Appuyez sur une touche pour continuer..."_cp;
    else lines[count] = pressAKey;
    int key = showMessageAndWait(lines, count + 1);
    if (canTake && (key == 'r' || key == 'R')) takeBack(survey.copy);
}

void loadAccount(const char* programPath) {
    messageShown = false;
    startupStatus[0] = '\0';
    switch (findAndLoadAccount(programPath)) {
    case AccountSource::file: break;
    case AccountSource::missing: startFreshAccount(); break;
    default: startAfterReadError(); break;
    }
    account.dirty = false;
    if (accountFile.readOnly) showLockedMessage();
    static RecoverySurvey survey;
    if (surveyRecoveryCopies(survey)) offerRecoveryCopies(survey);
    // The companion beside the account as it now is (a copy taken back included); what it has
    // to say waits behind what start-up said of the account.
    loadCompanion();
    if (startupStatus[0] == '\0' && companionFile.note[0] != '\0')
        fitMessage(startupStatus, sizeof startupStatus, screenColumns, companionFile.note);
}

void showStartupStatus() {
    if (startupStatus[0] == '\0') return;
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%s", startupStatus);
    noteStatusMessage();
    startupStatus[0] = '\0';
    setCursorOnSelectedField();
}

// ---- Saving --------------------------------------------------------------------------------

// What a companion that could not be written says on the status line, after the account's
// own message.
static void companionResultMessage(CompanionSaveResult result, char* line, std::size_t size) {
    if (result == CompanionSaveResult::changed && companionFile.recoveryPath[0] != '\0')
        fitMessage(line, size, screenColumns, "Annexe modifiée ailleurs : gardée dans '%s'"_cp,
                   companionFile.recoveryPath);
    else if (result == CompanionSaveResult::failed || result == CompanionSaveResult::changed)
        fitReasonMessage(line, size, "Erreur d'écriture de l'annexe '%s' : {}"_cp,
                         "Erreur d'écriture de l'annexe '%s'"_cp, companionFile.fault,
                         companionFile.path);
}

bool saveAccount() {
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%s",
                 " Sauvegarde du compte dans 'talvor.dat'...");
    // The companion's record of bank lines before the account, its other sections after it: a
    // crash between the writes loses nothing of either (a record not written before the account
    // stays to be written by the next save).
    const CompanionSaveResult early = writeCompanionFile(CompanionStage::beforeAccount);
    SaveResult result = writeAccountFile();
    CompanionSaveResult companion = result == SaveResult::written
                                        ? writeCompanionFile(CompanionStage::afterAccount)
                                        : CompanionSaveResult::written;
    if (companion == CompanionSaveResult::written || companion == CompanionSaveResult::refused)
        companion = early == CompanionSaveResult::readOnly ? companion : early;
    // The status line comes back whole, so that no tail of the saving message stays.
    drawStatusLine();
    // Where the changes are: in the copy named, else still in the register alone ("*").
    char line[screenColumns + 1] = "";
    const WriteFault fault = accountFile.fault;
    if (result == SaveResult::changed && accountFile.recoveryPath[0] != '\0')
        fitMessage(line, sizeof line, screenColumns,
                   "Fichier modifié ailleurs: compte gardé dans '%s'"_cp, accountFile.recoveryPath);
    else if (result == SaveResult::changed)
        fitReasonMessage(line, sizeof line, "Fichier modifié ailleurs, copie impossible: {}"_cp,
                         "Fichier modifié ailleurs, copie impossible: rien n'est écrit"_cp, fault,
                         nullptr);
    else if (result == SaveResult::failed && accountFile.keptCopy[0] != '\0')
        fitReasonMessage(line, sizeof line, "Erreur d'écriture ({}): compte gardé dans '%s'"_cp,
                         "Erreur d'écriture: compte gardé dans '%s'"_cp, fault,
                         accountFile.keptCopy);
    else if (result != SaveResult::written)
        fitReasonMessage(line, sizeof line, "Erreur d'ecriture du fichier '%s': {}",
                         "Erreur d'ecriture du fichier '%s'", fault, accountPath);
    else companionResultMessage(companion, line, sizeof line);
    if (line[0] != '\0') writeStatusMessage(screenColumns, false, line);
    setCursorOnSelectedField();
    // A companion of a later version is never written: that does not hold the account back.
    return result == SaveResult::written &&
           (companion == CompanionSaveResult::written || companion == CompanionSaveResult::refused);
}
