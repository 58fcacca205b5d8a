// The account file: finding and loading it with its checks, the session lock, saving it
// safely, the recovery copy written when a session ends with unsaved changes. Nothing here
// draws: the messages about the file are the screen's.
#pragma once

#include "core/account.h"
#include "platform/files.h"

// The path of the account file as found (the current folder, or beside the program).
extern char accountPath[256];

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
    bool damagedPending;     // the damaged file is still to be moved aside before a save
    bool readOnly;           // another program holds the account's lock: nothing is saved
    char recoveryPath[4096]; // the recovery copy written last, "" when none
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
// account file (talvor.dat.save, or .save.1 ...). False when it could not be written.
bool writeRecoveryCopy();

// An edit in progress changes the operation at index before it is confirmed: a recovery copy
// written meanwhile holds `before` instead.
void holdUnconfirmedEdit(int index, const Operation& before);
void releaseUnconfirmedEdit();

// A recovery copy beside the account that is newer than the account file: its name, its number
// of operations (-1 when it is not a sound account) and when it was written.
struct RecoveryCopy {
    char path[4096];
    int operations;
    LocalTime written;
};
bool findNewerRecoveryCopy(RecoveryCopy& copy);

// The file image of the account (header and records) into out; returns its length.
// out must hold 10 + 44 × count bytes.
unsigned long accountImage(unsigned char* out);
// Reads an account from a file image, with the checks of the loader. False when damaged,
// and the account is then untouched.
bool loadAccountImage(const unsigned char* data, unsigned long length);

// Forgets the file's state (for tests).
void resetAccountFileState();
