/*
 * Builds the log, power, inverse and product tables of the field once and routes bulk operations
 * through the kernels chosen for this processor. Tables and kernels sit in one static object,
 * created on the first call that needs it and read-only afterwards. The portable kernels work from
 * the table passed to them and never touch that object.
 */
#include "av/avqos/GfArith.h"

#include <cstring>

#include "av/avqos/GfAddMulKernel.h"

namespace AVQOS_TRANSFER {
namespace {

constexpr unsigned kFieldPoly = 0x11D;

GfTables buildTables() {
    GfTables t{};
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t.exp[i] = uint8_t(x);
        t.log[x] = i;
        x <<= 1;
        // Reduces back to 8 bits: 0x80 doubled is 0x100, which becomes 0x1D.
        if (x & 0x100) x ^= kFieldPoly;
    }
    // Powers repeat after 255 steps; two logs add up to at most 508, so the second copy covers
    // every sum.
    for (int i = 255; i < 510; ++i) t.exp[i] = t.exp[i - 255];
    // Zero has no logarithm, so the product loop tests for it before using this entry.
    t.log[0] = 255;
    t.inverse[0] = 0;
    t.inverse[1] = 1;
    // Since alpha^255 is 1, the inverse of 2 (log 1) is exp[254], or 0x8E.
    for (int a = 2; a < 256; ++a) t.inverse[a] = t.exp[255 - t.log[a]];
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t.mul[a][b] = (a == 0 || b == 0) ? 0 : t.exp[t.log[a] + t.log[b]];
    return t;
}

struct Field {
    GfTables tables = buildTables();
    GfAddMulKernel kernel = SelectGfAddMulKernel();
    GfDotKernel dot = SelectGfDotKernel();
};

const Field& field() {
    // C++ runs this initialisation once even when threads race to the first call.
    static const Field f;
    return f;
}

}  // namespace

const GfTables& Gf() {
    return field().tables;
}

void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t c, size_t len) {
    if (c == 0) return;
    const Field& f = field();
    f.kernel(dst, src, f.tables.mul[c], len);
}

void GfDot(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs, int n, size_t len) {
    const Field& f = field();
    f.dot(out, src, coefs, n, len, f.tables.mul);
}

void GfDotPortable(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs, int n, size_t len,
                   const uint8_t (*mul)[256]) {
    // The kernel accumulates, so the output must start at zero, and it must not overlap a source.
    std::memset(out, 0, len);
    for (int j = 0; j < n; ++j)
        if (coefs[j]) GfAddMulPortable(out, src[j], mul[coefs[j]], len);
}

void GfAddMulPortable(uint8_t* dst, const uint8_t* src, const uint8_t* row, size_t len) {
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        dst[i + 0] ^= row[src[i + 0]];
        dst[i + 1] ^= row[src[i + 1]];
        dst[i + 2] ^= row[src[i + 2]];
        dst[i + 3] ^= row[src[i + 3]];
        dst[i + 4] ^= row[src[i + 4]];
        dst[i + 5] ^= row[src[i + 5]];
        dst[i + 6] ^= row[src[i + 6]];
        dst[i + 7] ^= row[src[i + 7]];
        dst[i + 8] ^= row[src[i + 8]];
        dst[i + 9] ^= row[src[i + 9]];
        dst[i + 10] ^= row[src[i + 10]];
        dst[i + 11] ^= row[src[i + 11]];
        dst[i + 12] ^= row[src[i + 12]];
        dst[i + 13] ^= row[src[i + 13]];
        dst[i + 14] ^= row[src[i + 14]];
        dst[i + 15] ^= row[src[i + 15]];
    }
    for (; i < len; ++i) dst[i] ^= row[src[i]];
}

}  // namespace AVQOS_TRANSFER
