// The sharer's RFB connection over the session-backed socket, fed the viewer's bytes in
// chunks: the handshake, then any messages, answered with updates of a small scripted display
// and input reaching a recording injector. Bytes 0-1 choose the sharing settings; after every
// chunk the display reports a change, so that incremental requests have something to send.
#include <memory>

#include "FuzzChunks.h"
#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCHostConnection.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/rdr/Exception.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "av/video/WVideo.h"
#include "platform/screen/DesktopShare.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;
// Raw, RRE, Hextile, Tight, ZRLE, Video and one the host does not know.
constexpr int kEncodings[] = {0, 2, 5, 7, 16, 8, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The Video encoding's codec, bound once.
    static const bool videoBound = WVideo_Initialize(nullptr, nullptr);
    (void)videoBound;
    if (size < 2) return 0;
    VNCHostConfig config;
    VNCHost_GetDefaultConfig(&config);
    // Byte 0: bits 0-2 the accept flags, 3-4 the share mode, 5 CopyRect, 6 the local cursor,
    // 7 desktop size. Byte 1: bits 0-2 the encoding, 3-4 the image quality (0 is out of range).
    config.acceptKeyEvents = data[0] & 1;
    config.acceptPointerEvents = data[0] >> 1 & 1;
    config.acceptCutText = data[0] >> 2 & 1;
    config.shareMode = data[0] >> 3 & 3;
    config.shareRect = VNCRect{8, 8, 72, 40};
    config.useCopyRect = data[0] >> 5 & 1;
    config.useLocalCursor = data[0] >> 6 & 1;
    config.useDesktopSize = data[0] >> 7 & 1;
    config.encoding = kEncodings[(data[1] & 7) % 7];
    config.imageQuality = data[1] >> 3 & 3;

    kvtest::VncMpRig rig{CVncMPMsgProcessor::kHostReassemblyCapacity};
    if (!rig.ok) return 0;
    rig.sm.setSessionInfo(SESSIONINFO{});
    platform::ScriptedDesktopSource source{kWidth, kHeight, 0x00336699};
    source.fill(platform::ScreenRect{10, 10, 20, 12}, 0x00FF0000);
    platform::RecordingInjector injector;
    rfb::mac::SCustomDesktop desktop{&source, &injector, &injector};
    desktop.setShareRect(rfb::Rect(0, 0, kWidth, kHeight));
    VNCHOST::CVNCHostSocket socket(&rig.processor, 4194304);
    {
        // The server owns the connection and goes before the socket it writes to.
        rfb::VNCServerST server("VNC Server", &desktop);
        auto* conn = new VNCHOST::CVNCHostConnection(&server, &socket);
        if (!conn->init()) return 0;
        conn->SetConfig(config);
        int step = 0;
        kvfuzz::forEachChunk(data + 2, size - 2, [&](uint8_t* chunk, uint32_t n) {
            socket.hostInStream().SetData(chunk, n);
            conn->processMessages();
            if (conn->state() == rfb::SConnection::RFBSTATE_CLOSING ||
                conn->state() == rfb::SConnection::RFBSTATE_INVALID)
                return false;
            step++;
            const platform::ScreenRect change{(step * 13) % kWidth, (step * 7) % kHeight, 9, 5};
            source.fill(change, uint32_t(step) * 0x010203u);
            source.addChange(change);
            return true;
        });
    }
    return 0;
}
