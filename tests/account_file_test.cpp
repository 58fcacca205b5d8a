// Loading and saving the account file.
#include "fixture.h"
#include "temp_folder.h"

#include "platform/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>

using Bytes = std::vector<unsigned char>;

// A file image: header then records.
static Bytes image(int balanceMode, int currency, std::int32_t displayFrom, std::int32_t count,
                   const std::vector<Operation>& ops = {}) {
    // The header is 10 bytes: balance mode at 0, currency at 1, displayFrom at 2 to 5, count at 6
    // to 9. The count is written as given and not taken from ops, so a test can announce 3 records
    // and supply none, or announce -1.
    Bytes b(10);
    b[0] = static_cast<unsigned char>(balanceMode);
    b[1] = static_cast<unsigned char>(currency);
    std::memcpy(&b[2], &displayFrom, 4);
    std::memcpy(&b[6], &count, 4);
    for (const Operation& op : ops) {
        auto p = reinterpret_cast<const unsigned char*>(&op);
        // A record is 44 bytes and goes in just as it lies in memory, including its padding byte
        // and whatever follows the label's terminator. SaveAfterLoadRewritesTheSameBytes depends
        // on that.
        b.insert(b.end(), p, p + 44);
    }
    return b;
}

// File calls that fail as a full disk or a folder the user may not write, while one lives.
class FaultyCalls {
  public:
    ~FaultyCalls() {
        fileCalls = systemFileCalls;
        foldersToPass = -1;
        failingFolder.clear();
        refusingFolder.clear();
    }
    // The writes to the file at path fail (ENOSPC, or error) once `allowed` of them went through.
    void failWritesTo(const char* path, int allowed, int error = ENOSPC) {
        struct stat st;
        ASSERT_EQ(stat(path, &st), 0);
        failingInode = st.st_ino;
        writesLeft = allowed;
        failure = error;
        fileCalls.pwrite = [](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
            struct stat now;
            if (fstat(fd, &now) == 0 && now.st_ino == failingInode && writesLeft-- <= 0) {
                errno = failure;
                return -1;
            }
            return systemFileCalls.pwrite(fd, data, size, offset);
        };
    }
    // Every write fails with error.
    void failEveryWrite(int error) {
        failure = error;
        fileCalls.pwrite = [](int, const void*, size_t, off_t) -> ssize_t {
            errno = failure;
            return -1;
        };
    }
    // An fsync of a folder fails (EIO), once `pass` of them went through: the names it should
    // have made durable may not outlast a crash.
    void failFolderSync(int pass = 0) {
        foldersToPass = pass;
        fileCalls.fsync = [](int fd) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && foldersToPass-- == 0) {
                errno = EIO;
                return -1;
            }
            return systemFileCalls.fsync(fd);
        };
    }
    // The permission bits of a new file cannot be set (EPERM).
    void refuseModes() {
        fileCalls.fchmod = [](int, mode_t) {
            errno = EPERM;
            return -1;
        };
    }
    // Files in folder (and below) can be made, but not written (error), or not made at all;
    // before refuseNamesHere, which keeps it.
    void failIn(const std::string& folder, int error, bool creating) {
        failingFolder = folder;
        failure = error;
        if (creating) {
            fileCalls.open = [](const char* path, int flags, mode_t mode) {
                if ((flags & O_CREAT) && std::string(path).rfind(failingFolder + "/", 0) == 0) {
                    errno = failure;
                    return -1;
                }
                return systemFileCalls.open(path, flags, mode);
            };
            return;
        }
        fileCalls.pwrite = [](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
            char link[64], path[4096];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            ssize_t n = readlink(link, path, sizeof path - 1);
            path[n > 0 ? n : 0] = '\0';
            if (std::string(path).rfind(failingFolder + "/", 0) == 0) {
                errno = failure;
                return -1;
            }
            return systemFileCalls.pwrite(fd, data, size, offset);
        };
    }
    // The space for the file at path cannot be found (ENOSPC), as on a full disk.
    void fillDiskFor(const char* path) {
        struct stat st;
        ASSERT_EQ(stat(path, &st), 0);
        failingInode = st.st_ino;
        fileCalls.fallocate = [](int fd, int mode, off_t offset, off_t size) {
            struct stat now;
            if (fstat(fd, &now) == 0 && now.st_ino == failingInode) {
                errno = ENOSPC;
                return -1;
            }
            return systemFileCalls.fallocate(fd, mode, offset, size);
        };
    }
    // No new name, rename or removal in the current folder (paths without a folder), or in the
    // folder given (a relative path).
    void refuseNamesHere(const std::string& in = "") {
        refusingFolder = in;
        fileCalls.open = [](const char* path, int flags, mode_t mode) {
            if ((flags & O_CREAT) && here(path)) return refused();
            if ((flags & O_CREAT) && !failingFolder.empty() &&
                std::string(path).rfind(failingFolder + "/", 0) == 0) {
                errno = failure;
                return -1;
            }
            return systemFileCalls.open(path, flags, mode);
        };
        fileCalls.rename = [](const char* from, const char* to) {
            return here(from) || here(to) ? refused() : systemFileCalls.rename(from, to);
        };
        fileCalls.renameNoReplace = [](const char* from, const char* to) {
            return here(from) || here(to) ? refused() : systemFileCalls.renameNoReplace(from, to);
        };
        fileCalls.link = [](const char* from, const char* to) {
            return here(to) ? refused() : systemFileCalls.link(from, to);
        };
        fileCalls.unlink = [](const char* path) {
            return here(path) ? refused() : systemFileCalls.unlink(path);
        };
    }

  private:
    static inline std::uint64_t failingInode = 0;
    static inline int writesLeft = 0, failure = 0;
    static inline int foldersToPass = -1;
    static inline std::string failingFolder;
    static inline std::string refusingFolder;
    static bool here(const char* path) {
        if (!refusingFolder.empty()) {
            const std::string p = path;
            return p.rfind(refusingFolder + "/", 0) == 0 &&
                   p.find('/', refusingFolder.size() + 1) == std::string::npos;
        }
        return std::strchr(path, '/') == nullptr || std::strncmp(path, "./", 2) == 0;
    }
    static int refused() {
        errno = EACCES;
        return -1;
    }
};

