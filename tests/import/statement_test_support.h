// Helpers of the statement reader tests: the fixtures, temporary files, and the checks that
// any result of a reader must pass.
#pragma once

#include "import/statement.h"
#include "import/statement_check.h"
#include "import/statement_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// All the lines of a text as the readers' LineReader gives them.
inline std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    statement_text::LineReader reader(text);
    for (std::string_view line; reader.next(line);)
        lines.push_back(line);
    return lines;
}

inline std::string fixturePath(const std::string& name) {
    return std::string(TALVOR_STATEMENT_FIXTURES) + "/" + name;
}

inline std::string fixtureBytes(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder under /tmp, removed with what it holds at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/talvor-statements-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~ScratchFolder() {
        std::string command = "rm -rf '" + path + "'";
        if (!path.empty() && std::system(command.c_str()) != 0) {}
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string path;
};

// What every result must be: an error of one line naming the file, or sane values.
inline void expectSane(const StatementResult& r, const std::string& fileName) {
    EXPECT_EQ(statementProblem(r), "") << r.error;
    if (!r.ok) { EXPECT_EQ(r.error.rfind(fileName, 0), 0u) << r.error; }
}
