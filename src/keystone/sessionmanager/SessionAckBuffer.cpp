/*
 * Keeps a queue of sent packets in sequence order, split by one counter: written packets at the
 * front, unwritten ones at the back. Acknowledgements remove from the front, writes shrink the
 * unwritten tail, and a new connection turns the whole queue back into tail.
 */
#include "keystone/sessionmanager/SessionAckBuffer.h"

#include "keystone/framework/MemoryAllocatorInterfaces.h"

namespace SESSIONMGR {

CSessionAckBuffer::~CSessionAckBuffer() {
    Clear();
}

void CSessionAckBuffer::Append(IWBuffer* packet, uint16_t seq, uint32_t length, bool written) {
    packet->AddRef();
    m_Packets.push_back(Entry{packet, seq, length});
    m_nBytes += length;
    // Pass `written` as true only while no unwritten packet is queued; otherwise the counter would
    // point at the wrong entries.
    if (!written) ++m_nSendFailed;
}

CSessionAckBuffer::AckResult CSessionAckBuffer::OnAck(uint16_t seq) {
    AckResult result;
    if (m_Packets.empty()) return result;
    result.start = m_Packets.front().seq;
    // The unwritten packets are always the last ones of the buffer.
    const uint32_t written = Count() - m_nSendFailed;
    // The 16-bit difference survives wrap-around: with start 65534 and seq 1, ahead is 3 and four
    // packets go. A seq behind start wraps to a large value, so 99 against 100 gives 65535 and
    // falls to the repeat test.
    const uint32_t ahead = uint16_t(seq - result.start);
    if (ahead >= written) {
        const uint32_t behind = uint16_t(result.start - seq);
        result.kind = behind >= 1 && behind <= kRepeatWindow ? AckKind::Repeat : AckKind::Invalid;
        return result;
    }
    result.kind = AckKind::Accepted;
    for (uint32_t i = 0; i <= ahead; ++i) {
        Entry& e = m_Packets.front();
        m_nBytes -= e.length;
        e.packet->Release();
        m_Packets.pop_front();
        ++result.removed;
    }
    return result;
}

IWBuffer* CSessionAckBuffer::NextUnwritten() const {
    if (m_nSendFailed == 0) return nullptr;
    return m_Packets[Count() - m_nSendFailed].packet;
}

void CSessionAckBuffer::OnUnwrittenWritten() {
    if (m_nSendFailed) --m_nSendFailed;
}

void CSessionAckBuffer::MarkAllUnwritten() {
    m_nSendFailed = Count();
}

void CSessionAckBuffer::Clear() {
    for (Entry& e : m_Packets) e.packet->Release();
    m_Packets.clear();
    m_nBytes = 0;
    m_nSendFailed = 0;
}

}  // namespace SESSIONMGR
