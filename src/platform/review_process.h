// The review's matcher: talvor-import --revue in a process of its own (the import's readers
// need a heap, which the register has not), handed the account's file image on its standard
// input; its answer read from its standard output, the register waiting at most
// reviewDeadlineMilliseconds (platform/child_process), signals acted on meanwhile.
#pragma once

#include "platform/platform.h"

#include <cstddef>

inline constexpr int reviewDeadlineMilliseconds = 20000;

// Runs program (a talvor-import) on the request: program --revue [--rang=N] --
// statement. Its whole answer into out (size bytes at most), its length in length. False, with
// why in one UTF-8 line, when it could not be started, said nothing, answered more than size
// bytes, or did not end within deadlineMilliseconds (it is then ended).
bool runReviewProcess(const char* program, const StatementReviewRequest& request, char* out,
                      std::size_t size, std::size_t& length, char* why, std::size_t whySize,
                      int deadlineMilliseconds = reviewDeadlineMilliseconds);
