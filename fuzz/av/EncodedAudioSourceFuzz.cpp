// Whole encoded audio packets from a peer into a play-out source: Write, then 10 ms reads.
// Input: records of [u16 little-endian length][that many packet bytes]; a length with the top
// bit set means "read n x 10 ms" (n = the low bits, at most 16) instead of a packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av/audiofilter/AudioFilterLog.h"
#include "av/audiofilter/EncodedAudioSource.h"

namespace {
void quiet(const char*, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WAudioFilter_SetLogFunc(&quiet);
    WAUDIOFILTER::AudioPacketAllocator allocator(5);
    WAUDIOFILTER::EncodedAudioSource source;
    const tWAVEFORMATEX format{1, 1, 16000, 32000, 2, 16, 0};
    source.Start(format, &allocator);
    std::vector<uint8_t> pcm(320);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint16_t word = uint16_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (word & 0x8000) {
            for (int i = 0; i < (word & 0x0F) + 1; ++i) source.Read(pcm.data(), uint32_t(pcm.size()));
            continue;
        }
        const size_t n = word < size - at ? word : size - at;
        // A copy of exactly n bytes, so that a read past the packet is caught.
        std::vector<uint8_t> packet(data + at, data + at + n);
        source.Write(packet.data(), uint32_t(packet.size()));
        at += n;
    }
    for (int i = 0; i < 30; ++i) source.Read(pcm.data(), uint32_t(pcm.size()));
    return 0;
}
