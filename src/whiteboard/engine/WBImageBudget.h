// What the page images of one board may cost. A page view paints through an off-screen image
// of its own pixel size, 4 bytes a pixel; a board document whose pages would need more than
// the budget together (each page at zoom 100, as if every one had its image) is refused, and
// no zoom sizes a page view beyond it.
#pragma once

#include <cstdint>

namespace korvani {

constexpr uint64_t kImageBytesPerPixel = 4;
// 512 MiB: 160 pages of the standard 800 x 1024, or two of the largest page side (8192).
constexpr uint64_t kDefaultPageImageBudgetBytes = uint64_t(512) << 20;

// Bytes of one image of w x h pixels (below 2^64 for any int sides); 0 for an empty size.
inline uint64_t ImageBytes(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return 0;
    return uint64_t(w) * uint64_t(h) * kImageBytesPerPixel;
}

}  // namespace korvani
