// The review of a bank statement (F3) on the scripted console, with the real talvor-import
// matching (the statements of tests/import/fixtures against the account in memory): the box of
// statements, the review's keys, the live balance, every fate, the lines applied as the
// register's own changes and undone key by key, the limit, a read-only register, a resize.
#include "fixture.h"

#include "core/categories.h"
#include "core/companion_file.h"
#include "core/import_record.h"
#include "core/modification_log.h"

#include "core/statement_review.h"
#include "dialogs/statement_box.h"
#include "dialogs/statement_review.h"
#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Amounts in this file are written in euros and multiplied by the rate, because the register holds
// francs whichever currency it shows: -2.50 * e is the -16.398925 expected later in the records of
// the imported lines.
const double e = euroRate;

// What the user typed during December and January, in euros: the account of the fixtures'
// January statement, which points seven of them and adds two fees.
const std::vector<Op> january = {
    {"01/12/2023", "*** Depart ***", 1000.00 * e, true},
    {"12/12/2023", "Cheque 1234567", -45.00 * e},
    {"03/01/2024", "CB Carrefour", -62.35 * e},
    {"08/01/2024", "Salaire ACME", 2150.00 * e},
    {"10/01/2024", "EDF", -78.00 * e},
    {"15/01/2024", "Boulangerie", -12.50 * e},
    {"16/01/2024", "Boulangerie", -12.50 * e},
    {"18/01/2024", "Cheque 1234568", -120.00 * e},
    {"28/01/2024", "Cheque 1234569", -30.00 * e},
};
// The same statement meets every fate here: Carrefour already pointed, two debits of EDF's day
// and amount that its label does not tell apart, three for the two Boulangerie lines, the
// cheque 1234568 written for another amount, and a pointed credit after the statement.
const std::vector<Op> everyFate = {
    {"01/12/2023", "*** Depart ***", 1000.00 * e, true},
    {"12/12/2023", "Cheque 1234567", -45.00 * e},
    {"03/01/2024", "CB Carrefour", -62.35 * e, true},
    {"08/01/2024", "Salaire ACME", 2150.00 * e},
    {"10/01/2024", "Facture A", -78.00 * e},
    {"10/01/2024", "Facture B", -78.00 * e},
    {"15/01/2024", "Pain", -12.50 * e},
    {"15/01/2024", "Gateau", -12.50 * e},
    {"15/01/2024", "Tarte", -12.50 * e},
    {"18/01/2024", "Cheque 1234568", -100.00 * e},
    {"28/01/2024", "Cheque 1234569", -30.00 * e},
    {"05/02/2024", "Virement", 500.00 * e, true},
};

// Strips spaces at both ends and nothing else, so tabs and line ends stay. Each loop tests for an
// empty string before it looks at a character: a string made of spaces is emptied by the first
// loop, and the second then does not run.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// A test writes statement files, opens an account in memory and plays keys through run(). Checks
// on an open screen sit in callbacks, the looks, which run when the scripted keys are used up
// inside that screen; a look reads cells through the helpers below and queues the keys that lead
// to the next look. While con.reviewProgram is set, that program answers; a test that clears it
// supplies the answer's text in con.reviewAnswer.
class ReviewTest : public RegisterTest {
  protected:
    TempFolder folder; // the account's folder, and HOME: no download folder of the user's
    std::string home;

