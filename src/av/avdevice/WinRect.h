// A window rectangle in pixels, as the render managers report a render's place on screen:
// right and bottom lie one past the last pixel, so width = right - left. The screen picker of
// the widget kit declares the same record; both definitions stay token for token alike.
#pragma once

#include <cstdint>

struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
