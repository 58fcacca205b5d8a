// What the search tests share: the grid's screen places, the keys that reach a cell, and
// scripts that look at the screen while the dialog or the results are still open.
#pragma once

#include "fixture.h"

#include "search/search_dialog.h"
#include "search/search_results.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using Keys = std::vector<keys::Bytes>;

inline Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Keys typed(const char* text) {
    Keys k;
    for (const char* p = text; *p; ++p)
        k.push_back(keys::ch(*p));
    return k;
}

// Screen place of a grid cell (its column x, its row's screen row).
inline std::pair<int, int> placeOf(int row, int column) {
    static constexpr int screenRow[7] = {9, 10, 12, 13, 15, 18, 20};
    static constexpr int x[7][9] = {
        {8, 19, 28, 31, 34, 42, 45, 48, 53},
        {19, 31, 41},
        {8, 13},
        {13},
        {8, 21, 24, 53},
        {8, 21, 25, 37, 47},
        {32},
    };
    return {x[row][column], screenRow[row]};
}

// The keys that take the dialog cursor from (0, 0) to a cell: Down to the row, then Right.
inline Keys pathTo(int row, int column) {
    using namespace keys;
    static const Keys toRow[7] = {
        {},
        {Right, Down},
        {Down},
        {Down, Right, Down},
        {Down, Down},
        {Down, Down, Down},
        {Down, Down, Down, Down},
    };
    Keys k = toRow[row];
    for (int c = 0; c < column; ++c)
        k.push_back(Right);
    return k;
}

inline std::string repeated(const char* utf8, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += utf8;
    return s;
}

class SearchTest : public RegisterTest {
  protected:
    void queue(const Keys& ks) {
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
    }
    // Types the keys into the main loop and lets them run out.
    void pressKeys(const Keys& ks) {
        queue(ks);
        press({});
    }

    // Plays groups of keys as one script: when a group has run out, its check looks at the
    // screen as it stands, with the modal screens still open, and the next group follows.
    struct Step {
        Keys keys;
        std::function<void()> check = [] {};
    };
    void play(const std::vector<Step>& steps) {
        std::size_t next = 0;
        std::function<void()> advance = [&] {
            steps[next++].check();
            if (next < steps.size()) {
                queue(steps[next].keys);
                con.atPause = advance;
            }
        };
        queue(steps[0].keys);
        con.atPause = advance;
        while (con.atPause) {
            press({});
            // Back in the main loop, the keys run out without a wait for another.
            if (con.atPause && con.keys.empty()) std::exchange(con.atPause, nullptr)();
        }
        EXPECT_EQ(next, steps.size()) << "a step's keys never ran out";
    }
    // The keys, the check with the criteria dialog open, then Escape to close it.
    void inDialog(const Keys& ks, std::function<void()> check) {
        play({{ks, std::move(check)}, {{keys::Escape}}});
    }

    // Criteria as a previous opening would have left them: the defaults, ready to change.
    static SearchCriteria& presetCriteria() {
        resetSearchCriteria();
        searchCriteria.criteriaInitialised = true;
        return searchCriteria;
    }
    // The 68 columns of a row of the dialog box.
    static std::string boxRow(int row) { return text(row, 6, 73); }
};
