// The running meeting end to end: the join succeeds against service/servers/meeting_server.py, the
// owner starts CConfMainAction on the result as the meeting flow does, and the server's
// notices (sent through its control port) drive it. The meeting window is a recording notify
// target; the media component is the recording fake; the server records what the client
// answers. Every test also bounds how long the Qt loop was held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actions/ConfMainAction.h"
#include "core/joinpeer/JoinRig.h"
#include "core/RecordingMainNotify.h"

namespace joinpeer {
namespace {

// The room user id of the local user in the server's built-in join.
constexpr uint32_t kLocalUser = 77;

using Lines = std::vector<std::string>;

// 6602 participant (JSON-escaped for the control port): UserID, Right, UserLevel, Name,
// DisplayName, DataState, VNCState, then one Audio group (ID, Name, State) and the Video
// groups (ID, Name, State) given.
std::string participant(uint32_t id, const std::string& displayName, int audioState,
                        const std::string& videos = "") {
    return R"(<User><UserID val=\")" + std::to_string(id) +
           R"(\" /><Right val=\"1\" /><UserLevel val=\"0\" /><Name val=\"u)" + std::to_string(id) +
           R"(\" /><DisplayName val=\")" + displayName +
           R"(\" /><DataState val=\"0\" /><VNCState val=\"0\" /><Audio><ID val=\"0\" /><Name val=\"mic\" />)"
           R"(<State val=\")" +
           std::to_string(audioState) + R"(\" /></Audio>)" + videos + "</User>";
}
std::string enterNotice(const std::string& users) {
    return R"(<cmd id=\"6602\">)" + users + "</cmd>";
}
// 6609 private talk of `user`: UserID, then PrivateTalk (OptUserID, DstUserID, State).
std::string privateTalk(uint32_t user, uint32_t opt, uint32_t dst, int state) {
    return R"(<cmd id=\"6609\"><UserID val=\")" + std::to_string(user) +
           R"(\" /><PrivateTalk><OptUserID val=\")" + std::to_string(opt) + R"(\" /><DstUserID val=\")" +
           std::to_string(dst) + R"(\" /><State val=\")" + std::to_string(state) +
           R"(\" /></PrivateTalk></cmd>)";
}
// 6700 from a remote user to the local one: SrcUserID, DstUserID, msg with its sub-command id.
std::string peerRequest(uint32_t src, int subCommand) {
    return R"(<cmd id=\"6700\"><SrcUserID val=\")" + std::to_string(src) + R"(\" /><DstUserID val=\")" +
           std::to_string(kLocalUser) + R"(\" /><msg id=\")" + std::to_string(subCommand) + R"(\" /></cmd>)";
}

// Joins, and starts the running meeting on the join's result 0.
class MeetingPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        client.reset(new JoinClient(server.frontLink()));
        ASSERT_TRUE(client->initialised());
        main.SetContainer(&client->container());
        main.SetConfEventSink(&client->sink());
        main.SetNotify(&window);
        client->notify().onResult = [this](int result) {
            if (result == 0) started = main.Excute();
        };
        watch.reset();
        ASSERT_TRUE(client->join());
        ASSERT_TRUE(JoinClient::spinUntil([&] { return !roomReceived(6508).empty(); }));
        ASSERT_TRUE(started);
    }
    void TearDown() override {
        main.Done();
        client.reset();
    }

    std::vector<ServerEvent> roomReceived(int id) {
        std::vector<ServerEvent> out;
        for (const ServerEvent& e : server.events())
            if (e.event == "recv" && e.server == "room" && e.id == id) out.push_back(e);
        return out;
    }
    void notice(const std::string& xml) {
        EXPECT_NE(server.control(R"({"send": ")" + xml + R"("})").find(R"("ok": true)"), std::string::npos)
            << xml;
    }
    // The media component's receive requests: "Start <user> <type>" and "Stop <user> <type>".
    Lines mediaRequests() {
        Lines out;
        for (const std::string& call : client->factory().log.all()) {
            for (const char* op : {"StartRecvMedia(", "StopRecvMedia("}) {
                const std::string prefix = std::string("MultiAVMP.") + op;
                if (call.rfind(prefix, 0) != 0) continue;
                const std::string args = call.substr(prefix.size());
                const size_t second = args.find(',', args.find(',') + 1);
                out.push_back(std::string(op[2] == 'a' ? "Start " : "Stop ") +
                              args.substr(0, args.find(',')) + " " +
                              args.substr(args.find(',') + 1, second - args.find(',') - 1));
            }
        }
        return out;
    }
    void expectLoopFree() { joinpeer::expectLoopFree(watch); }

