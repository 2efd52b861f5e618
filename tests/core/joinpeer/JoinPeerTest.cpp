// The join sequence end to end over loopback: the real session manager, container, event
// sink and message processor against service/servers/meeting_server.py. The server's record gives
// the order of what it saw and every payload; the payloads are compared with texts written
// here from the message layouts. Every test also bounds how long the Qt loop was held.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/joinpeer/JoinRig.h"
#include "core/protocol/IConfMsgWriter.h"

namespace joinpeer {
namespace {

using Lines = std::vector<std::string>;

// What the server saw, one line per event: "<server>#<n> <event> <detail>", where n counts
// the sessions of that server in order of appearance, so a resumed session keeps its number.
Lines trace(const std::vector<ServerEvent>& events) {
    std::map<std::string, std::map<int, int>> numbers;
    Lines out;
    for (const ServerEvent& e : events) {
        if (e.event != "open" && e.event != "recv" && e.event != "bye" && e.event != "disconnect" &&
            e.event != "resume")
            continue;
        auto& mine = numbers[e.server];
        if (!mine.count(e.session)) mine[e.session] = int(mine.size()) + 1;
        std::string line = e.server + "#" + std::to_string(mine[e.session]) + " " + e.event;
        if (e.event == "open") line += " app=" + std::to_string(e.app);
        if (e.event == "recv") line += " " + std::to_string(e.id);
        if (e.event == "bye") line += " by " + e.by;
        out.push_back(line);
    }
    return out;
}

std::vector<ServerEvent> received(const std::vector<ServerEvent>& events, int id) {
    std::vector<ServerEvent> out;
    for (const ServerEvent& e : events)
        if (e.event == "recv" && e.id == id) out.push_back(e);
    return out;
}

// The front-server part every successful join shows.
const Lines kFrontTrace = {"front#1 open app=20", "front#1 recv 30000", "front#1 recv 30012",
                           "front#1 recv 30004", "front#1 bye by client"};
const Lines kJoinedNotify = {"state 257", "state 3", "state 5",   "state 6",
                             "state 7",   "state 8", "result 0,4"};

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 30000 user login (flag 0, 232 bytes of text): ClientType, TerminalType, UserType (1: a
// registered user), AppType, UserLoginType, UserName, ProductName, UserPassword.
const std::string kUserLogin =
    "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><UserType val=\"1\" />"
    "<AppType val=\"11\" /><UserLoginType val=\"1\" /><UserName val=\"alice\" />"
    "<ProductName val=\"KorvaniDesktop\" /><UserPassword val=\"s3cr3t\" /></cmd>";
// 30012 room number to room id: LoginRoomId.
const std::string kRoomLookup = "<cmd id=\"30012\" ver=\"1.2\"><LoginRoomId val=\"123456\" /></cmd>";
// 30004 room login: RoomID from the lookup, RoomNodeID from the user login's LocalNodeID, RoomAppID.
const std::string kRoomLogin =
    "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"n1\" /><RoomAppID val=\"11\" "
    "/></cmd>";
// 6501 enter room (over 256 bytes: flag 1, zlib): ClientType, TerminalType, RoomSrvNodeID,
// RoomID, UserID (the room user id of 30005), UserName, UserType, Token, VerifyMode,
// RoomPassword, LanCode, ProductID, ClientVersion, UserEmail, then Capability (Mode, DownBitrate).
std::string enterRoom(int verifyMode, const std::string& password) {
    return "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
           "<RoomSrvNodeID val=\"srv\" /><RoomID val=\"4001\" /><UserID val=\"77\" /><UserName val=\"alice\" "
           "/>"
           "<UserType val=\"1\" /><Token val=\"tok\" /><VerifyMode val=\"" +
           std::to_string(verifyMode) + "\" /><RoomPassword val=\"" + password +
           "\" /><LanCode val=\"1\" /><ProductID val=\"KVS001\" /><ClientVersion val=\"03.08.03.05\" />"
           "<UserEmail val=\"ann@example.com\" /><Capability><Mode val=\"1\" /><DownBitrate val=\"1000\" />"
           "</Capability></cmd>";
}
// 30008 room logout: RoomID, RoomNodeID.
const std::string kRoomLogout =
    "<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"n1\" /></cmd>";
// 6505 leave room: UserID, RoomID, RoomSrvNodeID.
const std::string kLeaveRoom =
    "<cmd id=\"6505\"><UserID val=\"77\" /><RoomID val=\"4001\" /><RoomSrvNodeID val=\"srv\" /></cmd>";

// The reply texts a script puts in its rules (JSON-escaped quotes).
const std::string kEnterOk =
    R"(<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\" /><RoomInfo><Name val=\"Weekly\" /></RoomInfo>)"
    R"(<UserInfo><Right val=\"3\" /><DisplayName val=\"Ann\" /></UserInfo></cmd>)";

std::string rule(const std::string& server, int on, const std::string& steps, int times = -1) {
    return R"({"server": ")" + server + R"(", "on": )" + std::to_string(on) +
           (times >= 0 ? R"(, "times": )" + std::to_string(times) : std::string()) + R"(, "do": [)" + steps +
           "]}";
}
std::string send(const std::string& xml, int delayMs = 0) {
    return R"({"send": ")" + xml + R"(", "delay_ms": )" + std::to_string(delayMs) + "}";
}
std::string script(const std::vector<std::string>& rules) {
    std::string out = R"({"rules": [)";
    for (size_t i = 0; i < rules.size(); ++i) out += (i ? ", " : "") + rules[i];
    return out + "]}";
}

class JoinPeerTest : public ::testing::Test {
protected:
    // Runs the loop until the server's trace and the notify log are `serverLines` and
    // `notifyLines` (or the time is up), then compares them.
    void expectSeen(MeetingServer& server, JoinClient& client, const Lines& serverLines,
                    const Lines& notifyLines, bool exactTrace = true) {
        auto traceNow = [&] {
            Lines t = trace(server.events());
            if (!exactTrace && t.size() > serverLines.size()) t.resize(serverLines.size());
            return t;
        };
        JoinClient::spinUntil(
            [&] { return traceNow() == serverLines && client.notify().log == notifyLines; });
        // Whatever should not happen has had time to show.
        JoinClient::spinFor(kSettle);
        EXPECT_EQ(traceNow(), serverLines);
        EXPECT_EQ(client.notify().log, notifyLines);
    }
    void expectLoopFree() { joinpeer::expectLoopFree(watch); }

    LoopWatch watch;
};

TEST_F(JoinPeerTest, JoinByRoomNumberSendsEveryStepInOrder) {
    // The own-user record carries an e-mail address that tries to leave the record folder.
    const std::string enterWithMail =
        R"(<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\" /><RoomInfo><Name val=\"Weekly\" /></RoomInfo>)"
        R"(<UserInfo><Right val=\"3\" /><DisplayName val=\"Ann\" /><EMail val=\"../x/ann@example.com\" />)"
        R"(</UserInfo></cmd>)";
    MeetingServer server(script({rule("room", 6501, send(enterWithMail))}));
    ASSERT_TRUE(server.ready());
    JoinClient client(server.frontLink());
    ASSERT_TRUE(client.initialised());
    RecordParam record;
    client.config().ReadRecordParam(record);
    record.RecordPath.clear();
    client.config().WriteRecordParam(record);

    watch.reset();
    ASSERT_TRUE(client.join());
    expectSeen(server, client, concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501"}),
               kJoinedNotify);

    const std::vector<ServerEvent> events = server.events();
    struct Expected {
        int id, flag;
        std::string text;
    };
    const std::vector<Expected> payloads = {
        {30000, 0, kUserLogin}, {30012, 0, kRoomLookup}, {30004, 0, kRoomLogin}, {6501, 1, enterRoom(1, "")}};
    for (const Expected& p : payloads) {
        const std::vector<ServerEvent> got = received(events, p.id);
        ASSERT_EQ(got.size(), 1u) << p.id;
        EXPECT_EQ(got[0].flag, p.flag) << p.id;
        EXPECT_EQ(got[0].text, p.text) << p.id;
    }
    // The main session goes to the room server the room login named.
    EXPECT_EQ(client.container().GetCurrentRoom().SrvList.size(), 1u);
    EXPECT_EQ(client.container().GetCurrentRoom().SrvList.front().SrvAddr,
              "TCP:127.0.0.1:" + std::to_string(server.roomPort()));

    client.config().ReadRecordParam(record);
    const std::wstring tail = L"/Korvani/.._x_ann@example.com/Recording";
    ASSERT_GE(record.RecordPath.size(), tail.size());
    EXPECT_EQ(record.RecordPath.substr(record.RecordPath.size() - tail.size()), tail);
    expectLoopFree();
}

// One row per way a join fails (or recovers).
struct FailureRow {
    const char* name;
    std::vector<std::string> rules;
    std::vector<std::string> serverArgs;
    std::vector<std::string> passwords;
    Lines serverLines;
    Lines notifyLines;
    // The VerifyMode and RoomPassword of every 6501 the server received, in order.
    std::vector<std::pair<int, std::string>> enters;
    bool exactTrace = true;
    // The owner cancels once the server has received this message id (-1: once the result
    // is in; 0: never).
    int cancelOn = 0;
};

std::ostream& operator<<(std::ostream& out, const FailureRow& row) {
    return out << row.name;
}

const std::vector<std::string> kHappy = {"--happy"};

const FailureRow kFailures[] = {
    {"UserLoginRefused",
     {rule("front", 30000, send(R"(<cmd id=\"30001\"><Result val=\"5\" /></cmd>)"))},
     kHappy,
     {},
     {"front#1 open app=20", "front#1 recv 30000"},
     {"state 257", "result 5,4"},
     {}},
    {"FrontServerRefusesTheSession",
     {},
     {"--happy", "--front-options", "mode=refuse"},
     {},
     {},
     {"createfailed"},
     {}},
    {"RoomNotFound",
     {rule("front", 30012, send(R"(<cmd id=\"30013\"><Result val=\"8\" /></cmd>)"))},
     kHappy,
     {},
     {"front#1 open app=20", "front#1 recv 30000", "front#1 recv 30012"},
     {"state 257", "result 8,4"},
     {}},
    {"RoomLoginWithoutServers",
     {rule(
         "front", 30004,
         send(
             R"(<cmd id=\"30005\"><Result val=\"0\" /><RoomID val=\"4001\" /><Token val=\"tok\" /></cmd>)"))},
     kHappy,
     {},
     {"front#1 open app=20", "front#1 recv 30000", "front#1 recv 30012", "front#1 recv 30004"},
     {"state 257", "result 8454,4"},
     {}},
    // Any other refusal of the room ends the run with its code; the main session goes.
    {"EnterRoomRefused",
     {rule("room", 6501, send(R"(<cmd id=\"6601\"><Result val=\"8200\" /></cmd>)"))},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501", "room#1 bye by client"}),
     {"state 257", "state 3", "result 8200,4"},
     {{1, ""}}},
    {"PasswordGivenOnThePromptAndResent",
     {rule("room", 6501, send(R"(<cmd id=\"6601\"><Result val=\"8457\" /></cmd>)"), 1)},
     kHappy,
     {"pw1"},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501", "room#1 bye by client",
                          "room#2 open app=11", "room#2 recv 6501"}),
     {"state 257", "state 3", "password?", "state 3", "state 5", "state 6", "state 7", "state 8",
      "result 0,4"},
     {{1, ""}, {1, "pw1"}}},
    {"PasswordDeclined",
     {rule("room", 6501, send(R"(<cmd id=\"6601\"><Result val=\"8457\" /></cmd>)"), 1)},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501", "room#1 bye by client"}),
     {"state 257", "state 3", "password?", "canceled"},
     {{1, ""}}},
    {"VerifyModeSendsTheRoomNumberAsPassword",
     {rule("front", 30004,
           send(R"(<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomID val=\"4001\" />)"
                R"(<UserRight val=\"3\" /><RoomVerifyMode val=\"3\" /><RoomUserID val=\"77\" />)"
                R"(<RoomSrvNodeID val=\"srv\" /><Token val=\"tok\" />)"
                R"(<Server><SrvAddr val=\"{room_addr}\" /><SrvName val=\"R1\" /></Server></cmd>)"))},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501"}),
     kJoinedNotify,
     {{2, "123456"}}},
    // The main session goes to the first server of the room's list that answers.
    {"FirstRoomServerUnreachable",
     {rule("front", 30004,
           send(R"(<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomID val=\"4001\" />)"
                R"(<UserRight val=\"3\" /><RoomVerifyMode val=\"1\" /><RoomUserID val=\"77\" />)"
                R"(<RoomSrvNodeID val=\"srv\" /><Token val=\"tok\" />)"
                R"(<Server><SrvAddr val=\"TCP:127.0.0.1:1\" /><SrvName val=\"R0\" /></Server>)"
                R"(<Server><SrvAddr val=\"{room_addr}\" /><SrvName val=\"R1\" /></Server></cmd>)"))},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501"}),
     kJoinedNotify,
     {{1, ""}}},
    {"LockedRoomNoticeDelaysEntry",
     {rule("room", 6501, send(R"(<cmd id=\"6617\" />)") + ", " + send(kEnterOk, 150))},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501"}),
     {"state 257", "state 3", "state 4", "state 5", "state 6", "state 7", "state 8", "result 0,4"},
     {{1, ""}}},
    {"ServerClosesTheMainSession",
     {rule("room", 6501, R"({"bye": true})")},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501", "room#1 bye by server"}),
     {"state 257", "state 3", "closed"},
     {{1, ""}}},
    // A refused main session is reported as such, without a result.
    {"RoomServerRefusesTheSession",
     {},
     {"--happy", "--room-options", "mode=refuse"},
     {},
     kFrontTrace,
     {"state 257", "createfailed"},
     {}},
    // The owner's timer ends a run the front server keeps waiting: the room login is undone.
    {"OwnerCancelsWhileTheRoomLoginWaits",
     {rule("front", 30004, send(R"(<cmd id=\"30005\"><Result val=\"0\" /></cmd>)", 3000))},
     kHappy,
     {},
     {"front#1 open app=20", "front#1 recv 30000", "front#1 recv 30012", "front#1 recv 30004",
      "front#1 recv 30008", "front#1 bye by client"},
     {"state 257"},
     {},
     true,
     30004},
    // Leaving the room after the result: one leave, then the session goes.
    {"OwnerCancelsInTheRoom",
     {},
     kHappy,
     {},
     concat(kFrontTrace,
            {"room#1 open app=11", "room#1 recv 6501", "room#1 recv 6505", "room#1 bye by client"}),
     kJoinedNotify,
     {{1, ""}},
     true,
     -1},
    // Lost while joining: the run ends at once; what the session layer does afterwards is
    // not part of the join.
    {"ConnectionLostDuringTheJoinEndsIt",
     {rule("front", 30000, R"({"drop": true})")},
     kHappy,
     {},
     {"front#1 open app=20", "front#1 recv 30000", "front#1 disconnect"},
     {"state 257", "closed"},
     {},
     false},
    // Lost once in the room: the session layer resumes the same session, and the client
    // leaves and enters again on it; the result stays the one of the first entry.
    {"ConnectionDroppedAndRestoredInTheRoom",
     {rule("room", 6501, send(kEnterOk) + R"(, {"drop": true, "delay_ms": 100})", 1)},
     kHappy,
     {},
     concat(kFrontTrace, {"room#1 open app=11", "room#1 recv 6501", "room#1 disconnect", "room#1 resume",
                          "room#1 recv 6505", "room#1 recv 6501"}),
     concat(kJoinedNotify, {"state 5", "state 6", "state 7", "state 8"}),
     {{1, ""}, {1, ""}}},
};

class JoinFailureTest : public JoinPeerTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(JoinFailureTest, ServerAndOwnerSeeTheSteps) {
    const FailureRow& row = GetParam();
    MeetingServer server(script(row.rules), row.serverArgs);
    ASSERT_TRUE(server.ready());
    JoinClient client(server.frontLink());
    ASSERT_TRUE(client.initialised());
    client.notify().passwords.assign(row.passwords.begin(), row.passwords.end());

