// Categories by rules: which rule classes a label (words, accents, case, parents, the first
// that matches), and the rules' records in the companion file.
#include "fixture.h"

#include "core/categories.h"
#include "core/companion_file.h"
#include "core/companion_sections.h"
#include "temp_folder.h"

#include <cctype>
#include <map>
#include <string>

namespace {

// Shared start for the tests on rules: no category and no rule at first, then rule() adds them one
// by one and categoryOf() asks for the result. The tests write their text in UTF-8 while labels,
// patterns and category names are held in code page 437, so both helpers convert on the way in and
// categoryOf() converts back on the way out.
class Categories : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        resetCategories();
    }
    // Appends at ruleCount, so the order of the calls is the order in which the rules are tried,
    // and rules[n] in a test is its call number n, from 0. categoryNamed() makes the category, and
    // its parent, when they do not exist yet.
    void rule(RuleKind kind, const char* pattern, const char* category, const char* clean = "") {
        insertRule(ruleCount,
                   makeRule(kind, toCp437(pattern).c_str(),
                            categoryNamed(toCp437(category).c_str()), toCp437(clean).c_str()));
    }
    // The label is cut to the 28 characters its buffer holds. A negative index means no category,
    // and this helper spells that "À classer"; categoryName(-1), used further down, gives "A
    // classer" without the accent.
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
    // In "CB E.LECLERC 17/12" the first * takes "E." and the last one " 17/12"; in "CB LECLERC"
    // both take nothing.
    rule(RuleKind::pattern, "cb *leclerc*", "Courses");
    rule(RuleKind::contains, "noël", "Cadeaux");
    // "prlv sepa edf clients" fits this rule as well as the second one, and the lower index wins.
    // "Facture EDF" fits this one alone, and "REDFOX" does not fit, since edf is there but not as
    // a word.
    rule(RuleKind::contains, "edf", "Maison:Électricité"); // after the EDF rule above
    // Each ? stands for exactly one character: seven of them accept the seven digits of "Cheque
    // 1234567" and refuse eight.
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
    // Rules 1 and 4 name two children of "Maison". Both must point to the same index, which shows
    // that the second rule found the parent instead of making another; a category at the top has
    // -1 as its parent.
    EXPECT_EQ(categories[rules[1].category].parent, categoryNamed("Maison"_cp));
    EXPECT_EQ(categories[rules[4].category].parent, categoryNamed("Maison"_cp));
    EXPECT_EQ(categories[categoryNamed("Maison"_cp)].parent, -1);
    // A name with an empty part, before, after or between colons, gives -1 and no category.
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
    // 64 characters are one more than a pattern holds; the longest accepted, 63, is read and
    // written back in the next test.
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
    // Fields are separated by tabs: kind, pattern, category, then the clean label. When that last
    // one is empty its tab is left out too, as in the second record. The text is UTF-8 again,
    // though the rules hold code page 437.
    EXPECT_EQ(writtenText(w), "contient\tfree mobile\tTéléphone:Mobile\tFree mobile\n"
                              "motif\tcb *leclerc*\tCourses\n");
    CategoryRule back{};
    char why[96];
    ASSERT_TRUE(
        readRuleRecord("commence\tPRLV SEPA EDF\tMaison:Énergie\tEDF", back, why, sizeof why))
        << why;
    EXPECT_EQ(back.kind, RuleKind::startsWith);
    // No rule above named "Maison:Énergie": reading the record made the category.
    EXPECT_EQ(fromCp437(categories[back.category].name), "Maison:Énergie");
    EXPECT_STREQ(back.cleanLabel, "EDF");
    // A pattern as long as a rule holds, 63 characters ending in a wildcard: written back whole.
    const std::string longest = std::string(62, 'a') + "*";
    ASSERT_TRUE(readRuleRecord("motif\t" + longest + "\tX", back, why, sizeof why)) << why;
    // The writer starts again at the head of the buffer, so the text compared below holds this
    // record and nothing of the two before.
    w = companionWriter(buffer, sizeof buffer);
    writeRuleRecord(w, back);
    EXPECT_EQ(writtenText(w), "motif\t" + longest + "\tX\n");
    // In order: a field missing, an unknown kind, a pattern of wildcards alone, an empty category,
    // a clean label of 36 characters where a label holds 28, and a fifth field.
    for (const char* bad :
         {"contient\tfree", "tout\tfree\tX", "motif\t**\tX", "contient\tfree\t",
          "contient\tfree\tX\tun libellé propre beaucoup trop long", "contient\tfree\tX\ty\tz"})
        EXPECT_FALSE(readRuleRecord(bad, back, why, sizeof why)) << bad;
}

