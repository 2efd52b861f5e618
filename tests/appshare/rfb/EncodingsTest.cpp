// The Raw, RRE and Hextile encoders and decoders, in the standard rectangle form (the
// version-3 writer and reader, without this system's rectangle lengths): bytes derived by
// hand from the layouts, the choices the coders make, and round trips over pictures of every
// kind at 8, 16 and 32 bits per pixel.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/CMsgReaderV3.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgWriterV3.h"
#include "appshare/rfb/encodings/Hextile.h"
#include "appshare/rfb/encodings/RREEncoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/EncodeRig.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/WireBytes.h"

namespace {

using kvtest::EncodeRig;
using kvtest::RecordingGetter;
using kvtest::Wire;
using kvtest::decode;
using kvtest::paint;
using Bytes = std::vector<uint8_t>;

// Colours of rgb888 as pixel values.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST(RawEncoding, RowsGoOutAsTheyLieAndComeBackIntoTheirBand) {
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, 0x123456});
    EncodeRig rig(kvtest::rgb888());
    const Bytes raw = rig.write(rfb::Rect(1, 0, 3, 2), rfb::encodingRaw, &pb);
    Wire want;
    want.rect(1, 0, 2, 2, 0).pixel(kGreen, 4).pixel(kBlue, 4).pixel(kBlack, 4).pixel(0x123456, 4);
    EXPECT_EQ(raw, want.b);

    kvtest::RecordingCMsgHandler handler(3, 2, kvtest::rgb888());
    decode({raw}, &handler);
    // The reader's buffer holds one row at a time: one image call per row.
    EXPECT_EQ(handler.count("image 1,0 2x1"), 1u);
    EXPECT_EQ(handler.count("image 1,1 2x1"), 1u);
}

TEST(RreEncoding, OneColourIsNoSubrectanglesAndTheBackground) {
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 10, 10, std::vector<uint32_t>(100, kBlue));
    EncodeRig rig(kvtest::rgb888());
    Wire want;
    want.rect(0, 0, 10, 10, 2).u32(0).pixel(kBlue, 4);
    EXPECT_EQ(rig.write(pb.getRect(), rfb::encodingRRE, &pb), want.b);
}

TEST(RreEncoding, SubrectanglesByHand) {
    // 8 x 8 of white; black at (7, 0); a red 2 x 2 block at (1, 1). The threshold is 64 bytes.
    std::vector<uint32_t> px(64, kWhite);
    px[7] = kBlack;
    px[1 * 8 + 1] = px[1 * 8 + 2] = px[2 * 8 + 1] = px[2 * 8 + 2] = kRed;
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 8, 8, px);
    EncodeRig rig(kvtest::rgb888());
    // S, background, then per subrectangle: pixel, x, y, w, h (relative, U16 each).
    Wire want;
    want.rect(0, 0, 8, 8, 2).u32(2).pixel(kWhite, 4);
    want.pixel(kBlack, 4).u16(7).u16(0).u16(1).u16(1);
    want.pixel(kRed, 4).u16(1).u16(1).u16(2).u16(2);
    const Bytes rre = rig.write(pb.getRect(), rfb::encodingRRE, &pb);
    EXPECT_EQ(rre, want.b);
    EXPECT_EQ(rig.writer.rectsSent(rfb::encodingRRE), 1);

    kvtest::RecordingCMsgHandler handler(8, 8, kvtest::rgb888());
    decode({rre}, &handler);
    rfb::ManagedPixelBuffer expect;
    paint(&expect, kvtest::rgb888(), 8, 8, px);
    int stride;
    const uint8_t* e = expect.getPixelsRW(expect.getRect(), &stride);
    EXPECT_EQ(handler.pixels(), Bytes(e, e + 256));
}

TEST(RreEncoding, ARectangleWhoseRreWouldExceedItsAreaInBytesGoesOutAsRaw) {
    std::vector<uint32_t> px(100);
    for (int i = 0; i < 100; i++) px[size_t(i)] = ((i / 10 + i % 10) % 2) ? kBlack : kWhite;
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 10, 10, px);
    EncodeRig rig(kvtest::rgb888());
    const Bytes out = rig.write(pb.getRect(), rfb::encodingRRE, &pb);
    ASSERT_EQ(out.size(), 12u + 400u);
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 12), (Bytes{0, 0, 0, 0}));  // encoding Raw
    EXPECT_EQ(rig.writer.rectsSent(rfb::encodingRaw), 1);
    EXPECT_EQ(rig.writer.rectsSent(rfb::encodingRRE), 0);
}

