// The cursor image: two-colour bitmaps, cropping to the opaque pixels and the hotspot, and the
// outline.
#include "appshare/rfb/pixels/Cursor.h"
#include "appshare/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using rfb::Cursor;
using rfb::Rect;

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

// A cursor of `w` x `h` pixels, every pixel `fill`, nothing opaque.
std::unique_ptr<Cursor> makeCursor(int w, int h, uint32_t fill = 0) {
    // Format and size have to be set before the fill, and the size before maskLen() is used.
    // Clearing the mask gives each test a known start, in which only the pixels it sets are
    // opaque.
    auto c = std::make_unique<Cursor>();
    c->setPF(kRgb888);
    c->setSize(w, h);
    c->fillRect(c->getRect(), fill);
    std::memset(c->mask, 0, size_t(c->maskLen()));
    return c;
}

// The mask holds one bit per pixel, the leftmost in the highest bit, and each row starts on a new
// byte. At width 32 a row takes 4 bytes, so (19,19) is byte 19 * 4 + 2 = 78, bit 0x80 >> 3 = 0x10.
void setOpaque(Cursor& c, int x, int y, uint32_t pixel) {
    c.fillRect(Rect(x, y, x + 1, y + 1), pixel);
    c.mask[y * ((c.width() + 7) / 8) + x / 8] |= uint8_t(0x80 >> (x % 8));
}

bool opaque(const Cursor& c, int x, int y) {
    return c.mask[y * ((c.width() + 7) / 8) + x / 8] & (0x80 >> (x % 8));
}

uint32_t pixelAt(Cursor& c, int x, int y) {
    int stride;
    uint32_t v;
    // Four bytes are right only because every cursor here is kRgb888, at 32 bpp. The stride is not
    // needed for a single pixel.
    std::memcpy(&v, c.getPixelsR(Rect(x, y, x + 1, y + 1), &stride), 4);
    return v;
}

TEST(Cursor, BitmapOfATwoColourCursor) {
    const uint32_t black = 0, white = 0xffffff;
    // Row 0: B W B B, row 1: W W B W; (3,1) is transparent and red, which does not count.
    auto c = makeCursor(4, 2);
    const uint32_t rows[2][4] = {{black, white, black, black}, {white, white, black, 0xff0000}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) setOpaque(*c, x, y, rows[y][x]);
    // At width 4 a row is one byte, so mask[1] is row 1, and 0xef clears 0x10, the bit of x = 3.
    c->mask[1] &= 0xef;  // (3,1) transparent
    // 1 is neither of the two colours, so both values must be written by getBitmap.
    rfb::Pixel pix0 = 1, pix1 = 1;
    // The caller owns the returned array, hence the unique_ptr; null means that the opaque pixels
    // have more than two colours.
    std::unique_ptr<uint8_t[]> bitmap(c->getBitmap(&pix0, &pix1));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pix0, black);  // the first colour met
    EXPECT_EQ(pix1, white);
    EXPECT_EQ(bitmap[0], 0x40);  // 0100
    // A set bit stands for pix1. The transparent pixel at x = 3 leaves its bit at 0.
    EXPECT_EQ(bitmap[1], 0xc0);  // 1100

    // This also sets the mask bit again, so the red that was ignored before now counts.
    setOpaque(*c, 3, 1, 0xff0000);  // a third colour
    EXPECT_EQ(c->getBitmap(&pix0, &pix1), nullptr);
}

