// The key decoder. Every input form is first read into a Key (a Unicode character or a named
// key, with Shift/Alt/Ctrl), then one table gives the DOS bytes of that Key, so that the
// many spellings of one key (CSI, SS3, urxvt, Linux console, ESC prefix, modifyOtherKeys,
// kitty) cannot disagree on its PC code.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace {

constexpr unsigned char ESC = 0x1B, BEL = 0x07;
constexpr std::size_t maxSequenceLength = 32; // parameter bytes of one CSI/SS3 before it is junk

// ---- Keys ---------------------------------------------------------------------------------------

// Named keys, numbered above the Unicode range so that a Key's code is one int.
namespace named {
// clang-format off
enum : int {
    up = 0x110000, down, right, left, home, end, pageUp, pageDown, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    pad0, pad1, pad2, pad3, pad4, pad5, pad6, pad7, pad8, pad9,
    padDecimal, padPlus, padMinus, padMultiply, padDivide, padEnter, padEqual, padBegin,
};
// clang-format on
} // namespace named

constexpr unsigned shift = 1, alt = 2, ctrl = 4;

constexpr int backspace = 0x7F; // the Backspace key, whichever byte the terminal sends

struct Key {
    int code;      // Unicode character, or a named key
    unsigned mods; // shift | alt | ctrl
};

// The xterm modifier parameter: 1 + bits (Shift 1, Alt 2, Ctrl 4). Meta, Super, Caps Lock and
// Num Lock are above these bits and play no part on the PC.
unsigned modifiersOf(int parameter) {
    return parameter > 1 ? static_cast<unsigned>(parameter - 1) & (shift | alt | ctrl) : 0;
}

// ---- DOS codes ----------------------------------------------------------------------------------

// A DOS code is 0 (the key has none), a character byte 1..255, or ext(scan) for 0 + scan.
constexpr int none = 0;
constexpr int ext(int scan) { return 0x100 | scan; }

// PC codes of the named keys. Alt takes precedence over Ctrl, and Ctrl over Shift, as in the
// BIOS. Shift changes nothing on the grey keys.
struct NamedCodes {
    int key;
    int plain, shifted, withCtrl, withAlt;
};
constexpr NamedCodes namedCodes[] = {
    {named::up, ext(72), ext(72), ext(141), ext(152)},
    {named::down, ext(80), ext(80), ext(145), ext(160)},
    {named::right, ext(77), ext(77), ext(116), ext(157)},
    {named::left, ext(75), ext(75), ext(115), ext(155)},
    {named::home, ext(71), ext(71), ext(119), ext(151)},
    {named::end, ext(79), ext(79), ext(117), ext(159)},
    {named::pageUp, ext(73), ext(73), ext(132), ext(153)},
    {named::pageDown, ext(81), ext(81), ext(118), ext(161)},
    {named::insert, ext(82), ext(82), ext(146), ext(162)},
    {named::del, ext(83), ext(83), ext(147), ext(163)},
    {named::f1, ext(59), ext(84), ext(94), ext(104)},
    {named::f2, ext(60), ext(85), ext(95), ext(105)},
    {named::f3, ext(61), ext(86), ext(96), ext(106)},
    {named::f4, ext(62), ext(87), ext(97), ext(107)},
    {named::f5, ext(63), ext(88), ext(98), ext(108)},
    {named::f6, ext(64), ext(89), ext(99), ext(109)},
    {named::f7, ext(65), ext(90), ext(100), ext(110)},
    {named::f8, ext(66), ext(91), ext(101), ext(111)},
    {named::f9, ext(67), ext(92), ext(102), ext(112)},
    {named::f10, ext(68), ext(93), ext(103), ext(113)},
    {named::f11, ext(133), ext(135), ext(137), ext(139)},
    {named::f12, ext(134), ext(136), ext(138), ext(140)},
    // Keypad: digits and operators as characters; Ctrl and Alt give the grey-key codes.
    {named::pad0, '0', '0', none, none},
    {named::pad1, '1', '1', none, none},
    {named::pad2, '2', '2', none, none},
    {named::pad3, '3', '3', none, none},
    {named::pad4, '4', '4', none, none},
    {named::pad5, '5', '5', ext(143), none},
    {named::pad6, '6', '6', none, none},
    {named::pad7, '7', '7', none, none},
    {named::pad8, '8', '8', none, none},
    {named::pad9, '9', '9', none, none},
    {named::padDecimal, '.', '.', none, none},
    {named::padPlus, '+', '+', ext(144), ext(78)},
    {named::padMinus, '-', '-', ext(142), ext(74)},
    {named::padMultiply, '*', '*', ext(150), ext(55)},
    {named::padDivide, '/', '/', ext(149), ext(164)},
    {named::padEnter, 13, 13, 10, ext(166)},
    {named::padEqual, '=', '=', none, none},
    {named::padBegin, none, none, ext(143), none},
};

