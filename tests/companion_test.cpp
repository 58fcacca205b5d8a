// The companion file: its text format, a new version made from the one on disk and the
// sections that change, and the register's own copy read, written and kept.
#include "fixture.h"
#include "temp_folder.h"

#include "core/account_file.h"
#include "core/companion.h"
#include "core/companion_file.h"
#include "core/companion_sections.h"
#include "core/import_record.h"

#include <string>
#include <sys/file.h>
#include <vector>

using namespace std::string_literals;

namespace {

std::string asText(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The new version's bytes, as the safe save writes them (header first in the file).
std::string assembled(const std::string& current, std::vector<CompanionEdit> edits) {
    WriteBuffer parts[200];
    // The "# neuf" preamble reaches the result only when current is empty, as in the "a new file"
    // case; a file that exists keeps its own preamble.
    int n = companionParts(current, "# neuf\n", edits.data(), static_cast<int>(edits.size()), parts,
                           200);
    // A negative count becomes a text that no case wants, so a lack of room shows up as a failed
    // comparison.
    if (n < 0) return "<too many parts>";
    std::string out;
    for (int i = 0; i < n; ++i)
        out.append(static_cast<const char*>(parts[i].data), parts[i].size);
    return out;
}

} // namespace

// Only a ".dat" that ends the last part of the path gives way to ".annexe". A name without it has
// ".annexe" added, a folder called "x.dat" is left alone, and a file called just ".dat" keeps its
// whole name.
TEST(CompanionFormat, NamesBesideTheAccount) {
    struct Case {
        const char* account;
        const char* companion;
    } cases[] = {{"talvor.dat", "talvor.annexe"},
                 {"/home/ann/comptes/compte.dat", "/home/ann/comptes/compte.annexe"},
                 {"./compte", "./compte.annexe"},
                 {"/x.dat/talvor", "/x.dat/talvor.annexe"},
                 {"/data/.dat", "/data/.dat.annexe"}};
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(companionPathFor(c.account, out, sizeof out)) << c.account;
        EXPECT_STREQ(out, c.companion);
    }
}

TEST(CompanionFormat, ReadsVersionSectionsRecordsAndFields) {
    EXPECT_EQ(companionVersionOf("talvor-annexe 1\n"), 1);
    EXPECT_EQ(companionVersionOf("talvor-annexe 2\r\n[x]\n"), 2);
    // Zero stands for "not a companion": the version line must match in case, start at the first
    // byte and carry a whole number above zero. "1a" is refused for the letter after its digit,
    // and the last one for the byte order mark before the name.
    for (const char* not_one : {"", "talvor-annexe\n", "talvor-annexe 0\n", "talvor-annexe 1a\n",
                                "TALVOR-ANNEXE 1\n", "\xEF\xBB\xBFtalvor-annexe 1\n"})
        EXPECT_EQ(companionVersionOf(not_one), 0) << not_one;

    const std::string file = "talvor-annexe 1\n# commentaire\n\n[a]\n# note\nun\tdeux\r\n\n"
                             "  [ b ]  \ntrois\n[c]";
    EXPECT_EQ(companionPreamble(file), "talvor-annexe 1\n# commentaire\n\n");
    std::string_view rest = std::string_view(file).substr(companionPreamble(file).size());
    int line = 3;
    CompanionSection s;
    ASSERT_TRUE(nextCompanionSection(rest, line, s));
    EXPECT_EQ(s.name, "a");
    EXPECT_EQ(s.firstLine, 5);
    std::string_view body = s.body, record;
    int at = s.firstLine - 1;
    ASSERT_TRUE(nextCompanionRecord(body, at, record));
    EXPECT_EQ(record, "un\tdeux");
    EXPECT_EQ(at, 6);
    // Only a blank line is left, which is no record. The split below still uses record, so a read
    // that finds nothing has to leave it as it was.
    EXPECT_FALSE(nextCompanionRecord(body, at, record));
    std::string_view fields[4];
    EXPECT_EQ(splitCompanionFields(record, fields, 4), 2);
    EXPECT_EQ(fields[1], "deux");
    // The count returned is that of the fields in the record, not of those stored: "a", empty, "c"
    // and the empty one after the last tab make 4, though the array offered has room for 2.
    EXPECT_EQ(splitCompanionFields("a\t\tc\t", fields, 2), 4) << "empty fields count";
    ASSERT_TRUE(nextCompanionSection(rest, line, s));
    EXPECT_EQ(s.name, "b");
    EXPECT_EQ(s.body, "trois\n");
    ASSERT_TRUE(nextCompanionSection(rest, line, s));
    EXPECT_EQ(s.name, "c");
    EXPECT_EQ(s.body, "");
    EXPECT_FALSE(nextCompanionSection(rest, line, s));
    EXPECT_TRUE(findCompanionSection(file, "b", s));
    EXPECT_EQ(s.firstLine, 9);
    EXPECT_FALSE(findCompanionSection(file, "d", s));

    int d, m, y;
    EXPECT_TRUE(readCompanionDate("2028-02-29", d, m, y));
    EXPECT_EQ(std::vector<int>({d, m, y}), std::vector<int>({29, 2, 2028}));
    // The form is strict: four, two and two digits joined by hyphens, and a day that exists. 2027
    // is no leap year, so its 29 February is refused where that of 2028 was read; the year 1899 is
    // refused too.
    for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-01", "27-01-01", "2027-01-00",
                            "2027/01/01", "1899-12-31"})
        EXPECT_FALSE(readCompanionDate(bad, d, m, y)) << bad;
}

