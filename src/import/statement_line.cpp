// What a statement line says beyond its date and amount: whether it is a cheque, and its label.
#include "core/cheque.h"
#include "import/statement.h"
#include "import/statement_text.h"

using statement_text::fold;

long long chequeInLabel(std::string_view utf8) {
    return chequeInText(utf8.data(), utf8.size(), TextEncoding::utf8);
}

long long lineCheque(const StatementLine& line) {
    if (line.cents >= 0) return 0; // a deposit of cheques is no cheque of the account's
    if (line.kind != LineKind::other && line.chequeField > 0) return line.chequeField;
    long long n = chequeInLabel(line.name);
    return n > 0 ? n : chequeInLabel(line.memo);
}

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
    return line.name;
}
