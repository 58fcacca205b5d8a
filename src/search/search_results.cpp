#include "search/search_results.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "dialogs/print_dialog.h"
#include "platform/cp437.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

std::int16_t foundOperations[operationSlots];
std::int16_t foundCount;
double foundSumMarks[foundSumMarkSlots];
double foundTotal;
// Index in foundOperations of the result on the window's first row.
int resultsTop;

void resetSearchResults() {
    for (std::int16_t& f : foundOperations)
        f = 0;
    for (double& m : foundSumMarks)
        m = 0.0;
    foundCount = 0;
    foundTotal = 0.0;
    resultsTop = 0;
}

// ---- Cumulative sums ------------------------------------------------------------------------

// The k-th found operation's amount.
static double foundAmount(int k) { return account.operations[foundOperations[k]].amount; }

// The operation at index joins the list of count found so far; sum is their cumulative sum,
// with a mark before every foundSumStride-th operation. The caller sets foundCount at the end.
static void addFound(int index, int& count, double& sum) {
    if (count % foundSumStride == 0) foundSumMarks[count / foundSumStride] = sum;
    foundOperations[count++] = static_cast<std::int16_t>(index);
    sum += account.operations[index].amount;
}

// The cumulative sum of the found operations before the k-th, summed from the mark before it:
// the same additions in the same order as from the first.
static double foundSumBefore(int k) {
    double sum = foundSumMarks[k / foundSumStride];
    for (int j = k / foundSumStride * foundSumStride; j < k; ++j)
        sum += foundAmount(j);
    return sum;
}

double foundSum(int k) { return foundSumBefore(k) + foundAmount(k); }

// ---- Selection ------------------------------------------------------------------------------

// A label or the text searched for as they are compared: letters without their accents, by
// the table of nearest letters that typing uses (é as e, É as E, so that "noel" finds "Noël"),
// and a..z as capitals when case is ignored. out holds 2 × labelBytes + 1 bytes.
static void foldLabel(const char* text, int length, char* out) {
    int k = 0;
    for (int i = 0; i < length; ++i) {
        char letters[2];
        const int n = cp437::plainLetters(static_cast<unsigned char>(text[i]), letters);
        for (int j = 0; j < n; ++j) {
            char c = letters[j];
            if (searchCriteria.ignoreCase && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            out[k++] = c;
        }
    }
    out[k] = '\0';
}

static constexpr int foldedLabelSize = 2 * labelBytes + 1;

static bool labelMatches(const Operation& op, const char* criterion) {
    // The label's own bytes, all 29 of them when a record from a file has no terminator.
    char label[foldedLabelSize];
    foldLabel(op.label, labelLength(op.label), label);
    if (searchCriteria.labelMode == LabelMode::contains)
        return std::strstr(label, criterion) != nullptr;
    return std::strcmp(label, criterion) == 0;
}

static bool amountMatches(const Operation& op) {
    const SearchCriteria& c = searchCriteria;
    // Amounts are held in francs, so for a threshold in euros the amount is converted. With
    // absoluteValue an expense of -50 is compared as 50.
    double v = c.absoluteValue ? std::fabs(op.amount) : op.amount;
    if (c.thresholdCurrency == 1) v /= euroRate;
    switch (c.amountComparison) {
    case Comparison::less: return v < c.threshold;
    case Comparison::lessOrEqual: return v <= c.threshold;
    case Comparison::equal: return v == c.threshold;
    case Comparison::greater: return v > c.threshold;
    default: return v >= c.threshold;
    }
}

void searchOperations(SearchScope scope) {
    const SearchCriteria& c = searchCriteria;
    int count = 0;
    double sum = 0.0;
    char criterion[foldedLabelSize];
    const void* end = std::memchr(c.labelText, '\0', sizeof c.labelText);
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - c.labelText)
                           : static_cast<int>(sizeof c.labelText);
    foldLabel(c.labelText, length, criterion);
    const int fromNumber = dateDayNumber(c.fromDay, c.fromMonth, c.fromYear);
    const int toNumber = c.toEnd ? INT_MAX : dateDayNumber(c.toDay, c.toMonth, c.toYear);
    // The criteria read once: the pass over every operation is the search's whole cost.
    const DateMode dateMode = c.dateMode;
    const int searchMonth = c.searchMonth, searchYear = c.searchYear;
    const bool anyPointing = c.pointedFilter == PointedFilter::any;
    const auto pointing = static_cast<std::uint8_t>(c.pointedFilter);
    const bool byLabel = c.labelOn, byAmount = c.amountOn;

    for (int i = scope == SearchScope::global ? 0 : account.displayFrom; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        if (dateMode == DateMode::range) {
            const int n = operationDayNumber(i);
            if (n < fromNumber || n > toNumber) continue;
        } else if (dateMode == DateMode::month) {
            if (op.month != searchMonth || op.year != searchYear) continue;
        }
        if (!anyPointing && op.pointed != pointing) continue;
        if (byLabel && !labelMatches(op, criterion)) continue;
        if (byAmount && !amountMatches(op)) continue;
        addFound(i, count, sum);
    }
    foundCount = static_cast<std::int16_t>(count);
    foundTotal = sum;
}