    watch.reset();
    ASSERT_TRUE(client.join());
    if (row.cancelOn != 0) {
        ASSERT_TRUE(JoinClient::spinUntil([&] {
            return row.cancelOn < 0 ? client.notify().results > 0
                                    : !received(server.events(), row.cancelOn).empty();
        }));
        client.action().Cancel();
    }
    expectSeen(server, client, row.serverLines, row.notifyLines, row.exactTrace);

    const std::vector<ServerEvent> events = server.events();
    const std::vector<ServerEvent> enters = received(events, 6501);
    ASSERT_EQ(enters.size(), row.enters.size());
    for (size_t i = 0; i < enters.size(); ++i)
        EXPECT_EQ(enters[i].text, enterRoom(row.enters[i].first, row.enters[i].second)) << i;
    for (const ServerEvent& leave : received(events, 6505)) EXPECT_EQ(leave.text, kLeaveRoom);
    for (const ServerEvent& logout : received(events, 30008)) EXPECT_EQ(logout.text, kRoomLogout);
    EXPECT_EQ(client.notify().results,
              int(std::count_if(row.notifyLines.begin(), row.notifyLines.end(),
                                [](const std::string& l) { return l.rfind("result", 0) == 0; })));
    expectLoopFree();
}

INSTANTIATE_TEST_SUITE_P(Rows, JoinFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             return std::string(info.param.name);
                         });

