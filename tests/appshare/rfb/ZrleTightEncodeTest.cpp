// The ZRLE and Tight encoders in the standard rectangle form (version-3 writer and reader):
// the cpixel form each client format gets, round trips over every kind of picture on one
// continuous deflate stream, a rectangle cut short by maxLen, and the forms the Tight encoder
// chooses, with their bytes derived by hand from the layouts.
#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings/TightEncoder.h"
#include "appshare/rfb/encodings/ZRLE.h"
#include "appshare/rfb/encodings/ZRLEEncoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/EncodeRig.h"
#include "appshare/support/TestFrames.h"

namespace {

using kvtest::Bytes;
using kvtest::EncodeRig;
using kvtest::Wire;

// Formats of the cpixel rule: little- and big-endian rgb888, shifts 24/16/8, and one whose
// colours need all four bytes.
const rfb::PixelFormat kRgb888Be(32, 24, true, true, 255, 255, 255, 16, 8, 0);
const rfb::PixelFormat kHigh888Le(32, 24, false, true, 255, 255, 255, 24, 16, 8);
const rfb::PixelFormat kWide(32, 32, false, true, 2047, 2047, 1023, 21, 10, 0);

struct FormCase {
    const rfb::PixelFormat* pf;
    rfb::ZrleForm form;
    const char* name;
};

const FormCase kForms[] = {
    {&kvtest::bgr233(), rfb::ZrleForm::p8, "bgr233"},
    {&kvtest::rgb565(), rfb::ZrleForm::p16, "rgb565"},
    {&kvtest::rgb888(), rfb::ZrleForm::p24A, "rgb888_le_24A"},
    {&kRgb888Be, rfb::ZrleForm::p24B, "rgb888_be_24B"},
    {&kHigh888Le, rfb::ZrleForm::p24B, "high888_le_24B"},
    {&kWide, rfb::ZrleForm::p32, "wide_32"},
};

class ZrleForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ZrleForms, TwentyRectanglesOnOneStreamComeBackPixelIdentical) {
    const FormCase c = GetParam();
    EXPECT_EQ(rfb::zrleForm(*c.pf), c.form);
    const int w = 200, h = 150;
    const kvtest::RgbPicture pic = kvtest::mixedPicture(w, h, 140, 100);
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, *c.pf, &source);
    EncodeRig rig(*c.pf);
    std::vector<Bytes> rects;
    for (int i = 0; i < 20; i++) {
        const int x = (i * 37) % 120, y = (i * 23) % 90;
        rects.push_back(rig.write(rfb::Rect(x, y, x + 20 + (i * 13) % 80, y + 10 + (i * 7) % 60), rfb::encodingZRLE,
                                  &source));
    }
    rects.push_back(rig.write(source.getRect(), rfb::encodingZRLE, &source));
    kvtest::RecordingCMsgHandler handler(w, h, *c.pf);
    kvtest::decode(rects, &handler);
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    EXPECT_TRUE(handler.pixels() == Bytes(want, want + size_t(w) * h * size_t(c.pf->bpp / 8)));
}

INSTANTIATE_TEST_SUITE_P(Formats, ZrleForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

// Restores maxLen when a test leaves.
struct MaxLenScope {
    explicit MaxLenScope(int v) : old(rfb::ZRLEEncoder::maxLen) { rfb::ZRLEEncoder::maxLen = v; }
    ~MaxLenScope() { rfb::ZRLEEncoder::maxLen = old; }
    int old;
};

TEST(ZrleEncoder, ARectangleTallerThanTheRoomLeftGoesOutInPartWithTheCodedRowsInItsHeader) {
    const kvtest::RgbPicture pic = kvtest::noisePicture(64, 300);
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, kvtest::rgb565(), &source);
    EncodeRig rig(kvtest::rgb565());
    // One band of 64 x 64 at 2 bytes needs 8192 + 2 + 11 bytes of room: two bands fit in 20000.
    MaxLenScope scope(20000);
    rfb::Rect actual;
    EXPECT_FALSE(rig.writer.writeRect(source.getRect(), rfb::encodingZRLE, &source, &actual));
    EXPECT_EQ(actual, rfb::Rect(0, 0, 64, 128));
    const uint8_t* out = static_cast<const uint8_t*>(rig.os.data());
    Wire header;
    header.rect(0, 0, 64, 128, rfb::encodingZRLE);
    EXPECT_EQ(Bytes(out, out + 12), header.b);

    kvtest::RecordingCMsgHandler handler(64, 300, kvtest::rgb565());
    kvtest::decode({Bytes(out, out + rig.os.length())}, &handler);
    EXPECT_EQ(handler.count("image"), 2u);

    // Not even the first band fits.
    rfb::ZRLEEncoder::maxLen = 1000;
    EXPECT_THROW(rig.writer.writeRect(source.getRect(), rfb::encodingZRLE, &source, &actual), rdr::Exception);
}

