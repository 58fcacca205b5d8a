// Every key of the dispatch table is named, as the help names it, in README's "Keys in short",
// and in the help (F1) unless it is one of the keys the register's help screens, which are
// fixed texts, leave out: a new key cannot go undocumented.
#include "platform/cp437.h"
#include "program/main_loop.h"
#include "screen/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text from a heading line to the next heading of the same level or above.
std::string section(const std::string& text, const std::string& heading) {
    std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return "";
    std::size_t end = text.find("\n## ", start + heading.size() + 2);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// name appears as a whole key name: not inside a longer one ("Bas" in "Ctrl+Bas", "P" in
// "PgUp").
bool namesKey(const std::string& text, const std::string& name) {
    auto isNameCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '"' || static_cast<unsigned char>(c) >= 0x80;
    };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        bool before = at == 0 || !isNameCharacter(text[at - 1]);
        std::size_t end = at + name.size();
        bool after = end >= text.size() || !isNameCharacter(text[end]);
        // "+" alone is named as "+ / -": its neighbours are spaces.
        if (name == "+" || name == "-") before = after = before && after;
        if (before && after) return true;
    }
    return false;
}

TEST(KeyDocs, ReadmeNamesEveryKeyOfTheDispatchTable) {
    const std::string keys = section(readFile(TALVOR_SOURCE_DIR "/README.md"), "## Keys in short");
    ASSERT_FALSE(keys.empty()) << "README.md has no \"Keys in short\" section";
    for (int row = 0; row < dispatchRowCount(); ++row)
        EXPECT_TRUE(namesKey(keys, dispatchRowName(row)))
            << dispatchRowName(row) << " is missing from README's Keys in short";
}

// The help's texts as UTF-8.
std::string helpText() {
    std::string text;
    auto add = [&text](const char* cp437) {
        for (const char* p = cp437; *p; ++p) {
            char buffer[4];
            int n = cp437::glyphUtf8(static_cast<unsigned char>(*p), buffer);
            text.append(buffer, static_cast<std::size_t>(n));
        }
        text += '\n';
    };
    for (int i = 0; i < summaryRowCount; ++i)
        add(SummaryRows[i]);
    for (int i = 0; i < detailedHelpLineCount; ++i)
        add(DetailedHelpLines[i]);
    return text;
}

TEST(KeyDocs, TheHelpNamesTheRegistersKeys) {
    // The keys the help's fixed texts do not name by these names: the arrows (shown as arrows),
    // + and - (as "-,+"), and those the help never listed or that came after it.
    const std::set<std::string> leftOut = {"Haut",   "Bas",   "Gauche", "Droite", "+",  "-",
                                           "Ctrl+L", "B",     "C",      "Ctrl+P", "F1", "F2",
                                           "Alt+X",  "Inser", "Ctrl+C", "F3",     "F7", "Alt+C"};
    const std::string help = helpText();
    for (int row = 0; row < dispatchRowCount(); ++row) {
        const std::string name = dispatchRowName(row);
        if (leftOut.count(name)) continue;
        EXPECT_TRUE(namesKey(help, name)) << name << " is missing from the help";
    }
}

} // namespace
