#include "core/account_file.h"

#include "core/account.h"
#include "core/modification_log.h"

#include <cstdio>
#include <cstring>

char accountPath[256];
AccountFileState accountFile;

static constexpr unsigned long headerSize = 10;
static constexpr unsigned long recordSize = sizeof(Operation);

// ---- The file image ----------------------------------------------------------------------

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

static void writeHeader(unsigned char* out) {
    out[0] = view.balanceMode;
    out[1] = view.currency;
    putInt32(out + 2, account.displayFrom);
    putInt32(out + 6, account.count);
}

unsigned long accountImage(unsigned char* out) {
    writeHeader(out);
    std::memcpy(out + headerSize, account.operations, recordSize * account.count);
    return headerSize + recordSize * account.count;
}

// The checks of a header against the file's length: a count the account can hold, a first
// displayed operation not negative, and exactly the records the count announces.
static bool headerFits(const unsigned char* header, unsigned long length) {
    if (length < headerSize) return false;
    std::int32_t displayFrom = getInt32(header + 2);
    std::int32_t count = getInt32(header + 6);
    if (count < 0 || count > maxOperations || displayFrom < 0) return false;
    return length == headerSize + recordSize * static_cast<unsigned long>(count);
}

// The records are in place: the header's values, the window placed with the entry line on
// the last row when the displayed operations fill it, the flags made 0 or 1 (the view picks
// colors by their value) and the marked totals counted.
static void finishLoad(const unsigned char* header) {
    view.balanceMode = header[0] > 1 ? 0 : header[0];
    view.currency = header[1] > 1 ? 0 : header[1];
    account.displayFrom = getInt32(header + 2);
    account.count = getInt32(header + 6);
    if (account.displayFrom > account.count - 1) account.displayFrom = 0;
    view.selected = account.count;
    view.windowTop = account.count - account.displayFrom >= windowRows()
                         ? account.count - operationRows()
                         : account.displayFrom;
    view.selectedField = fieldDate;
    for (int i = 0; i < account.count; ++i) {
        Operation& op = account.operations[i];
        if (op.marked > 1) op.marked = 1;
        if (op.pointed > 1) op.pointed = 1;
    }
    recountMarks();
}

bool loadAccountImage(const unsigned char* data, unsigned long length) {
    if (!headerFits(data, length)) return false;
    std::memcpy(account.operations, data + headerSize, length - headerSize);
    finishLoad(data);
    return true;
}

// ---- Loading -----------------------------------------------------------------------------

AccountSource loadAccountFile(const char* path, bool lock) {
    // One read, straight into the records; one slot stays free for the entry line.
    unsigned char header[headerSize];
    const ReadBuffer buffers[] = {{header, headerSize},
                                  {account.operations, recordSize * maxOperations}};
    std::size_t length = 0;
    bool lockedElsewhere = false;
    ReadStatus status =
        readRegularFile(path, buffers, 2, length, accountFile.loaded, lock, &lockedElsewhere);
    accountFile.readOnly = lockedElsewhere;
    accountFile.damagedPending = false;
    switch (status) {
    case ReadStatus::missing:
        accountFile.source = AccountSource::missing;
        return AccountSource::missing;
    case ReadStatus::notRegular:
        accountFile.source = AccountSource::notRegular;
        return AccountSource::notRegular;
    case ReadStatus::unreadable: accountFile.source = AccountSource::unreadable; break;
    case ReadStatus::tooLarge:
    case ReadStatus::ok:
        if (status == ReadStatus::ok && headerFits(header, length)) {
            finishLoad(header);
            accountFile.source = AccountSource::file;
            return AccountSource::file;
        }
        accountFile.source = AccountSource::damaged;
        accountFile.damagedPending = true;
        break;
    }
    // Nothing of a file that failed stays in the records.
    if (length > headerSize) std::memset(account.operations, 0, length - headerSize);
    return accountFile.source;
}

