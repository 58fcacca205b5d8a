/*
 * Reads the companion file that records past imports, gives statement lines identities that repeat
 * from one import to the next, and writes new records back. A record is read first, together with
 * the register's unsaved additions; its lines are then paired with the account's pointed
 * operations to tell which statement lines are already in, and its column choices serve CSV files
 * with a known header. Writing works from the text and file identity kept at reading, so it needs
 * a record that was read before. The matching step reads the global account, and its indices hold
 * only while that account's operations stay in place.
 */
#include "import/import_history.h"

#include "core/account.h"
#include "core/companion.h"
#include "import/statement_text.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

using statement_text::errorMessage;

namespace {

// ---- Reading ----------------------------------------------------------------------------------

// Calls take(record, why, size) for each record of the section name in text; false with why
// naming the section and the line when one cannot be read.
template <typename Take>
bool eachRecord(std::string_view text, std::string_view name, Take take, std::string& why) {
    CompanionSection section;
    // A section that is absent counts as one with no records, not as an error.
    if (!findCompanionSection(text, name, section)) return true;
    std::string_view body = section.body, record;
    // Starts one line early because the reader moves the count forward as it goes, so the number
    // in the message is that of the record just refused.
    int line = section.firstLine - 1;
    char reason[160];
    while (nextCompanionRecord(body, line, record))
        if (!take(record, reason, sizeof reason)) {
            why = "[" + std::string(name) + "] ligne " + std::to_string(line) + " : " + reason;
            return false;
        }
    return true;
}

// The records of the import's sections in a companion's text into record; false with why when
// one cannot be read.
bool readSections(std::string_view text, ImportRecord& record, std::string& why) {
    // The sections are chained with &&, so the first bad record stops everything and why describes
    // that one. Records read before it stay in the lists, which is why the callers clear or
    // discard them on failure.
    return eachRecord(
               text, importedLinesSection,
               [&record](std::string_view r, char* reason, std::size_t size) {
                   LineRecordFields f;
                   if (!readLineRecord(r, f, reason, size)) return false;
                   record.lines.push_back({std::string(f.account), std::string(f.line),
                                           std::string(f.category), f.day, f.month, f.year,
                                           f.francs, f.label});
                   return true;
               },
               why) &&
           eachRecord(
               text, statementsDoneSection,
               [&record](std::string_view r, char* reason, std::size_t size) {
                   RecordedStatement s;
                   if (!readStatementRecord(r, s.fields, reason, size)) return false;
                   // The two names are copied into the statement's own members, then emptied in
                   // fields, which leaves file and account as the one place to read them.
                   s.file = s.fields.file, s.account = s.fields.account;
                   s.fields.file = s.fields.account = {};
                   record.statements.push_back(std::move(s));
                   return true;
               },
               why) &&
           eachRecord(
               text, csvColumnsSection,
               [&record](std::string_view r, char* reason, std::size_t size) {
                   ColumnsRecordFields f;
                   if (!readColumnsRecord(r, f, reason, size)) return false;
                   record.columns.push_back({std::string(f.header), std::string(f.columns)});
                   return true;
               },
               why);
}

// In the messages, the companion as its owner knows it.
std::string named(const ImportRecord& record) { return "annexe '" + record.path + "'"; }

} // namespace

ImportRecord readImportRecord(const std::string& path, std::string_view pending) {
    ImportRecord record;
    record.path = path;
    MappedFile file{};
    // An empty path takes the same route as a file that does not exist: no problem is set, and the
    // pending records can still be added.
    switch (path.empty() ? ReadStatus::missing
                         : mapRegularFile(path.c_str(), maxCompanionBytes, file)) {
    case ReadStatus::ok: break;
    case ReadStatus::missing: record.state = CompanionState::missing; break;
    default:
        record.state = CompanionState::unreadable;
        record.problem = named(record) + " illisible";
        return record;
    }
    if (record.state != CompanionState::missing) {
        // The text is copied before the mapping is released, since writing later rebuilds the file
        // from it. The identity kept beside it lets that write notice a change made in between.
        record.text.assign(file.data, file.length);
        record.identity = file.identity;
        unmapFile(file);
        const int version = companionVersionOf(record.text);
        std::string why;
        // Checked before the sections are read, so a later format is reported as such and not as
        // damage; the lists stay empty.
        if (version > companionVersion) {
            record.state = CompanionState::later;
            record.problem = named(record) + " d'une version plus récente";
            return record;
        }
        if (version == 0) why = "ligne 1 : ce n'est pas une annexe";
        else readSections(record.text, record, why);
        if (!why.empty()) {
            // All or nothing: the records read before the bad line are dropped, so a half-read
            // history is not taken for a complete one.
            record.lines.clear(), record.statements.clear(), record.columns.clear();
            record.state = CompanionState::damaged;
            record.problem = named(record) + " endommagée (" + why + ")";
            return record;
        }
        record.state = CompanionState::read;
    }
    // What the register added and has not saved counts as the file's.
    if (!pending.empty()) {
        ImportRecord added;
        std::string why;
        // Unlike the file, the pending text must carry exactly the current version. If it cannot
        // be read, the file's own records are dropped too, because the history would lack the
        // latest imports.
        if (companionVersionOf(pending) != companionVersion || !readSections(pending, added, why)) {
            record.lines.clear(), record.statements.clear(), record.columns.clear();
            record.state = CompanionState::damaged;
            record.problem = "les enregistrements du registre pour l'annexe sont illisibles";
            return record;
        }
        // Pending records go after the file's, which matters for columns, where the last choice
        // for a header wins. They enter the lists but not record.text, so a write does not save
        // them unless they are passed to it.
        for (RecordedLine& l : added.lines)
            record.lines.push_back(std::move(l));
        for (RecordedStatement& s : added.statements)
            record.statements.push_back(std::move(s));
        for (RememberedColumns& c : added.columns)
            record.columns.push_back(std::move(c));
    }
    return record;
}

