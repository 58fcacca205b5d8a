// talvor-import: ticks the register's operations off against a bank statement (OFX, QIF or CSV).
// Without --apply it only tells what the statement would do; with it, it points the matched
// operations, adds the missing ones and saves through the register's own safe save, after
// keeping the account as it was in a copy beside it.
#include "core/account_file.h"
#include "core/categories.h"
#include "core/companion.h"
#include "core/version.h"
#include "import/import_report.h"
#include "import/import_run.h"
#include "import/review_plan.h"
#include "platform/cp437.h"

#include <cstdio>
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
    "      --numero=NUMERO     le compte du relevé quand il en tient plusieurs (son numéro,\n"
    "                          ou sa fin)\n"
    "      --format=FORMAT     texte (par défaut) ou csv\n"
    "      --historique        liste les relevés déjà pointés (l'annexe du compte), sans RELEVE\n"
    "      --revue             pour le registre (F3) : le compte sur l'entrée standard, le\n"
    "                          plan sur la sortie, ligne par ligne (voir talvor-import(1))\n"
    "      --rang=N            avec --revue, le N-ième compte du relevé (1 le premier)\n"
    "      --annexe=FICHIER    avec --revue, l'annexe du compte\n"
    "  -e                      sans accents ni cadres\n"
    "  -h, --help              affiche cette aide\n"
    "  -V, --version           affiche la version\n"
    "\n"
    "État de sortie : 0 si tout va bien, 1 si le relevé ou le compte ne peut être lu ou si\n"
    "l'enregistrement échoue, 2 pour une option incorrecte.\n";

// ---- Output -----------------------------------------------------------------------------------

static bool folded; // -e: no accents, as the register's own option

// Gives the exit status of the program. The flush forces buffered text out now, so that a full
// disk or a closed pipe is reported instead of being lost at exit.
static int write(const std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "talvor-import: erreur d'écriture sur la sortie standard\n");
    return 1;
}

// The report passes through here so that -e applies to it; the answer of --revue goes straight to
// write and keeps its bytes.
static int print(const std::string& text) { return write(folded ? foldedToAscii(text) : text); }

// Returns the status for a wrong command line, so that callers can write return badUsage(...) and
// leave main at once.
static int badUsage(const std::string& message) {
    std::fprintf(stderr, "talvor-import: %s\nEssayez « talvor-import --help ».\n", message.c_str());
    return 2;
}

// Same use as badUsage, but with status 1 and no pointer to the help: the command was understood
// and could not be carried out.
static int refuse(const std::string& message) {
    std::fprintf(stderr, "talvor-import: %s\n", message.c_str());
    return 1;
}

static void warn(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "talvor-import: attention : %s\n", warning.c_str());
}

// The companion beside the account file (the file its links lead to), once it is opened.
static std::string companionOf(const std::string& accountName) {
    char path[4200];
    const char* file = accountFile.target[0] != '\0' ? accountFile.target : accountName.c_str();
    return companionPathFor(file, path, sizeof path) ? path : "";
}

// The pattern must be one of the program's own, with a single %s, as it is handed to snprintf as
// it stands. A message longer than 511 bytes is cut.
static std::string format(const char* pattern, const char* argument) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, argument);
    return buffer;
}

// --revue: the register's review of a statement, against the account image it hands over on
// standard input (import/review_plan.h), followed by the records it added to the companion and
// has not saved; the account file is not opened.
static int review(ImportRequest request, bool accountChosen) {
    std::string input;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
        input.append(chunk, n);
        if (input.size() > 10 + sizeof(Operation) * maxOperations + maxCompanionBytes)
            return refuse("le compte reçu sur l'entrée standard n'est pas un compte");
    }
    // The image's length is its header's count of records.
    std::int32_t count = -1;
    if (input.size() >= 10) std::memcpy(&count, input.data() + 6, 4);
    const std::size_t length = count >= 0 && count <= maxOperations
                                   ? 10 + sizeof(Operation) * static_cast<std::size_t>(count)
                                   : 0;
    if (length == 0 || length > input.size() ||
        !loadAccountImage(reinterpret_cast<const unsigned char*>(input.data()), length))
        return refuse("le compte reçu sur l'entrée standard n'est pas un compte");
    request.pendingCompanion = input.substr(length);
    return write(reviewAnswer(request, accountChosen));
}

// --historique: the statements the companion beside the account records as done.
static int history(const std::string& accountName) {
    if (std::string error = openImportAccount(accountName, false); !error.empty())
        return refuse(error);
    const std::string path = companionOf(accountName);
    const ImportRecord record = readImportRecord(path, "");
    if (!record.usable()) return refuse(record.problem);
    return print(historyReport(record));
}

