// A rectangle by its edges: where a render draws inside its view.
#pragma once

#include <cstdint>

// The same definition as the screen rectangle picker's (one type in one program).
struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
