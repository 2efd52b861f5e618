// CVncMPMsgProcessor::ProcessMsg over a sequence of received packets. The first byte picks the
// reassembly capacity; the rest is cut into packets, each behind a 2-byte little-endian length
// (cut to what is left) and copied into an array of exactly its size, so that a read past a
// packet or past the reassembly buffer is caught. The reader reads every byte it is handed.
#include "appshare/support/RecordingSessionManager.h"
#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Receiving never allocates pooled buffers; an allocator that has none shows it.
class NoBuffers : public IMemoryAllocator {
public:
    HRESULT Alloc(uint32_t, IWBuffer** out) override {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

class TouchingReader : public IVncMPMsgReader {
public:
    int OnHostRep(const _GUID& g, uint32_t id, uint16_t result) override {
        return int(g.Data1 ^ id ^ result) & 1;
    }
    int OnViewRep(const _GUID& g, uint32_t a, uint32_t b, uint16_t r) override {
        return int(g.Data4[7] ^ a ^ b ^ r) & 1;
    }
    int OnData(uint8_t* data, uint32_t length) override {
        unsigned sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum += data[i];
        return int(sum & 1);
    }
};

constexpr uint32_t kCapacities[] = {0, 16, CVncMPMsgProcessor::kHostReassemblyCapacity, 70000,
                                    CVncMPMsgProcessor::kViewReassemblyCapacity};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static kvtest::RecordingSessionManager sessions;
    static NoBuffers allocator;
    TouchingReader reader;
    CVncMPMsgProcessor processor;
    processor.Init(&sessions, &allocator, &reader, 1, kCapacities[data[0] % 5]);
    size_t at = 1;
    while (at + 2 <= size) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at) length = size - at;
        std::unique_ptr<uint8_t[]> packet(new uint8_t[length ? length : 1]);
        if (length) std::memcpy(packet.get(), data + at, length);
        processor.ProcessMsg(packet.get(), uint32_t(length));
        at += length;
    }
    return 0;
}
