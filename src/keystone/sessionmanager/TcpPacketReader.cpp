/*
 * Turns a TCP byte stream into whole packets with state that survives between events: header bytes
 * being collected, a buffer being filled, or neither when the stream stands between two packets.
 * Feed drives it and, at a packet boundary, first tries to pass on a view of the event's own
 * buffer before it falls back to copying. Both routes end in Deliver, which runs the callback and
 * turns its answer and the hold flag into the result. A held packet blocks the stream until it is
 * taken, so the caller resumes the same event at the returned offset.
 */
#include "keystone/sessionmanager/TcpPacketReader.h"

#include <algorithm>
#include <cstring>

#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/wnetwork/WNetwork.h"

namespace SESSIONMGR {

CTcpPacketReader::~CTcpPacketReader() {
    Clear();
}

bool CTcpPacketReader::Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback, CPacketViewPool* views) {
    if (!allocator || !callback) return false;
    m_Packets.Init(allocator);
    m_pViews = views;
    m_pCallback = callback;
    return true;
}

// Clear comes first, so the reader lets go of its packets before it gives up the allocator.
void CTcpPacketReader::Release() {
    Clear();
    m_Packets.Release();
    m_pViews = nullptr;
    m_pCallback = nullptr;
}

// Leaves m_nSockId as it is: later bytes of the same socket are then read as the start of a new
// header.
void CTcpPacketReader::Clear() {
    DropPacket();
    m_nHeadLen = 0;
    if (m_pHeld) m_pHeld->Release();
    m_pHeld = nullptr;
    m_wHeldDstSessionID = 0;
}

void CTcpPacketReader::DropPacket() {
    if (m_pPacket) m_pPacket->Release();
    m_pPacket = nullptr;
    m_wPacketSize = 0;
    m_wDstSessionID = 0;
}

bool CTcpPacketReader::CheckPacketHead(uint16_t userSessionId, uint16_t dstSessionId, uint16_t packetSize,
                                       uint8_t version, uint8_t packetType) {
    if (dstSessionId != userSessionId) {
        SESSION_LOG("CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n", int(userSessionId),
                    int(dstSessionId));
        return false;
    }
    // The lower bound also keeps Feed sound: a size of 0 would never advance the view route, and a
    // size below the header would wrap the unsigned count of missing bytes.
    if (packetSize < kSessionHeaderSize) {
        SESSION_LOG("CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n",
                    int(packetSize), int(dstSessionId));
        return false;
    }
    if (version != kSessionVersion) {
        SESSION_LOG("CheckPacketHead error,bVersion = %d.\n", int(version));
        return false;
    }
    if (packetType >= kSessionPacketTypeCount) {
        SESSION_LOG("CheckPacketHead error,bPacketType = %d.\n", int(packetType));
        return false;
    }
    return true;
}

bool CTcpPacketReader::Process(WNET_EVENT* event, uint16_t sessionId) {
    // The offset is dropped here, so a caller whose callback may hold packets needs Feed to learn
    // where to go on.
    uint32_t offset = 0;
    return Feed(event, sessionId, offset) != TcpFeedResult::Broken;
}

TcpFeedResult CTcpPacketReader::Deliver(WNET_EVENT* event, IWBuffer* packet, uint16_t dstSessionId,
                                        uint16_t sessionId) {
    // Cleared before the call so that only a request made during this very call counts.
    m_bHoldAsked = false;
    const bool taken = m_pCallback ? m_pCallback->OnTcpPacket(dstSessionId, event, packet, sessionId) : false;
    if (!taken) {
        m_bHoldAsked = false;
        return TcpFeedResult::Broken;
    }
    if (!m_bHoldAsked) return TcpFeedResult::Consumed;
    m_bHoldAsked = false;
    // Both callers release their own reference after Deliver, so the held packet needs one of its
    // own. m_pHeld is null at this point, because Feed offers a held packet before it reads on and
    // OfferHeldPacket empties the field first.
    packet->AddRef();
    m_pHeld = packet;
    m_wHeldDstSessionID = dstSessionId;
    return TcpFeedResult::Held;
}

TcpFeedResult CTcpPacketReader::OfferHeldPacket(WNET_EVENT* event, uint16_t sessionId) {
    if (!m_pHeld) return TcpFeedResult::Consumed;
    IWBuffer* packet = m_pHeld;
    // The reference moves to the local variable. If the callback holds the packet again, Deliver
    // adds a new one and the Release below drops the old, which leaves exactly one; if it is taken
    // or rejected, none remains.
    m_pHeld = nullptr;
    const TcpFeedResult r = Deliver(event, packet, m_wHeldDstSessionID, sessionId);
    packet->Release();
    return r;
}

