/*
 * Puts an operation in a category: the first rule that fits its label decides, else the category
 * its bank gave. Labels and patterns are folded before they are compared, and lookups go through
 * an index of the rules that is rebuilt once an edit has made it stale, so a change to the rules
 * must pass through rulesEdited. Rules and bank entries refer to a category by its place in one
 * table, which grows until a full reset. The month's picture sums the account by these categories;
 * the rules are read from and written to a section of the companion file.
 */
#include "core/categories.h"

#include "core/account.h"
#include "core/cheque.h"
#include "core/companion_sections.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Order has a meaning here: when several rules fit a label, the one at the lowest place wins. The
// places below ruleCount are the ones in use.
CategoryRule rules[maxRules];
int ruleCount;
// A category's place is its number, held by rules and bank entries, so categories are neither
// moved nor removed short of resetCategories. A parent stands before its children.
Category categories[maxCategories];
int categoryCount;
bool rulesChanged;

namespace {

// The rules prepared for classing: their texts folded once, and each filed under a key of its
// first letters, so that a label is compared with the rules filed under its own words only.
constexpr int keySlots = 4096; // a power of two, more than twice the keys
// A rule files two entries at most: one for its pattern, one for its clean label.
constexpr int maxEntries = 2 * maxRules;
struct RuleIndex {
    bool built;                               // for the rules as they are (a change sets it false)
    int builtFor;                             // ruleCount when it was built
    // Twice the bytes of the source text, since one character may fold to two letters (Œ to oe).
    char pattern[maxRules][2 * patternBytes]; // folded; a pattern of kind "motif" untrimmed
    char clean[maxRules][2 * labelBytes];     // the clean label folded and trimmed, "" for none
    std::uint32_t keys[keySlots];             // 0: a free slot
    // Holds a value only where keys has a key: a rebuild clears keys alone, and file sets this
    // when it takes a free slot.
    std::int16_t first[keySlots];             // its first entry
    std::int16_t next[maxEntries];            // the entry after, -1 at the end
    std::int16_t rule[maxEntries];            // the rule an entry files, in rule order
    int entryCount;
    std::int16_t always[maxRules]; // patterns with no two letters between wildcards: every label
    int alwaysCount;
    int anywhereCount; // patterns filed by a text somewhere in the label
};
RuleIndex ruleIndex;

// The bank's categories, each a key of the operation (48 bits of a hash of its date, amount and
// folded label) above its category (16 bits), sorted when looked up.
using BankEntry = std::uint64_t;
// The low 16 bits of an entry. bankKey leaves them at zero, so that a category can be put there
// with a plain OR.
constexpr BankEntry bankCategoryBits = 0xFFFF;
BankEntry bankEntries[maxBankCategories];
int bankCount;
bool bankSorted;

} // namespace

// Drops the rules but leaves the categories, whose places the bank entries may still hold.
static void clearRules() {
    // The rules in use only: a start with no rules touches none of the table's pages.
    std::memset(rules, 0, static_cast<std::size_t>(ruleCount) * sizeof rules[0]);
    // After the memset above, whose length is taken from the old count.
    ruleCount = 0;
    rulesChanged = false;
    ruleIndex.built = false;
}

// The entries may stay in the table: sorting and looking up both stop at bankCount.
void clearBankCategories() {
    bankCount = 0;
    bankSorted = false;
}

// The whole tables are zeroed, not just the parts in use; zeroing the index also leaves it marked
// as not built.
void resetCategories() {
    clearRules();
    std::memset(rules, 0, sizeof rules);
    std::memset(categories, 0, sizeof categories);
    categoryCount = 0;
    std::memset(&ruleIndex, 0, sizeof ruleIndex);
    std::memset(bankEntries, 0, sizeof bankEntries);
    clearBankCategories();
}

// ---- Comparing ------------------------------------------------------------------------------

