/*
 * Describes how pixels encode colours and converts between pixels, 16-bit RGB, the wire form and a
 * short text form. True-colour values are packed and unpacked by a maximum and a shift per
 * component, while other formats go through a colour map. Reading from a stream stores the fields
 * as they arrive, so the conversions check shifts and maxima themselves before using them.
 */
#include "appshare/rfb/pixels/PixelFormat.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/params/util.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace rfb {

namespace {

// True when `value` is 2^bits; false for bit counts that no field can have.
bool isPowerOfTwo(int value, int bits) {
    // The limit on `bits` keeps 1 << bits within a positive int.
    return bits >= 0 && bits < 31 && value == (1 << bits);
}

// A field that can be read from a 32-bit pixel without undefined shifts or a division by 0.
bool usableField(int max, int shift) {
    return max > 0 && shift >= 0 && shift < 32;
}

// Colour-map searches visit at most this many entries (2^16: a 16-bit map), whatever depth a
// format claims.
constexpr int kMaxColourMapDepth = 16;

}  // namespace

PixelFormat::PixelFormat(int b, int d, bool e, bool t, int rm, int gm, int bm, int rs, int gs, int bs)
    : bpp(b),
      depth(d),
      bigEndian(e),
      trueColour(t),
      redMax(rm),
      greenMax(gm),
      blueMax(bm),
      redShift(rs),
      greenShift(gs),
      blueShift(bs) {}

// The default packs 3 bits of red at shift 0, 3 of green at shift 3 and 2 of blue at shift 6 into
// one byte; print shows it as bgr233.
PixelFormat::PixelFormat() : PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6) {}

bool PixelFormat::equal(const PixelFormat& other) const {
    if (bpp != other.bpp || depth != other.depth) return false;
    // Byte order makes no difference to one-byte pixels, so it is ignored for them.
    if (bpp != 8 && bigEndian != other.bigEndian) return false;
    if (trueColour != other.trueColour) return false;
    // Maxima and shifts have no effect in a colour-mapped format, so differences there do not
    // count.
    if (!trueColour) return true;
    return redMax == other.redMax && greenMax == other.greenMax && blueMax == other.blueMax &&
           redShift == other.redShift && greenShift == other.greenShift && blueShift == other.blueShift;
}

// The fields take 13 bytes and the padding 3, 16 in total. Their order and widths must stay in
// step with write.
void PixelFormat::read(rdr::InStream* is) {
    bpp = is->readU8();
    depth = is->readU8();
    bigEndian = is->readU8() != 0;
    trueColour = is->readU8() != 0;
    redMax = is->readU16();
    greenMax = is->readU16();
    blueMax = is->readU16();
    redShift = is->readU8();
    greenShift = is->readU8();
    blueShift = is->readU8();
    is->skip(3);
}

void PixelFormat::write(rdr::OutStream* os) const {
    os->writeU8(rdr::U8(bpp));
    os->writeU8(rdr::U8(depth));
    os->writeU8(bigEndian ? 1 : 0);
    os->writeU8(trueColour ? 1 : 0);
    os->writeU16(rdr::U16(redMax));
    os->writeU16(rdr::U16(greenMax));
    os->writeU16(rdr::U16(blueMax));
    os->writeU8(rdr::U8(redShift));
    os->writeU8(rdr::U8(greenShift));
    os->writeU8(rdr::U8(blueShift));
    os->pad(3);
}

Pixel PixelFormat::pixelFromRGB(rdr::U16 red, rdr::U16 green, rdr::U16 blue, ColourMap* cm) const {
    if (trueColour) {
        auto field = [](unsigned component, int max, int shift) -> Pixel {
            if (max < 0 || shift < 0 || shift >= 32) return 0;
            // Scales with rounding: component 32768 with a maximum of 31 gives (32768 * 31 +
            // 32767) / 65535 = 16. The arithmetic is unsigned because 65535 * 65535 + 32767 fits
            // in 32 bits only without a sign.
            return Pixel((component * unsigned(max) + 32767) / 65535) << shift;
        };
        return field(red, redMax, redShift) | field(green, greenMax, greenShift) |
               field(blue, blueMax, blueShift);
    }
    if (!cm) return 0;
    // Clamping the depth bounds both the shift and the length of the search; depth 8 gives 256
    // entries.
    const int entries = 1 << (depth < 0 ? 0 : depth > kMaxColourMapDepth ? kMaxColourMapDepth : depth);
    int diff = 256 * 256 * 4;  // above any possible distance
    Pixel col = 0;
    for (int i = 0; i < entries; i++) {
        // Lookup leaves its outputs alone for an entry the map lacks. Resetting them on each pass
        // makes such an entry count as black instead of repeating the previous colour.
        int r = 0, g = 0, b = 0;
        cm->lookup(i, &r, &g, &b);
        // Dropping the low 8 bits keeps the sum of squares well inside an int: for 16-bit
        // components it is at most 3 * 256 * 256 = 196608, below the starting value of `diff`.
        const int rd = (r - red) >> 8;
        const int gd = (g - green) >> 8;
        const int bd = (b - blue) >> 8;
        const int d = rd * rd + gd * gd + bd * bd;
        // The strict comparison lets the lowest index win among equally close entries.
        if (d < diff) {
            col = Pixel(i);
            diff = d;
        }
    }
    return col;
}

