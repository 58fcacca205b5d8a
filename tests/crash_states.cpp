// The crash-state checker: the recording calls, the changes they make as a crash may keep them,
// and the states rebuilt from every combination the model allows.
#include "crash_states.h"

#include "platform/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace crash {

// Puts its own functions into the fileCalls table, so that code making its file calls through that
// table is recorded or made to fail. A Recorder reads the watched folders as they stand and then
// notes successful calls on the files and names there. Its replay stops the recording, splits the
// calls into changes, and for each crash point writes the possible states back into those same
// folders and runs the check on them. A FaultInjector wraps whatever table is installed and
// strikes one call by its number. The table holds plain functions, which reach their object
// through a static active pointer, so one object of each type can be active at a time.
Recorder* Recorder::active = nullptr;

namespace {

// Writes are cut at multiples of this offset within the file, so a crash may keep one sector of a
// write and lose the next, but keeps or loses each piece whole.
constexpr std::int64_t sector = 512;
// Times come from the number of the change and not from the clock, so a replay builds the same
// states on every run. Change 3 dates its file 1500000003.
constexpr std::int64_t firstChangeTime = 1500000000; // the time of the n-th change: this + n

// The folder (its real path) and the name of a path.
std::pair<std::string, std::string> entryOf(const char* path) {
    // Only the folder is resolved: "f" gives the real path of "." and "f", "/f" gives "/" and "f".
    // A last part that is a symbolic link keeps its own name, since rename, link and unlink act on
    // names. A folder that cannot be resolved gives "", which is why the refusal checks first make
    // sure that the refused folder is not itself "".
    std::string p = path;
    std::size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr) return {"", name};
    return {real, name};
}

// lstat looks at the name itself, so a symbolic link counts as existing even where its target is
// gone. On false, inode is left as it was.
bool inodeOf(const char* path, std::uint64_t& inode) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    inode = st.st_ino;
    return true;
}

// What a folder that refuses changes (refused, "" for none) refuses, as one the user may not
// write: a new name, a rename out of it or into it, a link into it, a removal.
bool refusesNewName(const std::string& refused, const char* path, int flags) {
    std::uint64_t inode;
    // A name that already exists passes even with O_CREAT, because opening it adds nothing to the
    // folder. Only its existence matters here; the inode is not used.
    return !refused.empty() && (flags & O_CREAT) && !inodeOf(path, inode) &&
           entryOf(path).first == refused;
}
bool refusesNaming(const std::string& refused, const char* from, const char* to, bool rename) {
    // A rename takes a name out of the source folder and so needs both folders to allow changes. A
    // link leaves the source folder as it is, so only the destination counts.
    return !refused.empty() &&
           (entryOf(to).first == refused || (rename && entryOf(from).first == refused));
}
bool refusesRemoval(const std::string& refused, const char* path) {
    return !refused.empty() && entryOf(path).first == refused;
}
int refusal() {
    // The result has the shape of a failed system call, and the callers return it before making
    // the real one, so a refused call changes nothing on disk and is not recorded.
    errno = EACCES;
    return -1;
}

int recordedOpen(const char* path, int flags, mode_t mode) {
    Recorder& r = *Recorder::active;
    std::uint64_t inode = 0;
    if (refusesNewName(r.refusedFolder(), path, flags)) return refusal();
    // This has to be asked before the open: afterwards the name exists either way, and a file just
    // created could not be told from one merely opened.
    const bool existed = inodeOf(path, inode);
    auto [folder, name] = entryOf(path);
    int fd = systemFileCalls.open(path, flags, mode);
    struct stat st;
    // The test of fd comes first so that fstat does not run after a failed open and the caller
    // still finds the errno of the open itself. The other recording functions test their result
    // first for the same reason.
    if (fd >= 0 && (flags & O_CREAT) && !existed && r.watched(folder) && fstat(fd, &st) == 0) {
        Recorder::Call c = Recorder::call(Recorder::Call::create, folder, name);
        c.file = r.newFile(st.st_ino);
        r.record(c);
    }
    return fd;
}

