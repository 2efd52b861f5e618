// Arithmetic in GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and the
// primitive element alpha = x (2). The tables are built once per process on first use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AVQOS_TRANSFER {

struct GfTables {
    uint8_t exp[510];  // alpha^i for i in 0..509, so exp[log a + log b] needs no modulo
    int log[256];      // log[0] is unused
    uint8_t inverse[256];
    uint8_t mul[256][256];
};

// The process's tables.
const GfTables& Gf();

inline uint8_t GfMul(uint8_t a, uint8_t b) {
    return Gf().mul[a][b];
}

// dst[i] ^= c x src[i] for len bytes, 16 bytes per step with the table row of c (on x86-64
// with SSSE3 through its two nibble halves).
void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t c, size_t len);

// out = sum over j < n of coefs[j] x src[j] for len bytes: the multiply-accumulate of every
// source into one output, kept in registers across the sources.
void GfDot(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs, int n, size_t len);

}  // namespace AVQOS_TRANSFER
