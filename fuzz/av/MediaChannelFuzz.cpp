// Media-channel messages from the AV server: whatever the bytes, the reader hands on only
// data that lies within the message, at the lengths each kind allows. The handler touches
// every byte it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "av/multiavmp/MsgReader.h"

namespace {

struct Toucher final : WMultiAVMP::IMediaChannelHandler {
    void OnChannelLoginRep(uint8_t kind, uint8_t result) override { sum += kind + result; }
    void OnChannelAVData(uint8_t* data, uint32_t length) override { touch(data, length); }
    void OnChannelQosData(uint8_t* data, uint32_t length) override { touch(data, length); }
    void touch(const uint8_t* data, uint32_t length) {
        if (length == 0 || length > 1429) std::abort();
        for (uint32_t i = 0; i < length; ++i) sum += data[i];
    }
    uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Toucher toucher;
    std::vector<uint8_t> copy(data, data + size);
    WMultiAVMP::CMsgReader::ReadChannelMsg(copy.data(), uint32_t(copy.size()), toucher);
    return 0;
}
