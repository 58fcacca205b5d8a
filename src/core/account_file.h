// The account file: finding and loading it with its checks, the session lock, saving it
// safely, the recovery copy written when a session ends with unsaved changes (beside the
// account, else in the user's state folder). Nothing here draws: the messages about the file
// are the screen's.
#pragma once

#include "core/account.h"
#include "platform/files.h"

// The path of the account file as found (the current folder, or beside the program, whatever
// the length of the program's path).
extern char accountPath[4096];

// What the loader found at accountPath.
enum class AccountSource {
    file,       // a sound account file, now loaded
    missing,    // no file: the fresh account
    damaged,    // a file that failed the checks: kept, moved aside before the first save
    notRegular, // a folder, a FIFO, a device, a socket: never read nor written
    unreadable, // a file that cannot be read: never written
};

struct AccountFileState {
    AccountSource source;
    FileIdentity loaded;     // the file as loaded or last saved; a save checks it is still so
    char target[4096];       // the name the account's path led to when loaded (links followed, ""
                             // when not loaded): a save expects it there, copies go beside it
    bool damagedPending;     // the damaged file is still to be kept aside before a save
    bool readOnly;           // another program holds the account's lock: nothing is saved
    char recoveryPath[4096]; // the recovery copy written last, "" when none
    WriteFault fault;        // why the last save, or the last copy, failed
    char keptCopy[4096];     // the whole copy kept by a save in place that failed part way, "" when
                             // none: the account file holds the program's own partial write
    FileIdentity keptIdentity;
};
extern AccountFileState accountFile;

// Finds the account (the current folder, else beside the program), takes its session lock and
// loads it; accountPath is set. A file that cannot be loaded leaves the account untouched.
AccountSource findAndLoadAccount(const char* programPath);
// Loads the account file at path with the loader's checks; with lock, also takes the session
// lock (accountFile.readOnly tells whether another program has it). The account is untouched
// unless the file is sound.
AccountSource loadAccountFile(const char* path, bool lock);
// Makes the account the fresh one: the starting operation dated today, the entry line
// selected. withHeader also resets the saved header values (display-from, currency, balance
// mode) and the marked totals.
void makeFreshAccount(bool withHeader);

enum class SaveResult {
    written,  // the file holds the account; dirty is clear
    failed,   // nothing was replaced; the old file is whole
    changed,  // the file was changed or replaced by another program since it was loaded: it
              // was left as it is and the account went to the recovery copy (recoveryPath,
              // "" when that copy could not be written either)
    readOnly, // the account is open read-only
};
// Writes the account to its file (what F2 and the quit box do, without their messages).
SaveResult writeAccountFile();
// Writes the account, as it was before any unconfirmed edit, to a new recovery copy beside the
// account file (talvor.dat.save, or .save.1 ...), else in the state folder when none can be
// written there (a folder read-only or full, every name taken). False when it could not be
// written (accountFile.fault says why).
bool writeRecoveryCopy();
// Writes the account as it is to a new numbered copy named after the account file and suffix
// (talvor.dat.avant-import, or .1 ...), else in the state folder; its name into used. False when
// it could not be written.
bool writeAccountCopy(const char* suffix, char* used, std::size_t usedSize);

// An edit in progress changes the operation at index before it is confirmed: a recovery copy
// written meanwhile holds `before` instead.
void holdUnconfirmedEdit(int index, const Operation& before);
void releaseUnconfirmedEdit();

// A recovery copy beside the account: its name, its number of operations (-1 when it does not
// read as a whole account), when it was written, and the file as it was found.
struct RecoveryCopy {
    char path[4096];
    int operations;
    LocalTime written;
    FileIdentity identity;
};
// The recovery copies waiting beside the account or in the state folder: those newer than the
// account file, and the temporary files of a save that did not finish, unless a whole account
// file holds their very bytes (a save cut short may leave the account's time newer than its
// whole copy: the account's bytes tell, never its time).
struct RecoverySurvey {
    int waiting;        // how many
    int damaged;        // of those, the user's own that do not read as a whole account
    int foreign;        // of those, another user's: never offered
    bool newestDamaged; // the newest of them is a damaged one
    RecoveryCopy newest;
    bool offered;      // a copy can be taken back: the newest whole one of the user's own
    RecoveryCopy copy; // that copy
};
// Looks at the recovery copies of the account; true when one is waiting. A copy is the user's
// own when the user the program runs as, or the account file's owner, owns it. A temporary file
// of the user's own that holds nothing (empty) or the very bytes of the whole account loaded is
// removed, when this session holds the account's lock; any other stays until it is taken back.
bool surveyRecoveryCopies(RecoverySurvey& survey);

// Whether the account file may be replaced by a recovery copy: it is not open read-only, and
// it is a regular file (sound or damaged) or missing.
bool recoveryCopyCanBeTaken();
enum class TakeBackResult {
    taken,          // the copy is the account, loaded, not dirty
    takenUnsynced,  // the copy is the account file and is loaded, but the folder could not be
                    // synced (a crash may bring the old file back): dirty, so that F2 saves it
                    // again, and the copy stays
    copyChanged,    // the copy is no longer the one offered, or no longer whole
    accountChanged, // the account file is no longer the one loaded
    failed,         // it could not be written
};
// Makes the recovery copy the account: the account file as it is goes aside to a new numbered
// copy (talvor.dat.avant-reprise, or .avant-reprise.1 ..., else in the state folder; its name
// into kept, "" when there was no file), the copy's bytes become the account file through the
// safe save, the copy is removed and the account is loaded from it, the session lock held on
// the new file. On any failure the account in memory is as it was, and so is the account file
// (a damaged file may have gone aside already, as a save would have moved it), unless a write
// in place was cut short: the account file then holds the program's partial write, its whole
// copy is in accountFile.keptCopy, the account as it was stays in kept, and the account is
// marked changed. accountFile.fault says why it failed.
TakeBackResult takeBackRecoveryCopy(const RecoveryCopy& copy, char* kept, std::size_t keptSize);

// The file image of the account (header and records) into out; returns its length.
// out must hold 10 + 44 × count bytes.
unsigned long accountImage(unsigned char* out);
// The same image with no copy of the records, as a save writes it: the header into header,
// then the live records, as accountImageParts parts (the header's, the records'); they hold
// while the account is not changed.
inline constexpr int accountImageParts = 2;
inline constexpr std::size_t accountHeaderBytes = 10;
void accountImageInParts(unsigned char* header, WriteBuffer* parts);
// Reads an account from a file image, with the checks of the loader. False when damaged,
// and the account is then untouched.
bool loadAccountImage(const unsigned char* data, unsigned long length);

// Forgets the file's state (for tests).
void resetAccountFileState();