ssize_t recordedPwrite(int fd, const void* data, size_t size, off_t offset) {
    ssize_t n = systemFileCalls.pwrite(fd, data, size, offset);
    struct stat st;
    Recorder& r = *Recorder::active;
    if (n > 0 && fstat(fd, &st) == 0 && r.fileOfInode(st.st_ino) >= 0) {
        Recorder::Call c = Recorder::call(Recorder::Call::write);
        c.file = r.fileOfInode(st.st_ino);
        c.offset = offset;
        auto p = static_cast<const unsigned char*>(data);
        // Takes n bytes and not size: after a short write only the part that was really written
        // may turn up in a rebuilt state.
        c.bytes.assign(p, p + n);
        r.record(c);
    }
    return n;
}

int recordedFsync(int fd) {
    int result = systemFileCalls.fsync(fd);
    struct stat st;
    Recorder& r = *Recorder::active;
    if (result == 0 && fstat(fd, &st) == 0) {
        // Files and folders are both synced through a descriptor, but they keep different changes:
        // a file sync its bytes, length and time, a folder sync its names. So they become
        // different kinds of call. A folder that is not watched has no entry and gives "", and its
        // sync is left out.
        if (S_ISDIR(st.st_mode)) {
            std::string folder = r.folderOfInode(st.st_ino);
            if (!folder.empty()) r.record(Recorder::call(Recorder::Call::syncFolder, folder));
        } else if (r.fileOfInode(st.st_ino) >= 0) {
            Recorder::Call c = Recorder::call(Recorder::Call::syncFile);
            c.file = r.fileOfInode(st.st_ino);
            r.record(c);
        }
    }
    return result;
}

int recordedFallocate(int fd, int mode, off_t offset, off_t size) {
    int result = systemFileCalls.fallocate(fd, mode, offset, size);
    struct stat st;
    Recorder& r = *Recorder::active;
    if (result == 0 && fstat(fd, &st) == 0 && r.fileOfInode(st.st_ino) >= 0) {
        Recorder::Call c = Recorder::call(Recorder::Call::reserve);
        c.file = r.fileOfInode(st.st_ino);
        // The end of the reserved range, not its length: offset 4096 with size 8192 gives 12288.
        // With FALLOC_FL_KEEP_SIZE the file's length stays, which grows passes on to addChangesOf.
        c.size = offset + size;
        c.grows = (mode & FALLOC_FL_KEEP_SIZE) == 0;
        r.record(c);
    }
    return result;
}

int recordedFtruncate(int fd, off_t size) {
    int result = systemFileCalls.ftruncate(fd, size);
    struct stat st;
    Recorder& r = *Recorder::active;
    if (result == 0 && fstat(fd, &st) == 0 && r.fileOfInode(st.st_ino) >= 0) {
        Recorder::Call c = Recorder::call(Recorder::Call::truncate);
        c.file = r.fileOfInode(st.st_ino);
        c.size = size;
        r.record(c);
    }
    return result;
}

// rename, the no-replace rename and link: a name of the source's file appears at `to`.
int recordedNaming(const char* from, const char* to, Recorder::Call::Kind kind,
                   int (*call)(const char*, const char*)) {
    Recorder& r = *Recorder::active;
    if (refusesNaming(r.refusedFolder(), from, to, kind == Recorder::Call::rename))
        return refusal();
    auto source = entryOf(from), destination = entryOf(to);
    std::uint64_t inode = 0;
    // The inode is read before the call, since after a rename `from` no longer leads to the file.
    bool known = inodeOf(from, inode);
    int result = call(from, to);
    if (result == 0 && known && r.watched(destination.first)) {
        Recorder::Call c = Recorder::call(kind, source.first, source.second);
        c.folder2 = destination.first;
        c.name2 = destination.second;
        c.file = r.fileOfInode(inode);
        r.record(c);
    }
    return result;
}

int recordedRename(const char* from, const char* to) {
    return recordedNaming(from, to, Recorder::Call::rename, systemFileCalls.rename);
}
int recordedRenameNoReplace(const char* from, const char* to) {
    return recordedNaming(from, to, Recorder::Call::rename, systemFileCalls.renameNoReplace);
}
int recordedLink(const char* from, const char* to) {
    return recordedNaming(from, to, Recorder::Call::link, systemFileCalls.link);
}

