/*
 * Shows the keyboard help over the register and reads its keys until it closes: a summary page, a
 * scrolling text and a page of further keys. Control goes one way, from the summary to the
 * scrolling text to the further keys, and leaving a later page also leaves those before it, after
 * which the summary's loop draws the register again. The layout functions work out their rows from
 * screenRows at each call, so a resize is handled by fitting the screen and then drawing the whole
 * page afresh. The scrolling functions share helpTop, which the key loop keeps where a full page
 * of lines follows it.
 */
#include "screen/help.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "core/version.h"
#include "platform/cp437.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

// ---- Texts -------------------------------------------------------------------------------

const char* const SummaryRows[summaryRowCount] = {
    "      ↑,↓,←,→ : déplace la barre de sélection"_cp,
    "     Ctrl+↑,↓ : saute au groupe de pointés/non pointés suivant"_cp,
    "      Alt+↑,↓ : déplace l'opération (dans la même journée)"_cp,
    "       Entrée : édite le champ sélectionné (si opération non pointée)"_cp,
    "  Ctrl+Entrée : recopie le champ précédent (sauf montant)"_cp,
    "        Suppr : efface le champ sélectionné (sauf date ou op. pointée)"_cp,
    "   Ctrl+Suppr : efface l'opération sélectionnée (si op. non pointée)"_cp,
    "          -,+ : (sur une date) passe au jour précédent/suivant"_cp,
    "            P : pointe (et verrouille) l'op. sélectionnée (A: dépointe l'op.)"_cp,
    "        Alt+B : bascule soldes intermédiaires Réels / Talvor"_cp,
    "        Alt+E : bascule Francs / Euros (1 Euro = 6,50 Francs)"_cp,
    " Alt+BckSpace : annule la dernière modification"_cp,
    "       Ctrl+U : surligne les dernières modifications de l'écran affiché"_cp,
    "        Alt+U : affiche la liste des dernières modifications"_cp,
    "           F5 : recherche des opérations selon des critères"_cp,
    "            D : affiche les op. à partir de la courante (Ctrl+D: tout voir)"_cp,
    "       Espace : marque/démarque une opération"_cp,
    "      Alt+\"+\" : marque toutes les op. (Alt+\"-\": démarque toutes les op.)"_cp,
    "        Alt+M : inverse les marquages"_cp,
};

