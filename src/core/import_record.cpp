/*
 * Turns three kinds of companion records into text and back, and holds in memory those the
 * register has added but not saved. New records wait as finished file text in fixed buffers, one
 * per section; a save takes them through the section owners at the end of the chain changed, edit,
 * written, and only the last step drops them. Statements read from the file or just written go
 * into statementsDone, which lookups search together with the waiting ones. Each applied review
 * can leave a mark tying its waiting records to a place in the change log, and those marks are
 * checked before the waiting records are read or handed out, so that an undone review's records
 * are cut off first. The owners, the marks and the buffers share the same three table entries by
 * index.
 */
#include "core/import_record.h"

#include "core/categories.h"
#include "core/companion_sections.h"
#include "core/modification_log.h"

#include <cstdio>
#include <cstring>

// Oldest first; only the first statementDoneCount entries count.
StatementDone statementsDone[maxStatementsDone];
int statementDoneCount;

namespace {

// ---- Fields of their own ------------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "2362.70", "-0.05": cents as a decimal text.
void writeCentsField(CompanionWriter& w, long long cents) {
    // The "none" value has its own text, so it must be caught before the number is formatted.
    if (cents == noCents) {
        writeTextField(w, "-");
        return;
    }
    char text[32];
    // Negating in unsigned arithmetic keeps the step defined for any negative value. The sign is
    // printed apart because whole units alone would lose it: -5 has magnitude 5, giving "-", 0 and
    // 05, so "-0.05".
    const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                                   : static_cast<unsigned long long>(cents);
    const int n = std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "",
                                magnitude / 100, magnitude % 100);
    writeTextField(w, {text, static_cast<std::size_t>(n)});
}

// Strict inverse of the writer: an optional minus, at least one digit, a point and exactly two
// digits. "2362.70" has its point at index 4 and gives 236270; "-0.05" gives -5. The value is set
// only on success.
bool readCentsField(std::string_view field, long long& cents) {
    // Tested before the sign is taken off, since a lone "-" means no amount and not a negative
    // one.
    if (field == "-") {
        cents = noCents;
        return true;
    }
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) field.remove_prefix(1);
    // The lower bound is checked first, so that the index size - 3 cannot wrap on a short or empty
    // field. The upper bound leaves at most 16 digits beside the point, which a long long holds
    // without overflow.
    if (field.size() < 4 || field.size() > 17 || field[field.size() - 3] != '.') return false;
    long long value = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i == field.size() - 3) continue;
        if (!isDigit(field[i])) return false;
        value = value * 10 + (field[i] - '0');
    }
    cents = negative ? -value : value;
    return true;
}

void writeHashField(CompanionWriter& w, std::uint64_t hash) {
    char text[24];
    // Zero padding gives the fixed 16 digits that readHashField insists on: 255 is written as
    // fourteen zeros and "ff".
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    writeTextField(w, {text, 16});
}

// The value may already be set when a negative number is refused, so callers use it only on true.
bool readCount(std::string_view field, long long& value) {
    return readCompanionInteger(field, value) && value >= 0;
}

// A date, or "-" for none when allowed.
bool readOptionalDate(std::string_view field, bool& has, int& day, int& month, int& year) {
    // With "-" the date parts are zeroed and the field is accepted; otherwise has is true even if
    // the date then proves unreadable, so the result must be checked first.
    has = field != "-";
    if (!has) day = month = year = 0;
    return !has || readCompanionDate(field, day, month, year);
}

} // namespace

// Capital digits are refused, so a hash has a single spelling. Sixteen digits of 4 bits fill the
// 64 bits exactly, and nothing is shifted out. On false the hash may hold a partial value.
bool readHashField(std::string_view field, std::uint64_t& hash) {
    if (field.size() != 16) return false;
    hash = 0;
    for (char c : field) {
        int v = isDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        hash = hash << 4 | static_cast<std::uint64_t>(v);
    }
    return true;
}

// ---- lignes -----------------------------------------------------------------------------------

