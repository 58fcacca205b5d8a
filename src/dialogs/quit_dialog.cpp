/*
 * Asks what to do with unsaved changes before the program ends, and turns the answer into leaving
 * or staying. confirmQuit draws the box over the register and runs its own key loop;
 * moveQuitChoice and drawQuitButton repaint the buttons from quitChoice, the state they share.
 * After a resize the register is drawn first, then the whole box over it.
 */
#include "dialogs/quit_dialog.h"

#include "core/account.h"
#include "core/companion_file.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "screen/account_file_screens.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

// Index of the selected button, 0 to 2 from left to right. It indexes the button tables and the
// string "ONA" alike, so all of them must keep one order.
int quitChoice;

void resetQuitDialog() { quitChoice = 0; }

// The buttons in two parts: up to the key letter (yellow), and the rest of the word (white).
static const char quitButtonFirstParts[3][6] = {"    O", "    N", "  A"};
static const char quitButtonRests[3][9] = {"ui    ", "on    ", "nnuler  "};
// Each rest starts where its first part ends: 17 + 5 = 22, 34 + 5 = 39, 51 + 3 = 54. The buttons
// are 11 cells wide, so their right shadows fall at 28, 45 and 62.
static constexpr int quitButtonFirstColumns[3] = {17, 34, 51};
static constexpr int quitButtonRestColumns[3] = {22, 39, 54};

static void drawQuitButton(int button) {
    int bg = button == quitChoice ? pc::green : pc::blue;
    writeColored(quitButtonFirstColumns[button], 14, pc::yellow, bg, "%s",
                 quitButtonFirstParts[button]);
    writeColored(quitButtonRestColumns[button], 14, pc::white, bg, "%s", quitButtonRests[button]);
}

static void drawQuitBox() {
    writeColored(10, 6, pc::white, pc::red, "%61s", "");
    writeAt(10, 7, "%s", "  ═══════════════════════  QUITTER  ═══════════════════════  "_cp);
    writeColored(10, 8, pc::yellow, pc::red, "%61s", "");
    writeAt(10, 9, "%s", "  Des modifications ont été apportées depuis la              "_cp);
    writeAt(10, 10, "%s", "  dernière sauvegarde.                                       "_cp);
    writeAt(10, 11, "%61s", "");
    writeAt(10, 12, "%s", "  Désirez-vous sauver ces modifications avant de quitter ?   "_cp);
    writeAt(10, 13, "%61s", "");
    writeAt(10, 14, "%61s", "");
    for (int button = 0; button < 3; ++button)
        drawQuitButton(button);
    writeColored(28, 14, pc::black, pc::red, "%s", "▄"_cp);
    writeColored(45, 14, pc::black, pc::red, "%s", "▄"_cp);
    writeColored(62, 14, pc::black, pc::red, "%s", "▄"_cp);
    writeAt(10, 15, "%s", "        ▀▀▀▀▀▀▀▀▀▀▀      ▀▀▀▀▀▀▀▀▀▀▀      ▀▀▀▀▀▀▀▀▀▀▀        "_cp);
    writeAt(10, 16, "%61s", "");
    drawBoxShadow(pc::brown, 71, 7, 17, 12, 17, 59);
}

static void moveQuitChoice(int newChoice) {
    int old = quitChoice;
    // Set before the redraws, since drawQuitButton takes the colour from quitChoice: the old
    // button turns blue, the new one green.
    quitChoice = newChoice;
    drawQuitButton(old);
    drawQuitButton(quitChoice);
    setCursor(quitButtonFirstColumns[quitChoice], 14);
}

bool confirmQuit() {
    if (!unsavedChanges()) return true;
    drawSelectionAsPlain();
    quitChoice = 0;
    drawQuitBox();
    setCursor(17, 14);
    for (;;) {
        int key = readKeyOrResize();
        // Entrée becomes the chosen button's letter, so choice 1 gives 'N' and the switch below
        // serves both ways of answering.
        if (key == keyEnter) key = "ONA"[quitChoice];
        switch (key) {
        case keyResize: // the register at the new height, the box over it again
            redrawRegister();
            drawSelectionAsPlain();
            drawQuitBox();
            setCursor(quitButtonFirstColumns[quitChoice], 14);
            break;
        case 'O':
        case 'o':
            // The box closes first, so that a write error stays on the status line.
            redrawWindowUnderBox();
            return saveAccount();
        case 'N':
        case 'n': return true;
        case 'A':
        case 'a':
        case keyEscape: redrawWindowUnderBox(); return false;
        case keyLeft:
            if (quitChoice > 0) moveQuitChoice(quitChoice - 1);
            break;
        case keyRight:
            if (quitChoice < 2) moveQuitChoice(quitChoice + 1);
            break;
        default: break;
        }
    }
}