// ---- Results view ---------------------------------------------------------------------------

// The results fill the register's window.
static int pageRows() { return windowRows(); }

static void drawTotal() {
    if (foundCount == 0) writeColored(70, 1, pc::green, pc::blue, "%s", "0          ");
    else setColors(pc::green, pc::blue), writeMoney(70, 1, displayAmount(foundTotal), 10, true);
}

// The status line of the results view, from column 2 to 63.
static void drawResultsStatus() {
    setCursor(2, statusRow());
    setColors(pc::red, pc::lightGrey);
    writeHere("F1 ");
    setColors(pc::black, pc::lightGrey);
    writeHere("Aide ");
    setColors(pc::red, pc::lightGrey);
    writeHere(" ECHAP ");
    setColors(pc::black, pc::lightGrey);
    writeHere("Retour       ");
    writeColored(29, statusRow(), pc::blue, pc::lightGrey, "%5d ", foundCount);
    // Both texts fill 29 characters, columns 35 to 63, so either covers the other.
    writeColored(35, statusRow(), pc::black, pc::lightGrey, "%s",
                 foundCount >= 2 ? "opérations trouvées          "_cp
                                 : "opération trouvée            "_cp);
}

// The balance line's total, the column heading and the status line of the results view.
static void drawResultsFrame() {
    writeColored(50, 1, pc::lightGrey, pc::blue, "%s", "      Somme totale");
    drawTotal();
    writeColored(71, 2, pc::blue, pc::cyan, "%s", "  Somme  ");
    drawResultsStatus();
}

void drawResultRows(int top) {
    setColors(pc::lightGrey, pc::black);
    double sum = top < foundCount ? foundSumBefore(top) : 0.0;
    for (int i = top; i < top + pageRows(); ++i) {
        int row = firstWindowRow + i - top;
        if (i >= foundCount) {
            writeTextAt(
                1, row,
                "            │   │                           │           │           │           "_cp);
            continue;
        }
        // The cells the register writes for the operation, with the separators after them.
        const int index = foundOperations[i];
        const Operation& op = account.operations[index];
        char date[16];
        if (dateCellText(op, date)) writeTextAt(1, row, date);
        else writeAt(1, row, " %02d/%02d/%4d ", op.day, op.month, op.year);
        for (int field = fieldPointed; field <= fieldAmount; ++field)
            writeFieldText(index, field, row);
        for (int column : {13, 17, 45, 57, 69})
            writeTextAt(column, row, "│"_cp);
        sum += op.amount;
        writeMoney(70, row, displayAmount(sum), 10, false);
        writeTextAt(cursorColumn, cursorRow, " ");
    }
    // Where the page stands in the list.
    const char* marker = "         ";
    if (foundCount < pageRows() + 1) marker = "* FIN *  "; // over all of the "M:" count
    else if (top == 0) marker = "* DEBUT *";
    else if (top + pageRows() == foundCount) marker = "** FIN **";
    writeColored(64, statusRow(), pc::black, pc::lightGrey, "%s", marker);
    setCursor(1, 3);
}

