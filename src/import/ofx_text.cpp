// An OFX file's own text, read without libofx: whether bytes are OFX at all, the tags and
// values of its statements and transactions (scanOfxText), and a value's text as clean UTF-8,
// its character references decoded (ofxText).
#include "import/ofx_reader.h"
#include "import/statement_text.h"

namespace {

// Folds ASCII letters only, whatever the locale: accented bytes and multi-byte characters pass
// through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the text is folded, so the prefix must be given in capitals: "ofxheader:100" starts with
// "OFXHEADER", but a lowercase prefix would match nothing.
bool startsWithUpper(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != prefix[i]) return false;
    return true;
}

// Tries every offset where the needle still fits; a text shorter than the needle never enters the
// loop. The needle must be in capitals, as for startsWithUpper.
bool containsUpper(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (startsWithUpper(text.substr(i), needle)) return true;
    return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Counts lines as the other readers do: "\n", "\r\n" and a lone "\r" each end one.
struct LineCounter {
    std::string_view text;
    // Where counting stopped. It only moves forward, so a whole scan reads the text once, but
    // lineOf must be called with positions that never decrease: an earlier one would get the line
    // already reached.
    std::size_t at = 0;
    int line = 1;
    int lineOf(std::size_t pos) {
        for (; at < pos && at < text.size(); ++at) {
            // In "\r\n" the "\r" is passed over and the "\n" counts, so the pair ends one line. A
            // "\r" with no "\n" after it, or as the last byte, counts by itself.
            if (text[at] == '\n') ++line;
            else if (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')) ++line;
        }
        return line;
    }
};

// The characters of the entity names of Latin-1, from U+00A0 on, and a few others banks use.
constexpr const char* latin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
struct Entity {
    const char* name;
    char32_t character;
};
constexpr Entity otherEntities[] = {
    {"amp", U'&'},   {"lt", U'<'},    {"gt", U'>'},    {"quot", U'"'},  {"apos", U'\''},
    {"euro", U'€'},  {"OElig", U'Œ'}, {"oelig", U'œ'}, {"rsquo", U'’'}, {"lsquo", U'‘'},
    {"ldquo", U'“'}, {"rdquo", U'”'}, {"ndash", U'–'}, {"mdash", U'—'}, {"hellip", U'…'},
};

// The character of a reference's body ("#233", "#xE9", "eacute"); 0 when it is none.
char32_t referenced(std::string_view body) {
    // Numeric form, accumulated digit by digit: "#233" goes 2, 23, 233, and "#xE9" gives 14 * 16 +
    // 9 = 233, both "é".
    if (body.size() >= 2 && body[0] == '#') {
        bool hex = body[1] == 'x' || body[1] == 'X';
        std::string_view digits = body.substr(hex ? 2 : 1);
        // Seven digits are enough for the last code point (1114111, or 10FFFF in hexadecimal) and
        // cannot overflow 32 bits.
        if (digits.empty() || digits.size() > 7) return 0;
        char32_t c = 0;
        for (char d : digits) {
            int v = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            // A malformed number is no reference at all, so ofxText leaves its text as written. A
            // well-formed number that names no character is treated differently below.
            if (v < 0) return 0;
            c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        // Zero, surrogates and values past U+10FFFF cannot be written as UTF-8 text; they become
        // the replacement character U+FFFD. Returning 0 for them would leave the reference
        // undecoded.
        bool valid = c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        return valid ? c : 0xFFFD;
    }
    // The position in the table is the offset from U+00A0, so its order must not change: "eacute"
    // is at 73, and 160 + 73 = 233. Names are compared with their case, which tells "Eacute" from
    // "eacute".
    for (int i = 0; i < 96; ++i)
        if (body == latin1Entities[i]) return 0xA0 + static_cast<char32_t>(i);
    for (const Entity& e : otherEntities)
        if (body == e.name) return e.character;
    return 0;
}

} // namespace

std::string ofxText(std::string_view raw) {
    // Converted before decoding, because the decoded characters are appended as UTF-8 and must
    // join text in that same encoding.
    const std::string text = statement_text::toUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            std::size_t semicolon = text.find(';', i + 1);
            // Leaves room for a body of 9 characters, the longest numeric form accepted ("#x" and
            // seven digits). A lone "&" with a semicolon much further on is therefore kept as
            // plain text.
            if (semicolon != std::string::npos && semicolon - i <= 10) {
                char32_t c = referenced(std::string_view(text).substr(i + 1, semicolon - i - 1));
                if (c != 0) {
                    statement_text::appendUtf8(out, c);
                    // The loop's own increment then steps past the semicolon. What was decoded is
                    // not read again, so "&amp;lt;" gives "&lt;" and not "<".
                    i = semicolon;
                    continue;
                }
            }
        }
        out += text[i];
    }
    // Cleaned last, so that characters brought in by references, such as "&#10;" or "&nbsp;", go
    // through cleanText too.
    return statement_text::cleanText(out);
}

