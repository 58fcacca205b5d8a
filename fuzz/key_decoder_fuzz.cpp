// The key decoder on any byte stream, fed in chunks the input chooses: every output is a DOS
// byte pair, every call consumes bytes or asks for more, and a stream of well-formed keys
// comes out as their byte pairs, none lost or doubled.
#include "platform/key_decoder.h"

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

// Decodes the stream as the terminal does: bytes arrive in chunks, a needMore waits for the
// next chunk, and at the end the escape timeout decides what is left.
static std::vector<unsigned char> decodeStream(const unsigned char* bytes, std::size_t size,
                                               const unsigned char* chunks,
                                               std::size_t chunkCount) {
    KeyDecoder decoder{};
    std::vector<unsigned char> out;
    unsigned char buffer[4096];
    std::size_t held = 0, next = 0, chunk = 0;
    for (;;) {
        bool ended = next == size;
        if (held == 0 && ended) break;
        if (held == 0 ||
            (!ended && held < sizeof buffer && chunk < chunkCount && chunks[chunk] & 0x80)) {
            // more input: a chunk of 1..16 bytes
            std::size_t n = chunk < chunkCount ? 1 + (chunks[chunk++] & 15) : 1;
            if (n > size - next) n = size - next;
            if (n > sizeof buffer - held) n = sizeof buffer - held;
            std::memcpy(buffer + held, bytes + next, n);
            held += n, next += n;
            continue;
        }
        DecodedKey k = decodeKey(decoder, buffer, held, ended);
        if (k.status == DecodeStatus::needMore) {
            check(!ended, "needMore after the input ended");
            check(held < sizeof buffer, "needMore with a full buffer");
            std::size_t n = size - next < 16 ? size - next : 16;
            if (n > sizeof buffer - held) n = sizeof buffer - held;
            std::memcpy(buffer + held, bytes + next, n);
            held += n, next += n;
            continue;
        }
        check(k.length >= 1 && k.length <= held, "no progress, or past the bytes held");
        check(k.outputLength >= 0 && k.outputLength <= 2, "output length");
        if (k.outputLength == 1) check(k.output[0] != 0, "a lone zero byte");
        if (k.outputLength == 2)
            check(k.output[0] == 0 && k.output[1] != 0, "not 0 and a scan code");
        out.insert(out.end(), k.output, k.output + k.outputLength);
        std::memmove(buffer, buffer + k.length, held - k.length);
        held -= k.length;
    }
    return out;
}

// Well-formed keys and the DOS bytes they give.
struct Known {
    const char* sequence;
    std::vector<unsigned char> bytes;
};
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
};

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // First half: raw bytes; second half: the chunk sizes.
    std::size_t half = size / 2;
    decodeStream(data, half, data + half, size - half);

    // Each byte picks a well-formed key; the chunking comes from the same bytes.
    std::string stream;
    std::vector<unsigned char> want;
    for (std::size_t i = 0; i < size; ++i) {
        const Known& k = known[data[i] % (sizeof known / sizeof known[0])];
        stream += k.sequence;
        want.insert(want.end(), k.bytes.begin(), k.bytes.end());
    }
    std::vector<unsigned char> got = decodeStream(
        reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), data, size);
    check(got == want, "well-formed keys lost, doubled or changed");
    return 0;
}
