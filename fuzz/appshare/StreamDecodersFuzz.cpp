// The ZRLE, Tight and Video decoders, whose zlib and codec state runs from rectangle to
// rectangle, on up to eight rectangles of fuzzed sizes and payloads in one update, read the
// way the viewer reads it (each decoder limited to its rectangle's declared length). Byte 0:
// encoding (bits 0-1: ZRLE, Tight, Video, Tight) and pixel format (bits 2-3); then per
// rectangle: width, height, x, y (one byte each), a U16 declared length, and the payload (the
// declared length, or what is left). The framebuffer is 256 x 256.
#include <algorithm>
#include <vector>

#include "FuzzFramebuffer.h"
#include "appshare/rdr/Exception.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "av/video/WVideo.h"

namespace {

const uint32_t kEncodings[] = {16, 7, 8, 7};

// The video library, initialised as the AppShare module does.
const bool g_bound = WVideo_Initialize(nullptr, nullptr);

void put(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !g_bound) return 0;
    const uint32_t encoding = kEncodings[data[0] & 3];
    const rfb::PixelFormat& pf = kvfuzz::fuzzFormat(data[0] >> 2);
    std::vector<uint8_t> rects;
    uint32_t count = 0;
    size_t at = 1;
    while (count < 8 && at + 6 <= size) {
        const uint32_t w = data[at], h = data[at + 1], x = data[at + 2], y = data[at + 3];
        const uint32_t declared = uint32_t(data[at + 4]) << 8 | data[at + 5];
        at += 6;
        const size_t payload = std::min<size_t>(declared, size - at);
        put(&rects, x, 2);
        put(&rects, y, 2);
        put(&rects, std::min(w, 256 - x), 2);
        put(&rects, std::min(h, 256 - y), 2);
        put(&rects, encoding, 4);
        put(&rects, declared, 4);
        rects.insert(rects.end(), data + at, data + at + payload);
        at += payload;
        count++;
    }
    std::vector<uint8_t> bytes = {0, 0};
    put(&bytes, count, 2);
    bytes.insert(bytes.end(), rects.begin(), rects.end());
    bytes.shrink_to_fit();

    kvfuzz::FramebufferHandler handler(256, 256, pf);
    VNCHOST::CVNCHostInStream in;
    in.SetData(bytes.data(), uint32_t(bytes.size()));
    CVNCClientMsgReader reader(&handler, &in, &handler);
    try {
        for (uint32_t i = 0; i <= count; i++) reader.readMsg();
    } catch (const rdr::Exception&) {
    }
    return 0;
}
