/*
 * Sums the operations in one pass into shared globals, which stay as they are until
 * computeBalances runs again.
 */
#include "core/balances.h"

double realBalance;
double bankBalance;
int notPointedCount;
double notPointedSum;
double runningBalance[operationSlots];

void resetBalances() {
    realBalance = bankBalance = notPointedSum = 0.0;
    notPointedCount = 0;
    for (double& b : runningBalance)
        b = 0.0;
}

void computeBalances() {
    realBalance = 0.0;
    bankBalance = 0.0;
    notPointedSum = 0.0;
    notPointedCount = 0;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        realBalance += op.amount;
        if (op.pointed) bankBalance += op.amount;
        // With 100 pointed then -30 not pointed, the real column reads 100, 70 and the bank column
        // 100, 100.
        runningBalance[i] = !bankBalances() ? realBalance : bankBalance;
        if (!op.pointed) {
            ++notPointedCount;
            notPointedSum += op.amount;
        }
    }
}
