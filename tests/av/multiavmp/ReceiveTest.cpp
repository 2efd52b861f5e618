// Receiving a remote stream through the component: the receive request (8703), the server's
// receive reply (8704) that starts the receiver's channel, the channel login and its
// repetition, pause, stop, and a new control login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"

namespace {

using mavtest::Bytes;
using mavtest::ComponentRig;
using mavtest::hexBytes;

// The pause test spells this id out as 2002 in its expected text, so the two must change together.
constexpr uint32_t kRemote = 2002;

// Builds the server's 8704. The 32-bit ids go in as signed decimals, the form the client uses in
// its own commands, so an id of 0x80000000 would be written as -2147483648.
std::string recvReply(uint32_t src, int type, int id, int recv, uint32_t channel, uint32_t check) {
    return "<cmd id=\"8704\"><Guid val=\"" + std::string(mavtest::kMeetingText) + "\"/><FrontUserID val=\"1001\"/>"
           "<MediaID val=\"" + std::to_string(id) + "\"/><MediaType val=\"" + std::to_string(type) +
           "\"/><SrcUserID val=\"" + std::to_string(int32_t(src)) + "\"/><Recv val=\"" + std::to_string(recv) +
           "\"/><ChannelID val=\"" + std::to_string(int32_t(channel)) + "\"/><ChannelCheckCode val=\"" +
           std::to_string(int32_t(check)) + "\"/></cmd>";
}

// The 8703 text expected from the client, compared byte for byte, including the space before each
// slash. The source id is printed unsigned, so this matches the client's signed form only for ids
// below 2147483648.
std::string recvRequest(int recv, int type, int id, uint32_t src) {
    return "<cmd id=\"8703\"><Recv val=\"" + std::to_string(recv) + "\" /><MediaType val=\"" + std::to_string(type) +
           "\" /><Guid val=\"" + std::string(mavtest::kMeetingText) + "\" /><MediaID val=\"" + std::to_string(id) +
           "\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"" + std::to_string(src) + "\" /></cmd>";
}

class ReceiveTest : public ::testing::Test {
protected:
    // Sends the 8704 for the remote video stream 1 and waits for the receiver's session.
    uint16_t startChannel(uint16_t control, uint32_t channel = 0x01020304, uint32_t check = 0x0A0B0C0D) {
        // Counted before the reply goes in, because a test may already have a media session; the
        // newest one is the right one only after the count has grown.
        const size_t before = rig.sm.SessionCount(SESSIONTYPE_MEDIA);
        rig.sm.Data(control, recvReply(kRemote, 2, 1, 1, channel, check));
        EXPECT_TRUE(kvtest::waitFor([&] { return rig.sm.SessionCount(SESSIONTYPE_MEDIA) == before + 1; }));
        return rig.sm.Newest(SESSIONTYPE_MEDIA).id;
    }
    // The media session's messages of one kind.
    std::vector<Bytes> kind(uint16_t sid, uint8_t k) {
        // The first byte of a message is its kind: 2 is the receive-channel login, 4 the bye.
        std::vector<Bytes> out;
        for (const Bytes& b : rig.sm.SentOn(sid))
            if (!b.empty() && b[0] == k) out.push_back(b);
        return out;
    }

    ComponentRig rig;
};

TEST_F(ReceiveTest, ARequestMadeBeforeLoginIsSentAfterTheLoginReply) {
    ASSERT_EQ(rig.Initialize(), S_OK);
    // Accepted although there is no control session yet; the request has to be kept until the
    // login succeeds.
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.Commands(control, 8703).size() == 1; }));
    const auto texts = rig.sm.TextsOn(control);
    // Exactly the login and one request: the request neither went out early nor was sent twice.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, 16), "<cmd id=\"8701\"><");
    EXPECT_EQ(texts[1], recvRequest(1, 2, 1, kRemote));
}

TEST_F(ReceiveTest, OneReceiverPerStreamAndOnlyKnownOnesAreStopped) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    ASSERT_EQ(rig.Commands(control, 8703).size(), 1u);
    // User, media type and media id identify a stream, so a different last argument does not make
    // a second receiver. The refused call sends no request either.
    EXPECT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 10), E_FAIL);
    // Stopping a stream that is not being received succeeds but sends nothing, whether the media
    // id or the user is the unknown part.
    EXPECT_EQ(rig.av->StopRecvMedia(kRemote, 2, 2), S_OK);
    EXPECT_EQ(rig.av->StopRecvMedia(kRemote + 1, 2, 1), S_OK);
    EXPECT_EQ(rig.Commands(control, 8703).size(), 1u);
    EXPECT_EQ(rig.av->StopRecvMedia(kRemote, 2, 1), S_OK);
    ASSERT_EQ(rig.Commands(control, 8703).size(), 2u);
    // A stop is the same 8703 command with Recv 0.
    EXPECT_EQ(rig.Commands(control, 8703)[1], recvRequest(0, 2, 1, kRemote));
}

