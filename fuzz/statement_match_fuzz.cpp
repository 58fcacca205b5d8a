// The matcher on any statement the CSV or QIF reader gives, against a small account of
// twins, equal amounts and cheques: no operation pointed twice, every line's fate consistent
// with its operation (a line of another kind never takes a cheque; "montant différent ?" an
// operation no line takes, not pointed, of another amount), and once the plan is carried out,
// its lines recorded as talvor-import --apply records them, the same statement changes nothing.
#include "core/account.h"
#include "core/account_file.h"
#include "import/import_history.h"
#include "import/import_run.h"
#include "import/statement.h"
#include "import/statement_match.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// A false condition aborts the process, which is how the fuzzer learns of a failure and keeps the
// input that caused it; the message on stderr tells which rule broke.
static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "statement match: %s\n", what);
    std::abort();
}

// The account: a start, then operations of a few amounts around January 2024.
static void openAccount() {
    static const struct {
        int day, month;
        const char* label;
        double euros;
        bool pointed;
    } ops[] = {
        {1, 12, "*** Depart ***", 1000.00, true},
        {12, 12, "Cheque 1234567", -45.00, false},
        {2, 1, "Cafe", -2.50, false},
        {2, 1, "Cafe", -2.50, false},
        {4, 1, "Cafe", -2.50, true},
        {5, 1, "CB Carrefour", -62.35, false},
        {8, 1, "Salaire", 2150.00, false},
        {10, 1, "Cheque 42", -30.00, false},
        {15, 1, "Boulangerie", -12.50, false},
        {16, 1, "Boulangerie", -12.50, false},
        {17, 1, "Leclerc", -123.47, false},
    };
    // The vector starts zeroed, so header bytes not set below stay 0. Eleven rows give 10 + 44 *
    // 11 = 494 bytes.
    std::vector<unsigned char> image(10 + 44 * (sizeof ops / sizeof ops[0]));
    image[1] = 1;
    std::int32_t n = sizeof ops / sizeof ops[0];
    // Copied as bytes because offset 6 is not aligned for a 32-bit integer.
    std::memcpy(&image[6], &n, 4);
    for (std::int32_t i = 0; i < n; ++i) {
        Operation op{};
        op.day = static_cast<std::uint8_t>(ops[i].day);
        op.month = static_cast<std::uint8_t>(ops[i].month);
        // The table holds no year: month 12 means 2023 and the others 2024, which keeps the rows
        // in date order. A new row must respect that order too.
        op.year = static_cast<std::int16_t>(ops[i].month == 12 ? 2023 : 2024);
        op.pointed = ops[i].pointed;
        std::snprintf(op.label, sizeof op.label, "%s", ops[i].label);
        // The record holds euros times euroRate, so the checks compare amounts through
        // operationCents, not op.amount directly.
        op.amount = ops[i].euros * euroRate;
        std::memcpy(&image[10 + 44 * i], &op, 44);
    }
    // The account is global and applyPlan changes it, so what an earlier statement or input left
    // is cleared before loading.
    resetAccountState();
    check(loadAccountImage(image.data(), image.size()), "the account");
}