// Alt + a character: the scan code of its key (US layout; shifted characters share their
// key's code). Alt + the main keyboard's + and - count as Alt + the grey keypad keys, since
// many keyboards have no keypad and several terminals cannot tell the two apart.
constexpr unsigned char letterScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, // n..z
};
struct CharacterScan {
    char character;
    unsigned char scan;
};
constexpr CharacterScan altPunctuation[] = {
    {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126},
    {'8', 127}, {'9', 128}, {'0', 129}, {'!', 120}, {'@', 121}, {'#', 122}, {'$', 123},
    {'%', 124}, {'^', 125}, {'&', 126}, {'*', 127}, {'(', 128}, {')', 129}, {'-', 74},
    {'_', 130}, {'=', 131}, {'+', 78},  {'[', 26},  {'{', 26},  {']', 27},  {'}', 27},
    {';', 39},  {':', 39},  {'\'', 40}, {'"', 40},  {'`', 41},  {'~', 41},  {'\\', 43},
    {'|', 43},  {',', 51},  {'<', 51},  {'.', 52},  {'>', 52},  {'/', 53},  {'?', 53},
};

int altCode(int c, unsigned mods) {
    if (c >= 1 && c <= 26 && c != 9 && c != 10 && c != 13) c += 'a' - 1; // Ctrl+Alt+letter
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') return ext(letterScanCodes[c - 'a']);
    if (c == '=' && (mods & shift)) c = '+'; // kitty reports Alt+Shift+= by its unshifted key
    switch (c) {
    case backspace: return ext(14);
    case 13:
    case 10: return ext(28);
    case 9: return ext(165);
    case 27: return ext(1);
    }
    for (const CharacterScan& p : altPunctuation)
        if (p.character == c) return ext(p.scan);
    return none;
}

int ctrlCode(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    switch (c) {
    case 13: return 10; // Ctrl+Enter: the line feed DOS gave for it
    case backspace: return 127;
    case 9: return ext(148);
    case ' ':
    case '@':
    case '2': return ext(3);
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '6':
    case '^': return 30;
    case '-':
    case '_': return 31;
    }
    return c < 32 ? c : none;
}

int characterCode(int c, unsigned mods) {
    if (mods & alt) return altCode(c, mods);
    if (mods & ctrl) return ctrlCode(c);
    if (c == backspace) return 8;
    if (c == 9 && (mods & shift)) return ext(15);
    if (c >= 'a' && c <= 'z' && (mods & shift)) return c - 'a' + 'A';
    if (c < 0x80) return c;
    // Only the letters and signs of CP437: the PC glyphs of the control bytes (☺, ←, ♪ ...)
    // would otherwise arrive as commands.
    int b = cp437::fromUnicode(static_cast<char32_t>(c));
    return b >= 0x80 ? b : none;
}

int dosCode(Key key) {
    if (key.code < named::up) return characterCode(key.code, key.mods);
    for (const NamedCodes& n : namedCodes)
        if (n.key == key.code) {
            if (key.mods & alt) return n.withAlt;
            if (key.mods & ctrl) return n.withCtrl;
            if (key.mods & shift) return n.shifted;
            return n.plain;
        }
    return none;
}

// ---- What one decoding step found ---------------------------------------------------------------

struct Step {
    enum class Kind { key, text, drop, refused, more } kind;
    std::size_t length;    // bytes consumed (key, text and drop)
    Key found;             // key: the key
    unsigned char text[2]; // text: the CP437 bytes of a character, given out as they are
    int textLength;        // 1 or 2 (Œ as OE)
};

Step more() { return {Step::Kind::more, 0, {}, {}, 0}; }
Step drop(std::size_t length) { return {Step::Kind::drop, length, {}, {}, 0}; }
Step refused(std::size_t length) { return {Step::Kind::refused, length, {}, {}, 0}; }
Step key(std::size_t length, int code, unsigned mods = 0) {
    return {Step::Kind::key, length, {code, mods}, {}, 0};
}
// A character as the text of a label (cp437::fold). One that has none is refused, so that the
// editor says so; control characters and those with no form of their own are dropped.
Step text(std::size_t length, char32_t c) {
    char bytes[2] = {};
    int n = cp437::fold(c, bytes);
    if (n == 0) {
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        return control || cp437::isInvisible(c) ? drop(length) : refused(length);
    }
    return {Step::Kind::text,
            length,
            {},
            {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])},
            n};
}

// Alt put in front of a key by an ESC prefix.
Step withAlt(Step inner) {
    if (inner.kind == Step::Kind::more) return inner;
    inner.length += 1;
    inner.found.mods |= alt;
    return inner;
}