    void SetUp() override {
        RegisterTest::SetUp();
        // getenv returns a pointer into the environment, which the setenv below may invalidate, so
        // the old value is copied into a string first. TearDown puts it back from that copy.
        const char* h = std::getenv("HOME");
        home = h ? h : "";
        setenv("HOME", folder.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
        con.reviewProgram = TALVOR_IMPORT_PROGRAM;
    }
    void TearDown() override {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        RegisterTest::TearDown();
    }

    // Replaces the whole account, so a test may call it again for a second scenario. The currency,
    // 1 for euros and 0 for francs, is set before the operations are opened, so that what opening
    // draws is already in that currency.
    void openOps(const std::vector<Op>& ops, bool euros = true) {
        view.currency = euros ? 1 : 0;
        std::vector<Operation> v;
        for (const Op& o : ops)
            v.push_back(makeOperation(o));
        openOperations(v);
    }
    // Sets the file's access and modification times to secondsAgo before now. The box sorts the
    // newest first, so the ages fix the order of its rows without any waiting: a file of 200
    // seconds stands above one of 300.
    static void writeFile(const std::string& name, const std::string& bytes, int secondsAgo = 0) {
        TempFolder::write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        timeval times[2] = {};
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= secondsAgo;
        times[1] = times[0];
        utimes(name.c_str(), times);
    }
    // Opened in binary so that the statement's line ends and non-ASCII bytes reach the import
    // unchanged. A name that does not exist gives an empty string and no error here; the test then
    // fails later, on what the box or the review shows.
    static std::string fixture(const std::string& name) {
        std::ifstream in(std::string(TALVOR_SOURCE_DIR "/tests/import/fixtures/") + name,
                         std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void copyFixture(const std::string& name, int secondsAgo = 0) {
        writeFile(name, fixture(name), secondsAgo);
    }

    // Types the keys from the main loop; each time they run out inside a screen, the next look
    // sees it and may queue the keys for the one after (queueKeys). Once the looks are done,
    // Escape closes the review, or the box.
    void run(const std::vector<keys::Bytes>& ks, std::vector<std::function<void()>> looks) {
        // One test may call run several times, in loops over its cases, so the looks and both
        // counters start afresh on each call.
        pending = std::move(looks);
        nextLook = 0;
        escapes = 0;
        for (const auto& k : ks)
            queueKeys({k});
        // The console calls this hook when a screen wants a key and none is queued. It has to be
        // in place before the first key is dispatched, since F3 enters a screen that reads its own
        // keys.
        con.atPause = [this] { pause(); };
        try {
            // The condition is tested between two keys of the register. A key that opens a screen
            // keeps control inside dispatchKey until that screen closes, and the looks run during
            // that call; once back with nothing queued the loop ends without a pause.
            while (!con.keys.empty())
                dispatchKey(readKeyOrResize());
        } catch (ScriptEnded&) { ADD_FAILURE() << "a screen did not close"; }
        // The hook is dropped so that keys pressed directly later in the test do not set off looks
        // or Escapes.
        con.atPause = nullptr;
        // Expectations placed in a look that did not run would pass unnoticed. A screen that
        // closes too early leaves looks behind, and this comparison turns them into a failure.
        EXPECT_EQ(nextLook, pending.size()) << "looks left";
    }
    // The review of the only statement, opened first.
    void inReview(const std::vector<keys::Bytes>& ks, std::vector<std::function<void()>> looks) {
        // F3 opens the box with its bar on the newest file and Enter opens that file, so the
        // caller's keys start in the review itself. The file under test must therefore be the
        // newest in the box.
        std::vector<keys::Bytes> all = {keys::F3, keys::Enter};
        all.insert(all.end(), ks.begin(), ks.end());
        run(all, std::move(looks));
    }
    // compare() clips the range to the length of s, so a string shorter than the start expected is
    // simply unequal and nothing throws.
    static bool startsWith(const std::string& s, const std::string& start) {
        return s.compare(0, start.size(), start) == 0;
    }

  private:
    std::vector<std::function<void()>> pending;
    std::size_t nextLook = 0;
    int escapes = 0;
    // Runs one look per pause. A look that queues no key leaves the console with nothing to read,
    // so the next pause comes at once and runs the next look. When the looks are used up, Escape
    // is queued at up to three pauses, enough to go from the review or an inner box back to the
    // register.
    void pause() {
        con.atPause = [this] { pause(); };
        if (nextLook < pending.size()) {
            // The index moves on before the look is called, so a look that returns early from a
            // failed ASSERT still counts as done and the following pause goes on to the next one.
            pending[nextLook++]();
        } else if (++escapes <= 3) {
            queueKeys({keys::Escape});
        } else {
            // Without the hook the console ends the script with ScriptEnded, which run() reports
            // as a failure, so a screen that ignores Escape cannot hang the test.
            con.atPause = nullptr; // a screen that Escape does not close: ScriptEnded
        }
    }

  protected:
    // Columns count from 1. " Solde talvor au 31/01: " fills 24 of them, so the figure starts at
    // column 25; the range stops at 35, before the statement's own balance, whose title starts at
    // 37.
    static std::string balance() { return trimmed(text(1, 25, 35)); }
    // The difference starts at column 64 of the same row: "-1813.40" fills 64 to 71, and the range
    // ends before the currency's name, which ends at the right edge.
    static std::string gap() { return trimmed(text(1, 64, 73)); }
    // The screen row of the review's line k, counted from the first shown: a row hooked to the
    // line above ("└", the register's operation beside it) is no line.
    static int lineRow(int k) {
        for (int row = firstWindowRow; row < statusRow(); ++row)
            if (text(row, 2, 2) != "└" && k-- == 0) return row;
        // A line that is not on the page gives the status row, which is still a row that can be
        // read: the caller's comparison fails on its text.
        return statusRow();
    }
    // Reduces each run of spaces to one, so that expected texts need not repeat the padding
    // between columns. The string is trimmed first: its first character is then no space, and
    // out.back() is not reached while out is still empty.
    static std::string squeezed(const std::string& s) {
        std::string out;
        for (char c : trimmed(s))
            if (c != ' ' || out.back() != ' ') out += c;
        return out;
    }
    // A line's fate, and the operation shown under it: "ambiguë 1/2 └ 10/01 Facture A -78.00 au
    // registre".
    static std::string fate(int line) {
        // The fate starts at column 48 of the line's own row. The row under it is added when it
        // carries the hook, and is looked at only while it lies above the status row, so a line at
        // the foot of the page does not pick up the status text.
        const int row = lineRow(line);
        std::string f = trimmed(text(row, 48, 80));
        if (row + 1 < statusRow() && text(row + 1, 2, 2) == "└")
            f += " " + squeezed(text(row + 1, 2, 80));
        return f;
    }
    // Column 2 holds the tick of an accepted line; the same column of the next row may hold the
    // hook, which is why the row comes from lineRow and not from a plain sum.
    static bool accepted(int line) { return text(lineRow(line), 2, 2) == "√"; }
    // The version comes from the review's own constant, so the hand-written answers stay
    // acceptable when the format's number changes. Another version is refused, as the last test
    // checks.
    static std::string head() {
        return "talvor-revue\t" + std::to_string(reviewFormatVersion) + "\n";
    }
    // The statement file's record of a hand-written answer.
    static std::string fileRecord() { return "fichier\t0\t0000000000000000\treleve.csv\n"; }
    static std::string accountBytes() {
        // Room for a full account, 439,966 bytes with 9999 operations, hence static and not on the
        // stack. The string returned is a copy, so an image taken before a change can be compared
        // with one taken after it.
        static unsigned char image[10 + 44 * maxOperations];
        const unsigned long n = accountImage(image);
        return std::string(reinterpret_cast<char*>(image), n);
    }
    // The box's list rows and message rows, as text.
    static std::string boxRow(int row) { return trimmed(text(row, 9, 72)); }
};

// ---- The box of statements ------------------------------------------------------------------

TEST_F(ReviewTest, TheBoxListsTheStatementsOfBothFoldersNewestFirst) {
    openOps(january);
    mkdir("Téléchargements", 0700);
    copyFixture("releve.ofx", 300);
    copyFixture("releve.qif", 200);
    writeFile("Téléchargements/carte.csv", fixture("ca-carte.csv"), 100);
    // The newest file of the folder, yet it has no row in the box: the list is chosen by
    // extension. It also stays when the three statements are removed, so the box is then empty
    // although the folder is not.
    writeFile("notes.txt", "", 0);
    // Taken before F3 and compared after Escape: the box must give back the cells it covered,
    // colours included.
    const Screen before = snapshot();
    run({keys::F3}, {[&] {
                         EXPECT_NE(text(4).find("RELEVÉS BANCAIRES"), std::string::npos) << text(4);
                         EXPECT_TRUE(startsWith(boxRow(7), "Téléchargements/carte.csv"))
                             << boxRow(7);
                         EXPECT_TRUE(startsWith(boxRow(8), "releve.qif")) << boxRow(8);
                         EXPECT_TRUE(startsWith(boxRow(9), "releve.ofx")) << boxRow(9);
                         EXPECT_EQ(boxRow(10), "");
                         EXPECT_EQ(bg(9, 7), pc::red) << "the bar on the newest";
                         EXPECT_NE(boxRow(9).find("2 Ko"), std::string::npos) << boxRow(9);
                         EXPECT_EQ(boxRow(18), "Les relevés (.ofx, .qfx, .qif, .csv) de :");
                         EXPECT_EQ(boxRow(19), ".");
                         EXPECT_EQ(boxRow(20), folder.path + "/Téléchargements");
                         // Down goes to the second entry and End to the third and last, so the
                         // next look finds the bar on row 9 and row 7 back in the box's own
                         // colour.
                         queueKeys({keys::Down, keys::End});
                     },
                     [&] {
                         EXPECT_EQ(bg(9, 9), pc::red) << "End: the oldest";
                         EXPECT_EQ(bg(9, 7), pc::magenta);
                     }});
    // Listing and moving about start no import; the count goes up when a statement is opened.
    EXPECT_EQ(con.reviews, 0);
    EXPECT_TRUE(snapshot() == before) << "Escape: the register as it was";
    EXPECT_FALSE(account.dirty);

    // No statement: the box says where it looked.
    std::remove("releve.ofx"), std::remove("releve.qif"), std::remove("Téléchargements/carte.csv");
    run({keys::F3, keys::Enter}, {[&] {
            EXPECT_EQ(boxRow(7), "");
            EXPECT_EQ(boxRow(18), "Aucun relevé (.ofx, .qfx, .qif, .csv) dans :");
            EXPECT_EQ(boxRow(19), ".");
        }});
    EXPECT_EQ(con.reviews, 0) << "Enter with nothing to open";
}

TEST_F(ReviewTest, TheBoxsKeysMoveItsBarAndItsPage) {
    openOps(january);
    // Thirteen files, ten seconds apart, for a list of ten rows: the page can start at entry 0 to
    // 3. The names are numbered by age, so the first row's name tells where the page starts.
    for (int i = 0; i < 13; ++i) // r00.csv the newest
        writeFile("r" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".csv", "", i * 10);
    struct Case {
        std::vector<keys::Bytes> keys;
        int bar, top; // entries
    } cases[] = {
        {{}, 0, 0},
        {{keys::Up}, 0, 0},
        {{keys::Down, keys::Down}, 2, 0},
        {{keys::End}, 12, 3},
        {{keys::End, keys::Home}, 0, 0},
        {{keys::PgDn}, 10, 1},
        {{keys::PgDn, keys::PgDn}, 12, 3},
        {{keys::End, keys::PgUp}, 2, 2},
        {{keys::End, keys::PgUp, keys::PgUp}, 0, 0},
        {{keys::Space, keys::ch('x'), keys::F2, keys::Tab, keys::Right}, 0, 0}, // nothing
    };
    // The page scrolls just far enough to keep the bar in sight. PgDn takes the bar from 0 to 10,
    // and ten rows ending at entry 10 start at 1. From End (bar 12, top 3), PgUp gives bar 2, and
    // the top comes down from 3 to 2, not to 0. Both moves stop at the ends of the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys.size()) + " keys, bar " + std::to_string(c.bar));
        std::vector<keys::Bytes> ks = {keys::F3};
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        run(ks, {[&] {
                // Eight bytes hold the seven characters of "r12.csv" and the final zero.
                char first[8];
                std::snprintf(first, sizeof first, "r%02d.csv", c.top);
                EXPECT_TRUE(startsWith(boxRow(7), first)) << boxRow(7);
                // The list's first row is 7, so entry n stands on row 7 + n - top; the terminal's
                // cursor goes with the bar.
                EXPECT_EQ(bg(9, 7 + c.bar - c.top), pc::red) << "the bar";
                EXPECT_EQ(cursor(), std::make_pair(9, 7 + c.bar - c.top));
                // The arrows stand at the right of the first and last list rows, 7 and 16, when
                // entries lie beyond them. With top 3, entries 3 to 12 are shown and the lower
                // arrow goes away.
                EXPECT_EQ(text(7, 73, 73), c.top > 0 ? "↑" : " ");
                EXPECT_EQ(text(16, 73, 73), c.top + 10 < 13 ? "↓" : " ");
            }});
    }
    EXPECT_EQ(con.reviews, 0);
    // Keys without a meaning in the box are passed over in silence, and Up on the first entry is
    // no error either.
    EXPECT_EQ(con.beeps(), 0);
    EXPECT_FALSE(account.dirty);
}

// A name too long for its columns keeps 17 characters of its start and 18 of its end around three
// dots, 38 in all: "releve_compte_000" + "..." + "78_janvier (1).ofx". Lengths are counted in
// characters and not in bytes, so "Téléchargements/r" is 17 although its accents take two bytes
// each.
TEST_F(ReviewTest, ALongNameGivesUpItsMiddleAndKeepsItsEndAndExtension) {
    openOps(january);
    mkdir("Téléchargements", 0700);
    struct Case {
        std::string file;  // in the account's folder, newest first
        std::string shown; // in the name's 38 columns
    } cases[] = {
        {"releve_compte_00012345678_janvier.ofx", "releve_compte_00012345678_janvier.ofx"},
        // Its browser's duplicate, which the end tells apart.
        {"releve_compte_00012345678_janvier (1).ofx", "releve_compte_000...78_janvier (1).ofx"},
        {"Téléchargements/releve_compte_00012345678_fevrier.ofx",
         "Téléchargements/r...345678_fevrier.ofx"},
        {"exactement_trente_huit_caracteres.csv", "exactement_trente_huit_caracteres.csv"},
        {"Relevé d'opérations n°12 du 01-01-2024 au 31-01-2024.QIF",
         "Relevé d'opératio... au 31-01-2024.QIF"},
        // A byte that is no UTF-8 (the end of an é cut from its start): '?', the rest as it is.
        {std::string("caf\xa9") + "-janvier.csv", "caf?-janvier.csv"},
    };
    // The age grows with each case, which makes the order of the table the order of the rows: case
    // k is expected on row 7 + k.
    int age = 0;
    for (const Case& c : cases)
        writeFile(c.file, "", age += 10);
    run({keys::F3}, {[&] {
            for (std::size_t k = 0; k < std::size(cases); ++k) {
                const int row = 7 + static_cast<int>(k);
                EXPECT_EQ(trimmed(text(row, 9, 46)), cases[k].shown) << cases[k].file;
                EXPECT_EQ(text(row, 47, 48), " 0") << "the date in its column";
            }
        }});
    EXPECT_EQ(con.reviews, 0);

    // A file of several accounts names itself above them in the box's width.
    writeFile("releve de la banque pour le compte courant et la carte, janvier 2024.ofx",
              fixture("compte-et-carte.ofx"));
    // Written last with no age, the file is the newest and Enter opens it. Its name on row 6 has
    // the 64 columns that boxRow reads: 30 characters, three dots, 31 characters.
    run({keys::F3, keys::Enter}, {[&] {
            EXPECT_EQ(boxRow(6),
                      "releve de la banque pour le co...t et la carte, janvier 2024.ofx");
        }});
}

TEST_F(ReviewTest, TheImportIsHandedTheAccountAsItIsInMemory) {
    openOps(january, false);
    copyFixture("releve.ofx");
    // Changes the account in memory without saving it. An import given the file on disk would get
    // other bytes than the image compared below.
    select(2);
    press({keys::ch('P')}); // unsaved
    inReview({}, {[] {}});
    EXPECT_EQ(con.reviews, 1);
    EXPECT_EQ(con.reviewPath, "releve.ofx");
    // Zero stands for no account chosen by the user. The test of a file with several accounts gets
    // 2 for the second one, so places count from 1.
    EXPECT_EQ(con.reviewPlace, 0);
    // The image as a save writes it, then the companion's records not saved: none yet.
    const std::string image = accountBytes();
    // The text handed over is the account's image followed directly by the companion's text, so it
    // is cut at the image's length and each part is compared alone.
    EXPECT_EQ(con.reviewImage.substr(0, image.size()), image);
    EXPECT_EQ(con.reviewImage.substr(image.size()),
              "talvor-annexe 1\n[lignes]\n[releves]\n[colonnes]\n");
}

TEST_F(ReviewTest, AStatementThatCannotBeReadShowsTheImportsMessageInTheBox) {
    openOps(january);
    writeFile("abime.ofx", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1>\x01\xff", 10);
    std::string dollars = fixture("releve-v2.ofx");
    // "<CURDEF>EUR" has 11 characters and so has its replacement. If the fixture lost that text,
    // find would return npos and replace would throw, so the test cannot go on with a statement in
    // euros by mistake.
    dollars.replace(dollars.find("<CURDEF>EUR"), 11, "<CURDEF>USD");
    writeFile("dollars.ofx", dollars, 20);
    const std::string before = accountBytes();
    run({keys::F3, keys::Enter},
        {[&] {
             EXPECT_TRUE(startsWith(boxRow(18), "abime.ofx : ")) << boxRow(18);
             EXPECT_EQ(fg(9, 18), pc::yellow);
             EXPECT_TRUE(startsWith(boxRow(7), "abime.ofx")) << "the box stays";
             // The message leaves the box open with its keys working, so the next file can be
             // tried at once. The older age of dollars.ofx puts it on the second row.
             queueKeys({keys::Down, keys::Enter});
         },
         [&] {
             // The message is wrapped at a space, so its two rows joined by one space give the
             // sentence back; the third message row stays empty.
             EXPECT_EQ(boxRow(18) + " " + boxRow(19),
                       "dollars.ofx, ligne 16 : devise USD (le registre tient des francs et "
                       "des euros)");
             EXPECT_EQ(boxRow(20), "");
         }});
    // One run of the import for each file opened, a refused one included.
    EXPECT_EQ(con.reviews, 2);
    EXPECT_EQ(accountBytes(), before);
    EXPECT_FALSE(account.dirty);
}

// The choice of account is a second box laid over the way to the review. Escape there goes back to
// the files and not to the register, and opening the file again asks again.
TEST_F(ReviewTest, AFileOfSeveralAccountsAsksWhichOne) {
    openOps(january);
    copyFixture("compte-et-carte.ofx");
    run({keys::F3, keys::Enter},
        {[&] {
             EXPECT_NE(text(4).find("COMPTES DU RELEVÉ"), std::string::npos) << text(4);
             EXPECT_EQ(boxRow(6), "compte-et-carte.ofx");
             EXPECT_TRUE(startsWith(boxRow(7), "00012345678")) << boxRow(7);
             EXPECT_NE(boxRow(7).find("courant"), std::string::npos) << boxRow(7);
             EXPECT_NE(boxRow(7).find("2 ligne(s) solde 3105.00"), std::string::npos) << boxRow(7);
             EXPECT_TRUE(startsWith(boxRow(8), "4970XXXXXXXX1234")) << boxRow(8);
             EXPECT_EQ(bg(9, 7), pc::red) << "the account talvor-import takes by default";
             queueKeys({keys::Escape}); // the files again
         },
         [&] {
             EXPECT_TRUE(startsWith(boxRow(7), "compte-et-carte.ofx")) << boxRow(7);
             // Enter opens the file, Down leaves the default account for the card, and the last
             // Enter starts the review of that one.
             queueKeys({keys::Enter, keys::Down, keys::Enter});
         },
         [&] {
             EXPECT_EQ(trimmed(text(2)),
                       "Compte 4970XXXXXXXX1234 (carte), du 01/01 au 31/01/2024, euros");
             // A card's balance is not that of the account, so the header gives the register's own
             // figure and no difference. 1000.00 is the opening operation, the one pointed so far.
             EXPECT_EQ(trimmed(text(1, 2, 74)),
                       "Solde talvor au 31/01: 1000.00     carte : solde non comparé");
             EXPECT_EQ(fate(0), "03/01 CB Carrefour");
         }});
    EXPECT_EQ(con.reviewPlace, 2);
}

// ---- The review's keys ----------------------------------------------------------------------

TEST_F(ReviewTest, TheKeysMoveTheBarAndThePageAsInALongList) {
    openOps({});
    std::string csv;
    for (int i = 1; i <= 40; ++i)
        csv += "0" + std::to_string(1 + i % 9) + "/01/2024;Ligne " + std::to_string(i) + ";-" +
               std::to_string(i) + ",00\n";
    writeFile("long.csv", csv);
    const int page = windowRows(); // 22
    struct Case {
        std::vector<keys::Bytes> keys;
        int bar, top;
    } cases[] = {
        {{}, 0, 0},
        {{keys::Up}, 0, 0},
        {{keys::Down}, 1, 0},
        {{keys::End}, 39, 40 - page},
        {{keys::End, keys::Home}, 0, 0},
        {{keys::End, keys::Up}, 38, 40 - page},
        {{keys::PgDn}, page, 40 - page},
        {{keys::PgDn, keys::PgDn}, 39, 40 - page},
        {{keys::End, keys::PgUp}, 39 - page, 0},
        {{keys::Down, keys::PgUp}, 0, 0},
        {std::vector<keys::Bytes>(23, keys::Down), 23, 23 - page + 1},
        // Everything else does nothing.
        {{keys::Down, keys::CtrlDown, keys::AltDown, keys::Tab, keys::Insert, keys::Delete,
          keys::ch('P'), keys::ch('x'), keys::Backspace, keys::AltE, keys::F5, keys::CtrlP,
          keys::AltBackspace, keys::Left, keys::Right, keys::CtrlEnter, keys::F3},
         1,
         0},
    };
    // Unlike the box of statements, PgDn here moves the page together with the bar: from 0, bar 22
    // and a page that would start at 22 but stops at 40 - 22 = 18. From End, PgUp gives bar 39 -
    // 22 = 17 and top 0. Down scrolls by what is needed: 23 of them put the bar on 23 and the top
    // on 23 - 22 + 1 = 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys.size()) + " keys, bar " + std::to_string(c.bar));
        inReview(c.keys, {[&] {
                     EXPECT_EQ(reviewBar, c.bar);
                     EXPECT_EQ(reviewTop, c.top);
                     // The labels count from 1 and the review's lines from 0, hence the + 1.
                     EXPECT_EQ(trimmed(text(firstWindowRow, 10, 35)),
                               "Ligne " + std::to_string(c.top + 1));
                     EXPECT_EQ(bg(4, firstWindowRow + c.bar - c.top), pc::red) << "the bar";
                     EXPECT_EQ(cursor(), std::make_pair(2, firstWindowRow + c.bar - c.top));
                     EXPECT_EQ(acceptedReviewLines(), 0);
                 }});
    }
    EXPECT_EQ(con.beeps(), 0);
    // The case of ignored keys holds several that act in the register, so the count of operations
    // and of print jobs show that none reached it.
    EXPECT_EQ(account.count, 0);
    EXPECT_EQ(con.printJobs, 0);
}

// The balance starts from the pointed operations and each accepted line adds its amount: 1000.00 -
// 45.00 = 955.00, then 955.00 - 62.35 = 892.65. A second Space takes the line back. The nine lines
// together give 2813.40, the statement's balance, and the difference is zero.
TEST_F(ReviewTest, TheBalanceFollowsEachLineAccepted) {
    openOps(january);
    copyFixture("releve.ofx");
    struct Step {
        keys::Bytes key;
        const char* balance;
        int accepted;
    } steps[] = {
        {keys::Space, "955.00", 1}, {keys::Down, "955.00", 1},  {keys::Space, "892.65", 2},
        {keys::Space, "955.00", 1}, {keys::End, "955.00", 1},   {keys::Space, "951.25", 2},
        {keys::AltM, "2813.40", 9}, {keys::AltM, "2813.40", 9},
    };
    std::vector<std::function<void()>> looks = {[&] {
        EXPECT_EQ(text(1), " Solde talvor au 31/01: 1000.00     Relevé: 2813.40     "
                           "Écart: -1813.40    EUROS");
        EXPECT_EQ(trimmed(text(2)),
                  "Banque 30004, compte 00012345678 (courant), du 01/01 au 31/01/2024, euros");
        EXPECT_EQ(trimmed(text(firstWindowRow)),
                  "02/01 CHEQUE 1234567                 -45.00 12/12 Cheque 1234567");
        EXPECT_EQ(text(statusRow()).substr(0, 65),
                  " F1 Aide  Espace Accepter  Alt+M Tout  F2 Appliquer  Echap Retour");
        EXPECT_EQ(trimmed(text(statusRow(), 66, 80)), "0 acceptée");
        // Each look queues the key that the following one checks: the first queues steps[0], and
        // look k, having checked step k, queues step k + 1.
        queueKeys({steps[0].key});
    }};
    for (std::size_t k = 0; k < std::size(steps); ++k)
        looks.push_back([&, k] {
            // k is captured by value because the looks run after the loop has ended. The steps
            // themselves are taken by reference; they live in the test's body, which inReview does
            // not outlast.
            EXPECT_EQ(balance(), steps[k].balance) << k;
            EXPECT_EQ(acceptedReviewLines(), steps[k].accepted) << k;
            // The last step has no key after it. Its look queues nothing, so the look added after
            // the loop runs on the very same screen.
            if (k + 1 < std::size(steps)) queueKeys({steps[k + 1].key});
        });
    looks.push_back([&] {
        EXPECT_EQ(gap(), "0.00");
        EXPECT_EQ(fg(64, 1), pc::green);
        for (int line = 0; line < 9; ++line)
            EXPECT_TRUE(accepted(line)) << line;
        EXPECT_EQ(fg(4, firstWindowRow), ViewColors.plainForeground[1]) << "as a marked row";
        EXPECT_EQ(trimmed(text(statusRow(), 66, 80)), "9 acceptées");
        // The bar is still on the last line, where End put it, so Space takes back COTISATION
        // CARTE: 2813.40 + 3.75 = 2817.15, and the difference turns from green to yellow.
        queueKeys({keys::Space});
    });
    looks.push_back([&] {
        EXPECT_FALSE(accepted(8));
        EXPECT_EQ(balance(), "2817.15");
        EXPECT_EQ(gap(), "3.75");
        EXPECT_EQ(fg(64, 1), pc::yellow);
    });
    inReview({}, looks);
    EXPECT_EQ(con.beeps(), 0);
    EXPECT_EQ(account.count, 9) << "Escape: nothing applied";
    // Accepting lines lives in the review alone. The account and its log of changes are touched on
    // F2, so Escape has nothing to undo.
    EXPECT_EQ(modificationLog.entryCount, 0);
}

// Space accepts a line or takes it back, and Enter goes through the operations an ambiguous line
// may take. Enter on a line not accepted yet accepts it with the candidate shown; later ones go to
// the next candidate and wrap round. Space keeps the candidate chosen. A line already pointed, or
// a cheque whose amount differs, refuses Space with a beep.
TEST_F(ReviewTest, EveryFateAndWhatEachTakes) {
    openOps(everyFate);
    copyFixture("releve.ofx");
    // A line's fate, and under it the register's operation to compare it with, if any.
    const std::string carrefour = "déjà pointée └ 03/01 CB Carrefour -62.35 au registre";
    const std::string facture = "ambiguë 1/2 └ 10/01 Facture A -78.00 au registre";
    const std::string pain = "ambiguë 1/3 └ 15/01 Pain -12.50 au registre";
    struct Step {
        std::vector<keys::Bytes> keys;
        int line;         // the line looked at
        std::string fate; // then
        bool accepted;    //
        int beeps;        // in all
    } steps[] = {
        {{keys::Down, keys::Space}, 1, carrefour, false, 1},
        {{keys::Enter}, 1, carrefour, false, 1}, // ignored
        {{keys::Down, keys::Down, keys::Enter}, 3, facture, true, 1},
        {{keys::Enter}, 3, "ambiguë 2/2 └ 10/01 Facture B -78.00 au registre", true, 1},
        {{keys::Enter}, 3, facture, true, 1},
        {{keys::Space}, 3, facture, false, 1},
        {{keys::Space}, 3, facture, true, 1},
        {{keys::Down, keys::Space}, 4, pain, true, 1},
        // The next line cannot take Pain, which the line above takes.
        {{keys::Down, keys::Enter}, 5, "ambiguë 2/3 └ 15/01 Gateau -12.50 au registre", true, 1},
        {{keys::Enter}, 5, "ambiguë 3/3 └ 15/01 Tarte -12.50 au registre", true, 1},
        {{keys::Enter}, 5, "ambiguë 2/3 └ 15/01 Gateau -12.50 au registre", true, 1},
        // The register's cheque of that number beside the bank's, each with its amount.
        {{keys::Down, keys::Space},
         6,
         "même numéro, montant différent └ 18/01 Cheque 1234568 -100.00 au registre",
         false,
         2},
        {{keys::Enter},
         6,
         "même numéro, montant différent └ 18/01 Cheque 1234568 -100.00 au registre",
         false,
         2},
        {{keys::AltM}, 7, "à ajouter", true, 2},
    };
    std::vector<std::function<void()>> looks = {[&] {
        const std::string fates[] = {"12/12 Cheque 1234567",
                                     carrefour,
                                     "08/01 Salaire ACME",
                                     facture,
                                     pain,
                                     pain,
                                     "même numéro, montant différent └ 18/01 Cheque 1234568 "
                                     "-100.00 au registre",
                                     "à ajouter",
                                     "à ajouter"};
        // Read as it stands, without squeezing, since the place of the bank's amount on the row is
        // part of what is checked.
        EXPECT_EQ(trimmed(text(lineRow(6), 1, 47)), "20/01 CHEQUE 1234568                -120.00");
        for (int line = 0; line < 9; ++line)
            EXPECT_EQ(fate(line), fates[line]) << line;
        // 1000.00 - 62.35, the pointed operations up to the statement's date. The credit of 500.00
        // dated 05/02 is pointed as well but would spoil the comparison with a balance of 31/01.
        EXPECT_EQ(balance(), "937.65") << "the pointed credit after the statement left out";
        for (const auto& key : steps[0].keys)
            queueKeys({key});
    }};
    for (std::size_t k = 0; k < std::size(steps); ++k)
        looks.push_back([&, k] {
            // The beeps are a running total: a refused Space adds one, and a step expected to be
            // silent repeats the number of the step before.
            const Step& st = steps[k];
            EXPECT_EQ(fate(st.line), st.fate) << k;
            EXPECT_EQ(accepted(st.line), st.accepted) << k;
            EXPECT_EQ(con.beeps(), st.beeps) << k;
            if (k + 1 < std::size(steps))
                for (const auto& key : steps[k + 1].keys)
                    queueKeys({key});
        });
    looks.push_back([&] {
        EXPECT_TRUE(accepted(0) && accepted(2) && accepted(8)) << "Alt+M";
        // Nine lines less the two that take nothing: Carrefour, already pointed, and the cheque of
        // another amount. The three ambiguous ones were accepted by hand in the steps above.
        EXPECT_EQ(acceptedReviewLines(), 7);
        // 937.65 - 45 + 2150 - 78 - 12.50 - 12.50 - 2.50 - 3.75
        EXPECT_EQ(balance(), "2933.40");
        queueKeys({keys::F2});
    });
    inReview({}, looks);
    // Applied: what each line took, pointed; the additions; nothing else.
    ASSERT_EQ(account.count, 14);
    // The labels are gathered in the register's order, so this one string checks which operations
    // are pointed, that the others are not, and where the additions went. Tarte and Facture B,
    // candidates not chosen, are missing from it.
    std::string pointed;
    for (int i = 0; i < account.count; ++i)
        if (account.operations[i].pointed) pointed += label(i) + ", ";
    EXPECT_EQ(pointed, "*** Depart ***, Cheque 1234567, CB Carrefour, Salaire ACME, Facture A, "
                       "Pain, Gateau, FRAIS TENUE DE COMPTE, COTISATION CARTE, Virement, ");
    // One entry for each accepted line: five pointings and two additions.
    EXPECT_EQ(modificationLog.entryCount, 7);
}

// ---- Applying --------------------------------------------------------------------------------

TEST_F(ReviewTest, AppliedAsTheRegistersOwnChangesAndUndoneKeyByKey) {
    openOps(january);
    copyFixture("releve.ofx");
    const std::string before = accountBytes();
    // The bar is put away from the first operation that will change, so that finding it on index 1
    // afterwards shows that applying moved it.
    select(5);
    // F2 applies and closes the review by itself, which leaves no pause inside a screen and
    // therefore no look to give.
    inReview({keys::AltM, keys::F2}, {});
    // The register of the import's report: seven pointed, the two fees added in date order.
    ASSERT_EQ(account.count, 11);
    const char* labels[] = {"*** Depart ***",
                            "Cheque 1234567",
                            "CB Carrefour",
                            "Salaire ACME",
                            "EDF",
                            "Boulangerie",
                            "Boulangerie",
                            "Cheque 1234568",
                            "FRAIS TENUE DE COMPTE",
                            "Cheque 1234569",
                            "COTISATION CARTE"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(label(i), labels[i]) << i;
        // Index 9 is the cheque 1234569, typed by the user but not on the statement. It stays
        // unpointed between the two additions.
        EXPECT_EQ(account.operations[i].pointed, i == 9 ? 0 : 1) << i;
        EXPECT_EQ(account.operations[i].marked, 0) << i;
    }
    EXPECT_EQ(date(8), "25/01/2024");
    EXPECT_NEAR(account.operations[8].amount, -2.50 * e, 1e-9);
    EXPECT_EQ(view.selected, 1) << "the bar on the first changed operation";
    // The pointed operations add up to the statement's 2813.40; the real balance counts the
    // unpointed cheque of 30.00 too, hence 2783.40.
    EXPECT_EQ(trimmed(text(1, 2, 50)), "Solde réel: 2783.40     Solde talvor: 2813.40");
    EXPECT_EQ(text(statusRow(), 64, 64), "*");
    EXPECT_EQ(trimmed(text(statusRow(), 67, 72)), "M: 9");
    EXPECT_EQ(account.operations[account.count].label[0], '\0') << "the entry line stays clear";
    // The companion's records of the nine lines and of the statement, for the next save.
    const std::string_view records = pendingRecords(importedLinesSection);
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 9) << records;
    EXPECT_NE(records.find("30004/00012345678/courant\tF:2024012500001\t2024-01-25\t"),
              std::string::npos)
        << records;
    EXPECT_NE(pendingRecords(statementsDoneSection).find("\treleve.ofx\t"), std::string::npos);
    // Applying updates the screen in place. A full redraw must then change nothing, or some cell
    // was left stale.
    const Screen applied = snapshot();
    redrawRegister();
    EXPECT_TRUE(snapshot() == applied) << "the register as a fresh redraw draws it";

    // The changes as Alt+U lists them: seven pointings, two operations made by their date.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(modificationLog.entries[k].kind,
                  k < 7 ? ModificationKind::Pointed : ModificationKind::DateChanged)
            << k;
    run({keys::AltU}, {[&] {
            EXPECT_EQ(trimmed(text(firstWindowRow)), "1 │      2 │ Pointage opération");
            EXPECT_EQ(trimmed(text(firstWindowRow + 8)), "9 │     11 │ Modification date");
        }});
    // Ctrl+U highlights them, in the register's colours of highlighted changes.
    run({keys::CtrlU}, {[&] {
            // Both ends of the changes are looked at: the first pointing, at index 1, and the last
            // addition, at index 10.
            EXPECT_EQ(bg(15, rowOf(1)), ViewColors.highlightBackground);
            EXPECT_EQ(bg(2, rowOf(10)), ViewColors.highlightBackground);
        }});

