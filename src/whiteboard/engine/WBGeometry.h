// Internal to the engine: integer geometry that cannot overflow. Points arrive from the
// network unchecked, so sums near the int32 limits saturate instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace korvani::geometry {

inline int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

inline int32_t AddSat(int32_t a, int32_t b) {
    return Saturate(int64_t(a) + b);
}

}  // namespace korvani::geometry
