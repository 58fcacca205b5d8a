#include "core/import_record.h"

#include "core/companion_sections.h"

#include <cstring>

namespace {

struct Pending {
    std::string_view name;
    char* bytes;
    std::size_t capacity;
    std::size_t used;
    std::size_t writing; // the bytes an edit handed to the write under way
};

char lineBytes[maxPendingLineRecords];
char statementBytes[maxPendingStatementRecords];
Pending pending[2] = {{importedLinesSection, lineBytes, sizeof lineBytes, 0, 0},
                      {statementsDoneSection, statementBytes, sizeof statementBytes, 0, 0}};

Pending* pendingOf(std::string_view name) {
    for (Pending& p : pending)
        if (p.name == name) return &p;
    return nullptr;
}

// The section owners: nothing to read here, the records added to write.
void clearLines() { pending[0].used = pending[0].writing = 0; }
void clearStatements() { pending[1].used = pending[1].writing = 0; }
bool loadNothing(std::string_view, int, char*, std::size_t) { return true; }
bool linesChanged() { return pending[0].used > 0; }
bool statementsChanged() { return pending[1].used > 0; }
bool editOf(Pending& p, CompanionEdit& edit) {
    if (p.used == 0) return false;
    edit = {p.name, {p.bytes, p.used}, true};
    p.writing = p.used;
    return true;
}
bool linesEdit(CompanionWriter&, CompanionEdit& edit, bool) { return editOf(pending[0], edit); }
bool statementsEdit(CompanionWriter&, CompanionEdit& edit, bool) {
    return editOf(pending[1], edit);
}
// What was written goes; what was added meanwhile stays.
void writtenOf(Pending& p) {
    std::memmove(p.bytes, p.bytes + p.writing, p.used - p.writing);
    p.used -= p.writing;
    p.writing = 0;
}
void linesWritten() { writtenOf(pending[0]); }
void statementsWritten() { writtenOf(pending[1]); }

} // namespace

const CompanionSectionOwner importedLinesOwner = {"lignes",     clearLines, loadNothing,
                                                  linesChanged, linesEdit,  linesWritten};
const CompanionSectionOwner statementsDoneOwner = {
    "releves", clearStatements, loadNothing, statementsChanged, statementsEdit, statementsWritten};

bool pendingRecordsFit(std::string_view section, std::size_t size) {
    Pending* p = pendingOf(section);
    return p != nullptr && size <= p->capacity - p->used;
}

bool addPendingRecords(std::string_view section, std::string_view records) {
    if (!pendingRecordsFit(section, records.size())) return false;
    Pending* p = pendingOf(section);
    std::memcpy(p->bytes + p->used, records.data(), records.size());
    p->used += records.size();
    return true;
}

std::string_view pendingRecords(std::string_view section) {
    Pending* p = pendingOf(section);
    return p != nullptr ? std::string_view(p->bytes, p->used) : std::string_view();
}