    // Undone one by one, back to the account's bytes.
    for (int n = 8; n >= 0; --n) {
        press({keys::AltBackspace});
        EXPECT_EQ(modificationLog.entryCount, n);
        // Undo goes backwards through the log. The first press removes the last addition (8
        // entries left, 10 operations), the second the other one (7 entries, 9 operations), and
        // the remaining seven take back the pointings without changing the count.
        EXPECT_EQ(account.count, n >= 8 ? 10 : 9) << n;
    }
    EXPECT_EQ(accountBytes(), before);
    // Undone down to the state last saved, the account no longer counts as changed, and the star
    // leaves the status row.
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(text(statusRow(), 64, 64), " ");
    EXPECT_EQ(pendingRecords(importedLinesSection), "") << "undone, its records go too";
    EXPECT_EQ(pendingRecords(statementsDoneSection), "");
}

// "Montant différent ?": Space gives the operation the bank's amount and points it, Enter then
// adds the line as an operation of its own instead; applied, the amount is a change of its own
// that undo takes back, and the record names the operation with its new amount.
TEST_F(ReviewTest, AMontantDifferentTakesTheBanksAmountOrIsAddedAsTheUserChooses) {
    std::vector<Op> typed = january;
    // Inserted at index 8, before the cheque of 28/01, so the table stays in date order. It is a
    // day and 0.45 euros away from the bank's fee of 25/01 for 2.50, close enough to be offered as
    // the same operation with another amount.
    typed.insert(typed.begin() + 8, Op{"24/01/2024", "Frais tenue", -2.05 * e});
    for (bool added : {false, true}) {
        SCOPED_TRACE(added ? "added" : "the bank's amount");
        openOps(typed);
        copyFixture("releve.ofx");
        std::vector<keys::Bytes> ks(7, keys::Down);
        ks.push_back(keys::Space);
        std::vector<std::function<void()>> looks = {[&] {
            EXPECT_EQ(fate(7), "montant du relevé, pointée └ 24/01 Frais tenue -2.05 au registre");
            EXPECT_TRUE(accepted(7));
            queueKeys({keys::Enter});
        }};
        looks.push_back([&] {
            EXPECT_EQ(fate(7), "à ajouter, à part └ 24/01 Frais tenue -2.05 au registre, laissée "
                               "telle quelle");
            // Enter goes back and forth between the two choices. One pass applies the addition as
            // it stands; the other presses Enter once more to come back to the bank's amount
            // before F2.
            if (added) queueKeys({keys::F2});
            else queueKeys({keys::Enter, keys::F2});
        });
        inReview(ks, looks);
        EXPECT_EQ(con.beeps(), 0);
        const std::string_view records = pendingRecords(importedLinesSection);
        if (added) {
            // Ten typed operations and the fee. The statement's other addition was not accepted,
            // so it is not here.
            ASSERT_EQ(account.count, 11);
            EXPECT_EQ(label(8), "Frais tenue");
            EXPECT_NEAR(account.operations[8].amount, -2.05 * e, 1e-9);
            EXPECT_FALSE(account.operations[8].pointed);
            EXPECT_EQ(label(9), "FRAIS TENUE DE COMPTE");
            EXPECT_TRUE(account.operations[9].pointed);
            EXPECT_NE(records.find("\t2024-01-25\t-16.398925\tFRAIS TENUE DE COMPTE\t"),
                      std::string::npos)
                << records;
            continue;
        }
        ASSERT_EQ(account.count, 10);
        EXPECT_NEAR(account.operations[8].amount, -2.50 * e, 1e-9);
        EXPECT_TRUE(account.operations[8].pointed);
        // The new amount is logged before the pointing, two entries for one accepted line, and
        // taking the line back needs two undos: first the pointing, then the amount.
        EXPECT_EQ(modificationLog.entries[0].kind, ModificationKind::AmountChanged);
        EXPECT_EQ(modificationLog.entries[0].index, 8);
        EXPECT_EQ(modificationLog.entries[1].kind, ModificationKind::Pointed);
        // The record carries the operation's own date and label, 24/01 and "Frais tenue", not
        // those of the bank's line, but the amount after the change: -2.50 euros, or -16.398925
        // francs.
        EXPECT_NE(records.find("\t2024-01-24\t-16.398925\tFrais tenue\t"), std::string::npos)
            << records;
        press({keys::AltBackspace, keys::AltBackspace});
        EXPECT_NEAR(account.operations[8].amount, -2.05 * e, 1e-9) << "the amount undone";
        EXPECT_FALSE(account.operations[8].pointed);
        EXPECT_FALSE(account.dirty);
    }
}

