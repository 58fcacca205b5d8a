// The real terminal as the PC: raw mode, the alternate screen, the presenter that shows the
// video memory, the keyboard through the key decoder, the speaker as BEL, the clock, and the
// restore of the terminal on every way out.
#pragma once

#include "platform/platform.h"
#include "platform/terminal_type.h"

class TerminalConsole : public Console {
  public:
    // Takes the terminal (raw mode, alternate screen, keyboard modes, signal handlers).
    // False, with the terminal untouched, when it cannot.
    bool start();
    // Gives the terminal back as it was. Safe to call twice.
    void stop();
    // The character set the terminal shows (UTF-8 unless told): what is written and read.
    void setCharset(Charset charset);

    int readKeyByte() override;
    void tone(int hertz) override;
    void silence() override;
    void waitMilliseconds(int milliseconds) override;
    void today(int& day, int& month, int& year) override;
    void writeStandardOutput(const char* text, std::size_t length) override;
    void writeStandardError(const char* text, std::size_t length) override;
    void rowsScrolled(int firstRow, int lastRow, int direction) override;
    void pasteTypesText(bool on) override;
    int terminalRows() override;
    void reportResizes(bool on) override;
    void setAccentFolding(bool on) override;
    void discardTypeahead() override;
    void startPrinting(const char* pdfStem) override;
    void printText(const char* text, std::size_t length) override;
    // platform/printer: talvor-export in the background, advanced by the key wait.
    void handPrinting() override;
    bool printingUnderWay() override;
    bool takePrintOutcome(char* message, std::size_t size) override;
    void awaitPrinting() override;
    void reportPrinting(bool on) override;
    // talvor-import beside the program (platform/review_process).
    bool reviewStatement(const StatementReviewRequest& request, AnswerTaker take, char* why,
                         std::size_t whySize) override;
};
