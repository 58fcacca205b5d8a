// The scripted console of the tests: keys queued as bytes, the date fixed, beeps and standard
// output recorded. When the queued keys run out, readKeyByte throws ScriptEnded, which ends
// whatever loop the test was running.
#pragma once

#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/review_process.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

struct ScriptEnded {};

class ScriptedConsole : public Console {
  public:
    std::deque<int> keys; // bytes still to be read
    // Called once when the keys run out, while a modal screen may still be waiting: a test
    // looks at the screen there and may queue more keys.
    std::function<void()> atPause;
    int tones = 0; // tones sounded; an error beep is two
    int waitedMilliseconds = 0;
    int day = 21, month = 12, year = 2024;
    std::string standardOutput; // CP437 bytes written
    std::string standardError;
    int scrolls = 0;
    int rows = pcScreenRows;      // the terminal's rows
    bool reporting = false;       // resizes are reported (readKeyOrResize)
    bool reportingPrints = false; // print outcomes are reported (readKeyOrEvent)
    bool accentFolding = false;

    void queue(std::initializer_list<int> bytes) { keys.insert(keys.end(), bytes); }
    // A queued value from resizeMarker up is no key: the terminal has that many more rows
    // from there on in the queued keys.
    static constexpr int resizeMarker = 1 << 20;
    void queueResize(int newRows) { keys.push_back(resizeMarker + newRows); }
    // Nor is this: the print job under way answers here.
    static constexpr int printAnswerMarker = resizeMarker - 1;
    void queuePrintAnswer() { keys.push_back(printAnswerMarker); }
    void queueText(const std::string& text) {
        for (unsigned char c : text)
            keys.push_back(c);
    }
    int beeps() const { return tones / 2; }

    int readKeyByte() override {
        for (;;) {
            if (reporting && screenRowsFor(rows) != screenRows) return resizedByte;
            if (reportingPrints && printOutcomeWaiting) return printedByte;
            if (keys.empty() && atPause) {
                auto look = std::move(atPause);
                atPause = nullptr;
                look();
                continue;
            }
            if (keys.empty()) throw ScriptEnded{};
            int b = keys.front();
            keys.pop_front();
            if (b == printAnswerMarker) answerPrintJob();
            else if (b < printAnswerMarker) return b;
            else rows = b - resizeMarker;
        }
    }
    void tone(int) override { ++tones; }
    void silence() override {}
    void waitMilliseconds(int ms) override { waitedMilliseconds += ms; }
    void today(int& d, int& m, int& y) override { d = day, m = month, y = year; }
    void writeStandardOutput(const char* text, std::size_t length) override {
        standardOutput.append(text, length);
    }
    void writeStandardError(const char* text, std::size_t length) override {
        standardError.append(text, length);
    }
    void rowsScrolled(int, int, int) override { ++scrolls; }
    int terminalRows() override { return rows; }
    void reportResizes(bool on) override { reporting = on; }
    void setAccentFolding(bool on) override { accentFolding = on; }

    // The printer: each job's document and where its PDF would go. A job handed over is under
    // way until it answers: at once while printAnswersAtOnce (the default), else where the keys
    // hold the marker of queuePrintAnswer, or when the register waits for it (awaitPrinting),
    // unless printNeverAnswers: it is then abandoned at its deadline. The answer is printAnswer,
    // or, when it is empty, a PDF written where the register asked.
    int printJobs = 0;
    int printWaits = 0;    // the register waited for a job
    std::string printed;   // the last job's document
    std::string printStem; // the last job's pdfStem
    std::string printAnswer;
    bool printAnswersAtOnce = true;
    bool printNeverAnswers = false;
    bool printUnderWay = false;
    bool printOutcomeWaiting = false;
    std::string printOutcome;
    void startPrinting(const char* pdfStem) override {
        ++printJobs;
        printed.clear();
        printStem = pdfStem;
    }
    void printText(const char* text, std::size_t length) override { printed.append(text, length); }
    void handPrinting() override {
        printUnderWay = true;
        if (printAnswersAtOnce) answerPrintJob();
    }
    bool printingUnderWay() override { return printUnderWay; }
    bool takePrintOutcome(char* message, std::size_t size) override {
        if (!printOutcomeWaiting) return false;
        std::snprintf(message, size, "%s", printOutcome.c_str());
        printOutcomeWaiting = false;
        return true;
    }
    void awaitPrinting() override {
        ++printWaits;
        if (printUnderWay && printNeverAnswers) concludePrintJob(printAbandonedMessage);
        else answerPrintJob();
    }
    void reportPrinting(bool on) override { reportingPrints = on; }
    void answerPrintJob() {
        if (printUnderWay)
            concludePrintJob(printAnswer.empty() ? "Imprimé dans '\t" + printStem + ".pdf\t'"
                                                 : printAnswer);
    }
    void concludePrintJob(const std::string& outcome) {
        printUnderWay = false;
        printOutcome = outcome;
        printOutcomeWaiting = true;
    }

    // The review of a statement: each request kept (the account's image as handed over); the
    // answer is reviewAnswer when it is not empty (handed over in pieces of reviewPiece bytes,
    // as a child's comes), else that of the real talvor-import at reviewProgram when it is not
    // empty, else none, for the reason reviewRefusal.
    int reviews = 0;
    std::string reviewPath;
    int reviewPlace = 0;
    std::string reviewImage;
    std::string reviewAnswer;
    std::size_t reviewPiece = 4096;
    std::string reviewProgram;
    std::string reviewRefusal = "pas de talvor-import ici";
    bool reviewStatement(const StatementReviewRequest& request, AnswerTaker take, char* why,
                         std::size_t whySize) override {
        ++reviews;
        reviewPath = request.statementPath;
        reviewPlace = request.accountPlace;
        reviewImage.clear();
        for (int k = 0; k < request.partCount; ++k)
            reviewImage.append(static_cast<const char*>(request.parts[k].data),
                               request.parts[k].size);
        if (!reviewAnswer.empty()) {
            handAnswerInPieces(reviewAnswer, take, reviewPiece);
            return true;
        }
        if (!reviewProgram.empty())
            return runReviewProcess(reviewProgram.c_str(), request, take, why, whySize);
        std::snprintf(why, whySize, "%s", reviewRefusal.c_str());
        return false;
    }
};