// The statements done before, by the bytes of their file: √ and the day, in the box; a review
// undone is not done.
TEST_F(ReviewTest, TheBoxMarksTheStatementsDone) {
    openOps(january);
    // The ages put releve-v2.ofx first and releve.ofx second, so End in the box reaches the
    // statement to be done.
    copyFixture("releve.ofx", 20);
    copyFixture("releve-v2.ofx", 10);
    // The day shown beside a statement done is the console's, so it is fixed here and expected
    // below as 03/02/24.
    con.day = 3, con.month = 2, con.year = 2024;
    run({keys::F3, keys::End, keys::Enter, keys::AltM, keys::F2}, {});
    // A file with another name and a newer date but the same bytes takes the first row, already
    // marked. A record kept by name would miss it.
    writeFile("copie.ofx", fixture("releve.ofx"));
    run({keys::F3}, {[&] {
            EXPECT_EQ(boxRow(7).substr(0, 9), "copie.ofx");
            EXPECT_EQ(trimmed(text(7, 48, 63)), "√ fait 03/02/24") << "the same bytes";
            EXPECT_EQ(trimmed(text(8, 48, 58)).substr(0, 2), text(8, 48, 49)) << text(8);
            EXPECT_NE(text(8, 48, 48), "√") << "another statement";
            EXPECT_EQ(trimmed(text(9, 48, 63)), "√ fait 03/02/24");
        }});
    // The number of entries is read once, before the undos lower it; each press takes one back
    // until the log is empty.
    for (int n = modificationLog.entryCount; n > 0; --n)
        press({keys::AltBackspace});
    run({keys::F3}, {[&] { EXPECT_NE(text(9, 48, 48), "√"); }});
}

