// The WAVE reader of the synthetic sound device on any bytes: it answers, never reads past
// the buffer, and hands out no more samples than the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/SyntheticAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<int16_t> out;
    std::string error;
    if (platform::parseWav16kMono(bytes.data(), bytes.size(), out, &error)) {
        if (out.size() * 2 > size) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
