// The sections of the companion file and the modules that own them, in one table
// (core/companion_sections.cpp): a section is added by a row there.
#pragma once

#include "core/companion.h"

// Each owner, defined in its module.
extern const CompanionSectionOwner importedLinesOwner;  // core/import_record
extern const CompanionSectionOwner statementsDoneOwner; // core/import_record
extern const CompanionSectionOwner csvColumnsOwner;     // core/import_record
extern const CompanionSectionOwner schedulesOwner;      // core/schedules
extern const CompanionSectionOwner rulesOwner;          // core/categories

extern const CompanionSectionOwner* const companionSectionOwners[];
extern const int companionSectionOwnerCount;

// Those of the sections written before the account (the others after it).
extern const CompanionSectionOwner* const companionSectionsBeforeAccount[];
extern const int companionSectionsBeforeAccountCount;
