// Every crash state of the program's saves: each save is recorded, every state a crash may
// leave is rebuilt in the folder (crash_states.h), and the start-up's own reading of it must
// find the old account or the new one, whole (a save in place may leave a damaged account only
// with the new one offered whole), offer no copy that is not whole, and never lose a version
// that was whole in some file: the next start has it as the account or offers it. The same
// check follows each file call of every save failing, or the process killed right before it.
#include "core/companion_file.h"
#include "core/import_record.h"
#include "crash_states.h"
#include "fixture.h"
#include "import/import_run.h"
#include "screen/account_file_screens.h"
#include "temp_folder.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using Bytes = std::vector<unsigned char>;

class CrashStatesTest : public RegisterTest {
  protected:
    TempFolder folder;
    std::string stateFolder; // $XDG_STATE_HOME/talvor
    std::optional<StateHome> stateHome;

    void SetUp() override {
        RegisterTest::SetUp();
        stateHome.emplace(folder.path + "/state");
        mkdir((folder.path + "/state").c_str(), 0700);
        stateFolder = folder.path + "/state/talvor";
        mkdir(stateFolder.c_str(), 0700);
    }
    void TearDown() override {
        releaseSessionLock();
        stateHome.reset();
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
        std::vector<Bytes> copies;   // what else a copy offered may hold; never lost either
        bool keepBefore = false;     // the old account stays whole somewhere (kept aside)
    };

    // The bytes of every file in the account's folder and the state folder, by name.
    std::map<std::string, Bytes> filesOnDisk() const {
        std::map<std::string, Bytes> files;
        for (const std::string& where : {folder.path, stateFolder}) {
            DIR* dir = opendir(where.c_str());
            while (dirent* e = dir ? readdir(dir) : nullptr) {
                const std::string path = where + "/" + e->d_name;
                struct stat st;
                if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    files[path] = TempFolder::read(path);
            }
            if (dir) closedir(dir);
        }
        return files;
    }

    // What the next start finds, as expected: "" or what is wrong.
    std::string nextStart(const Expect& e) {
        const auto files = filesOnDisk(); // before the start may remove any of them
        load();
        const AccountSource source = accountFile.source;
        std::optional<Bytes> file;
        if (TempFolder::exists("talvor.dat")) file = TempFolder::read("talvor.dat");
        RecoverySurvey survey;
        surveyRecoveryCopies(survey);
        Bytes offered = survey.offered ? TempFolder::read(survey.copy.path) : Bytes{};
        releaseSessionLock();
        std::vector<Bytes> images = e.copies;
        images.push_back(e.after);
        if (e.before) images.push_back(*e.before);
        if (survey.offered && std::find(images.begin(), images.end(), offered) == images.end())
            return std::string("the copy offered is not whole: ") + survey.copy.path + ", " +
                   std::to_string(offered.size()) + " bytes";
        const std::string found =
            (file ? std::to_string(file->size()) + " bytes" : std::string("missing")) +
            (survey.offered ? ", offered " + std::string(survey.copy.path) : ", none offered");
        std::vector<Bytes> kept = e.copies;
        kept.push_back(e.after);
        for (const auto& [path, bytes] : files) {
            if (std::find(kept.begin(), kept.end(), bytes) != kept.end() && file != bytes &&
                offered != bytes)
                return "a version whole in " + path +
                       " is neither the account nor offered: " + found;
        }
        if (e.keepBefore && e.before && file != e.before &&
            std::none_of(files.begin(), files.end(),
                         [&](const auto& f) { return f.second == *e.before; }))
            return "the old account is nowhere whole: " + found;
        if (file == e.before || file == e.after) return "";
        if (e.inPlace && source == AccountSource::damaged && survey.offered && offered == e.after)
            return "";
        return "talvor.dat is neither the old account nor the new one: " + found;
    }

