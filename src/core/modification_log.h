// The history of the last 999 changes of this run, for undo, the list and the highlighting.
#pragma once

#include "core/account.h"

#include <cstdint>

enum class ModificationKind : std::int32_t {
    OperationDeleted = 1,
    OperationInserted = 2,
    DateChanged = 3,
    LabelChanged = 4,
    LabelCleared = 5,
    AmountChanged = 6,
    AmountCleared = 7,
    Unpointed = 8,
    Pointed = 9,
};

struct Modification {
    ModificationKind kind;    // what the change was
    std::int32_t index;       // where the operation stands right after the change
    std::int32_t formerIndex; // DateChanged: where it stood before
    std::uint8_t created;     // the change created the operation on the entry line
    Operation before;         // the values the change replaced
};

inline constexpr int logCapacity = 999;

inline constexpr int logMarkCapacity = 16;

struct ModificationLog {
    Modification entries[logCapacity]; // oldest first
    std::int32_t entryCount;
    bool oldestDropped; // an entry was lost because the log was full
    // Where the log stood when the account last matched its file, and whether that state can
    // no longer be reached by undo (an unrecorded change since, or a part of it dropped or
    // replaced).
    std::int32_t savedEntryCount;
    bool savedStateLost;
    // Places in the log that what goes with some changes follows (the records of a review go
    // with its pointings and additions): the entries when each was set, whether a change was
    // recorded after it, and whether undo has since taken back every such change.
    struct Mark {
        bool inUse, armed, undone;
        std::int32_t entries;
    } marks[logMarkCapacity];
};
extern ModificationLog modificationLog;

void clearModificationLog();
// Forgets every entry and the saved state (for tests).
void resetModificationLog();
// Records a change of the operations that undo can take back and marks the account changed
// (dirty). Returns the new entry, cleared, for the caller to fill with what the change
// replaced; a full log first loses its oldest entry.
Modification& recordChange(ModificationKind kind, int index);
// One operation more, made as from the entry line and placed by date (createInDateOrder),
// recorded as a date typed on the entry line (DateChanged, created, formerIndex) so that undo
// takes it away whole. The account must have room. Returns where it stands.
int createRecordedInDateOrder(const Operation& op);
void dropOldest();
const Modification& newestModification();
Modification takeNewestModification();

// A mark at the log as it stands, for the changes recorded next; -1 when none is free.
int markModificationLog();
// Whether undo took back every change recorded after the mark (there was one at least).
bool modificationsUndoneSince(int mark);
void releaseModificationMark(int mark);

// The account now matches its file (loaded or saved).
void noteAccountSaved();
// A change that is not recorded (a copy with Ctrl+Enter, a move within a day) happened: the
// account is changed, and undo can no longer bring it back to its file.
void noteUnrecordedChange();
// The account is marked changed although nothing was (Ctrl+Entrée with nothing to copy): it
// may then not match its file, as far as the user is told.
void markChanged();
// A change was merged into the newest entry (a series of day steps): the account is changed,
// and if that entry was saved, undo no longer leads back to the file either.
void noteChangeMergedIntoNewest();
// True when the account is back to what its file holds.
bool accountMatchesFile();
// Two operations exchanged places: the held Modifications follow them.
void swapLoggedPositions(int a, int b);
