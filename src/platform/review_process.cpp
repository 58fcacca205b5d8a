/*
 * Runs a statement review in a child process and hands its answer to a callback while it is still
 * arriving. The console's method finds the program, then the runner builds the arguments, lends
 * the request's parts as input, starts the child, reads it to its end and turns the way it ended
 * into true or one line of reason. A second function feeds a ready-made text to the same kind of
 * callback, with no process.
 */
#include "platform/review_process.h"

#include "platform/child_process.h"
#include "platform/terminal.h"

#include <cstdio>

namespace {

bool refuse(char* why, std::size_t whySize, const char* text) {
    std::snprintf(why, whySize, "%s", text);
    return false;
}

} // namespace

bool runReviewProcess(const char* program, const StatementReviewRequest& request, AnswerTaker take,
                      char* why, std::size_t whySize, int deadlineMilliseconds, std::size_t limit) {
    char place[24], companion[4200], columns[1100];
    std::snprintf(place, sizeof place, "--rang=%d", request.accountPlace);
    std::snprintf(companion, sizeof companion, "--annexe=%s", request.companionPath);
    std::snprintf(columns, sizeof columns, "--colonnes=%s", request.columns);
    // Seven slots are the exact maximum: four options, the "--", the path and the closing null.
    // Another option needs a larger array.
    const char* arguments[7];
    int n = 0;
    arguments[n++] = "--revue";
    if (request.accountPlace > 0) arguments[n++] = place;
    if (request.companionPath[0] != '\0') arguments[n++] = companion;
    if (request.columns[0] != '\0') arguments[n++] = columns;
    arguments[n++] = "--"; // a statement whose name starts with "-" is no option
    arguments[n++] = request.statementPath;
    arguments[n] = nullptr;
    ChildInput input;
    for (int k = 0; k < request.partCount; ++k)
        if (!input.add(request.parts[k].data, request.parts[k].size))
            return refuse(why, whySize, "trop de morceaux à donner à talvor-import");
    // What came of the answer and was not taken yet: on the stack, for the review's while.
    char answerPiece[reviewAnswerPiece];
    ChildExchange child;
    if (!startChild(child, program, arguments, input, answerPiece, sizeof answerPiece,
                    deadlineMilliseconds))
        return refuse(why, whySize, "le système refuse de lancer talvor-import");
    takeAnswerAsItComes(child, take, limit);
    runChild(child);
    // An answer whose output reached its end counts, even from a child that then lingered.
    if (child.end == ChildEnd::refused) return true;
    if (child.end == ChildEnd::tooLong)
        return refuse(why, whySize, "la réponse de talvor-import est trop longue");
    // Tested before the deadline case, so a child that finished its output and then hung until it
    // was ended still succeeds; an empty answer falls through to a refusal.
    if (child.answered && child.answerRead > 0) return true;
    if (child.end == ChildEnd::late) {
        std::snprintf(why, whySize, "talvor-import n'a pas répondu en %d secondes",
                      deadlineMilliseconds / 1000);
        return false;
    }
    return refuse(why, whySize, "talvor-import s'est arrêté sans répondre");
}

bool handAnswerInPieces(std::string_view answer, AnswerTaker take, std::size_t piece) {
    // Bytes taken so far and bytes come so far. What take leaves is offered again with the next
    // piece: with pieces of 4, if it takes 3 of the first 4, the next call starts at byte 3 and
    // holds 5.
    std::size_t taken = 0, come = 0;
    while (come < answer.size()) {
        come += answer.size() - come < piece ? answer.size() - come : piece;
        const std::size_t n = take(answer.data() + taken, come - taken);
        if (n == answerRefused) return false;
        taken += n;
    }
    return true;
}

bool TerminalConsole::reviewStatement(const StatementReviewRequest& request, AnswerTaker take,
                                      char* why, std::size_t whySize) {
    char program[4096];
    if (!findProgramBeside("talvor-import", program, sizeof program))
        return refuse(why, whySize, "talvor-import est introuvable à côté du programme");
    return runReviewProcess(program, request, take, why, whySize);
}
