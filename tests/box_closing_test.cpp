// Every box and screen that covers the register brings it back, as it closes, exactly as a
// fresh redraw from the state would draw it: no cell of the box stays, no cell of the register
// is stale.
#include "fixture.h"

#include "temp_folder.h"

#include "core/categories.h"
#include "core/schedules.h"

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
    {"occurrences due, later", {keys::named("F4"), keys::ch('p'), keys::Escape}},
    {"occurrences due, added",
     {keys::named("F4"), keys::Down, keys::Space, keys::ch('a'), keys::Escape}},
    {"échéance box",
     {keys::named("F4"), keys::ch('p'), keys::Enter, keys::Down, keys::Enter, keys::Escape,
      keys::Escape, keys::Escape}},
    {"new échéance box",
     {keys::named("F4"), keys::ch('p'), keys::Insert, keys::Escape, keys::Escape}},
    {"end of an échéance",
     {keys::named("F4"), keys::ch('p'), keys::CtrlDelete, keys::ch('n'), keys::Escape}},
    {"échéancier's help", {keys::named("F4"), keys::ch('p'), keys::F1, keys::Escape, keys::Escape}},
    {"days ahead", {keys::named("F4"), keys::ch('p'), keys::ch('j'), keys::Escape, keys::Escape}},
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
    {"statement columns",
     {keys::F3, keys::Down, keys::Enter, keys::Space, keys::Escape, keys::Escape}},
};

struct Setting {
    const char* name;
    int displayFrom, currency, balanceMode;
};
const Setting settings[] = {
    {"plain", 0, 0, 0}, {"older hidden", 8, 0, 0}, {"euros", 0, 1, 0}, {"bank balances", 0, 0, 1}};

