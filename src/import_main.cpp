// talvor-import: ticks the register's operations off against a bank statement (OFX, QIF or CSV).
// Without --apply it only tells what the statement would do; with it, it points the matched
// operations, adds the missing ones and saves through the register's own safe save, after
// keeping the account as it was in a copy beside it.
#include "core/account.h"
#include "core/account_file.h"
#include "core/version.h"
#include "import/statement.h"
#include "import/statement_match.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/terminal_type.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

static const char usageText[] =
    "Usage : talvor-import [OPTIONS] RELEVE\n"
    "Pointe les opérations du compte d'après le relevé bancaire RELEVE (OFX, QIF ou CSV).\n"
    "Sans --apply, dit seulement ce que le relevé ferait au compte.\n"
    "\n"
    "      --apply             pointe, ajoute ce qui manque et enregistre le compte (une copie\n"
    "                          du compte d'avant est gardée dans talvor.dat.avant-import)\n"
    "      --compte=FICHIER    le compte (par défaut talvor.dat, dans le dossier courant)\n"
    "      --francs            le relevé est en francs quand il ne le dit pas (sinon : euros)\n"
    "      --jours=AVANT,APRES la fenêtre des dates autour de la date de la banque (15,5)\n"
    "      --colonnes=LISTE    les colonnes d'un CSV : date=1,libelle=3,debit=4,credit=5 ou\n"
    "                          date=Date compta,montant=Somme (aussi memo, cheque)\n"
    "      --format=FORMAT     texte (par défaut) ou csv\n"
    "  -e                      sans accents ni cadres\n"
    "  -h, --help              affiche cette aide\n"
    "  -V, --version           affiche la version\n"
    "\n"
    "État de sortie : 0 si tout va bien, 1 si le relevé ou le compte ne peut être lu ou si\n"
    "l'enregistrement échoue, 2 pour une option incorrecte.\n";

// ---- Output -----------------------------------------------------------------------------------

static bool folded;        // -e: no accents, as the register's own option
static std::string report; // what goes to standard output at the end

// UTF-8 text for the report, folded to ASCII with -e.
static void put(const std::string& text) {
    if (!folded) {
        report += text;
        return;
    }
    std::size_t i = 0;
    while (i < text.size())
        report += asciiFallback(cp437::decodeUtf8(text.data(), text.size(), i));
}

static int printReport() {
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "talvor-import: erreur d'écriture sur la sortie standard\n");
    return 1;
}

static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* pattern, ...) {
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

static std::string dateText(const StatementDate& d) {
    return format("%02d/%02d/%04d", d.day, d.month, d.year);
}
static std::string operationDate(int i) {
    const Operation& op = account.operations[i];
    return format("%02d/%02d/%04d", op.day, op.month, op.year);
}
static std::string cents(long long c) {
    return format("%s%lld.%02lld", c < 0 ? "-" : "", (c < 0 ? -c : c) / 100,
                  (c < 0 ? -c : c) % 100);
}
// A statement line's label: its name, else its memo.
static std::string lineLabel(const StatementLine& line) {
    return line.name.empty() ? line.memo : line.name;
}

// The width of a UTF-8 text in characters, for columns.
static std::size_t width(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
// The text in exactly that many columns: cut, or filled with spaces.
static std::string padded(const std::string& s, std::size_t columns) {
    std::size_t w = width(s);
    if (w <= columns) return s + std::string(columns - w, ' ');
    std::string cut;
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80 && ++n > columns) break;
        cut += static_cast<char>(c);
    }
    return cut;
}
static std::string rightAligned(const std::string& s, std::size_t columns) {
    std::size_t w = width(s);
    return w >= columns ? s : std::string(columns - w, ' ') + s;
}

// ---- The report -------------------------------------------------------------------------------

struct Context {
    const char* statementPath;
    const char* accountPath;
    const char* formatName;
    const char* currency;
    bool applied;
};

