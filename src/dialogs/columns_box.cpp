/*
 * Runs a modal box in which the user gives roles to the columns of the statement held in review,
 * which must be filled before the call. One local ColumnsState goes through the whole exchange:
 * the keys change its bar, roles and refusal flag, and the box is then drawn again from it. Space
 * gives the column under the bar its next free role, so a role stays with one column at a time.
 * Enter hands the roles to columnsOf, which checks them and writes the text returned to the
 * caller; a refusal keeps the box open with other words under the list.
 */
#include "dialogs/columns_box.h"

#include "core/keyboard.h"
#include "core/statement_review.h"
#include "platform/cp437.h"
#include "platform/statement_files.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

namespace {

// Where the statement box stands: rows 3 to 21, the shadow on 22.
constexpr int boxColumn = 7, boxWidth = 68, boxTop = 3, boxBottom = 21;
// The text takes columns 9 to 72; the scroll arrows stand just after it, in column 73, still
// inside the box, which ends at 74.
constexpr int textColumn = 9, textWidth = 64;
constexpr int firstListRow = 7, listRows = 10;
constexpr int firstMessageRow = 18, messageRows = 3;

// The order matters: it indexes roleNames and roleKeys, is the order Space goes through, and is
// the order columnsOf writes. none must stay 0, as a zeroed ColumnsState starts with no role
// given.
enum Role { none, date, label, amount, debit, credit, currency, roleCount };
// Each role as the box names it, and as --colonnes names it.
constexpr const char* roleNames[roleCount] = {"",         "date",      "libellé"_cp, "montant",
                                              "débit"_cp, "crédit"_cp, "devise"};
constexpr const char* roleKeys[roleCount] = {"",      "date",   "libelle", "montant",
                                             "debit", "credit", "devise"};

// bar and top are column indexes from 0; moveBar keeps the bar within the listRows rows that start
// at top.
struct ColumnsState {
    Role roles[reviewColumns];
    int bar, top;
    bool refused; // Enter without the columns the import needs: the message says which
};

void writeBoxRow(int row, const char* text, int fg, int bg) {
    writeBoxText(boxColumn, row, textWidth, text, fg, bg, pc::white, pc::magenta);
}

// " 3 Montant          -12,50 | 1500,00 | -3,75          montant"
void columnText(const ColumnsState& state, int c, char* out, std::size_t size) {
    const ReviewColumn& column = review.columns[c];
    // As many first values, in their order, as fit whole in the column.
    constexpr std::size_t room = 30;
    char examples[room + 1] = "";
    std::size_t n = 0;
    for (const char* e : column.examples) {
        // The length counts the separator too. "-12,50", "1500,00" and "-3,75" take 6 + 10 + 8 =
        // 24 cells, so a fourth value of four characters, 7 with its separator, would make 31 and
        // is left out.
        const std::size_t length = std::strlen(e) + (n > 0 ? 3 : 0);
        if (e[0] == '\0') continue;
        // Stops rather than trying a shorter value further on, so that what is shown stays an
        // unbroken start of the non-empty values.
        if (n + length > room) break;
        if (n > 0) std::memcpy(examples + n, " | ", 3);
        std::memcpy(examples + n + (n > 0 ? 3 : 0), e, std::strlen(e));
        n += length;
        examples[n] = '\0';
    }
    // The widths add up to textWidth: 3 + 1 + 16 + 1 + 30 + 1 + 12 = 64. Change one and another
    // must give way.
    std::snprintf(out, size, "%3d %-16.16s %-30.30s %-12s", c + 1, column.name, examples,
                  roleNames[state.roles[c]]);
}

void drawColumns(const ColumnsState& state) {
    for (int i = 0; i < listRows; ++i) {
        const int c = state.top + i;
        char text[160] = "";
        if (c < review.columnCount) columnText(state, c, text, sizeof text);
        const bool onBar = c == state.bar && c < review.columnCount;
        writeBoxRow(firstListRow + i, text, pc::white, onBar ? pc::red : pc::magenta);
    }
    // With nothing more to scroll to, the format is a single space and the arrow passed after it
    // is ignored, which also wipes an arrow drawn earlier.
    writeColored(textColumn + textWidth, firstListRow, pc::yellow, pc::magenta,
                 state.top > 0 ? "%s" : " ", "↑"_cp);
    writeColored(textColumn + textWidth, firstListRow + listRows - 1, pc::yellow, pc::magenta,
                 state.top + listRows < review.columnCount ? "%s" : " ", "↓"_cp);
}

void drawMessage(const ColumnsState& state) {
    static const char* const help[messageRows] = {
        "Espace : le rôle de la colonne sous la barre (date, libellé,"_cp,
        "montant, débit, crédit, devise). Entrée : lire le relevé ainsi,"_cp,
        "retenu pour les fichiers de cet en-tête. Echap : retour."_cp};
    static const char* const refusal[messageRows] = {
        "Il faut une colonne de date, et une de montant, ou bien de débit"_cp,
        "et de crédit. Espace passe la colonne sous la barre au rôle"_cp,
        "suivant qu'aucune autre colonne n'a."_cp};
    for (int row = 0; row < messageRows; ++row)
        writeBoxRow(firstMessageRow + row, state.refused ? refusal[row] : help[row],
                    state.refused ? pc::yellow : pc::white, pc::magenta);
}

void drawBox(const char* fileShown, const ColumnsState& state) {
    drawBoxFace(boxColumn, boxTop, boxBottom, boxWidth, pc::white, pc::magenta,
                "  ═══════════════  COLONNES DU RELEVÉ  ═══════════════  "_cp);
    // The file, its name's end kept: the list's names are the file's, and so is this one.
    char name[statementPathBytes + statementNameBytes], shown[textWidth + 1];
    // Converted before it is measured: in CP437 a character is one byte, so strlen counts cells.
    textFromUtf8(fileShown, std::strlen(fileShown), name, sizeof name);
    const int length = static_cast<int>(std::strlen(name));
    const char* prefix = "Colonnes introuvables dans "_cp;
    const int room = textWidth - static_cast<int>(std::strlen(prefix));
    const bool cut = length > room;
    // The prefix takes 27 cells and leaves 37. A name of 50 is cut to "..." and its last 34
    // characters, starting at index 16, which fills the 64 cells exactly.
    std::snprintf(shown, sizeof shown, "%s%s%.*s", prefix, cut ? "..." : "", cut ? room - 3 : room,
                  name + (cut ? length - room + 3 : 0));
    writeBoxRow(boxTop + 2, shown, pc::white, pc::magenta);
    writeBoxRow(boxTop + 3, "Col En-tête          Premières lignes               Rôle"_cp,
                pc::yellow, pc::magenta);
    drawBoxShadow(pc::brown, boxColumn + boxWidth, boxTop + 1, boxBottom, boxColumn + 2,
                  boxBottom + 1, boxWidth);
    drawMessage(state);
    drawColumns(state);
    setCursor(textColumn, firstListRow + (state.bar - state.top));
}

// Takes a target out of range and clamps it, so the page keys need no test of their own. The list
// scrolls no more than it must: going down to column 10 with top at 0 makes top 1.
void moveBar(ColumnsState& state, int bar) {
    const int last = review.columnCount - 1;
    state.bar = bar < 0 ? 0 : bar > last ? last : bar;
    if (state.bar < state.top) state.top = state.bar;
    if (state.bar >= state.top + listRows) state.top = state.bar - listRows + 1;
}

// The next role of the column under the bar that no other column has (none among them).
void nextRole(ColumnsState& state) {
    Role& role = state.roles[state.bar];
    auto held = [&state](Role r) {
        for (int c = 0; c < review.columnCount; ++c)
            if (c != state.bar && state.roles[c] == r) return true;
        return false;
    };
    // The loop is sure to end, since none is accepted even when other columns have it. If another
    // column is the date, Space on a column without a role skips date and stops at label.
    do
        role = static_cast<Role>((role + 1) % roleCount);
    while (role != none && held(role));
}

// The columns as --colonnes reads them; false when they are not what the import needs.
bool columnsOf(const ColumnsState& state, char* out, std::size_t size) {
    int of[roleCount];
    for (int& c : of)
        c = -1;
    // Columns without a role all write of[none], which is not read: the loop below starts at date.
    for (int c = 0; c < review.columnCount; ++c)
        of[state.roles[c]] = c;
    const bool money = of[amount] >= 0 || of[debit] >= 0 || of[credit] >= 0;
    // A date is required, with either an amount alone or a debit, a credit or both. An amount
    // beside one of those is refused; label and currency are optional.
    if (of[date] < 0 || !money || (of[amount] >= 0 && (of[debit] >= 0 || of[credit] >= 0)))
        return false;
    int n = 0;
    out[0] = '\0';
    // Roles come out in the enum's order, whatever the order of the columns, and are numbered from
    // 1: date in column 0, debit in 3 and credit in 4 give "date=1,debit=4,credit=5".
    for (int role = date; role < roleCount; ++role)
        if (of[role] >= 0 && n >= 0 && static_cast<std::size_t>(n) < size)
            n += std::snprintf(out + n, size - static_cast<std::size_t>(n), "%s%s=%d",
                               n > 0 ? "," : "", roleKeys[role], of[role] + 1);
    // snprintf returns the length it wanted, so a text cut short leaves n at size or more and
    // counts as a failure.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

} // namespace

bool nameStatementColumns(const char* fileShown, char* columns, std::size_t size) {
    ColumnsState state{};
    drawBox(fileShown, state);
    for (;;) {
        const int key = readKeyOrResize();
        const bool plain = !modifiers.ctrl && !modifiers.alt;
        switch (key) {
        case keyResize:
            redrawRegister(); // the register at the new height, the box over it again
            drawSelectionAsPlain();
            break;
        case keyUp: moveBar(state, state.bar - 1); break;
        case keyDown: moveBar(state, state.bar + 1); break;
        case keyPageUp: moveBar(state, state.bar - listRows); break;
        case keyPageDown: moveBar(state, state.bar + listRows); break;
        case keyHome: moveBar(state, 0); break;
        case keyEnd: moveBar(state, review.columnCount - 1); break;
        case keySpace:
            // A role change brings the help back in place of the refusal; moving the bar leaves
            // the refusal in view while the user looks for the column.
            if (plain) nextRole(state), state.refused = false;
            break;
        case keyEnter:
            if (plain && columnsOf(state, columns, size)) return true;
            state.refused = true;
            errorBeep();
            break;
        case keyEscape: return false;
        default: break;
        }
        drawBox(fileShown, state);
    }
}