// The initializers fill the 65 counted lines, and the nullptr after them has index 65. Scrolling
// is bounded by detailedHelpLineCount, not by the nullptr, so a line added or removed here needs
// the same change of the count in help.h; with too small a number of lines, the page would reach a
// null pointer.
const char* const DetailedHelpLines[detailedHelpLineCount + 1] = {
    "DEPLACEMENT"_cp,
    ""_cp,
    "      Flèches : déplacement de la barre de sélection"_cp,
    "         Home : retour au début (la 1ère opération affichée)"_cp,
    "          End : saisie d'une nouvelle opération"_cp,
    "         PgUp : monte d'une page"_cp,
    "         PgDn : descend d'une page"_cp,
    "    Ctrl+Haut : saute au groupe de pointés/non pointés précédent"_cp,
    "     Ctrl+Bas : saute au groupe de pointés/non pointés suivant"_cp,
    "     Alt+Haut : avance l'opération dans la même journée"_cp,
    "      Alt+Bas : recule l'opération dans la même journée"_cp,
    "            D : affiche les op. a partir de l'op. courante"_cp,
    "                (cela permet de voir une partie seulement des opérations)"_cp,
    "       Ctrl+D : affiche toutes les op. (annule l'effet de la touche 'D')"_cp,
    ""_cp,
    "SAISIE/MODIFICATIONS"_cp,
    ""_cp,
    "          Entrée : (*) édite le champ sélectionné"_cp,
    "     Ctrl+Entrée : (*) recopie le champ de l'opération précédente"_cp,
    "                       (sauf le montant)"_cp,
    "           Suppr : (*) efface le champ sélectionné (sauf la date)"_cp,
    "      Ctrl+Suppr : (*) efface l'opération sélectionnée"_cp,
    "             -,+ : (*) (sur une date) passe au jour précédent/suivant"_cp,
    "               P : pointe (et verrouille) l'opération sélectionnée"_cp,
    "                   (une opération pointée ne peut plus être modifiée)"_cp,
    "               A : annule le pointage"_cp,
    "           Alt+B : affiche les soldes intermédiaires réels ou talvor"_cp,
    "                   sachant que le solde talvor ne tient pas compte des"_cp,
    "                   opérations non pointées"_cp,
    "           Alt+E : bascule Francs / Euros (1 Euro = 6,50 Francs)"_cp,
    "    Alt+BckSpace : annuler la dernière opération"_cp,
    "          Ctrl+U : surligne les dernières modifications de l'écran affiché"_cp,
    "           Alt+U : affiche la liste des dernières modifications"_cp,
    "                   (dans cette liste, le déplacement est possible avec les"_cp,
    "                   flèches, Home, End, PgUp et PgDn)"_cp,
    ""_cp,
    "    (*) l'opération ne doit pas être pointée"_cp,
    ""_cp,
    "RECHERCHE"_cp,
    ""_cp,
    "    F5 : ouvre la boite de dialogue de recherche globale"_cp,
    "         La recherche globale s'effectue sur toutes les opérations, même si"_cp,
    "         toutes les oprations ne sont pas affichées."_cp,
    "    F6 : ouvre la boite de dialogue de recherche locale"_cp,
    "         La recherche locale s'effectue seulement sur les opérations affichées."_cp,
    ""_cp,
    "    Touches utilisées dans ces boites de dialogue:"_cp,
    ""_cp,
    "        Flèches : déplacement de la barre de sélection"_cp,
    "         Entrée : éditer le libellé ou le montant"_cp,
    "                  valider la recherche si bouton \"Rechercher\" sélectionné"_cp,
    "         Espace : cocher/décocher un champ"_cp,
    "            -,+ : modifier une date"_cp,
    "         Ctrl+R : réinitialiser tous les critères de recherche"_cp,
    "          Echap : annuler la recherche"_cp,
    ""_cp,
    "    Touches utilisées lors de la consultation des opérations trouvées:"_cp,
    ""_cp,
    "         Haut, Bas : déplacement d'une ligne"_cp,
    "        PgUp, PgDn : déplacement d'un écran"_cp,
    "                 M : marquer les opérations et retourner au mode normal"_cp,
    "             Echap : retourner au mode normal"_cp,
    ""_cp,
    "─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─═─"_cp,
    titleLine,
    nullptr,
};

// The keys the two screens above do not name, in their style: the third screen, after F1 in
// the detailed help. A key is added as a row here (19 at most, continuation rows included).
const char* const AddedKeyRows[] = {
    "           F3 : pointe d'après un relevé de la banque (.ofx, .qfx, .qif, .csv"_cp,
    "                du dossier du compte ou des téléchargements)"_cp,
    "       Ctrl+P : imprime le dernier mois ou tout ; dans les résultats d'une"_cp,
    "                recherche (F5), imprime ces résultats"_cp,
    "       Ctrl+Z : suspend le registre le temps d'une commande (fg le ramène)"_cp,
    "       Ctrl+C : quitte, comme Alt+X"_cp,
    "     Chiffres : (date en cours d'édition) tapent le jour, puis le mois, puis"_cp,
    "                l'année en 2 ou 4 chiffres ; / ou . passe à la partie suivante"_cp,
    "            R : (au lancement) reprend la copie de secours proposée"_cp,
    "           F4 : l'échéancier : les opérations prévues, la prévision du solde"_cp,
    "        Alt+C : classe l'opération par une règle ; liste et modifie les règles"_cp,
    "           F7 : bilan du mois par catégorie, soldes des douze derniers mois"_cp,
};
// Taken from the array, so a new row is counted by itself: the 12 rows above give 12. The extern
// declaration in help.h gives this const external linkage, which a const at namespace scope would
// not have otherwise.
const int addedKeyRowCount = sizeof AddedKeyRows / sizeof AddedKeyRows[0];
// drawKeyPage silently drops rows past the nineteenth, so an overlong list is stopped at the build
// instead of losing its last keys on the screen.
static_assert(sizeof AddedKeyRows / sizeof AddedKeyRows[0] <= 19, "one screen of 19 rows");

