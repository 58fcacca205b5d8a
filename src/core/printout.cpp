/*
 * Writes the account's operations, or one month's summary, as a document of tab-separated lines
 * for a print sink. A range is either a list of found operations, one month or the whole account;
 * a single walk over it serves the count, the sums and the rows, so that they agree. Each line is
 * built in a Line from its record's name and its fields, then handed to the sink as soon as it is
 * complete. Labels held in CP437 and text already in UTF-8 take different paths into a line, and
 * amounts in francs are converted to the display currency on the way. Both kinds of document share
 * the same header and finish with an end record.
 */
#include "core/printout.h"

#include "core/account.h"
#include "core/balances.h"
#include "core/categories.h"
#include "core/money.h"
#include "platform/cp437.h"
#include "platform/print_protocol.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using print_protocol::Record;

// One line of the document, its fields separated by tabs, built in place; a field that would
// not fit is cut (no field of the register comes near).
struct Line {
    static constexpr std::size_t capacity = 1024;
    char text[capacity];
    std::size_t length = 0;
    bool first = true;

    // The record's name is the first field; first is still true at this point, so no tab precedes
    // it.
    explicit Line(const char* name) { add(name); }
    explicit Line(Record record) : Line(print_protocol::form(record).name) {}
    void separate() {
        if (!first) text[length++] = '\t';
        first = false;
    }
    // The 2 keeps bytes back for a tab or the final newline, which are written without a call to
    // room. With 1024 bytes, room(1) accepts a length of 1021 and refuses 1022.
    bool room(std::size_t n) const { return length + n + 2 <= capacity; }
    void add(const char* utf8) {
        separate();
        for (std::size_t n = std::strlen(utf8), i = 0; i < n && room(1); ++i)
            text[length++] = utf8[i];
    }
    // A CP437 text as its glyphs (a label's bytes as the screen shows them).
    void addText(const char* cp437Text) {
        // For CP437 bytes only; UTF-8 passed here would have each of its bytes turned into a glyph
        // of its own. A glyph takes up to 3 bytes in UTF-8, hence room(3).
        separate();
        for (const char* p = cp437Text; *p != '\0' && room(3); ++p)
            length += static_cast<std::size_t>(
                cp437::glyphUtf8(static_cast<unsigned char>(*p), text + length));
    }
    // Bytes that should be UTF-8 (a file's path): a malformed sequence or a control
    // character becomes "?".
    void addUtf8(const char* bytes) {
        // Tabs and newlines count as control characters here, so a path that contains them cannot
        // split the field or the line.
        separate();
        std::size_t n = std::strlen(bytes), i = 0;
        while (i < n && room(4)) {
            std::size_t start = i;
            char32_t c = cp437::decodeUtf8(bytes, n, i);
            std::size_t k = i - start;
            // k is the number of bytes the decoder consumed, compared with the shortest encoding
            // of c. An "é" (0xE9) in 2 bytes passes; a "/" (0x2F) spelled in 2 bytes fails, since
            // 1 is expected.
            bool minimal = k == (c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF || !minimal ||
                (c >= 0xD800 && c < 0xE000))
                text[length++] = '?';
            else {
                std::memcpy(text + length, bytes + start, k);
                length += k;
            }
        }
    }
    // An amount in the display currency, as paper shows it.
    void addMoney(double francs) {
        // The result holds U+202F as UTF-8, so it goes through add and not addText.
        char amount[paperMoneyBytes];
        moneyOnPaper(displayAmount(francs), amount);
        add(amount);
    }
    void addDate(int day, int month, int year) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
        add(date);
    }
    // The sink receives a length and no terminator. The bytes belong to this Line, often a
    // temporary that ends with the statement, so a sink that needs them later must copy them. A
    // Line is sent once, as nothing resets its length.
    void send(PrintSink sink, void* context) {
        text[length++] = '\n';
        sink(text, length, context);
    }
};

// Month 0 stands for the whole account, and the year is then ignored.
bool inRange(const PrintoutRange& r, const Operation& op) {
    return r.month == 0 || (op.month == r.month && op.year == r.year);
}

