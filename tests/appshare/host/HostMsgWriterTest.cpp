// The host writer's bytes on the session-backed output stream: every real rectangle carries
// its payload length, an update started without a count gets its count patched into the
// header, and every message and update leaves as exactly one chunk.
#include <gtest/gtest.h>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/WriteSetCursorCallback.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ThrownText.h"
#include "appshare/support/WireBytes.h"

namespace {

using kvtest::thrownText;
using kvtest::Wire;
using Bytes = std::vector<uint8_t>;

class HostMsgWriter : public ::testing::Test, public rfb::WriteSetCursorCallback {
protected:
    HostMsgWriter() {
        cp.setPF(kvtest::rgb888());
        cp.width = 1280;
        cp.height = 800;
        fb.setPF(kvtest::rgb888());
        fb.setSize(8, 8);
        int stride;
        uint32_t* p = reinterpret_cast<uint32_t*>(fb.getPixelsRW(fb.getRect(), &stride));
        for (int i = 0; i < 64; i++) p[i] = 0x00010203u * uint32_t(i);
    }
    void writeSetCursorCallback() override {
        const uint32_t pixels[2] = {0xAA, 0xBB};
        const uint8_t mask[1] = {0xC0};
        writer.writeSetCursor(2, 1, rfb::Point(0, 0), const_cast<uint32_t*>(pixels),
                              const_cast<uint8_t*>(mask));
    }
    rfb::Rect actual;
    rfb::ConnParams cp;
    rfb::ManagedPixelBuffer fb;
    kvtest::CapturingHostOutStream os;
    VNCHOST::CVNCHostMsgWriter writer{&cp, &os};
};

TEST_F(HostMsgWriter, RawRectangleCarriesItsPayloadLength) {
    writer.writeFramebufferUpdateStart(1);
    writer.writeRect(rfb::Rect(0, 0, 4, 2), rfb::encodingRaw, &fb, &actual);
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    const Bytes& c = os.chunks[0];
    // Update header, rectangle header, 00 00 00 20, then 4 x 2 pixels of 4 bytes.
    Wire want;
    want.u8(0).pad(1).u16(1).rect(0, 0, 4, 2, 0).u32(32);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) want.pixel(0x00010203u * uint32_t(y * 8 + x), 4);
    EXPECT_EQ(c, want.b);
    EXPECT_EQ(c.size(), 4u + 12 + 4 + 32);
}

TEST_F(HostMsgWriter, CopyRectIsTwentyBytesWithLengthFour) {
    writer.writeFramebufferUpdateStart(1);
    writer.writeCopyRect(rfb::Rect(100, 50, 164, 82), 7, 9);
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    EXPECT_EQ(os.chunks[0], Wire().u8(0).pad(1).u16(1).rect(100, 50, 64, 32, 1).u32(4).u16(7).u16(9).b);
    EXPECT_EQ(os.chunks[0].size(), 4u + 20);
}

