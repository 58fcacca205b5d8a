// The balances summed again from a changed operation on: the totals and every running balance,
// in both modes, bit for bit those of one pass from the first operation, whatever the change and
// wherever it falls against the marks the pass keeps.
#include "fixture.h"

#include "register_invariants.h"

#include <functional>

namespace {

class Balances : public RegisterTest {
  protected:
    // 96 operations (three marks' worth) whose amounts add up differently in another order, one
    // in three not pointed.
    void openMarks(int count = 96) {
        std::vector<Operation> ops;
        for (int i = 0; i < count; ++i) {
            char date[16];
            std::snprintf(date, sizeof date, "%02d/03/2001", 1 + i / 4);
            ops.push_back(makeOperation(
                Op{date, "X", 0.1 * (i % 9) - 0.33 * (i % 4) + 1e5 * (i % 2), i % 3 != 0}));
        }
        openOperations(ops);
    }
    // Every running balance, in both modes, and the totals against a pass from the first.
    static void expectFresh() {
        for (std::uint8_t mode : {0, 1}) {
            view.balanceMode = mode;
            EXPECT_EQ(invariants::balances(), "") << "mode " << int(mode);
        }
        view.balanceMode = 0;
    }
};

TEST_F(Balances, SummedAgainFromTheChangedOperation) {
    struct Case {
        const char* what;
        std::function<int()> change; // returns the first index it changed
    };
    const Case cases[] = {
        {"the first operation pointed", [] { return account.operations[0].pointed = 1, 0; }},
        {"the last before a mark unpointed", [] { return account.operations[31].pointed = 0, 31; }},
        {"the first of a mark's", [] { return account.operations[32].amount = -7.77, 32; }},
        {"the one after a mark", [] { return account.operations[33].amount = 0.01, 33; }},
        {"the last operation", [] { return account.operations[95].amount = 3.3, 95; }},
        {"one inserted at a mark", [] { return insertBlankOperation(32), 32; }},
        {"one removed", [] { return removeOperation(40), 40; }},
        {"the first moved to the end", [] { return moveOperation(0, 95), 0; }},
        {"the last moved to the first place", [] { return moveOperation(95, 0), 0; }},
        {"one added at the end",
         [] {
             account.operations[account.count].amount = 12.5;
             createFromEntryLine();
             return account.count - 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openMarks();
        // The cursor stands past the change: it must not be taken for the sums after it.
        runningBalanceOf(account.count - 1);
        computeBalancesFrom(c.change());
        EXPECT_EQ(runningBalanceOf(account.count - 1), realBalance);
        expectFresh();
    }
}

TEST_F(Balances, ANewMarkWhenTheOperationsFillTheLastOne) {
    // 95 then 96 operations: the marks' count grows by one, then a change after the new mark.
    openMarks(95);
    account.operations[account.count].amount = 0.7;
    createFromEntryLine();
    computeBalancesFrom(95);
    expectFresh();
    account.operations[account.count].amount = -0.3;
    createFromEntryLine();
    computeBalancesFrom(96);
    account.operations[96].pointed = 1;
    computeBalancesFrom(96);
    expectFresh();
}

TEST_F(Balances, RunningBalancesReadInAnyOrder) {
    openMarks();
    std::vector<double> forward;
    for (int i = 0; i < account.count; ++i)
        forward.push_back(runningBalanceOf(i));
    for (int i = account.count - 1; i >= 0; --i)
        ASSERT_EQ(runningBalanceOf(i), forward[static_cast<std::size_t>(i)]) << i;
    for (int i : {50, 10, 90, 31, 32, 0, 95, 63, 64})
        ASSERT_EQ(runningBalanceOf(i), forward[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(runningBalanceOf(-1), 0.0);
    EXPECT_EQ(runningBalanceOf(account.count), 0.0) << "the entry line";
}

} // namespace
