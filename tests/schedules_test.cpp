// Recurring operations: their calendar, which occurrences are done and which are due, and
// their records in the companion file.
#include "fixture.h"

#include "core/schedules.h"

#include <string>
#include <vector>

namespace {

// Reads year, month and day in ISO order. The fields start at zero, so a part that does not parse
// stays 0.
ScheduleDate on(const char* iso) {
    int y = 0, m = 0, d = 0;
    std::sscanf(iso, "%d-%d-%d", &y, &m, &d);
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d)};
}

// Zero-padded, so dates can be compared as text. A date that was never set prints as "0000-00-00",
// which the tests below use to check that nothing is settled.
std::string iso(ScheduleDate d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The day's meaning depends on the period: a day of the month, lastDayOfMonth, or for weekly
// periods a weekday from 1 for Monday. first is only where the calendar starts, not always an
// occurrence: day 5 with first 2027-01-20 begins on 2027-02-05.
Schedule schedule(SchedulePeriod period, int day, const char* first, const char* label = "Loyer",
                  double amount = -3500) {
    // Zeroing leaves the settled date unset and the done list empty, so a new échéance has nothing
    // done. Tests needing an end set it afterwards.
    Schedule s{};
    std::snprintf(s.label, sizeof s.label, "%s", label);
    s.amount = amount;
    s.period = period;
    s.day = static_cast<std::uint8_t>(day);
    s.first = on(first);
    return s;
}

// The first occurrences of an échéance, as dates.
std::vector<std::string> occurrences(const Schedule& s, int count) {
    std::vector<std::string> out;
    ScheduleDate d;
    // occurrenceDate counts from 0 and returns false past the end of the calendar, so a result
    // shorter than count means the échéance has ended.
    for (int n = 0; n < count && occurrenceDate(s, n, d); ++n)
        out.push_back(iso(d));
    return out;
}

using P = SchedulePeriod;

} // namespace

