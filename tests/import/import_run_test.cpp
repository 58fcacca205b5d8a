// runImport, as talvor-import and the register call it: a statement file against the account
// in memory, the account chosen in a file of several, what the register cannot hold, the bank
// balance at the statement's date, overlapping statements, and the report.
#include "account_fixture.h"
#include "import/import_report.h"
#include "import/import_run.h"
#include "statement_test_support.h"

#include <fstream>
#include <iterator>
#include <regex>

namespace {

// Runs whole imports against the global account and checks the plan, the register and the printed
// report. A test fills the account with openAccount, then calls runImport through this wrapper,
// which gives back an ImportOutcome holding the statements, the chosen one and a plan of matched
// lines. The plan leaves the account as it is until applyImport is called, so a test can look at
// the outcome first and at the operations afterwards. Running the same import again after
// applyImport must find nothing left to change. The account is shared state, so a test has to open
// its own before importing.
ImportOutcome imported(const std::string& path, const std::string& number = "",
                       bool francs = false) {
    ImportRequest request;
    request.statementPath = path;
    request.accountNumber = number;
    request.francs = francs;
    return runImport(request);
}

// runImport with the record of the companion at companion, carried out as talvor-import
// --apply does, the records of its lines written first.
ImportOutcome recorded(const std::string& path, const std::string& companion) {
    ImportRequest request;
    request.statementPath = path;
    request.companionPath = companion;
    ImportOutcome o = runImport(request);
    if (!o.ok) return o;
    EXPECT_EQ(writeImportRecord(o.record, lineRecordsOf(o), "", ""), "");
    applyImport(o);
    return o;
}

// Keeps the order of the plan's lines, so that one comparison of vectors checks both how many
// lines there are and what becomes of them.
std::vector<LineOutcome> outcomes(const ImportOutcome& o) {
    std::vector<LineOutcome> out;
    for (const LineMatch& m : o.plan.lines)
        out.push_back(m.outcome);
    return out;
}

// A Banque Populaire-like statement puts a CHECKNUM on every line: card payments, debits and
// a deposit of cheques are matched as what they are, the one cheque by its number.
TEST(ImportRun, ACheckNumberOnEveryLineMakesNoCheques) {
    openAccount({{"01/12/2023", "*** Depart ***", 1000.00, true},
                 {"12/12/2023", "Cheque 1234567", -45.00},
                 {"03/01/2024", "CB Carrefour", -62.35},
                 {"10/01/2024", "EDF", -78.00},
                 {"14/01/2024", "Remise cheques", 350.00}});
    ImportOutcome o = imported(fixturePath("bpop-checknum.ofx"));
    ASSERT_TRUE(o.ok) << o.error;
    const std::vector<int> operations = {2, 3, 1, 4, -1, -1};
    for (std::size_t k = 0; k < operations.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        EXPECT_EQ(o.plan.lines[k].operation, operations[k]);
        EXPECT_EQ(o.plan.lines[k].outcome,
                  operations[k] >= 0 ? LineOutcome::toPoint : LineOutcome::toAdd);
    }
    EXPECT_EQ(o.plan.lines[2].cheque, 1234567);
    EXPECT_EQ(o.plan.lines[3].cheque, 0) << "a deposit of cheques";
    EXPECT_NEAR(o.bankBalance(), 1157.35, 0.004);
    EXPECT_TRUE(o.comparesBalance());

    applyImport(o);
    ASSERT_EQ(account.count, 7);
    // A generic name told with its memo, a character reference decoded, each within 26
    // letters of code page 437.
    EXPECT_EQ(labelOf(5), "CB BOULANGERIE DUPONT");
    EXPECT_EQ(labelOf(6), "CAF\x82 DE LA GARE");
    EXPECT_FALSE(imported(fixturePath("bpop-checknum.ofx")).plan.changes());

    // The file's name as the record keeps it and --historique shows it: no terminal control,
    // valid UTF-8, whatever bytes the downloaded file's name holds.
    ScratchFolder folder;
    std::ifstream in(fixturePath("bpop-checknum.ofx"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ImportOutcome named = imported(folder.write("relev\xe9\x1b]0;x\x07\x1b[2J.ofx", bytes));
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.fileName, "relevé ]0;x  [2J.ofx");
}

// With no number given, a single current account beside a card is taken, but two current accounts
// are refused and both are listed for the user to choose from.
TEST(ImportRun, ChoosingTheAccountOfAFileOfSeveral) {
    ScratchFolder folder;
    // A QIF file has no account numbers here, only a bank section and a card section, so the
    // choice rests on the section types.
    const std::string qif = folder.write("deux.qif", "!Type:Bank\nD02/01/2024\nT-45,00\nPA\n^\n"
                                                     "!Type:CCard\nD05/01/2024\nT-9,00\nPB\n^\n");
    struct Case {
        std::string file, number;
        int chosen; // -1 refused
        // What follows the file's path in the message, empty when the import goes through.
        std::string error;
    } cases[] = {
        {fixturePath("compte-et-carte.ofx"), "", 0, ""},
        {fixturePath("compte-et-carte.ofx"), "1234", 1, ""},
        {fixturePath("compte-et-carte.ofx"), "0001 2345 678", 0, ""},
        {fixturePath("ca-carte.csv"), "", 0, ""},
        {qif, "", 0, ""},
        {fixturePath("deux-comptes.ofx"), "5432", 1, ""},
        {fixturePath("deux-comptes.ofx"), "", -1,
         " : plusieurs comptes dans le fichier (00012345678 (courant), 00098765432 (courant)) : "
         "choisissez-en un avec --numero=NUMÉRO"},
        {fixturePath("deux-comptes.ofx"), "99", -1,
         " : aucun compte « 99 » dans le fichier (comptes : 00012345678 (courant), 00098765432 "
         "(courant))"},
    };
    // A number may be the end of the real one: 1234 finds 4970XXXXXXXX1234 and 5432 finds
    // 00098765432. Spaces are ignored, so "0001 2345 678" is 00012345678. The number 99 ends
    // neither account and is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.number);
        openAccount(january);
        ImportOutcome o = imported(c.file, c.number);
        EXPECT_EQ(o.ok, c.chosen >= 0) << o.error;
        if (c.chosen < 0) {
            EXPECT_EQ(o.error, c.file + c.error);
            // A refused import has no chosen statement to look at, so the checks below are
            // skipped.
            continue;
        }
        EXPECT_EQ(o.chosen, c.chosen);
        // The account left aside stays in the outcome, since the report lists it too.
        EXPECT_EQ(o.statements.size(), 2u);
        // A card's balance is never compared with the bank balance.
        EXPECT_EQ(o.comparesBalance(),
                  o.statement().kind == AccountKind::bank && o.statement().hasClosingBalance);
    }

    // The report names the accounts of the file and the one imported.
    openAccount(january);
    ImportOutcome o = imported(fixturePath("compte-et-carte.ofx"));
    const std::string report = textReport(o, {"r.ofx", "talvor.dat", false});
    std::vector<std::string> accounts;
    // Picks out the rows of the account list by their wording, so changes elsewhere in the report
    // do not disturb the comparison.
    for (std::string_view l : splitLines(report))
        if (l.find("ligne(s)  solde") != std::string_view::npos) accounts.emplace_back(l);
    // Rows are compared to the space: 3105.00 and -74.85 must end in the same column, whatever
    // their length.
    EXPECT_EQ(accounts, (std::vector<std::string>{
                            "  00012345678             courant      2 ligne(s)  solde      "
                            "3105.00  importé",
                            "  4970XXXXXXXX1234        carte        2 ligne(s)  solde       "
                            "-74.85  laissé de côté"}));
    // With the card chosen from the same file, the report must say why its balance is not
    // compared, instead of showing a difference.
    o = imported(fixturePath("compte-et-carte.ofx"), "1234");
    EXPECT_NE(textReport(o, {"r.ofx", "talvor.dat", false})
                  .find("relevé de carte : son solde (-74.85) n'est pas celui du compte"),
              std::string::npos);
}

// Two statements that overlap, imported in either order through the record, give each
// operation once: the second finds the first's lines déjà importées, twin coffees included,
// and each statement imported again changes nothing.
TEST(ImportRun, OverlappingStatementsInEitherOrder) {
    const std::vector<Op> typed = {
        {"01/12/2023", "*** Depart ***", 1000.00, true},
        {"05/01/2024", "Cafe", -2.50},
        {"05/01/2024", "Cafe", -2.50},
        {"08/01/2024", "Boulangerie", -12.50},
        {"12/01/2024", "Cafe", -2.50},
        {"15/01/2024", "Pharmacie", -8.00},
        {"18/01/2024", "Cafe", -2.50},
        {"25/01/2024", "Loyer", -500.00},
    };
    std::vector<std::vector<std::string>> results;
    for (bool inOrder : {true, false}) {
        openAccount(typed);
        ScratchFolder folder; // the companion's, beside the account
        const std::string companion = folder.path + "/talvor.annexe";
        for (const char* file :
             inOrder ? std::vector<const char*>{"chevauche-1.qif", "chevauche-2.qif"}
                     : std::vector<const char*>{"chevauche-2.qif", "chevauche-1.qif"}) {
            SCOPED_TRACE(file);
            ImportOutcome o = recorded(fixturePath(file), companion);
            ASSERT_TRUE(o.ok) << o.error;
            EXPECT_EQ(o.plan.ambiguous, 0);
            ImportOutcome again = recorded(fixturePath(file), companion);
            EXPECT_FALSE(again.plan.changes()) << "imported twice";
            EXPECT_EQ(again.plan.alreadyPointed, static_cast<int>(again.plan.lines.size()));
            for (const LineMatch& m : again.plan.lines)
                EXPECT_TRUE(m.recorded) << "déjà importée";
        }
        std::vector<std::string> ops;
        for (int i = 0; i < account.count; ++i) {
            const Operation& op = account.operations[i];
            ops.push_back(std::to_string(op.day) + "/" + std::to_string(op.month) + " " +
                          labelOf(i) + (op.pointed ? " x" : ""));
        }
        results.push_back(ops);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], (std::vector<std::string>{
                              "1/12 *** Depart *** x", "5/1 Cafe x", "5/1 Cafe x",
                              "8/1 Boulangerie x", "12/1 Cafe x", "15/1 Pharmacie x", "18/1 Cafe x",
                              "18/1 FRAIS x", "25/1 Loyer x", "30/1 FRAIS x"}));
}

