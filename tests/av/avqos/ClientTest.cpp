// The QoS clients: the data units a sender makes from samples, its reaction to the server's
// messages, and the receiver's samples and feedback, on a synthetic clock.
#include <gtest/gtest.h>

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

// Runs both clients on a clock that moves only when a test advances it, so rates and timeouts are
// exact. Messages written by the clients are captured by scoped.
class ClientTest : public kvtest::SyntheticClockTest {
protected:
    void SetUp() override {
        SyntheticClockTest::SetUp();
        // The sender parameters are shared by the whole process and a finished stream can store
        // learned values in them. Writing the defaults here keeps one test from changing K and R
        // in the next.
        CParamConfig::WriteQosClientSParam(QosClientSParam());
    }
    // The cast comes before the multiplication, because a 32-bit product would wrap above about
    // 4.29 million milliseconds.
    void advanceMs(uint32_t ms) { clock.advanceUs(uint64_t(ms) * 1000); }
    // Builds the 14-byte state message: type 2, the loss rate in byte 1, the loss after FEC in
    // byte 3, a bitrate of 100 in bytes 10 and 11, and the sequence number in bytes 12 and 13, low
    // byte first.
    std::vector<uint8_t> stateMsg(uint8_t plr, uint8_t fplr, uint16_t seq) {
        return {2, plr, 1, fplr, 0, 0, 0, 0, 0, 0, 100, 0, uint8_t(seq), uint8_t(seq >> 8)};
    }
    qostest::ScopedQosLog scoped;
};

// Unit header fields.
int frames(const std::vector<uint8_t>& u) {
    // The high four bits of byte 0 hold the frame count, so 0x11 means one frame.
    return (u[0] >> 4) & 0xF;
}
int unitK(const std::vector<uint8_t>& u) {
    // K is stored less one in the low four bits, giving a range of 1 to 16: 0x17 yields 7 + 1 = 8.
    return (u[1] & 0xF) + 1;
}
int unitR(const std::vector<uint8_t>& u) {
    // R is stored less one in the high four bits: 0x17 yields 1 + 1 = 2.
    return (u[1] >> 4) + 1;
}

}  // namespace

TEST_F(ClientTest, VideoAtFrameLength1000SendsOneFramePerUnit) {
    qostest::MsgRecorder rec;
    CAVQosClientS client(kAVQosMediaVideo, 0, 0);
    client.SetCallback(&rec, nullptr);
    for (int i = 0; i < 6; ++i) {
        auto s = qostest::seededBytes(5000, uint32_t(i));
        ASSERT_EQ(S_OK, client.WriteVideoSample(s.data(), 5000, i == 0));
    }
    // Six samples of 5000 bytes fill 30 frames of 1000 bytes, and the repair frames come on top.
    ASSERT_GT(rec.units.size(), 30u);
    for (size_t i = 0; i < rec.units.size(); ++i) {
        const auto& u = rec.units[i].bytes;
        // 4 bytes of unit header, 2 of FEC header and 1000 of frame make 1006.
        ASSERT_EQ(1006u, u.size()) << i;
        // 1 frame, K 8, R 2: 0x1711.
        EXPECT_EQ(0x11, u[0]);
        EXPECT_EQ(0x17, u[1]);
        EXPECT_EQ(i, qostest::le16(u, 2)) << "unit sequence";
        EXPECT_EQ(kAVQosMediaVideo, rec.units[i].mediaType);
    }
    // Groups of 8 data frames; from the second group on, repair frames 8 and 9 of the group
    // before travel after data 0 and data 1.
    std::vector<int> order;
    // Units 0 to 7 are the first group, which has no group before it to repair. Units 8 to 17
    // cover the next period of 8 data and 2 repair frames. The FEC header follows the 4-byte unit
    // header.
    for (size_t i = 8; i < 18; ++i) order.push_back(ReadFecHeader(rec.units[i].bytes.data() + 4).index);
    EXPECT_EQ(std::vector<int>({8, 0, 9, 1, 2, 3, 4, 5, 6, 7}), order);
}