bool readLineRecord(std::string_view record, LineRecordFields& out, char* why, std::size_t size) {
    std::string_view f[6];
    if (splitCompanionFields(record, f, 6) != 6)
        return refuseCompanionRecord(why, size, "il faut 6 champs");
    // These are views into the record, not copies: they last only as long as the bytes the record
    // was read from.
    out.account = f[0], out.line = f[1], out.category = f[5];
    // The prefix needs at least one character after it; what follows is not examined here.
    if (f[1].size() < 3 || (f[1].substr(0, 2) != "F:" && f[1].substr(0, 2) != "L:"))
        return refuseCompanionRecord(why, size, "ligne du relevé illisible");
    if (!readCompanionDate(f[2], out.day, out.month, out.year))
        return refuseCompanionRecord(why, size, "date illisible");
    if (!readCompanionFrancs(f[3], out.francs))
        return refuseCompanionRecord(why, size, "montant illisible");
    if (!readOperationLabelField(f[4], out.label, true))
        return refuseCompanionRecord(why, size, "libellé illisible ou trop long");
    return true;
}

// The order of the fields is the one readLineRecord splits by index, so the two change together.
// The label goes through labelText, as in recordNames, so that both sides compare the same form.
void writeLineRecord(CompanionWriter& w, std::string_view bankAccount, std::string_view line,
                     const Operation& op, std::string_view category) {
    char label[labelCharacters + 1];
    labelText(op.label, label);
    writeTextField(w, bankAccount);
    writeTextField(w, line);
    writeDateField(w, op.day, op.month, op.year);
    writeFrancsField(w, op.amount);
    writeLabelField(w, label);
    writeTextField(w, category);
    endCompanionRecord(w);
}

// The amounts are compared exactly, with no tolerance: a record stops naming an operation as soon
// as its date, amount or label differs at all.
bool recordNames(const LineRecordFields& record, const Operation& op) {
    char label[labelCharacters + 1];
    labelText(op.label, label);
    return record.day == op.day && record.month == op.month && record.year == op.year &&
           record.francs == op.amount && std::strcmp(record.label, label) == 0;
}

// ---- releves ----------------------------------------------------------------------------------

bool readStatementRecord(std::string_view record, StatementRecordFields& out, char* why,
                         std::size_t size) {
    std::string_view f[12];
    if (splitCompanionFields(record, f, 12) != 12)
        return refuseCompanionRecord(why, size, "il faut 12 champs");
    // Cleared first, so that no value of an earlier record survives in a reused structure.
    out = StatementRecordFields{};
    if (!readCompanionDate(f[0], out.day, out.month, out.year))
        return refuseCompanionRecord(why, size, "date de l'import illisible");
    out.file = f[1], out.account = f[4];
    if (f[1].empty()) return refuseCompanionRecord(why, size, "fichier sans nom");
    if (!readCount(f[2], out.size)) return refuseCompanionRecord(why, size, "taille illisible");
    if (!readHashField(f[3], out.hash))
        return refuseCompanionRecord(why, size, "empreinte illisible");
    bool hasEnd = false;
    // A period has both dates or neither: "-" for one end and a date for the other is refused,
    // which lets out.hasPeriod speak for both.
    if (!readOptionalDate(f[5], out.hasPeriod, out.startDay, out.startMonth, out.startYear) ||
        !readOptionalDate(f[6], hasEnd, out.endDay, out.endMonth, out.endYear) ||
        hasEnd != out.hasPeriod)
        return refuseCompanionRecord(why, size, "période illisible");
    if (f[7] != "EUR" && f[7] != "FRF") return refuseCompanionRecord(why, size, "devise illisible");
    out.inFrancs = f[7] == "FRF";
    if (!readCount(f[8], out.pointed) || !readCount(f[9], out.added))
        return refuseCompanionRecord(why, size, "nombre de lignes illisible");
    if (!readCentsField(f[10], out.balanceCents) || !readCentsField(f[11], out.gapCents))
        return refuseCompanionRecord(why, size, "solde illisible");
    return true;
}

// Writes the twelve fields in the order readStatementRecord expects. Without a period both places
// still get "-", because a missing field would shift those after it.
void writeStatementRecord(CompanionWriter& w, const StatementRecordFields& s) {
    writeDateField(w, s.day, s.month, s.year);
    writeTextField(w, s.file);
    writeIntegerField(w, s.size);
    writeHashField(w, s.hash);
    writeTextField(w, s.account);
    if (s.hasPeriod) {
        writeDateField(w, s.startDay, s.startMonth, s.startYear);
        writeDateField(w, s.endDay, s.endMonth, s.endYear);
    } else {
        writeTextField(w, "-");
        writeTextField(w, "-");
    }
    writeTextField(w, s.inFrancs ? "FRF" : "EUR");
    writeIntegerField(w, s.pointed);
    writeIntegerField(w, s.added);
    writeCentsField(w, s.balanceCents);
    writeCentsField(w, s.gapCents);
    endCompanionRecord(w);
}

