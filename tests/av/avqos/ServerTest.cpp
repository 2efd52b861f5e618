// The relay server: what each receiver is forwarded, repairs made at the relay, and the
// feedback it sends the sender, on a synthetic clock.
#include "av/avqos/AVQosServer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "av/avqos/AVQosClientR.h"
#include "av/avqos/AVQosClientS.h"
#include "av/avqos/FecFrame.h"
#include "av/avqos/ParamConfig.h"
#include "av/avqos/QosTestSupport.h"
#include "keystone/framework/ResultCodes.h"
#include "support/SteppedTimers.h"

using namespace AVQOS_TRANSFER;

namespace {

// A real sender client produces the units, send() carries them to the relay under test, and `out`
// records what the relay hands on, for receivers and sender alike. Tests pick one receiver's share
// with unitsTo(), and one feeds it to a real receiver client to show that the samples survive the
// losses. Time moves only when a test advances the clock, and OnTimer is called by hand. The
// sender works with K 8 and R 2, so ten units make a group, and most of the index arithmetic rests
// on that.
class ServerTest : public kvtest::SyntheticClockTest {
protected:
    void SetUp() override {
        SyntheticClockTest::SetUp();
        // The stored settings are process-wide. Writing the defaults keeps another test's scale
        // from changing the sender's R.
        CParamConfig::WriteQosClientSParam(QosClientSParam());
        sender.SetCallback(&fromSender, nullptr);
        server.SetCallback(&out);
    }
    // Video samples through the sender; every unit to the relay except those `drop` names.
    void send(int samples, const std::function<bool(size_t)>& drop = nullptr) {
        for (int i = 0; i < samples; ++i) {
            // Kept so that the recovered samples can be compared with what went in.
            inputs.push_back(qostest::seededBytes(2990, uint32_t(i)));
            sender.WriteVideoSample(inputs.back().data(), 2990, i == 0);
        }
        // `next` carries on from call to call, so no unit is relayed twice, and `drop` sees an
        // index that counts all units since the test began.
        for (; next < fromSender.units.size(); ++next) {
            if (drop && drop(next)) continue;
            auto& u = fromSender.units[next].bytes;
            // 77 and 1 stand for the sender's id and param; the feedback test finds 77 again as
            // the address of the feedback.
            server.WriteDataUnit(u.data(), uint32_t(u.size()), 77, 1);
        }
    }
    std::vector<qostest::Message> unitsTo(uint32_t toId) {
        // Copies, so the result stays valid when `out` is cleared or grows.
        std::vector<qostest::Message> v;
        for (auto& m : out.units)
            if (m.id == toId) v.push_back(m);
        return v;
    }
    qostest::ScopedQosLog scoped;
    // The recorders come before the clients that hold pointers to them, so they are destroyed
    // after them.
    qostest::MsgRecorder fromSender, out;
    CAVQosClientS sender{kAVQosMediaVideo, 0, 0};
    CAVQosServer server{kAVQosMediaVideo};
    std::vector<std::vector<uint8_t>> inputs;
    size_t next = 0;
};

}  // namespace

TEST_F(ServerTest, AReceiverWithoutRepairFramesGetsTheDataWithTheLastFlagOnKMinusOne) {
    ASSERT_EQ(S_OK, server.AddReceiver(1, 0));
    ASSERT_EQ(S_OK, server.AddReceiver(2, 0));
    ASSERT_EQ(S_OK, server.PauseReceiver(2, 0, 1));
    send(1);  // first unit: K known
    ASSERT_TRUE(server.SetReceiverRScale(1, 0));
    // The receiver's units are numbered from 0, so the number already sent is the next sequence
    // number.
    const uint16_t firstSeq = uint16_t(unitsTo(1).size());
    out.units.clear();
    send(20);
    const auto to1 = unitsTo(1);
    ASSERT_GT(to1.size(), 40u);
    EXPECT_TRUE(unitsTo(2).empty()) << "a paused receiver gets nothing";
    uint16_t seq = firstSeq;
    for (const auto& m : to1) {
        ASSERT_EQ(1006u, m.bytes.size());
        EXPECT_EQ(seq++, qostest::le16(m.bytes, 2)) << "the receiver's own unit sequence";
        const FecFrameHeader h = ReadFecHeader(m.bytes.data() + 4);
        EXPECT_LT(h.index, 8);
        // Without repair frames the group ends at index 7, so the relay must put the last flag
        // there.
        EXPECT_EQ(h.index == 7, h.last);
        EXPECT_EQ(0, m.bytes[1] >> 4) << "R 0 is written as 0";
    }
}