    // Records save(), then checks every state a crash may leave.
    void checkEveryCrashState(const std::function<void()>& save, const Expect& e,
                              bool folderRefused = false) {
        crash::Recorder recorder({folder.path, stateFolder});
        if (folderRefused) recorder.refuseChangesIn(folder.path);
        save();
        recorder.stop();
        releaseSessionLock();
        auto result = recorder.replay([&] { return nextStart(e); });
        for (const std::string& f : result.failures)
            ADD_FAILURE() << f << "\ncalls:\n" << recorder.calls();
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
    before.resize(before.size() - 7);
    writeOld("talvor.dat", before);
    load();
    ASSERT_EQ(accountFile.source, AccountSource::damaged);
    makeFreshAccount(false);
    const Bytes after = current();
    checkEveryCrashState(
        [] { ASSERT_EQ(writeAccountFile(), SaveResult::written); },
        {.before = before, .after = after, .inPlace = false, .copies = {}, .keepBefore = true});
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
    const Bytes after = image(32, 0.5);
    checkEveryCrashState(
        [&] {
            char kept[4096];
            ASSERT_TRUE(writeAccountCopy(".avant-import", kept, sizeof kept));
            ASSERT_TRUE(loadAccountImage(after.data(), after.size()));
            ASSERT_EQ(writeAccountFile(), SaveResult::written);
        },
        {.before = before, .after = after, .inPlace = false, .copies = {}, .keepBefore = true});
}

TEST_F(CrashStatesTest, ARecoveryCopyTakenBack) {
    const Bytes before = image(30), copy = image(32, 0.5);
    for (bool hardLinked : {false, true}) { // renamed over, or written in place
        SCOPED_TRACE(hardLinked ? "in place" : "renamed over");
        clean();
        writeOld("talvor.dat", before);
        if (hardLinked) { ASSERT_EQ(link("talvor.dat", "copie.dat"), 0); }
        writeOld("talvor.dat.save", copy, 1100000000);
        load();
        RecoverySurvey survey;
        ASSERT_TRUE(surveyRecoveryCopies(survey));
        ASSERT_TRUE(survey.offered);
        checkEveryCrashState(
            [&] {
                char kept[4096];
                ASSERT_EQ(takeBackRecoveryCopy(survey.copy, kept, sizeof kept),
                          TakeBackResult::taken);
            },
            {.before = before,
             .after = copy,
             .inPlace = hardLinked,
             .copies = {},
             .keepBefore = true});
    }
}

// ---- The import's record beside the account --------------------------------------------------

// Two overlapping statements whose first lines the bank posted a day after the register's date,
// before the statement's own period: an import that forgot what it did would take them for
// another statement's and add them again.
class ImportCrashStatesTest : public CrashStatesTest {
  protected:
    const std::string first = TALVOR_SOURCE_DIR "/tests/import/fixtures/chevauche-1.qif";
    const std::string second = TALVOR_SOURCE_DIR "/tests/import/fixtures/chevauche-2.qif";

    void writeAccount() {
        const double e = euroRate;
        const Op ops[] = {{"01/12/2023", "*** Depart ***", 1000.00 * e, true},
                          {"05/01/2024", "Cafe", -2.50 * e},
                          {"05/01/2024", "Cafe", -2.50 * e},
                          {"08/01/2024", "Boulangerie", -12.50 * e},
                          {"12/01/2024", "Cafe", -2.50 * e},
                          {"15/01/2024", "Pharmacie", -8.00 * e},
                          {"18/01/2024", "Cafe", -2.50 * e},
                          {"25/01/2024", "Loyer", -500.00 * e}};
        Bytes b(10, 0);
        b[1] = 1;
        const std::int32_t count = static_cast<std::int32_t>(std::size(ops));
        std::memcpy(&b[6], &count, 4);
        for (const Op& o : ops) {
            const Operation op = makeOperation(o);
            auto p = reinterpret_cast<const unsigned char*>(&op);
            b.insert(b.end(), p, p + sizeof op);
        }
        writeOld("talvor.dat", b);
    }

    // What talvor-import --apply does with the statement: "" when done, else why not (or what
    // it warned of).
    static std::string importApply(const std::string& statement) {
        if (std::string e = openImportAccount("talvor.dat", true); !e.empty()) return e;
        char companion[4200];
        companionPathFor(accountFile.target, companion, sizeof companion);
        ImportRequest request;
        request.statementPath = statement;
        request.companionPath = companion;
        ImportOutcome o = runImport(request);
        if (!o.ok) return o.error;
        std::string kept;
        std::vector<std::string> warnings;
        std::string e = saveImport(o, "talvor.dat", kept, warnings);
        releaseSessionLock();
        return e.empty() && !warnings.empty() ? warnings[0] : e;
    }

    // The operations of the account file, one text each.
    static std::vector<std::string> operationsOnDisk() {
        const Bytes b = TempFolder::read("talvor.dat");
        std::vector<std::string> ops;
        for (std::size_t at = 10; at + sizeof(Operation) <= b.size(); at += sizeof(Operation)) {
            Operation op;
            std::memcpy(&op, &b[at], sizeof op);
            char text[80];
            std::snprintf(text, sizeof text, "%02d/%02d %.26s %.5f %d", op.day, op.month, op.label,
                          op.amount, op.pointed);
            ops.emplace_back(text);
        }
        return ops;
    }

    // The account once both statements are imported, as no crash would leave it.
    std::vector<std::string> expected() {
        clean();
        writeAccount();
        EXPECT_EQ(importApply(first), "");
        EXPECT_EQ(importApply(second), "");
        std::vector<std::string> ops = operationsOnDisk();
        EXPECT_EQ(ops.size(), 10u) << "each coffee once, each fee once";
        clean();
        return ops;
    }

