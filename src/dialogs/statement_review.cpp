#include "dialogs/statement_review.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/statement_review.h"
#include "platform/cp437.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int reviewTop;
int reviewBar;
bool reviewMessageShown;

void resetReviewScreen() {
    reviewTop = reviewBar = 0;
    reviewMessageShown = false;
}

// The lines fill the register's window.
static int pageRows() { return windowRows(); }
static int lastTop() { return review.lineCount > pageRows() ? review.lineCount - pageRows() : 0; }

static void dateText(const ReviewDate& d, char* out, std::size_t size) {
    std::snprintf(out, size, "%02d/%02d/%04d", d.day % 100, d.month % 100, d.year % 10000);
}

// ---- Row 1: the bank balance once the accepted lines are carried out ----------------------

static void drawReviewBalance() {
    writeColored(1, 1, pc::lightGrey, pc::blue, "%80s", "");
    writeAt(2, 1, "%s", "Solde talvor:");
    const double balance = reviewBankBalance();
    setColors(pc::green, pc::blue);
    writeMoney(16, 1, balance, 10, true);
    char date[16];
    if (review.compares) {
        dateText(review.closingDate, date, sizeof date);
        writeColored(27, 1, pc::lightGrey, pc::blue, "%s %s:", "Relevé"_cp, date);
        const double closing = static_cast<double>(review.closingCents) / 100.0;
        setColors(pc::green, pc::blue);
        writeMoney(46, 1, closing, 10, true);
        double gap = balance - closing;
        if (std::fabs(gap) < 0.005) gap = 0.0;
        writeColored(57, 1, pc::lightGrey, pc::blue, "%s", "Écart:"_cp);
        setColors(gap == 0.0 ? pc::green : pc::yellow, pc::blue);
        writeMoney(64, 1, gap, 10, true);
    } else {
        dateText(review.balanceDate, date, sizeof date);
        writeColored(27, 1, pc::lightGrey, pc::blue, "(au %s) %s", date,
                     review.card ? "carte : solde non comparé"_cp
                                 : "le relevé ne donne pas son solde"_cp);
    }
    writeColored(75, 1, pc::lightGrey, pc::blue, "%s", review.inFrancs ? "FRANCS" : " EUROS");
}

// ---- Row 2: the statement -------------------------------------------------------------------

static void drawReviewHeader() {
    char text[200], from[16], to[16];
    int n = review.bank[0] ? std::snprintf(text, sizeof text, " Banque %s, compte %s", review.bank,
                                           review.accountName)
                           : std::snprintf(text, sizeof text, " Compte %s", review.accountName);
    auto append = [&text, &n](const char* format, const char* a, const char* b) {
        if (n >= 0 && static_cast<std::size_t>(n) < sizeof text)
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, a, b);
    };
    if (review.type[0]) append(" (%s)%s", review.type, "");
    if (review.periodStart.year != 0) {
        dateText(review.periodStart, from, sizeof from);
        dateText(review.periodEnd, to, sizeof to);
        // The year once when the period keeps to one.
        if (review.periodStart.year == review.periodEnd.year) from[5] = '\0';
        append(", du %s au %s", from, to);
    }
    append("%s%s", ", ", review.inFrancs ? "francs" : "euros");
    writeColored(1, 2, pc::blue, pc::cyan, "%-80.80s", text);
}

// ---- The lines ----------------------------------------------------------------------------

// "03/01 CB Carrefour": an operation as the fate column names it.
static void operationText(int index, char* out, std::size_t size) {
    const Operation& op = account.operations[index];
    char label[labelCharacters + 1];
    labelText(op.label, label);
    std::snprintf(out, size, "%02d/%02d %s", op.day % 100, op.month % 100, label);
}