void foldForComparison(const char* cp437, char* out, std::size_t size) {
    std::size_t k = 0;
    // Goes on while two more letters and the final zero still fit, so a text too long for out is
    // cut and never overruns it. size must be at least 1.
    for (std::size_t i = 0; cp437[i] != '\0' && k + 2 < size; ++i) {
        // Each letter as the search compares it (é as e, Œ as OE), then in lower case.
        char letters[2];
        const int n = cp437::plainLetters(static_cast<unsigned char>(cp437[i]), letters);
        for (int j = 0; j < n; ++j) {
            const char c = letters[j];
            out[k++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    out[k] = '\0';
}

namespace {

// For folded text: a capital or an accented letter would not count as part of a word here.
bool isWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void trimRight(char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

const char* skipSpaces(const char* s) {
    while (*s == ' ')
        ++s;
    return s;
}

// The label, folded and trimmed, within its 29 bytes.
void foldedLabel(const char* label, char* out, std::size_t size) {
    // The copy gives the label a final zero, which its field may lack when all its bytes are used.
    // All labelBytes bytes are read, so label must be a full field, not a shorter string.
    char text[labelBytes + 1];
    std::memcpy(text, label, labelBytes);
    text[labelBytes] = '\0';
    foldForComparison(text, out, size);
    trimRight(out);
}

// Whether the folded label has word at a word's start.
bool hasWordStart(const char* label, const char* word, std::size_t length) {
    const std::size_t n = std::strlen(label);
    for (std::size_t i = 0; i + length <= n; ++i) {
        // A word starts at the label's first byte or after a byte that is no letter or digit. Its
        // end is not checked: "car" is found in "carte" but not in "macar".
        if (i > 0 && isWordCharacter(label[i - 1])) continue;
        if (std::memcmp(label + i, word, length) == 0) return true;
    }
    return false;
}

// * any text (none included), ? one character, anything else itself.
bool fits(const char* text, const char* pattern) {
    // The last * met, and where in the text its share ends for now. On a mismatch that * takes one
    // more character and the rest is tried again. With "*ab" on "aab": the first a fits, the
    // second is not b, so * takes the first a and "ab" then fits. Going back to an earlier * is
    // not needed, as a longer share for it could not fit more.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern, ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up; what is left of the pattern may only be *, each standing for nothing.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// A rule's folded pattern against a folded, trimmed label.
bool patternFits(RuleKind kind, const char* pattern, const char* text) {
    switch (kind) {
    case RuleKind::startsWith: {
        // Spaces at both ends of the pattern are ignored. The match may stop inside a word: "car"
        // fits "carte".
        const char* head = skipSpaces(pattern);
        std::size_t n = std::strlen(head);
        while (n > 0 && head[n - 1] == ' ')
            --n;
        // Without n > 0 a blank pattern would compare zero characters and fit every label.
        return n > 0 && std::strncmp(text, head, n) == 0;
    }
    // The whole label must fit, from first to last character: "leclerc" alone does not fit
    // "leclerc paris", "leclerc*" does.
    case RuleKind::pattern: return fits(text, pattern);
    case RuleKind::contains: {
        // Every word of the pattern, in any order.
        bool any = false;
        for (const char* p = pattern; *p != '\0';) {
            p = skipSpaces(p);
            const char* end = p;
            while (*end != '\0' && *end != ' ')
                ++end;
            if (end > p) {
                if (!hasWordStart(text, p, static_cast<std::size_t>(end - p))) return false;
                any = true;
            }
            p = end;
        }
        // False for a blank pattern, which has no word to look for and would otherwise fit
        // everything.
        return any;
    }
    }
    return false;
}

// ---- The index ----------------------------------------------------------------------------------

// A key: what kind of place it stands for (1 a word's start, 2 the label's start, 3 anywhere)
// and up to three folded bytes.
constexpr std::uint32_t wordStart = 1, labelStart = 2, anywhere = 3;
// The place goes in the top byte and the text's bytes below it, the first one highest: "edf" at a
// word's start gives 0x01656466, "ed" gives 0x01656400. Bytes past the third are dropped. As a
// place is at least 1, no key is 0, the mark of a free slot.
std::uint32_t keyOf(std::uint32_t place, const char* bytes, std::size_t n) {
    std::uint32_t key = place << 24;
    for (std::size_t i = 0; i < 3 && i < n; ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (16 - 8 * i);
    return key;
}

// A multiplicative hash: the product wraps at 32 bits and its top 12 bits are the slot, 0 to 4095.
// The shift by 20 goes with keySlots being 4096, so the two must change together.
std::size_t slotOf(std::uint32_t key) {
    return static_cast<std::size_t>((key * 2654435761u) >> 20) & (keySlots - 1);
}

// Slots are probed one after the other until the key or a free slot turns up; the search ends
// because the table has more slots than there can be keys.
void file(std::uint32_t key, int rule) {
    RuleIndex& x = ruleIndex;
    std::size_t s = slotOf(key);
    while (x.keys[s] != 0 && x.keys[s] != key)
        s = (s + 1) & (keySlots - 1);
    // An empty list must be marked as such, since first still holds what an earlier build left.
    if (x.keys[s] == 0) x.keys[s] = key, x.first[s] = -1;
    // Appended, so that each key's entries stay in rule order.
    const auto e = static_cast<std::int16_t>(x.entryCount++);
    x.rule[e] = static_cast<std::int16_t>(rule);
    x.next[e] = -1;
    // link points at the place that holds the next entry's number, first or next alike, so an
    // empty list and a longer one are extended in the same way.
    std::int16_t* link = &x.first[s];
    while (*link >= 0)
        link = &x.next[*link];
    *link = e;
}

// The longest space-separated part of a folded text: each part of a pattern of words, of the
// start of a label, or of a clean label stands at a word's start in the labels it matches.
void fileByLongestPart(const char* text, int rule) {
    const char *best = nullptr, *p = skipSpaces(text);
    std::size_t bestLength = 0;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != ' ')
            ++end;
        // On equal lengths the earlier part stays. A longer part fills more of the key's three
        // bytes: "sa edf" is filed under "edf".
        if (static_cast<std::size_t>(end - p) > bestLength)
            best = p, bestLength = static_cast<std::size_t>(end - p);
        p = skipSpaces(end);
    }
    // A blank text files nothing; a pattern of words or of a label's start that is blank fits no
    // label anyway.
    if (best != nullptr) file(keyOf(wordStart, best, bestLength), rule);
}

void prepareRules() {
    RuleIndex& x = ruleIndex;
    // The count alone would miss a rule altered in place, or rules reloaded in the same number:
    // those cases rely on built having been set to false.
    if (x.built && x.builtFor == ruleCount) return;
    std::memset(x.keys, 0, sizeof x.keys);
    x.entryCount = x.alwaysCount = x.anywhereCount = 0;
    for (int r = 0; r < ruleCount; ++r) {
        const CategoryRule& rule = rules[r];
        foldForComparison(rule.pattern, x.pattern[r], sizeof x.pattern[r]);
        foldedLabel(rule.cleanLabel, x.clean[r], sizeof x.clean[r]);
        if (rule.kind != RuleKind::pattern) {
            // One part is enough, even for a pattern of several words: a label that lacks it
            // cannot fit, and the others are checked later by patternFits.
            fileByLongestPart(x.pattern[r], r);
        } else if (const std::size_t literal = std::strcspn(x.pattern[r], "*?"); literal > 0) {
            // The text before the first * or ?, at the label's start.
            file(keyOf(labelStart, x.pattern[r], literal), r);
        } else {
            // "*leclerc*": its longest text between wildcards is somewhere in the label, filed
            // under its first two letters; a pattern with none longer than one, on every label.
            const char *best = nullptr, *p = x.pattern[r];
            std::size_t bestLength = 0;
            while (*p != '\0') {
                // The parts between wildcards are taken in turn, p then stepping over the wildcard
                // unless the pattern ends there. "*le*clerc" gives an empty part, "le", then
                // "clerc", the longest, filed under "cl".
                const std::size_t n = std::strcspn(p, "*?");
                if (n > bestLength) best = p, bestLength = n;
                p += n + (p[n] != '\0');
            }
            if (bestLength >= 2) file(keyOf(anywhere, best, 2), r), ++x.anywhereCount;
            else x.always[x.alwaysCount++] = static_cast<std::int16_t>(r);
        }
        // A label that already carries the clean label thus still finds its rule. Both entries may
        // fall under one key; candidatesOf takes the rule once all the same.
        if (x.clean[r][0] != '\0') fileByLongestPart(x.clean[r], r);
    }
    x.built = true;
    x.builtFor = ruleCount;
}

// Must give the same answer as ruleMatches, here with the texts folded beforehand. The index has
// to be up to date: firstMatching sees to it.
bool preparedMatches(int r, const char* text) {
    const RuleIndex& x = ruleIndex;
    return patternFits(rules[r].kind, x.pattern[r], text) ||
           (x.clean[r][0] != '\0' && std::strcmp(x.clean[r], text) == 0);
}

// The rules filed under the keys a folded label holds, each once, in rule order.
int candidatesOf(const char* text, std::int16_t* out) {
    const RuleIndex& x = ruleIndex;
    // Keeps a rule reached by several keys from being listed twice, and so keeps out within
    // maxRules places.
    bool seen[maxRules] = {};
    int n = 0;
    auto take = [&](std::uint32_t key) {
        // The same probing as in file: a free slot met before the key means that no rule is filed
        // under it.
        std::size_t s = slotOf(key);
        while (x.keys[s] != 0 && x.keys[s] != key)
            s = (s + 1) & (keySlots - 1);
        if (x.keys[s] == 0) return;
        for (std::int16_t e = x.first[s]; e >= 0; e = x.next[e])
            if (!seen[x.rule[e]]) seen[x.rule[e]] = true, out[n++] = x.rule[e];
    };
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) {
        // The same test of a word's start as in hasWordStart. A stricter one here would leave out
        // rules that do fit.
        if (i > 0 && isWordCharacter(text[i - 1])) continue;
        // A part of one or two letters is filed under a shorter key, so all three lengths are
        // asked: for "edf", "e", "ed" and "edf".
        for (std::size_t k = 1; k <= 3 && i + k <= length; ++k)
            take(keyOf(wordStart, text + i, k));
    }
    for (std::size_t k = 1; k <= 3 && k <= length; ++k)
        take(keyOf(labelStart, text, k));
    // The pairs of the label, overlapping ones too, are looked up just when some rule needs them.
    if (x.anywhereCount > 0)
        for (std::size_t i = 0; i + 2 <= length; ++i)
            take(keyOf(anywhere, text + i, 2));
    for (int a = 0; a < x.alwaysCount; ++a)
        if (!seen[x.always[a]]) seen[x.always[a]] = true, out[n++] = x.always[a];
    // The rules were gathered in the order of the label's keys; sorting puts back the rule order
    // that decides which one wins.
    std::sort(out, out + n);
    return n;
}

// The first rule that matches a folded label and, with renaming, gives a clean label.
int firstMatching(const char* text, bool renaming) {
    prepareRules();
    std::int16_t candidates[maxRules];
    // A shared key makes a rule likely, not certain, so each candidate is still compared in full
    // until one fits. With renaming, a rule without a clean label is passed over, so the rule that
    // renames a label may not be the one that classes it.
    const int n = candidatesOf(text, candidates);
    for (int k = 0; k < n; ++k)
        if ((!renaming || rules[candidates[k]].cleanLabel[0] != '\0') &&
            preparedMatches(candidates[k], text))
            return candidates[k];
    return -1;
}

} // namespace

// why is written on refusal and left alone otherwise.
bool patternReadable(RuleKind kind, const char* pattern, char* why, std::size_t size) {
    char folded[patternBytes * 2];
    foldForComparison(pattern, folded, sizeof folded);
    bool something = false;
    // Looks for one character that is not a space nor, in a pattern of kind "motif", a wildcard.
    // Punctuation is enough.
    for (const char* p = folded; *p != '\0'; ++p)
        something =
            something || (*p != ' ' && (kind != RuleKind::pattern || (*p != '*' && *p != '?')));
    const char* reason = nullptr;
    if (std::strlen(pattern) >= static_cast<std::size_t>(patternBytes))
        reason = "motif de plus de 63 caractères"_cp;
    else if (std::strchr(pattern, '\t') != nullptr) reason = "motif avec une tabulation";
    else if (!something)
        reason = kind == RuleKind::pattern ? "motif sans lettre ni chiffre (seulement * et ?)"
                                           : "motif vide";
    if (reason == nullptr) return true;
    std::snprintf(why, size, "%s", reason);
    return false;
}

// Tries one rule without the index, so the rule need not be in the table nor the index built. It
// folds all three texts at each call; preparedMatches is the quicker way for a rule in the table.
bool ruleMatches(const CategoryRule& rule, const char* label) {
    char text[labelBytes * 2 + 1], pattern[patternBytes * 2 + 1], clean[labelBytes * 2 + 1];
    foldedLabel(label, text, sizeof text);
    foldForComparison(rule.pattern, pattern, sizeof pattern);
    foldedLabel(rule.cleanLabel, clean, sizeof clean);
    return patternFits(rule.kind, pattern, text) ||
           (clean[0] != '\0' && std::strcmp(clean, text) == 0);
}

int ruleFor(const char* label) {
    char text[labelBytes * 2 + 1];
    foldedLabel(label, text, sizeof text);
    return firstMatching(text, false);
}

int categoryOfLabel(const char* label) {
    const int rule = ruleFor(label);
    return rule < 0 ? -1 : rules[rule].category;
}

// A rule outranks the bank: the bank's category counts only when no rule fits the label.
int operationCategory(const Operation& op) {
    const int byRule = categoryOfLabel(op.label);
    return byRule >= 0 ? byRule : bankCategoryOf(op);
}

// label is folded into text before out is written, so both may be the same field, as
// cleanAdditionLabel has it. out is a whole label field of labelBytes bytes and is untouched when
// the result is false.
bool cleanLabelFor(const char* label, char* out) {
    char text[labelBytes * 2 + 1];
    foldedLabel(label, text, sizeof text);
    const int rule = firstMatching(text, true);
    if (rule < 0) return false;
    // Fills the field with zeros first, so that nothing of a longer old label stays behind the new
    // one.
    std::memset(out, 0, labelBytes);
    std::memcpy(out, rules[rule].cleanLabel, std::strlen(rules[rule].cleanLabel));
    return true;
}

// A label for which labelCheque gives a number other than 0 keeps its text, whatever the rules
// say.
bool cleanAdditionLabel(char* label) {
    return labelCheque(label) == 0 && cleanLabelFor(label, label);
}

// ---- Categories -------------------------------------------------------------------------------

const char* categoryNameProblem(const char* name) {
    // Null means that the name is good. The empty name is dealt with first, as the test of the
    // last character needs one. With no colon at an end and none doubled, every part has text,
    // which categoryNamed relies on to cut off a parent's name.
    const std::size_t length = std::strlen(name);
    if (length == 0) return "catégorie sans nom"_cp;
    if (length >= static_cast<std::size_t>(categoryNameBytes))
        return "nom de catégorie de plus de 40 caractères"_cp;
    if (name[0] == ':' || name[length - 1] == ':' || std::strstr(name, "::") != nullptr)
        return "nom de catégorie avec une partie vide (« : » en trop)"_cp;
    if (std::strchr(name, '\t') != nullptr) return "nom de catégorie avec une tabulation"_cp;
    return nullptr;
}

// Finds the category or adds it; -1 when the name is refused or the table is full. Names are
// compared byte for byte, case and accents included.
int categoryNamed(const char* name) {
    if (categoryNameProblem(name) != nullptr) return -1;
    for (int i = 0; i < categoryCount; ++i)
        if (std::strcmp(categories[i].name, name) == 0) return i;
    // Its parent first: "Maison:Énergie" needs "Maison".
    int parent = -1;
    // Cut at the last colon, then the same for the parent: "Maison:Eau:Froide" in an empty table
    // makes "Maison" at 0, "Maison:Eau" at 1 and the full name at 2.
    if (const char* colon = std::strrchr(name, ':')) {
        char parentName[categoryNameBytes];
        std::snprintf(parentName, sizeof parentName, "%.*s", static_cast<int>(colon - name), name);
        parent = categoryNamed(parentName);
        if (parent < 0) return -1;
    }
    // Tested after the parent has been added, since the parent may have taken the last place. It
    // then stays in the table without its child.
    if (categoryCount == maxCategories) return -1;
    Category& c = categories[categoryCount];
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.parent = parent;
    return categoryCount++;
}

const char* categoryName(int category) {
    return category >= 0 && category < categoryCount ? categories[category].name
                                                     : unclassedScreenName;
}

void categoryAccountName(int category, char* out, std::size_t size) {
    // Capitals to small letters, the accented ones of CP437 too.
    static constexpr unsigned char capitals[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86},
                                                    {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
                                                    {0x9A, 0x81}, {0xA5, 0xA4}};
    // A negative number is an unclassed operation. One past the table would come out under the
    // screen's name for it, through categoryName.
    const char* name = category >= 0 ? categoryName(category) : "à classer"_cp;
    std::size_t k = 0;
    bool space = true; // no space at a part's start, none twice
    for (const char* p = name; *p != '\0' && k + 1 < size; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        // Going on after a match is harmless: none of the small letters is itself in the list of
        // capitals.
        for (const auto& pair : capitals)
            if (c == pair[0]) c = pair[1];
        // A journal's account name ends at two spaces or a tab, its comments start at ";".
        if (c == ';') c = ',';
        if (c == ' ' || c == 0xFF || c == '\t') {
            if (space) continue;
            space = true;
            c = ' ';
        } else {
            // A space already written before a colon is taken back, and one after it is skipped:
            // "Maison : Eau" becomes "maison:eau".
            if (c == ':' && k > 0 && out[k - 1] == ' ') --k;
            space = c == ':';
        }
        out[k++] = static_cast<char>(c);
    }
    while (k > 0 && out[k - 1] == ' ')
        --k;
    out[k] = '\0';
}

// ---- Changing the rules ----------------------------------------------------------------------

CategoryRule makeRule(RuleKind kind, const char* pattern, int category, const char* cleanLabel) {
    // The empty braces zero the whole rule, so the ends of its text fields hold no leftovers.
    // Texts too long are cut without a word.
    CategoryRule r{};
    r.kind = kind;
    std::snprintf(r.pattern, sizeof r.pattern, "%s", pattern);
    r.category = category;
    // Limited to labelCharacters and not to the size of the field, so that the clean label is no
    // longer than a label's text may be.
    std::snprintf(r.cleanLabel, labelCharacters + 1, "%s", cleanLabel);
    return r;
}

// To be called after any change to a rule in the table: it marks the rules as unsaved and makes
// the next lookup fold and file them again.
void rulesEdited() {
    rulesChanged = true;
    ruleIndex.built = false;
}

// at may be ruleCount, which adds at the end. rule is read after the others have been shifted, so
// it should be held outside the table.
bool insertRule(int at, const CategoryRule& rule) {
    if (ruleCount >= maxRules || at < 0 || at > ruleCount) return false;
    std::memmove(&rules[at + 1], &rules[at],
                 static_cast<std::size_t>(ruleCount - at) * sizeof rules[0]);
    rules[at] = rule;
    ++ruleCount;
    rulesEdited();
    return true;
}

void replaceRule(int at, const CategoryRule& rule) {
    if (at < 0 || at >= ruleCount) return;
    rules[at] = rule;
    rulesEdited();
}

void removeRule(int at) {
    if (at < 0 || at >= ruleCount) return;
    std::memmove(&rules[at], &rules[at + 1],
                 static_cast<std::size_t>(ruleCount - at - 1) * sizeof rules[0]);
    --ruleCount;
    // The last place was copied one down and would keep its old rule; clearRules zeroes the places
    // in use alone and counts on the others being blank.
    rules[ruleCount] = CategoryRule{};
    rulesEdited();
}

// Changes which of two neighbours is tried first. direction is -1 for up, 1 for down; at either
// end of the list nothing moves and the result is false.
bool moveRule(int at, int direction) {
    const int to = at + direction;
    if (at < 0 || at >= ruleCount || to < 0 || to >= ruleCount) return false;
    std::swap(rules[at], rules[to]);
    rulesEdited();
    return true;
}

// ---- Significant words --------------------------------------------------------------------------

void significantWords(const char* label, char* out, std::size_t size) {
    // What banks put around the name of whom is paid.
    static constexpr const char* bankWords[] = {
        "cb",         "carte",      "prlv",     "prelevement", "sepa",   "vir",      "virement",
        "inst",       "ech",        "echeance", "facture",     "fact",   "paiement", "retrait",
        "dab",        "chq",        "cheque",   "remise",      "recu",   "emis",     "frais",
        "commission", "cotisation", "avoir",    "ref",         "mandat", "date",     "ttc",
        "les",        "des",        "pour",     "par",         "sur",    "avec",     "dans"};
    // Keeps up to four words as the label spells them, one space between: "CARTE 12/03 LECLERC
    // PARIS" gives "LECLERC PARIS", as "carte" is a bank's word and the numbers are dropped.
    char text[labelBytes + 1];
    labelText(label, text);
    std::size_t k = 0;
    int words = 0;
    const char* firstWord = nullptr;
    std::size_t firstLength = 0;
    out[0] = '\0';
    for (const char* p = text; *p != '\0';) {
        // A word: letters and digits of the label (its accented letters among them).
        auto letter = [](char c) {
            char folded[4];
            const char one[2] = {c, '\0'};
            foldForComparison(one, folded, sizeof folded);
            return isWordCharacter(folded[0]);
        };
        while (*p != '\0' && !letter(*p))
            ++p;
        const char* start = p;
        while (*p != '\0' && letter(*p))
            ++p;
        const auto length = static_cast<std::size_t>(p - start);
        // Happens when only separators were left before the end of the text.
        if (length == 0) break;
        char word[labelBytes + 1], folded[2 * labelBytes + 1];
        std::snprintf(word, sizeof word, "%.*s", static_cast<int>(length), start);
        foldForComparison(word, folded, sizeof folded);
        bool digits = false;
        for (const char* c = folded; *c != '\0'; ++c)
            digits = digits || (*c >= '0' && *c <= '9');
        // Kept in case every word turns out to be noise: a bank's word will do here, one with a
        // digit will not.
        if (firstWord == nullptr && !digits) firstWord = start, firstLength = length;
        bool noise = digits || std::strlen(folded) < 3;
        for (const char* b : bankWords)
            noise = noise || std::strcmp(folded, b) == 0;
        // Room is asked for a space, the word and the final zero. A word that does not fit is
        // skipped, and a shorter one after it may still be taken.
        if (noise || words == 4 || k + length + 2 > size) continue;
        if (k > 0) out[k++] = ' ';
        std::memcpy(out + k, start, length);
        k += length;
        out[k] = '\0';
        ++words;
    }
    // "VIR SEPA" has nothing but bank words, so its first one, "VIR", is given. With no word free
    // of digits, out stays empty.
    if (words == 0 && firstWord != nullptr && firstLength + 1 <= size)
        std::snprintf(out, size, "%.*s", static_cast<int>(firstLength), firstWord);
}

// ---- The bank's categories ---------------------------------------------------------------------

namespace {

// An operation finds its entry when date, amount and folded label give the same bytes, so the
// amount must be equal to the last bit while case and accents in the label do not matter.
std::uint64_t bankKey(int dayNumber, double francs, const char* label) {
    char text[labelBytes * 2 + 1];
    foldedLabel(label, text, sizeof text);
    // FNV-1a over the date, the amount's bits and the folded label.
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char*>(bytes)[i];
            h *= 1099511628211ull;
        }
    };
    const double amount = francs == 0.0 ? 0.0 : francs; // -0 as 0
    add(&dayNumber, sizeof dayNumber);
    add(&amount, sizeof amount);
    add(text, std::strlen(text));
    // The low 16 bits are cleared to make room for the category.
    return h & ~bankCategoryBits;
}

// Run by the lookups and not by the additions, so that a long series of additions costs one sort.
void sortBankCategories() {
    if (bankSorted) return;
    std::sort(bankEntries, bankEntries + bankCount); // no heap, unlike a stable sort
    bankSorted = true;
}

} // namespace

// False when the table is full or the category cannot be had. The table is tested first, so that
// no category is created for an entry that has no place.
bool addBankCategory(int day, int month, int year, double francs, const char* label,
                     const char* category) {
    if (bankCount >= maxBankCategories) return false;
    const int c = categoryNamed(category);
    if (c < 0) return false;
    bankEntries[bankCount++] =
        bankKey(dateDayNumber(day, month, year), francs, label) | static_cast<BankEntry>(c);
    bankSorted = false;
    return true;
}

int bankCategoryOf(const Operation& op) {
    // Spares the hashing of the label when the bank gave no category.
    if (bankCount == 0) return -1;
    sortBankCategories();
    const BankEntry wanted = bankKey(dateDayNumber(op.day, op.month, op.year), op.amount, op.label);
    const BankEntry* end = bankEntries + bankCount;
    // wanted has zeros where an entry has its category, so the first entry not below it is the
    // first with the same key, if there is one. When the same key was added with categories 3 and
    // 7, the sort puts 3 first and 3 is the answer.
    const BankEntry* found =
        std::lower_bound(static_cast<const BankEntry*>(bankEntries), end, wanted);
    return found != end && (*found & ~bankCategoryBits) == wanted
               ? static_cast<int>(*found & bankCategoryBits)
               : -1;
}

// ---- The month's picture -----------------------------------------------------------------------

void computeMonthPicture(int month, int year, MonthPicture& picture) {
    picture = MonthPicture{};
    picture.month = month, picture.year = year;
    // Months are numbered from year 0: March 2024 is 2024 × 12 + 2 = 24290, and the oldest of the
    // twelve is 24279, April 2023.
    const int target = year * 12 + (month - 1), oldest = target - 11;
    double before = 0.0, moves[12] = {};
    // Where each category's totals are in picture.totals (+1: À classer at 0), -1 none yet.
    int slot[maxCategories + 1];
    for (int& s : slot)
        s = -1;
    // One pass, in whatever order the operations stand: what is older than the twelve months goes
    // into a single sum, the rest into the sum of its month.
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        const int place = op.year * 12 + (op.month - 1) - oldest;
        if (place < 0) {
            before += op.amount;
            continue;
        }
        // Operations after the month shown have no part in any figure of the picture.
        if (place > 11) continue;
        moves[place] += op.amount;
        // Place 11 is the month shown. Stopping here for the others spares them the search through
        // the rules.
        if (place != 11) continue;
        const int category = operationCategory(op);
        // A reference, so that the place given just below is remembered for the category's next
        // operation.
        int& s = slot[category + 1];
        if (s < 0) {
            s = picture.totalCount++;
            picture.totals[s] = {category, 0.0, 0.0, 0};
        }
        // Debits are added up as positive amounts: -50 adds 50 to debits. An amount of 0 goes with
        // the credits.
        CategoryTotal& t = picture.totals[s];
        (op.amount < 0 ? t.debits : t.credits) += op.amount < 0 ? -op.amount : op.amount;
        ++t.count;
        (op.amount < 0 ? picture.debits : picture.credits) +=
            op.amount < 0 ? -op.amount : op.amount;
        ++picture.count;
    }
    double balance = before;
    for (int k = 0; k < 12; ++k) {
        const int m = oldest + k;
        // Taken before the month's own moves are added, so that opening plus those moves gives
        // closing.
        if (k == 11) picture.opening = balance;
        balance += moves[k];
        // Back from the month's number: 24279 gives 24279 % 12 + 1 = 4 and 24279 / 12 = 2023.
        picture.balances[k] = {m % 12 + 1, m / 12, balance};
    }
    picture.closing = balance;
    std::sort(picture.totals, picture.totals + picture.totalCount,
              [](const CategoryTotal& a, const CategoryTotal& b) {
                  // The most money moved comes first, both ways added. Equal totals go by category
                  // number, which differs between any two entries, so the order does not depend on
                  // the sort.
                  const double x = a.debits + a.credits, y = b.debits + b.credits;
                  if (x != y) return x > y;
                  return a.category < b.category;
              });
}

