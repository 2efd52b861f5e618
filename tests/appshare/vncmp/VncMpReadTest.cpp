// Reading VNC-MP: login messages decoded from bytes derived by hand, malformed packets
// ignored, fragments put back together, and broken chunks never delivered.
#include <gtest/gtest.h>

#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/VncMpRig.h"

namespace {

using kvtest::hexBytes;
using kvtest::patternBytes;
using kvtest::vncData;
using kvtest::VncMpRig;

// In packet order the first three fields of kGuid are little-endian, so 0x11223344 is written 44
// 33 22 11 and 0x5566 is 66 55; the last eight bytes keep their order.
const char* const kGuidBytes = "44 33 22 11 66 55 88 77 99 aa bb cc dd ee ff 00";
const _GUID kGuid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

struct LoginCase {
    const char* kind;
    std::string bytes;  // hex
    // The result comes before the guid on the wire but after the ids here: HostRep with result 5
    // and id 42 gives a = 42, b = 5. Fields a message does not have are expected to be 0.
    uint32_t a, b, c;   // the fields in the reader's order (result last)
};

TEST(VncMpRead, LoginMessagesReachTheReaderWithTheirFields) {
    const std::string g = kGuidBytes;
    // The bytes within a value differ, so a swapped byte order or field would show: 04 03 02 01
    // must come out as 0x01020304. The ids and codes are 32 bits wide, the result of a reply only
    // 16.
    const std::vector<LoginCase> cases = {
        // type | 00 00 | guid | fields
        {"HostReq", "00 13 00 00 " + g + " 04 03 02 01 d0 c0 b0 a0", 0x01020304, 0xA0B0C0D0, 0},
        {"HostBye", "01 13 00 00 " + g + " 04 03 02 01", 0x01020304, 0, 0},
        {"ViewReq", "02 13 00 00 " + g + " 07 00 00 00 02 00 01 00 fe ff ff ff", 7, 0x00010002, 0xFFFFFFFE},
        {"ViewBye", "03 13 00 00 " + g + " 07 00 00 00 02 00 01 00", 7, 0x00010002, 0},
        // type | 00 00 | result | guid | value(s)
        {"HostRep", "10 13 00 00 05 00 " + g + " 2a 00 00 00", 42, 5, 0},
        {"ViewRep", "12 13 00 00 00 00 " + g + " 2a 00 00 00 2b 00 00 80", 42, 0x8000002B, 0},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh rig for each case, so that the one recorded call can only come from this
        // message.
        VncMpRig rig;
        std::vector<uint8_t> bytes = hexBytes(c.bytes);
        // The return value tells what happened: 1 for a login message handed to the reader, 7 for
        // a delivered data chunk, 0 for a packet that was ignored or only stored.
        EXPECT_EQ(rig.receive(bytes), 1);
        ASSERT_EQ(rig.reader.calls.size(), 1u);
        const kvtest::ReaderCall& call = rig.reader.calls[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.guid, kGuid);
        EXPECT_EQ(call.a, c.a);
        EXPECT_EQ(call.b, c.b);
        EXPECT_EQ(call.c, c.c);

        // One byte more or less, and the message is ignored.
        bytes.push_back(0);
        EXPECT_EQ(rig.receive(bytes), 0);
        // The vector is one byte too long at this point, so taking two off leaves it one short:
        // HostBye goes from 25 bytes to 23, where 24 is right.
        bytes.resize(bytes.size() - 2);
        EXPECT_EQ(rig.receive(bytes), 0);
        EXPECT_EQ(rig.reader.calls.size(), 1u);
    }
}

TEST(VncMpRead, MalformedPacketsAreIgnoredWithoutALine) {
    kvtest::VncMpLogCapture log;
    VncMpRig rig;
    // The arguments of vncData are seq, count, index and payload. Indexes run from 0 to count - 1,
    // so index 2 of 2 is already outside.
    const std::vector<std::vector<uint8_t>> packets = {
        {},
        {0x10, 0x13},
        hexBytes("11 13 00 00 00 00 00 00"),               // no such type
        hexBytes("04 13 00 00 01 00"),                     // VncData without payload
        vncData(0, 1, 0, std::vector<uint8_t>(64513, 1)),  // payload too long
        vncData(0, 0, 0, {1, 2, 3}),                       // no fragments
        vncData(0, 2, 2, {1, 2, 3}),                       // index past the count
    };
    for (const auto& p : packets) EXPECT_EQ(rig.receive(p), 0);
    // The length claims 30 bytes, so the null pointer has to be noticed before the type is read.
    EXPECT_EQ(rig.processor.ProcessMsg(nullptr, 30), 0);
    EXPECT_TRUE(rig.reader.calls.empty());
    // Silence sets malformed packets apart from well-formed fragments that arrive out of order,
    // which do write a line.
    EXPECT_TRUE(log.lines().empty());
    // A payload of exactly 64512 bytes is taken.
    EXPECT_EQ(rig.receive(vncData(0, 1, 0, std::vector<uint8_t>(64512, 1))), 7);
}

// One fragment to hand in: its header and payload size (payload bytes are the pattern of
// the whole chunk at its place).
struct Frag {
    uint16_t seq;
    uint8_t count, index;
    // Cases that leave the size out get 100 bytes, so two such fragments make a chunk of 200.
    size_t size = 100;
};

struct SequenceCase {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::vector<Frag> frags;
    std::vector<size_t> delivered;   // chunk lengths
    std::vector<std::string> lines;  // log line prefixes, in order
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class VncMpSequences : public ::testing::TestWithParam<SequenceCase> {};

// Feeds the fragments of a case to one processor in order, then compares what the reader got and
// what was logged. The return values are not checked here.
TEST_P(VncMpSequences, DeliverWholeChunksOnly) {
    const SequenceCase& c = GetParam();
    kvtest::VncMpLogCapture log;
    VncMpRig rig;
    for (const Frag& f : c.frags) rig.receive(vncData(f.seq, f.count, f.index, patternBytes(f.size)));
    EXPECT_EQ(rig.reader.chunkLengths(), c.delivered);
    const auto lines = log.lines();
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test first.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].compare(0, c.lines[i].size(), c.lines[i]), 0) << lines[i];
}

