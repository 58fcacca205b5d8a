// Pointing from a bank statement: which statement line is which operation of the loaded
// account (a pure function of the two, never a guess: a tie is shown, not taken), and carrying
// the result out on the account.
#pragma once

#include "core/account.h"
#include "import/statement.h"

#include <string>
#include <vector>

struct MatchOptions {
    bool inFrancs = false; // the statement's amounts are francs (else euros)
    int daysBefore = 15;   // an operation may be this many days before the bank's date ...
    int daysAfter = 5;     // ... or this many after it
};

enum class LineOutcome {
    toPoint,        // matches an operation that is not pointed yet
    alreadyPointed, // matches an operation that is pointed: nothing to do
    toAdd,          // no operation: added, pointed
    ambiguous,      // optimal pairings point different operations: left to the user
    otherAmount,    // a cheque whose number an operation carries with another amount: neither
                    // pointed nor added
    amountDiffers,  // "montant différent ?": no operation of its amount, but one not pointed of
                    // another, dated within 3 days, whose label shares a telling word: neither
                    // pointed nor added, left to the user
};

struct LineMatch {
    LineOutcome outcome = LineOutcome::toAdd;
    int operation = -1;          // toPoint, alreadyPointed: its index in the account;
                                 // amountDiffers: the operation of another amount it may be
                                 // (-1 when several may equally, then in candidates)
    std::vector<int> candidates; // ambiguous: the operations it may be; otherAmount: those of
                                 // its cheque number; amountDiffers: those it may equally be
    long long cheque = 0;        // the line's cheque number (lineCheque), 0 if none
    bool recorded = false; // alreadyPointed: "déjà importée", an earlier import recorded it
};

struct ImportPlan {
    std::vector<LineMatch> lines;  // one per statement line, in the statement's order
    std::vector<int> outstanding;  // operations not pointed, up to the statement's last date,
                                   // that no line matched (cheques not cashed yet ...)
    std::vector<int> pointedAfter; // pointed operations dated after balanceDate that no line
                                   // matched: outside the bank balance at that date
    int toPoint = 0, alreadyPointed = 0, toAdd = 0, ambiguous = 0, otherAmount = 0,
        amountDiffers = 0;
    bool dated = false;          // the statement has a line or a period
    StatementDate lastDate{};    // its last date (its period's end, else its latest line)
    StatementDate balanceDate{}; // the date of the bank balance: the closing balance's, else
                                 // lastDate
    bool changes() const { return toPoint + toAdd > 0; }
};

// The account's amount in the statement's currency, in cents (francs / 6.55957 in euros).
long long operationCents(int index, const MatchOptions& options);
// A label as UTF-8 (CP437 in the account), within its 29 bytes.
std::string labelUtf8(const char* label);
inline std::string operationLabelUtf8(int index) {
    return labelUtf8(account.operations[index].label);
}
// The francs of a statement amount: the euros × 6.55957, or the francs themselves.
double statementFrancs(long long cents, const MatchOptions& options);
// The label an added operation gets: "Cheque N" for a cheque, else the line's label
// (lineLabel) in at most 26 CP437 characters, accents kept where CP437 has them, or the clean
// label of the first category rule (core/categories) that matches that and gives one.
void additionLabel(const StatementLine& line, char* label /* 29 bytes */);
// The operation a line adds: its date, additionLabel, its amount in francs, pointed. What the
// account and the record of the line both take, which must agree to the byte.
Operation additionOf(const StatementLine& line, const MatchOptions& options);

// What earlier imports recorded of the bank's lines, as the matcher takes it: empty, nothing.
struct MatchHistory {
    // Per statement line: the operation it went to when it was imported before, else -1. Such a
    // line is that operation's (déjà pointée, or à pointer when no longer pointed) and no
    // other line takes the operation.
    std::vector<int> imported;
    // Per operation: a recorded line explains it, so that no new line takes it.
    std::vector<bool> explained;
};

// Matches the statement against the account as loaded. A line an earlier import recorded is its
// operation's (déjà importée). The others and the operations of one amount are paired one to
// one: a cheque with the operation of its number, whatever the dates; any other line with an
// operation dated within the window, not pointed, or pointed and dated within the statement's
// own period (its period, and the dates of its lines) and explained by no recorded line, so
// that a pointed operation of another statement never takes a line; the pairing that leaves fewest
// lines unmatched, then the smallest total of date distances, then the most shared words, exactly
// at any size. A line the bank names as another kind than a cheque (a transfer, a direct
// debit, a card payment, a withdrawal) never takes an operation that is a cheque. Where
// optimal pairings point different operations that the user can tell apart, the lines that
// may take them are ambiguous; operations (and lines) of the same date, amount and label are
// interchangeable, and which of two lines an operation takes is no tie. A line left without
// an operation is "montant différent ?" (amountDiffers) where an operation no line took, of
// the same sign and another amount, dated within 3 days, shares a telling word of its label
// (no kind word such as CB or VIR, no number), paired one to one in the same way.
ImportPlan matchStatement(const Statement& statement, const MatchOptions& options,
                          const MatchHistory& history = {});

// The bank balance (pointed operations) of the account after the plan, in the statement's
// currency, as the register shows it (to the cent): the operations dated up to the plan's
// balanceDate and those its lines point, not pointedAfter (statementBankBalance).
double bankBalanceAfter(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options);

// Points the matched operations and adds the missing ones, pointed, each placed in date order
// as the register places a date change (carryOutStatement, unrecorded). The account must have
// room: operations + additions at most maxOperations.
void applyPlan(const Statement& statement, const ImportPlan& plan, const MatchOptions& options);
