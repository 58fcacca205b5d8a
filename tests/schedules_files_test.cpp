// Recurring operations over the account's two files, as users live with them: a year of
// sessions that add, quit without saving, hang up and take the copy back; every crash state of
// the save that writes the account then the companion; a second register on the same account;
// a damaged section. An occurrence is proposed once, or found in the account, never both and
// never neither.
#include "crash_states.h"
#include "fixture.h"
#include "temp_folder.h"

#include "core/companion_file.h"
#include "core/schedules.h"

#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

const keys::Bytes F4 = keys::named("F4");

std::string asText(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

class SchedulesOnDisk : public RegisterTest {
  protected:
    TempFolder folder;
    std::optional<StateHome> stateHome;

    void SetUp() override {
        RegisterTest::SetUp();
        stateHome.emplace(folder.path + "/state");
        mkdir((folder.path + "/state").c_str(), 0700);
        mkdir((folder.path + "/state/talvor").c_str(), 0700);
    }
    void TearDown() override {
        releaseSessionLock();
        stateHome.reset();
        RegisterTest::TearDown();
    }

    // The account and its companion on disk, as a user left them.
    void writeFiles(std::initializer_list<Op> ops, const std::string& companion) {
        openAccount(ops);
        std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
        ASSERT_EQ(writeAccountFile(), SaveResult::written);
        releaseSessionLock();
        const std::string text = "talvor-annexe 1\n" + companion;
        TempFolder::write("talvor.annexe", {text.begin(), text.end()});
    }
    // One run of the register, from start-up to the keys' end, on that day.
    void session(int day, int month, int year, std::initializer_list<keys::Bytes> ks) {
        resetGlobalState();
        console = &con;
        con.keys.clear();
        con.day = day, con.month = month, con.year = year;
        queueKeys(ks);
        try {
            runRegister("/nowhere/talvor");
        } catch (ScriptEnded&) {}
    }
    // What start-up finds, without a screen: the account and the companion read, the
    // occurrences the account holds settled; then how many times each occurrence is found:
    // "2025-03-05 Loyer" -> in the account, and proposed.
    struct Found {
        int inAccount = 0, proposed = 0;
    };
    std::map<std::string, Found> startAndCount(ScheduleDate until) {
        resetAccountFileState();
        resetCompanionFile();
        std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
        loadAccountFile(accountPath, true);
        releaseSessionLock();
        loadCompanion();
        settleSchedules(until);
        std::map<std::string, Found> found;
        for (int i = 0; i < account.count; ++i) {
            const Operation& op = account.operations[i];
            char key[64];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d %s", op.year, op.month, op.day,
                          op.label);
            ++found[key].inAccount;
        }
        static DueOccurrence due[512];
        const int n = dueOccurrences(until, due, 512);
        for (int i = 0; i < n && i < 512; ++i) {
            char key[64];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d %s", due[i].date.year, due[i].date.month,
                          due[i].date.day, schedules[due[i].schedule].label);
            ++found[key].proposed;
        }
        return found;
    }
};

const char* const rentAndSalary = "[echeances]\n"
                                  "Loyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-\n"
                                  "Salaire\t12000\tfixe\tmois\tdernier\t2025-01-31\t-\n";

} // namespace

TEST_F(SchedulesOnDisk, AYearOfSessionsAddsEachOccurrenceOnce) {
    writeFiles({{"01/01/2025", "Depart", 1000, true}}, rentAndSalary);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        switch (month) {
        case 3: // quit without saving: March's are proposed again in April
            session(10, month, 2025, {keys::ch('a'), keys::AltX, keys::ch('n')});
            break;
        case 6: // the terminal goes away: the copy taken back in July holds them
            session(10, month, 2025, {keys::ch('a')});
            ASSERT_NE(keepUnsavedChanges(), nullptr);
            break;
        case 7:
            session(10, month, 2025, {keys::ch('r'), keys::ch('a'), keys::AltX, keys::ch('o')});
            break;
        case 9: // one skipped, never proposed again
            session(10, month, 2025,
                    {keys::Down, keys::ch('s'), keys::ch('a'), keys::AltX, keys::ch('o')});
            break;
        default: session(10, month, 2025, {keys::ch('a'), keys::AltX, keys::ch('o')}); break;
        }
    }
    const auto found = startAndCount({2025, 12, 10});
    for (int month = 1; month <= 12; ++month) {
        char rent[32], salary[32];
        std::snprintf(rent, sizeof rent, "2025-%02d-05 Loyer", month);
        std::snprintf(salary, sizeof salary, "2025-%02d-%02d Salaire", month,
                      month == 2                                              ? 28
                      : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                              : 31);
        if (month == 9) {
            EXPECT_EQ(found.count(rent), 0u) << rent << " was skipped";
        } else {
            ASSERT_TRUE(found.count(rent)) << rent;
            EXPECT_EQ(found.at(rent).inAccount, 1) << rent;
            EXPECT_EQ(found.at(rent).proposed, 0) << rent;
        }
        if (month < 12) {
            ASSERT_TRUE(found.count(salary)) << salary;
            EXPECT_EQ(found.at(salary).inAccount + found.at(salary).proposed, 1) << salary;
            EXPECT_EQ(found.at(salary).inAccount, 1) << salary;
        }
    }
    EXPECT_EQ(account.count, 1 + 11 + 11);
    // The companion keeps where each échéance stands, not a list of a year of dates.
    const std::string companion = asText(TempFolder::read("talvor.annexe"));
    EXPECT_NE(companion.find("Loyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-\t2025-12-05\t\n"),
              std::string::npos)
        << companion;
}

