#include "core/companion_sections.h"

// In the order their sections are added to a file that lacks them.
const CompanionSectionOwner* const companionSectionOwners[] = {
    &importedLinesOwner, &statementsDoneOwner, &csvColumnsOwner, &schedulesOwner, &rulesOwner,
};
const int companionSectionOwnerCount =
    static_cast<int>(sizeof companionSectionOwners / sizeof companionSectionOwners[0]);

// The sections written before the account by a save: records that count only once the account
// holds what they name.
const CompanionSectionOwner* const companionSectionsBeforeAccount[] = {&importedLinesOwner};
const int companionSectionsBeforeAccountCount = static_cast<int>(
    sizeof companionSectionsBeforeAccount / sizeof companionSectionsBeforeAccount[0]);