// ---- colonnes ---------------------------------------------------------------------------------

bool readColumnsRecord(std::string_view record, ColumnsRecordFields& out, char* why,
                       std::size_t size) {
    std::string_view f[2];
    if (splitCompanionFields(record, f, 2) != 2)
        return refuseCompanionRecord(why, size, "il faut 2 champs");
    out.header = f[0], out.columns = f[1];
    // An empty header would match the empty key headerKey returns for a blank or overlong line, so
    // it is refused.
    if (out.header.empty() || out.columns.empty())
        return refuseCompanionRecord(why, size, "en-tête ou colonnes vides");
    return true;
}

void writeColumnsRecord(CompanionWriter& w, std::string_view header, std::string_view columns) {
    writeTextField(w, header);
    writeTextField(w, columns);
    endCompanionRecord(w);
}

// The result is a view of out, without a terminating zero, so out must outlive it. "
// Date<tab>Montant " with a line end becomes "Date Montant". An empty result means a blank line or
// one that, once trimmed, is longer than size; nothing is cut short to fit.
std::string_view headerKey(std::string_view line, char* out, std::size_t size) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                             line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (line.size() > size) return {};
    for (std::size_t i = 0; i < line.size(); ++i)
        out[i] = line[i] == '\t' || line[i] == '\r' || line[i] == '\n' ? ' ' : line[i];
    return {out, line.size()};
}

// ---- The register's side ----------------------------------------------------------------------

namespace {

// One section's waiting records, packed from the front of a fixed buffer as the text to be saved.
// Nothing is allocated, so a full buffer means that the register must save before adding more.
struct Pending {
    std::string_view name;
    char* bytes;
    std::size_t capacity;
    std::size_t used;
    std::size_t writing; // the bytes an edit handed to the write under way
    std::size_t dirty;   // from there on the bytes were never written: still zero
};

char lineBytes[maxPendingLineRecords];
char statementBytes[maxPendingStatementRecords];
char columnBytes[maxPendingColumnRecords];
// The order is fixed: 0 is the lines, 1 the statements, 2 the columns. The marks and the owners
// use these indexes directly.
Pending pending[3] = {{importedLinesSection, lineBytes, sizeof lineBytes, 0, 0, 0},
                      {statementsDoneSection, statementBytes, sizeof statementBytes, 0, 0, 0},
                      {csvColumnsSection, columnBytes, sizeof columnBytes, 0, 0, 0}};

// Null for a name outside the table; callers turn that into false or an empty result.
Pending* pendingOf(std::string_view name) {
    for (Pending& p : pending)
        if (p.name == name) return &p;
    return nullptr;
}

} // namespace

// The records of each review applied and not saved, with the place in the change log that its
// changes follow: undone, they are forgotten with them.
ReviewMark reviewMarks[maxReviewMarks];
// Marks stand oldest first, and only this many entries are in use.
int reviewMarkCount;

