// F7: the month's picture on the screen. The month it opens on and those ← and → reach, each
// category's row against sums made here, the bars' lengths, Entrée on a category (the results
// view of its operations of the month, Ctrl+P there), Ctrl+P (the page's document to the
// printer), the currency, and the layout at every height.
#include "fixture.h"

#include "core/categories.h"
#include "dialogs/month_picture.h"
#include "print_document_reader.h"
#include "search/search_results.h"

#include <map>
#include <string>

namespace {

class MonthPictureTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        con.day = 20, con.month = 3, con.year = 2024;
        for (auto [kind, pattern, category] :
             {std::tuple{RuleKind::contains, "loyer", "Maison:Loyer"},
              std::tuple{RuleKind::contains, "edf", "Maison:Énergie"},
              std::tuple{RuleKind::startsWith, "cb", "Courses"},
              std::tuple{RuleKind::contains, "salaire", "Revenus"}})
            insertRule(ruleCount,
                       makeRule(kind, pattern, categoryNamed(toCp437(category).c_str())));
        openAccount({{"28/12/2023", "Depart", 1000.0, true},
                     {"02/01/2024", "Salaire", 2000.0},
                     {"05/01/2024", "Loyer", -700.0},
                     {"20/01/2024", "CB Leclerc", -120.0},
                     {"02/02/2024", "Salaire", 2000.0},
                     {"05/02/2024", "Loyer", -700.0},
                     {"10/02/2024", "PRLV EDF", -80.0},
                     {"11/02/2024", "CB Boulangerie", -12.5},
                     {"12/02/2024", "CB Leclerc", -150.0},
                     {"15/02/2024", "Cinema", -18.0},
                     {"16/02/2024", "CB remboursement", 30.0},
                     {"02/03/2024", "Salaire", 2000.0}});
    }
    // The category rows as the screen shows them: name, debits, credits.
    static std::vector<std::string> categoryRows() {
        std::vector<std::string> out;
        for (int row = 3; row < 3 + monthPictureListRows(); ++row) {
            std::string name = text(row, 2, 31);
            name.erase(name.find_last_not_of(' ') + 1);
            if (name.empty()) break;
            std::string d = text(row, 33, 43), c = text(row, 45, 55);
            auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(' '));
                s.erase(s.find_last_not_of(' ') + 1);
                return s;
            };
            out.push_back(name + "|" + trim(d) + "|" + trim(c));
        }
        return out;
    }
};

const keys::Bytes F7 = keys::named("F7");

} // namespace

TEST_F(MonthPictureTest, OpensOnTodaysMonthAndMovesBetweenTheAccountsMonths) {
    EXPECT_FALSE(playOneKey({F7}));
    EXPECT_EQ(text(1, 2, 14), "◄ Mars 2024 ►");
    EXPECT_EQ(text(1, 22, 80), "Solde au 29/02/2024:   3249.50  au 31/03/2024:    5249.50  ");
    EXPECT_EQ(categoryRows(), std::vector<std::string>{"Revenus||2000.00"});

    EXPECT_FALSE(playOneKey({F7, keys::Left}));
    EXPECT_EQ(text(1, 2, 17), "◄ Février 2024 ►");
    EXPECT_EQ(categoryRows(),
              (std::vector<std::string>{"Revenus||2000.00", "Maison:Loyer|700.00|",
                                        "Courses|162.50|30.00", "Maison:Énergie|80.00|",
                                        "A classer|18.00|"}));
    EXPECT_EQ(text(3 + monthPictureListRows(), 2, 31), "Total du mois: 7 opérations   ");
    EXPECT_EQ(text(3 + monthPictureListRows(), 33, 55), "    960.50 │   2030.00 ");
    EXPECT_EQ(text(3 + monthPictureListRows(), 57, 80), " Mouvement:     1069.50 ");

    // December 2023, the account's first month, is as far back as it goes; March, today's, as
    // far forward.
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::Left, keys::Left, keys::Left}));
    EXPECT_EQ(text(1, 2, 18), "◄ Décembre 2023 ►");
    EXPECT_FALSE(playOneKey({F7, keys::Right}));
    EXPECT_EQ(text(1, 2, 14), "◄ Mars 2024 ►");
    EXPECT_TRUE(playOneKey({F7, keys::Escape}));
    Screen closed = snapshot();
    redrawRegister();
    EXPECT_EQ(closed, snapshot()) << "the register as a fresh redraw draws it";
}