TEST_F(ClientTest, At488BytesARepairAndADataFrameShareOneUnit) {
    qostest::MsgRecorder rec;
    CAVQosClientS client(kAVQosMediaVideo, 0, 0);
    client.SetCallback(&rec, nullptr);
    // 8000 bytes/s for 6 s, then a state after 16 s: rate / 25 = 320 and rate / 10 = 800
    // bound the frame length to 488.
    std::vector<uint8_t> s(400, 7);
    for (int i = 0; i < 120; ++i) {
        client.WriteVideoSample(s.data(), 400, i == 0);
        advanceMs(50);
    }
    advanceMs(10000);
    auto st = stateMsg(0, 0, 1);
    // The state makes the sender choose its frame length anew, so it must come after the clock has
    // moved. Only then does GetFECParam report 488.
    client.WriteQosData(st.data(), uint32_t(st.size()), 0, 0);
    int k = 0, kr = 0, l = 0;
    client.GetFECParam(k, kr, l);
    ASSERT_EQ(488, l);
    // Units sent so far may use the earlier frame length, so only those sent after the change are
    // checked.
    rec.units.clear();
    for (int i = 0; i < 10; ++i) client.WriteVideoSample(s.data(), 400, 0);
    bool paired = false;
    for (const auto& m : rec.units) {
        const auto& u = m.bytes;
        if (frames(u) == 2) {
            EXPECT_EQ(984u, u.size());  // 4 + 2 x (488 + 2)
            EXPECT_GE(ReadFecHeader(u.data() + 4).index, k) << "the repair frame first";
            // The second frame starts 490 bytes after the first, past its 2-byte header and 488
            // bytes of data. Indexes below K are data frames, and those from K up are repair
            // frames.
            EXPECT_LT(ReadFecHeader(u.data() + 4 + 490).index, k);
            paired = true;
        } else {
            EXPECT_EQ(494u, u.size());
        }
    }
    // Without this check the loop would also pass if no unit ever carried two frames.
    EXPECT_TRUE(paired);
}

TEST_F(ClientTest, AudioPacketsAreFramesOfTheirOwn) {
    qostest::MsgRecorder rec;
    CAVQosClientS client(kAVQosMediaAudio, 3, 4);
    client.SetCallback(&rec, nullptr);
    for (int i = 0; i < 40; ++i) {
        auto p = qostest::seededBytes(60, uint32_t(i));
        p[1] = 40;  // duration byte
        ASSERT_EQ(S_OK, client.WriteAudioSample(p.data(), 60, 40));
    }
    // K 8, R 6 (scale 0.75): one unit per packet, and from the second group on the first six
    // packets of a group take a repair frame of the group before along.
    ASSERT_EQ(40u, rec.units.size());
    int total = 0;
    for (const auto& m : rec.units) {
        // A frame is the 60-byte packet plus its 2-byte FEC header, and a unit holds one or two of
        // them.
        EXPECT_TRUE(m.bytes.size() == 4 + 62 || m.bytes.size() == 4 + 2 * 62) << m.bytes.size();
        total += frames(m.bytes);
        EXPECT_EQ(3u, m.id);
        EXPECT_EQ(4u, m.param);
    }
    // 40 packets form five groups of 8. The four groups after the first each carry 6 repair
    // frames, so the total is 64.
    EXPECT_EQ(40 + 4 * 6, total);
}

TEST_F(ClientTest, RefusesSamplesOfTheOtherMediaTypeAndAudioAboveTheFrameBound) {
    qostest::MsgRecorder rec;
    CAVQosClientS video(kAVQosMediaVideo, 0, 0), audio(kAVQosMediaAudio, 0, 0);
    video.SetCallback(&rec, nullptr);
    audio.SetCallback(&rec, nullptr);
    uint8_t p[1001] = {};
    EXPECT_EQ(E_INVALIDARG, video.WriteAudioSample(p, 60, 40));
    EXPECT_EQ(E_INVALIDARG, audio.WriteVideoSample(p, 60, 1));
    EXPECT_TRUE(scoped.log.has("ERR:CAVQosClientS::WriteVideoSample media type is not video[1].\n"));
    // A 1001-byte packet cannot be one frame of the output area: refused, nothing sent.
    EXPECT_EQ(S_OK, audio.WriteAudioSample(p, 1001, 40));
    EXPECT_TRUE(rec.units.empty());
    EXPECT_EQ(1u, scoped.log.linesStarting("ERR:WFecEncoder::AdjustFECParam frame len[1001]").size());
    // An oversized packet must not leave the encoder stuck, so a normal one sent next has to go
    // out as a single unit.
    EXPECT_EQ(S_OK, audio.WriteAudioSample(p, 60, 40));
    EXPECT_EQ(1u, rec.units.size());
}

