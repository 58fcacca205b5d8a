// The register's companion file: found beside the account when the account is loaded, its
// sections handed to the modules that own them, written again after the account by the same
// save, and kept in a recovery copy at a hang-up. A companion that cannot be read is said so
// and never needed: the account is read, shown and saved as if there were none.
#pragma once

#include "core/companion.h"
#include "platform/files.h"

#include <cstdint>
#include <string_view>

enum class CompanionSource {
    none,       // no account loaded yet
    missing,    // no file: an empty companion, written at the first save that has something
    loaded,     // read, every section its owner knows read too
    damaged,    // not a companion, or a section its owner cannot read: kept aside as it was
                // (talvor.annexe.bad) before the first save that writes it
    later,      // a later version of the format: neither read nor written
    unreadable, // not a regular file, too large, or cannot be read: never written
};

inline constexpr int maxCompanionSections = 32;

struct CompanionFileState {
    char path[4096]; // beside the account file (the file its path led to)
    CompanionSource source;
    FileIdentity loaded;     // the file as read or last written ("exists" false: none)
    bool damagedPending;     // the damaged file is still to be copied aside before a write
    bool freshStart;         // the file is no companion at all: the next write starts anew
    char note[256];          // what start-up says of it (CP437), "" when nothing
    char recoveryPath[4096]; // the recovery copy written last, "" when none
    WriteFault fault;        // why the last write failed
    // The sections as read: their names and the hash of their bodies, so that a write can tell
    // which sections another program changed on disk since.
    int sectionCount;
    struct {
        char name[32];
        std::uint64_t hash;
    } sections[maxCompanionSections];
};
extern CompanionFileState companionFile;

// The owners, in the order their sections are added to a file that lacks them; tests may put
// theirs in their place.
extern const CompanionSectionOwner* const* companionOwners;
extern int companionOwnerCount;

// Finds and reads the companion of the account file loaded (accountFile.target): the sections
// go to their owners, companionFile.note says what start-up has to tell.
void loadCompanion();
// Whether the companion has changes not written yet.
bool companionUnsaved();
// Whether the account or its companion has changes not written yet (the status line's "*").
bool unsavedChanges();

enum class CompanionSaveResult {
    written,  // the file holds every section as the register has it (or nothing was to change)
    failed,   // nothing was replaced: companionFile.fault says why
    changed,  // another program changed on disk a section the register changed too: the file
              // is left as it is and the register's version went to a recovery copy
              // (companionFile.recoveryPath, "" when that failed too)
    refused,  // a companion of a later version, or unreadable: never written
    readOnly, // the account is open read-only
};
// Which of the companion's sections a write takes: those written before the account (the
// import's record of bank lines: its records count only once the account holds what they
// name, so that written first, a crash between the two writes never makes an import skip a
// line), those written after it (every other: what they say is made true by the account
// first), or all.
enum class CompanionStage { beforeAccount, afterAccount, all };
// Writes the companion's changes of the sections of that stage (what F2 and the quit box do
// around the account's write).
CompanionSaveResult writeCompanionFile(CompanionStage stage = CompanionStage::all);
// Writes the companion with its unsaved changes to a new recovery copy beside it
// (talvor.annexe.save, .save.1 ...), else in the state folder; nothing when it has none.
// False when it had changes and could not be written.
bool writeCompanionRecoveryCopy();

// Forgets the file's state, and clears every owner's section (for tests).
void resetCompanionFile();
