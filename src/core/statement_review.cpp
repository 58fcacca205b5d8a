#include "core/statement_review.h"

#include "core/account.h"
#include "core/categories.h"
#include "core/import_record.h"
#include "core/modification_log.h"
#include "core/review_protocol.h"
#include "core/statement_changes.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

StatementReview review;

namespace {

// What the answer's next record may be.
enum class Expect : std::uint8_t {
    head,     // talvor-revue
    answer,   // erreur, comptes or releve
    account,  // the next compte of comptes
    column,   // the next colonne of colonnes, then fin
    file,     // fichier
    base,     // solde
    planBody, // apres (before the first ligne), ligne, or fin once every line came
    nothing,  // the answer is whole: not a byte more
};

enum class PlanRead : std::uint8_t { whole, malformed, tooLarge, tooAmbiguous, otherAccount };

// How far the answer was read, as it comes.
struct AnswerReading {
    Expect expect;
    PlanRead verdict;    // whole while every record so far was read
    long long announced; // releve: the lines it announced
    int accounts;        // comptes: the accounts read
    int columns;         // colonnes: the columns read
};
AnswerReading answerReading;

// The UTF-8 texts the answer hands on to the companion, kept aside as they come: a file in
// memory, mapped once they are asked for.
struct ReviewTexts {
    bool open;
    ScratchFile file;
};
ReviewTexts reviewTexts;

void forgetReviewTexts() {
    if (reviewTexts.open) closeScratchFile(reviewTexts.file);
    reviewTexts = ReviewTexts{};
}

} // namespace

void resetStatementReview() {
    forgetReviewTexts();
    std::memset(&review, 0, sizeof review);
    answerReading = AnswerReading{};
}

void forgetReviewAnswer() {
    forgetReviewTexts();
    std::memset(&review, 0, offsetof(StatementReview, lines));
    answerReading = AnswerReading{};
}

std::string_view reviewText(const ReviewText& t) {
    if (t.length == 0 || !reviewTexts.open) return {};
    const char* texts = mapScratchFile(reviewTexts.file);
    if (texts == nullptr || t.at + t.length > reviewTexts.file.length) return {};
    return {texts + t.at, t.length};
}

// ---- Reading the answer ---------------------------------------------------------------------

namespace {

// One record of the answer: its fields, pointing into the text; count -1 for a line of more
// fields than any record has.
struct Record {
    static constexpr int capacity = 16;
    const char* field[capacity];
    std::size_t length[capacity];
    int count;

    bool is(const ReviewRecordKind& kind) const {
        return count == kind.fields && equals(0, kind.name);
    }
    bool equals(int i, const char* text) const {
        return length[i] == std::strlen(text) && std::memcmp(field[i], text, length[i]) == 0;
    }
    bool none(int i) const { return equals(i, reviewNone); }
};

// The records of the text, one a call; false at its end. A last line without its "\n" is no
// record yet: the rest of it is still to come.
struct Reader {
    const char* at;
    const char* end;
    bool next(Record& r) {
        const void* eol = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (eol == nullptr) return false;
        const char* stop = static_cast<const char*>(eol);
        r.count = 0;
        for (const char* f = at;;) {
            const void* tab =
                std::memchr(f, reviewFieldSeparator, static_cast<std::size_t>(stop - f));
            const char* fieldEnd = tab ? static_cast<const char*>(tab) : stop;
            if (r.count == Record::capacity) {
                r.count = -1;
                break;
            }
            r.field[r.count] = f;
            r.length[r.count++] = static_cast<std::size_t>(fieldEnd - f);
            if (fieldEnd == stop) break;
            f = fieldEnd + 1;
        }
        at = stop + 1;
        return true;
    }
};

// The number must fill the field: "12x", "+5", an empty field and a value too large for long long
// are all refused. A minus sign is accepted, so callers that need a positive number test for it.
bool readNumber(const Record& r, int i, long long& value) {
    const char* first = r.field[i];
    const char* last = first + r.length[i];
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc{} && end == last && r.length[i] > 0;
}

// limit itself is excluded, and value is left alone on failure.
bool readIndex(const Record& r, int i, int limit, int& value) {
    long long v = 0;
    if (!readNumber(r, i, v) || v < 0 || v >= limit) return false;
    value = static_cast<int>(v);
    return true;
}

// AAAAMMJJ, a day of the register's years; "-" is no date when none is allowed.
bool readDate(const Record& r, int i, ReviewDate& date, bool noneAllowed) {
    // Cleared first, so that an absent date reads as all zeros and not as what was there before.
    date = ReviewDate{};
    if (r.none(i)) return noneAllowed;
    long long v = 0;
    if (r.length[i] != 8 || !readNumber(r, i, v)) return false;
    // 20261231 gives 2026, then 202612 % 100 = 12, then 31. The month is tested before monthLength
    // is called with it.
    const int year = static_cast<int>(v / 10000), month = static_cast<int>(v / 100 % 100),
              day = static_cast<int>(v % 100);
    if (year < firstYear || year > lastYear || month < 1 || month > 12 || day < 1 ||
        day > monthLength(month, year))
        return false;
    date = {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day)};
    return true;
}

