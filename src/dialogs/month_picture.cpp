/*
 * Shows one month of the account as a full screen: its balances, its categories with debits,
 * credits and bars, its totals, and a chart of twelve month-end balances. computeMonthPicture
 * fills the shared picture, which the drawing and printing code then reads; PictureView holds the
 * month, the range of months and the place in the list. Changing month goes through showMonth,
 * which computes before it draws, while moving in the list goes through placeBar and redraws the
 * list alone. The list is drawn last in a full redraw because it leaves the cursor on the bar.
 * showMonthPicture reads keys and events until Escape gives the screen back to the register.
 */
#include "dialogs/month_picture.h"
#include "dialogs/print_dialog.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/categories.h"
#include "core/keyboard.h"
#include "core/printout.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"
#include "search/search_results.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// ---- Layout -------------------------------------------------------------------------------------
//
// Row 1 the month and its balances, row 2 the headings; then the categories, the month's
// totals, and the chart (a title, four rows of bars, the months' names) down to the window's
// last row; the keys on the status line.

constexpr int chartRows = 4;
// The cells fit without a gap: the name ends at 31, the separators stand at 32, 44 and 56, each
// amount has 11 cells, and the bar fills 57 to 80.
constexpr int nameColumn = 2, nameWidth = 30;
constexpr int debitColumn = 33, creditColumn = 45, barColumn = 57, barCells = 24;
// 8 + 12 × 6 = 80, the whole width of the screen: a wider scale or month would run off the row.
constexpr int scaleWidth = 8, monthCells = 6; // the chart: its scale, then twelve months

// The list takes what the chart's bars and three single rows (totals, chart title, month names)
// leave. These rows are worked out at each call, so they follow a resize without any stored state.
int listRows() { return windowRows() - chartRows - 3; }
int totalsRow() { return firstWindowRow + listRows(); }
int chartTitleRow() { return totalsRow() + 1; }
int chartTopRow() { return chartTitleRow() + 1; }
int monthNamesRow() { return lastWindowRow(); }

// bar and top are indexes in picture.totals, so they mean something only for the month last
// computed.
struct PictureView {
    int month, year;
    int first, last; // the months it may show, as year × 12 + month - 1
    int bar, top;    // the category selected, the first one shown
};

} // namespace

MonthPicture picture;

void resetMonthPicture() { picture = MonthPicture{}; }

