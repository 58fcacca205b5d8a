// The screen cases: each file tests/screens/<case>.screen holds, in sections, an account and its
// settings ([account]), the keys typed ([keys]) and what the screen shows once they have run out
// ([screen]: the cursor, the legend of the colours, then each row's text beside its colours, a
// character a cell). tests/screens/README.md gives the format; TALVOR_SCREENS_WRITE=case,case
// writes a case's [screen] section from what the program shows, the rest of its file untouched.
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
#include <numeric>
#include <sstream>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

const fs::path casesFolder = fs::path(TALVOR_SOURCE_DIR) / "tests" / "screens";
const fs::path fixturesFolder = fs::path(TALVOR_SOURCE_DIR) / "tests" / "import" / "fixtures";
const std::string caseExtension = ".screen";

// The cases (their files' names without .screen), sorted.
std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(casesFolder, error))
        if (entry.is_regular_file() && entry.path().extension() == caseExtension)
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The folders of tests/screens: cases in the former layout of five files, which no test plays.
std::vector<std::string> caseFolders() {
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
    // getenv gives null when the variable is not set, and a string cannot be built from null.
    std::stringstream list(value ? value : "");
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

std::string trimmed(const std::string& s) {
    std::size_t from = s.find_first_not_of(" \t"), to = s.find_last_not_of(" \t");
    // For a text of blanks only, both searches give npos, and substr would throw on it.
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

// A UTF-8 text cut into its characters.
std::vector<std::string> characters(const std::string& utf8) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t from = i;
        // Moves i past one character, so a box-drawing sign of three bytes counts as one column,
        // as it does on the screen.
        cp437::decodeUtf8(utf8.data(), utf8.size(), i);
        out.push_back(utf8.substr(from, i - from));
    }
    return out;
}

// ---- The case's file -----------------------------------------------------------------------

// A line of a case's file, with its number in the file (from 1) for a message.
struct CaseLine {
    std::size_t number = 0;
    std::string text;
};

struct CaseFile {
    std::string path;                         // as messages name it: tests/screens/<case>.screen
    std::string bytes;                        // the whole file as read
    std::size_t screenAt = std::string::npos; // where its [screen] line starts
    bool hasAccount = false, hasKeys = false, hasScreen = false;
    std::vector<CaseLine> account, keys, screen; // each section's lines
    // Where a line is, for a message.
    std::string at(std::size_t number) const { return path + ":" + std::to_string(number) + ": "; }
};

// Cuts a case's file into its sections: comments before the first, then [account], [keys] and
// [screen], the last (every line after it is the screen's). Returns an error, or "".
std::string readCaseFile(const fs::path& file, CaseFile& c) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return c.path + ": cannot be read";
    std::ostringstream whole;
    whole << in.rdbuf();
    c.bytes = whole.str();
    std::vector<CaseLine>* section = nullptr;
    std::size_t number = 0;
    for (std::size_t from = 0; from < c.bytes.size();) {
        std::size_t end = c.bytes.find('\n', from);
        if (end == std::string::npos) end = c.bytes.size();
        std::string line = c.bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = from;
        from = end + 1;
        ++number;
        if (!c.hasScreen) {
            const std::string name = trimmed(line);
            bool* has = name == "[account]"  ? &c.hasAccount
                        : name == "[keys]"   ? &c.hasKeys
                        : name == "[screen]" ? &c.hasScreen
                                             : nullptr;
            if (has != nullptr) {
                if (*has) return c.at(number) + "a second " + name;
                *has = true;
                section = has == &c.hasAccount ? &c.account
                          : has == &c.hasKeys  ? &c.keys
                                               : &c.screen;
                if (has == &c.hasScreen) c.screenAt = start;
                continue;
            }
            if (name.size() > 2 && name.front() == '[' && name.back() == ']')
                return c.at(number) +
                       "no section of that name ([account], [keys], [screen]): " + line;
            if (section == nullptr && !name.empty() && name[0] != '#')
                return c.at(number) + "a line before the first section: " + line;
            if (section == nullptr) continue;
        }
        section->push_back({number, line});
    }
    if (!c.hasAccount) return c.path + ": no [account] section";
    if (!c.hasKeys) return c.path + ": no [keys] section";
    return "";
}

