// The recurring operations in the register: the box of the occurrences due (at start and as F4
// opens), the échéancier (F4) with its forecast, the box of one échéance, ending one, and a
// read-only register that proposes and changes nothing.
#include "fixture.h"

#include "core/companion_file.h"
#include "core/schedules.h"
#include "dialogs/due_occurrences.h"
#include "temp_folder.h"

#include <cstdlib>

#include <string>
#include <vector>

namespace {

const keys::Bytes F4 = keys::named("F4");

// The due box's lines start on row 7; the échéancier's on row 3.
constexpr int firstDueRow = 7;

// Tests queue keys and give a look that runs once those keys run out, while the screen under test
// is still open. A look may queue more keys and set the next look with then(), so nested looks
// read in the order the user would see the screens.
class SchedulesInRegister : public RegisterTest {
  protected:
    // The base set-up comes first, then today becomes 10/03/2025. The dates expected below are
    // counted from that day: a rent on the 5th is due for March, a salary on the 28th is not yet.
    void SetUp() override {
        RegisterTest::SetUp();
        con.day = 10, con.month = 3, con.year = 2025;
    }
    // An échéance as the companion writes it: "Loyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-".
    static void give(const std::string& record) {
        char why[128];
        // The record is converted to code page 437 before it is read, as the accents here are
        // typed otherwise. A failed assertion leaves give() but not the test that called it, which
        // goes on with one échéance fewer.
        ASSERT_TRUE(readScheduleRecord(toCp437(record), schedules[scheduleCount], why, sizeof why))
            << why;
        // Counted only once the record has been read, so a refused one stays beyond scheduleCount.
        ++scheduleCount;
    }
    // The register's operations as "dd/mm label amount", pointed ones marked "x".
    static std::vector<std::string> operations() {
        std::vector<std::string> v;
        for (int i = 0; i < account.count; ++i) {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", account.operations[i].amount);
            // The year is dropped from the date, so operations of the same day in two different
            // years would look alike here.
            v.push_back(date(i).substr(0, 5) + " " + label(i) + " " + amount +
                        (account.operations[i].pointed ? " x" : ""));
        }
        return v;
    }
    // What the due box proposes now, "dd/mm/yyyy label", in its order.
    static std::vector<std::string> dueNow(const char* until = "2025-03-10") {
        // The default day repeats the one set in SetUp; if one changes, the other must follow, or
        // this list and the box on the screen will disagree.
        int y = 0, m = 0, d = 0;
        std::sscanf(until, "%d-%d-%d", &y, &m, &d);
        DueOccurrence out[64];
        // The casts are needed because braces refuse to narrow an int to the small fields of the
        // date.
        const int n = dueOccurrences({static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
                                      static_cast<std::uint8_t>(d)},
                                     out, 64);
        std::vector<std::string> v;
        // Bounded by the array as well as by n, so a count above 64 cannot read past the end of
        // out.
        for (int i = 0; i < n && i < 64; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%02d/%02d/%04d %s", out[i].date.day,
                          out[i].date.month, out[i].date.year, schedules[out[i].schedule].label);
            v.push_back(text);
        }
        return v;
    }
    // A due box's line on the screen: " √ 05/02/2025  Loyer ...".
    static std::string dueRow(int i) { return text(firstDueRow + i, 9, 72); }
    // Compares bytes, so the check mark and the accents need no special care. A string shorter
    // than the start simply does not match.
    static bool startsWith(const std::string& s, const std::string& start) {
        return s.compare(0, start.size(), start) == 0;
    }
    // The next time the keys run out inside a screen: look again (and queue more keys).
    void then(std::function<void()> look) { con.atPause = std::move(look); }

    // January's rent and salary are already in the account and match the first occurrence of each
    // échéance. By 10/03 that leaves three due: the rent of 05/02, the salary of 28/02 and the
    // rent of 05/03. The real balance is -3500 + 12000 - 200 = 8300.
    void openRentAndSalary() {
        openAccount({{"05/01/2025", "Loyer", -3500, true},
                     {"28/01/2025", "Salaire", 12000, true},
                     {"20/02/2025", "Courses", -200}});
        give("Loyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-");
        give("Salaire\t12000\tfixe\tmois\t28\t2025-01-28\t-");
    }
};

} // namespace