int recordedUnlink(const char* path) {
    Recorder& r = *Recorder::active;
    if (refusesRemoval(r.refusedFolder(), path)) return refusal();
    auto [folder, name] = entryOf(path);
    int result = systemFileCalls.unlink(path);
    if (result == 0 && r.watched(folder))
        r.record(Recorder::call(Recorder::Call::unlink, folder, name));
    return result;
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
Bytes readWhole(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// One change that a crash keeps or loses as a whole.
struct Change {
    // The order matters: keeps tests c.kind < syncFile, so a new kind of change to a file's
    // content, length or time belongs before syncFile. One placed after it would not be kept by
    // any fsync.
    enum Kind { names, bytes, length, truncate, time, syncFile, syncFolder } kind;
    // names: (folder, name) -> file, -1 for removed; a rename is one change of two names.
    std::vector<std::pair<std::pair<std::string, std::string>, int>> entries;
    int file = -1;
    // offset goes with data, for bytes. size is the file's new length, for length and truncate;
    // make does not read it for time.
    std::int64_t offset = 0, size = 0;
    Bytes data;
    std::string folder; // syncFolder
    // Whether a sync (this one) keeps the change c.
    bool keeps(const Change& c) const {
        if (kind == syncFile) return c.kind != names && c.kind < syncFile && c.file == file;
        if (kind == syncFolder) {
            if (c.kind != names) return false;
            // A sync of one folder keeps a rename only if both names are in that folder. A rename
            // from folder a to folder b is kept by neither folder's sync, even after both, and
            // stays free at every later crash point.
            for (const auto& e : c.entries)
                if (e.first.first != folder) return false;
            return true;
        }
        return false;
    }
    bool barrier() const { return kind == syncFile || kind == syncFolder; }
};

} // namespace

// Takes the starting state that each replayed state is built on, and only then installs the
// recording calls. The watched folders must be given as real paths, because watched compares them
// as text with the real paths from entryOf. Subfolders and anything else that is not a regular
// file are skipped.
Recorder::Recorder(std::vector<std::string> watchedFolders) : folders(std::move(watchedFolders)) {
    for (const std::string& folder : folders) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0) throw std::runtime_error("no folder " + folder);
        folderInodes[st.st_ino] = folder;
        DIR* dir = opendir(folder.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr) {
            std::string path = folder + "/" + e->d_name;
            if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // Hard links share an inode, so a second name, in the same or another watched folder,
            // gets the file number already given. A write to that file then shows under both names
            // in the rebuilt states.
            auto known = inodeFiles.find(st.st_ino);
            int file;
            if (known != inodeFiles.end()) {
                file = known->second;
            } else {
                file = static_cast<int>(before.files.size());
                inodeFiles[st.st_ino] = file;
                File f;
                f.bytes = readWhole(path);
                f.size = static_cast<std::int64_t>(f.bytes.size());
                f.seconds = st.st_mtim.tv_sec;
                f.nanoseconds = st.st_mtim.tv_nsec;
                before.files.push_back(f);
            }
            before.names[{folder, e->d_name}] = file;
        }
        if (dir) closedir(dir);
    }
    // Set before the table is changed, since the recording functions dereference active without a
    // test.
    active = this;
    // Starts from the system's table, so calls not replaced below, such as mkdir or fchmod, go
    // straight through and leave no record.
    FileCalls calls = systemFileCalls;
    calls.open = recordedOpen;
    calls.pwrite = recordedPwrite;
    calls.fsync = recordedFsync;
    calls.ftruncate = recordedFtruncate;
    calls.fallocate = recordedFallocate;
    calls.rename = recordedRename;
    calls.renameNoReplace = recordedRenameNoReplace;
    calls.link = recordedLink;
    calls.unlink = recordedUnlink;
    fileCalls = calls;
}

Recorder::~Recorder() { stop(); }