// Classes operations as computeMonthPicture does, so the list agrees with the count of that
// category's total; -1 lists the unclassed ones. found needs room for as many as account.count.
int monthOperationsOf(int month, int year, int category, std::int16_t* found) {
    int n = 0;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        if (op.month == month && op.year == year && operationCategory(op) == category)
            found[n++] = static_cast<std::int16_t>(i);
    }
    return n;
}

// ---- The section ------------------------------------------------------------------------------

namespace {

// The place of a word is the value of its RuleKind, cast one way in reading and the other in
// writing: the order must follow the enum.
constexpr const char* kindNames[3] = {"contient", "commence", "motif"};

} // namespace

bool readRuleRecord(std::string_view record, CategoryRule& rule, char* why, std::size_t size) {
    std::string_view f[5];
    const int n = splitCompanionFields(record, f, 5);
    if (n < 3 || n > 4) return refuseCompanionRecord(why, size, "pas une règle (3 ou 4 champs)"_cp);
    // Starts from a blank rule, so a record of three fields leaves the clean label empty. After a
    // refusal the rule may be partly filled.
    rule = CategoryRule{};
    const int kind = companionNameIndex(f[0], kindNames, 3);
    if (kind < 0) return refuseCompanionRecord(why, size, "ni contient, ni commence, ni motif");
    rule.kind = static_cast<RuleKind>(kind);
    if (!readCompanionLabel(f[1], rule.pattern, sizeof rule.pattern))
        return refuseCompanionRecord(why, size, "motif de plus de 63 caractères"_cp);
    char reason[96];
    if (!patternReadable(rule.kind, rule.pattern, reason, sizeof reason))
        return refuseCompanionRecord(why, size, reason);
    char name[categoryNameBytes * 2];
    // Reading a rule adds its category, and any parent missing, to the table when it is new. A
    // record refused further on does not take it out again.
    if (!readCompanionLabel(f[2], name, sizeof name) || (rule.category = categoryNamed(name)) < 0)
        return refuseCompanionRecord(why, size, "catégorie vide, trop longue ou en trop"_cp);
    if (n == 4 && !readOperationLabelField(f[3], rule.cleanLabel, true))
        return refuseCompanionRecord(why, size, "libellé propre de plus de 26 caractères"_cp);
    return true;
}

