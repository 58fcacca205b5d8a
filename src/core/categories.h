// Categories by rules: a rule says that an operation whose label holds some words (or starts
// with them, or fits a simple pattern) belongs to a category ("Maison:Énergie", a parent before
// the colon), and may give the lines the import adds a clean label ("PRLV SEPA FREE MOBILE…"
// → "Free mobile"). Labels and patterns are compared after the typing fold: case and accents
// ignored. The first rule that matches wins; an operation no rule matches counts in the
// category its bank gave it, if any, else it is "À classer". Kept in the companion file's
// section "regles"; the bank's categories come from the import's record of bank lines
// (section "lignes", core/import_record).
//
// Classing is indexed (each rule filed under the first letters of its pattern), so that a
// label is compared with the few rules that may match it, not with all 500; and the month's
// picture (F7, its printout, talvor-export --bilan) sums one month's operations only.
#pragma once

#include "core/account.h"
#include "core/companion.h"

#include <cstdint>

inline constexpr int maxRules = 500;
inline constexpr int maxCategories = 500;
inline constexpr int patternBytes = 64;      // a rule's pattern, folded
inline constexpr int categoryNameBytes = 41; // CP437, at most 40 characters with its parent
inline constexpr int maxBankCategories = maxOperations;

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

// The name of operations no rule classes: on paper and in exports (UTF-8), and on the screen
// (CP437, which has no À).
inline constexpr const char* unclassedName = "À classer";
inline constexpr const char* unclassedScreenName = "A classer";

// A CP437 text as the typing fold compares it: letters without their accents, lower case.
void foldForComparison(const char* cp437, char* out, std::size_t size);

// Whether a pattern can be a rule's: not empty, within patternBytes, and for a pattern of kind
// RuleKind::pattern something else than only * and ?. False with why (CP437).
bool patternReadable(RuleKind kind, const char* pattern, char* why, std::size_t size);
// Whether the rule matches a label (CP437, up to 29 bytes): by its pattern, or because the
// label is the rule's clean label (an operation the rule renamed stays in its category).
bool ruleMatches(const CategoryRule& rule, const char* label);
// The first rule that matches the label, -1 when none does.
int ruleFor(const char* label);
// The category of a label by the rules, -1 for "À classer".
int categoryOfLabel(const char* label);
// The category of an operation: its rule's, else the bank's recorded for it, else -1.
int operationCategory(const Operation& op);
// The clean label of the first rule that matches the label and gives one, into out (29 bytes,
// may be label itself); false, out untouched, when no rule renames it.
bool cleanLabelFor(const char* label, char* out);

// The label an operation the import adds gets (CP437, 29 bytes, changed in place): the clean
// label of the first rule that gives one, but a cheque's keeps its number, which later
// statements point it by. True when it was renamed.
bool cleanAdditionLabel(char* label);

// The category of that name (CP437), made with its parents when there is none yet; -1 when
// there is no room left or the name cannot be one (empty, too long, an empty part).
int categoryNamed(const char* name);
// Why a name cannot be a category's (CP437), null when it can.
const char* categoryNameProblem(const char* name);
// The category's name as the journal names its account, lower case (CP437): "à classer" for -1.
void categoryAccountName(int category, char* out, std::size_t size);
// The name of a category (CP437), unclassedScreenName for -1.
const char* categoryName(int category);

// ---- Changing the rules ----------------------------------------------------------------------

// A rule of that kind, pattern and clean label (CP437, cut to their sizes) for the category.
CategoryRule makeRule(RuleKind kind, const char* pattern, int category,
                      const char* cleanLabel = "");

// Each sets rulesChanged; false (nothing changed) when maxRules rules are there already.
bool insertRule(int at, const CategoryRule& rule);
void replaceRule(int at, const CategoryRule& rule);
void removeRule(int at);
// Moves the rule at `at` one place up (-1) or down (+1); false at an end.
bool moveRule(int at, int direction);
// After rules[] or categories[] were written other than by the functions above (the tests).
void rulesEdited();

// The label's significant words, the pattern Alt+C proposes: its words without digits, of
// three letters at least, and not the bank's own words (CB, PRLV, SEPA, VIR, ECH ...), at most
// four, as the label writes them ("PRLV SEPA FREE MOBILE ECH/1" → "FREE MOBILE"); the label's
// first word when none is left. CP437 into out.
void significantWords(const char* label, char* out, std::size_t size);

// ---- The bank's categories ---------------------------------------------------------------------

// The category the bank gave an operation, found by its date, amount and label; -1 for none.
int bankCategoryOf(const Operation& op);
// Records a bank category for an operation (date, francs, label CP437); false when the table
// is full or the name cannot be a category.
bool addBankCategory(int day, int month, int year, double francs, const char* label,
                     const char* category);
// Forgets the bank's categories (the record of bank lines read again gives them back).
void clearBankCategories();

// ---- The month's picture -----------------------------------------------------------------------

// A category's operations in a month, in francs.
struct CategoryTotal {
    int category; // -1: "À classer"
    double debits, credits;
    int count;
};
// The balance at the end of a month.
struct MonthBalance {
    int month, year;
    double closing; // francs, every operation dated up to the month's last day
};
struct MonthPicture {
    int month, year;
    CategoryTotal totals[maxCategories + 1]; // the largest (debits + credits) first
    int totalCount;
    double debits, credits;    // the month's, in francs
    int count;                 // its operations
    double opening, closing;   // the real balance before its first day and after its last
    MonthBalance balances[12]; // the last twelve months, the oldest first, this one last
};
// The picture of a month: its operations classed and summed by category, its balances, and
// those of the eleven months before it. One pass over the account; only the month's operations
// are classed.
void computeMonthPicture(int month, int year, MonthPicture& picture);
// The operations of a category in a month, in account order, into found; returns how many.
int monthOperationsOf(int month, int year, int category, std::int16_t* found);

// ---- The companion's section -------------------------------------------------------------------

// Reads one record into rule (its category made as categoryNamed makes it); false with why.
bool readRuleRecord(std::string_view record, CategoryRule& rule, char* why, std::size_t size);
void writeRuleRecord(CompanionWriter& w, const CategoryRule& rule);
extern const CompanionSectionOwner rulesOwner;

// Another program's reading of the companion beside an account file (its path, links
// followed): the rules and the bank's categories (its record of bank lines). What it could not read
// is said in why (CP437), the rest read; false then. A missing companion is none to read: true.
bool readCategoriesBeside(const char* accountFile, char* why, std::size_t size);

// Forgets every rule and category (for tests; the section's owner clears it too).
void resetCategories();
