#include "keystone/baselib/WMD4.h"

#include <cstring>

namespace WBASELIB {

namespace {

inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}

// Word order and shifts of the three rounds, RFC 1320 section 3.4.
constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
constexpr int kShift1[4] = {3, 7, 11, 19};
constexpr int kShift2[4] = {3, 5, 9, 13};
constexpr int kShift3[4] = {3, 9, 11, 15};

void transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    // Each step updates a, d, c, b in turn: v[(4 - i) % 4].
    for (int i = 0; i < 16; ++i) {
        uint32_t& a = v[(4 - i % 4) % 4];
        const uint32_t b = v[(5 - i % 4) % 4], c = v[(6 - i % 4) % 4], d = v[(7 - i % 4) % 4];
        a = rotl(a + F(b, c, d) + x[i], kShift1[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t& a = v[(4 - i % 4) % 4];
        const uint32_t b = v[(5 - i % 4) % 4], c = v[(6 - i % 4) % 4], d = v[(7 - i % 4) % 4];
        a = rotl(a + G(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kShift2[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t& a = v[(4 - i % 4) % 4];
        const uint32_t b = v[(5 - i % 4) % 4], c = v[(6 - i % 4) % 4], d = v[(7 - i % 4) % 4];
        a = rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kShift3[i % 4]);
    }
    for (int i = 0; i < 4; ++i) state[i] += v[i];
}

}  // namespace

void librad_MD4Init(MD4_CTX* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void librad_MD4Update(MD4_CTX* context, const unsigned char* data, size_t length) {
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

void librad_MD4Final(unsigned char digest[16], MD4_CTX* context) {
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = (unsigned char)(context->count[i / 4] >> (8 * (i % 4)));
    static const unsigned char padding[64] = {0x80};
    const unsigned int index = (context->count[0] >> 3) & 0x3F;
    const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    librad_MD4Update(context, padding, padLen);
    librad_MD4Update(context, bits, 8);
    for (int i = 0; i < 16; ++i) digest[i] = (unsigned char)(context->state[i / 4] >> (8 * (i % 4)));
    std::memset(context, 0, sizeof *context);
}

void md4_calc(unsigned char digest[16], const unsigned char* data, unsigned int length) {
    MD4_CTX ctx;
    librad_MD4Init(&ctx);
    librad_MD4Update(&ctx, data, length);
    librad_MD4Final(digest, &ctx);
}

}  // namespace WBASELIB
