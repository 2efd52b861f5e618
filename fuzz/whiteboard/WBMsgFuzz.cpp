// Payloads from the whiteboard server: the input is a run of packets, each a u16
// little-endian length and that many bytes, read one after another by one processor bound to
// a fresh session (so that a document can arrive in pieces). Every packet is handed over in
// a buffer of its exact size; the document side applies what it reads to the engine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "keystone/framework/MemoryAllocator.h"
#include "WBFuzzEngine.h"

namespace {

struct Services {
    Services() : pool(new CMemoryAllocator(nullptr, nullptr)) {
        pool->NonDelegatingAddRef();
        pool->Init2(128, 0x800000, 10);
    }
    kvtest::RecordingSessionManager session;
    CMemoryAllocator* pool;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Services* services = new Services();
    static CWBDocSync* sync = new CWBDocSync();
    if (!sync->AttachSession(&services->session, services->pool, 1)) return 0;
    wbfuzz::Engine engine(*sync);
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t n = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
        pos += 2;
        if (n > size - pos) break;
        std::vector<uint8_t> packet(data + pos, data + pos + n);
        sync->ProcessMsg(packet.data(), uint32_t(packet.size()));
        pos += n;
    }
    engine.Check();
    services->session.sent.clear();
    return 0;
}