// A text field, cut to what out holds.
bool readText(const Record& r, int i, char* out, std::size_t size) {
    // One byte is kept for the final zero. Too long a text is cut silently, not refused, so this
    // suits only what is displayed.
    const std::size_t n = r.length[i] < size - 1 ? r.length[i] : size - 1;
    std::memcpy(out, r.field[i], n);
    out[n] = '\0';
    return true; // for the chains of reads
}

// A UTF-8 text handed on to the companion, kept aside with the others.
bool readHandedText(const Record& r, int i, ReviewText& text) {
    text = ReviewText{};
    if (r.length[i] > reviewRecordTextBytes) return false;
    if (r.length[i] == 0) return true;
    if (!reviewTexts.open) {
        if (!openScratchFile(reviewTexts.file)) return false;
        reviewTexts.open = true;
    }
    text = {static_cast<std::uint32_t>(reviewTexts.file.length),
            static_cast<std::uint16_t>(r.length[i])};
    return appendToScratchFile(reviewTexts.file, r.field[i], r.length[i]);
}

// A line's identity (never empty), then its category right after it among the texts.
bool readLineTexts(const Record& r, ReviewLine& line) {
    ReviewText identity, category;
    if (!readHandedText(r, 10, identity) || identity.length == 0 ||
        !readHandedText(r, 11, category))
        return false;
    line.texts = {identity.at, identity.length, category.length};
    return true;
}

bool readFlag(const Record& r, int i, bool& flag) {
    if (r.length[i] != 1 || (r.field[i][0] != '0' && r.field[i][0] != '1')) return false;
    flag = r.field[i][0] == '1';
    return true;
}

bool readFate(const Record& r, int i, ReviewFate& fate) {
    for (std::size_t k = 0; k < std::size(reviewFateNames); ++k)
        if (r.equals(i, reviewFateNames[k])) {
            fate = static_cast<ReviewFate>(k);
            return true;
        }
    return false;
}

// "3,7,12" into the pool of candidates.
bool readCandidates(const Record& r, int i, ReviewLine& line) {
    line.firstCandidate = review.candidateCount;
    line.candidateCount = 0;
    if (r.none(i)) return true;
    const char* p = r.field[i];
    const char* end = p + r.length[i];
    while (p <= end) {
        long long v = -1;
        auto [stop, error] = std::from_chars(p, end, v);
        if (error != std::errc{} || v < 0 || v >= maxOperations) return false;
        if (review.candidateCount == maxReviewCandidates) return false;
        review.candidates[review.candidateCount++] = static_cast<std::int16_t>(v);
        ++line.candidateCount;
        if (stop == end) return true;
        if (*stop != reviewIndexSeparator) return false;
        p = stop + 1;
    }
    return false;
}