TEST_F(ClientTest, AFixedKWhoseThreeQuartersAreNotWholeKeepsTheStreamGoing) {
    qostest::MsgRecorder rec;
    CAVQosClientS client(kAVQosMediaVideo, 0, 0);
    client.SetCallback(&rec, nullptr);
    auto s = qostest::seededBytes(3000, 1);
    // The adjuster has no frame length before the first sample, so one is sent before SetFEC to
    // let the fixed setting take effect at once.
    client.WriteVideoSample(s.data(), 3000, 1);
    client.SetFEC(0, 5, 5);  // R 5 asked, maxR = floor(3.75) = 3
    rec.units.clear();
    for (int i = 0; i < 10; ++i) client.WriteVideoSample(s.data(), 3000, 0);
    ASSERT_FALSE(rec.units.empty());
    for (const auto& m : rec.units) {
        EXPECT_EQ(5, unitK(m.bytes));
        EXPECT_EQ(3, unitR(m.bytes));
    }
    // This line logs the R that was asked for, and the next one the R that is used after the cap.
    EXPECT_TRUE(scoped.log.has("Set FEC,mediatype = 2,AutoFEC = 0,K = 5,R = 5.\n"));
    EXPECT_TRUE(scoped.log.has("AdjustFECParam,MediaType = 2,K = 5,R = 3,FrameLen = 1000.\n"));
}

TEST_F(ClientTest, ServerMessagesReachTheStateCallback) {
    qostest::StateRecorder states;
    CAVQosClientS client(kAVQosMediaVideo, 0, 0);
    client.SetCallback(nullptr, &states);
    auto s = qostest::seededBytes(1000, 1);
    client.WriteVideoSample(s.data(), 1000, 1);
    auto st = stateMsg(20, 5, 9);
    EXPECT_EQ(S_OK, client.WriteQosData(st.data(), uint32_t(st.size()), 0, 0));
    ASSERT_EQ(1u, states.states.size());
    EXPECT_EQ(20, states.states[0].lossRate);
    EXPECT_EQ(100, states.states[0].bitrate);
    AVQosState kept;
    client.GetQosState(&kept);
    EXPECT_EQ(5, kept.fecLossRate);
    // A window message holds its type, its length of 7 in two bytes, then width and height, low
    // byte first: 0x0280 is 640 and 0x01E0 is 480.
    std::vector<uint8_t> wnd = {0x13, 7, 0, 0x80, 0x02, 0xE0, 0x01};
    client.WriteQosData(wnd.data(), 7, 0, 0);
    ASSERT_EQ(1u, states.windows.size());
    EXPECT_EQ(640, states.windows[0].first);
    EXPECT_EQ(480, states.windows[0].second);
    // Thirteen bytes of type 2 are one short of a state message, so the parser refuses it.
    std::vector<uint8_t> bad(13, 2);
    EXPECT_EQ(E_FAIL, client.WriteQosData(bad.data(), 13, 0, 0));
    EXPECT_TRUE(scoped.log.has("ERR:CAVQosMsgParser::Parse type[2] data len[13] err.\n"));
}

