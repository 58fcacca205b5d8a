// What a statement line says beyond its date and amount: whether it is a cheque, what kind of
// line the bank says it is, and its label.
#include "core/cheque.h"
#include "import/statement.h"
#include "import/statement_text.h"

using statement_text::fold;

long long chequeInLabel(std::string_view utf8) {
    return chequeInText(utf8.data(), utf8.size(), TextEncoding::utf8);
}

// ---- The kind of a line -----------------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || isDigit(c); }

// Whether folded text begins with word, whole.
bool beginsWithWord(std::string_view folded, std::string_view word) {
    return folded.substr(0, word.size()) == word &&
           (folded.size() == word.size() || !isLetter(folded[word.size()]));
}

// A card payment as Banque Populaire names it, the merchant in the memo: "130722 CB****6516",
// the day of the payment and the card's number, folded.
bool isDatedCardName(std::string_view folded) {
    if (folded.size() < 11 || folded.substr(6, 3) != " cb") return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (!isDigit(folded[i])) return false;
    bool stars = false;
    for (char c : folded.substr(9)) {
        if (c != '*' && c != 'x' && !isDigit(c)) return false;
        stars |= c == '*' || c == 'x';
    }
    return stars;
}

// What a label's first words say the line is, as French banks write them.
struct KindWord {
    const char* folded;
    LineKind kind;
};
constexpr KindWord kindWords[] = {
    {"cheque", LineKind::cheque},       {"cheq", LineKind::cheque},
    {"chq", LineKind::cheque},          {"vir", LineKind::transfer},
    {"virement", LineKind::transfer},   {"virt", LineKind::transfer},
    {"prlv", LineKind::directDebit},    {"prelevement", LineKind::directDebit},
    {"prel", LineKind::directDebit},    {"cb", LineKind::card},
    {"carte", LineKind::card},          {"facturette", LineKind::card},
    {"paiement cb", LineKind::card},    {"paiement par carte", LineKind::card},
    {"paiement carte", LineKind::card}, {"achat cb", LineKind::card},
    {"facture carte", LineKind::card},  {"retrait", LineKind::withdrawal},
    {"dab", LineKind::withdrawal},
};

LineKind kindInLabel(std::string_view utf8) {
    const std::string folded = fold(utf8);
    std::string_view s = folded;
    if (chequeInLabel(s) > 0) return LineKind::cheque; // "1234567 CHEQUE EMIS" too
    if (isDatedCardName(s)) return LineKind::card;
    for (const KindWord& w : kindWords)
        if (beginsWithWord(s, w.folded)) return w.kind;
    return LineKind::unsaid;
}

// What the name says, else the memo.
LineKind kindInLabels(const StatementLine& line) {
    const LineKind said = kindInLabel(line.name);
    return said != LineKind::unsaid ? said : kindInLabel(line.memo);
}

} // namespace

bool lineKindWord(std::string_view word) {
    const std::string folded = fold(word);
    for (const KindWord& w : kindWords)
        if (folded == w.folded) return true;
    return false;
}

long long lineCheque(const StatementLine& line) {
    if (line.cents >= 0) return 0; // a deposit of cheques is no cheque of the account's
    // The file's cheque number field where nothing says the line is of another kind; else the
    // label's number; else the field when the label reads as a cheque, which a type naming no
    // kind (OFX DEBIT, with a CHECKNUM on every line) leaves it to say.
    const LineKind said = kindInLabels(line);
    const bool field = line.chequeField > 0;
    if (field && (line.kind == LineKind::cheque ||
                  (line.kind == LineKind::unsaid && said == LineKind::unsaid)))
        return line.chequeField;
    const long long n = chequeInLabel(line.name);
    if (n > 0) return n;
    if (const long long m = chequeInLabel(line.memo); m > 0) return m;
    return field && said == LineKind::cheque ? line.chequeField : 0;
}

LineKind lineKindOf(const StatementLine& line) {
    if (lineCheque(line) > 0) return LineKind::cheque;
    if (line.kind != LineKind::unsaid && line.kind != LineKind::generic) return line.kind;
    return kindInLabels(line);
}

// ---- The label of a line ----------------------------------------------------------------------

std::string lineLabel(const StatementLine& line) {
    if (line.name.empty()) return line.memo;
    if (line.memo.empty()) return line.name;
    // What banks write as the name of a line whose memo says what it was, and how it is said
    // shortly before the memo.
    struct Generic {
        const char* name; // folded
        const char* shortly;
    };
    static const Generic generics[] = {
        {"facturette cb debitee", "CB"},
        {"facturette cb", "CB"},
        {"facture carte", "CB"},
        {"paiement par carte", "CB"},
        {"paiement carte", "CB"},
        {"achat cb", "CB"},
        {"carte", "CB"},
        {"cb", "CB"},
        {"prlv sepa", "PRLV"},
        {"prelevement sepa", "PRLV"},
        {"prelevement", "PRLV"},
        {"prlv", "PRLV"},
        {"vir sepa recu", "VIR"},
        {"vir sepa emis", "VIR"},
        {"vir sepa", "VIR"},
        {"virement sepa recu", "VIR"},
        {"virement sepa", "VIR"},
        {"virement recu", "VIR"},
        {"virement emis", "VIR"},
        {"virement", "VIR"},
        {"retrait dab", "RETRAIT"},
        {"retrait", "RETRAIT"},
        {"avoir carte", "AVOIR CB"},
        {"remboursement cb", "AVOIR CB"},
    };
    const std::string name = fold(line.name);
    for (const Generic& g : generics)
        if (name == g.name) return std::string(g.shortly) + " " + line.memo;
    if (isDatedCardName(name)) return "CB " + line.memo;
    return line.name;
}
