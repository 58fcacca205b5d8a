/*
 * Turns the raw bytes of a bank statement into clean UTF-8, lines, amounts in cents and dates, and
 * words the French messages for what cannot be read. toUtf8 comes first: the functions that clean,
 * fold and parse compare UTF-8 sequences, which Windows-1252 bytes would not match. The walkers of
 * text share nextCodePoint, which moves forward on any bytes, so their loops end. The amount and
 * date parsers work on a trimmed view and write their result as the last step, so a refused text
 * leaves the caller's variable as it was. Between calls, state lives only in LineReader (what is
 * left, the line count) and DateOrderVote (its two flags).
 */
#include "import/statement_text.h"

#include "platform/cp437.h"

#include <cstdint>

namespace statement_text {

namespace {

// Unicode of the Windows-1252 bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes one code point of valid UTF-8 at s[i] and advances i; a malformed sequence gives
// U+FFFD and advances one byte, so that any bytes can be walked.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The continuation bytes its first byte announces; 0 for a byte that cannot start one.
    std::size_t extra = b >= 0xF5 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    // A sequence cut off by the end of the text is malformed too; this test keeps the loop below
    // from reading past s.
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the first byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three continuation bytes.
    char32_t c = b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    // Two-byte overlong forms need no test here, since 0xC0 and 0xC1 were refused as first bytes.
    // Surrogates and values above U+10FFFF are refused although their bytes are well formed.
    bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

// Besides space and tab: the no-break, narrow no-break and thin spaces.
bool isSpaceCodePoint(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x202F || c == 0x2009;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Checks neither the characters nor overflow: callers pass at most four characters, already known
// to be digits.
int toInt(std::string_view digits) {
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

// Only the text is lowered, and only A to Z, so the suffix must be given in lower case. Other
// bytes, such as those of "€", must match exactly.
bool endsWithFolded(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

} // namespace

// Writes one to four bytes by the size of c: U+20AC, for instance, becomes E2 82 AC. c is not
// checked, so the caller must pass a real code point.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t before = i;
        char32_t c = nextCodePoint(bytes, i);
        // U+FFFD may also be written in the text itself, where it takes three bytes. Only the
        // one-byte advance tells a malformed sequence from it.
        if (c == 0xFFFD && i == before + 1) return false;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // Bytes from 0xA0 up have the same number in Unicode; only 0x80 to 0x9F need the table,
        // whose zeros become U+FFFD.
        if (b < 0x80) out += ch;
        else if (b < 0xA0) appendUtf8(out, cp1252High[b - 0x80] ? cp1252High[b - 0x80] : 0xFFFD);
        else appendUtf8(out, b);
    }
    return out;
}

std::string toUtf8(std::string_view bytes) {
    // UTF-8 must be tried first: Windows-1252 decoding accepts any bytes, so it could not tell
    // that it was wrong. An accented Windows-1252 letter followed by an ASCII one is malformed
    // UTF-8, which sends the whole text to the second decoding.
    if (isValidUtf8(bytes)) {
        // The byte order mark would otherwise stay stuck to the first field of the first line.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return windows1252ToUtf8(bytes);
}

// Returns a view into the caller's bytes, which must outlive it. The multi-byte spaces are
// compared whole: a final "à" is C3 A0, and cutting on A0 alone would break it.
std::string_view trim(std::string_view text) {
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        else if (text.substr(0, 2) == "\xC2\xA0") text.remove_prefix(2);
        else if (text.substr(0, 3) == "\xE2\x80\xAF") text.remove_prefix(3);
        else break;
    }
    for (;;) {
        std::size_t n = text.size();
        if (n && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        else if (n >= 2 && text.substr(n - 2) == "\xC2\xA0") text.remove_suffix(2);
        else if (n >= 3 && text.substr(n - 3) == "\xE2\x80\xAF") text.remove_suffix(3);
        else break;
    }
    return text;
}

std::string cleanText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextCodePoint(utf8, i);
        // NUL vanishes, while the other control characters become spaces so that the words around
        // them stay apart.
        if (c == 0) continue;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = ' ';
        appendUtf8(out, c);
    }
    // Trimmed last, because control characters at either end have just become spaces.
    return std::string(trim(out));
}

std::string fold(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    bool space = false;
    while (i < utf8.size()) {
        char32_t c = nextCodePoint(utf8, i);
        if (isSpaceCodePoint(c) || c < 0x20) {
            // A run of spaces is only remembered here, and written as one space when another
            // character follows. Leading and trailing spaces thus disappear: " CB  Paris " gives
            // "cb paris".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        char letters[2] = {};
        // The euro sign is kept out of the letter lookup, so it goes through the n == 0 branch and
        // stays itself.
        const int n = c >= 0x80 && c != U'€' ? cp437::nearestLetters(c, letters) : 0;
        // The backtick has to be tested before the general ASCII case, which would keep it; it and
        // the acute accent become an apostrophe, so that the ways of typing one compare equal.
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if (c == 0xB4 || c == 0x60) out += '\'';
        else if (c < 0x80) out += static_cast<char>(c);
        else if (c == 0xB0 || c == 0xBA) out += 'o';
        else if (n == 0) appendUtf8(out, c);
        for (int k = 0; k < n; ++k)
            out += letters[k] >= 'A' && letters[k] <= 'Z'
                       ? static_cast<char>(letters[k] - 'A' + 'a')
                       : letters[k];
    }
    return out;
}

// The name is decoded and cleaned like statement text, as its bytes may be in either encoding. A
// line of 0 or less leaves out the line number.
std::string errorMessage(const std::string& fileName, int line, const std::string& what) {
    return cleanText(toUtf8(fileName)) + (line > 0 ? ", ligne " + std::to_string(line) : "") +
           " : " + what;
}

std::string excerpt(std::string_view text) {
    std::string clean = cleanText(text);
    std::string out;
    std::size_t i = 0, count = 0;
    while (i < clean.size()) {
        // Counts code points, not bytes, so no character is cut in two. The test succeeds only
        // when a 41st exists: a text of exactly 40 comes back without the ellipsis.
        if (++count > 40) return out + "…";
        std::size_t start = i;
        nextCodePoint(clean, i);
        out.append(clean, start, i - start);
    }
    return out;
}

// The line is a view into the text being read, without its terminator. Empty lines are returned
// and counted too, which keeps count equal to the line's number. A terminator at the very end
// opens no further line: "a\r\n" gives "a", then false.
bool LineReader::next(std::string_view& line) {
    if (rest.empty()) return false;
    std::size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        line = rest;
        rest = {};
    } else {
        line = rest.substr(0, end);
        std::size_t skip =
            rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
        rest.remove_prefix(end + skip);
    }
    ++count;
    return true;
}

// With grouping, accepts amounts as people write them: a currency unit, a sign on either side,
// separators of thousands. Without it, only a leading sign, digits and one '.' or ','. Example
// with grouping: "1 234,56 €" loses its unit, splits into 1, 234 and 56, takes ',' as the decimal
// mark and gives 123456.
AmountStatus parseCents(std::string_view text, bool grouping, long long& cents) {
    std::string_view t = trim(text);
    if (t.empty()) return AmountStatus::empty;
    bool negative = false;
    if (grouping) {
        for (std::string_view unit : {"€", "euros", "euro", "eur"}) {
            if (endsWithFolded(t, unit)) {
                t = trim(t.substr(0, t.size() - unit.size()));
                break;
            }
        }
    }
    // One sign only, in front or, with grouping, behind. The second sign of "-5-" stays in the
    // text and is refused below as an unknown separator.
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
        if (grouping) t = trim(t);
    } else if (grouping && !t.empty() && (t.back() == '-' || t.back() == '+')) {
        negative = t.back() == '-';
        t.remove_suffix(1);
        t = trim(t);
    }
    // A lone sign or unit is malformed, not empty: something was written there.
    if (t.empty()) return AmountStatus::malformed;

