// Alt+C: the box that classes the selected operation by a rule, and its list of rules. What it
// proposes, where the rule goes, what it refuses and why, the clean label as an undoable label
// change, and the rules changed, removed and moved from the list; the operations' bytes never
// change unless the user asked for the clean label.
#include "fixture.h"

#include "core/categories.h"
#include "core/companion_file.h"

#include <string>

namespace {

const keys::Bytes AltC = keys::named("Alt+C");

class ClassifyBox : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        openAccount({{"02/01/2024", "VIR SALAIRE ACME", 2150.0},
                     {"05/01/2024", "PRLV SEPA FREE MOBILE ECH/1", -19.99},
                     {"10/01/2024", "CB LECLERC 09/01", -62.35},
                     {"12/01/2024", "Free mobile", -19.99},
                     {"15/01/2024", "CB LECLERC 14/01", -12.5}});
    }
    void addRule(RuleKind kind, const char* pattern, const char* category) {
        insertRule(ruleCount, makeRule(kind, toCp437(pattern).c_str(),
                                       categoryNamed(toCp437(category).c_str())));
        rulesChanged = false;
    }
    // The box's rows that hold text, as UTF-8.
    static std::string boxText() {
        std::string s;
        for (int row = 4; row <= 21; ++row)
            s += text(row, 7, 74) + "\n";
        return s;
    }
    std::string ruleText(int k) {
        return std::string(rules[k].kind == RuleKind::contains     ? "contient "
                           : rules[k].kind == RuleKind::startsWith ? "commence "
                                                                   : "motif ") +
               fromCp437(rules[k].pattern) + " → " + fromCp437(categoryName(rules[k].category));
    }
    std::vector<Operation> operations() {
        return {account.operations, account.operations + account.count};
    }
};

// Keys that retype a field of the box (Entrée on it, its text cleared, the text, Entrée).
void retype(std::vector<keys::Bytes>& ks, const std::string& utf8) {
    ks.insert(ks.end(), {keys::Enter, keys::End});
    for (int i = 0; i < 50; ++i)
        ks.push_back(keys::Backspace);
    for (char c : toCp437(utf8))
        ks.push_back(keys::ch(c));
    ks.push_back(keys::Enter);
}

// The keys of the box from Alt+C to Créer: the rule's kind (steps to the right of contient),
// its pattern, its category, its clean label (each retyped unless null), renaming ticked or not.
std::vector<keys::Bytes> filled(int kindSteps, const char* pattern, const char* category,
                                const char* clean = nullptr, bool rename = false) {
    std::vector<keys::Bytes> ks = {keys::named("Alt+C"), keys::Up};
    for (int i = 0; i < kindSteps; ++i)
        ks.push_back(keys::Right);
    ks.push_back(keys::Down);
    if (pattern) retype(ks, pattern);
    ks.push_back(keys::Down);
    if (category) retype(ks, category);
    ks.push_back(keys::Down);
    if (clean) retype(ks, clean);
    ks.push_back(keys::Down);
    if (rename) ks.push_back(keys::Space);
    ks.insert(ks.end(), {keys::Down, keys::Enter});
    return ks;
}

bool sameBytes(const std::vector<Operation>& a, const std::vector<Operation>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

} // namespace

TEST_F(ClassifyBox, ProposesTheSignificantWordsAndGoesBeforeTheRuleThatClassedTheOperation) {
    addRule(RuleKind::contains, "leclerc", "Courses");
    addRule(RuleKind::startsWith, "PRLV", "Prélèvements");
    const auto before = operations();
    select(1, fieldLabel);
    EXPECT_FALSE(playOneKey({AltC}));
    const std::string box = boxText();
    EXPECT_NE(box.find("CLASSER L'OPÉRATION"), std::string::npos) << box;
    EXPECT_NE(box.find("Aujourd'hui : Prélèvements (règle 2)"), std::string::npos) << box;
    EXPECT_EQ(text(11, 26, 71), "FREE MOBILE" + std::string(35, ' '));
    EXPECT_EQ(text(12, 26, 39), "Prélèvements  ");
    // Both Free operations: the one a later rule classed, and the other, not classed yet.
    EXPECT_NE(box.find("La règle classerait 2 opérations, 1 d'une autre catégorie."),
              std::string::npos)
        << box;

    EXPECT_TRUE(playOneKey(filled(0, nullptr, "Téléphone:Mobile")));
    ASSERT_EQ(ruleCount, 3);
    EXPECT_EQ(ruleText(0), "contient leclerc → Courses");
    EXPECT_EQ(ruleText(1), "contient FREE MOBILE → Téléphone:Mobile");
    EXPECT_EQ(ruleText(2), "commence PRLV → Prélèvements");
    EXPECT_EQ(fromCp437(categoryName(operationCategory(account.operations[1]))),
              "Téléphone:Mobile");
    EXPECT_TRUE(sameBytes(operations(), before)) << "no operation changed";
    EXPECT_EQ(entries(), 0) << "a rule is no change of the operations";
    EXPECT_TRUE(unsavedChanges());
    EXPECT_EQ(text(statusRow(), 64, 64), "*") << "the companion is to be saved";

    // Escape closes the box with nothing made.
    EXPECT_TRUE(playOneKey({AltC, keys::Escape}));
    EXPECT_EQ(ruleCount, 3);
}

