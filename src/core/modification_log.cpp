#include "core/modification_log.h"

#include <cstring>

ModificationLog modificationLog;

void resetModificationLog() { std::memset(&modificationLog, 0, sizeof modificationLog); }

void clearModificationLog() {
    modificationLog.entryCount = 0;
    modificationLog.oldestDropped = false;
    modificationLog.savedEntryCount = 0;
    modificationLog.savedStateLost = false;
}

void dropOldest() {
    ModificationLog& log = modificationLog;
    std::memmove(&log.entries[0], &log.entries[1], sizeof(Modification) * (logCapacity - 1));
    log.entryCount = logCapacity - 1;
    log.oldestDropped = true;
    if (--log.savedEntryCount < 0) log.savedStateLost = true;
    for (auto& mark : log.marks)
        if (mark.entries > 0) --mark.entries;
}

int markModificationLog() {
    for (int i = 0; i < logMarkCapacity; ++i) {
        auto& mark = modificationLog.marks[i];
        if (mark.inUse) continue;
        mark = {true, false, false, modificationLog.entryCount};
        return i;
    }
    return -1;
}

bool modificationsUndoneSince(int mark) {
    return mark >= 0 && mark < logMarkCapacity && modificationLog.marks[mark].undone;
}

void releaseModificationMark(int mark) {
    if (mark >= 0 && mark < logMarkCapacity) modificationLog.marks[mark] = {};
}

Modification& recordChange(ModificationKind kind, int index) {
    ModificationLog& log = modificationLog;
    if (log.entryCount == logCapacity) dropOldest();
    // A new change made after undoing past the saved state replaces what led back to it.
    if (log.entryCount < log.savedEntryCount) log.savedStateLost = true;
    for (auto& mark : log.marks)
        mark.armed = mark.armed || mark.inUse;
    Modification& m = log.entries[log.entryCount++];
    m = Modification{};
    m.kind = kind;
    m.index = index;
    account.dirty = true;
    return m;
}

int createRecordedInDateOrder(const Operation& op) {
    const int formerIndex = account.count;
    const Operation entry = account.operations[formerIndex];
    const int at = createInDateOrder(op);
    Modification& m = recordChange(ModificationKind::DateChanged, at);
    m.formerIndex = formerIndex;
    m.created = 1;
    m.before.day = entry.day;
    m.before.month = entry.month;
    m.before.year = entry.year;
    return at;
}

const Modification& newestModification() {
    return modificationLog.entries[modificationLog.entryCount - 1];
}

Modification takeNewestModification() {
    ModificationLog& log = modificationLog;
    const Modification newest = log.entries[--log.entryCount];
    for (auto& mark : log.marks)
        if (mark.inUse && mark.armed && log.entryCount <= mark.entries) mark.undone = true;
    return newest;
}

void noteAccountSaved() {
    modificationLog.savedEntryCount = modificationLog.entryCount;
    modificationLog.savedStateLost = false;
}

void noteUnrecordedChange() {
    modificationLog.savedStateLost = true;
    account.dirty = true;
}

void markChanged() { account.dirty = true; }

void noteChangeMergedIntoNewest() {
    const ModificationLog& log = modificationLog;
    if (log.savedEntryCount >= log.entryCount) noteUnrecordedChange();
    account.dirty = true;
}

bool accountMatchesFile() {
    return !modificationLog.savedStateLost &&
           modificationLog.entryCount == modificationLog.savedEntryCount;
}

// Where the operation at position p right after change m stood right before it; -1 when the
// change created it.
static int positionBefore(const Modification& m, int p) {
    switch (m.kind) {
    case ModificationKind::OperationDeleted: return p >= m.index ? p + 1 : p;
    case ModificationKind::OperationInserted: return p == m.index ? -1 : p > m.index ? p - 1 : p;
    case ModificationKind::DateChanged:
    case ModificationKind::LabelChanged:
    case ModificationKind::AmountChanged:
        if (m.created) return p == m.index ? -1 : p > m.index ? p - 1 : p;
        if (m.kind != ModificationKind::DateChanged || m.formerIndex == m.index) return p;
        if (p == m.index) return m.formerIndex;
        if (m.index > m.formerIndex && p >= m.formerIndex && p < m.index) return p + 1;
        if (m.index < m.formerIndex && p > m.index && p <= m.formerIndex) return p - 1;
        return p;
    default: return p;
    }
}

static void exchange(std::int32_t& position, int a, int b) {
    if (position == a) position = b;
    else if (position == b) position = a;
}

// The two operations now at a and b, of one date, were exchanged without a record. Each held
// change names positions in the account as it stood right after it; they follow the two
// operations, traced back from the newest change to the oldest. Undoing a change that created
// one of the two, or that changed the date of one of them, takes the exchange back with it (the
// operation goes back to where it stood, which keeps the date order): the changes before it
// see the account as it was.
void swapLoggedPositions(int a, int b) {
    ModificationLog& log = modificationLog;
    for (int k = log.entryCount - 1; k >= 0; --k) {
        Modification& m = log.entries[k];
        const Modification asRecorded = m;
        // A deletion names the place its operation goes back to, between the same neighbours.
        if (m.kind != ModificationKind::OperationDeleted) exchange(m.index, a, b);
        if (m.kind == ModificationKind::DateChanged &&
            (asRecorded.index == a || asRecorded.index == b))
            return;
        a = positionBefore(asRecorded, a);
        b = positionBefore(asRecorded, b);
        if (a < 0 || b < 0) return;
    }
}