TEST_F(MonthPictureTest, BarsAreToTheScaleOfTheLargestCategory) {
    EXPECT_FALSE(playOneKey({F7, keys::Left}));
    // Revenus 2000: all 24 cells; Loyer 700: 8.4 cells, 17 halves; Courses 162.5 + 30.
    auto blocks = [](int row) {
        std::string bar = text(row, 57, 80);
        int full = 0, half = 0;
        for (std::size_t i = 0; i < bar.size();) {
            if (bar.compare(i, 3, "█") == 0) ++full;
            if (bar.compare(i, 3, "▌") == 0) ++half;
            i += (static_cast<unsigned char>(bar[i]) & 0x80) ? 3 : 1;
        }
        return 2 * full + half;
    };
    EXPECT_EQ(blocks(3), 48);
    EXPECT_EQ(blocks(4), 17);
    EXPECT_EQ(blocks(5), 4 + 1); // 3.9 halves of debits, 0.72 of credits: each one at least
    EXPECT_EQ(fg(57, 3), pc::lightGreen) << "credits in green";
    EXPECT_EQ(fg(57, 4), pc::lightRed) << "debits in red";
    EXPECT_EQ(colors(59, 5), "10/0") << "a half cell of credits";
}

TEST_F(MonthPictureTest, EnterShowsTheCategorysOperationsOfTheMonth) {
    // Courses in February: two card payments and a refund, not January's.
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::Down, keys::Down, keys::Enter}));
    ASSERT_EQ(foundCount, 3);
    EXPECT_EQ(label(foundOperations[0]), "CB Boulangerie");
    EXPECT_EQ(label(foundOperations[2]), "CB remboursement");
    EXPECT_NE(text(statusRow()).find("3 opérations trouvées"), std::string::npos);
    // Ctrl+P prints them under the category's name and the month.
    con.printAnswer = "Imprimé dans 'talvor-recherche.pdf'";
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::Down, keys::Down, keys::Enter, keys::CtrlP}));
    PrintDocument d = readPrinted(con.printed);
    EXPECT_EQ(d.range, "Courses, Février 2024");
    EXPECT_EQ(d.rows.size(), 3u);
    // Echap comes back to the picture, on the same category; Echap again to the register.
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::Down, keys::Down, keys::Enter, keys::Escape}));
    EXPECT_EQ(text(1, 2, 17), "◄ Février 2024 ►");
    EXPECT_EQ(bg(2, 5), pc::red);
    EXPECT_TRUE(playOneKey(
        {F7, keys::Left, keys::Down, keys::Down, keys::Enter, keys::Escape, keys::Escape}));
    Screen closed = snapshot();
    redrawRegister();
    EXPECT_EQ(closed, snapshot()) << "the register's own balances back";
}

TEST_F(MonthPictureTest, CtrlPPrintsThePictureOfTheMonth) {
    con.printAnswer = "Imprimé dans 'talvor-bilan-2024-02.pdf'";
    view.currency = 1;
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::CtrlP}));
    EXPECT_EQ(con.printJobs, 1);
    EXPECT_EQ(con.printStem, "talvor-bilan-2024-02");
    PrintDocument d = readPrinted(con.printed);
    EXPECT_TRUE(d.monthPicture);
    EXPECT_EQ(d.range, "Février 2024");
    EXPECT_EQ(d.currency, "euros");
    ASSERT_EQ(d.categories.size(), 5u);
    EXPECT_EQ(d.categories[2].name, "Courses");
    EXPECT_EQ(d.categories[2].debitsText, "24,77");
    EXPECT_EQ(d.categories[4].name, "À classer");
    // The outcome, as soon as the printing is over, until the next key.
    EXPECT_EQ(text(statusRow(), 1, 39), "Imprimé dans 'talvor-bilan-2024-02.pdf'");
    // The next key gives the status line its keys back.
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::CtrlP, keys::Down}));
    EXPECT_EQ(text(statusRow(), 1, 8), " F1 Aide");
}

TEST_F(MonthPictureTest, AltEShowsEurosAsTheRegisterDoes) {
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::AltE}));
    EXPECT_EQ(categoryRows()[0], "Revenus||304.90");
    EXPECT_EQ(text(statusRow(), 75, 80), "EUROS ");
    EXPECT_TRUE(playOneKey({F7, keys::Escape}));
    EXPECT_EQ(view.currency, 1) << "the register's currency, as Alt+E there";
}

TEST_F(MonthPictureTest, FillsTheWindowAtEveryHeight) {
    for (int rows : {24, 25, 40}) {
        SCOPED_TRACE(rows);
        useTerminalRows(rows);
        redrawRegister();
        EXPECT_FALSE(playOneKey({F7, keys::Left}));
        EXPECT_EQ(monthPictureListRows(), windowRows() - 7);
        EXPECT_NE(text(lastWindowRow()).find("févr."), std::string::npos) << text(lastWindowRow());
        EXPECT_NE(text(statusRow()).find("Ctrl+P Imprimer"), std::string::npos);
    }
    // Taller while it is open: laid out again.
    useTerminalRows(24);
    redrawRegister();
    EXPECT_FALSE(playOneKey({F7, keys::Left, keys::resize(30)}));
    EXPECT_NE(text(29).find("févr."), std::string::npos) << text(29);
    EXPECT_EQ(text(30, 1, 8), " F1 Aide");
}