TEST(CompanionFormat, FieldsReadBackAsWritten) {
    char buffer[512];
    CompanionWriter w = companionWriter(buffer, sizeof buffer);
    // Chosen to catch rounding: 0.1 + 0.2 is not the double nearest to 0.3, so a field written
    // with too few digits would read back as another number.
    const double amounts[] = {-295.18065, 0.1 + 0.2, 12.0, -9999999.99, 45.0 * 6.55957, 0.0};
    for (double a : amounts)
        writeFrancsField(w, a);
    writeLabelField(w, "Noël à l'hôtel"_cp);
    // A tab ends a field and a line end ends a record, so neither can stay inside a text: each
    // becomes a space, and "a b c" comes back.
    writeTextField(w, "a\tb\nc");
    writeDateField(w, 3, 12, 2026);
    writeIntegerField(w, -42);
    endCompanionRecord(w);
    ASSERT_FALSE(w.overflowed);
    std::string_view record = writtenText(w);
    ASSERT_EQ(record.back(), '\n');
    // The written text ends with the record's line end, which would otherwise stick to the last
    // field, -42.
    record.remove_suffix(1);
    std::string_view f[16];
    // Six amounts, then the label, the text, the date and the integer.
    ASSERT_EQ(splitCompanionFields(record, f, 16), 10);
    for (int i = 0; i < 6; ++i) {
        // Starts at 1 so that a read that succeeds without setting it fails on the last amount,
        // 0.0.
        double back = 1;
        ASSERT_TRUE(readCompanionFrancs(f[i], back)) << f[i];
        EXPECT_EQ(back, amounts[i]) << f[i]; // exactly: the account's bytes depend on it
    }
    EXPECT_EQ(f[0], "-295.18065");
    // The label went in as CP437 and stands in the file as UTF-8; readCompanionLabel turns it back
    // into the register's bytes.
    EXPECT_EQ(f[6], "Noël à l'hôtel");
    char label[29];
    ASSERT_TRUE(readCompanionLabel(f[6], label, sizeof label));
    EXPECT_STREQ(label, "Noël à l'hôtel"_cp);
    EXPECT_EQ(f[7], "a b c");
    EXPECT_EQ(f[8], "2026-12-03");
    long long n = 0;
    EXPECT_TRUE(readCompanionInteger(f[9], n));
    EXPECT_EQ(n, -42);
    double x;
    // The whole field has to be a finite number with a decimal point: a comma, a trailing space,
    // an exponent beyond what a double holds, or no text at all makes the read fail.
    for (const char* bad : {"", "1,5", "inf", "nan", "1e999", "12 "})
        EXPECT_FALSE(readCompanionFrancs(bad, x)) << bad;

    // A record whose first field begins as a comment or a section would (an échéance "#12
    // Loyer", a CSV header "#;Date;…") reads back as the record it is, its field whole.
    for (const char* first : {"#12 Loyer", "  # note", "[Loyer]", "\\#x", "\\ab"}) {
        // Writes over the same buffer, so record and the fields f taken from it above must not be
        // used from here on.
        CompanionWriter r = companionWriter(buffer, sizeof buffer);
        writeTextField(r, first);
        writeTextField(r, "-3500");
        endCompanionRecord(r);
        std::string_view body = writtenText(r), got;
        int line = 0;
        // Were "#12 Loyer" written bare, this read would skip it as a comment and find no record.
        // The values that begin with a backslash check the reverse: one that belongs to the text
        // must not be lost on the way back.
        ASSERT_TRUE(nextCompanionRecord(body, line, got)) << first;
        std::string_view fields[4];
        ASSERT_EQ(splitCompanionFields(got, fields, 4), 2) << first;
        EXPECT_EQ(fields[0], first);
        EXPECT_EQ(fields[1], "-3500");
    }

    // Nine bytes do not fit in four. The writer raises its flag and keeps nothing of the field, so
    // a cut text cannot pass for a whole one.
    CompanionWriter small = companionWriter(buffer, 4);
    writeTextField(small, "trop long");
    EXPECT_TRUE(small.overflowed);
    EXPECT_EQ(writtenText(small), "");
}