    // Records the save, then from each state a crash may leave: the first statement imported
    // again, then the second; the account must be the one no crash would leave.
    void checkEveryState(const std::function<void()>& save, const std::vector<std::string>& want) {
        crash::Recorder recorder({folder.path, stateFolder});
        save();
        recorder.stop();
        releaseSessionLock();
        auto result = recorder.replay([&]() -> std::string {
            resetGlobalState();
            console = &con;
            if (std::string e = importApply(first); !e.empty()) return "the first again: " + e;
            if (std::string e = importApply(second); !e.empty()) return "the second: " + e;
            const std::vector<std::string> ops = operationsOnDisk();
            if (ops == want) return "";
            std::string got;
            for (const std::string& op : ops)
                got += "\n  " + op;
            return "the account is not the one no crash leaves:" + got;
        });
        for (const std::string& f : result.failures)
            ADD_FAILURE() << f << "\ncalls:\n" << recorder.calls();
        EXPECT_GT(result.distinct, 2) << "nothing was recorded";
        std::printf("[ crash    ] %d points, %lld states tried, %d distinct\n", result.crashPoints,
                    result.tried, result.distinct);
    }
};

// talvor-import --apply: the account's copy, the records of the lines, the account, the
// statement in the history.
TEST_F(ImportCrashStatesTest, TheImportsWritesOfTheAccountAndItsRecord) {
    const std::vector<std::string> want = expected();
    writeAccount();
    checkEveryState([&] { ASSERT_EQ(importApply(first), ""); }, want);
}

// Each file call of the import failing, or the process killed right before it: whatever it
// said, the same statement imported again and the next one give the account no failure leaves.
TEST_F(ImportCrashStatesTest, TheImportStoppedAtAnyFileCall) {
    using Action = crash::FaultInjector::Action;
    const std::vector<std::string> want = expected();
    int points = 0;
    for (Action action : {Action::fail, Action::kill}) {
        for (int at = 0;; ++at) {
            SCOPED_TRACE(std::string(action == Action::fail ? "failing" : "killed before") +
                         " call " + std::to_string(at));
            clean();
            writeAccount();
            bool struck = false;
            if (action == Action::kill) {
                const pid_t child = fork();
                if (child == 0) {
                    crash::FaultInjector faults(at, action);
                    importApply(first);
                    _exit(0);
                }
                int status = 0;
                waitpid(child, &status, 0);
                struck = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            } else {
                crash::FaultInjector faults(at, action);
                importApply(first);
                faults.stop();
                struck = faults.struck();
            }
            releaseSessionLock();
            if (!struck) break;
            ++points;
            resetGlobalState();
            console = &con;
            EXPECT_EQ(importApply(first), "");
            EXPECT_EQ(importApply(second), "");
            EXPECT_EQ(operationsOnDisk(), want);
        }
    }
    EXPECT_GT(points, 10) << "too few file calls seen";
}

// F2 after a review: the records of the lines it added, the account, then the rest.
TEST_F(ImportCrashStatesTest, TheRegistersSaveOfAReviewApplied) {
    const std::vector<std::string> want = expected();
    writeAccount();
    load();
    loadCompanion();
    ImportRequest request;
    request.statementPath = first;
    request.companionPath = companionFile.path;
    ImportOutcome o = runImport(request);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_TRUE(addPendingRecords(importedLinesSection, lineRecordsOf(o)));
    ASSERT_TRUE(addPendingRecords(statementsDoneSection, statementRecordOf(o, 4, 1, 2027)));
    applyImport(o);
    account.dirty = true;
    checkEveryState([] { ASSERT_TRUE(saveAccount()); }, want);
}

// ---- Each file call failing, or the process killed before it -------------------------------

// A save as a session makes it: the files before, the session up to the save, the save itself
// (true when it says it succeeded), and what the user does after a failure (F2 again, or, for a
// copy taken back, the next start and R): true when that then succeeds.
struct SaveRun {
    const char* what;
    std::function<void()> files, session;
    std::function<bool()> save, retry;
    bool refused = false; // the account's folder refuses new names
};

class FileCallFaultsTest : public CrashStatesTest {
  protected:
    // The names left that hold part of a save ("" when none).
    std::string temporaryLeft() const {
        for (const auto& [path, bytes] : filesOnDisk())
            if (path.find(".tmp-") != std::string::npos) return path;
        return "";
    }