static void textReport(const Context& c, const Statement& st, const ImportPlan& plan,
                       const MatchOptions& options) {
    put(format("Relevé   : %s (%s, %s), %zu ligne(s)", c.statementPath, c.formatName, c.currency,
               st.lines.size()));
    if (st.hasPeriod)
        put(format(", du %s au %s", dateText(st.periodStart).c_str(),
                   dateText(st.periodEnd).c_str()));
    put("\n");
    put(format("Compte   : %s, %d opération(s)\n", c.accountPath, account.count));

    struct Section {
        LineOutcome outcome;
        const char* title;
    };
    const Section sections[] = {
        {LineOutcome::toPoint, c.applied ? "Pointées" : "À pointer"},
        {LineOutcome::alreadyPointed, "Déjà pointées"},
        {LineOutcome::toAdd, c.applied ? "Ajoutées, pointées" : "À ajouter, pointées"},
        {LineOutcome::ambiguous, "Ambiguës : laissées à pointer à la main"},
    };
    for (const Section& s : sections) {
        int count = 0;
        for (const LineMatch& m : plan.lines)
            count += m.outcome == s.outcome;
        put(format("\n%s (%d)\n", s.title, count));
        if (count == 0) continue;
        put("  banque          montant  registre    relevé                          registre\n");
        for (std::size_t k = 0; k < plan.lines.size(); ++k) {
            const LineMatch& m = plan.lines[k];
            if (m.outcome != s.outcome) continue;
            const StatementLine& line = st.lines[k];
            std::string row =
                "  " + dateText(line.date) + rightAligned(cents(line.cents), 13) + "  ";
            if (m.operation >= 0) {
                row += operationDate(m.operation) + "  " + padded(lineLabel(line), 30) + "  " +
                       operationLabelUtf8(m.operation);
            } else if (m.outcome == LineOutcome::toAdd) {
                char label[labelBytes + 1] = {};
                additionLabel(line, label);
                row += "            " + padded(lineLabel(line), 30) + "  " + labelUtf8(label);
            } else {
                row += "            " + padded(lineLabel(line), 30) + "  ";
                put(row + "l'une de :\n");
                for (int i : m.candidates)
                    put("                                       " + operationDate(i) + "  " +
                        operationLabelUtf8(i) + "\n");
                continue;
            }
            put(row + "\n");
        }
    }
    put(format("\nEncore en attente dans le registre jusqu'au %s (%zu)\n",
               dateText(plan.lastDate).c_str(), plan.outstanding.size()));
    for (int i : plan.outstanding)
        put("  " + operationDate(i) + rightAligned(cents(operationCents(i, options)), 13) + "  " +
            operationLabelUtf8(i) + "\n");

    const double balance = bankBalanceAfter(st, plan, options);
    put(format("\nSolde banque (%s)\n", c.currency));
    put("  " + padded("registre, après l'import", 28) + format("%13.2f\n", balance));
    if (st.hasClosingBalance) {
        const double closing = static_cast<double>(st.closingCents) / 100.0;
        double gap = balance - closing;
        if (std::fabs(gap) < 0.005) gap = 0.0; // no "-0.00"
        put("  " + padded("relevé, au " + dateText(st.closingDate), 28) +
            format("%13.2f\n", closing));
        put("  " + padded("écart", 28) + format("%13.2f\n", gap));
    } else {
        put("  relevé                      (le relevé ne donne pas son solde)\n");
    }
}

// One CSV field, quoted when it holds a separator, a quote or a line break (RFC 4180).
static std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

