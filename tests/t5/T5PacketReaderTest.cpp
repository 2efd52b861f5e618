// Reassembly of relay packets from pieces of any size: whole, byte by byte, several in one
// piece, a header split 12 + 18, and the body limit (at the limit, one above it).
#include "t5/T5PacketReader.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "t5/T5TestSupport.h"

namespace {

using T5::T5PacketReader;
using t5test::hex;

// Layout: version i16 @0, command u16 @2, packetid u32 @4, length u32 @8, t5id u64 @12,
// sessionid u32 @20, serverid u32 @24, status i16 @28, all little-endian; then the body.
// A microphone-level push 346 (0x015A) of device 77 (0x4D), packet id 5, body
// T5SoundDigitalReq{digital 7} = 08 07.
const char* const kPush =
    "01 00  5a 01  05 00 00 00  02 00 00 00  4d 00 00 00 00 00 00 00"
    "  00 00 00 00  00 00 00 00  00 00  08 07";
// A heartbeat answer 3, packet id 9, status 1, no body.
const char* const kHeartBeatAnswer =
    "01 00  03 00  09 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00"
    "  00 00 00 00  00 00 00 00  01 00";

std::string describe(const std::deque<T5PacketReader::Packet>& packets) {
    std::string s;
    for (const auto& p : packets)
        s += std::to_string(p.header.command) + "/" + std::to_string(p.header.packetid) + "/" +
             std::to_string(p.header.status) + ":" + p.body.toHex().toStdString() + " ";
    return s;
}

// The same stream cut into pieces of each size gives the same packets, and none before its
// last byte is in.
TEST(T5PacketReader, AnyCutGivesThePacketsOnceComplete) {
    const QByteArray stream = hex(kPush) + hex(kHeartBeatAnswer) + hex(kPush);
    const std::string expected = "346/5/0:0807 3/9/1: 346/5/0:0807 ";
    for (int piece : {1, 2, 7, 12, 29, 30, 31, 64, 200}) {
        SCOPED_TRACE(piece);
        T5PacketReader reader;
        std::deque<T5PacketReader::Packet> out;
        for (int at = 0; at < stream.size(); at += piece) {
            const int n = std::min(piece, stream.size() - at);
            ASSERT_EQ(reader.feed(stream.constData() + at, n, &out), T5PacketReader::Result::Ok);
            const int end = at + n;
            // Packets end at 32, 62 and 94 bytes.
            const size_t complete = end >= 94 ? 3 : end >= 62 ? 2 : end >= 32 ? 1 : 0;
            EXPECT_EQ(out.size(), complete) << "after " << end << " bytes";
            EXPECT_EQ(reader.midPacket(), end != 32 && end != 62 && end != 94);
        }
        EXPECT_EQ(describe(out), expected);
        EXPECT_FALSE(reader.midPacket());
    }
}

TEST(T5PacketReader, HeaderSplitTwelveAndEighteenThenBody) {
    const QByteArray bytes = hex(kPush);
    T5PacketReader reader;
    std::deque<T5PacketReader::Packet> out;
    reader.feed(bytes.constData(), 12, &out);
    EXPECT_TRUE(reader.midPacket());
    EXPECT_FALSE(reader.inBody());
    reader.feed(bytes.constData() + 12, 18, &out);
    EXPECT_TRUE(reader.inBody());
    EXPECT_EQ(reader.header().t5id, 77u);
    EXPECT_TRUE(out.empty());
    reader.feed(bytes.constData() + 30, 2, &out);
    EXPECT_EQ(describe(out), "346/5/0:0807 ");
}

// The reader takes exactly the bytes it is given: the byte past them, which would complete
// the packet, is not read.
TEST(T5PacketReader, ReadsNothingPastItsInput) {
    QByteArray bytes = hex(kPush);
    T5PacketReader reader;
    std::deque<T5PacketReader::Packet> out;
    reader.feed(bytes.constData(), bytes.size() - 1, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(reader.inBody());
}

struct LimitCase {
    const char* what;
    uint32_t length;
    bool accepted;
};

// With a limit of 16 body bytes: 16 is read, 17 is refused before any body byte, and after
// a refusal nothing more is taken until reset.
TEST(T5PacketReader, BodiesAboveTheLimitAreRefused) {
    const LimitCase cases[] = {
        {"at the limit", 16, true}, {"one above", 17, false}, {"gigabytes", 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T5PacketReader reader(16);
        T5::T5PkgHeader h;
        T5::T5PkgHeaderHelper::init(&h, 1);
        h.command = 343;
        h.length = c.length;
        QByteArray bytes;
        T5::T5PkgHeaderHelper::serialize(h, &bytes);
        bytes.append(QByteArray(16, 'x'));
        std::deque<T5PacketReader::Packet> out;
        const auto result = reader.feed(bytes.constData(), bytes.size(), &out);
        if (c.accepted) {
            EXPECT_EQ(result, T5PacketReader::Result::Ok);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out.front().body, QByteArray(16, 'x'));
            continue;
        }
        EXPECT_EQ(result, T5PacketReader::Result::TooLong);
        EXPECT_EQ(reader.header().length, c.length);
        EXPECT_TRUE(out.empty());
        const QByteArray next = hex(kPush);
        EXPECT_EQ(reader.feed(next.constData(), next.size(), &out), T5PacketReader::Result::TooLong);
        EXPECT_TRUE(out.empty());
        reader.reset();
        EXPECT_EQ(reader.feed(next.constData(), next.size(), &out), T5PacketReader::Result::Ok);
        EXPECT_EQ(describe(out), "346/5/0:0807 ");
    }
}

}  // namespace
