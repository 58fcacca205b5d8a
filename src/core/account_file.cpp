#include "core/account_file.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "editing/modification_log.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

char accountPath[256];
bool damagedFilePending;

static constexpr unsigned long headerSize = 10;
static constexpr unsigned long recordSize = sizeof(Operation);
static constexpr unsigned long largestFile = headerSize + recordSize * maxOperations;

// One file image, for loading and saving; static, as the register allocates nothing.
static unsigned char fileBuffer[largestFile + 1];

static void putInt32(unsigned char* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

static std::int32_t getInt32(const unsigned char* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

unsigned long accountImage(unsigned char* out) {
    out[0] = view.balanceMode;
    out[1] = view.currency;
    putInt32(out + 2, account.displayFrom);
    putInt32(out + 6, account.count);
    std::memcpy(out + headerSize, account.operations, recordSize * account.count);
    return headerSize + recordSize * account.count;
}

// Places the window after loading: the entry line on the last row when the displayed
// operations fill the window, else the window from the first displayed operation.
static void placeWindowAfterLoad() {
    view.selected = account.count;
    view.windowTop =
        account.count - account.displayFrom >= 22 ? account.count - 21 : account.displayFrom;
    view.selectedField = fieldDate;
}

bool loadAccountImage(const unsigned char* data, unsigned long length) {
    if (length < headerSize) return false;
    std::int32_t displayFrom = getInt32(data + 2);
    std::int32_t count = getInt32(data + 6);
    if (count < 0 || count > maxOperations || displayFrom < 0) return false;
    if (length != headerSize + recordSize * static_cast<unsigned long>(count)) return false;

    view.balanceMode = data[0] > 1 ? 0 : data[0];
    view.currency = data[1] > 1 ? 0 : data[1];
    account.displayFrom = displayFrom;
    account.count = count;
    std::memcpy(account.operations, data + headerSize, recordSize * count);
    if (account.displayFrom > account.count - 1) account.displayFrom = 0;
    placeWindowAfterLoad();
    account.markedCount = 0;
    account.markedSum = 0.0;
    for (int i = 0; i < account.count; ++i) {
        Operation& op = account.operations[i];
        // The view picks colours by the flag's value: anything but 0 is taken as 1.
        if (op.marked > 1) op.marked = 1;
        if (op.pointed > 1) op.pointed = 1;
        if (op.marked != 0) {
            ++account.markedCount;
            account.markedSum += op.amount;
        }
    }
    return true;
}

// Makes operations[0] the starting operation, dated today, and selects the entry line.
static void startWithDepartOperation() {
    readToday();
    Operation& op = account.operations[0];
    std::memset(&op, 0, sizeof op);
    op.day = static_cast<std::uint8_t>(today.day);
    op.month = static_cast<std::uint8_t>(today.month);
    op.year = static_cast<std::int16_t>(today.year);
    op.pointed = 1;
    std::snprintf(op.label, sizeof op.label, "%s", "*** Depart ***");
    op.amount = 100.0;
    account.count = 1;
    view.selected = 1;
    view.selectedField = fieldDate;
    view.windowTop = 0;
}

static void showStartMessageAndWait(const char* firstLine) {
    writeColored(1, 1, 7, 0, "%s", firstLine);
    writeColored(1, 2, 7, 0, "%s", "Compte reinitialise.");
    writeColored(1, 3, 7, 0, "%s", "Appuyez sur une touche pour continuer...");
    readKey();
}

void startFreshAccount() {
    showStartMessageAndWait("Fichier des donnees 'talvor.dat' introuvable.");
    startWithDepartOperation();
    account.displayFrom = 0;
    account.markedCount = 0;
    account.markedSum = 0.0;
    view.currency = 0;
    view.balanceMode = 0;
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
}

// A file that failed the checks: say so, start from the starting operation, and keep the
// damaged file to be moved aside before the first save.
static void startAfterReadError() {
    showStartMessageAndWait("Erreur en lecture du fichier des donnees 'talvor.dat'.");
    startWithDepartOperation();
    damagedFilePending = true;
}

static std::FILE* openBesideProgram(const char* programPath) {
    const char* slash = programPath ? std::strrchr(programPath, '/') : nullptr;
    if (slash == nullptr) return nullptr;
    int folderLength = static_cast<int>(slash - programPath) + 1;
    int n = std::snprintf(accountPath, sizeof accountPath, "%.*s%s", folderLength, programPath,
                          "talvor.dat");
    if (n < 0 || n >= (int)sizeof accountPath) return nullptr;
    return std::fopen(accountPath, "rb");
}

void loadAccount(const char* programPath) {
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
    std::FILE* f = std::fopen(accountPath, "rb");
    if (f == nullptr) f = openBesideProgram(programPath);
    if (f == nullptr) {
        startFreshAccount();
        return;
    }
    unsigned long length = std::fread(fileBuffer, 1, sizeof fileBuffer, f);
    bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed || !loadAccountImage(fileBuffer, length)) startAfterReadError();
    account.dirty = false;
}

static void showWriteError() {
    drawStatusLine();
    writeColored(1, 25, 0, 7, "Erreur d'ecriture du fichier '%s'", accountPath);
    setCursorOnSelectedField();
}

static bool fileExists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
}

// Moves the damaged file that was loaded aside, so that the save does not replace it: to
// talvor.dat.bad, or talvor.dat.bad.1 ... when an earlier damaged file is kept there.
static bool keepDamagedFile() {
    if (!damagedFilePending) return true;
    char badPath[sizeof accountPath + 16];
    bool moved = false;
    for (int n = 0; n < 100 && !moved; ++n) {
        if (n == 0) std::snprintf(badPath, sizeof badPath, "%s.bad", accountPath);
        else std::snprintf(badPath, sizeof badPath, "%s.bad.%d", accountPath, n);
        moved = moveFileAside(accountPath, badPath);
        if (!moved && !fileExists(badPath)) break; // failed for another reason than the name
    }
    if (!moved && fileExists(accountPath)) return false;
    damagedFilePending = false;
    return true;
}

bool saveAccount() {
    writeColored(1, 25, 0, 7, "%s", " Sauvegarde du compte dans 'talvor.dat'...");
    unsigned long length = accountImage(fileBuffer);
    if (!keepDamagedFile() || !replaceFileSafely(accountPath, fileBuffer, length)) {
        showWriteError();
        return false;
    }
    account.dirty = false;
    noteAccountSaved();
    drawStatusLine();
    setCursorOnSelectedField();
    return true;
}

bool saveEmergencyCopy() {
    char savePath[sizeof accountPath + 8];
    std::snprintf(savePath, sizeof savePath, "%s.save", accountPath);
    unsigned long length = accountImage(fileBuffer);
    return replaceFileSafely(savePath, fileBuffer, length);
}
