// The import's record in the companion file: the bank lines that were pointed or added
// ("lignes"), the statements done ("releves", the history of pointages) and the columns the
// user named for CSV files of an unusual header ("colonnes"). One reading and one writing of
// each record, here, for talvor-import (which reads and writes the file itself) and the register
// (which reads what its review's box needs, and adds the records of a review it applied, written
// by the next save after the account).
//
// A record of a line names the operation it went to by its date, amount and label, and counts
// only while the account holds a pointed operation of those values: so a crash between the
// account's write and the companion's, or an operation unpointed, changed or removed since,
// never makes a later import skip a line or add one twice.
#pragma once

#include "core/account.h"
#include "core/companion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view importedLinesSection = "lignes";
inline constexpr std::string_view statementsDoneSection = "releves";
inline constexpr std::string_view csvColumnsSection = "colonnes";
// Their headings as a companion's text writes them.
inline constexpr std::string_view importedLinesHeading = "[lignes]\n";
inline constexpr std::string_view statementsDoneHeading = "[releves]\n";
inline constexpr std::string_view csvColumnsHeading = "[colonnes]\n";
constexpr bool headingOf(std::string_view heading, std::string_view section) {
    return heading.size() == section.size() + 3 && heading.front() == '[' &&
           heading.substr(1, section.size()) == section &&
           heading.substr(section.size() + 1) == "]\n";
}
static_assert(headingOf(importedLinesHeading, importedLinesSection) &&
              headingOf(statementsDoneHeading, statementsDoneSection) &&
              headingOf(csvColumnsHeading, csvColumnsSection));

// ---- The records ------------------------------------------------------------------------------

// A file's hash as the records write it: 16 small hexadecimal digits; false when it is not.
bool readHashField(std::string_view field, std::uint64_t& hash);

// lignes: compte, ligne, date, montant (francs), libellé, catégorie of the bank.
//   compte   the statement's account, "banque/numéro/type" (parts empty where unsaid)
//   ligne    "F:<the file's id>" (OFX FITID; ":<n>" after it for its n-th repeat in a file), else
//            "L:<AAAA-MM-JJ>:<cents>:<rank among the identical lines of that day>:<label>"
//   date, montant, libellé: the operation the line went to (the label as its 26 characters)
//   catégorie: the bank's ("Parent:Enfant"), empty when the file gives none
struct LineRecordFields {
    std::string_view account, line, category;
    int day, month, year;
    double francs;
    char label[labelBytes]; // CP437, terminated, at most 26 characters
};
bool readLineRecord(std::string_view record, LineRecordFields& out, char* why, std::size_t size);
void writeLineRecord(CompanionWriter& w, std::string_view bankAccount, std::string_view line,
                     const Operation& op, std::string_view category);
// Whether a record names this operation: its date, amount and label.
bool recordNames(const LineRecordFields& record, const Operation& op);

// releves: one statement imported or reviewed, in the order they were done (its rank is its
// number): date de l'import, fichier, taille, empreinte, compte, début|-, fin|-, devise, lignes
// pointées, lignes ajoutées, solde du relevé|-, écart|-.
//   fichier  the statement's file name, without its folder; taille its bytes; empreinte the
//            ContentHash of its bytes, 16 hexadecimal digits
//   début, fin: its period (the file's, else its first and last lines' dates)
//   solde, écart: in the statement's currency, "2362.70"; "-" when the statement gives no
//            balance, and for the écart when it is not compared (a card's)
inline constexpr long long noCents = INT64_MIN;
struct StatementRecordFields {
    int day, month, year; // of the import
    std::string_view file, account;
    long long size;
    std::uint64_t hash;
    bool hasPeriod;
    int startDay, startMonth, startYear, endDay, endMonth, endYear;
    bool inFrancs;
    long long pointed, added;
    long long balanceCents, gapCents; // noCents when none
};
bool readStatementRecord(std::string_view record, StatementRecordFields& out, char* why,
                         std::size_t size);
void writeStatementRecord(CompanionWriter& w, const StatementRecordFields& fields);

// colonnes: en-tête, colonnes. The header row of a CSV file as it is written (its tabs as
// spaces), and the columns named for the files of that header, as talvor-import's --colonnes
// reads them ("date=1,libelle=3,montant=5").
struct ColumnsRecordFields {
    std::string_view header, columns;
};
bool readColumnsRecord(std::string_view record, ColumnsRecordFields& out, char* why,
                       std::size_t size);
void writeColumnsRecord(CompanionWriter& w, std::string_view header, std::string_view columns);
// A line of a CSV file as a header row is compared with a record's: without its line end, its
// tabs as spaces, no space at either end.
std::string_view headerKey(std::string_view line, char* out, std::size_t size);

// ---- The register's side ----------------------------------------------------------------------

// The statements done that the register knows (the companion's, then those its reviews added):
// what F3's box shows beside a file. The latest ones when there are more.
inline constexpr int maxStatementsDone = 600;
struct StatementDone {
    std::int64_t size;
    std::uint64_t hash;
    std::int16_t year; // of the import
    std::uint8_t month, day;
};
extern StatementDone statementsDone[maxStatementsDone];
extern int statementDoneCount;

// Whether a statement of those bytes was done; done gets the latest time it was.
bool findStatementDone(std::int64_t size, std::uint64_t hash, StatementDone& done);
// Whether a statement of that size was: whether its bytes are worth a look.
bool statementOfSizeDone(std::int64_t size);

// Room for the records added since the last save: a review's lines, its statement, its columns.
inline constexpr std::size_t maxPendingLineRecords = 192u << 10;
inline constexpr std::size_t maxPendingStatementRecords = 16u << 10;
inline constexpr std::size_t maxPendingColumnRecords = 8u << 10;

// Adds records (whole lines, each ended by a line end) to a section, to be written by the next
// save; false (nothing added) when they do not fit: the register must be saved first.
bool addPendingRecords(std::string_view section, std::string_view records);
// Whether records of that size would fit now.
bool pendingRecordsFit(std::string_view section, std::size_t size);
// The records added and not written yet, as they will be written.
std::string_view pendingRecords(std::string_view section);
// A writer over the room left after a section's records not written yet, and its records
// added to them (false, nothing added, when it overflowed): records written in place.
CompanionWriter pendingRecordWriter(std::string_view section);
bool keepPendingRecords(std::string_view section, const CompanionWriter& w);
// Whether records not written yet are there.
bool anyPendingRecords(std::string_view section);

// A review's records, written with pendingRecordWriter, added to what the next save writes; made
// before its changes are carried out, they go with them: when undo takes back every change made
// since, they are forgotten.
void keepReviewRecords(const CompanionWriter& lines, const CompanionWriter& statement);
struct ReviewMark {
    int logMark;                           // markModificationLog's
    std::size_t linesFrom, statementsFrom; // where its records start
    bool linesPending, statementsPending;  // not written yet
};
inline constexpr int maxReviewMarks = 16;
extern ReviewMark reviewMarks[maxReviewMarks];
extern int reviewMarkCount;

// Forgets the statements done and the records not written (for tests; the owners clear them).
void resetImportRecord();
