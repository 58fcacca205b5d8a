#include "print/print_delivery.h"

#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fstream>
#include <sys/stat.h>

namespace {

bool pdfForced() {
    const char* forced = std::getenv("TALVOR_IMPRIMER");
    return forced != nullptr && std::strcmp(forced, "pdf") == 0;
}

// ---- The print server -------------------------------------------------------------------------

// The register waits 10 s for the whole printing: the print server gets at most this much of
// it, so that there is still time for the PDF when it does not answer.
constexpr auto serverBudget = std::chrono::seconds(6);
std::chrono::steady_clock::time_point serverDeadline;

int stillWaiting(http_t*, void*) { return std::chrono::steady_clock::now() < serverDeadline; }

// A connection to the print server, within the budget; null when it cannot be reached (why
// in cupsLastErrorString).
http_t* connectToServer() {
    serverDeadline = std::chrono::steady_clock::now() + serverBudget;
    const int milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(serverBudget).count());
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                milliseconds, nullptr);
    if (http != nullptr) httpSetTimeout(http, 1.0, stillWaiting, nullptr);
    return http;
}

// The first word of the first line of the file that starts with "Default ", the printer's
// name without its instance; empty when there is none.
std::string defaultInOptionsFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Default ", 0) != 0) continue;
        const std::size_t start = line.find_first_not_of(' ', 8);
        if (start == std::string::npos) continue;
        return line.substr(start, line.find_first_of(" \t/", start) - start);
    }
    return "";
}

const char* serverRoot() {
    const char* root = std::getenv("CUPS_SERVERROOT");
    return root != nullptr && root[0] != '\0' ? root : "/etc/cups";
}

// The default printer that the user's settings name, where CUPS looks before it asks its
// server: LPDEST, PRINTER ("lp" meaning none), ~/.cups/lpoptions, the system's lpoptions.
std::string defaultInSettings() {
    if (const char* v = std::getenv("LPDEST"); v != nullptr && v[0] != '\0') return v;
    if (const char* v = std::getenv("PRINTER");
        v != nullptr && v[0] != '\0' && std::strcmp(v, "lp") != 0)
        return v;
    std::string name;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        name = defaultInOptionsFile(std::string(home) + "/.cups/lpoptions");
    if (name.empty()) name = defaultInOptionsFile(std::string(serverRoot()) + "/lpoptions");
    return name;
}

// Whether a print server that does not answer was meant to: one named (CUPS_SERVER,
// client.conf, or the local server's socket, which is there while it is installed and
// enabled), or a local server with printers set up. name gets its default printer where its
// configuration is readable here ("<DefaultPrinter NAME>").
bool serverMeant(std::string& name) {
    const std::string printers = std::string(serverRoot()) + "/printers.conf";
    std::ifstream in(printers);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("<DefaultPrinter ", 0) == 0)
            name = line.substr(16, line.find('>') == std::string::npos ? std::string::npos
                                                                       : line.find('>') - 16);
    struct stat st {};
    const bool printersSetUp = stat(printers.c_str(), &st) == 0 && st.st_size > 0;
    return std::strcmp(cupsServer(), "localhost") != 0 || printersSetUp;
}

// Why a job did not reach the printer name: the server does not know it, the server does not
// answer, or it refused.
PrintOutcome::Missed missedBy(ipp_status_t status) {
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return PrintOutcome::unknown;
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
        status == IPP_STATUS_ERROR_TIMEOUT)
        return PrintOutcome::unreachable;
    return PrintOutcome::refused;
}

PrintOutcome sent(const std::string& printer) {
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::printer;
    outcome.where = printer;
    return outcome;
}