// The category must be a valid place in the table: it is used as an index without a test.
void writeRuleRecord(CompanionWriter& w, const CategoryRule& rule) {
    writeTextField(w, kindNames[static_cast<int>(rule.kind)]);
    writeLabelField(w, rule.pattern);
    writeLabelField(w, categories[rule.category].name);
    // An empty clean label is left out, which gives the record of three fields that readRuleRecord
    // accepts.
    if (rule.cleanLabel[0] != '\0') writeLabelField(w, rule.cleanLabel);
    endCompanionRecord(w);
}

namespace {

bool loadRules(std::string_view body, int firstLine, char* why, std::size_t size) {
    // The rules held until now go first, and the index is marked stale, which matters when as many
    // rules are read as there were before.
    clearRules();
    auto read = [](std::string_view record, int k, char* reason, std::size_t n) {
        return readRuleRecord(record, rules[k], reason, n);
    };
    const bool whole = readCompanionRecords(body, firstLine, maxRules, read, ruleCount, why, size);
    // All or nothing: one bad record leaves no rules, not those read before it.
    if (!whole) clearRules();
    rulesChanged = false;
    return whole;
}

bool rulesEdit(CompanionWriter& w, CompanionEdit& edit, bool) {
    // Names the columns in the order in which writeRuleRecord fills them.
    writeCompanionLine(w, "# contient/commence/motif\tmotif\tcatégorie\tlibellé propre");
    for (int i = 0; i < ruleCount; ++i)
        writeRuleRecord(w, rules[i]);
    edit = {"regles", {}, false};
    return true;
}

} // namespace

