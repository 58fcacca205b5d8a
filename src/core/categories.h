// Categories by rules: a rule says that an operation whose label holds some words (or starts
// with them, or fits a simple pattern) belongs to a category ("Maison:Énergie", a parent before
// the colon), and may give the lines the import adds a clean label ("PRLV SEPA FREE MOBILE…"
// → "Free mobile"). Labels and patterns are compared after the typing fold: case and accents
// ignored. The first rule that matches wins; an operation no rule matches is "À classer".
// Kept in the companion file's section "regles".
#pragma once

#include "core/companion.h"

#include <cstdint>

inline constexpr int maxRules = 500;
inline constexpr int maxCategories = 200;
inline constexpr int patternBytes = 64;      // a rule's pattern, folded
inline constexpr int categoryNameBytes = 41; // CP437, at most 40 characters with its parent

enum class RuleKind : std::uint8_t {
    contains,   // "contient": every word of the pattern begins a word of the label
    startsWith, // "commence": the label begins with the pattern
    pattern,    // "motif": the whole label fits the pattern, * any text, ? one character
};

struct CategoryRule {
    RuleKind kind;
    char pattern[patternBytes]; // as the user wrote it (CP437)
    int category;               // its index in categories
    char cleanLabel[29];        // CP437, "" when the rule gives none
};

struct Category {
    char name[categoryNameBytes]; // "Maison:Énergie", CP437
    int parent;                   // the category of the part before the last colon, -1 if none
};

extern CategoryRule rules[maxRules];
extern int ruleCount;
extern Category categories[maxCategories];
extern int categoryCount;
extern bool rulesChanged;

// The name of operations no rule classes.
inline constexpr const char* unclassedName = "À classer";

// A CP437 text as the typing fold compares it: letters without their accents, lower case.
void foldForComparison(const char* cp437, char* out, std::size_t size);

// Whether a pattern can be a rule's: not empty, within patternBytes, and for a pattern of kind
// RuleKind::pattern something else than only * and ?. False with why (CP437).
bool patternReadable(RuleKind kind, const char* pattern, char* why, std::size_t size);
// Whether the rule matches a label (CP437, up to 29 bytes).
bool ruleMatches(const CategoryRule& rule, const char* label);
// The first rule that matches the label, -1 when none does.
int ruleFor(const char* label);
// The category of a label by the rules, -1 for "À classer".
int categoryOfLabel(const char* label);

// The category of that name (CP437), made with its parents when there is none yet; -1 when
// there is no room left or the name cannot be one (empty, too long, an empty part).
int categoryNamed(const char* name);

// ---- The companion's section ------------------------------------------------------------------

// Reads one record into rule (its category made as categoryNamed makes it); false with why.
bool readRuleRecord(std::string_view record, CategoryRule& rule, char* why, std::size_t size);
void writeRuleRecord(CompanionWriter& w, const CategoryRule& rule);
extern const CompanionSectionOwner rulesOwner;

// Forgets every rule and category (for tests; the section's owner clears it too).
void resetCategories();