// Follows the occurrences from the box into the account, back out by undo, and in again. What is
// due is checked after each step, because an undone addition must become due again.
TEST_F(SchedulesInRegister, TheChosenOnesAddedAsCreationsAndUndoneOneByOne) {
    openRentAndSalary();
    press({F4}, [&] {
        EXPECT_NE(text(4).find("OPÉRATIONS PRÉVUES JUSQU'AU 10/03/2025"), std::string::npos);
        EXPECT_TRUE(startsWith(dueRow(0), " √ 05/02/2025  Loyer     ")) << dueRow(0);
        EXPECT_TRUE(startsWith(dueRow(1), " √ 28/02/2025  Salaire   ")) << dueRow(1);
        EXPECT_TRUE(startsWith(dueRow(2), " √ 05/03/2025  Loyer     ")) << dueRow(2);
        queueKeys({keys::Down, keys::Space});
        then([&] {
            EXPECT_TRUE(startsWith(dueRow(1), "   28/02/2025")) << "left out";
            queueKeys({keys::ch('a'), keys::Escape});
        });
    });
    // The additions are filed by date, February's rent before the shopping of the 20th, and are
    // not pointed. The unchecked salary is absent.
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"05/01 Loyer -3500.00 x", "28/01 Salaire 12000.00 x",
                                        "05/02 Loyer -3500.00", "20/02 Courses -200.00",
                                        "05/03 Loyer -3500.00"}));
    // One log entry for each operation added, which lets Alt+Backspace take them back singly.
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(newest().kind, ModificationKind::DateChanged);
    EXPECT_EQ(newest().created, 1);
    EXPECT_TRUE(account.dirty);
    // Unchecking is not skipping: the salary stays due even though a later rent has been added.
    EXPECT_EQ(dueNow(), std::vector<std::string>{"28/02/2025 Salaire"});

    // Each undo takes one away and gives its occurrence back.
    press({keys::AltBackspace});
    EXPECT_EQ(account.count, 4);
    // The last addition goes first, so March's rent is due again while February's is still in the
    // account.
    EXPECT_EQ(dueNow(), (std::vector<std::string>{"28/02/2025 Salaire", "05/03/2025 Loyer"}));
    press({keys::AltBackspace});
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(dueNow().size(), 3u);
    // With both additions undone the account is back to its starting state, and the dirty flag
    // falls with them.
    EXPECT_FALSE(account.dirty);

    // Added again: the box proposes them all, chosen.
    press({F4, keys::ch('A'), keys::Escape});
    // The three operations and the three due. The earlier unchecking of the salary was not
    // remembered.
    EXPECT_EQ(account.count, 6);
    EXPECT_EQ(dueNow(), std::vector<std::string>{});
    press({F4}, [&] { EXPECT_EQ(text(1, 2, 13), "Échéances : ") << "no box: nothing due"; });
}

TEST_F(SchedulesInRegister, AVariableAmountTypedInTheBoxBecomesTheLastAmount) {
    openAccount({{"03/01/2025", "EDF", -450.5}});
    // January's bill is in the account, so 03/02 and 03/03 are due. The variable kind shows its
    // amount with ≈, as an estimate.
    give("EDF\t-450.5\tvariable\tmois\t3\t2025-01-03\t-");
    press({F4}, [&] {
        EXPECT_TRUE(startsWith(dueRow(0), " √ 03/02/2025  EDF       ")) << dueRow(0);
        EXPECT_NE(dueRow(0).find("     -450.50 ≈"), std::string::npos) << dueRow(0);
        // Beyond what an operation holds: refused, the amount as it was.
        queueKeys({keys::Enter, keys::End});
        for (int i = 0; i < 6; ++i)
            queueKeys({keys::Backspace});
        type("99999999999");
        queueKeys({keys::Enter});
        then([&] {
            EXPECT_EQ(con.beeps(), 1);
            EXPECT_NE(dueRow(0).find("     -450.50 ≈"), std::string::npos) << dueRow(0);
            // The refused amount on the first line does not block the box: the second line can
            // still be edited and both added.
            queueKeys({keys::Down, keys::Enter});
            for (int i = 0; i < 6; ++i)
                queueKeys({keys::Backspace});
            type("-512,30");
            queueKeys({keys::Enter, keys::ch('a'), keys::Escape});
        });
    });
    EXPECT_EQ(operations(), (std::vector<std::string>{"03/01 EDF -450.50", "03/02 EDF -450.50",
                                                      "03/03 EDF -512.30"}));
    // The échéance takes the amount of the latest occurrence added, typed with a comma, and not
    // the -450.50 of the one before it.
    EXPECT_DOUBLE_EQ(schedules[0].amount, -512.3) << "proposed next time with the last amount";
}