// --- Tight ---

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The pixels agree; in 24-bit mode the top byte of a decoded pixel is 2 and is not compared.
bool sameColours(const Bytes& got, const uint8_t* want, size_t n, bool mode24) {
    if (got.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (got[i] != want[i] && !(mode24 && i % 4 == 3)) {
            ADD_FAILURE() << "first difference at byte " << i;
            return false;
        }
    return true;
}

// The rectangles an update holds, as the recording handler lists their beginnings.
std::vector<std::string> begins(const kvtest::RecordingCMsgHandler& h) {
    std::vector<std::string> out;
    for (const std::string& c : h.calls)
        if (c.compare(0, 6, "begin ") == 0) out.push_back(c.substr(6));
    return out;
}

// A Tight rig whose framebuffer is the picture's size.
struct TightRig : EncodeRig {
    TightRig(const rfb::PixelFormat& pf, int w, int h) : EncodeRig(pf) {
        cp.width = w;
        cp.height = h;
    }
};

TEST(TightEncoder, OneColourIsOneFillWhetherFoundBySearchOrByThePalette) {
    for (int size : {1000, 50}) {
        SCOPED_TRACE(size);
        rfb::ManagedPixelBuffer pb;
        kvtest::paint(&pb, kvtest::rgb888(), size, size, std::vector<uint32_t>(size_t(size) * size, kRed));
        TightRig rig(kvtest::rgb888(), size, size);
        // Header, control byte 0x80, the Tight pixel: pure red travels as 255, 0, 0.
        Wire want;
        want.rect(0, 0, size, size, rfb::encodingTight).u8(0x80).u8(255).u8(0).u8(0);
        EXPECT_EQ(rig.write(pb.getRect(), rfb::encodingTight, &pb), want.b);
    }
}

TEST(TightEncoder, NumCodedRectsIsUnsettledFrom4096PixelsAndCountsPiecesBelow) {
    TightRig rig(kvtest::rgb888(), 4000, 100);
    std::unique_ptr<rfb::Encoder> e(rfb::vncEncodeTight::create(&rig.writer));
    struct Case {
        int w, h, want;
    };
    for (const Case& c : {Case{100, 100, 0}, Case{60, 60, 1}, Case{64, 64, 0}, Case{4000, 1, 2}, Case{63, 65, 1}}) {
        rfb::Rect r(0, 0, c.w, c.h);
        EXPECT_EQ(e->NumCodedRects(r), c.want) << c.w << "x" << c.h;
    }
}

TEST(TightEncoder, AWideRectangleWithoutSolidAreasIsCutIn2048And952By32Rows) {
    // Noise in which a component now and then repeats its left neighbour: too rough for the
    // smoothness test (pure noise can pass it by the shape of its histogram, and go as JPEG).
    kvtest::RgbPicture pic = kvtest::noisePicture(3000, 40);
    for (size_t i = 3; i < pic.rgb.size(); i += 97) pic.rgb[i] = pic.rgb[i - 3];
    rfb::ManagedPixelBuffer pb;
    kvtest::fillBuffer(pic, kvtest::rgb888(), &pb);
    TightRig rig(kvtest::rgb888(), 3000, 40);
    const Bytes out = rig.write(pb.getRect(), rfb::encodingTight, &pb);
    ASSERT_EQ(rig.writer.rectsSent(rfb::encodingTight), 4);
    std::vector<Bytes> none;
    Wire w;
    w.u8(0).u8(0).u16(4).bytes(out);
    kvtest::ByteInStream in(w.b);
    kvtest::RecordingCMsgHandler handler(3000, 40, kvtest::rgb888());
    rfb::CMsgReaderV3 reader(&handler, &in);
    for (int i = 0; i < 5; i++) reader.readMsg();
    EXPECT_EQ(begins(handler), (std::vector<std::string>{"0,0 2048x32 7", "2048,0 952x32 7", "0,32 2048x8 7",
                                                          "2048,32 952x8 7"}));
    int stride;
    const uint8_t* want = pb.getPixelsRW(pb.getRect(), &stride);
    EXPECT_TRUE(sameColours(handler.pixels(), want, 3000 * 40 * 4, true));
}

TEST(TightEncoder, TwoColoursAreFullColourBelow32PixelsAndABitmapFrom32) {
    // 5 x 4 = 20 pixels: at most 20 / 96 = 0 colours, and 20 < 32: full colour on stream 0.
    std::vector<uint32_t> px20(20, kWhite);
    px20[3] = kBlue;
    rfb::ManagedPixelBuffer pb20;
    kvtest::paint(&pb20, kvtest::rgb888(), 5, 4, px20);
    TightRig rig20(kvtest::rgb888(), 5, 4);
    const Bytes full = rig20.write(pb20.getRect(), rfb::encodingTight, &pb20);
    ASSERT_GT(full.size(), 14u);
    EXPECT_EQ(full[12], 0x00);
    // 60 bytes of Tight pixels: compressed, with a compact length of one byte.
    EXPECT_EQ(size_t(full[13]), full.size() - 14);

    // 8 x 5 = 40 pixels: two colours. Stream 1 with the palette filter, 2 colours, the more
    // frequent as background; 5 bitmap bytes (bit 1 = foreground) go raw, under 12 bytes.
    std::vector<uint32_t> px40(40, kWhite);
    px40[3] = kBlue;
    px40[8 * 4 + 7] = kBlue;
    rfb::ManagedPixelBuffer pb40;
    kvtest::paint(&pb40, kvtest::rgb888(), 8, 5, px40);
    TightRig rig40(kvtest::rgb888(), 8, 5);
    Wire want;
    want.rect(0, 0, 8, 5, rfb::encodingTight).u8(0x50).u8(0x01).u8(0x01);
    want.u8(255).u8(255).u8(255).u8(0).u8(0).u8(255);
    want.u8(0x10).u8(0).u8(0).u8(0).u8(0x01);
    EXPECT_EQ(rig40.write(pb40.getRect(), rfb::encodingTight, &pb40), want.b);
}

TEST(TightEncoder, NinetySevenColoursGoIndexedWithTheMostFrequentFirst) {
    // 100 x 100: colour k fills row k (k < 96) and the last 4 rows hold colours 96 (3 rows)
    // and 0 (its row and one more): at most 10000 / 96 = 104 colours.
    std::vector<uint32_t> px(10000);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) px[size_t(y) * 100 + size_t(x)] = uint32_t(y < 96 ? y : y < 99 ? 96 : 0) * 0x010203;
    rfb::ManagedPixelBuffer pb;
    kvtest::paint(&pb, kvtest::rgb888(), 100, 100, px);
    TightRig rig(kvtest::rgb888(), 100, 100);
    const Bytes out = rig.write(pb.getRect(), rfb::encodingTight, &pb);
    ASSERT_GT(out.size(), 16u + 97 * 3);
    EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 15), (Bytes{0x60, 0x01, 96}));
    // Colour 96 (300 pixels) first, then colour 0 (200 pixels).
    EXPECT_EQ(Bytes(out.begin() + 15, out.begin() + 21), (Bytes{0x60, 0xC1, 0x20, 0, 0, 0}));
    kvtest::RecordingCMsgHandler handler(100, 100, kvtest::rgb888());
    kvtest::decode({out}, &handler);
    int stride;
    const uint8_t* want = pb.getPixelsRW(pb.getRect(), &stride);
    EXPECT_TRUE(sameColours(handler.pixels(), want, 40000, true));
}

