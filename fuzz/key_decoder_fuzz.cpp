// The key decoder on any byte stream, fed in chunks the input chooses: every output is a DOS
// byte pair (or, in an editor, the two letters of a character such as Œ), every call consumes
// bytes or asks for more, a paste typed as text gives only printable characters, a character
// is refused only in an editor, and a stream of well-formed keys, terminal strings, mouse
// reports and pastes comes out as the keys' byte pairs (and the pasted text, when typed), none
// lost or doubled.
#include "platform/key_decoder.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

enum class PasteMode { dropped, typed, chosenByInput };

struct Feed {
    const unsigned char* bytes;
    std::size_t size;
    const unsigned char* chunks; // bit 7: read more before decoding; bits 0-3: the read's size
    std::size_t chunkCount;
    PasteMode paste; // chosenByInput: bit 6 of the chunk byte, at every call
    // Stream positions a read never ends at: right after a string's introducer, which alone
    // is Alt+key. A terminal writes a whole string at once.
    const std::vector<bool>* noBreakAt;
};

// Decodes the stream as the terminal does: bytes arrive in chunks, a needMore waits for the
// next chunk, and at the end the escape timeout decides what is left.
static std::vector<int> decodeStream(const Feed& f) {
    KeyDecoder decoder{};
    std::vector<int> out;
    unsigned char buffer[4096];
    std::size_t held = 0, next = 0, chunk = 0;
    auto read = [&](std::size_t n) {
        if (n > f.size - next) n = f.size - next;
        while (f.noBreakAt && next + n < f.size && (*f.noBreakAt)[next + n])
            ++n;
        if (n > sizeof buffer - held) {
            n = sizeof buffer - held;
            if (f.noBreakAt && n > 1 && (*f.noBreakAt)[next + n]) --n;
        }
        std::memcpy(buffer + held, f.bytes + next, n);
        held += n, next += n;
    };
    for (;;) {
        bool ended = next == f.size;
        if (held == 0 && ended) break;
        if (held == 0 ||
            (!ended && held < sizeof buffer && chunk < f.chunkCount && f.chunks[chunk] & 0x80)) {
            read(chunk < f.chunkCount ? 1 + (f.chunks[chunk++] & 15) : 1);
            continue;
        }
        decoder.pasteAsText =
            f.paste == PasteMode::typed ||
            (f.paste == PasteMode::chosenByInput && chunk < f.chunkCount && f.chunks[chunk] & 0x40);
        const bool pasting = decoder.inPaste;
        DecodedKey k = decodeKey(decoder, buffer, held, ended);
        if (k.status == DecodeStatus::needMore) {
            check(!ended, "needMore after the input ended");
            check(held < sizeof buffer, "needMore with a full buffer");
            read(16);
            continue;
        }
        check(k.length >= 1 && k.length <= held, "no progress, or past the bytes held");
        if (k.status == DecodeStatus::refused) {
            check(decoder.pasteAsText, "a character refused outside an editor");
            check(k.outputLength == 0, "a refusal with bytes");
            out.push_back(refusedByte);
        }
        check(k.outputLength >= 0 && k.outputLength <= 2, "output length");
        // Two letters: a character that CP437 spells with two, typed in an editor.
        auto letter = [](unsigned char b) { return b >= 0x20 && b < 0x7F; };
        const bool twoLetters = k.outputLength == 2 && letter(k.output[0]) && letter(k.output[1]);
        if (k.outputLength == 1) check(k.output[0] != 0, "a lone zero byte");
        if (k.outputLength == 2)
            check((k.output[0] == 0 && k.output[1] != 0) || (twoLetters && decoder.pasteAsText),
                  "not 0 and a scan code, nor two letters in an editor");
        if (pasting && k.outputLength > 0) {
            check(decoder.pasteAsText, "a paste typed while it should be dropped");
            check((k.outputLength == 1 && k.output[0] >= 0x20 && k.output[0] != 0x7F) || twoLetters,
                  "a control byte or a key from a paste");
        }
        out.insert(out.end(), k.output, k.output + k.outputLength);
        std::memmove(buffer, buffer + k.length, held - k.length);
        held -= k.length;
    }
    return out;
}

