#include "dialogs/statement_review.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/statement_review.h"
#include "platform/cp437.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Index in review.lines of the line on the window's first row.
int reviewTop;
// Index of the line under the bar, 0 when the statement has none; it stays within the page that
// starts at reviewTop.
int reviewBar;
// While true, drawReview leaves the status row alone, so that a refusal is not covered by the
// keys.
bool reviewMessageShown;

void resetReviewScreen() {
    reviewTop = reviewBar = 0;
    reviewMessageShown = false;
}

// The lines fill the register's window: a line on a row, and under it, on a row of its own,
// the register's operation it is to be compared with when it has one (reviewBesideOperation).
static int pageRows() { return windowRows(); }
static int rowsOf(int line) { return reviewBesideOperation(line) >= 0 ? 2 : 1; }

// How many lines fill a page from line from on (direction 1), or before it (-1).
static int linesFilling(int from, int direction) {
    int n = 0, used = 0;
    for (int k = direction > 0 ? from : from - 1; k >= 0 && k < review.lineCount; k += direction) {
        used += rowsOf(k);
        if (used > pageRows()) break;
        ++n;
    }
    return n;
}
// The first line shown when the last one ends the page.
static int lastTop() { return review.lineCount - linesFilling(review.lineCount, -1); }

static void dateText(const ReviewDate& d, char* out, std::size_t size) {
    std::snprintf(out, size, "%02d/%02d/%04d", d.day % 100, d.month % 100, d.year % 10000);
}
// "17/12": a day as the register's window writes it.
static void dayText(const ReviewDate& d, char* out, std::size_t size) {
    std::snprintf(out, size, "%02d/%02d", d.day % 100, d.month % 100);
}

// ---- Row 1: the bank balance once the accepted lines are carried out ----------------------

static void drawReviewBalance() {
    writeColored(1, 1, pc::lightGrey, pc::blue, "%80s", "");
    char day[8];
    dayText(review.balanceDate, day, sizeof day);
    writeAt(2, 1, "Solde talvor au %s:", day);
    const double balance = reviewBankBalance();
    setColors(pc::green, pc::blue);
    writeMoney(25, 1, balance, 11, true);
    if (review.compares) {
        // The statement's balance is of the same date.
        writeColored(37, 1, pc::lightGrey, pc::blue, "%s", "Relevé:"_cp);
        const double closing = static_cast<double>(review.closingCents) / 100.0;
        setColors(pc::green, pc::blue);
        writeMoney(45, 1, closing, 11, true);
        double gap = balance - closing;
        if (std::fabs(gap) < 0.005) gap = 0.0;
        writeColored(57, 1, pc::lightGrey, pc::blue, "%s", "Écart:"_cp);
        setColors(gap == 0.0 ? pc::green : pc::yellow, pc::blue);
        writeMoney(64, 1, gap, 10, true);
    } else {
        writeColored(37, 1, pc::lightGrey, pc::blue, "%s",
                     review.card ? "carte : solde non comparé"_cp
                                 : "le relevé ne donne pas son solde"_cp);
    }
    writeColored(75, 1, pc::lightGrey, pc::blue, "%s", review.inFrancs ? "FRANCS" : " EUROS");
}

// ---- Row 2: the statement -------------------------------------------------------------------

static void drawReviewHeader() {
    char text[200], from[16], to[16];
    const char* number = review.accountNumber[0] ? review.accountNumber : "sans numéro"_cp;
    int n = review.bank[0]
                ? std::snprintf(text, sizeof text, " Banque %s, compte %s", review.bank, number)
                : std::snprintf(text, sizeof text, " Compte %s", number);
    auto append = [&text, &n](const char* format, const char* a, const char* b) {
        if (n >= 0 && static_cast<std::size_t>(n) < sizeof text)
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, a, b);
    };
    const char* kind = review.type[0] ? review.type : review.card ? "carte" : "";
    if (kind[0]) append(" (%s)%s", kind, "");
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

// A line's row: " √ 17/12 LABEL (26)  AMOUNT FATE", the amount in eleven columns.
static constexpr int fateWidth = 33;

