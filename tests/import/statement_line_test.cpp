// What a statement line says beyond its date and amount: the kind the file's type field and the
// label state, and the cheque number that goes with it.
#include "statement_test_support.h"

namespace {

TEST(StatementLine, KindsAsTheFileAndTheLabelSayThem) {
    struct Case {
        LineKind field; // what the file's type field says
        const char* name;
        const char* memo;
        long long cents, chequeField;
        LineKind kind;
        long long cheque;
    } cases[] = {
        {LineKind::transfer, "LOYER", "", -100, 0, LineKind::transfer, 0},
        {LineKind::other, "FRAIS", "", -100, 0, LineKind::other, 0},
        {LineKind::generic, "PRLV SEPA EDF", "", -100, 0, LineKind::directDebit, 0},
        {LineKind::generic, "LOYER", "", -100, 0, LineKind::unsaid, 0},
        {LineKind::unsaid, "FACTURETTE CB", "BOULANGERIE", -100, 0, LineKind::card, 0},
        {LineKind::unsaid, "CB: CARREFOUR", "", -100, 0, LineKind::card, 0},
        {LineKind::unsaid, "130722 CB****6516", "LECLERC", -100, 0, LineKind::card, 0},
        {LineKind::unsaid, "", "RETRAIT DAB 28/07", -100, 0, LineKind::withdrawal, 0},
        {LineKind::unsaid, "VIREMENT RECU ACME", "", 100, 0, LineKind::transfer, 0},
        {LineKind::unsaid, "REMISE CHEQUE 3446335", "", 100, 0, LineKind::unsaid, 0},
        {LineKind::unsaid, "CBA", "", -100, 0, LineKind::unsaid, 0},
        // Cheques: a number from the field where nothing says another kind, or the label's.
        {LineKind::generic, "CHEQUE", "", -100, 371, LineKind::cheque, 371},
        {LineKind::generic, "CHEQUE", "", -100, 0, LineKind::cheque, 0},
        {LineKind::generic, "PAIEMENT", "", -100, 6727075924, LineKind::unsaid, 0},
        {LineKind::card, "CHEQUE 1234567", "", -100, 6727075924, LineKind::cheque, 1234567},
        {LineKind::cheque, "VIR X", "", -100, 12, LineKind::cheque, 12},
        {LineKind::unsaid, "LOYER", "", -100, 12, LineKind::cheque, 12},
        {LineKind::unsaid, "PRLV LOYER", "", -100, 12, LineKind::directDebit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.memo);
        StatementLine l{};
        l.kind = c.field;
        l.name = c.name, l.memo = c.memo;
        l.cents = c.cents, l.chequeField = c.chequeField;
        EXPECT_EQ(lineKindOf(l), c.kind);
        EXPECT_EQ(lineCheque(l), c.cheque);
    }
}

} // namespace