static void drawNoMatchBox() {
    writeColored(23, 9, pc::white, pc::red, "%34s", "");
    writeAt(23, 10, "%s", "  ═════  FIN DE RECHERCHE  ═════  "_cp);
    writeColored(23, 11, pc::yellow, pc::red, "%34s", "");
    writeAt(23, 12, "%s", "  Aucune opération ne correspond  "_cp);
    writeAt(23, 13, "%s", "       aux critères fournis.      "_cp);
    for (int row = 14; row <= 17; ++row)
        writeAt(23, row, "%34s", "");
    writeColored(35, 15, pc::white, pc::blue, "%s", "    OK    ");
    writeColored(45, 15, pc::black, pc::red, "%s", "▄"_cp);
    writeAt(36, 16, "%s", "▀▀▀▀▀▀▀▀▀▀"_cp);
    drawBoxShadow(pc::brown, 57, 10, 17, 25, 18, 34);
    setCursor(35, 15);
}

void showNoMatchBox() {
    drawNoMatchBox();
    for (;;) {
        int key = readKeyOrResize();
        if (key == keyEnter || key == keyEscape) return;
        if (key == keyResize) {
            layOutResultsAgain();
            drawNoMatchBox();
        }
    }
}

// Every found operation not yet marked gets its mark and enters the marked totals.
static void markFoundOperations() {
    for (int k = 0; k < foundCount; ++k)
        setMarked(foundOperations[k], true);
}

// ---- Printing the results --------------------------------------------------------------------

