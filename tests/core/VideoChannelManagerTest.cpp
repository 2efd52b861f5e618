/*
 * Checks how a CVideoChannelManager stores channels by id: adding over an existing one, changing
 * one in place, answering for absent ids, and copying. It also covers the state and receive
 * queries and the switch-off requests that ClearStateDone writes to a recording container. Each
 * test fills its own manager, so their order does not matter.
 */
#include "core/records/VideoChannelManager.h"

#include <gtest/gtest.h>

#include "core/RecordingConf.h"

namespace {

// The device index is the id plus 10, so channel 4 gets 14 and a mix-up of the two numbers would
// show.
VideoChannel Channel(uint8_t id, uint8_t state, const wchar_t* name = L"cam") {
    VideoChannel c;
    c.ID = id;
    c.State = state;
    c.Name = name;
    c.DevIndex = id + 10;
    c.Operation = 1;
    return c;
}

// The by-value parameter gives AddChannel a named object even when the test passes a temporary.
void Add(CVideoChannelManager& m, VideoChannel c) {
    m.AddChannel(c);
}

TEST(VideoChannels, AddOfAPresentIdReplacesTheWholeChannel) {
    CVideoChannelManager m;
    VideoChannel first = Channel(1, 2, L"front");
    first.RecvVideo = 1;
    m.AddChannel(first);
    VideoChannel second = Channel(1, 0, L"rear");
    second.DevIndex = 3;
    m.AddChannel(second);
    EXPECT_EQ(m.GetChannelCount(), 1u);
    VideoChannel out;
    ASSERT_TRUE(m.GetChannel(1, out));
    EXPECT_EQ(out.Name, L"rear");
    EXPECT_EQ(out.State, 0);
    EXPECT_EQ(out.DevIndex, 3);
    EXPECT_EQ(out.RecvVideo, 0);
}

// The id argument chooses the entry, not the ID inside the record. The record says 9 here but is
// stored under key 4, and no entry 9 appears.
TEST(VideoChannels, ModifyChangesOnlyPresentChannelsAndKeepsTheKey) {
    CVideoChannelManager m;
    VideoChannel c = Channel(4, 2);
    EXPECT_FALSE(m.ModifyChannel(4, c));
    EXPECT_EQ(m.GetChannelCount(), 0u);

    m.AddChannel(c);
    VideoChannel renamed = Channel(9, 1, L"renamed");
    ASSERT_TRUE(m.ModifyChannel(4, renamed));
    EXPECT_EQ(m.GetChannelCount(), 1u);
    EXPECT_EQ(m.GetChannelMap().count(4), 1u);
    EXPECT_EQ(m.GetChannelState(4), 1);
    EXPECT_EQ(m.GetChannelState(9), 0xFF);
}

TEST(VideoChannels, AbsentChannelAnswers) {
    CVideoChannelManager m;
    Add(m, Channel(0, 0));
    VideoChannel out = Channel(7, 7, L"untouched");
    EXPECT_EQ(m.GetChannelState(3), 0xFF);  // not 0: an unknown channel never reads as "off"
    EXPECT_EQ(m.GetChannelState(0), 0);
    EXPECT_FALSE(m.GetChannel(3, out));
    EXPECT_EQ(out.Name, L"untouched");
    EXPECT_FALSE(m.SetChannelState(3, 2));
    EXPECT_FALSE(m.SetChannelDevIndex(3, 1));
    EXPECT_EQ(m.IsRecvVideo(3), 0);
    m.RemoveChannel(3);
    EXPECT_EQ(m.GetChannelCount(), 1u);
}

TEST(VideoChannels, StateDevIndexAndReceiveFlags) {
    CVideoChannelManager m;
    Add(m, Channel(1, 0));
    Add(m, Channel(2, 0));
    EXPECT_FALSE(m.HasStateDone());
    EXPECT_FALSE(m.IsRecvVideo());
    ASSERT_TRUE(m.SetChannelState(2, 2));
    ASSERT_TRUE(m.SetChannelDevIndex(2, 5));
    // The map comes back by reference, so this write reaches the manager's own channel. Indexing
    // with an absent id would insert a new channel.
    m.GetChannelMap()[1].RecvVideo = 1;
    EXPECT_TRUE(m.HasStateDone());
    EXPECT_TRUE(m.IsRecvVideo());
    EXPECT_EQ(m.IsRecvVideo(1), 1);
    EXPECT_EQ(m.IsRecvVideo(2), 0);
    VideoChannel out;
    ASSERT_TRUE(m.GetChannel(2, out));
    EXPECT_EQ(out.DevIndex, 5);
    m.RemoveChannel(1);
    EXPECT_FALSE(m.IsRecvVideo());
    m.Clear();
    EXPECT_EQ(m.GetChannelCount(), 0u);
}

// Channel 5 is added before 1, so the writes 1, 5 show that ids set the order. Channel 3 is in
// state 1 and gets no request.
TEST(VideoChannels, ClearStateDoneAsksToSwitchOffChannelsThatAreOn) {
    CVideoChannelManager m;
    VideoChannel c5 = Channel(5, 2), c1 = Channel(1, 2), c3 = Channel(3, 1);
    m.AddChannel(c5);
    m.AddChannel(c1);
    m.AddChannel(c3);
    kvtest::RecordingContainer container;
    m.ClearStateDone(42, &container);
    // 6509 per channel in state 2, ascending channel id, state 0.
    EXPECT_EQ(container.writer.videoStates, (std::vector<kvtest::VideoStateWrite>{{42, 1, 0}, {42, 5, 0}}));
    // The channels wait for the room's notice.
    EXPECT_EQ(m.GetChannelState(1), 2);
    EXPECT_EQ(m.GetChannelState(5), 2);

    m.ClearStateDone(42, nullptr);  // nothing to send through, nothing happens
    EXPECT_EQ(container.writer.videoStates.size(), 2u);
}

// Changes, removes and adds a channel in the copy, because shared storage would let any of these
// show up in the original.
TEST(VideoChannels, CopiesAreIndependent) {
    CVideoChannelManager original;
    for (uint8_t id = 0; id < 3; ++id) {
        VideoChannel c = Channel(id, 2, L"camera");
        original.AddChannel(c);
    }
    CVideoChannelManager copy = original;
    copy.GetChannelMap()[0].Name = L"changed";
    copy.RemoveChannel(1);
    VideoChannel extra = Channel(8, 0);
    copy.AddChannel(extra);
    EXPECT_EQ(original.GetChannelCount(), 3u);
    VideoChannel out;
    ASSERT_TRUE(original.GetChannel(0, out));
    EXPECT_EQ(out.Name, L"camera");
    EXPECT_TRUE(original.GetChannel(1, out));
    EXPECT_FALSE(original.GetChannel(8, out));
}

}  // namespace
