// The ZRLE and Tight decoders behind the viewer's reader, fed rectangles derived by hand from
// the layouts (payloads deflated with zlib's own stream): the cases of the Tight format, and
// faults that abandon one rectangle only, never writing outside it and leaving the next
// rectangle readable. Then the restart rule: the host writer's streams begin afresh exactly
// where the reader's do, at a server SetPixelFormat.
#include <gtest/gtest.h>

#include <memory>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/TightJpeg.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/UpdateRig.h"

namespace {

using kvtest::Bytes;
using kvtest::ChunkReader;
using kvtest::Deflater;
using kvtest::ourRect;
using kvtest::ourUpdate;
using kvtest::RecordingCMsgHandler;
using kvtest::Wire;

constexpr int kTight = rfb::encodingTight, kZrle = rfb::encodingZRLE;

// The pixel at (x, y) of a 32-bit framebuffer.
uint32_t at(RecordingCMsgHandler& h, int x, int y) {
    const Bytes p = h.pixels();
    uint32_t v;
    std::memcpy(&v, &p[(size_t(y) * size_t(h.fb.width()) + size_t(x)) * 4], 4);
    return v;
}

// A 24-bit mode framebuffer of 8 x 8 and a fill for checking that reading went on.
constexpr uint32_t kUntouched = 0xEEEEEEEE;
Bytes greenFill(int x, int y) {
    return ourRect(x, y, 1, 1, kTight, {0x80, 0, 255, 0});
}

// Copy-filter data of a rectangle in 24-bit mode: three bytes per pixel.
Bytes rgbData(int pixels, uint8_t seed) {
    Bytes d;
    for (int i = 0; i < pixels; i++) d.insert(d.end(), {uint8_t(seed + i), uint8_t(2 * i), uint8_t(seed)});
    return d;
}

// A compact length of 1 to 3 bytes.
Bytes compactLen(size_t n) {
    Bytes b{uint8_t(n & 0x7F)};
    if (n > 0x7F) {
        b[0] |= 0x80;
        b.push_back(uint8_t(n >> 7 & 0x7F));
        if (n > 0x3FFF) {
            b[1] |= 0x80;
            b.push_back(uint8_t(n >> 14));
        }
    }
    return b;
}

// Control byte, compact length, zlib data.
Bytes basic(uint8_t control, const Bytes& zdata) {
    Bytes p{control};
    const Bytes len = compactLen(zdata.size());
    p.insert(p.end(), len.begin(), len.end());
    p.insert(p.end(), zdata.begin(), zdata.end());
    return p;
}

TEST(TightDecoder, ControlBit1EndsStream1BeforeTheRectangleIsRead) {
    const Bytes first = rgbData(8, 10), second = rgbData(8, 90);
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "with the reset bit" : "without");
        Deflater a, b;  // b is a fresh stream, as after a reset on the sending side
        RecordingCMsgHandler handler(8, 8, kvtest::rgb888());
        ChunkReader reader(&handler);
        reader.feed(ourUpdate({ourRect(0, 0, 4, 2, kTight, basic(0x10, a.block(first))),
                               ourRect(0, 0, 4, 2, kTight, basic(reset ? 0x12 : 0x10, b.block(second))),
                               greenFill(7, 7)}));
        const Bytes& want = reset ? second : first;
        EXPECT_EQ(at(handler, 3, 1), 0x02000000u | uint32_t(want[21]) << 16 | uint32_t(want[22]) << 8 | want[23]);
        EXPECT_EQ(at(handler, 7, 7), 0x0200FF00u);
    }
}

