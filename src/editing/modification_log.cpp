/*
 * Keeps the recorded changes in a fixed array, oldest first, and tells whether the account still
 * equals its file. savedEntryCount is the number of entries at the last save; undoing or recording
 * moves entryCount away from it.
 */
#include "editing/modification_log.h"

#include <cstring>

ModificationLog modificationLog;

void clearModificationLog() {
    modificationLog.entryCount = 0;
    modificationLog.oldestDropped = false;
    modificationLog.savedEntryCount = 0;
    modificationLog.savedStateReachable = true;
}

void dropOldest() {
    ModificationLog& log = modificationLog;
    std::memmove(&log.entries[0], &log.entries[1], sizeof(Modification) * (logCapacity - 1));
    log.entryCount = logCapacity - 1;
    log.oldestDropped = true;
    // The entries moved down by one, so the saved position does too: 3 becomes 2. From 0 it
    // becomes -1, a state that undo can no longer reach.
    if (--log.savedEntryCount < 0) log.savedStateReachable = false;
}

void recordModification(const Modification& m) {
    ModificationLog& log = modificationLog;
    if (log.entryCount == logCapacity) dropOldest();
    // A new change made after undoing past the saved state replaces what led back to it.
    if (log.entryCount < log.savedEntryCount) log.savedStateReachable = false;
    log.entries[log.entryCount++] = m;
}

// The log must not be empty here or in takeNewestModification.
const Modification& newestModification() {
    return modificationLog.entries[modificationLog.entryCount - 1];
}

Modification takeNewestModification() { return modificationLog.entries[--modificationLog.entryCount]; }

void noteAccountSaved() {
    modificationLog.savedEntryCount = modificationLog.entryCount;
    modificationLog.savedStateReachable = true;
}

void noteUnrecordedChange() { modificationLog.savedStateReachable = false; }

bool accountMatchesFile() {
    return modificationLog.savedStateReachable &&
           modificationLog.entryCount == modificationLog.savedEntryCount;
}

void swapLoggedPositions(int a, int b) {
    ModificationLog& log = modificationLog;
    for (int i = 0; i < log.entryCount; ++i) {
        Modification& m = log.entries[i];
        if (m.index == a) m.index = b;
        else if (m.index == b) m.index = a;
    }
}