TEST_F(SchedulesInRegister, SauterPassesOneAndPlusTardKeepsThemForLater) {
    openRentAndSalary();
    // The box opens on the oldest occurrence, so s passes February's rent; p then closes the box
    // with the other two still due.
    press({F4, keys::ch('s'), keys::ch('p'), keys::Escape});
    EXPECT_EQ(account.count, 3);
    EXPECT_FALSE(account.dirty);
    // A skip adds no operation, so account.dirty cannot show it. unsavedChanges() also looks at
    // the companion, without which the skip could be lost on leaving.
    EXPECT_TRUE(unsavedChanges()) << "the skip is the companion's to write";
    EXPECT_EQ(dueNow(), (std::vector<std::string>{"28/02/2025 Salaire", "05/03/2025 Loyer"}));
    // Plus tard and Echap change nothing.
    press({F4, keys::Escape, keys::Escape});
    EXPECT_EQ(dueNow().size(), 2u);
    // Sauter on the last one closes the box.
    press({F4, keys::ch('S'), keys::ch('S')}, [&] {
        EXPECT_EQ(text(1, 2, 13), "Échéances : ");
        queueKeys({keys::Escape});
    });
    EXPECT_EQ(dueNow(), std::vector<std::string>{});
    EXPECT_EQ(account.count, 3);
}

TEST_F(SchedulesInRegister, TheViewListsByNextDateWithTheForecastBelow) {
    openRentAndSalary();
    // The first Wednesday from 01/03/2025 is the 5th, so it sorts after the salary of 28/02. It
    // ends after ten times.
    give("Piscine\t-30\tfixe\tsemaine\tmercredi\t2025-03-01\t10");
    // Two occurrences, and the second is already settled on 01/02/2024. Nothing remains, so it is
    // listed last with no next date.
    give("Fini\t-5\tfixe\tmois\t1\t2024-01-01\t2\t2024-02-01");
    press({F4, keys::ch('p')}, [&] {
        EXPECT_EQ(text(3), " 05/02/2025 │ mois, le 5             │ Loyer                      │"
                           "   -3500.00  ");
        EXPECT_EQ(text(4, 1, 38), " 28/02/2025 │ mois, le 28            │");
        EXPECT_EQ(text(5, 1, 38), " 05/03/2025 │ semaine, mercredi      │");
        EXPECT_EQ(text(6, 1, 38), " terminée   │ mois, le 1er           │");
        // The window's last rows: the real balance, then the month ends with what is due.
        const int last = statusRow() - 1;
        EXPECT_EQ(text(last - 3, 40, 49), "Solde réel");
        EXPECT_EQ(text(last - 3, 68, 78), "    8300.00");
        EXPECT_EQ(text(last - 2, 1, 38), " 31/03/2025 │ fin mars 2025          │");
        // Overdue occurrences count in the current month: 8300 + 2 x (12000 - 3500) - 4 x 30 =
        // 25180.
        EXPECT_EQ(text(last - 2, 68, 78), "   25180.00") << "4 rents and salaries, 4 swims";
        // April adds one salary, one rent and five swims: 25180 + 8500 - 150 = 33530.
        EXPECT_EQ(text(last - 1, 68, 78), "   33530.00");
        // May has only the tenth and last swim: 33530 + 8500 - 30 = 42000. A forecast that ignored
        // the end of an échéance would go lower.
        EXPECT_EQ(text(last, 68, 78), "   42000.00");
        queueKeys({keys::Escape});
    });
    // The closed screen is kept before the redraw, then compared with a fresh one, so anything the
    // échéancier left behind would show as a difference.
    const Screen closed = snapshot();
    redrawRegister();
    EXPECT_EQ(closed, snapshot()) << "Echap gives the register back whole";
}

