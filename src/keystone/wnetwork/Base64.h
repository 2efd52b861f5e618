// Base64 (RFC 4648, standard alphabet, "=" padding) for the proxy authentication headers.
// No state: made on the stack for one call.
#pragma once

#include <cstdint>

class CBase64 {
public:
    virtual ~CBase64();

    // Encodes `length` bytes into `output` (not terminated). Answers the characters written,
    // 0 when the length is 0 or less, -1 when GetEncodeLen(length) exceeds `capacity`.
    int EncodeBase64(const uint8_t* input, int length, uint8_t* output, int capacity);
    // 4 * ceil(length / 3); 0 for a length of 0 or less.
    int GetEncodeLen(int length);
    // Decodes whole groups of four characters (trailing characters short of a group are
    // ignored). Answers the bytes written, 0 when the length is below 4, -1 when
    // 3 * length / 4 exceeds `capacity` or the text holds a character outside the alphabet
    // or a "=" anywhere but at the end.
    int DecodeBase64(const uint8_t* input, int length, uint8_t* output, int capacity);
};
