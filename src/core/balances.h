// The balances of the account: real (every operation), bank (the pointed ones), what is not
// pointed yet, and each operation's running balance, real or bank as the view asks. The
// register shows them; the printout and the export write them. Nothing here draws.
#pragma once

#include "core/account.h"

extern double realBalance;
extern double bankBalance;
extern int notPointedCount;
extern double notPointedSum;
// The running balance of each operation: real or bank (bankBalances()), or while the search
// results are shown, their cumulative sums.
extern double runningBalance[operationSlots];

// Counts them again from the operations.
void computeBalances();
// Forgets them (for tests).
void resetBalances();
