// Pictures for the encoding tests, as 8-bit RGB, and their pixels in any pixel format: one
// colour, two-colour text, a screenshot of a private Xvfb display, and noise. A pixel buffer
// filled from a picture is the source of an encoder and the reference of a decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace kvtest {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3 bytes, row by row
};

RgbPicture solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b);
// Dark glyph-like strokes on a light ground, in lines: two colours only.
RgbPicture textPicture(int w, int h);
// Every pixel random (fixed seed).
RgbPicture noisePicture(int w, int h, uint32_t seed = 37);
// Smooth colour areas with soft edges and a little grain, like a photograph (fixed seed).
RgbPicture photoPicture(int w, int h, uint32_t seed = 11);
// Text, with noise from column `noiseFrom` and a photograph from row `photoFrom` on: every kind
// of tile and piece in one picture.
RgbPicture mixedPicture(int w, int h, int noiseFrom, int photoFrom);
// The w x h window of `p` at (x, y), which lies inside it.
RgbPicture cropPicture(const RgbPicture& p, int x, int y, int w, int h);
// A screenshot of a private Xvfb display on which windows, text and shapes were drawn; empty
// (width 0) with `*why` set when no Xvfb could be started.
RgbPicture xvfbScreenshot(int w, int h, std::string* why);

// PSNR in dB of a decoded rgb24 frame against `src` as it stands and upside down, over the
// first `width` columns (a codec may round the width down); `frame` is width x src.height.
struct UprightPsnr {
    double upright;
    double flipped;
};
UprightPsnr uprightPsnr(const uint8_t* frame, int width, const RgbPicture& src);

// The picture in `pf` (true colour) in a new buffer.
void fillBuffer(const RgbPicture& picture, const rfb::PixelFormat& pf, rfb::ManagedPixelBuffer* pb);

// True colour formats at 8, 16 and 32 bits per pixel.
const rfb::PixelFormat& bgr233();
const rfb::PixelFormat& rgb565();
const rfb::PixelFormat& rgb888();

}  // namespace kvtest
