// The picture format record of the video engine: the 40-byte bitmap header that names a
// frame's size, bit depth and pixel layout (0 plain RGB, 3 RGB with bit fields, or a FourCC).
#pragma once

#include <cstdint>

struct tagBITMAPINFOHEADER {
    uint32_t biSize;  // 40
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;  // bytes of one frame
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "the header is 40 bytes");

// Compressions of uncompressed RGB frames.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// A FourCC as it sits in biCompression: the first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t MakeFourCC(const char (&text)[5]) {
    return MakeFourCC(text[0], text[1], text[2], text[3]);
}