// A file of many sections, its last line without its line end, with edits that append to each
// and make new ones: the parts it needs are within what companionPartsNeeded counts.
TEST(CompanionFormat, ThePartsNeededAreCountedForAnyFile) {
    for (int sections : {1, 5, 20, 64}) {
        std::string current = "talvor-annexe 1\n# préambule";
        for (int s = 0; s < sections; ++s)
            current += "\n[s" + std::to_string(s) + "]\nr\t" + std::to_string(s) + "\n";
        current += "[fin]\nr"; // no line end
        std::vector<std::string> names;
        // Odd edits name a section "s1" to "s15" and ask to append, even ones name a new section.
        // With one section in the file, [s0], the odd names are missing as well and all sixteen
        // edits have to make theirs.
        for (int e = 0; e < 16; ++e)
            names.push_back(e % 2 ? "s" + std::to_string(e) : "neuve" + std::to_string(e));
        std::vector<CompanionEdit> edits;
        for (int e = 0; e < 16; ++e)
            edits.push_back({names[static_cast<std::size_t>(e)], "x\ty", e % 2 == 1});
        // The added one is [fin], whose last line lacks its end: what follows it needs a line end
        // put in first.
        const int needed = companionPartsNeeded(sections + 1, 16);
        std::vector<WriteBuffer> parts(static_cast<std::size_t>(needed));
        // The array has exactly the counted size, so a count one too small for the file would give
        // a negative result here.
        EXPECT_GT(companionParts(current, "", edits.data(), 16, parts.data(), needed), 0)
            << sections << " sections";
    }
}

