// The print document that the register hands to the printer, read back for the tests: its
// header fields, its rows of cells, the rules between months and its totals.
#pragma once

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct PrintedDocument {
    std::map<std::string, std::string> fields; // compte, plage, devise, date
    std::vector<std::string> headings;
    std::vector<std::array<std::string, 6>> rows;
    std::vector<int> rulesBefore; // the rows that a month's rule precedes
    std::vector<std::pair<std::string, std::string>> totals;
    bool whole = false; // the first and the last line are there
};

inline std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t'))
        f.push_back(cell);
    if (!line.empty() && line.back() == '\t') f.push_back("");
    return f;
}

inline PrintedDocument readPrinted(const std::string& text) {
    PrintedDocument d;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            if (line != "talvor-impression 1") return d;
            continue;
        }
        std::vector<std::string> f = tabFields(line);
        if (f[0] == "ligne" && f.size() == 7) {
            std::array<std::string, 6> row;
            for (int c = 0; c < 6; ++c)
                row[c] = f[1 + c];
            d.rows.push_back(row);
        } else if (f[0] == "mois") d.rulesBefore.push_back(static_cast<int>(d.rows.size()));
        else if (f[0] == "colonnes") d.headings.assign(f.begin() + 1, f.end());
        else if (f[0] == "total" && f.size() == 3) d.totals.emplace_back(f[1], f[2]);
        else if (f[0] == "fin") d.whole = true;
        else if (f.size() == 2) d.fields[f[0]] = f[1];
    }
    return d;
}