class AccountFileTest : public RegisterTest {
  protected:
    TempFolder folder;
    // The user's state folder, $XDG_STATE_HOME/talvor, outside the test's folder.
    std::string stateHome, stateFolder;
    std::optional<StateHome> stateSet;
    void SetUp() override {
        RegisterTest::SetUp();
        char tmpl[] = "/tmp/talvor-state-XXXXXX";
        stateHome = mkdtemp(tmpl);
        stateFolder = stateHome + "/talvor";
        stateSet.emplace(stateHome);
    }
    void TearDown() override {
        fileCalls = systemFileCalls;
        stateSet.reset();
        std::string command = "rm -rf '" + stateHome + "'";
        if (std::system(command.c_str()) != 0) {}
        RegisterTest::TearDown();
    }
    // The files in the state folder, sorted.
    std::vector<std::string> stateNames() const {
        std::vector<std::string> v;
        if (DIR* d = opendir(stateFolder.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') v.push_back(e->d_name);
            closedir(d);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // The name the account's copies have in the state folder: its full path, '/' as '%'.
    std::string stateBase() const {
        std::string p = folder.path + "/talvor.dat";
        std::replace(p.begin(), p.end(), '/', '%');
        return stateFolder + "/" + p;
    }
    // The account as a save writes it.
    static Bytes saved() {
        Bytes b(10 + 44 * static_cast<std::size_t>(account.count));
        b.resize(accountImage(b.data()));
        return b;
    }
    // Loads talvor.dat as start-up does; a key is queued for the messages' pause.
    void load(const char* programPath = "/nowhere/talvor") {
        con.queue({' '});
        loadAccount(programPath);
        drawScreenFrame();
        recomputeBalances();
        clearModificationLog();
    }
    std::vector<Operation> ops(int n) {
        std::vector<Operation> v;
        for (int i = 0; i < n; ++i)
            v.push_back(makeOperation({"03/04/2001", "Op", double(i)}));
        return v;
    }
};

TEST_F(AccountFileTest, FreshAccountShowsMessagesAndSavesTheWorkedExample) {
    load();
    // The messages were on the cleared screen before the frame; check the account they left.
    EXPECT_EQ(account.count, 1);
    EXPECT_EQ(view.selected, 1);
    EXPECT_FALSE(account.dirty);
    // The key queued by load() is gone, so the messages did wait for one.
    EXPECT_TRUE(con.keys.empty()) << "a key was awaited";
    ASSERT_TRUE(saveAccount());
    // The first 10 bytes are the header, with a count of 1 in little-endian order at offset 6. The
    // next 7 open the record: 0x15 is 21, 0x0C is 12, and 0xE8 0x07 is 0x07E8, or 2024.
    Bytes expected = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x15, 0x0C, 0x00, 0xE8, 0x07, 0x01};
    for (char c : std::string("*** Depart ***"))
        expected.push_back(static_cast<unsigned char>(c));
    // The 14 characters of the label and 15 zeros make 29 bytes, which with the 7 before them
    // bring the record to offset 36, where the amount starts.
    expected.resize(expected.size() + 15, 0);
    // The amount as a little-endian double: 0x4059000000000000 is 100.0. The file comes to 10 + 7
    // + 29 + 8 = 54 bytes.
    for (unsigned char b : {0, 0, 0, 0, 0, 0, 0x59, 0x40})
        expected.push_back(b);
    EXPECT_EQ(TempFolder::read("talvor.dat"), expected);
}

TEST_F(AccountFileTest, MissingFileMessageInGreyOnBlack) {
    setColors(7, 0);
    clearScreen();
    con.queue({' '});
    // Called directly and not through load(), whose drawScreenFrame would cover the messages
    // before they could be read.
    loadAccount("/nowhere/talvor");
    EXPECT_EQ(text(1, 1, 45), "Fichier des donnees 'talvor.dat' introuvable.");
    EXPECT_EQ(text(2, 1, 20), "Compte reinitialise.");
    EXPECT_EQ(text(3, 1, 40), "Appuyez sur une touche pour continuer...");
    EXPECT_EQ(colors(1, 1), "7/0");
    // colors takes the column first and then the row, while text takes the row first. Column 40 of
    // row 3 is the last dot of the third message.
    EXPECT_EQ(colors(40, 3), "7/0");
}

TEST_F(AccountFileTest, HeaderCorrectionsAndWindowPlacement) {
    struct Case {
        int balanceMode, currency, displayFrom, count;
        int expBalanceMode, expCurrency, expDisplayFrom, expWindowTop;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},  {2, 7, 0, 3, 0, 0, 0, 0},      {1, 1, 0, 3, 1, 1, 0, 0},
        {0, 0, 3, 3, 0, 0, 0, 0},  {0, 0, 2, 3, 0, 0, 2, 2},      {0, 0, 0, 21, 0, 0, 0, 0},
        {0, 0, 0, 22, 0, 0, 0, 1}, {0, 0, 90, 100, 0, 0, 90, 90},
    };
    // The expected window top is the larger of displayFrom and count - 21. With 21 operations it
    // is 0 and with 22 it is 1, so the selected entry line stays on row 24 (selected - windowTop +
    // 3). With 100 operations shown from 90, 90 wins over 79. A displayFrom equal to the count
    // falls back to 0, as do a balance mode of 2 and a currency of 7.
    for (const Case& c : cases) {
        TempFolder::write("talvor.dat",
                          image(c.balanceMode, c.currency, c.displayFrom, c.count, ops(c.count)));
        // The cases share the global state, so each starts from a reset one; console is then
        // pointed at the test's console again before anything is drawn.
        resetGlobalState();
        console = &con;
        load();
        EXPECT_EQ(view.balanceMode, c.expBalanceMode);
        EXPECT_EQ(view.currency, c.expCurrency);
        EXPECT_EQ(account.displayFrom, c.expDisplayFrom);
        EXPECT_EQ(account.count, c.count);
        EXPECT_EQ(view.selected, c.count);
        EXPECT_EQ(view.windowTop, c.expWindowTop) << "count " << c.count;
        EXPECT_EQ(view.selectedField, 0);
        EXPECT_TRUE(con.keys.size() == 1) << "no message, no key awaited";
        // The unread key is dropped, otherwise the next case would find two and its check for
        // exactly one would fail.
        con.keys.clear();
    }
}

TEST_F(AccountFileTest, MarkedTotalsAndFlagBytes) {
    auto v = ops(3);
    // Flags of 2 and 5 stand for any nonzero byte: they load as 1. Records 0 and 2 are marked, so
    // the count is 2 and the sum -50 + 20 = -30; the unmarked record 1 adds nothing.
    v[0].marked = 1, v[0].amount = -50.0;
    v[2].marked = 2, v[2].amount = 20.0, v[2].pointed = 5;
    TempFolder::write("talvor.dat", image(0, 0, 0, 3, v));
    load();
    EXPECT_EQ(account.markedCount, 2);
    EXPECT_DOUBLE_EQ(account.markedSum, -30.0);
    EXPECT_EQ(account.operations[2].marked, 1);
    EXPECT_EQ(account.operations[2].pointed, 1);
}

TEST_F(AccountFileTest, SaveAfterLoadRewritesTheSameBytes) {
    auto v = ops(30);
    v[4].padding = 0x5A;              // the padding byte is kept
    std::memset(v[7].label, 'x', 28); // bytes after the terminator are kept
    v[7].label[5] = '\0';
    // The header values are all in range (modes 1 and 1, displayFrom 4 of 30), so loading corrects
    // none of them and the bytes can come back unchanged.
    TempFolder::write("talvor.dat", image(1, 1, 4, 30, v));
    Bytes original = TempFolder::read("talvor.dat");
    load();
    ASSERT_TRUE(saveAccount());
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
}

TEST_F(AccountFileTest, DamagedFilesTakeTheReadErrorPathAndAreKept) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"shorter than a header", Bytes{0, 0, 0}},
        {"truncated",
         [] {
             auto b = image(0, 0, 0, 3);
             // The header announces 3 records, 142 bytes in all, but the file holds 98, room for
             // two. resize fills the records with zeros: the length is what counts here, not their
             // content.
             b.resize(10 + 44 * 2);
             return b;
         }()},
        {"overlong",
         [] {
             auto b = image(0, 0, 0, 1);
             // One record needs 54 bytes; this file has 57. Bytes too many are treated as damage,
             // just like bytes missing.
             b.resize(10 + 44 + 3);
             return b;
         }()},
        {"negative count", image(0, 0, 0, -1)},
        {"count above 9999", image(0, 0, 0, 10000)},
        {"huge count", image(0, 0, 0, 0x7FFFFFFF)},
        {"negative displayFrom",
         [] {
             auto b = image(0, 0, -5, 1);
             // The length is right for one record, which leaves the negative displayFrom as the
             // sole defect. Unlike a displayFrom past the end, which is corrected to 0, a negative
             // one makes the whole file count as damaged.
             b.resize(10 + 44);
             return b;
         }()},
    };
    // The bad counts are tried with no records behind them. For 0x7FFFFFFF the size 44 * count
    // does not fit in 32 bits, so that case also exercises the arithmetic of the length check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder::write("talvor.dat", c.bytes);
        resetGlobalState();
        console = &con;
        setColors(7, 0);
        clearScreen();
        con.queue({' '});
        loadAccount("/nowhere/talvor");
        EXPECT_EQ(text(1, 1, 54), "Erreur en lecture du fichier des donnees 'talvor.dat'.");
        EXPECT_EQ(text(2, 1, 20), "Compte reinitialise.");
        EXPECT_EQ(account.count, 1);
        EXPECT_EQ(view.selected, 1);
        EXPECT_EQ(label(0), "*** Depart ***");
        EXPECT_EQ(account.displayFrom, 0);
        EXPECT_STREQ(accountPath, "talvor.dat");
        EXPECT_EQ(TempFolder::read("talvor.dat"), c.bytes) << "loading changes nothing";
        drawScreenFrame();
        // The damaged file is moved only at the first save. Until then it keeps its name and its
        // bytes, so leaving without saving loses nothing.
        ASSERT_TRUE(saveAccount());
        EXPECT_EQ(TempFolder::read("talvor.dat.bad"), c.bytes)
            << "the damaged file was moved aside";
        EXPECT_EQ(TempFolder::read("talvor.dat").size(), 54u);
        // Frees the name for the next case, which expects its own damaged file under it.
        std::remove("talvor.dat.bad");
    }
}

