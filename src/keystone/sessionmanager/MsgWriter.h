// Builds every session packet and hands it to the socket layer. The long packets (SessionReq,
// SessionRereq, SessionData) are built in pooled buffers that the caller sends with WriteData
// and releases; the short ones are built on the stack and sent at once. The writer only
// borrows the network service and the allocator (and holds the allocator's second interface)
// and keeps no other state, so after Init any thread may use it; Init and Release run on the
// owner's thread while nobody writes.
#pragma once

#include <cstdint>

#include "keystone/framework/ResultCodes.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/PacketBuffers.h"

class IWNetwork;
class IWBuffer;
class IMemoryAllocator;

namespace SESSIONMGR {

class ISessionSecurity;

class CMsgWriter {
public:
    // False when either is null.
    bool Init(IWNetwork* network, IMemoryAllocator* allocator);
    // Forgets both.
    void Release();

    // Sends raw bytes: over TCP to `sock` when `tcp` is non-zero, else over UDP from `sock`
    // to ip:port. 0x80070006 for socket 0, 0x80004003 without a network; the socket layer's
    // answer becomes 0, 0x80070057 (its 5), 0x8000000A (its 8, would block) or 0x80004005.
    HRESULT WriteData(char* data, uint32_t length, uint32_t sock, signed char tcp, uint32_t ip,
                      uint16_t port);
    // Sends the buffer's used bytes as above; 0x80004003 for a null buffer.
    HRESULT WriteData(IWBuffer* packet, uint32_t sock, signed char tcp, uint32_t ip, uint16_t port);

    // A 12-byte SessionReq offering security types 0 and 1, with one reference; null when no
    // buffer could be had.
    IWBuffer* MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type);
    // A 12-byte SessionRereq; null when no buffer could be had.
    IWBuffer* MakeSessionRereq(uint16_t dstSessionId, uint16_t dstAppId, uint16_t srcSessionId,
                               uint8_t sessionType, uint8_t securityType, uint16_t lastRecvSeq);
    // A SessionData packet; with `unsequenced` 0 it carries `seq` (also kept as the buffer's
    // user value). The payload is scrambled when `security` is given and of a type other than
    // 0. Null when no buffer could be had, scrambling failed or the packet would not fit the
    // 16-bit size field.
    IWBuffer* MakeSessionData(uint16_t dstSessionId, uint16_t seq, ISessionSecurity* security,
                              uint8_t unsequenced, uint8_t* data, uint32_t length);

    // The immediate writers answer the WriteData result.
    HRESULT WriteSessionAck(uint16_t dstSessionId, uint16_t srcSessionId, uint8_t result,
                            uint8_t securityType, uint16_t lastRecvSeq, uint32_t sock, signed char tcp,
                            uint32_t ip, uint16_t port);
    HRESULT WriteSessionBye(uint16_t dstSessionId, uint32_t sock, signed char tcp, uint32_t ip,
                            uint16_t port);
    HRESULT WriteSessionActive(uint16_t dstSessionId, uint32_t sock, signed char tcp, uint32_t ip,
                               uint16_t port);
    HRESULT WriteSessionDataAck(uint16_t dstSessionId, uint16_t seq, uint32_t sock, signed char tcp,
                                uint32_t ip, uint16_t port);
    // Over UDP to ip:port: the target address and the current tick.
    HRESULT WriteSessionPing(uint32_t sock, uint32_t ip, uint16_t port);
    // Over UDP to ip:port: the two values copied from the SessionPing being answered.
    HRESULT WriteSessionPingRep(uint32_t sock, uint32_t address, uint32_t tick, uint32_t ip, uint16_t port);

private:
    IWBuffer* AllocPacket(uint32_t size);
    HRESULT WriteHeaderOnly(uint16_t dstSessionId, uint8_t type, uint32_t sock, signed char tcp, uint32_t ip,
                            uint16_t port);
    HRESULT WritePing(uint8_t type, uint32_t sock, uint32_t address, uint32_t tick, uint32_t ip,
                      uint16_t port);

    IWNetwork* m_pNetwork = nullptr;
    // Every packet is written whole: its buffer is not zero-filled first.
    CPacketAllocator m_Packets;
};

}  // namespace SESSIONMGR