TEST_F(ClassifyBox, TheCleanLabelRenamesTheOperationOnlyWhenAskedAndUndoGivesItBack) {
    select(1, fieldLabel);
    const Operation old = account.operations[1];
    // A clean label, renaming left unticked: nothing of the operation changes.
    EXPECT_TRUE(playOneKey(filled(0, nullptr, "Telephone", "Free mobile")));
    ASSERT_EQ(ruleCount, 1);
    EXPECT_STREQ(rules[0].cleanLabel, "Free mobile");
    EXPECT_EQ(std::memcmp(&account.operations[1], &old, sizeof old), 0);
    EXPECT_EQ(entries(), 0);

    // Ticked: the operation takes it, as a label change that undo takes back.
    removeRule(0);
    EXPECT_TRUE(playOneKey(filled(0, nullptr, "Telephone", "Free mobile", true)));
    EXPECT_EQ(label(1), "Free mobile");
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);
    EXPECT_EQ(fromCp437(categoryName(operationCategory(account.operations[1]))), "Telephone");
    press({keys::AltBackspace});
    EXPECT_EQ(std::memcmp(&account.operations[1], &old, sizeof old), 0);
    EXPECT_EQ(ruleCount, 1) << "the rule stays: it was confirmed in the box";
}

TEST_F(ClassifyBox, RefusesWhatCannotBeARuleWithItsReason) {
    struct Case {
        std::vector<keys::Bytes> keys;
        const char* reason;
    } cases[] = {
        {filled(2, "*?*", "X"), "motif sans lettre ni chiffre (seulement * et ?)"},
        {filled(0, " ", "X"), "motif vide"},
        {filled(0, nullptr, "A::B"), "nom de catégorie avec une partie vide (« : » en trop)"},
        {filled(0, nullptr, ""), "catégorie sans nom"},
        {filled(0, nullptr, "X", nullptr, true), "Pas de libellé propre pour renommer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        select(0, fieldLabel);
        con.tones = 0;
        EXPECT_FALSE(playOneKey(c.keys)) << "the box stays open";
        EXPECT_EQ(con.beeps(), 1);
        EXPECT_EQ(text(17, 7, 74).find(c.reason), 0u) << text(17, 7, 74);
        EXPECT_EQ(ruleCount, 0);
        redrawRegister();
    }

    // 500 rules: none more.
    for (int i = 0; i < maxRules; ++i)
        addRule(RuleKind::contains, ("mot" + std::to_string(i)).c_str(), "X");
    select(0, fieldLabel);
    EXPECT_FALSE(playOneKey(filled(0, nullptr, "X")));
    EXPECT_EQ(text(17, 7, 74).find("500 règles au plus"), 0u) << text(17, 7, 74);
    EXPECT_EQ(ruleCount, maxRules);
}

TEST_F(ClassifyBox, TheListChangesRemovesAndMovesRules) {
    addRule(RuleKind::contains, "leclerc", "Courses");
    addRule(RuleKind::contains, "free", "Téléphone");
    addRule(RuleKind::contains, "salaire", "Revenus");
    select(0, fieldLabel);
    // From the pattern field to the Règles button.
    const std::vector<keys::Bytes> toList = {AltC,       keys::Down, keys::Down, keys::Down,
                                             keys::Down, keys::Down, keys::Enter};
    EXPECT_FALSE(playOneKey(toList));
    EXPECT_NE(text(5).find("REGLES : 3 SUR 500"), std::string::npos) << text(5);
    EXPECT_NE(text(7).find("contient leclerc"), std::string::npos) << text(7);
    EXPECT_EQ(text(7, 71, 74), "   2") << "the operations each classes";
    EXPECT_EQ(text(8, 71, 74), "   2");
    EXPECT_EQ(text(9, 71, 74), "   1");

    // Alt+Haut moves the rule up; Suppr and O remove one; Entrée changes one.
    std::vector<keys::Bytes> ks = toList;
    ks.insert(ks.end(),
              {keys::Down, keys::AltUp, keys::Down, keys::Down, keys::Delete, keys::ch('o'),
               keys::Home, keys::Enter, keys::Up, keys::Right, keys::Down});
    retype(ks, "free m");
    ks.insert(ks.end(), {keys::Down, keys::Down, keys::Down, keys::Enter});
    EXPECT_FALSE(playOneKey(ks));
    ASSERT_EQ(ruleCount, 2);
    EXPECT_EQ(ruleText(0), "commence free m → Téléphone");
    EXPECT_EQ(ruleText(1), "contient leclerc → Courses");
    EXPECT_NE(text(19).find("Règle modifiée."), std::string::npos) << text(19);

    // Suppr then another key keeps the rule; Echap leaves the list, then the box.
    ks = toList;
    ks.insert(ks.end(), {keys::Delete, keys::ch('n'), keys::Escape, keys::Escape});
    EXPECT_TRUE(playOneKey(ks));
    EXPECT_EQ(ruleCount, 2);
}

TEST_F(ClassifyBox, OnlyOnAnOperationOfARegisterThatMayChange) {
    select(account.count, fieldLabel);
    const Screen before = snapshot();
    press({AltC});
    EXPECT_EQ(snapshot(), before) << "the entry line: nothing to class";
    select(0, fieldLabel);
    accountFile.readOnly = true;
    con.tones = 0;
    press({AltC});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(text(5).find("CLASSER"), std::string::npos);
}
