// The balances of the account: real (every operation), bank (the pointed ones), what is not
// pointed yet, and each operation's running balance, real or bank as the view asks. The
// register shows them; the printout and the export write them. Nothing here draws.
//
// Every sum is that of one pass over the operations in the register's order, rounded after each
// addition. The pass keeps, at every balanceStride-th operation, the sums before it (a mark), so
// that after a change it starts again from the mark before the first operation changed rather
// than from the first operation, and a running balance, real or bank, is summed from the mark
// before its operation: the same additions in the same order as one pass from the first
// operation, hence the same bits.
#pragma once

#include "core/account.h"

#include <cstdint>

extern double realBalance;
extern double bankBalance;
extern int notPointedCount;
extern double notPointedSum;

// The sums before an operation.
struct BalanceSums {
    double real, bank, notPointedSum;
    std::int32_t notPointedCount;
};
inline constexpr int balanceStride = 32;
inline constexpr int balanceMarkSlots = operationSlots / balanceStride + 1;
// The sums before operation m × balanceStride, for m below balanceMarkCount.
extern BalanceSums balanceMarks[balanceMarkSlots];
extern int balanceMarkCount;

// The sums last made for a running balance, and the operation they stop before: the next
// running balance asked for is one addition away.
struct BalanceCursor {
    std::int32_t next; // -1: none
    BalanceSums sums;
};
extern BalanceCursor balanceCursor;

// Sums everything again from the first operation.
void computeBalances();
// Sums again from index on, after a change that left every operation before index as it was
// when the balances were last computed (index may be count: only operations added at the end).
void computeBalancesFrom(int index);
// The running balance of the operation at index (real or bank as the view shows them): the sum
// of its amount and of those before it (pointed ones only, in bank mode). 0 for an index that
// is no operation.
double runningBalanceOf(int index);
// Forgets them (for tests).
void resetBalances();
