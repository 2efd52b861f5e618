// The meeting flow end to end in one process: the application object with the real core and
// session manager (the components without a module yet are the core tests' fakes), the
// stand-in windows, and service/servers/meeting_server.py --happy on
// loopback as front and room server. A join from the hub enters the room and a close request
// leaves it; a join the server refuses ends in a box with the core's text.
#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "AppRig.h"
#include "BoxTestSupport.h"
#include "ServicesSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/flow/MeetingProcess.h"
#include "support/standin/Journal.h"
#include "support/standin/StandinMeeting.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "t5/MeetingStator.h"
#include "core/joinpeer/JoinRig.h"

namespace {

using apptest::spinUntil;
using joinpeer::MeetingServer;
using joinpeer::ServerEvent;

int received(const std::vector<ServerEvent>& events, const std::string& server, int id) {
    return int(std::count_if(events.begin(), events.end(), [&](const ServerEvent& e) {
        return e.event == "recv" && e.server == server && e.id == id;
    }));
}

class MeetingEndToEnd : public ::testing::Test {
protected:
    // Points the client's front-server link at the server's port.
    void startAgainst(MeetingServer& server) {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(factory.servicesStarted());
        rig.seams.initFrameWork = [this](int8_t, const wchar_t*, const wchar_t*, IComponentFactory** out) {
            *out = &factory;
            return HRESULT(0);
        };
        ASSERT_TRUE(rig.start());
        MeetingStator::instance()->clear();
        const std::string link = server.frontLink();
        const int port = std::stoi(link.substr(link.rfind(':') + 1));
        IConfConfig* config = rig.app().getContainer()->GetConfConfig();
        NetworkParam net;
        config->ReadNetParam(net);
        net.SetServerPort = 1;
        net.ServerPort = port;
        config->WriteNetParam(net);
        manager = dynamic_cast<standin::CMeetingManager*>(rig.app().getMeetingManager());
        ASSERT_NE(manager, nullptr);
    }
    void join(int64_t room) {
        MeetingRequest request;
        request.roomId = room;
        request.name = "Ann";
        emit KVSignaler::instance()->sig_meeting_joinRequest(request);
    }
    standin::MeetingUI* window() { return static_cast<standin::MeetingUI*>(manager->getMeetingUi()); }

    // The real session manager; the media, whiteboard and file components are recording
    // fakes, as no module of theirs is in the program yet. It outlives the application.
    joinpeer::JoinFactory factory;
    apptest::AppRig rig;
    standin::CMeetingManager* manager = nullptr;
};

struct EntryCase {
    const char* name;
    bool host;
    // The script of the server; empty: the built-in answers, which make the user the host.
    const char* script;
};

class MeetingEntry : public MeetingEndToEnd, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MeetingEntry, AHubJoinEntersTheRoomAndACloseLeavesIt) {
    MeetingServer server(GetParam().script);
    startAgainst(server);
    std::vector<MeetingResponse> responses;
    QObject receiver;
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinResponse, &receiver,
                     [&](MeetingResponse r) { responses.push_back(r); });
    std::vector<StatusChange> states;
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange, &receiver,
                     [&](const StatusChange& s) { states.push_back(s); });

    join(123456);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->loading());
    EXPECT_TRUE(boxtest::keepScreenshot(window(), "meeting_loading"));
    ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(responses[0].ok) << responses[0].message.toStdString();
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(window()->loading());
    EXPECT_EQ(window()->text(), QStringLiteral("会议号: 123456"));
    EXPECT_TRUE(boxtest::keepScreenshot(window(), "meeting_entered"));
    EXPECT_NE(manager->getMainAction(), nullptr);
    IConfDataContainer* container = rig.app().getContainer();
    EXPECT_TRUE(container->IsInMeeting());
    const std::vector<ServerEvent> entered = server.events();
    EXPECT_EQ(received(entered, "front", 30000), 1);
    EXPECT_EQ(received(entered, "room", 6501), 1);

    IUserManager* users = container->GetUserManager();
    const bool host = users->GetLocalUserID() != 0 && users->GetLocalUserID() == users->GetHostUserID();
    states.clear();
    emit KVSignaler::instance()->sig_meeting_closeRequest();
    EXPECT_FALSE(container->IsInMeeting());
    EXPECT_EQ(manager->getMainAction(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return received(server.events(), "room", 6505) == 1; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(host, GetParam().host);
    EXPECT_EQ(received(server.events(), "room", 6507), host ? 1 : 0);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().type, 3);
    EXPECT_EQ(states.back().sub, 4);
}

// The room's answer to the entry with the user as an attendee (right 1) instead of the host.
const EntryCase kEntries[] = {
    {"Host", true, ""},
    {"Guest", false,
     R"({"rules": [{"server": "room", "on": 6501, "do": [{"send": "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\" />)"
     R"(<RoomInfo><Name val=\"Weekly\" /><Mode val=\"1\" /><Lock val=\"0\" /></RoomInfo>)"
     R"(<UserInfo><Right val=\"1\" /><DisplayName val=\"Ann\" /></UserInfo></cmd>"}]}]})"},
};
INSTANTIATE_TEST_SUITE_P(Rights, MeetingEntry, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(MeetingEndToEnd, AJoinTheServerRefusesEndsInABoxWithTheCoresText) {
    // The front server answers the room lookup with "no such room" (0x2115).
    MeetingServer server(R"({"rules": [{"server": "front", "on": 30012,
                              "do": [{"send": "<cmd id=\"30013\"><Result val=\"8469\" /></cmd>"}]}]})");
    startAgainst(server);
    join(999);
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(apptest::boxText(apptest::shownBox()), QStringLiteral("该会议室号不存在，请重新输入！"));
    EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 5);
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(rig.app().getContainer()->IsInMeeting());
}

}  // namespace
