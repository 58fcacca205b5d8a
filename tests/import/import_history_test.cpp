// The import's record in the companion: its records read back as written and refused when
// damaged, the identity of each bank line, which records count against the account, the rule
// of what a pointed operation may still take, the columns remembered for a CSV's header, and a
// companion that cannot be read.
#include "account_fixture.h"
#include "core/import_record.h"
#include "import/import_history.h"
#include "import/import_run.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What a writer holds once write(w) wrote into it.
template <typename Write> std::string written(Write write) {
    char buffer[1024];
    CompanionWriter w = companionWriter(buffer, sizeof buffer);
    write(w);
    return std::string(writtenText(w));
}

// ---- The records ----------------------------------------------------------------------------

TEST(ImportRecord, RecordsReadBackAsWritten) {
    Operation op{};
    op.day = 29, op.month = 2, op.year = 2024;
    op.amount = -295.18065;
    std::snprintf(op.label, sizeof op.label, "%s", "Caf\x82 des sports");
    const std::string line = written([&op](CompanionWriter& w) {
        writeLineRecord(w, "30004/0001/courant", "L:2024-02-29:-4500:1:CB CAFE", op,
                        "Loisirs:Sorties");
    });
    EXPECT_EQ(line, "30004/0001/courant\tL:2024-02-29:-4500:1:CB CAFE\t2024-02-29\t-295.18065\t"
                    "Café des sports\tLoisirs:Sorties\n");
    LineRecordFields f;
    char why[128];
    const std::string record = line.substr(0, line.size() - 1);
    ASSERT_TRUE(readLineRecord(record, f, why, sizeof why)) << why;
    EXPECT_EQ(f.account, "30004/0001/courant");
    EXPECT_EQ(f.line, "L:2024-02-29:-4500:1:CB CAFE");
    EXPECT_EQ(f.category, "Loisirs:Sorties");
    EXPECT_TRUE(recordNames(f, op));
    op.amount = -295.18066;
    EXPECT_FALSE(recordNames(f, op)) << "the amount read back exactly";

    StatementRecordFields s{};
    s.day = 4, s.month = 1, s.year = 2027;
    s.file = "releve.ofx", s.account = "30004/0001/courant";
    s.size = 1982, s.hash = 0xba26ac394eb3f602ULL;
    s.hasPeriod = true;
    s.startDay = 1, s.startMonth = 1, s.startYear = 2024;
    s.endDay = 31, s.endMonth = 1, s.endYear = 2024;
    s.pointed = 8, s.added = 1;
    s.balanceCents = -281340, s.gapCents = noCents;
    const std::string statement = written([&s](CompanionWriter& w) { writeStatementRecord(w, s); });
    EXPECT_EQ(statement, "2027-01-04\treleve.ofx\t1982\tba26ac394eb3f602\t30004/0001/courant\t"
                         "2024-01-01\t2024-01-31\tEUR\t8\t1\t-2813.40\t-\n");
    StatementRecordFields r;
    const std::string done = statement.substr(0, statement.size() - 1);
    ASSERT_TRUE(readStatementRecord(done, r, why, sizeof why)) << why;
    EXPECT_EQ(r.hash, s.hash);
    EXPECT_EQ(r.size, 1982);
    EXPECT_EQ(r.balanceCents, -281340);
    EXPECT_EQ(r.gapCents, noCents);
    EXPECT_EQ(r.endDay, 31);
    EXPECT_EQ(r.file, "releve.ofx");

    char key[64];
    EXPECT_EQ(headerKey("Date\tLibellé\tMontant \r\n", key, sizeof key), "Date Libellé Montant");
}