    MeetingServer server;
    std::unique_ptr<JoinClient> client;
    // What the window heard, as "Operation(arguments)".
    Lines heard() {
        Lines out;
        for (const std::string& call : windowLog.only("Notify.")) out.push_back(call.substr(7));
        return out;
    }
    Lines heard(const std::string& prefix) {
        Lines out;
        for (const std::string& call : heard())
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }

    CConfMainAction main;
    kvtest::CallLog windowLog;
    kvtest::RecordingMainNotify window{windowLog};
    LoopWatch watch;
    bool started = false;
};

// Excute sends the initialisation notice and then the local user's channels: UserID, the Audio
// group (Operation, ID, Name) and one Video group per camera in use (Operation, ID, Name); a
// client without several video channels uses one of the two cameras.
TEST_F(MeetingPeerTest, ExcuteSendsInitCompleteThenTheLocalChannels) {
    Lines order;
    for (const ServerEvent& e : server.events())
        if (e.event == "recv" && e.server == "room") order.push_back(std::to_string(e.id));
    EXPECT_EQ(order, (Lines{"6501", "6517", "6508"}));
    EXPECT_EQ(roomReceived(6517).at(0).text, "<cmd id=\"6517\" />");
    EXPECT_EQ(roomReceived(6508).at(0).text,
              "<cmd id=\"6508\"><UserID val=\"77\" /><Audio><Operation val=\"1\" /><ID val=\"0\" /><Name "
              "val=\"\" />"
              "</Audio><Video><Operation val=\"1\" /><ID val=\"0\" /><Name val=\"\" /></Video></cmd>");
    EXPECT_EQ(heard("OnUserEnter"), Lines{"OnUserEnter(77,Ann)"});
    expectLoopFree();
}

// One row per script of notices: what the window hears, the media receive requests that
// follow, and what the client sends back to the room.
struct MeetingRow {
    const char* name;
    std::vector<std::string> notices;
    Lines window;  // prefix "OnUserEnter(77" of the start left out
    Lines media;
    // Room messages after the start, as "<id> <text prefix>", and "bye by client".
    Lines answers;
    // Play sources of remote audio open at the end (every one stopped is removed).
    size_t playSources;
};

std::ostream& operator<<(std::ostream& out, const MeetingRow& row) {
    return out << row.name;
}

const std::string kBobAndCy = enterNotice(participant(900, "Bob/Sales", 2) + participant(901, "Cy", 0));
const std::string kBobAndCyTalking = enterNotice(participant(900, "Bob", 2) + participant(901, "Cy", 2));
// The envelope of an answer from the local user to user 900.
const std::string kToBob = "<cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"900\" /><msg id=\"";