bool readAccountCount(const Record& r) {
    long long n = 0;
    if (!readNumber(r, 1, n) || n < 2 || n > maxReviewAccounts) return false;
    review.accountCount = static_cast<int>(n);
    return true;
}

// The k-th account of the file.
bool readAccount(const Record& r, int k) {
    ReviewAccount& a = review.accounts[k];
    long long place = 0, lines = 0;
    if (!r.is(review_record::account) || !readNumber(r, 1, place) || place != k + 1 ||
        !readText(r, 2, a.name, sizeof a.name) || !readText(r, 3, a.type, sizeof a.type) ||
        !readFlag(r, 4, a.card) || !readNumber(r, 5, lines) || lines < 0 || lines > 100000000 ||
        !readFlag(r, 7, a.preferred))
        return false;
    a.place = static_cast<int>(place);
    a.lines = static_cast<int>(lines);
    a.hasBalance = !r.none(6);
    return !a.hasBalance || readNumber(r, 6, a.balanceCents);
}

bool readLine(const Record& r, ReviewLine& line) {
    line = ReviewLine{};
    if (!r.is(review_record::line) || !readDate(r, 1, line.date, false) ||
        !readNumber(r, 2, line.cents) || !readText(r, 3, line.label, sizeof line.label) ||
        !readFate(r, 4, line.fate))
        return false;
    line.operation = -1;
    if (!r.none(5)) {
        int op = 0;
        if (!readIndex(r, 5, maxOperations, op)) return false;
        line.operation = static_cast<std::int16_t>(op);
    }
    if (!readCandidates(r, 6, line) || r.length[7] > static_cast<std::size_t>(labelCharacters))
        return false;
    std::memset(line.additionLabel, 0, sizeof line.additionLabel);
    std::memcpy(line.additionLabel, r.field[7], r.length[7]);
    cleanAdditionLabel(line.additionLabel); // the register's own rules give the clean label
    const char* francs = r.field[8];
    auto [end, error] = std::from_chars(francs, francs + r.length[8], line.additionFrancs);
    return error == std::errc{} && end == francs + r.length[8] &&
           std::fabs(line.additionFrancs) <= amountLimit && readFlag(r, 9, line.recorded) &&
           readLineTexts(r, line);
}

// colonnes: a CSV whose columns the import could not find, and the columns that follow.
bool readColumnsHead(const Record& head) {
    long long n = 0, line = 0;
    if (!readNumber(head, 1, n) || n < 1 || n > reviewColumns) return false;
    if (!head.none(2) && (!readNumber(head, 2, line) || line < 1 || line > 1000000)) return false;
    review.headerLine = static_cast<int>(line);
    if (!head.none(3) && !readHandedText(head, 3, review.header)) return false;
    review.columnCount = static_cast<int>(n);
    return true;
}

// The k-th column, as the import read the file's first lines.
bool readColumn(const Record& r, int k) {
    ReviewColumn& column = review.columns[k];
    long long number = 0;
    if (!r.is(review_record::column) || !readNumber(r, 1, number) || number != k + 1) return false;
    readText(r, 2, column.name, sizeof column.name);
    for (int e = 0; e < reviewColumnExamples; ++e)
        readText(r, 3 + e, column.examples[e], sizeof column.examples[e]);
    return true;
}

