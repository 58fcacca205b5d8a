// Every box and screen that covers the register brings it back, as it closes, exactly as a
// fresh redraw from the state would draw it: no cell of the box stays, no cell of the register
// is stale.
#include "fixture.h"

#include "temp_folder.h"

#include <cstdlib>
#include <sys/time.h>

namespace {

struct Box {
    const char* name;
    std::vector<keys::Bytes> keys; // opens it and closes it again
    bool statusMessage = false;    // it leaves a message on the status line, up to column 63
};

const Box boxes[] = {
    {"key summary", {keys::F1, keys::Escape}},
    {"detailed help", {keys::F1, keys::F1, keys::PgDn, keys::Escape}},
    {"label list", {keys::CtrlL, keys::Down, keys::Escape}},
    {"modification list", {keys::AltU, keys::Escape}},
    {"highlighting", {keys::CtrlU, keys::Escape}},
    {"search dialog", {keys::F5, keys::Escape}},
    {"local search dialog", {keys::F6, keys::Down, keys::Escape}},
    {"search results",
     {keys::F5, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter,
      keys::Down, keys::Escape}},
    {"help over the results",
     {keys::F5, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter,
      keys::F1, keys::Escape, keys::Escape}},
    {"no match",
     {keys::F5, keys::Space, keys::Down, keys::Down, keys::Space, keys::Down, keys::Space,
      keys::Down, keys::Down, keys::Space, keys::Down, keys::Space, keys::Enter, keys::Enter,
      keys::Escape}},
    {"print box", {keys::CtrlP, keys::Escape}},
    {"print box, printed", {keys::CtrlP, keys::Down, keys::Enter}, true},
    {"quit box", {keys::AltX, keys::ch('a')}},
    {"statement box", {keys::F3, keys::Down, keys::Escape}},
    {"statement refused", {keys::F3, keys::End, keys::Enter, keys::Escape}},
    {"statement review", {keys::F3, keys::Enter, keys::Down, keys::Space, keys::Escape}},
    {"statement review's help", {keys::F3, keys::Enter, keys::F1, keys::Escape, keys::Escape}},
    {"statement review applied", {keys::F3, keys::Enter, keys::AltM, keys::F2}},
    {"classify box", {keys::named("Alt+C"), keys::Escape}},
    {"classify box's categories",
     {keys::named("Alt+C"), keys::Down, keys::Space, keys::Down, keys::Escape, keys::Escape}},
    {"classify box's help", {keys::named("Alt+C"), keys::F1, keys::Escape, keys::Escape}},
    {"rule created",
     {keys::named("Alt+C"), keys::Down, keys::Enter, keys::ch('X'), keys::Enter, keys::Down,
      keys::Down, keys::Down, keys::Enter}},
    {"rules listed",
     {keys::named("Alt+C"), keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter,
      keys::Escape, keys::Escape}},
    {"month picture", {keys::named("F7"), keys::Left, keys::Down, keys::Escape}},
    {"month picture's help", {keys::named("F7"), keys::F1, keys::Escape, keys::Escape}},
};

struct Setting {
    const char* name;
    int displayFrom, currency, balanceMode;
};
const Setting settings[] = {
    {"plain", 0, 0, 0}, {"older hidden", 8, 0, 0}, {"euros", 0, 1, 0}, {"bank balances", 0, 0, 1}};

class BoxClosingTest : public RegisterTest {};

TEST_F(BoxClosingTest, TheRegisterComesBackAsAFreshRedrawDrawsIt) {
    TempFolder folder;
    // The statements of the review (F3): one the import reads, one it refuses; no download
    // folder.
    const std::string qif = "!Type:Bank\nD02/01/2024\nT-45,00\nPA\n^\nD05/01/2024\nT12\nPB\n^\n";
    TempFolder::write("releve.qif", std::vector<unsigned char>(qif.begin(), qif.end()));
    TempFolder::write("abime.csv", std::vector<unsigned char>(3, 0));
    struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes("abime.csv", old);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", folder.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    for (const Setting& setting : settings) {
        for (const Box& box : boxes) {
            SCOPED_TRACE(std::string(box.name) + ", " + setting.name);
            resetGlobalState();
            console = &con;
            con.reviewProgram = TALVOR_IMPORT_PROGRAM;
            view.currency = static_cast<std::uint8_t>(setting.currency);
            view.balanceMode = static_cast<std::uint8_t>(setting.balanceMode);
            openNumbered(30, setting.displayFrom, false);
            select(17, fieldLabel);
            press({keys::Space, keys::Up, keys::ch('P'), keys::Up}); // a mark, a change, a move
            EXPECT_TRUE(playOneKey(box.keys)) << "the box did not close";
            Screen closed = snapshot();
            auto cursorClosed = cursor();
            redrawRegister();
            Screen fresh = snapshot();
            for (int i = 0; i < static_cast<int>(fresh.size()); i += 2) {
                if (box.statusMessage && i / 160 + 1 == statusRow() && i / 2 % 80 < 63) continue;
                if (closed[i] != fresh[i] || closed[i + 1] != fresh[i + 1]) {
                    int column = i / 2 % 80 + 1, row = i / 160 + 1;
                    ADD_FAILURE() << "cell " << column << "," << row << ": row " << row << " is\n"
                                  << text(row) << "\nafter a fresh redraw";
                    break;
                }
            }
            EXPECT_EQ(cursorClosed, cursor());
        }
    }
    EXPECT_EQ(con.reviews, 4 * 4) << "each statement case had talvor-import answer";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// A message on the status line (a failed save names the file; a changed file names the copy
// that keeps the account) stays there when the boxes that leave that line alone close.
TEST_F(BoxClosingTest, AMessageOnTheStatusLineOutlivesTheBoxesThatLeaveItAlone) {
    const Box kept[] = {
        {"quit box, Escape", {keys::AltX, keys::Escape}},
        {"quit box, Annuler", {keys::AltX, keys::ch('a')}},
        {"highlighting", {keys::CtrlU, keys::Escape}},
    };
    for (const Box& box : kept) {
        SCOPED_TRACE(box.name);
        resetGlobalState();
        console = &con;
        openNumbered(30);
        select(17, fieldLabel);
        press({keys::ch('P')});
        std::snprintf(accountPath, sizeof accountPath, "%s", "absent/talvor.dat");
        press({keys::F2});
        const std::string message = text(statusRow());
        ASSERT_NE(message.find("Erreur d'ecriture"), std::string::npos) << message;
        EXPECT_TRUE(playOneKey(box.keys)) << "the box did not close";
        EXPECT_EQ(text(statusRow()), message);
        Screen closed = snapshot();
        auto cursorClosed = cursor();
        redrawRegister();
        for (int row = 1; row < statusRow(); ++row)
            EXPECT_EQ(std::memcmp(&closed[(row - 1) * 160], &videoMemory[(row - 1) * 160], 160), 0)
                << "row " << row << " differs from a fresh redraw:\n"
                << text(row);
        EXPECT_EQ(cursorClosed, cursor());
    }
}

} // namespace
