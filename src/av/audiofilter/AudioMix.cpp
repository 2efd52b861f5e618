/*
 * Adds, subtracts and limits PCM sample by sample on buffers the caller owns. The three 16-bit
 * functions share one template that uses SSE2 where available and a scalar loop for the rest, with
 * equal results from both. The 32-bit functions accumulate without limiting, and WAudio_Mix32to16
 * brings such sums back to 16 bits with a gain that the caller keeps between calls.
 */
#include "av/audiofilter/AudioMix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kMax16 = 32767;

inline int16_t Limit16(int32_t v) {
    return int16_t(v > kMax16 ? kMax16 : v < -kMax16 ? -kMax16 : v);
}

// out[i] := limit(a[i] + sign x b[i]); `out` may be `a`. Eight samples at a time: the
// saturating 16-bit add or subtract limits to -32768..32767, and the maximum with -32767 then
// gives the range of the limit.
template <int sign>
void Mix16Blocks(const int16_t* a, const int16_t* b, int16_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i floor = _mm_set1_epi16(-kMax16);
    // With n = 19 two rounds cover 16 samples and the scalar loop the last 3. Loads and stores are
    // unaligned, so the buffers need no alignment.
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i r = sign > 0 ? _mm_adds_epi16(x, y) : _mm_subs_epi16(x, y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_max_epi16(r, floor));
    }
#endif
    for (; i < n; ++i) out[i] = Limit16(int32_t(a[i]) + sign * int32_t(b[i]));
}

}  // namespace

void WAudio_Mix16(int16_t* a, const int16_t* b, int n) {
    Mix16Blocks<1>(a, b, a, n);
}

void WAudio_Mix16_2(const int16_t* a, const int16_t* b, int16_t* out, int n) {
    Mix16Blocks<1>(a, b, out, n);
}

void WAudio_NegMix16(const int16_t* a, const int16_t* b, int16_t* out, int n) {
    Mix16Blocks<-1>(a, b, out, n);
}

void WAudio_Mix8(uint8_t* a, const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        const int v = int(int8_t(a[i])) + int(int8_t(b[i]));
        a[i] = uint8_t(int8_t(v > 127 ? 127 : v < -127 ? -127 : v));
    }
}

void WAudio_Mix32(const int32_t* acc, const int16_t* s, int32_t* out, int n) {
    // Unsigned arithmetic makes an overflowing sum wrap instead of being undefined behaviour.
    for (int i = 0; i < n; ++i) out[i] = int32_t(uint32_t(acc[i]) + uint32_t(int32_t(s[i])));
}

void WAudio_NegMix32(const int32_t* acc, const int16_t* s, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = int32_t(uint32_t(acc[i]) - uint32_t(int32_t(s[i])));
}

void WAudio_Mix32to16(const int32_t* acc, int16_t* out, int n, uint32_t& gain) {
    constexpr uint64_t kUnity = 4095;
    // 32768 in units of 1/4096.
    constexpr uint64_t kClip = 0x8000000;
    uint64_t g = gain < kUnity ? gain : kUnity;
    for (int i = 0; i < n; ++i) {
        const int32_t v = acc[i];
        const uint64_t magnitude = v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
        // The product in 64 bits: a 32-bit one would wrap for sums above about 2^20.
        const uint64_t p = magnitude * g;
        int32_t o;
        if (p >= kClip) {
            o = kMax16;
            // From gain 4095, a sum of 40000 gives p / 4096 = 39990: the output is 32767 and the
            // gain becomes 3356. The divisor is at least 32768 here, so the result cannot exceed
            // 4095.
            g = 0x7FFF000 / (p / 4096);
        } else {
            o = int32_t(p / 4096);
        }
        out[i] = int16_t(v < 0 ? -o : o);
        // Continuing that example, 3356 rises by 739 / 32 = 23 to 3379. The integer division adds
        // nothing once the distance is below 32.
        if (g <= kUnity - 1) g += (kUnity - g) / 32;
    }
    gain = uint32_t(g);
}