// Each fate as the account holds it: operations that it has; the operation to point not
// pointed, the one already pointed pointed, neither another line's (the matcher pairs an
// operation with one line at most); candidates where there must be some, none elsewhere; those
// after the balance's date pointed.
bool fitsTheAccount() {
    for (int i = 0; i < operationSlots; ++i)
        if (review.after[i] && (i >= account.count || !account.operations[i].pointed)) return false;
    for (int c = 0; c < review.candidateCount; ++c)
        if (review.candidates[c] >= account.count) return false;
    // takenBy, empty until a line is accepted, marks the operations the lines point meanwhile.
    bool fits = true;
    for (int k = 0; k < review.lineCount; ++k) {
        const ReviewLine& line = review.lines[k];
        if (line.operation >= account.count) return false;
        const bool hasOperation = line.operation >= 0, hasCandidates = line.candidateCount > 0;
        fits = fits && (!line.recorded || line.fate == ReviewFate::alreadyPointed);
        switch (line.fate) {
        case ReviewFate::toPoint:
        case ReviewFate::alreadyPointed:
            fits = fits && hasOperation && review.takenBy[line.operation] == 0 &&
                   (account.operations[line.operation].pointed != 0) ==
                       (line.fate == ReviewFate::alreadyPointed);
            if (fits) review.takenBy[line.operation] = 1;
            break;
        case ReviewFate::toAdd: fits = fits && !hasOperation && !hasCandidates; break;
        case ReviewFate::ambiguous:
        case ReviewFate::otherAmount: fits = fits && !hasOperation && hasCandidates; break;
        case ReviewFate::amountDiffers:
            fits = fits && hasOperation != hasCandidates &&
                   !(hasOperation && account.operations[line.operation].pointed);
            break;
        }
    }
    std::memset(review.takenBy, 0, sizeof review.takenBy);
    // The bank balance with nothing accepted is the register's: the sums are made alike.
    return fits && std::llround(reviewBankBalance() * 100.0) == review.baseCents;
}

// The releve record: the statement, and the lines it announces.
PlanRead readStatement(const Record& head) {
    StatementReview& v = review;
    long long lines = 0;
    if (!readText(head, 1, v.format, sizeof v.format) ||
        !readText(head, 2, v.bank, sizeof v.bank) ||
        !readText(head, 3, v.accountNumber, sizeof v.accountNumber) ||
        !readText(head, 4, v.type, sizeof v.type) || !readFlag(head, 5, v.card) ||
        !readDate(head, 7, v.periodStart, true) || !readDate(head, 8, v.periodEnd, true) ||
        !readDate(head, 10, v.closingDate, true) || !readFlag(head, 11, v.compares) ||
        !readDate(head, 12, v.balanceDate, false) || !readNumber(head, 13, lines) || lines < 0)
        return PlanRead::malformed;
    if (!head.equals(6, reviewEuros) && !head.equals(6, reviewFrancs)) return PlanRead::malformed;
    v.inFrancs = head.equals(6, reviewFrancs);
    v.hasClosing = !head.none(9);
    if (v.hasClosing && !readNumber(head, 9, v.closingCents)) return PlanRead::malformed;
    if (!readHandedText(head, 14, v.accountKey)) return PlanRead::malformed;
    if (lines > maxReviewLines) return PlanRead::tooLarge;
    answerReading.announced = lines;
    return PlanRead::whole;
}

// fichier: the statement file's size, the hash of its bytes and its name.
bool readFile(const Record& r) {
    StatementReview& v = review;
    long long size = 0;
    if (!r.is(review_record::file) || !readNumber(r, 1, size) || size < 0 || r.length[2] != 16 ||
        !readHandedText(r, 3, v.fileName))
        return false;
    v.fileSize = size;
    return readHashField({r.field[2], r.length[2]}, v.fileHash);
}

// After solde: apres until the first ligne, the lines announced, then fin.
PlanRead readPlanRecord(const Record& r) {
    StatementReview& v = review;
    if (r.is(review_record::after) && v.lineCount == 0) {
        int op = 0;
        if (!readIndex(r, 1, maxOperations, op)) return PlanRead::malformed;
        v.after[op] = true;
        return PlanRead::whole;
    }
    if (r.is(review_record::line) && v.lineCount < answerReading.announced) {
        if (!readLine(r, v.lines[v.lineCount]))
            return v.candidateCount == maxReviewCandidates ? PlanRead::tooAmbiguous
                                                           : PlanRead::malformed;
        ++v.lineCount;
        return PlanRead::whole;
    }
    if (!r.is(review_record::end) || v.lineCount != answerReading.announced)
        return PlanRead::malformed;
    answerReading.expect = Expect::nothing;
    return PlanRead::whole;
}

