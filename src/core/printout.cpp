/*
 * Turns a range of the account into lines of tab-separated fields and hands them to a callback one
 * line at a time. writePrintout builds each one in a Line on the stack, whose first field names
 * the kind of line, and send passes it on before the next is begun. The order is fixed: the
 * heading lines, a line for each operation with rules between months, the totals, then the closing
 * line. Operations and balances come from shared state, so runningBalance must already be computed
 * for the same range.
 */
#include "core/printout.h"

#include "core/account.h"
#include "core/balances.h"
#include "core/money.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// One line of the document, its fields separated by tabs, built in place; a field that would
// not fit is cut (no field of the register comes near).
struct Line {
    static constexpr std::size_t capacity = 1024;
    char text[capacity];
    std::size_t length = 0;
    bool first = true;

    explicit Line(const char* kind) { add(kind); }
    void separate() {
        if (!first) text[length++] = '\t';
        first = false;
    }
    // Two bytes stay in reserve because separate and send write their tab and newline unchecked:
    // at length 1021 one more byte is taken, at 1022 none.
    bool room(std::size_t n) const { return length + n + 2 <= capacity; }
    void add(const char* utf8) {
        separate();
        for (std::size_t n = std::strlen(utf8), i = 0; i < n && room(1); ++i)
            text[length++] = utf8[i];
    }
    // A CP437 text as its glyphs (a label's bytes as the screen shows them).
    void addText(const char* cp437Text) {
        separate();
        // No CP437 glyph needs more than three bytes of UTF-8, so a glyph is written whole or not
        // at all.
        for (const char* p = cp437Text; *p != '\0' && room(3); ++p)
            length += static_cast<std::size_t>(
                cp437::glyphUtf8(static_cast<unsigned char>(*p), text + length));
    }
    // Bytes that should be UTF-8 (a file's path): a malformed sequence or a control
    // character becomes "?".
    void addUtf8(const char* bytes) {
        separate();
        std::size_t n = std::strlen(bytes), i = 0;
        while (i < n && room(4)) {
            std::size_t start = i;
            char32_t c = cp437::decodeUtf8(bytes, n, i);
            std::size_t k = i - start;
            // decodeUtf8 has moved i past the character, so k is the number of bytes it used; an
            // overlong form, say two bytes for a code below 0x80, fails here.
            bool minimal = k == (c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
            // A tab or a newline within a path would split the field or the line, so they are
            // replaced with the other control characters.
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF || !minimal ||
                (c >= 0xD800 && c < 0xE000))
                text[length++] = '?';
            else {
                std::memcpy(text + length, bytes + start, k);
                length += k;
            }
        }
    }
    void addMoney(double francs) {
        char cell[24];
        moneyCell(displayAmount(francs), 20, true, cell);
        std::size_t n = std::strlen(cell);
        // moneyCell pads to 20 columns but a field carries the bare amount: "12.50" loses its 15
        // spaces.
        while (n > 0 && cell[n - 1] == ' ')
            cell[--n] = '\0';
        add(cell);
    }
    void send(PrintSink sink, void* context) {
        text[length++] = '\n';
        sink(text, length, context);
    }
};

bool inRange(const PrintoutRange& r, const Operation& op) {
    return r.month == 0 || (op.month == r.month && op.year == r.year);
}

// The operations of the range in order, as indices: calls visit for each.
template <typename Visit> void forEachOperation(const PrintoutRange& r, Visit visit) {
    // The search's results win over month and year, and are visited in the order of found.
    if (r.found != nullptr) {
        for (int k = 0; k < r.foundCount; ++k)
            visit(static_cast<int>(r.found[k]));
        return;
    }
    for (int i = 0; i < account.count; ++i)
        if (inRange(r, account.operations[i])) visit(i);
}

void sendPair(const char* kind, const char* value, PrintSink sink, void* context) {
    Line line(kind);
    line.add(value);
    line.send(sink, context);
}

void sendTotal(const char* name, double francs, PrintSink sink, void* context) {
    Line line("total");
    line.addText(name);
    line.addMoney(francs);
    line.send(sink, context);
}

} // namespace

bool monthInWords(int month, int year, char* out, std::size_t size) {
    if (month < 1 || month > 12) return false;
    // Ten bytes of name, a space, a four-digit year and the final zero make 16, the least size out
    // may have.
    std::snprintf(out, size, "%.10s %d", MonthNames[month - 1], year);
    return true;
}

// Counts with the same walk as writePrintout, so the number agrees with the operation lines it
// would write.
int printoutOperations(const PrintoutRange& range) {
    int n = 0;
    forEachOperation(range, [&n](int) { ++n; });
    return n;
}

void writePrintout(const PrintoutRange& range, const char* accountName, PrintSink sink,
                   void* context) {
    const bool search = range.found != nullptr;
    {
        Line line("talvor-impression 1");
        line.send(sink, context);
    }
    {
        Line line("compte");
        line.addUtf8(accountName);
        line.send(sink, context);
        Line words("plage");
        words.addText(range.words);
        words.send(sink, context);
    }
    sendPair("devise", showingEuros() ? "euros" : "francs", sink, context);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", today.day, today.month, today.year);
    sendPair("date", date, sink, context);
    {
        Line line("colonnes");
        for (const char* heading : {"Date", "P", "Libellé", "Débit", "Crédit"})
            line.add(heading);
        line.add(search ? "Somme" : bankBalances() ? "Solde talvor" : "Solde réel");
        line.send(sink, context);
    }

    int count = 0, previous = -1;
    forEachOperation(range, [&](int i) {
        const Operation& op = account.operations[i];
        // The first operation gets no rule. 31/01 followed by 01/02 gets one, and so does 01/2025
        // followed by 01/2026, since the year is compared too.
        if (previous >= 0 && (account.operations[previous].month != op.month ||
                              account.operations[previous].year != op.year)) {
            Line rule("mois");
            rule.send(sink, context);
        }
        previous = i;
        ++count;
        Line line("ligne");
        char cell[16];
        std::snprintf(cell, sizeof cell, "%02d/%02d/%04d", op.day, op.month, op.year);
        line.add(cell);
        line.add(op.pointed ? "x" : "");
        char label[labelCharacters + 1];
        labelText(op.label, label);
        line.addText(label);
        // A debit is written without its sign, in its own column. An empty field still adds its
        // tab, so a zero amount leaves both columns blank and the balance stays in the last one.
        if (op.amount < 0) line.addMoney(-op.amount);
        else line.add("");
        if (op.amount > 0) line.addMoney(op.amount);
        else line.add("");
        line.addMoney(runningBalance[i]);
        line.send(sink, context);
    });

    sendTotal("Solde réel"_cp, realBalance, sink, context);
    sendTotal("Solde talvor", bankBalance, sink, context);
    char name[48];
    if (search) {
        // The cumulative sum at the last result is the total; without the test on count, an empty
        // search would read found[-1].
        sendTotal("Somme totale", count > 0 ? runningBalance[range.found[count - 1]] : 0.0, sink,
                  context);
    } else {
        std::snprintf(name, sizeof name, "%d %s", notPointedCount, "non pointé(s)"_cp);
        sendTotal(name, notPointedSum, sink, context);
    }
    Line total("total");
    // Zero takes the singular, as French does.
    total.addText(search ? (count > 1 ? "Opérations trouvées"_cp : "Opération trouvée"_cp)
                         : (count > 1 ? "Opérations imprimées"_cp : "Opération imprimée"_cp));
    std::snprintf(name, sizeof name, "%d", count);
    total.add(name);
    total.send(sink, context);
    Line end("fin");
    end.send(sink, context);
}
