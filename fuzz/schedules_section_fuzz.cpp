// The companion's section of échéances on any bytes: refused whole, or read into at most 200
// échéances that write back as a section reading back the same; their calendar never loops
// and never leaves 1980..2099; an occurrence marked done is no longer due, and given back is due
// again.
#include "core/account.h"
#include "core/companion.h"
#include "core/schedules.h"
#include "platform/scripted_console.h"
#include "program/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "schedules section: %s\n", what);
    std::abort();
}

static bool inRange(ScheduleDate d) { return validScheduleDate(d); }

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static ScriptedConsole con;
    resetGlobalState();
    console = &con;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    char why[160];
    if (!schedulesOwner.load(body, 1, why, sizeof why)) {
        check(scheduleCount == 0 && scheduleDaysAhead == 0, "a refused section left records");
        check(std::strncmp(why, "ligne ", 6) == 0, "a refusal that names no line");
        return 0;
    }
    check(scheduleCount <= maxSchedules, "more than 200 échéances");

    // Written back, read back: the same section.
    static char rendered[1 << 17];
    CompanionEdit edit;
    CompanionWriter writer = companionWriter(rendered, sizeof rendered);
    check(schedulesOwner.edit(writer, edit, true), "no section written");
    const std::string first(writtenText(writer));
    check(schedulesOwner.load(first, 1, why, sizeof why), "the section written does not read back");
    writer = companionWriter(rendered, sizeof rendered);
    check(schedulesOwner.edit(writer, edit, true) && std::string(writtenText(writer)) == first,
          "the section read back writes otherwise");

    // Their calendar, from each one's first occurrences to its end.
    static DueOccurrence due[64];
    const ScheduleDate until = {lastYear, 12, 31};
    const int n = dueOccurrences(until, due, 64);
    for (int i = 0; i < n && i < 64; ++i) {
        check(inRange(due[i].date), "an occurrence outside 1980..2099");
        check(i == 0 || compareDates(due[i - 1].date, due[i].date) <= 0, "out of date order");
    }
    forecastBalance(until);
    if (n == 0) return 0;
    const DueOccurrence one = due[0];
    if (!markOccurrenceDone(one.schedule, one.date)) return 0;
    check(occurrenceDone(schedules[one.schedule], one.date), "marked done, still due");
    markOccurrenceNotDone(one.schedule, one.date);
    check(!occurrenceDone(schedules[one.schedule], one.date), "given back, still done");
    return 0;
}
