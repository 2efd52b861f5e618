// The pixel format of a framebuffer or of the pixel data on the wire (the 16-byte
// PIXEL_FORMAT of RFB): conversions between pixels and colours, and a short text form.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/ColourMap.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

// A pixel value; in memory a pixel takes bpp / 8 bytes in its buffer's own byte order.
using Pixel = rdr::U32;

class PixelFormat {
public:
    PixelFormat(int bpp, int depth, bool bigEndian, bool trueColour, int redMax = 0, int greenMax = 0,
                int blueMax = 0, int redShift = 0, int greenShift = 0, int blueShift = 0);
    // 8 bits per pixel, bgr233: red in bits 0-2, green in 3-5, blue in 6-7.
    PixelFormat();

    // Equal bpp and depth, byte order (only above 8 bpp), colour kind, and for true colour the
    // maxima and shifts.
    bool equal(const PixelFormat& other) const;

    // The 16-byte wire form; reading skips the three reserved bytes, writing zeroes them.
    void read(rdr::InStream* is);
    void write(rdr::OutStream* os) const;

    // The pixel nearest the 16-bit colour: scaled fields for true colour, the closest entry of
    // `cm` (2^depth entries) for a colour map, 0 without one.
    Pixel pixelFromRGB(rdr::U16 red, rdr::U16 green, rdr::U16 blue, ColourMap* cm = nullptr) const;
    // The 16-bit colour of `pix`; a colour-mapped format needs `cm`.
    void rgbFromPixel(Pixel pix, ColourMap* cm, Colour* rgb) const;

    // The text form ("depth 24 (32bpp) little-endian rgb888"), at most `len` - 1 characters.
    void print(char* str, int len) const;
    // Reads a short form such as "rgb565" or "bgr233"; false for anything else.
    bool parse(const char* str);

    int bpp;
    int depth;
    bool bigEndian;
    bool trueColour;
    int redMax;
    int greenMax;
    int blueMax;
    int redShift;
    int greenShift;
    int blueShift;
};

}  // namespace rfb
