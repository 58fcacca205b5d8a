/*
 * Reads QIF bank and card statements, refusing the whole file at the first thing it cannot read.
 * The text is gone through twice: once to settle the order of day and month from all the
 * transaction dates, then to build the records. In the second pass "!" headers switch sections,
 * letter lines fill a pending record and "^" moves it into the statement of the current account
 * and kind. Errors go through one helper that replaces the result, so nothing read before an error
 * is returned.
 */
#include "import/qif_reader.h"
#include "import/statement.h"
#include "import/statement_text.h"

using namespace statement_text;

namespace {

// Folds ASCII letters of the text alone, so the prefix must be given in lower case.
bool startsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}
// The record being read: what its lines gave so far.
struct Record {
    // Zero means that no record is open, as line numbers of records start at 1.
    int firstLine = 0;
    bool hasDate = false, hasAmount = false, amountFromT = false;
    StatementLine line{};
};

} // namespace

// Looks at no more than 200 lines that are not blank within the first 64 KiB. A !Type: header
// counts on any of them, but !Account and !Option: only on the first, since they are weaker signs.
bool looksLikeQif(std::string_view bytes) {
    int seen = 0;
    LineReader reader(bytes.substr(0, 64 * 1024));
    for (std::string_view line; reader.next(line);) {
        std::string_view l = trimLeft(line);
        if (l.substr(0, 3) == "\xEF\xBB\xBF") l = trimLeft(l.substr(3));
        if (l.empty()) continue;
        if (startsWithFolded(l, "!type:")) return true;
        if (seen == 0 && (startsWithFolded(l, "!account") || startsWithFolded(l, "!option:")))
            return true;
        if (++seen >= 200) break;
    }
    return false;
}

