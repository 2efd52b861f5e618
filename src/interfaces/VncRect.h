// A screen rectangle of the sharing and viewing settings, in pixels.
#pragma once

#include <cstdint>

struct VNCRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
