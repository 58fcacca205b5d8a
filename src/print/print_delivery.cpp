/*
 * Takes a finished PDF in memory to one of two ends: a CUPS job on the default printer, or a
 * numbered file when there is no such printer or the environment forces a file. Each path returns
 * a PrintOutcome whose text describeOutcome turns into the status line. A printer that refuses the
 * job ends the delivery as a failure; no file is written in its place.
 */
#include "print/print_delivery.h"

#include "platform/files.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>

namespace {

bool pdfForced() {
    const char* forced = std::getenv("TALVOR_IMPRIMER");
    return forced != nullptr && std::strcmp(forced, "pdf") == 0;
}

PrintOutcome failure(std::string why) { return {PrintOutcome::failed, std::move(why)}; }

// One job of one PDF document on the destination, streamed from memory.
PrintOutcome sendToPrinter(const cups_dest_t& dest, const std::string& pdf,
                           const std::string& jobName) {
    const std::string name = dest.name;
    // Reads CUPS's last error at the moment of the call, so it has to run before another CUPS
    // request replaces that error.
    auto refused = [&name] {
        return failure("l'imprimante " + name + " a refusé le travail (" + cupsLastErrorString() +
                       ")");
    };
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest.name, jobName.c_str(), dest.num_options,
                            dest.options);
    if (job == 0) return refused();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest.name, job, jobName.c_str(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
        // The outcome is built first, since finishing and cancelling below are requests of their
        // own and would overwrite the error it quotes.
        PrintOutcome outcome = refused();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.name);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.name, job, 0);
        return outcome;
    }
    // This is the highest of IPP's successful statuses, so anything above it is an error.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.name) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return refused();
    return {PrintOutcome::printer, name};
}

PrintOutcome writePdfFile(const std::string& pdf, const std::string& stem) {
    WriteBuffer part{pdf.data(), pdf.size()};
    FileIdentity none{};
    char used[4096];
    bool written;
    {
        // The block ends the hold as soon as the copy is done: a signal that came meanwhile is
        // delivered there, before the result is looked at.
        TerminationSignalsHeld held;
        written = writeNumberedCopy(stem.c_str(), &part, 1, none, used, sizeof used, ".pdf");
    }
    if (written) return {PrintOutcome::file, used};
    std::size_t slash = stem.find_last_of('/');
    // The folder named in the failure: "talvor" gives ".", "/talvor" gives "/", "comptes/talvor"
    // gives "comptes".
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : stem.substr(0, slash);
    return failure("pas d'imprimante, ni de PDF dans '" + folder + "'");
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
    if (!pdfForced()) {
        // A null name asks CUPS for the default destination; the result is owned here and freed
        // once the job is sent.
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
            PrintOutcome outcome = sendToPrinter(*dest, pdf, jobName);
            cupsFreeDests(1, dest);
            return outcome;
        }
    }
    return writePdfFile(pdf, stem);
}

std::string describeOutcome(const PrintOutcome& outcome) {
    switch (outcome.kind) {
    case PrintOutcome::printer: return "Envoyé à l'imprimante " + outcome.where;
    case PrintOutcome::file: {
        const std::string& p = outcome.where;
        return "Imprimé dans '" + (p.rfind("./", 0) == 0 ? p.substr(2) : p) + "'";
    }
    default: return "Impression impossible : " + outcome.where;
    }
}
