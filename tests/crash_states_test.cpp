// Every crash state of the program's saves: each save is recorded, every state a crash may
// leave is rebuilt in the folder (crash_states.h), and the start-up's own reading of it must
// find the old account or the new one, whole (a save in place may leave a damaged account only
// with the new one offered whole), and offer no copy that is not whole.
#include "crash_states.h"
#include "fixture.h"
#include "temp_folder.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using Bytes = std::vector<unsigned char>;

// Records one save, then has the states rebuilt from it read back by the program's own loading and
// survey of recovery copies, and compares what they find with the images in an Expect. A test
// writes the earlier files with old dates, loads them, changes the account in memory and takes the
// image it expects, and then passes the save to checkEveryCrashState. The files must be in place
// before that call, because the recorder reads its starting state when it is made. XDG_STATE_HOME
// points inside the temporary folder for the length of a test, so the state folder is watched
// along with the account's.
class CrashStatesTest : public RegisterTest {
  protected:
    TempFolder folder;
    std::string stateFolder; // $XDG_STATE_HOME/talvor
    std::string formerState;
    bool hadState = false;

    void SetUp() override {
        RegisterTest::SetUp();
        // hadState tells a variable that was not set from one set to an empty value, so TearDown
        // can put back either.
        if (const char* s = std::getenv("XDG_STATE_HOME")) formerState = s, hadState = true;
        setenv("XDG_STATE_HOME", (folder.path + "/state").c_str(), 1);
        mkdir((folder.path + "/state").c_str(), 0700);
        stateFolder = folder.path + "/state/talvor";
        mkdir(stateFolder.c_str(), 0700);
    }
    void TearDown() override {
        releaseSessionLock();
        if (hadState) setenv("XDG_STATE_HOME", formerState.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
        RegisterTest::TearDown();
    }

    // An account of n operations; `shift` changes every amount.
    Bytes image(int n, double shift = 0) {
        // The image is ten bytes, zero but for the count in the four bytes from 6, followed by the
        // raw bytes of each Operation. memcpy writes the count because offset 6 is not aligned for
        // an int32.
        Bytes b(10, 0);
        std::int32_t count = n;
        std::memcpy(&b[6], &count, 4);
        for (int i = 0; i < n; ++i) {
            char label[16];
            std::snprintf(label, sizeof label, "Op %d", i);
            Operation op = makeOperation(Op{"03/04/2001", label, i + shift});
            auto p = reinterpret_cast<const unsigned char*>(&op);
            b.insert(b.end(), p, p + sizeof op);
        }
        return b;
    }
    static Bytes current() {
        // The buffer has room for the ten bytes and each operation; resize then cuts it to the
        // length accountImage returns.
        Bytes b(10 + sizeof(Operation) * static_cast<std::size_t>(account.count));
        b.resize(accountImage(b.data()));
        return b;
    }
    // No file left in the folders from a replay.
    void clean() {
        // A replay leaves its last rebuilt state on the disk, and a next round in the same test
        // would otherwise start from it.
        for (const std::string& name : TempFolder::names())
            std::remove(name.c_str());
        std::string command = "rm -f '" + stateFolder + "'/*";
        if (std::system(command.c_str()) != 0) {}
    }
    // The account file written long before the save.
    static void writeOld(const std::string& name, const Bytes& bytes, std::time_t t = 1000000000) {
        // The default date is earlier than the times replay gives to changed files, which start at
        // 1500000000, so a file written by the save is newer than the old account in the rebuilt
        // states.
        TempFolder::write(name, bytes);
        timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, name.c_str(), times, 0);
    }
    void load() {
        resetAccountFileState();
        std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
        loadAccountFile(accountPath, true);
    }
    // The account as it will be saved: n operations, amounts shifted.
    void changeTo(int n) {
        // The shift of 0.5 makes each amount differ from image(n), so the old and the new account
        // can be told apart even with the same number of operations.
        Bytes b = image(n, 0.5);
        ASSERT_TRUE(loadAccountImage(b.data(), b.size()));
        account.dirty = true;
    }