int helpTop;

void resetHelp() { helpTop = 0; }

// ---- Layout --------------------------------------------------------------------------------

// The help screens are written for 25 rows: the title on row 2, the text from row 4, the
// buttons on row 24 and their shadows on row 25. On 24 rows the blank row above the buttons
// goes; on 23 the blank first row goes too (everything one row up), so that every line stays.
static_assert(minScreenRows >= 23, "the help screens need 23 rows");
// Moves the title and the text only; the buttons follow the bottom of the screen through
// buttonRow. With 23 rows the text takes rows 3 to 21, the buttons row 22 and the shadows row 23.
// With 24 rows the text stays on rows 4 to 22 and the buttons move up to row 23.
static int rowShift() { return screenRows < 24 ? -1 : 0; }
static int titleRow() { return 2 + rowShift(); }
static int textRow(int line) { return 4 + line + rowShift(); }
// The smaller of the two heights, less one row kept for the shadow. On a taller terminal the
// buttons therefore stay at their 25-row place, close under the text, and do not go down to the
// bottom.
static int buttonRow() { return (screenRows < pcScreenRows ? screenRows : pcScreenRows) - 1; }
static int shadowRow() { return buttonRow() + 1; }
static constexpr int pageLines = 19; // lines of text a help screen shows

// A new screen in the help's colors with its title.
static void startHelpScreen(const char* title) {
    // Set before clearing and left in force: writeAt takes no colors, so the title and the rows
    // the callers write next depend on these.
    setColors(pc::black, pc::cyan);
    clearScreen();
    // The title goes through "%s", so a percent sign in a caller's text is printed and not read as
    // a format.
    writeAt(2, titleRow(), "%s", title);
}

// A button: its two parts in yellow then white on bg, a "▄" to its right and a row of "▀"
// under it, one column to the right, for its shadow.
static void drawButton(int column, const char* yellowPart, const char* whitePart, int bg,
                       int width) {
    // The two parts must add up to width characters, since the shadow is placed from width and not
    // from the text: 11 + 11 = 22 for the summary's OK, 4 + 18 = 22 for its F1 button, 5 + 5 = 10
    // for the small OK. At column 13 with width 22, the side shadow lands on column 35 and the
    // lower one on columns 14 to 35. The function ends with black on cyan as the current colors
    // and the cursor after the shadow.
    writeColored(column, buttonRow(), pc::yellow, bg, "%s", yellowPart);
    setColors(pc::white, bg);
    writeHere("%s", whitePart);
    writeColored(column + width, buttonRow(), pc::black, pc::cyan, "%s", "▄"_cp);
    setCursor(column + 1, shadowRow());
    for (int i = 0; i < width; ++i)
        writeHere("%s", "▀"_cp);
}

// Button 0 is OK and button 1 the detailed help. Both are drawn at each change, so the one that
// loses the selection goes back from red to blue. The cursor is placed last because drawButton
// leaves it on the shadow row.
static void drawSummaryButtons(int selectedButton) {
    drawButton(13, "          O", "K          ", selectedButton == 0 ? pc::red : pc::blue, 22);
    drawButton(45, "  F1", "  Aide détaillée  "_cp, selectedButton == 1 ? pc::red : pc::blue, 22);
    setCursor(selectedButton == 0 ? 13 : 45, buttonRow());
}

