// Frames of the sample framing come out of FEC from the network: whatever their bytes and
// however many frames, CFrameUnPacket::WriteFrame must stay inside each frame and its sample
// buffer. The first byte of the input sets the frame length; the rest is cut into frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av/avqos/FrameUnPacket.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Toucher final : IFrameUnPackCallback {
    void OnSample(int8_t, uint8_t* sample, uint32_t length) override {
        for (uint32_t i = 0; i < length; ++i) sum += sample[i];
    }
    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Toucher toucher;
    CFrameUnPacket unpacker(&toucher);
    const size_t frameLen = 5 + size_t(data[0]) * 4;  // 5..1025
    for (size_t at = 1; at < size; at += frameLen) {
        const size_t n = size - at < frameLen ? size - at : frameLen;
        std::vector<uint8_t> frame(data + at, data + at + n);
        unpacker.WriteFrame(frame.data(), uint32_t(frame.size()));
    }
    return 0;
}
