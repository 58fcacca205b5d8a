// The review's matcher: talvor-import --revue in a process of its own (the import's readers
// need a heap, which the register has not), handed the account's file image on its standard
// input in pieces (the live records, no copy); its answer read from its standard output as it
// comes and handed on record by record, the register waiting at most
// reviewDeadlineMilliseconds (platform/child_process), signals acted on meanwhile.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <string_view>

inline constexpr int reviewDeadlineMilliseconds = 20000;
// The longest answer taken: more than the largest plan the review holds (4,000 lines of about
// 140 bytes, 16,000 candidates, one record for each of 9,999 operations pointed after the
// statement's date: about 740,000 bytes).
inline constexpr std::size_t reviewAnswerLimit = 1u << 20;
// The longest piece of it left untaken at a time: more than its longest record (a line with a
// candidate for each of the 9,999 operations: about 50,000 bytes).
inline constexpr std::size_t reviewAnswerPiece = 64u << 10;

// Runs program (a talvor-import) on the request: program --revue [--rang=N] -- statement. Its
// answer handed to take as it comes. True when the whole answer was handed over (its output
// reached its end) or take refused it; false, with why in one UTF-8 line, when it could not be
// started, said nothing, answered more than limit bytes or a longer record than a piece, or
// did not end within deadlineMilliseconds (it is then ended).
bool runReviewProcess(const char* program, const StatementReviewRequest& request, AnswerTaker take,
                      char* why, std::size_t whySize,
                      int deadlineMilliseconds = reviewDeadlineMilliseconds,
                      std::size_t limit = reviewAnswerLimit);

// Hands a whole answer to take as a child's would come, in pieces of at most piece new bytes
// (a console that answers from a text); false when take refused it.
bool handAnswerInPieces(std::string_view answer, AnswerTaker take, std::size_t piece = 4096);