TEST_F(SchedulesInRegister, InserMakesOneFromTheSelectedOperation) {
    openAccount({{"31/01/2025", "Mutuelle", -85.4}});
    select(0, fieldLabel);
    press({F4, keys::Insert}, [&] {
        EXPECT_NE(text(5).find("NOUVELLE ÉCHÉANCE"), std::string::npos);
        EXPECT_EQ(text(7, 11, 50), "Libellé         :  Mutuelle             ");
        EXPECT_EQ(text(8, 11, 50), "Montant         :  -85.40        francs ");
        EXPECT_EQ(text(11, 11, 50), "Jour            :  le 31                ");
        EXPECT_EQ(text(12, 11, 50), "Première date   :  28/02/2025           ")
            << "one month later, on its last day";
        // Weekly, the first date follows: one week after, its weekday.
        queueKeys({keys::Down, keys::Down, keys::Down, keys::Space, keys::Space, keys::Space,
                   keys::Space, keys::Space});
        then([&] {
            EXPECT_EQ(text(10, 29, 40), " semaine    ");
            EXPECT_EQ(text(11, 29, 40), " vendredi   ");
            EXPECT_EQ(text(12, 29, 40), " 07/02/2025 ");
            // Two steps on from week, through two weeks, bring the month back; four Tabs then
            // reach OK.
            queueKeys({keys::ch('+'), keys::ch('+'), keys::Tab, keys::Tab, keys::Tab, keys::Tab,
                       keys::Enter, keys::Escape});
        });
    });
    ASSERT_EQ(scheduleCount, 1);
    const Schedule& s = schedules[0];
    EXPECT_STREQ(s.label, "Mutuelle");
    EXPECT_DOUBLE_EQ(s.amount, -85.4);
    EXPECT_EQ(s.period, SchedulePeriod::month);
    // The day wanted stays 31 although the first date was cut to 28 February. Storing 28 would
    // lose the operation's own day for the longer months.
    EXPECT_EQ(s.day, 31);
    EXPECT_EQ(s.first.month, 2);
    EXPECT_EQ(s.first.day, 28);
    EXPECT_EQ(s.end, ScheduleEnd::never);
    EXPECT_TRUE(schedulesChanged);
    EXPECT_FALSE(account.dirty);
}

TEST_F(SchedulesInRegister, TheBoxChangesOneWithTheRegistersEditorsAndRefusesWhatTheyRefuse) {
    openAccount({{"05/01/2025", "Loyer", -3500},
                 {"05/02/2025", "Loyer", -3500},
                 {"05/03/2025", "Loyer", -3500}});
    give("Loyer\t-3500\tfixe\tmois\t5\t2025-01-05\t-");
    // The three rents in the account settle January to March, so F4 meets no due box and the next
    // Enter opens the échéance itself.
    settleSchedules({2025, 3, 10});
    // A label with its accents, an amount with a comma, a period stepped back.
    queueKeys({F4, keys::Enter, keys::Enter, keys::End, keys::Backspace, keys::Backspace});
    type(toCp437("ée"));
    // The two Backspaces turn -3500 into -35, and 12,5 typed after it makes -3512,5.
    queueKeys({keys::Enter, keys::Down, keys::Enter, keys::Backspace, keys::Backspace});
    type("12,5");
    queueKeys({keys::Enter, keys::Down, keys::Down, keys::ch('-')});
    // The register's date editor: a year outside 1980..2099 beeps and the editor stays open
    // with the day and month typed; Echap leaves the date as it was.
    queueKeys({keys::Down, keys::Down, keys::Enter});
    type("01/01/2100");
    press({}, [&] {
        EXPECT_EQ(con.beeps(), 1);
        EXPECT_EQ(text(12, 30, 39), "01/01/2025") << "still in the editor";
        queueKeys({keys::Escape});
        then([&] {
            EXPECT_EQ(text(12, 30, 39), "05/01/2025");
            // An end before the first date is refused at OK, said in the box.
            queueKeys({keys::Down, keys::Space, keys::Enter});
            type("1/1/2024");
            queueKeys({keys::Enter, keys::Down, keys::Enter});
            then([&] {
                EXPECT_EQ(con.beeps(), 2);
                EXPECT_EQ(text(15, 11, 48), "La fin est avant la première date.    ");
                // The end moves through three kinds: one Space chose a date, and two more return
                // to never, which OK accepts.
                queueKeys({keys::Up, keys::Space, keys::Space, keys::Down, keys::Enter});
            });
        });
    });
    ASSERT_EQ(scheduleCount, 1);
    const Schedule& s = schedules[0];
    // Renaming the échéance does not rename the operations already in the account.
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(std::string(s.label), toCp437("Loyée"));
    EXPECT_DOUBLE_EQ(s.amount, -3512.5);
    EXPECT_EQ(s.period, SchedulePeriod::twoWeeks);
    // 05/01/2025 is a Sunday, the seventh day of a week that starts on Monday. Going from months
    // to weeks replaces the 5th by that weekday.
    EXPECT_EQ(s.day, 7) << "the first date's weekday";
    EXPECT_EQ(s.end, ScheduleEnd::never);
    EXPECT_EQ(s.settled.month, 3) << "what was done stays done";
    EXPECT_TRUE(schedulesChanged);

    // Echap in the box changes nothing.
    schedulesChanged = false;
    // The flag was cleared just before because the OK above had set it; otherwise this check could
    // not tell the two visits apart.
    press({F4, keys::Enter, keys::Down, keys::Space, keys::Escape, keys::Escape});
    EXPECT_FALSE(schedulesChanged);
}

