// The screen cases: each folder of tests/screens holds an account (account.txt) and the keys
// typed (keys.txt), and what the screen shows once they have run out: its text (screen.txt),
// its colours (colors.txt) and the cursor (cursor.txt). tests/screens/README.md gives the
// format; TALVOR_SCREENS_WRITE=case,case writes those three files from what the program shows.
#include "fixture.h"

#include "core/categories.h"
#include "temp_folder.h"

#include "core/schedules.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

const fs::path casesFolder = fs::path(TALVOR_SOURCE_DIR) / "tests" / "screens";
const fs::path fixturesFolder = fs::path(TALVOR_SOURCE_DIR) / "tests" / "import" / "fixtures";

// The case folders, sorted.
std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(casesFolder, error))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cases named in TALVOR_SCREENS_WRITE (separated by commas).
std::vector<std::string> casesToWrite() {
    std::vector<std::string> names;
    const char* value = std::getenv("TALVOR_SCREENS_WRITE");
    std::stringstream list(value ? value : "");
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

// The lines of a file without their line ends; false when there is no such file.
bool readLines(const fs::path& file, std::vector<std::string>& lines) {
    std::ifstream in(file);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t from = s.find_first_not_of(" \t"), to = s.find_last_not_of(" \t");
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

// A UTF-8 text cut into its characters.
std::vector<std::string> characters(const std::string& utf8) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t from = i;
        cp437::decodeUtf8(utf8.data(), utf8.size(), i);
        out.push_back(utf8.substr(from, i - from));
    }
    return out;
}

// ---- What the screen shows -----------------------------------------------------------------

const char* const colourNames[16] = {"black",     "blue",          "green",       "cyan",
                                     "red",       "magenta",       "brown",       "grey",
                                     "dark grey", "light blue",    "light green", "light cyan",
                                     "light red", "light magenta", "yellow",      "white"};

std::string colourPair(int attribute) {
    return std::to_string(attribute & 15) + "/" + std::to_string(attribute >> 4);
}
std::string colourWords(int attribute) {
    return std::string(colourNames[attribute & 15]) + " on " + colourNames[attribute >> 4];
}

struct Shot {
    int rows = 0;
    std::vector<std::vector<std::string>> glyphs; // [row - 1][column - 1], UTF-8
    std::vector<std::vector<int>> attributes;     // [row - 1][column - 1]
    int cursorColumn = 0, cursorRow = 0;
};

Shot takeShot() {
    Shot s;
    s.rows = screenRows;
    for (int row = 1; row <= screenRows; ++row) {
        s.glyphs.emplace_back();
        s.attributes.emplace_back();
        for (int column = 1; column <= screenColumns; ++column) {
            char buf[4];
            int n = cp437::glyphUtf8(cellCharacter(column, row), buf);
            s.glyphs.back().emplace_back(buf, static_cast<std::size_t>(n));
            s.attributes.back().push_back(cellAttribute(column, row));
        }
    }
    s.cursorColumn = hardwareCursorColumn;
    s.cursorRow = hardwareCursorRow;
    return s;
}

std::string rowText(const std::vector<std::string>& cells) {
    std::string s;
    for (const std::string& c : cells)
        s += c;
    return s;
}

// ---- The colour map ------------------------------------------------------------------------

// The characters a written map uses, in order: the commonest colours get '.', the others the
// next free character by their first cell.
const std::string mapCharacters =
    ".abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/%&@$^~!<>()[]{}";

struct Legend {
    std::map<char, int> attributeOf;
    std::map<int, char> characterOf;
    void add(char c, int attribute) {
        attributeOf[c] = attribute;
        characterOf[attribute] = c;
    }
};