AccountSource findAndLoadAccount(const char* programPath) {
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
    AccountSource found = loadAccountFile(accountPath, true);
    if (found != AccountSource::missing) return found;
    // Not in the current folder: beside the program, where a save then goes back.
    const char* slash = programPath ? std::strrchr(programPath, '/') : nullptr;
    if (slash == nullptr) return found;
    char beside[sizeof accountPath];
    int folderLength = static_cast<int>(slash - programPath) + 1;
    int n = std::snprintf(beside, sizeof beside, "%.*s%s", folderLength, programPath, "talvor.dat");
    if (n < 0 || n >= static_cast<int>(sizeof beside)) return found;
    AccountSource there = loadAccountFile(beside, true);
    if (there == AccountSource::missing) return found; // the fresh account, saved here
    std::memcpy(accountPath, beside, sizeof accountPath);
    return there;
}

void makeFreshAccount(bool withHeader) {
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
    if (withHeader) {
        account.displayFrom = 0;
        account.markedCount = 0;
        account.markedSum = 0.0;
        view.currency = 0;
        view.balanceMode = 0;
    }
    account.dirty = false;
}

// ---- Saving ------------------------------------------------------------------------------

// An edit whose change to an operation is not confirmed yet.
static struct {
    bool active;
    int index;
    Operation before;
} unconfirmedEdit;

void holdUnconfirmedEdit(int index, const Operation& before) {
    unconfirmedEdit.active = true;
    unconfirmedEdit.index = index;
    unconfirmedEdit.before = before;
}

void releaseUnconfirmedEdit() { unconfirmedEdit.active = false; }

void resetAccountFileState() {
    std::memset(accountPath, 0, sizeof accountPath);
    accountFile = AccountFileState{};
    std::memset(&unconfirmedEdit, 0, sizeof unconfirmedEdit);
    releaseSessionLock();
}

// The header and the records as parts of one write; an operation in the middle of an
// unconfirmed edit is written as it was before it when `asConfirmed` is false.
static int accountParts(unsigned char* header, WriteBuffer* parts, bool asConfirmed) {
    writeHeader(header);
    parts[0] = {header, headerSize};
    const int held = unconfirmedEdit.index;
    if (asConfirmed || !unconfirmedEdit.active || held < 0 || held >= account.count) {
        parts[1] = {account.operations, recordSize * account.count};
        return 2;
    }
    parts[1] = {account.operations, recordSize * held};
    parts[2] = {&unconfirmedEdit.before, recordSize};
    parts[3] = {account.operations + held + 1, recordSize * (account.count - held - 1)};
    return 4;
}

