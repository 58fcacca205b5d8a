#include "core/account_file.h"

#include "core/account.h"
#include "core/modification_log.h"

#include <cstdio>
#include <cstring>

char accountPath[4096];
AccountFileState accountFile;

static constexpr unsigned long headerSize = accountHeaderBytes;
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
    const unsigned long count = static_cast<unsigned long>(account.count);
    std::memcpy(out + headerSize, account.operations, recordSize * count);
    return headerSize + recordSize * count;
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
    accountFile.fault = WriteFault::none;
    accountFile.keptCopy[0] = '\0';
    if (!resolveLinks(path, accountFile.target, sizeof accountFile.target))
        accountFile.target[0] = '\0';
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
    // The fresh account, saved here: the file's state is this folder's again.
    if (there == AccountSource::missing) return loadAccountFile(accountPath, true);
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
        parts[1] = {account.operations, recordSize * static_cast<std::size_t>(account.count)};
        return 2;
    }
    parts[1] = {account.operations, recordSize * static_cast<std::size_t>(held)};
    parts[2] = {&unconfirmedEdit.before, recordSize};
    parts[3] = {account.operations + held + 1,
                recordSize * static_cast<std::size_t>(account.count - held - 1)};
    return 4;
}

void accountImageInParts(unsigned char* header, WriteBuffer* parts) {
    accountParts(header, parts, true);
}

