// The terminal key decoder: what each terminal family sends for a key, and the DOS bytes that
// must come out.
#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/terminal_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These three macros are string literals, so the compiler joins them with the literal that
// follows: CSI "1;5A" is the six bytes 1b 5b 31 3b 35 41. Keeping ESC as its own literal also ends
// the hex escape. Written as one literal, "\x1be" would take the e as a further hex digit, while
// ESC "e" is two bytes.
#define ESC "\x1b"
#define CSI "\x1b["
// The letter O is no hex digit, so the escape ends after 1b and the literal is two bytes long.
#define SS3 "\x1bO"

namespace {

using Dos = std::vector<int>;

// One row of the table below. The family is only text for failure messages; the decoder is not
// told which terminal sent the bytes, so rows of different families must not give the same input
// different results.
struct Case {
    const char* family;
    // A string built from a literal stops at the first NUL, which is why the NUL row builds its
    // one byte with std::string(1, '\0').
    std::string input;
    Dos expected; // empty: consumed whole and dropped
};

// Complete keys: each decodes at once, without waiting, into exactly one DOS key.
const std::vector<Case> completeKeys = {
    // xterm family (xterm, VTE, konsole, alacritty, kitty legacy, Windows Terminal), tmux, screen
    {"xterm", CSI "A", {0, 72}},
    {"xterm", CSI "B", {0, 80}},
    {"xterm", CSI "C", {0, 77}},
    {"xterm", CSI "D", {0, 75}},
    {"xterm", CSI "H", {0, 71}},
    {"xterm", CSI "F", {0, 79}},
    {"xterm app cursor", SS3 "A", {0, 72}},
    {"xterm app cursor", SS3 "D", {0, 75}},
    {"xterm app cursor", SS3 "H", {0, 71}},
    {"xterm app cursor", SS3 "F", {0, 79}},
    {"xterm", CSI "2~", {0, 82}},
    {"xterm", CSI "3~", {0, 83}},
    {"xterm", CSI "5~", {0, 73}},
    {"xterm", CSI "6~", {0, 81}},
    {"tmux/screen/linux", CSI "1~", {0, 71}},
    {"tmux/screen/linux", CSI "4~", {0, 79}},
    {"xterm", SS3 "P", {0, 59}},
    {"xterm", SS3 "Q", {0, 60}},
    {"xterm", SS3 "R", {0, 61}},
    {"xterm", SS3 "S", {0, 62}},
    {"xterm", CSI "15~", {0, 63}},
    {"xterm", CSI "17~", {0, 64}},
    {"xterm", CSI "18~", {0, 65}},
    {"xterm", CSI "19~", {0, 66}},
    {"xterm", CSI "20~", {0, 67}},
    {"xterm", CSI "21~", {0, 68}},
    {"xterm", CSI "23~", {0, 133}},
    {"xterm", CSI "24~", {0, 134}},
    {"old xterm/urxvt", CSI "11~", {0, 59}},
    {"old xterm/urxvt", CSI "14~", {0, 62}},
    {"kitty", CSI "P", {0, 59}},
    {"xterm Ctrl", CSI "1;5A", {0, 141}},
    {"xterm Ctrl", CSI "1;5B", {0, 145}},
    {"xterm Ctrl", CSI "1;5D", {0, 115}},
    {"xterm Ctrl", CSI "1;5C", {0, 116}},
    {"xterm Ctrl", CSI "1;5H", {0, 119}},
    {"xterm Ctrl", CSI "1;5F", {0, 117}},
    {"xterm Ctrl", CSI "5;5~", {0, 132}},
    {"xterm Ctrl", CSI "6;5~", {0, 118}},
    {"xterm Ctrl", CSI "2;5~", {0, 146}},
    {"xterm Ctrl", CSI "3;5~", {0, 147}},
    {"xterm Alt", CSI "1;3A", {0, 152}},
    {"xterm Alt", CSI "1;3B", {0, 160}},
    {"xterm Alt", CSI "1;3D", {0, 155}},
    {"xterm Alt", CSI "1;3C", {0, 157}},
    {"xterm Alt", CSI "1;3H", {0, 151}},
    {"xterm Alt", CSI "1;3F", {0, 159}},
    {"xterm Alt", CSI "5;3~", {0, 153}},
    {"xterm Alt", CSI "6;3~", {0, 161}},
    {"xterm Alt", CSI "2;3~", {0, 162}},
    {"xterm Alt", CSI "3;3~", {0, 163}},
    {"xterm Shift leaves grey keys", CSI "1;2A", {0, 72}},
    {"xterm Shift leaves grey keys", CSI "3;2~", {0, 83}},
    {"xterm Ctrl+Shift", CSI "1;6A", {0, 141}},
    {"xterm Ctrl+Alt: Alt wins", CSI "1;7A", {0, 152}},
    {"xterm Meta bit ignored", CSI "1;13A", {0, 141}},
    {"old xterm, no 1;", CSI "5A", {0, 141}},
    {"xterm F-key", CSI "1;2P", {0, 84}},
    {"xterm F-key", CSI "1;5P", {0, 94}},
    {"xterm F-key", CSI "1;3P", {0, 104}},
    {"xterm F-key (not a cursor report)", CSI "1;2R", {0, 86}},
    {"xterm F-key", CSI "15;2~", {0, 88}},
    {"xterm F-key", CSI "19;5~", {0, 101}},
    {"xterm F-key", CSI "21;3~", {0, 113}},
    {"xterm F-key", CSI "23;2~", {0, 135}},
    {"xterm F-key", CSI "24;2~", {0, 136}},
    {"xterm F-key", CSI "23;5~", {0, 137}},
    {"xterm F-key", CSI "24;5~", {0, 138}},
    {"xterm F-key", CSI "23;3~", {0, 139}},
    {"xterm F-key", CSI "24;3~", {0, 140}},
    {"xterm", CSI "Z", {0, 15}},
    {"konsole", SS3 "5P", {0, 94}},
    {"konsole", SS3 "2Q", {0, 85}},
    {"kitty sub-fields", CSI "1;5:2A", {0, 141}},
    {"kitty sub-fields", CSI "1;1:1P", {0, 59}},

    // rxvt-unicode
    {"urxvt Shift", CSI "a", {0, 72}},
    {"urxvt Shift", CSI "b", {0, 80}},
    {"urxvt Ctrl", SS3 "a", {0, 141}},
    {"urxvt Ctrl", SS3 "b", {0, 145}},
    {"urxvt Ctrl", SS3 "c", {0, 116}},
    {"urxvt Ctrl", SS3 "d", {0, 115}},
    {"urxvt", CSI "7~", {0, 71}},
    {"urxvt", CSI "8~", {0, 79}},
    {"urxvt Shift", CSI "7$", {0, 71}},
    {"urxvt Shift", CSI "3$", {0, 83}},
    {"urxvt Shift", CSI "23$", {0, 135}},
    {"urxvt Ctrl", CSI "7^", {0, 119}},
    {"urxvt Ctrl", CSI "8^", {0, 117}},
    {"urxvt Ctrl", CSI "2^", {0, 146}},
    {"urxvt Ctrl", CSI "3^", {0, 147}},
    {"urxvt Ctrl", CSI "5^", {0, 132}},
    {"urxvt Ctrl", CSI "6^", {0, 118}},
    {"urxvt Ctrl", CSI "11^", {0, 94}},
    {"urxvt Ctrl", CSI "24^", {0, 138}},
    {"urxvt Ctrl+Shift", CSI "3@", {0, 147}},
    {"urxvt Shift F-key", CSI "25~", {0, 86}},
    {"urxvt Shift F-key", CSI "34~", {0, 93}},
    {"urxvt Alt", ESC CSI "A", {0, 152}},
    {"urxvt Alt", ESC CSI "B", {0, 160}},
    {"urxvt Alt", ESC CSI "7~", {0, 151}},
    {"urxvt Alt", ESC CSI "3~", {0, 163}},
    {"urxvt Alt", ESC CSI "11~", {0, 104}},
    {"urxvt Alt keypad", ESC SS3 "k", {0, 78}},
    {"urxvt Alt keypad", ESC SS3 "m", {0, 74}},

    // Linux console
    {"linux", CSI "[A", {0, 59}},
    {"linux", CSI "[E", {0, 63}},

    // Plain bytes
    {"plain", "a", {'a'}},
    {"plain", "Z", {'Z'}},
    {"plain", " ", {' '}},
    {"plain", "~", {'~'}},
    {"plain Enter", "\r", {13}},
    {"plain Ctrl+J", "\n", {10}},
    {"plain Backspace", "\x7f", {8}},
    {"plain ^H", "\b", {8}},
    {"plain Tab", "\t", {9}},
    {"plain Ctrl+D", "\x04", {4}},
    {"plain Ctrl+L", "\x0c", {12}},
    {"plain Ctrl+P", "\x10", {16}},
    {"plain Ctrl+R", "\x12", {18}},
    {"plain Ctrl+U", "\x15", {21}},
    {"plain Ctrl+\\", "\x1c", {28}},
    {"plain NUL", std::string(1, '\0'), {0, 3}},

    // Alt as an ESC prefix
    {"ESC prefix", ESC "e", {0, 18}},
    {"ESC prefix", ESC "E", {0, 18}},
    {"ESC prefix", ESC "x", {0, 45}},
    {"ESC prefix", ESC "u", {0, 22}},
    {"ESC prefix", ESC "b", {0, 48}},
    {"ESC prefix", ESC "m", {0, 50}},
    {"ESC prefix", ESC "d", {0, 32}},
    {"ESC prefix", ESC "q", {0, 16}},
    {"ESC prefix", ESC "\x7f", {0, 14}},
    {"ESC prefix", ESC "\b", {0, 14}},
    {"ESC prefix", ESC "1", {0, 120}},
    {"ESC prefix", ESC "9", {0, 128}},
    {"ESC prefix", ESC "0", {0, 129}},
    {"ESC prefix", ESC "+", {0, 78}},
    {"ESC prefix", ESC "-", {0, 74}},
    {"ESC prefix", ESC "=", {0, 131}},
    {"ESC prefix", ESC "\r", {0, 28}},
    {"ESC prefix", ESC "\t", {0, 165}},
    // ESC X and ESC ] open terminal strings: they are Alt keys once the input is quiet (below).
    {"ESC prefix", ESC ",", {0, 51}},
    {"ESC prefix Ctrl+Alt+E", ESC "\x05", {0, 18}},
    {"ESC prefix Alt+é: no PC code", ESC "\xc3\xa9", {}},

    // Application keypad
    {"app keypad", SS3 "p", {'0'}},
    {"app keypad", SS3 "y", {'9'}},
    {"app keypad", SS3 "n", {'.'}},
    {"app keypad", SS3 "k", {'+'}},
    {"app keypad", SS3 "m", {'-'}},
    {"app keypad", SS3 "j", {'*'}},
    {"app keypad", SS3 "o", {'/'}},
    {"app keypad linux", SS3 "l", {'+'}},
    {"app keypad", SS3 "M", {13}},
    {"app keypad", SS3 "X", {'='}},
    {"app keypad Alt", SS3 "3k", {0, 78}},
    {"app keypad, more parameters than kept", SS3 "1;1;1;1;3k", {'+'}},
    {"app keypad Alt", SS3 "3m", {0, 74}},
    {"app keypad Ctrl", SS3 "5k", {0, 144}},
    {"app keypad Ctrl", SS3 "5m", {0, 142}},

    // modifyOtherKeys and kitty's CSI u
    {"modifyOtherKeys", CSI "27;5;13~", {10}},
    {"modifyOtherKeys", CSI "27;2;13~", {13}},
    {"modifyOtherKeys", CSI "27;3;101~", {0, 18}},
    {"modifyOtherKeys", CSI "27;3;127~", {0, 14}},
    {"modifyOtherKeys", CSI "27;5;106~", {10}},
    {"modifyOtherKeys", CSI "27;5;9~", {0, 148}},
    {"modifyOtherKeys", CSI "27;4;65~", {0, 30}},
    {"CSI u", CSI "13;5u", {10}},
    {"CSI u", CSI "13;2u", {13}},
    {"CSI u", CSI "13;3u", {0, 28}},
    {"CSI u", CSI "27u", {27}},
    {"CSI u", CSI "27;3u", {0, 1}},
    {"CSI u", CSI "101;3u", {0, 18}},
    {"CSI u", CSI "127;3u", {0, 14}},
    {"CSI u", CSI "127;5u", {127}},
    {"CSI u", CSI "97;5u", {1}},
    {"CSI u", CSI "106;5u", {10}},
    {"CSI u", CSI "97;7u", {0, 30}},
    {"CSI u", CSI "97:65;2u", {'A'}},
    {"CSI u", CSI "9;2u", {0, 15}},
    {"CSI u", CSI "9;5u", {0, 148}},
    {"CSI u", CSI "32;5u", {0, 3}},
    {"CSI u", CSI "49;3u", {0, 120}},
    {"CSI u", CSI "61;4u", {0, 78}},
    {"kitty keypad", CSI "57413;3u", {0, 78}},
    {"kitty keypad", CSI "57412;3u", {0, 74}},
    {"kitty keypad", CSI "57413;5u", {0, 144}},
    {"kitty keypad", CSI "57413u", {'+'}},
    {"kitty keypad", CSI "57399u", {'0'}},
    {"kitty keypad", CSI "57414u", {13}},
    {"kitty keypad", CSI "57419;5u", {0, 141}},

    // UTF-8 text
    {"utf-8", "\xc3\xa9", {130}},                             // é
    {"utf-8", "\xc3\xbc", {129}},                             // ü
    {"utf-8", "\xc2\xa3", {156}},                             // £
    {"utf-8", "\xce\xb1", {224}},                             // α
    {"utf-8", "\xe2\x96\x88", {219}},                         // █
    {"utf-8 8-bit Alt is a letter", "\xc3\xa1", {160}},       // á, never Alt+a
    {"utf-8 not in CP437", "\xe2\x82\xac", {}},               // €
    {"utf-8 not in CP437", "\xf0\x9f\x98\x80", {}},           // an emoji
    {"utf-8 PC glyph of a control byte", "\xe2\x98\xba", {}}, // ☺, not Ctrl+A

    // Reports and unknown keys: consumed whole, never typed
    {"focus", CSI "I", {}},
    {"focus", CSI "O", {}},
    {"cursor report", CSI "24;80R", {}},
    {"kitty flags report", CSI "?1u", {}},
    {"device attributes", CSI "?62;c", {}},
    {"device attributes", CSI ">0;95;0c", {}},
    {"unknown number", CSI "99~", {}},
    {"unknown final", CSI "1;5x", {}},
    {"intermediate byte", CSI "1 q", {}},
    {"kitty key release", CSI "97;3:3u", {}},
    {"kitty key release", CSI "1;1:3A", {}},
    {"kitty modifier key", CSI "57441u", {}},
    {"Ctrl+digit: no PC code", CSI "49;5u", {}},
    {"stray paste end", CSI "201~", {}},
    {"unknown SS3", SS3 "z", {}},
    {"unknown linux", CSI "[Z", {}},
};

// Makes a single decodeKey call on the front of s. With ended false, more bytes may still follow,
// so the decoder may answer needMore; with ended true the escape timeout has run out and it has to
// decide on what is there. The state left in d carries over to the next call with the same
// decoder.
DecodedKey decode(KeyDecoder& d, const std::string& s, bool ended = false) {
    // The size is passed beside the pointer, so NUL bytes count as input, and the cast to unsigned
    // makes a byte such as 0xC3 arrive as 195 instead of a negative char.
    return decodeKey(d, reinterpret_cast<const unsigned char*>(s.data()), s.size(), ended);
}

// The DOS bytes of a key; a refused character as refusedByte, as the terminal layer gives it.
Dos outputOf(const DecodedKey& k) {
    // The status alone marks a refusal, so the output fields are not looked at here. The key's
    // length still counts: decodeStream removes the refused bytes like those of any other key.
    if (k.status == DecodeStatus::refused) return {refusedByte};
    // A sequence that was consumed and dropped has outputLength 0 and gives an empty vector, which
    // is how the tests tell "dropped" from "typed".
    return Dos(k.output, k.output + k.outputLength);
}

// Decodes a stream given in chunks, as the terminal reads it: undecided bytes wait for the
// next chunk, and after the last one the escape timeout runs out. The DOS bytes of all keys.
Dos decodeStream(KeyDecoder& d, const std::vector<std::string>& chunks) {
    // The buffer holds the bytes not yet decided, while d holds what has been decided about the
    // past, such as being inside a paste. Both matter when input is split: the bytes are offered
    // again from the buffer's start, but the state is not rebuilt.
    Dos out;
    std::string buffer;
    // The loop runs once more than there are chunks. For {ESC, "[A"} passes 0 and 1 add the
    // chunks, and pass 2 adds nothing and sets ended. The gap between two chunks is therefore not
    // a timeout; only the end of the list is.
    for (std::size_t c = 0; c <= chunks.size(); ++c) {
        const bool ended = c == chunks.size();
        if (!ended) buffer += chunks[c];
        // One read can hold several keys, so the buffer is drained key by key. If it is already
        // empty in the last pass, the decoder is not called and does not learn that the timeout
        // ran out.
        while (!buffer.empty()) {
            DecodedKey k = decode(d, buffer, ended);
            // Leaving the inner loop keeps the undecided bytes in the buffer for the next chunk.
            // In the last pass no chunk is left to wait for, so needMore counts as a failure
            // there, and the break still ends the loop.
            if (k.status == DecodeStatus::needMore) {
                EXPECT_FALSE(ended) << "needMore after the timeout";
                break;
            }
            EXPECT_GE(k.length, 1u);
            EXPECT_LE(k.length, buffer.size());
            // The two expectations above report a wrong length but do not stop the function. A
            // length of 0 would leave the buffer as it is and repeat the same call without end, so
            // the stream is given up here with the keys found so far.
            if (k.length == 0 || k.length > buffer.size()) return out;
            Dos key = outputOf(k);
            out.insert(out.end(), key.begin(), key.end());
            // Just the bytes of this key go. What remains is decoded afresh from its first byte,
            // so a key that claimed one byte too many would damage the one after it.
            buffer.erase(0, k.length);
        }
    }
    return out;
}

// Starts from a fresh decoder, for cases that need no state from earlier input and do not look at
// the state afterwards.
Dos decodeStream(const std::vector<std::string>& chunks) {
    KeyDecoder d{};
    return decodeStream(d, chunks);
}

// ---- Every complete key -------------------------------------------------------------------------

TEST(KeyDecoderTable, EachKeyDecodesWholeToItsDosBytes) {
    for (const Case& c : completeKeys) {
        // A complete key must give the same answer whether or not the timeout has run out. If a
        // row passed only with ended true, the user would feel the escape delay on that key.
        for (bool ended : {false, true}) {
            // The decoder is new for each call, so an unwanted state change by one row cannot hide
            // or cause a failure in the next.
            KeyDecoder d{};
            DecodedKey k = decode(d, c.input, ended);
            SCOPED_TRACE(std::string(c.family) + " " + testing::PrintToString(c.input));
            // Sequences that are dropped also report key, with no output; needMore and refused
            // would both be wrong for the rows of this table.
            ASSERT_EQ(k.status, DecodeStatus::key);
            EXPECT_EQ(k.length, c.input.size());
            EXPECT_EQ(outputOf(k), c.expected);
            // The stray paste end marker, CSI "201~", is one of the rows, and it must not leave
            // the decoder inside a paste either.
            EXPECT_FALSE(d.inPaste);
        }
    }
}

// The other half of decoding at once: no shorter part of a key may be taken as a key of its own.
// CSI "1;5A" has six bytes and so five prefixes, from the lone ESC to CSI "1;5". Each must wait,
// or a key split across two reads would come out as Escape and some typed characters. Rows of a
// single byte have no proper prefix and add nothing here.
TEST(KeyDecoderTable, EveryProperPrefixNeedsMore) {
    for (const Case& c : completeKeys)
        for (std::size_t n = 1; n < c.input.size(); ++n) {
            KeyDecoder d{};
            EXPECT_EQ(decode(d, c.input.substr(0, n)).status, DecodeStatus::needMore)
                << c.family << " " << testing::PrintToString(c.input.substr(0, n));
        }
}

// A key followed at once by another, in the same read: each is taken whole, in order.
TEST(KeyDecoderTable, KeysBackToBackDecodeInOrder) {
    // One follower for each way a key can begin: a plain byte, a CSI sequence, a UTF-8 lead byte
    // and an ESC prefix. Together they show that the end of the first key does not depend on what
    // comes next.
    const std::vector<std::pair<std::string, Dos>> followers = {
        {"z", {'z'}}, {CSI "B", {0, 80}}, {"\xc3\xa9", {130}}, {ESC "x", {0, 45}}};
    for (const Case& c : completeKeys)
        for (const auto& [next, nextDos] : followers) {
            // The expected bytes are the row's own followed by the follower's. For a dropped row
            // such as CSI "99~" and the follower z, only the z is left.
            Dos expected = c.expected;
            expected.insert(expected.end(), nextDos.begin(), nextDos.end());
            EXPECT_EQ(decodeStream({c.input + next}), expected)
                << c.family << " " << testing::PrintToString(c.input + next);
        }
}

// ---- The escape timeout -------------------------------------------------------------------------

TEST(KeyDecoderTimeout, UnfinishedInputIsDecidedWhenTheTimeoutRunsOut) {
    // The length is the number of bytes the decoder must take once the timeout has run out. In the
    // cases below it is the whole input, so nothing is left behind to be typed as text.
    struct TimeoutCase {
        std::string input;
        std::size_t length;
        Dos expected;
    };
    // An introducer on its own can still be a key, so ESC "[" becomes Alt+[. Once parameter bytes
    // have followed, as in CSI "1;5", it can only be a broken sequence and gives nothing. The same
    // goes for the application keypad's SS3 "3" and for an incomplete UTF-8 character, with or
    // without ESC before it.
    const TimeoutCase cases[] = {
        {ESC, 1, {27}},        // lone ESC: Escape
        {ESC ESC, 2, {0, 1}},  // Alt+Esc
        {ESC "[", 2, {0, 26}}, // Alt+[
        {ESC "O", 2, {0, 24}}, // Alt+Shift+O
        {CSI "1;5", 5, {}},    // a sequence that broke off: dropped
        {ESC CSI "1", 4, {}},  {SS3 "3", 3, {}},
        {CSI "[", 3, {}},      {"\xc3", 1, {}}, // a UTF-8 character cut short
        {"\xe2\x82", 2, {}},   {ESC "\xc3", 2, {}},
    };
    for (const TimeoutCase& c : cases) {
        KeyDecoder d{};
        SCOPED_TRACE(testing::PrintToString(c.input));
        // The same bytes go to the same decoder twice, first with more input possible and then
        // with the timeout over. The first call must not change the state in a way that spoils the
        // second.
        ASSERT_EQ(decode(d, c.input).status, DecodeStatus::needMore);
        DecodedKey k = decode(d, c.input, true);
        ASSERT_EQ(k.status, DecodeStatus::key);
        EXPECT_EQ(k.length, c.length);
        EXPECT_EQ(outputOf(k), c.expected);
    }
}

// ---- Streams: malformed input, pastes, keys split across reads ----------------------------------

TEST(KeyDecoderStream, MalformedInputIsDroppedAndWhatFollowsSurvives) {
    // The chunks are separate reads with no timeout between them; decodeStream lets it run out
    // after the last one.
    struct StreamCase {
        const char* what;
        std::vector<std::string> chunks;
        Dos expected;
    };
    // Forty digits after the introducer make the parameters far longer than those of a real key.
    // Some cases split the sequence after this part, so the decoder must keep track of it across
    // calls.
    const std::string overlong = CSI + std::string(40, '1');
    // A broken sequence ends before the byte that broke it, and that byte is then read afresh: CSI
    // "1\r" loses three bytes and still gives Enter. Compare ESC "[\r", where no parameter came
    // after the bracket, so the first two bytes are Alt+[ and nothing is lost. For an overlong
    // sequence, a final byte ends the dropping, but a new ESC must start a key of its own.
    const StreamCase cases[] = {
        {"CSI cut by a control byte", {CSI "1\r"}, {13}},
        {"CSI cut by a new sequence", {CSI "1;" CSI "A"}, {0, 72}},
        {"Alt+[ then Enter", {ESC "[\r"}, {0, 26, 13}},
        {"Alt+Shift+O then Enter", {ESC "O\r"}, {0, 24, 13}},
        {"Alt+Esc then a letter", {ESC ESC "a"}, {0, 1, 'a'}},
        {"stray continuation bytes", {"\x80\xbfz"}, {'z'}},
        {"invalid lead bytes", {"\xff\xc0\xafz"}, {'z'}},
        {"UTF-8 cut by ASCII", {"\xc3(a"}, {'(', 'a'}},
        {"UTF-16 surrogate", {"\xed\xa0\x80z"}, {'z'}},
        {"overlong CSI dropped up to its end", {overlong, "111;2~", "a"}, {'a'}},
        {"overlong CSI cut by a key", {overlong, "1" CSI "A"}, {0, 72}},
        {"key split across reads", {ESC, "[", "1;", "5A", "x"}, {0, 141, 'x'}},
        {"UTF-8 split across reads", {"\xe2", "\x96", "\x88"}, {219}},
        {"Alt+Up split across reads", {ESC, ESC, "[A"}, {0, 152}},
    };
    for (const StreamCase& c : cases)
        EXPECT_EQ(decodeStream(c.chunks), c.expected) << c.what;
}

// Stored text (a file's name in the F3 box, a path) is read with the same UTF-8 reading as
// typed text: a malformed sequence loses only its own bytes, never the byte that ends it.
TEST(KeyDecoderText, StoredTextLosesOnlyAMalformedSequencesOwnBytes) {
    // Each pair holds the UTF-8 input and the CP437 text expected from it, with a question mark
    // for each malformed piece. A piece can be longer than a byte: E2 82 is a correct beginning
    // that was cut short and gives one mark, while in ED A0 80 the second byte is already not
    // allowed after the first, so the three bytes give three marks.
    const std::pair<std::string, std::string> cases[] = {
        {"\xff\xfe\xc3.csv", "???.csv"},
        {"\xc3(a", "?(a"},
        {"\xe2\x82z", "?z"},
        {"\xed\xa0\x80z", "???z"},           // a surrogate
        {"\xc0\xaf", "??"},                  // overlong
        {"\xf4\x90\x80\x80", "????"},        // past U+10FFFF
        {"caf\xc3\xa9\xe2\x82", "caf\x82?"}, // cut short at the end
    };
    for (const auto& [utf8, expected] : cases) {
        std::string out;
        std::size_t i = 0;
        while (i < utf8.size()) {
            // decodeUtf8 moves i past what it has read; nothing else in this loop does, so it must
            // take at least one byte even from malformed input. A negative result from fromUnicode
            // means that CP437 has no byte for the character, which covers the malformed pieces
            // too.
            const int b = cp437::fromUnicode(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
            out += b < 0 ? '?' : static_cast<char>(b);
        }
        EXPECT_EQ(out, expected) << testing::PrintToString(utf8);
        // The same input typed at the keyboard must keep the same characters, except that
        // malformed pieces vanish where stored text shows a mark. Removing the marks from the
        // expected text works because none of the inputs contains a real question mark. The cast
        // keeps 0x82 equal to 130 where char is signed.
        Dos typed;
        for (char c : expected)
            if (c != '?') typed.push_back(static_cast<unsigned char>(c));
        EXPECT_EQ(decodeStream({utf8}), typed) << "typed " << testing::PrintToString(utf8);
    }
}

TEST(KeyDecoderPaste, PastedTextIsNeverTakenAsKeys) {
    struct PasteCase {
        const char* what;
        std::vector<std::string> chunks;
        Dos expected;
    };
    // The text between the markers would be keys if typed: Enter, Alt+E, the Up arrow, an accented
    // letter. None of it may come out, and the first byte after the end marker must. In the case
    // with ESC right before the marker, ESC CSI would be an Alt sequence outside a paste; inside
    // one the second ESC still has to be seen as the start of the marker.
    const PasteCase cases[] = {
        {"whole paste", {"a" CSI "200~x\r" ESC "e" CSI "A\xc3\xa9" CSI "201~b"}, {'a', 'b'}},
        {"paste in pieces", {CSI "20", "0~hel", "lo\r\x1b", "[20", "1~", "c"}, {'c'}},
        {"lone ESC in the paste", {CSI "200~" ESC, "x" CSI "201~d"}, {'d'}},
        {"ESC right before the end marker", {CSI "200~" ESC CSI "201~d"}, {'d'}},
        {"two pastes", {CSI "200~1" CSI "201~e" CSI "200~2" CSI "201~f"}, {'e', 'f'}},
    };
    for (const PasteCase& c : cases) {
        KeyDecoder d{};
        EXPECT_EQ(decodeStream(d, c.chunks), c.expected) << c.what;
        // Correct output is not enough: with inPaste left set, the next key the user typed would
        // be swallowed.
        EXPECT_FALSE(d.inPaste) << c.what;
    }
}

TEST(KeyDecoderPaste, APasteWithoutItsEndMarkerDoesNotSwallowInputForever) {
    KeyDecoder d{};
    // The end marker breaks off and the timeout runs out: the paste is over.
    EXPECT_EQ(decodeStream(d, {CSI "200~text" CSI "20"}), Dos{});
    // The unfinished CSI "20" was waiting in the buffer when the timeout ran out, and that ends
    // the paste. The next call uses the same decoder, so its "a" shows that typing works again.
    EXPECT_FALSE(d.inPaste);
    EXPECT_EQ(decodeStream(d, {"a"}), Dos{'a'});

    // No marker at all: the terminal layer gives up on the paste when the input goes idle.
    EXPECT_EQ(decodeStream(d, {CSI "200~text"}), Dos{});
    // Here no part of an end marker was waiting, so the timeout leaves the paste open. Slow pastes
    // need this, since a pause in the middle of the text must not turn the rest into keys. The
    // caller has to end the paste itself with resetKeyDecoder.
    EXPECT_TRUE(d.inPaste);
    resetKeyDecoder(d);
    EXPECT_EQ(decodeStream(d, {"a"}), Dos{'a'});
}

// ---- Terminal strings, mouse reports, pastes typed as text --------------------------------------

struct Arrival {
    const char* what;
    std::vector<std::string> chunks;
    Dos expected;
};

// The bytes of s as DOS character bytes.
Dos bytesOf(const std::string& s) { return Dos(s.begin(), s.end()); }

// Cuts s into reads of a fixed size without regard to characters or sequences; substr makes the
// last piece shorter. The size must not be 0, or the loop would not advance. longOsc with BEL and
// one letter is 6,009 bytes, so pieces of 4,096 give one full read and one of 1,913.
std::vector<std::string> inPieces(const std::string& s, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < s.size(); i += size)
        pieces.push_back(s.substr(i, size));
    return pieces;
}

// A clipboard report far longer than the terminal layer's 4,096-byte input buffer.
const std::string longOsc = ESC "]52;c;" + std::string(6000, 'p');

TEST(KeyDecoderString, StringsAreDroppedWholeAndTheKeyAfterComesThrough) {
    // The letter typed after a string often occurs in its text as well, so any leaked byte shows
    // up as an extra p. In the literals \a is BEL, and "\ap" is BEL followed by p. Only BEL or ST,
    // which is ESC and a backslash, ends a string: the ESC "x" and CSI "A" inside one are part of
    // it. Escape typed just before an OSC must stay a lone Escape, because reading ESC ESC as
    // Alt+Esc would leave the string without its introducer and type out its text.
    const Arrival cases[] = {
        {"OSC ended by BEL", {ESC "]0;pap\ap"}, {'p'}},
        {"OSC ended by ST", {ESC "]11;rgb:0000/0000/0000" ESC "\\p"}, {'p'}},
        {"DCS", {ESC "P1$r0m" ESC "\\ "}, {' '}},
        {"APC", {ESC "_Gi=1;OK" ESC "\\" CSI "A"}, {0, 72}},
        {"PM", {ESC "^note\a" ESC "x"}, {0, 45}},
        {"SOS", {ESC "Xquit" ESC "\\\xc3\xa9"}, {130}},
        {"empty", {ESC "]\ap"}, {'p'}},
        {"UTF-8, controls and ESC inside",
         {ESC "]2;\xc3\xa9t\xc3\xa9\r\n\x01" ESC "x" CSI "A" ESC ESC "\ap"},
         {'p'}},
        {"keys around it", {"a" ESC "]0;x\ab"}, {'a', 'b'}},
        {"two in a row", {ESC "]0;x\a" ESC "P+r" ESC "\\c"}, {'c'}},
        {"split in the text", {ESC "]0;p", "ap", "\ap"}, {'p'}},
        {"split inside the ST", {ESC "]0;pap" ESC, "\\p"}, {'p'}},
        {"split after the ESC", {ESC, "]0;pap\a", "p"}, {'p'}},
        {"Escape typed just before", {ESC ESC "]0;pap\ap"}, {27, 'p'}},
        {"longer than the input buffer", inPieces(longOsc + "\ap", 4096), {'p'}},
        {"long, in small reads", inPieces(longOsc + ESC "\\p", 7), {'p'}},
        {"long, its ST split", {longOsc.substr(0, 4096), longOsc.substr(4096) + ESC, "\\p"}, {'p'}},
    };
    for (const Arrival& c : cases) {
        KeyDecoder d{};
        EXPECT_EQ(decodeStream(d, c.chunks), c.expected) << c.what;
        // If the decoder still waited for a terminator here, the keys typed next would be lost
        // although this stream came out right.
        EXPECT_FALSE(awaitingEndMarker(d)) << c.what;
    }
}

// The introducers are Alt+key too (Alt+Shift+X must still quit): alone once the input has gone
// quiet, or followed at once by the ESC of another key, as when Alt+Shift+X is held down, or,
// but for "ESC ]", followed by a few bytes with no terminator before the input goes quiet.
TEST(KeyDecoderString, AnIntroducerWithoutAStringIsAltKey) {
    // Each introducer is paired with the second byte of its Alt key; the first byte is 0, as for
    // the other extended keys.
    const std::pair<char, int> introducers[] = {
        {']', 27}, {'P', 25}, {'_', 130}, {'^', 125}, {'X', 45}};
    for (const auto& [introducer, scan] : introducers) {
        const std::string alone = std::string(ESC) + introducer;
        SCOPED_TRACE(alone);
        // A separate decoder checks the undecided state, so the check of the timeout below starts
        // from an untouched one.
        KeyDecoder waiting{};
        EXPECT_EQ(decode(waiting, alone).status, DecodeStatus::needMore);
        KeyDecoder d{};
        DecodedKey k = decode(d, alone, true);
        ASSERT_EQ(k.status, DecodeStatus::key);
        EXPECT_EQ(k.length, 2u);
        EXPECT_EQ(outputOf(k), (Dos{0, scan}));

        std::string repeated;
        Dos tenTimes;
        // The comma joins the two statements into one loop body, so the input and the expected
        // bytes grow together, by one key in each round.
        for (int i = 0; i < 10; ++i)
            repeated += alone, tenTimes.insert(tenTimes.end(), {0, scan});
        // Each introducer is followed at once by the ESC of the next repeat, which is no ST, so it
        // is decided as a key without waiting. Only the last of the ten needs the timeout.
        EXPECT_EQ(decodeStream({repeated}), tenTimes) << "a key held down";
        EXPECT_EQ(decodeStream({alone + ESC "x"}), (Dos{0, scan, 0, 45}));
        // The byte after the second ESC makes the difference: with x it is another Alt key, with a
        // backslash it is ST, and then introducer and terminator together are an empty string that
        // types nothing.
        EXPECT_EQ(decodeStream({alone + ESC "\\r"}), Dos{'r'}) << "an empty string";

        // A terminator turns even a single byte of text into a string. It may also come in the
        // next read, so the decoder must wait after "q" instead of giving out the Alt key at once.
        EXPECT_EQ(decodeStream({alone + "q\ar"}), Dos{'r'});
        EXPECT_EQ(decodeStream({alone + "q" ESC "\\r"}), Dos{'r'});
        EXPECT_EQ(decodeStream({alone + "q", "\ar"}), Dos{'r'}) << "its end in the next read";

        // A few bytes after it with no terminator: after "ESC ]" a string still arriving; after
        // the others, the keys typed after Alt+Shift+P (or _ ^ X) in the same read.
        KeyDecoder s{};
        // The five bytes after the introducer, read as the separate keys they would be if somebody
        // had typed them.
        const Dos typedAfter = {0, scan, '0', ';', 'p', 'a', 'p'};
        EXPECT_EQ(decodeStream(s, {alone + "0;pap"}), introducer == ']' ? Dos{} : typedAfter);
        // After "ESC ]" the string stays open when the input goes quiet, so the rest of a slow
        // reply is still dropped. After the others nothing may stay open, or the keys typed next
        // would disappear.
        EXPECT_EQ(awaitingEndMarker(s), introducer == ']');
        resetKeyDecoder(s);
        // The arrow shows the two readings side by side: within an unfinished OSC the sequence is
        // text and is dropped, while after the other introducers it is the Up key that follows
        // Alt+key and x.
        EXPECT_EQ(decodeStream({alone + "x" CSI "A"}),
                  introducer == ']' ? Dos{} : (Dos{0, scan, 'x', 0, 72}));
        // More than keys typed in one go: a string, whatever its introducer.
        KeyDecoder l{};
        EXPECT_EQ(decodeStream(l, {alone + std::string(40, 'p')}), Dos{});
        EXPECT_TRUE(awaitingEndMarker(l));
        // The decoder is still inside the string from the call before, so the first p is its text,
        // BEL ends it, and only the second p is typed.
        EXPECT_EQ(decodeStream(l, {"p\ap"}), Dos{'p'}) << "its end came later";
    }
}

// The 8-bit introducers (DCS, SOS, OSC, PM, APC) start strings where those bytes are controls:
// raw or as U+0090 ... in UTF-8, raw in Latin-9; in CP1252 three of them are letters.
TEST(KeyDecoderString, EightBitIntroducersStartStrings) {
    // The tables cover the bytes from 0x80 up, so entry 0 belongs to byte 0x80 and entry 0x1D to
    // byte 0x9D. An index must have 0x80 taken off first.
    static char32_t latin9[128], cp1252[128];
    for (int b = 0; b < 128; ++b) {
        latin9[b] = eightBitCharacter(Charset::latin9, static_cast<unsigned char>(0x80 + b));
        cp1252[b] = eightBitCharacter(Charset::windows1252, static_cast<unsigned char>(0x80 + b));
    }
    for (unsigned char introducer : {0x90, 0x98, 0x9D, 0x9E, 0x9F}) {
        // Printed as a number, since an unsigned char would go into the trace as an unprintable
        // character.
        SCOPED_TRACE(static_cast<int>(introducer));
        const std::string raw(1, static_cast<char>(introducer));
        // A character from U+0080 to U+00BF is encoded as C2 followed by a byte equal to its code,
        // so U+009D is C2 9D and putting C2 before the raw byte is enough.
        const std::string utf8 = std::string("\xc2") + raw;
        // On its own such a byte is invalid UTF-8, and other stray bytes of that kind are simply
        // dropped. These five must start a string instead, or the text after them would be typed.
        EXPECT_EQ(decodeStream({raw + "0;pap\ap"}), Dos{'p'}) << "raw, in UTF-8";
        EXPECT_EQ(decodeStream({utf8 + "0;pap\xc2\x9cp"}), Dos{'p'}) << "U+009x, ended by U+009C";
        KeyDecoder split{};
        EXPECT_EQ(decodeStream(split, {raw + "0;pa", "p" ESC, "\\p"}), Dos{'p'}) << "in pieces";
        KeyDecoder l9{};
        l9.eightBitCharacters = latin9;
        // With an eight-bit table 0x9C is a control too, and it ends the string as a single byte,
        // without the C2 that UTF-8 input has before it.
        EXPECT_EQ(decodeStream(l9, {raw + "0;pap\x9cp"}), Dos{'p'}) << "Latin-9, 8-bit ST";
    }
    // In this table byte 0x9E is a letter that CP437 lacks, so it gives nothing, and the p after
    // it must still be typed. Taken for an introducer, it would have swallowed the p.
    KeyDecoder w{};
    w.eightBitCharacters = cp1252;
    EXPECT_EQ(decodeStream(w, {"\x9ep"}), Dos{'p'}) << "CP1252's ž is a letter: no string";
}

TEST(KeyDecoderString, AStringWithoutItsEndWaitsForItOrForAReset) {
    // A full input buffer of it is dropped at once: the terminal layer cannot wait for more.
    KeyDecoder d{};
    // One call without the timeout takes the full 4,096 bytes although no terminator has been
    // seen. A needMore here would leave a full buffer with no room for the next read. That the
    // string is still open is kept in the decoder, not in the buffer.
    DecodedKey k = decode(d, longOsc.substr(0, 4096));
    ASSERT_EQ(k.status, DecodeStatus::key);
    EXPECT_EQ(k.length, 4096u);
    EXPECT_TRUE(awaitingEndMarker(d));
    EXPECT_EQ(decodeStream(d, {"p"}), Dos{}); // still inside
    // The reset must clear only what the decoder remembers of the input. pasteAsText is the
    // caller's setting and has to outlive it, otherwise an editor would stop accepting pastes
    // after a lost terminator.
    d.pasteAsText = true;
    resetKeyDecoder(d);
    EXPECT_FALSE(awaitingEndMarker(d));
    EXPECT_TRUE(d.pasteAsText);
    EXPECT_EQ(decodeStream(d, {"p"}), Dos{'p'});

    // An ESC and then silence is no ST: the end was lost, and the ESC goes with the string.
    EXPECT_EQ(decodeStream(d, {longOsc.substr(0, 100) + ESC}), Dos{});
    EXPECT_FALSE(awaitingEndMarker(d));
    EXPECT_EQ(decodeStream(d, {"p"}), Dos{'p'});
}

TEST(KeyDecoderMouse, ReportsAreDroppedWholeAndTheKeyAfterComesThrough) {
    // An X10 report is CSI M and then three values, which can look like anything: the p in "M#p!z"
    // is a coordinate. A value is one raw byte or one UTF-8 character, so C3 before an exclamation
    // mark counts alone, while C3 A9 is a single value. After " !" and C4 the decoder must still
    // wait, since a continuation byte may follow. Values lie above the control range, so a
    // carriage return breaks the report off and remains Enter. With parameters before the M or m,
    // as in CSI "32;10;5M", the report ends at that letter and no further bytes belong to it.
    const Arrival cases[] = {
        {"X10", {CSI "M !!z"}, {'z'}},
        {"X10 bytes that read as keys", {CSI "M !!" CSI "M#p!z"}, {'z'}},
        {"raw bytes from 0x80", {CSI "M\x80\xff\xe0z"}, {'z'}},
        {"raw UTF-8 lead byte", {CSI "M \xc3!z"}, {'z'}},
        {"UTF-8 coordinates", {CSI "M \xc3\xa9\xc3\xa9z"}, {'z'}},
        {"split after CSI M", {CSI "M", " !", "!z"}, {'z'}},
        {"split in a UTF-8 coordinate", {CSI "M !\xc4", "\x80z"}, {'z'}},
        {"cut short by the timeout", {CSI "M !"}, {}},
        {"cut short in a UTF-8 coordinate", {CSI "M !\xc4"}, {}},
        {"broken off by a control byte", {CSI "M !\r"}, {13}},
        {"SGR press", {CSI "<0;10;5Mz"}, {'z'}},
        {"SGR release", {CSI "<0;10;5mz"}, {'z'}},
        {"urxvt", {CSI "32;10;5Mz"}, {'z'}},
    };
    for (const Arrival& c : cases)
        EXPECT_EQ(decodeStream(c.chunks), c.expected) << c.what;
}

TEST(KeyDecoderPaste, APasteIsTypedAsCp437TextOnlyInAnEditor) {
    // Each stream has two expected results: dropped is for a decoder with pasteAsText off, typed
    // for one with it on. Keys outside the paste appear in both.
    struct PasteCase {
        const char* what;
        std::vector<std::string> chunks;
        Dos dropped, typed;
    };
    constexpr int R = refusedByte;
    // Literals are cut after a hex escape when the next character is a hex digit: "\x7f" "d" is
    // two bytes, while \x7fd would be one escape that is too large. The p after most end markers
    // is an ordinary key and shows that the paste really ended. R marks a loss and comes once per
    // paste: in "100\r\n200" the digits of the first line are typed, a single R stands for the
    // whole second line, and trailing blanks cause none.
    const PasteCase cases[] = {
        {"plain text",
         {CSI "200~Loyer 12,50 + 3%" CSI "201~p"},
         {'p'},
         bytesOf("Loyer 12,50 + 3%p")},
        {"accents and signs",
         {CSI
          "200~R\xc3\xa9gl\xc3\xa9 \xc3\xa0 No\xc3\xabl \xc2\xa3\xc2\xbd\xe2\x96\x91\xce\xb1" CSI
          "201~p"},
         {'p'},
         {'R', 130, 'g', 'l', 130, ' ', 133, ' ', 'N', 'o', 137, 'l', ' ', 156, 171, 176, 224,
          'p'}},
        {"control characters",
         {CSI "200~a\x7f"
              "d\x01\x1f"
              "e\xc2\x80"
              "f" CSI "201~p"},
         {'p'},
         bytesOf("adefp")},
        // A paste is read up to its first line end or tab, as a spreadsheet's cell: what follows
        // is dropped, and refused when it is more than blanks.
        {"a line end ends it", {CSI "200~100\r\n200" CSI "201~p"}, {'p'}, {'1', '0', '0', R, 'p'}},
        {"a tab ends it", {CSI "200~45\t90\tx" CSI "201~p"}, {'p'}, {'4', '5', R, 'p'}},
        {"a lone line feed", {CSI "200~a\nb" CSI "201~p"}, {'p'}, {'a', R, 'p'}},
        {"line and paragraph separators, NEL",
         {CSI "200~a\xe2\x80\xa8"
              "b" CSI "201~" CSI "200~c\xc2\x85"
              "d" CSI "201~p"},
         {'p'},
         {'a', R, 'c', R, 'p'}},
        {"blanks after the line end are no loss",
         {CSI "200~Loyer\r\n \t\r\n\xc2\xa0" CSI "201~p"},
         {'p'},
         bytesOf("Loyerp")},
        {"the next paste is typed again",
         {CSI "200~1\n2" CSI "201~" CSI "200~3" CSI "201~p"},
         {'p'},
         {'1', R, '3', 'p'}},
        {"every minus and dash is a minus",
         {CSI "200~\xe2\x88\x92"
              "45,90 a\xe2\x88\x92"
              "b \xef\xb9\xa3\xef\xbc\x8d\xe2\x80\x93\xe2\x80\x94"
              "\xe2\x80\x90\xe2\x80\x91\xe2\x81\xbb" CSI "201~p"},
         {'p'},
         bytesOf("-45,90 a-b -------p")},
        {"the spaces of typography are spaces",
         {CSI "200~1\xe2\x80\xaf"
              "234\xe2\x80\x89"
              "567\xe2\x80\x87"
              "8\xc2\xa0"
              "9" CSI "201~p"},
         {'p'},
         bytesOf("1 234 567 8 9p")},
        {"characters with no form are no loss",
         {CSI "200~1\xc2\xad"
              "2\xe2\x80\x8b"
              "3\xe2\x80\x8e"
              "4\xef\xbb\xbf" CSI "201~p"},
         {'p'},
         bytesOf("1234p")},
        {"Pr\xc3\xa9l\xc3\xa8vement",
         {CSI "200~Pr\xc3\xa9l\xc3\xa8vement" CSI "201~p"},
         {'p'},
         {'P', 'r', 130, 'l', 138, 'v', 'e', 'm', 'e', 'n', 't', 'p'}},
        {"letters CP437 lacks: their nearest letters",
         {CSI "200~\xc3\x80 \xc5\x92uvre \xe2\x82\xac l\xe2\x80\x99\xc3\x8ele" CSI "201~p"},
         {'p'},
         bytesOf("A OEuvre E l'Ilep")},
        // A character with no such text is refused, and what follows it dropped.
        {"a character with no such text",
         {CSI "200~y\xf0\x9f\x98\x80z" CSI "201~p"},
         {'p'},
         {'y', R, 'p'}},
        {"the PC glyph of a control", {CSI "200~w\xe2\x98\xbav" CSI "201~p"}, {'p'}, {'w', R, 'p'}},
        // Terminal strings and 8-bit CSIs in the text are dropped whole, not only their start.
        {"OSC with BEL", {CSI "200~a" ESC "]0;title\ab" CSI "201~p"}, {'p'}, bytesOf("abp")},
        {"DCS with ST", {CSI "200~a" ESC "P1$r0;m" ESC "\\b" CSI "201~p"}, {'p'}, bytesOf("abp")},
        {"APC", {CSI "200~a" ESC "_Gi=1;OK" ESC "\\b" CSI "201~p"}, {'p'}, bytesOf("abp")},
        {"a string split across reads",
         {CSI "200~a" ESC "]0;ti", "tle", "\ab" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"a string its ST split across reads",
         {CSI "200~a" ESC "]0;title" ESC, "\\b" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"a string the paste's end ends",
         {CSI "200~a" ESC "]0;title" CSI "201~p"},
         {'p'},
         bytesOf("ap")},
        {"8-bit OSC and ST",
         {CSI "200~a\xc2\x9d"
              "0;t\xc2\x9c"
              "b" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"8-bit DCS and BEL",
         {CSI "200~a\xc2\x90"
              "1$r\ab" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"8-bit CSI",
         {CSI "200~a\xc2\x9b"
              "1;5Ab\xc2\x9b"
              "2" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"escape sequences in the text are dropped whole",
         {CSI "200~a" ESC "x" CSI "A" CSI "1;5D" SS3 "P" SS3 "5C" ESC CSI "201~p"},
         {'p'},
         bytesOf("ap")},
        {"a sequence split across reads",
         {CSI "200~a" ESC, "[1", ";5", "Ab" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"a sequence broken off by a character",
         {CSI "200~a" CSI "12\x01"
              "b" CSI "3\xc3\xa9" CSI "201~p"},
         {'p'},
         {'a', 'b', 130, 'p'}},
        {"an overlong sequence",
         {CSI "200~a" CSI + std::string(80, '1') + "Ab" CSI "201~p"},
         {'p'},
         bytesOf("abp")},
        {"invalid UTF-8",
         {CSI "200~\xff"
              "a\xc3(\xed\xa0\x80"
              "b" CSI "201~p"},
         {'p'},
         bytesOf("a(bp")},
        {"a character split across reads",
         {CSI "200~\xe2\x96", "\x88" CSI "201~p"},
         {'p'},
         {219, 'p'}},
        {"the end marker split across reads",
         {CSI "200~ab" ESC "[2", "01~p"},
         {'p'},
         bytesOf("abp")},
        {"the end marker cut by the timeout", {CSI "200~ab" CSI "20"}, {}, bytesOf("ab")},
        {"keys around the paste", {"q" CSI "200~r" CSI "201~s"}, {'q', 's'}, bytesOf("qrs")},
    };
    for (const PasteCase& c : cases)
        for (bool asText : {false, true}) {
            // A new decoder for each setting, so the dropped run leaves nothing behind for the
            // typed one.
            KeyDecoder d{};
            d.pasteAsText = asText;
            EXPECT_EQ(decodeStream(d, c.chunks), asText ? c.typed : c.dropped)
                << c.what << (asText ? " (typed)" : " (dropped)");
            // This also holds for the case whose end marker was cut short, where the timeout ends
            // the paste.
            EXPECT_FALSE(d.inPaste) << c.what;
            // The decoder reads this setting but must leave it as the caller set it, whatever the
            // paste contained.
            EXPECT_EQ(d.pasteAsText, asText) << c.what;
        }
}

// Every character CP437 has comes out of a paste as its byte, alone, one call each; the
// control characters never do, and the PC glyphs standing for them are refused.
TEST(KeyDecoderPaste, EachPastedCharacterIsOneCp437ByteAndNeverAControl) {
    // Puts the decoder straight into a paste instead of sending the start marker, so that one call
    // sees the character itself. The added z makes sure a byte follows: the character can be
    // decided at once, and a call that took more than one character would show in its length.
    auto pasted = [](const std::string& text) {
        KeyDecoder d{};
        d.inPaste = d.pasteAsText = true;
        return decode(d, text + "z");
    };
    for (int b = 1; b < 256; ++b) {
        char utf8[4];
        // glyphUtf8 returns the number of bytes it wrote, and the string is built from that count,
        // so the buffer needs no terminating NUL.
        std::string glyph(
            utf8, static_cast<std::size_t>(cp437::glyphUtf8(static_cast<unsigned char>(b), utf8)));
        DecodedKey k = pasted(glyph);
        SCOPED_TRACE(testing::PrintToString(glyph));
        // Both key and refused are valid answers here; which one is right is settled by the
        // comparison of the output below.
        ASSERT_NE(k.status, DecodeStatus::needMore);
        EXPECT_EQ(k.length, glyph.size());
        // These bytes are controls as input, yet CP437 also draws them as glyphs. For b = 1 the
        // glyph is E2 98 BA: it is taken as three bytes and refused, because typing byte 1 would
        // mean Ctrl+A. For b = 130 it is C3 A9, taken as two bytes and typed as 130.
        const bool control = b < 0x20 || b == 0x7F;
        EXPECT_EQ(outputOf(k), control     ? Dos{refusedByte}
                               : b == 0xFF ? Dos{' '}
                                           : Dos{b})
            << "the no-break space as a space; the glyphs of controls refused";
    }
    // The real control characters, unlike their glyphs, vanish without being refused. The count
    // starts at 0, and std::string(1, ...) keeps the NUL as a byte of the text.
    for (int b = 0; b < 0x20; ++b)
        EXPECT_EQ(outputOf(pasted(std::string(1, static_cast<char>(b)))), Dos{}) << b;
    EXPECT_EQ(outputOf(pasted("\x7f")), Dos{});
    for (int c = 0x80; c < 0xA0; ++c) { // the C1 controls
        // This is the two-byte form of UTF-8: for 0x85, c >> 6 is 2 and gives C2, and the low six
        // bits are 5 and give 85. The final 0 ends the array, which is passed on as a C string.
        const char utf8[] = {static_cast<char>(0xC0 | (c >> 6)),
                             static_cast<char>(0x80 | (c & 0x3F)), 0};
        EXPECT_EQ(outputOf(pasted(utf8)), Dos{}) << c;
    }
}

TEST(KeyDecoderPaste, TypedOrDroppedIsDecidedAtEachCall) {
    // A single decoder lives through the whole test, and the same paste stays open over four calls
    // while the setting changes. The decoder must look at pasteAsText each time: remembering it
    // from the start marker would make the second call drop its text.
    KeyDecoder d{};
    EXPECT_EQ(decodeStream(d, {CSI "200~ab"}), Dos{});
    d.pasteAsText = true;
    EXPECT_EQ(decodeStream(d, {"c\xc3\xa9"}), (Dos{'c', 130}));
    d.pasteAsText = false;
    EXPECT_EQ(decodeStream(d, {"de"}), Dos{});
    // awaitingEndMarker is true for an open paste as well as for an open terminal string, and the
    // timeouts that ended the earlier calls have not closed this paste.
    EXPECT_TRUE(awaitingEndMarker(d));
    EXPECT_EQ(decodeStream(d, {CSI "201~f"}), Dos{'f'});
    EXPECT_FALSE(awaitingEndMarker(d));
}

// A character typed alone comes as its CP437 byte everywhere. A letter CP437 lacks comes as its
// nearest letters in an editor, and as nothing elsewhere, so that À is never the A key; in an
// editor a character with neither is refused.
TEST(KeyDecoderText, CharactersTypedInAnEditorAndElsewhere) {
    // No paste is involved here. The same pasteAsText flag tells the decoder that an editor is
    // reading, and it changes how typed characters are treated as well.
    struct TypedCase {
        const char* what;
        std::string input;
        Dos elsewhere, inEditor;
    };
    // Replacement letters are for text only: with Alt, the same letter gives nothing even in an
    // editor. In the last case 192 is U+00C0, the letter whose UTF-8 form is C3 80, so a code sent
    // as a number must follow the same rule as the typed character. The no-break space is byte 255
    // elsewhere but an ordinary space in an editor, as in a paste.
    const TypedCase cases[] = {
        {"\xc3\xa9", "\xc3\xa9", {130}, {130}},
        {"\xc3\x89", "\xc3\x89", {144}, {144}},
        {"\xc3\x87", "\xc3\x87", {128}, {128}},
        {"\xc3\x80", "\xc3\x80", {}, {'A'}},
        {"\xc3\x8a", "\xc3\x8a", {}, {'E'}},
        {"\xc5\x92", "\xc5\x92", {}, {'O', 'E'}},
        {"\xe2\x82\xac", "\xe2\x82\xac", {}, {'E'}},
        {"Pr\xc3\xa9l\xc3\xa8vement",
         "Pr\xc3\xa9l\xc3\xa8vement",
         {'P', 'r', 130, 'l', 138, 'v', 'e', 'm', 'e', 'n', 't'},
         {'P', 'r', 130, 'l', 138, 'v', 'e', 'm', 'e', 'n', 't'}},
        {"a no-break space", "\xc2\xa0", {255}, {' '}},
        {"an emoji", "\xf0\x9f\x98\x80", {}, {refusedByte}},
        {"the PC glyph of Ctrl+A", "\xe2\x98\xba", {}, {refusedByte}},
        {"the minus sign", "\xe2\x88\x92", {}, {'-'}},
        {"the fullwidth hyphen-minus", "\xef\xbc\x8d", {}, {'-'}},
        {"the small hyphen-minus", "\xef\xb9\xa3", {}, {'-'}},
        {"the en dash", "\xe2\x80\x93", {}, {'-'}},
        {"a soft hyphen", "\xc2\xad", {}, {}},
        {"Alt with a letter CP437 lacks", ESC "\xc3\x80", {}, {}},
        {"kitty's code of a letter CP437 lacks", CSI "192u", {}, {'A'}},
    };
    for (const TypedCase& c : cases)
        for (bool inEditor : {false, true}) {
            KeyDecoder d{};
            d.pasteAsText = inEditor;
            EXPECT_EQ(decodeStream(d, {c.input}), inEditor ? c.inEditor : c.elsewhere)
                << c.what << (inEditor ? " in an editor" : " elsewhere");
        }
}

} // namespace

namespace {

// A terminal that sends an eight-bit character set: its bytes are read in that set, typed or
// pasted; bytes the set gives no character are dropped.
TEST(KeyDecoderEightBit, BytesAreReadInTheTerminalsCharacterSet) {
    // Entry b holds the character of byte 0x80 + b; the bytes below 0x80 are not part of the
    // table.
    static char32_t latin9[128];
    for (int b = 0; b < 128; ++b)
        latin9[b] = eightBitCharacter(Charset::latin9, static_cast<unsigned char>(0x80 + b));
    struct EightBitCase {
        const char* what;
        std::string input;
        bool pasteAsText;
        Dos expected;
    };
    // E9, E0 and E7 would each begin a three-byte character in UTF-8; with the table set, each is
    // a letter by itself and none waits for more. In the editor case C0 gives A, BC gives the two
    // letters OE and A4, the euro sign, gives E, so three bytes become four. Byte 0x85 is a
    // control in this set and types nothing.
    const EightBitCase cases[] = {
        {"typed accents", "\xe9\xe0\xe7", false, {130, 133, 135}},
        {"letters CP437 lacks, typed in an editor", "\xc0\xbc\xa4", true, {'A', 'O', 'E', 'E'}},
        {"letters CP437 lacks, typed elsewhere", "\xc0\xbc\xa4", false, {}},
        {"a C1 byte and the euro, which CP437 lacks", "\x85\xa4x", false, {'x'}},
        {"Alt with an accent", ESC "\xe9", false, {}},
        {"pasted", CSI "200~R\xe9gl\xe9\x85" CSI "201~", true, {'R', 130, 'g', 'l', 130}},
    };
    for (const EightBitCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d{};
        d.eightBitCharacters = latin9;
        d.pasteAsText = c.pasteAsText;
        Dos out;
        std::size_t at = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(c.input.data());
        // Walks through the input in place instead of through decodeStream, with the timeout
        // treated as over at each call. A byte must therefore be decided on its own, but a
        // sequence such as the paste marker is still seen whole, since the rest of the input is
        // passed along.
        while (at < c.input.size()) {
            DecodedKey k = decodeKey(d, in + at, c.input.size() - at, true);
            ASSERT_EQ(k.status, DecodeStatus::key);
            // A key of length 0 would leave at unchanged and the loop would not end, so the test
            // stops here.
            ASSERT_GT(k.length, 0u);
            // The output is read directly, without outputOf, because the status check above has
            // already ruled out a refused character.
            out.insert(out.end(), k.output, k.output + k.outputLength);
            at += k.length;
        }
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