// ---- The key summary -----------------------------------------------------------------------

static void drawSummary(int selectedButton) {
    startHelpScreen(
        "══════════════════════════════════  AIDE  ════════════════════════════════════"_cp);
    // The 19 rows of the summary are exactly what fits between the title and the buttons, and
    // nothing here cuts off a twentieth.
    for (int i = 0; i < summaryRowCount; ++i)
        writeAt(3, textRow(i), "%s", SummaryRows[i]);
    drawSummaryButtons(selectedButton);
}

// The help screens read keys with readKeyOrResize: at a change of the terminal's rows they
// take them and are drawn again, laid out for them; they never close for it.
void showHelpSummary() {
    // The selection lives outside drawSummary, so a resize draws the page again with the same
    // button chosen.
    int selectedButton = 0;
    drawSummary(selectedButton);
    for (bool open = true; open;) {
        switch (readKeyOrResize()) {
        case keyResize:
            // Must come before the drawing, because the button rows and the row shift are computed
            // from the screenRows it updates.
            fitScreenToTerminal();
            drawSummary(selectedButton);
            break;
        case 'o':
        case 'O':
        case keyEscape: open = false; break;
        // Enter acts on the selected button, but the summary closes either way: on return from the
        // detailed help it is not shown again.
        case keyEnter:
            if (selectedButton == 1) showDetailedHelp();
            open = false;
            break;
        case keyF1:
            showDetailedHelp();
            open = false;
            break;
        case keyLeft:
            // The new selection is stored within the call's argument. The test before it avoids
            // drawing again when the left button is already selected.
            if (selectedButton == 1) drawSummaryButtons(selectedButton = 0);
            break;
        case keyRight:
            if (selectedButton == 0) drawSummaryButtons(selectedButton = 1);
            break;
        default: break;
        }
    }
    // The one exit of the loop: the register is restored here once, whichever page was left last,
    // so showDetailedHelp and showAddedKeys need not restore anything when opened from here.
    redrawRegister();
}

// ---- Pages of keys ---------------------------------------------------------------------------

static void drawKeyPage(const char* title, const char* const* rows, int count) {
    startHelpScreen(title);
    // The second bound keeps a long list off the buttons; rows beyond the nineteenth are not
    // shown.
    for (int i = 0; i < count && i < pageLines; ++i)
        writeAt(3, textRow(i), "%s", rows[i]);
    drawButton(35, "    O", "K    ", pc::red, 10);
    setCursor(35, buttonRow());
}

// The first key that is not a resize ends the loop and is used up by it, so it does not act on the
// caller's screen. The rows are read again at each resize and must stay valid until the call
// returns.
void showKeyPage(const char* title, const char* const* rows, int count) {
    drawKeyPage(title, rows, count);
    while (readKeyOrResize() == keyResize) {
        fitScreenToTerminal();
        drawKeyPage(title, rows, count);
    }
}

// Leaves its page on the screen when it returns; within the help, showHelpSummary draws over it.
void showAddedKeys() {
    showKeyPage("══════════════════════════════  AUTRES TOUCHES  ══════════════════════════════"_cp,
                AddedKeyRows, addedKeyRowCount);
}

// ---- The detailed help ---------------------------------------------------------------------

static bool lineExists(int index) { return index < detailedHelpLineCount; }

// Reads 19 lines from helpTop without testing that they exist, so helpTop must not exceed 46. It
// sets its own colors because the arrows drawn between two pages change them. Padding to 79 wipes
// the rest of a longer line shown before; it counts bytes, which matches the columns because CP437
// has one byte per character.
void drawHelpPage() {
    setColors(pc::black, pc::cyan);
    // Each line padded to the row's end rather than followed by clearToEndOfLine: a line of 79
    // characters ends on column 80, and the cursor then stands on the next row, which at 23 or
    // 24 rows holds the buttons.
    for (int i = 0; i < pageLines; ++i)
        writeAt(2, textRow(i), "%-79s", DetailedHelpLines[helpTop + i]);
}

