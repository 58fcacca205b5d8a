/*
 * Builds the list of bank statements to offer by scanning two folders, the account file's own and
 * the user's download folder, into one array supplied by the caller. Each directory entry is
 * filtered by name, then by file type, and inserted in sorted position, so the array stays ordered
 * and bounded throughout and no final sort is needed. The download folder comes from the
 * user-dirs.dirs text when that names a real folder, else from fixed names under the home. The
 * folders searched are recorded beside the list, and the path and display helpers need that same
 * record to turn an entry back into text.
 */
#include "platform/statement_files.h"
#include "platform/statement_formats.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a name ends with "." and an extension the review lists, in any case, after at least
// one other character.
bool isStatementName(const char* name) {
    // Only the last dot counts, so "a.csv.txt" is judged by "txt". A leading dot alone, as in
    // ".csv", is no extension.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) return false;
    // Each row is searched only up to its listed count: "A.CSV" matches, but "a.tsv" does not,
    // since the CSV row lists one extension of its three.
    for (const StatementFormatName& format : statementFormatNames)
        for (int k = 0; k < format.listed; ++k)
            if (strcasecmp(dot + 1, format.extensions[k]) == 0) return true;
    return false;
}

// a comes before b in the list: newer, then the account's folder first, then by name.
bool before(const StatementFile& a, const StatementFile& b) {
    if (a.modifiedSeconds != b.modifiedSeconds) return a.modifiedSeconds > b.modifiedSeconds;
    if (a.modifiedNanoseconds != b.modifiedNanoseconds)
        return a.modifiedNanoseconds > b.modifiedNanoseconds;
    // Reached with equal times: true when b is the one in the download folder, which puts the
    // account's file first.
    if (a.inDownloads != b.inDownloads) return b.inDownloads;
    return std::strcmp(a.name, b.name) < 0;
}

// The folder's part of a path in it: the folder and a "/" (none more after the root); nothing
// for the current one.
const char* folderSeparator(const char* folder) {
    const std::size_t f = std::strlen(folder);
    // The empty case is tested first, so that folder[f - 1] is never read before the start.
    return f == 0 || folder[f - 1] == '/' ? "" : "/";
}

// Puts file in its place in the list of count, which keeps at most capacity.
void insert(StatementFile* files, int& count, int capacity, const StatementFile& file) {
    // Relies on the list being sorted already: walks back from the end past the entries that file
    // precedes.
    int at = count;
    while (at > 0 && before(file, files[at - 1]))
        --at;
    // Older than everything in a full list, so it is dropped.
    if (at >= capacity) return;
    // In a full list the last entry is overwritten: with capacity 3, count 3 and at 0, two entries
    // move down and the third is lost. With room left, all entries from at on move.
    const int moved = (count < capacity ? count : capacity - 1) - at;
    if (moved > 0)
        std::memmove(&files[at + 1], &files[at],
                     sizeof(StatementFile) * static_cast<std::size_t>(moved));
    files[at] = file;
    if (count < capacity) ++count;
}

// Adds the statements of folder ("" for the current one).
void listFolder(const char* folder, bool downloads, StatementFile* files, int& count,
                int capacity) {
    // A folder that cannot be opened adds nothing, and what the list already holds stays.
    const int fd = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The records are read in place through a dirent64 pointer, so the buffer needs that type's
    // alignment.
    alignas(8) char entries[8192];
    for (;;) {
        const ssize_t got = getdents64(fd, entries, sizeof entries);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            // Advanced before the checks below, so that a skipped entry still moves the loop on.
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (!isStatementName(name) || std::strlen(name) >= statementNameBytes) continue;
            struct stat st;
            // Flags of 0 follow links, so a link is judged by its target, and a dangling one fails
            // here and is skipped.
            if (fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            StatementFile file{};
            std::snprintf(file.name, sizeof file.name, "%s", name);
            file.inDownloads = downloads;
            file.size = st.st_size;
            file.modifiedSeconds = st.st_mtim.tv_sec;
            file.modifiedNanoseconds = st.st_mtim.tv_nsec;
            insert(files, count, capacity, file);
        }
    }
    close(fd);
}