TEST(TightDecoder, FormatCasesByHand) {
    const rfb::PixelFormat wide(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0);
    struct Case {
        const char* name;
        const rfb::PixelFormat* pf;
        Bytes payload;
        int w, h;
        bool drawn;
        uint32_t pixel00;  // when drawn
    };
    Bytes copy2x1{0x00};
    Wire raw;
    raw.pixel(0x3FF00000, 4).pixel(0x000FFC00, 4);  // 8 bytes: no compact length, no zlib
    copy2x1.insert(copy2x1.end(), raw.b.begin(), raw.b.end());
    const Case cases[] = {
        {"fill 255,0,0 in 24-bit mode", &kvtest::rgb888(), {0x80, 255, 0, 0}, 3, 2, true, 0x02FF0000u},
        {"subencoding 12", &kvtest::rgb888(), {0xC0}, 3, 2, false, 0},
        {"subencoding 15", &kvtest::rgb888(), {0xF0, 1, 2, 3}, 3, 2, false, 0},
        {"palette size byte 0", &kvtest::rgb888(), {0x60, 0x01, 0x00, 1, 2, 3}, 3, 2, false, 0},
        {"filter 3", &kvtest::rgb888(), {0x40, 0x03, 1, 2, 3}, 1, 1, false, 0},
        {"2x1 at 32 bpp arrives raw", &wide, copy2x1, 2, 1, true, 0x3FF00000u},
        {"two colours, 4 x 2 bitmap raw", &kvtest::rgb888(), {0x50, 0x01, 0x01, 0, 0, 0, 9, 9, 9, 0x90, 0x60}, 4, 2,
         true, 0x02090909u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCMsgHandler handler(8, 8, *c.pf);
        ChunkReader reader(&handler);
        reader.feed(ourUpdate({ourRect(0, 0, c.w, c.h, kTight, c.payload), greenFill(7, 7)}));
        EXPECT_EQ(at(handler, 0, 0), c.drawn ? c.pixel00 : kUntouched);
        EXPECT_EQ(handler.calls.back(), "end update");
        if (c.pf->depth == 24) {
            EXPECT_EQ(at(handler, 7, 7), 0x0200FF00u);
        }
    }
}

TEST(TightDecoder, AGradientWiderThan2048IsAbandoned) {
    RecordingCMsgHandler handler(2100, 2, kvtest::rgb888());
    ChunkReader reader(&handler);
    Deflater d;
    const Bytes data(2049 * 3, 7);
    reader.feed(ourUpdate({ourRect(0, 0, 2049, 1, kTight, basic(0x70, {})), greenFill(7, 1)}));
    Bytes payload{0x70, 0x02};
    const Bytes z = d.block(data), len = compactLen(z.size());
    payload.insert(payload.end(), len.begin(), len.end());
    payload.insert(payload.end(), z.begin(), z.end());
    reader.feed(ourUpdate({ourRect(0, 0, 2049, 1, kTight, payload), greenFill(9, 1)}));
    EXPECT_EQ(at(handler, 0, 0), kUntouched);
    EXPECT_EQ(at(handler, 9, 1), 0x0200FF00u);
}

TEST(TightDecoder, AJpegOfAnotherSizeDrawsNothing) {
    for (int jw : {8, 7}) {
        SCOPED_TRACE(jw);
        Bytes jpeg(4096);
        const long n = rfb::tightJpegCompress(jw, 8, 90, jpeg.data(), jpeg.size(), [jw](int, uint8_t* rgb) {
            for (int i = 0; i < jw * 3; i++) rgb[i] = uint8_t(i % 3 == 0 ? 200 : 30);
        });
        ASSERT_GT(n, 0);
        jpeg.resize(size_t(n));
        Bytes payload{0x90};
        const Bytes len = compactLen(jpeg.size());
        payload.insert(payload.end(), len.begin(), len.end());
        payload.insert(payload.end(), jpeg.begin(), jpeg.end());
        RecordingCMsgHandler handler(8, 8, kvtest::rgb888());
        ChunkReader reader(&handler);
        reader.feed(ourUpdate({ourRect(0, 0, 8, 8, kTight, payload), greenFill(7, 7)}));
        if (jw == 8) {
            const uint32_t p = at(handler, 4, 4);
            EXPECT_NEAR(int(p >> 16 & 0xFF), 200, 8);
            EXPECT_NEAR(int(p & 0xFF), 30, 8);
            EXPECT_EQ(handler.count("image"), 8u);  // one row at a time
        } else {
            EXPECT_EQ(handler.count("image"), 0u);
        }
        EXPECT_EQ(at(handler, 7, 7), 0x0200FF00u);
    }
}

TEST(TightDecoder, ALongRectangleIsDrawnBandByBandFrom512ByteChunks) {
    // 64 x 700 full colour: 134400 bytes inflated, more than the working area holds at once.
    kvtest::RgbPicture pic = kvtest::photoPicture(64, 700);
    Deflater d;
    const Bytes z = d.block(pic.rgb);
    RecordingCMsgHandler handler(64, 700, kvtest::rgb888());
    ChunkReader reader(&handler);
    reader.feed(ourUpdate({ourRect(0, 0, 64, 700, kTight, basic(0x00, z))}));
    EXPECT_GT(handler.count("image"), 1u);
    for (int y : {0, 350, 699}) {
        const uint8_t* px = &pic.rgb[(size_t(y) * 64 + 5) * 3];
        EXPECT_EQ(at(handler, 5, y), 0x02000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]) << y;
    }
}

// --- ZRLE faults ---