TEST(RreEncoding, BackgroundChoiceStopsAtTheFirstFifthColour) {
    // The first row holds four colours once each; the fifth, far more frequent, is never counted.
    std::vector<uint32_t> px(16, 5);
    px[0] = 2;
    px[1] = 1;
    px[2] = 3;
    px[3] = 4;
    rdr::MemOutStream os;
    rfb::rreEncode32(px.data(), 4, 4, &os);
    uint32_t bg;
    std::memcpy(&bg, os.data(), 4);
    EXPECT_EQ(bg, 2u);
    // On equal counts the earlier colour wins; a larger count wins over order.
    std::vector<uint32_t> px2 = {7, 8, 8, 9};
    os.clear();
    EXPECT_EQ(rfb::rreEncode32(px2.data(), 4, 1, &os), -1);  // 4 bytes allowed: pays off never
    std::memcpy(&bg, os.data(), 4);
    EXPECT_EQ(bg, 8u);
}

TEST(RreEncoding, DecoderClipsSubrectanglesAndIgnoresACountWithTheTopBitSet) {
    // 4 x 2 at 8 bpp; a subrectangle reaching past the rectangle is cut to it.
    Wire clipped;
    clipped.rect(0, 0, 4, 2, 2).u32(1).pixel(0x11, 1).pixel(0x22, 1).u16(2).u16(1).u16(100).u16(100);
    Wire negative;
    negative.rect(0, 0, 4, 2, 2).u32(0x80000001).pixel(0x33, 1);
    kvtest::RecordingCMsgHandler handler(4, 2, kvtest::bgr233());
    decode({clipped.b}, &handler);
    EXPECT_EQ(handler.pixels(), (Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_EQ(handler.count("fill 2,1 2x1"), 1u);

    kvtest::RecordingCMsgHandler handler2(4, 2, kvtest::bgr233());
    decode({negative.b}, &handler2);
    EXPECT_EQ(handler2.pixels(), Bytes(8, 0x33));
    EXPECT_EQ(handler2.count("fill"), 1u);
}

TEST(HextileEncoding, TwentyByTwentyIsFourTilesAndRepeatedSolidsCarryNoPixel) {
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 20, 20, std::vector<uint32_t>(400, kBlue));
    RecordingGetter getter(&pb);
    EncodeRig rig(kvtest::rgb888());
    const Bytes out = rig.write(pb.getRect(), rfb::encodingHextile, &getter);
    const std::vector<rfb::Rect> tiles = {rfb::Rect(0, 0, 16, 16), rfb::Rect(16, 0, 20, 16),
                                          rfb::Rect(0, 16, 16, 20), rfb::Rect(16, 16, 20, 20)};
    EXPECT_EQ(getter.asked, tiles);
    // The first solid tile names its background (mask 2); the next ones, of the same colour,
    // carry mask 0 and nothing else.
    Wire want;
    want.rect(0, 0, 20, 20, 5).u8(2).pixel(kBlue, 4).u8(0).u8(0).u8(0);
    EXPECT_EQ(out, want.b);

    kvtest::RecordingCMsgHandler handler(20, 20, kvtest::rgb888());
    decode({out}, &handler);
    for (const rfb::Rect& t : tiles) {
        char line[64];
        std::snprintf(line, sizeof(line), "image %d,%d %dx%d", t.tl.x, t.tl.y, t.width(), t.height());
        EXPECT_EQ(handler.count(line), 1u) << line;
    }
}

TEST(HextileEncoding, TwoColourTilesNameBackgroundAndForegroundOnlyWhenTheyChange) {
    // Two 16 x 16 tiles of white with black: a 4 x 3 block at (2, 5) in the first, one pixel
    // at (0, 0) in the second.
    std::vector<uint32_t> px(32 * 16, kWhite);
    for (int y = 5; y < 8; y++)
        for (int x = 2; x < 6; x++) px[size_t(y * 32 + x)] = kBlack;
    px[16] = kBlack;
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 32, 16, px);
    EncodeRig rig(kvtest::rgb888());
    const Bytes out = rig.write(pb.getRect(), rfb::encodingHextile, &pb);
    // mask 2|4|8, background, foreground, count 1, x-y byte, w-1 h-1 byte; then mask 8 alone.
    Wire want;
    want.rect(0, 0, 32, 16, 5).u8(14).pixel(kWhite, 4).pixel(kBlack, 4).u8(1).u8(0x25).u8(0x32);
    want.u8(8).u8(1).u8(0x00).u8(0x00);
    EXPECT_EQ(out, want.b);
}

