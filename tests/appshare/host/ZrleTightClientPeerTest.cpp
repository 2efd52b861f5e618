// ZRLE and Tight rectangles of our host writer decoded by libvncclient in process (through the
// RFB shim): twenty ZRLE rectangles on one deflate stream at every cpixel form, and the Tight
// fill, bitmap, indexed and full-colour forms pixel-identical to the source; JPEG rectangles
// within 30 dB (ImageMagick's compare), and each JPEG payload cut out of its rectangle read
// by djpeg at the rectangle's size.
#include <gtest/gtest.h>

#include <cstring>

#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/LibVncClientSession.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"

namespace {

using Bytes = std::vector<uint8_t>;

const rfb::PixelFormat kHigh888Le(32, 24, false, true, 255, 255, 255, 24, 16, 8);

struct ZrleCase {
    const rfb::PixelFormat* pf;
    const char* name;
};

class LibVncClientZrle : public ::testing::TestWithParam<ZrleCase> {};

TEST_P(LibVncClientZrle, TwentyRectanglesOnOneStreamPixelIdentical) {
    const ZrleCase c = GetParam();
    kvtest::LibVncClientSession session;
    ASSERT_TRUE(session.start(200, 120, *c.pf, "zrle"));
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(kvtest::mixedPicture(200, 120, 150, 70), *c.pf, &source);
    // Four updates of five rectangles of 40 x 30: the whole picture, one stream.
    for (int u = 0; u < 4; u++) {
        session.writer->writeFramebufferUpdateStart();
        for (int i = 0; i < 5; i++) {
            rfb::Rect actual;
            const rfb::Rect r(i * 40, u * 30, i * 40 + 40, u * 30 + 30);
            ASSERT_TRUE(session.writer->writeRect(r, rfb::encodingZRLE, &source, &actual));
        }
        session.writer->writeFramebufferUpdateEnd();
    }
    ASSERT_TRUE(session.deliver(4));
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    const uint8_t* got = reinterpret_cast<const uint8_t*>(session.client->frameBuffer);
    const size_t bpp = size_t(c.pf->bpp / 8), bytes = size_t(200) * 120 * bpp;
    // libvncclient leaves the byte that carries no colour of a 3-byte cpixel unset: the
    // colours are compared.
    const uint32_t colourBits = uint32_t(c.pf->redMax) << c.pf->redShift |
                                uint32_t(c.pf->greenMax) << c.pf->greenShift | uint32_t(c.pf->blueMax) << c.pf->blueShift;
    auto carriesColour = [&](size_t byte) {
        if (bpp != 4) return true;
        const size_t k = c.pf->bigEndian ? 3 - byte % 4 : byte % 4;
        return (colourBits >> (8 * k) & 0xFF) != 0;
    };
    size_t first = bytes;
    for (size_t i = 0; i < bytes && first == bytes; i++)
        if (got[i] != want[i] && carriesColour(i)) first = i;
    EXPECT_EQ(first, bytes) << "first difference at byte " << first << ": " << int(got[first]) << " for "
                            << int(want[first]);
}

// libvncclient lays out the pixels of its framebuffer in this machine's byte order whatever the
// format says, so a big-endian format is checked in our own round trips and the byte tests.
const ZrleCase kZrleCases[] = {
    {&kvtest::bgr233(), "bgr233"},
    {&kvtest::rgb565(), "rgb565"},
    {&kvtest::rgb888(), "rgb888_24A"},
    {&kHigh888Le, "high888_le_24B"},
};
INSTANTIATE_TEST_SUITE_P(Formats, LibVncClientZrle, testing::ValuesIn(kZrleCases),
                         [](const testing::TestParamInfo<ZrleCase>& i) { return std::string(i.param.name); });

// The JPEG payloads of an update of ours, with their rectangles' sizes.
struct JpegPayload {
    int w, h;
    Bytes data;
};
std::vector<JpegPayload> jpegPayloads(const Bytes& chunk) {
    std::vector<JpegPayload> out;
    size_t at = 4;
    while (at + 12 <= chunk.size()) {
        const int w = chunk[at + 4] << 8 | chunk[at + 5], h = chunk[at + 6] << 8 | chunk[at + 7];
        const int32_t enc = int32_t(uint32_t(chunk[at + 8]) << 24 | uint32_t(chunk[at + 9]) << 16 |
                                    uint32_t(chunk[at + 10]) << 8 | chunk[at + 11]);
        at += 12;
        if (enc < 0 || at + 4 > chunk.size()) break;  // LastRect: the end
        const size_t len = size_t(chunk[at]) << 24 | size_t(chunk[at + 1]) << 16 | size_t(chunk[at + 2]) << 8 |
                           chunk[at + 3];
        at += 4;
        if (enc == rfb::encodingTight && len > 2 && chunk[at] == 0x90) {
            size_t n = chunk[at + 1] & 0x7F, skip = 2;
            if (chunk[at + 1] & 0x80) {
                n |= size_t(chunk[at + 2] & 0x7F) << 7;
                skip = 3;
                if (chunk[at + 2] & 0x80) {
                    n |= size_t(chunk[at + 3]) << 14;
                    skip = 4;
                }
            }
            out.push_back({w, h, Bytes(chunk.begin() + long(at + skip), chunk.begin() + long(at + skip + n))});
        }
        at += len;
    }
    return out;
}

// The colours of an rgb888 or rgb565 buffer as 8-bit RGB.
Bytes rgbOf(const uint8_t* p, size_t pixels, int bpp) {
    Bytes rgb;
    for (size_t i = 0; i < pixels; i++) {
        if (bpp == 32) {
            rgb.insert(rgb.end(), {p[i * 4 + 2], p[i * 4 + 1], p[i * 4]});
        } else {
            const unsigned v = unsigned(p[i * 2] | p[i * 2 + 1] << 8);
            rgb.insert(rgb.end(), {uint8_t((v >> 11) * 255 / 31), uint8_t((v >> 5 & 63) * 255 / 63),
                                   uint8_t((v & 31) * 255 / 31)});
        }
    }
    return rgb;
}

struct TightCase {
    const char* name;
    const rfb::PixelFormat* pf;
    kvtest::RgbPicture (*picture)();
    bool whole;  // sent as one rectangle, else in four
    bool lossy;
};

kvtest::RgbPicture solidPic() {
    return kvtest::solidPicture(160, 100, 30, 90, 200);
}
kvtest::RgbPicture textPic() {
    return kvtest::textPicture(160, 100);
}
// Fifty colours in blocks: the indexed form.
kvtest::RgbPicture indexedPic() {
    kvtest::RgbPicture p = kvtest::solidPicture(160, 100, 0, 0, 0);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 160; x++) {
            const int k = (x / 7 + y / 9 * 3) % 50;
            uint8_t* px = &p.rgb[(size_t(y) * 160 + size_t(x)) * 3];
            px[0] = uint8_t(k * 5);
            px[1] = uint8_t(255 - k * 3);
            px[2] = uint8_t(k * 41);
        }
    return p;
}
kvtest::RgbPicture noisePic() {
    kvtest::RgbPicture p = kvtest::noisePicture(160, 100);
    // Pure noise can pass the smoothness test; a repeated component now and then cannot.
    for (size_t i = 3; i < p.rgb.size(); i += 97) p.rgb[i] = p.rgb[i - 3];
    return p;
}
kvtest::RgbPicture photoPic() {
    return kvtest::photoPicture(160, 100);
}