// The operations of the range in order, as indices: calls visit for each.
template <typename Visit> void forEachOperation(const PrintoutRange& r, Visit visit) {
    // A list of results wins over the month, and its own order is kept. A list that is present but
    // has a foundCount of 0 visits nothing; it does not fall back to the account.
    if (r.found != nullptr) {
        for (int k = 0; k < r.foundCount; ++k)
            visit(static_cast<int>(r.found[k]));
        return;
    }
    for (int i = 0; i < account.count; ++i)
        if (inRange(r, account.operations[i])) visit(i);
}

struct Date {
    int day, month, year;
    // A single number for the day, so that dates compare with < and >.
    int number() const { return dateDayNumber(day, month, year); }
};

Date dateOf(const Operation& op) { return {op.day, op.month, op.year}; }

// The first of a month goes back to the last day of the one before: 01/12/2026 gives 30/11/2026,
// and 01/01/2027 gives 31/12/2026.
Date dayBefore(Date d) {
    if (d.day > 1) return {d.day - 1, d.month, d.year};
    if (d.month > 1) return {monthLength(d.month - 1, d.year), d.month - 1, d.year};
    return {31, 12, d.year - 1};
}

// What the range holds: its first and last rows, its dates, the sums of its columns (all its
// operations, and the pointed ones that move the bank balance).
struct Extent {
    // first and last are indices in the account, in visiting order; -1 means that the range holds
    // no operation.
    int count = 0, first = -1, last = -1;
    bool dated = false; // a period to name: a month, or rows
    Date start{}, end{};
    double debits = 0, credits = 0, pointedDebits = 0, pointedCredits = 0;
};

// Debits are added up as positive figures: a pointed operation of -50 adds 50 to both debits and
// pointedDebits.
Extent extentOf(const PrintoutRange& range) {
    Extent e;
    forEachOperation(range, [&e](int i) {
        const Operation& op = account.operations[i];
        // The first operation visited seeds both dates, since the zero dates of a new Extent would
        // otherwise win as the earliest.
        if (e.count++ == 0) e.first = i, e.start = e.end = dateOf(op);
        e.last = i;
        // Both ends are sought among all the operations, because a list of results need not run by
        // date.
        if (dateOf(op).number() < e.start.number()) e.start = dateOf(op);
        if (dateOf(op).number() > e.end.number()) e.end = dateOf(op);
        double& column = op.amount < 0 ? e.debits : e.credits;
        double& pointed = op.amount < 0 ? e.pointedDebits : e.pointedCredits;
        column += op.amount < 0 ? -op.amount : op.amount;
        if (op.pointed) pointed += op.amount < 0 ? -op.amount : op.amount;
    });
    e.dated = e.count > 0;
    // A month is named from its first to its last day, whatever days its operations fall on, and
    // even when it holds none.
    if (range.found == nullptr && range.month >= 1 && range.month <= 12) {
        e.dated = true;
        e.start = {1, range.month, range.year};
        e.end = {monthLength(range.month, range.year), range.month, range.year};
    }
    return e;
}

// The running balance before the range's first row: that of the operation above it (of the
// last one dated before the month when the month holds none).
double openingBalance(const Extent& e) {
    // With first at 5 the balance is the one after operation 4; with first at 0 nothing stands
    // above and it is 0.
    int above = e.first;
    if (above < 0) {
        above = 0;
        // Relies on the account being in date order. If three operations precede an empty month,
        // above stops at 3 and the balance is that of operation 2.
        while (above < account.count && operationDayNumber(above) < e.start.number())
            ++above;
    }
    return above > 0 ? runningBalanceOf(above - 1) : 0.0;
}

// A line above or below the rows: a label, then the debit, credit and balance columns, the
// amounts given in francs (none where a column is left empty).
struct LineAmounts {
    // Pointers, so that an empty column (null) differs from an amount of 0, which is printed. They
    // refer to the caller's variables and are used only during the call.
    const double *debit, *credit, *balance;
};

void sendTableLine(Record record, const char* label, LineAmounts amounts, PrintSink sink,
                   void* context) {
    Line line(record);
    line.addText(label);
    for (const double* amount : {amounts.debit, amounts.credit, amounts.balance}) {
        // An empty field still writes its tab, which keeps the later amounts in their own columns.
        if (amount != nullptr) line.addMoney(*amount);
        else line.add("");
    }
    line.send(sink, context);
}

