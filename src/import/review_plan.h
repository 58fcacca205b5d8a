// The plan of a statement as the register's review (F3) reads it: what `talvor-import --revue`
// writes on its standard output, after reading the account's file image (the account as it is
// in the register's memory) on its standard input. The register runs talvor-import as a child
// process, since it has no heap and the import's readers do; the records are those of
// core/review_protocol.h, which core/statement_review reads with fixed arrays.
#pragma once

#include "core/review_protocol.h"
#include "import/import_run.h"

#include <string>

// The answer to the review of request.statementPath against the account in memory. With
// accountChosen false, a file of several accounts gives the list of its accounts, whatever
// runImport would choose; otherwise request names the account (or the file holds one). A plan
// whose additions the account has no room for is still given: the register adds those that fit.
std::string reviewAnswer(const ImportRequest& request, bool accountChosen);

// A line's fate as the review names it.
ReviewFate reviewFateOf(LineOutcome outcome);
