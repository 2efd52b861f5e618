// A rectangle by its edges: where a render draws inside its view, and what the screen
// rectangle picker reports.
#pragma once

#include <cstdint>

struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A rectangle with no width or no height gets one pixel of it, so that a view is never empty.
inline void WidenEmptyRect(tagRECT& rect) {
    if (rect.left == rect.right) rect.right = rect.left + 1;
    if (rect.top == rect.bottom) rect.bottom = rect.top + 1;
}