// kBegin is logged for a fragment that arrives with a nonzero index while no chunk is open, kLost
// for a jump in the sequence numbers between chunks, and kFrame for a fragment that does not
// continue the current chunk.
const char* const kBegin = "Invalid vnc begin data";
const char* const kLost = "Lost frame";
const char* const kFrame = "Invalid vnc frame data";

// A break inside a chunk costs the whole chunk but only one line: in index_2_after_0, fragment 2
// is logged, fragment 3 is dropped silently, and seq 4 follows without a gap. A broken chunk's
// number still counts as received, which is why 5 after a broken 3 is a lost frame. A gap alone
// drops nothing that did arrive. Stray fragments open no chunk, so each of them is logged.
INSTANTIATE_TEST_SUITE_P(
    Cases, VncMpSequences,
    ::testing::Values(
        SequenceCase{"first_chunk_is_seq_0", {{0, 2, 0}, {0, 2, 1}}, {200}, {}},
        SequenceCase{"three_fragments", {{1, 3, 0}, {1, 3, 1}, {1, 3, 2, 7}}, {207}, {}},
        SequenceCase{
            "next_index_1_is_no_start",
            {{6, 1, 0}, {7, 2, 1}},
            {100},
            {"Invalid vnc begin data,last recv seqnum = 6,current data seqnum = 7,sub seqnum = 1,sub count = "
             "2,datalen = 100.\n"}},
        SequenceCase{
            "gap_is_logged_and_delivered",
            {{7, 1, 0}, {9, 1, 0}},
            {100, 100},
            {"Lost frame,last recv seqnum = 7,current data seqnum = 9,sub seqnum = 0,sub count = 1,datalen = "
             "100.\n"}},
        SequenceCase{"wrap_is_no_gap", {{65535, 1, 0}, {0, 1, 0}}, {100, 100}, {}},
        SequenceCase{
            "index_2_after_0",
            {{3, 4, 0}, {3, 4, 2}, {3, 4, 3}, {4, 1, 0}},
            {100},
            {"Invalid vnc frame data,seqnum = 3,sub seqnum = 2,sub count = 4,datalen = 100;last sub seqnum = "
             "0,sub count = 4,recved len = 100.\n"}},
        SequenceCase{"changed_count", {{3, 3, 0}, {3, 2, 1}, {3, 3, 2}}, {}, {kFrame}},
        SequenceCase{"repeated_index_0", {{3, 2, 0}, {3, 2, 0}, {3, 2, 1}}, {}, {kFrame}},
        SequenceCase{"repeated_single_fragment", {{5, 1, 0}, {5, 1, 0}}, {100}, {kFrame}},
        SequenceCase{
            "new_chunk_after_a_broken_one", {{3, 3, 0}, {3, 3, 2}, {4, 2, 0}, {4, 2, 1}}, {200}, {kFrame}},
        SequenceCase{"gap_after_a_broken_chunk", {{3, 2, 0}, {3, 2, 0}, {5, 1, 0}}, {100}, {kFrame, kLost}},
        SequenceCase{"stray_fragments_of_an_unseen_chunk", {{8, 3, 1}, {8, 3, 2}}, {}, {kBegin, kBegin}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(VncMpRead, ASingleFragmentIsDeliveredInPlaceWhateverTheCapacity) {
    VncMpRig rig(2048);
    std::vector<uint8_t> packet = vncData(1, 1, 0, patternBytes(64512));
    // ProcessMsg is called directly because the test needs to know the address of the packet.
    EXPECT_EQ(rig.processor.ProcessMsg(packet.data(), uint32_t(packet.size())), 7);
    ASSERT_EQ(rig.reader.calls.size(), 1u);
    // The payload starts after a header of 6 bytes: type (2), seq (2), count (1), index (1). The
    // reader is given a pointer into the packet itself, so the 64512 bytes never have to fit the
    // capacity of 2048.
    EXPECT_EQ(rig.reader.calls[0].where, packet.data() + 6);
    EXPECT_EQ(rig.reader.calls[0].data, patternBytes(64512));
}

TEST(VncMpRead, AChunkOfSeveralFragmentsIsCopiedTogether) {
    VncMpRig rig(2048);
    const std::vector<uint8_t> whole = patternBytes(1500);
    std::vector<uint8_t> first = vncData(2, 2, 0, std::vector<uint8_t>(whole.begin(), whole.begin() + 1000));
    std::vector<uint8_t> second = vncData(2, 2, 1, std::vector<uint8_t>(whole.begin() + 1000, whole.end()));
    // An accepted fragment that does not complete its chunk returns 0, the same as an ignored
    // packet.
    EXPECT_EQ(rig.processor.ProcessMsg(first.data(), uint32_t(first.size())), 0);
    EXPECT_EQ(rig.processor.ProcessMsg(second.data(), uint32_t(second.size())), 7);
    ASSERT_EQ(rig.reader.calls.size(), 1u);
    EXPECT_EQ(rig.reader.calls[0].data, whole);
    // The 1000 and 500 bytes come from separate packets, so the joined chunk cannot lie inside the
    // second one.
    EXPECT_NE(rig.reader.calls[0].where, second.data() + 6);
}

TEST(VncMpRead, AChunkAboveTheCapacityIsNeverDelivered) {
    kvtest::VncMpLogCapture log;
    VncMpRig rig(2048);
    // Five fragments of 1000 bytes: the third passes the capacity, and the last two would fit
    // again on their own.
    for (uint8_t i = 0; i < 5; ++i) rig.receive(vncData(3, 5, i, patternBytes(1000)));
    EXPECT_TRUE(rig.reader.calls.empty());
    // Only the third fragment (3000 bytes against 2048) writes a line; the fourth and fifth are
    // skipped as the rest of a broken chunk.
    EXPECT_EQ(log.count(kFrame), 1u);
    // The next chunk is whole again.
    rig.receive(vncData(4, 2, 0, patternBytes(1000)));
    // 1000 + 1048 is exactly 2048, so a chunk that fills the capacity is still delivered.
    rig.receive(vncData(4, 2, 1, patternBytes(1048)));
    EXPECT_EQ(rig.reader.chunkLengths(), std::vector<size_t>({2048}));
}

TEST(VncMpRead, ReleaseForgetsTheChunkInProgress) {
    VncMpRig rig(2048);
    rig.receive(vncData(0, 2, 0, patternBytes(10)));
    rig.processor.Release();
    ASSERT_TRUE(rig.processor.Init(&rig.sm, rig.pool(), &rig.reader, VncMpRig::kSession, 2048));
    // If the 10 bytes from before Release were still remembered, this would be a repeated index 0
    // and the chunk would be dropped. The result is 20 + 20 = 40.
    rig.receive(vncData(0, 2, 0, patternBytes(20)));
    rig.receive(vncData(0, 2, 1, patternBytes(20)));
    EXPECT_EQ(rig.reader.chunkLengths(), std::vector<size_t>({40}));
}

}  // namespace
