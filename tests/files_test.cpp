// The file layer's judgement of what is at the account's path: the same file, one another
// program changed, or one gone; and which state folder it trusts with the copies of a save.
#include "platform/files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using Bytes = std::vector<unsigned char>;

TEST(FileVersion, EveryFieldOfTheIdentityCounts) {
    FileIdentity a{};
    a.exists = a.regular = true;
    a.device = 1, a.inode = 2, a.size = 98;
    a.modifiedSeconds = 1000, a.modifiedNanoseconds = 500;
    a.changedSeconds = 1000, a.changedNanoseconds = 600;
    struct Case {
        const char* what;
        std::function<void(FileIdentity&)> change;
    } cases[] = {
        {"another file", [](FileIdentity& b) { b.inode = 3; }},
        {"another device", [](FileIdentity& b) { b.device = 9; }},
        {"another length", [](FileIdentity& b) { b.size = 99; }},
        {"another second", [](FileIdentity& b) { b.modifiedSeconds = 1001; }},
        {"the same second, other nanoseconds",
         [](FileIdentity& b) { b.modifiedNanoseconds = 501; }},
        {"the time put back, the status change time moved",
         [](FileIdentity& b) { b.changedNanoseconds = 601; }},
        {"gone", [](FileIdentity& b) { b = FileIdentity{}; }},
    };
    EXPECT_TRUE(sameFileVersion(a, a));
    for (const Case& c : cases) {
        FileIdentity b = a;
        c.change(b);
        EXPECT_FALSE(sameFileVersion(a, b)) << c.what;
        EXPECT_FALSE(sameFileContents(b, a)) << c.what << ": no hash known";
        // With the bytes' hash known, only the bytes count: the same hash and length are the
        // same contents in whatever file, at whatever time.
        a.contentKnown = b.contentKnown = true;
        a.contentHash = b.contentHash = 77;
        EXPECT_EQ(sameFileContents(b, a), b.exists && b.size == a.size) << c.what;
        b.contentHash = 78;
        EXPECT_FALSE(sameFileContents(b, a)) << c.what << ": other bytes";
        a.contentKnown = false;
    }
}

TEST(ContentHash, BytesInAnyPiecesHashAlike) {
    Bytes bytes(1000);
    // Neighbouring bytes differ, and the pattern repeats only after 256, so bytes taken in the
    // wrong order are likely to change the hash.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    ContentHash whole;
    whole.add(bytes.data(), bytes.size());
    // Sizes below, at and just above 8, plus uneven ones, leave different remainders between
    // calls. Pieces of 7 end with 6 bytes, since 142 * 7 is 994; pieces of 999 leave a single
    // byte.
    for (std::size_t piece : {1, 3, 7, 8, 9, 13, 999}) {
        ContentHash h;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            h.add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(h.value(), whole.value()) << "pieces of " << piece;
    }
    // One flipped bit must show wherever it falls: first byte, either side of the boundary at 8,
    // middle, last byte.
    for (std::size_t at : {0, 7, 8, 500, 999}) {
        Bytes other = bytes;
        other[at] ^= 1;
        ContentHash h;
        h.add(other.data(), other.size());
        EXPECT_NE(h.value(), whole.value()) << "byte " << at;
    }
    // The first 999 bytes are identical, so only the missing last one can tell the two apart.
    ContentHash shorter;
    shorter.add(bytes.data(), bytes.size() - 1);
    EXPECT_NE(shorter.value(), whole.value());
}

