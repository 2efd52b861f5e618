// FEC frames come from the network: whatever their headers (groups, indices, last flags) and
// contents, WFecDecoder::Write must keep its window consistent, rebuild only from frames it
// holds and hand out frames of exactly L bytes. Input: K (1..16), maxR (0..16), then frames
// of L + 2 bytes with L = 1..64 from the third byte.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "av/avqos/FecDecoder.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Toucher final : IFecDecoderCallback {
    void OnFrameCallback(uint8_t* data, uint32_t length, uint16_t, uint8_t index) override {
        if (length != expected || index >= k) std::abort();
        for (uint32_t i = 0; i < length; ++i) sum += data[i];
    }
    uint32_t expected = 0;
    int k = 0;
    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int k = 1 + data[0] % 16;
    const int maxR = std::min(k, data[1] % 17);
    const int l = 1 + data[2] % 64;
    Toucher toucher;
    toucher.expected = uint32_t(l);
    toucher.k = k;
    WFecDecoder decoder(&toucher);
    if (!decoder.SetFECParam(k, 0, maxR, l)) return 0;
    const size_t frame = size_t(l) + 2;
    for (size_t at = 3; at + frame <= size; at += frame) {
        std::vector<uint8_t> f(data + at, data + at + frame);
        decoder.Write(f.data(), int(f.size()));
    }
    uint32_t lost = 0;
    decoder.GetFECPacketLostRate(lost);
    return 0;
}
