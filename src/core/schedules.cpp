/*
 * Works out the dates on which recurring operations fall, tracks which of them are done, and reads
 * and writes them as a section of the companion file. The searches for due occurrences, the
 * marking, the settling and the forecast step along an échéance's calendar through
 * firstOccurrenceFrom, which asks occurrenceDate for one numbered date after another. What is done
 * is kept as a settled date plus a list of later dates, and an operation of the account with the
 * same label and date counts as well. An échéance is named by its index in schedules, so a removal
 * renumbers those after it. Loading starts from a reset, and returns to one when a record is
 * refused.
 */
#include "core/schedules.h"

#include "core/account.h"
#include "core/modification_log.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>

Schedule schedules[maxSchedules];
int scheduleCount;
bool schedulesChanged;
int scheduleDaysAhead;

// The occurrences added in this run, oldest first, with the label they were added under.
struct AddedOccurrence {
    // Index into schedules; removeSchedule lowers it when an earlier échéance goes, and drops the
    // entry when its own does.
    int schedule;
    ScheduleDate date;
    char label[labelCharacters + 1];
};
static AddedOccurrence addedOccurrences[logCapacity];
static int addedCount;

// One past the last entry of each array written since it was last cleared: a reset clears only
// those, so that a start (the arrays as the program begins, zero) touches none of their pages.
static int schedulesWritten, addedWritten;

// To be called before a new slot is filled, with the slot's index plus one: resetSchedules clears
// no further than the highest count noted here, so an unnoted write would survive a reset.
static void noteWritten(int& written, int count) {
    if (count > written) written = count;
}

// Clears up to the high-water marks rather than the current counts, since removals and refused
// records leave slots beyond the counts that have been written.
void resetSchedules() {
    std::memset(schedules, 0, sizeof(Schedule) * static_cast<std::size_t>(schedulesWritten));
    scheduleCount = schedulesWritten = 0;
    schedulesChanged = false;
    scheduleDaysAhead = 0;
    std::memset(addedOccurrences, 0,
                sizeof(AddedOccurrence) * static_cast<std::size_t>(addedWritten));
    addedCount = addedWritten = 0;
}

// ---- Dates ------------------------------------------------------------------------------------

namespace {

// Days since 1 January 1970 of a civil date, and back (the proleptic Gregorian calendar).
int daysFrom(ScheduleDate d) {
    // The year is taken to start in March, so that the leap day comes last and the month lengths
    // follow one formula. 1 January 1970 counts as year 1969, day 306 of it: era 4, year 369 of
    // the era, 135080 days into it, and 4 * 146097 + 135080 - 719468 = 0.
    int y = d.year - (d.month <= 2 ? 1 : 0);
    // Division truncates towards zero, hence the 399 taken off a negative year to round the era
    // down.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int m = d.month;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

ScheduleDate dateFrom(int days) {
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int doe = days - era * 146097;
    // Takes out the leap days gathered so far before dividing by 365; without these corrections
    // the last days of some years would land in the next one.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp + (mp < 10 ? 3 : -9);
    const int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d)};
}

// The month must be within 1..12, as it indexes the table. 2000 is a leap year, 2100 is not.
int daysInMonth(int month, int year) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

} // namespace

// The weekly kinds give 0, so isWeekly has to be asked before this is used as a step or a divisor.
int monthsOf(SchedulePeriod p) {
    switch (p) {
    case SchedulePeriod::month: return 1;
    case SchedulePeriod::twoMonths: return 2;
    case SchedulePeriod::quarter: return 3;
    case SchedulePeriod::halfYear: return 6;
    case SchedulePeriod::year: return 12;
    default: return 0;
    }
}

namespace {

// The day the échéance falls on in a month (its last when the month is shorter).
ScheduleDate dayInMonth(const Schedule& s, int monthIndex) {
    // monthIndex is year * 12 + month - 1, so adding months carries into the year by itself: 24311
    // is December 2025, and 24312 is January 2026.
    const int year = monthIndex / 12, month = monthIndex % 12 + 1;
    const int length = daysInMonth(month, year);
    const int day = s.day == lastDayOfMonth || s.day > length ? length : s.day;
    return {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day)};
}