// ---- The program ------------------------------------------------------------------------------

int main(int argc, char** argv) {
    static const option longOptions[] = {
        {"apply", no_argument, nullptr, 'a'},          {"compte", required_argument, nullptr, 'c'},
        {"francs", no_argument, nullptr, 'F'},         {"jours", required_argument, nullptr, 'j'},
        {"colonnes", required_argument, nullptr, 'k'}, {"numero", required_argument, nullptr, 'n'},
        {"format", required_argument, nullptr, 'f'},   {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},        {"revue", no_argument, nullptr, 'r'},
        {"rang", required_argument, nullptr, 'R'},     {"annexe", required_argument, nullptr, 'A'},
        {"historique", no_argument, nullptr, 'H'},     {nullptr, 0, nullptr, 0},
    };
    bool apply = false, csvOutput = false, reviewing = false, listing = false;
    std::string accountName = "talvor.dat";
    ImportRequest request;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":ehV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'a': apply = true; break;
        case 'c': accountName = optarg; break;
        case 'F': request.francs = true; break;
        case 'n': request.accountNumber = optarg; break;
        case 'j': {
            int before = 0, after = 0;
            char end = 0;
            int n = std::sscanf(optarg, "%d,%d%c", &before, &after, &end);
            if (n == 1) after = request.daysAfter;
            if (n < 1 || n > 2 || before < 0 || after < 0 || before > 366 || after > 366)
                return badUsage(format("fenêtre de jours incorrecte : %s (AVANT,APRES)", optarg));
            request.daysBefore = before, request.daysAfter = after;
            break;
        }
        case 'k': {
            std::string error;
            if (!parseCsvColumns(optarg, request.columns, error)) return badUsage(error);
            break;
        }
        case 'f':
            if (std::strcmp(optarg, "csv") == 0) csvOutput = true;
            else if (std::strcmp(optarg, "texte") == 0 || std::strcmp(optarg, "text") == 0)
                csvOutput = false;
            else return badUsage(format("format inconnu : %s (texte ou csv)", optarg));
            break;
        case 'r': reviewing = true; break;
        case 'A': request.companionPath = optarg; break;
        case 'H': listing = true; break;
        case 'R': {
            int place = 0;
            char end = 0;
            if (std::sscanf(optarg, "%d%c", &place, &end) != 1 || place < 1)
                return badUsage(format("rang incorrect : %s (1 pour le premier compte)", optarg));
            request.accountIndex = place - 1;
            break;
        }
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
    if (listing) {
        if (argc - optind != 0 || reviewing || apply)
            return badUsage("--historique se donne seul, sans relevé");
        return history(accountName);
    }
    if (argc - optind != 1)
        return badUsage(argc - optind == 0 ? "quel relevé ? (un fichier OFX, QIF ou CSV)"
                                           : "un seul relevé à la fois");
    request.statementPath = argv[optind];
    if (reviewing && apply) return badUsage("--revue ne va pas avec --apply");
    if (reviewing)
        return review(request, request.accountIndex >= 0 || !request.accountNumber.empty());

    // The account, with the register's loader and checks and, when it is to change, its lock;
    // then what the statement does to it.
    if (std::string error = openImportAccount(accountName, apply); !error.empty())
        return refuse(error);
    // The companion's rules name the lines the import adds (their clean labels).
    if (char why[256]; !readCategoriesBeside(
            accountFile.target[0] ? accountFile.target : accountName.c_str(), why, sizeof why)) {
        char text[3 * sizeof why];
        text[cp437::textToUtf8(why, std::strlen(why), text)] = '\0';
        std::fprintf(stderr, "talvor-import: %s : les libellés de la banque sont gardés\n", text);
    }
    request.companionPath = companionOf(accountName);
    ImportOutcome outcome = runImport(request);
    if (!outcome.ok) return refuse(outcome.error);
    warn(outcome.warnings);

    // The report tells what the plan does to the account as it is now: made before anything
    // changes, printed once the account is saved.
    const bool applying = apply && outcome.plan.changes();
    std::string report;
    if (apply && !applying && !csvOutput)
        report += "Rien à faire : le compte est à jour de ce relevé.\n\n";
    report += csvOutput ? csvReport(outcome)
                        : textReport(outcome, {request.statementPath, accountName, applying});
    if (!apply) return print(report);

    // Even with nothing to change, the lines already pointed get their records.
    std::string kept;
    std::vector<std::string> warnings;
    const std::string error = saveImport(outcome, accountName, kept, warnings);
    warn(warnings);
    if (!error.empty()) return refuse(error);
    if (applying && !csvOutput)
        report += "\nCompte enregistré ; la copie d'avant l'import : " + kept + "\n";
    return print(report);
}