// A room that refuses every password: each join asks four times (three retries), ends with
// one result, and the next join on the same action asks again from the start.
TEST_F(JoinPeerTest, PasswordRetriesAndTheResultBelongToOneJoin) {
    MeetingServer server(
        script({rule("room", 6501, send(R"(<cmd id=\"6601\"><Result val=\"8457\" /></cmd>)"))}));
    ASSERT_TRUE(server.ready());
    JoinClient client(server.frontLink());
    ASSERT_TRUE(client.initialised());
    client.notify().answerForever = true;

    const Lines oneJoin = {"state 257", "state 3",   "password?", "state 3",   "password?",
                           "state 3",   "password?", "state 3",   "password?", "result 8457,4"};
    watch.reset();
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(client.join());
        Lines expected;
        for (int i = 0; i < run; ++i) expected = concat(expected, oneJoin);
        JoinClient::spinUntil([&] { return client.notify().log == expected; });
        ASSERT_EQ(client.notify().log, expected) << "join " << run;
        EXPECT_EQ(client.action().GetPasswordRetryCount(), 3);
    }
    // No late report follows either result.
    JoinClient::spinFor(milliseconds(200));
    EXPECT_EQ(client.notify().results, 2);
    const std::vector<ServerEvent> enters = received(server.events(), 6501);
    ASSERT_EQ(enters.size(), 8u);
    EXPECT_EQ(enters[0].text, enterRoom(1, ""));
    for (size_t i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(enters[i].text, enterRoom(1, "again")) << i;
    expectLoopFree();
}