TEST(HextileEncoding, AnOverflowingTileGoesRawAndTheNextRepeatsItsBackground) {
    // A noise tile at 32 bpp (its subrectangles would exceed 1024 bytes), then a solid tile of
    // the colour the noise tile would have had as background.
    std::mt19937 rng(5);
    std::vector<uint32_t> px(32 * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) px[size_t(y * 32 + x)] = x < 16 ? (rng() & 0xFFFFFF) : kRed;
    px[0] = kRed;
    rfb::ManagedPixelBuffer pb;
    paint(&pb, kvtest::rgb888(), 32, 16, px);
    EncodeRig rig(kvtest::rgb888());
    const Bytes out = rig.write(pb.getRect(), rfb::encodingHextile, &pb);
    ASSERT_EQ(out.size(), 12u + 1 + 1024 + 1 + 4);
    EXPECT_EQ(out[12], rfb::hextileRaw);
    for (int y = 0; y < 16; y++)
        EXPECT_EQ(0, std::memcmp(&out[13 + size_t(y) * 64], &px[size_t(y) * 32], 64)) << "row " << y;
    Wire tail;
    tail.u8(2).pixel(kRed, 4);
    EXPECT_EQ(Bytes(out.end() - 5, out.end()), tail.b);

    kvtest::RecordingCMsgHandler handler(32, 16, kvtest::rgb888());
    decode({out}, &handler);
    int stride;
    const uint8_t* e = pb.getPixelsRW(pb.getRect(), &stride);
    EXPECT_EQ(handler.pixels(), Bytes(e, e + 32 * 16 * 4));
}

TEST(HextileEncoding, DecoderKeepsSubrectanglesOfANarrowTileInsideItsBuffer) {
    // A 4 x 4 tile whose subrectangle claims (15, 15) and 16 x 16: it lands in the tile
    // buffer beyond the tile and leaves the tile its background.
    Wire tile;
    tile.rect(0, 0, 4, 4, 5).u8(2 | 4 | 8).pixel(0x44, 1).pixel(0x55, 1).u8(1).u8(0xFF).u8(0xFF);
    kvtest::RecordingCMsgHandler handler(4, 4, kvtest::bgr233());
    decode({tile.b}, &handler);
    EXPECT_EQ(handler.pixels(), Bytes(16, 0x44));
}

// Every picture kind through every encoder and our decoders, at every pixel size, on a
// rectangle whose sides are not multiples of a tile.
TEST(EncodingRoundTrip, DecodedPixelsEqualTheSource) {
    const int w = 45, h = 37;
    std::vector<kvtest::RgbPicture> pictures = {kvtest::solidPicture(w, h, 10, 200, 30),
                                                kvtest::textPicture(w, h), kvtest::noisePicture(w, h)};
    // Few colours in small blocks: subrectangles of every shape.
    kvtest::RgbPicture blocks = kvtest::solidPicture(w, h, 255, 255, 255);
    std::mt19937 rng(9);
    for (int i = 0; i < 40; i++) {
        const int bx = int(rng() % w), by = int(rng() % h), bw = int(rng() % 9) + 1, bh = int(rng() % 9) + 1;
        const uint8_t c = uint8_t(rng() % 3 * 100);
        for (int y = by; y < std::min(h, by + bh); y++)
            for (int x = bx; x < std::min(w, bx + bw); x++)
                for (int k = 0; k < 3; k++)
                    blocks.rgb[(size_t(y) * w + size_t(x)) * 3 + size_t(k)] = uint8_t(c + k * 20);
    }
    pictures.push_back(blocks);
    const rfb::PixelFormat* formats[] = {&kvtest::bgr233(), &kvtest::rgb565(), &kvtest::rgb888()};
    for (const rfb::PixelFormat* pf : formats) {
        for (size_t p = 0; p < pictures.size(); p++) {
            rfb::ManagedPixelBuffer pb;
            kvtest::fillBuffer(pictures[p], *pf, &pb);
            int stride;
            const uint8_t* src = pb.getPixelsRW(pb.getRect(), &stride);
            const Bytes source(src, src + size_t(w) * h * size_t(pf->bpp / 8));
            for (unsigned enc : {0u, 2u, 5u}) {
                SCOPED_TRACE(testing::Message()
                             << "bpp " << pf->bpp << " picture " << p << " encoding " << enc);
                EncodeRig rig(*pf);
                // The whole picture, and a part of it away from the origin.
                const Bytes whole = rig.write(pb.getRect(), enc, &pb);
                const Bytes part = rig.write(rfb::Rect(7, 3, 40, 30), enc, &pb);
                kvtest::RecordingCMsgHandler handler(w, h, *pf);
                decode({whole, part}, &handler);
                EXPECT_TRUE(handler.pixels() == source);
            }
        }
    }
}

}  // namespace
