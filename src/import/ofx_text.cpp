#include "import/ofx_reader.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithUpper(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != prefix[i]) return false;
    return true;
}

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
    std::size_t at = 0;
    int line = 1;
    int lineOf(std::size_t pos) {
        for (; at < pos && at < text.size(); ++at) {
            if (text[at] == '\n') ++line;
            else if (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')) ++line;
        }
        return line;
    }
};

} // namespace

bool looksLikeOfx(std::string_view bytes) {
    std::string_view t = bytes;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    while (!t.empty() && isSpace(t.front()))
        t.remove_prefix(1);
    if (startsWithUpper(t, "OFXHEADER")) return true;
    std::string_view head = t.substr(0, 64 * 1024);
    return containsUpper(head, "<?OFX") || containsUpper(head, "<OFX>");
}

OfxTextScan scanOfxText(std::string_view bytes) {
    OfxTextScan scan;
    LineCounter lines{bytes};
    bool inStatement = false, inTranList = false, inTransaction = false, inLedger = false,
         inAccount = false;
    std::string element; // the last start tag, whose value is the text that follows it
    int elementLine = 0;
    std::size_t valueStart = 0;
    constexpr std::size_t maxTransactions = maxStatementLines + 1;

    auto store = [&](std::string_view value) {
        OfxTextValue v{std::string(trimmed(value).substr(0, 256)), elementLine};
        if (inTransaction && !scan.transactions.empty()) {
            OfxTextTransaction& t = scan.transactions.back();
            if (element == "DTPOSTED") t.posted = v;
            else if (element == "TRNAMT") t.amount = v;
            return;
        }
        if (!inStatement || scan.statements.empty()) return;
        OfxTextStatement& s = scan.statements.back();
        if (inLedger) {
            if (element == "BALAMT") s.balance = v;
            else if (element == "DTASOF") s.balanceDate = v;
        } else if (inTranList) {
            if (element == "DTSTART") s.start = v;
            else if (element == "DTEND") s.end = v;
        } else if (inAccount) {
            if (element == "ACCTID") s.account = v;
        } else if (element == "CURDEF") {
            s.currency = v;
        }
    };

    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t open = bytes.find('<', i);
        if (open == std::string_view::npos) break;
        if (!element.empty()) {
            store(bytes.substr(valueStart, open - valueStart));
            element.clear();
        }
        std::string_view rest = bytes.substr(open);
        // Comments, declarations and processing instructions carry nothing to read.
        if (rest.substr(0, 4) == "<!--") {
            std::size_t end = bytes.find("-->", open + 4);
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
        i = close + 1;
        bool end = !tag.empty() && tag.front() == '/';
        if (end) tag.remove_prefix(1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        if (nameEnd == 0 || nameEnd > 64) continue;
        std::string name;
        for (char c : tag.substr(0, nameEnd))
            name += upper(c);
        int line = lines.lineOf(open);

        if (name == "STMTRS" || name == "CCSTMTRS") {
            if (!end) {
                OfxTextStatement s;
                s.creditCard = name == "CCSTMTRS";
                s.line = line;
                if (scan.statements.size() < 16) scan.statements.push_back(s);
                inStatement = true;
            } else if (inStatement) {
                scan.statements.back().closed = true;
                inStatement = false;
            }
            inTranList = inTransaction = inLedger = inAccount = false;
        } else if (name == "INVSTMTRS") {
            scan.investment = true;
        } else if (name == "BANKTRANLIST") {
            inTranList = !end;
        } else if (name == "STMTTRN") {
            inTransaction = !end;
            if (!end && scan.transactions.size() < maxTransactions) {
                OfxTextTransaction t;
                t.line = line;
                scan.transactions.push_back(t);
            } else if (!end) {
                inTransaction = false;
            }
        } else if (name == "LEDGERBAL") {
            inLedger = !end;
        } else if (name == "BANKACCTFROM" || name == "CCACCTFROM") {
            inAccount = !end;
        } else if (!end) {
            element = name;
            elementLine = line;
            valueStart = i;
        }
    }
    if (!element.empty()) store(bytes.substr(valueStart));
    return scan;
}
