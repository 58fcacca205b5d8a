// talvor-export: writes an account file as CSV, QIF or a ledger journal on standard output.
// It loads the file with the register's own loader and checks, and never writes it.
#include "core/account.h"
#include "core/account_file.h"
#include "core/version.h"
#include "export/account_export.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

static const char usageText[] =
    "Usage : talvor-export [--format csv|qif|journal] [--euros] [FICHIER]\n"
    "Écrit les opérations du compte FICHIER (par défaut talvor.dat, dans le dossier courant)\n"
    "sur la sortie standard, en UTF-8. Le fichier n'est jamais modifié.\n"
    "\n"
    "  -f, --format=FORMAT  csv (par défaut), qif, ou journal (pour ledger et hledger)\n"
    "      --euros          montants en euros (francs divisés par 6.55957)\n"
    "  -h, --help           affiche cette aide\n"
    "  -V, --version        affiche la version\n"
    "\n"
    "État de sortie : 0 si tout va bien, 1 si le fichier manque, est endommagé ou si\n"
    "l'écriture échoue, 2 pour une option incorrecte.\n";

// A bad command line: the message (one "%s", what was typed), a hint, status 2.
static int badUsage(const char* message, const char* what) {
    std::fputs("talvor-export: ", stderr);
    std::fprintf(stderr, message, what);
    std::fputc('\n', stderr);
    std::fprintf(stderr, "Essayez « talvor-export --help ».\n");
    return 2;
}

static void printVersion() {
    char title[64];
    std::size_t n = cp437::textToUtf8(titleLine, std::strlen(titleLine), title);
    std::printf("talvor-export (%.*s)\n", static_cast<int>(n), title);
}

// Loads path into the account with the register's own loader and checks. False, with a
// message, when the file cannot be read or is damaged.
static bool loadForExport(const char* path) {
    switch (loadAccountFile(path, false)) {
    case AccountSource::file: return true;
    case AccountSource::missing:
        std::fprintf(stderr, "talvor-export: fichier '%s' introuvable\n", path);
        break;
    case AccountSource::notRegular:
        std::fprintf(stderr, "talvor-export: '%s' n'est pas un fichier ordinaire\n", path);
        break;
    case AccountSource::unreadable:
        std::fprintf(stderr, "talvor-export: impossible de lire le fichier '%s'\n", path);
        break;
    case AccountSource::damaged:
        std::fprintf(
            stderr,
            "talvor-export: le fichier '%s' est endommagé (en-tête ou longueur incohérents)\n",
            path);
        break;
    }
    return false;
}

int main(int argc, char** argv) {
    static const option longOptions[] = {
        {"format", required_argument, nullptr, 'f'},
        {"euros", no_argument, nullptr, 'e'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    ExportFormat format = ExportFormat::csv;
    bool euros = false;
    opterr = 0; // the messages below, in the same language as the others
    int c;
    while ((c = getopt_long(argc, argv, ":f:hV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "csv") == 0) format = ExportFormat::csv;
            else if (std::strcmp(optarg, "qif") == 0) format = ExportFormat::qif;
            else if (std::strcmp(optarg, "journal") == 0) format = ExportFormat::journal;
            else return badUsage("format inconnu : %s (csv, qif ou journal)", optarg);
            break;
        case 'e': euros = true; break;
        case 'h': std::fputs(usageText, stdout); return 0;
        case 'V': printVersion(); return 0;
        case ':': return badUsage("argument manquant pour l'option %s", argv[optind - 1]);
        default: {
            // A long option is named as it was typed; a short one may sit inside a cluster.
            const char* typed = argv[optind - 1];
            if (std::strncmp(typed, "--", 2) == 0) return badUsage("option incorrecte : %s", typed);
            char shortOption[] = {'-', static_cast<char>(optopt), '\0'};
            return badUsage("option incorrecte : %s", shortOption);
        }
        }
    }
    if (argc - optind > 1)
        return badUsage("un seul fichier à la fois : %s de trop", argv[optind + 1]);
    const char* path = optind < argc ? argv[optind] : "talvor.dat";

    if (!loadForExport(path)) return 1;
    exportAccount(stdout, format, euros);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "talvor-export: erreur d'écriture sur la sortie standard\n");
        return 1;
    }
    return 0;
}
