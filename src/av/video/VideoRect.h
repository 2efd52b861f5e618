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
