/*
 * Checks that the room and peer records behave as plain values: a copy or an assigned record has
 * strings, maps and nested lists of its own. The copy tests fill a record, copy it, change the
 * copy and then read the original, which must still hold the first values. Other tests look at the
 * defaults of fresh records and at the byte layout of a packed structure. The tests share no
 * state, just a helper that builds a filled user record, so their order does not matter.
 */
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

RoomUserInfo UserWithThreeChannels() {
    RoomUserInfo u;
    u.UserID = 12;
    u.DisplayName = L"Anna Berg";
    u.Name = L"anna";
    u.EMail = L"anna@example.org";
    u.UserIP = "10.0.0.12";
    u.Audio.Name = L"microphone";
    u.Audio.Present = 1;
    // The name ends in the channel's id, so the copy test can rebuild the expected name from the
    // map key. State 2 differs from the 0 set in the copy later, which makes a shared channel
    // visible.
    for (uint8_t id = 0; id < 3; ++id) {
        VideoChannel c;
        c.ID = id;
        c.State = 2;
        c.Name = L"camera " + std::to_wstring(id);
        u.VideoChannels.AddChannel(c);
    }
    return u;
}

TEST(RoomUserInfo, CopyHasTheSameChannelsIndependently) {
    RoomUserInfo original = UserWithThreeChannels();
    RoomUserInfo copy = original;
    // Stops the test on a wrong count; with an empty map the loop below would pass without
    // checking anything.
    ASSERT_EQ(copy.VideoChannels.GetChannelCount(), 3u);
    for (const auto& [id, channel] : copy.VideoChannels.GetChannelMap()) {
        EXPECT_EQ(channel.Name, L"camera " + std::to_wstring(id));
    }

    copy.VideoChannels.GetChannelMap()[1].Name = L"other";
    copy.VideoChannels.SetChannelState(2, 0);
    copy.VideoChannels.RemoveChannel(0);
    copy.DisplayName += L" (away)";
    // Writes into the existing characters. A string buffer shared with the original would show
    // here, while assigning a new text could hide it.
    copy.UserIP[0] = '9';
    copy.Audio.Name.clear();

    EXPECT_EQ(original.VideoChannels.GetChannelCount(), 3u);
    EXPECT_EQ(original.VideoChannels.GetChannelMap()[1].Name, L"camera 1");
    EXPECT_EQ(original.VideoChannels.GetChannelState(2), 2);
    EXPECT_EQ(original.DisplayName, L"Anna Berg");
    EXPECT_EQ(original.UserIP, "10.0.0.12");
    EXPECT_EQ(original.Audio.Name, L"microphone");
}

TEST(RoomUserInfo, AssignmentReplacesEverythingAndOutlivesTheSource) {
    RoomUserInfo target;
    VideoChannel stale;
    stale.ID = 9;
    // Id 9 is not among the source's ids 0 to 2, so it tells replacing from merging: a merge would
    // leave four channels instead of three.
    target.VideoChannels.AddChannel(stale);
    {
        RoomUserInfo source = UserWithThreeChannels();
        target = source;
    }  // the source's strings and channels are gone; the target owns its own
    EXPECT_EQ(target.VideoChannels.GetChannelCount(), 3u);
    // 0xFF is the answer for an id that is not in the list, so this shows that channel 9 is gone.
    EXPECT_EQ(target.VideoChannels.GetChannelState(9), 0xFF);
    EXPECT_EQ(target.EMail, L"anna@example.org");
}

TEST(RoomUserInfo, NewRecordIsEmpty) {
    RoomUserInfo u;
    EXPECT_EQ(u.UserID, 0u);
    EXPECT_EQ(u.TerminalType, 0u);
    EXPECT_EQ(u.EnableChat, 0);
    EXPECT_EQ(u.Offline, 0);
    EXPECT_EQ(u.VideoChannels.GetChannelCount(), 0u);
    EXPECT_EQ(u.Audio.PlaySourceID, 0u);
    EXPECT_TRUE(u.DisplayName.empty());
}

