// The OFX reader: damaged and tricky files, the child's report and its checks against the
// file's own text, and the temporary files.
#include "import/ofx_reader.h"
#include "statement_test_support.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Only the first match is replaced, so the search text must first occur at the place a case means
// to change. A text not found fails the test but is returned unchanged, and the caller goes on
// with the original bytes.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Counts the names in a folder, leaving out "." and "..". A folder that cannot be opened counts as
// 0, the same as an empty one.
int entries(const std::string& folder) {
    int n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(dir);
    }
    return n;
}

// Each case damages one good statement in one place and compares the whole message, so the
// wording, the line number and the quoted text are all fixed by this table.
TEST(OfxReader, RefusesWithTheFileAndTheLine) {
    ScratchFolder folder;
    const std::string ofx = fixtureBytes("releve.ofx");
    // The closing tag has 12 characters; the other 2 are the CR and LF that end its line, so the
    // copied block is made of whole lines.
    std::size_t from = ofx.find("<STMTTRNRS>"), to = ofx.find("</STMTTRNRS>") + 14;
    // The second copy goes right after the first, still inside the enclosing tags, so the file
    // stays well formed and the repeated account is its only fault.
    const std::string twice = ofx.substr(0, to) + ofx.substr(from, to - from) + ofx.substr(to);
    struct Case {
        const char* name;
        std::string bytes;
        std::string error; // after the file's path
    };
    const Case cases[] = {
        {"deux-releves.ofx", twice, " : plusieurs relevés du même compte : un seul à la fois"},
        {"sans-releve.ofx", fixtureBytes("sans-releve.ofx"),
         " : aucun relevé de compte (STMTRS) ni de carte (CCSTMTRS)"},
        {"titres.ofx",
         replaced(replaced(ofx, "<STMTRS>", "<INVSTMTRS>"), "</STMTRS>", "</INVSTMTRS>"),
         " : relevé de titres (INVSTMTRS) : seuls les relevés de compte et de carte sont lus"},
        {"sans-fin.ofx", replaced(ofx, "</STMTRS>", ""),
         " : fichier tronqué : le relevé n'a pas de fin (</STMTRS>)"},
        {"decimales.ofx", replaced(ofx, "<TRNAMT>-62,35", "<TRNAMT>-62,355"),
         ", ligne 51 : montant à plus de deux décimales « -62,355 »"},
        {"milliers.ofx", replaced(ofx, "<TRNAMT>-45,00", "<TRNAMT>-1.045,00"),
         ", ligne 43 : montant illisible « -1.045,00 »"},
        {"sans-montant.ofx", replaced(ofx, "<TRNAMT>-45,00\r\n", ""),
         ", ligne 40 : opération sans montant (TRNAMT)"},
        {"date.ofx", replaced(ofx, "<DTPOSTED>20240102", "<DTPOSTED>20241302"),
         ", ligne 42 : date illisible « 20241302 »"},
        {"pas-ofx.ofx", "Date;Libellé;Montant\n02/01/2024;A;1\n",
         " : ce n'est pas un fichier OFX (ni en-tête OFXHEADER ni <OFX>)"},
        {"trop-gros.ofx", ofx + std::string(maxStatementBytes, ' '),
         " : fichier trop gros (plus de 16 Mo)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is written at this path: the reader gets the bytes directly, and the path serves
        // to name the file in the error.
        std::string path = folder.path + "/" + c.name;
        StatementResult r = readOfxStatement(c.bytes, path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, path + c.error);
        expectSane(r, path);
    }

    // What is not a regular file is refused without being opened for long.
    std::string fifo = folder.path + "/tube.ofx", bytes, error;
    // Nobody opens this pipe for writing, so a plain blocking open for reading would wait forever
    // and hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The scratch folder itself is the first path tried: a directory must get the same message as
    // the pipe.
    for (const std::string& path : {folder.path, fifo}) {
        EXPECT_FALSE(readStatementFile(path, bytes, error));
        EXPECT_EQ(error, path + " : ce n'est pas un fichier ordinaire");
    }
    // A missing file has its own message, apart from the one for things that are not regular
    // files.
    EXPECT_FALSE(readStatementFile(folder.path + "/absent.ofx", bytes, error));
    EXPECT_EQ(error, folder.path + "/absent.ofx : fichier introuvable");
}

TEST(OfxReader, TextsComeOutAsCleanUtf8) {
    ScratchFolder folder;
    const std::string ofx = fixtureBytes("releve.ofx");
    struct Case {
        const char* what;
        std::string bytes;
        // Position in the statement's lines, counted from 0, of the operation to look at;
        // sourceLine below is the line of the file where the reader says it found it.
        std::size_t index;
        std::string name, memo;
        int sourceLine;
    };
    std::string oneLine;
    for (char c : ofx)
        if (c != '\r' && c != '\n') oneLine += c;
    const Case cases[] = {
        {"entities and an escape character",
         replaced(ofx, "<NAME>PRLV EDF", "<NAME>PRLV &amp; EDF\x1B[2J"), 3, "PRLV & EDF [2J",
         "Prélèvement électricité échéance n°1", 64},
        {"no CHARSET line", replaced(ofx, "CHARSET:1252\r\n", ""), 3, "PRLV EDF",
         "Prélèvement électricité échéance n°1", 63},
        {"all on one line", oneLine, 8, "COTISATION CARTE", "", 1},
        {"XML with a byte-order mark", "\xEF\xBB\xBF" + fixtureBytes("releve-v2.ofx"), 2,
         "VIR SALAIRE ACME", "Virement reçu & crédité", 42},
        {"character references, named or by number",
         replaced(replaced(ofx, "<NAME>PRLV EDF", "<NAME>CAF&#233; &eacute;T&#xE9; &amp; C&lt;"),
                  "<MEMO>Pr\xE9l\xE8vement", "<MEMO>&OElig;uvre &euro; &unknown; &#0; &"),
         3, "CAFé éTé & C<", "Œuvre € &unknown; \xEF\xBF\xBD & électricité échéance n°1", 64},
        {"a NUL ends nothing", replaced(ofx, "<NAME>PRLV EDF", std::string("<NAME>PRLV\0 EDF", 15)),
         3, "PRLV EDF", "Prélèvement électricité échéance n°1", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatementResult r = readOfxStatement(c.bytes, "r.ofx");
        // A failed ASSERT leaves the whole test, so the cases after it do not run; it is needed
        // here because statements[0] is read just below.
        ASSERT_TRUE(r.ok) << r.error;
        expectSane(r, "r.ofx");
        const Statement& st = r.statements[0];
        // Checked before c.index is used, which goes up to 8.
        ASSERT_EQ(st.lines.size(), 9u);
        EXPECT_EQ(st.lines[c.index].name, c.name);
        EXPECT_EQ(st.lines[c.index].memo, c.memo);
        EXPECT_EQ(st.lines[c.index].sourceLine, c.sourceLine);
    }
}

// A balance that cannot be one (a placeholder of five decimals, an empty one, garbage) is left
// aside with a warning naming its line; the lines are read all the same.
TEST(OfxReader, ABalanceThatCannotBeOneIsLeftAside) {
    const std::string ofx = fixtureBytes("releve.ofx");
    struct Case {
        const char* balance;
        const char* warning;
    } cases[] = {
        {"-99999.99999", "solde à plus de deux décimales « -99999.99999 »"},
        {"", "solde vide"},
        {"2813,4x", "solde illisible « 2813,4x »"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        StatementResult r = readOfxStatement(
            replaced(ofx, "<BALAMT>2813,40", std::string("<BALAMT>") + c.balance), "epargne.ofx");
        ASSERT_TRUE(r.ok) << r.error;
        expectSane(r, "epargne.ofx");
        EXPECT_EQ(r.statements[0].lines.size(), 9u);
        EXPECT_FALSE(r.statements[0].hasClosingBalance);
        // Comparing the whole list also proves that the bad balance gives one warning and no
        // second one.
        EXPECT_EQ(r.warnings,
                  std::vector<std::string>{"epargne.ofx, ligne 110 : " + std::string(c.warning) +
                                           " : le relevé est lu sans solde"});
    }
    // The untouched file gives no warning, so those above come from the changed balance alone.
    StatementResult r = readOfxStatement(ofx, "releve.ofx");
    EXPECT_TRUE(r.warnings.empty());
}

// Accounts are told apart by their bank, number and type: one bank's current and savings
// accounts of one number, or two banks' accounts of one number, are two statements.
TEST(OfxReader, AccountsByBankNumberAndType) {
    const std::string ofx = fixtureBytes("releve.ofx");
    // As in the refusal test, 14 takes in the closing tag and its line end, so the block can be
    // inserted again as whole lines.
    const std::size_t from = ofx.find("<STMTTRNRS>"), to = ofx.find("</STMTTRNRS>") + 14;
    const std::string statement = ofx.substr(from, to - from);
    struct Case {
        const char* what;
        std::string second;
        bool two;
    } cases[] = {
        {"another type", replaced(statement, "<ACCTTYPE>CHECKING", "<ACCTTYPE>SAVINGS"), true},
        {"another bank", replaced(statement, "<BANKID>30004", "<BANKID>30003"), true},
        {"the same account", statement, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second statement follows the first inside the same file; it differs by its type, by
        // its bank, or not at all.
        StatementResult r =
            readOfxStatement(ofx.substr(0, to) + c.second + ofx.substr(to), "deux.ofx");
        EXPECT_EQ(r.ok, c.two) << r.error;
        // A refused file is judged by its message only; the checks below need two statements to
        // look at.
        if (!c.two) {
            EXPECT_EQ(r.error, "deux.ofx : plusieurs relevés du même compte : un seul à la fois");
            continue;
        }
        ASSERT_EQ(r.statements.size(), 2u);
        // The account text is equal even when the bank or the type differs, so this field alone
        // cannot tell two statements apart.
        EXPECT_EQ(r.statements[0].account, r.statements[1].account);
        EXPECT_EQ(r.statements[1].lines.size(), 9u);
    }
}

// What each line is, as the TRNTYPE and the label say, and the cheques of Banque Populaire: a
// DEBIT named "CHEQUE" with its number in CHECKNUM, card payments named "130722 CB****6516"
// with the merchant in the memo; a line of no amount (a card's hold) is no line.
TEST(OfxReader, KindsOfLinesAndBanquePopulairesCheques) {
    // In the table below a cheque number of 0 means that the line is not a cheque. The card's
    // expected label is the merchant, not the date and card number that the bank puts in the name.
    StatementResult r = readOfxStatement(fixtureBytes("bpop-2022.ofx"), "bpop-2022.ofx");
    ASSERT_TRUE(r.ok) << r.error;
    expectSane(r, "bpop-2022.ofx");
    const std::vector<StatementLine>& lines = r.statements[0].lines;
    struct Want {
        LineKind kind;
        long long cheque;
        const char* label;
    } want[] = {
        {LineKind::cheque, 371, "CHEQUE"},
        {LineKind::card, 0, "CB LECLERC PARIS 15"},
        {LineKind::transfer, 0, "VIR SEPA LOYER MARS"},
        {LineKind::transfer, 0, "VIR SEPA ACME"},
        {LineKind::withdrawal, 0, "RETRAIT DAB 28/07"},
    };
    // The sizes must agree before the loop, which uses one index for both the lines and the
    // expected values.
    ASSERT_EQ(lines.size(), std::size(want));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lineKindOf(lines[i]), want[i].kind);
        EXPECT_EQ(lineCheque(lines[i]), want[i].cheque);
        EXPECT_EQ(lineLabel(lines[i]), want[i].label);
    }

    // The kinds that TRNTYPE names: POS, DIRECTDEBIT, CHECK; CREDIT names none.
    r = readOfxStatement(fixtureBytes("bpop-checknum.ofx"), "bpop-checknum.ofx");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<LineKind> kinds;
    for (const StatementLine& l : r.statements[0].lines)
        kinds.push_back(lineKindOf(l));
    // The order matters here: the kinds are compared one by one with the lines as the statement
    // gives them.
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::card, LineKind::directDebit, LineKind::cheque,
                                            LineKind::unsaid, LineKind::card, LineKind::card}));

    // Setting one amount to zero takes the count from 9 lines to 8 while the file is still
    // accepted: the line is dropped, not refused.
    const std::string ofx = fixtureBytes("releve.ofx");
    r = readOfxStatement(replaced(ofx, "<TRNAMT>-2.50", "<TRNAMT>0.00"), "r.ofx");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.statements[0].lines.size(), 8u);
}

