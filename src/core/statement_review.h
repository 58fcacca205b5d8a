// The review of a bank statement (F3), as the model holds it: the plan that talvor-import
// --revue answered (its records are those of core/review_protocol.h), read into fixed arrays
// and checked against the account; which lines the user accepts; the bank balance they give;
// and carrying them out as the register's own changes. Nothing here draws.
#pragma once

#include "core/account.h"
#include "core/review_protocol.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

// A statement of more lines is refused as too large, one of more candidates in all as too
// ambiguous: four for each of 4,000 lines, where a statement's ambiguous lines are few and have
// two or three each.
inline constexpr int maxReviewLines = 4000;
inline constexpr int maxReviewCandidates = 16000;
inline constexpr int maxReviewAccounts = 32;

struct ReviewDate {
    std::int16_t year; // 0: no date
    std::uint8_t month, day;
};

// The fields in the order that packs them: 88 bytes a line.
struct ReviewLine {
    long long cents;                 // its amount in the statement's currency
    double additionFrancs;           // what an addition of it is: its amount ...
    std::int32_t firstCandidate;     // ambiguous, otherAmount: its operations in candidates[]
    ReviewDate date;                 // the bank's date
    std::int16_t operation;          // toPoint, alreadyPointed: the operation; else -1
    std::int16_t candidateCount;     //
    std::int16_t shown;              // ambiguous, otherAmount: the candidate shown (ambiguous:
                                     // taken when accepted)
    ReviewFate fate;                 //
    bool accepted;                   // the user accepts the line
    char label[labelCharacters + 1]; // CP437, terminated: as much of the bank's as the review
                                     // shows
    char additionLabel[labelBytes];  // ... and its label, terminated
};

struct ReviewAccount {
    int place; // 1 the first of the file
    char name[reviewNameCharacters + 1], type[reviewTypeCharacters + 1];
    bool card;
    int lines;
    bool hasBalance;
    long long balanceCents;
    bool preferred; // the one talvor-import takes by default
};

enum class ReviewAnswer : std::uint8_t { none, plan, accounts, refusal };

struct StatementReview {
    ReviewAnswer answer;
    char refusal[reviewMessageCharacters + 1]; // refusal: the import's message, CP437
    int accountCount;                          // accounts: the file's
    ReviewAccount accounts[maxReviewAccounts];
    // plan: the statement
    char format[reviewFormatCharacters + 1], bank[reviewBankCharacters + 1];
    char accountNumber[reviewNameCharacters + 1]; // "" when the statement does not say it
    char type[reviewTypeCharacters + 1];
    bool card, inFrancs;
    ReviewDate periodStart, periodEnd; // year 0 when the statement gives no period
    bool hasClosing;
    long long closingCents;
    ReviewDate closingDate;
    bool compares;          // its closing balance is compared with the register's
    ReviewDate balanceDate; // the date the bank balance is taken at
    long long baseCents;    // the register's bank balance there, nothing accepted
    int lineCount, candidateCount;
    bool after[operationSlots];           // pointed, dated after balanceDate, matched by none
    std::int16_t takenBy[operationSlots]; // the accepted line that takes an operation, + 1
    // Last, so that a new answer clears what comes before them and touches no more of them than
    // it fills: the lines (each read whole), then their candidates.
    ReviewLine lines[maxReviewLines];
    std::int16_t candidates[maxReviewCandidates];
};
extern StatementReview review;

// Forgets the review, every byte of it (for tests, and the reset of the globals).
void resetStatementReview();

// Reads talvor-import's answer into review as it comes, record by record, with no copy of the
// whole: forgetReviewAnswer, then takeReviewAnswer with what came (an AnswerTaker: it takes the
// whole records, and refuses the answer at the first that is not of the format, or that makes
// it too large), then endReviewAnswer, against the account as it is: false, with why (CP437),
// when it is not a whole answer of the format or does not fit the account (an operation that
// is not there, or not as the fate says, a balance that is not the account's) or is too large;
// the answer is then forgotten. Nothing is accepted. forgetReviewAnswer also forgets what came
// of an answer that never ended.
void forgetReviewAnswer();
std::size_t takeReviewAnswer(const char* bytes, std::size_t length);
bool endReviewAnswer(char* why, std::size_t whySize);
// The same of a whole answer at once.
bool readReviewAnswer(const char* text, std::size_t length, char* why, std::size_t whySize);

// The operation an accepted line takes (its operation, or the candidate shown); -1 when none.
int reviewOperation(int line);
// How many more additions the account has room for, those accepted counted: a line to add is
// accepted only while there is room, so that what is accepted can always be carried out.
int reviewRoom();
// Whether a line can be accepted: not déjà pointée nor même numéro, an operation to take that
// no other accepted line takes, or an addition the account has room for.
bool reviewAcceptable(int line);
// The register's operation shown beside a line, for the user to compare: the one déjà pointée,
// the candidate shown of an ambiguous line or of a même numéro; -1 when none.
int reviewBesideOperation(int line);
// Space: the line accepted, or no longer; false (nothing changed) when it cannot be.
bool toggleReviewLine(int line);
// Enter on an ambiguous line: its next candidate that no other line takes, shown and accepted
// (the one shown first when it was not accepted); on a même numéro, its next operation of that
// number shown. False when there is none.
bool nextReviewCandidate(int line);
// Alt+M: every line to point or to add that can be, accepted, the additions in the statement's
// order while the account has room; how many were not already.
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