static void csvReport(const Statement& st, const ImportPlan& plan, const MatchOptions& options) {
    put("categorie,date_banque,montant,date_operation,libelle_releve,libelle_operation,ligne\r\n");
    for (std::size_t k = 0; k < plan.lines.size(); ++k) {
        const LineMatch& m = plan.lines[k];
        const StatementLine& line = st.lines[k];
        const char* category = m.outcome == LineOutcome::toPoint          ? "a_pointer"
                               : m.outcome == LineOutcome::alreadyPointed ? "deja_pointee"
                               : m.outcome == LineOutcome::toAdd          ? "a_ajouter"
                                                                          : "ambigue";
        std::string operation, date;
        if (m.operation >= 0)
            operation = operationLabelUtf8(m.operation), date = operationDate(m.operation);
        put(std::string(category) + "," + dateText(line.date) + "," + cents(line.cents) + "," +
            date + "," + csvField(lineLabel(line)) + "," + csvField(operation) + "," +
            std::to_string(line.sourceLine) + "\r\n");
    }
    for (int i : plan.outstanding)
        put("en_attente,," + cents(operationCents(i, options)) + "," + operationDate(i) + ",," +
            csvField(operationLabelUtf8(i)) + ",\r\n");
    put(format("solde_registre,,%.2f,,,,\r\n", bankBalanceAfter(st, plan, options)));
    if (st.hasClosingBalance)
        put("solde_releve," + dateText(st.closingDate) + "," + cents(st.closingCents) + ",,,,\r\n");
}

// ---- The program ------------------------------------------------------------------------------

static int badUsage(const std::string& message) {
    std::fprintf(stderr, "talvor-import: %s\nEssayez « talvor-import --help ».\n", message.c_str());
    return 2;
}