// ---- Identities -------------------------------------------------------------------------------

std::string recordAccountKey(const Statement& statement) {
    return statement.bank + "/" + statement.account + "/" + statement.type;
}

namespace {

// A text as an identity holds it: no control character, no tab, no run of spaces, within a
// bound, cut at a character.
std::string identityText(std::string_view utf8, std::size_t bound) {
    std::string text;
    // A space is added only when the text does not already end with one, so a run shrinks to a
    // single space.
    for (char c : statement_text::cleanText(utf8))
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    if (text.size() <= bound) return text;
    std::size_t end = bound;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where that
    // character starts. With a bound of 100 and a two-byte character at bytes 99 and 100,
    // text[100] is a continuation, end becomes 99 and the whole character is left out.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string dayText(const StatementDate& d) {
    char text[16];
    // The remainders bound each number's width, so the text fits the 16 bytes whatever values the
    // date holds.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
    return text;
}

} // namespace

std::vector<std::string> lineIdentities(const Statement& statement) {
    std::vector<std::string> ids;
    std::map<std::string, int> seen; // each identity without its rank: how many so far
    for (const StatementLine& line : statement.lines) {
        const std::string fileId = identityText(line.id, 200);
        if (!fileId.empty()) {
            // The first use of a file's id stays bare and repeats are numbered: ABC three times
            // gives F:ABC, F:ABC:1 and F:ABC:2.
            const int n = seen["F:" + fileId]++;
            ids.push_back("F:" + fileId + (n > 0 ? ":" + std::to_string(n) : ""));
            continue;
        }
        const std::string label =
            identityText(line.memo.empty() ? line.name : line.name + " " + line.memo, 100);
        const std::string key =
            "L:" + dayText(line.date) + ":" + std::to_string(line.cents) + ":" + label;
        // The rank counts only lines equal in date, amount and label, so other lines in the
        // statement do not alter it. Two lines of -1250 cents labelled CAFE on 2024-03-05 give
        // L:2024-03-05:-1250:0:CAFE and L:2024-03-05:-1250:1:CAFE.
        const int rank = seen[key]++;
        ids.push_back("L:" + dayText(line.date) + ":" + std::to_string(line.cents) + ":" +
                      std::to_string(rank) + ":" + label);
    }
    return ids;
}

// ---- What the record tells the matcher --------------------------------------------------------

MatchHistory historyOf(const ImportRecord& record, const std::string& accountKey,
                       const std::vector<std::string>& identities) {
    MatchHistory history;
    // Both lists get their full size before any early return, so a caller can index them even when
    // there is no history; -1 means not imported.
    history.imported.assign(identities.size(), -1);
    history.explained.assign(static_cast<std::size_t>(account.count), false);
    if (!record.usable() || record.lines.empty()) return history;

    // The pointed operations by their values, in account order, each taken once.
    using Values = std::tuple<int, int, int, double, std::string>;
    std::map<Values, std::vector<int>> pointed;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        if (!op.pointed) continue;
        char label[labelCharacters + 1];
        labelText(op.label, label);
        const double amount = op.amount; // copied: the packed record's field is not aligned
        const int year = op.year, month = op.month, day = op.day;
        pointed[{year, month, day, amount, label}].push_back(i);
    }
    // How many operations of each set of values are already taken; it indexes the matching list in
    // pointed.
    std::map<Values, std::size_t> used;
    std::unordered_map<std::string, int> lineOperation; // identity -> operation, this account's
    for (const RecordedLine& r : record.lines) {
        const Values values{r.year, r.month, r.day, r.francs, r.label};
        const auto found = pointed.find(values);
        // A recorded line whose operation was since deleted, edited or unpointed finds nothing
        // here, so its statement line is not reported as imported.
        if (found == pointed.end()) continue;
        std::size_t& next = used[values];
        // With two equal records and one such operation left, the first record takes it and the
        // second is ignored.
        if (next == found->second.size()) continue; // no operation left for it: it does not count
        const int op = found->second[next++];
        // Marked whichever account the record names, whereas the identity is kept only for the
        // account asked for. If an identity is recorded twice, its first operation stays.
        history.explained[static_cast<std::size_t>(op)] = true;
        if (r.account == accountKey) lineOperation.try_emplace(r.line, op);
    }
    for (std::size_t k = 0; k < identities.size(); ++k)
        if (const auto it = lineOperation.find(identities[k]); it != lineOperation.end())
            history.imported[k] = it->second;
    return history;
}