namespace {

// The naive classing the index must agree with: every rule tried in order.
int naiveRuleFor(const char* label) {
    // Going up from 0 and stopping at the first match makes the lowest index win; -1 stands for no
    // match, as in ruleFor().
    for (int r = 0; r < ruleCount; ++r)
        if (ruleMatches(rules[r], label)) return r;
    return -1;
}

} // namespace

// Rules of every kind drawn at random from a small vocabulary, against labels drawn from it
// too: the index finds the rule that trying them all in order finds.
TEST_F(Categories, TheIndexFindsTheFirstRuleTheyAllFind) {
    // Some words begin others (a, ab, abc), some carry accents or punctuation, and the two
    // wildcards are drawn like words, so they also turn up in labels and in rules that are not
    // patterns.
    static const char* const words[] = {"cb",        "prlv", "sepa",  "free", "mobile", "edf",
                                        "e.leclerc", "noël", "lé",    "a",    "ab",     "abc",
                                        "*",         "?",    "17/12", "-edf", "Œuf",    "ß"};
    // A fixed seed gives the same draws at each run, so a failing round can be played again.
    std::uint64_t state = 42;
    auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are taken because the low ones of such a generator repeat after a short
        // period. The result runs from 0 to n - 1, so n must not be 0.
        return (state >> 33) % n;
    };
    auto phrase = [&](int most) {
        std::string s;
        for (int k = 1 + static_cast<int>(next(static_cast<std::uint64_t>(most))); k > 0; --k) {
            // One gap in five is two spaces wide, so that the matching also meets words set apart
            // by more than one space.
            if (!s.empty()) s += next(5) == 0 ? "  " : " ";
            s += words[next(sizeof words / sizeof words[0])];
        }
        return s;
    };
    int classed = 0;
    for (int round = 0; round < 40; ++round) {
        resetCategories();
        for (int r = 0; r < 60; ++r) {
            const auto kind = static_cast<RuleKind>(next(3));
            std::string pattern = phrase(3);
            if (kind == RuleKind::pattern && next(2) == 0) pattern = "*" + pattern;
            char why[96];
            // A draw that cannot be a rule, such as a pattern of wildcards alone, is dropped: a
            // round may have fewer than 60 rules.
            if (!patternReadable(kind, toCp437(pattern).c_str(), why, sizeof why)) continue;
            rule(kind, pattern.c_str(), "X", next(4) == 0 ? phrase(2).substr(0, 26).c_str() : "");
        }
        for (int l = 0; l < 200; ++l) {
            std::string label = phrase(5).substr(0, 26);
            char bytes[29] = {};
            std::snprintf(bytes, sizeof bytes, "%s", toCp437(label).c_str());
            // The indexes of the rules are compared, not their categories: every rule here has
            // category "X", so a wrong rule would otherwise go unseen.
            ASSERT_EQ(ruleFor(bytes), naiveRuleFor(bytes)) << "round " << round << ": " << label;
            classed += ruleFor(bytes) >= 0;
        }
    }
    // 40 rounds of 200 labels make 8000 comparisons. The two bounds keep the test from passing for
    // nothing: with nearly all labels matched, or nearly none, one of the two outcomes would
    // hardly be compared.
    EXPECT_GT(classed, 2000) << "most labels are classed, by rules of every kind";
    EXPECT_LT(classed, 7800);
}

// The bank's categories of the import's record of bank lines (its section's body), as the
// register reads them.
static bool readBankCategories(const std::string& lines, char* why, std::size_t size) {
    return importedLinesOwner.load(lines, 2, why, size);
}

