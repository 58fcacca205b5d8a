// The print box (Ctrl+P): its text, the month of the last operation, the bar that chooses the
// range, closing on any other key; what is printed, the printing in the background while keys
// act, and the status line saying how it goes and where it went.
#include "fixture.h"

#include "dialogs/print_dialog.h"
#include "print_document_reader.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

class PrintTest : public RegisterTest {
  protected:
    // Ctrl+P, with the box left open (the keys run out while it waits).
    void openBox() {
        if (playOneKey({keys::CtrlP})) ADD_FAILURE() << "the box closed without a key";
    }
    // Ctrl+P, then each group of keys in turn with the box still open, its check run once the
    // group has run out; the last group closes the box, and its check runs after.
    void
    inBox(const std::vector<std::pair<std::vector<keys::Bytes>, std::function<void()>>>& steps) {
        std::size_t next = 0;
        std::function<void()> advance = [&] {
            steps[next++].second();
            if (next < steps.size()) {
                for (const auto& k : steps[next].first)
                    queueKeys({k});
                con.atPause = advance;
            }
        };
        con.atPause = advance;
        EXPECT_TRUE(playOneKey({keys::CtrlP})) << "the box did not close";
        con.atPause = nullptr;
        EXPECT_EQ(next, steps.size() - 1);
        if (next < steps.size()) steps[next].second();
    }
    // Ctrl+P and keys that close the box; then the main loop, back at its wait for a key,
    // shows the printing's outcome (there at once, unless the test says otherwise).
    void printWith(std::vector<keys::Bytes> ks) {
        ks.insert(ks.begin(), keys::CtrlP);
        EXPECT_TRUE(playOneKey(ks)) << "the box did not close";
        press({});
    }
    // Three months, accents, a zero, pointed and not, a mark.
    void openThreeMonths() {
        openAccount({{"28/02/1998", "*** Depart ***", 1500.0, true},
                     {"03/03/1998", "Loyer", -450.0, true},
                     {"15/03/1998", "Noël à l'hôtel", -249.9},
                     {"31/03/1998", "Zéro", 0.0, false, true},
                     {"02/04/1998", "Salaire été", 1200.5, true},
                     {"20/04/1998", "Cinéma Frère", -45.5}});
    }
    // A UTF-8 text padded with spaces to n characters.
    static std::string padded(std::string s, std::size_t n) {
        std::size_t characters = 0;
        for (unsigned char c : s)
            characters += (c & 0xC0) != 0x80;
        return s.append(n > characters ? n - characters : 0, ' ');
    }
    static std::string trimmed(const std::string& s) {
        std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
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
    // Up and Down move the bar, Enter prints; every other key closes the box.
    for (const auto& key : {keys::Escape, keys::AltX, keys::ch('p'), keys::CtrlP, keys::CtrlEnter,
                            keys::CtrlDown, keys::Right}) {
        SCOPED_TRACE(key.back());
        EXPECT_FALSE(press({keys::CtrlP, key}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_EQ(view.selected, selected);
        EXPECT_EQ(account.operations[selected].pointed, 0);
        EXPECT_FALSE(account.dirty);
    }
    EXPECT_EQ(con.printJobs, 0);
}

TEST_F(PrintTest, TheBarChoosesTheRange) {
    openThreeMonths();
    auto cursorBefore = cursor();
    auto barOn = [&](int row) {
        return [&, row] {
            for (int r : {12, 13})
                for (int column = 10; column <= 69; ++column)
                    EXPECT_EQ(colors(column, r),
                              r == row && column >= 11 && column <= 68 ? "15/4" : "15/5")
                        << column << "," << r;
            EXPECT_EQ(text(12, 10, 69),
                      "  Le dernier mois (Avril 1998)                              ");
            EXPECT_EQ(text(13, 10, 69),
                      "  Toutes les opérations                                     ");
            EXPECT_EQ(cursor(), cursorBefore);
        };
    };
    inBox({{{}, barOn(12)}, // it starts on the last month
           {{keys::Down}, barOn(13)},
           {{keys::Down}, barOn(13)},
           {{keys::Up}, barOn(12)},
           {{keys::Up}, barOn(12)},
           {{keys::Escape}, [] {}}});
    EXPECT_EQ(con.printJobs, 0);
}

TEST_F(PrintTest, EnterPrintsTheChosenRangeAndTheStatusLineSaysWhere) {
    struct Case {
        std::vector<keys::Bytes> keys;
        const char* stem;
        const char* words;
        std::vector<std::string> dates;
    } cases[] = {
        {{keys::Enter}, "talvor-1998-04", "Avril 1998", {"02/04/1998", "20/04/1998"}},
        {{keys::Down, keys::Enter},
         "talvor-tout",
         "Toutes les opérations",
         {"28/02/1998", "03/03/1998", "15/03/1998", "31/03/1998", "02/04/1998", "20/04/1998"}},
        {{keys::Down, keys::Up, keys::Enter},
         "talvor-1998-04",
         "Avril 1998",
         {"02/04/1998", "20/04/1998"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        resetGlobalState();
        console = &con;
        con.printJobs = 0;
        openThreeMonths();
        press({keys::Up, keys::Up, keys::Up, keys::Right});
        Screen before = snapshot();
        std::string statusTail = text(statusRow(), 64, 80);
        auto cursorBefore = cursor();
        int selected = view.selected;
        // The job goes on in the background: the status line says so, the register waits for
        // the next key.
        con.printAnswersAtOnce = false;
        printWith(c.keys);
        EXPECT_TRUE(con.printUnderWay);
        EXPECT_EQ(text(statusRow(), 1, 63), padded("Impression...", 63));
        EXPECT_EQ(text(statusRow(), 64, 80), statusTail);
        // Its outcome, when it comes, in its place.
        press({keys::printAnswer});
        EXPECT_EQ(con.printJobs, 1);
        EXPECT_EQ(con.printStem, c.stem); // beside the account, in the current folder
        PrintDocument d = readPrinted(con.printed);
        EXPECT_EQ(d.range, c.words);
        EXPECT_EQ(d.account, "talvor.dat");
        EXPECT_EQ(d.date, "21/12/2024"); // the day of printing
        std::vector<std::string> dates;
        for (const auto& row : d.rows)
            dates.push_back(row.cells[0]);
        EXPECT_EQ(dates, c.dates);
        // Row 25 says where it went, up to the count; nothing else changed.
        EXPECT_EQ(text(statusRow(), 1, 63),
                  padded(std::string("Imprimé dans '") + c.stem + ".pdf'", 63));
        EXPECT_EQ(colors(1, statusRow()), "0/7");
        EXPECT_EQ(text(statusRow(), 64, 80), statusTail);
        Screen after = snapshot();
        EXPECT_TRUE(
            std::equal(before.begin(), before.begin() + (statusRow() - 1) * 160, after.begin()))
            << "the register changed above the status line";
        EXPECT_EQ(cursor(), cursorBefore);
        EXPECT_EQ(view.selected, selected);
        EXPECT_FALSE(account.dirty);
        // The next key, whatever it does, gives the status line back whole.
        press({keys::ch('z')});
        EXPECT_EQ(snapshot(), before);
    }
}

// Each printed row holds what the register shows of it, amounts the French way, in each
// currency and balance mode; the rules mark the months; the closing totals are row 1's.
TEST_F(PrintTest, ThePrintedRowsAreTheRegistersRows) {
    struct Setting {
        int currency, balanceMode;
        const char* currencyName;
        const char* lastHeading;
    } settings[] = {{0, 0, "francs", "Solde réel"},
                    {1, 0, "euros", "Solde réel"},
                    {0, 1, "francs", "Solde bancaire (pointé)"},
                    {1, 1, "euros", "Solde bancaire (pointé)"}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(std::string(setting.currencyName) + ", " + setting.lastHeading);
        resetGlobalState();
        console = &con;
        view.currency = static_cast<std::uint8_t>(setting.currency);
        view.balanceMode = static_cast<std::uint8_t>(setting.balanceMode);
        openThreeMonths();
        printWith({keys::Down, keys::Enter});
        PrintDocument d = readPrinted(con.printed);
        EXPECT_EQ(d.currency, setting.currencyName);
        EXPECT_EQ(d.headings,
                  (PrintCells{"Date", "P", "Libellé", "Débit", "Crédit", setting.lastHeading}));
        ASSERT_EQ(d.rows.size(), 6u);
        std::vector<int> rulesBefore;
        for (int i = 0; i < 6; ++i) {
            const int row = rowOf(i);
            SCOPED_TRACE(text(row));
            const auto& cells = d.rows[i].cells;
            EXPECT_EQ(cells[0], trimmed(text(row, 2, 11)));
            EXPECT_EQ(cells[1], trimmed(text(row, 15, 15)));
            EXPECT_EQ(cells[2], trimmed(text(row, 19, 44)));
            EXPECT_EQ(cells[3], onPaper(text(row, 46, 56)));
            EXPECT_EQ(cells[4], onPaper(text(row, 58, 68)));
            EXPECT_EQ(cells[5], onPaper(text(row, 70, 80)));
            if (d.rows[i].newMonth) rulesBefore.push_back(i);
        }
        EXPECT_EQ(rulesBefore, (std::vector<int>{1, 4})); // March, then April
        using Total = std::pair<std::string, std::string>;
        EXPECT_EQ(d.totals, (std::vector<Total>{
                                {"Solde réel du compte", onPaper(text(1, 14, 23))},
                                {"Solde bancaire du compte (pointé)", onPaper(text(1, 40, 49))},
                                {trimmed(text(1, 50, 53)) + " opérations non pointées",
                                 onPaper(text(1, 70, 79))},
                                {"Opérations imprimées", "6"}}));
    }
}

// The range as a statement gives it: its period, the balance before its first row and after
// its last, the totals of its debits and credits (and in the bank's balances, those of the
// pointed operations, which alone move them), in each currency.
TEST_F(PrintTest, TheRangeOpensAndClosesWithItsBalances) {
    // openThreeMonths, in francs: the real running balances 1500, 1050, 800.10, 800.10,
    // 2000.60, 1955.10; the bank's 1500, 1050, 1050, 1050, 2250.50, 2250.50.
    struct Case {
        bool lastMonth;
        int balanceMode;
        const char* period;
        const char* openingDate;
        double opening;
        double debits, credits, pointedDebits, pointedCredits;
        const char* closingDate;
        double closing;
    } cases[] = {
        {true, 0, "du 01/04/1998 au 30/04/1998", "31/03/1998", 800.10, 45.5, 1200.5, 0, 0,
         "30/04/1998", 1955.10},
        {true, 1, "du 01/04/1998 au 30/04/1998", "31/03/1998", 1050.0, 45.5, 1200.5, 0, 1200.5,
         "30/04/1998", 2250.50},
        {false, 0, "du 28/02/1998 au 20/04/1998", "27/02/1998", 0.0, 745.4, 2700.5, 450.0, 2700.5,
         "20/04/1998", 1955.10},
        {false, 1, "du 28/02/1998 au 20/04/1998", "27/02/1998", 0.0, 745.4, 2700.5, 450.0, 2700.5,
         "20/04/1998", 2250.50},
    };
    for (const Case& c : cases)
        for (int currency : {0, 1}) {
            SCOPED_TRACE(std::string(c.period) + (c.balanceMode ? ", bank" : ", real") +
                         (currency ? ", euros" : ", francs"));
            auto paper = [currency](double francs) {
                char screen[32];
                std::snprintf(screen, sizeof screen, "%.2f", currency ? francs / 6.55957 : francs);
                return onPaper(screen);
            };
            resetGlobalState();
            console = &con;
            view.currency = static_cast<std::uint8_t>(currency);
            view.balanceMode = static_cast<std::uint8_t>(c.balanceMode);
            openThreeMonths();
            if (c.lastMonth) printWith({keys::Enter});
            else printWith({keys::Down, keys::Enter});
            PrintDocument d = readPrinted(con.printed);
            EXPECT_EQ(d.period, c.period);
            ASSERT_EQ(d.opening.size(), 1u);
            EXPECT_EQ(d.opening[0].cells, tableLine(std::string("Solde au ") + c.openingDate, "",
                                                    "", paper(c.opening)));
            std::vector<PrintCells> closing;
            for (const PrintRow& row : d.closing)
                closing.push_back(row.cells);
            std::vector<PrintCells> expected = {
                tableLine("Total des opérations", paper(c.debits), paper(c.credits), "")};
            if (c.balanceMode)
                expected.push_back(tableLine("dont pointées", paper(c.pointedDebits),
                                             paper(c.pointedCredits), ""));
            expected.push_back(
                tableLine(std::string("Solde au ") + c.closingDate, "", "", paper(c.closing)));
            EXPECT_EQ(closing, expected);
            // The last row's balance is the closing one.
            EXPECT_EQ(d.rows.back().cells[5], paper(c.closing));
        }
}

TEST_F(PrintTest, NothingToPrintIsSaidOnTheStatusLine) {
    openAccount({});
    printWith({keys::Enter});
    EXPECT_EQ(con.printJobs, 0);
    EXPECT_EQ(text(statusRow(), 1, 63), padded("Aucune opération à imprimer", 63));
    printWith({keys::Down, keys::Enter});
    EXPECT_EQ(con.printJobs, 0);
}

// The outcome as talvor-export says it (its path between two tabs), on the status line: on its
// first 63 columns when it fits there, else on the whole line until the next key, shortened
// between words and its path from the left; never a word, a number or a reason cut.
TEST_F(PrintTest, TheOutcomeFitsTheStatusLine) {
    struct Case {
        const char* answer;
        const char* shown; // the status line, the part the message takes
        bool wholeLine;
    } cases[] = {
        {"Envoyé à l'imprimante Bureau_2e", "Envoyé à l'imprimante Bureau_2e", false},
        {"Imprimé dans '\t/home/marie/Documents/comptes/talvor-tout.pdf\t'",
         "Imprimé dans '/home/marie/Documents/comptes/talvor-tout.pdf'", false},
        // Longer: the whole line, the folders giving way from the left.
        {"Imprimé dans '\t/home/marie/Documents/mes comptes personnels/2026/décembre/"
         "talvor-tout.pdf\t'",
         "Imprimé dans '.../mes comptes personnels/2026/décembre/talvor-tout.pdf'", true},
        // The deadline's message, which a cut at 63 made "...en 1".
        {"Impression abandonnée : talvor-export n'a pas fini en 10 secondes",
         "Impression abandonnée : talvor-export n'a pas fini en 10 secondes", true},
        {"PDF dans '\ttalvor-tout.pdf\t' : imprimante talvor-pdf injoignable (Host is down)",
         "PDF dans 'talvor-tout.pdf' : imprimante talvor-pdf injoignable (Host is down)", true},
        // The file's name stays whole; the words at the end give way.
        {"PDF dans '\t/srv/comptes/talvor-tout.pdf\t' : imprimante Bureau_2e_etage injoignable "
         "(No such file or directory)",
         "PDF dans '.../talvor-tout.pdf' : imprimante Bureau_2e_etage injoignable (No...", true},
        {"Impression impossible : disque plein, pas de PDF dans '\t/srv/comptes\t'",
         "Impression impossible : disque plein, pas de PDF dans '/srv/comptes'", true},
        {"Impression impossible : talvor-export introuvable dans '\t/opt/logiciels/finances/"
         "talvor/version-2027/bin\t'",
         "Impression impossible : talvor-export introuvable dans '.../version-2027/bin'", true},
        // A child's words are text, never a format; what cannot fit gives way between words.
        {"PDF dans '\tp.pdf\t' : l'imprimante X a refusé le travail (100% %s %n)",
         "PDF dans 'p.pdf' : l'imprimante X a refusé le travail (100% %s %n)", true},
        {"Impression impossible : la réponse dit beaucoup trop de choses pour une seule ligne "
         "de l'écran, bien plus",
         "Impression impossible : la réponse dit beaucoup trop de choses pour une seule...", true},
    };
    openThreeMonths();
    const std::string statusTail = text(statusRow(), 64, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        con.printAnswer = c.answer;
        printWith({keys::Enter});
        const int columns = c.wholeLine ? 80 : 63;
        EXPECT_EQ(text(statusRow(), 1, columns),
                  padded(c.shown, static_cast<std::size_t>(columns)));
        if (!c.wholeLine) { EXPECT_EQ(text(statusRow(), 64, 80), statusTail); }
        EXPECT_EQ(colors(1, statusRow()), "0/7");
        press({keys::ch('z')}); // the next key gives the status line back
        EXPECT_EQ(text(statusRow(), 64, 80), statusTail);
    }
}

// While a job prints, the keys act; a second job waits for the first to end; the outcome comes
// between two keys.
TEST_F(PrintTest, KeysActWhileAJobPrints) {
    openThreeMonths();
    con.printAnswersAtOnce = false;
    printWith({keys::Enter});
    ASSERT_TRUE(con.printUnderWay);
    const auto cursorOnEntryLine = cursor();
    press({keys::Up, keys::ch('p')}); // points "Cinéma Frère"
    EXPECT_TRUE(account.operations[5].pointed);
    EXPECT_TRUE(account.dirty);
    printWith({keys::Down, keys::Enter});
    EXPECT_EQ(con.printJobs, 1);
    EXPECT_EQ(text(statusRow(), 1, 63),
              padded("Une impression est déjà en cours : réessayez après elle", 63));
    press({keys::Up, keys::printAnswer});
    EXPECT_EQ(view.selected, 4);
    EXPECT_EQ(text(statusRow(), 1, 63), padded("Imprimé dans 'talvor-1998-04.pdf'", 63));
    EXPECT_EQ(cursor(), std::make_pair(cursorOnEntryLine.first, rowOf(4)))
        << "the cursor stays on the selected field";
    printWith({keys::Down, keys::Enter});
    EXPECT_EQ(con.printJobs, 2);
}

// An outcome that comes while a modal screen is open changes nothing there; the register shows
// it once it is back.
TEST_F(PrintTest, AnOutcomeWaitsForTheRegister) {
    openThreeMonths();
    con.printAnswersAtOnce = false;
    printWith({keys::Enter});
    for (const auto& opening : {keys::F1, keys::CtrlP, keys::F5}) {
        SCOPED_TRACE(opening.back());
        Screen open{};
        bool same = false;
        EXPECT_FALSE(press({opening}, [&] {
            open = snapshot();
            queueKeys({keys::printAnswer});
            con.atPause = [&] {
                same = snapshot() == open;
                queueKeys({keys::Escape});
            };
        }));
        EXPECT_TRUE(same) << "the screen changed when the outcome came";
        if (!con.printUnderWay) break;
    }
    EXPECT_EQ(text(statusRow(), 1, 63), padded("Imprimé dans 'talvor-1998-04.pdf'", 63));
}

// Alt+X while a job prints: the register waits for it (at most its deadline), says how it
// ended, and the exit screen says it too; a register that goes on forgets it.
TEST_F(PrintTest, LeavingWaitsForTheJob) {
    struct Case {
        bool neverAnswers;
        const char* said;
    } cases[] = {
        {false, "Imprimé dans 'talvor-1998-04.pdf'"},
        {true, "Impression abandonnée : talvor-export n'a pas fini en 10 secondes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        resetGlobalState();
        console = &con;
        con.printWaits = 0;
        con.printAnswersAtOnce = false;
        con.printNeverAnswers = c.neverAnswers;
        openThreeMonths();
        printWith({keys::Enter});
        EXPECT_TRUE(press({keys::AltX}));
        EXPECT_EQ(con.printWaits, 1);
        EXPECT_FALSE(con.printUnderWay);
        EXPECT_EQ(trimmed(text(statusRow(), 1, c.neverAnswers ? 80 : 63)), c.said);
        ASSERT_NE(printMessageAtExit(), nullptr);
        EXPECT_EQ(printMessageAtExit(), toCp437(c.said));
    }
    // With changes, the quit box asks after the wait, over the status line that says it; the
    // register that stays forgets the exit's message at the next key.
    con.printNeverAnswers = false;
    printWith({keys::Enter});
    press({keys::Up, keys::ch('p')});
    EXPECT_FALSE(press({keys::AltX}, [&] {
        EXPECT_EQ(trimmed(text(7, 10, 70)),
                  "═══════════════════════  QUITTER  ═══════════════════════");
        EXPECT_EQ(trimmed(text(statusRow(), 1, 63)), "Imprimé dans 'talvor-1998-04.pdf'");
        queueKeys({keys::ch('a')});
    }));
    EXPECT_NE(printMessageAtExit(), nullptr);
    press({keys::Up});
    EXPECT_EQ(printMessageAtExit(), nullptr);
    EXPECT_EQ(con.printWaits, 2);
    // Nothing under way: no wait.
    EXPECT_FALSE(press({keys::AltX}, [&] { queueKeys({keys::ch('a')}); }));
    EXPECT_EQ(con.printWaits, 2);
}

TEST_F(PrintTest, ThePdfGoesBesideTheAccountFile) {
    openThreeMonths();
    std::snprintf(accountPath, sizeof accountPath, "%s", "/srv/comptes/talvor.dat");
    printWith({keys::Down, keys::Enter});
    EXPECT_EQ(con.printStem, "/srv/comptes/talvor-tout");
    EXPECT_EQ(readPrinted(con.printed).account, "/srv/comptes/talvor.dat");
    std::snprintf(accountPath, sizeof accountPath, "%s", "./talvor.dat");
    printWith({keys::Enter});
    EXPECT_EQ(con.printStem, "talvor-1998-04");
    EXPECT_EQ(readPrinted(con.printed).account, "talvor.dat");
}

} // namespace
