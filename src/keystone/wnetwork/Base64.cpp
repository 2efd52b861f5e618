/*
 * Converts bytes to padded Base64 text and back, working through a 24-bit value that holds three
 * bytes or four 6-bit indexes. Both directions check the output capacity before writing and return
 * the number of bytes written, 0 for absent input or -1 on failure. No terminating zero is added.
 */
#include "keystone/wnetwork/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of `c`, 64 for "=", -1 for anything else.
int Index(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

}  // namespace

CBase64::~CBase64() = default;

int CBase64::GetEncodeLen(int length) {
    if (length <= 0) return 0;
    // Rounds up to whole groups: 5 bytes give 4 * (7 / 3) = 8 characters.
    return 4 * ((length + 2) / 3);
}

int CBase64::EncodeBase64(const uint8_t* input, int length, uint8_t* output, int capacity) {
    if (length <= 0 || !input) return 0;
    const int need = GetEncodeLen(length);
    if (!output || need > capacity) return -1;
    int o = 0;
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        const uint32_t b0 = input[i];
        const uint32_t b1 = left > 1 ? input[i + 1] : 0;
        const uint32_t b2 = left > 2 ? input[i + 2] : 0;
        // Missing bytes count as 0: "Ma" (0x4D 0x61) gives 0x4D6100, indexes 19, 22 and 4, and so
        // "TWE=".
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        output[o++] = static_cast<uint8_t>(kAlphabet[(v >> 18) & 63]);
        output[o++] = static_cast<uint8_t>(kAlphabet[(v >> 12) & 63]);
        output[o++] = left > 1 ? static_cast<uint8_t>(kAlphabet[(v >> 6) & 63]) : '=';
        output[o++] = left > 2 ? static_cast<uint8_t>(kAlphabet[v & 63]) : '=';
    }
    return o;
}

int CBase64::DecodeBase64(const uint8_t* input, int length, uint8_t* output, int capacity) {
    if (length <= 0 || length < 4 || !input) return 0;
    // The bound ignores padding, so "TWE=" needs room for 3 bytes although it yields 2. The 64-bit
    // product cannot overflow.
    if (!output || static_cast<int64_t>(3) * length / 4 > capacity) return -1;
    const int groups = length / 4;
    int o = 0;
    for (int g = 0; g < groups; ++g) {
        int idx[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            idx[k] = Index(input[g * 4 + k]);
            // Line breaks and spaces fail here too; groups decoded earlier are already in the
            // output.
            if (idx[k] < 0) return -1;
            if (idx[k] == 64) {
                ++pads;
                // Index 64 does not fit into 6 bits and would spill into the neighbouring index.
                idx[k] = 0;
            } else if (pads > 0) {
                return -1;  // a character after "="
            }
        }
        // "=" may only close the last group, at most two of them.
        if (pads > 2 || (pads > 0 && g != groups - 1)) return -1;
        const uint32_t v = (static_cast<uint32_t>(idx[0]) << 18) | (static_cast<uint32_t>(idx[1]) << 12) |
                           (static_cast<uint32_t>(idx[2]) << 6) | static_cast<uint32_t>(idx[3]);
        output[o++] = static_cast<uint8_t>(v >> 16);
        // One "=" drops the last byte, two drop the last two.
        if (pads < 2) output[o++] = static_cast<uint8_t>(v >> 8);
        if (pads < 1) output[o++] = static_cast<uint8_t>(v);
    }
    return o;
}
