// The messages the client writes, byte for byte, from the layouts of the AV server protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"
#include "av/multiavmp/MsgWriter.h"

namespace {

using mavtest::Bytes;
using mavtest::hexBytes;
using WMultiAVMP::CMsgWriter;

// Every test gets a writer attached to a session manager double with one open media session, so
// whatever the writer sends can be read back under sid.
class MsgWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASE_NOTIFY n = WBASELIB::MakeFunctionNotify(nullptr, 0, 0);
        sid = sm.CreateSession2("TCP:127.0.0.1:1", SESSIONTYPE_MEDIA, 1, &n, 0);
        writer.SetSessionManager(&sm);
    }
    // Returns an empty string when nothing was sent, so a missing message shows up as a text
    // mismatch instead of back() being called on an empty vector.
    std::string lastText() {
        const auto sent = sm.SentOn(sid);
        return sent.empty() ? std::string() : std::string(sent.back().begin(), sent.back().end());
    }

    mavtest::ScopedAVNetLog log;
    mavtest::FakeSessionManager sm;
    // Declared after the session manager whose address it is given, so it is destroyed first.
    CMsgWriter writer;
    uint16_t sid = 0;
};

// Root "cmd" with the id, one child per field in the order of the command's table, values in
// "val" as signed 32-bit decimals, the GUID as braced text; TinyXML's compact form, no
// declaration, no line break, no NUL.
TEST_F(MsgWriterTest, CommandsAreCompactXmlWithSignedValuesInTableOrder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the
        // writer and the session id reach them as arguments.
        void (*write)(CMsgWriter&, uint16_t);
        std::string text;
    };
    const std::string guid = mavtest::kMeetingText;
    // The unsigned ids at the edges show the signed form: 4294967295 is written as -1 and
    // 0x80000000 as -2147483648. The writer's argument order is not the element order: in the 8707
    // case the pause flag is the last value passed but the first child written.
    const Case cases[] = {
        {"8701 for user 4294967295", [](CMsgWriter& w, uint16_t s) { w.WriteLoginReq(mavtest::kMeeting, 4294967295u, 7, s); },
         "<cmd id=\"8701\"><Guid val=\"" + guid + "\" /><FrontUserID val=\"-1\" /><CheckCode val=\"7\" /></cmd>"},
        {"8703 leaves the check code out",
         [](CMsgWriter& w, uint16_t s) { w.WriteRecvReq(2, 1, mavtest::kMeeting, 1001, 1, 0x80000000u, 99, s); },
         "<cmd id=\"8703\"><Recv val=\"1\" /><MediaType val=\"2\" /><Guid val=\"" + guid +
             "\" /><MediaID val=\"1\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"-2147483648\" /></cmd>"},
        {"8706 with Result 0",
         [](CMsgWriter& w, uint16_t s) { w.WriteSendEnableRep(1, 0, mavtest::kMeeting, 1001, 0, s); },
         "<cmd id=\"8706\"><Send val=\"0\" /><MediaType val=\"1\" /><MediaID val=\"0\" /><Result val=\"0\" />"
         "<Guid val=\"" + guid + "\" /><FrontUserID val=\"1001\" /></cmd>"},
        {"8707", [](CMsgWriter& w, uint16_t s) { w.WriteRecvPauseReq(2, 3, mavtest::kMeeting, 1001, 1002, 1, s); },
         "<cmd id=\"8707\"><Pause val=\"1\" /><MediaType val=\"2\" /><MediaID val=\"3\" /><Guid val=\"" + guid +
             "\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"1002\" /></cmd>"},
    };
    for (const Case& c : cases) {
        // Without this the size check below would also count the messages of the earlier cases.
        sm.ClearSent();
        c.write(writer, sid);
        ASSERT_EQ(sm.SentOn(sid).size(), 1u) << c.name;
        EXPECT_EQ(lastText(), c.text) << c.name;
        EXPECT_EQ(lastText().find('\0'), std::string::npos) << c.name;
    }
}