// ---- Remembered columns -----------------------------------------------------------------------

bool rememberedColumns(const ImportRecord& record, const std::string& bytes, CsvColumns& columns,
                       std::string& columnsText) {
    if (!record.usable() || record.columns.empty()) return false;
    const std::string text = statement_text::toUtf8(std::string_view(bytes).substr(0, 64 * 1024));
    statement_text::LineReader reader(text);
    char key[2048];
    // Only the first 40 lines of the first 64 KB are tried, as the header may follow some
    // introductory lines.
    for (std::string_view line; reader.next(line) && reader.number() <= 40;) {
        const std::string_view header = headerKey(line, key, sizeof key);
        if (header.empty()) continue;
        // The latest choice for that header counts.
        for (std::size_t i = record.columns.size(); i-- > 0;) {
            if (record.columns[i].header != header) continue;
            std::string error;
            // If the latest choice for this header cannot be parsed, the search ends there; an
            // older choice is not tried in its place.
            if (!parseCsvColumns(record.columns[i].columns, columns, error)) return false;
            columnsText = record.columns[i].columns;
            return true;
        }
    }
    return false;
}

// ---- Writing ----------------------------------------------------------------------------------

std::string writeImportRecord(ImportRecord& record, std::string_view lines,
                              std::string_view statements, std::string_view columns) {
    // The result is a message for the user, and an empty one means success.
    if (!record.usable()) return record.problem;
    CompanionEdit edits[3];
    int editCount = 0;
    // Sections with nothing to add are skipped and the edits stay packed at the front of the
    // array. When all three are empty, the file is neither touched nor created.
    for (auto [name, body] :
         {std::pair{importedLinesSection, lines}, std::pair{statementsDoneSection, statements},
          std::pair{csvColumnsSection, columns}})
        if (!body.empty()) edits[editCount++] = {name, body, true};
    if (editCount == 0) return "";
    // Room for every section the file may hold (each "[" may start one) and for each edit's
    // section made anew (its heading, body and the blank line before it).
    int sections = 0;
    // Counting every bracket can only overestimate the sections, which costs some unused parts but
    // does not run short.
    for (char c : record.text)
        sections += c == '[';
    std::vector<WriteBuffer> parts(static_cast<std::size_t>(
        companionPartsNeeded(sections + editCount, editCount) + 8 * editCount));
    const int n = companionParts(record.text, defaultCompanionPreamble(), edits, editCount,
                                 parts.data(), static_cast<int>(parts.size()));
    if (n <= 0) return "impossible d'écrire l'" + named(record);
    ReplaceOutcome outcome{};
    // A file that was read must still be the one seen then; for one that was missing, the identity
    // is left empty. A mismatch comes back as changed, and the message says the file was left
    // alone.
    const FileIdentity expected =
        record.state == CompanionState::read ? record.identity : FileIdentity{};
    switch (replaceFileSafely(record.path.c_str(), parts.data(), n, companionGuard, &expected, "",
                              outcome)) {
    case ReplaceStatus::written: break;
    case ReplaceStatus::changed:
        return "l'" + named(record) + " a changé pendant l'import : elle est laissée telle quelle";
    case ReplaceStatus::failed:
        return "erreur d'écriture de l'" + named(record) + " : elle est restée telle qu'elle était";
    }
    // What the file holds now, for a next write.
    std::string text;
    // The new text is built apart from record.text, since the parts may still point into the old
    // one.
    for (int i = 0; i < n; ++i)
        text.append(static_cast<const char*>(parts[static_cast<std::size_t>(i)].data),
                    parts[static_cast<std::size_t>(i)].size);
    // Text, identity and state now describe the written file, so another write can follow without
    // a new read. The lists of lines, statements and columns are not extended with what was just
    // written.
    record.text = std::move(text);
    record.identity = outcome.written;
    record.state = CompanionState::read;
    return "";
}
