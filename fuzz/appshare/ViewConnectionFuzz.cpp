// The viewer's RFB connection over the session-backed socket, fed the sharer's bytes in chunks
// the way the viewer's worker feeds them: the handshake (or, when byte 0 asks, a valid one laid
// by the target), then any server messages drawn into the window over a synthetic drawing
// view. Between chunks the worker's other duties run: the busy flag, the update time-out on a
// clock that moves on, local input through the gates, the view-size check and a settings
// change. The first failure ends the connection, as in the viewer.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "FuzzChunks.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/view/VNCViewConnection.h"
#include "platform/qt/ScreenViewSurface.h"

namespace {

// 3.8 with security None and result 0, then a ServerInit of 96 x 64, 32 bits per pixel,
// little-endian true colour 8:8:8 at shifts 16, 8, 0, named "fz".
const std::vector<std::vector<uint8_t>> kHandshake = {
    {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'},
    {1, 1},
    {0, 0, 0, 0},
    {0, 96, 0, 64, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0, 0, 0, 2, 'f', 'z'},
};
constexpr int kZooms[] = {0, 50, 100, 250};
constexpr int kParentSizes[][2] = {{640, 480}, {97, 33}, {0, 0}, {1, 1}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Desktop sizes from the input stay small enough to draw quickly.
    rfb::params::maxDesktopWidth.setParam(1024);
    rfb::params::maxDesktopHeight.setParam(1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: bit 0 the target lays the handshake, bits 1-4 the allow flags (keys, pointer,
    // cut text out, cut text in), bit 5 bump scroll, bits 6-7 the zoom. Byte 1: bits 0-1 the
    // parent view's size, bit 2 a view rectangle inside it, bit 3 the parent refuses views.
    const bool layHandshake = data[0] & 1;
    platform::SyntheticScreenParent parent{kParentSizes[data[1] & 3][0], kParentSizes[data[1] & 3][1],
                                           (data[1] & 8) != 0};
    VNCViewConfig config{};
    config.parentView = &parent;
    if (data[1] & 4) config.viewRect = VNCRect{5, 3, 300, 200};
    config.allowKeyEvent = data[0] >> 1 & 1;
    config.allowPointerEvent = data[0] >> 2 & 1;
    config.allowSendCutText = data[0] >> 3 & 1;
    config.allowRecvCutText = data[0] >> 4 & 1;
    config.bumpScroll = data[0] >> 5 & 1;
    config.zoomPercent = kZooms[data[0] >> 6];

    // The chunks go straight to the connection, so no reassembly room is needed.
    kvtest::VncMpRig rig{CVncMPMsgProcessor::kHostReassemblyCapacity};
    if (!rig.ok) return 0;
    rig.sm.setSessionInfo(SESSIONINFO{});
    std::mutex lock;
    uint32_t now = 1000;
    CVNCViewConnection conn(&lock, [&now] { return now; });
    conn.SetConfig(config);
    if (!conn.init(&rig.processor)) return 0;

    int step = 0;
    auto feed = [&](uint8_t* chunk, uint32_t n) {
        try {
            conn.OnData(chunk, n);
        } catch (const rdr::Exception& e) {
            conn.close(e.str());
            return false;
        }
        step++;
        // A lagging worker every third chunk, caught up on the next.
        conn.SetBusyFlag(step % 3 == 0);
        now += 1700;
        conn.CheckUpdateTimeout();
        if (conn.state() == rfb::CConnection::RFBSTATE_NORMAL) {
            conn.pointerEvent(rfb::Point(step * 11 % 200, step * 5 % 120), step & 7);
            conn.keyEvent(0xFF0D, step & 1);
            if (step % 4 == 0) conn.clientCutText("cut", 3);
        }
        uint64_t wParam = 0;
        int64_t lParam = 0;
        (void)conn.CheckViewSize(wParam, lParam);
        if (step == 5) {
            config.zoomPercent = 100 - config.zoomPercent;
            conn.SetConfig(config);
            conn.ApplyConfig();
        }
        // What the session was handed is not kept from one chunk to the next.
        rig.sm.clear();
        return true;
    };
    if (layHandshake) {
        for (const auto& part : kHandshake) {
            std::unique_ptr<uint8_t[]> copy(new uint8_t[part.size()]);
            std::memcpy(copy.get(), part.data(), part.size());
            if (!feed(copy.get(), uint32_t(part.size()))) return 0;
        }
    }
    kvfuzz::forEachChunk(data + 2, size - 2, feed);
    return 0;
}
