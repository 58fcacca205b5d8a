// Where a printed document goes: the system's default printer through CUPS, when one is set
// and TALVOR_IMPRIMER is not "pdf"; otherwise a PDF file beside the account, never replacing
// a file.
#pragma once

#include <csignal>
#include <string>

struct PrintOutcome {
    enum Kind { printer, file, failed } kind = failed;
    std::string where; // the printer's name, the file's path, or why it could not be done
};

// Sends the PDF to the default printer as a job named jobName, or writes it to stem.pdf
// (stem.1.pdf, stem.2.pdf ... when those exist), under a unique name beside it first, then
// renamed.
PrintOutcome deliverPdf(const std::string& pdf, const std::string& jobName,
                        const std::string& stem);

// The outcome in French, as the status line shows it: "Envoyé à l'imprimante X",
// "Imprimé dans 'talvor-2026-12.pdf'", "Impression impossible : ...".
std::string describeOutcome(const PrintOutcome& outcome);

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