// Kinds 1 and 2: kind, 0, channel id, check code, both big-endian. Bye: kind 4, 0.
TEST_F(MsgWriterTest, ChannelLoginsAndByeByHand) {
    // All eight bytes of the first login differ, so a swapped byte order or exchanged fields
    // cannot go unnoticed.
    writer.WriteSendLoginReq(0x01020304, 0x0A0B0C0D, sid);
    writer.WriteRecvLoginReq(0xF1F2F3F4, 0x00000001, sid);
    writer.WriteRecvBye(sid);
    const auto sent = sm.SentOn(sid);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], hexBytes("01 00 01 02 03 04 0A 0B 0C 0D"));
    EXPECT_EQ(sent[1], hexBytes("02 00 F1 F2 F3 F4 00 00 00 01"));
    EXPECT_EQ(sent[2], hexBytes("04 00"));
}

// Kind 5 and 6 carry at most 1429 bytes after the kind: a 1430-byte unit is refused with the
// log line, a 1430-byte QoS message is dropped without one.
TEST_F(MsgWriterTest, DataPayloadsAreBoundedAt1429Bytes) {
    Bytes unit(1429);
    // The pattern 0, 13, 26 and so on, modulo 256, repeats only after 256 bytes, so a shifted or
    // dropped byte breaks the comparison.
    for (size_t i = 0; i < unit.size(); ++i) unit[i] = uint8_t(i * 13);
    writer.WriteAVData(unit.data(), uint32_t(unit.size()), sid);
    auto sent = sm.SentOn(sid);
    ASSERT_EQ(sent.size(), 1u);
    // 1429 payload bytes plus the kind byte in front give 1430.
    ASSERT_EQ(sent[0].size(), 1430u);
    EXPECT_EQ(sent[0][0], 5);
    EXPECT_TRUE(std::equal(unit.begin(), unit.end(), sent[0].begin() + 1));

    writer.WriteQosData(unit.data(), 2, sid);
    sent = sm.SentOn(sid);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], Bytes({6, unit[0], unit[1]}));

    Bytes tooLong(1430, 0x11);
    log.log.clear();
    writer.WriteAVData(tooLong.data(), uint32_t(tooLong.size()), sid);
    EXPECT_EQ(log.log.lines(), std::vector<std::string>{"ERR:CMsgWriter::WriteAVData data too long[1430].\n"});
    log.log.clear();
    writer.WriteQosData(tooLong.data(), uint32_t(tooLong.size()), sid);
    EXPECT_TRUE(log.log.lines().empty());
    // Still the two messages from above: neither oversized payload was sent, not even cut short.
    EXPECT_EQ(sm.SentOn(sid).size(), 2u);
}

TEST_F(MsgWriterTest, FailedSendsAreLoggedAndReported) {
    uint8_t unit[4] = {1, 2, 3, 4};
    // No session was ever created under 0x7777, so the session manager has nowhere to send to.
    EXPECT_FALSE(writer.Send(0x7777, unit, 4));
    EXPECT_TRUE(log.log.has("ERR:CMsgWriter::Send Fail[0x80004005].\n"));
    log.log.clear();
    writer.WriteAVData(unit, 4, 0x7777);
    // Send logs its own failure and WriteAVData adds a second line, in that order.
    EXPECT_EQ(log.log.lines(), (std::vector<std::string>{"ERR:CMsgWriter::Send Fail[0x80004005].\n",
                                                         "ERR:CMsgWriter::WriteAVData send data[5] fail!\n"}));
    // The same bytes pass on the open session, which ties the failures above to the session id.
    EXPECT_TRUE(writer.Send(sid, unit, 4));

    // SetSessionManager is never called on this writer; Send must then log and return false rather
    // than use a null pointer.
    CMsgWriter unset;
    log.log.clear();
    EXPECT_FALSE(unset.Send(sid, unit, 4));
    EXPECT_EQ(log.log.lines(), std::vector<std::string>{"ERR:CMsgWriter::Send no session manager.\n"});
}

}  // namespace
