// x86-64: with SSSE3 the table row of the factor is split into the products of the low and
// the high nibble (row[0..15] and row[0, 16, .., 240]); PSHUFB looks up 16 bytes of each at
// once and their sum is the product, since multiplication distributes over the nibbles.
#include <immintrin.h>

#include "av/avqos/GfAddMulKernel.h"

namespace AVQOS_TRANSFER {
namespace {

// The target attribute enables SSSE3 for this function alone, so it may run only after the
// processor check in SelectGfAddMulKernel.
__attribute__((target("ssse3"))) void addMulSsse3(uint8_t* dst, const uint8_t* src, const uint8_t* row,
                                                  size_t len) {
    alignas(16) uint8_t low[16], high[16];
    for (int i = 0; i < 16; ++i) {
        // A source byte 0xA7 later becomes low[7] ^ high[10], that is row[0x07] ^ row[0xA0].
        low[i] = row[i];
        high[i] = row[i << 4];
    }
    const __m128i lowTable = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i highTable = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
    const __m128i mask = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_shuffle_epi8(lowTable, _mm_and_si128(in, mask));
        // There is no per-byte shift, so the 64-bit shift drags bits in from the neighbouring
        // byte. The mask removes them; without it PSHUFB could see a set top bit and return 0.
        const __m128i hi = _mm_shuffle_epi8(highTable, _mm_and_si128(_mm_srli_epi64(in, 4), mask));
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_xor_si128(lo, hi)));
    }
    // Handles the last 0 to 15 bytes: with len 40 the vector loop covers 0..31 and this one
    // 32..39.
    for (; i < len; ++i) dst[i] ^= row[src[i]];
}

// Two 16-byte steps at a time, each source's product added in registers; the output is
// written once.
__attribute__((target("ssse3"))) void dotSsse3(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs,
                                               int n, size_t len, const uint8_t (*mul)[256]) {
    constexpr int kMaxSources = 256;
    // Takes 32 bytes per source, 8 KiB of stack in total, and limits n to 256.
    alignas(16) uint8_t tables[kMaxSources][2][16];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < 16; ++i) {
            // A zero coefficient yields all-zero tables, so its source adds nothing and the inner
            // loop needs no branch.
            tables[j][0][i] = mul[coefs[j]][i];
            tables[j][1][i] = mul[coefs[j]][i << 4];
        }
    const __m128i mask = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
        // Both accumulators start at zero and collect the products of all n sources for the same
        // 32 bytes, so the previous content of the output never enters the sum.
        for (int j = 0; j < n; ++j) {
            const __m128i lowTable = _mm_load_si128(reinterpret_cast<const __m128i*>(tables[j][0]));
            const __m128i highTable = _mm_load_si128(reinterpret_cast<const __m128i*>(tables[j][1]));
            const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i));
            const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i + 16));
            acc0 = _mm_xor_si128(acc0, _mm_shuffle_epi8(lowTable, _mm_and_si128(in0, mask)));
            acc0 =
                _mm_xor_si128(acc0, _mm_shuffle_epi8(highTable, _mm_and_si128(_mm_srli_epi64(in0, 4), mask)));
            acc1 = _mm_xor_si128(acc1, _mm_shuffle_epi8(lowTable, _mm_and_si128(in1, mask)));
            acc1 =
                _mm_xor_si128(acc1, _mm_shuffle_epi8(highTable, _mm_and_si128(_mm_srli_epi64(in1, 4), mask)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), acc0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), acc1);
    }
    // Finishes up to 31 bytes from the full table, as the vector loop takes only whole 32-byte
    // steps: len 100 leaves bytes 96..99.
    for (; i < len; ++i) {
        uint8_t v = 0;
        for (int j = 0; j < n; ++j) v ^= mul[coefs[j]][src[j][i]];
        out[i] = v;
    }
}

}  // namespace

GfDotKernel SelectGfDotKernel() {
    // Fills the feature data that the next check reads, which matters if selection runs during
    // static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return &dotSsse3;
    return &GfDotPortable;
}

GfAddMulKernel SelectGfAddMulKernel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return &addMulSsse3;
    return &GfAddMulPortable;
}

}  // namespace AVQOS_TRANSFER
