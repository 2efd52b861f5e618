// The multiply-accumulate kernels behind GfAddMul. The portable one is always built; the
// build adds a file that picks the fastest kernel this processor runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AVQOS_TRANSFER {

// dst ^= row[src] over len bytes, `row` being the multiplication-table row of the factor.
using GfAddMulKernel = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* row, size_t len);

void GfAddMulPortable(uint8_t* dst, const uint8_t* src, const uint8_t* row, size_t len);

// The kernel for this processor (GfAddMul_x86.cpp or GfAddMul_generic.cpp).
GfAddMulKernel SelectGfAddMulKernel();

}  // namespace AVQOS_TRANSFER