    // Digit groups and the separator before each group but the first: '.', ',', '\'' or ' '
    // (every kind of space).
    std::vector<std::string_view> groups;
    std::vector<char> seps;
    std::size_t i = 0, start = 0;
    // Runs one step past the last character so that the last group is stored as well, even when
    // empty. There is thus one more group than separators, and seps[k] stands between groups[k]
    // and groups[k + 1].
    while (i <= t.size()) {
        if (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            continue;
        }
        groups.push_back(t.substr(start, i - start));
        if (i == t.size()) break;
        char sep = 0;
        std::size_t width = 1;
        if (t[i] == '.' || t[i] == ',') sep = t[i];
        else if (grouping && t[i] == '\'') sep = '\'';
        else if (grouping && t[i] == ' ') sep = ' ';
        else if (grouping && t.substr(i, 2) == "\xC2\xA0") sep = ' ', width = 2;
        else if (grouping && (t.substr(i, 3) == "\xE2\x80\xAF" || t.substr(i, 3) == "\xE2\x80\x89"))
            sep = ' ', width = 3;
        else if (grouping && t.substr(i, 3) == "\xE2\x80\x99") sep = '\'', width = 3;
        if (!sep) return AmountStatus::malformed;
        seps.push_back(sep);
        i += width;
        start = i;
    }