TcpFeedResult CTcpPacketReader::Feed(WNET_EVENT* event, uint16_t sessionId, uint32_t& offset) {
    if (!m_Packets.Get() || !event) return TcpFeedResult::Broken;
    if (event->sockId != m_nSockId) {
        Clear();
        m_nSockId = event->sockId;
    }
    // A held packet comes before any later byte of the stream.
    if (m_pHeld) {
        const TcpFeedResult r = OfferHeldPacket(event, sessionId);
        if (r != TcpFeedResult::Consumed) return r;
    }
    const uint32_t total = event->data ? event->dataLen : 0;
    if (offset > total) offset = total;
    const uint8_t* p = event->data ? event->data + offset : nullptr;
    uint32_t left = total - offset;
    TcpFeedResult result = TcpFeedResult::Consumed;
    for (;;) {
        // A packet that lies whole in the event goes on where it lies.
        if (m_nHeadLen == 0 && !m_pPacket && m_pViews && event->buffer && left >= kSessionHeaderSize) {
            // The header is only peeked at here: m_Head stays empty, so when the packet is longer
            // than the event or no view can be made, the copying route below starts from the same
            // byte.
            SessionHeader h;
            ReadSessionHeader(p, kSessionHeaderSize, h);
            if (!CheckPacketHead(sessionId, h.dstSessionId, h.packetSize, h.version, h.packetType)) {
                // The offset stays at the rejected header, since none of its bytes were taken.
                offset = total - left;
                return TcpFeedResult::Broken;
            }
            if (h.packetSize <= left) {
                if (IWBuffer* view = m_pViews->Make(event->buffer, const_cast<uint8_t*>(p), h.packetSize)) {
                    p += h.packetSize;
                    left -= h.packetSize;
                    result = Deliver(event, view, h.dstSessionId, sessionId);
                    view->Release();
                    // Only Held ends the loop. After a rejection the next packet is still cut out,
                    // and its result replaces this one.
                    if (result == TcpFeedResult::Held) break;
                    continue;
                }
            }
        }
        // Skipped while a packet is being filled, because m_nHeadLen keeps its full value until
        // that packet is complete.
        if (m_nHeadLen < kSessionHeaderSize) {
            if (left == 0) break;
            const uint32_t n = std::min(kSessionHeaderSize - m_nHeadLen, left);
            std::memcpy(m_Head + m_nHeadLen, p, n);
            m_nHeadLen += n;
            p += n;
            left -= n;
            if (m_nHeadLen < kSessionHeaderSize) break;
        }
        if (!m_pPacket) {
            SessionHeader h;
            ReadSessionHeader(m_Head, kSessionHeaderSize, h);
            // On failure the header stays in m_Head, so further feeds for this session and socket
            // are Broken as well until Clear is called.
            if (!CheckPacketHead(sessionId, h.dstSessionId, h.packetSize, h.version, h.packetType)) {
                offset = total - left;
                return TcpFeedResult::Broken;
            }
            IWBuffer* packet = m_Packets.AllocWhole(h.packetSize);
            if (!packet) {
                SESSION_LOG("Process TcpPacket error,out of memory,wPacketSize = %d, DstSessionID = %d.\n",
                            int(h.packetSize), int(h.dstSessionId));
                offset = total - left;
                return TcpFeedResult::Broken;
            }
            packet->SetData(m_Head, kSessionHeaderSize);
            m_pPacket = packet;
            m_wPacketSize = h.packetSize;
            m_wDstSessionID = h.dstSessionId;
        }
        // The buffer's own length is the progress counter and includes the header. With a packet
        // of 100 bytes, 60 present and 50 left in the event, 40 are missing: they complete the
        // packet, and the other 10 begin the next one.
        uint32_t have = 0;
        m_pPacket->GetDataLen(&have);
        const uint32_t missing = m_wPacketSize - have;
        if (left < missing) {
            if (left && FAILED(m_pPacket->AppendData(p, left))) {
                SESSION_LOG(
                    "Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, "
                    "total "
                    "datalen = %d, remainLen = %d, revcLength = %d..\n",
                    int(m_wPacketSize), int(m_wDstSessionID), int(have), int(missing), int(left));
                offset = total - left;
                return TcpFeedResult::Broken;
            }
            left = 0;
            break;
        }
        // Nothing is missing when the packet consists of its header alone; it is then delivered
        // without an append.
        if (missing && FAILED(m_pPacket->AppendData(p, missing))) {
            SESSION_LOG(
                "Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total "
                "datalen = %d, remainLen = %d, revcLength = %d.\n",
                int(m_wPacketSize), int(m_wDstSessionID), int(have), int(missing), int(left));
            offset = total - left;
            return TcpFeedResult::Broken;
        }
        p += missing;
        left -= missing;
        // The state returns to the packet boundary before the callback runs, so a Clear from
        // within it cannot release this packet a second time.
        IWBuffer* packet = m_pPacket;
        const uint16_t dst = m_wDstSessionID;
        m_pPacket = nullptr;
        m_wPacketSize = 0;
        m_wDstSessionID = 0;
        m_nHeadLen = 0;
        result = Deliver(event, packet, dst, sessionId);
        packet->Release();
        if (result == TcpFeedResult::Held) break;
    }
    offset = total - left;
    return result;
}

}  // namespace SESSIONMGR
