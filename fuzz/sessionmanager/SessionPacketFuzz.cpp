// Session packets arrive from servers and peers: whatever the bytes and however the stream is
// cut, the TCP reader and the body readers must stay inside the buffers they are given
// (libFuzzer hands an exact-size buffer).
//
// The first byte chooses the session id the stream belongs to (low 2 bits, so that valid
// headers occur), the second how the rest is cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "keystone/framework/MemoryAllocator.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/sessionmanager/TcpPacketReader.h"
#include "keystone/wnetwork/WNetwork.h"

using namespace SESSIONMGR;

namespace {

// Reads every body the way the session layer does once a packet is whole.
class BodyReader final : public ITcpPacketCallback {
public:
    bool OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer* packet, uint64_t) override {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        packet->GetBuffer(&p);
        packet->GetDataLen(&n);
        ReadBodies(p, n);
        return true;
    }

    static void ReadBodies(const uint8_t* p, uint32_t n) {
        SessionReqFields req;
        if (ParseSessionReq(p, n, req)) {
            volatile uint32_t sum = 0;
            for (uint8_t i = 0; i < req.offeredCount; ++i) sum = sum + req.offered[i];
        }
        SessionAckFields ack;
        ParseSessionAck(p, n, ack);
        SessionRereqFields rereq;
        ParseSessionRereq(p, n, rereq);
        uint16_t seq = 0;
        ParseSessionDataAck(p, n, seq);
        SessionPingFields ping;
        ParseSessionPing(p, n, ping);
        IsWholeSessionPacket(p, n);
        if (n > kSessionHeaderSize) {
            std::vector<uint8_t> plain(n - kSessionHeaderSize);
            uint32_t used = 0, produced = 0;
            CSessionSecurityFacroty::CreateSecurity(1)->Decrypt(const_cast<uint8_t*>(p) + kSessionHeaderSize,
                                                                n - kSessionHeaderSize, used, plain.data(),
                                                                uint32_t(plain.size()), produced);
        }
    }
};

CMemoryAllocator* Pool() {
    static CMemoryAllocator* pool = [] {
        auto* p = new CMemoryAllocator(nullptr, nullptr);
        p->NonDelegatingAddRef();
        p->Init2(128, 0x800000, 10);
        return p;
    }();
    return pool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t session = data[0] & 3;
    const size_t step = 1 + data[1] % 16;
    data += 2;
    size -= 2;

    // As one datagram.
    std::vector<uint8_t> whole(data, data + size);
    BodyReader::ReadBodies(whole.data(), uint32_t(whole.size()));

    // As a stream cut every `step` bytes, each read in a buffer of its own.
    BodyReader bodies;
    CTcpPacketReader reader;
    reader.Init(Pool(), &bodies);
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        std::vector<uint8_t> piece(data + at, data + at + n);
        WNET_EVENT event{};
        event.event = WNET_EVENT_TCP_RECV;
        event.sockId = 1;
        event.data = piece.data();
        event.dataLen = uint32_t(n);
        if (!reader.Process(&event, session)) break;
    }
    reader.Release();
    return 0;
}
