// A 1920 x 1080 frame that looks like a desktop to the pixel code: flat areas, gradients and
// busy text-like runs, the same in every run.
#pragma once

#include "appshare/rfb/pixels/PixelBuffer.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace kvbench {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// Fills `pb` (32 or 16 bits per pixel, true colour) with the desktop pattern.
inline void paintDesktop(rfb::ManagedPixelBuffer& pb) {
    std::mt19937 rng(1080);
    const rfb::PixelFormat& pf = pb.getPF();
    int stride;
    uint8_t* row = pb.getPixelsRW(pb.getRect(), &stride);
    const int bytes = pf.bpp / 8;
    for (int y = 0; y < pb.height(); y++, row += size_t(stride) * size_t(bytes)) {
        for (int x = 0; x < pb.width(); x++) {
            uint16_t r, g, b;
            if (y < 40) {  // a title bar
                r = g = b = 0xc000;
            } else if (x < 300) {  // a gradient side bar
                r = uint16_t(y * 60);
                g = uint16_t(x * 200);
                b = 0x8000;
            } else if ((y / 18) % 3 == 0 && rng() % 3 == 0) {  // lines of text
                r = g = b = uint16_t(rng() % 2 ? 0x1000 : 0xe000);
            } else {
                r = g = b = 0xffff;
            }
            const rfb::Pixel p = pf.pixelFromRGB(r, g, b);
            if (bytes == 4) {
                const uint32_t v = p;
                std::memcpy(row + x * 4, &v, 4);
            } else {
                const uint16_t v = uint16_t(p);
                std::memcpy(row + x * 2, &v, 2);
            }
        }
    }
}

}  // namespace kvbench
