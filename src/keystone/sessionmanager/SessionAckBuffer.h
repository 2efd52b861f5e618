// The control-session packets sent (or waiting to be sent) and not yet acknowledged, oldest
// first, with their byte total and how many at the end have not been written to a socket.
// Packets are numbered consecutively, so an acknowledgement names a distance from the
// oldest one. It has no lock: the owning session guards it with its own.
#pragma once

#include <cstdint>
#include <deque>

class IWBuffer;

namespace SESSIONMGR {

class CSessionAckBuffer {
public:
    // The buffer counts as blocked above its byte limit only with at least this many packets,
    // so a few large packets never block a session.
    static constexpr uint32_t kBlockedMinPackets = 7;
    // Numbers this far behind the oldest packet are taken as a repeated acknowledgement.
    static constexpr uint32_t kRepeatWindow = 10000;

    enum class AckKind {
        Empty,     // nothing buffered
        Accepted,  // the number lies among the written packets
        Repeat,    // behind the oldest packet: acknowledged before
        Invalid,   // ahead of what was written (or beyond the repeat window)
    };
    struct AckResult {
        AckKind kind = AckKind::Empty;
        uint32_t removed = 0;
        uint16_t start = 0;  // the oldest number before the acknowledgement
    };

    CSessionAckBuffer() = default;
    ~CSessionAckBuffer();
    CSessionAckBuffer(const CSessionAckBuffer&) = delete;
    CSessionAckBuffer& operator=(const CSessionAckBuffer&) = delete;

    // Appends `packet` (the buffer takes a reference of its own) numbered `seq`; `written`
    // false counts it among the packets still to be written.
    void Append(IWBuffer* packet, uint16_t seq, uint32_t length, bool written);
    // The peer received everything up to and including `seq`: removes those packets, but
    // only among the packets actually written, so an acknowledgement can never reach a
    // packet that was not sent.
    AckResult OnAck(uint16_t seq);

    // The unwritten packets are the last SendFailed() ones; NextUnwritten is the oldest.
    IWBuffer* NextUnwritten() const;
    void OnUnwrittenWritten();
    // Every packet must be written again (a new connection).
    void MarkAllUnwritten();

    bool IsBlocked(uint32_t byteLimit) const { return m_nBytes > byteLimit && Count() >= kBlockedMinPackets; }
    uint32_t Count() const { return uint32_t(m_Packets.size()); }
    uint32_t Bytes() const { return m_nBytes; }
    uint32_t SendFailed() const { return m_nSendFailed; }
    bool Empty() const { return m_Packets.empty(); }
    uint16_t FrontSeq() const { return m_Packets.empty() ? 0 : m_Packets.front().seq; }

    // Releases every packet.
    void Clear();

private:
    struct Entry {
        IWBuffer* packet;
        uint16_t seq;
        uint32_t length;
    };
    std::deque<Entry> m_Packets;
    uint32_t m_nBytes = 0;
    uint32_t m_nSendFailed = 0;
};

}  // namespace SESSIONMGR