void PixelFormat::rgbFromPixel(Pixel p, ColourMap* cm, Colour* rgb) const {
    if (trueColour) {
        // A field without bits (a peer's max of 0, a shift beyond the pixel) reads as 0.
        auto component = [p](int max, int shift) -> int {
            if (!usableField(max, shift)) return 0;
            const unsigned v = (p >> shift) & unsigned(max);
            // Expands to 16 bits with rounding: v = 16 with a maximum of 31 gives (16 * 65535 +
            // 15) / 31 = 33825.
            return int((v * 65535u + unsigned(max) / 2) / unsigned(max));
        };
        rgb->red = component(redMax, redShift);
        rgb->green = component(greenMax, greenShift);
        rgb->blue = component(blueMax, blueShift);
    } else if (cm) {
        // An index the map does not hold leaves `rgb` as the caller set it, and so does a missing
        // map.
        cm->lookup(int(p), &rgb->red, &rgb->green, &rgb->blue);
    }
}

void PixelFormat::print(char* str, int len) const {
    // Without room for the terminator nothing can be written.
    if (len <= 0) return;
    char buf[128];
    std::snprintf(buf, sizeof(buf), "depth %d (%dbpp)", depth, bpp);
    std::string text = buf;
    if (bpp != 8) text += bigEndian ? " big-endian" : " little-endian";
    if (!trueColour) {
        text += " colour-map";
    } else if (blueShift == 0 && greenShift > 0 && greenShift < redShift &&
               isPowerOfTwo(blueMax + 1, greenShift) && isPowerOfTwo(greenMax + 1, redShift - greenShift) &&
               isPowerOfTwo(redMax + 1, depth - redShift)) {
        // The short name is used when the fields adjoin without gaps and fill the depth exactly.
        // Depth 16 with shifts 11, 5 and 0 gives widths 16 - 11 = 5, 11 - 5 = 6 and 5, printed as
        // rgb565.
        std::snprintf(buf, sizeof(buf), " rgb%d%d%d", depth - redShift, redShift - greenShift, greenShift);
        text += buf;
    } else if (redShift == 0 && greenShift > 0 && greenShift < blueShift &&
               isPowerOfTwo(redMax + 1, greenShift) && isPowerOfTwo(greenMax + 1, blueShift - greenShift) &&
               isPowerOfTwo(blueMax + 1, depth - blueShift)) {
        std::snprintf(buf, sizeof(buf), " bgr%d%d%d", depth - blueShift, blueShift - greenShift, greenShift);
        text += buf;
    } else {
        // Layouts with gaps, odd maxima or another component order are spelled out in full.
        std::snprintf(buf, sizeof(buf), " rgb max %d,%d,%d shift %d,%d,%d", redMax, greenMax, blueMax,
                      redShift, greenShift, blueShift);
        text += buf;
    }
    strCopy(str, text.c_str(), len);
}

bool PixelFormat::parse(const char* str) {
    char word[4] = {0};
    int d1 = 0, d2 = 0, d3 = 0;
    // Three letters and three single digits must be present; anything after them is ignored.
    if (!str || std::sscanf(str, "%3s%1d%1d%1d", word, &d1, &d2, &d3) < 4) return false;
    if (d1 < 0 || d2 < 0 || d3 < 0) return false;
    const bool bgr = strcasecmp(word, "bgr") == 0;
    if (!bgr && strcasecmp(word, "rgb") != 0) return false;
    // The members are first touched here, after the checks, so a refused string leaves the format
    // unchanged.
    depth = d1 + d2 + d3;
    bpp = depth <= 8 ? 8 : depth <= 16 ? 16 : 32;
    trueColour = true;
    bigEndian = false;
    // The last digit describes the lowest field in both orders. For rgb565 green gets shift 5 and
    // maximum 63, and red gets shift 6 + 5 = 11 and maximum 31.
    greenShift = d3;
    greenMax = (1 << d2) - 1;
    if (bgr) {
        redShift = 0;
        redMax = (1 << d3) - 1;
        blueShift = d2 + d3;
        blueMax = (1 << d1) - 1;
    } else {
        blueShift = 0;
        blueMax = (1 << d3) - 1;
        redShift = d2 + d3;
        redMax = (1 << d1) - 1;
    }
    return true;
}

}  // namespace rfb