// ---- Sequence tables ----------------------------------------------------------------------------

struct FinalKey {
    unsigned char final;
    int key;
    unsigned mods;
};

// CSI [1;m] final: the xterm-family letter keys, plus urxvt's shifted arrows.
constexpr FinalKey csiFinals[] = {
    {'A', named::up, 0},       {'B', named::down, 0},     {'C', named::right, 0},
    {'D', named::left, 0},     {'H', named::home, 0},     {'F', named::end, 0},
    {'E', named::padBegin, 0}, {'P', named::f1, 0},       {'Q', named::f2, 0},
    {'R', named::f3, 0},       {'S', named::f4, 0},       {'Z', 9, shift},
    {'a', named::up, shift},   {'b', named::down, shift}, {'c', named::right, shift},
    {'d', named::left, shift},
};

// SS3 [m] final: application cursor keys, F1..F4, urxvt's Ctrl+arrows, application keypad
// (`l` is the Linux console's keypad +).
constexpr FinalKey ss3Finals[] = {
    {'A', named::up, 0},        {'B', named::down, 0},       {'C', named::right, 0},
    {'D', named::left, 0},      {'H', named::home, 0},       {'F', named::end, 0},
    {'E', named::padBegin, 0},  {'P', named::f1, 0},         {'Q', named::f2, 0},
    {'R', named::f3, 0},        {'S', named::f4, 0},         {'a', named::up, ctrl},
    {'b', named::down, ctrl},   {'c', named::right, ctrl},   {'d', named::left, ctrl},
    {'p', named::pad0, 0},      {'q', named::pad1, 0},       {'r', named::pad2, 0},
    {'s', named::pad3, 0},      {'t', named::pad4, 0},       {'u', named::pad5, 0},
    {'v', named::pad6, 0},      {'w', named::pad7, 0},       {'x', named::pad8, 0},
    {'y', named::pad9, 0},      {'n', named::padDecimal, 0}, {'k', named::padPlus, 0},
    {'l', named::padPlus, 0},   {'m', named::padMinus, 0},   {'j', named::padMultiply, 0},
    {'o', named::padDivide, 0}, {'M', named::padEnter, 0},   {'X', named::padEqual, 0},
};

struct NumberKey {
    int number;
    int key;
    unsigned mods;
};

// CSI n [;m] ~ (and urxvt's $ ^ @ finals). 25..34 are Shift+F3..F10 as urxvt and the
// kernel's own keymap send them.
constexpr NumberKey csiNumbers[] = {
    {1, named::home, 0},     {2, named::insert, 0},  {3, named::del, 0},
    {4, named::end, 0},      {5, named::pageUp, 0},  {6, named::pageDown, 0},
    {7, named::home, 0},     {8, named::end, 0},     {11, named::f1, 0},
    {12, named::f2, 0},      {13, named::f3, 0},     {14, named::f4, 0},
    {15, named::f5, 0},      {17, named::f6, 0},     {18, named::f7, 0},
    {19, named::f8, 0},      {20, named::f9, 0},     {21, named::f10, 0},
    {23, named::f11, 0},     {24, named::f12, 0},    {25, named::f3, shift},
    {26, named::f4, shift},  {28, named::f5, shift}, {29, named::f6, shift},
    {31, named::f7, shift},  {32, named::f8, shift}, {33, named::f9, shift},
    {34, named::f10, shift},
};

// urxvt marks the modifiers of numbered keys by the final byte.
constexpr FinalKey numberFinals[] = {
    {'~', 0, 0}, {'$', 0, shift}, {'^', 0, ctrl}, {'@', 0, ctrl | shift}};

// kitty's own codes of keys that have no Unicode character (keypad, from 57399).
constexpr int kittyFirstKeypadCode = 57399;
constexpr int kittyKeypad[] = {
    named::pad0,       named::pad1,      named::pad2,        named::pad3,     named::pad4,
    named::pad5,       named::pad6,      named::pad7,        named::pad8,     named::pad9,
    named::padDecimal, named::padDivide, named::padMultiply, named::padMinus, named::padPlus,
    named::padEnter,   named::padEqual,  none /*separator*/, named::left,     named::right,
    named::up,         named::down,      named::pageUp,      named::pageDown, named::home,
    named::end,        named::insert,    named::del,         named::padBegin,
};

constexpr int pasteStart = 200, modifyOtherKeys = 27;
constexpr int kittyRelease = 3; // the event type sub-field of the modifier
constexpr unsigned char pasteEndMarker[] = {ESC, '[', '2', '0', '1', '~'};

// ---- UTF-8 -------------------------------------------------------------------------------------

using Utf8 = cp437::Utf8Scan;
using cp437::scanUtf8;