bool looksLikeOfx(std::string_view bytes) {
    std::string_view t = bytes;
    // A UTF-8 byte order mark and blank lines may come before the header; either would defeat the
    // prefix test below.
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    while (!t.empty() && isSpace(t.front()))
        t.remove_prefix(1);
    if (startsWithUpper(t, "OFXHEADER")) return true;
    // Bounds the search, so a large file of another format is not read through just to be turned
    // down.
    std::string_view head = t.substr(0, 64 * 1024);
    return containsUpper(head, "<?OFX") || containsUpper(head, "<OFX>");
}

// One pass over the raw bytes, with flags for the blocks now open and no tree or check of nesting.
// It suits both SGML files, whose values may have no end tag, and XML ones: a value runs from its
// start tag to the next "<", whatever that opens.
OfxTextScan scanOfxText(std::string_view bytes) {
    OfxTextScan scan;
    LineCounter lines{bytes};
    bool inStatement = false, inTranList = false, inTransaction = false, inLedger = false,
         inAccount = false;
    std::string element; // the last start tag, whose value is the text that follows it
    int elementLine = 0;
    std::size_t valueStart = 0;
    // One more than the limit is kept, so the count can tell a file at the limit from one past it
    // while memory stays bounded.
    constexpr std::size_t maxTransactions = maxStatementLines + 1;

    // Files a value by the current element and the innermost block that matters. When an element
    // is repeated in the same block, its last value stays.
    auto store = [&](std::string_view value) {
        // Still the file's own bytes: trimmed, cut to 256 bytes, references not decoded. The line
        // is that of the start tag, even when the value begins on a later one.
        OfxTextValue v{std::string(trimmed(value).substr(0, 256)), elementLine};
        // Tested first, and it returns even for an element it does not know: an ACCTID inside a
        // transaction must not replace the statement's own account.
        if (inTransaction && !scan.transactions.empty()) {
            OfxTextTransaction& t = scan.transactions.back();
            if (element == "DTPOSTED") t.posted = v;
            else if (element == "TRNAMT") t.amount = v;
            else if (element == "TRNTYPE") t.type = v;
            else if (element == "CHECKNUM") t.checkNumber = v;
            else if (element == "NAME") t.name = v;
            else if (element == "MEMO") t.memo = v;
            else if (element == "FITID") t.id = v;
            return;
        }
        if (!inStatement || scan.statements.empty()) return;
        OfxTextStatement& s = scan.statements.back();
        // BALAMT and DTASOF are taken only inside LEDGERBAL, which keeps the available balance
        // (AVAILBAL) from passing for the closing one.
        if (inLedger) {
            if (element == "BALAMT") s.balance = v;
            else if (element == "DTASOF") s.balanceDate = v;
        } else if (inTranList) {
            if (element == "DTSTART") s.start = v;
            else if (element == "DTEND") s.end = v;
        } else if (inAccount) {
            if (element == "ACCTID") s.account = v;
            else if (element == "BANKID") s.bank = v;
            else if (element == "ACCTTYPE") s.accountType = v;
        } else if (element == "CURDEF") {
            s.currency = v;
        }
    };

    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t open = bytes.find('<', i);
        if (open == std::string_view::npos) break;
        // The pending value is stored before the new tag changes any flag: in
        // "<FITID>42</STMTTRN>" the 42 must be filed while inTransaction is still true.
        if (!element.empty()) {
            store(bytes.substr(valueStart, open - valueStart));
            element.clear();
        }
        std::string_view rest = bytes.substr(open);
        // Comments, declarations and processing instructions carry nothing to read.
        if (rest.substr(0, 4) == "<!--") {
            std::size_t end = bytes.find("-->", open + 4);
            // A comment that is never ended takes the rest of the file with it.
            i = end == std::string_view::npos ? bytes.size() : end + 3;
            continue;
        }
        if (rest.substr(0, 2) == "<!" || rest.substr(0, 2) == "<?") {
            std::size_t end = bytes.find('>', open + 2);
            i = end == std::string_view::npos ? bytes.size() : end + 1;
            continue;
        }
        std::size_t close = bytes.find('>', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view tag = bytes.substr(open + 1, close - open - 1);
        // Moved on before the name is checked, so that skipping a tag below still advances the
        // scan.
        i = close + 1;
        bool end = !tag.empty() && tag.front() == '/';
        if (end) tag.remove_prefix(1);
        // The name stops at a space or a slash: attributes are dropped, and "<MEMO/>" is read as a
        // start tag MEMO.
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        if (nameEnd == 0 || nameEnd > 64) continue;
        std::string name;
        for (char c : tag.substr(0, nameEnd))
            name += upper(c);
        // Tags are met in file order, as LineCounter requires.
        int line = lines.lineOf(open);

        if (name == "STMTRS" || name == "CCSTMTRS") {
            if (!end) {
                OfxTextStatement s;
                s.creditCard = name == "CCSTMTRS";
                s.line = line;
                // Past maxOfxStatements a statement is not stored and inStatement stays false, so
                // its transactions and values are dropped and do not land in the previous one.
                inStatement = scan.statements.size() < maxOfxStatements;
                if (inStatement) scan.statements.push_back(s);
            } else if (inStatement) {
                // Set only by an end tag, so a statement cut short by the end of the file keeps
                // closed false.
                scan.statements.back().closed = true;
                inStatement = false;
            }
            // Blocks left open by the previous statement must not catch the values of the next.
            inTranList = inTransaction = inLedger = inAccount = false;
        } else if (name == "INVSTMTRS") {
            scan.investment = true;
        } else if (name == "BANKTRANLIST") {
            inTranList = !end && inStatement;
            // Set by the start tag alone, so a list without transactions differs from no list.
            if (inTranList) scan.statements.back().hasList = true;
        } else if (name == "STMTTRN") {
            inTransaction = !end && inStatement && scan.transactions.size() < maxTransactions;
            if (inTransaction) {
                OfxTextTransaction t;
                t.line = line;
                // Transactions of all statements share one vector; this index from 0 ties each to
                // its statement, the last one pushed.
                t.statement = static_cast<int>(scan.statements.size()) - 1;
                scan.transactions.push_back(t);
            }
        } else if (name == "LEDGERBAL") {
            inLedger = !end;
        } else if (name == "BANKACCTFROM" || name == "CCACCTFROM") {
            inAccount = !end;
        } else if (!end) {
            // Unknown blocks come here too; their "value" is the blank text before the next tag,
            // and store has no field for their name.
            element = name;
            elementLine = line;
            valueStart = i;
        }
    }
    // A file may end right after a value, with no "<" to close it.
    if (!element.empty()) store(bytes.substr(valueStart));
    return scan;
}
