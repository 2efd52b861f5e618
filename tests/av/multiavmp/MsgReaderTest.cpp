// Reading what the AV server sends: the commands by field name, the channel messages with
// their lengths checked before anything is read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"
#include "av/multiavmp/MsgReader.h"

namespace {

using mavtest::Bytes;
using mavtest::hexBytes;
using WMultiAVMP::CMsgReader;
using WMultiAVMP::MediaCommand;

// An exact-size copy followed by nothing, so that any read past it shows under ASan.
std::unique_ptr<uint8_t[]> exact(const Bytes& b) {
    // Empty input still gets a one-byte array, but callers pass the length of the original bytes,
    // so the reader is told 0 and has no business touching that byte.
    std::unique_ptr<uint8_t[]> p(new uint8_t[b.empty() ? 1 : b.size()]);
    std::copy(b.begin(), b.end(), p.get());
    return p;
}

// The copy carries no terminating zero, so the reader has to stop at the length it is given; text
// that ran on to a terminator would be read past the end of the array.
bool readCommand(const std::string& text, MediaCommand& out) {
    const Bytes b(text.begin(), text.end());
    auto copy = exact(b);
    return CMsgReader::ReadCommand(copy.get(), uint32_t(b.size()), out);
}

TEST(MsgReaderTest, CommandsAreReadByFieldName) {
    MediaCommand c;
    ASSERT_TRUE(readCommand("<cmd id=\"8704\"><ChannelCheckCode val=\"-1\"/><Recv val=\"1\"/>"
                            "<SrcUserID val=\"-2\"/><MediaType val=\"2\"/><MediaID val=\"3\"/>"
                            "<ChannelID val=\"4660\"/><Guid val=\"" +
                                std::string(mavtest::kMeetingText) + "\"/><FrontUserID val=\"1001\"/></cmd>",
                            c));
    EXPECT_EQ(c.id, 8704);
    EXPECT_EQ(std::memcmp(&c.Guid, &mavtest::kMeeting, sizeof c.Guid), 0);
    EXPECT_EQ(c.FrontUserID, 1001u);
    // Signed text lands in an unsigned 32-bit field by wrapping: -2 becomes 4294967296 - 2 =
    // 4294967294, and the check code's -1 becomes 0xFFFFFFFF in the same way.
    EXPECT_EQ(c.SrcUserID, 4294967294u);
    EXPECT_EQ(c.MediaType, 2);
    EXPECT_EQ(c.MediaID, 3);
    EXPECT_EQ(c.Recv, 1);
    EXPECT_EQ(c.ChannelID, 4660u);
    EXPECT_EQ(c.ChannelCheckCode, 0xFFFFFFFFu);
    // A login reply without Result reads as refused.
    ASSERT_TRUE(readCommand("<cmd id=\"8702\"><MixerUserID val=\"9\"/></cmd>", c));
    EXPECT_EQ(c.Result, -1);
    EXPECT_EQ(c.MixerUserID, 9u);
}

TEST(MsgReaderTest, WhatIsNoCommandIsIgnored) {
    const char* const cases[] = {
        "",
        "<c",                                      // shorter than 3 bytes
        "<cmd id=\"8702\"><Result val=\"0\"/>",   // does not parse
        "<command id=\"8702\"/>",                  // another root
        "<cmd><Result val=\"0\"/></cmd>",          // no id
        "not xml at all",
    };
    for (const char* text : cases) {
        MediaCommand c;
        // A marker no case contains: a failed read must leave the caller's id alone, even for the
        // unclosed command, whose opening tag already shows 8702.
        c.id = 4242;
        EXPECT_FALSE(readCommand(text, c)) << text;
        EXPECT_EQ(c.id, 4242) << text;
    }
    MediaCommand c;
    // The length is plausible on purpose, so the refusal has to come from the null pointer and not
    // from the minimum size.
    EXPECT_FALSE(CMsgReader::ReadCommand(nullptr, 40, c));
}

// Records each callback in order. The data callbacks are not told the kind, so 5 and 6 are written
// in by hand; comparing them with the message's first byte then proves that the reader chose the
// right callback. Payloads are copied because the test's buffer is released after each case.
class ChannelRecorder : public WMultiAVMP::IMediaChannelHandler {
public:
    void OnChannelLoginRep(uint8_t kind, uint8_t result) override { calls.push_back({"login", kind, result, {}}); }
    void OnChannelAVData(uint8_t* data, uint32_t length) override {
        calls.push_back({"av", 5, 0, Bytes(data, data + length)});
    }
    void OnChannelQosData(uint8_t* data, uint32_t length) override {
        calls.push_back({"qos", 6, 0, Bytes(data, data + length)});
    }
    struct Call {
        std::string what;
        uint8_t kind, result;
        Bytes data;
    };
    std::vector<Call> calls;
};

// Login replies are exactly 6 bytes (kind, result, 4 bytes not read); data kinds carry 1 to
// 1429 bytes after the kind; anything shorter than 3 bytes is no message.
TEST(MsgReaderTest, ChannelMessagesAreTakenOnlyAtTheirLengths) {
    struct Case {
        Bytes msg;
        bool taken;
        std::string what;
        uint8_t result;
        size_t payload;
    };
    // 1430 bytes are one kind byte plus the largest payload of 1429; 1431 is one byte too many.
    Bytes longest(1430, 0x42), tooLong(1431, 0x42);
    longest[0] = 5;
    tooLong[0] = 6;
    // The last two rows have lengths a data message may have, so it is their kinds, 3 and 1, that
    // get them refused.
    const Case cases[] = {
        {hexBytes("11 00 00 00 00"), false, "", 0, 0},
        {hexBytes("11 00 00 00 00 00"), true, "login", 0, 0},
        {hexBytes("12 01 FF FF FF FF"), true, "login", 1, 0},
        {hexBytes("12 00 00 00 00 00 00"), false, "", 0, 0},
        {hexBytes("05 01"), false, "", 0, 0},
        {hexBytes("05 01 02"), true, "av", 0, 2},
        {hexBytes("06 13 07 00 50 00 3C 00"), true, "qos", 0, 7},
        {longest, true, "av", 0, 1429},
        {tooLong, false, "", 0, 0},
        {hexBytes("03 00 00"), false, "", 0, 0},
        {hexBytes("01 00 01 02 03 04 0A 0B 0C 0D"), false, "", 0, 0},
    };
    for (const Case& c : cases) {
        ChannelRecorder r;
        auto copy = exact(c.msg);
        EXPECT_EQ(CMsgReader::ReadChannelMsg(copy.get(), uint32_t(c.msg.size()), r), c.taken) << c.msg.size();
        // A refused message must not reach the handler at all, and the checks below index the
        // first call, so a wrong count has to end the test here.
        ASSERT_EQ(r.calls.size(), c.taken ? 1u : 0u) << c.msg.size();
        if (!c.taken) continue;
        EXPECT_EQ(r.calls[0].what, c.what);
        EXPECT_EQ(r.calls[0].kind, c.msg[0]);
        EXPECT_EQ(r.calls[0].result, c.result);
        ASSERT_EQ(r.calls[0].data.size(), c.payload);
        // The payload starts after the kind byte: 05 01 02 must deliver 01 02. For logins the
        // recorded data is empty and this compares nothing.
        EXPECT_TRUE(std::equal(r.calls[0].data.begin(), r.calls[0].data.end(), c.msg.begin() + 1));
    }
}

}  // namespace