    // A group separator before the first group, as some programs write ",300.00": dropped.
    if (grouping && seps.size() >= 2 && groups[0].empty() && groups[1].size() == 3 &&
        seps[0] != seps.back()) {
        // Both lists lose their first entry together, to keep separators and groups aligned.
        // ",300.00" goes on as 300 and 00, while ",300" has a single separator, is not touched
        // here and reads as 30 cents.
        groups.erase(groups.begin());
        seps.erase(seps.begin());
    }

    // Which separator, if any, is the decimal mark: the groups before it are the integer part,
    // the one after it the fraction.
    bool decimal = false;
    // Without a decimal mark, every group belongs to the integer part.
    std::size_t intGroups = groups.size();
    if (!seps.empty()) {
        char mark = seps.back();
        if (!grouping) {
            // The single separator is the decimal mark, with no doubt about thousands: "1.500"
            // gives 150 and "1.234" is refused further down for its third decimal.
            if (seps.size() != 1 || mark == '\'' || mark == ' ') return AmountStatus::malformed;
            decimal = true, intGroups = 1;
        } else if (mark == '.' || mark == ',') {
            // A mark seen more than once can only separate thousands: "1.234.567" has no decimals.
            // Seen once and last, it is the decimal mark, unless the amount is ambiguous.
            int same = 0;
            bool other = false, spaced = false;
            for (char s : seps) {
                same += s == mark;
                other |= (s == '.' || s == ',') && s != mark;
                spaced |= s == ' ' || s == '\'';
            }
            if (same == 1) {
                std::string_view first = groups[0];
                // "1.234" may be 1234 or 1 and a fraction, so it is reported rather than guessed.
                // "0.500" and "1234.500" are not in doubt, as a first group of thousands neither
                // starts with 0 nor has four digits.
                bool couldGroup = seps.size() == 1 && groups[1].size() == 3 && !first.empty() &&
                                  first.size() <= 3 && first[0] != '0';
                if (couldGroup && !other && !spaced) return AmountStatus::ambiguous;
                decimal = true, intGroups = seps.size();
            }
        }
    }

    // The integer part: one group, or groups of three after a first of one to three digits,
    // all joined by one kind of separator.
    std::string digits;
    for (std::size_t g = 0; g < intGroups; ++g) {
        std::string_view grp = groups[g];
        if (g > 0) {
            // Mixed separators are refused: in "1.234 567,00" the space differs from the first
            // '.'. Doubled ones are too, since they leave an empty group.
            if (seps[g - 1] != seps[0] || grp.size() != 3 || groups[0].empty() ||
                groups[0].size() > 3)
                return AmountStatus::malformed;
        }
        digits += grp;
    }
    std::string_view fraction = decimal ? groups[intGroups] : std::string_view();
    // "12," is refused, but ",50" passes with an empty integer part and gives 50.
    if (decimal && fraction.empty()) return AmountStatus::malformed;
    if (digits.empty() && fraction.empty()) return AmountStatus::malformed;
    if (intGroups > 1 && groups[0].empty()) return AmountStatus::malformed;

    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    // Leading zeros do not count. Thirteen digits and two decimals stay below 10^15, well within a
    // long long.
    if (digits.size() - lead > 13) return AmountStatus::tooLarge;
    // Further decimals are accepted when they are zeros, so nothing is rounded: "12,5000" gives
    // 1250.
    for (std::size_t k = 2; k < fraction.size(); ++k)
        if (fraction[k] != '0') return AmountStatus::tooManyDecimals;

