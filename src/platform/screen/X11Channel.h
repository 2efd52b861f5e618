// A colour mask of an X visual: its shift and width, to bring a channel to 8 bits. Private to
// the X11 sources of this folder.
#pragma once

#include <cstdint>

namespace platform {
namespace x11 {

struct Channel {
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    uint32_t to8(unsigned long pixel) const {
        if (bits == 0) return 0;
        const uint32_t v = uint32_t(pixel >> shift) & ((1u << bits) - 1);
        return bits >= 8 ? v >> (bits - 8) : v * 255u / ((1u << bits) - 1);
    }
};

}  // namespace x11
}  // namespace platform