TEST_F(Categories, AnOperationCountsInItsBanksCategoryUntilARuleSaysOtherwise) {
    const std::string lines =
        "# compte\tligne\tdate\tmontant\tlibellé\tcatégorie\n"
        "BQ/1/courant\tF:1\t2024-01-10\t-511.65\tPRLV EDF\tLogement:Électricité\n"
        "BQ/1/courant\tF:2\t2024-01-16\t-81.99\tCB BOULANGERIE\tAlimentation\n"
        "BQ/1/courant\tF:3\t2024-01-17\t-9.99\tCB TABAC\t\n";
    char why[160];
    ASSERT_TRUE(readBankCategories(lines, why, sizeof why)) << why;
    // The bank puts this label in "Alimentation"; the rule must win over it.
    rule(RuleKind::contains, "boulangerie", "Courses");
    struct Case {
        const char* date;
        const char* label;
        double amount;
        const char* category;
    } cases[] = {
        {"10/01/2024", "PRLV EDF", -511.65, "Logement:Électricité"},
        {"10/01/2024", "prlv edf ", -511.65, "Logement:Électricité"}, // the label folded
        {"11/01/2024", "PRLV EDF", -511.65, "A classer"},             // another day
        {"10/01/2024", "PRLV EDF", -511.66, "A classer"},             // another amount
        {"10/01/2024", "PRLV GDF", -511.65, "A classer"},             // another label
        {"16/01/2024", "CB BOULANGERIE", -81.99, "Courses"},          // a rule comes first
    };
    for (const Case& c : cases) {
        // A whole operation is needed here, not just a label: the bank's category is found by
        // date, amount and folded label together, and a difference in one of them is enough to
        // miss it.
        Operation op = makeOperation(Op{c.date, c.label, c.amount});
        const int category = operationCategory(op);
        EXPECT_EQ(fromCp437(categoryName(category)), c.category) << c.label << " " << c.date;
    }
    EXPECT_EQ(operationCategory(makeOperation(Op{"17/01/2024", "CB TABAC", -9.99})), -1)
        << "a line of no category";
    // A record that cannot be read names its line, and leaves no bank category.
    EXPECT_FALSE(readBankCategories("BQ/1/courant\tF:1\t2024-01-10\t-511.65\tPRLV EDF\tA\n"
                                    "BQ/1/courant\tF:2\t2024-13-01\t1\tX\tB\n",
                                    why, sizeof why));
    EXPECT_STREQ(why, "ligne 3 : date illisible");
    // This operation was classed by the first load, and its line is also the readable one of the
    // failed load. Getting -1 shows that neither the old lines nor those read before the error
    // remain.
    EXPECT_EQ(operationCategory(makeOperation(Op{"10/01/2024", "PRLV EDF", -511.65})), -1);
}

TEST_F(Categories, CleanLabelsAndTheCategoriesOfTheOperationsTheyRename) {
    rule(RuleKind::startsWith, "PRLV SEPA FREE", "Téléphone", "Free mobile");
    rule(RuleKind::contains, "free", "Autre"); // no clean label: never renames
    rule(RuleKind::contains, "edf", "Maison:Énergie", "EDF");
    char label[29];
    struct Case {
        const char* label;
        const char* clean; // "" when kept
    } cases[] = {{"PRLV SEPA FREE MOBILE ECH/1", "Free mobile"},
                 {"FREE TELECOM", ""},
                 {"Facture EDF", "EDF"},
                 {"Loyer", ""}};
    for (const Case& c : cases) {
        // The buffer serves for each case in turn, so it is cleared to leave nothing of a longer
        // label after a shorter one.
        std::memset(label, 0, sizeof label);
        std::snprintf(label, sizeof label, "%s", toCp437(c.label).c_str());
        // The same buffer is passed as source and as destination: cleanLabelFor() must be able to
        // rename in place. It returns false when the label is kept.
        const bool renamed = cleanLabelFor(label, label);
        EXPECT_EQ(renamed ? fromCp437(label) : "", c.clean) << c.label;
    }
    // The renamed operation stays in its rule's category, though the pattern no longer fits.
    EXPECT_EQ(categoryOf("Free mobile"), "Téléphone");
    EXPECT_EQ(categoryOf("free MOBILE"), "Téléphone");
}