    // Runs the save with the injector in place, as the session would: in this process when the
    // call fails, in a child killed before the call otherwise. False when the save made fewer
    // calls than `at` (the runs are over).
    bool runWith(const SaveRun& run, int at, crash::FaultInjector::Action action, bool& said,
                 std::string& call) {
        clean();
        run.files();
        if (action == crash::FaultInjector::Action::kill) {
            const pid_t child = fork();
            if (child == 0) {
                run.session();
                crash::FaultInjector faults(at, action);
                if (run.refused) faults.refuseChangesIn(folder.path);
                run.save();
                _exit(0); // every call made: not killed
            }
            int status = 0;
            waitpid(child, &status, 0);
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        run.session();
        crash::FaultInjector faults(at, action);
        if (run.refused) faults.refuseChangesIn(folder.path);
        said = run.save();
        faults.stop();
        call = faults.struckCall();
        return faults.struck();
    }

    void checkEveryCall(const SaveRun& run, const Expect& e) {
        using Action = crash::FaultInjector::Action;
        int points = 0;
        for (Action action : {Action::fail, Action::kill}) {
            const char* how = action == Action::fail ? "failing" : "killed before";
            for (int at = 0;; ++at) {
                bool said = false;
                std::string call = "a call";
                if (!runWith(run, at, action, said, call)) break;
                ++points;
                const std::string where = std::string(run.what) + ", " + how + " call " +
                                          std::to_string(at) + " (" + call + ")";
                if (action == Action::fail) {
                    const Bytes file = TempFolder::read("talvor.dat");
                    if (said) { EXPECT_EQ(file, e.after) << where << ": said done, not done"; }
                    // The user saves again: it is done, and nothing of the failure stays but a
                    // name the failed call could not remove.
                    if (!said) { EXPECT_TRUE(run.retry()) << where << ": the next try failed"; }
                    EXPECT_EQ(TempFolder::read("talvor.dat"), e.after) << where;
                    if (call != "unlink") { EXPECT_EQ(temporaryLeft(), "") << where; }
                    releaseSessionLock();
                    // The same failure, and the user leaves without saving: the next start.
                    runWith(run, at, action, said, call);
                    releaseSessionLock();
                }
                const std::string wrong = nextStart(e);
                EXPECT_EQ(wrong, "") << where;
            }
        }
        EXPECT_GT(points, 10) << run.what << ": too few file calls seen";
        std::printf("[ faults   ] %s: %d calls failed or killed\n", run.what, points);
    }
};

TEST_F(FileCallFaultsTest, EverySaveLosesNothingWhereverItStops) {
    const Bytes before = image(30), after = image(32, 0.5);
    auto session = [&] {
        load();
        ASSERT_TRUE(loadAccountImage(after.data(), after.size()));
        account.dirty = true;
    };
    auto save = [] { return writeAccountFile() == SaveResult::written; };
    const Expect expect{.before = before, .after = after, .inPlace = true, .copies = {}};
    const SaveRun runs[] = {
        {"renamed over", [&] { writeOld("talvor.dat", before); }, session, save, save},
        {"in place, hard links",
         [&] {
             writeOld("talvor.dat", before);
             link("talvor.dat", "copie.dat");
         },
         session, save, save},
        {"in place, the copy in the state folder", [&] { writeOld("talvor.dat", before); }, session,
         save, save, true},
    };
    for (const SaveRun& run : runs)
        checkEveryCall(run, expect);
}

TEST_F(FileCallFaultsTest, ACopyTakenBackLosesNothingWhereverItStops) {
    const Bytes before = image(30), copy = image(32, 0.5);
    // The start's survey, then R on the copy it offers.
    auto takeBack = [] {
        RecoverySurvey survey;
        char kept[4096];
        return surveyRecoveryCopies(survey) && survey.offered &&
               takeBackRecoveryCopy(survey.copy, kept, sizeof kept) == TakeBackResult::taken;
    };
    auto nextStartAndR = [&] {
        releaseSessionLock();
        load();
        if (TempFolder::read("talvor.dat") != copy) return takeBack();
        RecoverySurvey survey; // the start's look at the copies, which removes those it holds
        surveyRecoveryCopies(survey);
        return true;
    };
    const Expect expect{
        .before = before, .after = copy, .inPlace = true, .copies = {}, .keepBefore = true};
    const SaveRun runs[] = {
        {"taken back, renamed over",
         [&] {
             writeOld("talvor.dat", before);
             writeOld("talvor.dat.save", copy, 1100000000);
         },
         [&] { load(); }, takeBack, nextStartAndR},
        {"taken back in place",
         [&] {
             writeOld("talvor.dat", before);
             link("talvor.dat", "copie.dat");
             writeOld("talvor.dat.save", copy, 1100000000);
         },
         [&] { load(); }, takeBack, nextStartAndR},
    };
    for (const SaveRun& run : runs)
        checkEveryCall(run, expect);
}