// Feedback needs both conditions, so the test first has the time without the units, then both,
// then the time without the units again. Each audio packet makes one unit, so 60 packets give
// units 0 to 59.
TEST_F(ClientTest, ReceiverFeedbackWaitsForFiveSecondsAndThirtySevenUnits) {
    qostest::MsgRecorder sent, feedback;
    qostest::SampleRecorder samples;
    CAVQosClientS sender(kAVQosMediaAudio, 0, 0);
    sender.SetCallback(&sent, nullptr);
    CAVQosClientR receiver(kAVQosMediaAudio, 21, 0);
    receiver.SetCallback(&feedback, &samples);
    // Hands over the units from `from` up to but not including `to`. Leaving out an index between
    // two calls simulates a loss.
    auto deliver = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            receiver.WriteDataUnit(sent.units[i].bytes.data(), uint32_t(sent.units[i].bytes.size()));
    };
    for (int i = 0; i < 60; ++i) {
        auto p = qostest::seededBytes(60, uint32_t(i));
        sender.WriteAudioSample(p.data(), 60, 40);
    }
    // 36 units (one lost: 35 received) over a long time: no feedback.
    deliver(0, 10);
    // Skips unit 10. Repair frames of its group travel with units 16 to 21, which are delivered
    // here, so the receiver can rebuild it.
    deliver(11, 36);
    advanceMs(60000);
    receiver.OnTimer();
    EXPECT_TRUE(feedback.qos.empty());
    // Unit 36 brings the count to 37 with the lost one included. The long wait before it still
    // counts, so 999 ms more is enough.
    deliver(36, 37);
    advanceMs(999);
    receiver.OnTimer();
    ASSERT_EQ(1u, feedback.qos.size());
    const auto& m = feedback.qos[0].bytes;
    ASSERT_EQ(14u, m.size());
    EXPECT_EQ(2, m[0]);
    // 100 / 37 is about 2.7, and the fraction is dropped.
    EXPECT_EQ(2, m[1]) << "1 of 37 units lost: 2 percent";
    EXPECT_EQ(1, m[2]);
    EXPECT_EQ(0, m[3]) << "the lost unit was rebuilt";
    EXPECT_EQ(1, qostest::le16(m, 12)) << "state sequence";
    EXPECT_EQ(21u, feedback.qos[0].id);
    EXPECT_EQ(1u,
              scoped.log.linesStarting("INF:QosClientR Feedback state,mediatype = 1,fromid = 21,").size());
    // The next one needs another 5 s and 37 more units.
    deliver(37, 60);
    advanceMs(6000);
    receiver.OnTimer();
    // Six seconds have passed but only 23 more units came, so no second message is sent and
    // GetQosState still gives the values of the first.
    EXPECT_EQ(1u, feedback.qos.size());
    AVQosState st;
    receiver.GetQosState(&st);
    EXPECT_EQ(2, st.lossRate);
    EXPECT_GE(samples.audio.size(), 36u);
}

TEST_F(ClientTest, ReceiverDropsUnitsWithFrameSizesOutsideTheBounds) {
    qostest::SampleRecorder samples;
    qostest::MsgRecorder feedback;
    CAVQosClientR receiver(kAVQosMediaVideo, 5, 6);
    receiver.SetCallback(&feedback, &samples);
    // The part after the 4-byte header is 1003 bytes, one more than a frame of 1000 bytes with its
    // 2-byte FEC header.
    std::vector<uint8_t> unit(4 + 1003, 0);
    unit[0] = 0x11;
    unit[1] = 0x17;
    receiver.WriteDataUnit(unit.data(), uint32_t(unit.size()));
    EXPECT_TRUE(scoped.log.has(
        "ERROR: QosClientR Recieved Invalid FrameLen = 1003,Frames = 1,FromID = 5,FromParam = 6.\n"));
    // One byte is too short to hold even the 2-byte FEC header.
    std::vector<uint8_t> tiny = {0x11, 0x17, 0, 0, 9};  // one frame of 1 byte
    receiver.WriteDataUnit(tiny.data(), 5);
    EXPECT_TRUE(scoped.log.has(
        "ERROR: QosClientR Recieved Invalid FrameLen = 1,Frames = 1,FromID = 5,FromParam = 6.\n"));
    // The window size is sent at once, without waiting for OnTimer, in the layout the sender
    // parses: 1920 is 0x0780 and 1080 is 0x0438, low byte first.
    receiver.SetVideoWndSize(1920, 1080);
    ASSERT_EQ(1u, feedback.qos.size());
    EXPECT_EQ(std::vector<uint8_t>({0x13, 7, 0, 0x80, 0x07, 0x38, 0x04}), feedback.qos[0].bytes);
    int32_t type = 0;
    uint32_t id = 0, param = 0;
    receiver.GetProperty(&type, &id, &param);
    EXPECT_EQ(kAVQosMediaVideo, type);
    EXPECT_EQ(5u, id);
    EXPECT_EQ(6u, param);
}