// "Solde au 30/11/2026", CP437.
void balanceOn(Date d, char* out, std::size_t size) {
    std::snprintf(out, size, "Solde au %02d/%02d/%04d", d.day, d.month, d.year);
}

// The name is CP437 and the value UTF-8 or plain digits, hence addText for one and add for the
// other.
void sendTotal(const char* name, const char* value, PrintSink sink, void* context) {
    Line line(Record::total);
    line.addText(name);
    line.add(value);
    line.send(sink, context);
}

void sendMoneyTotal(const char* name, double francs, PrintSink sink, void* context) {
    char text[paperMoneyBytes];
    moneyOnPaper(displayAmount(francs), text);
    sendTotal(name, text, sink, context);
}

void sendCount(const char* name, int n, PrintSink sink, void* context) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    sendTotal(name, text, sink, context);
}

// The row of the operation at i, with the balance its last column shows.
void sendRow(int i, double balance, PrintSink sink, void* context) {
    const Operation& op = account.operations[i];
    Line line(Record::row);
    line.addDate(op.day, op.month, op.year);
    line.add(op.pointed ? "x" : "");
    char label[labelCharacters + 1];
    labelText(op.label, label);
    line.addText(label);
    // A debit is printed without its sign, as its column already tells it. An amount of 0 leaves
    // both columns empty.
    if (op.amount < 0) line.addMoney(-op.amount);
    else line.add("");
    if (op.amount > 0) line.addMoney(op.amount);
    else line.add("");
    line.addMoney(balance);
    line.send(sink, context);
}

} // namespace

// On a month outside 1 to 12, out is left untouched, so the caller must not read it after false.
bool monthInWords(int month, int year, char* out, std::size_t size) {
    if (month < 1 || month > 12) return false;
    std::snprintf(out, size, "%.10s %d", MonthNames[month - 1], year);
    return true;
}

// Uses the same walk as writePrintout, so this is the number of rows that it would send.
int printoutOperations(const PrintoutRange& range) {
    int n = 0;
    forEachOperation(range, [&n](int) { ++n; });
    return n;
}

// The folder of the account file, for the PDF's name beside it.
static int folderLength(const char* accountName) {
    // The slash is counted: "comptes/2026.dat" gives 8, and the stem lands in the same folder. A
    // bare file name gives 0 and a stem without a folder.
    const char* slash = std::strrchr(accountName, '/');
    return slash != nullptr ? static_cast<int>(slash - accountName + 1) : 0;
}

