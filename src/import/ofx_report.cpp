// The child's report on the pipe: one record a line, a kind letter then fields written as
// <length>:<bytes>, and a last record E with libofx's status. Kinds and their fields:
//   A  account id, account number
//   S  account id, currency, ledger balance ("" if none)
//   T  account id, amount ("" if none), posted time_t ("" if none)
//   E  status
#include "import/ofx_reader.h"

#include <charconv>
#include <cmath>

namespace {

// Applied on decoding, before the field is copied, so a corrupt length cannot ask for a large
// string.
constexpr std::size_t maxField = 4096;
// Accounts, statements and the final E count as records too; the 64 beyond the transaction limit
// leave room for them.
constexpr std::size_t maxRecords = maxStatementLines + 64;

// The length in front lets a field hold colons, digits or newlines without escaping: "a:b" goes
// out as 3:a:b and an absent value as 0:.
void putField(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Without a precision, to_chars writes the shortest text that from_chars turns back into the same
// double, whatever the locale; 64 bytes hold any double in that form.
std::string number(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A cursor over the bytes. A failed read can leave pos in the middle of a record, so the caller
// has to give up on the whole report at the first false.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : s(bytes) {}

    bool field(std::string& out) {
        std::size_t len = 0, digits = 0;
        // Five digits at most keep len under 100000, so it cannot overflow; a sixth digit then
        // fails the test for the colon.
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 5) {
            len = len * 10 + static_cast<std::size_t>(s[pos++] - '0');
            ++digits;
        }
        if (digits == 0 || len > maxField || pos >= s.size() || s[pos] != ':') return false;
        ++pos;
        // Compares with what is left, since pos never passes s.size(); a report cut short inside a
        // field ends here.
        if (s.size() - pos < len) return false;
        out.assign(s.substr(pos, len));
        pos += len;
        return true;
    }
    bool optionalDouble(bool& has, double& v) {
        std::string t;
        if (!field(t)) return false;
        has = !t.empty();
        if (!has) return true;
        // The number must take up the whole field: "12.5" passes, "12x" does not, nor do the "inf"
        // and "nan" that from_chars accepts.
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
    }
    bool optionalInteger(bool& has, long long& v) {
        std::string t;
        if (!field(t)) return false;
        has = !t.empty();
        if (!has) return true;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    }
    bool kind(char& k) {
        if (pos >= s.size()) return false;
        k = s[pos++];
        return true;
    }
    bool endOfRecord() { return pos < s.size() && s[pos++] == '\n'; }
    bool atEnd() const { return pos == s.size(); }

  private:
    std::string_view s;
    std::size_t pos = 0;
};

} // namespace

std::string encodeOfxReport(const OfxReport& report) {
    std::string out;
    for (const OfxReportAccount& a : report.accounts) {
        out += 'A';
        putField(out, a.id);
        putField(out, a.number);
        out += '\n';
    }
    for (const OfxReportStatement& s : report.statements) {
        out += 'S';
        putField(out, s.accountId);
        putField(out, s.currency);
        putField(out, s.hasBalance ? number(s.balance) : "");
        out += '\n';
    }
    for (const OfxReportTransaction& t : report.transactions) {
        out += 'T';
        putField(out, t.accountId);
        putField(out, t.hasAmount ? number(t.amount) : "");
        putField(out, t.hasPosted ? std::to_string(t.posted) : "");
        out += '\n';
    }
    out += 'E';
    putField(out, std::to_string(report.status));
    out += '\n';
    return out;
}

// Builds a local report and moves it out at E, so a refusal leaves the caller's object as it was.
bool decodeOfxReport(std::string_view bytes, OfxReport& report) {
    OfxReport r;
    Reader in(bytes);
    std::size_t records = 0;
    for (;;) {
        char k;
        // Bytes that run out before an E record fail here.
        if (!in.kind(k) || ++records > maxRecords) return false;
        // Stays false for an unknown letter, which refuses the report.
        bool ok = false;
        if (k == 'A') {
            OfxReportAccount a;
            ok = in.field(a.id) && in.field(a.number);
            r.accounts.push_back(std::move(a));
        } else if (k == 'S') {
            OfxReportStatement s;
            ok = in.field(s.accountId) && in.field(s.currency) &&
                 in.optionalDouble(s.hasBalance, s.balance);
            r.statements.push_back(std::move(s));
        } else if (k == 'T') {
            OfxReportTransaction t;
            ok = in.field(t.accountId) && in.optionalDouble(t.hasAmount, t.amount) &&
                 in.optionalInteger(t.hasPosted, t.posted);
            r.transactions.push_back(std::move(t));
        } else if (k == 'E') {
            long long value = 0;
            bool has = false;
            // The range makes the cast to int lossless, and nothing may follow the E record.
            ok = in.optionalInteger(has, value) && has && value >= -1000000 && value <= 1000000 &&
                 in.endOfRecord() && in.atEnd();
            if (!ok) return false;
            r.status = static_cast<int>(value);
            report = std::move(r);
            return true;
        }
        if (!ok || !in.endOfRecord()) return false;
    }
}