// Bank words, small words, numbers and lone initials are dropped; case and accents stay as they
// are. At most four words are kept: of "un deux trois quatre cinq six", "un" is dropped as a small
// word and "six" comes after the fourth.
TEST_F(Categories, SignificantWordsOfBankLabels) {
    struct Case {
        const char* label;
        const char* words;
    } cases[] = {
        {"PRLV SEPA FREE MOBILE ECH/1", "FREE MOBILE"},
        {"CB E.LECLERC 17/12", "LECLERC"},
        {"CB: Épicerie du coin", "Épicerie coin"},
        {"VIR SALAIRE ACME", "SALAIRE ACME"},
        {"Cheque 1234567", "Cheque"}, // nothing but the bank's words: its first word
        {"Loyer", "Loyer"},
        {"12/03 1234", ""},
        {"", ""},
        {"un deux trois quatre cinq six", "deux trois quatre cinq"},
    };
    for (const Case& c : cases) {
        char label[29] = {}, out[64];
        std::snprintf(label, sizeof label, "%s", toCp437(c.label).c_str());
        significantWords(label, out, sizeof out);
        EXPECT_EQ(fromCp437(out), c.words) << c.label;
    }
}

// The name is put in lower case, accented letters included, a run of spaces becomes one, a
// semicolon becomes a comma, and spaces around a colon or at the end go: "Loisirs : Cinéma " gives
// "loisirs:cinéma".
TEST_F(Categories, JournalAccountNames) {
    struct Case {
        const char* category;
        const char* account;
    } cases[] = {{"Maison:Énergie", "maison:énergie"},
                 {"Ça  va ; mal", "ça va , mal"},
                 {"Loisirs : Cinéma ", "loisirs:cinéma"},
                 {"ÉCOLE:ÅÄÖÜÑÆ", "école:åäöüñæ"}};
    for (const Case& c : cases) {
        char out[96];
        categoryAccountName(categoryNamed(toCp437(c.category).c_str()), out, sizeof out);
        EXPECT_EQ(fromCp437(out), c.account) << c.category;
    }
    char out[32];
    categoryAccountName(-1, out, sizeof out);
    EXPECT_EQ(fromCp437(out), "à classer");
}

