// Sending local streams: the server's send enable (8705) before or after the source exists,
// the channel login and bye, FEC by transport, registration with the source and the sinks.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"

namespace {

using mavtest::Bytes;
using mavtest::ComponentRig;
using mavtest::hexBytes;

std::string sendEnable(int type, int id, int send, uint32_t channel, uint32_t check) {
    return "<cmd id=\"8705\"><Guid val=\"" + std::string(mavtest::kMeetingText) + "\"/><FrontUserID val=\"1001\"/>"
           "<MediaID val=\"" + std::to_string(id) + "\"/><MediaType val=\"" + std::to_string(type) +
           "\"/><Send val=\"" + std::to_string(send) + "\"/><ChannelID val=\"" + std::to_string(int32_t(channel)) +
           "\"/><ChannelCheckCode val=\"" + std::to_string(int32_t(check)) + "\"/></cmd>";
}

std::string sendEnableRep(int send, int type, int id) {
    return "<cmd id=\"8706\"><Send val=\"" + std::to_string(send) + "\" /><MediaType val=\"" + std::to_string(type) +
           "\" /><MediaID val=\"" + std::to_string(id) + "\" /><Result val=\"0\" /><Guid val=\"" +
           std::string(mavtest::kMeetingText) + "\" /><FrontUserID val=\"1001\" /></cmd>";
}

class SendTest : public ::testing::Test {
protected:
    std::vector<Bytes> kind(uint16_t sid, uint8_t k) {
        std::vector<Bytes> out;
        for (const Bytes& b : rig.sm.SentOn(sid))
            if (!b.empty() && b[0] == k) out.push_back(b);
        return out;
    }
    // Enables (type, id) and waits for its media session.
    uint16_t enable(uint16_t control, int type, int id, uint32_t channel = 0x11223344, uint32_t check = 0x55667788) {
        const size_t before = rig.sm.SessionCount(SESSIONTYPE_MEDIA);
        rig.sm.Data(control, sendEnable(type, id, 1, channel, check));
        EXPECT_TRUE(kvtest::waitFor([&] { return rig.sm.SessionCount(SESSIONTYPE_MEDIA) == before + 1; }));
        return rig.sm.Newest(SESSIONTYPE_MEDIA).id;
    }
    // Creates the channel and accepts its login.
    void login(uint16_t media) {
        rig.sm.Created(media);
        EXPECT_TRUE(kvtest::waitFor([&] { return kind(media, 1).size() == 1; }));
        rig.sm.Data(media, hexBytes("11 00 00 00 00 00"));
        EXPECT_TRUE(kvtest::waitFor([&] { return rig.timers.ActiveCount() == 0; }));
    }

    // Declared first, so that they outlive the component that holds them.
    mavtest::FakeVideoSource video;
    mavtest::FakeAudioSource audio;
    ComponentRig rig;
};

TEST_F(SendTest, AnEnableBeforeTheSourceStartsTheSenderWhenTheSourceComes) {
    const uint16_t control = rig.LoggedIn(0);
    rig.sm.Data(control, sendEnable(1, 0, 1, 0x01020304, 0x0A0B0C0D));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Freed() == 3; }));
    EXPECT_EQ(rig.sm.SessionCount(SESSIONTYPE_MEDIA), 0u);
    EXPECT_TRUE(rig.Commands(control, 8706).empty());

    ASSERT_EQ(rig.av->AddSource(1, 0, &audio), S_OK);
    ASSERT_EQ(rig.sm.SessionCount(SESSIONTYPE_MEDIA), 1u);
    const auto s = rig.sm.Newest(SESSIONTYPE_MEDIA);
    EXPECT_EQ(s.link, ComponentRig::kMediaLink);
    EXPECT_EQ(s.listen, rig.impl->GetAudioListenID());
    EXPECT_EQ(rig.Commands(control, 8706), std::vector<std::string>{sendEnableRep(1, 1, 0)});
    rig.sm.Created(s.id);
    ASSERT_TRUE(kvtest::waitFor([&] { return kind(s.id, 1).size() == 1; }));
    EXPECT_EQ(kind(s.id, 1)[0], hexBytes("01 00 01 02 03 04 0A 0B 0C 0D"));
}

