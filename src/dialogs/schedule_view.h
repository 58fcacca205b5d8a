// F4, the échéancier: the recurring operations in place of the register's window, one a row
// (next date, period, label, amount) in the order of their next dates, and under them the
// balance forecast: the real balance, and the balance at the end of this month and of the next
// two, counting the occurrences not yet added. Entrée changes the échéance under the bar, Inser
// (or N) makes one from the register's selected operation, Ctrl+Suppr ends one, J sets the days
// ahead of the occurrences proposed, F1 helps, Echap goes back. A read-only register shows them
// and changes nothing.
#pragma once

#include "core/schedules.h"

inline constexpr int forecastMonths = 3;

struct ScheduleViewState {
    int order[maxSchedules]; // the échéances by their next date, those that have none last
    ScheduleDate next[maxSchedules];
    bool hasNext[maxSchedules];
    int bar, top; // the place in order under the bar, and the first shown
    double real;  // the real balance
    ScheduleDate monthEnds[forecastMonths];
    double forecast[forecastMonths]; // the balance at each month end
    bool messageShown;               // the status row says why a key was refused
};
extern ScheduleViewState scheduleView;

// F4: the occurrences due proposed first (not in a read-only register), then the échéancier
// until Echap; the register is drawn again as it closes.
void showSchedules();

// Forgets the view (for tests).
void resetScheduleView();