// The arrows in the bottom corners tell whether lines lie above or below the page.
static void drawScrollArrows() {
    // Each corner is written in both cases, with blanks when there is nothing to scroll to, so
    // that an arrow from the page before disappears at the top or the end.
    setColors(pc::blue, pc::cyan);
    if (helpTop > 0) {
        writeAt(2, buttonRow(), "%s", " /│\\ "_cp);
        writeAt(2, shadowRow(), "%s", "  │  "_cp);
    } else {
        writeAt(2, buttonRow(), "     ");
        writeAt(2, shadowRow(), "     ");
    }
    // helpTop + pageLines is the index of the first line below the page. At helpTop 45 it is 64,
    // the last line, and the arrow shows; at 46 it is 65 and the corner is blanked.
    if (lineExists(helpTop + pageLines)) {
        writeAt(75, buttonRow(), "%s", "  │  "_cp);
        writeAt(75, shadowRow(), "%s", " \\│/ "_cp);
    } else {
        writeAt(75, buttonRow(), "     ");
        writeAt(75, shadowRow(), "     ");
    }
    // Puts the cursor on the OK button after the text and the corners have moved it.
    setCursor(35, buttonRow());
}

// startHelpScreen clears everything, so it comes first. helpTop is left alone, which lets a resize
// draw the same page again.
static void drawDetailedHelp() {
    startHelpScreen(
        "═════════════════════════════  AIDE DETAILLEE  ═══════════════════════════════"_cp);
    drawButton(35, "    O", "K    ", pc::blue, 10);
    // F1 again leads on to the keys the two screens of the register's help do not name.
    writeColored(50, buttonRow(), pc::black, pc::cyan, "%s", "F1 : autres touches");
    drawHelpPage();
    drawScrollArrows();
}

// Each opening starts at the top. The key cases draw only the text when they scroll; the arrows
// and the cursor are brought up to date at the head of the loop, before the next key is awaited.
// The function returns without restoring the screen it covered, which is left to the caller.
void showDetailedHelp() {
    helpTop = 0;
    drawDetailedHelp();
    for (;;) {
        drawScrollArrows();
        switch (readKeyOrResize()) {
        case keyResize:
            fitScreenToTerminal();
            drawDetailedHelp();
            break;
        case keyEnter:
        case keyEscape: return;
        // Returns after the further keys instead of coming back to this text, so one key there
        // closes the whole help.
        case keyF1: showAddedKeys(); return;
        case keyUp:
            if (helpTop > 0) {
                --helpTop;
                drawHelpPage();
            }
            break;
        case keyDown:
            // Scrolling stops when the last line is at the bottom of the page, so no blank rows
            // appear below the text.
            if (lineExists(helpTop + pageLines)) {
                ++helpTop;
                drawHelpPage();
            }
            break;
        case keyHome:
            helpTop = 0;
            drawHelpPage();
            break;
        case keyEnd:
            if (lineExists(helpTop + pageLines)) {
                // Steps down until no line is left below: the loop ends at 46, since 46 + 19 = 65
                // is past the last index, 64.
                while (lineExists(helpTop + pageLines))
                    ++helpTop;
                drawHelpPage();
            }
            break;
        case keyPageUp:
            if (helpTop > 0) {
                // Goes back a full page but not above the first line: from 46 to 27, then to 8,
                // then to 0.
                helpTop = helpTop <= pageLines ? 0 : helpTop - pageLines;
                drawHelpPage();
            }
            break;
        case keyPageDown:
            if (lineExists(helpTop + pageLines)) {
                // Goes on by up to 19 lines and stops early at the last full page: from 0 to 19,
                // to 38, then only 8 more, to 46.
                for (int i = 0; i < pageLines && lineExists(helpTop + pageLines); ++i)
                    ++helpTop;
                drawHelpPage();
            }
            break;
        default: break;
        }
    }
}
