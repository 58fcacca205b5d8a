// The box of one échéance: its label, amount, fixed or variable, period, day, first date and
// end, each changed with the register's editors; and the box that asks before one ends.
#pragma once

#include "core/schedules.h"

// An échéance as the box makes it from the register's selected operation: its label and amount,
// every month on its day, the first occurrence one period after it (from today on the entry
// line, blank).
Schedule scheduleFromSelection();

// Shows the box on schedule (isNew: a new one, whose first date and day follow its period from
// the operation it was made from until they are changed by hand). True on OK, schedule then
// holding what was chosen; false on Annuler or Echap, schedule as it was. The caller draws its
// screen again; drawUnder draws it at a resize while the box is open, the box then over it.
bool editScheduleBox(Schedule& schedule, bool isNew, void (*drawUnder)());

// Asks whether the échéance ends; true on Oui. The caller draws its screen again (drawUnder at
// a resize while it asks).
bool confirmScheduleEnd(const Schedule& schedule, void (*drawUnder)());

// "mois, le 5", "2 semaines, mercredi", "trimestre, fin de mois": the period and the day as the
// boxes and the échéancier show them (CP437), into out.
void schedulePeriodText(const Schedule& schedule, char* out, int size);