// The name of a file beside the account file (links followed): its name + suffix.
static bool besideAccount(const char* suffix, char* out, std::size_t size) {
    char target[4096];
    if (!resolveLinks(accountPath, target, sizeof target)) return false;
    int n = std::snprintf(out, size, "%s%s", target, suffix);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

// The account to a new numbered copy beside its file, with the account file's owner and
// permission bits when it is a regular file.
static bool writeCopyBeside(const char* suffix, bool asConfirmed, char* kept,
                            std::size_t keptSize) {
    char base[sizeof accountFile.recoveryPath];
    if (!besideAccount(suffix, base, sizeof base)) return false;
    unsigned char header[headerSize];
    WriteBuffer parts[4];
    int n = accountParts(header, parts, asConfirmed);
    FileIdentity like = fileIdentityOf(accountPath);
    if (!like.regular) like.exists = false;
    return writeNumberedCopy(base, parts, n, like, kept, keptSize);
}

bool writeRecoveryCopy() {
    return writeCopyBeside(".save", false, accountFile.recoveryPath,
                           sizeof accountFile.recoveryPath);
}

bool writeAccountCopy(const char* suffix, char* kept, std::size_t keptSize) {
    return writeCopyBeside(suffix, true, kept, keptSize);
}

SaveResult writeAccountFile() {
    if (accountFile.readOnly) return SaveResult::readOnly;
    // What was not a readable regular file is never replaced.
    if (accountFile.source == AccountSource::notRegular ||
        accountFile.source == AccountSource::unreadable)
        return SaveResult::failed;
    FileIdentity expected = accountFile.loaded;
    if (accountFile.damagedPending) {
        // The damaged file is kept: moved to talvor.dat.bad (or .bad.1 ...) before the save.
        FileIdentity now = fileIdentityOf(accountPath);
        if (now.exists && !sameFileVersion(now, expected)) {
            accountFile.recoveryPath[0] = '\0';
            writeRecoveryCopy();
            return SaveResult::changed;
        }
        if (!moveAsideNumbered(accountPath, ".bad") && fileIdentityOf(accountPath).exists)
            return SaveResult::failed;
        accountFile.damagedPending = false;
        expected = FileIdentity{};
    }
    unsigned char header[headerSize];
    WriteBuffer parts[4];
    int n = accountParts(header, parts, true);
    FileIdentity written{};
    switch (replaceFileSafely(accountPath, parts, n, &expected, &written)) {
    case ReplaceStatus::written:
        accountFile.loaded = written;
        accountFile.source = AccountSource::file;
        account.dirty = false;
        noteAccountSaved();
        return SaveResult::written;
    case ReplaceStatus::changed:
        accountFile.recoveryPath[0] = '\0';
        writeRecoveryCopy();
        return SaveResult::changed;
    case ReplaceStatus::failed: break;
    }
    return SaveResult::failed;
}

// ---- The recovery copies at start-up -----------------------------------------------------

static bool newerThan(const FileIdentity& a, const FileIdentity& b) {
    return a.modifiedSeconds > b.modifiedSeconds || (a.modifiedSeconds == b.modifiedSeconds &&
                                                     a.modifiedNanoseconds > b.modifiedNanoseconds);
}

// The number of operations of the file at path when its header and length agree, else -1.
static int wholeAccountOperations(const char* path) {
    unsigned char header[headerSize];
    const ReadBuffer buffers[] = {{header, headerSize}};
    std::size_t length = 0;
    FileIdentity read{};
    ReadStatus status = readRegularFile(path, buffers, 1, length, read, false, nullptr);
    bool headerRead =
        (status == ReadStatus::ok || status == ReadStatus::tooLarge) && length == headerSize;
    if (headerRead && headerFits(header, static_cast<unsigned long>(read.size)))
        return getInt32(header + 6);
    return -1;
}

struct SurveyContext {
    RecoverySurvey* survey;
    FileIdentity account;
};

static void noteRecoveryCopy(const char* path, const FileIdentity& identity, void* context) {
    auto& c = *static_cast<SurveyContext*>(context);
    RecoverySurvey& s = *c.survey;
    if (c.account.exists && !newerThan(identity, c.account)) return;
    RecoveryCopy found{};
    std::snprintf(found.path, sizeof found.path, "%s", path);
    found.operations = wholeAccountOperations(path);
    found.written = localTimeOf(identity.modifiedSeconds);
    found.identity = identity;
    // A copy that someone else put beside the account never becomes it.
    bool own =
        identity.owner == currentUser() || (c.account.exists && identity.owner == c.account.owner);
    bool whole = found.operations >= 0;
    bool newest = s.waiting == 0 || newerThan(identity, s.newest.identity);
    ++s.waiting;
    if (!own) ++s.foreign;
    else if (!whole) ++s.damaged;
    if (newest) {
        s.newest = found;
        s.newestDamaged = own && !whole;
    }
    if (own && whole && (!s.offered || newerThan(identity, s.copy.identity))) {
        s.copy = found;
        s.offered = true;
    }
}

bool surveyRecoveryCopies(RecoverySurvey& survey) {
    survey = RecoverySurvey{};
    char base[sizeof survey.copy.path];
    if (!besideAccount(".save", base, sizeof base)) return false;
    SurveyContext context{&survey, fileIdentityOf(accountPath)};
    forEachNumberedCopy(base, noteRecoveryCopy, &context);
    return survey.waiting > 0;
}

bool recoveryCopyCanBeTaken() {
    return !accountFile.readOnly && (accountFile.source == AccountSource::file ||
                                     accountFile.source == AccountSource::damaged ||
                                     accountFile.source == AccountSource::missing);
}

// Whole file images: the copy taken back, and the account file as it was.
static constexpr unsigned long largestImage = headerSize + recordSize * maxOperations;
static unsigned char copyImage[largestImage];
static unsigned char formerImage[largestImage];

// Reads the whole regular file at path into image; its identity into identity. False when it
// could not be read whole or is longer than an account.
static bool readImage(const char* path, unsigned char* image, std::size_t& length,
                      FileIdentity& identity) {
    const ReadBuffer buffers[] = {{image, largestImage}};
    return readRegularFile(path, buffers, 1, length, identity, false, nullptr) == ReadStatus::ok;
}

// The account file as it is goes aside under a new name; kept gets it ("" when there was no
// file). expected becomes what the path must hold for the copy to be written over it.
static TakeBackResult putAccountAside(FileIdentity& expected, char* kept, std::size_t keptSize) {
    expected = accountFile.loaded;
    if (accountFile.source == AccountSource::missing) {
        expected = FileIdentity{};
        return TakeBackResult::taken;
    }
    if (accountFile.source == AccountSource::damaged) {
        // Of any length: moved, as a save would move it.
        FileIdentity now = fileIdentityOf(accountPath);
        if (now.exists && !sameFileVersion(now, expected)) return TakeBackResult::accountChanged;
        if (now.exists && !moveAsideNumbered(accountPath, ".avant-reprise", kept, keptSize))
            return TakeBackResult::failed;
        accountFile.damagedPending = false;
        accountFile.loaded = expected = FileIdentity{};
        return TakeBackResult::taken;
    }
    // A sound file is copied, so that its links, owner and permission bits stay with the
    // account.
    std::size_t length = 0;
    FileIdentity now{};
    if (!readImage(accountPath, formerImage, length, now) || !sameFileVersion(now, expected))
        return TakeBackResult::accountChanged;
    char base[4096];
    const WriteBuffer parts[] = {{formerImage, length}};
    if (!besideAccount(".avant-reprise", base, sizeof base) ||
        !writeNumberedCopy(base, parts, 1, now, kept, keptSize))
        return TakeBackResult::failed;
    return TakeBackResult::taken;
}

TakeBackResult takeBackRecoveryCopy(const RecoveryCopy& copy, char* kept, std::size_t keptSize) {
    kept[0] = '\0';
    if (!recoveryCopyCanBeTaken()) return TakeBackResult::failed;
    // The copy, read whole, must be the one offered and still a whole account.
    std::size_t length = 0;
    FileIdentity read{};
    if (!readImage(copy.path, copyImage, length, read) || !sameFileVersion(read, copy.identity) ||
        read.owner != copy.identity.owner || !headerFits(copyImage, length))
        return TakeBackResult::copyChanged;
    const bool hadFile = accountFile.source != AccountSource::missing;
    FileIdentity expected{};
    TakeBackResult aside = putAccountAside(expected, kept, keptSize);
    if (aside != TakeBackResult::taken) return aside;
    const WriteBuffer parts[] = {{copyImage, length}};
    FileIdentity written{};
    ReplaceStatus status = replaceFileSafely(accountPath, parts, 1, &expected, &written);
    if (status != ReplaceStatus::written) {
        // The account file was not replaced: a copy made of it is not needed.
        if (accountFile.source == AccountSource::file && kept[0] != '\0') {
            std::remove(kept);
            kept[0] = '\0';
        }
        return status == ReplaceStatus::changed ? TakeBackResult::accountChanged
                                                : TakeBackResult::failed;
    }
    // A new file gets the session lock; a replaced one took it along.
    if (!hadFile) takeSessionLock(accountPath);
    std::remove(copy.path);
    loadAccountImage(copyImage, length);
    accountFile.source = AccountSource::file;
    accountFile.loaded = written;
    accountFile.damagedPending = false;
    account.dirty = false;
    return TakeBackResult::taken;
}
