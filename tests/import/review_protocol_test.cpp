// The review's answer written by talvor-import's side (reviewAnswer) and read by the
// register's (readReviewAnswer, and as it comes in pieces), through the one vocabulary of
// core/review_protocol.h: every record with the fields its kind says, every fate, each value read
// back as the import gave it.
#include "account_fixture.h"
#include "core/review_protocol.h"
#include "core/statement_review.h"
#include "import/review_plan.h"
#include "platform/review_process.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs imports against an account opened from everyFate, has reviewAnswer write their results as
// text, and checks that reading the text back gives the values the import itself returned. The
// readers fill one global, review, so the checks of an answer must come before readBack is called
// with the next one. Before that, recordsOf splits the texts without the readers, to hold each
// record's field count against review_record::all. The account must be opened before the imports
// run, since they match the statement's lines with its operations.
const std::string fixtures = TALVOR_STATEMENT_FIXTURES "/";

// The January statement meets every fate here: Carrefour already pointed, two debits of EDF's
// day and amount, the cheque 1234568 written for another amount, the account fees typed with
// another amount, a pointed credit after it.
const std::vector<Op> everyFate = {
    {"01/12/2023", "*** Depart ***", 1000.00, true},
    {"12/12/2023", "Cheque 1234567", -45.00},
    {"03/01/2024", "CB Carrefour", -62.35, true},
    {"08/01/2024", "Salaire ACME", 2150.00},
    {"10/01/2024", "Facture A", -78.00},
    {"10/01/2024", "Facture B", -78.00},
    {"15/01/2024", "Boulangerie", -12.50},
    {"16/01/2024", "Boulangerie", -12.50},
    {"18/01/2024", "Cheque 1234568", -100.00},
    {"24/01/2024", "Frais de tenue", -2.05},
    {"28/01/2024", "Cheque 1234569", -30.00},
    {"05/02/2024", "Virement", 500.00, true},
};

using Record = std::vector<std::string>;

// Splits the answer without the readers under test: a record ends at a newline, a field at
// reviewFieldSeparator. Two separators in a row give an empty field, which is kept so that the
// count of fields stays true.
std::vector<Record> recordsOf(const std::string& answer) {
    std::vector<Record> records;
    std::size_t at = 0;
    for (std::size_t end; (end = answer.find('\n', at)) != std::string::npos; at = end + 1) {
        // Starts with one empty field, so that r.back() is valid at once and an empty line still
        // has an r[0].
        Record r(1);
        for (std::size_t i = at; i < end; ++i)
            if (answer[i] == reviewFieldSeparator) r.emplace_back();
            else r.back() += answer[i];
        records.push_back(r);
    }
    // Text after the last newline goes into no record; at then stops short of the size, and this
    // check reports it.
    EXPECT_EQ(at, answer.size()) << "a last line without its end";
    return records;
}

ImportRequest requestFor(const std::string& statement) {
    ImportRequest request;
    request.statementPath = fixtures + statement;
    return request;
}

// Read whole, and again as a child's answer may come, a byte at a time: the same review.
bool readBack(const std::string& answer) {
    char why[200] = "";
    forgetReviewAnswer();
    // Pieces of one byte cut the answer inside its fields and at its separators, so the reader has
    // to keep an unfinished record from one call to the next.
    EXPECT_TRUE(handAnswerInPieces(answer, takeReviewAnswer, 1));
    EXPECT_TRUE(endReviewAnswer(why, sizeof why)) << why;
    // The bytes of review are copied now because the reading of the whole answer below writes over
    // the same global.
    const std::vector<unsigned char> inPieces(reinterpret_cast<const unsigned char*>(&review),
                                              reinterpret_cast<const unsigned char*>(&review + 1));
    const bool ok = readReviewAnswer(answer.data(), answer.size(), why, sizeof why);
    EXPECT_TRUE(ok) << why << "\n" << answer;
    // Compares the whole object, padding and unused entries included: both ways of reading must
    // leave the very same bytes, not just equal fields.
    EXPECT_EQ(std::memcmp(inPieces.data(), &review, sizeof review), 0) << "read in pieces";
    return ok;
}

// The casts are needed because narrowing an int inside braces does not compile.
ReviewDate reviewDate(const StatementDate& d) {
    return {static_cast<std::int16_t>(d.year), static_cast<std::uint8_t>(d.month),
            static_cast<std::uint8_t>(d.day)};
}

