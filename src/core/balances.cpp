#include "core/balances.h"

double realBalance;
double bankBalance;
int notPointedCount;
double notPointedSum;
BalanceSums balanceMarks[balanceMarkSlots];
int balanceMarkCount = 1;
BalanceCursor balanceCursor = {-1, {}};

void resetBalances() {
    realBalance = bankBalance = notPointedSum = 0.0;
    notPointedCount = 0;
    for (BalanceSums& m : balanceMarks)
        m = BalanceSums{};
    balanceMarkCount = 1; // the sums before the first operation: nothing
    balanceCursor = {-1, {}};
}

void computeBalances() { computeBalancesFrom(0); }

// One operation added to the sums. Adding 0.0 leaves a sum as it is (one that starts at +0.0
// never becomes -0.0, nor a signaling NaN), so that the additions need no branch on the
// pointed flag, which the processor could not foresee.
static void addOperation(BalanceSums& sums, const Operation& op) {
    const bool pointed = op.pointed != 0;
    sums.real += op.amount;
    sums.bank += pointed ? op.amount : 0.0;
    sums.notPointedSum += pointed ? 0.0 : op.amount;
    sums.notPointedCount += pointed ? 0 : 1;
}

void computeBalancesFrom(int index) {
    const int count = account.count;
    if (index > count) index = count;
    if (index < 0) index = 0;
    int mark = index / balanceStride;
    if (mark >= balanceMarkCount) mark = balanceMarkCount - 1; // the marks hold only so far
    BalanceSums sums = balanceMarks[mark];
    for (int first = mark * balanceStride; first <= count; first += balanceStride, ++mark) {
        balanceMarks[mark] = sums;
        const int end = first + balanceStride < count ? first + balanceStride : count;
        for (int i = first; i < end; ++i)
            addOperation(sums, account.operations[i]);
    }
    balanceMarkCount = count / balanceStride + 1;
    realBalance = sums.real;
    bankBalance = sums.bank;
    notPointedSum = sums.notPointedSum;
    notPointedCount = sums.notPointedCount;
    balanceCursor.next = -1;
}

double runningBalanceOf(int index) {
    if (!isOperation(index)) return 0.0;
    BalanceCursor& c = balanceCursor;
    const int mark = index / balanceStride;
    // From the cursor when it stands between the mark and the operation, else from the mark.
    if (c.next < mark * balanceStride || c.next > index + 1)
        c = {mark * balanceStride, balanceMarks[mark]};
    for (; c.next <= index; ++c.next)
        addOperation(c.sums, account.operations[c.next]);
    return bankBalances() ? c.sums.bank : c.sums.real;
}
