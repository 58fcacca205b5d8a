/*
 * Carries an import from the statement's bytes to the saved account. openImportAccount loads the
 * register's global account, runImport reads the statement, chooses one of its accounts and
 * matches it against that global account, and saveImport writes the result with the companion's
 * records. The plan holds indexes into the account's operations, so the account must not be
 * renumbered between matching and applying. saveImport calls applyImport itself, between the two
 * writes of the companion. Failures come back as French text: in the outcome's error with ok
 * false, or as a returned string that is empty on success.
 */
#include "import/import_run.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion.h"
#include "import/statement_text.h"
#include "platform/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using statement_text::errorMessage;

namespace {

std::string dateText(const StatementDate& d) {
    char text[16];
    // The remainders bound the digits of each number, so the text fits the buffer even for a date
    // the register would refuse.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day % 100, d.month % 100, d.year % 10000);
    return text;
}

// "00012345678 (courant), 4970XXXXXXXX1234 (carte)".
std::string accountList(const std::vector<Statement>& statements) {
    std::string list;
    for (const Statement& st : statements) {
        list += list.empty() ? "" : ", ";
        list += accountName(st);
        // Without a number, accountName already falls back on the type, so adding it again would
        // print it twice.
        if (!st.account.empty() && !st.type.empty()) list += " (" + st.type + ")";
    }
    return list;
}

// An account number as it may be typed: without its spaces, capitals.
std::string plainNumber(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

// The statement of the file to import, or -1 with why in error.
int chooseAccount(const ImportRequest& request, const std::vector<Statement>& statements,
                  std::string& error) {
    const std::string& path = request.statementPath;
    // An index counts from 0 and wins over a number; a negative one means none was given. One past
    // the end is refused with the list of accounts, not replaced by a guess.
    if (request.accountIndex >= 0) {
        if (static_cast<std::size_t>(request.accountIndex) < statements.size())
            return request.accountIndex;
        error = errorMessage(path, 0,
                             "le fichier n'a que " + std::to_string(statements.size()) +
                                 " compte(s) (comptes : " + accountList(statements) + ")");
        return -1;
    }
    if (!request.accountNumber.empty()) {
        const std::string wanted = plainNumber(request.accountNumber);
        std::vector<int> found;
        for (std::size_t k = 0; k < statements.size(); ++k) {
            const std::string number = plainNumber(statements[k].account);
            // Compares the ends, so the last digits are enough: "5678" finds "00012345678". The
            // size test comes first because the subtraction is unsigned and would wrap for a
            // shorter number.
            if (number.size() >= wanted.size() &&
                number.compare(number.size() - wanted.size(), wanted.size(), wanted) == 0)
                found.push_back(static_cast<int>(k));
        }
        // Two accounts with the same ending are refused like none at all, with a message asking
        // for a longer number.
        if (found.size() == 1) return found[0];
        error = errorMessage(
            path, 0,
            found.empty() ? "aucun compte « " + statement_text::excerpt(request.accountNumber) +
                                " » dans le fichier (comptes : " + accountList(statements) + ")"
                          : "« " + statement_text::excerpt(request.accountNumber) +
                                " » désigne plusieurs comptes du fichier (" +
                                accountList(statements) + ") : donnez-en un numéro plus long");
        return -1;
    }
    // A file's single account is taken whatever its kind, even a card.
    if (statements.size() == 1) return 0;
    // The only bank account of the file that has operations or a period; cards aside.
    int bank = -1, banks = 0;
    // With one current account of 12 lines, an empty savings account and a card, the current
    // account is chosen. bank keeps the last one found, which counts only when banks is 1.
    for (std::size_t k = 0; k < statements.size(); ++k) {
        const Statement& st = statements[k];
        if (st.kind == AccountKind::bank && (st.hasPeriod || !st.lines.empty()))
            bank = static_cast<int>(k), ++banks;
    }
    if (banks == 1) return bank;
    error = errorMessage(path, 0,
                         "plusieurs comptes dans le fichier (" + accountList(statements) +
                             ") : choisissez-en un avec --numero=NUMÉRO");
    return -1;
}

// Takes the outcome as filled so far and returns it with the error, so the caller still gets the
// format's name, the warnings and columnsUnknown of a failed import.
ImportOutcome refused(ImportOutcome outcome, const std::string& error) {
    outcome.ok = false;
    outcome.error = error;
    return outcome;
}

} // namespace

// Falls back from the number to the type, then to a word for the kind, so lists and reports always
// have something to show.
std::string accountName(const Statement& statement) {
    if (!statement.account.empty()) return statement.account;
    if (!statement.type.empty()) return statement.type;
    return statement.kind == AccountKind::card ? "carte" : "compte";
}

// Each step uses what the ones before it stored in outcome, and the first failure returns through
// refused.
ImportOutcome runImport(const ImportRequest& request) {
    ImportOutcome outcome;
    const std::string& path = request.statementPath;
    std::string bytes, error;
    if (!readStatementFile(path, bytes, error)) return refused(outcome, error);
    const std::size_t slash = path.rfind('/');
    // The name as the record keeps it and --historique shows it: UTF-8, no control character
    // (a downloaded file's name is outside input).
    outcome.fileName = statement_text::cleanText(
        statement_text::toUtf8(slash == std::string::npos ? path : path.substr(slash + 1)));
    outcome.fileSize = static_cast<long long>(bytes.size());
    // The hash covers the bytes as read, before any decoding, so it stands for the file's exact
    // content.
    ContentHash hash;
    hash.add(bytes.data(), bytes.size());
    outcome.fileHash = hash.value();

    // The record of earlier imports, and the columns it remembers for a CSV of this header.
    if (!request.companionPath.empty() || !request.pendingCompanion.empty())
        outcome.record = readImportRecord(request.companionPath, request.pendingCompanion);
    // A companion that cannot be used does not stop the import; it only takes away the knowledge
    // of earlier ones, which the warning says. The state none means that no companion was asked
    // for, so it gives no warning.
    if (outcome.record.state != CompanionState::none && !outcome.record.usable())
        outcome.warnings.push_back(outcome.record.problem +
                                   " : les lignes déjà importées n'y sont pas lues, ce qui est "
                                   "déjà pointé se juge sur la période du relevé");
    StatementReadOptions options{request.columns};
    const StatementFormat* format = detectStatementFormat(bytes, path);
    const bool columnsGiven = request.columns.date.given() || request.columns.amount.given() ||
                              request.columns.debit.given() || request.columns.credit.given() ||
                              request.columns.label.given();
    // Remembered columns serve only when the request names none, so the user's choice wins. They
    // must be in options before the file is read below.
    if (format && std::strcmp(format->name(), "CSV") == 0 && !columnsGiven)
        rememberedColumns(outcome.record, bytes, options.columns, outcome.columnsText);
    // When no format was recognised, readStatement is handed the pointer to fill in, which is why
    // format is tested again below.
    StatementResult read =
        format ? format->read(bytes, path, options) : readStatement(bytes, path, options, &format);
    if (format) outcome.formatName = format->name();
    // Copied before the refusal below, so a caller can tell a CSV whose columns must be asked for
    // from other failures.
    outcome.columnsUnknown = read.columnsUnknown;
    if (!read.ok) return refused(outcome, read.error);
    outcome.statements = std::move(read.statements);
    outcome.warnings.insert(outcome.warnings.end(), read.warnings.begin(), read.warnings.end());
    outcome.chosen = chooseAccount(request, outcome.statements, error);
    if (outcome.chosen < 0) return refused(outcome, error);
    const Statement& st = outcome.statement();

    // The statement's own currency wins; request.francs counts only when the statement names none.
    // So "EUR" with francs asked for stays in euros, and "USD" is refused.
    if (st.currency == "FRF" || (st.currency.empty() && request.francs)) outcome.currency = "FRF";
    else if (st.currency.empty() || st.currency == "EUR") outcome.currency = "EUR";
    else
        return refused(outcome, errorMessage(path, st.currencyLine,
                                             "devise " + st.currency +
                                                 " (le registre tient des francs et des euros)"));
    // Set before the amounts are checked, because statementFrancs depends on it.
    outcome.options.inFrancs = outcome.currency == "FRF";
    outcome.options.daysBefore = request.daysBefore;
    outcome.options.daysAfter = request.daysAfter;

    // What the register holds, as its own editors take it.
    if (st.lines.empty() && !st.hasPeriod)
        return refused(outcome, errorMessage(path, 0,
                                             "le relevé n'a ni opération ni période (pas de liste "
                                             "d'opérations)"));
    // Every line is checked before matching, so one line out of range refuses the whole statement
    // and none of it is imported in part.
    for (const StatementLine& line : st.lines) {
        if (line.date.year < firstYear || line.date.year > lastYear)
            return refused(outcome,
                           errorMessage(path, line.sourceLine,
                                        "date hors des années que tient le registre (1980 à "
                                        "2099) « " +
                                            dateText(line.date) + " »"));
        // The limit is in francs, so the amount is converted before the test; the message gives it
        // in the statement's own currency.
        if (std::fabs(statementFrancs(line.cents, outcome.options)) > amountLimit) {
            char amount[40];
            long long c = line.cents < 0 ? -line.cents : line.cents;
            std::snprintf(amount, sizeof amount, "%s%lld.%02lld %s", line.cents < 0 ? "-" : "",
                          c / 100, c % 100, outcome.currency.c_str());
            return refused(outcome, errorMessage(path, line.sourceLine,
                                                 std::string("montant au-delà de ce que tient le "
                                                             "registre (9 999 999,99 F) « ") +
                                                     amount + " »"));
        }
    }

    // The key and the identities come first because historyOf looks up the earlier records with
    // them. identities[k] belongs to st.lines[k].
    outcome.accountKey = recordAccountKey(st);
    outcome.identities = lineIdentities(st);
    outcome.plan = matchStatement(
        st, outcome.options, historyOf(outcome.record, outcome.accountKey, outcome.identities));
    // Only additions lengthen the account; pointing does not. With room for 5 more operations, a
    // plan adding 5 passes and one adding 6 is refused. Without additionsMustFit the plan is
    // returned even if it is too large.
    if (request.additionsMustFit && account.count + outcome.plan.toAdd > maxOperations)
        return refused(outcome, "le relevé ajouterait " + std::to_string(outcome.plan.toAdd) +
                                    " opération(s) à " + std::to_string(account.count) +
                                    " : plus que les " + std::to_string(maxOperations) +
                                    " qu'un compte peut tenir, rien n'est importé");
    outcome.ok = true;
    return outcome;
}

void applyImport(const ImportOutcome& outcome) {
    // The three must come from the same run, since the plan refers to the statement's lines and to
    // the account's operations by index.
    applyPlan(outcome.statement(), outcome.plan, outcome.options);
}

// ---- The record -------------------------------------------------------------------------------

ImportOutcome outcomeOf(const Statement& statement, const ImportPlan& plan,
                        const MatchOptions& options) {
    // Wraps a statement matched elsewhere so that the record functions below can use it. The
    // file's name, size and hash keep their defaults; a caller that wants them in the statement's
    // record sets them itself.
    ImportOutcome outcome;
    outcome.statements = {statement};
    outcome.chosen = 0;
    outcome.options = options;
    outcome.plan = plan;
    outcome.accountKey = recordAccountKey(statement);
    outcome.identities = lineIdentities(statement);
    return outcome;
}

std::string lineRecordsOf(const ImportOutcome& outcome) {
    const Statement& st = outcome.statement();
    // Static to keep 64 KiB off the stack, and reused for each line: the text is appended to
    // records before the next turn overwrites it. Two threads must not run this at once.
    static char buffer[1 << 16];
    std::string records;
    for (std::size_t k = 0; k < st.lines.size(); ++k) {
        const LineMatch& m = outcome.plan.lines[k];
        Operation op{};
        switch (m.outcome) {
        case LineOutcome::toPoint: op = account.operations[m.operation]; break;
        case LineOutcome::alreadyPointed:
            // Already in the companion, so a second record would be a duplicate. The continue
            // moves on to the next statement line, not merely out of the switch.
            if (m.recorded) continue;
            // Pointed by hand or otherwise, but not yet recorded: noting it now lets a later
            // import recognise the line by its identity.
            op = account.operations[m.operation];
            break;
        // The operation is built from the line, as the account need not hold it yet.
        case LineOutcome::toAdd: op = additionOf(st.lines[k], outcome.options); break;
        // The other outcomes settle on no operation to record. Of three lines, one to point, one
        // already recorded and one ambiguous, only the first gives a record.
        default: continue;
        }
        CompanionWriter w = companionWriter(buffer, sizeof buffer);
        writeLineRecord(w, outcome.accountKey, outcome.identities[k], op, st.lines[k].category);
        records += writtenText(w);
    }
    return records;
}

std::string statementRecordOf(const ImportOutcome& outcome, int day, int month, int year) {
    const Statement& st = outcome.statement();
    const ImportPlan& plan = outcome.plan;
    StatementRecordFields f{};
    f.day = day, f.month = month, f.year = year;
    f.file = outcome.fileName;
    f.size = outcome.fileSize;
    f.hash = outcome.fileHash;
    f.account = outcome.accountKey;
    StatementDate start = st.periodStart, end = st.periodEnd;
    f.hasPeriod = st.hasPeriod || !st.lines.empty();
    // Without a stated period, the earliest and latest dates of the lines stand in for it: lines
    // of 12/03, 03/03 and 28/03 give 03/03 to 28/03. The lines need not be in order of date.
    if (!st.hasPeriod && !st.lines.empty()) {
        start = end = st.lines.front().date;
        for (const StatementLine& line : st.lines) {
            // Day numbers compare correctly across months and years, where comparing the day alone
            // would not.
            const int d = dateDayNumber(line.date.day, line.date.month, line.date.year);
            if (d < dateDayNumber(start.day, start.month, start.year)) start = line.date;
            if (d > dateDayNumber(end.day, end.month, end.year)) end = line.date;
        }
    }
    f.startDay = start.day, f.startMonth = start.month, f.startYear = start.year;
    f.endDay = end.day, f.endMonth = end.month, f.endYear = end.year;
    f.inFrancs = outcome.options.inFrancs;
    f.pointed = plan.toPoint;
    f.added = plan.toAdd;
    f.balanceCents = st.hasClosingBalance ? st.closingCents : noCents;
    // The register's balance less the statement's: 1234.56 against 1200.00 gives 3456. Rounding
    // matters because a double times 100 can fall just under the whole cent, and plain truncation
    // would lose one.
    f.gapCents = outcome.comparesBalance()
                     ? std::llround(outcome.bankBalance() * 100.0) - st.closingCents
                     : noCents;
    static char buffer[1 << 13];
    CompanionWriter w = companionWriter(buffer, sizeof buffer);
    writeStatementRecord(w, f);
    // Copied into a string because the static buffer is overwritten by the next call.
    return std::string(writtenText(w));
}

// ---- talvor-import's account file ----------------------------------------------------------

std::string openImportAccount(const std::string& path, bool toChange) {
    // The path goes into the global accountPath, which the loading and the lock lookup below both
    // use.
    std::snprintf(accountPath, sizeof accountPath, "%s", path.c_str());
    const std::string quoted = "'" + path + "'";
    switch (loadAccountFile(accountPath, toChange)) {
    case AccountSource::file: break;
    case AccountSource::missing: return "compte " + quoted + " introuvable";
    case AccountSource::damaged:
        return "le compte " + quoted +
               " est endommagé : le registre ne le lit pas, rien n'est "
               "importé";
    default: return "impossible de lire le compte " + quoted;
    }
    // Read-only after asking to change means that another program holds the account. For a mere
    // look that does not matter, so the import can still be previewed.
    if (!toChange || !accountFile.readOnly) return "";
    int holder = 0;
    char name[64];
    lockHolder(accountPath, holder, name, sizeof name);
    // The holder could not be identified, so the message names no process.
    if (holder <= 0)
        return "le compte " + quoted +
               " est ouvert par un autre programme : quittez-le avant d'importer";
    return "le compte " + quoted + " est ouvert par " +
           std::string(name[0] ? name : "un autre programme") + " (processus " +
           std::to_string(holder) + ") : quittez-le avant d'importer";
}

std::string saveImport(ImportOutcome& outcome, const std::string& path, std::string& kept,
                       std::vector<std::string>& warnings) {
    const std::string quoted = "'" + path + "'";
    // Emptied first, so that after any return it names a copy only if this call made one.
    kept.clear();
    const LocalTime now = localTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
    // Both records are built before applyImport, while the plan's indexes still fit the account,
    // and because the line records have to be written before the account changes.
    const std::string lines = lineRecordsOf(outcome);
    const std::string statement = statementRecordOf(outcome, now.day, now.month, now.year);
    ImportRecord& record = outcome.record;
    // Decided once, so that both writes of the companion follow the same choice.
    const bool recording = record.usable();
    if (!recording && record.state != CompanionState::none)
        warnings.push_back(record.problem + " : le relevé n'y est pas noté");
    const bool changes = outcome.plan.changes();
    // The same statement imported again, with every pointed line already recorded, ends here: no
    // copy, no write and no new entry in the history.
    if (!changes && lines.empty()) return ""; // nothing to write anywhere
    // The account as it was, kept beside it (else in the state folder) before anything changes.
    char copy[4200];
    if (changes && !writeAccountCopy(".avant-import", copy, sizeof copy))
        return "impossible d'écrire la copie du compte " + quoted + " : rien n'est importé";
    if (changes) kept = copy;
    // The lines go first. If the account's write then fails, their records remain, but a record
    // counts only when a matching pointed operation exists. In the other order, a failure would
    // leave operations pointed that the companion does not know of.
    if (recording) {
        if (const std::string error = writeImportRecord(record, lines, "", ""); !error.empty())
            return error + " : rien n'est importé";
    }
    if (changes) {
        applyImport(outcome);
        account.dirty = true;
        switch (writeAccountFile()) {
        case SaveResult::written: break;
        // The file on disk is no longer the one that was loaded, so it is not overwritten; the
        // message tells where the result was kept.
        case SaveResult::changed:
            return "le compte " + quoted + " a changé pendant l'import : il est laissé tel quel, " +
                   "l'import est gardé dans '" + accountFile.recoveryPath + "'";
        default: return "erreur d'écriture du compte " + quoted + " : il est resté tel qu'il était";
        }
    }
    // The statement goes last, so the history does not list an import whose account could not be
    // written. By now the account is saved, so a failure here is a warning and not an error.
    if (recording) {
        if (const std::string error = writeImportRecord(record, "", statement, ""); !error.empty())
            warnings.push_back(error + " : le relevé manque à l'historique");
    }
    return "";
}
