// An account in memory for the tests of the matcher and of runImport, written as the user
// typed it, and statement lines written as a bank gives them.
#pragma once

#include "core/account.h"
#include "core/account_file.h"
#include "import/import_run.h"
#include "import/statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// An operation in euros, as the tests write it: Op{"12/12/2023", "Cheque 1234567", -45.00}.
struct Op {
    const char* date;
    const char* label;
    double euros;
    bool pointed = false;
};

inline Operation record(const Op& o, bool inFrancs = false) {
    Operation op{};
    int d = 0, m = 0, y = 0;
    std::sscanf(o.date, "%d/%d/%d", &d, &m, &y);
    op.day = static_cast<std::uint8_t>(d), op.month = static_cast<std::uint8_t>(m);
    op.year = static_cast<std::int16_t>(y);
    std::snprintf(op.label, sizeof op.label, "%s", o.label);
    op.amount = inFrancs ? o.euros : o.euros * euroRate;
    op.pointed = o.pointed;
    return op;
}

inline void openAccount(const std::vector<Op>& ops, int displayFrom = 0, bool inFrancs = false) {
    std::vector<unsigned char> image(10 + 44 * ops.size());
    image[1] = 1; // shown in euros
    std::memcpy(&image[2], &displayFrom, 4);
    std::int32_t n = static_cast<std::int32_t>(ops.size());
    std::memcpy(&image[6], &n, 4);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        Operation op = record(ops[i], inFrancs);
        std::memcpy(&image[10 + 44 * i], &op, 44);
    }
    resetAccountState();
    ASSERT_TRUE(loadAccountImage(image.data(), image.size()));
}

inline StatementLine line(const char* date, const char* name, long long cents,
                          long long cheque = 0) {
    StatementLine l{};
    std::sscanf(date, "%d/%d/%d", &l.date.day, &l.date.month, &l.date.year);
    l.name = name;
    l.cents = cents;
    l.chequeField = cheque;
    return l;
}

inline Statement statementOf(std::vector<StatementLine> lines) {
    Statement s;
    s.currency = "EUR";
    s.lines = std::move(lines);
    return s;
}

inline std::string labelOf(int index) {
    const char* l = account.operations[index].label;
    return std::string(l, static_cast<std::size_t>(labelLength(l)));
}

// The account of the January fixtures: what the user typed during December and January.
inline const std::vector<Op> january = {
    {"01/12/2023", "*** Depart ***", 1000.00, true},
    {"12/12/2023", "Cheque 1234567", -45.00},
    {"03/01/2024", "CB Carrefour", -62.35},
    {"08/01/2024", "Salaire ACME", 2150.00},
    {"10/01/2024", "EDF", -78.00},
    {"15/01/2024", "Boulangerie", -12.50},
    {"16/01/2024", "Boulangerie", -12.50},
    {"18/01/2024", "Cheque 1234568", -120.00},
    {"28/01/2024", "Cheque 1234569", -30.00},
};

// The record of the lines an account's imports pointed and added, as the companion's section
// keeps it, in memory: the matcher told what it holds, and the records of each plan carried out
// added, as talvor-import --apply adds them.
struct MemoryRecord {
    std::string lines;

    ImportPlan match(const Statement& st, const MatchOptions& options) const {
        const ImportRecord r = readImportRecord("", "talvor-annexe 1\n[lignes]\n" + lines);
        EXPECT_TRUE(r.usable()) << r.problem;
        return matchStatement(st, options, historyOf(r, recordAccountKey(st), lineIdentities(st)));
    }
    void apply(const Statement& st, const ImportPlan& plan, const MatchOptions& options) {
        lines += lineRecordsOf(outcomeOf(st, plan, options));
        applyPlan(st, plan, options);
    }
};
