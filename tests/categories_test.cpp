// Categories by rules: which rule classes a label (words, accents, case, parents, the first
// that matches), and the rules' records in the companion file.
#include "fixture.h"

#include "core/categories.h"

#include <string>

namespace {

std::string fromCp437(const char* text) {
    std::string out;
    for (; *text != '\0'; ++text) {
        char glyph[4];
        out.append(glyph, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(*text), glyph)));
    }
    return out;
}

class Categories : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        resetCategories();
    }
    void rule(RuleKind kind, const char* pattern, const char* category, const char* clean = "") {
        CategoryRule& r = rules[ruleCount++];
        r.kind = kind;
        std::snprintf(r.pattern, sizeof r.pattern, "%s", toCp437(pattern).c_str());
        r.category = categoryNamed(toCp437(category).c_str());
        std::snprintf(r.cleanLabel, sizeof r.cleanLabel, "%s", toCp437(clean).c_str());
    }
    std::string categoryOf(const char* label) {
        char l[29] = {};
        std::snprintf(l, sizeof l, "%s", toCp437(label).c_str());
        int c = categoryOfLabel(l);
        return c < 0 ? "À classer" : fromCp437(categories[c].name);
    }
};

} // namespace

TEST_F(Categories, TheFirstRuleThatMatchesTheFoldedLabelWins) {
    rule(RuleKind::contains, "free mobile", "Téléphone:Mobile", "Free mobile");
    rule(RuleKind::startsWith, "PRLV SEPA EDF", "Maison:Énergie", "EDF");
    rule(RuleKind::pattern, "cb *leclerc*", "Courses");
    rule(RuleKind::contains, "noël", "Cadeaux");
    rule(RuleKind::contains, "edf", "Maison:Électricité"); // after the EDF rule above
    rule(RuleKind::pattern, "cheque ???????", "Chèques");
    struct Case {
        const char* label;
        const char* category;
    } cases[] = {
        {"PRLV SEPA FREE MOBILE ECH/1", "Téléphone:Mobile"},
        {"Mobile Free", "Téléphone:Mobile"},         // words in any order
        {"FREEMOBILE", "À classer"},                 // words, not parts of one
        {"prlv sepa edf clients", "Maison:Énergie"}, // case
        {"CB E.LECLERC 17/12", "Courses"},
        {"CB LECLERC", "Courses"},      // * matches no text too
        {"Leclerc CB", "À classer"},    // a pattern is the whole label
        {"Noel chez Mamie", "Cadeaux"}, // accents ignored both ways
        {"NOEL", "Cadeaux"},
        {"REDFOX", "À classer"},
        {"Facture EDF", "Maison:Électricité"},
        {"Cheque 1234567", "Chèques"},
        {"Cheque 12345678", "À classer"},
        {"", "À classer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(categoryOf(c.label), c.category) << c.label;

    // Parents are categories of their own, made once.
    ASSERT_GE(categoryNamed("Maison"_cp), 0);
    EXPECT_EQ(categories[rules[1].category].parent, categoryNamed("Maison"_cp));
    EXPECT_EQ(categories[rules[4].category].parent, categoryNamed("Maison"_cp));
    EXPECT_EQ(categories[categoryNamed("Maison"_cp)].parent, -1);
    for (const char* bad : {"", ":Mobile", "Mobile:", "A::B"})
        EXPECT_EQ(categoryNamed(bad), -1) << bad;
}

TEST_F(Categories, PatternsThatCannotBeRulesAreRefusedWithTheirReason) {
    char why[96];
    EXPECT_TRUE(patternReadable(RuleKind::pattern, "cb *", why, sizeof why));
    EXPECT_FALSE(patternReadable(RuleKind::pattern, "*?*", why, sizeof why));
    EXPECT_STREQ(why, "motif sans lettre ni chiffre (seulement * et ?)");
    EXPECT_FALSE(patternReadable(RuleKind::contains, "   ", why, sizeof why));
    EXPECT_STREQ(why, "motif vide");
    EXPECT_FALSE(
        patternReadable(RuleKind::contains, std::string(64, 'a').c_str(), why, sizeof why));
}

TEST_F(Categories, RecordsReadBackAsWritten) {
    rule(RuleKind::contains, "free mobile", "Téléphone:Mobile", "Free mobile");
    rule(RuleKind::pattern, "cb *leclerc*", "Courses");
    char buffer[512];
    CompanionWriter w = companionWriter(buffer, sizeof buffer);
    writeRuleRecord(w, rules[0]);
    writeRuleRecord(w, rules[1]);
    EXPECT_EQ(writtenText(w), "contient\tfree mobile\tTéléphone:Mobile\tFree mobile\n"
                              "motif\tcb *leclerc*\tCourses\n");
    CategoryRule back{};
    char why[96];
    ASSERT_TRUE(
        readRuleRecord("commence\tPRLV SEPA EDF\tMaison:Énergie\tEDF", back, why, sizeof why))
        << why;
    EXPECT_EQ(back.kind, RuleKind::startsWith);
    EXPECT_EQ(fromCp437(categories[back.category].name), "Maison:Énergie");
    EXPECT_STREQ(back.cleanLabel, "EDF");
    for (const char* bad :
         {"contient\tfree", "tout\tfree\tX", "motif\t**\tX", "contient\tfree\t",
          "contient\tfree\tX\tun libellé propre beaucoup trop long", "contient\tfree\tX\ty\tz"})
        EXPECT_FALSE(readRuleRecord(bad, back, why, sizeof why)) << bad;
}