// A CSV whose columns the import cannot find: the box of its columns, the user names them, the
// review reads it so, and the choice is kept for the files of that header.
TEST_F(ReviewTest, ACsvOfUnknownColumnsIsReadAsTheUserNamesThem) {
    openOps(january);
    copyFixture("colonnes-inconnues.csv");
    // The first Enter opens the file, whose header the import does not know. The second is typed
    // into the box of columns with nothing named yet; it is refused with a beep and the box stays
    // open.
    run({keys::F3, keys::Enter, keys::Enter},
        {[&] {
             EXPECT_NE(text(4).find("COLONNES DU RELEVÉ"), std::string::npos) << text(4);
             EXPECT_EQ(boxRow(5), "Colonnes introuvables dans colonnes-inconnues.csv");
             EXPECT_EQ(squeezed(boxRow(9)), "3 Jour 05/01/2024 | 08/01/2024") << "values whole";
             EXPECT_EQ(boxRow(18).substr(0, 24), "Il faut une colonne de d") << "Enter refused";
             EXPECT_EQ(con.beeps(), 1);
             // Montant, date, then the label: the date, another column's, is passed over.
             queueKeys({keys::Space, keys::Space, keys::Space, keys::Down, keys::Down, keys::Space,
                        keys::Down, keys::Space});
         },
         [&] {
             // Space goes through date, libellé and montant, so three presses on Somme stop at
             // montant. One press gives Jour the date, and one gives Quoi the libellé, since the
             // date now belongs to Jour.
             EXPECT_TRUE(boxRow(7).ends_with(" montant")) << boxRow(7);
             EXPECT_TRUE(boxRow(9).ends_with(" date")) << boxRow(9);
             EXPECT_TRUE(boxRow(10).ends_with(" libellé")) << boxRow(10);
             queueKeys({keys::Enter});
         },
         [&] {
             EXPECT_EQ(fate(0), "03/01 CB Carrefour");
             EXPECT_EQ(fate(1), "08/01 Salaire ACME");
             // The key is the file's header and the columns count from 1: Jour is the third, Quoi
             // the fourth and Somme the first. Réf. was given no role and is left out.
             EXPECT_EQ(pendingRecords(csvColumnsSection),
                       "Somme;Réf.;Jour;Quoi\tdate=3,libelle=4,montant=1\n");
         }});
    // Two runs of the import for one file: the first reports the unknown columns, the second reads
    // the file with those chosen.
    EXPECT_EQ(con.reviews, 2);
    // Again: the columns remembered, the review at once.
    inReview({}, {[&] { EXPECT_EQ(fate(2), "10/01 EDF"); }});
    EXPECT_EQ(con.reviews, 3);
    EXPECT_EQ(text(statusRow(), 64, 64), "*") << "the choice is to be saved";
}