// A refused join leaves its front-server session to the next one, which closes it before it
// opens its own: failed joins do not pile up connections to the front server.
TEST_F(JoinPeerTest, NextJoinClosesTheSessionARefusedOneLeft) {
    MeetingServer server(
        script({rule("front", 30000, send(R"(<cmd id=\"30001\"><Result val=\"5\" /></cmd>)"), 1)}));
    ASSERT_TRUE(server.ready());
    JoinClient client(server.frontLink());
    ASSERT_TRUE(client.initialised());
    watch.reset();
    ASSERT_TRUE(client.join());
    ASSERT_TRUE(JoinClient::spinUntil([&] { return client.notify().ended(); }));
    ASSERT_TRUE(client.join());
    const Lines second = {"front#2 open app=20", "front#2 recv 30000",    "front#2 recv 30012",
                          "front#2 recv 30004",  "front#2 bye by client", "room#1 open app=11",
                          "room#1 recv 6501"};
    expectSeen(server, client,
               concat({"front#1 open app=20", "front#1 recv 30000", "front#1 bye by client"}, second),
               concat({"state 257", "result 5,4"}, kJoinedNotify));
    expectLoopFree();
}

// Hears the peer data the room relays back to the client.
class RollCallEar : public IConfEventCallback {
public:
    std::vector<std::string> heard;
    void OnStartQuickRollCall(uint32_t src, const _GUID& rollCall, uint32_t duration) override {
        heard.push_back(std::to_string(src) + " " + kvtest::guidText(rollCall) + " " +
                        std::to_string(duration));
    }
};

