/*
 * Lays out session packets byte by byte, with multi-byte fields in big-endian order, and turns the
 * socket layer's answers into HRESULT codes. PutSessionHeader fills the common front part, and the
 * fields particular to a packet type start at byte 5. The Make methods do this in a pooled buffer
 * and record its used length, which the buffer form of WriteData later reads to know how much to
 * send. The Write methods use a stack array instead, so they need nothing from the pool. Both
 * paths end in the raw WriteData, the one place that picks TCP or UDP.
 */
#include "keystone/sessionmanager/MsgWriter.h"

#include <cstring>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

// Both pointers are checked before either is stored, so a failed call leaves the writer as it was.
bool CMsgWriter::Init(IWNetwork* network, IMemoryAllocator* allocator) {
    if (!network || !allocator) return false;
    m_pNetwork = network;
    m_Packets.Init(allocator);
    return true;
}

// After this WriteData answers E_POINTER for a non-zero socket, and the Make methods return null
// until the next Init.
void CMsgWriter::Release() {
    m_pNetwork = nullptr;
    m_Packets.Release();
}

// The socket is tested before the network, so socket 0 gives SESSION_E_NOSOCKET even on a writer
// without a network. For TCP, ip and port are ignored.
HRESULT CMsgWriter::WriteData(char* data, uint32_t length, uint32_t sock, signed char tcp, uint32_t ip,
                              uint16_t port) {
    if (sock == 0) return SESSION_E_NOSOCKET;
    if (!m_pNetwork) return E_POINTER;
    const uint32_t r = tcp ? m_pNetwork->TCP_Send(sock, data, int(length))
                           : m_pNetwork->UDP_Send(sock, data, int(length), ip, port);
    switch (r) {
        case WNET_OK:
            return S_OK;
        case WNET_INVALID_ARG:
            return E_INVALIDARG;
        // Kept apart from E_FAIL so that a caller can tell a socket that is merely full from a
        // send that failed.
        case WNET_WOULD_BLOCK:
            return SESSION_E_WOULDBLOCK;
        default:
            return E_FAIL;
    }
}

// Sends the used length, not the capacity, so whoever builds a packet must call SetDataLen first.
// The buffer is not released here, whatever the result: the caller still holds its reference.
HRESULT CMsgWriter::WriteData(IWBuffer* packet, uint32_t sock, signed char tcp, uint32_t ip, uint16_t port) {
    if (!packet) return E_POINTER;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    packet->GetBuffer(&bytes);
    packet->GetDataLen(&length);
    return WriteData(reinterpret_cast<char*>(bytes), length, sock, tcp, ip, port);
}

IWBuffer* CMsgWriter::AllocPacket(uint32_t size) {
    return m_Packets.AllocWhole(size);
}

IWBuffer* CMsgWriter::MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type) {
    // The count of offered types goes into the high four bits of byte 5, which can hold 15 at
    // most; the array's size keeps n within that.
    uint8_t offered[15];
    const uint32_t n = CSessionSecurityFacroty::GetSecuritys(offered, sizeof offered);
    // The size depends on the offer: two types after the 10 fixed bytes give 12.
    const uint32_t size = kSessionReqBaseSize + n;
    IWBuffer* buffer = AllocPacket(size);
    if (!buffer) return nullptr;
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    // The destination session id is 0 because a request addresses an application, through
    // dstAppId, and not an existing session.
    PutSessionHeader(p, uint16_t(size), 0, SESSION_PACKET_REQ);
    // Count in the high half, session type in the low half: two offered types and type 1 give
    // 0x21.
    p[5] = uint8_t((n << 4) | (uint32_t(type) & 0x0F));
    PutBE16(p + 6, dstAppId);
    PutBE16(p + 8, srcSessionId);
    std::memcpy(p + kSessionReqBaseSize, offered, n);
    buffer->SetDataLen(size);
    return buffer;
}

