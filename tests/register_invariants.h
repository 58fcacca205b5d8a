// The rules that hold between two keys of the main loop, checked by the monkey test, the long
// session and the main-loop fuzz target. Each check returns the first broken rule as a
// sentence, or an empty string.
#pragma once

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion_file.h"
#include "core/modification_log.h"
#include "platform/platform.h"
#include "screen/money.h"
#include "screen/register_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace invariants {

inline std::string format(const char* f, long long a = 0, long long b = 0, long long c = 0) {
    char t[200];
    std::snprintf(t, sizeof t, f, a, b, c);
    return t;
}

// displayFrom <= selected <= count <= 9,999, the selection bar inside the window, a valid field.
inline std::string viewBounds() {
    const int from = account.displayFrom, s = view.selected, n = account.count,
              top = view.windowTop;
    if (n < 0 || n > maxOperations) return format("count %lld out of 0..9999", n);
    if (from < 0 || from > s || s > n)
        return format("displayFrom %lld, selected %lld, count %lld out of order", from, s, n);
    if (top > s || s > top + windowRows() - 1)
        return format("selected %lld outside the window at %lld", s, top);
    if (top < from) return format("windowTop %lld above displayFrom %lld", top, from);
    if (view.selectedField != 0 && view.selectedField != 2 && view.selectedField != 3)
        return format("selectedField %lld", view.selectedField);
    return {};
}

// operations[count] is clear: not marked, not pointed, empty label, amount 0.
inline std::string entryLine() {
    const Operation& e = account.operations[account.count];
    if (e.marked || e.pointed || e.label[0] != '\0' || e.amount != 0.0)
        return format("entry line %lld not clear (marked %lld, pointed %lld)", account.count,
                      e.marked, e.pointed);
    return {};
}

// Equal sums; a damaged file may hold amounts that are not numbers, whose sums are not either.
inline bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The balances equal a recomputation from the operations.
inline std::string balances() {
    double real = 0, bank = 0, notPointed = 0;
    int notPointedOps = 0;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        real += op.amount;
        if (op.pointed) bank += op.amount;
        else ++notPointedOps, notPointed += op.amount;
        if (!same(runningBalanceOf(i), view.balanceMode == 0 ? real : bank))
            return format("running balance of %lld is stale", i);
    }
    if (!same(real, realBalance) || !same(bank, bankBalance) || !same(notPointed, notPointedSum) ||
        notPointedOps != notPointedCount)
        return "balances differ from a recomputation";
    return {};
}

// The marked totals follow the marked flags. Not after a bulk marking key ran while a hidden
// operation was marked: those keys leave hidden operations out of the totals, flags and all.
inline std::string markedTotals() {
    int n = 0;
    double sum = 0;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        if (op.marked > 1) return format("marked flag %lld at %lld", op.marked, i);
        if (!op.marked) continue;
        ++n, sum += op.amount;
    }
    if (n != account.markedCount)
        return format("markedCount %lld, flags %lld", account.markedCount, n);
    if (std::fabs(sum - account.markedSum) > 0.005)
        return format("markedSum %lld centimes, flags %lld centimes",
                      std::llround(account.markedSum * 100), std::llround(sum * 100));
    return {};
}

// DayNumber never decreases from one operation to the next.
inline std::string dateOrder() {
    for (int i = 1; i < account.count; ++i)
        if (operationDayNumber(i - 1) > operationDayNumber(i))
            return format("operations %lld and %lld out of date order", i - 1, i);
    return {};
}

// The status line shows the state: marked count and sum, position, count, "*" for dirty, M:
// entries. Not while the row holds a write error or where a printout went, which stay until
// the next full status line.
inline std::string statusLine() {
    auto cells = [](int from, int to) {
        std::string s;
        for (int c = from; c <= to; ++c)
            s += static_cast<char>(cellCharacter(c, statusRow()));
        return s;
    };
    if (cells(1, 7) == "Erreur " || cells(1, 8) == "Fichier ") return {};
    for (const char* printed : {"Imprim", "Envoy", "Aucune op"})
        if (cells(1, static_cast<int>(std::strlen(printed))) == printed) return {};
    char want[64];
    std::snprintf(want, sizeof want, "%5d", account.markedCount);
    if (cells(26, 30) != want) return "status line: marked count";
    moneyCell(displayAmount(account.markedSum), 10, true, want);
    if (cells(39, 48) != want) return "status line: marked sum";
    if (view.selected == account.count) std::snprintf(want, sizeof want, "-----");
    else std::snprintf(want, sizeof want, "%5d", view.selected + 1);
    if (cells(51, 55) != want) return "status line: position";
    std::snprintf(want, sizeof want, "%-5d", account.count);
    if (cells(59, 63) != want) return "status line: count";
    // "*" while the account or its companion (an échéance, a rule made with Alt+C) has unsaved
    // changes.
    if (cells(64, 64) != (accountFile.readOnly ? "L" : unsavedChanges() ? "*" : " "))
        return "status line: changed mark";
    if (modificationLog.entryCount == 0) std::snprintf(want, sizeof want, "-  ");
    else std::snprintf(want, sizeof want, "%-3d", modificationLog.entryCount);
    if (cells(70, 72) != want) return "status line: M: count";
    return {};
}

