// Every packet type the writer builds, against bytes written out by hand from the wire
// layout, and how the writer reports the socket layer's answers.
//
// Header: size(2) | destination session id(2) | type << 4 | version 2
#include <gtest/gtest.h>

#include <functional>

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/MsgWriter.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "platform/Clock.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

using namespace SESSIONMGR;
using sessiontest::Bytes;
using sessiontest::Hex;

namespace {

// The scrambling key of these tests, so that the XORed bytes can be worked out by hand.
constexpr uint32_t kTestKey = 0xA1B2C3D4;
constexpr uint32_t kSock = 77;

class SessionPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        CSessionSecurityXor::SetKey(kTestKey);
        ASSERT_TRUE(writer_.Init(&services_.network(), services_.memory()));
        services_.network().Capture(true);
    }
    void TearDown() override {
        services_.network().Capture(false);
        CSessionSecurityXor::SetKey(CSessionSecurityXor::kDefaultKey);
    }

    // The used bytes of a built packet; the packet is released.
    static std::vector<uint8_t> Take(IWBuffer* packet) {
        std::vector<uint8_t> out;
        if (!packet) return out;
        uint8_t* p = nullptr;
        uint32_t n = 0;
        packet->GetBuffer(&p);
        packet->GetDataLen(&n);
        out.assign(p, p + n);
        packet->Release();
        return out;
    }
    std::vector<uint8_t> LastSent() {
        auto sent = services_.network().SentPackets();
        return sent.empty() ? std::vector<uint8_t>() : sent.back().bytes;
    }
    // The bytes an immediate writer sent.
    std::vector<uint8_t> Sent(HRESULT hr) {
        EXPECT_EQ(hr, S_OK);
        return LastSent();
    }

    sessiontest::TestServices services_{false};
    CMsgWriter writer_;
};

struct GoldenRow {
    const char* name;
    std::function<std::vector<uint8_t>()> build;
    const char* bytes;
};

}  // namespace

TEST_F(SessionPacketTest, EveryTypeAsWrittenByHand) {
    CMsgWriter& w = writer_;
    ISessionSecurity* none = CSessionSecurityFacroty::CreateSecurity(0);
    ISessionSecurity* xorSec = CSessionSecurityFacroty::CreateSecurity(1);
    uint8_t six[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t five[] = {0xaa, 0xbb, 0xcc, 0xdd, 0xee};
    const uint32_t lo = sessiontest::Ip("127.0.0.1");
    const GoldenRow rows[] = {
        // SessionReq: 12 bytes | dst 0 | 0x12 | 2 offered, type media | app 0x0102 | own id 1 | types 0, 1
        {"SessionReq media", [&] { return Take(w.MakeSessionReq(0x0102, 1, SESSIONTYPE_MEDIA)); },
         "00 0c 00 00 12 21 01 02 00 01 00 01"},
        {"SessionReq control", [&] { return Take(w.MakeSessionReq(0x0005, 0x0203, SESSIONTYPE_CONTROL)); },
         "00 0c 00 00 12 20 00 05 02 03 00 01"},
        // SessionAck: 10 | requester 7 | 0x22 | security 1, accepted | own id 0x1234 | last seq 0x0102
        {"SessionAck accepted",
         [&] { return Sent(w.WriteSessionAck(7, 0x1234, 0, 1, 0x0102, kSock, 1, 0, 0)); },
         "00 0a 00 07 22 10 12 34 01 02"},
        // Refused: result 0xFF keeps its low 4 bits, no session of its own
        {"SessionAck refused", [&] { return Sent(w.WriteSessionAck(7, 0, 0xFF, 0, 0, kSock, 0, 1, 2)); },
         "00 0a 00 07 22 0f 00 00 00 00"},
        // SessionData, control: 13 | dst 0x0102 | 0x02 | seq 0x0304 | payload XOR a1 b2 c3 d4, 2 in clear
        {"SessionData control scrambled",
         [&] { return Take(w.MakeSessionData(0x0102, 0x0304, xorSec, 0, six, sizeof six)); },
         "00 0d 01 02 02 03 04 b1 92 f3 94 50 60"},
        // SessionData, media: no sequence number; 3 bytes in clear
        {"SessionData media scrambled",
         [&] { return Take(w.MakeSessionData(0x0102, 9, xorSec, 1, seven, sizeof seven)); },
         "00 0c 01 02 02 a0 b0 c0 d0 05 06 07"},
        {"SessionData media scrambled, 1 in clear",
         [&] { return Take(w.MakeSessionData(0x0001, 0, xorSec, 1, five, sizeof five)); },
         "00 0a 00 01 02 0b 09 0f 09 ee"},
        {"SessionData media, security none",
         [&] { return Take(w.MakeSessionData(0x0001, 0, none, 1, five, sizeof five)); },
         "00 0a 00 01 02 aa bb cc dd ee"},
        // SessionBye, SessionActive: header only
        {"SessionBye", [&] { return Sent(w.WriteSessionBye(0x0102, kSock, 1, 0, 0)); }, "00 05 01 02 32"},
        {"SessionActive", [&] { return Sent(w.WriteSessionActive(0x0102, kSock, 1, 0, 0)); },
         "00 05 01 02 62"},
        // SessionRereq: 12 | peer 0x1234 | 0x42 | security 1, media | app 0x0102 | own 7 | last seq 0x00ff
        {"SessionRereq", [&] { return Take(w.MakeSessionRereq(0x1234, 0x0102, 7, 1, 1, 0x00ff)); },
         "00 0c 12 34 42 11 01 02 00 07 00 ff"},
        // SessionDataAck: 8 | dst 0x1234 | 0x52 | 1 | seq 0xabcd
        {"SessionDataAck", [&] { return Sent(w.WriteSessionDataAck(0x1234, 0xabcd, kSock, 1, 0, 0)); },
         "00 08 12 34 52 01 ab cd"},
        // SessionPingRep: 13 | 0 | 0x82 | address 127.0.0.1 (memory 7f 00 00 01 as a little-endian
        // value, written big-endian) | the copied tick
        {"SessionPingRep", [&] { return Sent(w.WriteSessionPingRep(kSock, lo, 0x01020304, lo, 5000)); },
         "00 0d 00 00 82 01 00 00 7f 01 02 03 04"},
    };
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Hex(row.build()), Hex(Bytes(row.bytes)));
    }

    // SessionPing carries the current tick: a still clock fixes it.
    platform::SyntheticClock still(platform::SystemClock().monotonicUs());
    platform::setClock(&still);
    const uint32_t tick = WBASELIB::GetTickCount();
    ASSERT_EQ(writer_.WriteSessionPing(kSock, lo, 5000), S_OK);
    platform::setClock(nullptr);
    uint8_t t[4];
    PutBE32(t, tick);
    EXPECT_EQ(Hex(LastSent()), "00 0d 00 00 72 01 00 00 7f " + Hex(t, 4));
    auto sent = services_.network().SentPackets();
    EXPECT_FALSE(sent.back().tcp);
    EXPECT_EQ(sent.back().ip, lo);
    EXPECT_EQ(sent.back().port, 5000);
}