// ---- Control sequences --------------------------------------------------------------------------

// The parameters of a CSI or SS3: numbers separated by ';', each with its ':' sub-fields, of
// which only the first two count (kitty's key code and event type).
struct Parameters {
    int count;
    int value[4];
    int sub[4];     // second sub-field, 0 when absent
    bool isPrivate; // a < = > ? marker: a report, never a key
};

Parameters readParameters(const unsigned char* p, std::size_t n) {
    Parameters r{1, {}, {}, false};
    int field = 0; // 0 the value, 1 the second sub-field, 2 and on ignored
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        int slot = r.count - 1;
        if (c >= '0' && c <= '9') {
            int* target = slot >= 4 || field > 1 ? nullptr
                          : field == 0           ? &r.value[slot]
                                                 : &r.sub[slot];
            if (target && *target < 10000000) *target = *target * 10 + (c - '0');
        } else if (c == ':') {
            ++field;
        } else if (c == ';') {
            ++r.count, field = 0;
        } else {
            r.isPrivate = true;
        }
    }
    return r;
}

bool isParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// A key given by its Unicode code and modifier (modifyOtherKeys, kitty's CSI u).
Step codedKey(std::size_t length, int code, int modifier) {
    if (code == 8) code = backspace;
    if (code <= 0 || code > 0x10FFFF) return drop(length);
    constexpr int keypadCodes = sizeof kittyKeypad / sizeof kittyKeypad[0];
    if (code >= kittyFirstKeypadCode && code < kittyFirstKeypadCode + keypadCodes)
        code = kittyKeypad[code - kittyFirstKeypadCode];
    if (code == none) return drop(length);
    return key(length, code, modifiersOf(modifier));
}

// The meaning of a whole CSI: parameters p[0..n), final byte, total length.
Step csiKey(KeyDecoder& decoder, const unsigned char* p, std::size_t n, unsigned char final,
            std::size_t length) {
    Parameters a = readParameters(p, n);
    if (a.isPrivate) return drop(length);
    if (a.sub[1] == kittyRelease) return drop(length);

    if (final == 'u') return codedKey(length, a.value[0], a.value[1]);

    for (const FinalKey& f : numberFinals) {
        if (f.final != final) continue;
        if (final == '~' && a.value[0] == modifyOtherKeys && a.count == 3)
            return codedKey(length, a.value[2], a.value[1]);
        if (final == '~' && a.value[0] == pasteStart) {
            decoder.inPaste = true;
            decoder.inPasteString = false;
            decoder.pasteRest = PasteRest::typed;
            return drop(length);
        }
        if (a.count > (final == '~' ? 2 : 1)) return drop(length);
        for (const NumberKey& k : csiNumbers)
            if (k.number == a.value[0])
                return key(length, k.key, k.mods | f.mods | modifiersOf(a.value[1]));
        return drop(length);
    }

    // Letter finals carry "1;m", or just "m" from terminals that drop the 1. Two numbers with
    // a first other than 1 are a report (a cursor position looks like Shift+F3).
    if (a.count > 2 || (a.count == 2 && a.value[0] > 1)) return drop(length);
    int modifier = a.count == 2 ? a.value[1] : a.value[0];
    for (const FinalKey& f : csiFinals)
        if (f.final == final) return key(length, f.key, f.mods | modifiersOf(modifier));
    return drop(length); // focus reports and everything else
}

// An X10 mouse report after "ESC [ M": button, column and row, each a byte from 0x20 (sent
// raw, so possibly from 0x80) or, in the UTF-8 mouse mode, a UTF-8 character. Consumed whole,
// never typed; cut short by the timeout, what came is dropped.
Step readMouseReport(const unsigned char* in, std::size_t n, bool ended) {
    std::size_t i = 3;
    for (int field = 0; field < 3; ++field) {
        if (i == n) return ended ? drop(n) : more();
        if (in[i] < 0x20) return drop(i); // no report after all: the control byte is a key
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        Utf8 u = scanUtf8(in + i, n - i);
        if (u.kind == Utf8::Kind::unfinished) return ended ? drop(n) : more();
        i += u.kind == Utf8::Kind::complete ? u.length : 1; // not UTF-8: one raw byte
    }
    return drop(i);
}

