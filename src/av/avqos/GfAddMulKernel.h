// The multiply-accumulate kernels behind GfAddMul. The portable one is always built; the
// build adds a file that picks the fastest kernel this processor runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AVQOS_TRANSFER {

// dst ^= row[src] over len bytes, `row` being the multiplication-table row of the factor.
using GfAddMulKernel = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* row, size_t len);

// out = sum over j < n of coefs[j] x src[j], len bytes, each product by the multiplication-
// table row of its coefficient; `mul` is the whole table.
using GfDotKernel = void (*)(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs, int n, size_t len,
                             const uint8_t (*mul)[256]);

void GfAddMulPortable(uint8_t* dst, const uint8_t* src, const uint8_t* row, size_t len);
void GfDotPortable(uint8_t* out, const uint8_t* const* src, const uint8_t* coefs, int n, size_t len,
                   const uint8_t (*mul)[256]);

// The kernels for this processor (GfAddMul_x86.cpp or GfAddMul_generic.cpp).
GfAddMulKernel SelectGfAddMulKernel();
GfDotKernel SelectGfDotKernel();

}  // namespace AVQOS_TRANSFER
