// Every fixture is the same January statement written by a different bank or program: each
// must read to exactly the same lines.
#include "statement_test_support.h"

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// Reads statement files through readFixture, which loads the bytes and lets readStatement pick the
// format, and compares the result with tables of expected lines. The january table is shared by
// files of several formats, and FixtureCase holds what may differ between them: label of a cheque,
// currency, period, closing balance, memos and positions in the file. Other tests check accounts
// and kinds, dates under other time zones and the choice of a format. The last one calls the
// readers directly with damaged bytes, so that each must refuse them by itself.
struct Expected {
    StatementDate date;
    long long cents;
    const char* name;
    long long cheque;
};

// Amounts are in cents and a cheque of 0 means none. They add up to 181340, which with the opening
// 100000 gives the closing 281340; an amount changed here must change that total and the closing
// balances of the fixtures too.
const Expected january[] = {
    {{2, 1, 2024}, -4500, "CHEQUE 1234567", 1234567},
    {{5, 1, 2024}, -6235, "CB CARREFOUR 03/01", 0},
    {{8, 1, 2024}, 215000, "VIR SALAIRE ACME", 0},
    {{10, 1, 2024}, -7800, "PRLV EDF", 0},
    {{15, 1, 2024}, -1250, "CB BOULANGERIE", 0},
    {{16, 1, 2024}, -1250, "CB BOULANGERIE", 0},
    {{20, 1, 2024}, -12000, "CHEQUE 1234568", 1234568},
    {{25, 1, 2024}, -250, "FRAIS TENUE DE COMPTE", 0},
    {{31, 1, 2024}, -375, "COTISATION CARTE", 0},
};

// The card's own statement: its payments of the same month.
const Expected cardJanuary[] = {
    {{5, 1, 2024}, -6235, "CB CARREFOUR 03/01", 0},
    {{15, 1, 2024}, -1250, "CB BOULANGERIE", 0},
    {{16, 1, 2024}, -1250, "CB BOULANGERIE", 0},
    {{31, 1, 2024}, -375, "COTISATION CARTE", 0},
};

struct FixtureCase {
    const char* file;
    const char* chequeLabel; // how the file writes "CHEQUE " in the labels
    const char* currency;
    bool hasPeriod;
    std::optional<long long> closingCents; // on 31/01/2024 when given
    int firstLine, lastLine;               // sourceLine of the first and the last line
    // Only the lines listed are checked. An empty memo in the list is a check as well: the line
    // must have none.
    std::vector<std::pair<std::size_t, std::string>> memos; // line index, memo
};

// The CSV files put one operation on a line, so their nine lines run from 2 to 10 or from 8 to 16,
// while releve.ofx spreads them from 40 to 101. An edit of a fixture that moves its lines must be
// followed here.
const FixtureCase fixtures[] = {
    {"releve.ofx",
     "CHEQUE ",
     "EUR",
     true,
     281340,
     40,
     101,
     {{1, "Carte n° 4970 XXXX XXXX 1234"}, {3, "Prélèvement électricité échéance n°1"}, {0, ""}}},
    {"releve-v2.ofx",
     "CHEQUE ",
     "EUR",
     true,
     281340,
     26,
     87,
     {{2, "Virement reçu & crédité"}, {3, "Prélèvement électricité"}}},
    {"releve.qif",
     "CHEQUE ",
     "",
     false,
     std::nullopt,
     8,
     48,
     {{1, "Paiement carte du 03/01"}, {3, "Prélèvement électricité"}}},
    {"banque-a.csv", "CHEQUE ", "", false, 281340, 8, 16, {{1, ""}}},
    {"banque-b.csv",
     "CHEQUE ",
     "",
     false,
     std::nullopt,
     2,
     10,
     {{1, "Paiement par carte, le 03/01"}, {2, "Virement \"SALAIRE JANVIER\""}, {0, ""}}},
    {"banque-c.csv", "CHQ. ", "EUR", false, std::nullopt, 2, 10, {{3, ""}}},
    {"sans-entete.csv", "CHEQUE ", "", false, std::nullopt, 2, 10, {{0, ""}}},
};

// A file that cannot be opened comes back as a failed result with its error, so the ok check of
// the caller reports it like a refusal of the reader.
StatementResult readFixture(const std::string& file) {
    std::string path = fixturePath(file), bytes, error;
    if (!readStatementFile(path, bytes, error)) return StatementResult{false, error, {}, {}};
    return readStatement(bytes, path, {});
}