// Gives the path without an extension, such as "comptes/talvor-2026-11" for November 2026.
bool printoutStem(const PrintoutRange& range, const char* accountName, char* out,
                  std::size_t size) {
    const int folder = folderLength(accountName);
    char name[32];
    if (range.found != nullptr) std::snprintf(name, sizeof name, "talvor-recherche");
    else if (range.month == 0) std::snprintf(name, sizeof name, "talvor-tout");
    else std::snprintf(name, sizeof name, "talvor-%04d-%02d", range.year, range.month);
    const int n = std::snprintf(out, size, "%.*s%s", folder, accountName, name);
    // snprintf returns the length it needed, so n equal to size already means that the text was
    // cut. On false, out must not be used as a path.
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

// The lines that open every document: its first line, the account, the range and its period,
// the currency and the day of printing.
static void sendHeader(const char* accountName, const char* words, const char* period,
                       PrintSink sink, void* context) {
    // Takes the constructor from text, not from a Record: this line comes from the protocol itself
    // and must precede every record.
    Line(print_protocol::firstLine).send(sink, context);
    Line line(Record::account);
    line.addUtf8(accountName);
    line.send(sink, context);
    Line range(Record::range);
    range.addText(words);
    range.send(sink, context);
    if (period != nullptr) {
        Line dates(Record::period);
        dates.add(period);
        dates.send(sink, context);
    }
    Line currency(Record::currency);
    currency.add(showingEuros() ? "euros" : "francs");
    currency.send(sink, context);
    Line date(Record::date);
    date.addDate(today.day, today.month, today.year);
    date.send(sink, context);
}

// extentOf runs through the range before anything is sent, because the period and the opening
// balance come above the rows. The rows are then sent in a second walk, so the account and the
// result list must not change during the call.
void writePrintout(const PrintoutRange& range, const char* accountName, PrintSink sink,
                   void* context) {
    const bool search = range.found != nullptr;
    const Extent extent = extentOf(range);
    char period[48];
    std::snprintf(period, sizeof period, "du %02d/%02d/%04d au %02d/%02d/%04d", extent.start.day,
                  extent.start.month, extent.start.year, extent.end.day, extent.end.month,
                  extent.end.year);
    sendHeader(accountName, range.words, extent.dated ? period : nullptr, sink, context);
    {
        Line line(Record::headings);
        // These headings are UTF-8 and go through add; the texts marked _cp below go through
        // addText.
        for (const char* heading : {"Date", "P", "Libellé", "Débit", "Crédit"})
            line.add(heading);
        line.add(search ? "Cumul" : bankBalances() ? "Solde bancaire (pointé)" : "Solde réel");
        line.send(sink, context);
    }

    char label[48];
    const double opening = openingBalance(extent);
    // Results picked from here and there have no balance to start from, so a search gets no
    // opening line. The line is dated the day before the period: for November 2026, "Solde au
    // 31/10/2026".
    if (!search && extent.dated) {
        balanceOn(dayBefore(extent.start), label, sizeof label);
        sendTableLine(Record::opening, label, {nullptr, nullptr, &opening}, sink, context);
    }
    // The results' cumulative sums, as their view sums them: in the list's order, from 0.
    int previous = -1;
    double cumulative = 0.0;
    forEachOperation(range, [&](int i) {
        const Operation& op = account.operations[i];
        // The rule goes between two rows of different months, never above the first row, where
        // previous is still -1. The year is compared too, so November 2025 next to November 2026
        // is separated.
        if (previous >= 0 && (account.operations[previous].month != op.month ||
                              account.operations[previous].year != op.year))
            Line(Record::monthRule).send(sink, context);
        previous = i;
        cumulative += op.amount;
        sendRow(i, search ? cumulative : runningBalanceOf(i), sink, context);
    });

    // The empty case is tested first because extent.last is then -1, which is no operation; the
    // balance has not moved from the opening one.
    const double closing = extent.count == 0 ? opening
                           : search          ? cumulative
                                             : runningBalanceOf(extent.last);
    // Only a search shows its balance on this line; otherwise it comes below, on a line of its own
    // with its date.
    sendTableLine(Record::closing, "Total des opérations"_cp,
                  {&extent.debits, &extent.credits, search ? &closing : nullptr}, sink, context);
    if (search) {
        // The plural starts at 2, so 0 takes the singular, as French does.
        sendCount(extent.count > 1 ? "Opérations trouvées"_cp : "Opération trouvée"_cp,
                  extent.count, sink, context);
    } else {
        // The bank balance moves with the pointed operations only.
        if (bankBalances())
            sendTableLine(Record::closing, "dont pointées"_cp,
                          {&extent.pointedDebits, &extent.pointedCredits, nullptr}, sink, context);
        if (extent.dated) {
            balanceOn(extent.end, label, sizeof label);
            sendTableLine(Record::closing, label, {nullptr, nullptr, &closing}, sink, context);
        }
        // These totals, and the operations not pointed below, are the account's own figures and do
        // not depend on the range printed.
        sendMoneyTotal("Solde réel du compte"_cp, realBalance, sink, context);
        sendMoneyTotal("Solde bancaire du compte (pointé)"_cp, bankBalance, sink, context);
        // Zero has its own wording; otherwise the count opens the label, as in "3 opérations non
        // pointées" or "1 opération non pointée".
        if (notPointedCount == 0)
            std::snprintf(label, sizeof label, "%s", "Aucune opération non pointée"_cp);
        else
            std::snprintf(label, sizeof label, "%d %s", notPointedCount,
                          notPointedCount > 1 ? "opérations non pointées"_cp
                                              : "opération non pointée"_cp);
        sendMoneyTotal(label, notPointedSum, sink, context);
        sendCount(extent.count > 1 ? "Opérations imprimées"_cp : "Opération imprimée"_cp,
                  extent.count, sink, context);
    }
    Line(Record::end).send(sink, context);
}

// ---- The month's picture ------------------------------------------------------------------------

void shortMonthName(int month, int year, char* out, std::size_t size) {
    static constexpr const char* names[12] = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                              "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
    // Months 1 to 12 map to 0 to 11: 1 + 11 is 12, which gives 0, and 12 + 11 is 23, which gives
    // 11. The name is UTF-8, to be added with add.
    std::snprintf(out, size, "%s %04d", names[(month + 11) % 12], year);
}

bool monthPictureStem(int month, int year, const char* accountName, char* out, std::size_t size) {
    // Builds its path like printoutStem, with "bilan" in the name so that the picture and the
    // printout of one month get different files.
    const int n = std::snprintf(out, size, "%.*stalvor-bilan-%04d-%02d", folderLength(accountName),
                                accountName, year, month);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

namespace {

// An amount in the display currency as a number, for the charts: "-1234.56".
void addNumber(Line& line, double francs) {
    char number[48];
    std::snprintf(number, sizeof number, "%.2f", displayAmount(francs));
    // A small negative amount such as -0.004 prints as "-0.00"; the charts get a plain "0.00"
    // instead.
    line.add(std::strcmp(number, "-0.00") == 0 ? "0.00" : number);
}

} // namespace

// picture.month must be from 1 to 12, as monthInWords fills words only then. The figures arrive
// already summed in picture; nothing is added up here.
void writeMonthPicture(const MonthPicture& picture, const char* accountName, PrintSink sink,
                       void* context) {
    const Date first{1, picture.month, picture.year};
    const Date last{monthLength(picture.month, picture.year), picture.month, picture.year};
    char words[32], period[48], label[48];
    monthInWords(picture.month, picture.year, words, sizeof words);
    std::snprintf(period, sizeof period, "du %02d/%02d/%04d au %02d/%02d/%04d", first.day,
                  first.month, first.year, last.day, last.month, last.year);
    sendHeader(accountName, words, period, sink, context);
    {
        // Follows the common header and tells the reader of the document that a month's picture
        // comes next, not a table of rows.
        Line line(Record::kind);
        line.add(print_protocol::monthPictureKind);
        line.send(sink, context);
    }
    for (int t = 0; t < picture.totalCount; ++t) {
        const CategoryTotal& total = picture.totals[t];
        Line line(Record::category);
        // A negative category means that none was given and must not reach categoryName. The two
        // names also differ in encoding: the fixed one is added as it is, the category's as CP437.
        if (total.category < 0) line.add(unclassedName);
        else line.addText(categoryName(total.category));
        line.addMoney(total.debits);
        line.addMoney(total.credits);
        // Each sum is sent twice: above as paper shows it, with grouped units and a comma, here as
        // a plain number for drawing. The order of the fields is part of the format.
        addNumber(line, total.debits);
        addNumber(line, total.credits);
        char count[16];
        std::snprintf(count, sizeof count, "%d", total.count);
        line.add(count);
        line.send(sink, context);
    }
    // One record per month, in the order of picture.balances, with the closing balance both as
    // text and as a number.
    for (const MonthBalance& b : picture.balances) {
        Line line(Record::monthBalance);
        char name[24];
        shortMonthName(b.month, b.year, name, sizeof name);
        line.add(name);
        line.addMoney(b.closing);
        addNumber(line, b.closing);
        line.send(sink, context);
    }
    // label is used again for the closing balance below; that works because sendMoneyTotal sends
    // its line before it returns.
    balanceOn(dayBefore(first), label, sizeof label);
    sendMoneyTotal(label, picture.opening, sink, context);
    sendMoneyTotal("Crédits du mois"_cp, picture.credits, sink, context);
    sendMoneyTotal("Débits du mois"_cp, picture.debits, sink, context);
    balanceOn(last, label, sizeof label);
    sendMoneyTotal(label, picture.closing, sink, context);
    sendCount(picture.count > 1 ? "Opérations du mois"_cp : "Opération du mois"_cp, picture.count,
              sink, context);
    Line(Record::end).send(sink, context);
}