StatementResult readQifStatement(const std::string& bytes, const std::string& fileName) {
    StatementResult result;
    // Discards the statements built so far, which leaves current dangling; callers must return at
    // once.
    auto fail = [&](int line, const std::string& what) {
        result = StatementResult{};
        result.error = errorMessage(fileName, line, what);
        return result;
    };
    // Checked before the conversion, so that toUtf8 works on a bounded size.
    if (bytes.size() > maxStatementBytes) return fail(0, "fichier trop gros (plus de 16 Mo)");

    const std::string text = toUtf8(bytes);
    enum class Section { none, account, transactions };

    // The order of the dates, from every date of the file.
    DateOrderVote vote;
    {
        Section section = Section::none;
        LineReader reader(text);
        for (std::string_view rawLine; reader.next(rawLine);) {
            std::string_view l = trimLeft(rawLine);
            if (l.empty()) continue;
            if (l[0] == '!') {
                std::string header = fold(l);
                // The type is not checked here; the second pass refuses the ones it does not read.
                if (startsWithFolded(header, "!type:")) section = Section::transactions;
                else if (startsWithFolded(header, "!account")) section = Section::account;
            } else if (section == Section::transactions && l[0] == 'D') {
                // D lines outside transaction sections are not dates to count, such as the
                // description in an account block.
                vote.note(trim(l.substr(1)));
            }
        }
    }
    const DateOrder order = vote.order();

    Section section = Section::none;
    bool sawSection = false, card = false;
    std::string accountName, blockName;
    std::size_t lines = 0;
    Statement* current = nullptr;
    Record record;

    // The statement of the account and type of the section: one per account of the file.
    auto statementOf = [&]() -> Statement* {
        // Two sections with the same account and kind share a statement, while a bank and a card
        // section under one name stay apart.
        for (Statement& st : result.statements)
            if (st.account == accountName && (st.kind == AccountKind::card) == card) return &st;
        Statement st;
        st.account = accountName;
        st.kind = card ? AccountKind::card : AccountKind::bank;
        st.type = card ? "carte" : "compte";
        result.statements.push_back(std::move(st));
        // The pointer holds until the next push_back. This is called only while current is null,
        // and a new !Type: header resets it, so no older pointer stays in use.
        return &result.statements.back();
    };

    // Checks the pending record and moves it into its statement. With none open, as after a
    // repeated "^", it succeeds and does nothing. On failure result already holds the error and
    // the caller returns it.
    auto finishRecord = [&]() -> bool {
        if (record.firstLine == 0) return true;
        // The comma runs fail for its effect on result, then gives false.
        if (!record.hasDate) return fail(record.firstLine, "opération sans date (ligne D)"), false;
        if (!record.hasAmount)
            return fail(record.firstLine, "opération sans montant (ligne T)"), false;
        // Counts over all statements of the file, not per account.
        if (++lines > maxStatementLines)
            return fail(record.firstLine,
                        "trop d'opérations (plus de " + std::to_string(maxStatementLines) + ")"),
                   false;
        record.line.sourceLine = record.firstLine;
        // current is set here: the loop picks the statement before it gives a record its
        // firstLine.
        current->lines.push_back(std::move(record.line));
        record = Record{};
        return true;
    };

    LineReader reader(text);
    for (std::string_view rawLine; reader.next(rawLine);) {
        int lineNo = reader.number();
        std::string_view l = trimLeft(rawLine);
        if (l.empty()) continue;
        if (l[0] == '!') {
            std::string header = fold(l);
            if (startsWithFolded(header, "!type:")) {
                // Must come before current and card change, or a record lacking its "^" would lose
                // its statement. A header thus ends a record, whereas the end of the file does
                // not.
                if (!finishRecord()) return result;
                std::string type = fold(trim(std::string_view(header).substr(6)));
                if (type != "bank" && type != "ccard")
                    return fail(lineNo, "section « " + excerpt(l) +
                                            " » non prise en charge (seules !Type:Bank et "
                                            "!Type:CCard sont lues)");
                section = Section::transactions;
                sawSection = true;
                card = type == "ccard";
                // The statement is looked up again at the first record line, so a section without
                // any adds none.
                current = nullptr;
            } else if (startsWithFolded(header, "!account")) {
                if (!finishRecord()) return result;
                section = Section::account;
                blockName.clear();
            } else if (startsWithFolded(header, "!option:") ||
                       startsWithFolded(header, "!clear:")) {
                // Switches for the program that wrote the file: nothing to read.
            } else {
                return fail(lineNo, "en-tête QIF inconnu « " + excerpt(l) + " »");
            }
            continue;
        }
        if (section == Section::account) {
            if (l[0] == '^') {
                // The name takes effect at "^", and a block without an N line gives an empty one.
                // If a !Type: header comes before the "^", the previous account stays in force.
                accountName = blockName;
                section = Section::none;
            } else if (l[0] == 'N') {
                blockName = cleanText(l.substr(1));
            }
            continue;
        }
        // Lines before the first header, or between an account block and the next !Type:, are
        // passed over.
        if (section != Section::transactions) continue;

        char code = l[0];
        std::string_view value = trim(l.substr(1));
        if (code == '^') {
            if (!finishRecord()) return result;
            continue;
        }
        if (!current) current = statementOf();
        if (record.firstLine == 0) record.firstLine = lineNo;
        switch (code) {
        case 'D':
            if (!parseSlashDate(value, order, record.line.date))
                return fail(lineNo, "date illisible « " + excerpt(value) + " »");
            record.hasDate = true;
            break;
        case 'T':
        case 'U': {
            // T has priority over U in either order: a U after a T is skipped without being
            // parsed, and a T after a U overwrites its amount.
            if (code == 'U' && record.amountFromT) break;
            long long cents = 0;
            AmountStatus status = parseCents(value, true, cents);
            if (status != AmountStatus::ok) return fail(lineNo, amountProblem(status, value));
            record.line.cents = cents;
            record.hasAmount = true;
            record.amountFromT = code == 'T';
            break;
        }
        case 'P': record.line.name = cleanText(value); break;
        case 'M': record.line.memo = cleanText(value); break;
        case 'N': record.line.chequeField = chequeDigits(value); break;
        default: break; // C (cleared), L, S, E, $ (categories and splits), A (address), ...
        }
    }
    // A record still open here may have lost lines, so the file is refused rather than read with
    // an incomplete operation.
    if (record.firstLine != 0)
        return fail(record.firstLine,
                    "fichier tronqué : opération sans « ^ » final (fin du fichier)");
    if (!sawSection) return fail(0, "aucune section !Type:Bank ou !Type:CCard");
    if (result.statements.empty()) {
        // Sections without a transaction: the account, with no line.
        result.statements.emplace_back();
        // Kind and name are those in force at the end of the file, so several empty sections still
        // give one statement.
        result.statements.back().type = card ? "carte" : "compte";
        result.statements.back().kind = card ? AccountKind::card : AccountKind::bank;
        result.statements.back().account = accountName;
    }
    result.ok = true;
    return result;
}
