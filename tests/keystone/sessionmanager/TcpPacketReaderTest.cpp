// The TCP reader against streams cut the way sockets cut them: each row gives the reads (with
// the socket they came from) and the packets that must come out, whole and in order.
//
// Header: size(2) | destination session id(2) | type << 4 | version 2
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keystone/baselib/WMemoryAllocator.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/sessionmanager/TcpPacketReader.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "keystone/wnetwork/WNetwork.h"

using namespace SESSIONMGR;
using sessiontest::Bytes;
using sessiontest::Hex;

namespace {

constexpr uint16_t kSession = 0x0102;

// SessionActive, SessionData (control, seq 5, payload aa bb), SessionDataAck (seq 5) for 0x0102.
const char* kActive = "00 05 01 02 62";
const char* kData = "00 09 01 02 02 00 05 aa bb";
const char* kDataAck = "00 08 01 02 52 01 00 05";

struct Read {
    uint32_t sock;
    std::string hex;
    bool result;  // what Process answers for this read
};

struct ReaderRow {
    const char* name;
    std::vector<Read> reads;
    std::vector<std::string> packets;  // delivered, in order
};

class Recorder final : public ITcpPacketCallback {
public:
    bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet,
                     uint64_t userValue) override {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        packet->GetBuffer(&p);
        packet->GetDataLen(&n);
        EXPECT_EQ(dstSessionId, kSession);
        EXPECT_EQ(userValue, kSession);
        EXPECT_NE(event, nullptr);
        packets.push_back(Hex(p, n));
        if (holdNext && reader) {
            reader->HoldPacket();
            holdNext = false;
        }
        return answer;
    }
    std::vector<std::string> packets;
    bool answer = true;
    // The next packet is held (as a receiver without room for it does).
    bool holdNext = false;
    CTcpPacketReader* reader = nullptr;
};

std::string Join(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += std::string(s.empty() ? "" : " ") + p;
    return s;
}

class TcpPacketReaderTest : public ::testing::Test {
protected:
    TcpPacketReaderTest() : pool_(nullptr, nullptr) {
        pool_.Init2(128, 0x800000, 10);
        netPool_.Init2(256, 131072, 10);
        recorder_.reader = &reader_;
    }

    // Feeds every read through its own exactly sized buffer; with `inPlace_` that buffer is
    // one of the socket layer's pool, as a receive event carries it, and it is released as
    // soon as the read is processed.
    void Feed(const std::vector<Read>& reads) {
        for (size_t i = 0; i < reads.size(); ++i) {
            std::vector<uint8_t> bytes = Bytes(reads[i].hex);
            WNET_EVENT event{};
            event.event = WNET_EVENT_TCP_RECV;
            event.sockId = reads[i].sock;
            event.data = bytes.empty() ? nullptr : bytes.data();
            event.dataLen = uint32_t(bytes.size());
            if (inPlace_ && !bytes.empty()) {
                event.buffer = netPool_.Alloc(uint32_t(bytes.size()));
                ASSERT_NE(event.buffer, nullptr);
                std::copy(bytes.begin(), bytes.end(), event.buffer->GetBuffer());
                event.data = event.buffer->GetBuffer();
            }
            EXPECT_EQ(reader_.Process(&event, kSession), reads[i].result) << "read " << i;
            if (event.buffer) event.buffer->Release();
        }
    }
    bool Init() { return reader_.Init(&pool_, &recorder_, inPlace_ ? &views_ : nullptr); }

    CMemoryAllocator pool_;
    WBASELIB::WMemoryAllocator netPool_;
    CPacketViewPool views_;
    bool inPlace_ = false;
    Recorder recorder_;
    CTcpPacketReader reader_;
};

}  // namespace