// The tile data of a 4 x 4 rectangle at 8 bpp, one rectangle per case, then a solid rectangle
// on the same stream.
TEST(ZrleDecoder, ABrokenTileEndsItsRectangleOnlyAndTheStreamStaysInStep) {
    struct Case {
        const char* name;
        Bytes tile;
    };
    const Case cases[] = {
        {"plain run of 21 in 16 pixels", {0x80, 0x33, 20}},
        {"run of 4 after 14", {0x80, 0x33, 13, 0x44, 3}},
        {"packed index 3 of 3 colours", {0x03, 1, 2, 3, 0xC0, 0, 0, 0}},
        {"palette run index 5 of 2", {0x82, 1, 2, 0x85, 3}},
        {"raw pixels past the data", {0x00, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deflater d;
        RecordingCMsgHandler handler(8, 8, kvtest::bgr233());
        ChunkReader reader(&handler);
        Wire broken, solid;
        const Bytes z1 = d.block(c.tile);
        broken.u32(uint32_t(z1.size())).bytes(z1);
        const Bytes z2 = d.block({0x01, 0x5A});
        solid.u32(uint32_t(z2.size())).bytes(z2);
        reader.feed(ourUpdate({ourRect(2, 2, 4, 4, kZrle, broken.b), ourRect(6, 6, 2, 2, kZrle, solid.b)}));
        const Bytes p = handler.pixels();
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const uint8_t v = p[size_t(y) * 8 + size_t(x)];
                if (x >= 6 && y >= 6)
                    EXPECT_EQ(v, 0x5A);
                else
                    EXPECT_EQ(v, 0xEE) << x << "," << y;  // abandoned tiles draw nothing
            }
        EXPECT_EQ(handler.calls.back(), "end update");
    }
}

// --- Restart at a server SetPixelFormat ---

// Text in the upper half (Tight bitmaps on stream 1, ZRLE palettes), a photograph below.
rfb::ManagedPixelBuffer* restartPicture(const rfb::PixelFormat& pf) {
    static rfb::ManagedPixelBuffer pb;
    kvtest::fillBuffer(kvtest::mixedPicture(160, 100, 160, 50), pf, &pb);
    return &pb;
}

TEST(RestartAtServerSetPixelFormat, BothUpdatesDecodeAndWithoutTheRestartTheSecondFails) {
    const rfb::PixelFormat& pf = kvtest::rgb565();
    rfb::ManagedPixelBuffer* source = restartPicture(pf);
    int stride;
    const uint8_t* want = source->getPixelsRW(source->getRect(), &stride);
    const Bytes wantBytes(want, want + 160 * 100 * 2);
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "writer restarts" : "type 10 slipped in behind the writer");
        rfb::ConnParams cp;
        cp.width = 160;
        cp.height = 100;
        cp.setPF(pf);
        kvtest::CapturingHostOutStream os;
        VNCHOST::CVNCHostMsgWriter writer(&cp, &os);
        auto update = [&] {
            rfb::Rect actual;
            writer.writeFramebufferUpdateStart();
            writer.writeRect(rfb::Rect(0, 0, 160, 50), kZrle, source, &actual);
            writer.writeRect(rfb::Rect(0, 0, 100, 40), kTight, source, &actual);
            writer.writeFramebufferUpdateEnd();
        };
        update();
        if (restart) {
            writer.writeSetPixelFormat(pf);
        } else {
            // The same message, but the writer never learns of it.
            Wire msg;
            msg.u8(10).pad(3);
            rdr::MemOutStream f;
            pf.write(&f);
            msg.bytes(Bytes(static_cast<const uint8_t*>(f.data()), static_cast<const uint8_t*>(f.data()) + 16));
            os.chunks.push_back(msg.b);
        }
        update();
        ASSERT_EQ(os.chunks.size(), 3u);

        RecordingCMsgHandler handler(160, 100, pf);
        ChunkReader reader(&handler);
        reader.feed(os.chunks[0]);
        const Bytes first = handler.pixels();
        EXPECT_TRUE(Bytes(first.begin(), first.begin() + 160 * 50 * 2) ==
                    Bytes(wantBytes.begin(), wantBytes.begin() + 160 * 50 * 2));
        reader.feed(os.chunks[1]);
        // The second update draws over a cleared framebuffer.
        handler.fb.fillRect(handler.fb.getRect(), 0);
        reader.feed(os.chunks[2]);
        const Bytes got = handler.pixels();
        const bool same = Bytes(got.begin(), got.begin() + 160 * 50 * 2) ==
                          Bytes(wantBytes.begin(), wantBytes.begin() + 160 * 50 * 2);
        EXPECT_EQ(same, restart);
    }
}

}  // namespace
