#include "export/schedule_export.h"

#include "core/account_file.h"
#include "core/companion.h"
#include "core/schedules.h"
#include "export/export_text.h"
#include "platform/files.h"

#include <cstring>

// ---- Reading ----------------------------------------------------------------------------------

bool loadSchedulesBesideAccount(std::string& why) {
    resetSchedules();
    char path[4200];
    const char* accountName = accountFile.target[0] != '\0' ? accountFile.target : accountPath;
    if (!companionPathFor(accountName, path, sizeof path)) {
        why = "nom d'annexe trop long";
        return false;
    }
    MappedFile file;
    switch (mapRegularFile(path, maxCompanionBytes, file)) {
    case ReadStatus::missing: return true;
    case ReadStatus::ok: break;
    default: why = std::string("annexe '") + path + "' illisible"; return false;
    }
    const std::string_view text(file.data, file.length);
    bool ok = true;
    CompanionSection section;
    const int version = companionVersionOf(text);
    if (version != companionVersion) {
        why = std::string("annexe '") + path +
              (version == 0 ? "' endommagée (ligne 1)" : "' d'une version plus récente");
        ok = false;
    } else if (findCompanionSection(text, schedulesOwner.name, section)) {
        char reason[160];
        if (!schedulesOwner.load(section.body, section.firstLine, reason, sizeof reason)) {
            char utf8[3 * sizeof reason + 1];
            toUtf8(reason, static_cast<int>(std::strlen(reason)), utf8);
            why = std::string("annexe '") + path + "', section [echeances] : " + utf8;
            ok = false;
        }
    }
    unmapFile(file);
    return ok;
}

namespace {

std::string isoDate(ScheduleDate d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The section's word for the day: 5, "dernier", "mercredi".
std::string dayWord(const Schedule& s) {
    if (isWeekly(s.period)) return weekdayNames[(s.day + 6) % 7];
    if (s.day == lastDayOfMonth) return "dernier";
    return std::to_string(s.day);
}

// The last day an échéance may have an occurrence: its end date, its last occurrence when it
// ends after a number of times, else the register's last day.
ScheduleDate lastDay(const Schedule& s) {
    ScheduleDate last = {lastYear, 12, 31};
    if (s.end == ScheduleEnd::onDate) last = s.endDate;
    if (s.end == ScheduleEnd::afterCount) occurrenceDate(s, s.endCount - 1, last);
    return last;
}

} // namespace

// ---- CSV --------------------------------------------------------------------------------------

void exportSchedulesCsv(std::FILE* out, bool euros) {
    std::fputs("libelle,montant,type,periode,jour,premiere,fin,fois,prochaine\r\n", out);
    for (int k = 0; k < scheduleCount; ++k) {
        const Schedule& s = schedules[k];
        char label[utf8LabelSize], amount[32];
        toUtf8(s.label, labelLength(s.label), label);
        formatCents(inCurrency(s.amount, euros), amount, sizeof amount);
        writeCsvField(out, label);
        std::fprintf(out, ",%s,%s,%s,%s,%s,", amount, s.variable ? "variable" : "fixe",
                     schedulePeriodName(s.period), dayWord(s).c_str(), isoDate(s.first).c_str());
        if (s.end == ScheduleEnd::onDate) std::fputs(isoDate(s.endDate).c_str(), out);
        std::fputc(',', out);
        if (s.end == ScheduleEnd::afterCount) std::fprintf(out, "%d", s.endCount);
        std::fputc(',', out);
        ScheduleDate next;
        if (nextDueOccurrence(s, next)) std::fputs(isoDate(next).c_str(), out);
        std::fputs("\r\n", out);
    }
}

// ---- Periodic rules ---------------------------------------------------------------------------
//
// Rules that ledger and hledger (from its version 1.25 on) both read and that give the dates of
// the échéance exactly: a weekly one is "every 7 days" or "every 14 days" from its next
// occurrence; a monthly kind on the 1st, "every N months" from it. Any other day of the month
// is no fixed number of days apart, and the two tools share no way of saying it (ledger knows no
// "5th day of month", hledger before 1.29 no monthly rule that starts on the 5th): the calendar
// of such an échéance repeats every four years (1461 days, every fourth year a leap year up to
// 2099), so it is written as one rule "every 1461 days" per occurrence of a four-year cycle.
// The description is the rule's comment, as ledger takes no description on a periodic rule.

namespace {

void writeRule(std::FILE* out, const char* period, ScheduleDate from, ScheduleDate last,
               const char* description, bool variable, const char* amount, const char* commodity,
               const char* other) {
    std::fprintf(out, "\n~ %s from %s", period, isoDate(from).c_str());
    // "to" is the first day left out.
    std::fprintf(out, " to %s", isoDate(addDays(last, 1)).c_str());
    std::fprintf(out, "\n    ; %s%s\n    %s  %16s %s\n    %s\n", description,
                 variable ? " (montant variable : le dernier)" : "", journalBankAccount, amount,
                 commodity, other);
}

} // namespace

void exportScheduleRules(std::FILE* out, bool euros) {
    const char* commodity = euros ? "EUR" : "FRF";
    bool first = true;
    for (int k = 0; k < scheduleCount; ++k) {
        const Schedule& s = schedules[k];
        ScheduleDate next;
        if (!nextDueOccurrence(s, next)) continue;
        if (first) {
            std::fputs(
                "\n; Les échéances du registre, depuis leur prochaine opération : des règles "
                "périodiques\n; pour ledger et hledger (hledger print --forecast).\n",
                out);
            first = false;
        }
        char description[utf8LabelSize], amount[48];
        journalDescription(s.label, description);
        formatPrecise(inCurrency(s.amount, euros), amount, sizeof amount);
        // The other side as the transaction each occurrence adds names it: its label's category.
        Operation op{};
        std::memcpy(op.label, s.label, sizeof op.label);
        op.amount = s.amount;
        char other[journalAccountSize];
        journalOtherAccount(op, other);
        const ScheduleDate last = lastDay(s);
        if (isWeekly(s.period)) {
            writeRule(out, s.period == SchedulePeriod::week ? "every 7 days" : "every 14 days",
                      next, last, description, s.variable, amount, commodity, other);
            continue;
        }
        const int months = monthsOf(s.period);
        if (s.day == 1) {
            char period[32];
            std::snprintf(period, sizeof period, months == 1 ? "monthly" : "every %d months",
                          months);
            writeRule(out, period, next, last, description, s.variable, amount, commodity, other);
            continue;
        }
        // A four-year cycle from the next occurrence, each of its occurrences a rule.
        int n = 0;
        ScheduleDate d;
        firstOccurrenceFrom(s, next, n, d);
        for (int i = 0; i < 48 / months && occurrenceDate(s, n + i, d); ++i)
            writeRule(out, "every 1461 days", d, last, description, s.variable, amount, commodity,
                      other);
    }
}