TEST(ImportRecord, ADamagedRecordIsRefusedNamingWhy) {
    struct Case {
        const char* record;
        const char* why;
    } lines[] = {
        {"c\tL:x\t2024-02-29\t-1\tA", "il faut 6 champs"},
        {"c\tX:1\t2024-02-29\t-1\tA\t", "ligne du relevé illisible"},
        {"c\tF:1\t2023-02-29\t-1\tA\t", "date illisible"},
        {"c\tF:1\t2024-02-29\tdix\tA\t", "montant illisible"},
        {"c\tF:1\t2024-02-29\tnan\tA\t", "montant illisible"},
        {"c\tF:1\t2024-02-29\t-1\tVingt-sept caractères, trop\t", "libellé illisible ou trop long"},
    };
    for (const Case& c : lines) {
        LineRecordFields f;
        char why[128] = "";
        EXPECT_FALSE(readLineRecord(c.record, f, why, sizeof why)) << c.record;
        EXPECT_STREQ(why, c.why) << c.record;
    }
    const std::string good = "2027-01-04\tr.ofx\t12\t0123456789abcdef\tc\t-\t-\tFRF\t1\t0\t-\t-";
    StatementRecordFields s;
    char why[128] = "";
    EXPECT_TRUE(readStatementRecord(good, s, why, sizeof why)) << why;
    struct Edit {
        std::size_t field;
        const char* value;
        const char* why;
    } edits[] = {
        {0, "2027-13-04", "date de l'import illisible"},
        {1, "", "fichier sans nom"},
        {2, "-3", "taille illisible"},
        {3, "0123456789ABCDEF", "empreinte illisible"},
        {5, "2024-01-01", "période illisible"},
        {7, "USD", "devise illisible"},
        {8, "x", "nombre de lignes illisible"},
        {10, "12.3", "solde illisible"},
    };
    for (const Edit& e : edits) {
        std::vector<std::string> fields(1);
        for (char c : good)
            if (c == '\t') fields.emplace_back();
            else fields.back() += c;
        fields[e.field] = e.value;
        std::string record;
        for (const std::string& f : fields)
            record += (record.empty() && &f == &fields[0] ? "" : "\t") + f;
        EXPECT_FALSE(readStatementRecord(record, s, why, sizeof why)) << record;
        EXPECT_STREQ(why, e.why) << record;
    }
    ColumnsRecordFields columns;
    EXPECT_FALSE(readColumnsRecord("Somme;Jour", columns, why, sizeof why));
    EXPECT_FALSE(readColumnsRecord("\tdate=1,montant=2", columns, why, sizeof why));
}

// ---- Identities -----------------------------------------------------------------------------

TEST(ImportRecord, EachLineItsIdentity) {
    Statement st = statementOf(
        {line("02/05/2024", "RETRAIT DAB", -6000), line("02/05/2024", "RETRAIT DAB", -6000),
         line("02/05/2024", "RETRAIT DAB", -2000), line("03/05/2024", "RETRAIT DAB", -6000)});
    st.lines[1].memo = "";
    st.lines.push_back(line("04/05/2024", "CB", -250));
    st.lines.back().memo = "\t130722 CB****6516 BOULANGERIE";
    st.lines.push_back(line("05/05/2024", "VIR", 1000));
    st.lines.back().id = " 2024050500001 ";
    st.lines.push_back(line("05/05/2024", "VIR", 1000));
    st.lines.back().id = "2024050500001"; // a bank that gives one id twice
    EXPECT_EQ(lineIdentities(st), (std::vector<std::string>{
                                      "L:2024-05-02:-6000:0:RETRAIT DAB",
                                      "L:2024-05-02:-6000:1:RETRAIT DAB",
                                      "L:2024-05-02:-2000:0:RETRAIT DAB",
                                      "L:2024-05-03:-6000:0:RETRAIT DAB",
                                      "L:2024-05-04:-250:0:CB 130722 CB****6516 BOULANGERIE",
                                      "F:2024050500001",
                                      "F:2024050500001:1",
                                  }));
    st.bank = "30004", st.account = "0001", st.type = "courant";
    EXPECT_EQ(recordAccountKey(st), "30004/0001/courant");
}

// ---- What counts ----------------------------------------------------------------------------