// One record, where the answer stands; what it makes of the answer.
PlanRead readRecord(const Record& r) {
    AnswerReading& a = answerReading;
    long long version = 0;
    switch (a.expect) {
    case Expect::head:
        if (!r.is(review_record::head) || !readNumber(r, 1, version) ||
            version != reviewFormatVersion)
            return PlanRead::malformed;
        a.expect = Expect::answer;
        return PlanRead::whole;
    case Expect::answer:
        if (r.is(review_record::refusal)) {
            review.answer = ReviewAnswer::refusal;
            readText(r, 1, review.refusal, sizeof review.refusal);
            a.expect = Expect::nothing;
            return PlanRead::whole;
        }
        if (r.is(review_record::accounts)) {
            review.answer = ReviewAnswer::accounts;
            a.expect = Expect::account;
            return readAccountCount(r) ? PlanRead::whole : PlanRead::malformed;
        }
        if (r.is(review_record::columns)) {
            review.answer = ReviewAnswer::columns;
            a.expect = Expect::column;
            return readColumnsHead(r) ? PlanRead::whole : PlanRead::malformed;
        }
        if (!r.is(review_record::statement)) return PlanRead::malformed;
        review.answer = ReviewAnswer::plan;
        a.expect = Expect::file;
        return readStatement(r);
    case Expect::account:
        if (!readAccount(r, a.accounts)) return PlanRead::malformed;
        if (++a.accounts == review.accountCount) a.expect = Expect::nothing;
        return PlanRead::whole;
    case Expect::column:
        if (a.columns == review.columnCount) {
            if (!r.is(review_record::end)) return PlanRead::malformed;
            a.expect = Expect::nothing;
            return PlanRead::whole;
        }
        if (!readColumn(r, a.columns)) return PlanRead::malformed;
        ++a.columns;
        return PlanRead::whole;
    case Expect::file:
        if (!readFile(r)) return PlanRead::malformed;
        a.expect = Expect::base;
        return PlanRead::whole;
    case Expect::base:
        if (!r.is(review_record::base) || !readNumber(r, 1, review.baseCents))
            return PlanRead::malformed;
        a.expect = Expect::planBody;
        return PlanRead::whole;
    case Expect::planBody: return readPlanRecord(r);
    case Expect::nothing: return PlanRead::malformed;
    }
    return PlanRead::malformed;
}

bool refuseAnswer(char* why, std::size_t whySize, const char* text) {
    forgetReviewAnswer();
    std::snprintf(why, whySize, "%s", text);
    return false;
}

} // namespace

std::size_t takeReviewAnswer(const char* bytes, std::size_t length) {
    Reader in{bytes, bytes + length};
    Record r;
    while (answerReading.verdict == PlanRead::whole) {
        // Not a byte after the end.
        if (answerReading.expect == Expect::nothing && in.at != in.end)
            answerReading.verdict = PlanRead::malformed;
        else if (!in.next(r)) return static_cast<std::size_t>(in.at - bytes);
        else answerReading.verdict = readRecord(r);
    }
    return answerRefused;
}