// Appends a formatted piece to the criteria in words.
static void appendWords(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
static void appendWords(char* out, std::size_t size, const char* format, ...) {
    std::size_t n = std::strlen(out);
    // Nothing is added once only the terminator fits. Otherwise vsnprintf cuts the piece to the
    // room left and terminates it: with size 256 and 250 characters there, 5 more fit.
    if (n + 1 >= size) return;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(out + n, size - n, format, arguments);
    va_end(arguments);
}

// The active criteria in words, the printout's title: "Recherche : Mars 1998, pointées,
// libellé contenant « eco » (majuscules ou non), montant ≥ 100.00 francs".
static void criteriaInWords(char* out, std::size_t size) {
    const SearchCriteria& c = searchCriteria;
    std::snprintf(out, size, "%s", "Recherche :");
    const char* comma = " ";
    if (c.dateMode == DateMode::range && c.toEnd)
        appendWords(out, size, "%sà partir du %02d/%02d/%04d"_cp, comma, c.fromDay, c.fromMonth,
                    c.fromYear);
    else if (c.dateMode == DateMode::range)
        appendWords(out, size, "%sdu %02d/%02d/%04d au %02d/%02d/%04d", comma, c.fromDay,
                    c.fromMonth, c.fromYear, c.toDay, c.toMonth, c.toYear);
    else if (c.dateMode == DateMode::month && c.searchMonth >= 1 && c.searchMonth <= 12)
        appendWords(out, size, "%s%s %d", comma, MonthNames[c.searchMonth - 1], c.searchYear);
    if (c.dateMode != DateMode::any) comma = ", ";
    if (c.pointedFilter != PointedFilter::any) {
        appendWords(out, size, "%s%s", comma,
                    c.pointedFilter == PointedFilter::pointed ? "pointées"_cp : "non pointées"_cp);
        comma = ", ";
    }
    if (c.labelOn) {
        appendWords(out, size, "%s%s « %s »%s"_cp, comma,
                    c.labelMode == LabelMode::contains ? "libellé contenant"_cp : "libellé"_cp,
                    c.labelText, c.ignoreCase ? " (majuscules ou non)" : "");
        comma = ", ";
    }
    if (c.amountOn) {
        static const char* const comparisons[comparisonCount] = {"<", "≤"_cp, "=", ">", "≥"_cp};
        char amount[24];
        moneyCell(c.threshold, 20, true, amount);
        for (std::size_t n = std::strlen(amount); n > 0 && amount[n - 1] == ' '; --n)
            amount[n - 1] = '\0';
        appendWords(out, size, "%smontant%s %s %s %s", comma,
                    c.absoluteValue ? " (valeur absolue)" : "",
                    comparisons[static_cast<int>(c.amountComparison) % comparisonCount], amount,
                    c.thresholdCurrency == 1 ? "euros" : "francs");
    }
}

// Every result, with the criteria as title (or the list's own) and the sums the view shows;
// where it went on the status line until the next key.
static void printResults(const char* title) {
    char words[256];
    if (title != nullptr) std::snprintf(words, sizeof words, "%s", title);
    else criteriaInWords(words, sizeof words);
    printRange({words, 0, 0, foundOperations, foundCount});
    setCursor(1, 3);
}

static void switchResultsCurrency() {
    // The stored sums stay as they are: displayAmount is applied while drawing, so redrawing the
    // total and the rows is enough.
    view.currency = showingEuros() ? 0 : 1;
    drawCurrencyName();
    drawBalanceLine(false);
    drawTotal();
    drawResultRows(resultsTop);
}

// The results put back over the register drawn again (after the help, or at a new height,
// where the page may start earlier so as to stay full).
static void drawResultsOverRegister() {
    const int lastTop = foundCount > pageRows() ? foundCount - pageRows() : 0;
    if (resultsTop > lastTop) resultsTop = lastTop;
    drawResultsFrame();
    drawResultRows(resultsTop);
}

void layOutResultsAgain() {
    redrawUnchangedRegister();
    drawResultsOverRegister();
}

// The view's keys until it closes: true for F5 (the criteria again), unless the list has a title
// of its own.
static bool runResults(const char* title) {
    drawResultsFrame();
    resultsTop = 0;
    drawResultRows(resultsTop);

    if (foundCount == 0) {
        showNoMatchBox();
        redrawUnchangedRegister(); // under the dialog, which comes back
        return true;
    }

    bool printedMessage = false; // the status line says where the results were printed
    for (;;) {
        const int lastTop = foundCount - pageRows(); // the top that shows the end of the list
        int top = resultsTop;
        int key = readKeyOrEvent();
        if (printedMessage) {
            writeColored(1, statusRow(), pc::red, pc::lightGrey, " ");
            drawResultsStatus();
            setCursor(1, 3);
            printedMessage = false;
        }
        switch (key) {
        case keyResize: layOutResultsAgain(); continue;
        case keyDown:
            if (foundCount > top + pageRows()) ++top;
            break;
        case keyUp:
            if (top > 0) --top;
            break;
        case keyHome: top = 0; break;
        case keyEnd:
            if (foundCount > pageRows()) top = lastTop;
            break;
        case keyPageUp:
            if (foundCount > pageRows()) top = top < pageRows() ? 0 : top - pageRows();
            break;
        case keyPageDown:
            if (foundCount > pageRows())
                top = top + pageRows() > lastTop ? lastTop : top + pageRows();
            break;
        case 'E':
        case 'e':
            if (modifiers.alt) switchResultsCurrency();
            break;
        case 'M':
        case 'm': markFoundOperations(); return false;
        case keyEscape: return false;
        case keyF5:
            if (title == nullptr) return true;
            break;
        case keyCtrlP:
            if (modifiers.ctrl) printResults(title), printedMessage = true;
            break;
        case keyPrinted: // the printing's outcome, until the next key
            printedMessage = showPrintOutcome();
            setCursor(1, 3);
            break;
        case keyF1:
            showHelpSummary(); // which draws the register again as it closes
            drawResultsOverRegister();
            break;
        default: break;
        }
        if (top != resultsTop) {
            resultsTop = top;
            drawResultRows(resultsTop);
        }
    }
}

bool showSearchResults() { return runResults(nullptr); }

void showOperationList(const std::int16_t* found, int count, const char* title) {
    int n = 0;
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
        addFound(found[k], n, sum);
    foundCount = static_cast<std::int16_t>(n);
    foundTotal = sum;
    runResults(title);
}