// Well-formed input and what it gives: keys their DOS bytes; strings and mouse reports
// nothing; a paste nothing, or its text when typed.
struct Known {
    std::string sequence;
    std::vector<int> bytes;
    enum Kind { key, string, paste } kind = key;
    std::vector<int> typed = {}; // a paste: its text, typed
};
// Long enough to arrive over many reads.
static const std::string longString = "\x1b]52;c;" + std::string(300, 'p') + "\x1b\\";
static const Known known[] = {
    {"\x1b[A", {0, 72}},
    {"\x1bOB", {0, 80}},
    {"\x1b[1;5A", {0, 141}},
    {"\x1b[1;3B", {0, 160}},
    {"\x1b[2~", {0, 82}},
    {"\x1b[3~", {0, 83}},
    {"\x1b[3;5~", {0, 147}},
    {"\x1bOP", {0, 59}},
    {"\x1bOQ", {0, 60}},
    {"\x1b[15~", {0, 63}},
    {"\x1b[17~", {0, 64}},
    {"\x1b[H", {0, 71}},
    {"\x1b[F", {0, 79}},
    {"\x1b[5~", {0, 73}},
    {"\x1b[6~", {0, 81}},
    {"\r", {13}},
    {"\n", {10}},
    {"\x7f", {8}},
    {"\x1b\x7f", {0, 14}},
    {"\x1b"
     "e",
     {0, 18}},
    {"\x1bx", {0, 45}},
    {"\x1b+", {0, 78}},
    {"\x1b-", {0, 74}},
    {"a", {'a'}},
    {"7", {'7'}},
    {"+", {'+'}},
    {"\x04", {4}},
    {"\x0c", {12}},
    {"\x10", {16}},
    {"\x15", {21}},
    {"\x1b[27;5;13~", {10}},
    {"\x1b[13;5u", {10}},
    {"\xc3\xa9", {130}},
    {"\x1bOk", {'+'}},
    {"\x1bO3k", {0, 78}},
    {"\x1b[I", {}},
    // Terminal strings, with BEL or ST, holding anything but their terminator.
    {"\x1b]0;pap\x07", {}, Known::string},
    {"\x1b]11;rgb:0000/0000/0000\x1b\\", {}, Known::string},
    {"\x1bP1$r0m\x1b\\", {}, Known::string},
    {"\x1b_Gi=1;OK\x1b\\", {}, Known::string},
    {"\x1b^p\x1b\\", {}, Known::string},
    {"\x1bX\x07", {}, Known::string},
    {"\x1b]2;\xc3\xa9\r\x1b[A\x1bx\x1b\x1b\x07", {}, Known::string},
    {longString, {}, Known::string},
    // Mouse reports: X10 with raw bytes and UTF-8 coordinates, SGR, urxvt.
    {"\x1b[M !!", {}},
    {"\x1b[M#p!", {}},
    {"\x1b[M\x80\xff\x90", {}},
    {"\x1b[M \xc3\xa9\xc3\xa9", {}},
    {"\x1b[<0;10;5M", {}},
    {"\x1b[<0;10;5m", {}},
    {"\x1b[32;10;5M", {}},
    // Pastes: keys, controls, strings and characters CP437 lacks in the text; a character no
    // table holds, or a line end, ends what is typed.
    {"\x1b[200~x\x01\x1b[A\xc3\xa9\xe2\x82\xac\xc5\x92\x1b]0;t\x07\x1b\x1b[201~",
     {},
     Known::paste,
     {'x', 130, 'E', 'O', 'E'}},
    {"\x1b[200~x\xf0\x9f\x98\x80y\x1b[201~", {}, Known::paste, {'x', refusedByte}},
    {"\x1b[200~1\r\n2\x1b[201~", {}, Known::paste, {'1', refusedByte}},
    {"\x1b[200~\x1b[201~", {}, Known::paste},
};
static constexpr std::size_t knownCount = sizeof known / sizeof known[0];

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // First half: raw bytes; second half: the chunk sizes and the paste mode at each call.
    std::size_t half = size / 2;
    decodeStream({data, half, data + half, size - half, PasteMode::chosenByInput, nullptr});

    // Each byte picks a well-formed input; the chunking comes from the same bytes.
    std::string stream;
    std::vector<bool> noBreakAt;
    std::vector<int> want, wantTyped;
    for (std::size_t i = 0; i < size; ++i) {
        const Known& k = known[data[i] % knownCount];
        if (k.kind == Known::string) {
            noBreakAt.resize(stream.size() + 3);
            noBreakAt[stream.size() + 2] = true;
        }
        stream += k.sequence;
        want.insert(want.end(), k.bytes.begin(), k.bytes.end());
        const std::vector<int>& typed = k.kind == Known::paste ? k.typed : k.bytes;
        wantTyped.insert(wantTyped.end(), typed.begin(), typed.end());
    }
    noBreakAt.resize(stream.size() + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    check(decodeStream({bytes, stream.size(), data, size, PasteMode::dropped, &noBreakAt}) == want,
          "well-formed input lost, doubled or changed");
    check(decodeStream({bytes, stream.size(), data, size, PasteMode::typed, &noBreakAt}) ==
              wantTyped,
          "well-formed input lost, doubled or changed, with pastes typed");
    return 0;
}
