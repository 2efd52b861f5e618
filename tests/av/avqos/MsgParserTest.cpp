// The QoS messages by hand: data units, states and window sizes, written and read, with the
// reject cases of each.
#include "av/avqos/AVQosMsgParser.h"

#include <gtest/gtest.h>

#include <vector>

#include "av/avqos/QosTestSupport.h"

using namespace AVQOS_TRANSFER;

namespace {

// The parser is tested in both directions against bytes worked out by hand. Messages it writes
// land in a MsgRecorder, and messages it parses are dispatched to this processor, which keeps the
// last unit, state and window size. The shared `calls` counter shows when a message reached no
// handler at all. Parse has three outcomes to tell apart: delivered, ignored with a true result,
// and refused with false.
struct Processor final : IAVQosMsgProcessor {
    void OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count, uint32_t frameSize,
                    uint32_t id, uint32_t param) override {
        unit = {k, r, seq, count, int(frameSize), id, param};
        // The frames are copied so they can be compared after Parse has returned. The length
        // relies on the count and frame size the parser worked out.
        unitFrames.assign(frames, frames + size_t(count) * frameSize);
        ++calls;
    }
    void OnState(AVQosState& s, uint16_t seq, uint32_t, uint32_t) override {
        state = s;
        stateSeq = seq;
        ++calls;
    }
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t, uint32_t) override {
        wnd = {width, height};
        ++calls;
    }
    struct Unit {
        int k, r, seq, count, frameSize;
        uint32_t id, param;
    } unit{};
    std::vector<uint8_t> unitFrames;
    AVQosState state;
    // No 16-bit sequence number can equal -1, so this value means that no state has arrived.
    int stateSeq = -1;
    std::pair<int, int> wnd{0, 0};
    int calls = 0;
};

}  // namespace

TEST(AVQosMsgParser, WritesADataUnitHeaderByHand) {
    qostest::MsgRecorder rec;
    CAVQosMsgParser parser;
    parser.SetCallback(&rec);
    const auto frames = qostest::seededBytes(1002, 1);
    ASSERT_TRUE(parser.WriteDataUnit(kAVQosMediaVideo, 8, 2, 0x0203, frames.data(), 1, 1002, 7, 9));
    ASSERT_EQ(1u, rec.units.size());
    const auto& u = rec.units[0].bytes;
    // u16 1 | 1 << 4 | (8 - 1) << 8 | (2 - 1) << 12 = 0x1711, then seq 0x0203.
    ASSERT_EQ(1006u, u.size());
    // The 16-bit fields go out low byte first, so 0x1711 becomes 0x11, 0x17.
    EXPECT_EQ(std::vector<uint8_t>({0x11, 0x17, 0x03, 0x02}), std::vector<uint8_t>(u.begin(), u.begin() + 4));
    EXPECT_EQ(frames, std::vector<uint8_t>(u.begin() + 4, u.end()));
    EXPECT_EQ(kAVQosMediaVideo, rec.units[0].mediaType);
    EXPECT_EQ(7u, rec.units[0].id);
    // K and R of 1 or less are written as 0: K 1, R 0, two frames of 3 bytes.
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(parser.WriteDataUnit(kAVQosMediaAudio, 1, 0, 0xFFFF, six, 2, 3, 0, 0));
    // The first byte is type 1 plus a count of 2 in the high four bits, 0x21; K and R share the
    // second byte, here 0.
    EXPECT_EQ(std::vector<uint8_t>({0x21, 0x00, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6}), rec.units[1].bytes);
}

