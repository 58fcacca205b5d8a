// The bank statements the review (F3) offers: the regular files named with an extension that
// platform/statement_formats.h lists (*.ofx, *.qfx, *.qif, *.csv, in any case) of the
// account's folder and of the user's download folder, newest first.
// Links are followed to the files they name; anything that is not a regular file is left out.
// Read without a heap: no opendir, no stdio.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int maxStatementFiles = 200;           // the newest ones, when there are more
inline constexpr std::size_t statementPathBytes = 1024; // a folder where the list looks
inline constexpr std::size_t statementNameBytes = 256;  // a file's name: at most 255 bytes

struct StatementFile {
    char name[statementNameBytes]; // its name in its folder
    bool inDownloads;              // in the download folder, else in the account's
    std::int64_t size;             // bytes
    std::int64_t modifiedSeconds;  // its modification time
    std::int64_t modifiedNanoseconds;
};

// Where the list looked: the account's folder ("." for the current one) and the download
// folder ("" when there is none, or when it is the account's).
struct StatementFolders {
    char account[statementPathBytes];
    char downloads[statementPathBytes];
};

// The path of a file listed: its folder, "/" and its name; its name alone in the current
// folder. The longest path is under statementPathBytes + statementNameBytes bytes.
void statementFilePath(const StatementFile& file, const StatementFolders& looked, char* out,
                       std::size_t size);
// What the list shows of it: its name, or for the download folder that folder's own name then
// the file's ("Téléchargements/releve.ofx").
void statementFileShown(const StatementFile& file, const StatementFolders& looked, char* out,
                        std::size_t size);

// The statements beside the account file at accountPath and in the download folder, newest
// first (then by path), at most capacity of them; returns how many.
int listStatementFiles(const char* accountPath, StatementFile* files, int capacity,
                       StatementFolders& looked);

// The user's download folder into out: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
// (else ~/.config/user-dirs.dirs), which is what `xdg-user-dir DOWNLOAD` reads, when it is a
// folder; else ~/Téléchargements, else ~/Downloads. False when none is a folder.
bool downloadFolder(char* out, std::size_t size);

// The value of XDG_DOWNLOAD_DIR in the text of a user-dirs.dirs file ("$HOME/..." with home
// put in, or an absolute path; the shell's backslash escapes undone) into out; false when the
// text does not set it so. A pure function, for tests.
bool downloadDirIn(const char* text, std::size_t length, const char* home, char* out,
                   std::size_t size);
