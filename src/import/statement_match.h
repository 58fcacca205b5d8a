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
    ambiguous,      // several operations match equally well: left to the user
};

struct LineMatch {
    LineOutcome outcome;
    int operation = -1;          // toPoint, alreadyPointed: its index in the account
    std::vector<int> candidates; // ambiguous: the operations tied
    long long cheque = 0;        // the cheque number the line carries, 0 if none
};

struct ImportPlan {
    std::vector<LineMatch> lines; // one per statement line, in the statement's order
    std::vector<int> outstanding; // operations not pointed, up to the statement's last date,
                                  // that no line matched (cheques not cashed yet ...)
    int toPoint = 0, alreadyPointed = 0, toAdd = 0, ambiguous = 0;
    StatementDate lastDate{}; // the statement's last date (its period's end, else its latest line)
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
// The cheque number of a statement line: its own, else a "CHQ" or "CHEQUE" number in its name
// or memo; 0 when none.
long long lineCheque(const StatementLine& line);
// The label an added operation gets: "Cheque N" for a cheque, else the statement's label (its
// name, else its memo) in at most 26 CP437 characters, accents kept where CP437 has them.
void additionLabel(const StatementLine& line, char* label /* 29 bytes */);

// Matches the statement against the account as loaded.
ImportPlan matchStatement(const Statement& statement, const MatchOptions& options);

// The bank balance (pointed operations) of the account after the plan, in the statement's
// currency, as the register shows it (to the cent).
double bankBalanceAfter(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options);

// Points the matched operations and adds the missing ones, pointed, each placed in date order
// as the register places a date change. The account must have room: operations + additions at
// most maxOperations.
void applyPlan(const Statement& statement, const ImportPlan& plan, const MatchOptions& options);