    long long value = 0;
    for (std::size_t k = lead; k < digits.size(); ++k)
        value = value * 10 + (digits[k] - '0');
    int frac = 0;
    // Missing decimals count as zeros: "3,5" has the fraction 50 and gives 350.
    for (std::size_t k = 0; k < 2; ++k)
        frac = frac * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
    value = value * 100 + frac;
    cents = negative ? -value : value;
    return AmountStatus::ok;
}

std::string amountProblem(AmountStatus status, std::string_view text, std::string_view what) {
    std::string quoted = "« " + excerpt(text) + " »", noun(what);
    switch (status) {
    case AmountStatus::tooManyDecimals: return noun + " à plus de deux décimales " + quoted;
    case AmountStatus::tooLarge: return noun + " démesuré " + quoted;
    case AmountStatus::ambiguous:
        return noun + " ambigu " + quoted + " (séparateur de milliers ou décimal ?)";
    case AmountStatus::empty: return noun + " absent";
    default: return noun + " illisible " + quoted;
    }
}

std::string balanceIgnored(AmountStatus status, std::string_view text) {
    return (status == AmountStatus::empty ? std::string("solde vide")
                                          : amountProblem(status, text, "solde")) +
           " : le relevé est lu sans solde";
}

// The month is checked before it indexes the table. February gains a day in 2000 and 2024 but not
// in 1900 or 2100.
bool isValidDate(const StatementDate& date) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1900 || date.year > 2199 || date.month < 1 || date.month > 12) return false;
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    int last = days[date.month - 1] + (date.month == 2 && leap);
    return date.day >= 1 && date.day <= last;
}

