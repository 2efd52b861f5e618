// Fixed-width integer names of the stream and pixel code, and the item arithmetic that every
// stream's `check` and `overrun` share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rdr {

using U8 = uint8_t;
using U16 = uint16_t;
using U32 = uint32_t;
using S8 = int8_t;
using S16 = int16_t;
using S32 = int32_t;

// Whole items of `itemSize` bytes in `bytes` bytes, at most `nItems`.
inline int wholeItems(size_t bytes, int itemSize, int nItems) {
    if (itemSize <= 0) return nItems;
    const size_t fit = bytes / size_t(itemSize);
    return fit < size_t(nItems) ? int(fit) : nItems;
}

}  // namespace rdr
