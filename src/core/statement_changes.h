// What a bank statement does to the account once carried out: the bank balance at its date and
// the changes themselves, written once for talvor-import --apply and the register's review
// (F3). Each side describes its statement line by line through StatementChanges (the import
// from its plan, the review from the lines the user accepts), so that both sum and place alike.
// Nothing here draws.
#pragma once

#include "core/account.h"

struct StatementChanges {
    int lines; // the statement's lines, in its order
    // The operation line k takes once carried out (one it points, or the pointed one it is
    // already), -1 for none.
    int (*takes)(const void* context, int line);
    // The day number (dateDayNumber) of the operation line k adds, -1 when it adds none.
    int (*additionDay)(const void* context, int line);
    // The operation line k adds, as its line makes it: date, label, amount, pointed.
    Operation (*addition)(const void* context, int line);
    // The amount in francs that the operation line k takes gets once carried out, when it
    // changes (false: it keeps its own). May be null: no amount changes.
    bool (*newAmount)(const void* context, int line, double& francs);
    // Per operation of the account: pointed, dated after the date of the bank balance and taken
    // by no line, so outside that balance.
    const bool* after;
    bool inFrancs; // the statement's amounts are francs, else euros
    const void* context;
};

// The bank balance at the statement's date once it is carried out, in the statement's
// currency, as the register will show it: in francs, the operations in account order that are
// pointed and not after, or that a line takes (with its new amount); then the additions in the
// statement's order;
// divided by the euro rate for a statement in euros.
double statementBankBalance(const StatementChanges& changes);

// Carries the statement out: the operations its lines take pointed (in line order), then its
// additions in date order, those of one date in the statement's order, each placed where
// createInDateOrder places one (after the operations of its date, never above the first
// displayed one). The account must have room for them.
//
// With recorded, each change is recorded as the register's own: a new amount as an amount typed
// (AmountChanged), a pointing as P records it, an addition as a date typed on the entry line
// (DateChanged, created, formerIndex), so that undo takes each away whole. Without, nothing is
// recorded and the additions are merged in one pass, to the same places whatever the account's
// order; the entry line is then selected.
//
// Returns where the first changed operation that is displayed now stands (the first displayed
// one when none of them is), or -1 when nothing changed.
int carryOutStatement(const StatementChanges& changes, bool recorded);