TEST_F(TcpPacketReaderTest, CutsStreamsIntoPackets) {
    const ReaderRow rows[] = {
        {"a 5-byte packet ending a read", {{1, kActive, true}}, {kActive}},
        {"several packets in one read",
         {{1, Join({kActive, kData, kDataAck}), true}},
         {kActive, kData, kDataAck}},
        {"header split across reads",
         {{1, "00 09", true}, {1, "01", true}, {1, "02 02 00 05 aa bb", true}},
         {kData}},
        {"body split across reads",
         {{1, "00 09 01 02 02 00", true}, {1, "05 aa", true}, {1, "bb", true}},
         {kData}},
        {"a packet ends a read that starts the next header",
         {{1, Join({kData, "00 05 01"}), true}, {1, "02 62", true}},
         {kData, kActive}},
        {"byte by byte",
         {{1, "00", true},
          {1, "08", true},
          {1, "01", true},
          {1, "02", true},
          {1, "52", true},
          {1, "01", true},
          {1, "00", true},
          {1, "05", true}},
         {kDataAck}},
        {"an empty read", {{1, "", true}, {1, kActive, true}}, {kActive}},
        // Rejected headers: nothing of that packet comes out, whatever follows.
        {"size 4", {{1, "00 04 01 02 62 00 00", false}}, {}},
        {"size 0", {{1, "00 00 01 02 02", false}}, {}},
        {"version 3", {{1, "00 05 01 02 63", false}}, {}},
        {"version 1", {{1, "00 05 01 02 61", false}}, {}},
        {"type 9", {{1, "00 05 01 02 92", false}}, {}},
        {"type 15", {{1, "00 05 01 02 f2", false}}, {}},
        {"another destination", {{1, "00 05 01 03 62", false}}, {}},
        {"a bad header after a good packet", {{1, Join({kActive, "00 05 00 00 62"}), false}}, {kActive}},
        {"a bad header split across reads", {{1, "00 05 01", true}, {1, "02 f2", false}}, {}},
        // A new connection: the half-built packet of the old one is dropped.
        {"change of socket",
         {{1, "00 09 01 02 02 00 05", true}, {2, kActive, true}, {2, "aa bb", true}},
         {kActive}},
        {"change of socket inside a header", {{1, "00 09 01", true}, {2, kData, true}}, {kData}},
    };
    // Packets assembled, and packets handed on where they lie in the receive buffers.
    for (bool inPlace : {false, true}) {
        inPlace_ = inPlace;
        for (const ReaderRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (inPlace ? ", in place" : ""));
            recorder_.packets.clear();
            ASSERT_TRUE(Init());
            Feed(row.reads);
            EXPECT_EQ(recorder_.packets, row.packets);
            reader_.Release();
        }
    }
}

// A packet held in place keeps its bytes after the receive event that carried it is gone: the
// feed stops after it, and it is offered again whole.
TEST_F(TcpPacketReaderTest, AHeldPacketInPlaceOutlivesItsEvent) {
    inPlace_ = true;
    ASSERT_TRUE(Init());
    recorder_.holdNext = true;
    Feed({{1, Join({kData, kActive}), true}});
    EXPECT_EQ(recorder_.packets, std::vector<std::string>{kData});  // the feed stopped at it
    ASSERT_TRUE(reader_.HasHeldPacket());
    // Scribble over freed receive buffers: the held view must not depend on them.
    for (int i = 0; i < 20; ++i) {
        WBASELIB::WBuffer* b = netPool_.Alloc(16);
        std::fill(b->GetBuffer(), b->GetBuffer() + b->GetBufferLen(), 0xEE);
        b->Release();
    }
    recorder_.packets.clear();
    WNET_EVENT next{};
    next.sockId = 1;
    EXPECT_EQ(reader_.OfferHeldPacket(&next, kSession), TcpFeedResult::Consumed);
    EXPECT_EQ(recorder_.packets, std::vector<std::string>{kData});
    reader_.Release();
}

TEST_F(TcpPacketReaderTest, LargestPacketAndRejectionByTheReceiver) {
    ASSERT_TRUE(reader_.Init(&pool_, &recorder_));
    // 65535 bytes in three reads: ff ff 01 02 02, then 65530 payload bytes.
    std::string first = "ff ff 01 02 02";
    std::string body;
    for (int i = 0; i < 65530; ++i) body += i ? " 5a" : "5a";
    const size_t cut = 3 * 1000;  // 1000 bytes of "5a "
    Feed({{1, first, true}, {1, body.substr(0, cut - 1), true}, {1, body.substr(cut), true}});
    ASSERT_EQ(recorder_.packets.size(), 1u);
    EXPECT_EQ(recorder_.packets[0].size(), 65535u * 3 - 1);

    // The receiver's answer for the last packet of a read is the reader's.
    recorder_.packets.clear();
    recorder_.answer = false;
    Feed({{1, kActive, false}});
    EXPECT_EQ(recorder_.packets.size(), 1u);

    // Cleared after a lost connection: the next bytes start a new packet.
    recorder_.answer = true;
    recorder_.packets.clear();
    Feed({{1, "00 09 01 02", true}});
    reader_.Clear();
    Feed({{1, kActive, true}});
    EXPECT_EQ(recorder_.packets, std::vector<std::string>{kActive});

    // Without Init nothing is read.
    CTcpPacketReader unset;
    WNET_EVENT event{};
    EXPECT_FALSE(unset.Process(&event, kSession));
}
