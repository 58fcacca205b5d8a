// talvor-export: writes an account file as CSV, QIF, a ledger journal or the PDF of its printout
// on standard output (or into a file), or prints it. It loads the file with the register's own
// loader and checks, and never writes it. It is also the register's printing program: given a
// print document on standard input, it prints it and says where it went.
#include "core/account.h"
#include "core/account_file.h"
#include "core/balances.h"
#include "core/categories.h"
#include "core/printout.h"
#include "core/version.h"
#include "export/account_export.h"
#include "export/schedule_export.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "print/pdf_renderer.h"
#include "print/print_delivery.h"
#include "print/print_document.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <iostream>
#include <iterator>
#include <string>

static const char usageText[] =
    "Usage : talvor-export [--format csv|qif|journal|pdf] [--euros] [--mois=AAAA-MM]\n"
    "                      [--banque] [--bilan] [-o SORTIE] [--imprimer] [FICHIER]\n"
    "        talvor-export --echeances [--euros] [-o SORTIE] [FICHIER]\n"
    "Écrit les opérations du compte FICHIER (par défaut talvor.dat, dans le dossier courant)\n"
    "sur la sortie standard, en UTF-8, ou en PDF. Le fichier n'est jamais modifié.\n"
    "\n"
    "  -f, --format=FORMAT  csv (par défaut), qif, journal (pour ledger et hledger, avec les\n"
    "                       échéances de l'annexe en règles périodiques), ou pdf (les pages\n"
    "                       A4 que le registre imprime)\n"
    "      --echeances      les échéances de l'annexe (FICHIER sans .dat, + .annexe), en CSV\n"
    "      --euros          montants en euros (francs divisés par 6.55957)\n"
    "      --mois=AAAA-MM   (pdf) les opérations de ce mois seulement\n"
    "      --banque         (pdf) les soldes de la banque (opérations pointées), comme Alt+B\n"
    "      --bilan          (pdf) le bilan du mois par catégorie, comme F7 (le mois de\n"
    "                       --mois, par défaut le mois courant)\n"
    "  -o, --sortie=SORTIE  écrit dans le fichier SORTIE au lieu de la sortie standard\n"
    "      --imprimer       (pdf) envoie le document à l'imprimante par défaut ; sans\n"
    "                       imprimante, ou avec TALVOR_IMPRIMER=pdf, l'écrit à côté du compte\n"
    "                       (talvor-AAAA-MM.pdf, talvor-tout.pdf, talvor-bilan-AAAA-MM.pdf),\n"
    "                       sans remplacer de fichier\n"
    "  -h, --help           affiche cette aide\n"
    "  -V, --version        affiche la version\n"
    "\n"
    "État de sortie : 0 si tout va bien, 1 si le fichier manque, est endommagé ou si\n"
    "l'écriture ou l'impression échoue, 2 pour une option incorrecte.\n";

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

// The printed range: every operation, or the month of --mois=AAAA-MM.
static bool readMonth(const char* text, int& month, int& year) {
    char extra;
    return std::sscanf(text, "%4d-%2d%c", &year, &month, &extra) == 2 && std::strlen(text) == 7 &&
           month >= 1 && month <= 12 && year >= firstYear && year <= lastYear;
}

// Bytes written whole to path (links followed, the file replaced only once the new one is
// complete), or to standard output when there is no path.
static bool writeOutput(const char* path, const std::string& bytes) {
    if (path == nullptr) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    WriteBuffer part{bytes.data(), bytes.size()};
    TerminationSignalsHeld held;
    ReplaceOutcome outcome{};
    return replaceFileSafely(path, &part, 1, nullptr, nullptr, nullptr, outcome) ==
           ReplaceStatus::written;
}

static void collect(const char* text, std::size_t length, void* context) {
    static_cast<std::string*>(context)->append(text, length);
}

// Reads a print document, draws it; the reason in why when it cannot.
static bool documentToPdf(const std::string& text, PrintDocument& document, std::string& pdf,
                          std::string& why) {
    return readPrintDocument(text, document, why) && renderPdf(document, pdf, why);
}