namespace {

// The records of the reviews whose changes undo took back, forgotten: those of the oldest such
// review and all after it, which came after it in the log.
void forgetUndoneReviews() {
    // The first undone mark found is the oldest, and all later ones fall with it. Going back from
    // the newest leaves the smallest offset as the final one: with starts at 100 and 250 and 400
    // bytes used, undoing the second review cuts to 250, undoing both cuts to 100.
    for (int m = 0; m < reviewMarkCount; ++m) {
        if (!modificationsUndoneSince(reviewMarks[m].logMark)) continue;
        for (int k = reviewMarkCount - 1; k >= m; --k) {
            const ReviewMark& mark = reviewMarks[k];
            // Once a section is written its offsets no longer describe the buffer, so the cut
            // applies only while its records are still waiting.
            if (mark.linesPending) pending[0].used = mark.linesFrom;
            if (mark.statementsPending) pending[1].used = mark.statementsFrom;
            releaseModificationMark(mark.logMark);
            reviewMarks[k] = {};
        }
        reviewMarkCount = m;
        return;
    }
}

// Each section's records are read so that a damaged one is said at start; only the statements
// done are kept (the latest ones, as many as the box's array holds).
// The bank's category a line's record gives, the category of its operation from then on (none
// when the table of them is full).
void noteBankCategory(const LineRecordFields& fields) {
    // A category that is empty or cannot be read is passed over without refusing the line's
    // record.
    char name[categoryNameBytes * 2];
    if (fields.category.empty() || !readCompanionLabel(fields.category, name, sizeof name)) return;
    addBankCategory(fields.day, fields.month, fields.year, fields.francs, fields.label, name);
}

// A line's record read; the bank's category it gives, the operation's from then on.
bool lineReadable(std::string_view record, int, char* why, std::size_t size) {
    LineRecordFields fields;
    if (!readLineRecord(record, fields, why, size)) return false;
    noteBankCategory(fields);
    return true;
}
bool columnsReadable(std::string_view record, int, char* why, std::size_t size) {
    ColumnsRecordFields fields;
    return readColumnsRecord(record, fields, why, size);
}
// Serves both the loading of the file and writtenOf, so the array keeps one order, oldest first,
// whichever way a statement arrives.
bool keepStatementDone(std::string_view record, int, char* why, std::size_t size) {
    StatementRecordFields f;
    if (!readStatementRecord(record, f, why, size)) return false;
    // Past the array's end, the oldest make room.
    if (statementDoneCount == maxStatementsDone) {
        // The ranges overlap, hence memmove. With 600 entries, 1 to 599 move to 0 to 598 and the
        // new one takes place 599.
        std::memmove(statementsDone, statementsDone + 1,
                     sizeof statementsDone - sizeof statementsDone[0]);
        --statementDoneCount;
    }
    statementsDone[statementDoneCount++] = {f.size, f.hash, static_cast<std::int16_t>(f.year),
                                            static_cast<std::uint8_t>(f.month),
                                            static_cast<std::uint8_t>(f.day)};
    return true;
}

// None of the three readers stores by record number, and the one that keeps entries drops its
// oldest, so a long section needs no tighter count.
constexpr int anyCount = 1 << 30;
bool loadRecords(std::string_view body, int firstLine, CompanionRecordReader read, char* why,
                 std::size_t size) {
    int count = 0;
    return readCompanionRecords(body, firstLine, anyCount, read, count, why, size);
}

// Forgets the records not saved; only the bytes ever written are cleared, so that a start
// touches none of the buffer.
void clearPending(Pending& p) {
    // Clearing up to used would not be enough: a writer may have left bytes past it that were
    // never kept, and a write moves used back without wiping what lay behind.
    std::memset(p.bytes, 0, p.dirty);
    p.used = p.writing = p.dirty = 0;
}
void forgetStatementsDone() {
    std::memset(statementsDone, 0,
                sizeof statementsDone[0] * static_cast<std::size_t>(statementDoneCount));
    statementDoneCount = 0;
}
// Undone reviews are dropped first, so that undoing the only review applied leaves nothing to
// save.
bool changedOf(Pending& p) {
    forgetUndoneReviews();
    return p.used > 0;
}
// The edit points into the buffer itself, with no copy. Its length is noted in writing so that
// writtenOf removes just those bytes and not records added after the edit was taken.
bool editOf(Pending& p, CompanionEdit& edit) {
    forgetUndoneReviews();
    if (p.used == 0) return false;
    edit = {p.name, {p.bytes, p.used}, true};
    p.writing = p.used;
    return true;
}
// What was written goes (the statements done join those the companion held); what was added
// meanwhile stays. The reviews' records written are no longer undone with them.
void writtenOf(Pending& p) {
    if (&p == &pending[1]) {
        // Read before the bytes are moved below, while the written records are still at the front
        // of the buffer.
        std::string_view body(p.bytes, p.writing), record;
        int line = 0;
        char why[64];
        while (nextCompanionRecord(body, line, record))
            keepStatementDone(record, 0, why, sizeof why);
    }
    // With 420 bytes used and 300 written, the last 120 move to the front and used becomes 120.
    std::memmove(p.bytes, p.bytes + p.writing, p.used - p.writing);
    p.used -= p.writing;
    p.writing = 0;
    for (int m = 0; m < reviewMarkCount; ++m) {
        ReviewMark& mark = reviewMarks[m];
        if (&p == &pending[0]) mark.linesPending = false;
        if (&p == &pending[1]) mark.statementsPending = false;
    }
    // A mark stays while either of its sections waits. The lines are written before the account
    // and the statements after it, so a mark can outlive the first write and go at the second.
    // Those kept close up in order; the others give their log mark back.
    int kept = 0;
    for (int m = 0; m < reviewMarkCount; ++m) {
        if (reviewMarks[m].linesPending || reviewMarks[m].statementsPending)
            reviewMarks[kept++] = reviewMarks[m];
        else releaseModificationMark(reviewMarks[m].logMark);
    }
    for (int m = kept; m < reviewMarkCount; ++m)
        reviewMarks[m] = {};
    reviewMarkCount = kept;
}
// The owners of the lines and of the statements both call this when clearing; the second call
// finds a count of zero, so no log mark is released twice.
void clearMarks() {
    for (int m = 0; m < reviewMarkCount; ++m)
        releaseModificationMark(reviewMarks[m].logMark);
    std::memset(reviewMarks, 0, sizeof reviewMarks);
    reviewMarkCount = 0;
}

} // namespace

