// Code page 437, the character set of the PC text screen and of the account file.
//
// Texts are written in the source as UTF-8 literals, exactly as the screen shows them, and
// turned into CP437 bytes at compile time by the _cp literal: "Solde réel:"_cp. A character
// that CP437 lacks stops the compilation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cp437 {

// The glyph of every byte as the PC font draws it; 0x00 is shown blank.
// clang-format off
inline constexpr char32_t glyphs[256] = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// The CP437 byte of a Unicode character: ASCII stands for itself (control characters
// included, so that "\n" stays a line break); the PC glyphs of bytes 1 to 31 and 127 and
// everything from 128 up map back to their byte. -1 when CP437 has no such character.
constexpr int fromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int b = 1; b < 256; ++b)
        if ((b < 0x20 || b >= 0x7F) && glyphs[b] == c) return b;
    return -1;
}

// ---- Folding: the one table of nearest letters ---------------------------------------------

// The Latin letters from U+00C0 to U+017F without their accents (and × ÷ as x /); the two
// places marked '?' are ligatures, spelt out below.
inline constexpr char latinLetters[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUY?saaaaaaaceeeeiiiidnooooo/ouuuuy?y"  // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlL"  // U+0100
    "lLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"; // U+0140
static_assert(sizeof latinLetters == 0x180 - 0xC0 + 1);

struct Spelling {
    char32_t character;
    char letters[3];
};
// Characters spelt with two letters, and the signs of texts typed or pasted from elsewhere
// (the euro sign, typographic quotes, every minus and dash, the spaces of typography) as their
// plain ones: a minus sign from a bank's page or a phone is the "-" of a debit.
// clang-format off
inline constexpr Spelling spellings[] = {
    {U'Þ', "TH"}, {U'þ', "th"}, {U'Ĳ', "IJ"}, {U'ĳ', "ij"}, {U'Œ', "OE"}, {U'œ', "oe"},
    {U'€', "E"},  {U'‘', "'"},  {U'’', "'"},  {U'‚', "'"},  {U'‛', "'"},  {U'′', "'"},
    {U'“', "\""}, {U'”', "\""}, {U'„', "\""}, {U'″', "\""}, {U'‹', "<"},  {U'›', ">"},
    // Minus signs, hyphens and dashes.
    {U'\u2212', "-"}, {U'\uFE63', "-"}, {U'\uFF0D', "-"}, {U'\u2010', "-"}, {U'\u2011', "-"},
    {U'\u2012', "-"}, {U'\u2013', "-"}, {U'\u2014', "-"}, {U'\u2015', "-"}, {U'\u2043', "-"},
    {U'\u207B', "-"}, {U'\u208B', "-"}, {U'\u2796', "-"}, {U'\uFE58', "-"}, {U'\u2E3A', "-"},
    {U'\u2E3B', "-"}, {U'\u058A', "-"}, {U'\u05BE', "-"}, {U'\u2E17', "-"}, {U'\u2E1A', "-"},
    {U'\u2E40', "-"},
    // Spaces: no-break, en and em, figure, thin, hair, narrow no-break, ideographic.
    {U'\u00A0', " "}, {U'\u2000', " "}, {U'\u2001', " "}, {U'\u2002', " "}, {U'\u2003', " "},
    {U'\u2004', " "}, {U'\u2005', " "}, {U'\u2006', " "}, {U'\u2007', " "}, {U'\u2008', " "},
    {U'\u2009', " "}, {U'\u200A', " "}, {U'\u202F', " "}, {U'\u205F', " "}, {U'\u3000', " "},
};
// clang-format on

// Characters with no form of their own (soft hyphen, zero-width spaces and joiners, the marks
// of writing direction that web pages put around figures, the byte-order mark): a text loses
// nothing without them.
constexpr bool isInvisible(char32_t c) {
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The nearest ASCII letters of a character, for text that has to do without it: a Latin
// letter without its accents (À → A, ł → l), a ligature spelt out (Œ → OE), the euro sign as
// E, quotes, dashes and no-break spaces as the plain ones. Writes them into out (2 bytes at
// least) and returns how many: 1 or 2, 0 when the character has none.
constexpr int nearestLetters(char32_t c, char* out) {
    for (const Spelling& s : spellings)
        if (s.character == c) {
            out[0] = s.letters[0], out[1] = s.letters[1];
            return s.letters[1] != '\0' ? 2 : 1;
        }
    if (c < 0xC0 || c >= 0xC0 + sizeof latinLetters - 1) return 0;
    out[0] = latinLetters[c - 0xC0];
    return 1;
}

// A character as the text of a label, typed, pasted or imported: its CP437 byte when CP437
// shows it as a character (not the PC glyphs of the control bytes), else its nearest letters
// (a no-break space is a space). Writes 1 or 2 bytes into out; 0 when there is no such text
// (a control character, an emoji, most of Unicode).
constexpr int fold(char32_t c, char* out) {
    int b = c == U'\u00A0' ? ' ' : fromUnicode(c);
    if ((b >= 0x20 && b < 0x7F) || b >= 0x80) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    return c >= 0x80 ? nearestLetters(c, out) : 0;
}

// A character as ASCII, for a terminal or a text that lacks it: accents dropped (the nearest
// letters' first), the PC's other glyphs and box drawing as the nearest sign (| - + =), the
// rest as '?'.
constexpr char asciiFallback(char32_t c) {
    if (c < 0x80) return static_cast<char>(c);
    char letters[2] = {};
    if (nearestLetters(c, letters) > 0) return letters[0];
    struct Sign {
        char32_t from;
        char to;
    };
    // clang-format off
    constexpr Sign signs[] = {
        {U'¢', 'c'}, {U'£', 'L'}, {U'¥', 'Y'}, {U'₧', 'P'}, {U'ƒ', 'f'}, {U'ª', 'a'}, {U'º', 'o'},
        {U'¿', '?'}, {U'¡', '!'}, {U'«', '<'}, {U'»', '>'}, {U'⌐', '-'}, {U'¬', '-'}, {U'│', '|'},
        {U'║', '|'}, {U'─', '-'}, {U'═', '='}, {U'╪', '='}, {U'░', '#'}, {U'▒', '#'}, {U'▓', '#'},
        {U'█', '#'}, {U'■', '#'}, {U'▄', '_'}, {U'▀', '-'}, {U'▌', '|'}, {U'▐', '|'}, {U'α', 'a'},
        {U'Γ', 'G'}, {U'π', 'p'}, {U'Σ', 'S'}, {U'σ', 's'}, {U'µ', 'u'}, {U'τ', 't'}, {U'Φ', 'F'},
        {U'Θ', 'O'}, {U'Ω', 'O'}, {U'δ', 'd'}, {U'∞', '8'}, {U'φ', 'f'}, {U'ε', 'e'}, {U'∩', 'n'},
        {U'≡', '='}, {U'±', '+'}, {U'≥', '>'}, {U'≤', '<'}, {U'⌠', '|'}, {U'⌡', '|'}, {U'≈', '~'},
        {U'°', 'o'}, {U'∙', '.'}, {U'·', '.'}, {U'√', 'v'}, {U'ⁿ', 'n'}, {U'²', '2'}, {U'↑', '^'},
        {U'↓', 'v'}, {U'→', '>'}, {U'←', '<'}, {U'►', '>'}, {U'◄', '<'}, {U'▲', '^'}, {U'▼', 'v'},
        {U'•', '*'}, {U'§', 'S'}, {U'¶', 'P'},
    };
    // clang-format on
    for (const Sign& s : signs)
        if (s.from == c) return s.to;
    if (c >= 0x2500 && c <= 0x257F) return '+'; // corners, tees and crosses
    return '?';
}

// A CP437 byte as the letters it is compared by, accents aside: an accented letter as its plain
// one by the table of nearest letters (é → e, É → E, ß → s, the no-break space a space), every
// other byte as itself.
// Writes 1 or 2 bytes into out; returns how many.
constexpr int plainLetters(unsigned char b, char* out) {
    if (b >= 0x80) {
        const int n = nearestLetters(glyphs[b], out);
        if (n > 0) return n;
    }
    out[0] = static_cast<char>(b);
    return 1;
}

// Whether a byte from 128 up is a letter or a sign (é, Ç, £, ½, α, ±, °, ²), not the PC's box
// drawing, blocks and graphics or its no-break space.
constexpr bool isLetterOrSign(unsigned char b) {
    return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xFD && b != 0xF4 && b != 0xF5);
}

// One UTF-8 character at the start of in[0..n), n at least 1: complete (its code and length),
// unfinished (a valid start that n cuts short), or invalid (its length the bytes before the one
// that broke it, at least 1, so that the byte that broke it starts the next character). Overlong
// forms, surrogates and codes past U+10FFFF are invalid. The one reading of UTF-8, for typed,
// pasted and stored text alike.
struct Utf8Scan {
    enum class Kind { complete, unfinished, invalid } kind;
    std::size_t length;
    char32_t code; // complete only
};
template <typename Byte> constexpr Utf8Scan scanUtf8(const Byte* in, std::size_t n) {
    const auto b = static_cast<unsigned char>(in[0]);
    if (b < 0x80) return {Utf8Scan::Kind::complete, 1, b};
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) return {Utf8Scan::Kind::invalid, 1, 0};
    // The second byte's range excludes overlong forms, surrogates and codes past U+10FFFF.
    const unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    char32_t code = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (k == n) return {Utf8Scan::Kind::unfinished, n, 0};
        const auto t = static_cast<unsigned char>(in[k]);
        if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF))
            return {Utf8Scan::Kind::invalid, k, 0};
        code = (code << 6) | (t & 0x3F);
    }
    return {Utf8Scan::Kind::complete, length, code};
}

