// Commands of the AV server's control session: whatever the bytes, reading one stays inside
// the buffer (libFuzzer gives an exact-size one) and fills only the record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av/multiavmp/MsgReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    WMultiAVMP::MediaCommand cmd;
    if (WMultiAVMP::CMsgReader::ReadCommand(copy.data(), uint32_t(copy.size()), cmd)) {
        volatile uint32_t sink = cmd.id + cmd.FrontUserID + cmd.ChannelID + cmd.MediaType;
        (void)sink;
    }
    return 0;
}
