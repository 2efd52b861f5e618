// QoS messages arrive from the AV server: whatever the bytes, CAVQosMsgParser::Parse must stay
// inside the buffer and hand the processor only frames that lie within it (libFuzzer gives an
// exact-size buffer). The processor touches every byte it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "av/avqos/AVQosMsgParser.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Toucher final : IAVQosMsgProcessor {
    void OnDataUnit(int32_t k, int32_t r, uint16_t, uint8_t* frames, int32_t count, uint32_t frameSize,
                    uint32_t, uint32_t) override {
        if (k < 1 || k > 16 || r < 1 || r > 16 || count < 1 || count > 15) std::abort();
        for (size_t i = 0; i < size_t(count) * frameSize; ++i) sum += frames[i];
    }
    void OnState(AVQosState& s, uint16_t seq, uint32_t, uint32_t) override {
        sum += uint32_t(s.lossRate) + seq;
    }
    void OnVideoWndWidth(uint16_t w, uint16_t h, uint32_t, uint32_t) override {
        if (w < 80 || w > 4096 || h < 60 || h > 2160) std::abort();
    }
    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Toucher toucher;
    CAVQosMsgParser parser;
    parser.Init(&toucher);
    std::vector<uint8_t> copy(data, data + size);
    parser.Parse(copy.data(), uint32_t(copy.size()), 0, 0);
    return 0;
}