    struct Expect {
        std::optional<Bytes> before; // the account file before the save (none: no file)
        Bytes after;                 // what the save writes
        bool inPlace = false;        // written in place: damaged while the new one is offered
        // The images before and after the save are accepted in a copy without being listed here.
        std::vector<Bytes> copies;   // what else a copy offered may hold
    };

    // Records save(), then checks every state a crash may leave.
    void checkEveryCrashState(const std::function<void()>& save, const Expect& e,
                              bool folderRefused = false) {
        crash::Recorder recorder({folder.path, stateFolder});
        if (folderRefused) recorder.refuseChangesIn(folder.path);
        save();
        recorder.stop();
        releaseSessionLock();
        std::vector<Bytes> images = e.copies;
        images.push_back(e.after);
        if (e.before) images.push_back(*e.before);
        auto result = recorder.replay([&]() -> std::string {
            load();
            const AccountSource source = accountFile.source;
            std::optional<Bytes> file;
            if (TempFolder::exists("talvor.dat")) file = TempFolder::read("talvor.dat");
            RecoverySurvey survey;
            surveyRecoveryCopies(survey);
            // The copy is read through the path the survey gives, so what is judged is the very
            // file the user would be offered.
            Bytes offered = survey.offered ? TempFolder::read(survey.copy.path) : Bytes{};
            releaseSessionLock();
            // This comes before the account is looked at, so a copy that matches no expected image
            // fails the state even when talvor.dat itself is whole.
            if (survey.offered && std::find(images.begin(), images.end(), offered) == images.end())
                return std::string("the copy offered is not whole: ") + survey.copy.path + ", " +
                       std::to_string(offered.size()) + " bytes";
            // A missing file equals before only when before is empty, and it never equals after.
            // Losing an account that existed is therefore a failure.
            if (file == e.before || file == e.after) return "";
            if (e.inPlace && source == AccountSource::damaged && survey.offered &&
                offered == e.after)
                return "";
            return "talvor.dat is neither the old account nor the new one: " +
                   (file ? std::to_string(file->size()) + " bytes" : std::string("missing")) +
                   (survey.offered ? ", offered " + std::string(survey.copy.path)
                                   : ", none offered");
        });
        for (const std::string& f : result.failures)
            ADD_FAILURE() << f << "\ncalls:\n" << recorder.calls();
        // With no call recorded there is still one state, the one before the save, and it would
        // pass. More than one shows that the save went through the recorded table.
        EXPECT_GT(result.distinct, 1) << "nothing was recorded";
        std::printf("[ crash    ] %d points, %lld states tried, %d distinct, at most %d changes "
                    "unsynced\n",
                    result.crashPoints, result.tried, result.distinct, result.largestFreeSet);
    }
};

TEST_F(CrashStatesTest, APlainSave) {
    const Bytes before = image(30);
    writeOld("talvor.dat", before);
    load();
    changeTo(32);
    const Bytes after = current();
    // A failed ASSERT in the lambda leaves only the lambda. The test is marked as failed, but the
    // replay of what was recorded still runs.
    checkEveryCrashState([] { ASSERT_EQ(writeAccountFile(), SaveResult::written); },
                         {.before = before, .after = after, .inPlace = false, .copies = {}});
}

TEST_F(CrashStatesTest, TheFirstSaveOfANewAccount) {
    load();
    makeFreshAccount(true);
    changeTo(3);
    const Bytes after = current();
    checkEveryCrashState([] { ASSERT_EQ(writeAccountFile(), SaveResult::written); },
                         {.before = std::nullopt, .after = after, .inPlace = false, .copies = {}});
}

TEST_F(CrashStatesTest, AHardLinkedAccountWrittenInPlace) {
    const Bytes before = image(30);
    for (int n : {32, 27, 30}) { // longer, shorter, the same length
        SCOPED_TRACE(n);
        // Without this, copie.dat left by the replay of the round before could make link fail, as
        // it does not replace a name.
        clean();
        writeOld("talvor.dat", before);
        ASSERT_EQ(link("talvor.dat", "copie.dat"), 0);
        load();
        changeTo(n);
        const Bytes after = current();
        Expect e{.before = before, .after = after, .inPlace = true, .copies = {}};
        checkEveryCrashState([] { ASSERT_EQ(writeAccountFile(), SaveResult::written); }, e);
    }
}

