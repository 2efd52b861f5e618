// The tiles our ZRLE encoder writes, inflated by Python's zlib (tests/peers/zlib_blocks.py,
// one decompressobj for the rectangles of one stream) and checked against bytes derived by
// hand from the tile layout: subencoding byte (bit 7 run-length, bits 0-6 palette size),
// palette cpixels, then the tile data.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "appshare/rfb/encodings/ZRLEEncoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/EncodeRig.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"

namespace {

using kvtest::Bytes;

// Inflates the compressed data of each ZRLE rectangle (header 12, length L, L bytes) with
// Python, all of them on one stream; the tile bytes of each.
std::vector<Bytes> inflateWithPython(const std::vector<Bytes>& rects) {
    kvtest::TempDir dir;
    Bytes records;
    for (const Bytes& r : rects) records.insert(records.end(), r.begin() + 12, r.end());  // L and data
    kvtest::writeFile(dir.file("in.bin"), records);
    const kvtest::ToolResult run = kvtest::runTool(
        {"/usr/bin/python3", kvtest::sourceDir() + "/tests/peers/zlib_blocks.py", "inflate", dir.file("in.bin"),
         dir.file("out.bin")},
        dir);
    EXPECT_TRUE(run.exited0) << run.output;
    std::ifstream in(dir.file("out.bin"), std::ios::binary);
    const Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> tiles;
    for (size_t at = 0; at + 4 <= out.size();) {
        const size_t n = size_t(out[at]) << 24 | size_t(out[at + 1]) << 16 | size_t(out[at + 2]) << 8 | out[at + 3];
        tiles.emplace_back(out.begin() + long(at + 4), out.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    return tiles;
}

rfb::ManagedPixelBuffer* picture(rfb::ManagedPixelBuffer* pb, const rfb::PixelFormat& pf, int w, int h,
                                 uint32_t (*pixel)(int i)) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); i++) px[i] = pixel(int(i));
    kvtest::paint(pb, pf, w, h, px);
    return pb;
}

TEST(ZrleBytes, OneColourTwoColoursAndRunLengthsOnOneStream) {
    kvtest::EncodeRig rig(kvtest::rgb565());
    rfb::ManagedPixelBuffer one, two, runs;
    std::vector<Bytes> rects;
    // A one-colour 64 x 64 tile: 01 and one cpixel (2 bytes at 16 bpp).
    rects.push_back(rig.write(rfb::Rect(0, 0, 64, 64), rfb::encodingZRLE,
                              picture(&one, kvtest::rgb565(), 64, 64, [](int) { return 0xF81Fu; })));
    // Two colours alternating every pixel: packed, 1 bit per pixel: 01 0x55 per byte.
    rects.push_back(rig.write(rfb::Rect(0, 0, 64, 64), rfb::encodingZRLE,
                              picture(&two, kvtest::rgb565(), 64, 64, [](int i) { return i % 2 ? 0x07E0u : 0x001Fu; })));
    // Runs of 256, 255 and the rest (3585): plain run-length, lengths minus 1 in 255s.
    rects.push_back(rig.write(rfb::Rect(0, 0, 64, 64), rfb::encodingZRLE,
                              picture(&runs, kvtest::rgb565(), 64, 64, [](int i) {
                                  return i < 256 ? 0x1111u : i < 511 ? 0x2222u : 0x3333u;
                              })));
    const std::vector<Bytes> tiles = inflateWithPython(rects);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0], (Bytes{0x01, 0x1F, 0xF8}));
    Bytes packed{0x02, 0x1F, 0x00, 0xE0, 0x07};
    packed.insert(packed.end(), 512, 0x55);
    EXPECT_EQ(tiles[1], packed);
    Bytes rle{0x80, 0x11, 0x11, 255, 0, 0x22, 0x22, 254, 0x33, 0x33};
    rle.insert(rle.end(), 14, 255);  // 3584 = 14 x 255 + 14
    rle.push_back(14);
    EXPECT_EQ(tiles[2], rle);
}

TEST(ZrleBytes, CpixelFormsByClientFormat) {
    // A one-colour tile of red 0x11, green 0x22, blue 0x33 in each 32-bit format.
    struct Case {
        rfb::PixelFormat pf;
        Bytes cpixel;
    };
    const Case cases[] = {
        {rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), {0x33, 0x22, 0x11}},  // 24A
        {rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), {0x11, 0x22, 0x33}},   // 24B
        {rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8), {0x33, 0x22, 0x11}}, // 24B
        {rfb::PixelFormat(32, 32, false, true, 2047, 2047, 1023, 21, 10, 0), {}},               // whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pf.redShift);
        kvtest::RgbPicture pic = kvtest::solidPicture(8, 8, 0x11, 0x22, 0x33);
        rfb::ManagedPixelBuffer pb;
        kvtest::fillBuffer(pic, c.pf, &pb);
        kvtest::EncodeRig rig(c.pf);
        const std::vector<Bytes> tiles = inflateWithPython({rig.write(pb.getRect(), rfb::encodingZRLE, &pb)});
        ASSERT_EQ(tiles.size(), 1u);
        int stride;
        const uint8_t* px = pb.getPixelsRW(pb.getRect(), &stride);
        Bytes want{0x01};
        if (c.cpixel.empty())
            want.insert(want.end(), px, px + 4);
        else
            want.insert(want.end(), c.cpixel.begin(), c.cpixel.end());
        EXPECT_EQ(tiles[0], want);
    }
}

TEST(ZrleBytes, ARectangleTooTallForMaxLenGoesOutInPart) {
    struct Restore {
        int old = rfb::ZRLEEncoder::maxLen;
        ~Restore() { rfb::ZRLEEncoder::maxLen = old; }
    } restore;
    // One band of 16 x 64 at 8 bpp has room 1024 + 1 + 0 + 11 = 1036: three fit in 3200.
    rfb::ZRLEEncoder::maxLen = 3200;
    const kvtest::RgbPicture pic = kvtest::noisePicture(16, 400);
    rfb::ManagedPixelBuffer pb;
    kvtest::fillBuffer(pic, kvtest::bgr233(), &pb);
    kvtest::EncodeRig rig(kvtest::bgr233());
    rfb::Rect actual;
    EXPECT_FALSE(rig.writer.writeRect(pb.getRect(), rfb::encodingZRLE, &pb, &actual));
    EXPECT_EQ(actual, rfb::Rect(0, 0, 16, 192));
    const uint8_t* out = static_cast<const uint8_t*>(rig.os.data());
    const Bytes rect(out, out + rig.os.length());
    EXPECT_EQ(Bytes(rect.begin(), rect.begin() + 8), (Bytes{0, 0, 0, 0, 0, 16, 0, 192}));
    // Three raw tiles of noise: 1 + 1024 bytes each.
    const std::vector<Bytes> tiles = inflateWithPython({rect});
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_EQ(tiles[0].size(), 3u * 1025);
    int stride;
    const uint8_t* px = pb.getPixelsRW(pb.getRect(), &stride);
    EXPECT_EQ(tiles[0][0], 0x00);
    EXPECT_EQ(Bytes(tiles[0].begin() + 1, tiles[0].begin() + 1025), Bytes(px, px + 1024));
}

}  // namespace