TEST_F(SchedulesInRegister, ABlankLabelIsRefusedAtOk) {
    openAccount({});
    // Seven Tabs go from the label, where the box opens, to OK. The account is empty, so there is
    // no operation to take a label from.
    press({F4, keys::Insert, keys::Tab, keys::Tab, keys::Tab, keys::Tab, keys::Tab, keys::Tab,
           keys::Tab, keys::Enter},
          [&] {
              EXPECT_EQ(con.beeps(), 1);
              EXPECT_NE(text(15).find("Une échéance a un libellé"), std::string::npos);
              EXPECT_EQ(text(12, 29, 40), " 10/03/2025 ") << "from today on the entry line";
              queueKeys({keys::Escape, keys::Escape});
          });
    EXPECT_EQ(scheduleCount, 0);
}

TEST_F(SchedulesInRegister, CtrlSupprEndsOneOnceConfirmed) {
    openRentAndSalary();
    press({F4, keys::ch('p'), keys::CtrlDelete}, [&] {
        EXPECT_NE(text(10).find("Mettre fin à l'échéance « Loyer » ?"), std::string::npos);
        // Both n and Echap decline and keep the rent. The third question is asked on the salary,
        // one row down, and a capital O confirms it.
        queueKeys({keys::ch('n'), keys::CtrlDelete, keys::Escape, keys::Down, keys::CtrlDelete,
                   keys::ch('O')});
        then([&] {
            ASSERT_EQ(scheduleCount, 1);
            EXPECT_STREQ(schedules[0].label, "Loyer");
            EXPECT_EQ(text(3, 40, 60), "Loyer                ");
            queueKeys({keys::Escape});
        });
    });
    EXPECT_EQ(account.count, 3) << "the operations stay";
}

TEST_F(SchedulesInRegister, TheDaysAheadReachFurther) {
    openRentAndSalary();
    // The three due are added first, so the longer reach is seen alone afterwards.
    queueKeys({F4, keys::ch('a'), keys::ch('j'), keys::Backspace});
    type("25");
    press({keys::Enter, keys::Escape});
    EXPECT_EQ(scheduleDaysAhead, 25);
    EXPECT_TRUE(schedulesChanged);
    press({F4}, [&] {
        // 10/03 plus 25 days is 04/04. The salary of 28/03 comes within reach, while the rent of
        // 05/04 misses it by one day.
        EXPECT_NE(text(4).find("JUSQU'AU 04/04/2025"), std::string::npos);
        EXPECT_TRUE(startsWith(dueRow(0), " √ 28/03/2025  Salaire   ")) << dueRow(0);
        EXPECT_EQ(dueRow(1), std::string(64, ' ')) << "nothing more";
        queueKeys({keys::Escape, keys::Escape});
    });
}

