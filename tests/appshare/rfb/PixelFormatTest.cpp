// Pixel formats: the 16-byte wire form (hand-derived bytes), the text form both ways,
// equality, and the conversions between pixels and colours.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/pixels/ColourMap.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/support/ByteInStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using rfb::PixelFormat;

const PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

std::string printed(const PixelFormat& pf, int len = 256) {
    char buf[256];
    std::memset(buf, '#', sizeof(buf));
    pf.print(buf, len);
    return std::string(buf, strnlen(buf, sizeof(buf)));
}

bool sameFields(const PixelFormat& a, const PixelFormat& b) {
    return a.bpp == b.bpp && a.depth == b.depth && a.bigEndian == b.bigEndian &&
           a.trueColour == b.trueColour && a.redMax == b.redMax && a.greenMax == b.greenMax &&
           a.blueMax == b.blueMax && a.redShift == b.redShift && a.greenShift == b.greenShift &&
           a.blueShift == b.blueShift;
}

TEST(PixelFormat, PrintedForms) {
    struct Case {
        PixelFormat pf;
        const char* text;
    } cases[] = {
        {kRgb888, "depth 24 (32bpp) little-endian rgb888"},
        {PixelFormat(), "depth 8 (8bpp) bgr233"},
        {kRgb565, "depth 16 (16bpp) little-endian rgb565"},
        {PixelFormat(16, 16, true, true, 31, 63, 31, 0, 5, 11), "depth 16 (16bpp) big-endian bgr565"},
        {PixelFormat(32, 24, false, true, 255, 255, 255, 0, 16, 8),
         "depth 24 (32bpp) little-endian rgb max 255,255,255 shift 0,16,8"},
        {PixelFormat(16, 15, false, true, 31, 31, 15, 10, 5, 0),
         "depth 15 (16bpp) little-endian rgb max 31,31,15 shift 10,5,0"},
        {PixelFormat(8, 8, false, false), "depth 8 (8bpp) colour-map"},
        {PixelFormat(16, 8, true, false), "depth 8 (16bpp) big-endian colour-map"},
        // Values no real format has still print, without reaching undefined shifts.
        {PixelFormat(255, 255, false, true, 65535, 0, 1, 200, 100, 0),
         "depth 255 (255bpp) little-endian rgb max 65535,0,1 shift 200,100,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.pf), c.text);
    EXPECT_EQ(printed(kRgb888, 10), "depth 24 ");  // at most len - 1 characters
    char untouched[4] = {'x', 'y', 'z', 0};
    kRgb888.print(untouched, 0);
    EXPECT_STREQ(untouched, "xyz");
}

TEST(PixelFormat, ParsedForms) {
    PixelFormat pf;
    ASSERT_TRUE(pf.parse("rgb565"));
    EXPECT_TRUE(sameFields(pf, kRgb565));
    ASSERT_TRUE(pf.parse("RGB888"));
    EXPECT_TRUE(sameFields(pf, kRgb888));
    ASSERT_TRUE(pf.parse("bgr233"));
    EXPECT_TRUE(sameFields(pf, PixelFormat()));
    for (const char* bad : {"xyz888", "rgb56", "", "565rgb"}) {
        SCOPED_TRACE(bad);
        PixelFormat before = kRgb565;
        EXPECT_FALSE(before.parse(bad));
        EXPECT_TRUE(sameFields(before, kRgb565));
    }
}

TEST(PixelFormat, Equality) {
    struct Case {
        PixelFormat a, b;
        bool equal;
    } cases[] = {
        {PixelFormat(8, 8, false, false, 1, 2, 3, 4, 5, 6), PixelFormat(8, 8, false, false, 7, 7, 3, 0, 3, 6),
         true},
        {PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6), PixelFormat(8, 8, true, true, 7, 7, 3, 0, 3, 6),
         true},
        {kRgb565, PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), false},
        {kRgb888, PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16), false},
        {kRgb888, PixelFormat(32, 32, false, true, 255, 255, 255, 16, 8, 0), false},
        {PixelFormat(8, 8, false, false), PixelFormat(8, 8, false, true, 0, 0, 0, 0, 0, 0), false},
        {kRgb888, kRgb888, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equal(c.b), c.equal) << printed(c.a) << " / " << printed(c.b);
        EXPECT_EQ(c.b.equal(c.a), c.equal);
    }
}