// The import's refusal in the box, every word of it, however long: the message takes rows of
// the list when it needs them.
TEST_F(ReviewTest, ALongMessageIsShownWhole) {
    openOps(january);
    writeFile("releve.csv", "");
    // With no program to run, the scripted console hands over reviewAnswer as if a child had
    // written it. This gives answers that no statement at hand would produce.
    con.reviewProgram.clear();
    std::string message = "releve.csv :";
    // Words are added until the text has at least 330 characters. Five rows of 64 hold 320, so it
    // needs more than the three rows normally kept for messages.
    for (int k = 1; message.size() < 330; ++k)
        message += " mot" + std::to_string(k);
    con.reviewAnswer = head() + "erreur\t" + message + "\n";
    run({keys::F3, keys::Enter}, {[&] {
            std::string shown;
            // Collects the rows that begin with a word of the message, wherever the box put them.
            // The file's own row begins with the same name but without " :", so it is not taken
            // for the message's first row.
            for (int row = firstWindowRow; row <= 20; ++row)
                if (boxRow(row).rfind("mot", 0) == 0 || boxRow(row).rfind("releve.csv :", 0) == 0)
                    shown += (shown.empty() ? "" : " ") + boxRow(row);
            EXPECT_EQ(shown, message);
            EXPECT_EQ(boxRow(7).substr(0, 10), "releve.csv") << "the list's first row stays";
        }});
}

// The bank's categories of a CSV's lines: the operations the review points or adds are in them
// at once, and after a save and a restart, from the record of the lines.
TEST_F(ReviewTest, TheOperationsReviewedTakeTheBanksCategories) {
    openOps(january);
    loadCompanion(); // none yet, as at start
    copyFixture("banque-b.csv");
    inReview({keys::AltM, keys::F2}, {});
    // Finds the first operation of that exact label and gives its category's name, converted from
    // code page 437 so that it compares with this file's text. A label that is not there gives
    // "(none)", which cannot pass for a category expected below.
    auto categoryOf = [](const char* label) {
        for (int i = 0; i < account.count; ++i)
            if (std::strcmp(account.operations[i].label, label) == 0)
                return fromCp437(categoryName(operationCategory(account.operations[i])));
        return std::string("(none)");
    };
    EXPECT_EQ(categoryOf("EDF"), "Énergie") << "pointed";
    EXPECT_EQ(categoryOf("Salaire ACME"), "Revenus");
    press({keys::F2});
    // In the register F2 saves. The restart below reads from disk, so going on after a save that
    // failed would test nothing.
    ASSERT_FALSE(account.dirty);
    // Stands in for a new start of the program. The reset also clears what SetUp had prepared, so
    // the console and the account's path are set again before the files are loaded.
    resetGlobalState();
    console = &con;
    std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
    ASSERT_EQ(loadAccountFile(accountPath, true), AccountSource::file);
    loadCompanion();
    EXPECT_EQ(categoryOf("EDF"), "Énergie") << "from the record, after a restart";
    EXPECT_EQ(categoryOf("Boulangerie"), "Courses");
    // An operation the statement does not mention gets no category from the bank's records and
    // stays in the one for unsorted operations.
    EXPECT_EQ(categoryOf("*** Depart ***"), "A classer") << "no line of the bank";
}

// The lines the review adds take the clean label of the register's first rule that gives one,
// as talvor-import's --apply does; a rule without one renames nothing.
TEST_F(ReviewTest, TheRulesCleanLabelsNameTheAdditions) {
    openOps(january);
    copyFixture("releve.ofx");
    // The first rule matches "FRAIS TENUE DE COMPTE" too but has no clean label, so the search
    // goes on to the second, which gives "Frais de tenue". The patterns are in small letters and
    // the bank's labels in capitals: case does not count.
    for (auto [pattern, clean] :
         {std::pair{"tenue de compte", ""}, std::pair{"frais tenue", "Frais de tenue"},
          std::pair{"cotisation", "Cotisation carte"}})
        insertRule(ruleCount,
                   makeRule(RuleKind::contains, pattern, categoryNamed("Banque"), clean));
    inReview({keys::AltM, keys::F2}, {});
    ASSERT_EQ(account.count, 11);
    EXPECT_EQ(label(8), "Frais de tenue");
    EXPECT_EQ(label(10), "Cotisation carte");
    EXPECT_EQ(label(7), "Cheque 1234568") << "what it points keeps its label";
}

TEST_F(ReviewTest, NearTheLimitThePointingsAreAppliedAndTheAdditionsThatDoNotFitNamed) {
    // Room for one operation: the January statement points seven and would add two.
    std::vector<Op> ops(maxOperations - 1 - january.size(), Op{"01/01/2020", "Op", 1.0});
    ops.insert(ops.end(), january.begin(), january.end());
    openOps(ops);
    copyFixture("releve.ofx");
    // The index of the first January operation, after 9989 fillers dated 2020. The additions are
    // dated later, so they do not move it.
    const int first = static_cast<int>(ops.size() - january.size());
    inReview({keys::AltM},
             {[&] {
                  // An accepted addition takes up room before anything is applied: 9998 operations
                  // and one accepted make 9999, so Alt+M leaves the second out and names it in the
                  // status row. Pointings need no room.
                  EXPECT_EQ(acceptedReviewLines(), 8) << "the pointings and the first addition";
                  EXPECT_TRUE(accepted(7));
                  EXPECT_FALSE(accepted(8));
                  EXPECT_EQ(fate(8), "à ajouter : compte plein");
                  EXPECT_EQ(trimmed(text(statusRow())), "Un compte tient 9999 opérations : 1 "
                                                        "ajout laissé, 31/01 COTISATION CARTE");
                  EXPECT_EQ(con.beeps(), 0);
                  queueKeys({keys::End, keys::Space});
              },
              [&] {
                  EXPECT_FALSE(accepted(8));
                  // Alt+M left the line out without a beep, but asking for that one line by hand
                  // is refused with one.
                  EXPECT_EQ(con.beeps(), 1);
                  EXPECT_EQ(trimmed(text(statusRow())),
                            "Un compte tient 9999 opérations : plus de place pour un ajout");
                  // The one taken back, the other fits.
                  queueKeys({keys::Up, keys::Space, keys::Down, keys::Space});
              },
              [&] {
                  EXPECT_FALSE(accepted(7));
                  EXPECT_EQ(fate(7), "à ajouter : compte plein");
                  EXPECT_TRUE(accepted(8));
                  EXPECT_EQ(fate(8), "à ajouter");
                  EXPECT_EQ(con.beeps(), 1);
                  queueKeys({keys::F2});
              }});
    ASSERT_EQ(account.count, maxOperations);
    // Looks at the January operations and the addition. The cheque 1234569 is not on the statement
    // and stays unpointed; the addition arrives pointed.
    for (int i = first; i < account.count; ++i)
        EXPECT_EQ(account.operations[i].pointed, label(i) == "Cheque 1234569" ? 0 : 1) << i;
    EXPECT_EQ(label(account.count - 1), "COTISATION CARTE");
    EXPECT_EQ(modificationLog.entryCount, 8);

    // A full account: the review opens, its pointings are applied, no addition is accepted.
    ops.insert(ops.begin(), Op{"01/01/2020", "Op", 1.0});
    openOps(ops);
    ASSERT_EQ(account.count, maxOperations);
    inReview({keys::AltM}, {[&] {
                 // With no place left at all, Alt+M still accepts the seven pointings, and both
                 // additions show as refused in the list. The status row has room for the name of
                 // one and cuts it with dots.
                 EXPECT_EQ(acceptedReviewLines(), 7);
                 // The message names those the line has room for, the list every one.
                 EXPECT_EQ(trimmed(text(statusRow())),
                           "Un compte tient 9999 opérations : 2 ajouts laissés, 25/01 FRAIS TENUE "
                           "DE...");
                 EXPECT_EQ(fate(7), "à ajouter : compte plein");
                 EXPECT_EQ(fate(8), "à ajouter : compte plein");
                 queueKeys({keys::F2});
             }});
    EXPECT_EQ(account.count, maxOperations);
    EXPECT_EQ(modificationLog.entryCount, 7);
}

