// Labels that fill their 29 bytes with no terminator, as files written by other programs may
// hold them: every reader stops at the label, and the editor writes nothing outside it.
#include "fixture.h"

#include "core/cheque.h"
#include "editing/label_shortcuts.h"
#include "search/search_dialog.h"
#include "search/search_results.h"

namespace {

class FullLabelTest : public RegisterTest {
  protected:
    // Three operations; the middle one's label is `text` padded with `pad` to 29 bytes.
    void SetUp() override {
        RegisterTest::SetUp();
        std::vector<Operation> ops = {makeOperation({"01/03/2001", "Salaire", 1000.0}),
                                      makeOperation({"02/03/2001", "", -12.5}),
                                      makeOperation({"03/03/2001", "Loyer", -400.0})};
        fill(ops[1], "Boulangerie du coin", ' ');
        openOperations(ops);
        std::memcpy(original, account.operations, sizeof original);
    }
    static void fill(Operation& op, const char* text, char pad) {
        std::memset(op.label, pad, sizeof op.label);
        std::memcpy(op.label, text, std::strlen(text));
    }
    // The bytes of the three records and the entry line, as they were loaded.
    Operation original[4];
    // Every byte of the records but the middle label is as it was loaded.
    void expectOnlyTheLabelChanged() {
        for (int i = 0; i < 4; ++i) {
            const auto* now = reinterpret_cast<const unsigned char*>(&account.operations[i]);
            const auto* was = reinterpret_cast<const unsigned char*>(&original[i]);
            for (int b = 0; b < 44; ++b) {
                bool inLabel = i == 1 && b >= 7 && b < 36;
                if (!inLabel) { EXPECT_EQ(now[b], was[b]) << "record " << i << " byte " << b; }
            }
        }
    }
};

TEST_F(FullLabelTest, ShownAsItsFirst26Characters) {
    EXPECT_EQ(text(4, 18, 45), " Boulangerie du coin       │");
    EXPECT_EQ(text(4, 46, 57), "     12.50 │");
}

TEST_F(FullLabelTest, EditorWritesATerminatedLabelAndNothingElse) {
    select(1, fieldLabel);
    playOneKey({keys::Enter, keys::Backspace, keys::ch('!'), keys::Enter});
    EXPECT_EQ(label(1), "Boulangerie du coin      !");
    expectOnlyTheLabelChanged();
    EXPECT_EQ(account.operations[1].amount, -12.5);
    EXPECT_EQ(entries(), 1);
    EXPECT_TRUE(account.dirty);

    // Undo brings back all 29 bytes.
    press({keys::AltBackspace});
    EXPECT_EQ(std::memcmp(&account.operations[1], &original[1], 44), 0);
}

TEST_F(FullLabelTest, EditorOpensOnTheFirst26CharactersAndEscapeChangesNothing) {
    select(1, fieldLabel);
    EXPECT_FALSE(playOneKey({keys::Enter}));
    EXPECT_EQ(cursor(), std::make_pair(18 + 26, 4)) << "the cursor after the 26 characters";
    playOneKey({keys::Enter, keys::Escape});
    EXPECT_EQ(std::memcmp(account.operations, original, sizeof original), 0);
    EXPECT_EQ(entries(), 0);
}

TEST_F(FullLabelTest, ChequeNumberComesFromTheLabelAlone) {
    // The number fills the label to its 29th byte; the amount's bytes after it are digits that
    // must not be read as more of the number.
    Operation& op = account.operations[1];
    fill(op, "Cheque 0000000000000000000123", ' ');
    std::memcpy(&op.amount, "98765432", 8);
    EXPECT_EQ(labelCheque(op.label), 123);
    select(2, fieldLabel);
    press({keys::Delete, keys::ch('C')});
    EXPECT_EQ(label(2), "Cheque 124");
}

TEST_F(FullLabelTest, AChequeNumberTooLargeForTheNextIsNoChequeNumber) {
    fill(account.operations[1], "Cheque 1234567890123456789012", ' ');
    EXPECT_EQ(labelCheque(account.operations[1].label), 0);
    select(2, fieldLabel);
    press({keys::Delete, keys::ch('C')});
    EXPECT_EQ(label(2), "Cheque 1");
}

TEST_F(FullLabelTest, EnterOnTheUnchangedLabelKeepsAll29Bytes) {
    select(1, fieldLabel);
    playOneKey({keys::Enter, keys::Enter});
    // A character taken away and typed again leaves the text as it was shown, too.
    playOneKey({keys::Enter, keys::Backspace, keys::ch(' '), keys::Home, keys::Enter});
    EXPECT_EQ(std::memcmp(account.operations, original, sizeof original), 0);
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(text(4, 18, 45), " Boulangerie du coin       │");
}

TEST_F(FullLabelTest, SearchReadsTheWhole29Bytes) {
    fill(account.operations[1], "Boulangerie du coin  ABCDEFGH", 'x');
    searchCriteria.criteriaInitialised = true;
    resetSearchCriteria();
    searchCriteria.labelOn = true;
    searchCriteria.labelMode = LabelMode::contains;
    std::snprintf(searchCriteria.labelText, sizeof searchCriteria.labelText, "%s", "FGH");
    searchOperations(SearchScope::global);
    EXPECT_EQ(foundCount, 1);
    // Nothing after the label's 29 bytes is part of it.
    std::memcpy(&account.operations[1].amount, "IJKLMNOP", 8);
    std::snprintf(searchCriteria.labelText, sizeof searchCriteria.labelText, "%s", "GHIJ");
    searchOperations(SearchScope::global);
    EXPECT_EQ(foundCount, 0);
}

} // namespace