// The entries are matched by position: name, clear, read, changed, edit, written. The writer
// passed to the edit step is ignored because the records are already text in the buffer.
const CompanionSectionOwner importedLinesOwner = {
    "lignes",
    [] {
        clearPending(pending[0]);
        clearMarks();
        clearBankCategories();
    },
    [](std::string_view body, int firstLine, char* why, std::size_t size) {
        // Reading adds categories one by one, so those of an earlier load must go first.
        clearBankCategories();
        if (loadRecords(body, firstLine, lineReadable, why, size)) return true;
        clearBankCategories(); // a damaged record gives no category: none of them count
        return false;
    },
    [] { return changedOf(pending[0]); },
    [](CompanionWriter&, CompanionEdit& edit, bool) { return editOf(pending[0], edit); },
    [] { writtenOf(pending[0]); }};
const CompanionSectionOwner statementsDoneOwner = {
    "releves",
    [] {
        clearPending(pending[1]);
        clearMarks();
        forgetStatementsDone();
    },
    [](std::string_view body, int firstLine, char* why, std::size_t size) {
        // Starting again from zero keeps a second load from listing the same statements twice.
        statementDoneCount = 0;
        return loadRecords(body, firstLine, keepStatementDone, why, size);
    },
    [] { return changedOf(pending[1]); },
    [](CompanionWriter&, CompanionEdit& edit, bool) { return editOf(pending[1], edit); },
    [] { writtenOf(pending[1]); }};
// The columns read are only checked, not kept; what this owner holds is the new records alone.
// Reviews leave no offset for this section, so undo does not take them back.
const CompanionSectionOwner csvColumnsOwner = {
    "colonnes",
    [] { clearPending(pending[2]); },
    [](std::string_view body, int firstLine, char* why, std::size_t size) {
        return loadRecords(body, firstLine, columnsReadable, why, size);
    },
    [] { return changedOf(pending[2]); },
    [](CompanionWriter&, CompanionEdit& edit, bool) { return editOf(pending[2], edit); },
    [] { writtenOf(pending[2]); }};

namespace {

// Calls take(done) for each statement done: the companion's, then those not saved yet.
template <typename Take> void eachStatementDone(Take take) {
    for (int i = 0; i < statementDoneCount; ++i)
        take(statementsDone[i]);
    // Goes through pendingRecords so that statements of undone reviews are left out. The waiting
    // ones come last because they are the newest, an order findStatementDone relies on.
    std::string_view body = pendingRecords(statementsDoneSection), record;
    int line = 0;
    while (nextCompanionRecord(body, line, record)) {
        StatementRecordFields f;
        char why[64];
        if (readStatementRecord(record, f, why, sizeof why))
            take(StatementDone{f.size, f.hash, static_cast<std::int16_t>(f.year),
                               static_cast<std::uint8_t>(f.month),
                               static_cast<std::uint8_t>(f.day)});
    }
}

} // namespace