TEST_F(AccountFileTest, FileBesideTheProgram) {
    mkdir("bin", 0755);
    TempFolder::write("bin/talvor.dat", image(0, 0, 0, 2, ops(2)));
    // Only the folder part of this path matters: no program exists there, yet the account is
    // looked for beside it once the current folder has none.
    std::string program = folder.path + "/bin/talvor";
    load(program.c_str());
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(std::string(accountPath), folder.path + "/bin/talvor.dat");
    account.operations[0].amount = 7.0;
    ASSERT_TRUE(saveAccount());
    // accountPath keeps the place the account was read from. A save that went by the bare name
    // would leave a second account in the current folder, and the next start from there would
    // prefer it.
    EXPECT_FALSE(TempFolder::exists("talvor.dat")) << "the save goes back beside the program";
    EXPECT_EQ(TempFolder::read("bin/talvor.dat").size(), 10u + 88u);
}

// A program deep in folders finds the account beside it, whatever the length of its path.
TEST_F(AccountFileTest, FileBesideAProgramAtALongPath) {
    std::string deep = "bin";
    while (deep.size() < 300)
        deep += "/un-dossier-de-programmes";
    ASSERT_EQ(system(("mkdir -p " + deep).c_str()), 0);
    TempFolder::write(deep + "/talvor.dat", image(0, 0, 0, 2, ops(2)));
    const std::string program = folder.path + "/" + deep + "/talvor";
    load(program.c_str());
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(std::string(accountPath), folder.path + "/" + deep + "/talvor.dat");
    account.operations[0].amount = 7.0;
    account.dirty = true;
    ASSERT_TRUE(saveAccount());
    EXPECT_FALSE(TempFolder::exists("talvor.dat"));
    EXPECT_EQ(TempFolder::read(deep + "/talvor.dat"), saved());
}

TEST_F(AccountFileTest, TheCurrentFolderComesFirst) {
    mkdir("bin", 0755);
    TempFolder::write("bin/talvor.dat", image(0, 0, 0, 2, ops(2)));
    TempFolder::write("talvor.dat", image(0, 0, 0, 5, ops(5)));
    std::string program = folder.path + "/bin/talvor";
    load(program.c_str());
    // The two files differ in their number of operations, so 5 and not 2 tells which one was read.
    EXPECT_EQ(account.count, 5);
    EXPECT_STREQ(accountPath, "talvor.dat");
}

// After a failed save: the message on row 25, dirty kept, the old file whole.
class SaveFailureTest : public AccountFileTest {
  protected:
    Bytes original;
    void SetUp() override {
        AccountFileTest::SetUp();
        TempFolder::write("talvor.dat", image(0, 0, 0, 3, ops(3)));
        original = TempFolder::read("talvor.dat");
        load();
        // Changed directly in memory, without the editor, so dirty has to be set by hand. From
        // here on the disk has 1.0 for this operation and memory has 99.0, which lets a test tell
        // an old file from a saved one.
        account.operations[1].amount = 99.0;
        account.dirty = true;
    }
    void expectFailedSave(const char* path) {
        EXPECT_FALSE(saveAccount());
        EXPECT_TRUE(account.dirty);
        std::string message = std::string("Erreur d'ecriture du fichier '") + path + "'";
        // Compared over the length of this text only, since a reason such as ': disque plein' may
        // follow it.
        EXPECT_EQ(text(25, 1, static_cast<int>(message.size())), message);
        EXPECT_EQ(colors(1, 25), "0/7");
        // The failure message must not leave the cursor on row 25: it returns to the selected
        // line. Here that is the entry line, 3 - 0 + 3 = row 6.
        EXPECT_EQ(cursor(), std::make_pair(1, view.selected - view.windowTop + 3));
    }
};

TEST_F(SaveFailureTest, FileSizeLimit) {
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with EFBIG, so the save sees an ordinary error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered: an ordinary user could not raise the hard one again. 20
    // bytes is less than the 142 of this account.
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    expectFailedSave("talvor.dat");
    // Put back before the checks, because the limit holds for the whole process and would hit the
    // files of later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    EXPECT_EQ(TempFolder::names(), std::vector<std::string>{"talvor.dat"}) << "no temporary left";
}

TEST_F(SaveFailureTest, ReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // The account itself may be written: it is saved in place, its whole copy in the state
    // folder for the while.
    struct stat before, after;
    stat("talvor.dat", &before);
    chmod(".", 0555);
    EXPECT_TRUE(saveAccount());
    stat("talvor.dat", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(TempFolder::read("talvor.dat"), saved());
    EXPECT_TRUE(stateNames().empty());
    // Without a state folder it cannot be: the old file stays, and the message says why.
    setenv("XDG_STATE_HOME", "/proc/talvor-nowhere", 1);
    const Bytes whole = TempFolder::read("talvor.dat");
    account.operations[2].amount = 7.0;
    account.dirty = true;
    expectFailedSave("talvor.dat");
    EXPECT_EQ(text(25, 1, 69),
              "Erreur d'ecriture du fichier 'talvor.dat': dossier d'état introuvable");
    chmod(".", 0755);
    EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
}

TEST_F(SaveFailureTest, FolderRemovedOrReplaced) {
    // The folder 'gone' does not exist, so neither the account nor a temporary file can be made in
    // it.
    std::snprintf(accountPath, sizeof accountPath, "%s", "gone/talvor.dat");
    expectFailedSave("gone/talvor.dat");
}

TEST_F(SaveFailureTest, FileReplacedMeanwhileGoesToTheRecoveryCopy) {
    // Another program replaced the account by a folder: it is left alone, and the account goes
    // to a recovery copy beside it.
    std::remove("talvor.dat");
    mkdir("talvor.dat", 0755);
    EXPECT_FALSE(saveAccount());
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(25, 1, 61), "Fichier modifié ailleurs: compte gardé dans 'talvor.dat.save'");
    EXPECT_EQ(text(25, 64, 64), "*");
    Bytes copy = TempFolder::read("talvor.dat.save");
    ASSERT_EQ(copy.size(), original.size());
    double amount;
    std::memcpy(&amount, &copy[10 + 44 + 36], 8);
    EXPECT_EQ(amount, 99.0);
    // No copy can be written, beside or in the state folder: the register says so and why; the
    // changes are still its own.
    setenv("XDG_STATE_HOME", "/proc/talvor-nowhere", 1);
    FaultyCalls refusing;
    refusing.refuseNamesHere();
    EXPECT_FALSE(saveAccount());
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(25, 1, 70),
              "Fichier modifié ailleurs, copie impossible: dossier d'état introuvable");
}

// A copy in a folder whose path is too long for the status line is named by its end: the
// folders nearest to it and its name, never a line cut at column 80.
TEST_F(SaveFailureTest, ALongPathIsShortenedFromTheLeft) {
    const std::string deep = "un-dossier-au-nom-vraiment-long/et-encore-un-autre-dossier/compte";
    ASSERT_EQ(system(("mkdir -p " + deep).c_str()), 0);
    const std::string path = deep + "/talvor.dat";
    TempFolder::write(path.c_str(), original);
    std::snprintf(accountPath, sizeof accountPath, "%s", path.c_str());
    // Reading the original bytes again brings back 1.0 for the second operation, so the change
    // made in SetUp is lost and is made again below.
    ASSERT_EQ(loadAccountFile(accountPath, false), AccountSource::file);
    account.operations[1].amount = 99.0;
    account.dirty = true;
    std::remove(path.c_str());
    mkdir(path.c_str(), 0755); // replaced by another program
    EXPECT_FALSE(saveAccount());
    EXPECT_EQ(text(25, 1, 73),
              "Fichier modifié ailleurs: compte gardé dans '.../compte/talvor.dat.save' ");
    EXPECT_TRUE(TempFolder::exists(deep + "/talvor.dat.save"));
}