void Recorder::stop() {
    // Runs from both replay and the destructor. The flag makes the second run do nothing, so it
    // cannot undo a table or an active pointer that a later Recorder has set.
    if (!recording) return;
    recording = false;
    fileCalls = systemFileCalls;
    active = nullptr;
}

bool Recorder::watched(const std::string& folder) const {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

int Recorder::fileOfInode(std::uint64_t inode) const {
    auto it = inodeFiles.find(inode);
    return it == inodeFiles.end() ? -1 : it->second;
}

int Recorder::newFile(std::uint64_t inode) {
    // A number the file system gives again (once a file is gone) is a new file.
    int file = static_cast<int>(before.files.size());
    // The file joins the starting state without a name, so it does not show there. It appears only
    // in states that keep the create change, or a later link or rename that names it. Its place in
    // before.files also gives changesOf a length to follow for it.
    before.files.push_back(File{});
    inodeFiles[inode] = file;
    return file;
}

std::string Recorder::folderOfInode(std::uint64_t inode) const {
    auto it = folderInodes.find(inode);
    return it == folderInodes.end() ? "" : it->second;
}

std::string Recorder::calls() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const Call& c = recorded[i];
        out << "  " << i << ": ";
        switch (c.kind) {
        case Call::create: out << "create " << c.name << " (file " << c.file << ")"; break;
        case Call::write:
            out << "write file " << c.file << " at " << c.offset << ", " << c.bytes.size()
                << " bytes";
            break;
        case Call::truncate: out << "truncate file " << c.file << " to " << c.size; break;
        case Call::reserve: out << "reserve file " << c.file << " to " << c.size; break;
        case Call::rename: out << "rename " << c.name << " -> " << c.name2; break;
        case Call::link: out << "link " << c.name << " -> " << c.name2; break;
        case Call::unlink: out << "unlink " << c.name; break;
        case Call::syncFile: out << "fsync file " << c.file; break;
        case Call::syncFolder: out << "fsync folder " << c.folder; break;
        }
        out << "\n";
    }
    return out.str();
}

// Replaces what the watched folders hold with the given state. Everything in them but subfolders
// is deleted, including files the check left behind, so one state cannot leak into the next.
void Recorder::materialize(const State& state) const {
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        // The paths are gathered first and removed after closedir, so the folder does not change
        // while it is being read.
        std::vector<std::string> names;
        while (dirent* e = dir ? readdir(dir) : nullptr) {
            std::string path = folder + "/" + e->d_name;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) names.push_back(path);
        }
        if (dir) closedir(dir);
        for (const std::string& path : names)
            ::unlink(path.c_str());
    }
    std::map<int, std::string> written; // the first name of each file
    for (const auto& [entry, file] : state.names) {
        std::string path = entry.first + "/" + entry.second;
        auto first = written.find(file);
        // A second name of the same file is made as a hard link and not as a copy, so the check
        // sees the names share one file as they did when recorded.
        if (first != written.end()) {
            if (::link(first->second.c_str(), path.c_str()) != 0)
                throw std::runtime_error("link " + path);
            continue;
        }
        const File& f = state.files[static_cast<std::size_t>(file)];
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) throw std::runtime_error("cannot write " + path);
        // The length decides what is seen. Where bytes were lost but the growth was kept, the gap
        // reads as zeros; where bytes were kept but the growth was lost, those past the length are
        // cut off. With size 512 and 12 stored bytes, the file gets those 12 and 500 zeros.
        Bytes content(static_cast<std::size_t>(f.size), 0);
        std::copy_n(f.bytes.begin(), std::min(f.bytes.size(), content.size()), content.begin());
        if (!content.empty()) std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        // Set after the file is closed, as writing would move the time again.
        timespec times[2] = {{f.seconds, f.nanoseconds}, {f.seconds, f.nanoseconds}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        written[file] = path;
    }
}