bool endReviewAnswer(char* why, std::size_t whySize) {
    PlanRead read = answerReading.verdict;
    // Cut short: the answer is whole once its last record came.
    if (read == PlanRead::whole && answerReading.expect != Expect::nothing)
        read = PlanRead::malformed;
    if (read == PlanRead::whole && review.answer == ReviewAnswer::plan && !fitsTheAccount())
        read = PlanRead::otherAccount;
    answerReading = AnswerReading{};
    switch (read) {
    case PlanRead::whole: return true;
    case PlanRead::tooLarge:
        return refuseAnswer(why, whySize,
                            "relevé trop grand pour la revue (plus de 4000 lignes) : "
                            "voyez talvor-import"_cp);
    case PlanRead::tooAmbiguous:
        return refuseAnswer(why, whySize,
                            "relevé trop ambigu pour la revue (plus de 16000 opérations "
                            "candidates) : voyez talvor-import"_cp);
    case PlanRead::otherAccount:
        return refuseAnswer(why, whySize, "le plan de talvor-import ne correspond pas au compte");
    default: return refuseAnswer(why, whySize, "talvor-import a répondu autre chose qu'un plan"_cp);
    }
}

bool readReviewAnswer(const char* text, std::size_t length, char* why, std::size_t whySize) {
    forgetReviewAnswer();
    takeReviewAnswer(text, length);
    return endReviewAnswer(why, whySize);
}

// ---- Accepting ------------------------------------------------------------------------------

namespace {

// The operations a line may take: its candidates, or its one operation (a montant différent ?).
int operationChoices(const ReviewLine& l) {
    return l.fate == ReviewFate::amountDiffers && l.operation >= 0 ? 1 : l.candidateCount;
}

// The operation of a choice of a line, -1 for the addition of a montant différent ?.
int choiceOperation(const ReviewLine& l, int choice) {
    if (choice >= operationChoices(l)) return -1;
    return l.fate == ReviewFate::amountDiffers && l.operation >= 0
               ? l.operation
               : review.candidates[l.firstCandidate + choice];
}

bool takenByAnother(int operation, int line) {
    return review.takenBy[operation] != 0 && review.takenBy[operation] != line + 1;
}

// Whether a line may take that choice now: an operation no other line takes, or an addition
// the account has room for.
bool choiceFree(int line, int choice) {
    const ReviewLine& l = review.lines[line];
    const int op = choiceOperation(l, choice);
    if (op >= 0) return !takenByAnother(op, line);
    return (l.accepted && l.shown == choice) || reviewRoom() > 0;
}

void setAccepted(int line, bool accepted) {
    ReviewLine& l = review.lines[line];
    l.accepted = accepted;
    const int op = reviewOperation(line);
    if (op >= 0) review.takenBy[op] = static_cast<std::int16_t>(accepted ? line + 1 : 0);
}

// The first choice from the one shown on (after it, when skipShown) that the line may take,
// shown; false when there is none.
bool showFreeChoice(int line, bool skipShown) {
    ReviewLine& l = review.lines[line];
    const int n = reviewChoices(line);
    for (int step = skipShown ? 1 : 0; step < n; ++step) {
        const int c = (l.shown + step) % n;
        if (!choiceFree(line, c)) continue;
        l.shown = static_cast<std::int16_t>(c);
        return true;
    }
    return false;
}

bool chooses(const ReviewLine& l) {
    return l.fate == ReviewFate::ambiguous || l.fate == ReviewFate::amountDiffers;
}

} // namespace

int reviewChoices(int line) {
    const ReviewLine& l = review.lines[line];
    return operationChoices(l) + (l.fate == ReviewFate::amountDiffers ? 1 : 0);
}

int reviewOperation(int line) {
    const ReviewLine& l = review.lines[line];
    if (l.fate == ReviewFate::toPoint) return l.operation;
    if (chooses(l)) return choiceOperation(l, l.shown);
    return -1;
}

bool reviewAdds(int line) {
    const ReviewLine& l = review.lines[line];
    return l.fate == ReviewFate::toAdd ||
           (l.fate == ReviewFate::amountDiffers && l.shown >= operationChoices(l));
}

int reviewRoom() {
    const int room = maxOperations - account.count - acceptedReviewAdditions();
    return room > 0 ? room : 0;
}