// A peer-data message to a list of users reaches each of them as a message of its own with
// that user as the destination; the local user, one of them, hears it.
TEST_F(JoinPeerTest, PeerDataToAListIsRelayedOncePerReceiver) {
    MeetingServer server;
    ASSERT_TRUE(server.ready());
    JoinClient client(server.frontLink());
    ASSERT_TRUE(client.initialised());
    watch.reset();
    ASSERT_TRUE(client.join());
    ASSERT_TRUE(JoinClient::spinUntil([&] { return client.notify().ended(); }));
    ASSERT_EQ(client.notify().log, kJoinedNotify);

    RollCallEar ear;
    client.sink().SetEventCallback(&ear);
    const _GUID rollCall = {0x0a0b0c0d, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc}};
    client.container().GetMsgWriter()->WriteStartQuickRollCall(77, {900, 77}, rollCall, 30);
    ASSERT_TRUE(JoinClient::spinUntil([&] { return !ear.heard.empty(); }));
    EXPECT_EQ(ear.heard, Lines{"77 0a0b0c0d-1122 30"});

    // What the client sent: SrcUserID, DstUserList with one UserID per receiver, msg 6721 (GUID, Duration).
    const std::string guid = "{0a0b0c0d-1122-3344-5566-778899aabbcc}";
    // The server notes a relayed message once it has gone out.
    JoinClient::spinUntil([&] {
        const std::vector<ServerEvent> now = server.events();
        return std::count_if(now.begin(), now.end(),
                             [](const ServerEvent& e) { return e.event == "relay"; }) == 2;
    });
    const std::vector<ServerEvent> events = server.events();
    const std::vector<ServerEvent> sent = received(events, 6700);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        sent[0].text,
        "<cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserList><UserID val=\"900\" /><UserID val=\"77\" />"
        "</DstUserList><msg id=\"6721\"><GUID val=\"" +
            guid + "\" /><Duration val=\"30\" /></msg></cmd>");
    // What each receiver gets: DstUserID in the list's place.
    std::vector<std::string> relayed;
    for (const ServerEvent& e : events)
        if (e.event == "relay")
            relayed.push_back(std::to_string(e.to) + (e.delivered ? " delivered " : " kept ") + e.text);
    const std::string tail =
        "<msg id=\"6721\"><GUID val=\"" + guid + "\" /><Duration val=\"30\" /></msg></cmd>";
    EXPECT_EQ(
        relayed,
        (Lines{"900 kept <cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"900\" />" + tail,
               "77 delivered <cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"77\" />" + tail}));
    client.sink().SetEventCallback(nullptr);
    expectLoopFree();
}

}  // namespace
}  // namespace joinpeer
