// The block handling that MD4 and MD5 share: 64-byte blocks read as little-endian words, a
// 64-bit bit count, and the same padding. Only the compression of one block differs, so each
// digest passes its own `transform`. Used by WMD4.cpp and WMD5.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace WBASELIB {
namespace digest_block {

using Transform = void (*)(uint32_t state[4], const unsigned char block[64]);

inline void loadWords(uint32_t x[16], const unsigned char block[64]) {
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
}

// `Ctx` has uint32_t state[4], uint32_t count[2] (bits, low word first) and unsigned char buffer[64].
template <class Ctx>
void init(Ctx* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

template <class Ctx>
void update(Ctx* context, const unsigned char* data, size_t length, Transform transform) {
    size_t index = (context->count[0] >> 3) & 0x3F;
    const uint64_t bitsTotal =
        (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8u;
    context->count[0] = uint32_t(bitsTotal);
    context->count[1] = uint32_t(bitsTotal >> 32);
    const size_t partLen = 64 - index;
    size_t i = 0;
    if (length >= partLen) {
        std::memcpy(&context->buffer[index], data, partLen);
        transform(context->state, context->buffer);
        for (i = partLen; i + 63 < length; i += 64) transform(context->state, &data[i]);
        index = 0;
    }
    if (length > i) std::memcpy(&context->buffer[index], &data[i], length - i);
}

// Pads, writes the digest and clears the context.
template <class Ctx>
void finish(unsigned char digest[16], Ctx* context, Transform transform) {
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = (unsigned char)(context->count[i / 4] >> (8 * (i % 4)));
    static const unsigned char padding[64] = {0x80};
    const unsigned int index = (context->count[0] >> 3) & 0x3F;
    const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    update(context, padding, padLen, transform);
    update(context, bits, 8, transform);
    for (int i = 0; i < 16; ++i) digest[i] = (unsigned char)(context->state[i / 4] >> (8 * (i % 4)));
    std::memset(context, 0, sizeof *context);
}

}  // namespace digest_block
}  // namespace WBASELIB