TEST_F(SchedulesOnDisk, ACrashBetweenTheTwoWritesNeitherLosesNorDoubles) {
    writeFiles({{"01/01/2025", "Depart", 1000, true}}, rentAndSalary);
    // A session that adds January's and February's rent and salary, skips March's rent, then
    // saves: the account, then the companion.
    resetGlobalState();
    console = &con;
    con.day = 10, con.month = 3, con.year = 2025;
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
    ASSERT_EQ(loadAccountFile(accountPath, true), AccountSource::file);
    loadCompanion();
    drawScreenFrame();
    recomputeBalances();
    press({F4, keys::End, keys::ch('s'), keys::ch('a'), keys::Escape});
    ASSERT_EQ(account.count, 5);
    crash::Recorder recorder({folder.path, folder.path + "/state/talvor"});
    ASSERT_TRUE(saveAccount());
    recorder.stop();
    releaseSessionLock();
    const char* const added[] = {"2025-01-05 Loyer", "2025-01-31 Salaire", "2025-02-05 Loyer",
                                 "2025-02-28 Salaire"};
    auto result = recorder.replay([&]() -> std::string {
        const auto found = startAndCount({2025, 3, 10});
        std::string wrong;
        for (const char* occurrence : added) {
            const auto at = found.find(occurrence);
            const int times = at == found.end() ? 0 : at->second.inAccount + at->second.proposed;
            if (times != 1)
                wrong += std::string(occurrence) + " found " + std::to_string(times) + " times; ";
        }
        const auto skipped = found.find("2025-03-05 Loyer");
        if (skipped != found.end() && skipped->second.inAccount + skipped->second.proposed > 1)
            wrong += "the skipped one twice; ";
        return wrong;
    });
    for (const std::string& f : result.failures)
        ADD_FAILURE() << f << "\ncalls:\n" << recorder.calls();
    EXPECT_GT(result.distinct, 2) << "both files' writes recorded";
}

TEST_F(SchedulesOnDisk, ASecondRegisterProposesNothingAndChangesNothing) {
    writeFiles({{"01/01/2025", "Depart", 1000, true}}, rentAndSalary);
    const auto companionBefore = TempFolder::read("talvor.annexe");
    const auto accountBefore = TempFolder::read("talvor.dat");
    const int other = open("talvor.dat", O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0); // the first register has it
    // The read-only notice, then the register: no box; in F4 nothing changes.
    bool looked = false;
    con.atPause = [&] {
        looked = true;
        EXPECT_EQ(text(1, 2, 13), "Échéances : ");
        EXPECT_NE(text(1).find("lecture seule"), std::string::npos);
        EXPECT_EQ(text(3, 1, 11), " 05/01/2025");
    };
    session(10, 3, 2025,
            {keys::ch(' '), keys::ch('a'), F4, keys::Enter, keys::Insert, keys::CtrlDelete});
    EXPECT_TRUE(looked);
    EXPECT_EQ(account.count, 1);
    EXPECT_EQ(con.beeps(), 3);
    EXPECT_FALSE(unsavedChanges());
    close(other);
    EXPECT_EQ(TempFolder::read("talvor.annexe"), companionBefore);
    EXPECT_EQ(TempFolder::read("talvor.dat"), accountBefore);
}

TEST_F(SchedulesOnDisk, ADamagedSectionIsSaidKeptAsideAndTouchesNothing) {
    const std::string damaged = "[echeances]\nLoyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-\n"
                                "Salaire\tbeaucoup\tfixe\tmois\t28\t2025-01-28\t-\n";
    writeFiles({{"01/01/2025", "Depart", 1000, true}}, damaged);
    const auto accountBefore = TempFolder::read("talvor.dat");
    bool looked = false;
    con.atPause = [&] {
        looked = true;
        EXPECT_NE(text(statusRow()).find("[echeances] gardée à part ; ligne 4 : montant illisible"),
                  std::string::npos)
            << text(statusRow());
        EXPECT_EQ(scheduleCount, 0);
        queueKeys({F4});
        con.atPause = [&] {
            EXPECT_EQ(text(3, 40, 55), "Aucune échéance.");
            queueKeys({keys::Insert, keys::Enter});
            type("Abonnement");
            queueKeys({keys::Enter});
            for (int i = 0; i < 7; ++i)
                queueKeys({keys::Down});
            queueKeys({keys::Enter, keys::Escape, keys::F2});
        };
    };
    session(10, 3, 2025, {});
    EXPECT_TRUE(looked);
    EXPECT_EQ(TempFolder::read("talvor.dat"), accountBefore) << "the account is as it was";
    EXPECT_EQ(asText(TempFolder::read("talvor.annexe.bad")), "talvor-annexe 1\n" + damaged);
    EXPECT_NE(asText(TempFolder::read("talvor.annexe")).find("Abonnement\t0\tfixe\tmois\t10"),
              std::string::npos);
}