// libofx copies the file into a temporary file of its own: it must land in the reader's
// private folder and go with it, even when the child is killed before it cleans up.
TEST(OfxReader, LeavesNoTemporaryFile) {
    // TMPDIR is pointed at a new, empty folder, so whatever a read leaves behind shows up as a
    // count other than 0.
    ScratchFolder tmp;
    const char* former = std::getenv("TMPDIR");
    // The value is copied because setenv may overwrite the memory that getenv returned. After
    // that, former only tells whether the variable was set.
    std::string saved = former ? former : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);

    const std::string ofx = fixtureBytes("releve.ofx");
    StatementResult r = readOfxStatement(ofx, fixturePath("releve.ofx"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(entries(tmp.path), 0);

    // A limit of 0 ms makes the read run out of time at once, which tests the cleanup after a
    // killed child. The message gives the limit in seconds, hence "0 s".
    IsolationLimits instant;
    instant.wallMilliseconds = 0;
    r = readOfxStatement(ofx, fixturePath("releve.ofx"), instant);
    EXPECT_EQ(r.error, fixturePath("releve.ofx") +
                           " : fichier OFX illisible : libofx n'a pas fini dans les 0 s permises");
    EXPECT_EQ(entries(tmp.path), 0);

    // The environment belongs to the whole process, so later tests would inherit the scratch
    // folder. The checks above are EXPECT and not ASSERT so that a failure still reaches this
    // restoration. A variable that was unset is removed, not set to an empty text.
    if (former) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

OfxReport fixtureReport(const std::string& file) { return runLibofx(fixturePath(file)); }

// Encodes a report, decodes it and compares, then feeds the decoder shortened and malformed texts.
// Each text is written as its length, a colon and its bytes: "A1:a1:b" is an account with the
// texts "a" and "b".
TEST(OfxReport, RoundTripAndStrictDecoding) {
    OfxReport report;
    report.accounts.push_back({"30004 01234 0001", "0001"});
    report.statements.push_back({"30004 01234 0001", "EUR", true, 2813.4});
    // This account id holds a colon, a line break and digits, which look like the format's own
    // marks. It survives only if the decoder trusts the length and does not search for separators.
    report.transactions.push_back({"A:B\n12:", true, -62.35, true, 1704474000});
    // The explicit length 2 keeps the leading NUL; built from the literal alone, the string would
    // be empty. This transaction has neither amount nor date, so the flags must survive too.
    report.transactions.push_back({std::string("\0x", 2), false, 0, false, 0});
    report.status = 1;
    const std::string bytes = encodeOfxReport(report);
    OfxReport back;
    ASSERT_TRUE(decodeOfxReport(bytes, back));
    ASSERT_EQ(back.transactions.size(), 2u);
    // Compared exactly, not nearly: -62.35 has no exact binary form, so the text of the report
    // must carry enough digits to give back the same double.
    EXPECT_EQ(back.transactions[0].amount, -62.35);
    EXPECT_EQ(back.transactions[0].posted, 1704474000);
    EXPECT_EQ(back.transactions[0].accountId, "A:B\n12:");
    EXPECT_EQ(back.transactions[1].accountId, std::string("\0x", 2));
    EXPECT_FALSE(back.transactions[1].hasAmount);
    EXPECT_EQ(back.statements[0].balance, 2813.4);
    EXPECT_EQ(back.status, 1);

    // A child that stopped while writing: no prefix of a report is one.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(decodeOfxReport(bytes.substr(0, n), back)) << n;
    // In order: a second end record, a stray byte, an unknown record, a missing last line break,
    // an account short of a text, then numbers that are infinite, not a number or followed by
    // letters. After those come lengths: 99999 runs past the data, 4097 is refused though all its
    // bytes are there, and -1 is negative. Last are an empty status and one of eight digits.
    const std::string bad[] = {
        bytes + "E1:0\n",
        bytes + "x",
        "X1:0\nE1:0\n",
        "A1:a1:b\nE1:0",
        "A1:a\nE1:0\n",
        "S0:3:EUR3:inf\nE1:0\n",
        "S0:3:EUR3:nan\nE1:0\n",
        "S0:3:EUR3:1x2\nE1:0\n",
        "T0:1:12:1x0:0:0:\nE1:0\n",
        "A99999:a0:\nE1:0\n",
        "A4097:" + std::string(4097, 'a') + "0:\nE1:0\n",
        "A-1:0:\nE1:0\n",
        "E0:\n",
        "E8:99999999\n",
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(decodeOfxReport(b, back)) << b;
}

// The text scan and the libofx report are two readings of one file. Assembling them must fail as
// soon as they disagree, and the error quotes the value as the file writes it, comma included.
TEST(OfxReport, MustAgreeWithTheFilesText) {
    const std::string ofx = fixtureBytes("releve.ofx");
    const OfxTextScan scan = scanOfxText(ofx);
    const OfxReport good = fixtureReport("releve.ofx");
    // The changes below index transactions 0, 2 and 4, so the count is checked first.
    ASSERT_EQ(good.transactions.size(), 9u);
    // The unchanged report must pass, or the refusals below would prove nothing about the changes.
    ASSERT_TRUE(assembleOfxStatement("r.ofx", scan, good).ok);

    struct Case {
        const char* what;
        std::function<void(OfxReport&)> change;
        std::string error;
    };
    // Each change touches one thing. One cent is enough to refuse an amount or a balance: 2813.39
    // against "2813,40". A disagreement over one operation names its line, while a wrong count of
    // operations or accounts concerns the whole file and names none.
    const Case cases[] = {
        {"an amount off by a cent", [](OfxReport& r) { r.transactions[2].amount += 0.01; },
         "r.ofx, ligne 59 : libofx lit un autre montant que « 2150.00 »"},
        {"no amount", [](OfxReport& r) { r.transactions[0].hasAmount = false; },
         "r.ofx, ligne 43 : libofx lit un autre montant que « -45,00 »"},
        {"a date two days off", [](OfxReport& r) { r.transactions[0].posted += 2 * 86400; },
         "r.ofx, ligne 42 : libofx lit une autre date que « 20240102 »"},
        {"a transaction fewer", [](OfxReport& r) { r.transactions.pop_back(); },
         "r.ofx : fichier OFX illisible : libofx y trouve 8 opération(s), le texte du fichier 9"},
        {"another account",
         [](OfxReport& r) {
             r.accounts.push_back({"30004 01234 999", "999"});
         },
         "r.ofx : fichier OFX illisible : libofx y trouve 2 compte(s) et 1 relevé(s), le texte "
         "du fichier 1"},
        {"another account for a transaction",
         [](OfxReport& r) { r.transactions[4].accountId = "999"; },
         "r.ofx, ligne 72 : fichier OFX illisible : libofx place l'opération dans un autre compte"},
        {"no statement", [](OfxReport& r) { r.statements.clear(); },
         "r.ofx : fichier OFX illisible : libofx n'y trouve aucun relevé"},
        {"another balance", [](OfxReport& r) { r.statements[0].balance = 2813.39; },
         "r.ofx, ligne 110 : libofx lit un autre solde que « 2813,40 »"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new copy, so the changes do not add up.
        OfxReport changed = good;
        c.change(changed);
        StatementResult r = assembleOfxStatement("r.ofx", scan, changed);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }

    // A currency that is no code from libofx: the text's.
    OfxReport odd = good;
    // Unlike the disagreements above, a malformed currency does not refuse the file.
    odd.statements[0].currency = "eu";
    StatementResult r = assembleOfxStatement("r.ofx", scan, odd);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.statements[0].currency, "EUR"); // from CURDEF in the text
}

} // namespace
