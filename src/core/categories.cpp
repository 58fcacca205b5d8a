#include "core/categories.h"

#include "core/account.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>

CategoryRule rules[maxRules];
int ruleCount;
Category categories[maxCategories];
int categoryCount;
bool rulesChanged;

void resetCategories() {
    std::memset(rules, 0, sizeof rules);
    std::memset(categories, 0, sizeof categories);
    ruleCount = categoryCount = 0;
    rulesChanged = false;
}

// ---- Comparing ------------------------------------------------------------------------------

void foldForComparison(const char* cp437, char* out, std::size_t size) {
    std::size_t k = 0;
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

bool isWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The label, folded, within its 29 bytes.
void foldedLabel(const char* label, char* out, std::size_t size) {
    char text[labelBytes + 1];
    std::memcpy(text, label, labelBytes);
    text[labelBytes] = '\0';
    foldForComparison(text, out, size);
}

// Whether the folded label has word at a word's start.
bool hasWordStart(const char* label, const char* word, std::size_t length) {
    const std::size_t n = std::strlen(label);
    for (std::size_t i = 0; i + length <= n; ++i) {
        if (i > 0 && isWordCharacter(label[i - 1])) continue;
        if (std::memcmp(label + i, word, length) == 0) return true;
    }
    return false;
}

// * any text (none included), ? one character, anything else itself.
bool fits(const char* text, const char* pattern) {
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
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void trimRight(char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

} // namespace

bool patternReadable(RuleKind kind, const char* pattern, char* why, std::size_t size) {
    char folded[patternBytes * 2];
    foldForComparison(pattern, folded, sizeof folded);
    bool something = false;
    for (const char* p = folded; *p != '\0'; ++p)
        something =
            something || (*p != ' ' && (kind != RuleKind::pattern || (*p != '*' && *p != '?')));
    const char* reason = nullptr;
    if (std::strlen(pattern) >= static_cast<std::size_t>(patternBytes))
        reason = "motif de plus de 63 caractères"_cp;
    else if (!something)
        reason = kind == RuleKind::pattern ? "motif sans lettre ni chiffre (seulement * et ?)"
                                           : "motif vide";
    if (reason == nullptr) return true;
    std::snprintf(why, size, "%s", reason);
    return false;
}

bool ruleMatches(const CategoryRule& rule, const char* label) {
    char text[labelBytes * 2 + 1], pattern[patternBytes * 2 + 1];
    foldedLabel(label, text, sizeof text);
    trimRight(text);
    foldForComparison(rule.pattern, pattern, sizeof pattern);
    switch (rule.kind) {
    case RuleKind::startsWith: {
        const char* p = pattern;
        while (*p == ' ')
            ++p;
        char head[patternBytes * 2 + 1];
        std::snprintf(head, sizeof head, "%s", p);
        trimRight(head);
        return head[0] != '\0' && std::strncmp(text, head, std::strlen(head)) == 0;
    }
    case RuleKind::pattern: return fits(text, pattern);
    case RuleKind::contains: {
        // Every word of the pattern, in any order.
        bool any = false;
        for (const char* p = pattern; *p != '\0';) {
            while (*p == ' ')
                ++p;
            const char* end = p;
            while (*end != '\0' && *end != ' ')
                ++end;
            if (end > p) {
                if (!hasWordStart(text, p, static_cast<std::size_t>(end - p))) return false;
                any = true;
            }
            p = end;
        }
        return any;
    }
    }
    return false;
}

int ruleFor(const char* label) {
    for (int i = 0; i < ruleCount; ++i)
        if (ruleMatches(rules[i], label)) return i;
    return -1;
}

int categoryOfLabel(const char* label) {
    const int rule = ruleFor(label);
    return rule < 0 ? -1 : rules[rule].category;
}

int categoryNamed(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= static_cast<std::size_t>(categoryNameBytes) || name[0] == ':' ||
        name[length - 1] == ':' || std::strstr(name, "::") != nullptr)
        return -1;
    for (int i = 0; i < categoryCount; ++i)
        if (std::strcmp(categories[i].name, name) == 0) return i;
    // Its parent first: "Maison:Énergie" needs "Maison".
    int parent = -1;
    if (const char* colon = std::strrchr(name, ':')) {
        char parentName[categoryNameBytes];
        std::snprintf(parentName, sizeof parentName, "%.*s", static_cast<int>(colon - name), name);
        parent = categoryNamed(parentName);
        if (parent < 0) return -1;
    }
    if (categoryCount == maxCategories) return -1;
    Category& c = categories[categoryCount];
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.parent = parent;
    return categoryCount++;
}

// ---- The section ------------------------------------------------------------------------------

namespace {

constexpr const char* kindNames[3] = {"contient", "commence", "motif"};

} // namespace

bool readRuleRecord(std::string_view record, CategoryRule& rule, char* why, std::size_t size) {
    std::string_view f[5];
    const int n = splitCompanionFields(record, f, 5);
    if (n < 3 || n > 4) return refuseCompanionRecord(why, size, "pas une règle (3 ou 4 champs)"_cp);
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
    if (!readCompanionLabel(f[2], name, sizeof name) || (rule.category = categoryNamed(name)) < 0)
        return refuseCompanionRecord(why, size, "catégorie vide, trop longue ou en trop"_cp);
    if (n == 4 && !readOperationLabelField(f[3], rule.cleanLabel, true))
        return refuseCompanionRecord(why, size, "libellé propre de plus de 26 caractères"_cp);
    return true;
}

void writeRuleRecord(CompanionWriter& w, const CategoryRule& rule) {
    writeTextField(w, kindNames[static_cast<int>(rule.kind)]);
    writeLabelField(w, rule.pattern);
    writeLabelField(w, categories[rule.category].name);
    if (rule.cleanLabel[0] != '\0') writeLabelField(w, rule.cleanLabel);
    endCompanionRecord(w);
}

namespace {

bool loadRules(std::string_view body, int firstLine, char* why, std::size_t size) {
    resetCategories();
    auto read = [](std::string_view record, int k, char* reason, std::size_t n) {
        return readRuleRecord(record, rules[k], reason, n);
    };
    if (readCompanionRecords(body, firstLine, maxRules, read, ruleCount, why, size)) return true;
    resetCategories();
    return false;
}

bool rulesEdit(CompanionEdit& edit, bool) {
    static char sectionText[maxRules * 320]; // what is written, until the next write
    CompanionWriter w = companionWriter(sectionText, sizeof sectionText);
    writeCompanionLine(w, "# contient/commence/motif\tmotif\tcatégorie\tlibellé propre");
    for (int i = 0; i < ruleCount; ++i)
        writeRuleRecord(w, rules[i]);
    if (w.overflowed) return false;
    edit = {"regles", writtenText(w), false};
    return true;
}

} // namespace

const CompanionSectionOwner rulesOwner = {"regles",  resetCategories,
                                          loadRules, [] { return rulesChanged; },
                                          rulesEdit, [] { rulesChanged = false; }};