TEST(CompanionFormat, ANewVersionKeepsWhatItDoesNotChange) {
    const std::string file = "talvor-annexe 1\n# à la main\n\n[inconnue]\nx\ty\n\n"
                             "[echeances]\n# Loyer\nvieux\n\n[lignes]\nl1\n";
    struct Case {
        const char* what;
        std::string current;
        // An edit's last value tells whether its text is added to the section's body (true) or
        // takes its place (false). Added to "l1", the text "l2\nl3\n" gives l1, l2, l3; replacing
        // [echeances] drops its "# Loyer" note along with "vieux". Added records go before the
        // blank line that closes a section, and the edits need not follow the order of the file.
        std::vector<CompanionEdit> edits;
        // In the carriage return case the version line comes out with a plain line end, while the
        // lines after it keep theirs byte for byte.
        std::string want;
    } cases[] = {
        {"nothing changes", file, {}, file},
        {"a body replaced, its neighbours and blank lines kept",
         file,
         {{"echeances", "neuf\n", false}},
         "talvor-annexe 1\n# à la main\n\n[inconnue]\nx\ty\n\n[echeances]\nneuf\n\n[lignes]\nl1\n"},
        {"records added after a body",
         file,
         {{"lignes", "l2\nl3\n", true}, {"echeances", "e2\n", true}},
         "talvor-annexe 1\n# à la main\n\n[inconnue]\nx\ty\n\n[echeances]\n# Loyer\nvieux\ne2\n\n"
         "[lignes]\nl1\nl2\nl3\n"},
        {"a section the file lacks, at its end",
         file,
         {{"regles", "r\n", false}},
         file + "\n[regles]\nr\n"},
        {"a new file", "", {{"lignes", "l1\n", true}}, "talvor-annexe 1\n# neuf\n\n[lignes]\nl1\n"},
        {"a last line without its line end",
         "talvor-annexe 1\n[lignes]\nl1",
         {{"lignes", "l2\n", true}},
         "talvor-annexe 1\n[lignes]\nl1\nl2\n"},
        {"a second section of a name kept as it is",
         "talvor-annexe 1\n[a]\n1\n[a]\n2\n",
         {{"a", "3\n", false}},
         "talvor-annexe 1\n[a]\n3\n[a]\n2\n"},
        {"carriage returns of a file edited elsewhere kept",
         "talvor-annexe 1\r\n[a]\r\n1\r\n",
         {{"b", "2\n", false}},
         "talvor-annexe 1\n[a]\r\n1\r\n\n[b]\n2\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assembled(c.current, c.edits), c.want) << c.what;
}

// ---- The register's companion ---------------------------------------------------------------

namespace {

// A section of the tests' own: one body, changed as a whole.
struct TestSection {
    // body is what the register holds now; loaded is the text the last successful load gave.
    std::string body, loaded;
    // changed is what the owner reports as unsaved, and failLoad makes its next loads fail.
    bool changed = false, failLoad = false;
    int writes = 0;
} testSection;

// The functions stand in the order the companion expects: clear, load, tell whether something is
// unsaved, give the edit for a save, and take note that the save was done.
const CompanionSectionOwner testOwner = {
    "essai",
    [] { testSection.body.clear(); },
    [](std::string_view body, int, char* why, std::size_t size) {
        // A failed load gives its reason in why and leaves body alone, so the section stays empty,
        // as the damaged file test expects.
        if (testSection.failLoad) {
            std::snprintf(why, size, "ligne 3");
            return false;
        }
        testSection.body = testSection.loaded = std::string(body);
        return true;
    },
    [] { return testSection.changed; },
    [](CompanionWriter&, CompanionEdit& edit, bool) {
        // The body is already in the file's format, so the writer is not needed. The false makes a
        // save replace the whole section, which is why a change made on disk to the same section
        // is a conflict.
        edit = {"essai", testSection.body, false};
        return true;
    },
    [] {
        testSection.changed = false;
        ++testSection.writes;
    },
};
// The second owner is the register's real one for [lignes]: the tests add pending records to that
// section, which is appended to and not replaced.
const CompanionSectionOwner* const testOwners[] = {&testOwner, &importedLinesOwner};

// Each test runs in its own folder with a one-operation account written and loaded, and with
// testOwners in place of the register's own sections. The owner list is global, so it has to be in
// place before the companion is reset and put back in TearDown.
class CompanionFileTest : public RegisterTest {
  protected:
    TempFolder folder;
    void SetUp() override {
        RegisterTest::SetUp();
        testSection = TestSection{};
        companionOwners = testOwners;
        // Has to match the number of entries in testOwners.
        companionOwnerCount = 2;
        resetCompanionFile();
        openAccount({{"01/01/2026", "Depart", 100.0, true}});
        // An account file that is the session's, as start-up leaves it.
        std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
        // Written, then loaded again, so that the account file exists and this session holds its
        // lock, which the first test below checks.
        ASSERT_EQ(writeAccountFile(), SaveResult::written);
        ASSERT_EQ(loadAccountFile(accountPath, true), AccountSource::file);
    }
    void TearDown() override {
        // Without this, later tests in the same process would read and write the test section in
        // place of the real ones.
        companionOwners = companionSectionOwners;
        companionOwnerCount = companionSectionOwnerCount;
        resetCompanionFile();
        RegisterTest::TearDown();
    }
    // Sets the text and the flag together, as a save looks at the flag and not at the text to know
    // what to write.
    void change(const std::string& body) {
        testSection.body = body;
        testSection.changed = true;
    }
    static std::string onDisk(const char* name = "talvor.annexe") {
        return asText(TempFolder::read(name));
    }
};

} // namespace

TEST_F(CompanionFileTest, MissingThenWrittenWithTheAccountsLockKept) {
    loadCompanion();
    EXPECT_EQ(companionFile.source, CompanionSource::missing);
    EXPECT_FALSE(companionUnsaved());
    // With nothing unsaved the result is still "written": it means that nothing is left to save,
    // not that a file was made.
    EXPECT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    EXPECT_FALSE(TempFolder::exists("talvor.annexe")) << "nothing to write, nothing written";

    change("r1\n");
    EXPECT_TRUE(companionUnsaved());
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    EXPECT_FALSE(companionUnsaved());
    EXPECT_EQ(onDisk(),
              "talvor-annexe 1\n"s + std::string(defaultCompanionPreamble()) + "\n[essai]\nr1\n");
    // The account keeps its session lock: a second process cannot take it.
    int fd = open("talvor.dat", O_RDONLY);
    // A flock belongs to the opening of the file, not to the process, so this second open meets
    // the session's lock just as another program would.
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    // For the same reason, closing this descriptor leaves the session's lock in place.
    close(fd);
    EXPECT_TRUE(sessionLockHeld());

    resetCompanionFile();
    loadCompanion();
    EXPECT_EQ(companionFile.source, CompanionSource::loaded);
    EXPECT_EQ(testSection.body, "r1\n");
}

// A save compares the section as it was loaded with the one on disk now. If they match, the
// register's text goes in; if not, the file is left alone and the text goes to a ".save" copy.
TEST_F(CompanionFileTest, AnotherProgramsChangesAreKeptOrTheRegistersGoToACopy) {
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[autre]\na\n[essai]\nr1\n"));
    loadCompanion();
    // Another section changed on disk: kept, and the register's written beside it.
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[autre]\nb\n[essai]\nr1\n"));
    change("r2\n");
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    EXPECT_EQ(onDisk(), "talvor-annexe 1\n[autre]\nb\n[essai]\nr2\n");

    // The same section changed on disk: the file is left as it is, the register's in a copy.
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[autre]\nb\n[essai]\nmain\n"));
    change("r3\n");
    EXPECT_EQ(writeCompanionFile(), CompanionSaveResult::changed);
    EXPECT_EQ(onDisk(), "talvor-annexe 1\n[autre]\nb\n[essai]\nmain\n");
    EXPECT_STREQ(companionFile.recoveryPath, "talvor.annexe.save");
    // The copy is built on the file as it stands now, so it holds [autre] with "b", and differs
    // from the file only in [essai].
    EXPECT_EQ(onDisk("talvor.annexe.save"), "talvor-annexe 1\n[autre]\nb\n[essai]\nr3\n");
    // A copy does not count as a save: the section stays unsaved as long as the companion itself
    // lacks it.
    EXPECT_TRUE(companionUnsaved());

    // Records added merge with whatever the file holds now.
    testSection.changed = false;
    // The line above withdrew the change to [essai], so this save has only an addition to make and
    // no conflict: "main" stays in the file and "L1" comes after it.
    ASSERT_TRUE(addPendingRecords(importedLinesSection, "L1\n"));
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    EXPECT_EQ(onDisk(), "talvor-annexe 1\n[autre]\nb\n[essai]\nmain\n\n[lignes]\nL1\n");
    // Emptied once written, or the next save would add "L1" a second time.
    EXPECT_EQ(pendingRecords(importedLinesSection), "");
}

TEST_F(CompanionFileTest, ARemovedFileIsWrittenAnewWhole) {
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[essai]\nr1\n"));
    loadCompanion();
    ASSERT_EQ(unlink("talvor.annexe"), 0);
    ASSERT_TRUE(addPendingRecords(importedLinesSection, "L1\n"));
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    // [essai] was not changed, but the file that held it is gone, so it is written from the
    // register's memory along with the new record.
    EXPECT_NE(onDisk().find("[essai]\nr1\n"), std::string::npos) << onDisk();
    EXPECT_NE(onDisk().find("[lignes]\nL1\n"), std::string::npos) << onDisk();
}

TEST_F(CompanionFileTest, DamagedFilesAreKeptAsideBeforeTheyAreWrittenOver) {
    struct Case {
        const char* what;
        std::string file;
        bool failLoad;
        std::string written; // after a change of the test section
    } cases[] = {
        {"not a companion", "mes notes\n[essai]\nx\n", false,
         "talvor-annexe 1\n"s + std::string(defaultCompanionPreamble()) + "\n[essai]\nneuf\n"},
        {"a section its owner cannot read", "talvor-annexe 1\n[autre]\na\n[essai]\n???\n", true,
         "talvor-annexe 1\n[autre]\na\n[essai]\nneuf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the companion and each file named after it, so that a ".bad" left by one case
        // cannot answer for the next.
        for (const std::string& name : TempFolder::names())
            if (name.rfind("talvor.annexe", 0) == 0) unlink(name.c_str());
        TempFolder::write("talvor.annexe", bytes(c.file));
        testSection = TestSection{};
        // Has to come after the reset above, which clears it, and before the load that it makes
        // fail.
        testSection.failLoad = c.failLoad;
        loadCompanion();
        EXPECT_EQ(companionFile.source, CompanionSource::damaged);
        EXPECT_NE(companionFile.note[0], '\0');
        EXPECT_EQ(testSection.body, "");
        change("neuf\n");
        ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
        EXPECT_EQ(onDisk("talvor.annexe.bad"), c.file);
        // What survives depends on the damage. Without a valid version line the file is made anew
        // with the default preamble; where only [essai] could not be read, the version line and
        // [autre] are kept and that section alone is replaced.
        EXPECT_EQ(onDisk(), c.written);
        change("encore\n");
        ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
        // After the first save the file on disk is a sound one, so the second has nothing to put
        // aside.
        EXPECT_FALSE(TempFolder::exists("talvor.annexe.bad.1")) << "kept once";
    }

    // Damaged at the start, then put right by another program (talvor-import made it anew):
    // that file is no longer the damaged one, and its records stay.
    for (const std::string& name : TempFolder::names())
        if (name.rfind("talvor.annexe", 0) == 0) unlink(name.c_str());
    TempFolder::write("talvor.annexe", bytes("mes notes\n"));
    testSection = TestSection{};
    loadCompanion();
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[lignes]\nL1\n"));
    change("neuf\n");
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    // The save goes by what is on disk now, not by the "damaged" found at load: "L1" is kept,
    // [essai] is added after it, and no ".bad" is made.
    EXPECT_EQ(onDisk(), "talvor-annexe 1\n[lignes]\nL1\n\n[essai]\nneuf\n");
    EXPECT_FALSE(TempFolder::exists("talvor.annexe.bad"));
}

TEST_F(CompanionFileTest, ALaterVersionIsNeitherReadNorWritten) {
    const std::string later = "talvor-annexe 2\n[essai]\nx\n";
    TempFolder::write("talvor.annexe", bytes(later));
    loadCompanion();
    EXPECT_EQ(companionFile.source, CompanionSource::later);
    EXPECT_EQ(testSection.body, "");
    change("r\n");
    EXPECT_EQ(writeCompanionFile(), CompanionSaveResult::refused);
    // A recovery copy is built from the companion too, so a version the register cannot read rules
    // it out as well.
    EXPECT_FALSE(writeCompanionRecoveryCopy());
    EXPECT_EQ(onDisk(), later);
}

TEST_F(CompanionFileTest, ARecoveryCopyHoldsTheUnsavedSections) {
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[autre]\na\n[essai]\nr1\n"));
    loadCompanion();
    EXPECT_TRUE(writeCompanionRecoveryCopy()) << "nothing unsaved: nothing to write";
    EXPECT_FALSE(TempFolder::exists("talvor.annexe.save"));
    change("r2\n");
    ASSERT_TRUE(writeCompanionRecoveryCopy());
    // The copy is the whole file with the unsaved section put in, so it can stand in for the
    // companion; the file itself keeps "r1".
    EXPECT_EQ(onDisk("talvor.annexe.save"), "talvor-annexe 1\n[autre]\na\n[essai]\nr2\n");
    EXPECT_EQ(onDisk(), "talvor-annexe 1\n[autre]\na\n[essai]\nr1\n");
    ASSERT_TRUE(writeCompanionRecoveryCopy());
    EXPECT_TRUE(TempFolder::exists("talvor.annexe.save.1")) << "never replaces a copy";
}

TEST_F(CompanionFileTest, AReadOnlyRegisterWritesNothing) {
    accountFile.readOnly = true;
    change("r\n");
    EXPECT_EQ(writeCompanionFile(), CompanionSaveResult::readOnly);
    EXPECT_FALSE(TempFolder::exists("talvor.annexe"));
}

TEST_F(CompanionFileTest, StartUpSaysWhatItFoundAndTheSaveWritesBoth) {
    TempFolder::write("talvor.annexe", bytes("pas une annexe\n"));
    con.queue({' '});
    loadAccount("/nowhere/talvor");
    drawScreenFrame();
    recomputeBalances();
    showStartupStatus();
    // Only the fixed start of the message is compared, 29 characters in columns 1 to 29; the
    // reason follows it.
    EXPECT_EQ(text(statusRow(), 1, 29), "Annexe illisible (ligne 1) : ");

    // Records an applied review added: the status line shows "*", the quit box asks, and
    // the save writes the companion.
    ASSERT_TRUE(addPendingRecords(importedLinesSection, "L1\n"));
    drawStatusLine();
    EXPECT_EQ(text(statusRow(), 64, 64), "*");
    EXPECT_TRUE(unsavedChanges());
    // One call saves both files. The companion was damaged at the load, so this is also when its
    // old text goes to ".bad".
    ASSERT_TRUE(saveAccount());
    EXPECT_FALSE(unsavedChanges());
    EXPECT_EQ(onDisk("talvor.annexe.bad"), "pas une annexe\n");
    EXPECT_NE(onDisk().find("[lignes]\nL1\n"), std::string::npos);

    // A failed save of the account: the records of bank lines, written before it (they count
    // only once the account holds what they name), are; the other sections wait for it.
    ASSERT_TRUE(addPendingRecords(importedLinesSection, "L2\n"));
    change("E2\n");
    accountFile.source = AccountSource::unreadable; // a file that is never written
    EXPECT_FALSE(saveAccount());
    EXPECT_NE(onDisk().find("[lignes]\nL1\nL2\n"), std::string::npos);
    EXPECT_EQ(onDisk().find("E2"), std::string::npos);
    EXPECT_EQ(pendingRecords(importedLinesSection), "");
    // "E2" is still waiting for the account, though the pending bank lines have gone out.
    EXPECT_TRUE(unsavedChanges());
}

// A statement done that a save wrote is known to the review's box as the companion's own, and
// so is the next start.
TEST_F(CompanionFileTest, TheStatementsDoneOnceWrittenAreStillKnown) {
    // Goes back to the register's own list, since testOwners has no owner for the statements done;
    // the reset and load below then start from that list.
    companionOwners = companionSectionOwners;
    companionOwnerCount = companionSectionOwnerCount;
    resetCompanionFile();
    loadCompanion();
    ASSERT_TRUE(
        addPendingRecords(statementsDoneSection,
                          "2027-01-04\tr.ofx\t12\t0123456789abcdef\tk\t-\t-\tEUR\t1\t0\t-\t-\n"));
    StatementDone done;
    // Found while the record is still pending: 12 is its third field, and the second argument is
    // its fourth, read as hexadecimal.
    EXPECT_TRUE(findStatementDone(12, 0x0123456789abcdefULL, done));
    account.dirty = true;
    ASSERT_TRUE(saveAccount());
    EXPECT_EQ(pendingRecords(statementsDoneSection), "");
    // The pending list is empty by now, so the answer has to come from what the companion keeps
    // after a save.
    EXPECT_TRUE(findStatementDone(12, 0x0123456789abcdefULL, done)) << "written";
    EXPECT_EQ(done.day, 4);
    resetCompanionFile();
    loadCompanion();
    EXPECT_TRUE(findStatementDone(12, 0x0123456789abcdefULL, done)) << "read at the next start";
    // The number and the hexadecimal value both have to match: the same value with 13 finds
    // nothing.
    EXPECT_FALSE(findStatementDone(13, 0x0123456789abcdefULL, done));
}

TEST_F(CompanionFileTest, AHardLinkedCompanionIsWrittenInPlaceWhole) {
    // A long section after the one that grows: written in place, the file's later bytes are
    // overwritten before they would be read again from it.
    std::string other = "[autre]\n";
    for (int i = 0; i < 20000; ++i)
        other += "ligne " + std::to_string(i) + "\n";
    TempFolder::write("talvor.annexe", bytes("talvor-annexe 1\n[essai]\nr1\n" + other));
    // With a second name on the file, putting a new file in its place would leave "lien.annexe"
    // with the old bytes; both names see the change only if the file itself is written over.
    ASSERT_EQ(link("talvor.annexe", "lien.annexe"), 0);
    loadCompanion();
    // [essai] grows from 3 bytes to 5001, so what follows it moves 4998 bytes further on.
    change(std::string(5000, 'x') + "\n");
    ASSERT_EQ(writeCompanionFile(), CompanionSaveResult::written);
    const std::string want = "talvor-annexe 1\n[essai]\n" + std::string(5000, 'x') + "\n" + other;
    // Compared as a plain truth, as a failed EXPECT_EQ would print both texts, of more than
    // 200,000 bytes each.
    EXPECT_TRUE(onDisk() == want) << "the companion is not what was written";
    EXPECT_TRUE(onDisk("lien.annexe") == want) << "the other name does not see it";
}