const MeetingRow kMeetingRows[] = {
    // A user already listed is updated without a second enter; only speaking users are received.
    {"UsersEnter",
     {kBobAndCy, enterNotice(participant(901, "Cy", 0))},
     {"OnUserEnter(900,Bob Sales)", "OnUserEnter(901,Cy)"},
     {"Start 900 1"},
     {},
     1},
    // A speaker announced again is still received once, through the play source it has.
    {"SpeakerAnnouncedAgain",
     {enterNotice(participant(900, "Bob", 2)), enterNotice(participant(900, "Bob", 2)),
      R"(<cmd id=\"6605\"><UserID val=\"900\" /></cmd>)"},
     {"OnUserEnter(900,Bob)", "OnUserLeave(900)"},
     {"Start 900 1", "Start 900 1", "Stop 900 1"},
     {},
     0},
    // One notice with every field: the callbacks come in the reader's fixed order.
    {"StateChangesInOrder",
     {enterNotice(participant(900, "Bob", 2,
                              R"(<Video><ID val=\"0\" /><Name val=\"cam\" /><State val=\"0\" /></Video>)")),
      R"(<cmd id=\"6609\"><UserID val=\"900\" /><Audio><ID val=\"0\" /><State val=\"0\" /></Audio>)"
      R"(<Video><ID val=\"0\" /><State val=\"1\" /></Video><DataState val=\"2\" /><VNCState val=\"1\" />)"
      R"(<WBMarkState val=\"2\" /><AudioShareID val=\"1\" /><VideoShareID val=\"2\" /><AudioOutMute val=\"1\" />)"
      R"(<Right val=\"3\" /><EnableChat val=\"0\" /><GroupState val=\"0\" /></cmd>)"},
     {"OnUserEnter(900,Bob)", "OnUserAudioState(900,0,0)", "OnUserVideoState(900,1,0)",
      "OnUserDataState(900,2)", "OnUserVNCState(900,1)", "OnUserWBMarkState(900,2)",
      "OnUserMediaShare(900,1,2)", "OnUserAudioOutMute(900,1)", "OnUserRight(900,3)",
      "OnUserEnableChat(900,0)", "OnUserGroupStateMsg(900,0)"},
     {"Start 900 1", "Stop 900 1"},
     {},
     0},
    // About a user who is not listed only the group state is told.
    {"StateChangesOfAnUnknownUser",
     {R"(<cmd id=\"6609\"><UserID val=\"999\" /><Right val=\"3\" /><GroupState val=\"0\" /></cmd>)",
      R"(<cmd id=\"6605\"><UserID val=\"999\" /></cmd>)"},
     {"OnUserGroupStateMsg(999,0)", "OnUserLeave(999)"},
     {},
     {},
     0},
    // Talking privately with Bob the local user hears only Bob; afterwards everybody speaking again.
    {"PrivateTalkOfTheLocalUser",
     {kBobAndCyTalking, privateTalk(kLocalUser, 900, 900, 2), privateTalk(kLocalUser, 900, 900, 0)},
     {"OnUserEnter(900,Bob)", "OnUserEnter(901,Cy)", "OnProprcessUserPrivateTalkState(900,77,900,2)",
      "OnUserPrivateTalkState(900,77,900,2,0)", "OnProprcessUserPrivateTalkState(900,77,900,0)",
      "OnUserPrivateTalkState(900,77,900,0,2)"},
     {"Start 900 1", "Start 901 1", "Stop 900 1", "Stop 901 1", "Start 900 1", "Stop 900 1", "Start 900 1",
      "Start 901 1"},
     {},
     2},
    // The room is closed: the window hears it before and after the client leaves the room.
    {"RoomClosed",
     {R"(<cmd id=\"6607\"><Reason val=\"3\" /></cmd>)"},
     {"OnWillCloseRoom(3)", "OnCloseRoom(3)"},
     {},
     {"6505 <cmd id=\"6505\"><UserID val=\"77\" /><RoomID val=\"4001\" /><RoomSrvNodeID val=\"srv\" "
      "/></cmd>",
      "bye by client"},
     0},
    // Removing another participant is only told; the local sessions stay.
    {"RemoteUserKicked",
     {kBobAndCy, R"(<cmd id=\"6606\"><KickID val=\"900\" /><UserID val=\"900\" /></cmd>)"},
     {"OnUserEnter(900,Bob Sales)", "OnUserEnter(901,Cy)", "OnUserKicked(900)"},
     {"Start 900 1"},
     {},
     1},
    // Removing the local user ends its sessions.
    {"LocalUserKicked",
     {R"(<cmd id=\"6606\"><KickID val=\"77\" /><UserID val=\"77\" /></cmd>)"},
     {"OnUserKicked(77)"},
     {},
     {"bye by client"},
     0},
    // Requests for the local settings are answered to the requester: source and destination swapped.
    {"ParameterRequestsAnswered",
     {peerRequest(900, 6718), peerRequest(900, 6737), peerRequest(900, 6708)},
     {},
     {},
     {"6700 " + kToBob + "6719\">", "6700 " + kToBob + "6720\">", "6700 " + kToBob + "6709\">"},
     0},
};

class MeetingRowTest : public MeetingPeerTest, public ::testing::WithParamInterface<MeetingRow> {};

TEST_P(MeetingRowTest, WindowMediaAndRoomSeeTheNotices) {
    const MeetingRow& row = GetParam();
    windowLog.clear();
    const size_t before = server.events().size();
    for (const std::string& n : row.notices) notice(n);

    auto answers = [&] {
        Lines out;
        const std::vector<ServerEvent> events = server.events();
        for (size_t i = before; i < events.size(); ++i) {
            const ServerEvent& e = events[i];
            if (e.server != "room") continue;
            if (e.event == "recv") out.push_back(std::to_string(e.id) + " " + e.text);
            if (e.event == "bye") out.push_back("bye by " + e.by);
        }
        // Each expected line is a prefix of what arrived.
        if (out.size() == row.answers.size())
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i].rfind(row.answers[i], 0) == 0) out[i] = row.answers[i];
        return out;
    };
    JoinClient::spinUntil(
        [&] { return heard() == row.window && mediaRequests() == row.media && answers() == row.answers; });
    // Whatever should not happen has had time to show.
    JoinClient::spinFor(kSettle);
    EXPECT_EQ(heard(), row.window);
    EXPECT_EQ(mediaRequests(), row.media);
    EXPECT_EQ(answers(), row.answers);
    size_t sources = 0;
    for (auto* a : client->factory().audios) sources += a->sources.size();
    EXPECT_EQ(sources, row.playSources) << "play sources left open";
    expectLoopFree();
}

