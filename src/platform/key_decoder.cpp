#include "platform/key_decoder.h"

DecodedKey decodeKey(KeyDecoder&, const unsigned char* input, std::size_t, bool) {
    DecodedKey k{};
    k.status = DecodeStatus::key;
    k.length = 1;
    k.output[0] = input[0];
    k.outputLength = 1;
    return k;
}
