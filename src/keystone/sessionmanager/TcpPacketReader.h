// Cuts whole session packets out of the bytes a TCP socket delivers, for one session. A packet
// that lies whole inside one receive event is handed to the callback where it lies (a view of
// the socket layer's buffer, when a view pool is given); one that spans events is assembled
// in one pooled buffer. Either way the callback gets the packet header included, fields in
// network order, without another copy. A reader belongs to one session and is called
// only under the session manager's session-map lock (or once the session has left the
// manager's tables), so it has no lock of its own.
#pragma once

#include <cstdint>

#include "keystone/sessionmanager/PacketBuffers.h"
#include "keystone/sessionmanager/SessionPacket.h"

struct WNET_EVENT;
class IWBuffer;
class IMemoryAllocator;

namespace SESSIONMGR {

class ITcpPacketCallback {
public:
    // One complete packet in `packet`; `userValue` is the session id given to Process. The
    // reader holds its reference only during the call: a receiver that keeps the packet takes
    // its own. False marks the packet as rejected. A receiver that cannot take the packet yet
    // (no room for its event) calls HoldPacket of the reader and answers true.
    virtual bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet,
                             uint64_t userValue) = 0;

protected:
    ~ITcpPacketCallback() = default;
};

// How far a feed of received bytes got.
enum class TcpFeedResult {
    Consumed,  // every byte was taken
    Held,      // stopped after a packet the receiver could not take yet; the rest waits
    Broken,    // a header was rejected, memory ran out or the receiver rejected a packet
};

class CTcpPacketReader {
public:
    CTcpPacketReader() = default;
    ~CTcpPacketReader();
    CTcpPacketReader(const CTcpPacketReader&) = delete;
    CTcpPacketReader& operator=(const CTcpPacketReader&) = delete;

    // All are borrowed; false when the allocator or the callback is null. Without `views`
    // every packet is assembled.
    bool Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback, CPacketViewPool* views = nullptr);
    // Drops the packets under way and held, and forgets allocator and callback.
    void Release();
    // Drops the packets under way and held and the header bytes collected (the connection
    // is gone).
    void Clear();

    // Consumes the bytes of one TCP receive event for session `sessionId`, calling the
    // callback for every packet completed. False when a header is rejected, memory runs out
    // or the callback rejected the last packet completed in this event; the caller then
    // treats the connection as broken. A held packet stops it there (true). Bytes of a
    // different socket than the last event's discard a half-built packet first.
    bool Process(WNET_EVENT* event, uint16_t sessionId);
    // Like Process, from byte `offset` of the event on; `offset` ends where the feed stopped
    // (the event's length unless Held).
    TcpFeedResult Feed(WNET_EVENT* event, uint16_t sessionId, uint32_t& offset);

    // For the callback, within OnTcpPacket: keep this packet and stop the feed after it.
    void HoldPacket() { m_bHoldAsked = true; }
    // A packet the callback could not take yet is kept.
    bool HasHeldPacket() const { return m_pHeld != nullptr; }
    // Offers the held packet again (`event` is passed on to the callback, and may be null):
    // Consumed once it was taken, Held, or Broken when rejected.
    TcpFeedResult OfferHeldPacket(WNET_EVENT* event, uint16_t sessionId);

    // The checks on a new header, in this order, each failure logged: destination equal to
    // the connection's session id, size above 4, version 2, type below 9.
    bool CheckPacketHead(uint16_t userSessionId, uint16_t dstSessionId, uint16_t packetSize, uint8_t version,
                         uint8_t packetType);

private:
    void DropPacket();
    // Hands `packet` to the callback; a packet it held is kept (one reference moves over).
    TcpFeedResult Deliver(WNET_EVENT* event, IWBuffer* packet, uint16_t dstSessionId, uint16_t sessionId);

    // Assembled packets are written whole: their buffers are not zero-filled first.
    CPacketAllocator m_Packets;
    CPacketViewPool* m_pViews = nullptr;
    ITcpPacketCallback* m_pCallback = nullptr;
    uint32_t m_nSockId = 0;
    uint8_t m_Head[kSessionHeaderSize] = {};
    uint32_t m_nHeadLen = 0;
    IWBuffer* m_pPacket = nullptr;
    uint16_t m_wPacketSize = 0;
    uint16_t m_wDstSessionID = 0;
    // A complete packet the callback could not take yet, and its destination id.
    IWBuffer* m_pHeld = nullptr;
    uint16_t m_wHeldDstSessionID = 0;
    bool m_bHoldAsked = false;
};

}  // namespace SESSIONMGR