ImportRecord recordOf(const std::string& lines) {
    return readImportRecord("", "talvor-annexe 1\n[lignes]\n" + lines);
}

// A record counts while the account holds a pointed operation of its date, amount and label,
// one operation a record: a line whose record counts is its operation's, whatever its dates;
// an operation a counting record took, of any account, is explained.
TEST(ImportRecord, ARecordCountsOnlyWhileItsOperationIsThereAndPointedOneToOne) {
    openAccount({{"20/05/2024", "Retrait", -60.00, true},
                 {"20/05/2024", "Retrait", -60.00, true},
                 {"21/05/2024", "Retrait", -60.00},
                 {"22/05/2024", "Carte", -9.00, true}});
    const std::string francs = "-393.5742";
    const std::string values = "\t2024-05-20\t" + francs + "\tRetrait\t\n";
    const std::vector<std::string> ids = {"L:a", "L:b", "L:c", "L:d"};
    struct Case {
        const char* what;
        std::string records;
        std::vector<int> imported;
        std::vector<bool> explained;
    } cases[] = {
        {"two records, two operations",
         "k\tL:a" + values + "k\tL:b" + values,
         {0, 1, -1, -1},
         {true, true, false, false}},
        {"three records, two operations: the third does not count",
         "k\tL:a" + values + "k\tL:b" + values + "k\tL:c" + values,
         {0, 1, -1, -1},
         {true, true, false, false}},
        {"a record of another account explains, imports nothing",
         "autre\tL:a" + values,
         {-1, -1, -1, -1},
         {true, false, false, false}},
        {"an operation not pointed is no record's",
         "k\tL:c\t2024-05-21\t" + francs + "\tRetrait\t\n",
         {-1, -1, -1, -1},
         {false, false, false, false}},
        {"another amount is no record's",
         "k\tL:d\t2024-05-22\t-59.03\tCarte\t\n",
         {-1, -1, -1, -1},
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportRecord record = recordOf(c.records);
        ASSERT_TRUE(record.usable()) << record.problem;
        const MatchHistory h = historyOf(record, "k", ids);
        EXPECT_EQ(h.imported, c.imported);
        EXPECT_EQ(h.explained, c.explained);
    }
}

// The rule of the May and June statements: a pointed operation takes a new line only
// when no record explains it and it is dated within the statement's own period, so that June's
// withdrawal is never May's; an account pointed by hand, no record at all, still finds what it
// pointed within the statement's dates.
TEST(ImportRecord, APointedOperationOfAnotherStatementNeverTakesALine) {
    MatchOptions options;
    const std::vector<Op> typed = {{"01/05/2024", "*** Depart ***", 1000.00, true},
                                   {"20/05/2024", "Retrait", -60.00},
                                   {"03/06/2024", "Retrait", -60.00, true}};
    Statement may = statementOf({line("20/05/2024", "RETRAIT DAB 20/05", -6000)});
    may.hasPeriod = true, may.periodStart = {1, 5, 2024}, may.periodEnd = {31, 5, 2024};
    Statement june = statementOf({line("02/06/2024", "RETRAIT DAB 02/06", -6000),
                                  line("03/06/2024", "RETRAIT DAB 03/06", -6000)});
    june.hasPeriod = true, june.periodStart = {1, 6, 2024}, june.periodEnd = {30, 6, 2024};

    openAccount(typed);
    MemoryRecord record;
    record.apply(may, record.match(may, options), options);
    const ImportPlan plan = record.match(june, options);
    // The withdrawal of 3 June, pointed by hand before any import, is that day's line's; the
    // line of 2 June, 13 days after May's withdrawal that May's statement pointed, is added.
    EXPECT_EQ(plan.lines[0].outcome, LineOutcome::toAdd) << "taken for May's withdrawal";
    EXPECT_EQ(plan.lines[1].outcome, LineOutcome::alreadyPointed);
    EXPECT_EQ(plan.lines[1].operation, 2);
    EXPECT_FALSE(plan.lines[1].recorded);
    record.apply(june, plan, options);
    const ImportPlan again = record.match(june, options);
    EXPECT_FALSE(again.changes());
    EXPECT_TRUE(again.lines[0].recorded && again.lines[1].recorded);
    EXPECT_EQ(account.count, 4);

    // No record: May's withdrawal pointed, outside June's period, takes no June line.
    openAccount({{"20/05/2024", "Retrait", -60.00, true}});
    EXPECT_EQ(matchStatement(june, options).lines[0].outcome, LineOutcome::toAdd);
}

// A cheque line of another amount than the operation of its number is left apart, and stays so
// once another line of that number is recorded against the operation; one more of its amount
// is one more presentation, added as within one statement.
TEST(ImportRecord, AChequeOfAnotherAmountStaysApartOnceItsNumberIsRecorded) {
    MatchOptions options;
    openAccount({{"02/01/2024", "Cheque 1234567", -45.00}});
    const Statement st = statementOf(
        {line("05/01/2024", "CHEQUE 1234567", -4500), line("06/01/2024", "CHEQUE 1234567", -8000)});
    MemoryRecord record;
    const ImportPlan first = record.match(st, options);
    EXPECT_EQ(first.lines[0].outcome, LineOutcome::toPoint);
    EXPECT_EQ(first.lines[1].outcome, LineOutcome::otherAmount);
    record.apply(st, first, options);
    const ImportPlan again = record.match(st, options);
    EXPECT_FALSE(again.changes());
    EXPECT_EQ(again.lines[1].outcome, LineOutcome::otherAmount);
    EXPECT_EQ(again.lines[1].candidates, std::vector<int>{0});
    const ImportPlan presented =
        record.match(statementOf({line("20/01/2024", "CHEQUE 1234567", -4500)}), options);
    EXPECT_EQ(presented.lines[0].outcome, LineOutcome::toAdd);
}

// ---- Through the files ----------------------------------------------------------------------

class ImportFiles : public ::testing::Test {
  protected:
    ScratchFolder folder;
    std::string companion() const { return folder.path + "/talvor.annexe"; }
    ImportOutcome run(const std::string& statement, const std::string& columns = "") {
        ImportRequest request;
        request.statementPath = statement;
        request.companionPath = companion();
        if (!columns.empty()) {
            std::string error;
            EXPECT_TRUE(parseCsvColumns(columns, request.columns, error)) << error;
        }
        return runImport(request);
    }
};

// The columns named for a CSV of an unusual header are remembered for files of that header,
// whichever lines they hold.
TEST_F(ImportFiles, ColumnsRememberedForFilesOfTheirHeader) {
    openAccount({});
    const std::string may =
        folder.write("mai.csv", "Somme;Ref;Jour;Quoi\n-12,50;A1;02/05/2024;CB Carrefour\n");
    const std::string june =
        folder.write("juin.csv", "Somme;Ref;Jour;Quoi\n-8,00;A7;03/06/2024;Pharmacie\n");
    ImportOutcome unknown = run(may);
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.columnsUnknown) << unknown.error;
    folder.write("talvor.annexe",
                 "talvor-annexe 1\n[colonnes]\nSomme;Ref;Jour;Quoi\tdate=3,libelle=4,montant=1\n");
    const ImportOutcome read = run(june);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.columnsText, "date=3,libelle=4,montant=1");
    EXPECT_EQ(read.statement().lines[0].name, "Pharmacie");
    EXPECT_EQ(read.statement().lines[0].cents, -800);
    // A file of another header is not read so.
    const std::string other =
        folder.write("autre.csv", "Somme;Ref;Jour;Texte\n-8,00;A7;03/06/2024;Pharmacie\n");
    EXPECT_TRUE(run(other).columnsUnknown);
}