// The first occurrence of a weekly kind: the first date, moved on to the échéance's weekday.
int firstWeeklyDay(const Schedule& s) {
    int days = daysFrom(s.first);
    // At most six steps. A day outside 1..7 leaves the first date as it is, where the loop would
    // otherwise not end.
    if (s.day >= 1 && s.day <= 7)
        while (weekdayOf(dateFrom(days)) != s.day)
            ++days;
    return days;
}

bool withinEnd(const Schedule& s, int n, ScheduleDate date) {
    if (date.year > lastYear) return false;
    switch (s.end) {
    case ScheduleEnd::never: return true;
    case ScheduleEnd::onDate: return compareDates(date, s.endDate) <= 0;
    // n counts from 0, so an endCount of 3 lets through occurrences 0, 1 and 2. They are counted
    // along the calendar, whether done or not.
    case ScheduleEnd::afterCount: return n < s.endCount;
    }
    return true;
}

bool sameDate(ScheduleDate a, ScheduleDate b) { return compareDates(a, b) == 0; }

ScheduleDate dayAfter(ScheduleDate d) { return dateFrom(daysFrom(d) + 1); }

// Where the occurrences not settled start.
ScheduleDate firstUnsettled(const Schedule& s) {
    // Year 0 marks an échéance with nothing settled.
    return s.settled.year != 0 ? dayAfter(s.settled) : s.first;
}

} // namespace

ScheduleDate todayDate() {
    readToday();
    return {static_cast<std::int16_t>(today.year), static_cast<std::uint8_t>(today.month),
            static_cast<std::uint8_t>(today.day)};
}

ScheduleDate addDays(ScheduleDate date, int days) { return dateFrom(daysFrom(date) + days); }

ScheduleDate monthEnd(ScheduleDate date) {
    date.day = static_cast<std::uint8_t>(daysInMonth(date.month, date.year));
    return date;
}

bool validScheduleDate(ScheduleDate d) {
    // The month is tested before daysInMonth, which would otherwise index outside its table.
    return d.year >= firstYear && d.year <= lastYear && d.month >= 1 && d.month <= 12 &&
           d.day >= 1 && d.day <= daysInMonth(d.month, d.year);
}

// Takes "3/12/26", "3 12 2026", "031226" or "03122026" for 3 December 2026. date is written on
// success alone, so the caller keeps its former value when the text is refused.
bool readTypedDate(const char* text, ScheduleDate& date) {
    // The numbers of the text, and how many digits each has; between two numbers spaces and at
    // most one "/", "-" or ".".
    int parts[3] = {}, digits[3] = {}, count = 0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    while (*p != '\0') {
        if (count == 3 || *p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Eight digits are the most a date needs, and they keep the number within an int.
            if (digits[count] == 8) return false;
            parts[count] = parts[count] * 10 + (*p - '0');
            ++digits[count];
        }
        ++count;
        int marks = 0;
        for (; *p == '/' || *p == '-' || *p == '.' || *p == ' '; ++p)
            marks += *p != ' ';
        // "3//12/26" is refused for its two marks and "3/12/26/" for the one at its end; trailing
        // spaces are accepted.
        if (marks > 1 || (*p == '\0' && marks > 0)) return false;
    }
    int day = 0, month = 0, year = 0, yearDigits = 0;
    if (count == 1 && (digits[0] == 6 || digits[0] == 8)) {
        // Run together: ddmmyy or ddmmyyyy.
        yearDigits = digits[0] - 4;
        // "031226" reads as 31226: 26 is the year, 312 % 100 = 12 the month and 312 / 100 = 3 the
        // day. The digit count, not the value, tells the two forms apart, since a leading zero is
        // lost in the number.
        int divisor = yearDigits == 2 ? 100 : 10000;
        year = parts[0] % divisor;
        month = parts[0] / divisor % 100;
        day = parts[0] / divisor / 100;
    } else if (count == 3 && digits[0] <= 2 && digits[1] <= 2 &&
               (digits[2] == 2 || digits[2] == 4)) {
        day = parts[0], month = parts[1], year = parts[2], yearDigits = digits[2];
    } else {
        return false;
    }
    // Two digits below 80 belong to the 2000s, the others to the 1900s: 79 is 2079 and 80 is 1980.
    if (yearDigits == 2) year += year < 80 ? 2000 : 1900;
    const ScheduleDate d = {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                            static_cast<std::uint8_t>(day)};
    if (month > 12 || day > 31 || !validScheduleDate(d)) return false;
    date = d;
    return true;
}