TEST_F(CrashStatesTest, AFolderThatRefusesNewNamesWrittenInPlace) {
    const Bytes before = image(30);
    writeOld("talvor.dat", before);
    load();
    changeTo(32);
    const Bytes after = current();
    // The last argument refuses new names in the account's folder only; the state folder still
    // takes them, so a copy can be written there.
    checkEveryCrashState([] { ASSERT_EQ(writeAccountFile(), SaveResult::written); },
                         {.before = before, .after = after, .inPlace = true, .copies = {}}, true);
}

TEST_F(CrashStatesTest, ADamagedAccountKeptAsideThenSaved) {
    Bytes before = image(5);
    // The count still says 5 but the last operation lacks 7 bytes, which load must report as
    // damaged. These same bytes are the old account the replay accepts.
    before.resize(before.size() - 7);
    writeOld("talvor.dat", before);
    load();
    ASSERT_EQ(accountFile.source, AccountSource::damaged);
    makeFreshAccount(false);
    const Bytes after = current();
    checkEveryCrashState([] { ASSERT_EQ(writeAccountFile(), SaveResult::written); },
                         {.before = before, .after = after, .inPlace = false, .copies = {}});
}

TEST_F(CrashStatesTest, ARecoveryCopyBesideTheAccountOrInTheStateFolder) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "in the state folder" : "beside");
        clean();
        const Bytes before = image(30);
        writeOld("talvor.dat", before);
        // image(2) is not among the images accepted below, so a state in which this old copy is
        // offered fails.
        writeOld("talvor.dat.save", image(2), 900000000); // older than the account: not waiting
        load();
        changeTo(31);
        const Bytes copy = current();
        std::string written;
        checkEveryCrashState(
            [&] {
                ASSERT_TRUE(writeRecoveryCopy());
                // The path is noted inside the save, because the replay loads the account again
                // for each state it checks.
                written = accountFile.recoveryPath;
            },
            {.before = before, .after = before, .inPlace = false, .copies = {copy}}, refused);
        // A recovery copy must leave the account alone, so before and after are the same above.
        // Beside the account the name ends in .1 because talvor.dat.save is already taken; rfind
        // from position 0 tests that the path starts with the expected text.
        const std::string expected = refused ? stateFolder + "/" : "talvor.dat.save.1";
        EXPECT_EQ(written.rfind(expected, 0), 0u) << written;
    }
}

TEST_F(CrashStatesTest, TheImportsCopyAndSave) {
    const Bytes before = image(30);
    writeOld("talvor.dat", before);
    load();
    // Built directly and not taken from current(), since the new account is loaded only inside the
    // recorded step, after the copy of the old one is made.
    const Bytes after = image(32, 0.5);
    checkEveryCrashState(
        [&] {
            char kept[4096];
            ASSERT_TRUE(writeAccountCopy(".avant-import", kept, sizeof kept));
            ASSERT_TRUE(loadAccountImage(after.data(), after.size()));
            ASSERT_EQ(writeAccountFile(), SaveResult::written);
        },
        {.before = before, .after = after, .inPlace = false, .copies = {}});
}

TEST_F(CrashStatesTest, ARecoveryCopyTakenBack) {
    const Bytes before = image(30), copy = image(32, 0.5);
    writeOld("talvor.dat", before);
    // The copy is dated after the account, 1100000000 against 1000000000, so the survey offers it;
    // the one dated 900000000 in the test above is not waiting.
    writeOld("talvor.dat.save", copy, 1100000000);
    load();
    RecoverySurvey survey;
    ASSERT_TRUE(surveyRecoveryCopies(survey));
    ASSERT_TRUE(survey.offered);
    // Here the account must end up with the copy's content, so the copy serves as after.
    checkEveryCrashState(
        [&] {
            char kept[4096];
            ASSERT_EQ(takeBackRecoveryCopy(survey.copy, kept, sizeof kept), TakeBackResult::taken);
        },
        {.before = before, .after = copy, .inPlace = false, .copies = {}});
}
