// Terminal input bytes into the byte pairs that DOS gave for each key: a character byte, or
// 0 followed by the PC scan code. A pure, table-driven decoder: no I/O, no clock.
#pragma once

#include <cstddef>

enum class DecodeStatus {
    key, // a whole key was recognised: `length` input bytes consumed, `output` holds 0..2 bytes
    // In a text editor (pasteAsText), a character that neither CP437 nor the nearest letters
    // hold, typed or pasted, or what a paste holds after its first line end or tab: `length`
    // bytes consumed, no output; the editor refuses it with the beep.
    refused,
    needMore, // the bytes so far begin a sequence that is not complete yet
};

struct DecodedKey {
    DecodeStatus status;
    std::size_t length; // input bytes consumed (key only)
    // The DOS bytes: {c} or {0, scanCode}; in a text editor, the two letters of a character
    // that CP437 spells with two ({'O', 'E'} for Œ).
    unsigned char output[2];
    int outputLength; // 0 when the input is dropped (unknown sequence, focus report ...)
};

// What becomes of the rest of a paste typed as text.
enum class PasteRest : unsigned char {
    typed,   // typed, character by character
    cut,     // after its first line end or tab: dropped, the first character not blank refused
    dropped, // after a character refused: dropped without a word
};

struct KeyDecoder {
    bool inPaste;       // between the bracketed-paste start and end markers
    bool inPasteString; // inside an OSC, DCS, APC ... string held in a paste
    PasteRest pasteRest;
    bool skippingSequence; // inside an overlong control sequence, dropped up to its final byte
    bool inString;         // inside an OSC, DCS, APC, PM or SOS string, dropped up to BEL or ST
    // Set by the caller while a text editor is open: a paste types its text, and a character
    // that CP437 lacks types its nearest letters (À as A, Œ as OE, € as E).
    bool pasteAsText;
    // The Unicode character of each byte from 0x80 for a terminal that sends an eight-bit
    // character set (0: none); null for UTF-8.
    const char32_t* eightBitCharacters;
};

// Decodes the start of input[0..available). With inputEnded true (the escape timeout ran out
// with nothing more arriving, or input closed), what would be needMore is decided now: a lone
// ESC is the Escape key, an unfinished sequence is dropped, an unfinished paste ends, and a
// string introducer (ESC followed by ] P _ ^ or X) with no string after it is Alt+key.
// Terminal strings and mouse reports are consumed whole and never typed. Inside a paste, the
// pasted characters come out as CP437 bytes (cp437::fold) when pasteAsText is set, up to the
// first line end or tab, and are dropped otherwise; an escape sequence or a terminal string in
// the pasted text is dropped whole. available is at least 1.
DecodedKey decodeKey(KeyDecoder& decoder, const unsigned char* input, std::size_t available,
                     bool inputEnded);

// After a key refused: the rest of the paste under way, if any, is dropped up to its end
// marker, typed as text or not.
void dropRestOfPaste(KeyDecoder& decoder);

// Forgets any paste, string or sequence in progress (pasteAsText stays). For a terminal layer
// that finds the input idle for a while inside a paste or string whose end never came: keys
// typed afterwards count again.
void resetKeyDecoder(KeyDecoder& decoder);

// True inside a paste or a string whose end has not come yet: what arrives is not taken for
// keys until it does, or until resetKeyDecoder.
bool awaitingEndMarker(const KeyDecoder& decoder);