// No reply: the receive-channel login goes out at creation and at every tick of its 2000 ms
// timer; a 5-byte reply is no reply; a 6-byte one with result 0 ends the repetition.
TEST_F(ReceiveTest, TheChannelLoginIsRepeatedUntilAWholeReplyComes) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    const uint16_t media = startChannel(control);
    const auto session = rig.sm.Session(media);
    EXPECT_EQ(session.link, ComponentRig::kMediaLink);
    EXPECT_EQ(session.app, ComponentRig::kApp);
    // With port reuse left on, the video receiver's session uses the component's video listen
    // socket.
    EXPECT_EQ(session.listen, rig.impl->GetVideoListenID());
    EXPECT_EQ(session.params.at(4101), 131072);
    EXPECT_EQ(session.params.at(4102), 524288);

    // The login waits for this event; until the session is reported as created there is nothing to
    // send it on.
    rig.sm.Created(media);
    ASSERT_TRUE(kvtest::waitFor([&] { return kind(media, 2).size() == 1; }));
    EXPECT_EQ(kind(media, 2)[0], hexBytes("02 00 01 02 03 04 0A 0B 0C 0D"));
    const auto timers = rig.timers.Timers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.begin()->second.periodMs, 2000u);
    rig.timers.FireAll();
    EXPECT_EQ(kind(media, 2).size(), 2u);

    // The events before are handed back first, or one freed late would be counted as these.
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.AllFreed(); }));
    const size_t taken = rig.sm.Freed();
    // One byte short of a whole reply, followed by a message of another kind; neither may end the
    // repetition.
    rig.sm.Data(media, hexBytes("12 00 00 00 00"));
    rig.sm.Data(media, hexBytes("FF 00 00"));
    // Both events must have been handled before the timer fires. Otherwise the third login would
    // prove nothing about them.
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Freed() == taken + 2; }));
    rig.timers.FireAll();
    EXPECT_EQ(kind(media, 2).size(), 3u);

    rig.sm.Data(media, hexBytes("12 00 00 00 00 00"));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.timers.ActiveCount() == 0; }));
    // With the timer gone, firing adds no fourth login.
    rig.timers.FireAll();
    EXPECT_EQ(kind(media, 2).size(), 3u);

    // A logged-in channel says bye three times when it stops.
    ASSERT_EQ(rig.av->StopRecvMedia(kRemote, 2, 1), S_OK);
    // Three separate two-byte messages, not one longer one.
    EXPECT_EQ(kind(media, 4), std::vector<Bytes>(3, hexBytes("04 00")));
    EXPECT_TRUE(rig.sm.Session(media).closed);
}

TEST_F(ReceiveTest, ARefusedChannelLoginClosesTheSessionAndAStopSaysNoBye) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    const uint16_t media = startChannel(control);
    rig.sm.Created(media);
    // The same six-byte reply as a successful one except for the second byte, the result, which is
    // 1 here.
    rig.sm.Data(media, hexBytes("12 01 00 00 00 00"));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Session(media).closed; }));
    // The refusal ends the repetition as well, so no timer keeps sending logins on the closed
    // session.
    EXPECT_EQ(rig.timers.ActiveCount(), 0u);
    ASSERT_EQ(rig.av->StopRecvMedia(kRemote, 2, 1), S_OK);
    // The channel never logged in, so there is no one to say bye to, and StopRecvMedia still
    // returns S_OK.
    EXPECT_TRUE(kind(media, 4).empty());
}

TEST_F(ReceiveTest, ReplyWithoutRecvOrForAnUnknownStreamStartsNothing) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->EnableReuseUdpPort(0), S_OK);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 1, 0, 9), S_OK);
    // Of the three replies the first has Recv 0, the second names a video stream that was not
    // requested, and only the third fits the audio receiver, so one session is made.
    rig.sm.Data(control, recvReply(kRemote, 1, 0, 0, 5, 6));
    rig.sm.Data(control, recvReply(kRemote, 2, 0, 1, 5, 6));
    rig.sm.Data(control, recvReply(kRemote, 1, 0, 1, 5, 6));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.SessionCount(SESSIONTYPE_MEDIA) == 1; }));
    // Reuse off: the audio receiver binds a socket of its own.
    EXPECT_EQ(rig.sm.Newest(SESSIONTYPE_MEDIA).listen, 0u);
    EXPECT_TRUE(rig.sm.Newest(SESSIONTYPE_MEDIA).params.empty());
}