TEST_F(SaveFailureTest, SuccessfulSaveClearsDirtyAndRedrawsTheStatusLine) {
    EXPECT_TRUE(saveAccount());
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(text(25, 1, 16), " F1 Aide  Alt+X ");
    EXPECT_NE(TempFolder::read("talvor.dat"), original);
}

TEST_F(SaveFailureTest, EmergencyCopyLeavesTheAccountFileAlone) {
    // Called without any save before it, so the account file must still have its original bytes,
    // while the copy holds the 99.0 from memory.
    ASSERT_TRUE(writeRecoveryCopy());
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    Bytes copy = TempFolder::read("talvor.dat.save");
    ASSERT_EQ(copy.size(), original.size());
    double amount;
    std::memcpy(&amount, &copy[10 + 44 + 36], 8);
    EXPECT_EQ(amount, 99.0);
}

TEST_F(SaveFailureTest, AWriteInPlaceCutShortKeepsTheWholeCopyAndSaysWhere) {
    ASSERT_EQ(link("talvor.dat", "copie.dat"), 0);
    const Bytes whole = saved();
    {
        FaultyCalls disk;
        disk.failWritesTo("talvor.dat", 1); // the unreadable header goes in, the records do not
        EXPECT_FALSE(saveAccount());
    }
    const std::string kept = accountFile.keptCopy;
    EXPECT_EQ(kept.rfind("talvor.dat.tmp-", 0), 0u) << kept;
    const std::string message =
        "Erreur d'écriture (disque plein): compte gardé dans '" + kept + "'";
    EXPECT_EQ(text(25).substr(0, message.size()), message);
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(TempFolder::read(kept), whole) << "the copy is the whole account";
    EXPECT_NE(TempFolder::read("talvor.dat"), original);
    // The next save takes the file for its own, not another program's: written in place, and the
    // copy goes.
    EXPECT_TRUE(saveAccount());
    EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
    EXPECT_EQ(TempFolder::read("copie.dat"), whole);
    EXPECT_EQ(TempFolder::names(), (std::vector<std::string>{"copie.dat", "talvor.dat"}));
}

TEST_F(SaveFailureTest, AFullDiskFailsBeforeAWriteInPlaceTouchesTheFile) {
    ASSERT_EQ(link("talvor.dat", "copie.dat"), 0);
    {
        FaultyCalls disk;
        // Unlike a write cut short, the failure comes before the first write: the file keeps its
        // original bytes, the temporary file goes, and no copy has to be kept.
        disk.fillDiskFor("talvor.dat");
        expectFailedSave("talvor.dat");
    }
    EXPECT_EQ(text(25, 1, 55), "Erreur d'ecriture du fichier 'talvor.dat': disque plein");
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    EXPECT_EQ(TempFolder::names(), (std::vector<std::string>{"copie.dat", "talvor.dat"}));
    EXPECT_STREQ(accountFile.keptCopy, "");
}

