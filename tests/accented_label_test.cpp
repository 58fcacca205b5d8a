// Accented labels typed on the register: stored as their code page 437 bytes, shown as the
// register shows labels from a file, and found by the search's label criterion, typed with its
// accents too.
#include "search_fixture.h"

namespace {

class AccentedLabel : public SearchTest {
  protected:
    static Keys cp437Keys(const char* utf8) {
        Keys k;
        for (unsigned char b : toCp437(utf8))
            k.push_back({b});
        return k;
    }
};

TEST_F(AccentedLabel, TypedStoredShownAndFound) {
    openAccount({{"01/03/2001", "Salaire", 1000.0}, {"02/03/2001", "Loyer", -400.0}});
    select(2, fieldLabel); // the entry line
    pressKeys(Keys{keys::Enter} + cp437Keys("Prélèvement à Noël") + Keys{keys::Enter});
    EXPECT_EQ(std::string(account.operations[2].label), toCp437("Prélèvement à Noël"));
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(text(rowOf(2), 18, 45), " Prélèvement à Noël        │");
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);

    // The criterion typed with its accents; with or without the case, è is found as E.
    for (const char* criterion : {"lèv", "Noël"}) {
        SCOPED_TRACE(criterion);
        presetCriteria();
        play({{Keys{keys::F5} + pathTo(4, 2) + Keys{keys::Enter} + cp437Keys(criterion) +
                   Keys{keys::Enter, keys::Escape},
               [] {}},
              {Keys{keys::F5} + pathTo(6, 0) + Keys{keys::Enter},
               [] {
                   EXPECT_EQ(text(3, 1, 45), " 21/12/2024 │   │ Prélèvement à Noël        │");
                   EXPECT_EQ(text(25, 29, 63), "    1 opération trouvée            ");
               }},
              {{keys::Escape}}});
        EXPECT_EQ(std::string(searchCriteria.labelText), toCp437(criterion));
    }
}

TEST_F(AccentedLabel, FoldedOnTheScreenWithMinusEAndStoredWhole) {
    accentFolding = true;
    openAccount({{"01/03/2001", "Salaire", 1000.0}});
    select(1, fieldLabel);
    pressKeys(Keys{keys::Enter} + cp437Keys("Prélèvement à Noël") + Keys{keys::Enter});
    EXPECT_EQ(std::string(account.operations[1].label), toCp437("Prélèvement à Noël"));
    EXPECT_EQ(text(rowOf(1), 18, 45), " Prelevement a Noel        |");
}

} // namespace
