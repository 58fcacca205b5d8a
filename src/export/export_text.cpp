#include "export/export_text.h"

#include "core/categories.h"
#include "platform/cp437.h"

#include <cstring>

// ---- Amounts ---------------------------------------------------------------------------------
//
// Amounts are stored in francs as doubles. An amount typed in euros was multiplied by 6.55957,
// so francs need not be whole cents, and euros almost never are. CSV and QIF show two
// decimals. The running balances of the CSV are the exact sums of the register (as on the
// screen) rounded once, so the rounded amounts of a long account may not add up to them to
// the cent. The journal keeps up to eight decimals, so that the sums of ledger and hledger,
// shown with two decimals by the commodity directive, round to the register's balances.

double inCurrency(double francs, bool euros) { return euros ? francs / euroRate : francs; }

// A zero must not show a sign: "-0.00" becomes "0.00".
static void dropSignOfZero(char* text) {
    if (text[0] != '-' || std::strpbrk(text, "123456789") != nullptr) return;
    std::memmove(text, text + 1, std::strlen(text));
}

// "%.2f", the screen's rounding.
void formatCents(double value, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%.2f", value);
    dropSignOfZero(out);
}

// Eight decimals, trailing zeros dropped down to two: -249.90, 65.5957, 15.24490189.
void formatPrecise(double value, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%.8f", value);
    char* end = out + std::strlen(out);
    while (end[-1] == '0' && end[-3] != '.')
        *--end = '\0';
    dropSignOfZero(out);
}

// ---- Labels ----------------------------------------------------------------------------------

int toUtf8(const char* text, int length, char* out) {
    int k = 0;
    for (int i = 0; i < length; ++i)
        k += cp437::glyphUtf8(static_cast<unsigned char>(text[i]), out + k);
    out[k] = '\0';
    return k;
}

void writeCsvField(std::FILE* out, const char* text) {
    if (std::strpbrk(text, ",\"\r\n") == nullptr) {
        std::fputs(text, out);
        return;
    }
    std::fputc('"', out);
    for (const char* p = text; *p; ++p) {
        if (*p == '"') std::fputc('"', out);
        std::fputc(*p, out);
    }
    std::fputc('"', out);
}

// ---- Journal ---------------------------------------------------------------------------------

// The description of a transaction: the label without what the two tools would read as
// something else. A ";" starts a comment (hledger anywhere, ledger after two spaces), so it
// becomes ","; the no-break space becomes a space, as hledger skips it like one; spaces at
// the ends are dropped, as both tools drop them. An empty label gets a placeholder.
void journalDescription(const char* label, char* out) {
    char text[labelBytes + 1];
    int length = labelLength(label);
    std::memcpy(text, label, static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        if (text[i] == ';') text[i] = ',';
        if (static_cast<unsigned char>(text[i]) == 0xFF) text[i] = ' ';
    }
    int first = 0;
    while (first < length && text[first] == ' ')
        ++first;
    while (length > first && text[length - 1] == ' ')
        --length;
    if (length == first) {
        std::snprintf(out, utf8LabelSize, "%s", "Sans libellé");
        return;
    }
    toUtf8(text + first, length - first, out);
}

// The category's account (its journal name, CP437) under "dépenses:" or "revenus:", into out
// (UTF-8): a category already named after that side ("Revenus:Salaire") is not named twice.
static void otherAccount(bool debit, const char* name, char* out) {
    const char* side = debit ? "dépenses" : "revenus";
    const char* own = debit ? "dépenses:"_cp : "revenus:";
    const std::size_t n = std::strlen(own);
    if (std::strncmp(name, own, n) == 0 || (debit && std::strncmp(name, "depenses:", n) == 0))
        name += n;
    const int k = std::snprintf(out, journalAccountSize, "%s:", side);
    toUtf8(name, static_cast<int>(std::strlen(name)), out + k);
}

void journalOtherAccount(const Operation& op, char* out) {
    if (op.amount == 0) {
        std::snprintf(out, journalAccountSize, "%s", "capitaux:divers");
        return;
    }
    char name[categoryNameBytes + 16];
    categoryAccountName(operationCategory(op), name, sizeof name);
    otherAccount(op.amount < 0, name, out);
}