// colors.txt: the legend ("c = fg/bg ..." a line, '#' lines are comments), a blank line, the
// map. Returns an error, or "".
std::string readColours(const std::vector<std::string>& lines, Legend& legend,
                        std::vector<std::string>& map) {
    std::size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& line = lines[i];
        if (line[0] == '#') continue;
        int fg = -1, bg = -1;
        if (line.size() < 5 || std::sscanf(line.c_str() + 1, " = %d/%d", &fg, &bg) != 2 || fg < 0 ||
            fg > 15 || bg < 0 || bg > 15)
            return "line " + std::to_string(i + 1) + " is no \"c = fg/bg\" of the legend: " + line;
        legend.add(line[0], bg * 16 + fg);
    }
    map.assign(lines.begin() + static_cast<long>(std::min(i + 1, lines.size())), lines.end());
    return "";
}

// The map's row of a shot's row, through the legend; '?' for colours the legend lacks.
std::string mapRow(const std::vector<int>& attributes, const Legend& legend) {
    std::string s;
    for (int a : attributes) {
        auto found = legend.characterOf.find(a);
        s += found == legend.characterOf.end() ? '?' : found->second;
    }
    return s;
}

// The legend of a shot: the characters of the former legend kept for the colours still used,
// '.' for the commonest colours, the next free character for the others by their first cell.
Legend legendFor(const Shot& shot, const Legend& former) {
    std::map<int, int> cells;
    std::vector<int> order; // by first cell
    for (const auto& row : shot.attributes)
        for (int a : row)
            if (cells[a]++ == 0) order.push_back(a);
    Legend legend;
    for (int a : order)
        if (former.characterOf.count(a)) legend.add(former.characterOf.at(a), a);
    int commonest = *std::max_element(order.begin(), order.end(),
                                      [&](int a, int b) { return cells[a] < cells[b]; });
    if (!legend.characterOf.count(commonest) && !legend.attributeOf.count('.'))
        legend.add('.', commonest);
    for (int a : order) {
        if (legend.characterOf.count(a)) continue;
        for (char c : mapCharacters.substr(1))
            if (!legend.attributeOf.count(c)) {
                legend.add(c, a);
                break;
            }
    }
    return legend;
}

// ---- Writing a case's screen ---------------------------------------------------------------

void writeCase(const fs::path& folder, const Shot& shot) {
    std::ofstream screen(folder / "screen.txt");
    for (const auto& row : shot.glyphs) {
        std::string line = rowText(row);
        line.erase(line.find_last_not_of(' ') + 1);
        screen << line << "\n";
    }
    std::vector<std::string> former;
    Legend formerLegend;
    std::vector<std::string> formerMap;
    if (readLines(folder / "colors.txt", former)) readColours(former, formerLegend, formerMap);
    Legend legend = legendFor(shot, formerLegend);
    std::ofstream colours(folder / "colors.txt");
    colours << "# A character for each cell below: its foreground/background colours.\n";
    for (char c : mapCharacters) {
        if (!legend.attributeOf.count(c)) continue;
        const int a = legend.attributeOf.at(c);
        colours << c << " = " << colourPair(a) << std::string(6 - colourPair(a).size(), ' ')
                << colourWords(a) << "\n";
    }
    colours << "\n";
    for (const auto& row : shot.attributes)
        colours << mapRow(row, legend) << "\n";
    std::ofstream(folder / "cursor.txt")
        << "column " << shot.cursorColumn << ", row " << shot.cursorRow << "\n";
}

// ---- Comparing -----------------------------------------------------------------------------

constexpr int rowsReported = 5; // of each kind of difference

void compareText(const std::vector<std::string>& lines, const Shot& shot, std::string& report) {
    if (static_cast<int>(lines.size()) != shot.rows)
        report += "screen.txt has " + std::to_string(lines.size()) + " rows, the screen " +
                  std::to_string(shot.rows) + "\n";
    int differing = 0;
    for (int r = 0; r < std::min(shot.rows, static_cast<int>(lines.size())); ++r) {
        std::vector<std::string> expected = characters(lines[static_cast<std::size_t>(r)]);
        if (expected.size() > static_cast<std::size_t>(screenColumns)) {
            report += "screen.txt row " + std::to_string(r + 1) + " is longer than 80 columns\n";
            continue;
        }
        expected.resize(screenColumns, " ");
        const auto& got = shot.glyphs[static_cast<std::size_t>(r)];
        auto first = std::mismatch(expected.begin(), expected.end(), got.begin());
        if (first.first == expected.end()) continue;
        if (++differing > rowsReported) continue;
        report += "row " + std::to_string(r + 1) + ", from column " +
                  std::to_string(first.first - expected.begin() + 1) + ":\n  expected |" +
                  rowText(expected) + "|\n  got      |" + rowText(got) + "|\n";
    }
    if (differing > rowsReported)
        report += "... and " + std::to_string(differing - rowsReported) + " rows more\n";
}