namespace {

// Numbers months without a gap, so that n - 1 and n + 1 cross the years. March 2024 is 24288 + 2 =
// 24290, and showMonth takes it back: 24290 % 12 + 1 = 3, 24290 / 12 = 2024.
int monthNumber(int month, int year) { return year * 12 + month - 1; }

// The months that hold operations, and today's.
void monthRange(PictureView& v) {
    // Starts from today's month, so the range holds at least that one even for an empty account.
    v.first = v.last = monthNumber(today.month, today.year);
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        // A date out of bounds is passed over, as a single one could stretch the range over years
        // that hold nothing.
        if (op.month < 1 || op.month > 12 || op.year < firstYear || op.year > lastYear) continue;
        const int n = monthNumber(op.month, op.year);
        if (n < v.first) v.first = n;
        if (n > v.last) v.last = n;
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void drawTitle(const PictureView& v) {
    // The row is blanked first: the month's name varies in length, and a longer one before it
    // would leave letters behind.
    writeColored(1, 1, pc::lightGrey, pc::blue, "%80s", "");
    char words[32];
    monthInWords(v.month, v.year, words, sizeof words);
    writeColored(2, 1, pc::yellow, pc::blue, "%s", "◄"_cp);
    writeColored(4, 1, pc::white, pc::blue, "%s", words);
    writeColored(5 + static_cast<int>(std::strlen(words)), 1, pc::yellow, pc::blue, "%s", "►"_cp);
    // The opening balance is dated the last day of the month before; for January that is December
    // of the year before.
    const int before =
        monthLength(v.month == 1 ? 12 : v.month - 1, v.month == 1 ? v.year - 1 : v.year);
    writeColored(22, 1, pc::lightGrey, pc::blue, "Solde au %02d/%02d/%04d:", before,
                 v.month == 1 ? 12 : v.month - 1, v.month == 1 ? v.year - 1 : v.year);
    setColors(pc::green, pc::blue);
    writeMoney(42, 1, displayAmount(picture.opening), 10, false);
    writeColored(54, 1, pc::lightGrey, pc::blue, "au %02d/%02d/%04d:", monthLength(v.month, v.year),
                 v.month, v.year);
    setColors(pc::green, pc::blue);
    writeMoney(69, 1, displayAmount(picture.closing), 10, false);
}

void drawHeadings() {
    writeColored(
        1, 2, pc::blue, pc::cyan, "%s",
        "           Catégorie            │   Débits  │  Crédits  │    Part du mois        "_cp);
}

void drawStatus() {
    setCursor(1, statusRow());
    static const char* const keys[][2] = {{" F1 ", "Aide "},
                                          {" ECHAP ", "Retour "},
                                          {" ←→ "_cp, "Mois "},
                                          {" Entrée "_cp, "Opérations "_cp},
                                          {" Ctrl+P ", "Imprimer"}};
    for (const auto& k : keys) {
        setColors(pc::red, pc::lightGrey);
        writeHere("%s", k[0]);
        setColors(pc::black, pc::lightGrey);
        writeHere("%s", k[1]);
    }
    clearToEndOfLine();
    drawCurrencyName();
}

// A cell of a bar by the colours of its halves: one colour a block, two a half block.
void barCell(int column, int row, int left, int right, int background) {
    // A colour of -1 means an empty half. Bars fill from the left, so an empty left half comes
    // only with an empty right one. In a half block the foreground paints the left half and the
    // background the right one.
    if (left == right && left < 0) setColors(pc::darkGrey, background);
    else if (left == right) setColors(left, background);
    else setColors(left, right < 0 ? background : right);
    writeTextAt(column, row, left == right ? (left < 0 ? "░"_cp : "█"_cp) : "▌"_cp);
}

// The category's bar: its debits in red then its credits in green, to the scale of the largest.
void drawBar(const CategoryTotal& t, double largest, int row, int background) {
    // Half cells double the precision: 24 cells give 48 steps. With a largest volume of 1000,
    // debits of 250 take 12 halves and credits of 500 take 24: six red cells, twelve green ones,
    // and six left shaded.
    const int halves = 2 * barCells;
    auto share = [&](double amount) {
        if (amount <= 0 || largest <= 0) return 0;
        const int n = static_cast<int>(amount / largest * halves + 0.5);
        // An amount too small for the scale still gets half a cell, so that it isn't taken for
        // zero.
        return n < 1 ? 1 : n;
    };
    const int debitEnd = share(t.debits);
    int end = debitEnd + share(t.credits);
    // Each share is rounded by itself, so two can pass the end: 21 and 75 out of 96 give 11 + 38 =
    // 49 halves. The excess comes off the credits.
    if (end > halves) end = halves;
    auto colourOf = [&](int half) {
        return half < debitEnd ? pc::lightRed : half < end ? pc::lightGreen : -1;
    };
    for (int c = 0; c < barCells; ++c)
        barCell(barColumn + c, row, colourOf(2 * c), colourOf(2 * c + 1), background);
}

// n spaces (at most 31) at column, row in the current colors: the list's blank cells, written
// without a format, as a tall terminal's list is mostly blank rows.
void writeBlank(int column, int row, int n) {
    static constexpr char spaces[] = "                               ";
    // Points into the literal so that just n spaces remain before its end; an n over 31 would
    // point before its start.
    writeTextAt(column, row, spaces + (sizeof spaces - 1 - static_cast<std::size_t>(n)));
}

void writeAmountCell(int column, int row, double francs) {
    // A zero is left blank. Both branches fill 11 cells, ten for the amount and one space, so an
    // amount drawn there before is covered.
    if (francs == 0) writeBlank(column, row, 11);
    else writeMoney(column, row, displayAmount(francs), 10, false), writeHere(" ");
}

void drawCategory(const PictureView& v, int k, int row) {
    const bool onBar = k == v.bar;
    const int fg = onBar ? pc::white : pc::lightGrey, bg = onBar ? pc::red : pc::black;
    if (k >= picture.totalCount) {
        setColors(pc::lightGrey, pc::black);
        // An empty month says so on the first row; the 31 cells reach up to the first separator.
        if (k == 0) writeAt(1, row, "%-31s", "  Aucune opération ce mois-ci."_cp);
        else writeBlank(1, row, 31);
    } else {
        const CategoryTotal& t = picture.totals[k];
        setColors(fg, bg);
        writeAt(1, row, " %-*.*s", nameWidth, nameWidth, categoryName(t.category));
        writeAmountCell(debitColumn, row, t.debits);
        writeAmountCell(creditColumn, row, t.credits);
        // Taken over all the month's categories, not just the rows in view, so a bar keeps its
        // length while the list scrolls. Debits and credits are added, since the bar puts them end
        // to end.
        double largest = 0;
        for (int i = 0; i < picture.totalCount; ++i) {
            const double volume = picture.totals[i].debits + picture.totals[i].credits;
            if (volume > largest) largest = volume;
        }
        // The bar keeps a black background on the selected row too: debits in light red would be
        // hard to read on the red of the selection.
        drawBar(t, largest, row, pc::black);
    }
    if (k >= picture.totalCount) {
        writeBlank(debitColumn, row, 11);
        writeBlank(creditColumn, row, 11);
        writeBlank(barColumn, row, barCells);
    }
    setColors(pc::lightGrey, pc::black);
    for (int column : {32, 44, 56})
        writeTextAt(column, row, "│"_cp);
}

void drawList(const PictureView& v) {
    for (int i = 0; i < listRows(); ++i)
        drawCategory(v, v.top + i, firstWindowRow + i);
    // More above or below.
    writeColored(1, firstWindowRow, pc::yellow, v.bar == v.top ? pc::red : pc::black,
                 v.top > 0 ? "%s" : " ", "↑"_cp);
    const int lastShown = v.top + listRows() - 1;
    writeColored(1, firstWindowRow + listRows() - 1, pc::yellow,
                 v.bar == lastShown ? pc::red : pc::black,
                 lastShown + 1 < picture.totalCount ? "%s" : " ", "↓"_cp);
    setCursor(nameColumn, firstWindowRow + (v.bar - v.top));
}

void drawTotals() {
    const int row = totalsRow();
    writeColored(1, row, pc::yellow, pc::blue, "%-32s", "");
    writeColored(2, row, pc::yellow, pc::blue, "Total du mois: %d opération%s"_cp, picture.count,
                 picture.count > 1 ? "s" : "");
    setColors(pc::white, pc::blue);
    writeAmountCell(debitColumn, row, picture.debits);
    writeAmountCell(creditColumn, row, picture.credits);
    writeColored(32, row, pc::lightGrey, pc::blue, "%s", "│"_cp);
    writeColored(44, row, pc::lightGrey, pc::blue, "%s", "│"_cp);
    writeColored(56, row, pc::lightGrey, pc::blue, "%s", "│ Mouvement:"_cp);
    setColors(pc::white, pc::blue);
    // The label fills 56 to 67, the amount 68 to 79, and the space after it closes the row at 80.
    writeMoney(68, row, displayAmount(picture.credits - picture.debits), 12, false);
    writeHere(" ");
}

void drawChart() {
    const MonthBalance& oldest = picture.balances[0];
    char from[24], to[24];
    monthInWords(oldest.month, oldest.year, from, sizeof from);
    monthInWords(picture.month, picture.year, to, sizeof to);
    // The names go inside a sentence, so their capital is lowered. This comes before the vowel
    // test, which knows small letters only.
    for (char* p : {from, to})
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    // "d'avril", "d'août", "d'octobre".
    const bool vowel = std::strchr("ao", from[0]) != nullptr;
    char title[96];
    std::snprintf(title, sizeof title, " Solde à la fin de chaque mois, %s%s à %s "_cp,
                  vowel ? "d'" : "de ", from, to);
    writeColored(1, chartTitleRow(), pc::lightGrey, pc::black, "%s", "──"_cp);
    writeHere("%s", title);
    char rule[screenColumns + 1];
    // The rule starts right after the two cells of line and the title, and runs to the edge of the
    // screen.
    const int ruleStart = 3 + static_cast<int>(std::strlen(title));
    int ruleLength = 0;
    for (int c = ruleStart; c <= screenColumns; ++c)
        rule[ruleLength++] = "─"_cp[0];
    rule[ruleLength] = '\0';
    if (ruleLength > 0) writeTextAt(ruleStart, chartTitleRow(), rule);

    // Both bounds start at 0, so the zero line is always within the scale, even when the balances
    // are all positive or all negative.
    double low = 0, high = 0, values[12];
    for (int k = 0; k < 12; ++k) {
        values[k] = displayAmount(picture.balances[k].closing);
        if (values[k] < low) low = values[k];
        if (values[k] > high) high = values[k];
    }
    const int halves = 2 * chartRows;
    auto level = [&](double value) {
        // Turns a balance into a height from 0 to 8 half rows. With low -1000 and high 3000, zero
        // stands at 2, 1000 at 4 and 3000 at 8. When all balances are zero there is no span to
        // divide by, and the level is 0.
        return high > low ? static_cast<int>((value - low) / (high - low) * halves + 0.5) : 0;
    };
    const int zero = level(0);
    char scale[24];
    for (int r = 0; r < chartRows; ++r) {
        const int row = chartTopRow() + r;
        scale[0] = '\0';
        if (r == 0 && high > low) std::snprintf(scale, sizeof scale, "%*.0f", scaleWidth - 1, high);
        if (r == chartRows - 1 && high > low)
            std::snprintf(scale, sizeof scale, "%*.0f", scaleWidth - 1, low);
        // A figure must fit in 7 cells, the eighth being the axis. A longer one, such as 10000000,
        // is left out rather than shown cut.
        if (std::strlen(scale) >= static_cast<std::size_t>(scaleWidth)) std::strcpy(scale, "");
        writeColored(1, row, pc::green, pc::black, "%-*s", scaleWidth, scale);
        writeColored(scaleWidth, row, pc::darkGrey, pc::black, "%s", "│"_cp);
    }
    for (int k = 0; k < 12; ++k) {
        // A bar runs between the zero line and its balance: upward for a positive one, downward
        // for a negative one, whose ends are swapped so that bottom is the lower.
        int bottom = zero, top = level(values[k]);
        if (bottom > top) std::swap(bottom, top);
        // A balance that rounds to the zero line gets one half row. It is added above, unless the
        // zero line is already the top of the chart, where it would fall outside the rows.
        if (bottom == top && values[k] != 0) top < halves ? ++top : --bottom; // never nothing
        // The last of the twelve balances is the month shown; it gets the brighter colours.
        const bool selected = k == 11;
        const int colour = values[k] < 0 ? (selected ? pc::lightRed : pc::red)
                                         : (selected ? pc::yellow : pc::cyan);
        const int column = scaleWidth + 1 + monthCells * k;
        for (int r = 0; r < chartRows; ++r) {
            // Half rows are numbered from the bottom: the top row holds 6 and 7, the last one 0
            // and 1. A bar from 2 to 5 fills the third row and the lower half of the second.
            const int lower = 2 * (chartRows - 1 - r), upper = lower + 1;
            const bool below = lower >= bottom && lower < top,
                       above = upper >= bottom && upper < top;
            const char* cell = below && above ? "█"_cp : below ? "▄"_cp : above ? "▀"_cp : " ";
            // Four cells of bar between two spaces make up monthCells; blanks are written too, so
            // the whole slot is covered.
            const char text[] = {' ', cell[0], cell[0], cell[0], cell[0], ' ', '\0'};
            setColors(colour, pc::black);
            writeTextAt(column, chartTopRow() + r, text);
        }
        static constexpr const char* names[12] = {"janv."_cp, "févr."_cp, "mars",  "avr.",
                                                  "mai",      "juin",     "juil.", "août"_cp,
                                                  "sept.",    "oct.",     "nov.",  "déc."_cp};
        const char* name = names[picture.balances[k].month - 1];
        const int length = static_cast<int>(std::strlen(name));
        // Centres the name in its six cells: "mai" has one space before it and is padded to five
        // after.
        writeColored(column, monthNamesRow(), selected ? pc::yellow : pc::lightGrey, pc::black,
                     "%*s%-*s", (monthCells - length) / 2, "",
                     monthCells - (monthCells - length) / 2, name);
    }
    writeColored(1, monthNamesRow(), pc::lightGrey, pc::black, "%*s", scaleWidth, "");
}

void drawAll(const PictureView& v) {
    setColors(pc::lightGrey, pc::black);
    clearScreen();
    drawTitle(v);
    drawHeadings();
    drawTotals();
    drawChart();
    drawStatus();
    drawList(v);
}

// ---- Keys ---------------------------------------------------------------------------------------

void showMonth(PictureView& v, int number) {
    v.month = number % 12 + 1, v.year = number / 12;
    computeMonthPicture(v.month, v.year, picture);
    // Another month has other categories, so the place in the list starts over.
    v.bar = v.top = 0;
    drawAll(v);
}

// Keeps the bar within the list and the list on the bar.
void placeBar(PictureView& v, int bar) {
    // Counted as at least one row, so that the bar stays at 0 in an empty month, even when End
    // asks for -1.
    const int n = picture.totalCount > 0 ? picture.totalCount : 1;
    v.bar = bar < 0 ? 0 : bar >= n ? n - 1 : bar;
    if (v.bar < v.top) v.top = v.bar;
    if (v.bar >= v.top + listRows()) v.top = v.bar - listRows() + 1;
    // Once the window has grown, pulls the list down to fill it: with 20 categories, 15 rows and
    // top at 10, top becomes 5. The bar stays in view, as the last category is then on the last
    // row.
    if (v.top > 0 && v.top + listRows() > n) v.top = n > listRows() ? n - listRows() : 0;
    drawList(v);
}

// The category's operations of the month in the results view; the picture back after it.
void openCategory(PictureView& v) {
    // An empty month has no category under the bar.
    if (v.bar >= picture.totalCount) return;
    std::int16_t found[operationSlots];
    const int category = picture.totals[v.bar].category;
    const int n = monthOperationsOf(v.month, v.year, category, found);
    char words[32], title[96];
    monthInWords(v.month, v.year, words, sizeof words);
    std::snprintf(title, sizeof title, "%s, %s", categoryName(category), words);
    redrawUnchangedRegister();
    showOperationList(found, n, title);
    redrawUnchangedRegister();                     // the results change no balance
    // Unlike showMonth, this leaves bar and top alone, so the user comes back to the category that
    // was opened.
    computeMonthPicture(v.month, v.year, picture); // M in the results marks, nothing else
    drawAll(v);
}

void printPicture() {
    // An account without a path yet prints under a default name. The pointer goes to a global or
    // to a literal, so it stays valid after this function returns.
    const char* name = accountPath[0] != '\0' ? accountPath : "talvor.dat";
    if (std::strncmp(name, "./", 2) == 0) name += 2;
    char stem[sizeof accountPath + 32];
    monthPictureStem(picture.month, picture.year, name, stem, sizeof stem);
    // The lambda captures nothing, so the name travels through the context pointer. That pointer
    // isn't const, hence the cast; the lambda makes it const again before use.
    printDocument(
        stem,
        [](PrintSink sink, void* context) {
            writeMonthPicture(picture, static_cast<const char*>(context), sink, nullptr);
        },
        const_cast<char*>(name));
}

void showHelp() {
    static const char* const rows[] = {
        "Gauche, Droite   le mois d'avant, le mois d'après"_cp,
        "Haut, Bas        choisit une catégorie (PgUp, PgDn, Home, End)"_cp,
        "Entrée           les opérations de la catégorie ce mois-ci,"_cp,
        "                 dans la vue des résultats (Ctrl+P les imprime)"_cp,
        "Ctrl+P           imprime le bilan du mois (une page A4)",
        "Alt+E            montants en euros ou en francs",
        "Echap            revient au registre",
        "",
        "Les catégories viennent des règles (Alt+C sur une opération) et,"_cp,
        "sinon, de la banque quand son relevé les donne ; le reste est"_cp,
        "à classer. Les barres : débits en rouge, crédits en vert, à"_cp,
        "l'échelle de la plus grande. En bas : le solde réel à la fin de"_cp,
        "chacun des douze derniers mois."_cp,
    };
    showKeyPage("BILAN DU MOIS (F7)", rows, sizeof rows / sizeof rows[0]);
}

} // namespace

int monthPictureListRows() { return listRows(); }

// Holds the screen until Escape. The range is worked out once, on entry, and limits what Left and
// Right can reach.
void showMonthPicture() {
    readToday(); // the month it opens on
    PictureView v{};
    monthRange(v);
    showMonth(v, monthNumber(today.month, today.year));
    bool message = false; // the status line says how the printout goes
    for (;;) {
        const int key = readKeyOrEvent();
        // The first key or event after a message puts the keys back on the status line before it
        // is handled, so a case below may set a new message.
        if (message) drawStatus(), message = false;
        const bool plain = !modifiers.ctrl && !modifiers.alt;
        switch (key) {
        case keyResize:
            redrawUnchangedRegister(); // the terminal's rows taken; F7 changes no balance
            drawAll(v);
            // The rows changed, so the bar may now be outside the list: placeBar fits top to the
            // new height and draws the list again.
            placeBar(v, v.bar);
            break;
        case keyLeft: {
            const int n = monthNumber(v.month, v.year);
            if (plain && n > v.first) showMonth(v, n - 1);
            break;
        }
        case keyRight: {
            const int n = monthNumber(v.month, v.year);
            if (plain && n < v.last) showMonth(v, n + 1);
            break;
        }
        case keyUp: placeBar(v, v.bar - 1); break;
        case keyDown: placeBar(v, v.bar + 1); break;
        case keyPageUp: placeBar(v, v.bar - listRows()); break;
        case keyPageDown: placeBar(v, v.bar + listRows()); break;
        case keyHome: placeBar(v, 0); break;
        case keyEnd: placeBar(v, picture.totalCount - 1); break;
        case keyEnter:
            if (plain) openCategory(v);
            break;
        case keyCtrlP:
            // A month without operations prints nothing.
            if (modifiers.ctrl && picture.count > 0) printPicture(), message = true;
            break;
        case keyPrinted: // the printing's outcome, until the next key
            message = showPrintOutcome();
            break;
        case 'E':
        case 'e':
            if (modifiers.alt) {
                // The choice is the one the whole view uses, so the register comes back in the
                // same currency. The picture isn't computed again: amounts are converted as they
                // are drawn.
                view.currency = showingEuros() ? 0 : 1;
                drawAll(v);
            }
            break;
        case keyF1:
            showHelp();
            drawAll(v);
            break;
        case keyEscape: redrawUnchangedRegister(); return;
        default: break;
        }
    }
}