bool reviewAcceptable(int line) {
    const ReviewLine& l = review.lines[line];
    switch (l.fate) {
    case ReviewFate::toAdd: return l.accepted || reviewRoom() > 0;
    case ReviewFate::toPoint: return !takenByAnother(l.operation, line);
    case ReviewFate::ambiguous:
    case ReviewFate::amountDiffers:
        for (int c = 0; c < reviewChoices(line); ++c)
            if (choiceFree(line, c)) return true;
        return false;
    default: return false;
    }
}

int reviewBesideOperation(int line) {
    const ReviewLine& l = review.lines[line];
    switch (l.fate) {
    case ReviewFate::alreadyPointed: return l.operation;
    case ReviewFate::amountDiffers:
        // Added instead: the operation it was compared with stays beside it.
        return choiceOperation(l, l.shown < operationChoices(l) ? l.shown : 0);
    case ReviewFate::ambiguous:
    case ReviewFate::otherAmount: return review.candidates[l.firstCandidate + l.shown];
    default: return -1;
    }
}

bool toggleReviewLine(int line) {
    if (review.lines[line].accepted) {
        setAccepted(line, false);
        return true;
    }
    if (!reviewAcceptable(line)) return false;
    if (chooses(review.lines[line])) showFreeChoice(line, false);
    setAccepted(line, true);
    return true;
}

bool nextReviewCandidate(int line) {
    ReviewLine& l = review.lines[line];
    if (l.fate == ReviewFate::otherAmount) { // shown only: such a line is not accepted
        if (l.candidateCount < 2) return false;
        l.shown = static_cast<std::int16_t>((l.shown + 1) % l.candidateCount);
        return true;
    }
    if (!chooses(l)) return false;
    if (!l.accepted) return toggleReviewLine(line);
    const int shown = l.shown;
    setAccepted(line, false);
    if (!showFreeChoice(line, true)) l.shown = static_cast<std::int16_t>(shown);
    setAccepted(line, true);
    return l.shown != shown;
}

int acceptUnambiguousLines() {
    int accepted = 0, room = reviewRoom();
    for (int k = 0; k < review.lineCount; ++k) {
        const ReviewLine& l = review.lines[k];
        if (l.accepted || (l.fate != ReviewFate::toPoint && l.fate != ReviewFate::toAdd)) continue;
        if (l.fate == ReviewFate::toAdd ? room == 0 : !reviewAcceptable(k)) continue;
        if (l.fate == ReviewFate::toAdd) --room;
        setAccepted(k, true);
        ++accepted;
    }
    return accepted;
}

int acceptedReviewLines() {
    int n = 0;
    for (int k = 0; k < review.lineCount; ++k)
        n += review.lines[k].accepted;
    return n;
}

int acceptedReviewAdditions() {
    int n = 0;
    for (int k = 0; k < review.lineCount; ++k)
        n += review.lines[k].accepted && reviewAdds(k);
    return n;
}

// The operation a line adds: its date, the label and amount of its addition, pointed.
static Operation additionOf(const ReviewLine& l) {
    Operation op{};
    op.day = l.date.day;
    op.month = l.date.month;
    op.year = l.date.year;
    std::memcpy(op.label, l.additionLabel, sizeof op.label);
    op.amount = l.additionFrancs;
    op.pointed = 1;
    return op;
}

// The accepted lines as the statement's changes: what each takes or adds.
static StatementChanges acceptedChanges() {
    StatementChanges c{};
    c.lines = review.lineCount;
    c.takes = [](const void*, int k) { return review.lines[k].accepted ? reviewOperation(k) : -1; };
    c.additionDay = [](const void*, int k) {
        const ReviewLine& l = review.lines[k];
        return l.accepted && reviewAdds(k) ? dateDayNumber(l.date.day, l.date.month, l.date.year)
                                           : -1;
    };
    c.addition = [](const void*, int k) { return additionOf(review.lines[k]); };
    // A montant différent ? accepted on its operation: the bank's amount.
    c.newAmount = [](const void*, int k, double& francs) {
        const ReviewLine& l = review.lines[k];
        if (!l.accepted || l.fate != ReviewFate::amountDiffers || reviewAdds(k)) return false;
        francs = l.additionFrancs;
        return true;
    };
    c.after = review.after;
    c.inFrancs = review.inFrancs;
    return c;
}

