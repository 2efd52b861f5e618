// Builds RFB wire bytes by hand in the tests: big-endian integers as the layouts give them,
// and pixels as their bytes lie in memory (this machine is little-endian, as the formats of
// the tests are).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

class Wire {
public:
    Wire& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Wire& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Wire& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Wire& s32(int32_t v) { return u32(uint32_t(v)); }
    Wire& pad(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Wire& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Wire& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A pixel of `bytesPerPixel` bytes in memory order.
    Wire& pixel(uint32_t v, int bytesPerPixel) {
        uint8_t m[4];
        std::memcpy(m, &v, 4);
        if (bytesPerPixel == 2) {
            const uint16_t s = uint16_t(v);
            std::memcpy(m, &s, 2);
        }
        b.insert(b.end(), m, m + bytesPerPixel);
        return *this;
    }
    // A rectangle header: x, y, w, h, encoding.
    Wire& rect(int x, int y, int w, int h, int32_t encoding) {
        return u16(uint32_t(x)).u16(uint32_t(y)).u16(uint32_t(w)).u16(uint32_t(h)).s32(encoding);
    }
    // The 16-byte pixel format: bpp, depth, big-endian, true colour, maxima, shifts, padding.
    Wire& format(int bpp, int depth, bool bigEndian, bool trueColour, int rMax, int gMax, int bMax,
                 int rShift, int gShift, int bShift) {
        return u8(uint32_t(bpp))
            .u8(uint32_t(depth))
            .u8(bigEndian)
            .u8(trueColour)
            .u16(uint32_t(rMax))
            .u16(uint32_t(gMax))
            .u16(uint32_t(bMax))
            .u8(uint32_t(rShift))
            .u8(uint32_t(gShift))
            .u8(uint32_t(bShift))
            .pad(3);
    }
    Wire& rgb888() { return format(32, 24, false, true, 255, 255, 255, 16, 8, 0); }

    std::vector<uint8_t> b;
};

}  // namespace kvtest
