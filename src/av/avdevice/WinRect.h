// A window rectangle in pixels, as the render managers report a render's place on screen:
// right and bottom lie one past the last pixel, so width = right - left.
#pragma once

#include <cstdint>

struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