TEST(TightEncoder, APhotographGoesAsJpegIn24BitModeAndAsFullColourAt8Bits) {
    const kvtest::RgbPicture photo = kvtest::photoPicture(64, 64);
    rfb::ManagedPixelBuffer pb;
    kvtest::fillBuffer(photo, kvtest::rgb888(), &pb);
    TightRig rig(kvtest::rgb888(), 64, 64);
    const Bytes jpeg = rig.write(pb.getRect(), rfb::encodingTight, &pb);
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg[12], 0x90);
    const size_t len = size_t(jpeg[13] & 0x7F) | size_t(jpeg[14] & 0x7F) << 7;
    ASSERT_TRUE(jpeg[13] & 0x80);
    ASSERT_EQ(jpeg.size(), 15 + len);
    EXPECT_EQ(Bytes(jpeg.begin() + 15, jpeg.begin() + 17), (Bytes{0xFF, 0xD8}));

    rfb::ManagedPixelBuffer pb8;
    kvtest::fillBuffer(photo, kvtest::bgr233(), &pb8);
    TightRig rig8(kvtest::bgr233(), 64, 64);
    const Bytes full = rig8.write(pb8.getRect(), rfb::encodingTight, &pb8);
    ASSERT_GT(full.size(), 13u);
    EXPECT_EQ(full[12], 0x00);
    kvtest::RecordingCMsgHandler handler(64, 64, kvtest::bgr233());
    kvtest::decode({full}, &handler);
    int stride;
    const uint8_t* want = pb8.getPixelsRW(pb8.getRect(), &stride);
    EXPECT_TRUE(handler.pixels() == Bytes(want, want + 64 * 64));
}