TEST_F(SessionPacketTest, SequencedDataKeepsItsNumberAndUnscramblesBack) {
    ISessionSecurity* xorSec = CSessionSecurityFacroty::CreateSecurity(1);
    uint8_t payload[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    IWBuffer* packet = writer_.MakeSessionData(3, 0xfffe, xorSec, 0, payload, sizeof payload);
    ASSERT_NE(packet, nullptr);
    void* user = nullptr;
    packet->GetUserData(&user);
    EXPECT_EQ(uintptr_t(user), 0xfffeu);
    std::vector<uint8_t> bytes = Take(packet);
    ASSERT_EQ(bytes.size(), kSessionSequencedHeaderSize + sizeof payload);
    uint8_t back[sizeof payload];
    uint32_t used = 0, produced = 0;
    ASSERT_TRUE(xorSec->Decrypt(bytes.data() + 7, sizeof payload, used, back, sizeof back, produced));
    EXPECT_EQ(Hex(back, produced), Hex(payload, sizeof payload));

    // A payload that would not fit the 16-bit size field is never built.
    std::vector<uint8_t> big(65535 - 5 + 1);
    EXPECT_EQ(writer_.MakeSessionData(3, 0, nullptr, 1, big.data(), uint32_t(big.size())), nullptr);
    IWBuffer* largest = writer_.MakeSessionData(3, 0, nullptr, 1, big.data(), uint32_t(big.size() - 1));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(Hex(Take(largest).data(), 2), "ff ff");
}

TEST_F(SessionPacketTest, SocketLayerAnswersBecomeResultCodes) {
    // The socket layer's small codes (0 success, 1 failure, 5 invalid argument, 8 would block,
    // 9 system socket error, 16 not connected) and the session layer's results for them.
    struct Row {
        uint32_t layer;
        HRESULT expected;
    } rows[] = {{0, 0},
                {5, HRESULT(0x80070057)},
                {8, HRESULT(0x8000000A)},
                {1, HRESULT(0x80004005)},
                {9, HRESULT(0x80004005)},
                {16, HRESULT(0x80004005)}};
    char byte = 1;
    for (const Row& r : rows) {
        services_.network().Capture(true, r.layer);
        EXPECT_EQ(writer_.WriteData(&byte, 1, kSock, 1, 0, 0), r.expected) << r.layer;
        EXPECT_EQ(writer_.WriteData(&byte, 1, kSock, 0, 1, 2), r.expected) << r.layer;
    }
    EXPECT_EQ(writer_.WriteData(&byte, 1, 0, 1, 0, 0), HRESULT(0x80070006));  // no socket
    EXPECT_EQ(writer_.WriteData(static_cast<IWBuffer*>(nullptr), kSock, 1, 0, 0), HRESULT(0x80004003));
    CMsgWriter unset;
    EXPECT_EQ(unset.WriteData(&byte, 1, kSock, 1, 0, 0), HRESULT(0x80004003));
    EXPECT_EQ(unset.MakeSessionReq(1, 1, SESSIONTYPE_MEDIA), nullptr);
}

namespace {

// Clients dispatch on these numbers (the conference core passes them on as its own events).
TEST(SessionEvents, AreTheNumbersClientsSee) {
    const struct {
        const char* name;
        uint32_t value;
        uint32_t expected;
    } rows[] = {
        {"accepted", SESSION_EVENT_ACCEPTED, 4096},
        {"created", SESSION_EVENT_CREATED, 4097},
        {"create failed", SESSION_EVENT_CREATEFAILED, 4098},
        {"closed", SESSION_EVENT_CLOSED, 4099},
        {"data", SESSION_EVENT_DATA, 4100},
        {"reconnecting", SESSION_EVENT_RECONNECTING, 4101},
        {"reconnected", SESSION_EVENT_RECONNECTED, 4102},
        {"writable", SESSION_EVENT_WRITABLE, 4103},
        {"would block", uint32_t(SESSION_E_WOULDBLOCK), 0x8000000A},
        {"no socket", uint32_t(SESSION_E_NOSOCKET), 0x80070006},
    };
    for (const auto& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

}  // namespace