// After "ESC [": the whole CSI, or need more.
Step readCsi(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (n == 2) return ended ? key(2, '[', alt) : more();

    // The Linux console's F1..F5: CSI [ A..E, one byte after the second '['.
    if (in[2] == '[') {
        if (n == 3) return ended ? drop(3) : more();
        unsigned char f = in[3];
        if (f >= 'A' && f <= 'E') return key(4, named::f1 + (f - 'A'));
        return isFinalByte(f) ? drop(4) : drop(3);
    }

    std::size_t i = 2;
    bool intermediates = false, onlyDigits = true;
    for (; i < n; ++i) {
        unsigned char c = in[i];
        if (isFinalByte(c)) break;
        // urxvt's Shift+key final '$' is an intermediate byte by the rules: after plain
        // digits it ends the sequence.
        if (c == '$' && onlyDigits) break;
        if (isParameterByte(c) && !intermediates) {
            onlyDigits = onlyDigits && c >= '0' && c <= '9';
            continue;
        }
        if (isIntermediateByte(c)) {
            intermediates = true, onlyDigits = false;
            continue;
        }
        // A byte that cannot be part of a CSI: "ESC [" then this was Alt+[ then that byte;
        // otherwise the sequence broke off and what came before is dropped.
        return i == 2 ? key(2, '[', alt) : drop(i);
    }
    if (i == n) {
        if (i - 2 > maxSequenceLength) {
            decoder.skippingSequence = true;
            return drop(n);
        }
        return ended ? drop(n) : more();
    }
    if (intermediates) return drop(i + 1);
    if (i == 2 && in[2] == 'M') return readMouseReport(in, n, ended);
    return csiKey(decoder, in + 2, i - 2, in[i], i + 1);
}