// True when some hidden operation is marked: a bulk marking key then parts totals and flags.
inline bool hiddenMarks() {
    for (int i = 0; i < account.displayFrom && i < account.count; ++i)
        if (account.operations[i].marked) return true;
    return false;
}

// Every rule above; dateOrder and markedTotals only when the caller knows that no creation
// broke the order and no bulk marking key left marks out of the totals.
inline std::string all(bool checkDateOrder, bool checkMarkedTotals = true) {
    for (auto check : {viewBounds, entryLine, balances, statusLine}) {
        std::string broken = check();
        if (!broken.empty()) return broken;
    }
    if (checkMarkedTotals) {
        std::string broken = markedTotals();
        if (!broken.empty()) return broken;
    }
    return checkDateOrder ? dateOrder() : std::string{};
}

// Two file images hold the same account: the same count and records, apart from the marked
// flags (marking leaves the file behind on purpose) and the padding byte.
inline bool sameOperations(const unsigned char* a, unsigned long aLength, const unsigned char* b,
                           unsigned long bLength) {
    if (aLength != bLength || aLength < 10 || std::memcmp(a + 6, b + 6, 4) != 0) return false;
    for (unsigned long r = 10; r + 44 <= aLength; r += 44)
        if (std::memcmp(a + r + 1, b + r + 1, 2) != 0 || std::memcmp(a + r + 4, b + r + 4, 40) != 0)
            return false;
    return true;
}

// The same operations day by day, whatever their order within each day (marks aside): what
// undo gives back once moves within a day, which are not recorded, have exchanged some.
inline bool sameOperationsByDay(const unsigned char* a, unsigned long aLength,
                                const unsigned char* b, unsigned long bLength) {
    if (aLength != bLength || aLength < 10 || std::memcmp(a + 6, b + 6, 4) != 0) return false;
    auto records = [](const unsigned char* image, unsigned long length) {
        std::vector<std::string> v;
        for (unsigned long r = 10; r + 44 <= length; r += 44) {
            std::string record(reinterpret_cast<const char*>(image + r), 44);
            record[0] = 0; // the mark
            v.push_back(record);
        }
        return v;
    };
    std::vector<std::string> x = records(a, aLength), y = records(b, bLength);
    // Runs of one date (bytes 1..5 of a record) are compared as multisets.
    auto sameDate = [](const std::string& p, const std::string& q) {
        return p.compare(1, 5, q, 1, 5) == 0;
    };
    for (std::size_t i = 0; i < x.size();) {
        std::size_t j = i;
        while (j < x.size() && sameDate(x[j], x[i]))
            ++j;
        std::vector<std::string> dayX(x.begin() + i, x.begin() + j),
            dayY(y.begin() + i, y.begin() + j);
        std::sort(dayX.begin(), dayX.end());
        std::sort(dayY.begin(), dayY.end());
        if (dayX != dayY) return false;
        i = j;
    }
    return true;
}

// The screen as a fresh redraw from the state draws it (the status row aside when asked: a save's
// message stays there). Redraws, so the register's screen is the fresh one afterwards.
inline std::string screenIsFresh(bool withStatusRow) {
    std::vector<std::uint8_t> before(videoMemory, videoMemory + sizeof videoMemory);
    int column = hardwareCursorColumn, row = hardwareCursorRow;
    redrawRegister();
    const int rows = withStatusRow ? statusRow() : statusRow() - 1;
    for (int i = 0; i < rows * 160; i += 2)
        if (before[i] != videoMemory[i] || before[i + 1] != videoMemory[i + 1])
            return "screen: cell " + std::to_string(i / 2 % 80 + 1) + "," +
                   std::to_string(i / 160 + 1) + " differs from a fresh redraw";
    if (column != hardwareCursorColumn || row != hardwareCursorRow)
        return "screen: the cursor differs from a fresh redraw";
    return "";
}

} // namespace invariants
