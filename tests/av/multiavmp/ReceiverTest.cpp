// One receiver on the session manager double and a synthetic clock: received samples go to
// the device of their media type and the data sink, and the render's window size goes back
// to the sender, within the bounds the server takes, at most every 500 ms and again after
// 5000 ms when it did not change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"
#include "av/multiavmp/MediaReceiver.h"
#include "support/SteppedTimers.h"

namespace {

using mavtest::Bytes;
using mavtest::hexBytes;
using WMultiAVMP::CMediaReceiver;

class ReceiverTest : public kvtest::SyntheticClockTest {
protected:
    ReceiverTest() {
        global.m_pSessionManager = &sm;
        global.m_pRenderManager = &renders;
        global.m_pAudioDevice = &audio;
        global.m_pTimerAllocator = &timers;
    }
    ~ReceiverTest() override {
        global.m_pSessionManager = nullptr;
        global.m_pRenderManager = nullptr;
        global.m_pAudioDevice = nullptr;
        global.m_pTimerAllocator = nullptr;
    }
    // Starts and logs in the receiver's channel.
    uint16_t run(CMediaReceiver& r) {
        r.Init(9, nullptr);
        r.SetChannel(1, 2);
        EXPECT_TRUE(r.Start(3, "UDP:127.0.0.1:5", 0));
        const uint16_t id = r.GetSessionID();
        sm.Created(id);
        sm.Data(id, hexBytes("12 00 00 00 00 00"));
        AVQosState state;
        EXPECT_TRUE(kvtest::waitFor([&] { return r.GetQosState(state); }));
        return id;
    }
    std::vector<Bytes> qos(uint16_t id) {
        std::vector<Bytes> out;
        for (const Bytes& b : sm.SentOn(id))
            if (!b.empty() && b[0] == 6) out.push_back(b);
        return out;
    }
    void advance(uint32_t ms) { clock.advanceUs(uint64_t(ms) * 1000); }

    mavtest::FakeSessionManager sm;
    mavtest::FakeRenderManager renders;
    mavtest::FakeAudioDevice audio;
    mavtest::ManualTimers timers;
    WMultiAVMP::CGlobalInterface global;
};

TEST_F(ReceiverTest, TheWindowSizeIsReportedWithinBoundsAndAgainAfterFiveSeconds) {
    CMediaReceiver r(&global, 2002, 2, 1);
    const uint16_t id = run(r);
    Bytes sample = {0x84, 10, 8, 1, 0, 0, 0, 0x65};
    auto feed = [&] { r.OnVideoSample(sample.data(), uint32_t(sample.size()), 0, 0); };

    renders.SetWindow(10, 20, 79, 60);
    feed();
    EXPECT_EQ(renders.WinPosCalls(), 1);
    EXPECT_TRUE(qos(id).empty());

    renders.SetWindow(10, 20, 80, 60);
    advance(499);
    feed();
    EXPECT_EQ(renders.WinPosCalls(), 1);
    advance(1);
    feed();
    EXPECT_EQ(renders.WinPosCalls(), 2);
    // Window size: 13, length 7, width 80, height 60, little-endian.
    ASSERT_EQ(qos(id), std::vector<Bytes>{hexBytes("06 13 07 00 50 00 3C 00")});

    // Unchanged: looked at every 500 ms, reported again 5000 ms after the last report.
    advance(500);
    feed();
    advance(4000);
    feed();
    advance(499);
    feed();
    EXPECT_EQ(renders.WinPosCalls(), 4);
    EXPECT_EQ(qos(id).size(), 1u);
    advance(1);
    feed();
    EXPECT_EQ(renders.WinPosCalls(), 5);
    ASSERT_EQ(qos(id).size(), 2u);
    EXPECT_EQ(qos(id)[1], qos(id)[0]);

    struct Case {
        int32_t w, h;
        bool sent;
    };
    for (const Case& c : {Case{4097, 600, false}, Case{800, 2161, false}, Case{800, 59, false},
                          Case{4096, 2160, true}}) {
        renders.SetWindow(0, 0, c.w, c.h);
        const size_t before = qos(id).size();
        advance(500);
        feed();
        EXPECT_EQ(qos(id).size(), before + (c.sent ? 1 : 0)) << c.w << " x " << c.h;
    }
    EXPECT_EQ(qos(id).back(), hexBytes("06 13 07 00 00 10 70 08"));
    EXPECT_EQ(renders.written.Of(9).size(), 11u);
    r.Stop();
}

TEST_F(ReceiverTest, SamplesGoToTheirDeviceAndTheSink) {
    mavtest::RecordingSink sink;
    CMediaReceiver audioReceiver(&global, 2002, 1, 0);
    run(audioReceiver);
    audioReceiver.SetDataSink(&sink, 5);
    Bytes packet(66, 0x31);
    audioReceiver.OnAudioSample(packet.data(), uint32_t(packet.size()), 0, 0);
    EXPECT_EQ(audio.written.Of(9), std::vector<Bytes>{packet});
    ASSERT_EQ(sink.Calls().size(), 1u);
    EXPECT_EQ(sink.Calls()[0].userId, 2002u);
    EXPECT_EQ(sink.Calls()[0].mediaType, 1);
    EXPECT_EQ(sink.Calls()[0].user, 5u);
    EXPECT_EQ(renders.written.Count(), 0u);
    audioReceiver.Stop();
    AVQosState state;
    EXPECT_FALSE(audioReceiver.GetQosState(state));
}

}  // namespace