// N is taken from the table, so its length is also the number of lines wanted. The size check
// leaves this function when it fails, which keeps the loop from indexing past the end of st.lines.
template <std::size_t N>
void expectLines(const Statement& st, const Expected (&want)[N], const std::string& chequeLabel,
                 const std::string& file) {
    ASSERT_EQ(st.lines.size(), N) << file;
    for (std::size_t i = 0; i < N; ++i) {
        const StatementLine& got = st.lines[i];
        std::string name = want[i].name;
        // Swaps the first 7 characters, the length of "CHEQUE ", for the file's own wording: with
        // "CHQ. ", CHEQUE 1234567 becomes CHQ. 1234567. Other labels are left as they are.
        if (name.rfind("CHEQUE ", 0) == 0) name = chequeLabel + name.substr(7);
        EXPECT_EQ(got.date.day, want[i].date.day) << file << " line " << i;
        EXPECT_EQ(got.date.month, want[i].date.month) << file << " line " << i;
        EXPECT_EQ(got.date.year, want[i].date.year) << file << " line " << i;
        EXPECT_EQ(got.cents, want[i].cents) << file << " line " << i;
        EXPECT_EQ(got.name, name) << file << " line " << i;
        // The cheque number stays the same under either wording, so it must be found after CHQ. as
        // well as after CHEQUE.
        EXPECT_EQ(lineCheque(got), want[i].cheque) << file << " line " << i;
    }
}

TEST(StatementFixtures, EachReadsToTheSameJanuaryStatement) {
    for (const FixtureCase& c : fixtures) {
        SCOPED_TRACE(c.file);
        StatementResult r = readFixture(c.file);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.statements.size(), 1u);
        const Statement& st = r.statements[0];
        expectLines(st, january, c.chequeLabel, c.file);
        EXPECT_EQ(st.currency, c.currency);
        EXPECT_EQ(st.lines.front().sourceLine, c.firstLine);
        EXPECT_EQ(st.lines.back().sourceLine, c.lastLine);
        for (const auto& [index, memo] : c.memos)
            EXPECT_EQ(st.lines[index].memo, memo) << index;

        EXPECT_EQ(st.hasPeriod, c.hasPeriod);
        if (c.hasPeriod) {
            EXPECT_EQ(st.periodStart.day, 1);
            EXPECT_EQ(st.periodStart.month, 1);
            EXPECT_EQ(st.periodEnd.day, 31);
            EXPECT_EQ(st.periodEnd.month, 1);
            EXPECT_EQ(st.periodEnd.year, 2024);
        }
        EXPECT_EQ(st.hasClosingBalance, c.closingCents.has_value());
        if (c.closingCents) {
            EXPECT_EQ(st.closingCents, *c.closingCents);
            EXPECT_EQ(st.closingDate.day, 31);
            EXPECT_EQ(st.closingDate.month, 1);
            EXPECT_EQ(st.closingDate.year, 2024);
        }
        // The opening balance of 1 000,00 and the lines add up to the closing balance.
        long long total = 100000;
        for (const StatementLine& l : st.lines)
            total += l.cents;
        // Holds also for the files that give no closing balance, where it is the one check of the
        // total.
        EXPECT_EQ(total, 281340);
    }
}

TEST(StatementFixtures, CardStatement) {
    StatementResult r = readFixture("carte.ofx");
    ASSERT_TRUE(r.ok) << r.error;
    const Statement& st = r.statements[0];
    expectLines(st, cardJanuary, "CHEQUE ", "carte.ofx");
    EXPECT_EQ(st.lines[0].memo, "Achat du 03/01 à 18h12");
    EXPECT_TRUE(st.hasClosingBalance);
    // The sum of the four payments, -6235 - 1250 - 1250 - 375: the card starts from 0, unlike the
    // account.
    EXPECT_EQ(st.closingCents, -9110);
    EXPECT_EQ(st.kind, AccountKind::card);
    EXPECT_EQ(st.account, "4970XXXXXXXX1234");
}

