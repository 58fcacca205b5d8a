// Loading and saving the account file.
#include "fixture.h"
#include "temp_folder.h"

#include <csignal>
#include <sys/resource.h>

using Bytes = std::vector<unsigned char>;

// A file image: header then records.
static Bytes image(int balanceMode, int currency, std::int32_t displayFrom, std::int32_t count,
                   const std::vector<Operation>& ops = {}) {
    Bytes b(10);
    b[0] = static_cast<unsigned char>(balanceMode);
    b[1] = static_cast<unsigned char>(currency);
    std::memcpy(&b[2], &displayFrom, 4);
    std::memcpy(&b[6], &count, 4);
    for (const Operation& op : ops) {
        auto p = reinterpret_cast<const unsigned char*>(&op);
        b.insert(b.end(), p, p + 44);
    }
    return b;
}

class AccountFileTest : public RegisterTest {
  protected:
    TempFolder folder;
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
    EXPECT_TRUE(con.keys.empty()) << "a key was awaited";
    ASSERT_TRUE(saveAccount());
    Bytes expected = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x15, 0x0C, 0x00, 0xE8, 0x07, 0x01};
    for (char c : std::string("*** Depart ***"))
        expected.push_back(static_cast<unsigned char>(c));
    expected.resize(expected.size() + 15, 0);
    for (unsigned char b : {0, 0, 0, 0, 0, 0, 0x59, 0x40})
        expected.push_back(b);
    EXPECT_EQ(TempFolder::read("talvor.dat"), expected);
}

TEST_F(AccountFileTest, MissingFileMessageInGreyOnBlack) {
    setColors(7, 0);
    clearScreen();
    con.queue({' '});
    loadAccount("/nowhere/talvor");
    EXPECT_EQ(text(1, 1, 45), "Fichier des donnees 'talvor.dat' introuvable.");
    EXPECT_EQ(text(2, 1, 20), "Compte reinitialise.");
    EXPECT_EQ(text(3, 1, 40), "Appuyez sur une touche pour continuer...");
    EXPECT_EQ(colors(1, 1), "7/0");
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
    for (const Case& c : cases) {
        TempFolder::write("talvor.dat",
                          image(c.balanceMode, c.currency, c.displayFrom, c.count, ops(c.count)));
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
        con.keys.clear();
    }
}

TEST_F(AccountFileTest, MarkedTotalsAndFlagBytes) {
    auto v = ops(3);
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
             b.resize(10 + 44 * 2);
             return b;
         }()},
        {"overlong",
         [] {
             auto b = image(0, 0, 0, 1);
             b.resize(10 + 44 + 3);
             return b;
         }()},
        {"negative count", image(0, 0, 0, -1)},
        {"count above 9999", image(0, 0, 0, 10000)},
        {"huge count", image(0, 0, 0, 0x7FFFFFFF)},
        {"negative displayFrom",
         [] {
             auto b = image(0, 0, -5, 1);
             b.resize(10 + 44);
             return b;
         }()},
    };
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
        ASSERT_TRUE(saveAccount());
        EXPECT_EQ(TempFolder::read("talvor.dat.bad"), c.bytes)
            << "the damaged file was moved aside";
        EXPECT_EQ(TempFolder::read("talvor.dat").size(), 54u);
        std::remove("talvor.dat.bad");
    }
}

TEST_F(AccountFileTest, FileBesideTheProgram) {
    mkdir("bin", 0755);
    TempFolder::write("bin/talvor.dat", image(0, 0, 0, 2, ops(2)));
    std::string program = folder.path + "/bin/talvor";
    load(program.c_str());
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(std::string(accountPath), folder.path + "/bin/talvor.dat");
    account.operations[0].amount = 7.0;
    ASSERT_TRUE(saveAccount());
    EXPECT_FALSE(TempFolder::exists("talvor.dat")) << "the save goes back beside the program";
    EXPECT_EQ(TempFolder::read("bin/talvor.dat").size(), 10u + 88u);
}

TEST_F(AccountFileTest, TheCurrentFolderComesFirst) {
    mkdir("bin", 0755);
    TempFolder::write("bin/talvor.dat", image(0, 0, 0, 2, ops(2)));
    TempFolder::write("talvor.dat", image(0, 0, 0, 5, ops(5)));
    std::string program = folder.path + "/bin/talvor";
    load(program.c_str());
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
        account.operations[1].amount = 99.0;
        account.dirty = true;
    }
    void expectFailedSave(const char* path) {
        EXPECT_FALSE(saveAccount());
        EXPECT_TRUE(account.dirty);
        std::string message = std::string("Erreur d'ecriture du fichier '") + path + "'";
        EXPECT_EQ(text(25, 1, static_cast<int>(message.size())), message);
        EXPECT_EQ(colors(1, 25), "0/7");
        EXPECT_EQ(cursor(), std::make_pair(1, view.selected - view.windowTop + 3));
    }
};

TEST_F(SaveFailureTest, FileSizeLimit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    expectFailedSave("talvor.dat");
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    EXPECT_EQ(TempFolder::names(), std::vector<std::string>{"talvor.dat"}) << "no temporary left";
}

TEST_F(SaveFailureTest, ReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    chmod(".", 0555);
    expectFailedSave("talvor.dat");
    chmod(".", 0755);
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
}

TEST_F(SaveFailureTest, FolderRemovedOrReplaced) {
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
    EXPECT_EQ(text(25, 1, 61), "Fichier modifie ailleurs: compte garde dans 'talvor.dat.save'");
    EXPECT_EQ(text(25, 64, 64), "*");
    Bytes copy = TempFolder::read("talvor.dat.save");
    ASSERT_EQ(copy.size(), original.size());
    double amount;
    std::memcpy(&amount, &copy[10 + 44 + 36], 8);
    EXPECT_EQ(amount, 99.0);
}

TEST_F(SaveFailureTest, SuccessfulSaveClearsDirtyAndRedrawsTheStatusLine) {
    EXPECT_TRUE(saveAccount());
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(text(25, 1, 16), " F1 Aide  Alt+X ");
    EXPECT_NE(TempFolder::read("talvor.dat"), original);
}

TEST_F(SaveFailureTest, EmergencyCopyLeavesTheAccountFileAlone) {
    ASSERT_TRUE(writeRecoveryCopy());
    EXPECT_EQ(TempFolder::read("talvor.dat"), original);
    Bytes copy = TempFolder::read("talvor.dat.save");
    ASSERT_EQ(copy.size(), original.size());
    double amount;
    std::memcpy(&amount, &copy[10 + 44 + 36], 8);
    EXPECT_EQ(amount, 99.0);
}