// A folder of the test's own with the statements of the review (F3): one the import reads,
// one whose columns it cannot find, one it refuses; no download folder.
struct StatementsBeside {
    TempFolder folder;
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    StatementsBeside() {
        const std::string qif =
            "!Type:Bank\nD02/01/2024\nT-45,00\nPA\n^\nD05/01/2024\nT12\nPB\n^\n";
        TempFolder::write("releve.qif", std::vector<unsigned char>(qif.begin(), qif.end()));
        TempFolder::write("abime.csv", std::vector<unsigned char>(3, 0));
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes("abime.csv", old);
        const std::string csv = "Somme;Jour;Quoi\n-45,00;02/01/2024;A\n";
        TempFolder::write("colonnes.csv", std::vector<unsigned char>(csv.begin(), csv.end()));
        struct timeval older[2] = {{1100000000, 0}, {1100000000, 0}};
        utimes("colonnes.csv", older);
        setenv("HOME", folder.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    }
    ~StatementsBeside() {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
};

class BoxClosingTest : public RegisterTest {};

// An échéance as the companion file writes it.
void giveSchedule(const char* record) {
    char why[96];
    ASSERT_TRUE(readScheduleRecord(record, schedules[scheduleCount], why, sizeof why)) << why;
    ++scheduleCount;
}

TEST_F(BoxClosingTest, TheRegisterComesBackAsAFreshRedrawDrawsIt) {
    StatementsBeside statements;
    for (const Setting& setting : settings) {
        for (const Box& box : boxes) {
            SCOPED_TRACE(std::string(box.name) + ", " + setting.name);
            resetGlobalState();
            console = &con;
            con.reviewProgram = TALVOR_IMPORT_PROGRAM;
            view.currency = static_cast<std::uint8_t>(setting.currency);
            view.balanceMode = static_cast<std::uint8_t>(setting.balanceMode);
            openNumbered(30, setting.displayFrom, false);
            giveSchedule("Loyer\t-3500\tfixe\tmois\t5\t2024-11-05\t-"); // two due, for F4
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
    EXPECT_EQ(con.reviews, 4 * 5) << "each statement case had talvor-import answer";
}

// A box, an editor or a screen open while the terminal's rows change is laid out again at
// once: the screen is then the one it shows when opened on a terminal that had those rows
// already (the register under it at its new height, the status line on the last row, the field
// and the cursor where they now are), and it stays open.
TEST_F(BoxClosingTest, AResizeLaysTheOpenScreenOutAsIfOpenedAtThatHeight) {
    struct Case {
        const char* name;
        int field;                       // the field selected first
        std::vector<keys::Bytes> before; // open the screen
        std::vector<keys::Bytes> after;  // keys it reads after the resize
        void (*given)() = nullptr;       // what the account has besides its operations
    };
    const keys::Bytes F4 = keys::named("F4"), F7 = keys::named("F7"), AltC = keys::named("Alt+C");
    // An échéance not due for a year, then one due every month of the year past (12 lines).
    auto later = [] { giveSchedule("Loyer\t-3500\tfixe\tmois\t5\t2025-12-05\t-"); };
    auto due = [] { giveSchedule("Loyer\t-3500\tfixe\tmois\t5\t2024-01-05\t-"); };
    auto dueVariable = [] { giveSchedule("EDF\t-420\tvariable\tmois\t5\t2024-01-05\t-"); };
    auto twoCategories = [] {
        categoryNamed("Logement");
        categoryNamed("Courses");
    };
    // The label criterion "Op 1": eleven operations found.
    const keys::Bytes F5ToResults[] = {keys::F5,    keys::Down,    keys::Down,    keys::Right,
                                       keys::Right, keys::Enter,   keys::ch('O'), keys::ch('p'),
                                       keys::Space, keys::ch('1'), keys::Enter,   keys::Down,
                                       keys::Down,  keys::Enter};
    auto toResults = [&](std::vector<keys::Bytes> more) {
        std::vector<keys::Bytes> all(std::begin(F5ToResults), std::end(F5ToResults));
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"key summary", fieldLabel, {keys::F1}, {keys::Right}},
        {"detailed help", fieldLabel, {keys::F1, keys::F1, keys::PgDn}, {keys::Down}},
        {"keys the help adds", fieldLabel, {keys::F1, keys::F1, keys::F1}, {}},
        {"label list", fieldLabel, {keys::CtrlL, keys::Down}, {keys::Down}},
        {"label editor", fieldLabel, {keys::Enter, keys::ch('a'), keys::Left}, {keys::ch('b')}},
        {"amount editor", fieldAmount, {keys::Enter, keys::ch('1')}, {keys::ch('2')}},
        {"date editor", fieldDate, {keys::Enter, keys::ch('1')}, {keys::ch('2')}},
        {"quit box", fieldLabel, {keys::ch('P'), keys::AltX}, {keys::Right}},
        {"print box", fieldLabel, {keys::CtrlP, keys::Down}, {}},
        {"search dialog", fieldLabel, {keys::F5, keys::Down, keys::Down}, {keys::Right}},
        {"search dialog's label editor",
         fieldLabel,
         {keys::F5, keys::Down, keys::Down, keys::Right, keys::Right, keys::Enter, keys::ch('O')},
         {keys::ch('p')}},
        {"search dialog's amount editor",
         fieldLabel,
         {keys::F5, keys::Down, keys::Down, keys::Down, keys::Right, keys::Right, keys::Enter},
         {keys::ch('7')}},
        {"search results", fieldLabel, toResults({keys::Down}), {keys::Down}},
        {"search dialog over the results", fieldLabel, toResults({keys::F5}), {keys::Down}},
        {"no match",
         fieldLabel,
         {keys::F5, keys::Space, keys::Down, keys::Down, keys::Space, keys::Down, keys::Space,
          keys::Down, keys::Down, keys::Space, keys::Down, keys::Space, keys::Enter},
         {}},
        {"modification list", fieldLabel, {keys::ch('P'), keys::AltU}, {keys::Down}},
        {"highlighting", fieldLabel, {keys::ch('P'), keys::CtrlU}, {}},
        {"statement box", fieldLabel, {keys::F3, keys::Down}, {keys::Up}},
        {"statement review", fieldLabel, {keys::F3, keys::Enter, keys::Down}, {keys::Space}},
        {"statement review's help", fieldLabel, {keys::F3, keys::Enter, keys::F1}, {}},
        {"échéancier", fieldLabel, {F4}, {keys::Down}, later},
        {"échéance box", fieldLabel, {F4, keys::Enter, keys::Down}, {keys::Down}, later},
        {"échéance box's label editor",
         fieldLabel,
         {F4, keys::Enter, keys::Enter, keys::ch('a')},
         {keys::ch('b')},
         later},
        {"échéance box's date editor",
         fieldLabel,
         {F4, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter,
          keys::ch('1')},
         {keys::ch('2')},
         later},
        {"end of an échéance", fieldLabel, {F4, keys::CtrlDelete}, {keys::Left}, later},
        {"days ahead", fieldLabel, {F4, keys::ch('j'), keys::ch('1')}, {}, later},
        {"due box", fieldLabel, {F4, keys::Down}, {keys::Down}, due},
        {"due box's amount editor",
         fieldLabel,
         {F4, keys::Enter, keys::ch('1')},
         {keys::ch('2')},
         dueVariable},
        {"classing box", fieldLabel, {AltC, keys::Down}, {keys::Down}},
        {"classing box's pattern editor", fieldLabel, {AltC, keys::Enter, keys::ch('a')}, {}},
        {"categories to choose",
         fieldLabel,
         {AltC, keys::Down, keys::Space},
         {keys::Down},
         twoCategories},
        {"rules",
         fieldLabel,
         {AltC, keys::Down, keys::Down, keys::Down, keys::Down, keys::Right, keys::Enter},
         {keys::Down}},
        {"month's picture", fieldLabel, {F7}, {keys::Down}, twoCategories},
        {"statement columns", fieldLabel, {keys::F3, keys::Down, keys::Enter}, {keys::Space}},
    };
    StatementsBeside statements;
    con.reviewProgram = TALVOR_IMPORT_PROGRAM;
    for (const Case& c : cases) {
        for (int rows : {23, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", to " + std::to_string(rows) + " rows");
            // Open it, the resize, the keys after; then the resize first, between keys.
            Screen shown[2];
            std::pair<int, int> cursors[2];
            for (int resizedFirst = 0; resizedFirst < 2; ++resizedFirst) {
                resetGlobalState();
                console = &con;
                con.rows = pcScreenRows;
                openNumbered(30);
                if (c.given != nullptr) c.given();
                select(17, c.field);
                std::vector<keys::Bytes> ks;
                if (resizedFirst) {
                    con.rows = rows;
                    dispatchKey(keyResize); // the main loop lays the register out again
                }
                ks.insert(ks.end(), c.before.begin(), c.before.end());
                if (!resizedFirst) ks.push_back(keys::resize(rows));
                ks.insert(ks.end(), c.after.begin(), c.after.end());
                // The keys of the main loop up to the one that opens the screen, then that one
                // and those the screen reads: the keys run out while it is open.
                while (ks.size() > 1 && ks.front() == keys::ch('P')) {
                    press({ks.front()});
                    ks.erase(ks.begin());
                }
                EXPECT_FALSE(playOneKey(ks)) << "it closed";
                EXPECT_EQ(screenRows, rows);
                shown[resizedFirst] = snapshot();
                cursors[resizedFirst] = cursor();
            }
            for (int row = 1; row <= rows; ++row) {
                const std::size_t at = static_cast<std::size_t>(row - 1) * 160;
                if (std::memcmp(&shown[0][at], &shown[1][at], 160) == 0) continue;
                std::memcpy(&videoMemory[at], &shown[0][at], 160);
                int column = 0;
                while (shown[0][at + 2 * column] == shown[1][at + 2 * column] &&
                       shown[0][at + 2 * column + 1] == shown[1][at + 2 * column + 1])
                    ++column;
                ADD_FAILURE() << "row " << row << ", from column " << column + 1 << " (attributes "
                              << int(shown[0][at + 2 * column + 1]) << " and "
                              << int(shown[1][at + 2 * column + 1]) << ") after the resize:\n"
                              << text(row) << "\nopened at that height:\n"
                              << [&] {
                                     std::memcpy(&videoMemory[at], &shown[1][at], 160);
                                     return text(row);
                                 }();
                break;
            }
            EXPECT_EQ(cursors[0], cursors[1]);
        }
    }
}

// An editor given back with Escape after a resize leaves the register as a fresh redraw draws
// it: nothing of what was typed (a date stepped a day back and forth included) stays on it.
TEST_F(BoxClosingTest, AnEditorGivenBackAfterAResizeLeavesNothingOfItsText) {
    struct Case {
        const char* name;
        int field;
        std::vector<keys::Bytes> keys;
    } cases[] = {
        {"date",
         fieldDate,
         {keys::Enter, keys::Right, keys::ch('-'), keys::resize(40), keys::Escape}},
        {"date typed",
         fieldDate,
         {keys::Enter, keys::ch('0'), keys::ch('1'), keys::resize(23), keys::Escape}},
        {"label", fieldLabel, {keys::Enter, keys::ch('z'), keys::resize(23), keys::Escape}},
        {"amount", fieldAmount, {keys::Enter, keys::ch('9'), keys::resize(40), keys::Escape}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetGlobalState();
        console = &con;
        con.rows = pcScreenRows;
        openNumbered(30);
        select(28, c.field); // 01/02/2001, the first of its month: a day back changes the marks
        EXPECT_TRUE(playOneKey(c.keys)) << "the editor did not close";
        Screen closed = snapshot();
        auto cursorClosed = cursor();
        redrawRegister();
        EXPECT_TRUE(closed == snapshot()) << "differs from a fresh redraw";
        EXPECT_EQ(cursorClosed, cursor());
    }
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
