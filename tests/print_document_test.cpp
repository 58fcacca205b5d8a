// The print document between the register and talvor-export: what core/printout writes is what
// print/print_document reads, every record of their one vocabulary among it; what the reader
// refuses; where the PDF of a range goes; the print job's name.
#include "fixture.h"

#include "core/categories.h"
#include "core/printout.h"
#include "platform/print_protocol.h"
#include "print_document_reader.h"

#include <set>
#include <sstream>

namespace {

// Gathers the pieces that writePrintout() hands to its callback into one string. The lambda
// captures nothing and reaches the string through the context pointer; it appends by length, so a
// piece needs no closing zero. The text reflects the account, view and balances as they stand at
// the call.
std::string written(const PrintoutRange& range, const char* accountName) {
    std::string text;
    writePrintout(
        range, accountName,
        [](const char* t, std::size_t n, void* c) { static_cast<std::string*>(c)->append(t, n); },
        &text);
    return text;
}

// The month's picture of March 1998 as written.
std::string pictureWritten() {
    // The picture is static and shared by the calls, so computeMonthPicture() has to refill it
    // before writeMonthPicture() reads it.
    static MonthPicture picture;
    computeMonthPicture(3, 1998, picture);
    std::string text;
    writeMonthPicture(
        picture, "talvor.dat",
        [](const char* t, std::size_t n, void* c) { static_cast<std::string*>(c)->append(t, n); },
        &text);
    return text;
}

// Three operations on both sides of a month's edge: February's 1500.00 makes the opening balance
// of March, whose debits are 450.00 + 249.90 = 699.90, leaving 800.10. The first two are pointed,
// the third is not, so the bank's balances differ from the others. The expected figures below all
// rest on these amounts.
class PrintDocumentTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        readToday();
        openAccount({{"28/02/1998", "Départ", 1500.0, true},
                     {"03/03/1998", "Loyer", -450.0, true},
                     {"15/03/1998", "Noël", -249.9}});
    }
};