// A line whose name begins with the word VIR or CB, as a transfer's or a card payment's does.
static bool transferOrCard(const StatementLine& line) {
    for (const char* word : {"VIR", "CB"}) {
        const std::size_t n = std::strlen(word);
        // The word must stand whole: "VIR" and "VIR LOYER" match, "VIREMENT" does not. A name
        // shorter than the word simply compares unequal.
        if (line.name.compare(0, n, word) == 0 && (line.name.size() == n || line.name[n] == ' '))
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // A first byte of '!' selects the QIF name, anything else the CSV one. The size is tested
    // first, since an empty input has no byte to read.
    StatementResult r = readStatement(bytes, size > 0 && data[0] == '!' ? "r.qif" : "r.csv", {});
    if (!r.ok) return 0;
    for (const Statement& st : r.statements) {
        if (st.lines.size() > 2000) continue;
        openAccount();
        MatchOptions options;
        ImportPlan plan = matchStatement(st, options);
        check(plan.lines.size() == st.lines.size(), "a fate for every line");
        // Counts, for each operation, the lines that take it.
        std::vector<int> times(static_cast<std::size_t>(account.count), 0);
        std::vector<int> asked;
        int added = 0;
        for (std::size_t k = 0; k < plan.lines.size(); ++k) {
            const LineMatch& m = plan.lines[k];
            const bool matched =
                m.outcome == LineOutcome::toPoint || m.outcome == LineOutcome::alreadyPointed;
            if (m.outcome == LineOutcome::amountDiffers) {
                // Exactly one of the two must hold: operation 4 with no candidates passes, as does
                // -1 with two candidates; both together, or neither, fail.
                check((m.operation >= 0) != !m.candidates.empty(), "an operation or candidates");
                std::vector<int> ops = m.candidates;
                if (m.operation >= 0) ops.push_back(m.operation);
                for (int op : ops)
                    check(!account.operations[op].pointed &&
                              operationCents(op, options) != st.lines[k].cents,
                          "another amount, not pointed");
                // Kept for after the loop, because a later line may still take one of these
                // operations.
                asked.insert(asked.end(), ops.begin(), ops.end());
            } else {
                check(matched == (m.operation >= 0), "an operation exactly when matched");
            }
            if (matched) {
                check(m.operation < account.count, "an operation of the account");
                // Twins need separate operations: two lines of -2.50 may take the two unpointed
                // "Cafe", but a second line on the same one brings its count to 2 and aborts.
                check(++times[static_cast<std::size_t>(m.operation)] == 1, "an operation twice");
                check((account.operations[m.operation].pointed != 0) ==
                          (m.outcome == LineOutcome::alreadyPointed),
                      "pointed or to point as the operation is");
                check(operationCents(m.operation, options) == st.lines[k].cents,
                      "an operation of the line's amount");
                const std::string label = labelUtf8(account.operations[m.operation].label);
                // Fails only when all three meet: a label with a cheque number, a line without
                // one, and a name starting with VIR or CB.
                check(chequeInLabel(label) == 0 || m.cheque > 0 || !transferOrCard(st.lines[k]),
                      "a transfer or a card payment that takes a cheque");
            }
            for (int c : m.candidates)
                check(c >= 0 && c < account.count, "a candidate of the account");
            added += m.outcome == LineOutcome::toAdd;
        }
        check(added == plan.toAdd, "the additions counted");
        for (int op : asked)
            check(times[static_cast<std::size_t>(op)] == 0,
                  "asked about an operation a line takes");
        // Additions that would overflow the account are left unapplied, so this must come before
        // applyPlan.
        if (account.count + plan.toAdd > maxOperations) continue;
        const int before = account.count;
        // Made while the account is still the one the plan was matched against; applyPlan then
        // changes it.
        const ImportOutcome outcome = outcomeOf(st, plan, options);
        // The records make the round trip through text in memory, under a header and section line,
        // without a file.
        const ImportRecord record =
            readImportRecord("", "talvor-annexe 1\n[lignes]\n" + lineRecordsOf(outcome));
        check(record.usable(), "the records read back");
        applyPlan(st, plan, options);
        check(account.count == before + plan.toAdd, "every addition made");
        // Same statement and options, now against the changed account and with the history read
        // back from the records.
        const ImportPlan again =
            matchStatement(st, options, historyOf(record, outcome.accountKey, outcome.identities));
        check(!again.changes(), "the same statement again changes nothing");
        // The test works both ways: a line the first plan neither pointed, found pointed nor added
        // must not come back as recorded.
        for (std::size_t k = 0; k < again.lines.size(); ++k)
            check(again.lines[k].recorded ==
                      (plan.lines[k].outcome == LineOutcome::toPoint ||
                       plan.lines[k].outcome == LineOutcome::alreadyPointed ||
                       plan.lines[k].outcome == LineOutcome::toAdd),
                  "every line pointed or added déjà importée");
    }
    return 0;
}