// A text file beside the account read as another program shortens it (a sync tool, an editor
// writing in place): what was read stays readable, where a mapping of the file itself would
// fault (SIGBUS) past the file's new end and stop the register with its changes unsaved.
TEST(MappedFile, AFileShortenedOnceReadStaysReadable) {
    TempFolder folder;
    const std::string text(3 * 4096 + 100, 'x');
    int fd = ::open("talvor.annexe", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    MappedFile file;
    ASSERT_EQ(mapRegularFile("talvor.annexe", 1 << 20, file), ReadStatus::ok);
    ASSERT_EQ(truncate("talvor.annexe", 0), 0);
    ASSERT_EQ(file.length, text.size());
    EXPECT_EQ(std::string(file.data, file.length), text);
    unmapFile(file);
}

// What checkFile says of talvor.dat, read and then touched by someone else.
TEST(CheckFile, AnotherProgramsChangeIsToldFromATouch) {
    TempFolder folder;
    const Bytes mine(98, 'a'), theirs(98, 'b');
    auto setTime = [](const char* name, timespec t) {
        timespec times[2] = {t, t};
        utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW);
    };
    struct Case {
        const char* what;
        std::function<void(const timespec&)> meanwhile; // given the file's time as read
        FileCheck expected;
    } cases[] = {
        {"nothing", [](const timespec&) {}, FileCheck::unchanged},
        {"a bare touch", [](const timespec&) { utimensat(AT_FDCWD, "talvor.dat", nullptr, 0); },
         FileCheck::unchanged},
        {"a second name", [](const timespec&) { link("talvor.dat", "copie.dat"); },
         FileCheck::unchanged},
        {"rewritten in place, the time put back",
         [&](const timespec& t) {
             TempFolder::write("talvor.dat", theirs);
             setTime("talvor.dat", t);
         },
         FileCheck::changed},
        {"rewritten in the same second, only the nanoseconds differ",
         [&](const timespec& t) {
             TempFolder::write("talvor.dat", theirs);
             setTime("talvor.dat", {t.tv_sec, (t.tv_nsec + 1) % 1000000000});
         },
         FileCheck::changed},
        // A synchronisation tool, a backup restored: the same bytes in another file.
        {"replaced by a file of the same bytes renamed over it",
         [&](const timespec&) {
             TempFolder::write("autre", mine);
             rename("autre", "talvor.dat");
         },
         FileCheck::unchanged},
        {"replaced by a file of other bytes, the same length, renamed over it",
         [&](const timespec&) {
             TempFolder::write("autre", theirs);
             rename("autre", "talvor.dat");
         },
         FileCheck::changed},
        {"replaced by a folder",
         [](const timespec&) {
             unlink("talvor.dat");
             mkdir("talvor.dat", 0755);
         },
         FileCheck::changed},
        {"removed", [](const timespec&) { unlink("talvor.dat"); }, FileCheck::gone},
        {"removed, a dangling link planted in its place",
         [](const timespec&) {
             unlink("talvor.dat");
             symlink("/nowhere/compte.dat", "talvor.dat");
         },
         FileCheck::changed},
        {"a link to another file planted in its place",
         [&](const timespec&) {
             TempFolder::write("autre", mine);
             unlink("talvor.dat");
             symlink("autre", "talvor.dat");
         },
         FileCheck::changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : TempFolder::names())
            if (unlink(name.c_str()) != 0) rmdir(name.c_str());
        TempFolder::write("talvor.dat", mine);
        unsigned char buffer[200];
        const ReadBuffer buffers[] = {{buffer, sizeof buffer}};
        std::size_t length = 0;
        FileIdentity read{};
        ASSERT_EQ(readRegularFile("talvor.dat", buffers, 1, length, read, false, nullptr),
                  ReadStatus::ok);
        char target[4096];
        ASSERT_TRUE(resolveLinks("talvor.dat", target, sizeof target));
        struct stat st;
        stat("talvor.dat", &st);
        c.meanwhile(st.st_mtim);
        EXPECT_EQ(checkFile("talvor.dat", target, read), c.expected);
    }
}

// The state folder is $XDG_STATE_HOME/talvor when that is an absolute path, else (unset, empty
// or relative: to be ignored) ~/.local/state/talvor; and it is used only when it is the user's
// own and no one else may write into it.
TEST(StateFolder, AnAbsolutePathOnlyAndAFolderNoOneElseMayWrite) {
    TempFolder folder;
    // HOME and XDG_STATE_HOME as they were, back at the end whatever happens.
    struct SavedVariable {
        const char* name;
        std::string value;
        bool set;
        explicit SavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr) {
            if (set) value = std::getenv(n);
        }
        ~SavedVariable() { set ? setenv(name, value.c_str(), 1) : unsetenv(name); }
    } savedHome("HOME"), savedState("XDG_STATE_HOME");
    const std::string home = folder.path + "/maison", state = folder.path + "/xdg";
    const std::string homeState = home + "/.local/state/talvor";
    auto chmodTo = [](mode_t mode) {
        return [mode](const std::string& f) { ASSERT_EQ(chmod(f.c_str(), mode), 0); };
    };
    struct Case {
        const char* what;
        const char* xdg; // nullptr: unset
        bool hasHome;
        std::function<void(const std::string&)> change; // of the folder once made
        std::string expected;                           // empty: none trusted
        WriteFault fault;
    } cases[] = {
        {"an absolute XDG_STATE_HOME", state.c_str(), true, nullptr, state + "/talvor",
         WriteFault::none},
        {"no XDG_STATE_HOME", nullptr, true, nullptr, homeState, WriteFault::none},
        {"an empty XDG_STATE_HOME", "", true, nullptr, homeState, WriteFault::none},
        {"a relative XDG_STATE_HOME", "etat", true, nullptr, homeState, WriteFault::none},
        {"a relative XDG_STATE_HOME and no home", "etat", false, nullptr, "",
         WriteFault::stateFolderMissing},
        {"a folder others may read", state.c_str(), true, chmodTo(0755), state + "/talvor",
         WriteFault::none},
        {"a folder its group may write", state.c_str(), true, chmodTo(0770), "",
         WriteFault::stateFolderUnsafe},
        {"a folder anyone may write", state.c_str(), true, chmodTo(0703), "",
         WriteFault::stateFolderUnsafe},
        {"another user's folder (as root)", state.c_str(), true,
         [](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); }, "",
         WriteFault::stateFolderUnsafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).find("as root") != std::string::npos && geteuid() != 0) continue;
        ASSERT_EQ(std::system("rm -rf maison xdg; mkdir maison"), 0);
        if (c.xdg) setenv("XDG_STATE_HOME", c.xdg, 1);
        else unsetenv("XDG_STATE_HOME");
        if (c.hasHome) setenv("HOME", home.c_str(), 1);
        else unsetenv("HOME");
        char out[4096] = "";
        WriteFault fault = WriteFault::none;
        bool found = stateFolder(out, sizeof out, true, &fault);
        if (found && c.change) {
            c.change(out);
            found = stateFolder(out, sizeof out, true, &fault);
        }
        EXPECT_EQ(found ? std::string(out) : std::string(), c.expected);
        EXPECT_EQ(fault, c.fault);
        EXPECT_FALSE(TempFolder::exists("etat")) << "a folder made from a relative path";
    }
}