void compareColours(const std::vector<std::string>& lines, const Shot& shot, std::string& report) {
    Legend legend;
    std::vector<std::string> map;
    std::string error = readColours(lines, legend, map);
    if (!error.empty()) {
        report += "colors.txt: " + error + "\n";
        return;
    }
    if (static_cast<int>(map.size()) != shot.rows)
        report += "colors.txt maps " + std::to_string(map.size()) + " rows, the screen has " +
                  std::to_string(shot.rows) + "\n";
    int differing = 0;
    std::map<int, bool> unknown;
    for (int r = 0; r < std::min(shot.rows, static_cast<int>(map.size())); ++r) {
        const std::string& expected = map[static_cast<std::size_t>(r)];
        const auto& got = shot.attributes[static_cast<std::size_t>(r)];
        // The colours the map gives a cell, or -1 when it has no character of the legend there.
        auto expectedAt = [&](int c) {
            auto a = c < static_cast<int>(expected.size()) ? legend.attributeOf.find(expected[c])
                                                           : legend.attributeOf.end();
            return a == legend.attributeOf.end() ? -1 : a->second;
        };
        int c = 0;
        while (c < screenColumns && expectedAt(c) == got[static_cast<std::size_t>(c)])
            ++c;
        if (c == screenColumns && expected.size() == got.size()) continue;
        if (++differing > rowsReported) continue;
        for (int a : got)
            if (!legend.characterOf.count(a)) unknown[a] = true;
        report += "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
        if (c == screenColumns) report += ": the map's row is longer than 80 columns";
        else if (expectedAt(c) < 0) report += ": the map has no character of the legend there";
        else
            report += ": expected " + colourPair(expectedAt(c)) + " (" +
                      colourWords(expectedAt(c)) + "), got " +
                      colourPair(got[static_cast<std::size_t>(c)]) + " (" +
                      colourWords(got[static_cast<std::size_t>(c)]) + ")";
        report += "\n  expected |" + expected + "|\n  got      |" + mapRow(got, legend) + "|\n";
    }
    if (differing > rowsReported)
        report += "... and " + std::to_string(differing - rowsReported) + " rows more\n";
    for (const auto& [a, _] : unknown)
        report += "  (? is " + colourPair(a) + ", " + colourWords(a) + ": not in the legend)\n";
}

void compareCursor(const std::vector<std::string>& lines, const Shot& shot, std::string& report) {
    int column = 0, row = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "column %d, row %d", &column, &row) != 2) {
        report += "cursor.txt is no \"column C, row R\"\n";
        return;
    }
    if (column != shot.cursorColumn || row != shot.cursorRow)
        report += "the cursor: expected column " + std::to_string(column) + ", row " +
                  std::to_string(row) + "; got column " + std::to_string(shot.cursorColumn) +
                  ", row " + std::to_string(shot.cursorRow) + "\n";
}

// ---- The case ------------------------------------------------------------------------------

class ScreenCase : public RegisterTest, public ::testing::WithParamInterface<std::string> {
  protected:
    fs::path folder() const { return casesFolder / GetParam(); }
    // Where a file's line is, for a message.
    std::string at(const char* file, std::size_t line) const {
        return "tests/screens/" + GetParam() + "/" + file + ":" + std::to_string(line + 1) + ": ";
    }
    // account.txt: settings "name: value", operations "date | P | M | label | amount".
    // Returns an error, or "".
    std::string openCaseAccount();
    // The statements the case puts beside the account (F3), and the user's home meanwhile.
    std::vector<std::string> statements;
    std::string home;
    void TearDown() override {
        if (!home.empty()) setenv("HOME", home.c_str(), 1), unsetenv("XDG_CONFIG_HOME");
        RegisterTest::TearDown();
    }
    // keys.txt: a named key, "text" in quotes or "resize: rows" a line. Returns an error, or "".
    std::string queueCaseKeys();
    // Plays the keys as the main loop reads them; the screen as the keys run out.
    Shot play() {
        Shot shot;
        bool taken = false;
        press({}, [&] {
            shot = takeShot();
            taken = true;
        });
        return taken ? shot : takeShot();
    }
};

