// The occurrences of the échéances that fall due, up to today and the days ahead, proposed in
// one box at start and as F4 opens: each chosen at first; Espace leaves one out or takes it
// back, Entrée changes a variable amount; Ajouter adds the chosen ones as the register's own
// creations (placed by date, not pointed, each undone by Alt+BckSpace, which gives the
// occurrence back), Plus tard closes the box until the next time, Sauter passes the one under
// the bar without adding it.
#pragma once

#include "core/schedules.h"

// The lines the box holds at most; the occurrences due after them wait for the next time.
inline constexpr int maxDueLines = 2000;

// The fields in the order that packs them: 16 bytes a line.
struct DueLine {
    std::int16_t schedule; // its index in schedules
    bool chosen;
    ScheduleDate date;
    double amount; // francs: the échéance's, or the one typed for a variable one
};
extern DueLine dueLines[maxDueLines];
extern int dueLineCount;
extern int dueTotal; // occurrences due in all: more than the lines when they do not fit

// Shows the box when occurrences are due and the register may change the account (not read
// only), then draws the register again; returns how many operations it added.
int proposeDueOccurrences();

// Forgets the lines (for tests).
void resetDueOccurrences();