TEST_F(SendTest, EnableAndDisableAnswerAndAStopOfALoggedInChannelSaysByeThreeTimes) {
    ASSERT_EQ(rig.av->AddSource(2, 0, &video), S_OK);
    ASSERT_EQ(rig.av->AddSource(1, 0, &audio), S_OK);
    const uint16_t control = rig.LoggedIn(0);
    const uint16_t v = enable(control, 2, 0);
    EXPECT_EQ(rig.sm.Session(v).listen, rig.impl->GetVideoListenID());
    EXPECT_EQ(rig.Commands(control, 8706), std::vector<std::string>{sendEnableRep(1, 2, 0)});
    login(v);
    EXPECT_EQ(rig.sm.Session(v).params.at(4096), 131072);
    EXPECT_EQ(rig.sm.Session(v).params.at(4097), 524288);

    // The audio channel is disabled before its login was answered: no bye.
    const uint16_t a = enable(control, 1, 0);
    rig.sm.Created(a);
    ASSERT_TRUE(kvtest::waitFor([&] { return kind(a, 1).size() == 1; }));
    rig.sm.Data(control, sendEnable(1, 0, 0, 0, 0));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Session(a).closed; }));
    EXPECT_TRUE(kind(a, 4).empty());

    rig.sm.Data(control, sendEnable(2, 0, 0, 0, 0));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Session(v).closed; }));
    EXPECT_EQ(kind(v, 4), std::vector<Bytes>(3, hexBytes("04 00")));
    EXPECT_EQ(rig.Commands(control, 8706),
              (std::vector<std::string>{sendEnableRep(1, 2, 0), sendEnableRep(1, 1, 0), sendEnableRep(0, 1, 0),
                                        sendEnableRep(0, 2, 0)}));
}

// The sender takes its source's frames while its channel is logged in and sending is
// enabled, or while a data sink is set; only the first case sends them.
TEST_F(SendTest, TheSenderTakesFramesOnlyWhileItWantsThem) {
    mavtest::RecordingSink sink;
    ASSERT_EQ(rig.av->AddSource(2, 0, &video), S_OK);
    // One reference for the component's list, one for the sender.
    EXPECT_EQ(video.refs(), 3);
    const uint16_t control = rig.LoggedIn(0);
    const uint16_t v = enable(control, 2, 0);
    EXPECT_EQ(video.SinkCount(), 0u);
    login(v);
    ASSERT_TRUE(kvtest::waitFor([&] { return video.SinkCount() == 1; }));

    // More than one FEC group, so that units leave at once.
    video.Deliver(Bytes(20000, 0x21), true);
    ASSERT_FALSE(kind(v, 5).empty());
    const size_t units = kind(v, 5).size();

    EXPECT_EQ(rig.av->EnableSend(2, 0, 0), S_OK);
    EXPECT_EQ(video.SinkCount(), 0u);
    EXPECT_EQ(rig.av->SetDataSink(ComponentRig::kUser, 42, 2, 0, &sink), S_OK);
    EXPECT_EQ(video.SinkCount(), 1u);
    video.Deliver(Bytes(200, 0x22), false);
    EXPECT_EQ(kind(v, 5).size(), units);
    const auto calls = sink.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mediaType, 2);
    EXPECT_EQ(calls[0].userId, ComponentRig::kUser);
    EXPECT_EQ(calls[0].user, 42u);
    EXPECT_EQ(calls[0].data, Bytes(200, 0x22));

    EXPECT_EQ(rig.av->SetDataSink(ComponentRig::kUser, 0, 2, 0, nullptr), S_OK);
    EXPECT_EQ(video.SinkCount(), 0u);
    EXPECT_EQ(rig.av->EnableSend(2, 0, 1), S_OK);
    EXPECT_EQ(video.SinkCount(), 1u);
    EXPECT_EQ(rig.av->RemoveSource(2, 0), S_OK);
    EXPECT_EQ(video.SinkCount(), 0u);
    EXPECT_EQ(video.refs(), 1);
    EXPECT_EQ(kind(v, 4).size(), 3u);
}