static void fateText(int k, char* out, std::size_t size) {
    const ReviewLine& line = review.lines[k];
    char op[48];
    switch (line.fate) {
    case ReviewFate::toPoint:
        operationText(line.operation, op, sizeof op);
        std::snprintf(out, size, "%s", op);
        break;
    case ReviewFate::alreadyPointed:
        operationText(line.operation, op, sizeof op);
        std::snprintf(out, size, "%s %s", "déjà pointée"_cp, op);
        break;
    case ReviewFate::toAdd: std::snprintf(out, size, "%s", "à ajouter"_cp); break;
    case ReviewFate::ambiguous:
        operationText(reviewOperation(k), op, sizeof op);
        std::snprintf(out, size, "%s %d/%d: %s", "ambiguë"_cp, line.shown + 1, line.candidateCount,
                      op);
        break;
    case ReviewFate::otherAmount:
        std::snprintf(out, size, "%s", "même numéro, montant différent"_cp);
        break;
    case ReviewFate::amountDiffers:
        if (line.operation >= 0) operationText(line.operation, op, sizeof op);
        else std::snprintf(op, sizeof op, "%d %s", line.candidateCount, "opérations"_cp);
        std::snprintf(out, size, "%s %s", "montant différent ?"_cp, op);
        break;
    }
}

// A line of the statement on a row: its mark when accepted, date, label, amount, and fate, in
// the colours of a marked operation when accepted, of the selection bar under it.
static void drawReviewRow(int k, int row) {
    if (k >= review.lineCount) {
        writeColored(1, row, pc::lightGrey, pc::black, "%80s", "");
        return;
    }
    const ReviewLine& line = review.lines[k];
    const int m = line.accepted ? 1 : 0;
    if (k == reviewBar) setColors(ViewColors.barForeground[m], ViewColors.barBackground[m]);
    else setColors(ViewColors.plainForeground[m], ViewColors.plainBackground[m]);
    char date[16], amount[16], fate[96];
    dateText(line.date, date, sizeof date);
    moneyCell(static_cast<double>(line.cents) / 100.0, 10, false, amount);
    fateText(k, fate, sizeof fate);
    writeAt(1, row, " %s %s %-23.23s%s %-32.32s", line.accepted ? "√"_cp : " ", date, line.label,
            amount, fate);
}

static void drawReviewRows() {
    for (int i = 0; i < pageRows(); ++i)
        drawReviewRow(reviewTop + i, firstWindowRow + i);
    setCursor(2, review.lineCount > 0 ? firstWindowRow + reviewBar - reviewTop : firstWindowRow);
}

// ---- The status row -------------------------------------------------------------------------

static void drawReviewStatus() {
    setCursor(1, statusRow());
    static const char* const keys[5][2] = {{" F1 ", "Aide "},
                                           {" Espace ", "Accepter "},
                                           {" Alt+M ", "Tout "},
                                           {" F2 ", "Appliquer "},
                                           {" Echap ", "Retour"}};
    for (const auto& k : keys) {
        setColors(pc::red, pc::lightGrey);
        writeHere("%s", k[0]);
        setColors(pc::black, pc::lightGrey);
        writeHere("%s", k[1]);
    }
    clearToEndOfLine();
    const int accepted = acceptedReviewLines();
    writeColored(67, statusRow(), pc::blue, pc::lightGrey, "%4d %s", accepted,
                 accepted >= 2 ? "acceptées"_cp : "acceptée"_cp);
}

// A refusal of F2, on the status row until the next key.
static void showReviewMessage(const char* text) {
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%-80.80s", text);
    reviewMessageShown = true;
}

static void drawReview() {
    drawReviewBalance();
    drawReviewHeader();
    if (!reviewMessageShown) drawReviewStatus();
    drawReviewRows(); // last: the cursor on the bar
}

// ---- Help -----------------------------------------------------------------------------------

