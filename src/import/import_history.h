// The import's side of the companion's record (core/import_record): the companion beside the
// account read whole (and, for the register's review, the records it added and has not saved),
// the identity of each line of a statement, what earlier imports recorded as the matcher takes
// it, the columns remembered for a CSV's header, and the companion written again with the
// records an import adds.
#pragma once

#include "core/import_record.h"
#include "import/statement.h"
#include "import/statement_match.h"
#include "platform/files.h"

#include <string>
#include <string_view>
#include <vector>

struct RecordedLine {
    std::string account, line, category;
    int day = 0, month = 0, year = 0;
    double francs = 0;
    std::string label; // CP437, at most 26 characters, as the operation's label text
};
struct RecordedStatement {
    StatementRecordFields fields; // its texts are those below, not the file's
    std::string file, account;
};
struct RememberedColumns {
    std::string header, columns;
};

enum class CompanionState {
    none,       // no companion asked for: the import goes by the period rule alone
    missing,    // no file yet: an empty record
    read,       // read, its sections whole
    damaged,    // not a companion, or a record of the import's sections that cannot be read
    later,      // of a later version: neither read nor written
    unreadable, // not a regular file, too large, or cannot be read
};

struct ImportRecord {
    CompanionState state = CompanionState::none;
    std::string path;      // the companion's
    std::string text;      // the file as read
    FileIdentity identity; // the file read (exists false: there was none)
    std::string problem;   // why its record is not used, one line of French naming the file
    std::vector<RecordedLine> lines;           // the file's, then those not saved yet
    std::vector<RecordedStatement> statements; // the same
    std::vector<RememberedColumns> columns;    // the same
    // Whether its records count, and whether it may be written.
    bool usable() const {
        return state == CompanionState::read || state == CompanionState::missing;
    }
};

// Reads the companion at path (a missing file is an empty record), then the records of pending:
// a companion's text (its version line, its sections), as the register hands over what its
// reviews added and it has not saved.
ImportRecord readImportRecord(const std::string& path, std::string_view pending);

// The statement's account as the record names it: "banque/numéro/type".
std::string recordAccountKey(const Statement& statement);
// Each line's identity, in the statement's order: "F:<FITID>" (":<n>" after it for the n-th
// repeat of one id), else "L:<AAAA-MM-JJ>:<cents>:<rank among identical lines of that
// day>:<label>".
std::vector<std::string> lineIdentities(const Statement& statement);
// What the record tells the matcher of the account as loaded: each record counts when a
// pointed operation of its date, amount and label is left for it, one operation a record, in
// the record's order; a statement line whose identity a counting record of its account holds is
// that record's operation, and every operation a counting record took is explained.
MatchHistory historyOf(const ImportRecord& record, const std::string& accountKey,
                       const std::vector<std::string>& identities);

// The columns remembered for a CSV whose header row (among its first 40 lines) is a record's;
// false when none is.
bool rememberedColumns(const ImportRecord& record, const std::string& bytes, CsvColumns& columns,
                       std::string& columnsText);

// The companion written again with records added after each section's (lines, statements,
// columns; each "" for none), as the register's save writes it (companionParts,
// replaceFileSafely, the account's lock left where it is); a missing file is made. "" when
// written, else why not (French, naming the file). record then holds the file as written.
std::string writeImportRecord(ImportRecord& record, std::string_view lines,
                              std::string_view statements, std::string_view columns);