// Automatic FEC on a UDP channel, none on TCP; media id 240 uses K = 16.
TEST_F(SendTest, FecFollowsTheTransport) {
    struct Case {
        const char* name;
        bool tcp;
        uint8_t id;
        std::string line;
    };
    const Case cases[] = {
        {"udp", false, 0, "Set FEC,mediatype = 2,AutoFEC = 1,K = 0,R = 0.\n"},
        {"tcp", true, 0, "Set FEC,mediatype = 2,AutoFEC = 0,K = 0,R = 0.\n"},
        {"udp, media id 240", false, 240, "Set FEC,mediatype = 2,AutoFEC = 1,K = 16,R = 0.\n"},
    };
    for (const Case& c : cases) {
        qostest::ScopedQosLog qos;
        mavtest::FakeVideoSource source;
        ComponentRig one;
        ASSERT_EQ(one.av->AddSource(2, c.id, &source), S_OK);
        const uint16_t control = one.LoggedIn(0);
        one.sm.NewSessionsTcp(c.tcp);
        one.sm.Data(control, sendEnable(2, c.id, 1, 7, 8));
        ASSERT_TRUE(kvtest::waitFor([&] { return one.sm.SessionCount(SESSIONTYPE_MEDIA) == 1; })) << c.name;
        const uint16_t v = one.sm.Newest(SESSIONTYPE_MEDIA).id;
        one.sm.Created(v);
        one.sm.Data(v, hexBytes("11 00 00 00 00 00"));
        ASSERT_TRUE(kvtest::waitFor([&] { return source.SinkCount() == 1; })) << c.name;
        EXPECT_EQ(qos.log.linesStarting("Set FEC"), std::vector<std::string>{c.line}) << c.name;
        if (c.id != 240) continue;
        // The units of a fixed K = 16 stream carry K - 1 = 15 in bits 8-11 of their head.
        source.Deliver(Bytes(20000, 0x5A), true);
        std::vector<Bytes> units;
        for (const Bytes& b : one.sm.SentOn(v))
            if (!b.empty() && b[0] == 5) units.push_back(b);
        ASSERT_FALSE(units.empty());
        for (const Bytes& u : units) EXPECT_EQ(u[2] & 0x0F, 15) << c.name;
    }
}

TEST_F(SendTest, SourcesAreCheckedAndUnknownPairsRefused) {
    mavtest::PlainUnknown plain;
    EXPECT_EQ(rig.av->AddSource(1, 0, nullptr), E_POINTER);
    EXPECT_EQ(rig.av->AddSource(3, 0, &audio), E_FAIL);
    EXPECT_EQ(rig.av->AddSource(2, 1, &plain), E_NOINTERFACE);
    // The entry stays, without a source, until it is removed.
    EXPECT_EQ(rig.av->AddSource(2, 1, &video), S_OK);
    EXPECT_EQ(video.refs(), 1);
    EXPECT_EQ(rig.av->RemoveSource(2, 1), S_OK);
    EXPECT_EQ(rig.av->AddSource(2, 1, &video), S_OK);
    EXPECT_EQ(video.refs(), 3);
    EXPECT_EQ(rig.av->AddSource(2, 1, &video), S_OK);
    EXPECT_EQ(video.refs(), 3);

    const VideoMaxParam limits{0, 0, 15, 500000};
    EXPECT_EQ(rig.av->SetVideoSourceMaxParam(1, nullptr), E_POINTER);
    EXPECT_EQ(rig.av->SetVideoSourceMaxParam(2, &limits), E_FAIL);
    EXPECT_EQ(rig.av->SetVideoSourceMaxParam(1, &limits), S_OK);
    EXPECT_EQ(rig.av->EnableSend(1, 0, 1), E_FAIL);
    EXPECT_EQ(rig.av->EnableAutoAdjust(1, 0, 1), E_FAIL);
    EXPECT_EQ(rig.av->EnableAutoAdjust(2, 1, 1), S_OK);
    EXPECT_EQ(rig.av->RemoveAllSource(), S_OK);
    EXPECT_EQ(video.refs(), 1);
}