TEST_F(ReviewTest, AReadOnlyRegisterReviewsButCannotApply) {
    openOps(january);
    copyFixture("releve.ofx");
    // The flag is set directly and the status row redrawn by hand, so that the L is there before
    // the review covers it and can be looked for once it has closed.
    accountFile.readOnly = true;
    drawStatusValues();
    const std::string before = accountBytes();
    // Accepting works as usual and the refusal comes at F2, which beeps, explains itself on the
    // status row and leaves the review open. A read-only account can still be compared with a
    // statement.
    inReview({keys::AltM, keys::F2}, {[&] {
                 EXPECT_EQ(con.beeps(), 1);
                 EXPECT_EQ(trimmed(text(statusRow())),
                           "Compte ouvert en lecture seule (par un autre programme) : rien "
                           "n'est appliqué");
                 EXPECT_EQ(balance(), "2813.40") << "the review itself works";
             }});
    EXPECT_EQ(accountBytes(), before);
    EXPECT_EQ(text(statusRow(), 64, 64), "L");
}

TEST_F(ReviewTest, AResizeLaysTheReviewOutAgain) {
    openOps(january);
    copyFixture("releve.ofx");
    // The resize comes through the same queue as the keys, between two reads, so the review
    // handles it where it waits for a key. The bar and the accepted lines must survive it.
    inReview({keys::Down, keys::Space, keys::resize(40)},
             {[&] {
                  EXPECT_EQ(screenRows, 40);
                  EXPECT_EQ(text(40).substr(0, 8), " F1 Aide");
                  EXPECT_EQ(trimmed(text(40, 66, 80)), "1 acceptée");
                  EXPECT_EQ(trimmed(text(firstWindowRow + 1, 4, 47)),
                            "05/01 CB CARREFOUR 03/01             -62.35");
                  EXPECT_TRUE(accepted(1));
                  EXPECT_EQ(bg(4, firstWindowRow + 1), pc::red) << "the bar";
                  EXPECT_EQ(trimmed(text(39)), "");
                  EXPECT_EQ(balance(), "937.65");
                  queueKeys({keys::resize(24)});
              },
              [&] {
                  EXPECT_EQ(text(24).substr(0, 8), " F1 Aide");
                  // Three rows are not the list's: 24 leave 21, as the usual height leaves 22.
                  EXPECT_EQ(windowRows(), 21);
              }});
    // The review closed at a height other than the one it opened at, so the register behind it
    // must have been laid out for 24 rows and not restored from a saved picture of the old size.
    const Screen closed = snapshot();
    redrawRegister();
    EXPECT_TRUE(snapshot() == closed);
}

TEST_F(ReviewTest, F1ShowsTheReviewsHelpAndAnyKeyComesBack) {
    openOps(january);
    copyFixture("releve.ofx");
    inReview({keys::Space, keys::F1},
             {[&] {
                  EXPECT_NE(text(2).find("AIDE DE LA REVUE DU RELEVÉ"), std::string::npos)
                      << text(2);
                  EXPECT_NE(text(7).find("Alt+M : accepte toutes les lignes"), std::string::npos)
                      << text(7);
                  // A key that means nothing in the review closes the help and is used up by it.
                  // The look after it finds the line still accepted and the balance unchanged.
                  queueKeys({keys::ch('z')});
              },
              [&] {
                  EXPECT_EQ(trimmed(text(2)), "Banque 30004, compte 00012345678 (courant), du "
                                              "01/01 au 31/01/2024, euros");
                  EXPECT_TRUE(accepted(0));
                  EXPECT_EQ(balance(), "955.00");
              }});
}

// ---- What the review shows ---------------------------------------------------------------------

TEST_F(ReviewTest, TheHeaderNamesTheStatementAndTheDateOfItsBalance) {
    openOps({});
    writeFile("releve.csv", "");
    // The answers are written by hand so that each header can lack a number, a balance or a
    // period, whatever the matching would make of a real file.
    con.reviewProgram.clear();
    struct Case {
        const char* statement; // the fields of the statement's record after its name
        const char* row1;
        const char* row2;
    } cases[] = {
        // A CSV that gives neither number nor balance, in francs.
        {"CSV\t\t\t\t0\tFRF\t-\t-\t-\t-\t0\t20241217",
         " Solde talvor au 17/12: 0.00        le relevé ne donne pas son solde      FRANCS",
         " Compte sans numéro, francs"},
        {"QIF\t\t\tcourant\t0\tEUR\t-\t-\t-\t-\t0\t20240131",
         " Solde talvor au 31/01: 0.00        le relevé ne donne pas son solde       EUROS",
         " Compte sans numéro (courant), euros"},
        {"OFX\t30004\t00012345678\tcourant\t0\tEUR\t20240101\t20240131\t281340\t20240131\t1\t202401"
         "31",
         " Solde talvor au 31/01: 0.00        Relevé: 2813.40     Écart: -2813.40    EUROS",
         " Banque 30004, compte 00012345678 (courant), du 01/01 au 31/01/2024, euros"},
        // A card's, over the turn of a year.
        {"OFX\t\t4970XXXXXXXX1234\t\t1\tEUR\t20231215\t20240114\t-9110\t20240114\t0\t20240114",
         " Solde talvor au 14/01: 0.00        carte : solde non comparé              EUROS",
         " Compte 4970XXXXXXXX1234 (carte), du 15/12/2023 au 14/01/2024, euros"},
    };
    for (const Case& c : cases) {
        // A whole plan with no line in it. Its balance of 0 has to agree with the empty account,
        // or the plan would be refused before any header is drawn. Amounts in an answer are in
        // hundredths: 281340 shows as 2813.40.
        con.reviewAnswer =
            head() + "releve\t" + c.statement + "\t0\t//\n" + fileRecord() + "solde\t0\nfin\n";
        inReview({}, {[&] {
                     EXPECT_EQ(text(1), c.row1);
                     // The period gives its first year when it differs from the last: "du 01/01 au
                     // 31/01/2024", but "du 15/12/2023 au 14/01/2024". The card's flag, 1 in the
                     // fifth field, replaces the comparison of balances.
                     EXPECT_EQ(trimmed(text(2)), trimmed(c.row2));
                 }});
    }
}

TEST_F(ReviewTest, ALineAndTheOperationBesideItAreShownWhole) {
    // Labels of the register's 26 characters, two cheques of one number, a pointed one.
    openOps({{"02/01/2024", "Prelevement assurance auto", -61.20 * e, true},
             {"10/01/2024", "Cheque 1234568 loyer janv.", -100.00 * e},
             {"12/01/2024", "Cheque 1234568 acompte ete", -30.00 * e},
             {"14/01/2024", "Virement livret A epargne", -200.00 * e}});
    writeFile("releve.csv", "");
    con.reviewProgram.clear();
    // Operations are named by their index from 0: the first line holds operation 0, already
    // pointed, the second offers 1 and 2, and the third would point 3. The balance of -6120 is the
    // one pointed operation, -61.20, since a plan must agree with the account it was made for.
    con.reviewAnswer = head() + "releve\tCSV\t\t\t\t0\tEUR\t-\t-\t-\t-\t0\t20240131\t3\t//\n" +
                       fileRecord() + "solde\t-6120\n" +
                       "ligne\t20240103\t-6120\tPRLV SEPA ASSURANCE AUTO CONTRAT "
                       "998877\tdeja\t0\t-\tx\t1\t0\tL:1\t\n"
                       "ligne\t20240120\t-12000\tCHEQUE 1234568 LOYER JANVIER 2024 APPT "
                       "3B\tmontant\t-\t1,2\tx\t1\t0\tL:1\t\n"
                       "ligne\t20240115\t-20000\tVIR SEPA LIVRET A EPARGNE "
                       "MENSUELLE\tpointer\t3\t-\tx\t1\t0\tL:1\t\nfin\n";
    inReview({}, {[&] {
                      // The bank's label is cut at 26 characters, from column 10 to 35, so that
                      // the amount and the fate keep their columns.
                      EXPECT_EQ(trimmed(text(lineRow(0), 4, 80)),
                                "03/01 PRLV SEPA ASSURANCE AUTO C     -61.20 déjà pointée");
                      EXPECT_EQ(trimmed(text(lineRow(0) + 1, 2, 80)),
                                "└ 02/01 Prelevement assurance auto     -61.20 au registre");
                      EXPECT_EQ(fate(1), "même numéro, montant différent └ 10/01 Cheque 1234568 "
                                         "loyer janv. -100.00 au registre 1/2");
                      EXPECT_EQ(trimmed(text(lineRow(1), 10, 46)),
                                "CHEQUE 1234568 LOYER JANVI    -120.00");
                      EXPECT_EQ(fate(2), "14/01 Virement livret A epargne");
                      // Enter shows the register's other cheque of that number.
                      queueKeys({keys::Down, keys::Enter});
                  },
                  [&] {
                      EXPECT_EQ(fate(1), "même numéro, montant différent └ 12/01 Cheque 1234568 "
                                         "acompte ete -30.00 au registre 2/2");
                      // Enter changes which cheque is compared, without accepting anything:
                      // neither has the bank's amount. After the second it comes back to the
                      // first.
                      EXPECT_FALSE(accepted(1));
                      EXPECT_EQ(bg(4, lineRow(1) + 1), pc::red) << "the bar holds both rows";
                      EXPECT_EQ(cursor(), std::make_pair(2, lineRow(1)));
                      queueKeys({keys::Enter});
                  },
                  [&] {
                      EXPECT_EQ(fate(1), "même numéro, montant différent └ 10/01 Cheque 1234568 "
                                         "loyer janv. -100.00 au registre 1/2");
                      EXPECT_EQ(con.beeps(), 0);
                  }});
}

