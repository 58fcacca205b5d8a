// F3: the box of the bank statements (those of the account's folder and of the download
// folder, newest first), the accounts of a file that holds several, and the import's refusal
// when a statement cannot be read. Enter on a statement (or an account) has talvor-import
// match it against the account as it is in memory and opens the review of its lines.
#pragma once

#include "platform/statement_files.h"

extern StatementFile statementFiles[maxStatementFiles];
extern int statementFileCount;
extern StatementFolders statementFolders;

// Nothing listed (for tests).
void resetStatementBox();

void openStatement();