// A window size the server reports goes to the video source only while auto-adjust is on.
TEST_F(SendTest, TheServersWindowSizeReachesTheSourceUnderAutoAdjust) {
    ASSERT_EQ(rig.av->AddSource(2, 0, &video), S_OK);
    const uint16_t control = rig.LoggedIn(0);
    const uint16_t v = enable(control, 2, 0);
    login(v);
    // The events before are handed back first, or one freed late would be counted as these.
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.AllFreed(); }));
    const size_t taken = rig.sm.Freed();
    rig.sm.Data(v, hexBytes("06 13 07 00 80 02 E0 01"));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Freed() == taken + 1; }));
    EXPECT_TRUE(video.Adjusted().empty());
    ASSERT_EQ(rig.av->EnableAutoAdjust(2, 0, 1), S_OK);
    rig.sm.Data(v, hexBytes("06 13 07 00 80 02 E0 01"));
    ASSERT_TRUE(kvtest::waitFor([&] { return video.Adjusted().size() == 1; }));
    EXPECT_EQ(video.Adjusted()[0], std::make_pair(uint16_t(640), uint16_t(480)));
}

// Bad states (90 % of receivers overloaded) step the audio codec down only once auto-adjust
// is on for the stream: the ones before change nothing.
TEST_F(SendTest, AudioCodecFollowsTheServersStatesOnlyUnderAutoAdjust) {
    mavtest::ScopedAVNetLog log;
    auto states = [&] { return log.log.linesStarting("QosState:mediaid = 0,mediatype = 1").size(); };
    ASSERT_EQ(rig.av->AddSource(1, 0, &audio), S_OK);
    const uint16_t control = rig.LoggedIn(0);
    const uint16_t a = enable(control, 1, 0);
    login(a);
    // State: kind 6, type 2, plr, pld, fplr, bovr 90, bplr, bpld, bfplr, u16 bc 1, u16 bitrate, u16 seq.
    auto state = [](int seq) {
        char seqText[8];
        std::snprintf(seqText, sizeof seqText, "%02X", seq);
        return hexBytes(std::string("06 02 00 00 00 5A 00 00 00 01 00 00 00 ") + seqText + " 00");
    };
    // The events before are handed back first, or one freed late would be counted as these.
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.AllFreed(); }));
    size_t taken = rig.sm.Freed();
    for (int seq = 1; seq <= 6; ++seq) rig.sm.Data(a, state(seq));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Freed() == taken + 6; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return states() == 6; }));
    EXPECT_EQ(11, audio.Codec());

    ASSERT_EQ(rig.av->EnableAutoAdjust(1, 0, 1), S_OK);
    for (int seq = 7; seq <= 8; ++seq) rig.sm.Data(a, state(seq));
    ASSERT_TRUE(kvtest::waitFor([&] { return audio.Codec() == 10; }));
    ASSERT_EQ(rig.av->EnableAutoAdjust(1, 0, 0), S_OK);
    for (int seq = 9; seq <= 14; ++seq) rig.sm.Data(a, state(seq));
    ASSERT_TRUE(kvtest::waitFor([&] { return states() == 14; }));
    EXPECT_EQ(10, audio.Codec());
}

}  // namespace
