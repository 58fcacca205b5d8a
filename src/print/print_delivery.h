// Where a printed document goes: the system's default printer through CUPS, when one is set
// and TALVOR_IMPRIMER is not "pdf"; otherwise, or when that printer cannot take it, a PDF file
// beside the account, never replacing a file, and the message says which printer was missed
// and why.
#pragma once

#include <csignal>
#include <string>

struct PrintOutcome {
    enum Kind { printer, file, failed } kind = failed;
    // The printer's name, the PDF's path, or the folder where no PDF could be written (empty
    // when nothing was tried: why says it all).
    std::string where;
    std::string why; // failed: why, in French ("disque plein")
    // A default printer was set, but the document could not go to it: the server that holds it
    // could not be reached, it does not know the printer, or the printer refused the job.
    enum Missed { none, unreachable, unknown, refused } missed = none;
    std::string missedPrinter; // its name; empty for the print server's own default, unknown
    std::string printerWhy;    // CUPS's reason
};

// Sends the PDF to the default printer as a job named jobName, or writes it to stem.pdf
// (stem.1.pdf, stem.2.pdf ... when those exist), under a unique name beside it first, then
// renamed.
PrintOutcome deliverPdf(const std::string& pdf, const std::string& jobName,
                        const std::string& stem);

// The outcome in French, one line: "Envoyé à l'imprimante X", "Imprimé dans
// 'talvor-2026-12.pdf'", "PDF dans 'talvor-tout.pdf' : imprimante X injoignable (Host is
// down)", "Impression impossible : disque plein, pas de PDF dans '.'", "Impression impossible :
// ...". For the register (markedPath), the path is between two tabs, so that it can shorten the
// path to its status line rather than the words: talvor-export's answer to --depuis-registre.
std::string describeOutcome(const PrintOutcome& outcome, bool markedPath = false);

// While it lives, the signals that would end the program wait: a file being written and
// renamed is finished first, then the signal ends the program.
class TerminationSignalsHeld {
  public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

  private:
    sigset_t before;
};