TEST(AVQosMsgParser, RefusesUnitsItCannotWrite) {
    qostest::ScopedQosLog scoped;
    qostest::MsgRecorder rec;
    CAVQosMsgParser parser;
    parser.SetCallback(&rec);
    std::vector<uint8_t> frames(16 * 100);
    // The limit is on the frame bytes without the 4-byte header: 2 x 700 = 1400 is refused, while
    // 1399 below passes.
    EXPECT_FALSE(parser.WriteDataUnit(1, 8, 2, 0, frames.data(), 2, 700, 0, 0));  // 1400 bytes
    // The count has four bits in the header, so 15 is the most it can carry.
    EXPECT_FALSE(parser.WriteDataUnit(1, 8, 2, 0, frames.data(), 16, 10, 0, 0));  // 16 frames
    EXPECT_FALSE(parser.WriteDataUnit(1, 8, 2, 0, frames.data(), 0, 10, 0, 0));
    EXPECT_TRUE(parser.WriteDataUnit(1, 8, 2, 0, frames.data(), 1, 1399, 0, 0));
    EXPECT_EQ(1u, rec.units.size());
    // One log line for each of the three refusals, none for the unit that was written.
    EXPECT_EQ(3u, scoped.log.linesStarting("ERR:CAVQosMsgParser::WriteDataUnit").size());
}

TEST(AVQosMsgParser, ReadsADataUnit) {
    Processor p;
    CAVQosMsgParser parser;
    parser.Init(&p);
    // Three frames of 5 bytes, K 12, R 3: 0x2B31.
    std::vector<uint8_t> u = {0x31, 0x2B, 0x34, 0x12};
    for (int i = 0; i < 15; ++i) u.push_back(uint8_t(i));
    ASSERT_TRUE(parser.Parse(u.data(), uint32_t(u.size()), 4, 5));
    EXPECT_EQ(12, p.unit.k);
    EXPECT_EQ(3, p.unit.r);
    EXPECT_EQ(0x1234, p.unit.seq);
    EXPECT_EQ(3, p.unit.count);
    // The frame size is not sent. It comes from the length: (19 - 4) / 3 = 5.
    EXPECT_EQ(5, p.unit.frameSize);
    EXPECT_EQ(4u, p.unit.id);
    EXPECT_EQ(std::vector<uint8_t>(u.begin() + 4, u.end()), p.unitFrames);
    // A unit of 4 bytes is refused; a count of 0 is ignored.
    std::vector<uint8_t> empty = {0x31, 0x2B, 0, 0};
    EXPECT_FALSE(parser.Parse(empty.data(), 4, 0, 0));
    std::vector<uint8_t> none = {0x01, 0x2B, 0, 0, 9};
    EXPECT_TRUE(parser.Parse(none.data(), 5, 0, 0));
    // Still the one call from the good unit; neither the refused nor the ignored one reached the
    // processor.
    EXPECT_EQ(1, p.calls);
}