double reviewBankBalance() { return statementBankBalance(acceptedChanges()); }

// ---- Carrying it out ------------------------------------------------------------------------

int applyReview() { return carryOutStatement(acceptedChanges(), true); }

// ---- The companion's records ----------------------------------------------------------------

namespace {

// The records of the lines into w: each accepted line with the operation it takes (its amount
// the bank's for a montant différent ?) or adds, each déjà pointée line that no import recorded
// with its operation. Returns how many lines it pointed and added.
void writeLineRecords(CompanionWriter& w, int& pointed, int& added) {
    pointed = added = 0;
    for (int k = 0; k < review.lineCount; ++k) {
        const ReviewLine& l = review.lines[k];
        Operation op{};
        if (l.accepted && reviewAdds(k)) {
            op = additionOf(l);
            ++added;
        } else if (l.accepted && reviewOperation(k) >= 0) {
            op = account.operations[reviewOperation(k)];
            if (l.fate == ReviewFate::amountDiffers) op.amount = l.additionFrancs;
            ++pointed;
        } else if (l.fate == ReviewFate::alreadyPointed && !l.recorded) {
            op = account.operations[l.operation];
        } else {
            continue;
        }
        writeLineRecord(w, reviewText(review.accountKey), reviewText(reviewLineIdentity(l)), op,
                        reviewText(reviewLineCategory(l)));
    }
}

void writeStatement(CompanionWriter& w, int pointed, int added) {
    StatementRecordFields f{};
    readToday();
    f.day = today.day, f.month = today.month, f.year = today.year;
    f.file = reviewText(review.fileName);
    f.size = review.fileSize;
    f.hash = review.fileHash;
    f.account = reviewText(review.accountKey);
    ReviewDate start = review.periodStart, end = review.periodEnd;
    if (start.year == 0)
        for (int k = 0; k < review.lineCount; ++k) {
            const ReviewDate d = review.lines[k].date;
            auto day = [](const ReviewDate& x) { return dateDayNumber(x.day, x.month, x.year); };
            if (start.year == 0 || day(d) < day(start)) start = d;
            if (end.year == 0 || day(d) > day(end)) end = d;
        }
    f.hasPeriod = start.year != 0;
    f.startDay = start.day, f.startMonth = start.month, f.startYear = start.year;
    f.endDay = end.day, f.endMonth = end.month, f.endYear = end.year;
    f.inFrancs = review.inFrancs;
    f.pointed = pointed;
    f.added = added;
    f.balanceCents = review.hasClosing ? review.closingCents : noCents;
    f.gapCents =
        review.compares ? std::llround(reviewBankBalance() * 100.0) - review.closingCents : noCents;
    writeStatementRecord(w, f);
}

} // namespace

ReviewRecords keepAppliedRecords() {
    CompanionWriter lines = pendingRecordWriter(importedLinesSection);
    int pointed = 0, added = 0;
    writeLineRecords(lines, pointed, added);
    if (lines.used == 0 && !lines.overflowed) return ReviewRecords::kept; // nothing to record
    CompanionWriter statement = pendingRecordWriter(statementsDoneSection);
    writeStatement(statement, pointed, added);
    if (!lines.overflowed && !statement.overflowed) {
        keepReviewRecords(lines, statement);
        return ReviewRecords::kept;
    }
    return anyPendingRecords(importedLinesSection) || anyPendingRecords(statementsDoneSection)
               ? ReviewRecords::saveFirst
               : ReviewRecords::tooMany;
}