// Amounts beyond ±9,999,999.99 F and dates outside 1980–2099 are refused, naming the line, as
// the register's editors refuse them; so is a statement with no operation nor period.
TEST(ImportRun, WhatTheRegisterCannotHoldIsRefused) {
    ScratchFolder folder;
    // Values sit on both sides of each limit. The limit is in francs, so an amount in euros is
    // converted first: at 6.55957 F to the euro, 1524490.17 gives 9,999,999.98 F and passes, while
    // one cent more gives 10,000,000.05 F and is refused.
    struct Case {
        const char* amount;
        const char* date;
        // Whether the file's amounts are in francs; the message shows it as FRF or EUR.
        bool francs;
        const char* error; // "" when imported
    } cases[] = {
        {"9999999,99", "02/01/2024", true, ""},
        {"-9999999,99", "02/01/2024", true, ""},
        {"10000000,00", "02/01/2024", true,
         "r.qif, ligne 2 : montant au-delà de ce que tient le registre (9 999 999,99 F) « "
         "10000000.00 FRF »"},
        {"1524490,17", "02/01/2024", false, ""},
        {"1524490,18", "02/01/2024", false,
         "r.qif, ligne 2 : montant au-delà de ce que tient le registre (9 999 999,99 F) « "
         "1524490.18 EUR »"},
        {"-1600000,00", "02/01/2024", false,
         "r.qif, ligne 2 : montant au-delà de ce que tient le registre (9 999 999,99 F) « "
         "-1600000.00 EUR »"},
        {"1,00", "01/01/1980", false, ""},
        {"1,00", "31/12/2099", false, ""},
        {"1,00", "31/12/1979", false,
         "r.qif, ligne 2 : date hors des années que tient le registre (1980 à 2099) « 31/12/1979 "
         "»"},
        {"1,00", "01/01/2100", false,
         "r.qif, ligne 2 : date hors des années que tient le registre (1980 à 2099) « 01/01/2100 "
         "»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.date);
        openAccount({{"01/12/2023", "*** Depart ***", 1000.00, true}});
        std::string path = folder.write("r.qif", std::string("!Type:Bank\nD") + c.date + "\nT" +
                                                     c.amount + "\nPA\n^\nD03/01/2024\nT1\n^\n");
        ImportOutcome o = imported(path, "", c.francs);
        EXPECT_EQ(o.ok, *c.error == 0);
        // An import that succeeds must also leave the error empty.
        EXPECT_EQ(o.error, *c.error ? folder.path + "/" + c.error : "");
    }

    const std::string ofx = fixtureBytes("releve.ofx");
    // The closing tag has 15 characters, and 2 more take its CR and LF, so the cut leaves no blank
    // line behind.
    std::size_t from = ofx.find("<BANKTRANLIST>"), to = ofx.find("</BANKTRANLIST>") + 17;
    // Two ways to have nothing to import: an OFX statement whose transaction list is cut out, and
    // a QIF file that stops after its header.
    for (const auto& [name, bytes] :
         {std::pair{"sans-liste.ofx", ofx.substr(0, from) + ofx.substr(to)},
          std::pair{"vide.qif", std::string("!Type:Bank\n")}}) {
        SCOPED_TRACE(name);
        ImportOutcome o = imported(folder.write(name, bytes));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, folder.path + "/" + name +
                               " : le relevé n'a ni opération ni période (pas de liste "
                               "d'opérations)");
    }
}