// The register's printing: a print document on standard input, printed; one line on standard
// output says where it went or why not, as the register's status line shows it (a path in it
// between two tabs, for the register to shorten).
static int printForRegister(const char* stem) {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    PrintDocument document;
    std::string pdf, why;
    PrintOutcome outcome;
    if (!documentToPdf(text, document, pdf, why)) outcome.why = why;
    else outcome = deliverPdf(pdf, printJobName(document), stem);
    std::printf("%s\n", describeOutcome(outcome, true).c_str());
    std::fflush(stdout); // the answer is out, whatever happens next
    return outcome.kind == PrintOutcome::failed ? 1 : 0;
}

// Today's date, for the pages' headers.
static void readClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    today = {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

struct PdfRequest {
    int month = 0, year = 0; // 0: every operation (the month's picture: this month)
    bool bank = false;
    bool monthPicture = false; // --bilan
    bool print = false;
    const char* output = nullptr;
};

// The print document of the loaded account, and where its PDF goes beside the account file
// when there is no printer.
static void printDocument(const char* path, const PdfRequest& request, std::string& text,
                          std::string& stem) {
    computeBalances();
    readClock();
    stem.assign(std::strlen(path) + 32, '\0'); // room for the folder and the name
    if (request.monthPicture) {
        static MonthPicture picture;
        const int month = request.month != 0 ? request.month : today.month;
        const int year = request.month != 0 ? request.year : today.year;
        computeMonthPicture(month, year, picture);
        writeMonthPicture(picture, path, collect, &text);
        monthPictureStem(month, year, path, stem.data(), stem.size());
    } else {
        char words[32];
        PrintoutRange range{"Toutes les opérations"_cp, request.month, request.year};
        if (monthInWords(request.month, request.year, words, sizeof words)) range.words = words;
        writePrintout(range, path, collect, &text);
        printoutStem(range, path, stem.data(), stem.size());
    }
    stem.resize(std::strlen(stem.c_str()));
}

// The printout of the loaded account: written out, or printed beside the account file.
static int exportPdf(const char* path, const PdfRequest& request) {
    std::string text, stem;
    printDocument(path, request, text, stem);
    PrintDocument document;
    std::string pdf, why;
    if (!documentToPdf(text, document, pdf, why)) {
        std::fprintf(stderr, "talvor-export: %s\n", why.c_str());
        return 1;
    }
    if (request.print) {
        PrintOutcome outcome = deliverPdf(pdf, printJobName(document), stem);
        std::string said = describeOutcome(outcome);
        std::fprintf(outcome.kind == PrintOutcome::failed ? stderr : stdout, "%s%s\n",
                     outcome.kind == PrintOutcome::failed ? "talvor-export: " : "", said.c_str());
        return outcome.kind == PrintOutcome::failed ? 1 : 0;
    }
    if (!writeOutput(request.output, pdf)) {
        std::fprintf(stderr, "talvor-export: erreur d'écriture %s%s%s\n",
                     request.output ? "du fichier '" : "sur la sortie standard",
                     request.output ? request.output : "", request.output ? "'" : "");
        return 1;
    }
    return 0;
}

// What a text export writes: the account in a format, or its échéances.
struct TextRequest {
    ExportFormat format;
    bool schedules; // the échéances, as CSV
    bool euros;
};
static void writeText(std::FILE* out, const TextRequest& r) {
    if (r.schedules) exportSchedulesCsv(out, r.euros);
    else exportAccount(out, r.format, r.euros);
}

// A text format into the output file, or on standard output.
static int exportText(const TextRequest& request, const char* output) {
    if (output == nullptr) {
        writeText(stdout, request);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "talvor-export: erreur d'écriture sur la sortie standard\n");
            return 1;
        }
        return 0;
    }
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    if (memory == nullptr) return 1;
    writeText(memory, request);
    bool ok = std::fclose(memory) == 0;
    std::string text(bytes, length);
    std::free(bytes);
    if (!ok || !writeOutput(output, text)) {
        std::fprintf(stderr, "talvor-export: erreur d'écriture du fichier '%s'\n", output);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    enum {
        monthOption = 256,
        bankOption,
        printOption,
        registerOption,
        schedulesOption,
        monthPictureOption
    };
    static const option longOptions[] = {
        {"format", required_argument, nullptr, 'f'},
        {"euros", no_argument, nullptr, 'e'},
        {"mois", required_argument, nullptr, monthOption},
        {"banque", no_argument, nullptr, bankOption},
        {"bilan", no_argument, nullptr, monthPictureOption},
        {"sortie", required_argument, nullptr, 'o'},
        {"imprimer", no_argument, nullptr, printOption},
        {"depuis-registre", required_argument, nullptr, registerOption},
        {"echeances", no_argument, nullptr, schedulesOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    ExportFormat format = ExportFormat::csv;
    bool pdf = false, formatGiven = false;
    bool euros = false, schedulesCsv = false;
    PdfRequest request;
    const char* pdfOnly = nullptr; // an option that only the PDF takes, as typed
    opterr = 0;                    // the messages below, in the same language as the others
    int c;
    while ((c = getopt_long(argc, argv, ":f:o:hV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'f':
            formatGiven = true;
            pdf = false;
            if (std::strcmp(optarg, "csv") == 0) format = ExportFormat::csv;
            else if (std::strcmp(optarg, "qif") == 0) format = ExportFormat::qif;
            else if (std::strcmp(optarg, "journal") == 0) format = ExportFormat::journal;
            else if (std::strcmp(optarg, "pdf") == 0) pdf = true;
            else return badUsage("format inconnu : %s (csv, qif, journal ou pdf)", optarg);
            break;
        case 'e': euros = true; break;
        case monthOption:
            if (!readMonth(optarg, request.month, request.year))
                return badUsage("mois incorrect : %s (AAAA-MM, de 1980 à 2099)", optarg);
            pdfOnly = "--mois";
            break;
        case bankOption:
            request.bank = true;
            pdfOnly = "--banque";
            break;
        case monthPictureOption:
            request.monthPicture = true;
            pdfOnly = "--bilan";
            break;
        case 'o': request.output = optarg; break;
        case printOption:
            request.print = true;
            pdfOnly = "--imprimer";
            break;
        case registerOption: return printForRegister(optarg);
        case schedulesOption: schedulesCsv = true; break;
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
    // --imprimer alone means the PDF.
    if (request.print && !formatGiven) pdf = true;
    if (pdfOnly != nullptr && !pdf)
        return badUsage("l'option %s ne vaut que pour --format=pdf", pdfOnly);
    if (request.print && request.output != nullptr)
        return badUsage("%s : imprimer ou écrire dans un fichier, pas les deux", "--imprimer");
    if (schedulesCsv && (formatGiven || pdfOnly != nullptr || request.print))
        return badUsage("%s écrit les échéances en CSV, sans autre format", "--echeances");
    if (argc - optind > 1)
        return badUsage("un seul fichier à la fois : %s de trop", argv[optind + 1]);
    const char* path = optind < argc ? argv[optind] : "talvor.dat";

    if (!loadForExport(path)) return 1;
    // The categories of the companion beside the account: without them, every operation is
    // "À classer".
    char why[256];
    if (!readCategoriesBeside(accountFile.target[0] != '\0' ? accountFile.target : path, why,
                              sizeof why)) {
        char text[3 * sizeof why];
        text[cp437::textToUtf8(why, std::strlen(why), text)] = '\0';
        std::fprintf(stderr, "talvor-export: %s : ce que l'annexe n'a pu dire reste à classer\n",
                     text);
    }
    if (pdf) {
        view.currency = euros ? 1 : 0;
        view.balanceMode = request.bank ? 1 : 0;
        return exportPdf(path, request);
    }
    // The échéances of the companion beside the account: the CSV asked for, or the journal's
    // periodic rules; a companion that cannot be read leaves the journal without them.
    int status = 0;
    if (schedulesCsv || format == ExportFormat::journal) {
        std::string unread;
        if (!loadSchedulesBesideAccount(unread)) {
            std::fprintf(stderr, "talvor-export: %s%s\n", unread.c_str(),
                         schedulesCsv ? "" : " ; le journal est écrit sans les échéances");
            if (schedulesCsv) return 1;
            status = 1;
        }
    }
    const int written = exportText({format, schedulesCsv, euros}, request.output);
    return written != 0 ? written : status;
}