TEST_F(ReceiveTest, PauseIsRequestedOnlyWhenItChanges) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    // Five calls make three requests, 1, 0 and 1. The first is sent because a new receiver is not
    // paused; each repeated value is dropped.
    for (int8_t p : {1, 1, 0, 0, 1}) EXPECT_EQ(rig.av->PauseRecvMedia(kRemote, 2, 1, p), S_OK);
    // No receiver has media id 7: the call succeeds and sends nothing.
    EXPECT_EQ(rig.av->PauseRecvMedia(kRemote, 2, 7, 1), S_OK);
    const auto pauses = rig.Commands(control, 8707);
    ASSERT_EQ(pauses.size(), 3u);
    const std::string tail = "<MediaType val=\"2\" /><MediaID val=\"1\" /><Guid val=\"" +
                             std::string(mavtest::kMeetingText) +
                             "\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"2002\" /></cmd>";
    EXPECT_EQ(pauses[0], "<cmd id=\"8707\"><Pause val=\"1\" />" + tail);
    EXPECT_EQ(pauses[1], "<cmd id=\"8707\"><Pause val=\"0\" />" + tail);
    EXPECT_EQ(pauses[2], pauses[0]);
}

// One play clock per remote user, shared by the user's streams. A new control login stops the
// receivers and asks for them again; the channel the server then hands out runs on the same
// clock as before.
TEST_F(ReceiveTest, ANewLoginRestartsTheReceiversOnTheirPlayClock) {
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 2, 1, 9), S_OK);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote, 1, 0, 4), S_OK);
    ASSERT_EQ(rig.av->StartRecvMedia(kRemote + 1, 1, 0, 5), S_OK);
    // Each call pairs the last argument of StartRecvMedia with the play clock handed to the
    // device.
    const auto video = rig.renders.clocks.Calls();
    const auto audio = rig.audio.clocks.Calls();
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(video[0].first, 9u);
    // The audio stream of the same user gets the very clock object of the video stream; the second
    // user's audio gets another one.
    EXPECT_EQ(audio[0], std::make_pair(4u, video[0].second));
    EXPECT_NE(audio[1].second, video[0].second);
    ASSERT_NE(video[0].second, nullptr);

    const uint16_t media = startChannel(control);
    rig.sm.Created(media);
    ASSERT_TRUE(kvtest::waitFor([&] { return kind(media, 2).size() == 1; }));
    // The channel has to be logged in fully here, because only then does stopping it send the
    // three byes checked below.
    rig.sm.Data(media, hexBytes("12 00 00 00 00 00"));
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.timers.ActiveCount() == 0; }));

    // A second successful login reply on the same control session is enough to count as a new
    // login.
    rig.sm.Data(control, "<cmd id=\"8702\"><Result val=\"0\"/></cmd>");
    // Three requests from the start and one repeated for each of the three receivers.
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.Commands(control, 8703).size() == 6; }));
    EXPECT_TRUE(rig.sm.Session(media).closed);
    EXPECT_EQ(kind(media, 4).size(), 3u);
    ASSERT_EQ(rig.renders.clocks.Calls().size(), 2u);
    // Stopping takes the clock away from the render by setting null.
    EXPECT_EQ(rig.renders.clocks.Calls()[1], std::make_pair(9u, static_cast<IPlaySyncTime*>(nullptr)));

    const uint16_t again = startChannel(control, 0x0F0E0D0C, 0x77);
    EXPECT_NE(again, media);
    ASSERT_EQ(rig.renders.clocks.Calls().size(), 3u);
    // The whole pair equals the first call, so the clock outlived the restart instead of being
    // made anew.
    EXPECT_EQ(rig.renders.clocks.Calls()[2], video[0]);
    rig.sm.Created(again);
    ASSERT_TRUE(kvtest::waitFor([&] { return kind(again, 2).size() == 1; }));
    // The login carries the new channel and check code, not the earlier ones; 0x77 is padded to
    // four bytes.
    EXPECT_EQ(kind(again, 2)[0], hexBytes("02 00 0F 0E 0D 0C 00 00 00 77"));
}

}  // namespace
