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
#include <string_view>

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

// A UTF-8 text of the answer that the register only hands on to the companion: where it is
// among the texts the reading kept aside (reviewText), and its length.
struct ReviewText {
    std::uint32_t at;
    std::uint16_t length;
};

// A line's identity and its bank's category, one after the other among the texts.
struct ReviewLineTexts {
    std::uint32_t at;
    std::uint16_t identityLength, categoryLength;
};

// The fields in the order that packs them: 96 bytes a line.
struct ReviewLine {
    long long cents;                 // its amount in the statement's currency
    double additionFrancs;           // what an addition of it is: its amount ...
    std::int32_t firstCandidate;     // ambiguous, otherAmount: its operations in candidates[]
    ReviewDate date;                 // the bank's date
    ReviewLineTexts texts;           // its identity and category as the companion's records
                                     // give them
    std::int16_t operation;          // toPoint, alreadyPointed: the operation; else -1
    std::int16_t candidateCount;     //
    std::int16_t shown;              // ambiguous, otherAmount, amountDiffers: the candidate
                                     // shown (taken when accepted); amountDiffers: past the
                                     // last one (reviewChoices), the line added on its own
    ReviewFate fate;                 //
    bool accepted;                   // the user accepts the line
    bool recorded;                   // alreadyPointed: déjà importée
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

// A column of a CSV whose columns the import could not find.
struct ReviewColumn {
    char name[reviewCellCharacters + 1];                           // its header cell, CP437
    char examples[reviewColumnExamples][reviewCellCharacters + 1]; // its first cells of data
};

enum class ReviewAnswer : std::uint8_t { none, plan, accounts, refusal, columns };

struct StatementReview {
    ReviewAnswer answer;
    char refusal[reviewMessageCharacters + 1]; // refusal: the import's message, CP437
    int accountCount;                          // accounts: the file's
    ReviewAccount accounts[maxReviewAccounts];
    int columnCount; // columns: the file's first lines, column by column
    ReviewColumn columns[reviewColumns];
    int headerLine;    // the line of the header row, 0 when none
    ReviewText header; // that row as the companion remembers it (length 0: none)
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
    ReviewText accountKey;  // the statement's account as the companion's records name it
    ReviewText fileName;    // the statement file's name, its size and the hash of its bytes
    std::int64_t fileSize;
    std::uint64_t fileHash;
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

// A text of the answer handed on to the companion. The reading keeps those texts aside, in a
// file in memory (not the register's own room), until the answer is forgotten.
std::string_view reviewText(const ReviewText& t);
inline ReviewText reviewLineIdentity(const ReviewLine& l) {
    return {l.texts.at, l.texts.identityLength};
}
inline ReviewText reviewLineCategory(const ReviewLine& l) {
    return {l.texts.at + l.texts.identityLength, l.texts.categoryLength};
}

// The operation an accepted line takes (its operation, or the candidate shown); -1 when none.
int reviewOperation(int line);
// The choices of a line: its candidates (or its one operation), and for a montant différent ?
// one more, the line added as an operation of its own.
int reviewChoices(int line);
// Whether an accepted line adds an operation: à ajouter, or a montant différent ? added.
bool reviewAdds(int line);
// How many more additions the account has room for, those accepted counted: a line to add is
// accepted only while there is room, so that what is accepted can always be carried out.
int reviewRoom();
// Whether a line can be accepted: not déjà pointée nor même numéro, an operation to take that
// no other accepted line takes, or an addition the account has room for.
bool reviewAcceptable(int line);
// The register's operation shown beside a line, for the user to compare: the one déjà pointée,
// the candidate shown of an ambiguous line, of a même numéro or of a montant différent ?; -1
// when none.
int reviewBesideOperation(int line);
// Space: the line accepted (a montant différent ?: its operation's amount made the bank's, the
// operation pointed), or no longer; false (nothing changed) when it cannot be.
bool toggleReviewLine(int line);
// Enter on an ambiguous line: its next candidate that no other line takes, shown and accepted
// (the one shown first when it was not accepted); on a montant différent ?, the same through its
// operations and then its addition as an operation of its own; on a même numéro, its next
// operation of that number shown. False when there is none.
bool nextReviewCandidate(int line);
// Alt+M: every line to point or to add that can be, accepted, the additions in the statement's
// order while the account has room; how many were not already. A montant différent ? is left to
// the user.
int acceptUnambiguousLines();
int acceptedReviewLines();
int acceptedReviewAdditions();

// The register's bank balance at the statement's balance date once the accepted lines are
// carried out, in the statement's currency: what its row 1 will show (statementBankBalance).
double reviewBankBalance();

// Carries the accepted lines out as the register's own changes: the pointings first, each
// recorded as P records it (an amount made the bank's first, recorded as an amount typed), then
// each addition created as from the entry line (its date, its label, its amount, pointed),
// placed in date order (those of one date in the statement's order) and recorded as a date
// typed there records it, so that undo takes each away whole. The account must have room for
// the additions. Returns the index where the first changed operation now stands that is
// displayed, or -1 when nothing changed (carryOutStatement, recorded).
int applyReview();

// The companion's records of the review once applied (core/import_record): the lines it points
// or adds and those déjà pointées that no import recorded yet, each naming its operation, and
// the statement in the history, done on today's date; added to what the next save writes.
// Made before applyReview, from what is accepted.
enum class ReviewRecords {
    kept,      // added
    saveFirst, // the records added since the last save leave no room: nothing added, the
               // account is to be saved first
    tooMany,   // more than there is room for even once saved: nothing added
};
ReviewRecords keepAppliedRecords();