TEST_F(ReviewTest, ThePageKeysKeepALineAndTheOperationBesideItTogether) {
    // Forty lines, the even ones ambiguous (two rows), the odd ones to add (one).
    openOps({{"10/01/2024", "Facture A", -78.00 * e}, {"10/01/2024", "Facture B", -78.00 * e}});
    writeFile("releve.csv", "");
    con.reviewProgram.clear();
    std::string answer = head() + "releve\tCSV\t\t\t\t0\tEUR\t-\t-\t-\t-\t0\t20240131\t40\t//\n" +
                         fileRecord() + "solde\t0\n";
    // An even line offers operations 0 and 1 and shows one of them under it, so it takes two rows;
    // an odd one takes one. Page moves therefore cannot be worked out from the number of lines
    // alone.
    for (int k = 0; k < 40; ++k)
        answer += k % 2 == 0 ? "ligne\t20240110\t-7800\tLigne " + std::to_string(k) +
                                   "\tambigue\t-\t0,1\tx\t1\t0\tL:1\t\n"
                             : "ligne\t20240125\t-250\tLigne " + std::to_string(k) +
                                   "\tajouter\t-\t-\tFRAIS\t-16.398924999999998\t0\tL:2\t\n";
    con.reviewAnswer = answer + "fin\n";
    // A page of 22 rows holds fourteen lines from an even one, fifteen from an odd one.
    struct Case {
        std::vector<keys::Bytes> keys;
        int bar, top;
    } cases[] = {
        {{}, 0, 0},
        {std::vector<keys::Bytes>(13, keys::Down), 13, 0},
        {std::vector<keys::Bytes>(14, keys::Down), 14, 1}, // its second row on the page too
        {{keys::End}, 39, 25},
        {{keys::End, keys::Up}, 38, 25},
        {{keys::PgDn}, 14, 14},
        {{keys::PgDn, keys::PgDn}, 28, 25},
        {{keys::End, keys::PgUp}, 25, 11},
        {{keys::End, keys::PgUp, keys::PgUp}, 11, 0},
        {{keys::Down, keys::PgUp}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys.size()) + " keys, bar " + std::to_string(c.bar));
        inReview(c.keys, {[&] {
                     EXPECT_EQ(reviewBar, c.bar);
                     EXPECT_EQ(reviewTop, c.top);
                     EXPECT_EQ(trimmed(text(firstWindowRow, 10, 35)),
                               "Ligne " + std::to_string(c.top));
                     const int row = lineRow(c.bar - c.top);
                     EXPECT_EQ(trimmed(text(row, 10, 35)), "Ligne " + std::to_string(c.bar));
                     EXPECT_EQ(cursor(), std::make_pair(2, row));
                     EXPECT_EQ(bg(4, row), pc::red) << "the bar";
                     if (c.bar % 2 == 0) {
                         // A failed ASSERT leaves this callback and not the test, which is enough
                         // to avoid reading the status row as if it were the list.
                         ASSERT_LT(row + 1, statusRow()) << "the operation beside on the page";
                         EXPECT_EQ(text(row + 1, 2, 2), "└");
                         EXPECT_EQ(bg(4, row + 1), pc::red);
                     }
                 }});
    }
    EXPECT_EQ(con.beeps(), 0);
}

// ---- Answers the review does not take ----------------------------------------------------------

TEST_F(ReviewTest, AnAnswerThatIsNoPlanOfThisAccountIsRefused) {
    openOps(january);
    writeFile("releve.csv", "");
    // The start of an answer about the January account: it announces one line, and each case adds
    // the rest. The right balance is 100000, the opening operation of 1000.00 in hundredths, so
    // 99999 alone makes a plan foreign.
    const std::string plan =
        head() + "releve\tCSV\t\t\t\t0\tEUR\t-\t-\t-\t-\t0\t20240131\t1\t//\n" + fileRecord();
    const std::string fee =
        "ligne\t20240125\t-250\tFRAIS\tajouter\t-\t-\tFRAIS\t-16.39\t0\tL:3\t\n";
    // Two refusals are told apart. This one is for an answer that reads well but contradicts the
    // account: a wrong balance, an operation that does not exist, is already pointed or is taken
    // by two lines. The other is for text that breaks the format: cut short, of another version,
    // with something after its end or an impossible date.
    const std::string other = "le plan de talvor-import ne correspond pas au compte";
    const std::string garbled = "talvor-import a répondu autre chose qu'un plan";
    const std::string twoLines =
        head() + "releve\tCSV\t\t\t\t0\tEUR\t-\t-\t-\t-\t0\t20240131\t2\t//\n" + fileRecord();
    // One zero and then maxReviewCandidates more make one candidate over the limit. The limit is
    // on the number listed, so naming the same operation each time is enough to reach it.
    std::string tooMany = "0"; // one candidate more than a review holds
    for (int k = 0; k < maxReviewCandidates; ++k)
        tooMany += ",0";
    // The case of another version keeps the line end of the usual head and puts a raised number
    // before it, so nothing but the version differs from a good plan. The case of 4001 lines stops
    // right after the statement's record: the size is refused from the number announced, before
    // any line is read.
    struct Case {
        std::string answer, message;
    } cases[] = {
        {plan + "solde\t100000\n" + fee, garbled}, // cut short
        // A whole plan of another version.
        {"talvor-revue\t" + std::to_string(reviewFormatVersion + 1) +
             plan.substr(head().size() - 1) + "solde\t100000\n" + fee + "fin\n",
         garbled},
        {plan + "solde\t100000\n" + fee + "fin\nfin\n", garbled},
        {plan + "solde\t100000\n" + fee + "fin", garbled}, // its last line end missing
        {plan + "solde\t100000\n" + fee + "fin\nx", garbled},
        {plan + "solde\t100000\n" + fee + "apres\t2\nfin\n", garbled}, // after a line
        {plan +
             "solde\t100000\nligne\t20240132\t-250\tF\tajouter\t-\t-\tF\t-16.39\t0\tL:4\t\nfin\n",
         garbled},
        {plan + "solde\t99999\n" + fee + "fin\n", other},
        {plan + "solde\t100000\nligne\t20240125\t-4500\tCHQ\tpointer\t0\t-\tx\t1\t0\tL:1\t\nfin\n",
         other}, // already pointed
        {plan + "solde\t100000\nligne\t20240125\t-4500\tCHQ\tpointer\t9\t-\tx\t1\t0\tL:1\t\nfin\n",
         other}, // no such operation
        {plan +
             "solde\t100000\nligne\t20240125\t-4500\tCHQ\tambigue\t-\t2,99\tx\t1\t0\tL:1\t\nfin\n",
         other},
        {plan + "solde\t100000\napres\t2\n" + fee + "fin\n", other}, // not pointed
        // Two lines of one operation: the cheque to point, the opening already pointed.
        {twoLines + "solde\t100000\n" +
             "ligne\t20240125\t-4500\tCHQ\tpointer\t1\t-\tx\t1\t0\tL:1\t\n" +
             "ligne\t20240126\t-4500\tCHQ\tpointer\t1\t-\tx\t1\t0\tL:2\t\nfin\n",
         other},
        {twoLines + "solde\t100000\n" +
             "ligne\t20231201\t100000\tDEPOT\tdeja\t0\t-\tx\t1\t0\tL:1\t\n" +
             "ligne\t20231202\t100000\tDEPOT\tdeja\t0\t-\tx\t1\t0\tL:2\t\nfin\n",
         other},
        {head() + "releve\tCSV\t\tc\t\t0\tEUR\t-\t-\t-\t-\t0\t20240131\t4001\t//\n",
         "relevé trop grand pour la revue (plus de 4000 lignes) : voyez talvor-import"},
        {plan + "solde\t100000\nligne\t20240125\t-4500\tCHQ\tambigue\t-\t" + tooMany +
             "\tx\t1\t0\tL:1\t\nfin\n",
         "relevé trop ambigu pour la revue (plus de 16000 opérations candidates) : voyez "
         "talvor-import"},
        {"", "pas de talvor-import ici"},
    };
    con.reviewProgram.clear();
    // Whole, and as it may come from the child, a byte at a time.
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{1}})
        for (const Case& c : cases) {
            con.reviewAnswer = c.answer;
            con.reviewPiece = piece;
            run({keys::F3, keys::Enter}, {[&] {
                    // A long message wraps onto the second row and a short one leaves it empty, so
                    // the joining space is added only when there is something to join.
                    EXPECT_EQ(boxRow(18) + (boxRow(19).empty() ? "" : " " + boxRow(19)),
                              "Revue impossible : " + c.message)
                        << c.answer << " in pieces of " << piece;
                    // A refusal can come after part of the plan was read. The review must then
                    // hold no answer at all, or the next one could start from remains of this one.
                    EXPECT_EQ(review.answer, ReviewAnswer::none) << "nothing of it kept";
                }});
        }
    EXPECT_EQ(account.count, 9);
}

} // namespace
