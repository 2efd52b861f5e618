/*
 * Computes MD4 by giving the block function `transform` to the digest_block helpers, which work on
 * the caller's context. A context goes through Init, then Update for each piece of data, then
 * Final; md4_calc does this on a local context.
 */
#include "keystone/baselib/WMD4.h"

#include "keystone/baselib/WDigestBlock.h"

namespace WBASELIB {

namespace {

// `n` must be 1 to 31, since a shift by 32 is undefined; the tables hold 3 to 19.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
// Picks bit by bit: y where x is 1, z where x is 0.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}
// Majority: a result bit is 1 when at least two inputs have it set.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}

// Word order and shifts of the three rounds, RFC 1320 section 3.4.
constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
// Each entry is its index with the four bits reversed: 1 (0001) gives 8 (1000).
constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
constexpr int kShift1[4] = {3, 7, 11, 19};
constexpr int kShift2[4] = {3, 5, 9, 13};
constexpr int kShift3[4] = {3, 9, 11, 15};

void transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    digest_block::loadWords(x, block);
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    // Each step updates a, d, c, b in turn: v[(4 - i) % 4].
    for (int i = 0; i < 16; ++i) {
        // The roles move, not the words: at i = 1 the target is v[3], and b, c, d are v[0], v[1],
        // v[2].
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
    // Adding to the old state, not replacing it, chains this block to the ones before.
    for (int i = 0; i < 4; ++i) state[i] += v[i];
}

}  // namespace

void librad_MD4Init(MD4_CTX* context) {
    digest_block::init(context);
}

void librad_MD4Update(MD4_CTX* context, const unsigned char* data, size_t length) {
    digest_block::update(context, data, length, transform);
}

void librad_MD4Final(unsigned char digest[16], MD4_CTX* context) {
    digest_block::finish(digest, context, transform);
}

void md4_calc(unsigned char digest[16], const unsigned char* data, unsigned int length) {
    MD4_CTX ctx;
    librad_MD4Init(&ctx);
    librad_MD4Update(&ctx, data, length);
    librad_MD4Final(digest, &ctx);
}

}  // namespace WBASELIB
