// The command line and the exit screen.
#include "fixture.h"

#include <string>
#include <vector>

namespace {

// Standard output goes to stderr, where a death test can read what the ending child wrote.
class StderrConsole : public ScriptedConsole {
  public:
    void writeStandardOutput(const char* text, std::size_t length) override {
        std::fwrite(text, 1, length, stderr);
    }
};

// Passes what main would receive: a program name in argv[0], then the arguments. args is taken by
// value, so its strings, which argv points into, last until parseOptions returns.
void parse(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("talvor")};
    for (std::string& a : args)
        argv.push_back(a.data());
    parseOptions(static_cast<int>(argv.size()), argv.data());
}

} // namespace

class Startup : public RegisterTest {};

TEST_F(Startup, OptionsThatFoldOrAreIgnored) {
    struct Case {
        std::vector<std::string> args;
        bool folding;
    } cases[] = {
        {{"-e"}, true},   {{"-E"}, true},   {{"x", "-e", "y"}, true}, {{"/?x"}, false},
        {{"/"}, false},   {{"-h"}, false},  {{"/e"}, false},          {{"e"}, false},
        {{"-e "}, false}, {{"-ee"}, false}, {{"--e"}, false},         {{"?"}, false},
    };
    for (Case& c : cases) {
        // Cleared before each row, so that a true left by one cannot pass for the result of the
        // next.
        accentFolding = false;
        parse(c.args);
        EXPECT_EQ(accentFolding, c.folding) << c.args.back();
    }
    EXPECT_TRUE(con.standardOutput.empty());
}

TEST_F(Startup, UsageOptionsWriteTheTitleLineAndEnd) {
    StderrConsole out;
    // The child of a death test inherits this pointer, and EXPECT_EXIT matches its pattern against
    // stderr.
    console = &out;
    const std::vector<std::vector<std::string>> usage = {
        {"/?"}, {"-?"}, {"-e", "/?"}, {"x", "-?", "-e"}, {"/?", "-e"}};
    // The last dot of the pattern takes the ß, a single byte in code page 437.
    for (const auto& args : usage)
        EXPECT_EXIT(parse(args), ::testing::ExitedWithCode(0), "^\nTALVOR  v0\\.1.\n\n$")
            << args.size() << " arguments";
    // out ends with the test; console must not go on pointing at it.
    console = &con;
}

TEST_F(Startup, ExitScreenFoldedAndPlain) {
    const std::string plain =
        toCp437("TALVOR  v0.1ß\n\n-- Version MsDos -- (disponible également sous Linux)\n\n"
                "TALVOR:\n"
                "  - saisie rapide des opérations\n"
                "  - gestion des pointages d'opérations\n"
                "  - annulations multiples\n"
                "  - recherche instantanée selon plusieurs critères\n"
                "  - double monnaie: Francs / Euros\n"
                "  - soldes partiels\n"
                "  - ...\n\n");
    std::string folded = plain;
    foldAccents(folded.data());
    // If folding changed nothing, both passes of the loop would expect the same text and prove
    // nothing.
    ASSERT_NE(folded, plain);
    for (bool folding : {false, true}) {
        con.standardOutput.clear();
        accentFolding = folding;
        // Coloured text at column 30 of row 12: the exit must leave that row as 80 blanks in
        // colours 7/0.
        writeColored(30, 12, 14, 1, "%s", "register"); // what the register showed last
        showExitScreen();
        EXPECT_EQ(con.standardOutput, folding ? folded : plain);
        EXPECT_EQ(text(12), std::string(80, ' '));
        EXPECT_EQ(colors(30, 12), "7/0");
        EXPECT_EQ(cursor(), std::make_pair(1, 1));
    }
}