// A year of generated operations, classed by rules and by the bank: each month's picture
// against sums made here, operation by operation.
TEST_F(Categories, EachMonthsPictureAddsUpItsOperations) {
    rule(RuleKind::contains, "loyer", "Maison:Loyer");
    rule(RuleKind::contains, "edf", "Maison:Énergie");
    rule(RuleKind::startsWith, "cb", "Courses");
    rule(RuleKind::pattern, "salaire*", "Revenus:Salaire");
    static const char* const labels[] = {"Loyer mars",   "PRLV EDF", "CB Leclerc",
                                         "Salaire ACME", "Cinéma",   "Remboursement",
                                         "CB: pain"};
    std::vector<Operation> ops;
    std::uint64_t state = 7;
    auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    };
    // December 2023 before the year, then 2024 in date order.
    for (int month = 12, year = 2023; year < 2025; month = month % 12 + 1, year += month == 1) {
        // Steps of 1 to 4 days give each month between 7 and 28 operations, in date order, and
        // stopping at 28 keeps the dates valid in February.
        for (int day = 1; day <= 28; day += 1 + next(4)) {
            char date[16];
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
            const int k = next(7);
            const double amount = (next(2) == 0 ? -1 : 1) * (next(100000) / 100.0);
            // One "Remboursement" in three, label 5, has an amount of 0: it adds nothing to the
            // sums, yet its category must still be listed.
            ops.push_back(makeOperation(Op{date, labels[k], k == 5 && next(3) == 0 ? 0 : amount}));
        }
    }
    openOperations(ops);
    char why[96];
    ASSERT_TRUE(readBankCategories("", why, sizeof why));
    ASSERT_TRUE(addBankCategory(ops[3].day, ops[3].month, ops[3].year, ops[3].amount, ops[3].label,
                                "Banque:Divers"));
    // The same picture is filled for each month, so computeMonthPicture() must leave nothing of
    // the month before in it.
    static MonthPicture picture;
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        computeMonthPicture(month, 2024, picture);
        std::map<std::string, std::pair<double, double>> expected;
        double before = 0, debits = 0, credits = 0;
        for (const Operation& op : ops) {
            // The opening balance takes in all that precedes the month, December 2023 included.
            if (op.year < 2024 || (op.year == 2024 && op.month < month)) before += op.amount;
            if (op.year != 2024 || op.month != month) continue;
            // The category as the rules say, written out here.
            std::string label = op.label, category = "A classer";
            std::string folded;
            // tolower() needs the cast: a character above 127 may be a negative char, for which
            // its behaviour is undefined. Folding ASCII letters is enough, as the words looked for
            // below have no accents.
            for (char c : label)
                folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (folded.find("loyer") == 0) category = "Maison:Loyer";
            else if (folded.find("edf") != std::string::npos) category = "Maison:Énergie";
            else if (folded.rfind("cb", 0) == 0) category = "Courses";
            else if (folded.rfind("salaire", 0) == 0) category = "Revenus:Salaire";
            else if (&op == &ops[3]) category = "Banque:Divers";
            // The lookup creates the entry even for an amount of 0, which then counts among the
            // credits. Debits are summed as positive numbers: -12.50 adds 12.50 to them.
            auto& [d, c] = expected[category];
            (op.amount < 0 ? d : c) += op.amount < 0 ? -op.amount : op.amount;
            (op.amount < 0 ? debits : credits) += op.amount < 0 ? -op.amount : op.amount;
        }
        ASSERT_EQ(picture.totalCount, static_cast<int>(expected.size()));
        // Larger than any volume the test can reach, so the first total passes the order check.
        double lastVolume = 1e300;
        for (int t = 0; t < picture.totalCount; ++t) {
            const CategoryTotal& total = picture.totals[t];
            const auto& [d, c] = expected[fromCp437(categoryName(total.category))];
            EXPECT_DOUBLE_EQ(total.debits, d) << fromCp437(categoryName(total.category));
            EXPECT_DOUBLE_EQ(total.credits, c) << fromCp437(categoryName(total.category));
            EXPECT_LE(total.debits + total.credits, lastVolume) << "the largest first";
            lastVolume = total.debits + total.credits;
        }
        EXPECT_DOUBLE_EQ(picture.debits, debits);
        EXPECT_DOUBLE_EQ(picture.credits, credits);
        // A small tolerance is allowed on the balances, because adding the same amounts in another
        // order can change the last bits of a double.
        EXPECT_NEAR(picture.opening, before, 1e-6);
        EXPECT_NEAR(picture.closing, before + credits - debits, 1e-6);
        EXPECT_EQ(picture.balances[11].month, month);
        EXPECT_NEAR(picture.balances[11].closing, picture.closing, 1e-9);
        // The twelve balances end with the month shown, so the first is eleven months earlier:
        // April 2023 for March 2024, but January 2024 for December 2024.
        EXPECT_EQ(picture.balances[0].month, month == 12 ? 1 : month + 1);
        EXPECT_EQ(picture.balances[0].year, month == 12 ? 2024 : 2023);
    }
}

// A rules section that cannot be read: start-up names its line, no rule counts, and the file is
// kept aside as it was before the rules written again replace it.
TEST(CategoriesInTheCompanion, ADamagedSectionIsSaidAndKeptAside) {
    TempFolder folder;
    // This test does not use the fixture, so it clears the state and sets the console itself.
    resetGlobalState();
    ScriptedConsole con;
    console = &con;
    const std::string damaged = "talvor-annexe 1\n# mes règles\n[regles]\n"
                                "contient\tloyer\tMaison:Loyer\ncontient\tedf\n";
    TempFolder::write("talvor.annexe", std::vector<unsigned char>(damaged.begin(), damaged.end()));
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
    ASSERT_EQ(writeAccountFile(), SaveResult::written);
    ASSERT_EQ(loadAccountFile(accountPath, true), AccountSource::file);
    loadCompanion();
    EXPECT_EQ(fromCp437(companionFile.note),
              "Annexe : section [regles] gardée à part ; ligne 5 : pas une règle (3 ou 4 champs)");
    EXPECT_EQ(ruleCount, 0);
    insertRule(0, makeRule(RuleKind::contains, "edf", categoryNamed("Maison")));
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    const auto kept = TempFolder::read("talvor.annexe.bad");
    // The copy is compared byte for byte, so the user's own comment line and the damaged record
    // are both still in it.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);
    const auto now = TempFolder::read("talvor.annexe");
    EXPECT_NE(std::string(now.begin(), now.end()).find("[regles]\n# contient/commence/motif"),
              std::string::npos);
    // The global pointer is cleared because the console it points to ends with this test.
    console = nullptr;
}