class LibVncClientTight : public ::testing::TestWithParam<TightCase> {};

TEST_P(LibVncClientTight, DecodesOurRectangles) {
    const TightCase c = GetParam();
    kvtest::LibVncClientSession session;
    ASSERT_TRUE(session.start(160, 100, *c.pf, "tight"));
    const kvtest::RgbPicture pic = c.picture();
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, *c.pf, &source);
    session.writer->writeFramebufferUpdateStart();
    rfb::Rect actual;
    // The whole picture, then a small piece under the solid-area search.
    if (c.whole) {
        session.writer->writeRect(source.getRect(), rfb::encodingTight, &source, &actual);
    } else {
        // Pieces under 4096 pixels: no solid-area search and no JPEG.
        for (int y = 0; y < 100; y += 50)
            for (int x = 0; x < 160; x += 80)
                session.writer->writeRect(rfb::Rect(x, y, x + 80, y + 50), rfb::encodingTight, &source, &actual);
    }
    session.writer->writeRect(rfb::Rect(3, 5, 53, 45), rfb::encodingTight, &source, &actual);
    session.writer->writeFramebufferUpdateEnd();
    ASSERT_EQ(session.os.chunks.size(), 1u);
    const std::vector<JpegPayload> jpegs = jpegPayloads(session.os.chunks[0]);
    ASSERT_TRUE(session.deliver(1));

    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    const size_t bytes = size_t(160) * 100 * size_t(c.pf->bpp / 8);
    if (!c.lossy) {
        EXPECT_TRUE(jpegs.empty());
        EXPECT_EQ(0, std::memcmp(session.client->frameBuffer, want, bytes));
        return;
    }
    ASSERT_FALSE(jpegs.empty());
    kvtest::TempDir dir;
    kvtest::writePpm(dir.file("want.ppm"), 160, 100, rgbOf(want, 160 * 100, c.pf->bpp));
    kvtest::writePpm(dir.file("got.ppm"), 160, 100,
                     rgbOf(reinterpret_cast<const uint8_t*>(session.client->frameBuffer), 160 * 100, c.pf->bpp));
    const double db = kvtest::imagemagickPsnr(dir.file("want.ppm"), dir.file("got.ppm"), dir);
    EXPECT_GE(db, 30.0);
    for (size_t i = 0; i < jpegs.size(); i++) {
        SCOPED_TRACE(i);
        const std::string in = dir.file("p" + std::to_string(i) + ".jpg"), out = dir.file("p.ppm");
        kvtest::writeFile(in, jpegs[i].data);
        const kvtest::ToolResult r = kvtest::runTool({"/usr/bin/djpeg", "-pnm", "-outfile", out, in}, dir);
        EXPECT_TRUE(r.exited0) << r.output;
        const kvtest::ToolResult id = kvtest::runTool({"/usr/bin/identify", "-format", "%w %h %Q", in}, dir);
        EXPECT_EQ(id.output, std::to_string(jpegs[i].w) + " " + std::to_string(jpegs[i].h) + " 60");
    }
}

const TightCase kTightCases[] = {
    {"fill_24bit", &kvtest::rgb888(), solidPic, true, false},
    {"fill_16bpp", &kvtest::rgb565(), solidPic, true, false},
    {"mono_24bit", &kvtest::rgb888(), textPic, true, false},
    {"mono_8bpp", &kvtest::bgr233(), textPic, true, false},
    {"indexed_24bit", &kvtest::rgb888(), indexedPic, false, false},
    {"indexed_16bpp", &kvtest::rgb565(), indexedPic, false, false},
    {"full_colour_24bit", &kvtest::rgb888(), noisePic, false, false},
    {"full_colour_16bpp", &kvtest::rgb565(), noisePic, false, false},
    {"full_colour_8bpp", &kvtest::bgr233(), photoPic, true, false},
    {"jpeg_24bit", &kvtest::rgb888(), photoPic, true, true},
    {"jpeg_16bpp", &kvtest::rgb565(), photoPic, true, true},
};
INSTANTIATE_TEST_SUITE_P(Forms, LibVncClientTight, testing::ValuesIn(kTightCases),
                         [](const testing::TestParamInfo<TightCase>& i) { return std::string(i.param.name); });

}  // namespace
