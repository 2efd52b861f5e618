// Pixel buffers: fills, image copies, overlapping copies, masked writes clipped to the buffer,
// and a managed buffer that grows only when it must.
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rfb::ManagedPixelBuffer;
using rfb::PixelFormat;
using rfb::Rect;

const PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

uint32_t pixel32(ManagedPixelBuffer& pb, int x, int y) {
    int stride;
    const uint8_t* p = pb.getPixelsR(Rect(x, y, x + 1, y + 1), &stride);
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every pixel of a 32-bit buffer gets a value telling where it is: y * 1000 + x.
void numberPixels(ManagedPixelBuffer& pb) {
    for (int y = 0; y < pb.height(); y++)
        for (int x = 0; x < pb.width(); x++) pb.fillRect(Rect(x, y, x + 1, y + 1), uint32_t(y * 1000 + x));
}

TEST(PixelBuffer, FillImageAndGetImage) {
    ManagedPixelBuffer pb(kRgb565, 8, 4);
    pb.fillRect(pb.getRect(), 0x1234);
    pb.fillRect(Rect(2, 1, 5, 3), 0xabcd);
    std::vector<uint16_t> out(3 * 2);
    pb.getImage(out.data(), Rect(1, 1, 4, 3));
    EXPECT_EQ(out, (std::vector<uint16_t>{0x1234, 0xabcd, 0xabcd, 0x1234, 0xabcd, 0xabcd}));

    // A source with rows 5 pixels apart into a 2 x 2 rectangle.
    const uint16_t src[10] = {1, 2, 0, 0, 0, 3, 4, 0, 0, 0};
    pb.imageRect(Rect(6, 2, 8, 4), src, 5);
    std::vector<uint16_t> corner(4);
    pb.getImage(corner.data(), Rect(6, 2, 8, 4));
    EXPECT_EQ(corner, (std::vector<uint16_t>{1, 2, 3, 4}));

    // Output rows `outStride` apart leave the gaps alone.
    std::vector<uint16_t> wide(6, 0xffff);
    pb.getImage(wide.data(), Rect(6, 2, 8, 4), 3);
    EXPECT_EQ(wide, (std::vector<uint16_t>{1, 2, 0xffff, 3, 4, 0xffff}));

    ManagedPixelBuffer bytes(PixelFormat(), 4, 2);
    bytes.fillRect(bytes.getRect(), 0x1e7);  // an 8-bit buffer keeps the low byte
    std::vector<uint8_t> b(8);
    bytes.getImage(b.data(), bytes.getRect());
    EXPECT_EQ(b, std::vector<uint8_t>(8, 0xe7));
}

TEST(PixelBuffer, OverlappingCopiesReproduceTheSource) {
    struct Case {
        rfb::Point delta;
    } cases[] = {{{0, 1}}, {{0, -1}}, {{1, 0}}, {{-2, 0}}, {{1, 1}}, {{-1, -2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x << "," << c.delta.y);
        ManagedPixelBuffer pb(kRgb888, 10, 10);
        numberPixels(pb);
        const Rect dest(3, 3, 8, 8);
        pb.copyRect(dest, c.delta);
        for (int y = 0; y < 10; y++) {
            for (int x = 0; x < 10; x++) {
                const bool inside = x >= 3 && x < 8 && y >= 3 && y < 8;
                const int sx = inside ? x - c.delta.x : x;
                const int sy = inside ? y - c.delta.y : y;
                ASSERT_EQ(pixel32(pb, x, y), uint32_t(sy * 1000 + sx)) << x << "," << y;
            }
        }
    }
}

TEST(PixelBuffer, MaskRectClipsAndKeepsTheMaskColumns) {
    // A 10 x 2 rectangle starting 3 pixels left of the buffer: mask rows of 2 bytes, most
    // significant bit first. Row 0: 1110 0000 01 -> bits at columns 0, 1, 2 and 9; row 1:
    // 0001 1000 00 -> columns 3 and 4.
    const uint8_t mask[4] = {0xe0, 0x40, 0x18, 0x00};
    std::vector<uint32_t> pixels(20);
    for (int i = 0; i < 20; i++) pixels[size_t(i)] = uint32_t(500 + i);
    const Rect r(-3, 1, 7, 3);

    ManagedPixelBuffer pb(kRgb888, 8, 4);
    pb.fillRect(pb.getRect(), 1);
    pb.maskRect(r, pixels.data(), mask);
    // Visible: columns 3...9 of r at buffer x 0...6. Row 0 sets column 9 (x 6) from pixel 9;
    // row 1 sets columns 3 and 4 (x 0, 1) from pixels 13 and 14. Columns 0-2 lie outside.
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 8; x++) {
            uint32_t want = 1;
            if (y == 1 && x == 6) want = 509;
            if (y == 2 && x == 0) want = 513;
            if (y == 2 && x == 1) want = 514;
            EXPECT_EQ(pixel32(pb, x, y), want) << x << "," << y;
        }
    }

    ManagedPixelBuffer solid(kRgb888, 8, 4);
    solid.fillRect(solid.getRect(), 1);
    solid.maskRect(r, 0x77u, mask);
    EXPECT_EQ(pixel32(solid, 6, 1), 0x77u);
    EXPECT_EQ(pixel32(solid, 0, 2), 0x77u);
    EXPECT_EQ(pixel32(solid, 2, 2), 1u);
    solid.maskRect(Rect(20, 20, 30, 22), 0x99u, mask);  // wholly outside: nothing
    EXPECT_EQ(pixel32(solid, 7, 3), 1u);
}

TEST(PixelBuffer, ManagedBufferGrowsOnlyWhenItMust) {
    kvtest::RecordingLogger log;
    log.listen("PixelBuffer");
    ManagedPixelBuffer pb(kRgb888, 100, 50);
    EXPECT_EQ(log.lines, std::vector<std::string>{"PixelBuffer: reallocating managed buffer (100x50)"});
    EXPECT_EQ(pb.dataLen(), 100u * 50 * 4);

    log.lines.clear();
    pb.setSize(10, 10);
    pb.setSize(100, 50);
    pb.setPF(kRgb565);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(pb.dataLen(), 100u * 50 * 4);

    pb.setSize(200, 50);  // 16-bit now: exactly what is allocated
    EXPECT_TRUE(log.lines.empty());
    pb.setSize(201, 50);
    EXPECT_EQ(log.lines, std::vector<std::string>{"PixelBuffer: reallocating managed buffer (201x50)"});
    EXPECT_EQ(pb.dataLen(), 201u * 50 * 2);

    ManagedPixelBuffer empty(kRgb888, 0, 0);  // nothing to allocate, nothing logged
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(empty.dataLen(), 0u);
}

}  // namespace
