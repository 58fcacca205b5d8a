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

bool runReviewProcess(const char* program, const StatementReviewRequest& request, char* out,
                      std::size_t size, std::size_t& length, char* why, std::size_t whySize,
                      int deadlineMilliseconds) {
    length = 0;
    char place[24], companion[4200], columns[1100];
    std::snprintf(place, sizeof place, "--rang=%d", request.accountPlace);
    std::snprintf(companion, sizeof companion, "--annexe=%s", request.companionPath);
    std::snprintf(columns, sizeof columns, "--colonnes=%s", request.columns);
    const char* arguments[7];
    int n = 0;
    arguments[n++] = "--revue";
    if (request.accountPlace > 0) arguments[n++] = place;
    if (request.companionPath[0] != '\0') arguments[n++] = companion;
    if (request.columns[0] != '\0') arguments[n++] = columns;
    arguments[n++] = "--"; // a statement whose name starts with "-" is no option
    arguments[n++] = request.statementPath;
    arguments[n] = nullptr;
    ChildInput image;
    image.bytes = request.image;
    image.size = request.imageSize;
    image.after = request.after;
    image.afterCount = request.afterCount;
    ChildExchange child;
    if (!startChild(child, program, arguments, image, out, size, deadlineMilliseconds))
        return refuse(why, whySize, "le système refuse de lancer talvor-import");
    runChild(child);
    length = child.answerLength;
    // An answer whose output reached its end counts, even from a child that then lingered.
    if (child.end == ChildEnd::tooLong)
        return refuse(why, whySize, "la réponse de talvor-import est trop longue");
    if (child.answered && length > 0) return true;
    if (child.end == ChildEnd::late) {
        std::snprintf(why, whySize, "talvor-import n'a pas répondu en %d secondes",
                      deadlineMilliseconds / 1000);
        return false;
    }
    return refuse(why, whySize, "talvor-import s'est arrêté sans répondre");
}

bool TerminalConsole::reviewStatement(const StatementReviewRequest& request, char* out,
                                      std::size_t size, std::size_t& length, char* why,
                                      std::size_t whySize) {
    char program[4096];
    length = 0;
    if (!findProgramBeside("talvor-import", program, sizeof program))
        return refuse(why, whySize, "talvor-import est introuvable à côté du programme");
    return runReviewProcess(program, request, out, size, length, why, whySize);
}