// Writes several documents, reads each back, and gathers the record names met on the way. No
// single document holds the whole vocabulary, hence the three ranges and the month's picture.
TEST_F(PrintDocumentTest, EveryRecordIsWrittenAndReadBack) {
    // Indices into the account's operations, counted from 0: Loyer and Noël. This is why the
    // search's period starts on 03/03/1998.
    const std::int16_t found[] = {1, 2};
    struct Case {
        // Accented words enter with _cp and are expected back in UTF-8, as the document carries
        // them; plain ASCII words need no suffix.
        PrintoutRange range;
        int balanceMode;
        const char* words;
        const char* period;
        std::size_t opening, rows, closing, totals;
    } cases[] = {
        // A month in the bank's balances: the pointed operations' totals among the closing lines.
        {{"Mars 1998", 3, 1998}, 1, "Mars 1998", "du 01/03/1998 au 31/03/1998", 1, 2, 3, 4},
        // Every operation: a rule between February and March.
        {{"Toutes les opérations"_cp, 0, 0},
         0,
         "Toutes les opérations",
         "du 28/02/1998 au 15/03/1998",
         1,
         3,
         2,
         4},
        // The search's results: no opening balance, their own count.
        {{"Recherche : Mars 1998", 0, 0, found, 2},
         0,
         "Recherche : Mars 1998",
         "du 03/03/1998 au 15/03/1998",
         0,
         2,
         1,
         1},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The balances depend on the mode, so they are recomputed after it changes and before the
        // document is written.
        view.balanceMode = static_cast<std::uint8_t>(c.balanceMode);
        recomputeBalances();
        const std::string text = written(c.range, "/srv/comptes/talvor.dat");
        std::istringstream lines(text);
        // The record's name is what stands before the first tab. A line without a tab gives npos
        // and is kept whole, which is how the first line gets into the set.
        for (std::string line; std::getline(lines, line);)
            seen.insert(line.substr(0, line.find('\t')));
        PrintDocument d = readPrinted(text);
        EXPECT_EQ(d.account, "/srv/comptes/talvor.dat");
        EXPECT_EQ(d.range, c.words);
        EXPECT_EQ(d.period, c.period);
        EXPECT_EQ(d.currency, "francs");
        EXPECT_EQ(d.date, "21/12/2024");
        EXPECT_EQ(d.headings[2], "Libellé");
        EXPECT_EQ(d.opening.size(), c.opening);
        EXPECT_EQ(d.rows.size(), c.rows);
        EXPECT_EQ(d.closing.size(), c.closing);
        EXPECT_EQ(d.totals.size(), c.totals);
    }
    // The month's picture: the categories, the largest first, and twelve months.
    insertRule(0, makeRule(RuleKind::contains, "loyer", categoryNamed("Maison:Loyer")));
    // Set only after the loop, whose cases expect francs. With 6.55957 francs to the euro, 450.00
    // becomes 68.60, 249.90 becomes 38.10 and 1500.00 becomes 228.67.
    view.currency = 1;
    const std::string text = pictureWritten();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        seen.insert(line.substr(0, line.find('\t')));
    PrintDocument d = readPrinted(text);
    EXPECT_TRUE(d.monthPicture);
    EXPECT_EQ(d.range, "Mars 1998");
    EXPECT_EQ(d.period, "du 01/03/1998 au 31/03/1998");
    EXPECT_EQ(d.currency, "euros");
    // The rule files Loyer under Maison:Loyer; Noël matches no rule and falls under "À classer".
    // 68.60 comes before 38.10.
    ASSERT_EQ(d.categories.size(), 2u);
    EXPECT_EQ(d.categories[0].name, "Maison:Loyer");
    EXPECT_EQ(d.categories[0].debitsText, "68,60");
    EXPECT_DOUBLE_EQ(d.categories[0].debits, 68.60);
    EXPECT_EQ(d.categories[0].operations, 1);
    EXPECT_EQ(d.categories[1].name, "À classer");
    EXPECT_DOUBLE_EQ(d.categories[1].debits, 38.10);
    // The months run up to the picture's own: index 11 is March 1998, index 10 the month before.
    // March closes at 228.67 - 106.70 = 121.97.
    ASSERT_EQ(d.monthBalances.size(), 12u);
    EXPECT_EQ(d.monthBalances[10].month, "févr. 1998");
    EXPECT_DOUBLE_EQ(d.monthBalances[10].value, 228.67);
    EXPECT_EQ(d.monthBalances[11].text, "121,97");
    ASSERT_EQ(d.totals.size(), 5u);
    EXPECT_EQ(d.totals[0], (std::pair<std::string, std::string>{"Solde au 28/02/1998", "228,67"}));
    EXPECT_EQ(d.totals[2], (std::pair<std::string, std::string>{"Débits du mois", "106,70"}));
    EXPECT_EQ(d.totals[4], (std::pair<std::string, std::string>{"Opérations du mois", "2"}));

    EXPECT_TRUE(seen.count(print_protocol::firstLine));
    // A record form added to print_protocol::records fails here until one of the documents above
    // holds it.
    for (const print_protocol::RecordForm& form : print_protocol::records)
        EXPECT_TRUE(seen.count(form.name)) << "no document holds a record " << form.name;
}

