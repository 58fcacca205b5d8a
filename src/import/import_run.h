// The import as a library: what a statement would do to the account in memory (runImport),
// then, as a separate step, doing it (applyImport). talvor-import and the register's review
// of a statement both call these, so that they agree line for line.
#pragma once

#include "import/import_history.h"
#include "import/statement.h"
#include "import/statement_match.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImportRequest {
    std::string statementPath;
    bool francs = false; // the statement is in francs when it does not say (else euros)
    int daysBefore = 15; // the window of dates around the bank's date
    int daysAfter = 5;
    CsvColumns columns;        // the columns of a CSV whose header is unusual
    std::string accountNumber; // which account of the file: its number or an unambiguous end
                               // of it; "" for the file's only bank account
    int accountIndex = -1;     // or which account by its place in the file (0 the first), as
                               // the register's review asks once it listed them
    // Refused when the additions would take the account past maxOperations; the register's
    // review lets the user choose those that fit.
    bool additionsMustFit = true;
    // The companion beside the account, whose record tells the lines imported before and the
    // columns remembered for a CSV's header ("" for none: the statement's period alone tells
    // what is already pointed), and what the register added to it and has not saved (a
    // companion's text, "" for nothing).
    std::string companionPath;
    std::string pendingCompanion;
};

struct ImportOutcome {
    bool ok = false;        // the statement was read and matched; otherwise error says why
    std::string error;      // one line of French, naming the file and the line where there is one
    std::string formatName; // "OFX", "QIF", "CSV"; "" when not recognised
    std::vector<Statement> statements; // every account of the file, in file order
    std::vector<std::string> warnings; // what the reader left aside (a balance that cannot be
                                       // one), each naming the file and the line
    int chosen = -1;                   // the one imported, when ok
    std::string currency;              // "EUR" or "FRF": the statement's amounts, when ok
    MatchOptions options;              // the window and the currency the plan was made with
    ImportPlan plan;                   // line by line, when ok
    bool columnsUnknown = false;       // a CSV whose columns were not found (and none named)
    std::string columnsText;           // the columns remembered for its header, "" when none
    // The statement file: its name without the folder, its size and the ContentHash of its bytes.
    std::string fileName;
    long long fileSize = 0;
    std::uint64_t fileHash = 0;
    // The companion's record as read (state none when none was asked for), the statement's
    // account as it names it, and each line's identity, when ok.
    ImportRecord record;
    std::string accountKey;
    std::vector<std::string> identities;

    const Statement& statement() const { return statements[static_cast<std::size_t>(chosen)]; }
    // The register's bank balance after the plan, at plan.balanceDate (bankBalanceAfter).
    double bankBalance() const { return bankBalanceAfter(statement(), plan, options); }
    // Whether the bank's closing balance is to be compared with the register's: given, and
    // not a card's.
    bool comparesBalance() const {
        return statement().hasClosingBalance && statement().kind == AccountKind::bank;
    }
};

// Reads the statement and matches the chosen account's lines against the account as loaded:
// nothing changes, nothing is printed. Refused (ok false), the file and line named: a file
// that cannot be read, several accounts and none chosen, a currency other than euros and
// francs (the line that says it named), an amount or a date the register cannot hold, a statement
// with neither line nor period, and (additionsMustFit) a plan that would take the account past
// maxOperations.
ImportOutcome runImport(const ImportRequest& request);

// Carries an outcome that is ok out on the account in memory: points, and adds in date order.
void applyImport(const ImportOutcome& outcome);

// The outcome of one statement's plan, as runImport gives it for that statement chosen: its
// account's key and its lines' identities for the record.
ImportOutcome outcomeOf(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options);

// The records of the companion's section "lignes" that carrying the outcome out adds: one for
// each line pointed, added, or already pointed with no record of it yet, naming the operation
// it goes to. Made before the account changes.
std::string lineRecordsOf(const ImportOutcome& outcome);
// The record of the statement in "releves" once carried out, done on that day: its file, its
// account, its period, the lines pointed and added, its balance and the écart after.
std::string statementRecordOf(const ImportOutcome& outcome, int day, int month, int year);

// How an account's file is named in messages and lists: its number, else its type.
std::string accountName(const Statement& statement);

// ---- talvor-import's account file ----------------------------------------------------------

// Loads the account file at path with the register's loader and checks, and its lock when it
// is to change. "" when it can be imported into, else why not.
std::string openImportAccount(const std::string& path, bool toChange);

// Carries the outcome out in the files: keeps the account as it is in a copy beside it
// (talvor.dat.avant-import, .1 ...), writes the records of its lines in the companion, applies
// the outcome and saves the account with the register's safe save, then adds the statement to
// the companion's history. The records go first: they count only once the account holds what
// they name, so that a crash or a failure anywhere leaves nothing that a later import would
// skip or add twice. Nothing of the account is written when the plan changes nothing. "" when
// done, with the copy's name in kept ("" when none was made) and in warnings what the
// companion could not take (one that cannot be read or written, whose record is then not kept);
// else why not, the account file as it was.
std::string saveImport(ImportOutcome& outcome, const std::string& path, std::string& kept,
                       std::vector<std::string>& warnings);
