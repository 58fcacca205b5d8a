// The échéances of the account's companion written out for other programs: as CSV, and as
// periodic rules after the journal's transactions, which ledger and hledger read (hledger's
// --forecast turns them into the transactions to come).
#pragma once

#include <cstdio>
#include <string>

// Reads the échéances of the companion beside the account file loaded (core/schedules' own
// reader of the section "echeances"); a missing companion, or one without the section, has
// none. False, with why (UTF-8), when the companion or its section cannot be read.
bool loadSchedulesBesideAccount(std::string& why);

// The échéances, one a line: label, amount, fixed or variable, period, day, first date, end
// date, number of times, the next date not yet in the account (CR LF, RFC 4180).
void exportSchedulesCsv(std::FILE* out, bool euros);

// The periodic rules of the échéances, from the next occurrence of each not yet in the
// account, with the journal's accounts and commodity; nothing when there is none.
void exportScheduleRules(std::FILE* out, bool euros);