// "03/01 CB Carrefour": an operation as the fate column names it.
static void operationText(int index, char* out, std::size_t size) {
    // The index must be that of an operation in the account: callers ask only for fates that have
    // one, since a line to add or with another amount holds -1.
    const Operation& op = account.operations[index];
    char label[labelCharacters + 1];
    labelText(op.label, label);
    std::snprintf(out, size, "%02d/%02d %s", op.day % 100, op.month % 100, label);
}

// full: the account has no room for one more addition.
static void fateText(int k, bool full, char* out, std::size_t size) {
    const ReviewLine& line = review.lines[k];
    switch (line.fate) {
    case ReviewFate::toPoint: operationText(line.operation, out, size); break;
    case ReviewFate::alreadyPointed:
        std::snprintf(out, size, "%s", line.recorded ? "déjà importée"_cp : "déjà pointée"_cp);
        break;
    case ReviewFate::toAdd:
        std::snprintf(out, size, "%s",
                      line.accepted || !full ? "à ajouter"_cp : "à ajouter : compte plein"_cp);
        break;
    case ReviewFate::ambiguous:
        std::snprintf(out, size, "%s %d/%d", "ambiguë"_cp, line.shown + 1, line.candidateCount);
        break;
    case ReviewFate::otherAmount:
        std::snprintf(out, size, "%s", "même numéro, montant différent"_cp);
        break;
    case ReviewFate::amountDiffers:
        // The operation of another amount is on the row beside it.
        std::snprintf(out, size, "%s",
                      !line.accepted  ? "montant différent ?"_cp
                      : reviewAdds(k) ? "à ajouter, à part"_cp
                                      : "montant du relevé, pointée"_cp);
        break;
    }
}

// The colours of a line's rows: of a marked operation when accepted, of the selection bar
// under it; the operation beside it in cyan when neither.
static void setLineColors(int k, bool beside) {
    const int m = review.lines[k].accepted ? 1 : 0;
    if (k == reviewBar) setColors(ViewColors.barForeground[m], ViewColors.barBackground[m]);
    else if (beside && m == 0) setColors(pc::cyan, ViewColors.plainBackground[0]);
    else setColors(ViewColors.plainForeground[m], ViewColors.plainBackground[m]);
}

static void drawLineRow(int k, bool full, int row) {
    const ReviewLine& line = review.lines[k];
    setLineColors(k, false);
    char date[8], amount[16], fate[96];
    dayText(line.date, date, sizeof date);
    moneyCell(static_cast<double>(line.cents) / 100.0, 11, false, amount);
    fateText(k, full, fate, sizeof fate);
    writeAt(1, row, " %s %s %-*.*s%s %-*.*s", line.accepted ? "√"_cp : " ", date, labelCharacters,
            labelCharacters, line.label, amount, fateWidth, fateWidth, fate);
}

// The register's operation under the line, hooked to it, in the line's columns: its date, its
// label, its amount in the statement's currency.
static void drawBesideRow(int k, int row) {
    const ReviewLine& line = review.lines[k];
    const Operation& op = account.operations[reviewBesideOperation(k)];
    setLineColors(k, true);
    char label[labelCharacters + 1], amount[16], where[40];
    labelText(op.label, label);
    moneyCell(review.inFrancs ? op.amount : op.amount / euroRate, 11, false, amount);
    if (line.fate == ReviewFate::otherAmount && line.candidateCount > 1)
        std::snprintf(where, sizeof where, "au registre %d/%d", line.shown + 1,
                      line.candidateCount);
    else if (line.fate == ReviewFate::amountDiffers && line.accepted && reviewAdds(k))
        std::snprintf(where, sizeof where, "%s", "au registre, laissée telle quelle"_cp);
    else if (line.fate == ReviewFate::amountDiffers && reviewChoices(k) > 2)
        std::snprintf(where, sizeof where, "au registre %d/%d", line.shown + 1,
                      reviewChoices(k) - 1);
    else std::snprintf(where, sizeof where, "au registre");
    writeAt(1, row, " %s %02d/%02d %-*.*s%s %-*s", "└"_cp, op.day % 100, op.month % 100,
            labelCharacters, labelCharacters, label, amount, fateWidth, where);
}