TEST(Schedules, Calendar) {
    EXPECT_EQ(weekdayOf(on("2027-01-04")), 1) << "a Monday";
    EXPECT_EQ(weekdayOf(on("2026-12-27")), 7) << "a Sunday";
    // The leap day of a century year divisible by 400, a Tuesday.
    EXPECT_EQ(weekdayOf(on("2000-02-29")), 2);

    // Day 3 is Wednesday and the start is a Monday, so the first occurrence is 2026-12-30. The end
    // date is itself a Wednesday and is expected among the occurrences: the bound is inclusive.
    Schedule endsOnDate = schedule(P::week, 3, "2026-12-28");
    endsOnDate.end = ScheduleEnd::onDate;
    endsOnDate.endDate = on("2027-01-13");
    Schedule endsAfterCount = schedule(P::quarter, 15, "2026-11-15");
    endsAfterCount.end = ScheduleEnd::afterCount;
    endsAfterCount.endCount = 3;
    struct Case {
        const char* what;
        Schedule s;
        std::vector<std::string> want;
    } cases[] = {
        {"the 31st in shorter months",
         schedule(P::month, 31, "2027-01-31"),
         {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30"}},
        {"the 29th of February in a leap year",
         schedule(P::month, 29, "2028-01-29"),
         {"2028-01-29", "2028-02-29", "2028-03-29"}},
        {"a yearly 29 February",
         schedule(P::year, 29, "2024-02-29"),
         {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}},
        {"the last day",
         schedule(P::month, lastDayOfMonth, "2027-01-10"),
         {"2027-01-31", "2027-02-28", "2027-03-31"}},
        {"a day before the first date starts the next period",
         schedule(P::month, 5, "2027-01-20"),
         {"2027-02-05", "2027-03-05"}},
        {"every two months, across the year",
         schedule(P::twoMonths, 10, "2026-11-10"),
         {"2026-11-10", "2027-01-10", "2027-03-10"}},
        {"half-yearly on the last day",
         schedule(P::halfYear, lastDayOfMonth, "2026-08-31"),
         {"2026-08-31", "2027-02-28", "2027-08-31"}},
        {"weekly across the year, on its weekday",
         schedule(P::week, 3, "2026-12-25"),
         {"2026-12-30", "2027-01-06", "2027-01-13"}},
        {"every two weeks",
         schedule(P::twoWeeks, 1, "2026-12-21"),
         {"2026-12-21", "2027-01-04", "2027-01-18"}},
        {"ends on a date", endsOnDate, {"2026-12-30", "2027-01-06", "2027-01-13"}},
        {"ends after a count", endsAfterCount, {"2026-11-15", "2027-02-15", "2027-05-15"}},
        {"never past 2099", schedule(P::year, 1, "2098-06-01"), {"2098-06-01", "2099-06-01"}},
    };
    // Asks for just as many occurrences as are listed, so this loop cannot show that a calendar
    // stops. The checks after it ask for 10 to prove that.
    for (const Case& c : cases)
        EXPECT_EQ(occurrences(c.s, static_cast<int>(c.want.size())), c.want) << c.what;
    // Bounded ones have no more.
    EXPECT_EQ(occurrences(endsOnDate, 10).size(), 3u);
    EXPECT_EQ(occurrences(endsAfterCount, 10).size(), 3u);
    EXPECT_EQ(occurrences(schedule(P::year, 1, "2098-06-01"), 10).size(), 2u);

    // n receives the occurrence's index from the start of the calendar: January 2020 is 0, seven
    // years add 84 and February one more, hence 85. The 31st is brought back to the 28th in that
    // month.
    int n = 0;
    ScheduleDate found;
    ASSERT_TRUE(
        firstOccurrenceFrom(schedule(P::month, 31, "2020-01-31"), on("2027-02-01"), n, found));
    EXPECT_EQ(iso(found), "2027-02-28");
    EXPECT_EQ(n, 85);
}

class SchedulesDue : public RegisterTest {
  protected:
    // The schedules are globals that outlive a test, so they are emptied each time, after the base
    // fixture has been set up.
    void SetUp() override {
        RegisterTest::SetUp();
        resetSchedules();
    }
    // Gives the due occurrences of the whole schedule table up to and including the date, as "date
    // label". Each result holds an index into schedules, so the label must be read before the
    // table changes.
    std::vector<std::string> due(const char* until) {
        DueOccurrence out[50];
        int n = dueOccurrences(on(until), out, 50);
        std::vector<std::string> v;
        for (int i = 0; i < n && i < 50; ++i)
            v.push_back(iso(out[i].date) + " " + schedules[out[i].schedule].label);
        return v;
    }
};

TEST_F(SchedulesDue, AfterAGapOfMonthsEveryOccurrenceNotInTheAccount) {
    // An operation stands for an occurrence without any mark. The October rent and the November
    // salary are found here, which leaves the October salary and the November rent due.
    openAccount({{"05/10/2026", "Loyer", -3500, true},
                 {"06/11/2026", "Loyer", -3400, false}, // moved a day: not the occurrence
                 {"28/11/2026", "Salaire", 12000, true}});
    schedules[0] = schedule(P::month, 5, "2026-10-05");
    schedules[1] = schedule(P::month, 28, "2026-10-28", "Salaire", 12000);
    // The slots are filled directly, so the count has to be set by hand for them to be seen.
    scheduleCount = 2;
    // Dates from both échéances come merged in date order. The rent of 2027-01-05 falls one day
    // after the limit and is left out.
    EXPECT_EQ(due("2027-01-04"),
              (std::vector<std::string>{"2026-10-28 Salaire", "2026-11-05 Loyer",
                                        "2026-12-05 Loyer", "2026-12-28 Salaire"}));
    // Added (or skipped), then given back by an undo.
    ASSERT_TRUE(markOccurrenceDone(0, on("2026-12-05")));
    EXPECT_TRUE(schedulesChanged);
    EXPECT_EQ(due("2026-12-31"), (std::vector<std::string>{"2026-10-28 Salaire", "2026-11-05 Loyer",
                                                           "2026-12-28 Salaire"}));
    markOccurrenceNotDone(0, on("2026-12-05"));
    EXPECT_EQ(due("2026-12-31").size(), 4u);

    // Settling at start: the first done occurrences, no further; the done list shrinks.
    ASSERT_TRUE(markOccurrenceDone(0, on("2026-11-05")));
    ASSERT_TRUE(markOccurrenceDone(0, on("2027-01-05")));
    // Settling advances over an unbroken run: October is in the account and November is marked,
    // but December is neither, so it stops at 2026-11-05. The mark for 2027-01-05 lies beyond that
    // gap and stays in the done list.
    settleSchedules(on("2027-01-04"));
    EXPECT_EQ(iso(schedules[0].settled), "2026-11-05");
    EXPECT_EQ(schedules[0].doneCount, 1);
    EXPECT_EQ(iso(schedules[1].settled), "0000-00-00") << "its first occurrence is still due";
    ScheduleDate next;
    ASSERT_TRUE(nextDueOccurrence(schedules[0], next));
    EXPECT_EQ(iso(next), "2026-12-05");

    // An occurrence given back after it was settled is due again.
    markOccurrenceNotDone(0, on("2026-10-05"));
    // This was the first occurrence, so no earlier one is left to settle on and the date is
    // cleared. Being done is a separate question: the account's own operation still answers it.
    EXPECT_EQ(iso(schedules[0].settled), "0000-00-00");
    EXPECT_TRUE(occurrenceDone(schedules[0], on("2026-10-05"))) << "still in the account";
}

TEST(ScheduleRecords, ReadBackAsWrittenAndRefusedWhenDamaged) {
    Schedule s = schedule(P::week, 3, "2026-12-28", "Piscine été", -30.5 * 6.55957);
    // Replaces the label with its _cp form, the bytes expected back after reading, while the
    // written record is compared with the plain literal.
    std::snprintf(s.label, sizeof s.label, "%s", "Piscine été"_cp);
    s.variable = true;
    s.end = ScheduleEnd::afterCount;
    s.endCount = 12;
    s.settled = on("2027-01-06");
    s.doneCount = 2;
    // Deliberately not in date order: the record and the reading must keep the list's order.
    s.done[0] = on("2027-01-20");
    s.done[1] = on("2027-01-13");
    char buffer[512];
    CompanionWriter w = companionWriter(buffer, sizeof buffer);
    writeScheduleRecord(w, s);
    std::string record(writtenText(w));
    // The amount carries enough digits to read back as exactly the same double, which the equality
    // check below relies on. An end after a count is written as the bare number, and the weekday
    // as a word.
    EXPECT_EQ(record,
              "Piscine été\t-200.06688499999998\tvariable\tsemaine\tmercredi\t2026-12-28\t12\t"
              "2027-01-06\t2027-01-20,2027-01-13\n");
    // The reader takes one record without its line end.
    record.pop_back();
    Schedule back{};
    char why[96];
    ASSERT_TRUE(readScheduleRecord(record, back, why, sizeof why)) << why;
    EXPECT_STREQ(back.label, s.label);
    EXPECT_EQ(back.amount, s.amount);
    EXPECT_EQ(back.variable, s.variable);
    EXPECT_EQ(back.period, s.period);
    EXPECT_EQ(back.day, s.day);
    EXPECT_EQ(iso(back.first), iso(s.first));
    EXPECT_EQ(back.end, s.end);
    EXPECT_EQ(back.endCount, s.endCount);
    EXPECT_EQ(iso(back.settled), iso(s.settled));
    ASSERT_EQ(back.doneCount, 2);
    EXPECT_EQ(iso(back.done[0]) + iso(back.done[1]), "2027-01-202027-01-13");

    // Each record has one fault: no end field, no label, a decimal comma, day 32, a weekday given
    // as a number, an unknown period, a year past 2099, an unknown end, an amount too large, and
    // month 13 in the done list.
    for (const char* bad :
         {"Loyer\t-3500\tfixe\tmois\t5\t2026-01-05", "\t-3500\tfixe\tmois\t5\t2026-01-05\t-",
          "Loyer\t-3500,5\tfixe\tmois\t5\t2026-01-05\t-",
          "Loyer\t-3500\tfixe\tmois\t32\t2026-01-05\t-",
          "Loyer\t-3500\tfixe\tsemaine\t5\t2026-01-05\t-",
          "Loyer\t-3500\tfixe\tjour\t5\t2026-01-05\t-",
          "Loyer\t-3500\tfixe\tmois\t5\t2100-01-05\t-",
          "Loyer\t-3500\tfixe\tmois\t5\t2026-01-05\tjamais",
          "Loyer\t99999999\tfixe\tmois\t5\t2026-01-05\t-",
          "Loyer\t-3500\tfixe\tmois\t5\t2026-01-05\t-\t-\t2026-13-01"})
        EXPECT_FALSE(readScheduleRecord(bad, back, why, sizeof why)) << bad;
}

// Day comes first. Separators may be left out only with six or eight digits, since seven could be
// cut in two ways. Two-digit years fall in either century: 27 gives 2027, 99 gives 1999.
TEST(ScheduleRecords, TypedDates) {
    struct Case {
        const char* typed;
        const char* date; // "" when refused
    } cases[] = {
        {"05/03/2027", "2027-03-05"},
        {"5/3/2027", "2027-03-05"},
        {"05-03-27", "2027-03-05"},
        {"5.3.99", "1999-03-05"},
        {" 05 03 2027 ", "2027-03-05"},
        {"050327", "2027-03-05"},
        {"05032027", "2027-03-05"},
        {"29/02/2028", "2028-02-29"},
        {"31/12/2099", "2099-12-31"},
        {"29/02/2027", ""},
        {"31/04/2027", ""},
        {"01/01/1979", ""},
        {"01/01/2100", ""},
        {"5/3", ""},
        {"5//3/2027", ""},
        {"5/3/2027/", ""},
        {"5/3/027", ""},
        {"a5/3/2027", ""},
        {"", ""},
        {"5032027", ""},
        {"123/1/2027", ""},
    };
    for (const Case& c : cases) {
        ScheduleDate d{};
        const bool read = readTypedDate(c.typed, d);
        // A refused text is compared as "", so d is looked at only when the reading succeeded.
        EXPECT_EQ(read ? iso(d) : "", c.date) << "\"" << c.typed << "\"";
    }
}

TEST_F(SchedulesDue, DoneInOrderMovesTheSettledDateAndUndoneGivesBackOnlyThatOne) {
    // An unrelated operation, so that nothing in the account matches an occurrence and only the
    // marks decide what is done.
    openAccount({{"01/12/2025", "Autre", -1}});
    schedules[0] = schedule(P::week, 1, "2026-01-05", "Piscine", -30);
    scheduleCount = 1;
    // A weekly one after half a year: more occurrences than the list of those done out of order
    // could hold, added in order.
    ScheduleDate d;
    for (int n = 0; n < 30; ++n) {
        ASSERT_TRUE(occurrenceDate(schedules[0], n, d));
        ASSERT_TRUE(markOccurrenceDone(0, d)) << n;
    }
    // The 30th Monday, 29 weeks after 5 January. Each mark directly followed the settled date and
    // moved it on, so the done list was never needed.
    EXPECT_EQ(iso(schedules[0].settled), "2026-07-27");
    EXPECT_EQ(schedules[0].doneCount, 0);

    // Out of order: listed, then settled once the gap is filled.
    schedules[1] = schedule(P::month, 5, "2026-01-05");
    scheduleCount = 2;
    for (const char* date : {"2026-01-05", "2026-04-05", "2026-02-05"})
        ASSERT_TRUE(markOccurrenceDone(1, on(date)));
    // January and February follow on from each other and are settled. April waits in the list
    // because March is missing.
    EXPECT_EQ(iso(schedules[1].settled), "2026-02-05");
    EXPECT_EQ(schedules[1].doneCount, 1);
    ASSERT_TRUE(markOccurrenceDone(1, on("2026-03-05")));
    // March closes the gap, and April is then taken from the list in the same step.
    EXPECT_EQ(iso(schedules[1].settled), "2026-04-05");
    EXPECT_EQ(schedules[1].doneCount, 0);

    // One given back from inside the settled ones: it alone is due again.
    markOccurrenceNotDone(1, on("2026-02-05"));
    // The settled date falls back to the occurrence before the one given back. March and April
    // must therefore return to the done list, or they would be due too.
    EXPECT_EQ(iso(schedules[1].settled), "2026-01-05");
    EXPECT_EQ(due("2026-04-30"), std::vector<std::string>{"2026-02-05 Loyer"});
}

TEST_F(SchedulesDue, AnUndoGivesBackAnAdditionNeverASkip) {
    openAccount({{"01/12/2025", "Autre", -1}});
    schedules[0] = schedule(P::month, 5, "2026-01-05");
    schedules[1] = schedule(P::month, 5, "2026-01-05", "Assurance", -300);
    scheduleCount = 2;
    // Both calls make the occurrence done, but this one also remembers that an operation was added
    // for it. That memory is what an undo looks for, so the skipped insurance stays done.
    ASSERT_TRUE(noteOccurrenceAdded(0, on("2026-01-05")));
    ASSERT_TRUE(markOccurrenceDone(1, on("2026-01-05"))); // skipped
    Operation rent = makeOperation({"05/01/2026", "Loyer", -3500});
    Operation insurance = makeOperation({"05/01/2026", "Assurance", -300});
    occurrenceAdditionUndone(insurance);
    occurrenceAdditionUndone(rent);
    EXPECT_EQ(due("2026-01-31"), std::vector<std::string>{"2026-01-05 Loyer"});
    occurrenceAdditionUndone(rent); // once only
    EXPECT_EQ(due("2026-01-31").size(), 1u);

    // An échéance that ends takes its additions with it; the others follow their échéance.
    ASSERT_TRUE(noteOccurrenceAdded(1, on("2026-02-05")));
    // Removing slot 0 moves Assurance from index 1 to 0. The remembered addition must move with
    // it, or the undo below would miss its échéance.
    removeSchedule(0);
    ASSERT_EQ(scheduleCount, 1);
    EXPECT_STREQ(schedules[0].label, "Assurance");
    occurrenceAdditionUndone(makeOperation({"05/02/2026", "Assurance", -300}));
    EXPECT_EQ(due("2026-02-28"), std::vector<std::string>{"2026-02-05 Assurance"});
}

TEST_F(SchedulesDue, ACalendarChangedKeepsDoneWhatWasDone) {
    openAccount({{"01/12/2025", "Autre", -1}});
    schedules[0] = schedule(P::month, 5, "2026-01-05");
    scheduleCount = 1;
    for (const char* date : {"2026-01-05", "2026-02-05", "2026-04-05"})
        ASSERT_TRUE(markOccurrenceDone(0, on(date)));
    // The copy carries the settled date and the done list along with the calendar: settled to
    // February, April listed, March still due.
    Schedule changed = schedules[0];
    changed.amount = -3600;
    changeSchedule(0, changed);
    EXPECT_EQ(due("2026-04-30"), std::vector<std::string>{"2026-03-05 Loyer"})
        << "the amount alone changed: the calendar keeps its gap";
    changed.day = 10;
    changeSchedule(0, changed);
    // Dates on the 5th match nothing in a calendar on the 10th, so the done list cannot be kept as
    // it was. The last done date becomes the settled one: March's gap closes, and 10 April, coming
    // after it, is due.
    EXPECT_EQ(iso(schedules[0].settled), "2026-04-05");
    EXPECT_EQ(due("2026-06-30"), (std::vector<std::string>{"2026-04-10 Loyer", "2026-05-10 Loyer",
                                                           "2026-06-10 Loyer"}))
        << "every occurrence up to the last done stays done";
}

TEST_F(SchedulesDue, TheForecastCountsTheOccurrencesNotDone) {
    openAccount({{"01/01/2026", "Salaire", 12000},
                 {"05/01/2026", "Loyer", -3500},
                 {"15/03/2026", "Vacances", -2000}});
    schedules[0] = schedule(P::month, 5, "2026-01-05");
    schedules[1] = schedule(P::month, lastDayOfMonth, "2026-01-31", "Salaire", 12000);
    scheduleCount = 2;
    // A skipped occurrence counts for nothing in the forecast. The salary of 1 January is a
    // separate operation, not this occurrence.
    ASSERT_TRUE(markOccurrenceDone(1, on("2026-01-31"))); // skipped
    // To 28 February: the operations up to it, the February rent, the February salary.
    EXPECT_DOUBLE_EQ(forecastBalance(on("2026-02-28")), 12000 - 3500 - 3500 + 12000);
    // March adds the holiday, already in the account, and a second rent and salary. The salary
    // falls on the limit itself and is counted: 8500 - 2000 + 2 * 8500 = 23500.
    EXPECT_DOUBLE_EQ(forecastBalance(on("2026-03-31")), 12000 - 3500 - 2000 + 2 * (12000 - 3500));
}

TEST(ScheduleRecords, TheSectionWithItsDaysAheadAndItsLimit) {
    // This test does not use the SchedulesDue fixture, so it must empty the shared table itself.
    resetSchedules();
    char why[160];
    std::string body = "avance\t5\n# libellé\nLoyer\t-3500\tfixe\tmois\t5\t2026-01-05\t-\n";
    // The number passed is the file line where the section starts, so that messages can name the
    // real line: an error on the first line of a section loaded at 10 reads "ligne 10".
    ASSERT_TRUE(schedulesOwner.load(body, 10, why, sizeof why)) << why;
    EXPECT_EQ(scheduleDaysAhead, 5);
    ASSERT_EQ(scheduleCount, 1);
    CompanionEdit edit;
    char rendered[4096];
    CompanionWriter writer = companionWriter(rendered, sizeof rendered);
    ASSERT_TRUE(schedulesOwner.edit(writer, edit, true));
    const std::string written(writtenText(writer));
    EXPECT_EQ(written.substr(0, 9), "avance\t5\n");
    ASSERT_TRUE(schedulesOwner.load(written, 10, why, sizeof why)) << why;
    EXPECT_EQ(scheduleDaysAhead, 5);
    // Still one after a second load: loading replaces the table instead of adding to it.
    EXPECT_EQ(scheduleCount, 1);

    EXPECT_FALSE(schedulesOwner.load("avance\t100\n", 10, why, sizeof why));
    EXPECT_STREQ(why, "ligne 10 : jours d'avance illisibles");
    std::string many;
    // One record more than the table holds, so the error falls on the last line.
    for (int i = 0; i <= maxSchedules; ++i)
        many += "Loyer\t-3500\tfixe\tmois\t5\t2026-01-05\t-\n";
    EXPECT_FALSE(schedulesOwner.load(many, 1, why, sizeof why));
    // \x82 is é in code page 437. The literal is split because a hex escape runs on through
    // following hex digits, and "c" and "a" are such digits.
    EXPECT_STREQ(why, "ligne 201 : plus de 200 \x82"
                      "ch\x82"
                      "ances");
    EXPECT_EQ(scheduleCount, 0) << "a section that cannot be read holds nothing";
}

TEST_F(SchedulesDue, AnAccountOutOfDateOrderStillHoldsItsOccurrences) {
    // A later operation before one of the date (made above the first displayed operation, or
    // written so by another program).
    openAccount({{"05/01/2024", "Loyer", -3500},
                 {"05/01/2025", "Autre", -1},
                 {"15/01/2024", "Vacances", -2000}});
    const Schedule holiday = schedule(P::halfYear, 15, "2024-01-15", "Vacances", -2000);
    // The matching operation stands after one dated a year later, so a search that stopped at the
    // first later date would miss it.
    EXPECT_TRUE(occurrenceDone(holiday, on("2024-01-15")));
    EXPECT_FALSE(occurrenceDone(holiday, on("2024-07-15")));
}
