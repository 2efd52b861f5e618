// The Raw, RRE and Hextile decoders on one rectangle of a fuzzed size and payload, read the
// way the viewer reads it: one update in one chunk, the decoder limited to the rectangle's
// declared length. Byte 0: encoding (low two bits: Raw, RRE, Hextile) and pixel format (bits
// 2-3); bytes 1-4: width, height, x, y; byte 5: the declared length is the payload's (0) or
// that plus or minus byte 6; the rest is the payload. The framebuffer is 128 x 128.
#include <vector>

#include "FuzzFramebuffer.h"
#include "appshare/rdr/Exception.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"

namespace {

const uint32_t kEncodings[] = {0, 2, 5, 5};

void put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const uint32_t encoding = kEncodings[data[0] & 3];
    const rfb::PixelFormat& pf = kvfuzz::fuzzFormat(data[0] >> 2);
    const uint32_t w = data[1], h = data[2], x = data[3] % 128, y = data[4] % 128;
    const uint32_t payload = uint32_t(size - 7);
    uint32_t length = payload;
    if (data[5] == 1) length += data[6];
    if (data[5] == 2) length = data[6] < length ? length - data[6] : 0;

    // Update header, rectangle header, length, payload: the chunk, in an array of its size.
    std::vector<uint8_t> bytes = {0, 0, 0, 1};
    put16(&bytes, x);
    put16(&bytes, y);
    put16(&bytes, w);
    put16(&bytes, h);
    put16(&bytes, encoding >> 16);
    put16(&bytes, encoding & 0xFFFF);
    put16(&bytes, length >> 16);
    put16(&bytes, length & 0xFFFF);
    bytes.insert(bytes.end(), data + 7, data + size);
    bytes.shrink_to_fit();

    kvfuzz::FramebufferHandler handler(128, 128, pf);
    VNCHOST::CVNCHostInStream in;
    in.SetData(bytes.data(), uint32_t(bytes.size()));
    CVNCClientMsgReader reader(&handler, &in, &handler);
    try {
        reader.readMsg();
        reader.readMsg();
    } catch (const rdr::Exception&) {
    }
    return 0;
}