static void drawReviewRows() {
    const int last = firstWindowRow + pageRows() - 1;
    const bool full = reviewRoom() == 0;
    int barRow = firstWindowRow;
    for (int k = reviewTop, row = firstWindowRow; row <= last; ++k) {
        if (k >= review.lineCount) {
            writeColored(1, row++, pc::lightGrey, pc::black, "%80s", "");
            continue;
        }
        if (k == reviewBar) barRow = row;
        drawLineRow(k, full, row++);
        if (rowsOf(k) == 2 && row <= last) drawBesideRow(k, row++);
    }
    setCursor(2, barRow);
}

// ---- The status row -------------------------------------------------------------------------

static void drawReviewStatus() {
    static const KeyHint keys[] = {{" F1 ", "Aide "},
                                   {" Espace ", "Accepter "},
                                   {" Alt+M ", "Tout "},
                                   {" F2 ", "Appliquer "},
                                   {" Echap ", "Retour"}};
    writeKeyHints(keys, 5);
    const int accepted = acceptedReviewLines();
    writeColored(67, statusRow(), pc::blue, pc::lightGrey, "%4d %s", accepted,
                 accepted >= 2 ? "acceptées"_cp : "acceptée"_cp);
}

// Why a key was refused, on the status row until the next key.
static void showReviewMessage(const char* text) {
    writeStatusMessage(screenColumns, true, text);
    reviewMessageShown = true;
}

// After Alt+M, the additions left out for want of room, named by their date and label.
static void showAdditionsLeftOut() {
    if (reviewRoom() > 0) return;
    char text[1024];
    int left = 0;
    for (int k = 0; k < review.lineCount; ++k)
        left += review.lines[k].fate == ReviewFate::toAdd && !review.lines[k].accepted;
    if (left == 0) return;
    int n = std::snprintf(text, sizeof text, "%s %d %s", "Un compte tient 9999 opérations :"_cp,
                          left, left >= 2 ? "ajouts laissés"_cp : "ajout laissé"_cp);
    for (int k = 0; k < review.lineCount && n < static_cast<int>(sizeof text) - 40; ++k) {
        const ReviewLine& line = review.lines[k];
        if (line.fate != ReviewFate::toAdd || line.accepted) continue;
        char day[8];
        dayText(line.date, day, sizeof day);
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %s %s", day,
                           line.additionLabel);
    }
    showReviewMessage(text);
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
        "        Entrée : passe à l'opération suivante (ligne ambiguë : et l'accepte)"_cp,
        "         Alt+M : accepte toutes les lignes à pointer et à ajouter"_cp,
        "            F2 : applique ce qui est accepté et revient au registre"_cp,
        "         Echap : revient au registre sans rien changer"_cp,
        ""_cp,
        "  Chaque ligne du relevé, et ce qu'elle est pour le registre :"_cp,
        "   03/01 libellé : l'opération qu'elle pointe"_cp,
        "       à ajouter : une opération qui manque, ajoutée pointée"_cp,
        "    déjà pointée : rien à faire (déjà importée : par un relevé d'avant)"_cp,
        "     ambiguë 1/3 : l'une de plusieurs opérations : Entrée les montre"_cp,
        "     même numéro : un chèque d'un autre montant (ne s'accepte pas)"_cp,
        "   montant diff. : Espace met le montant du relevé à l'opération et la"_cp,
        "                   pointe ; Entrée ensuite : ajoute la ligne à part"_cp,
        "   └ au registre : sous la ligne, l'opération du registre, à comparer"_cp,
        ""_cp,
        "  En haut : le solde talvor une fois appliqué ce qui est accepté, et l'écart."_cp,
        "  Appliqué, Alt+BckSpace le défait pas à pas ; F2 enregistre le compte."_cp,
    };
    showKeyPage(
        "═════════════════════════  AIDE DE LA REVUE DU RELEVÉ  ════════════════════════"_cp, rows,
        static_cast<int>(sizeof rows / sizeof rows[0]));
}