// After "ESC O": SS3, with an optional modifier digit (SS3 3 k, SS3 5 P).
Step readSs3(const unsigned char* in, std::size_t n, bool ended) {
    if (n == 2) return ended ? key(2, 'O', alt) : more();
    std::size_t i = 2;
    while (i < n && i - 2 <= maxSequenceLength && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'))
        ++i;
    if (i - 2 > maxSequenceLength) return drop(i);
    if (i == n) return ended ? drop(n) : more();
    unsigned char f = in[i];
    if (!isFinalByte(f)) return i == 2 ? key(2, 'O', alt) : drop(i);
    Parameters a = readParameters(in + 2, i - 2);
    // The modifier is the last parameter; past the four kept, there is none to read.
    int modifier = a.count <= 4 ? a.value[a.count - 1] : 0;
    for (const FinalKey& k : ss3Finals)
        if (k.final == f) return key(i + 1, k.key, k.mods | modifiersOf(modifier));
    return drop(i + 1);
}

// ---- Characters ---------------------------------------------------------------------------------

// The character at in[0] (a byte from 0x80): UTF-8, or one byte of an eight-bit set.
Utf8 scanCharacter(const KeyDecoder& decoder, const unsigned char* in, std::size_t n) {
    if (decoder.eightBitCharacters == nullptr) return scanUtf8(in, n);
    char32_t c = decoder.eightBitCharacters[in[0] - 0x80];
    if (c == 0) return {Utf8::Kind::invalid, 1, 0};
    return {Utf8::Kind::complete, 1, c};
}

// A character typed at in[0] (a byte from 0x80).
Step readUtf8(const KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    Utf8 u = scanCharacter(decoder, in, n);
    if (u.kind == Utf8::Kind::complete) return key(u.length, static_cast<int>(u.code));
    if (u.kind == Utf8::Kind::unfinished) return ended ? drop(n) : more();
    return drop(u.length);
}

// One byte below 0x80 other than ESC.
Step plainByte(unsigned char b) {
    if (b == 0) return key(1, ' ', ctrl);              // Ctrl+Space, Ctrl+@
    if (b == 8 || b == 0x7F) return key(1, backspace); // both Backspace (and Ctrl+Backspace)
    return key(1, b);
}

// ---- Strings (OSC, DCS, APC, PM, SOS) -----------------------------------------------------------

bool isStringIntroducer(unsigned char c) {
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// The 8-bit introducers of those strings: DCS, SOS, OSC, PM and APC.
bool isC1StringIntroducer(int c) {
    return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F;
}

// The length of an 8-bit string introducer at in[0] (a byte from 0x80) where such bytes are
// controls: alone in UTF-8, where they cannot start a character, or as U+0090 ... U+009F (C2
// then the byte); alone in an eight-bit set that has no character there (Latin-1, Latin-9; in
// CP1252 most of them are letters). 0 when it is none.
std::size_t c1StringIntroducer(const KeyDecoder& decoder, const unsigned char* in, std::size_t n) {
    if (decoder.eightBitCharacters != nullptr)
        return isC1StringIntroducer(in[0]) && decoder.eightBitCharacters[in[0] - 0x80] == 0 ? 1 : 0;
    if (isC1StringIntroducer(in[0])) return 1;
    return in[0] == 0xC2 && n > 1 && isC1StringIntroducer(in[1]) ? 2 : 0;
}

// The length of in[0..n) up to and with the first BEL or ST (ESC \, or the 8-bit ST as the
// terminal's set writes it) from in[from], 0 if none.
std::size_t stringEnd(const KeyDecoder& decoder, const unsigned char* in, std::size_t from,
                      std::size_t n) {
    const bool utf8 = decoder.eightBitCharacters == nullptr;
    for (std::size_t i = from; i < n; ++i) {
        if (in[i] == BEL) return i + 1;
        if (in[i] == ESC && i + 1 < n && in[i + 1] == '\\') return i + 2;
        if (!utf8 && in[i] == 0x9C) return i + 1;
        if (utf8 && in[i] == 0xC2 && i + 1 < n && in[i + 1] == 0x9C) return i + 2;
    }
    return 0;
}

// The start of a terminator that the next bytes may complete: a final ESC, or a final C2 in
// UTF-8.
bool endsInPartialTerminator(const KeyDecoder& decoder, const unsigned char* in, std::size_t n) {
    return in[n - 1] == ESC || (decoder.eightBitCharacters == nullptr && in[n - 1] == 0xC2);
}

// A string from its first byte after the introducer (at in[from]): dropped up to its
// terminator, or, without one yet, all of it, the rest dropped as it comes (up to the
// terminator, or until the input has been quiet as long as a paste may be).
Step dropString(KeyDecoder& decoder, const unsigned char* in, std::size_t from, std::size_t n) {
    if (std::size_t end = stringEnd(decoder, in, from, n)) return drop(end);
    decoder.inString = true;
    return drop(n > from && endsInPartialTerminator(decoder, in, n) ? n - 1 : n);
}

// Bytes after "ESC P" (or _ ^ X) with no terminator among them beyond which they can only be a
// string: more than a few keys typed while the register was busy.
constexpr std::size_t typedAfterIntroducer = 32;

// "ESC c", c an introducer, and what follows. Alone, once the input has gone quiet, it is
// Alt+c; followed at once by another key's ESC (Alt+Shift+X held down repeats "ESC X"), it is
// Alt+c too. After "ESC ]" anything else makes a string, however its pieces arrive (a colour
// reply may come in two). DCS, APC, PM and SOS are strings only when their terminator comes
// before the input goes quiet (terminals write such a reply whole), or when they run longer
// than keys typed in one go would: otherwise "ESC P x" is Alt+Shift+P, then x.
Step readStringStart(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (n == 2) return ended ? key(2, in[1], alt) : more();
    if (in[2] == ESC) {
        if (n == 3) return ended ? key(2, in[1], alt) : more(); // ESC \ may follow: empty
        if (in[3] == '\\') return drop(4);
        return key(2, in[1], alt);
    }
    if (in[1] != ']' && stringEnd(decoder, in, 2, n) == 0 && n - 2 <= typedAfterIntroducer)
        return ended ? key(2, in[1], alt) : more();
    return dropString(decoder, in, 2, n);
}

// Inside a string whose start was dropped: everything up to and with its terminator. A final
// ESC (or C2 in UTF-8) waits for the next byte, which may make it an ST.
Step skipString(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (std::size_t end = stringEnd(decoder, in, 0, n)) {
        decoder.inString = false;
        return drop(end);
    }
    if (!endsInPartialTerminator(decoder, in, n)) return drop(n);
    if (n > 1) return drop(n - 1);
    if (!ended) return more();
    decoder.inString = false; // an ESC then silence is no ST: the terminator was lost
    return drop(1);
}

// ---- Escape -------------------------------------------------------------------------------------

Step readEscape(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (n == 1) return ended ? key(1, 27) : more();
    unsigned char c = in[1];
    if (c == '[') return readCsi(decoder, in, n, ended);
    if (c == 'O') return readSs3(in, n, ended);
    if (isStringIntroducer(c)) return readStringStart(decoder, in, n, ended);
    if (c == ESC) {
        // ESC + a whole sequence is that key with Alt (urxvt); ESC ESC alone is Alt+Esc.
        if (n == 2) return ended ? key(2, 27, alt) : more();
        if (in[2] == '[' || in[2] == 'O') return withAlt(readEscape(decoder, in + 1, n - 1, ended));
        if (isStringIntroducer(in[2]) && n > 3) {
            // Escape typed just as a terminal string arrives: the Escape key, then the string.
            KeyDecoder probe = decoder;
            Step s = readStringStart(probe, in + 1, n - 1, ended);
            if (s.kind == Step::Kind::more) return s;
            if (s.kind == Step::Kind::drop) return key(1, 27);
        }
        return key(2, 27, alt);
    }
    return withAlt(c >= 0x80 ? readUtf8(decoder, in + 1, n - 1, ended) : plainByte(c));
}

// A paste is read as a spreadsheet's cell paste is: up to its first line end or tab.
bool isLineEndOrTab(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// What may follow that line end and be lost without a word: more line ends, spaces, controls.
bool isBlank(char32_t c) {
    return c <= ' ' || isLineEndOrTab(c) || c == 0xA0 || (c >= 0x7F && c < 0xA0) ||
           cp437::isInvisible(c);
}

// The length of a CSI's parameter and intermediate bytes from in[from], with its final byte.
// A sequence broken off by a byte that cannot be part of it ends before that byte. 0: the rest
// has not arrived yet.
std::size_t csiLength(KeyDecoder& decoder, const unsigned char* in, std::size_t from, std::size_t n,
                      bool ended) {
    std::size_t i = from;
    while (i < n && (isParameterByte(in[i]) || isIntermediateByte(in[i])))
        ++i;
    if (i < n) return isFinalByte(in[i]) ? i + 1 : i;
    if (i - from > maxSequenceLength) {
        decoder.skippingSequence = true; // the rest is dropped as it comes
        return n;
    }
    return ended ? n : 0;
}

// The length of an 8-bit CSI at in[0] where such bytes are controls (raw or as U+009B in
// UTF-8, raw in an eight-bit set that has no character there); 0 when it is none.
std::size_t c1Csi(const KeyDecoder& decoder, const unsigned char* in, std::size_t n) {
    if (decoder.eightBitCharacters != nullptr)
        return in[0] == 0x9B && decoder.eightBitCharacters[0x1B] == 0 ? 1 : 0;
    if (in[0] == 0x9B) return 1;
    return in[0] == 0xC2 && n > 1 && in[1] == 0x9B ? 2 : 0;
}

// One pasted character, typed as its CP437 byte, or as its nearest letters when CP437 lacks
// it; one with neither is refused, and the rest of the paste dropped. The first line end or tab
// ends what is typed: what follows is dropped, and the first character of it that is not blank
// refused, so that the editor beeps. Control characters are dropped; an 8-bit CSI or string
// (OSC, DCS, APC ...) is dropped whole.
Step pastedCharacter(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (std::size_t k = c1StringIntroducer(decoder, in, n)) {
        decoder.inPasteString = true;
        return drop(k);
    }
    if (std::size_t k = c1Csi(decoder, in, n)) {
        std::size_t length = csiLength(decoder, in, k, n, ended);
        return length > 0 ? drop(length) : more();
    }
    char32_t c = in[0];
    std::size_t length = 1;
    if (in[0] >= 0x80) {
        Utf8 u = scanCharacter(decoder, in, n);
        if (u.kind == Utf8::Kind::unfinished) return ended ? drop(n) : more();
        if (u.kind == Utf8::Kind::invalid) return drop(u.length);
        c = u.code, length = u.length;
    }
    switch (decoder.pasteRest) {
    case PasteRest::dropped: return drop(length);
    case PasteRest::cut:
        if (isBlank(c)) return drop(length);
        decoder.pasteRest = PasteRest::dropped;
        return refused(length);
    case PasteRest::typed: break;
    }
    if (isLineEndOrTab(c)) {
        decoder.pasteRest = PasteRest::cut;
        return drop(length);
    }
    Step s = text(length, c);
    if (s.kind == Step::Kind::refused) decoder.pasteRest = PasteRest::dropped;
    return s;
}

// The length of an escape sequence inside a paste, dropped whole so that no tail of it is
// typed: CSI and SS3 with their parameters up to their final byte, ESC and one character; a
// string's introducer, the string being dropped after it. 0: the rest has not arrived yet.
std::size_t pastedSequenceLength(KeyDecoder& decoder, const unsigned char* in, std::size_t n,
                                 bool ended) {
    if (n == 1) return ended ? 1 : 0;
    if (isStringIntroducer(in[1])) {
        decoder.inPasteString = true;
        return 2;
    }
    if (in[1] == '[') return csiLength(decoder, in, 2, n, ended);
    if (in[1] != 'O') return in[1] >= 0x20 && in[1] < 0x7F ? 2 : 1;
    std::size_t i = 2;
    while (i < n && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'))
        ++i;
    if (i < n) return isFinalByte(in[i]) ? i + 1 : i;
    return ended || i - 2 > maxSequenceLength ? n : 0;
}

Step endPastedString(KeyDecoder& decoder, std::size_t length) {
    decoder.inPasteString = false;
    return drop(length);
}

// A string inside a paste, after its introducer: dropped up to and with its BEL or ST, or up to
// the next ESC (the paste's end marker) when it has none.
Step skipPastedString(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    const bool utf8 = decoder.eightBitCharacters == nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] == BEL || (!utf8 && in[i] == 0x9C)) return endPastedString(decoder, i + 1);
        const bool c2 = utf8 && in[i] == 0xC2;
        if (in[i] != ESC && !c2) continue;
        if (i + 1 == n) return i > 0 ? drop(i) : ended ? endPastedString(decoder, 1) : more();
        if (c2 && in[i + 1] == 0x9C) return endPastedString(decoder, i + 2);
        if (in[i] == ESC) return endPastedString(decoder, in[i + 1] == '\\' ? i + 2 : i);
    }
    return drop(n);
}

// Inside a bracketed paste, up to the end marker: the pasted text is dropped, or typed one
// character a call when the caller asks for it (a text editor is open).
Step readPaste(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (decoder.inPasteString) {
        Step s = skipPastedString(decoder, in, n, ended);
        // A string ended by an ESC right here: that ESC is read as the paste's own.
        if (s.kind != Step::Kind::drop || s.length > 0) return s;
    }
    if (in[0] != ESC) {
        if (decoder.pasteAsText) return pastedCharacter(decoder, in, n, ended);
        std::size_t i = 1;
        while (i < n && in[i] != ESC)
            ++i;
        return drop(i);
    }
    std::size_t k = 0;
    while (k < n && k < sizeof pasteEndMarker && in[k] == pasteEndMarker[k])
        ++k;
    if (k == sizeof pasteEndMarker) {
        decoder.inPaste = false;
        return drop(k);
    }
    if (k == n) { // the start of the end marker, so far
        if (!ended) return more();
        decoder.inPaste = false; // the end marker never came
        return drop(n);
    }
    std::size_t length = pastedSequenceLength(decoder, in, n, ended);
    return length > 0 ? drop(length) : more();
}

// The rest of an overlong sequence, up to and with its final byte.
Step skipSequence(KeyDecoder& decoder, const unsigned char* in, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (isParameterByte(in[i]) || isIntermediateByte(in[i])))
        ++i;
    if (i == n) return drop(n);
    decoder.skippingSequence = false;
    if (isFinalByte(in[i])) return drop(i + 1);
    return i > 0 ? drop(i) : more(); // more: nothing skipped, decode normally
}