TEST_F(PrintDocumentTest, TheReaderRefusesWhatIsNotAWholeDocument) {
    const std::string whole = written({"Toutes les opérations"_cp, 0, 0}, "talvor.dat");
    // Changes the first occurrence only. If the words are no longer in the document, find() gives
    // npos and replace() throws, so an outdated case can't pass unnoticed.
    auto replaced = [&whole](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Puts extra closing lines just before the first total, where closing lines are still in their
    // place; only their number can then be refused. Two more fit, a third is too many.
    auto closingAgain = [&whole](int times) {
        std::string text = whole, line = "cloture\tdont pointées\t\t\t\n";
        std::size_t at = text.find("total\t");
        for (int i = 0; i < times; ++i)
            text.insert(at, line);
        return text;
    };
    // Each case spoils one thing and names a part of the expected reason. In "\x01yer" and "\xEBl"
    // the escape ends where it does because y and l aren't hexadecimal digits; a letter from a to
    // f there would be taken into it. 0xEB opens a multi-byte sequence in UTF-8, which l can't
    // continue.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {whole.substr(0, whole.size() - 4), "document incomplet"}, // the end cut off
        {whole.substr(0, whole.size() - 1), "document incomplet"}, // its last line unfinished
        {replaced("talvor-impression 3", "talvor-impression 2"), "pas un document"},
        {replaced("colonnes\t", "titres\t"), "ligne 7 inconnue"},
        {replaced("\tSolde réel\n", "\n"), "ligne 7 inconnue"}, // a field short
        {replaced("Loyer", "Lo\x01yer"), "illisible"},
        {replaced("Noël", "No\xEBl"), "illisible"}, // not UTF-8
        {replaced("ligne\t28/02/1998", "cloture\tx\t\t\t\nligne\t28/02/1998"), "hors de sa place"},
        {replaced("cloture\tTotal", "ouverture\t\t\t\t\ncloture\tTotal"), "hors de sa place"},
        {closingAgain(3), "de trop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PrintDocument d;
        std::string why;
        EXPECT_FALSE(readPrintDocument(c.text, d, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    PrintDocument d;
    std::string why;
    EXPECT_TRUE(readPrintDocument(closingAgain(2), d, why)) << why; // the most there may be

    // The month's picture: its numbers read as numbers, its twelve months all there.
    const std::string picture = pictureWritten();
    auto pictureReplaced = [&picture](const std::string& from, const std::string& to) {
        std::string text = picture;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Start of the first month's line. One case below cuts that line out, leaving eleven months;
    // another writes it twice, making thirteen.
    const std::size_t month = picture.find("solde-mois\t");
    const Case pictures[] = {
        {pictureReplaced("genre\tbilan", "genre\tautre"), "genre de document inconnu"},
        {pictureReplaced("\t699.90", "\t6.9.90"), "nombre illisible"},
        {pictureReplaced("\t2\n", "\t-2\n"), "nombre illisible"}, // a count of operations
        {picture.substr(0, month) + picture.substr(picture.find('\n', month) + 1),
         "document incomplet"},
        {pictureReplaced("solde-mois\t",
                         picture.substr(month, picture.find('\n', month) + 1 - month) +
                             "solde-mois\t"),
         "de trop"},
    };
    for (const Case& c : pictures) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(readPrintDocument(c.text, d, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // The untouched picture must still be accepted, even into a d that the refused readings have
    // already been through.
    EXPECT_TRUE(readPrintDocument(picture, d, why)) << why;
}

// The stem keeps the account's folder but not its file name: banque.dat gives talvor-1998-03. A
// month is written year first with two digits, month 0 gives "tout", and a list of found
// operations gives "recherche".
TEST_F(PrintDocumentTest, ThePdfOfARangeIsNamedBesideTheAccount) {
    const std::int16_t found[] = {0};
    struct Case {
        PrintoutRange range;
        const char* account;
        const char* stem;
    } cases[] = {
        {{"Décembre 2026"_cp, 12, 2026}, "talvor.dat", "talvor-2026-12"},
        {{"Mars 1998", 3, 1998}, "/srv/comptes/banque.dat", "/srv/comptes/talvor-1998-03"},
        {{"Toutes les opérations"_cp, 0, 0}, "/talvor.dat", "/talvor-tout"},
        {{"Recherche : pointées"_cp, 0, 0, found, 1},
         "comptes/talvor.dat",
         "comptes/talvor-recherche"},
    };
    for (const Case& c : cases) {
        char stem[64];
        EXPECT_TRUE(printoutStem(c.range, c.account, stem, sizeof stem));
        EXPECT_EQ(std::string(stem), c.stem);
    }
    // Too short on purpose: the stems need 28 and 21 bytes with their closing zero. The function
    // must report false when the name doesn't fit.
    char small[12];
    EXPECT_FALSE(printoutStem(cases[1].range, cases[1].account, small, sizeof small));
    char stem[64];
    EXPECT_TRUE(monthPictureStem(3, 1998, "/srv/comptes/banque.dat", stem, sizeof stem));
    EXPECT_STREQ(stem, "/srv/comptes/talvor-bilan-1998-03");
    EXPECT_FALSE(monthPictureStem(3, 1998, "talvor.dat", small, sizeof small));
}

// Only the account and range are filled in, as both names are built from these. The title keeps
// the file name without its folder; the job name then replaces what ASCII lacks, sometimes by more
// letters (Œ to OE), sometimes with a loss of meaning (≥ to >).
TEST(PrintJobName, TheTitleInAscii) {
    struct Case {
        const char* account;
        const char* range;
        const char* title;
        const char* job;
    } cases[] = {
        {"/srv/comptes/talvor.dat", "Toutes les opérations", "talvor.dat — Toutes les opérations",
         "talvor.dat - Toutes les operations"},
        {"talvor.dat", "Décembre 2026", "talvor.dat — Décembre 2026", "talvor.dat - Decembre 2026"},
        {"Œuvres.dat", "Recherche : libellé « Noël », montant ≥ 100.00 francs",
         "Œuvres.dat — Recherche : libellé « Noël », montant ≥ 100.00 francs",
         "OEuvres.dat - Recherche : libelle < Noel >, montant > 100.00 francs"},
    };
    for (const Case& c : cases) {
        PrintDocument d;
        d.account = c.account;
        d.range = c.range;
        EXPECT_EQ(printTitle(d), c.title);
        EXPECT_EQ(printJobName(d), c.job);
    }
}

} // namespace
