// The viewer's writer: every message from its layout, each leaving as one chunk of the
// session-backed output stream; pointer positions clamped to the framebuffer; the encoding
// list built from the decoder registry.
#include <gtest/gtest.h>

#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/WireBytes.h"
#include "appshare/view/VNCClientMsgWriter.h"

namespace {

using kvtest::Wire;
using Bytes = std::vector<uint8_t>;

class ClientWriter : public ::testing::Test {
protected:
    ClientWriter() {
        cp.width = 1280;
        cp.height = 800;
    }
    rfb::ConnParams cp;
    kvtest::CapturingHostOutStream os;
    CVNCClientMsgWriter writer{&cp, &os};
};

TEST_F(ClientWriter, EveryMessageIsOneChunk) {
    writer.writeClientInit(false);
    writer.writeFramebufferUpdateRequest(rfb::Rect(0, 0, 1280, 800), false);
    writer.writeFramebufferUpdateRequest(rfb::Rect(16, 8, 32, 40), true);
    writer.keyEvent(0xFF0D, true);
    writer.keyEvent(0x61, false);
    writer.clientCutText("hey", 3);
    writer.writeSetPixelFormat(kvtest::rgb565());
    const std::vector<Bytes> want = {
        {0},                                                    // ClientInit, not shared
        Wire().u8(3).u8(0).u16(0).u16(0).u16(1280).u16(800).b,  // full request
        Wire().u8(3).u8(1).u16(16).u16(8).u16(16).u16(32).b,    // incremental request
        Wire().u8(4).u8(1).pad(2).u32(0xFF0D).b,                // key down
        Wire().u8(4).u8(0).pad(2).u32(0x61).b,                  // key up
        Wire().u8(6).pad(3).u32(3).text("hey").b,               // clipboard
        Wire().u8(0).pad(3).format(16, 16, false, true, 31, 63, 31, 11, 5, 0).b,
    };
    EXPECT_EQ(os.chunks, want);
}

TEST_F(ClientWriter, PointerPositionsAreClampedToTheFramebuffer) {
    struct Row {
        int x, y, wantX, wantY;
    } rows[] = {{-5, 20000, 0, 799}, {100, 200, 100, 200}, {5000, -3, 1279, 0}, {1279, 799, 1279, 799}};
    for (const Row& r : rows) {
        os.chunks.clear();
        writer.pointerEvent(rfb::Point(r.x, r.y), 3);
        ASSERT_EQ(os.chunks.size(), 1u);
        EXPECT_EQ(os.chunks[0], Wire().u8(5).u8(3).u16(uint32_t(r.wantX)).u16(uint32_t(r.wantY)).b)
            << r.x << "," << r.y;
    }
}

TEST_F(ClientWriter, EncodingListFromTheRegistry) {
    cp.supportsLocalCursor = true;
    cp.supportsDesktopResize = true;
    writer.writeSetEncodings(5, true);
    // Cursor, DesktopSize, the preferred Hextile, CopyRect, then the other decoders from 255
    // down (ZRLE, Video, Tight, RRE, Raw).
    Wire want;
    want.u8(2).pad(1).u16(9).s32(-239).s32(-223).s32(5).s32(1).s32(16).s32(8).s32(7).s32(2).s32(0);
    ASSERT_EQ(os.chunks.size(), 1u);
    EXPECT_EQ(os.chunks[0], want.b);

    // A preferred encoding without a decoder is left out.
    os.chunks.clear();
    cp.supportsLocalCursor = cp.supportsDesktopResize = false;
    writer.writeSetEncodings(3, false);
    EXPECT_EQ(os.chunks.at(0), Wire().u8(2).pad(1).u16(6).s32(16).s32(8).s32(7).s32(5).s32(2).s32(0).b);
}

}  // namespace