namespace {
// Indexed by the value of SchedulePeriod, for writing and for reading back: the order must follow
// the enum, and a changed name makes the records already written unreadable.
constexpr const char* periodNames[schedulePeriods] = {"semaine",   "2semaines", "mois", "2mois",
                                                      "trimestre", "semestre",  "annee"};
} // namespace

const char* schedulePeriodName(SchedulePeriod period) {
    return periodNames[static_cast<int>(period)];
}

bool isWeekly(SchedulePeriod period) {
    return period == SchedulePeriod::week || period == SchedulePeriod::twoWeeks;
}

int weekdayOf(ScheduleDate date) {
    // 1 January 1970 was a Thursday.
    const int days = daysFrom(date);
    // Gives 1 for Monday to 7 for Sunday: day 0 gives 3 + 1 = 4, Thursday. The remainder is taken
    // twice because it is negative for days before 1970.
    return ((days % 7 + 7) % 7 + 3) % 7 + 1;
}

// A date of year 0 sorts before every real one, which settleSchedules relies on for an échéance
// with nothing settled.
int compareDates(ScheduleDate a, ScheduleDate b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

// Computes occurrence n, counted from 0, straight from the first date and not from the occurrence
// before, so a day 31 that falls on 28 February is back on 31 March. False past lastYear or past
// the échéance's end; date may already have been overwritten then.
bool occurrenceDate(const Schedule& s, int n, ScheduleDate& date) {
    if (n < 0) return false;
    if (isWeekly(s.period)) {
        const int step = s.period == SchedulePeriod::week ? 7 : 14;
        const long long days = firstWeeklyDay(s) + static_cast<long long>(n) * step;
        if (days > daysFrom({lastYear, 12, 31})) return false;
        date = dateFrom(static_cast<int>(days));
    } else {
        const int step = monthsOf(s.period);
        const int first = s.first.year * 12 + s.first.month - 1;
        // The day in the first date's month may come before the first date: the next period's.
        const int shift = compareDates(dayInMonth(s, first), s.first) < 0 ? 1 : 0;
        // With a first date of 20 March and the day 5, 5 March comes too early: shift is 1, and
        // occurrence 0 is 5 April for a monthly échéance, 5 June for a quarterly one. The product
        // is taken in long long so that a large n cannot overflow before the test below.
        const long long month = first + static_cast<long long>(n + shift) * step;
        if (month > lastYear * 12 + 11) return false;
        date = dayInMonth(s, static_cast<int>(month));
    }
    return withinEnd(s, n, date);
}

// Finds the earliest occurrence on or after from, with its number in n, whatever n held before.
// False once the calendar ends; found may then hold an earlier occurrence, so it must not be used.
bool firstOccurrenceFrom(const Schedule& s, ScheduleDate from, int& n, ScheduleDate& found) {
    // A first guess from the distance in days or months, then step by step.
    int guess = 0;
    if (compareDates(from, s.first) > 0) {
        if (isWeekly(s.period))
            guess =
                (daysFrom(from) - daysFrom(s.first)) / (s.period == SchedulePeriod::week ? 7 : 14);
        else
            guess = ((from.year * 12 + from.month) - (s.first.year * 12 + s.first.month)) /
                    monthsOf(s.period);
        // The guess ignores the shift to the next period and the move to the weekday, so it may be
        // one too far. First date 20 March, day 5, from 3 April: the guess is 1, which is 5 May,
        // while stepping back to 0 finds 5 April.
        guess = guess > 1 ? guess - 1 : 0;
    }
    for (n = guess;; ++n) {
        if (!occurrenceDate(s, n, found)) return false;
        if (compareDates(found, from) >= 0) return true;
    }
}

// ---- Done and due -----------------------------------------------------------------------------

namespace {

// Whether the account is in date order, so that a date's operations are found by halving. Every
// search of the occurrences asks once, the account not changing meanwhile.
ScheduleDate dateOfOperation(int i) {
    const Operation& op = account.operations[i];
    return {op.year, op.month, op.day};
}

// Reads the whole account, which is why the loops below ask once and pass the answer on instead of
// calling occurrenceDone for each date.
bool accountInDateOrder() {
    for (int i = 1; i < account.count; ++i)
        if (compareDates(dateOfOperation(i), dateOfOperation(i - 1)) < 0) return false;
    return true;
}

// An operation of the account with this label on this date: found by halving in an account in
// date order, else among every operation (a file written elsewhere, a creation above the first
// displayed operation).
bool accountHolds(const char* label, ScheduleDate date, bool inDateOrder) {
    char wanted[labelCharacters + 1], text[labelCharacters + 1];
    // Both labels go through labelText, so that they are compared in the same form.
    labelText(label, wanted);
    auto holds = [&](int i) {
        if (!sameDate(dateOfOperation(i), date)) return false;
        labelText(account.operations[i].label, text);
        return std::strcmp(text, wanted) == 0;
    };
    // Halving leaves low on the first operation not dated before date. When the account is out of
    // order the loop is skipped, and low stays 0 for a scan of everything.
    int low = 0, high = account.count;
    while (inDateOrder && low < high) {
        const int mid = (low + high) / 2;
        if (compareDates(dateOfOperation(mid), date) < 0) low = mid + 1;
        else high = mid;
    }
    for (int i = low; i < account.count; ++i) {
        if (holds(i)) return true;
        // In date order, the first operation of a later date ends the search.
        if (inDateOrder && !sameDate(dateOfOperation(i), date)) return false;
    }
    return false;
}

// The place of date in the échéance's list of occurrences done, -1 when it is not there.
int listedDone(const Schedule& s, ScheduleDate date) {
    for (int i = 0; i < s.doneCount; ++i)
        if (sameDate(s.done[i], date)) return i;
    return -1;
}

// The settled date moves over the first occurrences after it that are listed as done.
void settleListed(Schedule& s) {
    int n = 0, at = 0;
    ScheduleDate next;
    // Each turn settles one occurrence and takes it off the list, which frees a place there. With
    // 5 January settled and 5 February and 5 March listed, both are passed over and the list ends
    // empty.
    while (firstOccurrenceFrom(s, firstUnsettled(s), n, next) && (at = listedDone(s, next)) >= 0) {
        s.settled = next;
        // The last entry fills the gap, so the list is in no particular order and has to be
        // searched whole.
        s.done[at] = s.done[--s.doneCount];
    }
}

// Done by the échéance's own record: settled or listed.
bool occurrenceDoneByRecord(const Schedule& s, ScheduleDate date) {
    return (s.settled.year != 0 && compareDates(date, s.settled) <= 0) || listedDone(s, date) >= 0;
}

// The record is asked first, which spares the search of the account. An operation typed by hand
// counts when its label and its exact date match; one entered a day later does not.
bool doneIn(const Schedule& s, ScheduleDate date, bool inDateOrder) {
    return occurrenceDoneByRecord(s, date) || accountHolds(s.label, date, inDateOrder);
}

} // namespace

bool occurrenceDone(const Schedule& s, ScheduleDate date) {
    return doneIn(s, date, accountInDateOrder());
}

// Returns the earliest occurrence not done, however far ahead or overdue it is. On false, date may
// hold an occurrence that is already done.
bool nextDueOccurrence(const Schedule& s, ScheduleDate& date) {
    int n = 0;
    ScheduleDate from = firstUnsettled(s);
    const bool inDateOrder = accountInDateOrder();
    while (firstOccurrenceFrom(s, from, n, date)) {
        if (!doneIn(s, date, inDateOrder)) return true;
        from = dayAfter(date);
    }
    return false;
}

// Returns how many occurrences are due, which may be more than max: out then holds the max
// earliest. With max 0 it only counts.
int dueOccurrences(ScheduleDate until, DueOccurrence* out, int max) {
    int count = 0;
    const bool inDateOrder = accountInDateOrder();
    for (int k = 0; k < scheduleCount; ++k) {
        const Schedule& s = schedules[k];
        ScheduleDate from = firstUnsettled(s), date;
        int n = 0;
        while (firstOccurrenceFrom(s, from, n, date) && compareDates(date, until) <= 0) {
            from = dayAfter(date);
            if (doneIn(s, date, inDateOrder)) continue;
            // In date order, the échéances' order among those of one date; when they do not all
            // fit, the earliest.
            int at = count < max ? count : max - 1;
            // When out is full, a date no earlier than its last one is counted and not stored.
            if (max <= 0 || (count >= max && compareDates(out[max - 1].date, date) <= 0)) {
                ++count;
                continue;
            }
            // Insertion from the end. Only strictly later dates move, so those of one date stay in
            // the order of the échéances. With room for two, holding 3 and 10 March, a 5 March
            // replaces the 10 and the count becomes 3.
            while (at > 0 && compareDates(out[at - 1].date, date) > 0) {
                out[at] = out[at - 1];
                --at;
            }
            out[at] = {k, date};
            ++count;
        }
    }
    return count;
}

// Looks at the échéance's own record and not at the account. False means that the list of done
// dates is full and nothing was changed; a date already recorded gives true without raising
// schedulesChanged.
bool markOccurrenceDone(int k, ScheduleDate date) {
    Schedule& s = schedules[k];
    if (occurrenceDoneByRecord(s, date)) return true;
    int n = 0;
    ScheduleDate next;
    // The first occurrence after the settled date moves that date on; a later one has to be
    // listed, or the gap before it would count as done.
    if (firstOccurrenceFrom(s, firstUnsettled(s), n, next) && sameDate(next, date))
        s.settled = date;
    else if (s.doneCount == maxDoneDates) return false;
    else s.done[s.doneCount++] = date;
    // The date just settled may touch listed ones: with 5 March listed, marking 5 February settles
    // both.
    settleListed(s);
    schedulesChanged = true;
    return true;
}

void markOccurrenceNotDone(int k, ScheduleDate date) {
    Schedule& s = schedules[k];
    const int at = listedDone(s, date);
    if (at >= 0) {
        s.done[at] = s.done[--s.doneCount];
        schedulesChanged = true;
        return;
    }
    if (s.settled.year == 0 || compareDates(date, s.settled) > 0) return;
    // The settled date goes back before it; the occurrences it passed after it are listed.
    const ScheduleDate formerSettled = s.settled;
    // Walks the calendar again from its start: the last occurrence before date becomes the settled
    // one, and those after date go to the list. Monthly on the 5th and settled to 5 May, undoing 5
    // March leaves 5 February settled, with 5 April and 5 May listed. If date is the first
    // occurrence, nothing stays settled.
    s.settled = {};
    int n = 0;
    ScheduleDate d, from = s.first;
    while (firstOccurrenceFrom(s, from, n, d) && compareDates(d, formerSettled) <= 0) {
        if (compareDates(d, date) < 0) s.settled = d;
        else if (!sameDate(d, date) && s.doneCount < maxDoneDates) s.done[s.doneCount++] = d;
        from = dayAfter(d);
    }
    schedulesChanged = true;
}

// Turns what the account shows as done into the échéance's own record, stopping at the first
// occurrence not done or past until. schedulesChanged is left as it was.
void settleSchedules(ScheduleDate until) {
    const bool inDateOrder = accountInDateOrder();
    for (int k = 0; k < scheduleCount; ++k) {
        Schedule& s = schedules[k];
        ScheduleDate date;
        int n = 0;
        while (firstOccurrenceFrom(s, firstUnsettled(s), n, date) &&
               compareDates(date, until) <= 0 && doneIn(s, date, inDateOrder))
            s.settled = date;
        // Listed dates that the settled date has reached are dropped, keeping the rule that the
        // list holds later dates only.
        int kept = 0;
        for (int i = 0; i < s.doneCount; ++i)
            if (compareDates(s.done[i], s.settled) > 0) s.done[kept++] = s.done[i];
        s.doneCount = kept;
    }
}

// ---- Occurrences added in this run -------------------------------------------------------------

bool noteOccurrenceAdded(int k, ScheduleDate date) {
    // When the array is full, the oldest addition makes room.
    if (addedCount == logCapacity) {
        std::memmove(addedOccurrences, addedOccurrences + 1,
                     sizeof addedOccurrences - sizeof addedOccurrences[0]);
        --addedCount;
    }
    noteWritten(addedWritten, addedCount + 1);
    AddedOccurrence& a = addedOccurrences[addedCount++];
    a.schedule = k;
    a.date = date;
    labelText(schedules[k].label, a.label);
    return markOccurrenceDone(k, date);
}

void occurrenceAdditionUndone(const Operation& op) {
    char label[labelCharacters + 1];
    labelText(op.label, label);
    const ScheduleDate date = {op.year, op.month, op.day};
    // Newest first, so that of two additions with the same label and date the later one is undone.
    // The label compared is the one copied at the addition, which still matches after the échéance
    // is renamed. An operation that matches none changes nothing.
    for (int i = addedCount - 1; i >= 0; --i) {
        const AddedOccurrence& a = addedOccurrences[i];
        if (!sameDate(a.date, date) || std::strcmp(a.label, label) != 0) continue;
        markOccurrenceNotDone(a.schedule, date);
        std::memmove(addedOccurrences + i, addedOccurrences + i + 1,
                     sizeof(AddedOccurrence) * static_cast<std::size_t>(addedCount - i - 1));
        --addedCount;
        return;
    }
}

// ---- Making, changing, ending ---------------------------------------------------------------

bool addSchedule(const Schedule& schedule) {
    if (scheduleCount == maxSchedules) return false;
    noteWritten(schedulesWritten, scheduleCount + 1);
    Schedule& s = schedules[scheduleCount++];
    s = schedule;
    // A new échéance starts with nothing done, even when the one passed in carries a record.
    s.settled = {};
    s.doneCount = 0;
    schedulesChanged = true;
    return true;
}

// Takes the definition from c but not its settled date or its list, which are ignored.
void changeSchedule(int k, const Schedule& c) {
    Schedule& s = schedules[k];
    // Must come before the fields are copied, as it compares the old calendar with the new. Listed
    // dates may not be occurrences of the new calendar, so the latest of them becomes the settled
    // date: with 5 January settled and 5 March listed, the next occurrence is looked for from 6
    // March.
    if (s.period != c.period || s.day != c.day || !sameDate(s.first, c.first)) {
        // What was done under the old calendar stays done: everything up to its last done one.
        for (int i = 0; i < s.doneCount; ++i)
            if (s.settled.year == 0 || compareDates(s.done[i], s.settled) > 0)
                s.settled = s.done[i];
        s.doneCount = 0;
    }
    std::memcpy(s.label, c.label, sizeof s.label);
    s.amount = c.amount;
    s.variable = c.variable;
    s.period = c.period;
    s.day = c.day;
    s.first = c.first;
    s.end = c.end;
    s.endDate = c.endDate;
    s.endCount = c.endCount;
    schedulesChanged = true;
}

// Indexes above k go down by one, so a list obtained earlier from dueOccurrences no longer names
// the right échéances.
void removeSchedule(int k) {
    std::memmove(schedules + k, schedules + k + 1,
                 sizeof(Schedule) * static_cast<std::size_t>(scheduleCount - k - 1));
    schedules[--scheduleCount] = Schedule{};
    // The additions remembered follow their échéances; those of this one are forgotten.
    int kept = 0;
    for (int i = 0; i < addedCount; ++i) {
        AddedOccurrence a = addedOccurrences[i];
        if (a.schedule == k) continue;
        if (a.schedule > k) --a.schedule;
        addedOccurrences[kept++] = a;
    }
    addedCount = kept;
    schedulesChanged = true;
}

void setScheduleDaysAhead(int days) {
    // Clamped before the comparison, so that a value out of range which comes back to the present
    // one does not count as a change.
    days = days < 0 ? 0 : days > maxDaysAhead ? maxDaysAhead : days;
    if (days != scheduleDaysAhead) schedulesChanged = true;
    scheduleDaysAhead = days;
}

// ---- The forecast ---------------------------------------------------------------------------

double forecastBalance(ScheduleDate date) {
    double balance = 0.0;
    for (int i = 0; i < account.count; ++i) {
        if (compareDates(dateOfOperation(i), date) <= 0) balance += account.operations[i].amount;
    }
    const bool inDateOrder = accountInDateOrder();
    for (int k = 0; k < scheduleCount; ++k) {
        const Schedule& s = schedules[k];
        ScheduleDate from = firstUnsettled(s), d;
        int n = 0;
        while (firstOccurrenceFrom(s, from, n, d) && compareDates(d, date) <= 0) {
            if (!doneIn(s, d, inDateOrder)) balance += s.amount;
            from = dayAfter(d);
        }
    }
    return balance;
}

// ---- The section ------------------------------------------------------------------------------

namespace {

bool readDate(std::string_view field, ScheduleDate& date) {
    int d = 0, m = 0, y = 0;
    if (!readCompanionDate(field, d, m, y) || y < firstYear || y > lastYear) return false;
    date = {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d)};
    return true;
}

} // namespace

