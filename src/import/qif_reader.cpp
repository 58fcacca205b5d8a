#include "import/qif_reader.h"
#include "import/statement.h"
#include "import/statement_text.h"

#include <vector>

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

namespace {

enum class Section { none, account, transactions, list };

// The record being read: what its lines gave so far.
struct Record {
    int firstLine = 0;
    bool hasDate = false, hasAmount = false, amountFromT = false;
    StatementLine line{};
};

// The order of the dates, from every date of the transaction sections.
DateOrder dateOrderOf(const std::string& text) {
    DateOrderVote vote;
    Section section = Section::none;
    LineReader reader(text);
    for (std::string_view rawLine; reader.next(rawLine);) {
        std::string_view l = trimLeft(rawLine);
        if (l.empty()) continue;
        if (l[0] == '!') {
            const std::string header = fold(l);
            if (startsWithFolded(header, "!type:bank") || startsWithFolded(header, "!type:ccard"))
                section = Section::transactions;
            else if (startsWithFolded(header, "!")) section = Section::none;
        } else if (section == Section::transactions && l[0] == 'D') {
            vote.note(trim(l.substr(1)));
        }
    }
    return vote.order();
}

// The reading of a file, line by line: where it is, and what it read so far.
struct QifReading {
    const std::string& fileName;
    DateOrder order;
    StatementResult result;
    bool failed = false; // result.error says why
    Section section = Section::none;
    bool sawSection = false, card = false;
    bool listing = false;              // !Option:AutoSwitch: the !Account blocks list the accounts
    std::string accountName{};         // the account of the sections that follow
    std::vector<std::string> blocks{}; // the names of the !Account blocks being read
    std::string blockName{};           // the name of the block being read
    std::size_t lines = 0;
    Statement* current = nullptr; // the statement of the section's account
    Record record{};