// The handlers by which the companion file's code deals with the rules: clear, load, whether there
// are changes to save, write, and forget the changes. They stand in the order of the struct's
// fields.
const CompanionSectionOwner rulesOwner = {"regles",  clearRules,
                                          loadRules, [] { return rulesChanged; },
                                          rulesEdit, [] { rulesChanged = false; }};

// ---- Other programs
// ------------------------------------------------------------------------------

bool readCategoriesBeside(const char* accountFile, char* why, std::size_t size) {
    char path[4200];
    // No companion path, like no companion file just below, is no error: the rules and bank
    // entries stay as they are.
    if (!companionPathFor(accountFile, path, sizeof path)) return true;
    MappedFile file;
    const ReadStatus status = mapRegularFile(path, maxCompanionBytes, file);
    if (status == ReadStatus::missing) return true;
    if (status != ReadStatus::ok) {
        std::snprintf(why, size, "%s", "annexe illisible");
        return false;
    }
    const std::string_view text(file.data, file.length);
    bool ok = true;
    // With another version neither section is read, and what is in memory stays.
    if (companionVersionOf(text) != companionVersion) {
        std::snprintf(why, size, "%s",
                      "annexe illisible (ligne 1) ou d'une version plus récente"_cp);
        ok = false;
    } else {
        char reason[160];
        CompanionSection section;
        if (findCompanionSection(text, rulesOwner.name, section) &&
            !rulesOwner.load(section.body, section.firstLine, reason, sizeof reason)) {
            std::snprintf(why, size, "[regles] %s", reason);
            ok = false;
        }
        // Emptied before the lines are read, and even when the section is absent, so that no entry
        // from an earlier read remains.
        clearBankCategories();
        if (findCompanionSection(text, importedLinesOwner.name, section) &&
            !importedLinesOwner.load(section.body, section.firstLine, reason, sizeof reason)) {
            // The first problem is the one told: a failure in the rules has already filled why.
            // The lines are read in both cases.
            if (ok) std::snprintf(why, size, "[lignes] %s", reason);
            ok = false;
        }
    }
    // Last, because text and the section bodies point into the mapped bytes.
    unmapFile(file);
    return ok;
}