TEST_F(SchedulesInRegister, AReadOnlyRegisterProposesNothingAndChangesNothing) {
    openRentAndSalary();
    accountFile.readOnly = true;
    // Three occurrences are due, yet none is proposed. F4 therefore opens straight on the
    // échéancier, and one Echap is enough to leave it in the loop below.
    EXPECT_EQ(proposeDueOccurrences(), 0);
    for (const keys::Bytes& key :
         {keys::Enter, keys::Insert, keys::ch('N'), keys::CtrlDelete, keys::ch('j')}) {
        press({F4, key}, [&] {
            EXPECT_NE(text(statusRow()).find("lecture seule"), std::string::npos);
            queueKeys({keys::Escape});
        });
    }
    // One beep for each of the five refused keys, added up over the loop.
    EXPECT_EQ(con.beeps(), 5);
    EXPECT_EQ(scheduleCount, 2);
    EXPECT_FALSE(schedulesChanged);
    EXPECT_EQ(account.count, 3);
    const Screen closed = snapshot();
    redrawRegister();
    EXPECT_EQ(closed, snapshot());
}

TEST_F(SchedulesInRegister, AtStartTheBoxIsTheFirstThing) {
    openRentAndSalary();
    // The single key queued goes to the box, before the register reads any. The main loop then
    // runs out of keys and ends by ScriptEnded.
    queueKeys({keys::ch('a')});
    try {
        runMainLoop();
    } catch (ScriptEnded&) {}
    EXPECT_EQ(account.count, 6);
    // Had the log been started after the box, these additions would have no entries and the undo
    // below could not remove them.
    EXPECT_EQ(entries(), 3) << "the additions after the log was started";
    press({keys::AltBackspace, keys::AltBackspace, keys::AltBackspace});
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(dueNow().size(), 3u);
}

TEST_F(SchedulesInRegister, AFullAccountTakesWhatFits) {
    // One place is left for two rents due, those of 05/02 and 05/03. The older one takes it, and
    // the other stays in the box, still chosen.
    openNumbered(maxOperations - 1);
    give("Loyer\t-3500\tfixe\tmois\t5\t2025-02-05\t-");
    press({F4, keys::ch('a')}, [&] {
        EXPECT_EQ(con.beeps(), 1);
        EXPECT_NE(dueRow(3).find("9999"), std::string::npos) << dueRow(3);
        EXPECT_TRUE(startsWith(dueRow(0), " √ 05/03/2025  Loyer     ")) << dueRow(0);
        queueKeys({keys::ch('p'), keys::Escape});
    });
    EXPECT_EQ(account.count, maxOperations);
    int rents = 0;
    for (int i = 0; i < account.count; ++i)
        rents += label(i) == "Loyer";
    EXPECT_EQ(rents, 1);
    // What did not fit is not settled, so it is proposed again once there is room.
    EXPECT_EQ(dueNow(), std::vector<std::string>{"05/03/2025 Loyer"});
}

TEST_F(SchedulesInRegister, TheReviewPointsTheOccurrencesAddedAsAnyOperation) {
    TempFolder folder; // the account's folder, and HOME: no download folder of the user's
    // Copied into a string before setenv, since the pointer getenv returns may not outlive a
    // change to the variable.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", folder.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    con.reviewProgram = TALVOR_IMPORT_PROGRAM;
    // At 6.55957 francs to the euro, 533.57 euros make 3499.99 francs, one centime from the rent.
    // The match has to bear that rounding and a label that differs.
    const std::string qif = "!Type:Bank\nD05/02/2025\nT-533,57\nPPRLV LOYER FEVRIER\n^\n"
                            "D05/03/2025\nT-533,57\nPPRLV LOYER MARS\n^\n";
    // In euros, as a statement that does not say its currency is read.
    TempFolder::write("releve.qif", {qif.begin(), qif.end()});
    openAccount({{"01/01/2025", "Depart", 10000, true}});
    give("Loyer\t-3500\tfixe\tmois\t5\t2025-02-05\t-");
    // The rents are added first, not pointed, so the statement's two lines must find them in the
    // account. A failed match would show as a missing x or an extra operation.
    press({F4, keys::ch('a'), keys::Escape, keys::F3, keys::Enter, keys::AltM, keys::F2});
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"01/01 Depart 10000.00 x", "05/02 Loyer -3500.00 x",
                                        "05/03 Loyer -3500.00 x"}))
        << "pointed, nothing added twice";
    EXPECT_EQ(con.reviews, 1);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}