TEST(TightEncoder, LosslessFormsRoundTripOnTheirStreamsIncludingTheGradientFilter) {
    // Quality -1 turns JPEG into the gradient filter; the pictures give every form.
    struct Case {
        const rfb::PixelFormat* pf;
        int quality;
    };
    const rfb::PixelFormat rgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
    for (const Case& c : {Case{&kvtest::rgb888(), 6}, Case{&kvtest::rgb888(), -1}, Case{&kvtest::rgb565(), -1},
                          Case{&rgb555, 6}, Case{&kvtest::bgr233(), 6}}) {
        SCOPED_TRACE(testing::Message() << c.pf->bpp << " bpp, quality " << c.quality);
        const int w = 300, h = 200;
        kvtest::RgbPicture pic = kvtest::textPicture(w, h);
        const kvtest::RgbPicture photo = kvtest::photoPicture(w, h);
        for (size_t i = size_t(w) * 100 * 3; i < pic.rgb.size(); i++) pic.rgb[i] = photo.rgb[i];
        for (int y = 20; y < 90; y++)
            for (int x = 200; x < 290; x++) pic.rgb[(size_t(y) * w + size_t(x)) * 3] = 7;  // a solid area
        rfb::ManagedPixelBuffer pb;
        kvtest::fillBuffer(pic, *c.pf, &pb);
        TightRig rig(*c.pf, w, h);
        rfb::Rect actual;
        rig.writer.writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingTight, &pb, &actual);  // creates the encoder
        rig.os.clear();
        // The writer made the encoder; a second one on the same writer is the one set here.
        std::unique_ptr<rfb::Encoder> e(rfb::vncEncodeTight::create(&rig.writer));
        static_cast<rfb::vncEncodeTight*>(e.get())->setQualityLevel(c.quality);
        ASSERT_TRUE(e->writeRect(rfb::Rect(0, 0, w, 100), &pb, nullptr));
        ASSERT_TRUE(e->writeRect(rfb::Rect(0, 100, w, h), &pb, nullptr));
        const int64_t n = rig.writer.rectsSent(rfb::encodingTight) - 1;
        const uint8_t* out = static_cast<const uint8_t*>(rig.os.data());
        Wire w2;
        w2.u8(0).u8(0).u16(uint32_t(n)).bytes(Bytes(out, out + rig.os.length()));
        kvtest::ByteInStream in(w2.b);
        kvtest::RecordingCMsgHandler handler(w, h, *c.pf);
        rfb::CMsgReaderV3 reader(&handler, &in);
        for (int64_t i = 0; i <= n; i++) reader.readMsg();
        int stride;
        const uint8_t* want = pb.getPixelsRW(pb.getRect(), &stride);
        const Bytes got = handler.pixels();
        const size_t bpp = size_t(c.pf->bpp / 8);
        if (c.quality == -1) {
            // 24-bit mode pixels come back with 2 in their top byte.
            size_t diff = 0;
            for (size_t i = 0; i < got.size(); i++)
                if (got[i] != want[i] && !(bpp == 4 && i % 4 == 3)) diff++;
            EXPECT_EQ(diff, 0u);
        } else {
            // JPEG may take the photograph; the text half is lossless.
            size_t diff = 0;
            for (size_t i = 0; i < size_t(w) * 100 * bpp; i++)
                if (got[i] != want[i] && !(bpp == 4 && i % 4 == 3)) diff++;
            EXPECT_EQ(diff, 0u);
        }
    }
}

}  // namespace