TEST(Cursor, CropKeepsTheOpaquePixelsAndTheHotspot) {
    kvtest::RecordingLogger log;
    log.listen("Cursor");
    struct Case {
        rfb::Point hotspot;
        // The kept box is that of the opaque pixels, 4 to 20 each way, widened to take in the
        // hotspot's pixel. Hotspot (25,25) moves the far edge to 26, (0,0) moves the near edge to
        // 0, and (10,10) lies inside and changes nothing.
        Rect kept;  // in the old cursor's coordinates
    } cases[] = {
        {{0, 0}, Rect(0, 0, 20, 20)},
        {{25, 25}, Rect(4, 4, 26, 26)},
        {{10, 10}, Rect(4, 4, 20, 20)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.hotspot.x << "," << k.hotspot.y);
        auto c = makeCursor(32, 32, 0x111111);
        // Each opaque pixel gets its own value, from 404 to 1919, none equal to the fill, so a row
        // or column copied to the wrong place shows up.
        for (int y = 4; y < 20; y++)
            for (int x = 4; x < 20; x++) setOpaque(*c, x, y, uint32_t(y * 100 + x));
        c->hotspot = k.hotspot;
        c->crop();
        ASSERT_EQ(c->width(), k.kept.width());
        ASSERT_EQ(c->height(), k.kept.height());
        // The hotspot moves with the origin: (25,25) becomes (21,21) when the box starts at (4,4).
        EXPECT_EQ(c->hotspot, k.hotspot - k.kept.tl);
        for (int y = 0; y < c->height(); y++) {
            for (int x = 0; x < c->width(); x++) {
                const int ox = x + k.kept.tl.x, oy = y + k.kept.tl.y;
                const bool wasOpaque = ox >= 4 && ox < 20 && oy >= 4 && oy < 20;
                ASSERT_EQ(opaque(*c, x, y), wasOpaque) << x << "," << y;
                ASSERT_EQ(pixelAt(*c, x, y), wasOpaque ? uint32_t(oy * 100 + ox) : 0x111111u);
            }
        }
    }
    EXPECT_TRUE(log.has("Cursor: cropping 32x32 to 20x20"));
}

TEST(Cursor, CropWithTheHotspotBeyondTheCursorChangesNothing) {
    kvtest::RecordingLogger log;
    log.listen("Cursor");
    auto c = makeCursor(32, 32);
    setOpaque(*c, 4, 4, 9);
    setOpaque(*c, 19, 19, 9);
    // The box now starts at 4 and is 36 wide, so it ends at 40, past the cursor's 32 pixels. crop
    // logs this and leaves size, hotspot and mask alone.
    c->hotspot = rfb::Point(40, 40);
    c->crop();
    EXPECT_EQ(c->width(), 32);
    EXPECT_EQ(c->height(), 32);
    EXPECT_EQ(c->hotspot, rfb::Point(40, 40));
    EXPECT_TRUE(opaque(*c, 19, 19));
    // The size message is logged before the box is checked, so it appears although nothing is
    // cropped.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Cursor: cropping 32x32 to 36x36",
                                        "Cursor: crop: rectangle 4,4 36x36 lies outside the cursor"}));
}

TEST(Cursor, OutlineGrowsTheMaskWithoutDiagonals) {
    // A 5x5 cursor leaves a ring of pixels beyond the expected outline, so growth by more than one
    // pixel would be seen.
    auto c = makeCursor(5, 5, 0x123456);
    setOpaque(*c, 2, 2, 0xabcdef);
    c->drawOutline(0x00ff00);
    for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 5; x++) {
            const bool centre = x == 2 && y == 2;
            const bool border = (x == 2 && (y == 1 || y == 3)) || (y == 2 && (x == 1 || x == 3));
            EXPECT_EQ(opaque(*c, x, y), centre || border) << x << "," << y;
            if (centre) {
                EXPECT_EQ(pixelAt(*c, x, y), 0xabcdefu);
            }
            if (border) {
                EXPECT_EQ(pixelAt(*c, x, y), 0x00ff00u);
            }
        }
    }
}

TEST(Cursor, MaskIsReallocatedOnlyToGrow) {
    auto c = makeCursor(32, 32);
    const uint8_t* mask = c->mask;
    c->setSize(8, 8);
    c->setSize(32, 32);
    // Shrinking keeps the larger buffer, so growing back to 32x32 fits in it. A pointer taken from
    // mask should not be relied on once the cursor grows beyond that.
    EXPECT_EQ(c->mask, mask);
    c->setSize(64, 64);
    EXPECT_EQ(c->maskLen(), 8 * 64);
}

}  // namespace
