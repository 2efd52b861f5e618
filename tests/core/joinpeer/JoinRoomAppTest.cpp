// Which application the room's main session is opened for, as the meeting server records the
// session request: a room joined by number (its record's RoomAppID is 0) runs under the
// configured RoomAppID (11), a room that names its own (25) under that one.
#include <gtest/gtest.h>

#include <string>

#include "core/joinpeer/JoinRig.h"

namespace joinpeer {
namespace {

struct AppRow {
    uint16_t roomAppId;
    int expected;
};

class JoinRoomApp : public ::testing::TestWithParam<AppRow> {};

TEST_P(JoinRoomApp, TheMainSessionRequestCarriesTheRoomsApplication) {
    MeetingServer server;
    ASSERT_TRUE(server.ready());
    JoinSetup setup;
    setup.roomAppId = GetParam().roomAppId;
    JoinClient client(server.frontLink(), setup);
    ASSERT_TRUE(client.initialised());
    ASSERT_TRUE(client.join());
    auto roomOpen = [&] {
        for (const ServerEvent& e : server.events())
            if (e.server == "room" && e.event == "open") return e.app;
        return -1;
    };
    ASSERT_TRUE(JoinClient::spinUntil([&] { return roomOpen() >= 0; }));
    EXPECT_EQ(roomOpen(), GetParam().expected);
    // The front server's session is for the configured front application, whatever the room.
    int frontApp = -1;
    for (const ServerEvent& e : server.events())
        if (e.server == "front" && e.event == "open") frontApp = e.app;
    EXPECT_EQ(frontApp, 20);
    ASSERT_TRUE(JoinClient::spinUntil(
        [&] { return !client.notify().log.empty() && client.notify().log.back() == "result 0,4"; }));
}

INSTANTIATE_TEST_SUITE_P(Rooms, JoinRoomApp, ::testing::Values(AppRow{0, 11}, AppRow{25, 25}),
                         [](const ::testing::TestParamInfo<AppRow>& info) {
                             return "RoomApp" + std::to_string(info.param.roomAppId);
                         });

}  // namespace
}  // namespace joinpeer
