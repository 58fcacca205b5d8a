// The review of a bank statement (F3), as the model holds it: the plan that talvor-import
// --revue answered (its format is in import/review_plan.h), read into fixed arrays and checked
// against the account; which lines the user accepts; the bank balance they give; and carrying
// them out as the register's own changes. Nothing here draws.
#pragma once

#include "core/account.h"

#include <cstddef>
#include <cstdint>

// A statement of more lines, or of more candidates in all, is refused as too large.
inline constexpr int maxReviewLines = 4000;
inline constexpr int maxReviewCandidates = 32000;
inline constexpr int maxReviewAccounts = 32;
inline constexpr int reviewLabelBytes = 41; // the statement's labels, CP437, 40 at most

enum class ReviewFate : std::uint8_t {
    toPoint,        // matches an operation not pointed yet
    alreadyPointed, // matches a pointed operation: nothing to do
    toAdd,          // no operation: added, pointed
    ambiguous,      // may be any of its candidates
    otherAmount,    // a cheque whose number operations carry with another amount
    amountDiffers,  // "montant différent ?": near an operation of another amount (its operation,
                    // or its candidates when several may be)
};

struct ReviewDate {
    std::int16_t year; // 0: no date
    std::uint8_t month, day;
};

struct ReviewLine {
    ReviewDate date;                // the bank's date
    long long cents;                // its amount in the statement's currency
    char label[reviewLabelBytes];   // CP437, terminated
    ReviewFate fate;                //
    std::int16_t operation;         // toPoint, alreadyPointed: the operation; else -1
    std::int32_t firstCandidate;    // ambiguous, otherAmount: its operations in candidates[]
    std::int16_t candidateCount;    //
    char additionLabel[labelBytes]; // what an addition of it is: its label, terminated ...
    double additionFrancs;          // ... and its amount
    bool accepted;                  // the user accepts the line
    std::int16_t shown;             // ambiguous: the candidate shown (and taken when accepted)
};

struct ReviewAccount {
    int place; // 1 the first of the file
    char name[41], type[21];
    bool card;
    int lines;
    bool hasBalance;
    long long balanceCents;
    bool preferred; // the one talvor-import takes by default
};

enum class ReviewAnswer : std::uint8_t { none, plan, accounts, refusal };

struct StatementReview {
    ReviewAnswer answer;
    char refusal[401]; // refusal: the import's message, CP437
    int accountCount;  // accounts: the file's
    ReviewAccount accounts[maxReviewAccounts];
    // plan: the statement
    char format[8], bank[21], accountName[41], type[21];
    bool card, inFrancs;
    ReviewDate periodStart, periodEnd; // year 0 when the statement gives no period
    bool hasClosing;
    long long closingCents;
    ReviewDate closingDate;
    bool compares;          // its closing balance is compared with the register's
    ReviewDate balanceDate; // the date the bank balance is taken at
    long long baseCents;    // the register's bank balance there, nothing accepted
    int lineCount;
    ReviewLine lines[maxReviewLines];
    int candidateCount;
    std::int16_t candidates[maxReviewCandidates];
    bool after[operationSlots];           // pointed, dated after balanceDate, matched by none
    std::int16_t takenBy[operationSlots]; // the accepted line that takes an operation, + 1
};
extern StatementReview review;

// Forgets the review (for tests).
void resetStatementReview();

// Reads talvor-import's answer into review, against the account as it is: false, with why
// (CP437), when it is not a whole answer of the format or does not fit the account (an
// operation that is not there, or not as the fate says, a balance that is not the account's)
// or is too large. Nothing is accepted.
bool readReviewAnswer(const char* text, std::size_t length, char* why, std::size_t whySize);

// The operation an accepted line takes (its operation, or the candidate shown); -1 when none.
int reviewOperation(int line);
// Whether a line can be accepted: not déjà pointée nor même numéro, and an operation to take
// that no other accepted line takes.
bool reviewAcceptable(int line);
// Space: the line accepted, or no longer; false (nothing changed) when it cannot be.
bool toggleReviewLine(int line);
// Enter on an ambiguous line: its next candidate that no other line takes, shown and accepted
// (the one shown first when it was not accepted); false when there is none.
bool nextReviewCandidate(int line);
// Alt+M: every line to point or to add that can be, accepted; how many were not already.
int acceptUnambiguousLines();
int acceptedReviewLines();
int acceptedReviewAdditions();

// The register's bank balance at the statement's balance date once the accepted lines are
// carried out, in the statement's currency: what its row 1 will show (statementBankBalance).
double reviewBankBalance();

// Carries the accepted lines out as the register's own changes: the pointings first, each
// recorded as P records it, then each addition created as from the entry line (its date, its
// label, its amount, pointed), placed in date order (those of one date in the statement's
// order) and recorded as a date typed there records it, so that undo takes each away whole.
// The account must have room for the additions. Returns the index where the first changed
// operation now stands that is displayed, or -1 when nothing changed (carryOutStatement,
// recorded).
int applyReview();
