/*
 * Turns the bytes of an OFX file into statements by holding two readings against each other: a
 * scan of the file's own text, and the report libofx makes of a private copy in a child process.
 * readOfxStatement goes from the cheap refusals (size, format, what the text alone shows) to the
 * temporary folder, the child and the decoding of its answer, then hands both readings to
 * assembleOfxStatement. There statements and transactions are paired by position, so the counts
 * must agree before anything is indexed. Dates and amounts kept come from the text; libofx's
 * values serve to refuse a file on which the two differ.
 */
#include "import/ofx_reader.h"
#include "import/statement_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace statement_text;

namespace {

StatementResult failure(const std::string& fileName, int line, const std::string& what) {
    StatementResult result;
    result.error = errorMessage(fileName, line, what);
    return result;
}

std::string quoted(std::string_view raw) { return "« " + excerpt(toUtf8(raw)) + " »"; }

// What the text alone shows wrong: no statement of a bank account or a card, one account's
// statement twice, or a statement that does not end. "" when there is nothing to say.
std::string checkScan(const OfxTextScan& scan) {
    // Tested first: one securities statement refuses the file even when it also holds bank or card
    // statements.
    if (scan.investment)
        return "relevé de titres (INVSTMTRS) : seuls les relevés de compte et de carte sont lus";
    if (scan.statements.empty()) return "aucun relevé de compte (STMTRS) ni de carte (CCSTMTRS)";
    // An account is its bank, its number and its type.
    auto same = [](const OfxTextStatement& a, const OfxTextStatement& b) {
        // Values are trimmed before comparing, so padding does not make two accounts of one. A
        // checking and a savings account under the same number differ by type and may both stay.
        return a.creditCard == b.creditCard && trim(a.bank.text) == trim(b.bank.text) &&
               trim(a.account.text) == trim(b.account.text) &&
               trim(a.accountType.text) == trim(b.accountType.text);
    };
    for (std::size_t i = 0; i < scan.statements.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (same(scan.statements[i], scan.statements[j]))
                return "plusieurs relevés du même compte : un seul à la fois";
    for (const OfxTextStatement& s : scan.statements)
        if (!s.closed)
            return std::string("fichier tronqué : le relevé n'a pas de fin (</") +
                   (s.creditCard ? "CCSTMTRS" : "STMTRS") + ">)";
    return "";
}

// The French name of an OFX account type.
std::string accountTypeName(const OfxTextStatement& s) {
    // A card is settled by its enclosing element, whatever the account type says.
    if (s.creditCard) return "carte";
    struct Name {
        const char* ofx;
        const char* french;
    };
    static const Name names[] = {
        {"CHECKING", "courant"},           {"SAVINGS", "épargne"},  {"MONEYMRKT", "monétaire"},
        {"CREDITLINE", "ligne de crédit"}, {"CD", "dépôt à terme"},
    };
    std::string type(trim(s.accountType.text));
    for (const Name& n : names)
        if (type == n.ofx) return n.french;
    // A type outside the table is shown as the file writes it, shortened by excerpt, rather than
    // refused.
    return excerpt(toUtf8(type));
}

// Days since 1970-01-01 of a civil date, and of the UTC day of an instant.
long long daysFromCivil(long long y, int m, int d) {
    // The year is counted from March, so that January and February belong to the year before and a
    // leap day falls at its end. For 2024-03-01: era 5, yoe 24, doy 0, doe 8766, hence 730485 +
    // 8766 - 719468 = 19783.
    y -= m <= 2;
    // Division truncates toward zero; taking 399 off a negative year makes it round down, so yoe
    // stays within 0 to 399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Days since 1 March, the month lengths coming from the integer division: 1 March gives 0, 1
    // January gives (153 * 10 + 2) / 5 = 306.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long utcDay(long long instant) {
    // Truncation would put instants just before 1970 on day 0. Instant -1 has quotient 0 and
    // remainder -1, so the day becomes -1.
    long long day = instant / 86400;
    return instant % 86400 < 0 ? day - 1 : day;
}

// libofx moves a date by its time zone, by a day at most.
bool nearDate(long long instant, const StatementDate& d) {
    // A line dated 2024-03-01 that libofx places at 23:00 UTC on 29 February gives -1 and is
    // accepted; two days apart is refused.
    long long diff = utcDay(instant) - daysFromCivil(d.year, d.month, d.day);
    return diff >= -1 && diff <= 1;
}

// What an OFX TRNTYPE says a line is.
LineKind lineKindOfType(std::string_view type) {
    struct Type {
        const char* ofx;
        LineKind kind;
    };
    static const Type types[] = {
        {"CHECK", LineKind::cheque},
        {"XFER", LineKind::transfer},
        {"DIRECTDEBIT", LineKind::directDebit},
        {"REPEATPMT", LineKind::directDebit},
        {"POS", LineKind::card},
        {"ATM", LineKind::withdrawal},
        {"CASH", LineKind::withdrawal},
        {"PAYMENT", LineKind::other},
        {"FEE", LineKind::other},
        {"SRVCHG", LineKind::other},
        {"INT", LineKind::other},
        {"DIV", LineKind::other},
        {"DEP", LineKind::other},
        {"DIRECTDEP", LineKind::other},
    };
    // The comparison is exact, case included; the caller trims the value first.
    for (const Type& t : types)
        if (type == t.ofx) return t.kind;
    return LineKind::generic; // DEBIT, CREDIT, OTHER, or what OFX does not name
}

// Exactly three capitals from A to Z: "EUR" passes, "eur" and "EURO" do not.
bool isCurrencyCode(const std::string& s) {
    if (s.size() != 3) return false;
    for (char c : s)
        if (c < 'A' || c > 'Z') return false;
    return true;
}
// A folder of our own for the copy that libofx reads and for libofx's temporary file: made
// with mode 0700 and removed afterwards, even when the child was killed before cleaning up.
class PrivateFolder {
  public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over for /tmp, so the path does not depend on the working
        // directory.
        std::string pattern = (base && base[0] == '/' ? std::string(base) : "/tmp");
        pattern += "/talvor-ofx-XXXXXX";
        // mkdtemp replaces the six X in place, hence the writable buffer. path is set only on
        // success, and an empty path is what tells the caller and the destructor that there is no
        // folder.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~PrivateFolder() {
        if (path.empty()) return;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                // Only entries that are not directories go, since unlinkat has no AT_REMOVEDIR
                // here. A subfolder would remain and make the rmdir below fail, silently.
                if (name != "." && name != "..") unlinkat(dirfd(dir), name.c_str(), 0);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    // A copy would remove the same folder at the end of its own life, while the first object still
    // relies on it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    std::string path; // "" when it could not be made
};

bool writeAll(int fd, std::string_view data) {
    // write may take only part of the data, notably on a pipe, so the view advances by what was
    // accepted. An interrupted call is tried again; a return of 0 counts as failure, which keeps
    // the loop from spinning.
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeNewFile(const std::string& path, std::string_view data) {
    // O_EXCL makes the call fail if the name already exists, rather than writing into a file or
    // through a link already there.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; an error reported by close also counts as failure.
    return close(fd) == 0 && ok;
}

} // namespace

StatementResult assembleOfxStatement(const std::string& fileName, const OfxTextScan& scan,
                                     const OfxReport& report) {
    // Repeated here because this function can be called directly with a scan that readOfxStatement
    // has not checked.
    if (std::string problem = checkScan(scan); !problem.empty())
        return failure(fileName, 0, problem);

    // libofx's view of the accounts and statements must agree with the text's.
    std::vector<std::string> ids;
    // Keeps distinct ids only: an account usually appears both in the account list and in its
    // statement, and must count once.
    auto addAccount = [&](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const OfxReportAccount& a : report.accounts)
        addAccount(a.id);
    for (const OfxReportStatement& s : report.statements)
        addAccount(s.accountId);
    const std::size_t statements = scan.statements.size();
    if (report.statements.empty())
        return failure(fileName, 0, "fichier OFX illisible : libofx n'y trouve aucun relevé");
    // libofx names an account by its bank and number, not its type: two statements may have
    // one name.
    if (report.statements.size() != statements || ids.size() > statements)
        return failure(fileName, 0,
                       "fichier OFX illisible : libofx y trouve " + std::to_string(ids.size()) +
                           " compte(s) et " + std::to_string(report.statements.size()) +
                           " relevé(s), le texte du fichier " + std::to_string(statements));
    // Equal counts are what allow report.transactions[i] to be read beside scan.transactions[i]
    // below.
    if (report.transactions.size() != scan.transactions.size())
        return failure(fileName, 0,
                       "fichier OFX illisible : libofx y trouve " +
                           std::to_string(report.transactions.size()) +
                           " opération(s), le texte du fichier " +
                           std::to_string(scan.transactions.size()));
    if (scan.transactions.size() > maxStatementLines)
        return failure(fileName, 0,
                       "trop d'opérations (plus de " + std::to_string(maxStatementLines) + ")");

    StatementResult result;
    result.statements.resize(statements);
    for (std::size_t i = 0; i < scan.transactions.size(); ++i) {
        const OfxTextTransaction& tt = scan.transactions[i];
        const OfxReportTransaction& rt = report.transactions[i];
        // This index into the scan's statements also serves for the report's and the result's,
        // which have the same size by now.
        const std::size_t of = static_cast<std::size_t>(tt.statement);
        if (rt.accountId != report.statements[of].accountId)
            return failure(fileName, tt.line,
                           "fichier OFX illisible : libofx place l'opération dans un autre compte");
        StatementLine line{};
        line.sourceLine = tt.line;
        if (!tt.posted.present())
            return failure(fileName, tt.line, "opération sans date (DTPOSTED)");
        if (!parseOfxDate(tt.posted.text, line.date))
            return failure(fileName, tt.posted.line, "date illisible " + quoted(tt.posted.text));
        if (!tt.amount.present())
            return failure(fileName, tt.line, "opération sans montant (TRNAMT)");
        AmountStatus status = parseCents(tt.amount.text, false, line.cents);
        if (status != AmountStatus::ok)
            return failure(fileName, tt.amount.line, amountProblem(status, toUtf8(tt.amount.text)));
        // Rounding is tolerated up to half a cent: -12.34 times 100 may miss -1234 by a tiny
        // fraction. The negated comparison also refuses a NaN, for which a plain ">= 0.5" would be
        // false.
        if (!rt.hasAmount || !(std::fabs(rt.amount * 100 - static_cast<double>(line.cents)) < 0.5))
            return failure(fileName, tt.amount.line,
                           "libofx lit un autre montant que " + quoted(tt.amount.text));
        if (!rt.hasPosted || !nearDate(rt.posted, line.date))
            return failure(fileName, tt.posted.line,
                           "libofx lit une autre date que " + quoted(tt.posted.text));
        line.name = ofxText(tt.name.text);
        line.memo = ofxText(tt.memo.text);
        line.id = ofxText(tt.id.text);
        // Without a TRNTYPE the line keeps the kind StatementLine starts with.
        if (tt.type.present()) line.kind = lineKindOfType(trim(tt.type.text));
        line.chequeField = chequeDigits(tt.checkNumber.text);
        // The zero test comes last, so a line of 0.00 must still pass the checks above; it is then
        // left out, and a statement may hold fewer lines than the file has transactions.
        if (line.cents != 0) result.statements[of].lines.push_back(std::move(line)); // a hold
    }

    for (std::size_t k = 0; k < statements; ++k) {
        const OfxTextStatement& ts = scan.statements[k];
        const OfxReportStatement& rs = report.statements[k];
        Statement& st = result.statements[k];
        st.bank = excerpt(toUtf8(trim(ts.bank.text)));
        st.account = excerpt(toUtf8(trim(ts.account.text)));
        st.kind = ts.creditCard ? AccountKind::card : AccountKind::bank;
        st.type = accountTypeName(ts);
        std::string curdef(trim(ts.currency.text));
        // libofx's code comes first, the text's CURDEF second. If neither has the form of a code,
        // currency stays as it was and the choice is left to the caller.
        if (isCurrencyCode(rs.currency)) st.currency = rs.currency;
        else if (isCurrencyCode(curdef)) st.currency = curdef;
        if (!st.currency.empty()) st.currencyLine = ts.currency.line;

        // Both ends are needed: with only one given, it is not even parsed and hasPeriod is not
        // set.
        if (ts.start.present() && ts.end.present()) {
            if (!parseOfxDate(ts.start.text, st.periodStart))
                return failure(fileName, ts.start.line, "date illisible " + quoted(ts.start.text));
            if (!parseOfxDate(ts.end.text, st.periodEnd))
                return failure(fileName, ts.end.line, "date illisible " + quoted(ts.end.text));
            st.hasPeriod = true;
        }
        if (ts.balance.present() && ts.balanceDate.present()) {
            // A placeholder (empty, five decimals) is no balance: the lines are read without.
            AmountStatus status = parseCents(ts.balance.text, false, st.closingCents);
            if (status != AmountStatus::ok) {
                // Clears whatever parseCents may have left, so that an ignored balance leaves no
                // amount behind.
                st.closingCents = 0;
                result.warnings.push_back(errorMessage(
                    fileName, ts.balance.line, balanceIgnored(status, toUtf8(ts.balance.text))));
                // Goes on to the next statement. Anything added after the balance block would be
                // skipped for a statement whose balance was ignored.
                continue;
            }
            // When libofx reports no balance there is nothing to compare, and the text's figure
            // stands alone.
            if (rs.hasBalance &&
                !(std::fabs(rs.balance * 100 - static_cast<double>(st.closingCents)) < 0.5))
                return failure(fileName, ts.balance.line,
                               "libofx lit un autre solde que " + quoted(ts.balance.text));
            if (!parseOfxDate(ts.balanceDate.text, st.closingDate))
                return failure(fileName, ts.balanceDate.line,
                               "date illisible " + quoted(ts.balanceDate.text));
            st.hasClosingBalance = true;
        }
    }
    // Set only here, once every statement and transaction has passed; the earlier exits go through
    // failure.
    result.ok = true;
    return result;
}

StatementResult readOfxStatement(const std::string& bytes, const std::string& fileName) {
    return readOfxStatement(bytes, fileName, IsolationLimits{});
}

StatementResult readOfxStatement(const std::string& bytes, const std::string& fileName,
                                 const IsolationLimits& limits) {
    const std::string& path = fileName;
    if (bytes.size() > maxStatementBytes)
        return failure(path, 0, "fichier trop gros (plus de 16 Mo)");
    if (!looksLikeOfx(bytes))
        return failure(path, 0, "ce n'est pas un fichier OFX (ni en-tête OFXHEADER ni <OFX>)");
    OfxTextScan scan = scanOfxText(bytes);
    // Done before the fork, so a file that the text alone condemns costs neither a folder nor a
    // child.
    if (std::string problem = checkScan(scan); !problem.empty()) return failure(path, 0, problem);

    // libofx reads a copy of the bytes read here, so that both read the same file.
    PrivateFolder folder;
    // If the folder could not be made this is "/releve.ofx", but the test of folder.path comes
    // first and nothing is written there.
    std::string copy = folder.path + "/releve.ofx";
    if (folder.path.empty() || !writeNewFile(copy, bytes))
        return failure(path, 0, "lecture OFX impossible : pas de dossier temporaire utilisable");
    IsolatedRun run = runIsolated(
        [&](int fd) {
            // Runs in the child, so the parent's environment is untouched. libofx's temporary file
            // lands in the private folder, which the parent's destructor empties after the child
            // has ended.
            setenv("TMPDIR", folder.path.c_str(), 1);
            // The exit code says whether the whole report went down the pipe.
            return writeAll(fd, encodeOfxReport(runLibofx(copy))) ? 0 : 1;
        },
        limits);

    std::string why;
    switch (run.outcome) {
    case IsolatedOutcome::exited:
        if (run.exitCode != 0) why = "libofx s'est arrêté sur une erreur";
        break;
    case IsolatedOutcome::crashed:
        why = "libofx s'est arrêté net (signal " + std::to_string(run.signal) + ")";
        break;
    case IsolatedOutcome::timedOut:
        why = "libofx n'a pas fini dans les " + std::to_string(limits.wallMilliseconds / 1000) +
              " s permises";
        break;
    case IsolatedOutcome::tooMuchOutput: why = "libofx répond démesurément"; break;
    case IsolatedOutcome::failed: why = "le processus de lecture n'a pu être lancé"; break;
    }
    // why is empty only for a child that exited with code 0; its output is not decoded otherwise.
    if (!why.empty()) return failure(path, 0, "fichier OFX illisible : " + why);
    OfxReport report;
    if (!decodeOfxReport(run.output, report))
        return failure(path, 0, "fichier OFX illisible : réponse de libofx incomplète");
    return assembleOfxStatement(path, scan, report);
}
