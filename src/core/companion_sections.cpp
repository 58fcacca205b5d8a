#include "core/companion_sections.h"

// In the order their sections are added to a file that lacks them.
const CompanionSectionOwner* const companionSectionOwners[] = {
    &importedLinesOwner, &statementsDoneOwner, &schedulesOwner, &rulesOwner, &bankCategoriesOwner,
};
const int companionSectionOwnerCount =
    static_cast<int>(sizeof companionSectionOwners / sizeof companionSectionOwners[0]);