TEST_F(HostMsgWriter, UncountedStartGetsTheCountPatchedIn) {
    // Three rectangles: the count 3 is written over the reserved header when the update ends.
    writer.writeFramebufferUpdateStart();
    writer.writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    writer.writeCopyRect(rfb::Rect(0, 0, 2, 2), 4, 4);
    writer.writeRect(rfb::Rect(1, 0, 2, 1), rfb::encodingRaw, &fb, &actual);
    EXPECT_TRUE(os.chunks.empty());
    writer.writeFramebufferUpdateEnd();
    // None at all: the count 0.
    writer.writeFramebufferUpdateStart();
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 2u);
    Wire want;
    want.u8(0).pad(1).u16(3);
    want.rect(0, 0, 1, 1, 0).u32(4).pixel(0, 4);
    want.rect(0, 0, 2, 2, 1).u32(4).u16(4).u16(4);
    want.rect(1, 0, 1, 1, 0).u32(4).pixel(0x00010203, 4);
    EXPECT_EQ(os.chunks[0], want.b);
    EXPECT_EQ(os.chunks[1], (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(writer.updatesSent(), 2);
}

TEST_F(HostMsgWriter, UncountedHeaderEndsWithLastRect) {
    writer.writeFramebufferUpdateStart(0xFFFF);
    writer.writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    Wire want;
    want.u8(0).pad(1).u16(0xFFFF).rect(0, 0, 1, 1, 0).u32(4).pixel(0, 4).rect(0, 0, 0, 0, -224);
    EXPECT_EQ(os.chunks[0], want.b);
}

// An update of more rectangles than one header counts: the writer ends the message at 65534
// (0xFFFF would read as "ended by LastRect") and goes on in another FramebufferUpdate of the
// same chunk. CopyRects of one pixel, numbered through their position, make every rectangle
// 12 + 4 + 4 bytes.
TEST_F(HostMsgWriter, UpdatesOfMoreThan65534RectanglesGoOutAsSeveralMessages) {
    struct Case {
        int rects;
        bool desktopSize;
        std::vector<int> messages;  // rectangles of each message
    };
    const Case cases[] = {
        {65534, false, {65534}},
        {65535, false, {65534, 1}},
        {65534, true, {65534, 1}},  // the desktop size starts the second message
        {2 * 65534 + 3, false, {65534, 65534, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rects << " rectangles" << (c.desktopSize ? " and a desktop size" : ""));
        os.chunks.clear();
        if (c.desktopSize) {
            ASSERT_TRUE(writer.writeSetDesktopSize());
        }
        writer.writeFramebufferUpdateStart();
        for (int i = 0; i < c.rects; i++)
            writer.writeCopyRect(rfb::Rect(i % 1024, i / 1024, i % 1024 + 1, i / 1024 + 1), 0, 0);
        writer.writeFramebufferUpdateEnd();
        ASSERT_EQ(os.chunks.size(), 1u);
        Wire want;
        int i = 0;
        for (int n : c.messages) {
            want.u8(0).pad(1).u16(uint32_t(n));  // type 0, padding, count
            for (int k = 0; k < n; k++, i++) {
                if (i == c.rects) {
                    want.rect(0, 0, 1280, 800, -223);
                    continue;
                }
                want.rect(i % 1024, i / 1024, 1, 1, 1).u32(4).u16(0).u16(0);
            }
        }
        ASSERT_EQ(os.chunks[0].size(), want.b.size());
        EXPECT_TRUE(os.chunks[0] == want.b);
    }
}

TEST_F(HostMsgWriter, PendingDesktopSizeAndCursorRideWithTheUpdateWithoutLengths) {
    ASSERT_TRUE(writer.writeSetDesktopSize());
    writer.cursorChange(this);
    writer.writeFramebufferUpdateStart();
    writer.writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    Wire want;
    want.u8(0).pad(1).u16(3);
    want.rect(0, 0, 2, 1, -239).pixel(0xAA, 4).pixel(0xBB, 4).u8(0xC0);
    want.rect(0, 0, 1, 1, 0).u32(4).pixel(0, 4);
    want.rect(0, 0, 1280, 800, -223);
    EXPECT_EQ(os.chunks[0], want.b);
    EXPECT_FALSE(writer.needFakeUpdate());
}

TEST_F(HostMsgWriter, OtherMessagesLeaveOneChunkEach) {
    writer.writeSetPixelFormat(kvtest::rgb565());
    writer.writeBell();
    writer.writeServerCutText("abc", 3);
    writer.writeServerInit();
    ASSERT_EQ(os.chunks.size(), 4u);
    // Type 10: 3 padding, the 16-byte format: 20 bytes.
    EXPECT_EQ(os.chunks[0], Wire().u8(10).pad(3).format(16, 16, false, true, 31, 63, 31, 11, 5, 0).b);
    EXPECT_EQ(os.chunks[0].size(), 20u);
    EXPECT_EQ(os.chunks[1], (Bytes{2}));
    EXPECT_EQ(os.chunks[2], Wire().u8(3).pad(3).u32(3).text("abc").b);
    EXPECT_EQ(os.chunks[3], Wire().u16(1280).u16(800).rgb888().u32(0).b);
}

TEST_F(HostMsgWriter, NoMessageMayInterruptAnOpenUpdate) {
    writer.writeFramebufferUpdateStart();
    writer.writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    EXPECT_EQ(thrownText([&] { writer.writeBell(); }), "startMsg called while writing an update?");
    EXPECT_EQ(thrownText([&] { writer.writeSetPixelFormat(kvtest::rgb888()); }),
              "startMsg called while writing an update?");
    EXPECT_EQ(thrownText([&] { writer.writeFramebufferUpdateStart(1); }),
              "startMsg called while writing an update?");
    // The update is intact and still ends as one chunk.
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    EXPECT_EQ(os.chunks[0], Wire().u8(0).pad(1).u16(1).rect(0, 0, 1, 1, 0).u32(4).pixel(0, 4).b);
    writer.writeBell();
    EXPECT_EQ(os.chunks.size(), 2u);
}

TEST_F(HostMsgWriter, LongUpdatesGrowTheStreamAndKeepTheirLengths) {
    // A rectangle larger than the stream's first buffer: the buffer grows, the patched length
    // and count land where they were reserved.
    rfb::ManagedPixelBuffer big;
    kvtest::fillBuffer(kvtest::noisePicture(300, 200), kvtest::rgb888(), &big);
    writer.writeFramebufferUpdateStart();
    writer.writeRect(big.getRect(), rfb::encodingRaw, &big, &actual);
    writer.writeRect(rfb::Rect(0, 0, 2, 1), rfb::encodingRaw, &big, &actual);
    writer.writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 1u);
    const Bytes& c = os.chunks[0];
    ASSERT_EQ(c.size(), 4u + 16 + 240000 + 16 + 8);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 4), (Bytes{0, 0, 0, 2}));
    EXPECT_EQ(Bytes(c.begin() + 16, c.begin() + 20), Wire().u32(240000).b);
    EXPECT_EQ(Bytes(c.begin() + 20 + 240000 + 12, c.begin() + 20 + 240000 + 16), Wire().u32(8).b);
}

}  // namespace