TEST_F(SaveFailureTest, AFolderThatRefusesNewNamesIsSavedInPlace) {
    struct stat before;
    stat("talvor.dat", &before);
    const Bytes whole = saved();
    {
        FaultyCalls refusing;
        refusing.refuseNamesHere();
        EXPECT_TRUE(saveAccount());
    }
    struct stat after;
    stat("talvor.dat", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
    EXPECT_EQ(TempFolder::names(), std::vector<std::string>{"talvor.dat"});
    EXPECT_TRUE(stateNames().empty()) << "the whole copy stays only while the file is written";
    struct stat state;
    ASSERT_EQ(stat(stateFolder.c_str(), &state), 0);
    EXPECT_EQ(state.st_mode & 0777, 0700u);

    // Without a state folder the whole copy has no place: the save is refused and says why.
    setenv("XDG_STATE_HOME", "/proc/talvor-nowhere", 1);
    account.operations[2].amount = 7.0;
    account.dirty = true;
    FaultyCalls refusing;
    refusing.refuseNamesHere();
    expectFailedSave("talvor.dat");
    EXPECT_EQ(text(25, 1, 69),
              "Erreur d'ecriture du fichier 'talvor.dat': dossier d'état introuvable");
    EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
}

TEST_F(SaveFailureTest, TheRecoveryCopyGoesToTheStateFolderWhenNoneFitsBeside) {
    struct Case {
        const char* what;
        std::function<void(FaultyCalls&)> fault;
    } cases[] = {
        {"a folder that refuses new names", [](FaultyCalls& f) { f.refuseNamesHere(); }},
        {"every name taken",
         [](FaultyCalls&) {
             TempFolder::write("talvor.dat.save", Bytes{1});
             // With '.save' itself this takes 1000 names, up to '.save.999'. That is the end of
             // the series: 'talvor.dat.save.1000' is not counted as a recovery copy either, as
             // TheNewestWholeCopyOfTheUsersOwnIsOffered shows.
             for (int n = 1; n < 1000; ++n)
                 TempFolder::write("talvor.dat.save." + std::to_string(n), Bytes{1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the refusal of the first case is lifted before the second
        // one writes its files.
        FaultyCalls faults;
        c.fault(faults);
        ASSERT_TRUE(writeRecoveryCopy());
        const std::string path = accountFile.recoveryPath;
        // What follows '.save-' is not fixed, so only the beginning of the path is compared.
        EXPECT_EQ(path.rfind(stateBase() + ".save-", 0), 0u) << path;
        EXPECT_EQ(TempFolder::read(path), saved());
        EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    }
}

// A folder that cannot be synced: the name just given may not outlast a crash, so the save is
// a failed one (its reason said, the changes kept), and a write in place stops before it
// touches the account. The next F2 saves as ever: the file the failed save left is its own.
TEST_F(SaveFailureTest, AFolderThatCannotBeSyncedIsAFailedSave) {
    const Bytes whole = saved();
    for (bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "in place" : "renamed over");
        TempFolder::write("talvor.dat", original);
        if (hardLinked) { ASSERT_EQ(link("talvor.dat", "copie.dat"), 0); }
        load();
        account.operations[1].amount = 99.0;
        account.dirty = true;
        {
            FaultyCalls disk;
            disk.failFolderSync();
            expectFailedSave("talvor.dat");
        }
        EXPECT_EQ(text(25, 1, 55), "Erreur d'ecriture du fichier 'talvor.dat': erreur d'E/S");
        EXPECT_EQ(text(25, 64, 64), "*") << "the changes are still the register's alone";
        // Renamed over, the new file is there, not yet for sure; in place, nothing was touched.
        EXPECT_EQ(TempFolder::read("talvor.dat"), hardLinked ? original : whole);
        const std::vector<std::string> names = {"copie.dat", "talvor.dat"};
        EXPECT_EQ(TempFolder::names(),
                  std::vector<std::string>(names.begin() + (hardLinked ? 0 : 1), names.end()));
        EXPECT_TRUE(saveAccount()) << "the next save took the file for another program's";
        EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
        EXPECT_FALSE(TempFolder::exists("talvor.dat.save"));
        std::remove("copie.dat");
    }
}

// What a synchronisation tool, another computer or a backup restore does with the user's own
// file: the same bytes, written to another file and renamed over the account. No change: F2
// saves (the session's lock moving to the new file), and no copy is written.
TEST_F(SaveFailureTest, TheSameBytesRenamedOverTheAccountAreNoChange) {
    for (bool lockedElsewhere : {false, true}) {
        SCOPED_TRACE(lockedElsewhere ? "another register holds the new file" : "a sync tool");
        TempFolder::write("talvor.dat.sync", original);
        ASSERT_EQ(rename("talvor.dat.sync", "talvor.dat"), 0);
        int other = open("talvor.dat", O_RDONLY);
        if (lockedElsewhere) { ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0); }
        const bool saved = saveAccount();
        close(other);
        if (lockedElsewhere) {
            // Another register opened the file and locked it: it is that one's now.
            EXPECT_FALSE(saved);
            EXPECT_EQ(TempFolder::read("talvor.dat"), original);
            EXPECT_TRUE(TempFolder::exists("talvor.dat.save"));
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_FALSE(account.dirty);
        EXPECT_EQ(TempFolder::read("talvor.dat"), this->saved());
        EXPECT_EQ(TempFolder::names(), std::vector<std::string>{"talvor.dat"});
        other = open("talvor.dat", O_RDONLY);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the session's lock did not follow";
        close(other);
        // And the next change after another such rename is saved the same way.
        TempFolder::write("talvor.dat.sync", this->saved());
        ASSERT_EQ(rename("talvor.dat.sync", "talvor.dat"), 0);
        account.operations[2].amount = 3.0;
        account.dirty = true;
        EXPECT_TRUE(saveAccount());
        EXPECT_EQ(TempFolder::read("talvor.dat"), this->saved());
        // For the second round, the account as loaded again with its change.
        original = TempFolder::read("talvor.dat");
        account.operations[1].amount = 99.0;
        account.dirty = true;
    }
}

// The reasons of a failed save, each as what happened, on one line of the status line that
// names the file (its path shortened from the left when long) and is never cut in a word.
TEST_F(SaveFailureTest, EachReasonSaysWhatHappenedAndFitsTheLine) {
    const std::string state = stateHome + "/talvor";
    struct Case {
        const char* what;
        std::function<void(FaultyCalls&)> fault; // with the folder refusing new names when
        bool inPlace;                            // inPlace (the copy goes to the state folder)
        const char* reason;
    } cases[] = {
        {"an input/output error", [](FaultyCalls& f) { f.failEveryWrite(EIO); }, false,
         "erreur d'E/S"},
        {"the permission bits refused", [](FaultyCalls& f) { f.refuseModes(); }, false,
         "droits non gardés"},
        {"a full disk", [](FaultyCalls& f) { f.failEveryWrite(ENOSPC); }, false, "disque plein"},
        {"a full state folder", [&](FaultyCalls& f) { f.failIn(state, ENOSPC, false); }, true,
         "dossier d'état plein"},
        {"a state folder that refuses new files",
         [&](FaultyCalls& f) { f.failIn(state, EACCES, true); }, true, "dossier d'état protégé"},
        {"a file where the state folder should be",
         [&](FaultyCalls&) { TempFolder::write(state, Bytes{1}); }, true,
         "fichier au lieu du dossier d'état"},
        {"a link planted in its place",
         [&](FaultyCalls&) { ASSERT_EQ(symlink(folder.path.c_str(), state.c_str()), 0); }, true,
         "lien au lieu du dossier d'état"},
        {"a state folder open to others",
         [&](FaultyCalls&) {
             mkdir(state.c_str(), 0700);
             chmod(state.c_str(), 0777);
         },
         true, "dossier d'état non sûr"},
        {"a state folder's path too long",
         [&](FaultyCalls&) {
             setenv("XDG_STATE_HOME", (stateHome + "/" + std::string(300, 'x')).c_str(), 1);
         },
         true, "chemin du dossier d'état trop long"},
        {"no state folder named",
         [](FaultyCalls&) {
             unsetenv("XDG_STATE_HOME");
             unsetenv("HOME");
         },
         true, "dossier d'état introuvable"},
    };
    const char* home = std::getenv("HOME");
    const std::string formerHome = home ? home : "";
    const std::string deep = "un-dossier-au-nom-vraiment-long/et-encore-un-autre-dossier/compte";
    ASSERT_EQ(system(("mkdir -p " + deep).c_str()), 0);
    for (const std::string& path : {std::string("talvor.dat"), deep + "/talvor.dat"}) {
        const bool here = path == "talvor.dat";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " for " + path);
            std::string command = "rm -rf '" + state + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
            TempFolder::write(path, original);
            std::snprintf(accountPath, sizeof accountPath, "%s", path.c_str());
            ASSERT_EQ(loadAccountFile(accountPath, false), AccountSource::file);
            account.operations[1].amount = 99.0;
            account.dirty = true;
            {
                FaultyCalls faults;
                c.fault(faults);
                if (c.inPlace) faults.refuseNamesHere(here ? "" : deep);
                EXPECT_FALSE(saveAccount());
                if (!formerHome.empty()) setenv("HOME", formerHome.c_str(), 1);
            }
            EXPECT_TRUE(account.dirty);
            EXPECT_EQ(TempFolder::read(path), original);
            // The whole reason ends the message, the path giving up its start for it.
            const std::string row = text(25);
            EXPECT_EQ(row.rfind(here ? "Erreur d'ecriture du fichier 'talvor.dat': "
                                     : "Erreur d'ecriture du fichier '...",
                                0),
                      0u)
                << row;
            EXPECT_NE(row.find(std::string("': ") + c.reason), std::string::npos) << row;
        }
    }
}

// Recovery copies beside the account at start-up: which one is offered, and R taking it back.
class RecoveryTest : public AccountFileTest {
  protected:
    static constexpr std::time_t accountTime = 1000000000; // the account file's time
    const Bytes former = image(0, 0, 0, 3, ops(3));
    // A whole copy of n operations, and one cut short.
    Bytes whole(int n) { return image(0, 0, 0, n, ops(n)); }
    Bytes damaged() {
        Bytes b = whole(4);
        b.resize(b.size() - 10);
        return b;
    }
    // A file written minutes after the account file.
    static void writeAt(const std::string& name, const Bytes& bytes, int minutes) {
        TempFolder::write(name, bytes);
        setTime(name, accountTime + 60 * minutes);
    }
    static void setTime(const std::string& name, std::time_t t) {
        timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    void writeAccount(const Bytes& bytes = {}) {
        TempFolder::write("talvor.dat", bytes.empty() ? former : bytes);
        setTime("talvor.dat", accountTime);
    }
    // Start-up up to the register's first screen, the keys answering its notices.
    void startWith(std::initializer_list<int> keys) {
        setColors(7, 0);
        clearScreen();
        con.queue(keys);
        loadAccount("/nowhere/talvor");
        drawScreenFrame();
        recomputeBalances();
    }
    // The notice's rows, read before the register is drawn over them.
    std::vector<std::string> notice;
    void noticeWith(std::initializer_list<int> keys) {
        setColors(7, 0);
        clearScreen();
        con.queue(keys);
        loadAccount("/nowhere/talvor");
        notice.clear();
        for (int row = 1; row <= 4; ++row) {
            std::string t = text(row);
            notice.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
        }
    }
    static std::string writtenAt(int minutes) {
        std::time_t t = accountTime + 60 * minutes;
        std::tm local{};
        localtime_r(&t, &local);
        char out[64];
        std::snprintf(out, sizeof out, "écrite le %02d/%02d/%04d à %02dh%02d", local.tm_mday,
                      local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min);
        return out;
    }
    // Whether a new open of the file could take its lock (no register holds it).
    static bool lockFree(const char* path) {
        int fd = open(path, O_RDONLY);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        return free;
    }
};

TEST_F(RecoveryTest, TheNewestWholeCopyOfTheUsersOwnIsOffered) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void()> files;
        std::vector<std::string> rows; // the notice, "" for none
        int afterR;                    // the operations of the account once R was pressed
    } cases[] = {
        {"one whole copy",
         false,
         [&] { writeAt("talvor.dat.save", whole(5), 1); },
         {"Une copie de secours est plus récente que le compte.",
          "Proposée : 'talvor.dat.save', 5 opération(s), " + writtenAt(1),
          "R : reprendre cette copie ; autre touche : ouvrir le compte tel quel.", ""},
         5},
        {"copies older than the account, links and other names do not wait",
         false,
         [&] {
             writeAt("talvor.dat.save", whole(5), -1);
             symlink("talvor.dat.save", "talvor.dat.save.1");
             writeAt("talvor.dat.save.x", whole(5), 2);
             writeAt("talvor.dat.save.1000", whole(5), 2);
         },
         {"", "", "", ""},
         3},
        {"the newest damaged: the older whole one",
         false,
         [&] {
             writeAt("talvor.dat.save", whole(5), 1);
             writeAt("talvor.dat.save.1", whole(6), 2);
             writeAt("talvor.dat.save.2", damaged(), 3);
         },
         {"3 copies de secours sont plus récentes que le compte.",
          "Proposée : 'talvor.dat.save.1', 6 opération(s), " + writtenAt(2),
          "Non proposée : la plus récente, endommagée.",
          "R : reprendre cette copie ; autre touche : ouvrir le compte tel quel."},
         6},
        {"every copy damaged: none",
         false,
         [&] {
             writeAt("talvor.dat.save", damaged(), 1);
             writeAt("talvor.dat.save.1", Bytes{1, 2, 3}, 2);
         },
         {"2 copies de secours sont plus récentes que le compte.",
          "La plus récente : 'talvor.dat.save.1', " + writtenAt(2),
          "Non proposées : 2 endommagées, dont la plus récente.",
          "Appuyez sur une touche pour continuer..."},
         3},
        {"another user's copy, the newest, is not offered",
         true,
         [&] {
             writeAt("talvor.dat.save", whole(5), 1);
             writeAt("talvor.dat.save.1", whole(6), 2);
             if (chown("talvor.dat.save.1", 65534, 65534) != 0) FAIL();
             writeAt("talvor.dat.save.2", damaged(), 0);
         },
         {"2 copies de secours sont plus récentes que le compte.",
          "Proposée : 'talvor.dat.save', 5 opération(s), " + writtenAt(1),
          "Non proposée : 1 d'un autre utilisateur.",
          "R : reprendre cette copie ; autre touche : ouvrir le compte tel quel."},
         5},
        {"only copies of others and damaged ones",
         true,
         [&] {
             writeAt("talvor.dat.save", damaged(), 3);
             writeAt("talvor.dat.save.1", whole(6), 2);
             writeAt("talvor.dat.save.2", whole(6), 1);
             if (chown("talvor.dat.save.1", 65534, 65534) != 0) FAIL();
             if (chown("talvor.dat.save.2", 65534, 65534) != 0) FAIL();
         },
         {"3 copies de secours sont plus récentes que le compte.",
          "La plus récente : 'talvor.dat.save', " + writtenAt(3),
          "Non proposées : la plus récente, endommagée ; 2 d'autres utilisateurs.",
          "Appuyez sur une touche pour continuer..."},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue; // another user's file cannot be made
        resetGlobalState();
        console = &con;
        con.keys.clear();
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        writeAccount();
        c.files();
        noticeWith({'r'});
        EXPECT_EQ(account.count, c.afterR);
        if (c.rows[0].empty()) {
            EXPECT_EQ(con.keys.size(), 1u) << "a notice was shown: " << notice[0];
            continue;
        }
        EXPECT_EQ(notice, c.rows);
        EXPECT_TRUE(con.keys.empty());
    }
    if (!root) GTEST_SKIP() << "not root: the copies of another user were left out";
}

TEST_F(RecoveryTest, RTakesTheCopyBackAndKeepsTheAccountAside) {
    const Bytes copy = whole(5);
    struct Case {
        const char* what;
        std::function<void()> files;
        const char* accountName; // the file the account is in
        Bytes before;            // what goes aside ({} for nothing)
        const char* kept;        // where it goes
        const char* status;      // row 25
        bool message;            // a missing or damaged file is said first, a key awaited
    } cases[] = {
        {"a sound file, an earlier copy aside kept too",
         [&] {
             writeAccount();
             chmod("talvor.dat", 0640);
             TempFolder::write("talvor.dat.avant-reprise", Bytes{9});
             writeAt("talvor.dat.save", copy, 1);
         },
         "talvor.dat", former, "talvor.dat.avant-reprise.1",
         "Copie reprise ; ancien compte dans 'talvor.dat.avant-reprise.1'", false},
        {"a file with two names",
         [&] {
             writeAccount();
             link("talvor.dat", "copie.dat");
             writeAt("talvor.dat.save", copy, 1);
         },
         "copie.dat", former, "talvor.dat.avant-reprise",
         "Copie reprise ; ancien compte dans 'talvor.dat.avant-reprise'", false},
        {"a symbolic link",
         [&] {
             TempFolder::write("compte.dat", former);
             setTime("compte.dat", accountTime);
             symlink("compte.dat", "talvor.dat");
             writeAt("compte.dat.save", copy, 1);
         },
         "compte.dat", former, "compte.dat.avant-reprise",
         "Copie reprise ; ancien compte dans 'compte.dat.avant-reprise'", false},
        {"a damaged account",
         [&] {
             writeAccount(damaged());
             writeAt("talvor.dat.save", copy, 1);
         },
         "talvor.dat", damaged(), "talvor.dat.avant-reprise",
         "Copie reprise ; ancien compte dans 'talvor.dat.avant-reprise'", true},
        {"no account",
         [&] { writeAt("talvor.dat.save", copy, 1); },
         "talvor.dat",
         {},
         "",
         "Copie reprise : elle est maintenant le compte.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        c.files();
        struct stat before {};
        stat(c.accountName, &before);
        if (c.message) startWith({' ', 'r'});
        else startWith({'r'});
        showStartupStatus();
        EXPECT_EQ(account.count, 5);
        EXPECT_FALSE(account.dirty);
        EXPECT_EQ(TempFolder::read("talvor.dat"), copy) << "the copy is the account, byte for byte";
        EXPECT_EQ(TempFolder::read(c.accountName), copy);
        if (!c.before.empty()) {
            EXPECT_EQ(TempFolder::read(c.kept), c.before) << "the account as it was, aside";
        }
        EXPECT_FALSE(TempFolder::exists(std::string(c.accountName) + ".save"))
            << "the copy taken back no longer waits";
        EXPECT_FALSE(lockFree("talvor.dat")) << "the new account is locked for the session";
        EXPECT_EQ(text(25).substr(0, std::strlen(c.status)), c.status);
        // The next key that draws the status line's values draws the whole line: no tail of
        // the message stays between them.
        press({keys::Up});
        const std::string shown = text(25);
        drawStatusLine();
        EXPECT_EQ(shown, text(25));
        struct stat after {};
        stat(c.accountName, &after);
        if (before.st_nlink > 1) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "every name sees the account";
            EXPECT_EQ(TempFolder::read("talvor.dat"), TempFolder::read("copie.dat"));
        }
        if (!c.before.empty()) { EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777); }
        // It saves as ever, over the new file.
        account.operations[0].amount = 42.0;
        account.dirty = true;
        EXPECT_TRUE(saveAccount());
    }
}

TEST_F(RecoveryTest, AnyOtherKeyOrAReadOnlyRegisterLeavesEverythingAsItWas) {
    const Bytes copy = whole(5);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "another key");
        resetGlobalState();
        console = &con;
        writeAccount();
        writeAt("talvor.dat.save", copy, 1);
        int other = open("talvor.dat", O_RDONLY);
        if (readOnly) {
            ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0); // another register has it
            noticeWith({' ', 'r'});
            EXPECT_EQ(notice[2], "Lecture seule : pas de reprise ici. Appuyez sur une touche pour "
                                 "continuer...");
        } else {
            noticeWith({'x'});
        }
        EXPECT_EQ(account.count, 3);
        EXPECT_EQ(TempFolder::read("talvor.dat"), former);
        EXPECT_EQ(TempFolder::read("talvor.dat.save"), copy);
        EXPECT_EQ(TempFolder::names(), (std::vector<std::string>{"talvor.dat", "talvor.dat.save"}));
        close(other);
    }
}