bool operator==(const ReviewDate& a, const ReviewDate& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace

TEST(ReviewProtocol, EveryRecordIsWrittenWithItsFieldsAndReadBackAsTheImportGaveIt) {
    openAccount(everyFate);
    // The January statement, once imported with its records kept: its lines déjà importées.
    ScratchFolder folder;
    ImportRequest recorded = requestFor("releve.ofx");
    recorded.companionPath = folder.path + "/talvor.annexe";
    ImportOutcome first = runImport(recorded);
    ASSERT_TRUE(first.ok) << first.error;
    const std::string januaryRecords = lineRecordsOf(first);
    // These four answers, a plan, a list of accounts, a refusal and a list of columns, must
    // between them write every kind of record in review_record::all. A kind added there needs an
    // answer here that writes it, or the count at the end of the loops fails.
    const std::string plan = reviewAnswer(requestFor("releve.ofx"), true);
    const std::string accounts = reviewAnswer(requestFor("compte-et-carte.ofx"), false);
    const std::string refusal = reviewAnswer(requestFor("introuvable.ofx"), true);
    const std::string unknownColumns =
        folder.write("colonnes.csv", "Somme;Ref;Jour;Quoi\n-12,50;A1;02/01/2024;CB Carrefour\n"
                                     "1500,00;A2;03/01/2024;Salaire\n");
    // The headings Somme, Ref, Jour and Quoi do not tell the import which column is which, so it
    // answers with the columns instead of a plan. The path is set by hand because requestFor would
    // put the fixtures folder before it.
    ImportRequest columnsRequest;
    columnsRequest.statementPath = unknownColumns;
    const std::string columns = reviewAnswer(columnsRequest, true);

    // Each record as its kind says, and every kind met.
    std::set<std::string> written;
    for (const std::string* answer : {&plan, &accounts, &refusal, &columns}) {
        const std::vector<Record> records = recordsOf(*answer);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0],
                  (Record{review_record::head.name, std::to_string(reviewFormatVersion)}));
        for (const Record& r : records) {
            const ReviewRecordKind* kind = nullptr;
            for (const ReviewRecordKind& k : review_record::all)
                if (r[0] == k.name) kind = &k;
            ASSERT_NE(kind, nullptr) << "no such record: " << r[0];
            // The name counts as a field: the head record, its name and the format version, has
            // two.
            EXPECT_EQ(static_cast<int>(r.size()), kind->fields) << r[0];
            written.insert(r[0]);
        }
    }
    for (const ReviewRecordKind& k : review_record::all)
        EXPECT_EQ(written.count(k.name), 1u) << "never written: " << k.name;

    // The plan, field by field.
    const ImportOutcome outcome = runImport(requestFor("releve.ofx"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const Statement& st = outcome.statement();
    ASSERT_TRUE(readBack(plan));
    EXPECT_EQ(review.answer, ReviewAnswer::plan);
    EXPECT_STREQ(review.format, "OFX");
    EXPECT_EQ(review.bank, st.bank);
    EXPECT_EQ(review.accountNumber, st.account);
    EXPECT_EQ(review.type, st.type);
    EXPECT_FALSE(review.card);
    EXPECT_FALSE(review.inFrancs);
    EXPECT_TRUE(review.periodStart == reviewDate(st.periodStart));
    EXPECT_TRUE(review.periodEnd == reviewDate(st.periodEnd));
    EXPECT_TRUE(review.hasClosing);
    EXPECT_EQ(review.closingCents, st.closingCents);
    EXPECT_TRUE(review.closingDate == reviewDate(st.closingDate));
    EXPECT_TRUE(review.compares);
    EXPECT_TRUE(review.balanceDate == reviewDate(outcome.plan.balanceDate));
    ASSERT_EQ(review.lineCount, static_cast<int>(st.lines.size()));
    std::set<ReviewFate> fates;
    for (std::size_t k = 0; k < st.lines.size(); ++k) {
        SCOPED_TRACE(k);
        const ReviewLine& line = review.lines[k];
        const LineMatch& m = outcome.plan.lines[k];
        EXPECT_TRUE(line.date == reviewDate(st.lines[k].date));
        EXPECT_EQ(line.cents, st.lines[k].cents);
        EXPECT_EQ(line.label, lineLabel(st.lines[k]));
        EXPECT_EQ(line.fate, reviewFateOf(m.outcome));
        EXPECT_EQ(line.operation, m.operation);
        // The candidates of all the lines lie in one array, and a line holds where its own begin
        // and how many they are: first 2 and count 3 would mean entries 2, 3 and 4.
        std::vector<int> candidates(review.candidates + line.firstCandidate,
                                    review.candidates + line.firstCandidate + line.candidateCount);
        EXPECT_EQ(candidates, m.candidates);
        char added[labelBytes + 1] = {};
        additionLabel(st.lines[k], added);
        EXPECT_STREQ(line.additionLabel, added);
        EXPECT_EQ(line.additionFrancs, statementFrancs(st.lines[k].cents, outcome.options))
            << "exactly";
        EXPECT_EQ(std::string(reviewText(reviewLineIdentity(line))), outcome.identities[k]);
        EXPECT_EQ(std::string(reviewText(reviewLineCategory(line))), st.lines[k].category);
        // This request names no companion and hands over no pending records, so no line counts as
        // already imported; the last block of the test shows the contrary.
        EXPECT_FALSE(line.recorded);
        fates.insert(line.fate);
    }
    EXPECT_EQ(std::string(reviewText(review.accountKey)), outcome.accountKey);
    EXPECT_EQ(std::string(reviewText(review.fileName)), "releve.ofx");
    EXPECT_EQ(review.fileSize, outcome.fileSize);
    EXPECT_EQ(review.fileHash, outcome.fileHash);
    // The account and the statement together must meet each fate at least once; changing an
    // operation of everyFate can make this fail even when the protocol is right.
    EXPECT_EQ(fates.size(), std::size(reviewFateNames)) << "every fate read";
    // Index 11, counting from 0, is the Virement of 05/02/2024, pointed and dated after the
    // statement. The loop then wants its flag set and those of the other operations clear.
    ASSERT_EQ(outcome.plan.pointedAfter, std::vector<int>{11});
    for (int i = 0; i < account.count; ++i)
        EXPECT_EQ(review.after[i], i == 11) << i;

    // The accounts of a file of several.
    ASSERT_TRUE(readBack(accounts));
    EXPECT_EQ(review.answer, ReviewAnswer::accounts);
    ASSERT_EQ(review.accountCount, 2);
    EXPECT_STREQ(review.accounts[0].name, "00012345678");
    EXPECT_FALSE(review.accounts[0].card);
    EXPECT_TRUE(review.accounts[0].preferred);
    EXPECT_EQ(review.accounts[0].lines, 2);
    EXPECT_TRUE(review.accounts[0].hasBalance);
    EXPECT_EQ(review.accounts[0].balanceCents, 310500);
    EXPECT_STREQ(review.accounts[1].name, "4970XXXXXXXX1234");
    EXPECT_TRUE(review.accounts[1].card);
    EXPECT_FALSE(review.accounts[1].preferred);
    // Places count from 1, unlike the entries of the array.
    EXPECT_EQ(review.accounts[1].place, 2);

    // The import's refusal.
    ASSERT_TRUE(readBack(refusal));
    EXPECT_EQ(review.answer, ReviewAnswer::refusal);
    EXPECT_EQ(review.refusal, runImport(requestFor("introuvable.ofx")).error);

    // The columns of a CSV the import cannot read, their header and first cells.
    ASSERT_TRUE(readBack(columns));
    EXPECT_EQ(review.answer, ReviewAnswer::columns);
    ASSERT_EQ(review.columnCount, 4);
    EXPECT_EQ(review.headerLine, 1);
    EXPECT_EQ(std::string(reviewText(review.header)), "Somme;Ref;Jour;Quoi");
    EXPECT_STREQ(review.columns[2].name, "Jour");
    EXPECT_STREQ(review.columns[2].examples[0], "02/01/2024");
    EXPECT_STREQ(review.columns[3].examples[1], "Salaire");
    // The file has two rows under its header, so the third example stays empty.
    EXPECT_STREQ(review.columns[0].examples[2], "");

    // The records of the register not saved yet, handed over after the account: the lines
    // they name are déjà importées.
    ImportRequest again = requestFor("releve.ofx");
    // The pending text has the form of a companion: a first line, the [lignes] section, then the
    // records that the first import gave.
    again.pendingCompanion = "talvor-annexe 1\n[lignes]\n" + januaryRecords;
    const std::string imported = reviewAnswer(again, true);
    ASSERT_TRUE(readBack(imported)) << imported;
    int recordedLines = 0;
    for (int k = 0; k < review.lineCount; ++k)
        recordedLines += review.lines[k].recorded;
    EXPECT_EQ(recordedLines, 1) << "Carrefour, pointed when the statement was first read";
}
