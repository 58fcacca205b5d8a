// Terminal input bytes into the byte pairs that DOS gave for each key: a character byte, or
// 0 followed by the PC scan code. A pure, table-driven decoder: no I/O, no clock.
#pragma once

#include <cstddef>

enum class DecodeStatus {
    key, // a whole key was recognised: `length` input bytes consumed, `output` holds 0..2 bytes
    needMore, // the bytes so far begin a sequence that is not complete yet
};

struct DecodedKey {
    DecodeStatus status;
    std::size_t length;      // input bytes consumed (key only)
    unsigned char output[2]; // the DOS bytes: {c} or {0, scanCode}
    int outputLength;        // 0 when the input is dropped (unknown sequence, focus report ...)
};

struct KeyDecoder {
    bool inPaste;          // between the bracketed-paste start and end markers
    bool skippingSequence; // inside an overlong control sequence, dropped up to its final byte
};

// Decodes the start of input[0..available). With inputEnded true (the escape timeout ran out
// with nothing more arriving, or input closed), what would be needMore is decided now: a lone
// ESC is the Escape key, an unfinished sequence is dropped, and an unfinished paste ends.
// available is at least 1.
DecodedKey decodeKey(KeyDecoder& decoder, const unsigned char* input, std::size_t available,
                     bool inputEnded);

// Forgets any paste or sequence in progress. For a terminal layer that finds the input idle
// for a while inside a paste whose end marker never came: keys typed afterwards count again.
void resetKeyDecoder(KeyDecoder& decoder);