// ---- What the screen shows -----------------------------------------------------------------

const char* const colourNames[16] = {"black",     "blue",          "green",       "cyan",
                                     "red",       "magenta",       "brown",       "grey",
                                     "dark grey", "light blue",    "light green", "light cyan",
                                     "light red", "light magenta", "yellow",      "white"};

// The low four bits are the foreground and the rest the background: 30 gives 30 & 15 = 14 and 30
// >> 4 = 1, so "14/1". colourWords splits it the same way and says "yellow on blue"; its table
// needs attributes from 0 to 255.
std::string colourPair(int attribute) {
    return std::to_string(attribute & 15) + "/" + std::to_string(attribute >> 4);
}
std::string colourWords(int attribute) {
    return std::string(colourNames[attribute & 15]) + " on " + colourNames[attribute >> 4];
}

// A copy of the screen, so that what runs after it is taken cannot change what gets compared or
// written. The vectors count from 0, but the cursor keeps the screen's numbering from 1.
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
            // The string is built from the returned length, so buf needs no terminating zero.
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

// Two maps that mirror each other. A legend may give two characters to one colour: both are then
// accepted in a map, since comparing goes through attributeOf, while characterOf keeps the last
// one for printing.
struct Legend {
    std::map<char, int> attributeOf;
    std::map<int, char> characterOf;
    void add(char c, int attribute) {
        attributeOf[c] = attribute;
        characterOf[attribute] = c;
    }
};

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
    // Former characters are placed before new ones are given out, so rewriting a case leaves the
    // map unchanged where the colours are, and the diff shows only real changes.
    for (int a : order)
        if (former.characterOf.count(a)) legend.add(former.characterOf.at(a), a);
    // On a tie max_element keeps the first, so the colour seen earliest wins. The shot must hold
    // at least one cell, or there would be nothing to point to.
    int commonest = *std::max_element(order.begin(), order.end(),
                                      [&](int a, int b) { return cells[a] < cells[b]; });
    // The commonest colour takes '.' only if it kept no former character and no other colour has
    // kept '.'.
    if (!legend.characterOf.count(commonest) && !legend.attributeOf.count('.'))
        legend.add('.', commonest);
    for (int a : order) {
        if (legend.characterOf.count(a)) continue;
        // Skips '.', which is settled above. The list has no '#', which starts a comment in
        // colors.txt, and no '?', which mapRow uses for a colour without a character.
        for (char c : mapCharacters.substr(1))
            if (!legend.attributeOf.count(c)) {
                legend.add(c, a);
                break;
            }
    }
    return legend;
}

// ---- The expected screen -------------------------------------------------------------------

// Between a row's text and its colours.
const std::string rowSeparator = " | ";

struct ExpectedScreen {
    int cursorColumn = 0, cursorRow = 0;
    Legend legend;
    std::vector<std::string> text; // each row's text, a character a column
    std::vector<std::string> map;  // each row's colours, a character of the legend a column
};

