// The print box (Ctrl+P): its text, the month of the last operation, and closing on any key.
#include "fixture.h"

#include <array>

namespace {

class PrintTest : public RegisterTest {
  protected:
    // Ctrl+P, with the box left open (the keys run out while it waits).
    void openBox() {
        if (playOneKey({keys::CtrlP})) ADD_FAILURE() << "the box closed without a key";
    }
};

TEST_F(PrintTest, BoxTextNamesTheMonthOfTheLastOperation) {
    // The last operation, not today (December 2024) and not the latest date, gives the month.
    openAccount({{"03/04/1998", "Gaz", -80.0},
                 {"20/04/1998", "Loyer", -450.0},
                 {"12/05/1998", "Salaire", 900.0}});
    press({keys::Up, keys::Up});
    auto cursorBefore = cursor();
    openBox();
    const char* rows[] = {
        "                                                            ",
        "  ══════════════════════  IMPRIMER  ══════════════════════  ",
        "                                                            ",
        "  NOTE: Vous pouvez aussi sélectionner des opérations avec  ",
        "        F5 puis appuyer ensuite sur Ctrl-P pour imprimer    ",
        "        tout ce qui est affiché.                            ",
        "                                                            ",
        "  Le dernier mois (Mai 1998)                                ",
        "  Toutes les opérations                                     ",
        "                                                            ",
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(text(5 + i, 10, 69), rows[i]) << 5 + i;
        EXPECT_EQ(colors(10, 5 + i), "15/5");
        EXPECT_EQ(colors(69, 5 + i), "15/5");
    }
    EXPECT_EQ(bg(9, 8), 0); // no shadow or frame around it
    EXPECT_EQ(bg(70, 8), 0);
    EXPECT_EQ(colors(18, 4), "7/0");   // the selection bar (row 4) is drawn plain
    EXPECT_EQ(cursor(), cursorBefore); // the cursor stays on the selected field
}

TEST_F(PrintTest, EmptyAccountNamesNoMonth) {
    openAccount({});
    openBox();
    EXPECT_EQ(text(12, 10, 69), "  Le dernier mois                                           ");
    EXPECT_EQ(text(13, 10, 69), "  Toutes les opérations                                     ");
}

TEST_F(PrintTest, AnyKeyClosesTheBoxAndDoesNothingElse) {
    openNumbered(40);
    press({keys::PgUp, keys::Down, keys::Right});
    Screen before = snapshot();
    auto cursorBefore = cursor();
    int selected = view.selected;
    for (const auto& key :
         {keys::Escape, keys::Enter, keys::AltX, keys::Down, keys::ch('p'), keys::CtrlP}) {
        SCOPED_TRACE(key.back());
        EXPECT_FALSE(press({keys::CtrlP, key}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_EQ(view.selected, selected);
        EXPECT_EQ(account.operations[selected].pointed, 0);
        EXPECT_FALSE(account.dirty);
    }
}

} // namespace