// Unlike MakeSessionReq it names the destination session and carries one security type where the
// request has a count, so its size is fixed. lastRecvSeq tells the peer how far this side has
// received.
IWBuffer* CMsgWriter::MakeSessionRereq(uint16_t dstSessionId, uint16_t dstAppId, uint16_t srcSessionId,
                                       uint8_t sessionType, uint8_t securityType, uint16_t lastRecvSeq) {
    IWBuffer* buffer = AllocPacket(kSessionRereqSize);
    if (!buffer) return nullptr;
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    PutSessionHeader(p, kSessionRereqSize, dstSessionId, SESSION_PACKET_REREQ);
    // Both values must fit four bits: security type 1 with session type 2 gives 0x12, while a
    // security type of 16 would be shifted out of the byte and read as 0.
    p[5] = uint8_t((securityType << 4) | (sessionType & 0x0F));
    PutBE16(p + 6, dstAppId);
    PutBE16(p + 8, srcSessionId);
    PutBE16(p + 10, lastRecvSeq);
    buffer->SetDataLen(kSessionRereqSize);
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionData(uint16_t dstSessionId, uint16_t seq, ISessionSecurity* security,
                                      uint8_t unsequenced, uint8_t* data, uint32_t length) {
    // Only a sequenced packet has the two bytes of seq, at 5 and 6, so the payload's start depends
    // on this choice.
    const uint32_t h = unsequenced ? kSessionHeaderSize : kSessionSequencedHeaderSize;
    // A larger packet would wrap the size field and the peer would cut the stream wrongly.
    if (length > kSessionMaxPacketSize - h || (length && !data)) return nullptr;
    IWBuffer* buffer = AllocPacket(h + length);
    if (!buffer) {
        SESSION_LOG("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n", int(dstSessionId),
                    int(h + length));
        return nullptr;
    }
    uint8_t* p = nullptr;
    // The pool may hand out more room than was asked for; the real capacity is what limits Encrypt
    // below.
    uint32_t capacity = 0;
    buffer->GetBuffer(&p);
    buffer->GetBufferLen(&capacity);
    PutSessionHeader(p, uint16_t(h + length), dstSessionId, SESSION_PACKET_DATA);
    if (!unsequenced) {
        PutBE16(p + 5, seq);
        // Lets the sender find the sequence number without parsing the packet. Sequence 0 is
        // stored as a null pointer, so null must not be read as "no sequence".
        buffer->SetUserData(reinterpret_cast<void*>(uintptr_t(seq)));
    }
    // Counts the header as used before the payload is added, because AppendData continues after
    // the used bytes. For an empty payload the packet is already complete here.
    buffer->SetDataLen(h);
    if (length == 0) return buffer;
    if (security && security->GetSecurityType() != 0) {
        uint32_t used = 0, produced = 0;
        // Encrypts straight into the packet, behind the header, so no second buffer is needed. The
        // size field was already filled from the plain length, so this relies on output as long as
        // the input.
        if (!security->Encrypt(data, length, used, p + h, capacity - h, produced)) {
            SESSION_LOG(
                "MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                int(dstSessionId), int(h + length), int(security->GetSecurityType()));
            // The caller gets only null, so the buffer's one reference has to be dropped here.
            buffer->Release();
            return nullptr;
        }
        buffer->SetDataLen(h + produced);
    } else {
        buffer->AppendData(data, length);
    }
    return buffer;
}

HRESULT CMsgWriter::WriteSessionAck(uint16_t dstSessionId, uint16_t srcSessionId, uint8_t result,
                                    uint8_t securityType, uint16_t lastRecvSeq, uint32_t sock,
                                    signed char tcp, uint32_t ip, uint16_t port) {
    uint8_t p[kSessionAckSize];
    PutSessionHeader(p, kSessionAckSize, dstSessionId, SESSION_PACKET_ACK);
    // Security type above, result below: type 1 with result 0 gives 0x10.
    p[5] = uint8_t((securityType << 4) | (result & 0x0F));
    PutBE16(p + 6, srcSessionId);
    PutBE16(p + 8, lastRecvSeq);
    return WriteData(reinterpret_cast<char*>(p), sizeof p, sock, tcp, ip, port);
}

// Serves packets whose type says everything: bye and active differ in that one value.
HRESULT CMsgWriter::WriteHeaderOnly(uint16_t dstSessionId, uint8_t type, uint32_t sock, signed char tcp,
                                    uint32_t ip, uint16_t port) {
    uint8_t p[kSessionHeaderSize];
    PutSessionHeader(p, kSessionHeaderSize, dstSessionId, type);
    return WriteData(reinterpret_cast<char*>(p), sizeof p, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionBye(uint16_t dstSessionId, uint32_t sock, signed char tcp, uint32_t ip,
                                    uint16_t port) {
    return WriteHeaderOnly(dstSessionId, SESSION_PACKET_BYE, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionActive(uint16_t dstSessionId, uint32_t sock, signed char tcp, uint32_t ip,
                                       uint16_t port) {
    return WriteHeaderOnly(dstSessionId, SESSION_PACKET_ACTIVE, sock, tcp, ip, port);
}

// Here seq starts at byte 6, behind a byte set to 1, and not at byte 5 as in a data packet.
HRESULT CMsgWriter::WriteSessionDataAck(uint16_t dstSessionId, uint16_t seq, uint32_t sock, signed char tcp,
                                        uint32_t ip, uint16_t port) {
    uint8_t p[kSessionDataAckSize];
    PutSessionHeader(p, kSessionDataAckSize, dstSessionId, SESSION_PACKET_DATAACK);
    p[5] = 1;
    PutBE16(p + 6, seq);
    return WriteData(reinterpret_cast<char*>(p), sizeof p, sock, tcp, ip, port);
}

// Passes 0 for tcp, so pings go out over UDP, and 0 as the session id, since they belong to no
// session. The address fills bytes 5 to 8 and the tick bytes 9 to 12.
HRESULT CMsgWriter::WritePing(uint8_t type, uint32_t sock, uint32_t address, uint32_t tick, uint32_t ip,
                              uint16_t port) {
    uint8_t p[kSessionPingSize];
    PutSessionHeader(p, kSessionPingSize, 0, type);
    PutBE32(p + 5, address);
    PutBE32(p + 9, tick);
    return WriteData(reinterpret_cast<char*>(p), sizeof p, sock, 0, ip, port);
}

// ip is used twice: as the datagram's destination and as the address carried inside it.
HRESULT CMsgWriter::WriteSessionPing(uint32_t sock, uint32_t ip, uint16_t port) {
    return WritePing(SESSION_PACKET_PING, sock, ip, WBASELIB::GetTickCount(), ip, port);
}

// Echoing the tick unchanged lets the asker work out the round trip from its own clock alone.
HRESULT CMsgWriter::WriteSessionPingRep(uint32_t sock, uint32_t address, uint32_t tick, uint32_t ip,
                                        uint16_t port) {
    return WritePing(SESSION_PACKET_PINGREP, sock, address, tick, ip, port);
}

}  // namespace SESSIONMGR