// The [screen] section: '#' comments, the cursor ("cursor: column C, row R") and the legend
// ("c = fg/bg ..." a line), a blank line, then a line a row: its text, " | ", its colours.
// Returns an error, or "".
std::string readExpectedScreen(const CaseFile& c, ExpectedScreen& e) {
    bool cursor = false;
    std::size_t i = 0;
    for (; i < c.screen.size() && !c.screen[i].text.empty(); ++i) {
        const std::string& line = c.screen[i].text;
        if (line[0] == '#') continue;
        if (std::sscanf(line.c_str(), "cursor: column %d, row %d", &e.cursorColumn, &e.cursorRow) ==
            2) {
            cursor = true;
            continue;
        }
        int fg = -1, bg = -1;
        if (line.size() < 5 || std::sscanf(line.c_str() + 1, " = %d/%d", &fg, &bg) != 2 || fg < 0 ||
            fg > 15 || bg < 0 || bg > 15)
            return c.at(c.screen[i].number) +
                   "no \"cursor: column C, row R\", no \"c = fg/bg\" of the legend: " + line;
        e.legend.add(line[0], bg * 16 + fg);
    }
    if (!cursor) return c.path + ": the [screen] section has no \"cursor: column C, row R\"";
    for (++i; i < c.screen.size(); ++i) {
        if (c.screen[i].text.empty()) continue;
        const std::vector<std::string> cells = characters(c.screen[i].text);
        const std::size_t colours = screenColumns + rowSeparator.size();
        if (cells.size() < colours ||
            std::accumulate(cells.begin() + screenColumns, cells.begin() + colours,
                            std::string()) != rowSeparator)
            return c.at(c.screen[i].number) + "no row: " + std::to_string(screenColumns) +
                   " characters of text, \"" + rowSeparator + "\", its colours";
        e.text.push_back(
            std::accumulate(cells.begin(), cells.begin() + screenColumns, std::string()));
        e.map.push_back(std::accumulate(cells.begin() + colours, cells.end(), std::string()));
    }
    return "";
}

// ---- Writing a case's screen ---------------------------------------------------------------