// An operation's line of the table: "dd/mm/yyyy | x | * | label | amount", the marks optional,
// the amount in francs as the register reads one typed ("-249.90", "1 523,47", blank for 0).
// The texts of op point into fields.
bool readOperation(const std::string& line, Op& op, std::string fields[5]) {
    std::stringstream in(line + "|");
    int n = 0;
    for (std::string field; std::getline(in, field, '|'); ++n)
        if (n < 5) fields[n] = trimmed(field);
    int d = 0, m = 0, y = 0;
    op = Op{fields[0].c_str(), fields[3].c_str(), 0.0, fields[1] == "x", fields[2] == "*"};
    return n == 5 && std::sscanf(fields[0].c_str(), "%d/%d/%d", &d, &m, &y) == 3 &&
           (fields[1].empty() || op.pointed) && (fields[2].empty() || op.marked) &&
           static_cast<int>(characters(fields[3]).size()) <= labelCharacters &&
           readTypedAmount(fields[4].c_str(), op.amount);
}

// An échéance as the companion writes it, its fields separated by ";" instead of tabs:
// "Loyer; -3500; fixe; mois; 5; 2024-11-05; -".
bool readCaseSchedule(const std::string& value) {
    std::stringstream in(value + ";");
    std::string record;
    for (std::string field; std::getline(in, field, ';');)
        record += (record.empty() ? "" : "\t") + trimmed(field);
    char why[128];
    return scheduleCount < maxSchedules &&
           readScheduleRecord(toCp437(record), schedules[scheduleCount++], why, sizeof why);
}

std::string ScreenCase::openCaseAccount() {
    std::vector<std::string> lines;
    if (!readLines(folder() / "account.txt", lines)) return "no account.txt";
    std::vector<Operation> operations;
    int rows = pcScreenRows, displayFrom = 1, numbered = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        // A category rule: "rule: contient, loyer, Maison:Loyer[, clean label]".
        if (line.rfind("rule:", 0) == 0) {
            std::string record = trimmed(line.substr(5));
            for (std::size_t at = record.find(", "); at != std::string::npos;
                 at = record.find(", ", at))
                record.replace(at, 2, "\t");
            CategoryRule rule;
            char why[128];
            if (!readRuleRecord(record, rule, why, sizeof why) || !insertRule(ruleCount, rule))
                return at("account.txt", i) + "no rule: " + why;
            rulesChanged = false; // as read from the companion
            continue;
        }
        if (line.find('|') != std::string::npos) {
            Op op;
            std::string fields[5];
            if (!readOperation(line, op, fields))
                return at("account.txt", i) +
                       "no \"dd/mm/yyyy | x or nothing | * or nothing | label | amount\": " + line;
            operations.push_back(makeOperation(op));
            continue;
        }
        // A setting, "name: value".
        const std::size_t colon = line.find(':');
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = colon == std::string::npos ? "" : trimmed(line.substr(colon + 1));
        const int number = std::atoi(value.c_str());
        int d = 0, m = 0, y = 0;
        if (name == "rows" && number >= minScreenRows && number <= maxScreenRows) rows = number;
        else if (name == "currency" && (value == "francs" || value == "euros"))
            view.currency = value == "euros";
        else if (name == "balances" && (value == "real" || value == "bank"))
            view.balanceMode = value == "bank";
        else if (name == "display from" && number >= 1) displayFrom = number;
        else if (name == "today" && std::sscanf(value.c_str(), "%d/%d/%d", &d, &m, &y) == 3)
            con.day = d, con.month = m, con.year = y;
        else if (name == "accents" && value == "folded") accentFolding = true;
        else if (name == "numbered" && number >= 1) numbered = number;
        else if (name == "statement" && fs::is_regular_file(fixturesFolder / value))
            statements.push_back(value);
        else if (name == "schedule" && readCaseSchedule(value)) continue;
        else return at("account.txt", i) + "no setting that tests/screens/README.md names: " + line;
    }
    if (numbered > 0 && !operations.empty())
        return "account.txt: numbered operations or a table, not both";
    useTerminalRows(rows);
    if (numbered > 0) openNumbered(numbered, displayFrom - 1);
    else openOperations(operations, displayFrom - 1);
    // The statements in the current folder (the test's own), modified at noon today, matched by
    // the real talvor-import; no download folder.
    if (!statements.empty()) {
        home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", fs::current_path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fs::current_path().c_str(), 1);
        con.reviewProgram = TALVOR_IMPORT_PROGRAM;
    }
    std::tm noon{};
    noon.tm_mday = con.day, noon.tm_mon = con.month - 1, noon.tm_year = con.year - 1900;
    noon.tm_hour = 12, noon.tm_isdst = -1;
    const std::time_t when = std::mktime(&noon);
    for (const std::string& name : statements) {
        fs::copy_file(fixturesFolder / name, name, fs::copy_options::overwrite_existing);
        const timeval times[2] = {{when, 0}, {when, 0}};
        utimes(name.c_str(), times);
    }
    return "";
}