TEST(PixelFormat, WireForm) {
    // bpp, depth, big-endian, true colour, red max, green max, blue max (U16 each), red,
    // green and blue shift, three reserved zero bytes.
    const Bytes rgb565be = {16, 16, 1, 1, 0x00, 0x1f, 0x00, 0x3f, 0x00, 0x1f, 11, 5, 0, 0, 0, 0};
    rdr::MemOutStream out;
    PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0).write(&out);
    const uint8_t* p = static_cast<const uint8_t*>(out.data());
    EXPECT_EQ(Bytes(p, p + out.length()), rgb565be);

    // Any non-zero flag reads as true; the reserved bytes are skipped, whatever they hold; the
    // byte after the 16 (a sentinel) stays unread.
    Bytes wire = {32, 24, 2, 0x80, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 16, 8, 0, 9, 9, 9, 0x5a};
    kvtest::ByteInStream in(wire, 3);
    PixelFormat pf;
    pf.read(&in);
    EXPECT_TRUE(sameFields(pf, PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0)));
    EXPECT_EQ(in.pos(), 16);
    EXPECT_EQ(in.readU8(), 0x5au);

    kvtest::ByteInStream shortWire(Bytes(rgb565be.begin(), rgb565be.end() - 1));
    EXPECT_THROW(pf.read(&shortWire), rdr::EndOfStream);
}

// Four fixed colours.
class FourColours : public rfb::ColourMap {
public:
    void lookup(int i, int* r, int* g, int* b) override {
        static const int colours[4][3] = {{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}, {65535, 0, 0}};
        if (i < 0 || i > 3) return;
        *r = colours[i][0];
        *g = colours[i][1];
        *b = colours[i][2];
    }
};

TEST(PixelFormat, PixelsAndColours) {
    const PixelFormat def;
    EXPECT_EQ(def.pixelFromRGB(65535, 0, 0), 7u);
    EXPECT_EQ(def.pixelFromRGB(0, 0, 65535), 3u << 6);
    EXPECT_EQ(kRgb565.pixelFromRGB(0, 65535, 0), 0x07e0u);
    EXPECT_EQ(kRgb888.pixelFromRGB(0x8000, 0x4000, 0xffff), 0x8040ffu);

    rfb::Colour c;
    def.rgbFromPixel(7, nullptr, &c);
    EXPECT_EQ(c, rfb::Colour(65535, 0, 0));
    kRgb565.rgbFromPixel(0x001f, nullptr, &c);
    EXPECT_EQ(c, rfb::Colour(0, 0, 65535));

    // Colour maps: the nearest of 2^depth entries, the earlier one on a tie; none without a map.
    FourColours map;
    const PixelFormat cm(8, 2, false, false);
    EXPECT_EQ(cm.pixelFromRGB(60000, 100, 0, &map), 1u);  // entry 3 is as near
    EXPECT_EQ(cm.pixelFromRGB(0, 50000, 0, &map), 2u);
    EXPECT_EQ(cm.pixelFromRGB(0, 50000, 0, nullptr), 0u);
    cm.rgbFromPixel(2, &map, &c);
    EXPECT_EQ(c, rfb::Colour(0, 65535, 0));

    // A peer's field without bits reads as 0 instead of dividing by zero.
    PixelFormat(16, 16, false, true, 0, 63, 31, 11, 5, 40).rgbFromPixel(0xffff, nullptr, &c);
    EXPECT_EQ(c, rfb::Colour(0, 65535, 0));
}

}  // namespace