// A companion that is damaged, or of a later version, is said so: the statement is matched by
// its period alone, imported all the same, and the companion is left as it is.
TEST_F(ImportFiles, ACompanionThatCannotBeReadIsSaidSoAndLeftAsItIs) {
    const std::string statement = fixturePath("chevauche-1.qif");
    for (const char* text :
         {"pas une annexe\n", "talvor-annexe 1\n[lignes]\nc\tL:x\tdate\t-1\tA\t\n",
          "talvor-annexe 2\n[lignes]\n"}) {
        SCOPED_TRACE(text);
        openAccount({{"05/01/2024", "Cafe", -2.50}});
        folder.write("talvor.annexe", text);
        ImportOutcome o = run(statement);
        ASSERT_TRUE(o.ok) << o.error;
        ASSERT_EQ(o.warnings.size(), 1u);
        EXPECT_NE(o.warnings[0].find("ce qui est déjà pointé se juge sur la période du relevé"),
                  std::string::npos)
            << o.warnings[0];
        EXPECT_EQ(o.plan.toPoint, 1);
        EXPECT_NE(writeImportRecord(o.record, lineRecordsOf(o), "", ""), "");
        std::ifstream in(companion(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << "left as it is";
    }
}

// The records added to a companion, made when there is none, each after its section's records,
// the rest of the file as it was; read back as the import reads them.
TEST_F(ImportFiles, RecordsAreAddedAfterEachSectionsOwn) {
    ImportRecord record = readImportRecord(companion(), "");
    ASSERT_EQ(record.state, CompanionState::missing);
    const std::string line = "k\tL:2024-01-05:-250:0:CB CAFE\t2024-01-05\t-16.398925\tCafe\t\n";
    const std::string done = "2027-01-04\tr.qif\t12\t0123456789abcdef\tk\t-\t-\tEUR\t1\t0\t-\t-\n";
    ASSERT_EQ(writeImportRecord(record, line, done, "Somme;Jour\tdate=2,montant=1\n"), "");
    folder.write("talvor.annexe", record.text.substr(0, record.text.find("[lignes]")) +
                                      "# à moi\n[lignes]\n" + line + "\n[autre]\nx\n" +
                                      record.text.substr(record.text.find("[releves]")));
    record = readImportRecord(companion(), "");
    ASSERT_EQ(record.state, CompanionState::read) << record.problem;
    ASSERT_EQ(writeImportRecord(record, line, "", ""), "");
    std::ifstream in(companion(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("# à moi\n[lignes]\n" + line + line + "\n[autre]\nx\n"), std::string::npos)
        << text;
    record = readImportRecord(companion(), "");
    EXPECT_EQ(record.lines.size(), 2u);
    ASSERT_EQ(record.statements.size(), 1u);
    EXPECT_EQ(record.statements[0].file, "r.qif");
    ASSERT_EQ(record.columns.size(), 1u);
    EXPECT_EQ(record.columns[0].columns, "date=2,montant=1");
}

// The bank's categories of a CSV or a QIF, "Parent:Enfant", for the record of each line.
TEST(ImportRecord, TheBanksCategories) {
    const StatementResult r = readCsvStatement("dateOp;label;category;categoryParent;amount\n"
                                               "2024-01-31;COTISATION CARTE;Divers;Divers;-3,75\n"
                                               "2024-01-20;RESTAURANT;Restaurants;Loisirs;-30,00\n"
                                               "2024-01-19;VIR;;;-1,00\n",
                                               "b.csv", {});
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<StatementLine>& l = r.statements[0].lines;
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].category, "Divers");
    EXPECT_EQ(l[1].category, "Loisirs:Restaurants");
    EXPECT_EQ(l[2].category, "");
    const StatementResult q = readQifStatement(
        "!Type:Bank\nD05/01/2024\nT-2,50\nPCAFE\nLLoisirs:Sorties\n^\nD06/01/2024\nT-9\nPVIR\n"
        "L[Livret A]\n^\n",
        "b.qif");
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_EQ(q.statements[0].lines[0].category, "Loisirs:Sorties");
    EXPECT_EQ(q.statements[0].lines[1].category, "") << "a transfer's account is no category";
}

} // namespace