// The statement's currency: euros where nothing says, unless asked for francs; francs where its
// columns say so, whatever is asked; any other refused, naming the line that says it. What the
// reader left aside comes with the outcome.
TEST(ImportRun, TheStatementsCurrency) {
    ScratchFolder folder;
    struct Case {
        std::string file;
        bool francs;
        const char* currency; // "" when refused
        std::string error;
    } cases[] = {
        {fixturePath("banque-a.csv"), false, "EUR", ""},
        {fixturePath("banque-a.csv"), true, "FRF", ""},
        {fixturePath("lbp.csv"), true, "EUR", ""},
        {folder.write("francs.csv", "Date;Libellé;Montant (F)\n02/01/2001;A;-10,00\n"), false,
         "FRF", ""},
        {fixturePath("ubs.csv"), false, "",
         fixturePath("ubs.csv") +
             ", ligne 2 : devise CHF (le registre tient des francs et des euros)"},
        {folder.write("dollars.csv", "Date;Libellé;Montant (USD)\n02/01/2024;A;-10,00\n"), false,
         "",
         folder.path + "/dollars.csv, ligne 1 : devise USD (le registre tient des francs et "
                       "des euros)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        openAccount(january);
        ImportOutcome o = imported(c.file, "", c.francs);
        EXPECT_EQ(o.ok, *c.currency != 0) << o.error;
        EXPECT_EQ(o.currency, c.currency);
        EXPECT_EQ(o.error, c.error);
    }

    openAccount(january);
    ImportOutcome o = imported(folder.write(
        "r.csv", "Date;Libellé;Montant\n02/01/2024;A;-10,00\nSolde au 31/01/2024;;9,12345\n"));
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_FALSE(o.comparesBalance());
    EXPECT_EQ(o.warnings, std::vector<std::string>{folder.path + "/r.csv, ligne 3 : solde à plus "
                                                                 "de deux décimales « 9,12345 » : "
                                                                 "le relevé est lu sans solde"});
}

// The register's bank balance is compared at the statement's date: pointed operations after it
// are told apart, not counted into the difference.
TEST(ImportRun, TheBankBalanceAtTheStatementsDate) {
    ScratchFolder folder;
    // A is not pointed and will be matched by the statement. B is pointed already but dated after
    // 31 January, the date of the statement's balance.
    openAccount({{"01/12/2023", "*** Depart ***", 1000.00, true},
                 {"02/01/2024", "A", -10.00},
                 {"15/02/2024", "B", -20.00, true}});
    ImportOutcome o = imported(folder.write(
        "r.csv", "Date;Libellé;Montant\n02/01/2024;A;-10,00\nSolde au 31/01/2024;;990,00\n"));
    ASSERT_TRUE(o.ok) << o.error;
    // Holds indexes into the account, so 2 is B.
    EXPECT_EQ(o.plan.pointedAfter, std::vector<int>{2});
    // 1000 - 10 = 990, which agrees with the bank. Counting B would give 970 and a false
    // difference of 20.
    EXPECT_NEAR(o.bankBalance(), 990.00, 0.004);
    const std::string report = textReport(o, {"r.csv", "talvor.dat", false});
    EXPECT_NE(report.find("Pointées après le 31/01/2024, hors du solde banque (1)\n"
                          "  15/02/2024       -20.00  B\n"),
              std::string::npos)
        << report;
    // The difference is 990.00 - 990.00. The 32 spaces also fix the column where it is printed.
    EXPECT_NE(report.find("  écart" + std::string(32, ' ') + "0.00\n"), std::string::npos)
        << report;
}

// "Montant différent ?" in the report: the line and the operation of another amount under it,
// apart from the additions; in CSV, its category and the operation.
TEST(ImportReport, AnOtherAmountNearByIsShownApart) {
    ScratchFolder folder;
    openAccount(
        {{"01/12/2024", "*** Depart ***", 1000.00, true}, {"17/12/2024", "CB: Leclerc", -123.47}});
    ImportOutcome o = imported(
        folder.write("r.csv", "Date;Libellé;Montant\n17/12/2024;CB E.LECLERC 17/12;-132,47\n"));
    ASSERT_TRUE(o.ok) << o.error;
    const std::string report = textReport(o, {"r.csv", "talvor.dat", false});
    EXPECT_NE(report.find("Montant différent ? Ni pointées ni ajoutées, à voir (1)\n"
                          "  banque          montant  registre    relevé                          "
                          "registre\n"
                          "  17/12/2024      -132.47              CB E.LECLERC 17/12              "
                          "au registre :\n" +
                          std::string(39, ' ') + "17/12/2024      -123.47  CB: Leclerc\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("À ajouter, pointées (0)"), std::string::npos) << report;
    EXPECT_NE(csvReport(o).find("montant_different,17/12/2024,-132.47,17/12/2024,"
                                "CB E.LECLERC 17/12,CB: Leclerc,2\r\n"),
              std::string::npos)
        << csvReport(o);
}

// The report's columns hold the largest amounts the register takes without running into each
// other, and any balance after a space.
TEST(ImportReport, ColumnsNeverRunIntoEachOther) {
    ScratchFolder folder;
    std::vector<Op> ops = {{"01/12/2023", "*** Depart ***", 0.0, true}};
    // The 120 debits add up to -1,199,999,998.80, far wider than any single amount, to test the
    // balance column. The two imported lines cancel out and leave that sum unchanged.
    for (int i = 0; i < 120; ++i)
        ops.push_back({"02/12/2023", "Gros", -9999999.99, true});
    openAccount(ops, 0, true);
    ImportOutcome o =
        imported(folder.write("r.qif", "!Type:Bank\nD02/01/2024\nT-9999999,99\n"
                                       "PUN LIBELLE DE PLUS DE TRENTE LETTRES EN TOUT\n"
                                       "^\nD03/01/2024\nT9999999,99\nPB\n^\n"),
                 "", true);
    ASSERT_TRUE(o.ok) << o.error;
    const std::string report = textReport(o, {"r.qif", "talvor.dat", false});
    // Date, amount, a matched date or ten blanks, a label of exactly 30 characters, then the rest.
    // The " +" demands at least one space before the amount, which fails if the columns touch. The
    // first payee is longer than 30 letters, so it has to be cut.
    const std::regex row("  \\d\\d/\\d\\d/\\d{4} +-?\\d+\\.\\d\\d  ( {10}|\\d\\d/\\d\\d/\\d{4})  "
                         ".{30}  .+");
    // A label filling 28 columns, then at least one space, however wide the balance is.
    const std::regex balance("  .{28} +-?\\d+\\.\\d\\d");
    int rows = 0, balances = 0;
    for (std::string_view view : splitLines(report)) {
        const std::string l(view);
        // The imported lines are dated 02 and 03 January, so their rows can be recognised by a
        // leading 0 after the indent.
        if (l.rfind("  0", 0) == 0) {
            EXPECT_TRUE(std::regex_match(l, row)) << l;
            ++rows;
        }
        if (l.rfind("  registre", 0) == 0) {
            EXPECT_TRUE(std::regex_match(l, balance)) << l;
            ++balances;
        }
    }
    // Without these counts the loop would pass on a report where it recognised no row at all.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(balances, 1);
    EXPECT_EQ(outcomes(o), (std::vector<LineOutcome>{LineOutcome::toAdd, LineOutcome::toAdd}));
}

} // namespace