// A header no loader accepts (a negative count and first displayed operation): it stands over
// the file's own while a save rewrites the file in place, so that a write cut short reads as a
// damaged file, never as an account.
static const unsigned char unreadableHeader[headerSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A whole file of at most an account's length, mapped while it is read or copied: no copy of it
// in the register. Its identity carries the hash of its bytes. False when it could not be read
// whole or is longer than an account.
static constexpr unsigned long largestImage = headerSize + recordSize * maxOperations;
static bool mapImage(const char* path, MappedFile& image) {
    return mapRegularFile(path, largestImage, image) == ReadStatus::ok;
}
static const unsigned char* bytesOf(const MappedFile& image) {
    return reinterpret_cast<const unsigned char*>(image.data);
}

// The name of a file beside the account file: the name its path led to when it was loaded
// (links followed then, so that a link planted since leads nowhere), + suffix.
static bool besideAccount(const char* suffix, char* out, std::size_t size) {
    char target[4096];
    if (accountFile.target[0] != '\0')
        std::snprintf(target, sizeof target, "%s", accountFile.target);
    else if (!resolveLinks(accountPath, target, sizeof target)) return false;
    int n = std::snprintf(out, size, "%s%s", target, suffix);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

// A new numbered copy of the parts named after the account file and suffix: beside it, else in
// the state folder. When neither could be written, accountFile.fault says why the state
// folder's failed (where the user would find it).
static bool writeCopyAside(const char* suffix, const WriteBuffer* parts, int partCount,
                           const FileIdentity& like, char* used, std::size_t usedSize) {
    char base[4096], target[4096];
    if (besideAccount(suffix, base, sizeof base) &&
        writeNumberedCopy(base, parts, partCount, like, used, usedSize))
        return true;
    WriteFault fault = WriteFault::nameTooLong;
    if (besideAccount("", target, sizeof target) &&
        writeCopyInStateFolder(target, suffix, parts, partCount, like, used, usedSize, &fault))
        return true;
    accountFile.fault = fault;
    return false;
}

// The account file as it is now, for the permission bits of a copy.
static FileIdentity accountFileNow() {
    char target[4096];
    FileIdentity like =
        besideAccount("", target, sizeof target) ? fileIdentityOf(target) : FileIdentity{};
    if (!like.regular) like.exists = false;
    return like;
}

bool writeRecoveryCopy() {
    unsigned char header[headerSize];
    WriteBuffer parts[4];
    int n = accountParts(header, parts, false);
    return writeCopyAside(".save", parts, n, accountFileNow(), accountFile.recoveryPath,
                          sizeof accountFile.recoveryPath);
}

bool writeAccountCopy(const char* suffix, char* used, std::size_t usedSize) {
    unsigned char header[headerSize];
    WriteBuffer parts[4];
    int n = accountParts(header, parts, true);
    return writeCopyAside(suffix, parts, n, accountFileNow(), used, usedSize);
}

// Keeps the damaged account file as it is under its name + suffix (or a numbered one) before it
// is replaced: copied there, so that the save then replaces it at once (its names kept, and the
// account's name never empty); moved there when it is longer than any account. expected becomes
// what the save must find at the path.
static bool keepDamagedAside(const char* suffix, FileIdentity& expected, char* kept,
                             std::size_t keptSize) {
    MappedFile former{};
    if (mapImage(accountPath, former)) {
        const WriteBuffer parts[] = {{former.data, former.length}};
        const bool keptAside = sameFileContents(former.identity, expected) &&
                               writeCopyAside(suffix, parts, 1, former.identity, kept, keptSize);
        unmapFile(former);
        return keptAside;
    }
    if (!moveAsideNumbered(accountPath, suffix, kept, keptSize)) return false;
    accountFile.loaded = expected = FileIdentity{};
    return true;
}

// The copy kept by a save in place cut short holds nothing newer once the account is whole.
static void forgetKeptCopy() {
    if (accountFile.keptCopy[0] != '\0' &&
        sameFileVersion(fileIdentityOf(accountFile.keptCopy), accountFile.keptIdentity))
        removeFile(accountFile.keptCopy);
    accountFile.keptCopy[0] = '\0';
}

// A replacement that failed: why, and when it left the program's own bytes at the path (a write
// in place cut short, or a new file renamed there whose folder could not be synced), the file
// as it is now, so that the next save does not take it for another program's; a write in place
// cut short also leaves its whole copy.
static void noteFailedReplace(const ReplaceOutcome& outcome) {
    accountFile.fault = outcome.fault;
    if (outcome.unsynced) {
        accountFile.loaded = outcome.written;
        accountFile.source = AccountSource::file;
        return;
    }
    if (outcome.keptCopy[0] == '\0') return;
    forgetKeptCopy();
    accountFile.loaded = outcome.written;
    std::snprintf(accountFile.keptCopy, sizeof accountFile.keptCopy, "%s", outcome.keptCopy);
    accountFile.keptIdentity = outcome.keptIdentity;
}

// The file was changed by another program: the account goes to a recovery copy instead (when
// it cannot, accountFile.fault says why).
static SaveResult keepInRecoveryCopy() {
    accountFile.recoveryPath[0] = '\0';
    if (writeRecoveryCopy()) accountFile.fault = WriteFault::none;
    return SaveResult::changed;
}

SaveResult writeAccountFile() {
    accountFile.fault = WriteFault::none;
    if (accountFile.readOnly) return SaveResult::readOnly;
    // What was not a readable regular file is never replaced.
    if (accountFile.source == AccountSource::notRegular ||
        accountFile.source == AccountSource::unreadable) {
        accountFile.fault = accountFile.source == AccountSource::notRegular ? WriteFault::notRegular
                                                                            : WriteFault::other;
        return SaveResult::failed;
    }
    FileIdentity expected = accountFile.loaded;
    if (accountFile.damagedPending) {
        // The damaged file is kept: in talvor.dat.bad (or .bad.1 ...) before the save.
        char kept[4096];
        switch (checkFile(accountPath, accountFile.target, expected)) {
        case FileCheck::changed: return keepInRecoveryCopy();
        case FileCheck::unreachable:
            accountFile.fault = WriteFault::other;
            return SaveResult::failed;
        case FileCheck::gone: expected = FileIdentity{}; break;
        case FileCheck::unchanged:
            if (!keepDamagedAside(".bad", expected, kept, sizeof kept)) {
                if (accountFile.fault == WriteFault::none) accountFile.fault = WriteFault::other;
                return SaveResult::failed;
            }
            break;
        }
        accountFile.damagedPending = false;
    }
    unsigned char header[headerSize];
    WriteBuffer parts[4];
    int n = accountParts(header, parts, true);
    ReplaceOutcome outcome;
    switch (replaceFileSafely(accountPath, parts, n, unreadableHeader, &expected,
                              accountFile.target, outcome)) {
    case ReplaceStatus::written:
        forgetKeptCopy();
        accountFile.loaded = outcome.written;
        accountFile.source = AccountSource::file;
        account.dirty = false;
        noteAccountSaved();
        return SaveResult::written;
    case ReplaceStatus::changed: return keepInRecoveryCopy();
    case ReplaceStatus::failed: noteFailedReplace(outcome); break;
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
    FileIdentity account; // the account file as it is now
    FileIdentity whole;   // the account file as loaded, when it was loaded whole, else none
    bool lockHeld;        // this session holds its lock
};

// Whether a save's temporary file holds nothing that the whole account file lacks: it is empty,
// or it holds the account's very bytes.
static bool heldByAccount(const char* path, const FileIdentity& identity,
                          const FileIdentity& whole) {
    if (identity.size == 0) return true;
    if (!whole.exists || !whole.contentKnown || identity.size != whole.size) return false;
    MappedFile copy{};
    const bool held = mapImage(path, copy) && sameFileContents(copy.identity, whole);
    unmapFile(copy);
    return held;
}

static void noteRecoveryCopy(const char* path, const FileIdentity& identity, CopyKind kind,
                             void* context) {
    auto& c = *static_cast<SurveyContext*>(context);
    RecoverySurvey& s = *c.survey;
    // A copy that someone else put beside the account never becomes it.
    bool own =
        identity.owner == currentUser() || (c.account.exists && identity.owner == c.account.owner);
    // A recovery copy waits while it is newer than the account. A save's temporary file waits
    // unless the account holds its bytes, whatever the times: a save in place moves the
    // account's time when it reserves the space, before a byte of it changes, and a user who
    // saved something else since (a reset account, another key than R) made no copy of it.
    if (kind == CopyKind::recovery) {
        if (c.account.exists && !newerThan(identity, c.account)) return;
    } else if (heldByAccount(path, identity, c.whole)) {
        if (own && c.lockHeld) removeFile(path);
        return;
    }
    RecoveryCopy found{};
    std::snprintf(found.path, sizeof found.path, "%s", path);
    found.operations = wholeAccountOperations(path);
    found.written = localTimeOf(identity.modifiedSeconds);
    found.identity = identity;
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
    char target[sizeof survey.copy.path];
    if (!besideAccount("", target, sizeof target)) return false;
    SurveyContext context{&survey, fileIdentityOf(accountPath),
                          accountFile.source == AccountSource::file ? accountFile.loaded
                                                                    : FileIdentity{},
                          sessionLockHeld() && !accountFile.readOnly};
    forEachCopyOf(target, noteRecoveryCopy, &context);
    return survey.waiting > 0;
}

bool recoveryCopyCanBeTaken() {
    return !accountFile.readOnly && (accountFile.source == AccountSource::file ||
                                     accountFile.source == AccountSource::damaged ||
                                     accountFile.source == AccountSource::missing);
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
        switch (checkFile(accountPath, accountFile.target, expected)) {
        case FileCheck::changed:
        case FileCheck::unreachable: return TakeBackResult::accountChanged;
        case FileCheck::gone: expected = FileIdentity{}; break;
        case FileCheck::unchanged:
            // Kept as a save would keep it.
            if (!keepDamagedAside(".avant-reprise", expected, kept, keptSize))
                return TakeBackResult::failed;
            break;
        }
        accountFile.damagedPending = false;
        return TakeBackResult::taken;
    }
    // A sound file is copied, so that its links, owner and permission bits stay with the
    // account.
    MappedFile former{};
    TakeBackResult result = TakeBackResult::accountChanged;
    if (mapImage(accountPath, former) && former.length >= headerSize &&
        sameFileContents(former.identity, expected)) {
        const WriteBuffer parts[] = {{former.data, headerSize},
                                     {former.data + headerSize, former.length - headerSize}};
        result = writeCopyAside(".avant-reprise", parts, 2, former.identity, kept, keptSize)
                     ? TakeBackResult::taken
                     : TakeBackResult::failed;
    }
    unmapFile(former);
    return result;
}

// takeBackRecoveryCopy with the copy mapped.
static TakeBackResult takeBackMapped(const RecoveryCopy& copy, const MappedFile& image, char* kept,
                                     std::size_t keptSize) {
    const unsigned char* bytes = bytesOf(image);
    const std::size_t length = image.length;
    // The copy, read whole, must be the one offered and still a whole account.
    if (!sameFileVersion(image.identity, copy.identity) ||
        image.identity.owner != copy.identity.owner || !headerFits(bytes, length))
        return TakeBackResult::copyChanged;
    FileIdentity expected{};
    TakeBackResult aside = putAccountAside(expected, kept, keptSize);
    if (aside != TakeBackResult::taken) return aside;
    const WriteBuffer parts[] = {{bytes, headerSize}, {bytes + headerSize, length - headerSize}};
    ReplaceOutcome outcome;
    ReplaceStatus status = replaceFileSafely(accountPath, parts, 2, unreadableHeader, &expected,
                                             accountFile.target, outcome);
    if (status == ReplaceStatus::failed) noteFailedReplace(outcome);
    if (status == ReplaceStatus::failed && outcome.unsynced) {
        // The copy's bytes are the account file now, though a crash may still bring the old one
        // back: they are the account, to be saved again, and the copy stays until then.
        loadAccountImage(bytes, length);
        accountFile.damagedPending = false;
        account.dirty = true;
        return TakeBackResult::takenUnsynced;
    }
    if (status != ReplaceStatus::written) {
        if (outcome.keptCopy[0] != '\0') {
            // Cut short in place: the file holds the program's partial write, which the account
            // in memory is not, and the account as it was is aside.
            account.dirty = true;
        } else if (accountFile.source == AccountSource::file && kept[0] != '\0') {
            // The account file was not replaced: a copy made of it is not needed.
            removeFile(kept);
            kept[0] = '\0';
        }
        return status == ReplaceStatus::changed ? TakeBackResult::accountChanged
                                                : TakeBackResult::failed;
    }
    // The new file has the session lock: a replaced one took it along, a new one took it.
    removeFile(copy.path);
    loadAccountImage(bytes, length);
    forgetKeptCopy();
    accountFile.source = AccountSource::file;
    accountFile.loaded = outcome.written;
    accountFile.damagedPending = false;
    account.dirty = false;
    return TakeBackResult::taken;
}

TakeBackResult takeBackRecoveryCopy(const RecoveryCopy& copy, char* kept, std::size_t keptSize) {
    kept[0] = '\0';
    if (!recoveryCopyCanBeTaken()) return TakeBackResult::failed;
    MappedFile image{};
    if (!mapImage(copy.path, image)) return TakeBackResult::copyChanged;
    const TakeBackResult result = takeBackMapped(copy, image, kept, keptSize);
    unmapFile(image);
    return result;
}
