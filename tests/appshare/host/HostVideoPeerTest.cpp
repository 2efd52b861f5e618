// Video updates of the sharer's connection, from a scripted 640 x 480 display through the
// desktop, the pixel buffer and the connection onto the session: the coded frames of a full
// and an incremental update, cut out of their rectangles, must decode in ffmpeg as the
// display's picture, upright.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCHostConnection.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "av/video/WVideo.h"
#include "platform/screen/DesktopShare.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 640, kH = 480;

void draw(const kvtest::RgbPicture& p, platform::ScriptedDesktopSource* source) {
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* px = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            source->setPixel(x, y, uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
        }
    source->addChange(platform::ScreenRect{0, 0, p.width, p.height});
}

TEST(HostVideo, FullAndIncrementalVideoUpdatesDecodeUprightInFfmpeg) {
    ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr));
    kvtest::VncMpRig rig{CVncMPMsgProcessor::kHostReassemblyCapacity};
    ASSERT_TRUE(rig.ok);
    rig.sm.setSessionInfo(SESSIONINFO{});
    platform::ScriptedDesktopSource source{kW, kH, 0};
    platform::RecordingInjector injector;
    rfb::mac::SCustomDesktop desktop{&source, &injector, &injector};
    desktop.setShareRect(rfb::Rect(0, 0, kW, kH));
    VNCHOST::CVNCHostSocket socket(&rig.processor, 4194304);
    rfb::VNCServerST server("VNC Server", &desktop);
    auto* conn = new VNCHOST::CVNCHostConnection(&server, &socket);
    ASSERT_TRUE(conn->init());
    VNCHostConfig config;
    VNCHost_GetDefaultConfig(&config);
    ASSERT_EQ(config.encoding, 8);
    config.useLocalCursor = 0;  // the Video rectangle alone in each update
    conn->SetConfig(config);

    Bytes chunk;
    auto feed = [&](const Bytes& b) {
        chunk = b;
        socket.hostInStream().SetData(chunk.data(), uint32_t(chunk.size()));
        conn->processMessages();
    };
    // What the server sent since the last call: the payloads of its VncData fragments (04 13 |
    // seq U16 | count | index | payload) one after another.
    size_t seen = 0;
    auto sentBytes = [&]() {
        Bytes out;
        const auto calls = rig.sm.taken();
        for (; seen < calls.size(); ++seen) out.insert(out.end(), calls[seen].begin() + 6, calls[seen].end());
        return out;
    };
    const std::string v38 = "RFB 003.008\n";
    feed(Bytes(v38.begin(), v38.end()));
    feed({1});
    feed({1});
    sentBytes();

    const kvtest::RgbPicture photo = kvtest::photoPicture(kW + 64, kH);
    const kvtest::RgbPicture frames[2] = {kvtest::cropPicture(photo, 0, 0, kW, kH),
                                          kvtest::cropPicture(photo, 64, 0, kW, kH)};
    Bytes annexB;
    for (int k = 0; k < 2; k++) {
        draw(frames[k], &source);
        // FramebufferUpdateRequest: 03 | incremental | x, y, w, h U16 (0, 0, 640, 480).
        feed({3, uint8_t(k), 0, 0, 0, 0, kW >> 8, kW & 0xFF, kH >> 8, kH & 0xFF});
        const Bytes u = sentBytes();
        // Update: 00 | pad | count U16 (1) | x y w h U16 | encoding S32 (8) | length U32 |
        // N U32 | frame header (bit 0 key frame) | N - 1 bytes of H.264.
        ASSERT_GE(u.size(), 25u) << k;
        EXPECT_EQ(Bytes(u.begin(), u.begin() + 16),
                  (Bytes{0, 0, 0, 1, 0, 0, 0, 0, kW >> 8, kW & 0xFF, kH >> 8, kH & 0xFF, 0, 0, 0, 8}))
            << k;
        const size_t n = size_t(u[20]) << 24 | size_t(u[21]) << 16 | size_t(u[22]) << 8 | u[23];
        ASSERT_EQ(u.size(), 24 + n) << k;
        EXPECT_EQ(u[24] & 1, k == 0 ? 1 : 0) << k;
        annexB.insert(annexB.end(), u.begin() + 25, u.end());
    }

    kvtest::TempDir dir;
    kvtest::writeFile(dir.file("screen.h264"), annexB);
    const std::string raw = dir.file("frames.rgb");
    const kvtest::ToolResult decode = kvtest::runTool(
        {"/usr/bin/ffmpeg", "-v", "error", "-i", dir.file("screen.h264"), "-vsync", "0", "-f", "rawvideo",
         "-pix_fmt", "rgb24", raw},
        dir);
    ASSERT_TRUE(decode.exited0) << decode.output;
    std::ifstream in(raw, std::ios::binary);
    const Bytes decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = size_t(kW) * kH * 3;
    ASSERT_EQ(decoded.size(), frameBytes * 2);
    for (int k = 0; k < 2; k++) {
        const kvtest::UprightPsnr psnr = kvtest::uprightPsnr(decoded.data() + size_t(k) * frameBytes, kW, frames[k]);
        EXPECT_GE(psnr.upright, 30.0) << "frame " << k;
        EXPECT_GT(psnr.upright, psnr.flipped + 5) << "frame " << k << " is upside down";
    }
}

}  // namespace