// ---- Keys -----------------------------------------------------------------------------------

// The bar on a line, the page following it so that the line and what it shows beside are whole.
static void moveBar(int bar) {
    const int last = review.lineCount - 1;
    reviewBar = bar < 0 ? 0 : bar > last ? (last > 0 ? last : 0) : bar;
    if (reviewTop > lastTop()) reviewTop = lastTop();
    if (reviewBar < reviewTop) reviewTop = reviewBar;
    const int fromTop = reviewBar + 1 - linesFilling(reviewBar + 1, -1);
    if (reviewTop < fromTop) reviewTop = fromTop;
}

// F2: the accepted lines carried out (the account has room for the additions accepted), the
// register back with the bar on the first changed operation; false (refused with the error beep
// and a line saying why) when the register is read-only.
static bool applyAccepted() {
    if (accountFile.readOnly) {
        errorBeep();
        showReviewMessage(
            "Compte ouvert en lecture seule (par un autre programme) : rien n'est appliqué"_cp);
        return false;
    }
    // The companion's records of what is applied, kept for the next save.
    const ReviewRecords records = keepAppliedRecords();
    if (records == ReviewRecords::saveFirst) {
        errorBeep();
        showReviewMessage(
            "Annexe pleine : Echap, F2 pour enregistrer le compte, puis F3 à nouveau"_cp);
        return false;
    }
    const int first = applyReview();
    if (first >= 0) {
        view.selected = first;
        if (first < view.windowTop || first > view.windowTop + windowRows() - 1) clampWindow();
    }
    redrawRegister();
    if (records == ReviewRecords::tooMany)
        writeStatusMessage(screenColumns, false,
                           "Relevé appliqué, mais trop long pour l'annexe : ses lignes n'y sont "
                           "pas notées"_cp);
    return true;
}

// Space: the line accepted or no longer; an addition the account has no room for says so.
static void toggleLine() {
    if (toggleReviewLine(reviewBar)) return;
    errorBeep();
    if (review.lines[reviewBar].fate == ReviewFate::toAdd ||
        review.lines[reviewBar].fate == ReviewFate::amountDiffers)
        showReviewMessage("Un compte tient 9999 opérations : plus de place pour un ajout"_cp);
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
            redrawUnchangedRegister(); // at the new height, the review over it again
            moveBar(reviewBar);
            break;
        case keyUp:
            if (plain) moveBar(reviewBar - 1);
            break;
        case keyDown:
            if (plain) moveBar(reviewBar + 1);
            break;
        case keyPageUp: {
            const int lines = linesFilling(reviewBar, -1);
            reviewTop -= linesFilling(reviewTop, -1);
            moveBar(reviewBar - lines);
            break;
        }
        case keyPageDown: {
            const int lines = linesFilling(reviewBar, 1);
            const int next = reviewTop + linesFilling(reviewTop, 1);
            reviewTop = next < lastTop() ? next : lastTop();
            moveBar(reviewBar + lines);
            break;
        }
        case keyHome: moveBar(0); break;
        case keyEnd: moveBar(review.lineCount - 1); break;
        case keySpace:
            if (plain && onLine) toggleLine();
            break;
        case keyEnter:
            // The next candidate; a line of choices that has no other beeps.
            if (plain && onLine && !nextReviewCandidate(reviewBar) &&
                (review.lines[reviewBar].fate == ReviewFate::ambiguous ||
                 review.lines[reviewBar].fate == ReviewFate::amountDiffers))
                errorBeep();
            break;
        case keyAltM:
            acceptUnambiguousLines();
            showAdditionsLeftOut();
            break;
        case keyF1:
            showReviewHelp();
            redrawUnchangedRegister(); // nothing applied yet
            break;
        case keyF2:
            if (applyAccepted()) return;
            break;
        case keyEscape: redrawUnchangedRegister(); return;
        default: break;
        }
        drawReview();
    }
}