TEST(AVQosMsgParser, StateIsExactlyFourteenBytes) {
    qostest::ScopedQosLog scoped;
    qostest::MsgRecorder rec;
    Processor p;
    CAVQosMsgParser parser;
    parser.Init(&p);
    parser.SetCallback(&rec);
    AVQosState s;
    s.lossRate = 12;
    s.lossRun = 3;
    s.fecLossRate = 1;
    s.receiversOverloaded = 50;
    s.receiversLossRate = 20;
    s.receiversLossRun = 4;
    s.receiversFecLossRate = 2;
    // Two different bytes in each 16-bit field, so that a swapped byte order would show.
    s.receivers = 0x0102;
    s.bitrate = 0x0304;
    parser.WriteState(s, 0x0506, 0, 0);
    ASSERT_EQ(1u, rec.qos.size());
    // 2, plr, pld, fplr, bovr, bplr, bpld, bfplr, bc, bitrate, seq (u16 LE).
    const std::vector<uint8_t> wire = {2, 12, 3, 1, 50, 20, 4, 2, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
    EXPECT_EQ(wire, rec.qos[0].bytes);
    std::vector<uint8_t> in = wire;
    ASSERT_TRUE(parser.Parse(in.data(), 14, 0, 0));
    EXPECT_EQ(0x0506, p.stateSeq);
    EXPECT_EQ(12, p.state.lossRate);
    EXPECT_EQ(0x0102, p.state.receivers);
    EXPECT_EQ(0x0304, p.state.bitrate);
    EXPECT_EQ(2, p.state.receiversFecLossRate);
    // The message has no byte for bOverload, so a parsed state leaves it 0.
    EXPECT_EQ(0, p.state.bOverload);
    // 13 and 15 bytes are refused. The 13 are read from a buffer with a sentinel after them.
    std::vector<uint8_t> shortBuf(wire.begin(), wire.end());
    // Byte 13 would be the high byte of the sequence number, and with a length of 13 it lies
    // outside the message.
    shortBuf[13] = 0xEE;
    p.calls = 0;
    EXPECT_FALSE(parser.Parse(shortBuf.data(), 13, 0, 0));
    EXPECT_TRUE(scoped.log.has("ERR:CAVQosMsgParser::Parse type[2] data len[13] err.\n"));
    std::vector<uint8_t> longBuf = wire;
    longBuf.push_back(0);
    EXPECT_FALSE(parser.Parse(longBuf.data(), 15, 0, 0));
    EXPECT_EQ(0, p.calls);
    // Values beyond their field saturate.
    AVQosState big;
    big.lossRate = 300;
    big.bitrate = 70000;
    parser.WriteState(big, 1, 0, 0);
    // Cut to their fields instead, 300 would read as 44 and 70000 as 4464, which would look like
    // modest, plausible values.
    EXPECT_EQ(255, rec.qos[1].bytes[1]);
    EXPECT_EQ(0xFFFF, qostest::le16(rec.qos[1].bytes, 10));
}

TEST(AVQosMsgParser, WindowSizeInRangeOnly) {
    qostest::ScopedQosLog scoped;
    qostest::MsgRecorder rec;
    Processor p;
    CAVQosMsgParser parser;
    parser.Init(&p);
    parser.SetCallback(&rec);
    parser.WriteVideoWndWidth(1280, 720, 0, 0);
    // 0x13, u16 7, u16 1280, u16 720.
    EXPECT_EQ(std::vector<uint8_t>({0x13, 7, 0, 0x00, 0x05, 0xD0, 0x02}), rec.qos[0].bytes);
    struct Case {
        std::vector<uint8_t> msg;
        // What Parse returns, which is separate from whether a window is reported: a size out of
        // range still gives true, but leaves `wnd` at zero.
        bool result;
        std::pair<int, int> wnd;
    };
    const Case cases[] = {
        {{0x13, 7, 0, 0x00, 0x05, 0xD0, 0x02}, true, {1280, 720}},
        {{0x13, 7, 0, 80, 0, 60, 0}, true, {80, 60}},
        {{0x13, 7, 0, 79, 0, 60, 0}, true, {0, 0}},            // too narrow: ignored
        {{0x13, 7, 0, 0x01, 0x10, 0x71, 0x08}, true, {0, 0}},  // 4097 x 2161
        {{0x13, 8, 0, 0x00, 0x05, 0xD0, 0x02}, true, {0, 0}},  // length field not the length
        {{0x23, 7, 0, 0x00, 0x05, 0xD0, 0x02}, true, {0, 0}},  // another sub-type
        {{0x13, 2}, false, {0, 0}},
        {{0x05, 1, 2, 3}, false, {0, 0}},  // unknown type
    };
    for (const Case& c : cases) {
        // Cleared for each case, or a size left by an earlier one could hide a missing callback.
        p.wnd = {0, 0};
        // A buffer of exactly the message's length, so a memory checker can notice a read past its
        // end.
        std::vector<uint8_t> exact = c.msg;
        EXPECT_EQ(c.result, parser.Parse(exact.data(), uint32_t(exact.size()), 0, 0));
        EXPECT_EQ(c.wnd, p.wnd);
    }
    EXPECT_TRUE(scoped.log.has("ERR:CAVQosMsgParser::Parse type[3] data len[2] err.\n"));
    EXPECT_TRUE(scoped.log.has("ERR:CAVQosMsgParser::Parse type[5] data len[4] err.\n"));
}