// The case's file with its [screen] section written from the shot, what comes before it as it
// was; the legend keeps the characters of the former one for the colours still shown.
bool writeCase(const fs::path& file, const CaseFile& c, const Legend& former, const Shot& shot) {
    std::string out = c.hasScreen ? c.bytes.substr(0, c.screenAt) : c.bytes;
    if (!c.hasScreen && !out.empty() && out.back() != '\n') out += "\n";
    if (!c.hasScreen && out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") != 0) out += "\n";
    out += "[screen]\n# The cursor, the legend of the colours (foreground/background), then each "
           "row:\n# its text | its colours, a character a cell.\n";
    out += "cursor: column " + std::to_string(shot.cursorColumn) + ", row " +
           std::to_string(shot.cursorRow) + "\n";
    const Legend legend = legendFor(shot, former);
    for (char m : mapCharacters) {
        if (!legend.attributeOf.count(m)) continue;
        const int a = legend.attributeOf.at(m);
        out += std::string(1, m) + " = " + colourPair(a) +
               std::string(6 - colourPair(a).size(), ' ') + colourWords(a) + "\n";
    }
    out += "\n";
    for (int r = 0; r < shot.rows; ++r)
        out += rowText(shot.glyphs[static_cast<std::size_t>(r)]) + rowSeparator +
               mapRow(shot.attributes[static_cast<std::size_t>(r)], legend) + "\n";
    std::ofstream written(file, std::ios::binary | std::ios::trunc);
    written << out;
    written.close();
    return !written.fail();
}

// ---- Comparing -----------------------------------------------------------------------------

constexpr int rowsReported = 5; // of each kind of difference

std::string rowCount(const ExpectedScreen& e, const Shot& shot) {
    if (static_cast<int>(e.text.size()) == shot.rows) return "";
    return "the case has " + std::to_string(e.text.size()) + " rows, the screen " +
           std::to_string(shot.rows) + "\n";
}

void compareText(const ExpectedScreen& e, const Shot& shot, std::string& report) {
    int differing = 0;
    for (int r = 0; r < std::min(shot.rows, static_cast<int>(e.text.size())); ++r) {
        const std::vector<std::string> expected = characters(e.text[static_cast<std::size_t>(r)]);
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

void compareColours(const ExpectedScreen& e, const Shot& shot, std::string& report) {
    int differing = 0;
    std::map<int, bool> unknown;
    for (int r = 0; r < std::min(shot.rows, static_cast<int>(e.map.size())); ++r) {
        const std::string& expected = e.map[static_cast<std::size_t>(r)];
        const auto& got = shot.attributes[static_cast<std::size_t>(r)];
        // The colours the map gives a cell, or -1 when it has no character of the legend there.
        auto expectedAt = [&](int c) {
            auto a = c < static_cast<int>(expected.size()) ? e.legend.attributeOf.find(expected[c])
                                                           : e.legend.attributeOf.end();
            return a == e.legend.attributeOf.end() ? -1 : a->second;
        };
        int c = 0;
        while (c < screenColumns && expectedAt(c) == got[static_cast<std::size_t>(c)])
            ++c;
        if (c == screenColumns && expected.size() == got.size()) continue;
        if (++differing > rowsReported) continue;
        for (int a : got)
            if (!e.legend.characterOf.count(a)) unknown[a] = true;
        report += "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
        if (c == screenColumns) report += ": the map's row is longer than 80 columns";
        else if (expectedAt(c) < 0) report += ": the map has no character of the legend there";
        else
            report += ": expected " + colourPair(expectedAt(c)) + " (" +
                      colourWords(expectedAt(c)) + "), got " +
                      colourPair(got[static_cast<std::size_t>(c)]) + " (" +
                      colourWords(got[static_cast<std::size_t>(c)]) + ")";
        report += "\n  expected |" + expected + "|\n  got      |" + mapRow(got, e.legend) + "|\n";
    }
    if (differing > rowsReported)
        report += "... and " + std::to_string(differing - rowsReported) + " rows more\n";
    for (const auto& [a, _] : unknown)
        report += "  (? is " + colourPair(a) + ", " + colourWords(a) + ": not in the legend)\n";
}

void compareCursor(const ExpectedScreen& e, const Shot& shot, std::string& report) {
    if (e.cursorColumn != shot.cursorColumn || e.cursorRow != shot.cursorRow)
        report += "the cursor: expected column " + std::to_string(e.cursorColumn) + ", row " +
                  std::to_string(e.cursorRow) + "; got column " +
                  std::to_string(shot.cursorColumn) + ", row " + std::to_string(shot.cursorRow) +
                  "\n";
}

// ---- The case ------------------------------------------------------------------------------

class ScreenCase : public RegisterTest, public ::testing::WithParamInterface<std::string> {
  protected:
    fs::path file() const { return casesFolder / (GetParam() + caseExtension); }
    // [account]: settings "name: value", operations "date | P | M | label | amount".
    // Returns an error, or "".
    std::string openCaseAccount(const CaseFile& c);
    // The statements the case puts beside the account (F3), and the user's home meanwhile.
    std::vector<std::string> statements;
    std::string home;
    void TearDown() override {
        if (!home.empty()) setenv("HOME", home.c_str(), 1), unsetenv("XDG_CONFIG_HOME");
        RegisterTest::TearDown();
    }
    // [keys]: a named key, "text" in quotes or "resize: rows" a line. Returns an error, or "".
    std::string queueCaseKeys(const CaseFile& c);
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
    // getline gives no field after a final bar, so a line ending in "| X |" would have only four.
    // The added bar makes the blank amount a fifth field.
    std::stringstream in(line + "|");
    int n = 0;
    // n goes on counting past 5 while nothing more is stored, so a line with too many bars fails
    // the test of n below.
    for (std::string field; std::getline(in, field, '|'); ++n)
        if (n < 5) fields[n] = trimmed(field);
    int d = 0, m = 0, y = 0;
    // op keeps pointers into fields, so the caller must keep fields alive and unchanged while it
    // uses op. The amount is 0 until readTypedAmount fills it in.
    op = Op{fields[0].c_str(), fields[3].c_str(), 0.0, fields[1] == "x", fields[2] == "*"};
    // A mark other than the expected sign is refused, as its field is neither empty nor matched.
    // The label's length is counted in characters, since an accented letter takes more than one
    // byte in UTF-8.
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

std::string ScreenCase::openCaseAccount(const CaseFile& c) {
    std::vector<Operation> operations;
    int rows = pcScreenRows, displayFrom = 1, numbered = 0;
    for (const CaseLine& l : c.account) {
        const std::string line = trimmed(l.text);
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
                return c.at(l.number) + "no rule: " + why;
            rulesChanged = false; // as read from the companion
            continue;
        }
        if (line.find('|') != std::string::npos) {
            Op op;
            std::string fields[5];
            if (!readOperation(line, op, fields))
                return c.at(l.number) +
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
        else return c.at(l.number) + "no setting that tests/screens/README.md names: " + line;
    }
    if (numbered > 0 && !operations.empty())
        return c.path + ": numbered operations or a table, not both";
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

std::string ScreenCase::queueCaseKeys(const CaseFile& c) {
    for (const CaseLine& l : c.keys) {
        const std::string line = trimmed(l.text);
        if (line.empty() || line[0] == '#') continue;
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
            type(toCp437(line.substr(1, line.size() - 2)));
        } else if (line.rfind("resize:", 0) == 0) {
            con.queueResize(std::atoi(line.c_str() + 7));
        } else if (findNamedKey(line.c_str())) {
            queueKeys({keys::named(line.c_str())});
        } else {
            return c.at(l.number) + "no key of that name (core/keyboard.cpp), no \"text\": " + line;
        }
    }
    return "";
}

TEST_P(ScreenCase, ShowsTheExpectedScreen) {
    TempFolder temp; // where a save goes
    CaseFile c;
    c.path = "tests/screens/" + GetParam() + caseExtension;
    std::string error = readCaseFile(file(), c);
    if (error.empty()) error = openCaseAccount(c);
    if (error.empty()) error = queueCaseKeys(c);
    if (!error.empty()) FAIL() << error;
    ExpectedScreen expected;
    const std::string unreadable = c.hasScreen ? readExpectedScreen(c, expected) : "";
    const Shot shot = play();

    const auto writing = casesToWrite();
    if (std::find(writing.begin(), writing.end(), GetParam()) != writing.end()) {
        ASSERT_TRUE(writeCase(file(), c, unreadable.empty() ? expected.legend : Legend{}, shot))
            << "cannot write " << c.path;
        std::cout << "wrote the [screen] section of " << c.path
                  << ": read it as a user would before committing\n";
        return;
    }
    if (!c.hasScreen)
        FAIL() << c.path << " has no [screen] section: TALVOR_SCREENS_WRITE=" << GetParam()
               << " writes it from what the program shows";
    if (!unreadable.empty()) FAIL() << unreadable;
    std::string report = rowCount(expected, shot);
    compareText(expected, shot, report);
    compareColours(expected, shot, report);
    compareCursor(expected, shot, report);
    if (!report.empty())
        ADD_FAILURE() << c.path << " differs:\n"
                      << report << "(TALVOR_SCREENS_WRITE=" << GetParam()
                      << " writes what the program shows; git diff then shows it all)";
}

// Case names as test names: letters, digits and underscores.
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    // GoogleTest refuses other characters in a parameter's name and needs the names to be unique:
    // "quit-box" becomes "quit_box", so a folder of that second name could not stand beside it.
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// The folders are listed when the tests are registered, so a new case needs a folder and no change
// here.
INSTANTIATE_TEST_SUITE_P(ScreenCases, ScreenCase, ::testing::ValuesIn(caseNames()), testName);

TEST(ScreenCases, TheFolderHoldsEveryCaseAsOneFileAndTheCasesToWrite) {
    const auto names = caseNames();
    EXPECT_FALSE(names.empty()) << "no case in " << casesFolder;
    for (const std::string& folder : caseFolders())
        ADD_FAILURE() << "tests/screens/" << folder << "/ is a case of five files, which no test "
                      << "plays: tools/convert-screen-cases makes it one, " << folder
                      << caseExtension;
    for (const std::string& name : casesToWrite())
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end())
            << "TALVOR_SCREENS_WRITE names no case: " << name;
}

} // namespace
