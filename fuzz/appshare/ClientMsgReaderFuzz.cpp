// The viewer's reader over a sequence of chunks, fed the way the viewer feeds it. Byte 0 picks
// the pixel format (low two bits) and whether the first chunk is a ServerInit (bit 7); bytes 1
// to 4 the framebuffer size; the rest are the chunks. The first failure ends the connection,
// as in the viewer. Every rectangle the reader lets through is drawn into a framebuffer of
// the connection's size.
#include "FuzzChunks.h"
#include "FuzzFramebuffer.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Desktop sizes from the input stay small enough to draw quickly.
    rfb::params::maxDesktopWidth.setParam(1024);
    rfb::params::maxDesktopHeight.setParam(1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const rfb::PixelFormat& pf = kvfuzz::fuzzFormat(data[0]);
    const bool serverInitFirst = (data[0] & 0x80) != 0;
    const int w = (data[1] | data[2] << 8) % 1025;
    const int h = (data[3] | data[4] << 8) % 1025;
    kvfuzz::FramebufferHandler handler(w, h, pf);
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader(&handler, &in, &handler);
    bool first = true;
    try {
        kvfuzz::forEachChunk(data + 5, size - 5, [&](uint8_t* chunk, uint32_t n) {
            in.SetData(chunk, n);
            if (first && serverInitFirst) reader.readServerInit();
            first = false;
            for (int i = 0; i < 100000 && in.HasData(); i++) {
                const int before = in.pos();
                reader.readMsg();
                if (in.pos() == before) break;
            }
            return true;
        });
    } catch (const rdr::Exception&) {
    }
    (void)reader.GetBitrate();
    return 0;
}