    bool fail(int line, const std::string& what) {
        result = StatementResult{};
        result.error = errorMessage(fileName, line, what);
        failed = true;
        return false;
    }
};

// The statement of the account and type of the section: one per account of the file.
Statement* statementOf(QifReading& q) {
    for (Statement& st : q.result.statements)
        if (st.account == q.accountName && (st.kind == AccountKind::card) == q.card) return &st;
    Statement st;
    st.account = q.accountName;
    st.kind = q.card ? AccountKind::card : AccountKind::bank;
    st.type = q.card ? "carte" : "compte";
    q.result.statements.push_back(std::move(st));
    return &q.result.statements.back();
}

// Ends the record being read, its line added to the section's statement.
bool finishRecord(QifReading& q) {
    Record& r = q.record;
    if (r.firstLine == 0) return true;
    if (!r.hasDate) return q.fail(r.firstLine, "opération sans date (ligne D)");
    if (!r.hasAmount) return q.fail(r.firstLine, "opération sans montant (ligne T)");
    if (++q.lines > maxStatementLines)
        return q.fail(r.firstLine,
                      "trop d'opérations (plus de " + std::to_string(maxStatementLines) + ")");
    r.line.sourceLine = r.firstLine;
    if (r.line.cents != 0) q.current->lines.push_back(std::move(r.line)); // a hold
    r = Record{};
    return true;
}

// Ends a run of !Account blocks: the sections that follow are of the account they name, or
// of the list's only account; of none when a list names several.
void finishAccountBlocks(QifReading& q) {
    if (q.section != Section::account) return;
    if (q.listing) q.accountName = q.blocks.size() == 1 ? q.blocks[0] : "";
    else if (!q.blocks.empty()) q.accountName = q.blocks.back();
    q.blocks.clear();
}

// A header line ("!Type:Bank", "!Account", "!Option:AutoSwitch" ...): what follows it.
bool readHeader(QifReading& q, std::string_view l, int lineNo) {
    if (!finishRecord(q)) return false;
    finishAccountBlocks(q);
    const std::string header = fold(l);
    if (startsWithFolded(header, "!type:")) {
        const std::string type = fold(trim(std::string_view(header).substr(6)));
        // Lists of categories, classes, memorised operations, securities: no account's lines.
        for (const char* list : {"cat", "class", "memorized", "security", "prices"}) {
            if (type == list) {
                q.section = Section::list;
                return true;
            }
        }
        if (type != "bank" && type != "ccard")
            return q.fail(lineNo, "section « " + excerpt(l) +
                                      " » non prise en charge (seules !Type:Bank et "
                                      "!Type:CCard sont lues)");
        q.section = Section::transactions;
        q.sawSection = true;
        q.card = type == "ccard";
        q.current = nullptr;
    } else if (startsWithFolded(header, "!account")) {
        q.section = Section::account;
        q.blockName.clear();
    } else if (startsWithFolded(header, "!option:") || startsWithFolded(header, "!clear:")) {
        // Switches for the program that wrote the file; AutoSwitch makes !Account a list.
        if (fold(trim(std::string_view(header).substr(header.find(':') + 1))) == "autoswitch")
            q.listing = startsWithFolded(header, "!option:");
        q.section = Section::none;
    } else {
        return q.fail(lineNo, "en-tête QIF inconnu « " + excerpt(l) + " »");
    }
    return true;
}

// A line of a transaction section: a field of the record, or its end.
bool readRecordLine(QifReading& q, std::string_view l, int lineNo) {
    const char code = l[0];
    const std::string_view value = trim(l.substr(1));
    if (code == '^') return finishRecord(q);
    if (!q.current) q.current = statementOf(q);
    Record& r = q.record;
    if (r.firstLine == 0) r.firstLine = lineNo;
    switch (code) {
    case 'D':
        if (!parseSlashDate(value, q.order, r.line.date))
            return q.fail(lineNo, "date illisible « " + excerpt(value) + " »");
        r.hasDate = true;
        break;
    case 'T':
    case 'U': {
        if (code == 'U' && r.amountFromT) break;
        long long cents = 0;
        AmountStatus status = parseCents(value, true, cents);
        if (status != AmountStatus::ok) return q.fail(lineNo, amountProblem(status, value));
        r.line.cents = cents;
        r.hasAmount = true;
        r.amountFromT = code == 'T';
        break;
    }
    case 'P': r.line.name = cleanText(value); break;
    case 'M': r.line.memo = cleanText(value); break;
    case 'N': r.line.chequeField = chequeDigits(value); break;
    case 'L': // the category, "Parent:Enfant"; "[Compte]" names a transfer's other account
        if (!value.empty() && value.front() != '[') r.line.category = cleanText(value);
        break;
    default: break; // C (cleared), S, E, $ (splits), A (address), ...
    }
    return true;
}

} // namespace

StatementResult readQifStatement(const std::string& bytes, const std::string& fileName) {
    if (bytes.size() > maxStatementBytes) {
        StatementResult result;
        result.error = errorMessage(fileName, 0, "fichier trop gros (plus de 16 Mo)");
        return result;
    }
    const std::string text = toUtf8(bytes);
    QifReading q{fileName, dateOrderOf(text), {}};
    LineReader reader(text);
    for (std::string_view rawLine; reader.next(rawLine);) {
        const int lineNo = reader.number();
        std::string_view l = trimLeft(rawLine);
        if (l.empty()) continue;
        bool ok = true;
        if (l[0] == '!') ok = readHeader(q, l, lineNo);
        else if (q.section == Section::account && l[0] == '^') q.blocks.push_back(q.blockName);
        else if (q.section == Section::account && l[0] == 'N') q.blockName = cleanText(l.substr(1));
        else if (q.section == Section::transactions) ok = readRecordLine(q, l, lineNo);
        if (!ok) return q.result;
    }
    if (q.record.firstLine != 0)
        q.fail(q.record.firstLine, "fichier tronqué : opération sans « ^ » final (fin du fichier)");
    else if (!q.sawSection) q.fail(0, "aucune section !Type:Bank ou !Type:CCard");
    else if (q.result.statements.empty()) statementOf(q); // sections without a transaction
    q.result.ok = !q.failed;
    return q.result;
}