// One job of one PDF document on the printer, streamed from memory. False, with why the
// printer was missed in outcome, when it could not be done.
bool sendToPrinter(http_t* http, const char* name, int optionCount, cups_option_t* options,
                   const std::string& pdf, const std::string& jobName, PrintOutcome& outcome) {
    auto missed = [&] {
        outcome.missed = missedBy(cupsLastError());
        outcome.missedPrinter = name;
        outcome.printerWhy = cupsLastErrorString();
        return false;
    };
    int job = cupsCreateJob(http, name, jobName.c_str(), optionCount, options);
    if (job == 0) return missed();
    if (cupsStartDocument(http, name, job, jobName.c_str(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
        missed();
        cupsFinishDocument(http, name);
        cupsCancelJob2(http, name, job, 0);
        return false;
    }
    if (cupsFinishDocument(http, name) > IPP_STATUS_OK_EVENTS_COMPLETE) return missed();
    return true;
}

// The default printer, when one is set and takes the job (outcome printer); else outcome
// says which was missed and why, or nothing when no printer is meant.
void printOnDefault(const std::string& pdf, const std::string& jobName, PrintOutcome& outcome) {
    http_t* http = connectToServer();
    if (http == nullptr) {
        std::string name = defaultInSettings();
        if (!name.empty() || serverMeant(name)) {
            outcome.missed = PrintOutcome::unreachable;
            outcome.missedPrinter = name;
            outcome.printerWhy = cupsLastErrorString();
        }
        return;
    }
    if (cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr)) {
        if (sendToPrinter(http, dest->name, dest->num_options, dest->options, pdf, jobName,
                          outcome))
            outcome = sent(dest->name);
        cupsFreeDests(1, dest);
    } else if (const std::string name = defaultInSettings(); !name.empty()) {
        // Named, but not found as the default: asked for by its name.
        if (cups_dest_t* named = cupsGetNamedDest(http, name.c_str(), nullptr)) {
            if (sendToPrinter(http, named->name, named->num_options, named->options, pdf, jobName,
                              outcome))
                outcome = sent(named->name);
            cupsFreeDests(1, named);
        } else {
            outcome.missed = missedBy(cupsLastError());
            outcome.missedPrinter = name;
            outcome.printerWhy = cupsLastErrorString();
        }
    }
    httpClose(http);
}

// ---- The PDF ----------------------------------------------------------------------------------

const char* whyNoFile(int error) {
    switch (error) {
    case ENOSPC: return "disque plein";
    case EDQUOT: return "quota du disque atteint";
    case EACCES:
    case EPERM: return "dossier protégé en écriture";
    case EROFS: return "disque en lecture seule";
    case EIO: return "erreur d'entrée-sortie du disque";
    case ENAMETOOLONG: return "chemin trop long";
    case ENOENT:
    case ENOTDIR: return "dossier introuvable";
    case EEXIST: return "999 PDF de ce nom déjà";
    default: return "erreur d'écriture";
    }
}

void writePdfFile(const std::string& pdf, const std::string& stem, PrintOutcome& outcome) {
    WriteBuffer part{pdf.data(), pdf.size()};
    FileIdentity none{};
    char used[4096];
    bool written;
    int error;
    {
        TerminationSignalsHeld held;
        written = writeNumberedCopy(stem.c_str(), &part, 1, none, used, sizeof used, ".pdf");
        error = errno;
    }
    if (written) {
        outcome.kind = PrintOutcome::file;
        outcome.where = used;
        return;
    }
    std::size_t slash = stem.find_last_of('/');
    outcome.kind = PrintOutcome::failed;
    outcome.where = slash == std::string::npos ? "." : slash == 0 ? "/" : stem.substr(0, slash);
    outcome.why = whyNoFile(error);
}

// The text on one line: control characters (a tab, a line feed in a folder's name, CUPS's
// words) as "?".
std::string oneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

} // namespace

TerminationSignalsHeld::TerminationSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE})
        sigaddset(&set, sig);
    // Adds to the signals already blocked and keeps the earlier mask, which the destructor puts
    // back whole; nested holds therefore end in the right order.
    sigprocmask(SIG_BLOCK, &set, &before);
}

TerminationSignalsHeld::~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }

PrintOutcome deliverPdf(const std::string& pdf, const std::string& jobName,
                        const std::string& stem) {
    PrintOutcome outcome;
    if (!pdfForced()) {
        printOnDefault(pdf, jobName, outcome);
        if (outcome.kind == PrintOutcome::printer) return outcome;
    }
    writePdfFile(pdf, stem, outcome);
    return outcome;
}

std::string describeOutcome(const PrintOutcome& outcome, bool markedPath) {
    const std::string where = oneLine(outcome.where);
    const std::string mark = markedPath ? "\t" : "";
    const std::string path = mark + (where.rfind("./", 0) == 0 ? where.substr(2) : where) + mark;
    // The printer missed; its reason last, where words give way first on a short line.
    const std::string name =
        outcome.missedPrinter.empty() ? "" : " " + oneLine(outcome.missedPrinter);
    const std::string why = " (" + oneLine(outcome.printerWhy) + ")";
    std::string missed;
    switch (outcome.missed) {
    case PrintOutcome::none: break;
    case PrintOutcome::unreachable:
        missed =
            (name.empty() ? "serveur d'impression" : "imprimante" + name) + " injoignable" + why;
        break;
    case PrintOutcome::unknown: missed = "imprimante" + name + " inconnue" + why; break;
    case PrintOutcome::refused:
        missed = "l'imprimante" + name + " a refusé le travail" + why;
        break;
    }
    switch (outcome.kind) {
    case PrintOutcome::printer: return "Envoyé à l'imprimante " + where;
    case PrintOutcome::file:
        if (missed.empty()) return "Imprimé dans '" + path + "'";
        return "PDF dans '" + path + "' : " + missed;
    default:
        if (where.empty()) return "Impression impossible : " + outcome.why;
        if (missed.empty())
            return "Impression impossible : " + outcome.why + ", pas de PDF dans '" + path + "'";
        return "Pas de PDF dans '" + path + "' (" + outcome.why + "), ni d'impression : " + missed;
    }
}