namespace {

// ---- The replay's phases: the calls as changes, the crash points, the states left ----------

using Call = Recorder::Call;
using File = Recorder::File;
using State = Recorder::State;

// The most changes left free at one crash point, whose n free changes make 2^n states.
constexpr std::size_t mostFreeChanges = 20;

// A write as pieces of one sector each, each after the growth of the file's length it makes
// (length: the file's, as the changes so far leave it).
void addWrite(const Call& c, std::int64_t& length, std::vector<Change>& changes) {
    // Take 100 bytes at offset 500 in an empty file. The first piece ends at 512, giving a growth
    // to 512 and 12 bytes; the second ends at 600, giving a growth to 600 and 88 bytes. These are
    // four changes, so until a sync they alone allow 16 combinations. Growth and bytes are apart
    // because a crash may keep the new length without the data.
    std::int64_t at = c.offset, end = c.offset + static_cast<std::int64_t>(c.bytes.size());
    while (at < end) {
        std::int64_t pieceEnd = std::min(end, (at / sector + 1) * sector);
        if (pieceEnd > length) {
            Change grow{};
            grow.kind = Change::length;
            grow.file = c.file;
            grow.size = pieceEnd;
            changes.push_back(grow);
            length = pieceEnd;
        }
        Change piece{};
        piece.kind = Change::bytes;
        piece.file = c.file;
        piece.offset = at;
        piece.data.assign(c.bytes.begin() + (at - c.offset),
                          c.bytes.begin() + (pieceEnd - c.offset));
        changes.push_back(piece);
        at = pieceEnd;
    }
}

// The changes of one call (length: each file's, as the changes so far leave it).
void addChangesOf(const Call& c, std::vector<std::int64_t>& length, std::vector<Change>& changes) {
    Change ch{};
    ch.file = c.file;
    switch (c.kind) {
    case Call::write: addWrite(c, length[static_cast<std::size_t>(c.file)], changes); return;
    case Call::create:
        ch.kind = Change::names;
        ch.entries = {{{c.folder, c.name}, c.file}};
        break;
    case Call::truncate:
        ch.kind = Change::truncate;
        ch.size = c.size;
        // The followed length must shrink as well, or a later write into the cut part would make
        // no growth change and its bytes would stay hidden beyond the end.
        length[static_cast<std::size_t>(c.file)] = c.size;
        break;
    case Call::reserve: {
        // The time moves, alone where the length is kept.
        auto& size = length[static_cast<std::size_t>(c.file)];
        // With a length of 100, reserving up to 4096 grows the file to 4096. Reserving up to 50,
        // or with the length kept, moves only the time.
        ch.kind = c.grows && c.size > size ? Change::length : Change::time;
        ch.size = c.size;
        if (c.grows && c.size > size) size = c.size;
        break;
    }
    case Call::rename:
        ch.kind = Change::names;
        // Both names sit in one change, so no state shows the file under both names, or under
        // neither, because of half a rename. Setting the destination also replaces the file that
        // had that name.
        ch.entries = {{{c.folder, c.name}, -1}, {{c.folder2, c.name2}, c.file}};
        break;
    case Call::link:
        ch.kind = Change::names;
        ch.entries = {{{c.folder2, c.name2}, c.file}};
        break;
    case Call::unlink:
        ch.kind = Change::names;
        ch.entries = {{{c.folder, c.name}, -1}};
        break;
    case Call::syncFile: ch.kind = Change::syncFile; break;
    case Call::syncFolder:
        ch.kind = Change::syncFolder;
        ch.folder = c.folder;
        break;
    }
    changes.push_back(ch);
}

// The calls as changes a crash keeps or loses each as a whole: a write in sectors, with the
// growth of the file's length apart.
std::vector<Change> changesOf(const std::vector<Call>& calls, const State& before) {
    std::vector<Change> changes;
    // Indexed by file number. It covers files created during the recording too, since newFile
    // added them to before.files.
    std::vector<std::int64_t> length;
    for (const File& f : before.files)
        length.push_back(f.size);
    for (const Call& c : calls)
        addChangesOf(c, length, changes);
    return changes;
}

// The first sync that keeps each change; changes.size() for one that no sync keeps.
std::vector<std::size_t> firstSyncKeeping(const std::vector<Change>& changes) {
    const std::size_t n = changes.size();
    // n stands for no sync. As it is never less than a crash point, crashBefore leaves such a
    // change free everywhere. Only syncs after the change are looked at, because an earlier one
    // cannot have kept it.
    std::vector<std::size_t> keptBy(n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n && keptBy[i] == n; ++j)
            if (changes[j].keeps(changes[i])) keptBy[i] = j;
    return keptBy;
}

// A crash right before a change: the changes before it that a sync before it keeps (forced),
// and those it may keep or lose (free); the syncs are neither.
struct CrashPoint {
    std::vector<std::size_t> forced, free;
};
CrashPoint crashBefore(std::size_t point, const std::vector<Change>& changes,
                       const std::vector<std::size_t>& keptBy) {
    CrashPoint at;
    for (std::size_t i = 0; i < point; ++i) {
        // Say the changes are 0 create, 1 growth, 2 bytes, 3 fsync of the file. Before change 3,
        // all of 0 to 2 are free. At point 4, with the fsync done, 1 and 2 are forced, but the
        // create stays free because no folder sync followed.
        if (changes[i].barrier()) continue;
        (keptBy[i] < point ? at.forced : at.free).push_back(i);
    }
    return at;
}

// The changes one combination keeps: the forced ones, and the free ones whose bit is set in
// mask.
std::vector<bool> keptIn(const CrashPoint& at, std::uint64_t mask, std::size_t changeCount) {
    std::vector<bool> kept(changeCount, false);
    for (std::size_t i : at.forced)
        kept[i] = true;
    // Bit b stands for the b-th free change, not for change b. With free changes 0, 4 and 7, mask
    // 5 (binary 101) keeps 0 and 7.
    for (std::size_t b = 0; b < at.free.size(); ++b)
        if (mask & (std::uint64_t(1) << b)) kept[at.free[b]] = true;
    return kept;
}

// A kept change made on a state; the i-th change's time is firstChangeTime + i.
void make(const Change& c, std::size_t i, State& state) {
    // Changes of names may carry no file, so f can be null. The kinds that touch or write through
    // f always come from calls on a known file.
    File* f = c.file >= 0 ? &state.files[static_cast<std::size_t>(c.file)] : nullptr;
    auto touch = [&] {
        f->seconds = firstChangeTime + static_cast<std::int64_t>(i);
        f->nanoseconds = 0;
    };
    switch (c.kind) {
    case Change::names:
        for (const auto& [entry, file] : c.entries) {
            // Erasing, rather than storing -1, keeps the rule that each file number in state.names
            // is a valid index into state.files. materialize, shownOf and failureOf index with it
            // unchecked.
            if (file < 0) state.names.erase(entry);
            else state.names[entry] = file;
        }
        break;
    case Change::bytes: {
        auto end = static_cast<std::size_t>(c.offset) + c.data.size();
        // Stores the bytes without moving f->size, which only length and truncate changes do. If
        // the growth before this piece was lost, the bytes are held here but not shown.
        if (f->bytes.size() < end) f->bytes.resize(end, 0);
        std::copy(c.data.begin(), c.data.end(),
                  f->bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        touch();
        break;
    }
    case Change::length:
        // The growth was worked out as if all earlier changes were kept. If a truncate from 4096
        // to 0 was lost and the growth to 512 after it was kept, the file must stay at 4096 and
        // not shrink.
        f->size = std::max(f->size, c.size);
        touch();
        break;
    case Change::time: touch(); break;
    case Change::truncate:
        f->size = c.size;
        // Without this the cut bytes would come back when a later change grows the file, where
        // zeros belong.
        if (f->bytes.size() > static_cast<std::size_t>(c.size))
            f->bytes.resize(static_cast<std::size_t>(c.size));
        touch();
        break;
    case Change::syncFile:
    case Change::syncFolder: break;
    }
}

// The state a crash before a change leaves: the state before the calls, with the kept changes
// before that one made in their order.
State stateLeft(const State& before, const std::vector<Change>& changes,
                const std::vector<bool>& kept, std::size_t point) {
    State state = before;
    // Later changes win over earlier ones on the same bytes or name, so the order must be that of
    // the calls. The index i is the change's number in the whole list, so its time does not depend
    // on which others were kept.
    for (std::size_t i = 0; i < point; ++i)
        if (kept[i]) make(changes[i], i, state);
    return state;
}

// What the folders of a state show: each name, its file's bytes and time. Two states that show
// the same are one.
std::string shownOf(const State& state) {
    std::string shown;
    for (const auto& [entry, file] : state.names) {
        const File& f = state.files[static_cast<std::size_t>(file)];
        Bytes bytes(static_cast<std::size_t>(f.size), 0);
        std::copy_n(f.bytes.begin(), std::min(f.bytes.size(), bytes.size()), bytes.begin());
        // The file number is part of the text, so two names of one file differ from two files with
        // equal bytes. Bytes are padded or cut to the length as in materialize, so data hidden
        // beyond the end does not make a new state.
        shown += entry.first + "/" + entry.second + "#" + std::to_string(file) + "@" +
                 std::to_string(f.seconds) + ":" + std::string(bytes.begin(), bytes.end()) + "\n";
    }
    return shown;
}

// What the check said of a state, with where the crash was, the changes kept and the names.
std::string failureOf(const std::string& wrong, std::size_t point,
                      const std::vector<Change>& changes, const std::vector<bool>& kept,
                      const State& state) {
    std::ostringstream why;
    why << wrong << "\n  after change " << point << " of " << changes.size() << ", kept:";
    // These are numbers of changes, not those that calls() prints: one write may make several
    // changes, so the two counts drift apart.
    for (std::size_t i = 0; i < point; ++i)
        if (kept[i] && !changes[i].barrier()) why << " " << i;
    why << "\n  names:";
    for (const auto& [entry, file] : state.names)
        why << " " << entry.second << "(file " << file << ", "
            << state.files[static_cast<std::size_t>(file)].size << " bytes)";
    return why.str();
}

} // namespace

Recorder::Result Recorder::replay(const std::function<std::string()>& check, int maxFailures) {
    // The table goes back to the system's calls first, so file calls made by the check are not
    // added to the recording being replayed.
    stop();
    const std::vector<Change> changes = changesOf(recorded, before);
    const std::vector<std::size_t> keptBy = firstSyncKeeping(changes);
    Result result;
    std::set<std::string> seen; // what the states checked show
    // Runs to changes.size() inclusive. Point 0 has nothing to keep and gives the starting state;
    // the last point is a crash after all the changes.
    for (std::size_t point = 0; point <= changes.size(); ++point) {
        ++result.crashPoints;
        const CrashPoint at = crashBefore(point, changes, keptBy);
        result.largestFreeSet = std::max(result.largestFreeSet, static_cast<int>(at.free.size()));
        // Each free change doubles the states: 20 make 1048576 at one point. Beyond that the
        // replay ends with a failure, so a recording too large to cover does not pass as checked.
        if (at.free.size() > mostFreeChanges) {
            result.failures.push_back("more than " + std::to_string(mostFreeChanges) +
                                      " changes unsynced at once: too many states");
            return result;
        }
        for (std::uint64_t mask = 0; mask < (std::uint64_t(1) << at.free.size()); ++mask) {
            const std::vector<bool> kept = keptIn(at, mask, changes.size());
            const State state = stateLeft(before, changes, kept, point);
            ++result.tried;
            // Different masks, and neighbouring crash points, often show the same thing, for
            // instance when bytes are kept without their growth and the file's time was moved by a
            // later change anyway. Writing the files and running the check are done once per
            // distinct state.
            if (!seen.insert(shownOf(state)).second) continue;
            ++result.distinct;
            materialize(state);
            const std::string wrong = check();
            if (wrong.empty()) continue;
            result.failures.push_back(failureOf(wrong, point, changes, kept, state));
            // Tested only after a failure has been added, so a maxFailures of 0 also ends at the
            // first one.
            if (static_cast<int>(result.failures.size()) >= maxFailures) return result;
        }
    }
    return result;
}

} // namespace crash

