// The acknowledgement buffer of control sessions: cumulative acknowledgements over the
// 16-bit wrap of the sequence numbers, bounded by what was written; the blocking rule; the
// order in which unwritten packets are written again.
#include <gtest/gtest.h>

#include <vector>

#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/SessionAckBuffer.h"

using SESSIONMGR::CSessionAckBuffer;
using Kind = CSessionAckBuffer::AckKind;

namespace {

// Counts its references; the buffer must give back every one it took.
class CountedBuffer final : public IWBuffer {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    HRESULT GetUserData(void**) override { return S_OK; }
    HRESULT SetUserData(void*) override { return S_OK; }
    HRESULT GetDataLen(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT SetDataLen(uint32_t) override { return S_OK; }
    HRESULT GetBufferLen(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT GetBuffer(uint8_t** out) override {
        *out = nullptr;
        return S_OK;
    }
    HRESULT SetData(const void*, uint32_t) override { return S_OK; }
    HRESULT AppendData(const void*, uint32_t) override { return S_OK; }

    int refs = 0;
};

// `count` packets numbered from `first`, of `length` bytes; the last `unwritten` of them were
// never written to a socket.
struct Filled {
    Filled(uint16_t first, uint32_t count, uint32_t unwritten, uint32_t length = 100) : packets(count) {
        for (uint32_t i = 0; i < count; ++i)
            buffer.Append(&packets[i], uint16_t(first + i), length, i < count - unwritten);
    }
    std::vector<CountedBuffer> packets;
    CSessionAckBuffer buffer;
};

struct AckRow {
    const char* name;
    uint16_t first;
    uint32_t count, unwritten;
    uint16_t ack;
    Kind kind;
    uint32_t removed;
};

TEST(SessionAckBufferTest, AcknowledgementsAcrossTheSixteenBitWrap) {
    const AckRow rows[] = {
        {"2 with 65534..3 buffered removes five", 65534, 6, 0, 2, Kind::Accepted, 5},
        {"the last one removes all", 65534, 6, 0, 3, Kind::Accepted, 6},
        {"the oldest one removes one", 65534, 6, 0, 65534, Kind::Accepted, 1},
        {"65535 just before the wrap", 65534, 6, 0, 65535, Kind::Accepted, 2},
        {"ahead of what was sent removes nothing", 65534, 6, 0, 4, Kind::Invalid, 0},
        {"far ahead across the wrap removes nothing", 65530, 2, 0, 3, Kind::Invalid, 0},
        {"an unwritten packet cannot be acknowledged", 65534, 6, 2, 2, Kind::Invalid, 0},
        {"the last written one is", 65534, 6, 2, 1, Kind::Accepted, 4},
        {"nothing written: nothing acknowledged", 10, 3, 3, 10, Kind::Invalid, 0},
        {"one behind the oldest is a repeat", 100, 5, 0, 99, Kind::Repeat, 0},
        {"a repeat across the wrap", 5, 3, 0, 65535, Kind::Repeat, 0},
        {"10000 behind is still a repeat", 20000, 3, 0, 10000, Kind::Repeat, 0},
        {"10001 behind is invalid", 20000, 3, 0, 9999, Kind::Invalid, 0},
        {"0 when packet 0 is the oldest", 0, 4, 0, 0, Kind::Accepted, 1},
    };
    for (const AckRow& r : rows) {
        SCOPED_TRACE(r.name);
        Filled f(r.first, r.count, r.unwritten);
        const CSessionAckBuffer::AckResult result = f.buffer.OnAck(r.ack);
        EXPECT_EQ(result.kind, r.kind);
        EXPECT_EQ(result.removed, r.removed);
        EXPECT_EQ(result.start, r.first);
        EXPECT_EQ(f.buffer.Count(), r.count - r.removed);
        EXPECT_EQ(f.buffer.Bytes(), (r.count - r.removed) * 100);
        EXPECT_EQ(f.buffer.SendFailed(), r.unwritten);
        if (f.buffer.Count()) {
            EXPECT_EQ(f.buffer.FrontSeq(), uint16_t(r.first + r.removed));
        }
        for (uint32_t i = 0; i < r.count; ++i) EXPECT_EQ(f.packets[i].refs, i < r.removed ? 0 : 1) << i;
        f.buffer.Clear();
        for (const CountedBuffer& p : f.packets) EXPECT_EQ(p.refs, 0);
    }
    CSessionAckBuffer empty;
    EXPECT_EQ(empty.OnAck(0).kind, Kind::Empty);
}

TEST(SessionAckBufferTest, BlocksAboveTheByteLimitOnlyWithSevenPackets) {
    constexpr uint32_t kLimit = 0x80000;
    struct Row {
        const char* name;
        uint32_t count, length;
        bool blocked;
    } rows[] = {
        {"seven packets above the limit", 7, 75000, true},
        {"six packets above the limit", 6, 100000, false},
        {"seven packets at the limit exactly", 7, kLimit / 7, false},
        {"1000 small packets", 1000, 100, false},
        {"nine of the largest", 9, 65535, true},
        {"eight of the largest", 8, 65535, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Filled f(0, r.count, 0, r.length);
        EXPECT_EQ(f.buffer.IsBlocked(kLimit), r.blocked);
    }
    // Acknowledging one packet of seven above the limit unblocks it.
    Filled f(0, 7, 0, 80000);
    ASSERT_TRUE(f.buffer.IsBlocked(kLimit));
    f.buffer.OnAck(0);
    EXPECT_FALSE(f.buffer.IsBlocked(kLimit));
}

TEST(SessionAckBufferTest, UnwrittenPacketsAreWrittenOldestFirst) {
    Filled f(65534, 4, 2);
    std::vector<IWBuffer*> order;
    while (IWBuffer* p = f.buffer.NextUnwritten()) {
        order.push_back(p);
        f.buffer.OnUnwrittenWritten();
    }
    EXPECT_EQ(order, (std::vector<IWBuffer*>{&f.packets[2], &f.packets[3]}));
    // A new connection: every packet again, from the oldest.
    f.buffer.MarkAllUnwritten();
    EXPECT_EQ(f.buffer.SendFailed(), 4u);
    EXPECT_EQ(f.buffer.NextUnwritten(), &f.packets[0]);
    // Nothing written on the new connection yet: no acknowledgement reaches the packets.
    EXPECT_EQ(f.buffer.OnAck(65535).kind, Kind::Invalid);
}

}  // namespace
