#include "core/statement_changes.h"

#include "core/modification_log.h"

#include <algorithm>
#include <cstring>

double statementBankBalance(const StatementChanges& changes) {
    static bool taken[operationSlots];
    std::memset(taken, 0, sizeof taken);
    for (int k = 0; k < changes.lines; ++k)
        if (const int op = changes.takes(changes.context, k); op >= 0) taken[op] = true;
    double francs = 0.0;
    for (int i = 0; i < account.count; ++i)
        if ((account.operations[i].pointed && !changes.after[i]) || taken[i])
            francs += account.operations[i].amount;
    for (int k = 0; k < changes.lines; ++k) {
        double amount = 0.0;
        if (const int op = changes.takes(changes.context, k);
            op >= 0 && changes.newAmount && changes.newAmount(changes.context, k, amount))
            francs += amount - account.operations[op].amount;
    }
    for (int k = 0; k < changes.lines; ++k)
        if (changes.additionDay(changes.context, k) >= 0)
            francs += changes.addition(changes.context, k).amount;
    return changes.inFrancs ? francs : francs / euroRate;
}

namespace {

// The lines that add an operation, in the order their additions are made: by date, those of
// one date in the statement's order. Returns how many; order gets them.
int additionOrder(const StatementChanges& changes, int* order) {
    int n = 0;
    for (int k = 0; k < changes.lines; ++k)
        if (changes.additionDay(changes.context, k) >= 0) order[n++] = k;
    std::sort(order, order + n, [&changes](int a, int b) {
        const int da = changes.additionDay(changes.context, a);
        const int db = changes.additionDay(changes.context, b);
        return da != db ? da < db : a < b;
    });
    return n;
}

// One merge from the end: each addition after the operations of its date already there, never
// above the first displayed one. Each stops, as one placed at a time would, at the first
// operation from the end that is not later than it, the larger ones first: so the places are
// those of one at a time whatever the account's order. first, an index of the account before,
// follows its operation.
void mergeAdditions(const StatementChanges& changes, const int* order, int n, int& first) {
    int from = account.count - 1;
    int to = account.count + n - 1;
    for (int a = n - 1; a >= 0; --a) {
        const int key = changes.additionDay(changes.context, order[a]);
        while (from >= account.displayFrom && operationDayNumber(from) > key) {
            if (from == first) first = to;
            account.operations[to--] = account.operations[from--];
        }
        Operation op = changes.addition(changes.context, order[a]);
        op.marked = 0;
        account.operations[to--] = op;
    }
    account.count += n;
    // The first addition in date order stands lowest of them.
    if (first < 0 || to + 1 < first) first = to + 1;
}

} // namespace

int carryOutStatement(const StatementChanges& changes, bool recorded) {
    // The lowest index among the changed operations that are displayed, followed as the
    // additions push them down; an operation above the displayed ones never moves.
    bool changed = false;
    int first = -1;
    auto changedAt = [&](int at) {
        changed = true;
        if (at >= account.displayFrom && (first < 0 || at < first)) first = at;
    };
    for (int k = 0; k < changes.lines; ++k) {
        const int op = changes.takes(changes.context, k);
        if (op < 0 || account.operations[op].pointed) continue;
        double amount = 0.0;
        if (changes.newAmount && changes.newAmount(changes.context, k, amount) &&
            amount != account.operations[op].amount) {
            const double before = account.operations[op].amount;
            if (recorded) recordChange(ModificationKind::AmountChanged, op).before.amount = before;
            account.operations[op].amount = amount;
            markedAmountChanged(op, before);
        }
        account.operations[op].pointed = 1;
        if (recorded) recordChange(ModificationKind::Pointed, op);
        changedAt(op);
    }

    static int order[operationSlots];
    const int n = additionOrder(changes, order);
    const Operation entry = account.operations[account.count];
    if (recorded) {
        for (int a = 0; a < n; ++a) {
            const Operation op = changes.addition(changes.context, order[a]);
            const int at = createRecordedInDateOrder(op);
            if (first >= at) ++first;
            changedAt(at);
        }
    } else if (n > 0) {
        mergeAdditions(changes, order, n, first);
        changed = true;
    }
    account.operations[account.count] = entry;
    if (!recorded) {
        view.selected = account.count;
        clampWindow();
    }
    if (!changed) return -1;
    return first >= 0 ? first : account.displayFrom;
}
