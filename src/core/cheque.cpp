#include "core/cheque.h"

#include "core/account.h"
#include "platform/cp437.h"

#include <string_view>

namespace {

// The text as it is read: lowercase ASCII, accents removed, ° and º as o (n°), one space between
// words and none at either end; a character with no plain letters stands as 0x80, which is no
// letter, digit or mark.
struct Folded {
    char text[160];
    std::size_t size;
};

bool isSpace(char32_t c) { return c < 0x20 || c == ' '; }

void append(Folded& f, char c, bool& space) {
    if (space && f.size > 0 && f.size < sizeof f.text) f.text[f.size++] = ' ';
    space = false;
    if (f.size < sizeof f.text)
        f.text[f.size++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

Folded fold(const char* text, std::size_t length, TextEncoding encoding) {
    Folded f{};
    bool space = false;
    std::size_t i = 0;
    while (i < length && f.size < sizeof f.text) {
        char32_t c;
        if (encoding == TextEncoding::utf8) {
            c = cp437::decodeUtf8(text, length, i);
        } else {
            const auto b = static_cast<unsigned char>(text[i++]);
            c = b < 0x80 ? b : cp437::glyphs[b];
        }
        char letters[2] = {};
        const int n = c < 0x80 ? 0 : cp437::nearestLetters(c, letters);
        if (isSpace(c) || (n == 1 && letters[0] == ' ')) {
            space = true;
        } else if (c < 0x80) {
            append(f, static_cast<char>(c), space);
        } else if (c == U'°' || c == U'º') {
            append(f, 'o', space);
        } else if (n == 0 || c == U'€') {
            append(f, '\x80', space);
        } else {
            for (int k = 0; k < n; ++k)
                append(f, letters[k], space);
        }
    }
    return f;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || isDigit(c); }

bool startsAt(std::string_view s, std::size_t i, std::string_view word) {
    if (i + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (s[i + k] != word[k]) return false;
    return true;
}

// The word at s[i], whole: followed by the end or by no letter or digit.
bool wordAt(std::string_view s, std::size_t i, std::string_view word) {
    return startsAt(s, i, word) && (i + word.size() == s.size() || !isLetter(s[i + word.size()]));
}

// One of the ways of writing "cheque" at s[i]; its length, 0 when none.
std::size_t chequeWordAt(std::string_view s, std::size_t i) {
    for (std::string_view w : {"cheque", "cheq", "chq"})
        if (wordAt(s, i, w)) return w.size();
    return 0;
}

void skipMarks(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '.' || s[i] == ':' || s[i] == '#'))
        ++i;
}

// Digits at s[i] up to a word's end, as a number: 0 when there are none, more than 18 once the
// leading zeros are set aside, or they run into a letter, or a '/' or '-' as a date's or a
// range's do.
long long numberAt(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    if (i == start) return 0;
    if (i < s.size() && (isLetter(s[i]) || s[i] == '/' || s[i] == '-')) return 0;
    std::size_t first = start;
    while (first < i && s[first] == '0')
        ++first;
    if (i - first > 18) return 0;
    long long n = 0;
    for (std::size_t k = first; k < i; ++k)
        n = n * 10 + (s[k] - '0');
    return n;
}

} // namespace

long long chequeInText(const char* text, std::size_t length, TextEncoding encoding) {
    const Folded folded = fold(text, length, encoding);
    const std::string_view s(folded.text, folded.size);
    std::size_t i = 0;
    // "1234567 CHEQUE EMIS": the number first.
    if (!s.empty() && isDigit(s[0])) {
        const long long n = numberAt(s, i);
        while (i < s.size() && s[i] == ' ')
            ++i;
        return n > 0 && i > 0 && s[i - 1] == ' ' && chequeWordAt(s, i) ? n : 0;
    }
    // "CHEQUE 1234567", "CHQ. N°1234567", "CHEQUE : 1234567", "Chèque n° 42", "CHEQUE EMIS 12".
    const std::size_t w = chequeWordAt(s, 0);
    if (w == 0) return 0;
    i = w;
    skipMarks(s, i);
    if (wordAt(s, i, "emis")) i += 4, skipMarks(s, i);
    for (std::string_view n : {"numero", "num", "no", "n"}) {
        if (startsAt(s, i, n) && i + n.size() < s.size() &&
            !(s[i + n.size()] >= 'a' && s[i + n.size()] <= 'z')) {
            i += n.size();
            break;
        }
    }
    skipMarks(s, i);
    return numberAt(s, i);
}

long long labelCheque(const char* label) {
    return chequeInText(label, static_cast<std::size_t>(labelLength(label)), TextEncoding::cp437);
}