Step decodeStep(KeyDecoder& decoder, const unsigned char* in, std::size_t n, bool ended) {
    if (decoder.inString) return skipString(decoder, in, n, ended);
    if (decoder.skippingSequence) {
        Step s = skipSequence(decoder, in, n);
        if (s.kind != Step::Kind::more) return s;
    }
    if (decoder.inPaste) return readPaste(decoder, in, n, ended);
    if (in[0] == ESC) return readEscape(decoder, in, n, ended);
    if (in[0] >= 0x80) {
        if (std::size_t k = c1StringIntroducer(decoder, in, n))
            return dropString(decoder, in, k, n);
        return readUtf8(decoder, in, n, ended);
    }
    return plainByte(in[0]);
}

// While a text editor is open, a character typed alone (no Alt, no Ctrl) that CP437 lacks
// types its nearest letters; elsewhere it has no code, so that À never acts as the A key.
Step typedInEditor(Step s) {
    int c = s.found.code;
    if (c < 0x80 || c >= named::up || (s.found.mods & (alt | ctrl))) return s;
    return text(s.length, static_cast<char32_t>(c));
}

} // namespace

DecodedKey decodeKey(KeyDecoder& decoder, const unsigned char* input, std::size_t available,
                     bool inputEnded) {
    DecodedKey result{DecodeStatus::needMore, 0, {0, 0}, 0};
    if (available == 0) return result;
    Step s = decodeStep(decoder, input, available, inputEnded);
    if (s.kind == Step::Kind::more) return result;
    if (s.kind == Step::Kind::key && decoder.pasteAsText) s = typedInEditor(s);
    result.status = s.kind == Step::Kind::refused ? DecodeStatus::refused : DecodeStatus::key;
    result.length = s.length;
    if (s.kind == Step::Kind::text) {
        result.output[0] = s.text[0];
        result.output[1] = s.text[1];
        result.outputLength = s.textLength;
        return result;
    }
    int code = s.kind == Step::Kind::key ? dosCode(s.found) : none;
    if (code > 0xFF) {
        result.output[1] = static_cast<unsigned char>(code & 0xFF);
        result.outputLength = 2;
    } else if (code != none) {
        result.output[0] = static_cast<unsigned char>(code);
        result.outputLength = 1;
    }
    return result;
}

void resetKeyDecoder(KeyDecoder& decoder) {
    decoder.inPaste = false;
    decoder.inPasteString = false;
    decoder.pasteRest = PasteRest::typed;
    decoder.skippingSequence = false;
    decoder.inString = false;
}

void dropRestOfPaste(KeyDecoder& decoder) {
    if (decoder.inPaste) decoder.pasteRest = PasteRest::dropped;
}

bool awaitingEndMarker(const KeyDecoder& decoder) { return decoder.inPaste || decoder.inString; }