// Decodes one UTF-8 character at s[i] (i < n); advances i past it. A malformed sequence gives
// 0xFFFFFFFF and loses only its own bytes: "\xC3." is a bad character then ".".
constexpr char32_t decodeUtf8(const char* s, std::size_t n, std::size_t& i) {
    const Utf8Scan u = scanUtf8(s + i, n - i);
    i += u.length;
    return u.kind == Utf8Scan::Kind::complete ? u.code : 0xFFFFFFFF;
}

// Writes the UTF-8 form of the glyph of CP437 byte b into out (at least 4 bytes); returns
// its length.
inline int glyphUtf8(unsigned char b, char* out) {
    char32_t c = glyphs[b];
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Writes the UTF-8 form of a CP437 text as text for standard output: ASCII (line breaks
// included) as itself, every other byte as its glyph. Returns the number of bytes written,
// at most 3 × n.
inline std::size_t textToUtf8(const char* text, std::size_t n, char* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) out[k++] = static_cast<char>(b);
        else k += static_cast<std::size_t>(glyphUtf8(b, out + k));
    }
    return k;
}

// The byte that the -e option shows for a CP437 byte: the accented letters of the register's
// texts as plain letters, the box lines it draws as ASCII; every other byte as it is.
constexpr unsigned char foldAccent(unsigned char b) {
    switch (b) {
    case 0x82:
    case 0x88:
    case 0x89:
    case 0x8A: return 'e';
    case 0x85: return 'a';
    case 0x87: return 'c';
    case 0x8B:
    case 0x8C: return 'i';
    case 0x93: return 'o';
    case 0x96: return 'u';
    case 0xB3: return '|';
    case 0xCD:
    case 0xD8: return '=';
    default: return b;
    }
}

template <std::size_t N> struct Utf8Literal {
    char bytes[N];
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = s[i];
    }
};

void characterMissingFromCp437(); // never defined: calling it at compile time is an error

template <Utf8Literal L> struct Converted {
    struct Text {
        char bytes[sizeof(L.bytes)]{};
        std::size_t length = 0;
    };
    static constexpr Text convert() {
        Text t;
        std::size_t i = 0, n = sizeof(L.bytes) - 1;
        while (i < n) {
            int b = fromUnicode(decodeUtf8(L.bytes, n, i));
            if (b < 0) characterMissingFromCp437();
            t.bytes[t.length++] = static_cast<char>(b);
        }
        return t;
    }
    static constexpr Text value = convert();
};

} // namespace cp437

// "Libellé"_cp: the CP437 bytes of the literal, zero-terminated, in static storage.
template <cp437::Utf8Literal L> consteval const char* operator""_cp() {
    return cp437::Converted<L>::value.bytes;
}