TEST_F(RecoveryTest, AFailedTakingBackLosesNothing) {
    const Bytes copy = whole(5), theirs = whole(1);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    struct Case {
        const char* what;
        std::function<void()> meanwhile; // while the notice waits for R
        Bytes account, saved;            // talvor.dat and talvor.dat.save after
        const char* status;
    } cases[] = {
        {"the account rewritten by another program",
         [&] { TempFolder::write("talvor.dat", theirs); }, theirs, copy,
         "Reprise impossible : le compte a changé ; il est ouvert tel quel."},
        {"the copy cut short", [&] { TempFolder::write("talvor.dat.save", damaged()); }, former,
         damaged(), "Reprise impossible : la copie a changé ; compte ouvert tel quel."},
        {"the copy removed",
         [&] { std::remove("talvor.dat.save"); },
         former,
         {},
         "Reprise impossible : la copie a changé ; compte ouvert tel quel."},
        {"files of more than 20 bytes refused",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = limit;
             small.rlim_cur = 20;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         former, copy, "Reprise impossible : fichier trop grand ; compte ouvert tel quel."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        writeAccount();
        writeAt("talvor.dat.save", copy, 1);
        con.atPause = [&] {
            c.meanwhile();
            con.queue({'r'});
        };
        startWith({});
        setrlimit(RLIMIT_FSIZE, &limit);
        showStartupStatus();
        EXPECT_EQ(account.count, 3) << "the account as it was loaded";
        EXPECT_EQ(TempFolder::read("talvor.dat"), c.account);
        if (!c.saved.empty()) { EXPECT_EQ(TempFolder::read("talvor.dat.save"), c.saved); }
        EXPECT_EQ(TempFolder::names().size(), c.saved.empty() ? 1u : 2u)
            << "nothing aside, no temporary left";
        EXPECT_EQ(text(25).substr(0, std::strlen(c.status)), c.status);
    }
}

// A copy taken back whose save went only part way: where the copy is said, and the account is
// marked changed, so that F2 (or the quit box) saves it once more.
TEST_F(RecoveryTest, ATakingBackCutShortSaysWhereTheCopyIs) {
    const Bytes copy = whole(5);
    struct Case {
        const char* what;
        bool hardLinked;
        std::function<void(FaultyCalls&)> fault;
        std::string status; // row 25, its start
        int count;          // the account's operations once the register is drawn
        Bytes after;        // what F2 then saves
    } cases[] = {
        // The account's copy aside first, then the rename: the folder is synced twice.
        {"the folder not synced after the rename", false,
         [](FaultyCalls& f) { f.failFolderSync(1); },
         "Copie reprise, à enregistrer par F2 (erreur d'E/S)", 5, copy},
        {"in place, a write failing", true,
         [](FaultyCalls& f) { f.failWritesTo("talvor.dat", 1, EIO); },
         "Reprise interrompue (erreur d'E/S) : copie gardée dans 'talvor.dat.tmp-", 3, former},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        writeAccount();
        if (c.hardLinked) { ASSERT_EQ(link("talvor.dat", "copie.dat"), 0); }
        writeAt("talvor.dat.save", copy, 1);
        {
            FaultyCalls faults;
            c.fault(faults);
            startWith({'r'});
        }
        showStartupStatus();
        EXPECT_EQ(text(25).substr(0, c.status.size()), c.status);
        EXPECT_EQ(account.count, c.count);
        EXPECT_TRUE(account.dirty);
        EXPECT_TRUE(TempFolder::exists("talvor.dat.save")) << "the copy went";
        EXPECT_EQ(TempFolder::read("talvor.dat.avant-reprise"), former);
        EXPECT_TRUE(saveAccount());
        EXPECT_EQ(TempFolder::read("talvor.dat"), c.after);
    }
}

TEST_F(RecoveryTest, TheNextStartOffersTheWholeCopyOfASaveCutShort) {
    writeAccount();
    ASSERT_EQ(link("talvor.dat", "copie.dat"), 0);
    load();
    account.operations[1].amount = 99.0;
    account.dirty = true;
    const Bytes whole = saved();
    {
        FaultyCalls disk;
        disk.failWritesTo("talvor.dat", 1);
        ASSERT_FALSE(saveAccount());
    }
    const std::string kept = accountFile.keptCopy;
    const Bytes partial = TempFolder::read("talvor.dat");
    resetGlobalState();
    console = &con;
    con.keys.clear();
    // The account reads as damaged; the notice after the read error offers the copy.
    noticeWith({' ', 'r'});
    EXPECT_EQ(notice[0], "Une copie de secours est plus récente que le compte.");
    EXPECT_EQ(notice[1].rfind("Proposée : '" + kept + "', 3 opération(s), ", 0), 0u) << notice[1];
    EXPECT_EQ(account.operations[1].amount, 99.0);
    EXPECT_EQ(TempFolder::read("talvor.dat"), whole);
    EXPECT_EQ(TempFolder::read("copie.dat"), whole) << "every name sees the account";
    EXPECT_EQ(TempFolder::read("talvor.dat.avant-reprise"), partial);
    EXPECT_FALSE(TempFolder::exists(kept));
}

TEST_F(RecoveryTest, TheFirstSaveOfANewAccountTakesTheLock) {
    struct Case {
        const char* what;
        std::function<void()> files;
        const char* file; // the file the account goes to
    } cases[] = {
        {"a missing file", [] {}, "talvor.dat"},
        {"a dangling link", [] { symlink("compte.dat", "talvor.dat"); }, "compte.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        c.files();
        load();
        ASSERT_TRUE(saveAccount());
        EXPECT_FALSE(lockFree(c.file)) << "after the first save";
        account.operations[0].amount = 5.0;
        account.dirty = true;
        // A save may put a new file in place of the old one, and a lock does not pass to a new
        // inode. The second save must therefore leave the account locked again, not just the
        // first.
        ASSERT_TRUE(saveAccount());
        EXPECT_FALSE(lockFree(c.file)) << "after the second";
    }
}

// An account deep in folders, in one that refuses new names: its copies in the state folder
// have names within 255 bytes that still say whose they are, so that a save in place and a
// hang-up's copy go there, and the next start offers that copy.
TEST_F(RecoveryTest, AnAccountAtALongPathKeepsItsCopiesInTheStateFolder) {
    std::string deep = "comptes";
    while (deep.size() < 300)
        deep += "/un-dossier-de-comptes";
    ASSERT_EQ(system(("mkdir -p " + deep + " autre/" + deep).c_str()), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    writeAccount();
    load();
    account.operations[1].amount = 99.0;
    account.dirty = true;
    std::string copy;
    {
        FaultyCalls faults;
        faults.refuseNamesHere();
        EXPECT_TRUE(saveAccount()) << text(25);
        EXPECT_EQ(TempFolder::read("talvor.dat"), saved());
        EXPECT_TRUE(stateNames().empty()) << "the whole copy stayed";
        account.operations[2].amount = 5.0;
        account.dirty = true;
        ASSERT_TRUE(writeRecoveryCopy());
        copy = accountFile.recoveryPath;
    }
    const std::string name = copy.substr(copy.rfind('/') + 1);
    EXPECT_EQ(copy.rfind(stateFolder + "/", 0), 0u) << copy;
    EXPECT_LE(name.size(), 255u);
    EXPECT_NE(name.find("%un-dossier-de-comptes%talvor.dat.save-"), std::string::npos) << name;
    const Bytes changed = saved();
    // The next start, here, offers it; another account of the same end of path does not see it.
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    ASSERT_EQ(chdir(("autre/" + deep).c_str()), 0);
    writeAccount();
    RecoverySurvey survey;
    load();
    EXPECT_FALSE(surveyRecoveryCopies(survey)) << survey.copy.path;
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    con.keys.clear();
    noticeWith({'r'});
    EXPECT_EQ(notice[0], "Une copie de secours est plus récente que le compte.");
    drawScreenFrame();
    showStartupStatus();
    EXPECT_EQ(TempFolder::read("talvor.dat"), changed) << "not taken back: " << text(25);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
}

// Another file saved beside the account through the same safe save (made, replaced, and
// replaced once a synchronisation tool renamed its same bytes over it) leaves the session's lock
// on the account.
TEST_F(RecoveryTest, AnotherFileSavedBesideLeavesTheLockOnTheAccount) {
    writeAccount();
    load();
    const char text[] = "version 1\n";
    const WriteBuffer part{text, sizeof text - 1};
    FileIdentity expected{};
    for (const char* round : {"made", "replaced", "renamed over by a sync tool"}) {
        SCOPED_TRACE(round);
        if (std::string(round).find("sync") != std::string::npos) {
            TempFolder::write("annexe.sync", Bytes(text, text + sizeof text - 1));
            ASSERT_EQ(rename("annexe.sync", "talvor.annexe"), 0);
        }
        ReplaceOutcome outcome{};
        ASSERT_EQ(replaceFileSafely("talvor.annexe", &part, 1, nullptr, &expected, "", outcome),
                  ReplaceStatus::written);
        expected = outcome.written;
        EXPECT_FALSE(lockFree("talvor.dat"));
        EXPECT_TRUE(lockFree("talvor.annexe"));
    }
    account.dirty = true;
    ASSERT_TRUE(saveAccount());
    EXPECT_FALSE(lockFree("talvor.dat"));
}

TEST_F(RecoveryTest, CopiesInTheStateFolderWaitWithThoseBeside) {
    const bool root = geteuid() == 0;
    const std::string base = stateBase(), stamp = ".save-20010909-034600";
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void()> files;
        int waiting, damaged, foreign;
        std::string offered; // "" for none
    } cases[] = {
        {"the newest, in the state folder, is offered", false,
         [&] {
             writeAt("talvor.dat.save", whole(5), 1);
             writeAt(base + stamp, whole(6), 2);
         },
         2, 0, 0, base + stamp},
        {"a damaged one and an older one there; another account's left out", false,
         [&] {
             writeAt(base + stamp + ".1", whole(4), 1);
             writeAt(base + stamp + ".2", damaged(), 3);
             writeAt(base + stamp + ".3", whole(4), -1);
             writeAt(stateFolder + "/%autre%talvor.dat" + stamp, whole(9), 4);
         },
         2, 1, 0, base + stamp + ".1"},
        {"another user's is not offered", true,
         [&] {
             writeAt(base + stamp, whole(6), 2);
             if (chown((base + stamp).c_str(), 65534, 65534) != 0) FAIL();
         },
         1, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        resetGlobalState();
        console = &con;
        con.keys.clear();
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        std::string command = "rm -rf '" + stateFolder + "' && mkdir -m 700 '" + stateFolder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        writeAccount();
        c.files();
        load();
        con.keys.clear();
        RecoverySurvey survey;
        EXPECT_TRUE(surveyRecoveryCopies(survey));
        EXPECT_EQ(survey.waiting, c.waiting);
        EXPECT_EQ(survey.damaged, c.damaged);
        EXPECT_EQ(survey.foreign, c.foreign);
        EXPECT_EQ(survey.offered ? std::string(survey.copy.path) : "", c.offered);
        // The notice says so, and R takes the copy back as one beside the account.
        noticeWith({'r'});
        // A copy in the state folder has a path longer than a line: named on the row below.
        EXPECT_EQ(notice[1].rfind(c.offered.empty() ? "La plus récente : " : "Proposée : ", 0), 0u)
            << notice[1];
        EXPECT_EQ(notice[2].rfind("  '", 0), 0u) << notice[2];
        EXPECT_LE(notice[2].find_last_not_of(' '), 79u) << notice[2];
        if (c.offered.empty()) continue;
        EXPECT_FALSE(TempFolder::exists(c.offered));
        EXPECT_EQ(account.count, c.waiting == 2 && c.damaged == 0 ? 6 : 4);
    }
}

TEST_F(RecoveryTest, TemporaryFilesOfASaveThatDidNotFinish) {
    const bool root = geteuid() == 0;
    const std::string temporary = "talvor.dat.tmp-AbC123";
    // A save cut short before its header was written: the length of an account, a zero header.
    Bytes unfinished = whole(5);
    std::fill(unfinished.begin(), unfinished.begin() + 10, 0);
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void()> files;
        std::vector<int> keys;
        std::vector<std::string> rows; // the notice, {} for none
        std::string left;              // the temporary file after the start, "" when removed
    } cases[] = {
        {"newer than the account and whole: offered",
         false,
         [&] { writeAt(temporary, whole(5), 1); },
         {'x'},
         {"Une copie de secours est plus récente que le compte.",
          "Proposée : '" + temporary + "', 5 opération(s), " + writtenAt(1)},
         temporary},
        {"newer but unfinished: named, not offered",
         false,
         [&] { writeAt(temporary, unfinished, 1); },
         {'x'},
         {"Une copie de secours est plus récente que le compte.",
          "La plus récente : '" + temporary + "', " + writtenAt(1)},
         temporary},
        {"the account's very bytes, newer or older, or empty: removed without a word",
         false,
         [&] {
             writeAt(temporary, former, 1);
             writeAt("talvor.dat.tmp-Old456", former, -1);
             writeAt("talvor.dat.save.tmp-XyZ789", {}, 1);
         },
         {},
         {},
         ""},
        // The account saved since with something else (a reset account, the copy declined):
        // its time says nothing of the copy, which stays offered.
        {"older than a whole account, other bytes: offered",
         false,
         [&] { writeAt(temporary, whole(5), -1); },
         {'x'},
         {"Une copie de secours est plus récente que le compte.",
          "Proposée : '" + temporary + "', 5 opération(s), " + writtenAt(-1)},
         temporary},
        {"older, unfinished: named, not offered",
         false,
         [&] { writeAt(temporary, unfinished, -1); },
         {'x'},
         {"Une copie de secours est plus récente que le compte.",
          "La plus récente : '" + temporary + "', " + writtenAt(-1)},
         temporary},
        {"older, but the account is damaged: offered",
         false,
         [&] {
             writeAccount(damaged());
             writeAt(temporary, whole(5), -1);
         },
         {' ', 'x'},
         {"Une copie de secours est plus récente que le compte.",
          "Proposée : '" + temporary + "', 5 opération(s), " + writtenAt(-1)},
         temporary},
        {"the account's bytes, another user's: left",
         true,
         [&] {
             writeAt(temporary, former, -1);
             if (chown(temporary.c_str(), 65534, 65534) != 0) FAIL();
         },
         {},
         {},
         temporary},
    };
    for (bool readOnly : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (readOnly ? ", read-only" : ""));
            if (c.needsRoot && !root) continue;
            resetGlobalState();
            console = &con;
            con.keys.clear();
            for (const std::string& name : TempFolder::names())
                std::remove(name.c_str());
            writeAccount();
            c.files();
            int other = open("talvor.dat", O_RDONLY);
            if (readOnly) { ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0); }
            std::vector<int> keys = c.keys;
            if (readOnly) keys.insert(keys.begin(), ' '); // the read-only notice first
            setColors(7, 0);
            clearScreen();
            for (int k : keys)
                con.keys.push_back(k);
            con.keys.push_back('!'); // left unread when no notice asks for it
            loadAccount("/nowhere/talvor");
            close(other);
            if (c.rows.empty()) {
                EXPECT_EQ(con.keys.size(), 1u) << "a notice was shown: " << text(1);
            } else {
                EXPECT_EQ(text(1).substr(0, c.rows[0].size()), c.rows[0]);
                EXPECT_EQ(text(2).substr(0, c.rows[1].size()), c.rows[1]);
            }
            const bool kept = !c.left.empty() || readOnly; // only the lock's holder removes one
            EXPECT_EQ(TempFolder::exists(temporary), kept);
            if (!kept) { EXPECT_EQ(TempFolder::names(), std::vector<std::string>{"talvor.dat"}); }
        }
    }
}