static void showReviewHelp() {
    static const char* const rows[] = {
        "     Haut, Bas : déplace la barre (PgUp, PgDn : d'une page ; Home, End)"_cp,
        "        Espace : accepte la ligne, ou ne l'accepte plus"_cp,
        "        Entrée : ligne ambiguë : passe à l'opération suivante et l'accepte"_cp,
        "         Alt+M : accepte toutes les lignes à pointer et à ajouter"_cp,
        "            F2 : applique ce qui est accepté et revient au registre"_cp,
        "         Echap : revient au registre sans rien changer"_cp,
        ""_cp,
        "  Chaque ligne du relevé, et ce qu'elle est pour le registre :"_cp,
        "   03/01 libellé : l'opération qu'elle pointe"_cp,
        "       à ajouter : une opération qui manque, ajoutée pointée"_cp,
        "    déjà pointée : rien à faire (ne s'accepte pas)"_cp,
        "    ambiguë 1/3: : l'une de plusieurs opérations : Entrée les montre"_cp,
        "     même numéro : un chèque d'un autre montant (ne s'accepte pas)"_cp,
        ""_cp,
        "  En haut : le solde talvor une fois appliqué ce qui est accepté, le solde"_cp,
        "  du relevé et l'écart. Appliqué, chaque pointage et chaque ajout est une"_cp,
        "  modification comme les autres : Alt+BckSpace les annule un à un, Alt+U"_cp,
        "  les liste, F2 enregistre le compte."_cp,
    };
    showKeyPage(
        "═════════════════════════  AIDE DE LA REVUE DU RELEVÉ  ════════════════════════"_cp, rows,
        static_cast<int>(sizeof rows / sizeof rows[0]));
}

// ---- Keys -----------------------------------------------------------------------------------

// The bar on a line, the page following it.
static void moveBar(int bar) {
    const int last = review.lineCount - 1;
    reviewBar = bar < 0 ? 0 : bar > last ? (last > 0 ? last : 0) : bar;
    if (reviewTop > lastTop()) reviewTop = lastTop();
    if (reviewBar < reviewTop) reviewTop = reviewBar;
    if (reviewBar >= reviewTop + pageRows()) reviewTop = reviewBar - pageRows() + 1;
}

// F2: the accepted lines carried out, the register back with the bar on the first changed
// operation; false (refused with the error beep and a line saying why) when they cannot be.
static bool applyAccepted() {
    char text[120];
    if (accountFile.readOnly) {
        errorBeep();
        showReviewMessage(
            "Compte ouvert en lecture seule (par un autre programme) : rien n'est appliqué"_cp);
        return false;
    }
    const int beyond = account.count + acceptedReviewAdditions() - maxOperations;
    if (beyond > 0) {
        errorBeep();
        std::snprintf(text, sizeof text, "%s %d %s",
                      "Un compte tient 9999 opérations : rien n'est appliqué,"_cp, beyond,
                      beyond >= 2 ? "ajouts de trop"_cp : "ajout de trop"_cp);
        showReviewMessage(text);
        return false;
    }
    const int first = applyReview();
    if (first >= 0) {
        view.selected = first;
        if (first < view.windowTop || first > view.windowTop + windowRows() - 1) clampWindow();
    }
    redrawRegister();
    return true;
}

void runStatementReview() {
    reviewTop = reviewBar = 0;
    reviewMessageShown = false;
    drawReview();
    for (;;) {
        const int key = readKeyOrResize();
        if (reviewMessageShown) {
            reviewMessageShown = false;
            drawReviewStatus();
        }
        const bool plain = !modifiers.ctrl && !modifiers.alt;
        const bool onLine = review.lineCount > 0;
        switch (key) {
        case keyResize:
            redrawRegister(); // at the new height, the review over it again
            moveBar(reviewBar);
            break;
        case keyUp:
            if (plain) moveBar(reviewBar - 1);
            break;
        case keyDown:
            if (plain) moveBar(reviewBar + 1);
            break;
        case keyPageUp:
            reviewTop = reviewTop > pageRows() ? reviewTop - pageRows() : 0;
            moveBar(reviewBar - pageRows());
            break;
        case keyPageDown:
            reviewTop = reviewTop + pageRows() < lastTop() ? reviewTop + pageRows() : lastTop();
            moveBar(reviewBar + pageRows());
            break;
        case keyHome: moveBar(0); break;
        case keyEnd: moveBar(review.lineCount - 1); break;
        case keySpace:
            if (plain && onLine && !toggleReviewLine(reviewBar)) errorBeep();
            break;
        case keyEnter:
            if (plain && onLine && review.lines[reviewBar].fate == ReviewFate::ambiguous &&
                !nextReviewCandidate(reviewBar))
                errorBeep();
            break;
        case keyAltM: acceptUnambiguousLines(); break;
        case keyF1:
            showReviewHelp();
            redrawRegister();
            break;
        case keyF2:
            if (applyAccepted()) return;
            break;
        case keyEscape: redrawRegister(); return;
        default: break;
        }
        drawReview();
    }
}