INSTANTIATE_TEST_SUITE_P(Rows, MeetingRowTest, ::testing::ValuesIn(kMeetingRows),
                         [](const ::testing::TestParamInfo<MeetingRow>& info) {
                             return std::string(info.param.name);
                         });

// A connection lost in the meeting is resumed by the session layer on the same session; the
// window hears both steps, and the room's notices reach it again afterwards.
TEST_F(MeetingPeerTest, ConnectionLostInTheMeetingIsResumedOnTheSameSession) {
    const std::string main = std::to_string(client->container().GetMainSessionID());
    windowLog.clear();
    EXPECT_NE(server.control(R"({"drop": "room"})").find(R"("ok": true)"), std::string::npos);
    ASSERT_TRUE(JoinClient::spinUntil([&] { return heard("OnSessionReconnected").size() == 1; }));
    notice(R"(<cmd id=\"6614\" />)");
    const Lines expected = {"OnSessionReconnecting(" + main + ")", "OnSessionReconnected(" + main + ")",
                            "OnSilentNotify()"};
    JoinClient::spinUntil([&] { return heard() == expected; });
    EXPECT_EQ(heard(), expected);
    Lines room;
    for (const ServerEvent& e : server.events())
        if (e.server == "room" && e.event != "sent")
            room.push_back(e.event + (e.id > 0 ? " " + std::to_string(e.id) : ""));
    EXPECT_EQ(room, (Lines{"open", "recv 6501", "recv 6517", "recv 6508", "disconnect", "resume"}));
    expectLoopFree();
}

// A connection lost in the meeting that the room does not take back (the server forgot the
// session, as one started anew has) ends the meeting once: the session layer's SessionRereq is
// refused, the room is left (the media component logged out, the main session given up) before
// the window hears that the session closed, and nothing more comes.
TEST_F(MeetingPeerTest, ConnectionTheRoomDoesNotTakeBackEndsTheMeetingAndItsMediaOnce) {
    const std::string main = std::to_string(client->container().GetMainSessionID());
    windowLog.clear();
    bool loggedOutFirst = false;
    window.reactions["OnSessionClosed"] = [&] {
        loggedOutFirst =
            client->factory().log.has("MultiAVMP.Logout()") && client->container().GetMainSessionID() == 0;
    };
    EXPECT_NE(server.control(R"({"drop": "room", "forget": true})").find(R"("ok": true)"), std::string::npos);
    ASSERT_TRUE(JoinClient::spinUntil([&] { return heard("OnSessionClosed").size() == 1; }));
    EXPECT_TRUE(loggedOutFirst) << "the window heard of the end while the meeting's media still ran";
    // Long enough for a second report of the same end to arrive, were there one.
    JoinClient::spinUntil([&] { return heard().size() > 2; }, std::chrono::milliseconds(500));
    EXPECT_EQ(heard(), (Lines{"OnSessionReconnecting(" + main + ")", "OnSessionClosed(" + main + ")"}));
    expectLoopFree();
}

// A window that runs a nested loop inside a private-talk call (a modal dialog) receives the
// next private-talk notice there; it is processed only once the first call has returned.
TEST_F(MeetingPeerTest, PrivateTalkNoticeDuringANestedLoopWaitsForTheRunningOne) {
    notice(enterNotice(participant(900, "Bob", 0) + participant(901, "Cy", 0)));
    ASSERT_TRUE(JoinClient::spinUntil([&] { return heard("OnUserEnter(901").size() == 1; }));
    windowLog.clear();
    window.reactions["OnUserPrivateTalkState"] = [&] {
        notice(privateTalk(901, 901, 900, 1));
        JoinClient::spinUntil([&] { return heard("OnProprcessUserPrivateTalkState(901").size() == 1; });
        windowLog.add("Notify.returned()");
    };
    notice(privateTalk(900, 900, 901, 1));
    const Lines expected = {"OnProprcessUserPrivateTalkState(900,900,901,1)",
                            "OnUserPrivateTalkState(900,900,901,1,0)",
                            "OnProprcessUserPrivateTalkState(901,901,900,1)", "returned()",
                            "OnUserPrivateTalkState(901,901,900,1,0)"};
    JoinClient::spinUntil([&] { return heard() == expected; });
    EXPECT_EQ(heard(), expected);
}

}  // namespace
}  // namespace joinpeer