// The accounts each file holds: their numbers and kinds, lines and closing balances.
TEST(StatementFixtures, TheAccountsOfEachFile) {
    struct Account {
        const char* number;
        AccountKind kind;
        const char* type;
        std::size_t lines;
        // Without a value the file must give no closing balance; it does not mean that the balance
        // goes unchecked.
        std::optional<long long> closingCents;
    };
    const AccountKind bank = AccountKind::bank, card = AccountKind::card;
    struct Case {
        const char* file;
        std::vector<Account> accounts;
    } cases[] = {
        {"releve.ofx", {{"00012345678", bank, "courant", 9, 281340}}},
        {"carte.ofx", {{"4970XXXXXXXX1234", card, "carte", 4, -9110}}},
        {"deux-comptes.ofx",
         {{"00012345678", bank, "courant", 1, 95500}, {"00098765432", bank, "courant", 1, 510000}}},
        {"compte-et-carte.ofx",
         {{"00012345678", bank, "courant", 2, 310500},
          {"4970XXXXXXXX1234", card, "carte", 2, -7485}}},
        {"releve.qif", {{"Compte chèques", bank, "compte", 9, std::nullopt}}},
        {"banque-a.csv", {{"00012345678", bank, "", 9, 281340}}},
        {"ca-carte.csv",
         {{"00012345678", bank, "", 9, 281340},
          {"4970XXXXXXXX1234", card, "carte", 2, std::nullopt}}},
        {"boursorama.csv", {{"00040123456", bank, "", 9, 281340}}},
        {"sans-entete.csv", {{"****5678", bank, "", 9, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StatementResult r = readFixture(c.file);
        ASSERT_TRUE(r.ok) << r.error;
        // The accounts are then compared by position, so their order in the file counts too.
        ASSERT_EQ(r.statements.size(), c.accounts.size());
        for (std::size_t k = 0; k < c.accounts.size(); ++k) {
            const Statement& st = r.statements[k];
            const Account& want = c.accounts[k];
            EXPECT_EQ(st.account, want.number);
            EXPECT_EQ(st.kind, want.kind);
            EXPECT_EQ(st.type, want.type);
            EXPECT_EQ(st.lines.size(), want.lines);
            EXPECT_EQ(st.hasClosingBalance, want.closingCents.has_value());
            if (want.closingCents) { EXPECT_EQ(st.closingCents, *want.closingCents); }
        }
    }
    // Cheques as Crédit Agricole writes them, and as Banque Populaire's CHECKNUM on every line.
    StatementResult ca = readFixture("ca-carte.csv");
    ASSERT_TRUE(ca.ok) << ca.error;
    EXPECT_EQ(ca.statements[0].lines[0].name, "1234567 CHEQUE EMIS");
    // The number stands before the word CHEQUE here, and must be found there as well.
    EXPECT_EQ(lineCheque(ca.statements[0].lines[0]), 1234567);
    EXPECT_EQ(lineCheque(ca.statements[0].lines[6]), 1234568);
    StatementResult bp = readFixture("bpop-checknum.ofx");
    ASSERT_TRUE(bp.ok) << bp.error;
    std::vector<long long> cheques;
    for (const StatementLine& l : bp.statements[0].lines)
        cheques.push_back(lineCheque(l));
    // Six lines and one cheque: the CHECKNUM of the other five must not be taken for a cheque
    // number.
    EXPECT_EQ(cheques, (std::vector<long long>{0, 0, 1234567, 0, 0, 0}));
    EXPECT_EQ(bp.statements[0].bank, "10207");
    EXPECT_EQ(lineLabel(bp.statements[0].lines[1]), "PRLV EDF clients particuliers");
    EXPECT_EQ(lineLabel(bp.statements[0].lines[4]), "CB BOULANGERIE DUPONT");
    EXPECT_EQ(bp.statements[0].lines[5].name, "CAFé DE LA GARE");
}

// libofx turns dates into instants with time zones; the bank's calendar date must not move,
// whatever the zone of the machine that reads it.
TEST(StatementFixtures, OfxDatesDoNotMoveWithTheLocalTimeZone) {
    const char* former = std::getenv("TZ");
    // Copied because setenv may change or free the text that getenv pointed to; former then serves
    // only to tell whether TZ was set.
    std::string saved = former ? former : "";
    // In January these zones are at UTC, 14 hours ahead of it and 8 hours behind, so a date that
    // passed through local time would slip to a neighbouring day in one direction or the other.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ before the files are read again.
        tzset();
        for (const char* file : {"releve.ofx", "releve-v2.ofx"}) {
            StatementResult r = readFixture(file);
            ASSERT_TRUE(r.ok) << r.error;
            const Statement& st = r.statements[0];
            expectLines(st, january, "CHEQUE ", file);
            EXPECT_EQ(st.periodStart.day, 1);
            EXPECT_EQ(st.periodEnd.day, 31);
            EXPECT_EQ(st.closingDate.day, 31);
        }
        StatementResult card = readFixture("carte.ofx");
        ASSERT_TRUE(card.ok) << card.error;
        expectLines(card.statements[0], cardJanuary, "CHEQUE ", "carte.ofx");
    }
    // TZ is removed if there was none, since an empty TZ is not the same as an absent one.
    if (former) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(StatementFixtures, FormatIsFoundByContentThenByExtension) {
    struct Case {
        std::string bytes, name;
        const char* format; // "" when none
    };
    // The first rows give content and extension that disagree, and the content wins: OFX bytes
    // named x.csv are OFX. Bytes such as "rien" tell nothing, so the extension decides, in
    // capitals or not. It must belong to the file's own name: the .ofx of the folder in
    // dossier.ofx/releve does not count. The a;b;c text is CSV by its extension alone, which is
    // why the same bytes under .pdf have no format.
    const Case cases[] = {
        {fixtureBytes("releve.ofx"), "x.csv", "OFX"},
        {fixtureBytes("releve-v2.ofx"), "x", "OFX"},
        {"\n\n<OFX>\n<SIGNONMSGSRSV1>", "x.txt", "OFX"},
        {fixtureBytes("releve.qif"), "x.csv", "QIF"},
        {"\xEF\xBB\xBF!Type:Bank\nD01/01/2024\n", "x", "QIF"},
        {fixtureBytes("banque-a.csv"), "export", "CSV"},
        {fixtureBytes("banque-b.csv"), "x.qif.bak", "CSV"},
        {fixtureBytes("banque-c.csv"), "x", "CSV"},
        {"02/01/2024;CB CARREFOUR;-62,35\n03/01/2024;PRLV EDF;-78,00\n", "x", "CSV"},
        {"a;b;c\n1;2;3\n", "releve.CSV", "CSV"},
        {"rien", "releve.qif", "QIF"},
        {"rien", "RELEVE.QFX", "OFX"},
        {"rien", "dossier.ofx/releve", ""},
        {"a;b;c\n1;2;3\n", "releve.pdf", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const StatementFormat* f = detectStatementFormat(c.bytes, c.name);
        EXPECT_STREQ(f ? f->name() : "", c.format) << c.name << ": " << c.bytes;
    }
}

// A damaged file of each format is refused with a message naming it, never read in part.
TEST(StatementFixtures, GarbageAndTruncatedFilesAreRefused) {
    ScratchFolder folder;
    std::string noise;
    // A fixed seed gives the same 3000 bytes at each run, so a failure can be repeated. The
    // unsigned product wraps around by rule, and the shift takes higher bits, as the low ones of
    // such a generator repeat quickly.
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 16);
    }
    std::string ofx = fixtureBytes("releve.ofx"), ofx2 = fixtureBytes("releve-v2.ofx");
    std::string qif = fixtureBytes("releve.qif"), csv = fixtureBytes("banque-c.csv");
    struct Case {
        const char* name;
        std::string bytes;
        const char* error; // part of the message
    };
    // The cuts are placed by content: coupe.csv ends 5 characters into FRAIS TENUE, so its last
    // row is FRAIS with no amount after it, and coupe.qif stops inside a record. An empty error is
    // found in any message, so those two rows ask for a refusal without fixing its words.
    const Case cases[] = {
        {"bruit.ofx", noise, "ce n'est pas un fichier OFX"},
        {"bruit2.ofx", "OFXHEADER:100\r\n\r\n<OFX>" + noise, "aucun relevé"},
        {"bruit3.ofx", ofx.substr(0, ofx.find("<STMTTRN>")) + noise, "tronqué"},
        {"coupe.ofx", ofx.substr(0, ofx.size() / 2), "tronqué"},
        {"coupe2.ofx", ofx2.substr(0, ofx2.size() * 2 / 3), "tronqué"},
        {"bruit.qif", noise, "aucune section"},
        {"bruit2.qif", "!Type:Bank\n" + noise, ""},
        {"coupe.qif", qif.substr(0, qif.find("PPRLV EDF")), "fichier tronqué"},
        {"bruit.csv", noise, "aucune ligne d'en-tête"},
        {"bruit2.csv", csv + noise, ""},
        {"coupe.csv", csv.substr(0, csv.find("FRAIS TENUE") + 5), "montant absent"},
        {"coupe2.csv", "Date;Libellé;Montant\n02/01/2024;\"CHEQUE", "guillemet non fermé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.write(c.name, c.bytes);
        std::string name = c.name;
        // The reader is chosen by name, not by content, since noise would not be recognised. The
        // OFX reader gets the path of the file written above and the others the bare name, and
        // expectSane is given the same one in each case.
        StatementResult r = name.ends_with(".ofx")   ? readOfxStatement(c.bytes, path)
                            : name.ends_with(".qif") ? readQifStatement(c.bytes, c.name)
                                                     : readCsvStatement(c.bytes, c.name, {});
        EXPECT_FALSE(r.ok);
        expectSane(r, name.ends_with(".ofx") ? path : name);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

} // namespace