bool parseSlashDate(std::string_view text, DateOrder order, StatementDate& date) {
    std::string_view t = trim(text);
    // Day, month and year, each perhaps padded with spaces as some programs write " 5/ 1'24".
    std::string_view parts[3];
    char seps[2] = {0, 0};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        while (i < t.size() && t[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        parts[p] = t.substr(start, i - start);
        if (p < 2) {
            if (i >= t.size()) return false;
            // Any byte is taken as a separator here and judged after the loop. Spaces are skipped
            // only before a number, so in "5 /1/24" the space itself becomes the separator and the
            // date is refused.
            seps[p] = t[i++];
        }
    }
    if (i != t.size()) return false;
    if (seps[0] != '/' && seps[0] != '-' && seps[0] != '.') return false;
    bool apostrophe = seps[1] == '\'';
    if (seps[1] != seps[0] && !apostrophe) return false;
    if (!allDigits(parts[0]) || !allDigits(parts[1]) || parts[0].size() > 2 || parts[1].size() > 2)
        return false;
    int year;
    if (parts[2].size() == 4 && allDigits(parts[2])) year = toInt(parts[2]);
    else if (parts[2].size() == 2 && allDigits(parts[2])) {
        int yy = toInt(parts[2]);
        // Two-digit years turn at 80: 79 is 2079 and 80 is 1980. After an apostrophe the century
        // is always 2000, so '99 is 2099.
        year = apostrophe || yy < 80 ? 2000 + yy : 1900 + yy;
    } else return false;
    const bool dayFirst = order == DateOrder::dayFirst;
    StatementDate d{toInt(parts[dayFirst ? 0 : 1]), toInt(parts[dayFirst ? 1 : 0]), year};
    if (!isValidDate(d)) return false;
    date = d;
    return true;
}

bool parseIsoDate(std::string_view text, StatementDate& date) {
    std::string_view t = trim(text);
    // Eight to ten characters allow for a month and a day without their leading zero, from
    // "2024-1-5" to "2024-01-05".
    if (t.size() < 8 || t.size() > 10 || !allDigits(t.substr(0, 4))) return false;
    char sep = t[4];
    if (sep != '-' && sep != '/') return false;
    std::size_t second = t.find(sep, 5);
    if (second == std::string_view::npos) return false;
    std::string_view m = t.substr(5, second - 5), d = t.substr(second + 1);
    if (!allDigits(m) || !allDigits(d) || m.size() > 2 || d.size() > 2) return false;
    StatementDate v{toInt(d), toInt(m), toInt(t.substr(0, 4))};
    if (!isValidDate(v)) return false;
    date = v;
    return true;
}

// The date of a date followed or not by a time; false when what follows is no time.
static bool withoutTime(std::string_view text, std::string_view& date) {
    std::string_view t = trim(text);
    // Cuts at the first space or 'T'; the rest may hold only digits, ':' and '.'.
    // "2024-01-05T10:15:00" gives "2024-01-05", but a time ending in a zone letter is refused.
    std::size_t cut = t.find_first_of(" T");
    if (cut != std::string_view::npos) {
        std::string_view time = trim(t.substr(cut + 1));
        if (time.empty() || time.size() > 15) return false;
        for (char c : time)
            if (!((c >= '0' && c <= '9') || c == ':' || c == '.')) return false;
        t = t.substr(0, cut);
    }
    date = t;
    return true;
}

bool parseCsvDate(std::string_view text, DateOrder order, StatementDate& date) {
    std::string_view t;
    // The two forms cannot be confused: the first needs four digits in front, where the second
    // takes at most two. The order thus matters only to the second.
    return withoutTime(text, t) && (parseIsoDate(t, date) || parseSlashDate(t, order, date));
}

void DateOrderVote::note(std::string_view dateText) {
    std::string_view t;
    StatementDate d;
    // A year-first date says nothing about the order of day and month, and neither does an
    // unreadable one.
    if (!withoutTime(dateText, t) || parseIsoDate(t, d)) return;
    const bool day = parseSlashDate(t, DateOrder::dayFirst, d);
    const bool month = parseSlashDate(t, DateOrder::monthFirst, d);
    // Only a date valid in one order counts: "25/12/2024" sets dayOnly, "12/25/2024" monthOnly,
    // "05/04/2024" neither. The flags add up over the calls, so contradictory dates leave both
    // set.
    dayOnly |= day && !month;
    monthOnly |= month && !day;
}

// The time and zone are checked for form but do not shift the date: "20240105120000.000[-5:EST]"
// is 5 January 2024.
bool parseOfxDate(std::string_view text, StatementDate& date) {
    std::string_view t = trim(text);
    if (t.size() < 8 || !allDigits(t.substr(0, 8))) return false;
    // What follows the date: a time of digits, fractional seconds, a bracketed zone.
    std::size_t i = 8;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    std::size_t timeDigits = i - 8;
    // No time, hours and minutes, or seconds as well. Any other count, such as the one extra digit
    // of a nine-digit number, shows that this is not a date.
    if (timeDigits != 0 && timeDigits != 4 && timeDigits != 6) return false;
    if (i < t.size() && t[i] == '.') {
        std::size_t start = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == start) return false;
    }
    if (i < t.size() && t[i] == '[') {
        std::size_t close = t.find(']', i);
        if (close == std::string_view::npos || close - i > 20) return false;
        for (std::size_t k = i + 1; k < close; ++k) {
            char c = t[k];
            bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '+' || c == '-' || c == ':' || c == '.';
            if (!ok) return false;
        }
        i = close + 1;
    }
    if (i != t.size()) return false;
    StatementDate d{toInt(t.substr(6, 2)), toInt(t.substr(4, 2)), toInt(t.substr(0, 4))};
    if (!isValidDate(d)) return false;
    date = d;
    return true;
}

long long chequeDigits(std::string_view text) {
    std::string_view t = trim(text);
    // Eighteen digits stay below 10^18, which a long long holds, so the loop cannot overflow.
    if (t.empty() || t.size() > 18) return 0;
    long long n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    // Leading zeros are lost, so "0012345" and "12345" are the same cheque. A number made only of
    // zeros gives 0, the same as no number.
    return n;
}

} // namespace statement_text