// Compares device and inode rather than text, so two spellings of one folder, or a link to it,
// count as the same. If either cannot be examined, the answer is false.
bool sameFolder(const char* a, const char* b) {
    struct stat x, y;
    return stat(a[0] ? a : ".", &x) == 0 && stat(b[0] ? b : ".", &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

} // namespace

bool downloadDirIn(const char* text, std::size_t length, const char* home, char* out,
                   std::size_t size) {
    static const char key[] = "XDG_DOWNLOAD_DIR=";
    bool found = false;
    std::size_t i = 0;
    while (i < length) {
        std::size_t end = i;
        while (end < length && text[end] != '\n')
            ++end;
        std::size_t p = i;
        while (p < end && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        // XDG_DOWNLOAD_DIR="$HOME/..." or "/...", the last such line counting, as a shell
        // reading the file would.
        if (end - p > sizeof key && std::memcmp(text + p, key, sizeof key - 1) == 0 &&
            text[p + sizeof key - 1] == '"') {
            p += sizeof key;
            std::size_t n = 0;
            bool ok = true;
            // $HOME must end there: "$HOMEX/a" falls to the other branch and is refused, as it
            // does not begin with "/".
            if (end - p >= 5 && std::memcmp(text + p, "$HOME", 5) == 0 &&
                (p + 5 == end || text[p + 5] == '/' || text[p + 5] == '"')) {
                const std::size_t h = std::strlen(home);
                // An empty home is refused here, and h < size keeps the copy inside out.
                ok = home[0] == '/' && h < size;
                if (ok) std::memcpy(out, home, h), n = h;
                p += 5;
            } else {
                ok = p < end && text[p] == '/';
            }
            for (; ok && p < end && text[p] != '"'; ++p) {
                // An escaped character is taken literally, so \" adds a quote instead of ending
                // the value.
                if (text[p] == '\\' && p + 1 < end) ++p;
                // Keeps one byte free for the terminating zero.
                if (n + 1 >= size) ok = false;
                else out[n++] = text[p];
            }
            if (ok && p < end) { // the closing quote
                out[n] = '\0';
                found = true;
            }
        }
        i = end + 1;
    }
    return found;
}

bool downloadFolder(char* out, std::size_t size) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') home = "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    char file[statementPathBytes];
    const int n = config != nullptr && config[0] == '/'
                      ? std::snprintf(file, sizeof file, "%s/user-dirs.dirs", config)
                      : std::snprintf(file, sizeof file, "%s/.config/user-dirs.dirs", home);
    // A truncated path is not opened, and without a home the file is not read even if
    // XDG_CONFIG_HOME is set.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof file && home[0] != '\0') {
        // O_NONBLOCK keeps the open from hanging on a FIFO of that name, which the regular-file
        // test then leaves unread.
        const int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            char text[16384];
            std::size_t length = 0;
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                while (length < sizeof text) {
                    const ssize_t r = read(fd, text + length, sizeof text - length);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    length += static_cast<std::size_t>(r);
                }
            close(fd);
            // With nothing read, length is 0 and this fails, as it does for a configured folder
            // that does not exist; both go on to the names below.
            if (downloadDirIn(text, length, home, out, size) && isFolder(out)) return true;
        }
    }
    if (home[0] == '\0') return false;
    for (const char* name : {"Téléchargements", "Downloads"}) {
        const int m = std::snprintf(out, size, "%s/%s", home, name);
        if (m > 0 && static_cast<std::size_t>(m) < size && isFolder(out)) return true;
    }
    // out still holds the last candidate tried.
    out[0] = '\0';
    return false;
}

int listStatementFiles(const char* accountPath, StatementFile* files, int capacity,
                       StatementFolders& looked) {
    int count = 0;
    // The account's folder, as its path names it ("" the current one).
    const char* slash = std::strrchr(accountPath, '/');
    // "a.dat" gives 0, "/a.dat" gives 1 to keep the root, and "books/a.dat" gives 5.
    const int folderLength = slash == nullptr       ? 0
                             : slash == accountPath ? 1
                                                    : static_cast<int>(slash - accountPath);
    char folder[statementPathBytes];
    std::snprintf(folder, sizeof folder, "%.*s", folderLength, accountPath);
    std::snprintf(looked.account, sizeof looked.account, "%s", folder[0] ? folder : ".");
    listFolder(folder, false, files, count, capacity);

    char* downloads = looked.downloads;
    // Listing the same folder twice would show each of its files twice.
    if (!downloadFolder(downloads, sizeof looked.downloads) || sameFolder(downloads, folder)) {
        // Needed in both cases: without a home, downloadFolder returns false and leaves the buffer
        // unwritten.
        downloads[0] = '\0';
        return count;
    }
    // statementFileShown takes what follows the last "/", which a trailing one would leave empty.
    // The root itself is kept.
    for (std::size_t n = std::strlen(downloads); n > 1 && downloads[n - 1] == '/'; --n)
        downloads[n - 1] = '\0';
    // Continues with the same list and count, so both folders compete for the one capacity.
    listFolder(downloads, true, files, count, capacity);
    return count;
}

void statementFilePath(const StatementFile& file, const StatementFolders& looked, char* out,
                       std::size_t size) {
    // Turns the "." recorded for the current folder back into "", so that the path is the bare
    // name.
    const char* folder = file.inDownloads                        ? looked.downloads
                         : std::strcmp(looked.account, ".") == 0 ? ""
                                                                 : looked.account;
    std::snprintf(out, size, "%s%s%s", folder, folderSeparator(folder), file.name);
}

void statementFileShown(const StatementFile& file, const StatementFolders& looked, char* out,
                        std::size_t size) {
    const char* slash = std::strrchr(looked.downloads, '/');
    const char* own = slash != nullptr ? slash + 1 : looked.downloads;
    if (file.inDownloads) std::snprintf(out, size, "%s/%s", own, file.name);
    else std::snprintf(out, size, "%s", file.name);
}