std::string ScreenCase::queueCaseKeys() {
    std::vector<std::string> lines;
    if (!readLines(folder() / "keys.txt", lines)) return "no keys.txt";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
            type(toCp437(line.substr(1, line.size() - 2)));
        } else if (line.rfind("resize:", 0) == 0) {
            con.queueResize(std::atoi(line.c_str() + 7));
        } else if (findNamedKey(line.c_str())) {
            queueKeys({keys::named(line.c_str())});
        } else {
            return at("keys.txt", i) +
                   "no key of that name (core/keyboard.cpp), no \"text\": " + line;
        }
    }
    return "";
}

TEST_P(ScreenCase, ShowsTheExpectedScreen) {
    TempFolder temp; // where a save goes
    std::string error = openCaseAccount();
    if (error.empty()) error = queueCaseKeys();
    if (!error.empty()) FAIL() << error;
    const Shot shot = play();

    const auto writing = casesToWrite();
    if (std::find(writing.begin(), writing.end(), GetParam()) != writing.end()) {
        writeCase(folder(), shot);
        std::cout << "wrote " << (folder() / "screen.txt").string()
                  << ", colors.txt and cursor.txt: read them as a user would before committing\n";
        return;
    }
    std::vector<std::string> screen, colours, cursorLines;
    std::string missing;
    if (!readLines(folder() / "screen.txt", screen)) missing += " screen.txt";
    if (!readLines(folder() / "colors.txt", colours)) missing += " colors.txt";
    if (!readLines(folder() / "cursor.txt", cursorLines)) missing += " cursor.txt";
    if (!missing.empty())
        FAIL() << "tests/screens/" << GetParam() << " has no" << missing
               << ": TALVOR_SCREENS_WRITE=" << GetParam()
               << " writes them from what the program shows";
    std::string report;
    compareText(screen, shot, report);
    compareColours(colours, shot, report);
    compareCursor(cursorLines, shot, report);
    if (!report.empty())
        ADD_FAILURE() << "tests/screens/" << GetParam() << " differs:\n"
                      << report << "(TALVOR_SCREENS_WRITE=" << GetParam()
                      << " writes what the program shows; git diff then shows it all)";
}

// Case names as test names: letters, digits and underscores.
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(ScreenCases, ScreenCase, ::testing::ValuesIn(caseNames()), testName);

TEST(ScreenCases, TheFolderHoldsTheCasesToWrite) {
    const auto names = caseNames();
    EXPECT_FALSE(names.empty()) << "no case in " << casesFolder;
    for (const std::string& name : casesToWrite())
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end())
            << "TALVOR_SCREENS_WRITE names no case: " << name;
}

} // namespace