TEST(RoomInfo, CopyOwnsItsServerListAndTexts) {
    RoomInfo original;
    original.RoomID = 5;
    original.RoomName = L"Weekly";
    original.Token = "tok";
    original.SrvList.push_back({"TCP:10.0.0.1:1089", L"first"});
    original.SrvList.push_back({"UDP:10.0.0.2:1089", L"second"});
    RoomInfo copy = original;
    copy.SrvList[0].SrvAddr = "TCP:changed:1";
    copy.SrvList.pop_back();
    copy.RoomName.clear();
    copy.Token += "x";
    ASSERT_EQ(original.SrvList.size(), 2u);
    EXPECT_EQ(original.SrvList[0].SrvAddr, "TCP:10.0.0.1:1089");
    EXPECT_EQ(original.SrvList[1].SrvName, L"second");
    EXPECT_EQ(original.RoomName, L"Weekly");
    EXPECT_EQ(original.Token, "tok");

    RoomInfo fresh;
    EXPECT_EQ(fresh.RoomID, 0u);
    EXPECT_EQ(fresh.EnableChat, 0);
    EXPECT_EQ(fresh.PlanStartTime, 0);
    EXPECT_TRUE(fresh.SrvList.empty());
}

TEST(GroupRoomInfo, CopyOwnsItsMembers) {
    GroupRoomInfo original;
    original.RoomID = 3;
    original.Theme = L"breakout";
    // Indexing creates the member, which is why the size is 2 after these two lines.
    original.Users[7].Right = 3;
    original.Users[8].Right = 0;
    GroupRoomInfo copy = original;
    copy.Users[7].Right = 1;
    copy.Users.erase(8);
    copy.Users[9].Right = 2;
    copy.Theme = L"x";
    // The copy also ends with two members, 7 and 9, so the size alone would not tell the records
    // apart. The right of member 7 does: 3 here against 1 in the copy.
    ASSERT_EQ(original.Users.size(), 2u);
    EXPECT_EQ(original.Users[7].Right, 3);
    EXPECT_EQ(original.Theme, L"breakout");
}

TEST(PeerDataRecords, NestedListsCopyDeeply) {
    RemoteVideoParam original;
    original.MaxVideoWidth = 1280;
    RemoteVideoParamItem item;
    item.CapDevice = L"USB camera";
    item.VideoInputs = {L"Composite", L"S-Video"};
    item.Param.VideoWidth = 640;
    original.Items.push_back(item);
    RemoteVideoParam copy = original;
    copy.Items.front().VideoInputs.front() = L"HDMI";
    copy.Items.front().Param.VideoWidth = 1;
    copy.Items.push_back(RemoteVideoParamItem{});
    ASSERT_EQ(original.Items.size(), 1u);
    EXPECT_EQ(original.Items.front().VideoInputs.front(), L"Composite");
    EXPECT_EQ(original.Items.front().Param.VideoWidth, 640u);

    RemoteAudioParam audio;
    audio.CapDevices = {L"mic"};
    RemoteAudioParam audioCopy = audio;
    audioCopy.CapDevices.front() = L"line";
    EXPECT_EQ(audio.CapDevices.front(), L"mic");

    tagLOGFONTW font;
    font.lfFaceName[0] = L'A';
    tagLOGFONTW fontCopy = font;
    fontCopy.lfFaceName[0] = L'B';
    EXPECT_EQ(fontCopy.lfFaceName[0], L'B');
    EXPECT_EQ(font.lfFaceName[0], L'A');
    // The font is declared without an initialiser, so this zero has to come from the record's own
    // defaults.
    EXPECT_EQ(font.lfFaceName[1], L'\0');
}

TEST(PeerDataRecords, WindowLayoutIsPackedWithoutGaps) {
    // The last member takes the single byte at offset 8, which gives 9; padding to a four-byte
    // boundary would make it 12.
    EXPECT_EQ(sizeof(RoomWndState), 9u);
    EXPECT_EQ(offsetof(RoomWndState, FullVideoID), 4u);
    EXPECT_EQ(offsetof(RoomWndState, FullVideoMediaID), 8u);
}

}  // namespace