// Runs through to the end instead of stopping at the first match, so the last one, the latest,
// stays in done. Without a match done is left untouched.
bool findStatementDone(std::int64_t size, std::uint64_t hash, StatementDone& done) {
    bool found = false;
    eachStatementDone([&](const StatementDone& d) {
        if (d.size == size && d.hash == hash) done = d, found = true;
    });
    return found;
}

// Needs no hash, so a caller can rule out a file by its size before reading its bytes.
bool statementOfSizeDone(std::int64_t size) {
    bool found = false;
    eachStatementDone([&](const StatementDone& d) { found = found || d.size == size; });
    return found;
}

// Compares with the room left instead of adding size to used, a sum that a huge size could wrap.
// An unknown section never fits.
bool pendingRecordsFit(std::string_view section, std::size_t size) {
    Pending* p = pendingOf(section);
    return p != nullptr && size <= p->capacity - p->used;
}

bool addPendingRecords(std::string_view section, std::string_view records) {
    if (!pendingRecordsFit(section, records.size())) return false;
    Pending* p = pendingOf(section);
    std::memcpy(p->bytes + p->used, records.data(), records.size());
    p->used += records.size();
    // Raised but never lowered here, so that clearPending still reaches bytes used earlier.
    if (p->dirty < p->used) p->dirty = p->used;
    return true;
}

// The view lies in the buffer itself: adding, writing, clearing or undoing can change what it
// shows, so it is for use at once.
std::string_view pendingRecords(std::string_view section) {
    forgetUndoneReviews();
    Pending* p = pendingOf(section);
    return p != nullptr ? std::string_view(p->bytes, p->used) : std::string_view();
}

// Nothing written here counts until keepPendingRecords takes it. With 500 of 8192 bytes used, the
// writer starts at 500 and has 7692 to fill. Two writers open on one section would share the same
// bytes.
CompanionWriter pendingRecordWriter(std::string_view section) {
    forgetUndoneReviews();
    Pending* p = pendingOf(section);
    if (p == nullptr) return companionWriter(nullptr, 0);
    p->dirty = p->capacity; // the writer may fill what is left
    return companionWriter(p->bytes + p->used, p->capacity - p->used);
}

bool keepPendingRecords(std::string_view section, const CompanionWriter& w) {
    Pending* p = pendingOf(section);
    // The writer must still begin where the records end. If others were added, written or dropped
    // since it was made, its bytes are out of place and are refused.
    if (p == nullptr || w.overflowed || w.out != p->bytes + p->used) return false;
    p->used += w.used;
    return true;
}

bool anyPendingRecords(std::string_view section) { return !pendingRecords(section).empty(); }

// Call it before the review's operations are changed: the log mark must precede them for undo to
// be recognised. Both writers come from pendingRecordWriter, with nothing added to their sections
// in between.
void keepReviewRecords(const CompanionWriter& lines, const CompanionWriter& statement) {
    forgetUndoneReviews();
    // No mark left: the oldest review's records are no longer undone with it.
    if (reviewMarkCount == maxReviewMarks) {
        releaseModificationMark(reviewMarks[0].logMark);
        std::memmove(reviewMarks, reviewMarks + 1, sizeof reviewMarks - sizeof reviewMarks[0]);
        reviewMarks[--reviewMarkCount] = {};
    }
    const int logMark = markModificationLog();
    // The offsets are taken before the records are kept, since keeping them moves used. Without a
    // log mark the records are still kept, but undo no longer removes them.
    if (logMark >= 0)
        reviewMarks[reviewMarkCount++] = {logMark, pending[0].used, pending[1].used, true, true};
    keepPendingRecords(importedLinesSection, lines);
    keepPendingRecords(statementsDoneSection, statement);
    // The bank's categories of the lines at once, as when the record is read again.
    std::string_view added(lines.out, lines.used), record;
    int line = 0;
    char why[64];
    while (nextCompanionRecord(added, line, record)) {
        LineRecordFields fields;
        if (readLineRecord(record, fields, why, sizeof why)) noteBankCategory(fields);
    }
}

// Empties all three buffers, the marks and the whole statement array; the bank's categories are
// not touched here but by the owner of the lines.
void resetImportRecord() {
    for (Pending& p : pending)
        clearPending(p);
    clearMarks();
    std::memset(statementsDone, 0, sizeof statementsDone);
    statementDoneCount = 0;
}
