// The quit box.
#include "fixture.h"
#include "temp_folder.h"

// Plays keys into the quit box over an account with one unsaved change, then checks whether the
// program ends, whether the file is written and what the screen shows. The folder is built with
// the test object, before SetUp() runs.
class QuitDialog : public RegisterTest {
  protected:
    TempFolder folder;
    void SetUp() override {
        RegisterTest::SetUp();
        openAccount({{"01/03/2001", "Salaire", 1000.0}, {"02/03/2001", "Loyer", -400.0}});
        view.selected = 1;
        drawWindow();
        press({keys::ch('P')}); // one unsaved change
    }
};

// The box's cells are a screen case (tests/screens/quit-box.screen).
TEST_F(QuitDialog, EscapeGivesEveryCellBack) {
    std::uint8_t before[sizeof videoMemory];
    std::memcpy(before, videoMemory, sizeof before);
    EXPECT_FALSE(press({keys::AltX, keys::Escape}));
    for (int i = 0; i < 4000; i += 2)
        if (before[i] != videoMemory[i] || before[i + 1] != videoMemory[i + 1])
            ADD_FAILURE() << "Escape left cell " << i / 2 % 80 + 1 << "," << i / 160 + 1;
    EXPECT_TRUE(account.dirty);
}

// The arrows stop at the end buttons: three Rights and a Left land on the second, not the third. A
// letter acts whichever button is selected.
TEST_F(QuitDialog, ButtonsAndKeys) {
    struct Case {
        std::vector<keys::Bytes> keys;
        bool ends;
        bool saved;
    } cases[] = {
        {{keys::ch('n')}, true, false},
        {{keys::ch('N')}, true, false},
        {{keys::ch('a')}, false, false},
        {{keys::Right, keys::Enter}, true, false},
        {{keys::Right, keys::Right, keys::Enter}, false, false},
        {{keys::Right, keys::Right, keys::Right, keys::Left, keys::Enter}, true, false},
        {{keys::Left, keys::Right, keys::Right, keys::ch('o')}, true, true},
        {{keys::Enter}, true, true},
        {{keys::Right, keys::ch('O')}, true, true},
        {{keys::ch('x'), keys::Up, keys::Escape}, false, false},
    };
    for (const Case& c : cases) {
        // A case that saves would leave its file to the next one, and an account without changes
        // would open no box.
        std::remove("talvor.dat");
        account.dirty = true;
        std::vector<keys::Bytes> ks{keys::AltX};
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        bool ended = false;
        playOneKey(ks, &ended);
        EXPECT_EQ(ended, c.ends) << c.keys.size() << " keys";
        EXPECT_EQ(TempFolder::exists("talvor.dat"), c.saved);
        // No key may be left over: the box took them all.
        EXPECT_TRUE(con.keys.empty());
    }
}

TEST_F(QuitDialog, ArrowsMoveTheSelectedButton) {
    press({keys::AltX, keys::Right}, [&] {
        EXPECT_EQ(colors(21, 14), "14/1");
        EXPECT_EQ(colors(38, 14), "14/2");
        EXPECT_EQ(cursor(), std::make_pair(34, 14));
        // From the second button, the first Right reaches the third and the other changes nothing.
        queueKeys({keys::Right, keys::Right});
        con.atPause = [&] {
            EXPECT_EQ(cursor(), std::make_pair(51, 14));
            EXPECT_EQ(colors(55, 14), "15/2");
        };
    });
}

// The folder "gone" doesn't exist, so the save fails and the change must stay marked. text() takes
// the line first, then the first and last columns; cursor() gives the column first.
TEST_F(QuitDialog, FailedSaveKeepsTheProgramRunning) {
    std::snprintf(accountPath, sizeof accountPath, "%s", "gone/talvor.dat");
    EXPECT_FALSE(press({keys::AltX, keys::ch('O')}));
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(text(25, 1, 46), "Erreur d'ecriture du fichier 'gone/talvor.dat'");
    EXPECT_EQ(text(14, 18, 27), "          ") << "the box is gone";
    EXPECT_EQ(cursor(), std::make_pair(1, 4));
}

TEST_F(QuitDialog, NoBoxWithoutChanges) {
    account.dirty = false;
    EXPECT_TRUE(press({keys::AltX}));
}