// Fields in the order writeScheduleRecord gives them; the settled date and the done dates may be
// missing. s is filled as the fields are read, so it is left half written when the record is
// refused.
bool readScheduleRecord(std::string_view record, Schedule& s, char* why, std::size_t size) {
    std::string_view f[10];
    const int n = splitCompanionFields(record, f, 10);
    if (n < 7 || n > 9)
        return refuseCompanionRecord(why, size, "pas une échéance (7 à 9 champs)"_cp);
    s = Schedule{};
    if (!readOperationLabelField(f[0], s.label, false))
        return refuseCompanionRecord(why, size, "libellé vide ou de plus de 26 caractères"_cp);
    if (!readCompanionFrancs(f[1], s.amount) || s.amount > amountLimit || s.amount < -amountLimit)
        return refuseCompanionRecord(why, size, "montant illisible");
    if (f[2] == "variable") s.variable = true;
    else if (f[2] != "fixe") return refuseCompanionRecord(why, size, "ni fixe ni variable");
    const int period = companionNameIndex(f[3], periodNames, schedulePeriods);
    if (period < 0) return refuseCompanionRecord(why, size, "période inconnue"_cp);
    s.period = static_cast<SchedulePeriod>(period);
    long long day = 0;
    if (isWeekly(s.period)) {
        const int w = companionNameIndex(f[4], weekdayNames, 7);
        if (w < 0) return refuseCompanionRecord(why, size, "jour de la semaine inconnu");
        s.day = static_cast<std::uint8_t>(w + 1);
    } else if (f[4] == "dernier") {
        s.day = lastDayOfMonth;
    } else if (readCompanionInteger(f[4], day) && day >= 1 && day <= 31) {
        s.day = static_cast<std::uint8_t>(day);
    } else {
        return refuseCompanionRecord(why, size, "jour du mois illisible");
    }
    if (!readDate(f[5], s.first))
        return refuseCompanionRecord(why, size, "première date illisible"_cp);
    long long count = 0;
    // Three forms share the field: "-" for no end, a date, or a number of occurrences. Each is
    // tried only when the one before does not fit.
    if (f[6] == "-") s.end = ScheduleEnd::never;
    else if (readDate(f[6], s.endDate)) s.end = ScheduleEnd::onDate;
    else if (readCompanionInteger(f[6], count) && count >= 1 && count <= 100000)
        s.end = ScheduleEnd::afterCount, s.endCount = static_cast<int>(count);
    else return refuseCompanionRecord(why, size, "fin illisible");
    if (n > 7 && f[7] != "-" && !f[7].empty() && !readDate(f[7], s.settled))
        return refuseCompanionRecord(why, size, "date réglée illisible"_cp);
    if (n > 8) {
        std::string_view list = f[8];
        while (!list.empty()) {
            std::size_t comma = list.find(',');
            std::string_view one = list.substr(0, comma);
            // The count is tested before the slot is taken, so a list that is too long is refused
            // without writing past done.
            if (s.doneCount == maxDoneDates || !readDate(one, s.done[s.doneCount++]))
                return refuseCompanionRecord(why, size, "dates faites illisibles");
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    }
    return true;
}

void writeScheduleRecord(CompanionWriter& w, const Schedule& s) {
    writeLabelField(w, s.label);
    writeFrancsField(w, s.amount);
    writeTextField(w, s.variable ? "variable" : "fixe");
    writeTextField(w, schedulePeriodName(s.period));
    if (isWeekly(s.period))
        writeTextField(w, weekdayNames[(s.day >= 1 && s.day <= 7 ? s.day : 1) - 1]);
    else if (s.day == lastDayOfMonth) writeTextField(w, "dernier");
    else writeIntegerField(w, s.day);
    writeDateField(w, s.first.day, s.first.month, s.first.year);
    if (s.end == ScheduleEnd::onDate)
        writeDateField(w, s.endDate.day, s.endDate.month, s.endDate.year);
    else if (s.end == ScheduleEnd::afterCount) writeIntegerField(w, s.endCount);
    else writeTextField(w, "-");
    if (s.settled.year != 0) writeDateField(w, s.settled.day, s.settled.month, s.settled.year);
    else writeTextField(w, "-");
    // Eleven characters a date, ten for "2026-03-05" and one for the comma, and one more for the
    // final zero. An empty list gives an empty field, which the reader accepts.
    char list[maxDoneDates * 11 + 1];
    std::size_t used = 0;
    for (int i = 0; i < s.doneCount; ++i)
        used += static_cast<std::size_t>(
            std::snprintf(list + used, sizeof list - used, "%s%04d-%02d-%02d", i ? "," : "",
                          s.done[i].year, s.done[i].month, s.done[i].day));
    writeTextField(w, {list, used});
    endCompanionRecord(w);
}

// ---- The section's owner ----------------------------------------------------------------------

namespace {

constexpr std::string_view daysAheadName = "avance";

// The record of the days ahead, "avance<tab>N"; false when the record is another one.
bool readDaysAhead(std::string_view record, bool& valid) {
    std::string_view f[3];
    if (splitCompanionFields(record, f, 3) != 2 || f[0] != daysAheadName) return false;
    long long days = 0;
    valid = readCompanionInteger(f[1], days) && days >= 0 && days <= maxDaysAhead;
    if (valid) scheduleDaysAhead = static_cast<int>(days);
    return true;
}

bool loadSchedules(std::string_view body, int firstLine, char* why, std::size_t size) {
    resetSchedules();
    // The échéances one after the other into schedules; the days ahead among them.
    auto read = [](std::string_view record, int, char* reason, std::size_t n) {
        bool valid = false;
        if (readDaysAhead(record, valid))
            return valid || refuseCompanionRecord(reason, n, "jours d'avance illisibles");
        if (scheduleCount == maxSchedules)
            return refuseCompanionRecord(reason, n, "plus de 200 échéances"_cp);
        // Noted before the reading, because a refused record has already written into the slot
        // while scheduleCount has not moved; the reset after a failure must clear it too.
        noteWritten(schedulesWritten, scheduleCount + 1);
        if (!readScheduleRecord(record, schedules[scheduleCount], reason, n)) return false;
        ++scheduleCount;
        return true;
    };
    int records = 0;
    // One record more than the échéances allowed, for the days ahead.
    if (readCompanionRecords(body, firstLine, maxSchedules + 1, read, records, why, size))
        return true;
    resetSchedules();
    return false;
}

bool schedulesEdit(CompanionWriter& w, CompanionEdit& edit, bool) {
    // Written only when it is not 0, the value that the reset before a load gives it.
    if (scheduleDaysAhead != 0) {
        writeTextField(w, daysAheadName);
        writeIntegerField(w, scheduleDaysAhead);
        endCompanionRecord(w);
    }
    writeCompanionLine(w, "# libellé\tmontant\tfixe/variable\tpériode\tjour\tpremière\tfin\t"
                          "réglée jusqu'au\tfaites");
    for (int k = 0; k < scheduleCount; ++k)
        writeScheduleRecord(w, schedules[k]);
    edit = {"echeances", {}, false};
    return true;
}

} // namespace

// The section's entry points for the code that handles the companion file. Its last function
// lowers schedulesChanged, which the functions that alter the échéances raise.
const CompanionSectionOwner schedulesOwner = {"echeances",   resetSchedules,
                                              loadSchedules, [] { return schedulesChanged; },
                                              schedulesEdit, [] { schedulesChanged = false; }};
