#include "core/companion_sections.h"

// In the order their sections are added to a file that lacks them.
const CompanionSectionOwner* const companionSectionOwners[] = {
    &importedLinesOwner,
    &statementsDoneOwner,
    &csvColumnsOwner,
    &schedulesOwner,
    &rulesOwner,
};
const int companionSectionOwnerCount =
    static_cast<int>(sizeof companionSectionOwners / sizeof companionSectionOwners[0]);