TEST_F(ServerTest, RepairsALostFrameAndGivesAReceiverTheRepairFramesItNeeds) {
    // The sender's K 8, R 2; receiver 1 wants R 4 (scale 0.5). One data frame of every group
    // is lost before the relay, and receiver 1 loses four frames of each group on its own link.
    server.AddReceiver(1, 0);
    send(1);
    server.SetReceiverRScale(1, 0.5);
    const size_t before = unitsTo(1).size();
    // With ten units to a group, position 3 is a data frame. The first group is spared, and one
    // loss per group is within what R 2 can repair.
    send(40, [](size_t unit) { return unit > 8 && unit % 10 == 3; });
    CAVQosClientR receiver(kAVQosMediaVideo, 77, 1);
    qostest::SampleRecorder samples;
    receiver.SetCallback(nullptr, &samples);
    std::map<int, int> indices;
    size_t n = 0;
    for (const auto& m : unitsTo(1)) {
        const FecFrameHeader h = ReadFecHeader(m.bytes.data() + 4);
        // Units sent before the scale changed are left out of the checks for R 4, but the receiver
        // still gets them.
        if (n++ >= before) {
            ++indices[h.index];
            EXPECT_EQ(h.index == 11, h.last);
            EXPECT_EQ(3, m.bytes[1] >> 4) << "R 4 written as 3";
        }
        // Four of twelve frames go missing, which leaves exactly K = 8: data frames 0, 2, 4 and 7
        // and all four repair frames. The group decodes only if frames 10 and 11 from the relay
        // are right.
        if (h.index == 1 || h.index == 3 || h.index == 5 || h.index == 6) continue;  // the receiver's loss
        receiver.WriteDataUnit(const_cast<uint8_t*>(m.bytes.data()), uint32_t(m.bytes.size()));
    }
    EXPECT_EQ(indices[10], indices[11]);
    // 40 samples of 2990 bytes need at least 119 frames of 1002 bytes, which is 14 full groups of
    // eight.
    EXPECT_GE(indices[10], 14) << "repair frames 10 and 11 made at the relay";
    ASSERT_GT(samples.video.size(), 30u);
    for (size_t i = 0; i < samples.video.size(); ++i) ASSERT_EQ(inputs[i], samples.video[i]) << i;
}

TEST_F(ServerTest, FeedbackSummarisesTheReceivers) {
    server.AddReceiver(1, 0);
    server.AddReceiver(2, 0);
    server.PauseReceiver(2, 0, 1);
    send(20);
    // Receiver states: 10 and 30 percent loss (the paused one counts too).
    std::vector<uint8_t> s1 = {2, 10, 1, 0, 0, 0, 0, 0, 0, 0, 50, 0, 9, 0};
    std::vector<uint8_t> s2 = {2, 30, 3, 4, 0, 0, 0, 0, 0, 0, 50, 0, 9, 0};
    server.WriteQosData(s1.data(), 14, 1, 0);
    server.WriteQosData(s2.data(), 14, 2, 0);
    std::vector<uint8_t> wnd = {0x13, 7, 0, 0x00, 0x05, 0xD0, 0x02};
    server.WriteQosData(wnd.data(), 7, 2, 0);
    AVQosState r2;
    ASSERT_EQ(S_OK, server.GetReceiverQosState(&r2, 2, 0));
    EXPECT_EQ(30, r2.lossRate);
    EXPECT_EQ(E_FAIL, server.GetReceiverQosState(&r2, 3, 0));
    clock.advanceUs(5'000'000);
    // Drops anything sent earlier, so that the entries below come from this timer pass.
    out.qos.clear();
    server.OnTimer();
    ASSERT_EQ(2u, out.qos.size()) << "the state and the largest window";
    const auto& m = out.qos[0].bytes;
    ASSERT_EQ(14u, m.size());
    EXPECT_EQ(20, m[5]) << "bplr: the mean of 10 and 30";
    // Run and loss after FEC are means too: (1 + 3) / 2 and (0 + 4) / 2.
    EXPECT_EQ(2, m[6]) << "bpld";
    EXPECT_EQ(2, m[7]) << "bfplr";
    EXPECT_EQ(2, qostest::le16(m, 8)) << "bc";
    EXPECT_EQ(1, qostest::le16(m, 12));
    EXPECT_EQ(77u, out.qos[0].id);
    EXPECT_EQ(std::vector<uint8_t>({0x13, 7, 0, 0x00, 0x05, 0xD0, 0x02}), out.qos[1].bytes);
    EXPECT_EQ(1u, scoped.log.linesStarting("QosServer Feedback state,mediatype = 2,fromid = 77,").size());
    AVQosState fed;
    // What the relay fed back can also be read from it directly.
    server.GetSenderQosState(&fed);
    EXPECT_EQ(20, fed.receiversLossRate);
    // Nothing new: no feedback before another 5 s.
    server.OnTimer();
    EXPECT_EQ(2u, out.qos.size());
}

TEST_F(ServerTest, RefusesUnitsWithFrameSizesOutsideTheBounds) {
    server.AddReceiver(1, 0);
    // One frame with K 8 and R 2; 5 bytes less the 4-byte unit header leave a frame of 1 byte.
    std::vector<uint8_t> unit = {0x11, 0x17, 0, 0, 0xAA};
    server.WriteDataUnit(unit.data(), 5, 77, 0);
    EXPECT_TRUE(scoped.log.has(
        "ERROR: QosServer Recieved Invalid FrameLen = 1,Frames = 1,FromID = 77,FromParam = 0.\n"));
    // Here the frame is 2 bytes, just the FEC header, so the code would have a length of 0 to work
    // on.
    std::vector<uint8_t> headerOnly = {0x11, 0x17, 0, 0, 0, 0};
    server.WriteDataUnit(headerOnly.data(), 6, 77, 0);
    EXPECT_TRUE(scoped.log.has("failed to create fec server,invalid param,k = 8,maxr = 8,framelen = 0.\n"));
    // Receiver 1 is active, so an empty list means that both units were dropped and not merely
    // unaddressed.
    EXPECT_TRUE(out.units.empty());
    EXPECT_EQ(S_OK, server.RemoveReceiver(1, 0));
    EXPECT_EQ(E_FAIL, server.RemoveReceiver(1, 0));
}