static int refuse(const std::string& message) {
    std::fprintf(stderr, "talvor-import: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    static const option longOptions[] = {
        {"apply", no_argument, nullptr, 'a'},
        {"compte", required_argument, nullptr, 'c'},
        {"francs", no_argument, nullptr, 'F'},
        {"jours", required_argument, nullptr, 'j'},
        {"colonnes", required_argument, nullptr, 'k'},
        {"format", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool apply = false, csvOutput = false;
    const char* accountName = "talvor.dat";
    MatchOptions options;
    bool francsByDefault = false;
    CsvColumns columns;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":ehV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'a': apply = true; break;
        case 'c': accountName = optarg; break;
        case 'F': francsByDefault = true; break;
        case 'j': {
            int before = 0, after = 0;
            char end = 0;
            int n = std::sscanf(optarg, "%d,%d%c", &before, &after, &end);
            if (n == 1) after = options.daysAfter;
            if (n < 1 || n > 2 || before < 0 || after < 0 || before > 366 || after > 366)
                return badUsage(format("fenêtre de jours incorrecte : %s (AVANT,APRES)", optarg));
            options.daysBefore = before, options.daysAfter = after;
            break;
        }
        case 'k': {
            std::string error;
            if (!parseCsvColumns(optarg, columns, error)) return badUsage(error);
            break;
        }
        case 'f':
            if (std::strcmp(optarg, "csv") == 0) csvOutput = true;
            else if (std::strcmp(optarg, "texte") == 0 || std::strcmp(optarg, "text") == 0)
                csvOutput = false;
            else return badUsage(format("format inconnu : %s (texte ou csv)", optarg));
            break;
        case 'e': folded = true; break;
        case 'h': std::fputs(usageText, stdout); return 0;
        case 'V': {
            char title[64];
            std::size_t n = cp437::textToUtf8(titleLine, std::strlen(titleLine), title);
            std::printf("talvor-import (%.*s)\n", static_cast<int>(n), title);
            return 0;
        }
        case ':': return badUsage(format("argument manquant pour l'option %s", argv[optind - 1]));
        default: return badUsage(format("option incorrecte : %s", argv[optind - 1]));
        }
    }
    if (argc - optind != 1)
        return badUsage(argc - optind == 0 ? "quel relevé ? (un fichier OFX, QIF ou CSV)"
                                           : "un seul relevé à la fois");
    const char* statementPath = argv[optind];

    // The statement, read whole before the account is touched.
    std::string bytes, error;
    if (!readStatementFile(statementPath, bytes, error)) return refuse(error);
    StatementResult read;
    const char* formatName = "";
    switch (detectStatementFormat(bytes, statementPath)) {
    case StatementFormat::ofx: read = readOfxStatement(statementPath), formatName = "OFX"; break;
    case StatementFormat::qif:
        read = readQifStatement(bytes, statementPath), formatName = "QIF";
        break;
    case StatementFormat::csv:
        read = readCsvStatement(bytes, statementPath, columns), formatName = "CSV";
        break;
    case StatementFormat::unknown:
        return refuse(format("%s : ni OFX, ni QIF, ni CSV reconnu", statementPath));
    }
    if (!read.ok) return refuse(read.error);
    const Statement& st = read.statement;
    const char* currency = "EUR";
    if (st.currency == "FRF" || (st.currency.empty() && francsByDefault)) currency = "FRF";
    else if (!st.currency.empty() && st.currency != "EUR")
        return refuse(format("%s : devise %s (le registre tient des francs et des euros)",
                             statementPath, st.currency.c_str()));
    options.inFrancs = std::strcmp(currency, "FRF") == 0;

    // The account, with the register's loader and checks, and its lock when it is to change.
    std::snprintf(accountPath, sizeof accountPath, "%s", accountName);
    switch (loadAccountFile(accountPath, apply)) {
    case AccountSource::file: break;
    case AccountSource::missing: return refuse(format("compte '%s' introuvable", accountName));
    case AccountSource::damaged:
        return refuse(
            format("le compte '%s' est endommagé : le registre ne le lit pas, rien n'est importé",
                   accountName));
    default: return refuse(format("impossible de lire le compte '%s'", accountName));
    }
    if (apply && accountFile.readOnly) {
        int holder = 0;
        char name[64];
        lockHolder(accountPath, holder, name, sizeof name);
        return refuse(holder > 0
                          ? format("le compte '%s' est ouvert par %s (processus %d) : "
                                   "quittez-le avant d'importer",
                                   accountName, name[0] ? name : "un autre programme", holder)
                          : format("le compte '%s' est ouvert par un autre programme : "
                                   "quittez-le avant d'importer",
                                   accountName));
    }

    ImportPlan plan = matchStatement(st, options);
    if (account.count + plan.toAdd > maxOperations)
        return refuse(
            format("le relevé ajouterait %d opération(s) à %d : plus que les %d qu'un compte "
                   "peut tenir, rien n'est importé",
                   plan.toAdd, account.count, maxOperations));

    // The report tells what the plan does to the account as it is now: made before anything
    // changes, printed once the account is saved.
    const bool applying = apply && plan.changes();
    if (apply && !applying && !csvOutput)
        put("Rien à faire : le compte est à jour de ce relevé.\n\n");
    Context context{statementPath, accountName, formatName, currency, applying};
    if (csvOutput) csvReport(st, plan, options);
    else textReport(context, st, plan, options);
    if (!applying) return printReport();

    // The account as it was, kept beside it (else in the state folder) before anything changes.
    char kept[4200];
    if (!writeAccountCopy(".avant-import", kept, sizeof kept))
        return refuse(format("impossible d'écrire la copie du compte '%s' : rien n'est importé",
                             accountName));

    applyPlan(st, plan, options);
    account.dirty = true;
    switch (writeAccountFile()) {
    case SaveResult::written: break;
    case SaveResult::changed:
        return refuse(format("le compte '%s' a changé pendant l'import : il est laissé tel quel, "
                             "l'import est gardé dans '%s'",
                             accountName, accountFile.recoveryPath));
    default:
        return refuse(
            format("erreur d'écriture du compte '%s' : il est resté tel qu'il était", accountName));
    }
    if (!csvOutput) put(format("\nCompte enregistré ; la copie d'avant l'import : %s\n", kept));
    return printReport();
}
