// Recurring operations ("échéances"): the rent, the salary, the subscriptions, each a label, an
// amount, a period and a day, from a first date to an end. Kept in the companion file's section
// "echeances"; their occurrences due are proposed to the register, which adds them as ordinary
// operations.
//
// An occurrence is never proposed twice: it is done once it is settled (every occurrence up to
// an échéance's settled date), listed as done (added or skipped), or held by the account (an
// operation with the échéance's label on its date, whatever its amount became). The account is
// written before the companion, so a crash between the two writes leaves the operation in the
// account, which is enough; an occurrence added and not saved is in neither.
#pragma once

#include "core/account.h"
#include "core/companion.h"

#include <cstdint>

inline constexpr int maxSchedules = 200;
// Occurrences done out of order (past the settled date) that one échéance remembers.
inline constexpr int maxDoneDates = 24;

enum class SchedulePeriod : std::uint8_t {
    week,
    twoWeeks,
    month,
    twoMonths,
    quarter,
    halfYear,
    year
};
inline constexpr int schedulePeriods = 7;
// The day of the month a monthly kind falls on when it is the month's last.
inline constexpr int lastDayOfMonth = 0;

enum class ScheduleEnd : std::uint8_t { never, onDate, afterCount };

struct ScheduleDate {
    std::int16_t year;
    std::uint8_t month, day;
};

struct Schedule {
    char label[29]; // CP437, at most 26 characters, as an operation's
    double amount;  // francs, a debit negative; for a variable one, the last amount
    bool variable;  // proposed with the last amount, to be confirmed
    SchedulePeriod period;
    std::uint8_t day;   // monthly kinds: 1..31, or lastDayOfMonth; weekly kinds: 1 Monday .. 7
    ScheduleDate first; // no occurrence before it
    ScheduleEnd end;
    ScheduleDate endDate; // onDate: no occurrence after it
    int endCount;         // afterCount: the number of occurrences in all
    ScheduleDate settled; // every occurrence up to it is done (year 0: none)
    int doneCount;
    ScheduleDate done[maxDoneDates]; // occurrences after settled already added or skipped
};

extern Schedule schedules[maxSchedules];
extern int scheduleCount;
// The section's records changed since the companion was read or written.
extern bool schedulesChanged;
// How many days past today the occurrences proposed reach (the section's record "avance").
extern int scheduleDaysAhead;
inline constexpr int maxDaysAhead = 99;

// ---- The calendar of an échéance --------------------------------------------------------------

// The period's name as the section writes it: "semaine", "2semaines", "mois", "2mois",
// "trimestre", "semestre", "annee".
const char* schedulePeriodName(SchedulePeriod period);
bool isWeekly(SchedulePeriod period);
// The months between two occurrences of a monthly kind (month .. year), 0 for a weekly one.
int monthsOf(SchedulePeriod period);
// The weekday of a date, 1 Monday .. 7 Sunday.
int weekdayOf(ScheduleDate date);
// Dates compared: negative, 0, positive.
int compareDates(ScheduleDate a, ScheduleDate b);
// Today's date, read from the clock (readToday), as a schedule's date.
ScheduleDate todayDate();
// The date days later (earlier when negative).
ScheduleDate addDays(ScheduleDate date, int days);
// The last day of the month of date.
ScheduleDate monthEnd(ScheduleDate date);
// A date of the calendar, from 1980 to 2099.
bool validScheduleDate(ScheduleDate date);
// A date as the user types it in a box: day, month and year separated by "/", "-", "." or
// spaces ("5/3/2027", "05-03-27"), or their digits run together ("050327", "05032027"); a
// year of two digits is 2000 to 2079 for 00 to 79, 1980 to 1999 for 80 to 99, as the register's
// date editor reads one. False for anything else, or a date outside 1980..2099.
bool readTypedDate(const char* text, ScheduleDate& date);
// The nth occurrence (0 the first) of the échéance; false when there is none (past its end, or
// past 2099).
bool occurrenceDate(const Schedule& schedule, int n, ScheduleDate& date);
// The first occurrence on or after date, and its number; false when there is none.
bool firstOccurrenceFrom(const Schedule& schedule, ScheduleDate date, int& n, ScheduleDate& found);

// ---- Done and due -----------------------------------------------------------------------------

// Whether the occurrence on date is done: settled, listed as done, or an operation of the
// account has the échéance's label on that date.
bool occurrenceDone(const Schedule& schedule, ScheduleDate date);
// The first occurrence not done; false when there is none.
bool nextDueOccurrence(const Schedule& schedule, ScheduleDate& date);

struct DueOccurrence {
    int schedule; // its index in schedules
    ScheduleDate date;
};
// The occurrences not done, dated up to until, in date order (then the échéances' order), at
// most max of them; returns how many there are in all (more than max when they do not fit).
int dueOccurrences(ScheduleDate until, DueOccurrence* out, int max);

// The occurrence was added to the account, or skipped: done from now on (the settled date moves
// over it when every occurrence before it is done). The companion has a change to write. False
// when the échéance remembers too many occurrences done out of order.
bool markOccurrenceDone(int schedule, ScheduleDate date);
// The occurrence is due again (its addition was undone); the occurrences after it that were
// settled stay done.
void markOccurrenceNotDone(int schedule, ScheduleDate date);
// Advances each échéance's settled date over its first occurrences that are done, up to until,
// forgetting the done dates it passes (at start, once the account is read: no change to write
// for this alone).
void settleSchedules(ScheduleDate until);

// ---- Occurrences added in this run -------------------------------------------------------------
//
// Each occurrence the register adds is remembered with the label it was added under, so that
// an undo that takes the operation away gives the occurrence back to the due ones (and only an
// addition: an occurrence skipped stays done).

// The occurrence of schedule on date became an operation of the account: done, and remembered.
bool noteOccurrenceAdded(int schedule, ScheduleDate date);
// An operation created in this run was taken away again by an undo: when it was an occurrence
// added, with its label and date as added, that occurrence is due again.
void occurrenceAdditionUndone(const Operation& op);

// ---- Making, changing, ending ---------------------------------------------------------------

// One échéance more (its done state cleared); false when there are maxSchedules already.
bool addSchedule(const Schedule& schedule);
// The échéance k takes the label, amount, calendar and end of changed. When its calendar (the
// period, the day or the first date) changes, every occurrence up to the last one done (added,
// skipped or settled) stays done under the new calendar.
void changeSchedule(int k, const Schedule& changed);
// The échéance k ends: it leaves the list (the operations it added stay in the account).
void removeSchedule(int k);
// Sets the days ahead (0..maxDaysAhead).
void setScheduleDaysAhead(int days);

// ---- The forecast ---------------------------------------------------------------------------

// The balance on date: the operations of the account dated up to it, and the occurrences not
// done up to it, at their amounts (a variable one at its last amount).
double forecastBalance(ScheduleDate date);

// The days of the week, Monday first: a weekly échéance's day (1 to 7) as the section and the
// box name it.
inline constexpr const char* weekdayNames[7] = {"lundi",    "mardi",  "mercredi", "jeudi",
                                                "vendredi", "samedi", "dimanche"};

// ---- The companion's section ------------------------------------------------------------------

// Reads one record of the section into schedule; false with why (CP437) when it is not one.
bool readScheduleRecord(std::string_view record, Schedule& schedule, char* why,
                        std::size_t whySize);
// Writes one échéance as a record.
void writeScheduleRecord(CompanionWriter& w, const Schedule& schedule);

extern const CompanionSectionOwner schedulesOwner;

// Forgets every échéance (for tests; the section's owner clears it too).
void resetSchedules();