// ---- The fault injector ------------------------------------------------------------------

namespace crash {

FaultInjector* FaultInjector::active = nullptr;

namespace {

FaultInjector& injector() { return *FaultInjector::active; }

int injectedOpen(const char* path, int flags, mode_t mode) {
    // The strike comes before the refusal, so a refused call still counts and call numbers do not
    // depend on which folder is refused.
    if (injector().strike("open")) return -1;
    if (refusesNewName(injector().refusedFolder(), path, flags)) return refusal();
    return injector().inner.open(path, flags, mode);
}
ssize_t injectedPwrite(int fd, const void* data, size_t size, off_t offset) {
    return injector().strike("pwrite") ? -1 : injector().inner.pwrite(fd, data, size, offset);
}
int injectedFsync(int fd) {
    struct stat st;
    // The strike gets its own name for a folder, so that hitName tells which kind of sync failed.
    // This fstat is made directly and is not counted.
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    return injector().strike(folder ? "fsync of a folder" : "fsync") ? -1
                                                                     : injector().inner.fsync(fd);
}
int injectedFtruncate(int fd, off_t size) {
    return injector().strike("ftruncate") ? -1 : injector().inner.ftruncate(fd, size);
}
int injectedFallocate(int fd, int mode, off_t offset, off_t size) {
    return injector().strike("fallocate") ? -1 : injector().inner.fallocate(fd, mode, offset, size);
}
int injectedFchown(int fd, uid_t owner, gid_t group) {
    return injector().strike("fchown") ? -1 : injector().inner.fchown(fd, owner, group);
}
int injectedFchmod(int fd, mode_t mode) {
    return injector().strike("fchmod") ? -1 : injector().inner.fchmod(fd, mode);
}
int injectedNaming(const char* name, const char* from, const char* to, bool rename,
                   int (*call)(const char*, const char*)) {
    // Both kinds of rename pass the same name "rename", so hitName does not tell them apart.
    if (injector().strike(name)) return -1;
    if (refusesNaming(injector().refusedFolder(), from, to, rename)) return refusal();
    return call(from, to);
}
int injectedRename(const char* from, const char* to) {
    return injectedNaming("rename", from, to, true, injector().inner.rename);
}
int injectedRenameNoReplace(const char* from, const char* to) {
    return injectedNaming("rename", from, to, true, injector().inner.renameNoReplace);
}
int injectedLink(const char* from, const char* to) {
    return injectedNaming("link", from, to, false, injector().inner.link);
}
int injectedUnlink(const char* path) {
    if (injector().strike("unlink")) return -1;
    if (refusesRemoval(injector().refusedFolder(), path)) return refusal();
    return injector().inner.unlink(path);
}
int injectedMkdir(const char* path, mode_t mode) {
    return injector().strike("mkdir") ? -1 : injector().inner.mkdir(path, mode);
}

} // namespace

// Keeps the table installed at this moment as inner. Built while a Recorder is active, it passes
// the calls it does not strike on to the recording functions, and struck calls are not recorded.
// The two must then be stopped in reverse order: the injector first, while the Recorder's active
// pointer is still set.
FaultInjector::FaultInjector(int callNumber, Action what, int failure)
    : inner(fileCalls), at(callNumber), error(failure), action(what) {
    active = this;
    fileCalls = {injectedOpen,      injectedPwrite,    injectedFsync,
                 injectedFtruncate, injectedFallocate, injectedFchown,
                 injectedFchmod,    injectedRename,    injectedRenameNoReplace,
                 injectedLink,      injectedUnlink,    injectedMkdir};
}

FaultInjector::~FaultInjector() { stop(); }

void FaultInjector::stop() {
    if (!running) return;
    running = false;
    // Puts back the table found at construction and not the system's, so a Recorder underneath
    // goes on recording.
    fileCalls = inner;
    active = nullptr;
}

bool FaultInjector::strike(const char* name) {
    // The count moves on at each call, before the action is looked at, so a run with Action::none
    // strikes nothing but still counts the calls. At most one call is struck; those after it go
    // through as usual.
    if (count++ != at || action == Action::none) return false;
    hit = true;
    hitName = name;
    // SIGKILL cannot be caught, so the process ends here, before the struck call is made and
    // without destructors or flushed buffers. For the other action the call fails with the chosen
    // errno.
    if (action == Action::kill) raise(SIGKILL);
    errno = error;
    return true;
}

} // namespace crash
