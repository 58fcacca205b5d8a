// talvor-import's report of an outcome, in French: a table for reading, or CSV rows for a
// spreadsheet or a script.
#pragma once

#include "import/import_run.h"

#include <string>

struct ReportContext {
    std::string statementPath; // the statement as the user named it
    std::string accountName;   // the account file as the user named it
    bool applied = false;      // the plan was carried out: "Pointées" rather than "À pointer"
};

// The report as a table, in UTF-8: the statement and the account, each kind of line with the
// bank's and the register's side, what stays outstanding, and the bank balances. The amounts'
// columns hold any amount the register holds without running into the next.
std::string textReport(const ImportOutcome& outcome, const ReportContext& context);

// One CSV row per statement line, per outstanding operation and per pointed operation left out
// of the balance, then the balances.
std::string csvReport(const ImportOutcome& outcome);

// The history of pointages: the statements the companion records as done, numbered in the
// order they were done, each with its file, its account, its period, the lines pointed and
// added, its balance and the écart after.
std::string historyReport(const ImportRecord& record);

// A UTF-8 text without accents and box drawing, as the register's -e shows its own.
std::string foldedToAscii(const std::string& utf8);
