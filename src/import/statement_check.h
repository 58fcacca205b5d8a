// What any result of a statement reader must be, whatever the file: for the fuzzers and the
// tests.
#pragma once

#include "import/statement.h"

#include <string>

// "" when the result is sane: a refusal with one line of UTF-8 naming something and no
// statement, or a statement of valid calendar dates, bounded amounts and clean UTF-8 texts.
// Otherwise what is wrong with it.
std::string statementProblem(const StatementResult& result);
