// The join sequence driven through the real event sink and message processor: session events
// and the servers' replies (compact XML after a plain flag byte 0, written by hand from the
// message layouts) go in through the session fake; the exact payloads sent, the sessions made
// and closed, the container calls and the reports to the notify target come out.
#include "core/actions/StartupRoomAction.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/NullConfDataContainer.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/records/UserManager.h"

#include <zlib.h>

namespace {

using Calls = std::vector<std::string>;
using kvtest::CallLog;

// Sessions get ids 1, 2, ... in order of creation unless a test queues 0.
class JoinSessions : public kvtest::FakeSessionManager {
public:
    explicit JoinSessions(CallLog& log) : FakeSessionManager(log), log_(log) {}
    std::deque<uint16_t> ids;
    uint16_t next = 1;
    // Takes a queued id first and the counter otherwise. A queued id leaves the counter alone:
    // with 0 queued and next at 1, the first call returns 0 and the second 1. The logged line ends
    // in the id, so one comparison covers address, type, application, notify target and answer.
    uint16_t CreateSession(const char* addr, SESSIONTYPE type, uint16_t app, WBASE_NOTIFY* n) override {
        uint16_t id = next;
        if (!ids.empty()) {
            id = ids.front();
            ids.pop_front();
        } else {
            ++next;
        }
        log_.add("Sessions.CreateSession(" + std::string(addr) + "," + std::to_string(int(type)) + "," +
                 std::to_string(app) + "," + CallLog::notify(n) + ")=" + std::to_string(id));
        return id;
    }

private:
    CallLog& log_;
};

// Combines a real configuration, message writer and user manager with fake libraries and devices,
// so replies change real records while room operations are just logged. A test sets the public
// flags before the join; the getter of a part that is switched off returns null.
class JoinContainer : public kvtest::NullConfDataContainer {
public:
    JoinContainer(CallLog& log, ISessionManager2* sessions) : log_(log), sessions_(sessions) {
        // The writer sends through the same session fake that delivers the events, so its requests
        // end up in the list the tests compare.
        writer.Init(sessions);
    }
    CallLog& log_;
    ISessionManager2* sessions_;
    CConfConfig config;
    CConfMsgProcessor writer;
    CUserManager users;
    RoomInfo room;
    LocalDoMainInfo domain;
    RoomConfig roomConfig;
    RoomSrvInfo roomSrv;
    // 0 stands for no session; the two close methods below rely on it.
    uint16_t login = 0, main = 0;
    bool media = false, files = false, audioStarts = true, initRoomOk = true;
    int videoDevices = 0;
    // These fakes take log_ in their initialisers, so log_ must stay declared above them: members
    // are initialised in the order of declaration.
    kvtest::FakeMultiAVMP avmp{log_, "AVMP"};
    kvtest::FakeFileManager fileManager{log_, "Files"};
    kvtest::FakeVideoDevice video{log_, "Video", 2};

    ISessionManager2* GetSessionManager() override { return sessions_; }
    IConfConfig* GetConfConfig() override { return &config; }
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    IUserManager* GetUserManager() override { return &users; }
    RoomInfo& GetCurrentRoom() override { return room; }
    LocalDoMainInfo& GetLocalDomainInfo() override { return domain; }
    RoomConfig* GetRoomConfig() override { return &roomConfig; }
    RoomSrvInfo* GetRoomSrvInfo() override { return &roomSrv; }
    IMultiAVMP* GetMultiAVMP() override { return media ? &avmp : nullptr; }
    IFileManager* GetFileManager() override { return files ? &fileManager : nullptr; }
    // The index is ignored; with devices switched on, each index yields the same fake.
    IVideoDevice* GetVideoDevice(int) override { return videoDevices > 0 ? &video : nullptr; }
    int GetVideoDeviceCount() override { return videoDevices; }
    void SetLoginSessionID(uint16_t id) override { login = id; }
    void SetMainSessionID(uint16_t id) override { main = id; }
    uint16_t GetLoginSessionID() override { return login; }
    uint16_t GetMainSessionID() override { return main; }
    // Logs the call even when no session is open, but passes just a nonzero id on to the session
    // manager. Setting the id to 0 afterwards means that a second call closes nothing.
    // CloseMainSession works the same way with the other id.
    void CloseLoginSession() override {
        log_.add("Container.CloseLoginSession(" + std::to_string(login) + ")");
        if (login) sessions_->CloseSession(login);
        login = 0;
    }
    void CloseMainSession() override {
        log_.add("Container.CloseMainSession(" + std::to_string(main) + ")");
        if (main) sessions_->CloseSession(main);
        main = 0;
    }
    bool ApplyNetParam(NetworkParam&) override {
        log_.add("Container.ApplyNetParam()");
        return true;
    }
    bool InitRoom() override {
        log_.add("Container.InitRoom()");
        return initRoomOk;
    }
    void ExitRoom() override { log_.add("Container.ExitRoom()"); }
    bool StartAudioDevices() override {
        log_.add("Container.StartAudioDevices()");
        return audioStarts;
    }
    bool SetVideoDeviceParam(uint8_t channel) override {
        log_.add("Container.SetVideoDeviceParam(" + std::to_string(channel) + ")");
        return true;
    }
};

// Writes the reports to the shared log under the prefix "Notify.", which is what reports() filters
// by. They can so be compared alone or in sequence with the session and container calls.
class Notify : public IStartupRoomNotify {
public:
    explicit Notify(CallLog& log) : log_(log) {}
    // Answers of the password prompt: a text, or nothing for "declined".
    std::deque<std::pair<bool, std::string>> passwords;
    void OnActionResult(int result, uint32_t type) override {
        log_.add("Notify.OnActionResult(" + std::to_string(result) + "," + std::to_string(type) + ")");
    }
    void OnRoomPasswordCanceled() override { log_.add("Notify.OnRoomPasswordCanceled()"); }
    void OnSessionClosed() override { log_.add("Notify.OnSessionClosed()"); }
    void OnSessionCreateFailed() override { log_.add("Notify.OnSessionCreateFailed()"); }
    void OnState(int state) override { log_.add("Notify.OnState(" + std::to_string(state) + ")"); }
    // Logs the text the caller passes in before replacing it, so the log shows what the prompt
    // started with. With no answer queued it declines and leaves the password as it was; a queued
    // answer sets the text even if its flag is false.
    bool InputRoomPassword(std::string& password) override {
        log_.add("Notify.InputRoomPassword(" + password + ")");
        if (passwords.empty()) return false;
        auto answer = passwords.front();
        passwords.pop_front();
        password = answer.second;
        return answer.first;
    }

private:
    CallLog& log_;
};

// Replies of the servers.
// 30001: Result, LocalNodeID, LocalUserID.
const std::string kUserLoginOk =
    "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID val=\"n1\" /><LocalUserID val=\"1002\" /></cmd>";
// 30013: Result, RoomId.
const std::string kRoomIdOk = "<cmd id=\"30013\"><Result val=\"0\" /><RoomId val=\"4001\" /></cmd>";
// 30005: Result, RoomNodeID, RoomID, UserRight, RoomVerifyMode, RoomUserID, RoomSrvNodeID, Token,
// then one Server (SrvAddr, SrvName) per room server.
std::string roomLogin(int verifyMode, const std::string& servers) {
    // The fixed values 4001, 77, srv and tok come back in expectedEnter, so both have to be
    // changed together. Empty servers give a reply that succeeds but names no room server.
    return "<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomID val=\"4001\" />"
           "<UserRight val=\"3\" /><RoomVerifyMode val=\"" +
           std::to_string(verifyMode) +
           "\" /><RoomUserID val=\"77\" /><RoomSrvNodeID val=\"srv\" /><Token val=\"tok\" />" + servers +
           "</cmd>";
}
// The first address ends in ";" and the second does not, so the joined list shows that a separator
// is added just where it is missing.
const std::string kTwoServers =
    "<Server><SrvAddr val=\"TCP:10.0.0.1:1089;\" /><SrvName val=\"S1\" /></Server>"
    "<Server><SrvAddr val=\"UDP:10.0.0.2:1089\" /><SrvName val=\"S2\" /></Server>";
// 6601: Result, RoomInfo (Name, Mode, ...), AVSetting, UserInfo.
std::string enterRoom(int result, const std::string& extra = "") {
    // A refusal carries the same room and user data as a success, so the result code alone decides
    // what the action does.
    return "<cmd id=\"6601\" ver=\"2.0\"><Result val=\"" + std::to_string(result) +
           "\" /><RoomInfo><Name val=\"Weekly\" /><Mode val=\"1\" /><Lock val=\"1\" /></RoomInfo>" + extra +
           "<UserInfo><Right val=\"3\" /><DisplayName val=\"Ann\" /></UserInfo></cmd>";
}

// The enter-room request the settings of the fixture give, with the password and verify mode.
std::string expectedEnter(const std::string& password, int verifyMode, const std::string& email = "") {
    // The text is compared as a whole, so the order of the elements counts as much as their
    // values. The name alice comes from the login settings in SetUp, the ids and the token from
    // the room login reply.
    return "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
           "<RoomSrvNodeID val=\"srv\" /><RoomID val=\"4001\" /><UserID val=\"77\" /><UserName val=\"alice\" "
           "/>"
           "<UserType val=\"1\" /><Token val=\"tok\" /><VerifyMode val=\"" +
           std::to_string(verifyMode) + "\" /><RoomPassword val=\"" + password +
           "\" /><LanCode val=\"1\" /><ProductID val=\"KVS001\" /><ClientVersion val=\"03.08.03.05\" />"
           "<UserEmail val=\"" +
           email + "\" /><Capability><Mode val=\"1\" /><DownBitrate val=\"1000\" /></Capability></cmd>";
}

class StartupRoomTest : public ::testing::Test {
protected:
    // Connects the sink to the container, and the action to the container, the sink and the notify
    // target. Settings are read before they are changed and written back, so fields not named here
    // keep their values. With the front login on, Excute opens a session to the front server
    // first.
    void SetUp() override {
        g_pFrameLog.store(&frameLog);
        sink.SetContainer(&container);
        LoginParam login;
        container.config.ReadLoginParam(login);
        login.LastUserName = L"alice";
        login.UserPwd = "s3cr3t-account";
        login.LoginAddrLink = "TCP:front:1089;";
        container.config.WriteLoginParam(login);
        ClientConfig client;
        container.config.ReadClientConfig(client);
        // With audio and video off, the join reports no states 6 and 7. The test of the room's
        // video settings turns both on and sees them.
        client.EnableAudio = 0;
        client.EnableVideo = 0;
        container.config.WriteClientConfig(client);
        container.room.LoginRoomNo = 123456;
        action.SetDataContainer(&container);
        action.SetEventSink(&sink);
        action.SetNotify(&notify);
        action.SetFrontLogin(true);
    }
    // The frame log is a member and dies with the fixture, so the global pointer must be cleared
    // before that; otherwise it would dangle between tests.
    void TearDown() override { g_pFrameLog.store(nullptr); }

    // The event is queued before the sink is told, because the message carries the session id but
    // not the event type: the sink has to fetch the event from the session manager.
    void event(uint16_t session, uint32_t type) {
        sessions.queue(session, type);
        sink.OnMessage(CONF_MSG_SESSION, 0, session);
    }
    void reply(uint16_t session, const std::string& xml) {
        // The flag byte is built with the count constructor; a string made from the literal "\0"
        // would be empty and the byte would be lost.
        sessions.queue(session, SESSION_EVENT_DATA, std::string(1, '\0') + xml);
        sink.OnMessage(CONF_MSG_SESSION, 0, session);
    }
    // Session 1 to the front server, 2 to the room, up to the enter-room request.
    void joinUpToEnter(int verifyMode = 1) {
        // A failed ASSERT leaves just this helper, and the calling test runs on. The events below
        // use the fixed ids 1 and 2, so a test that joins a second time has to set sessions.next
        // back to 1 first.
        ASSERT_TRUE(action.Excute());
        event(1, SESSION_EVENT_CREATED);
        reply(1, kUserLoginOk);
        reply(1, kRoomIdOk);
        reply(1, roomLogin(verifyMode, kTwoServers));
        event(2, SESSION_EVENT_CREATED);
    }
    // Payloads sent, as "session:text"; flag byte 1 means the text after it is zlib data.
    Calls sent() const {
        Calls out;
        for (size_t i = 0; i < sessions.sent.size(); ++i) {
            std::string text = sessions.text(i);
            const auto& bytes = sessions.sent[i].bytes;
            if (!bytes.empty() && bytes[0] == 1) {
                // uncompress reads the buffer size from length and writes the size of the text
                // back into it. A text above 65536 bytes would not fit and would appear as "<not
                // zlib>".
                std::vector<Bytef> plain(65536);
                uLongf length = plain.size();
                text = uncompress(plain.data(), &length, bytes.data() + 1, uLong(bytes.size() - 1)) == Z_OK
                           ? std::string(plain.begin(), plain.begin() + length)
                           : "<not zlib>";
            }
            out.push_back(std::to_string(sessions.sent[i].session) + ":" + text);
        }
        return out;
    }
    Calls reports() const { return log.only("Notify."); }

    kvtest::RecordingFrameLog frameLog;
    // The order of these members matters. The log comes before the fakes that keep a reference to
    // it, and the sessions before the container that points to them. Destruction runs backwards,
    // so the action goes before the container, sink and notify target it was given.
    CallLog log;
    JoinSessions sessions{log};
    JoinContainer container{log, &sessions};
    CConfEventSink sink;
    Notify notify{log};
    CStartupRoomAction action;
};

TEST_F(StartupRoomTest, JoinByRoomNumberSendsEveryStepInOrderAndReportsOnce) {
    // With both libraries present, entering the room leaves two logins open, which is the pending
    // count of 2 checked after the result.
    container.media = true;
    container.files = true;
    action.SetUserEmail("ann@example.org");
    joinUpToEnter();
    EXPECT_EQ(sink.GetEventCallBack(), &action);

    // The requests carry values from earlier replies: 4001 from the room number reply and n1 from
    // the user login go into 30004; srv, 77 and tok from the room login go into the enter request
    // on session 2.
    EXPECT_EQ(sent(), Calls({
                          "1:<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" />"
                          "<UserType val=\"1\" /><AppType val=\"11\" /><UserLoginType val=\"1\" />"
                          "<UserName val=\"alice\" /><ProductName val=\"KorvaniDesktop\" />"
                          "<UserPassword val=\"s3cr3t-account\" /></cmd>",
                          "1:<cmd id=\"30012\" ver=\"1.2\"><LoginRoomId val=\"123456\" /></cmd>",
                          "1:<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"n1\" />"
                          "<RoomAppID val=\"11\" /></cmd>",
                          "2:" + expectedEnter("", 1, "ann@example.org"),
                      }));
    // The front session, its close after the room login, then one session to every room
    // server, each address followed by exactly one ";".
    EXPECT_EQ(log.only("Sessions."),
              Calls({"Sessions.CreateSession(TCP:front:1089;,0,20,notify(200))=1", "Sessions.CloseSession(1)",
                     "Sessions.CreateSession(TCP:10.0.0.1:1089;UDP:10.0.0.2:1089;,0,11,notify(200))=2"}));
    EXPECT_EQ(container.domain.LocalNodeID, "n1");
    EXPECT_EQ(container.room.Token, "tok");

    reply(2, enterRoom(0));
    // The result 0 with type 4 is reported as soon as the room is set up; it does not wait for the
    // logins, of which two are still pending below.
    EXPECT_EQ(reports(), Calls({"Notify.OnState(257)", "Notify.OnState(3)", "Notify.OnState(5)",
                                "Notify.OnState(8)", "Notify.OnActionResult(0,4)"}));
    EXPECT_TRUE(action.IsRoomInitialised());
    EXPECT_EQ(action.GetPendingLoginCount(), 2);
    RoomUserInfo self;
    // The own user is stored under the room's user id 77, not under 1002 from the user login. The
    // right comes from the enter reply, while the name, which that reply lacks, is the one from
    // the login settings.
    ASSERT_TRUE(container.users.GetUser(77, self));
    EXPECT_EQ(self.Right, 3);
    EXPECT_EQ(self.Name, L"alice");
    EXPECT_EQ(container.room.RoomName, L"Weekly");

    // The logins the room started come in later; the result is not repeated.
    log.clear();
    // Both messages lower the pending count, also the file-server login that failed with 5. The
    // log was cleared just before and is compared in full, so a second result would show up.
    sink.OnMessage(CONF_MSG_AVMP, 1, 0);
    sink.OnMessage(CONF_MSG_FILESERVER_LOGIN, 5, 0);
    EXPECT_EQ(action.GetPendingLoginCount(), 0);
    EXPECT_EQ(log.all(), Calls({"Files.Logout()"})) << "a failed file-server login logs the library out";

    // Passwords never reach the log.
    for (const auto& line : frameLog.lines()) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    // (the log fake shows the full-width comma as "?")
    EXPECT_TRUE(frameLog.hasLine("CStartupRoomAction::CreateLoginSession? addrLink=TCP:front:1089; \n"));
}

TEST_F(StartupRoomTest, EachRefusalEndsTheRunWithItsResult) {
    // The replies are pairs of session id and XML in the order of delivery. sentCount is the
    // number of requests made until the refusal: 1 if the user login fails (30000), 3 if the room
    // login fails (30000, 30012, 30004).
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::string>> replies;
        Calls reports;
        size_t sentCount;
    };
    // In the last case the room login itself succeeds with result 0 but lists no servers. The 8454
    // it reports is not in the reply, so it is set on the client's side.
    const std::vector<Case> cases = {
        {"user login refused",
         {{1, "<cmd id=\"30001\"><Result val=\"7\" /><LocalNodeID val=\"n1\" /></cmd>"}},
         {"Notify.OnState(257)", "Notify.OnActionResult(7,4)"},
         1},
        {"room not found",
         {{1, kUserLoginOk}, {1, "<cmd id=\"30013\"><Result val=\"2\" /></cmd>"}},
         {"Notify.OnState(257)", "Notify.OnActionResult(2,4)"},
         2},
        {"room login refused",
         {{1, kUserLoginOk}, {1, kRoomIdOk}, {1, "<cmd id=\"30005\"><Result val=\"9\" /></cmd>"}},
         {"Notify.OnState(257)", "Notify.OnActionResult(9,4)"},
         3},
        {"room without servers",
         {{1, kUserLoginOk}, {1, kRoomIdOk}, {1, roomLogin(1, "")}},
         {"Notify.OnState(257)", "Notify.OnActionResult(8454,4)"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own sessions, container, sink and action, so ids start at 1 again and
        // nothing is left of the refused run. The log and the notify target are shared, which is
        // why the log is cleared before the start.
        JoinSessions s(log);
        JoinContainer box(log, &s);
        // Carries the account name, password and address from SetUp over to the new container.
        box.config.WriteLoginParam([&] {
            LoginParam p;
            container.config.ReadLoginParam(p);
            return p;
        }());
        box.room.LoginRoomNo = 123456;
        CConfEventSink k;
        k.SetContainer(&box);
        CStartupRoomAction a;
        a.SetDataContainer(&box);
        a.SetEventSink(&k);
        a.SetNotify(&notify);
        a.SetFrontLogin(true);
        log.clear();
        ASSERT_TRUE(a.Excute());
        s.queue(1, SESSION_EVENT_CREATED);
        k.OnMessage(CONF_MSG_SESSION, 0, 1);
        for (const auto& r : c.replies) {
            s.queue(r.first, SESSION_EVENT_DATA, std::string(1, '\0') + r.second);
            k.OnMessage(CONF_MSG_SESSION, 0, r.first);
        }
        EXPECT_EQ(reports(), c.reports);
        EXPECT_EQ(s.sent.size(), c.sentCount);
        EXPECT_TRUE(log.only("Sessions.CreateSession").size() == 1) << "no main session";
    }
}

TEST_F(StartupRoomTest, APasswordIsAskedAndResentAndTheRetriesBelongToOneJoin) {
    joinUpToEnter();
    log.clear();
    notify.passwords.push_back({true, "room-pw"});
    // 6601 result 8457: the room wants a password.
    reply(2, enterRoom(8457));
    // The refused session is closed before the prompt appears, and the retry opens a new one with
    // id 3. It goes straight to the room servers: no new session to the front server is made, and
    // the request below reuses the token tok.
    EXPECT_EQ(
        log.all(),
        Calls({"Container.CloseMainSession(2)", "Sessions.CloseSession(2)", "Notify.InputRoomPassword()",
               "Sessions.CreateSession(TCP:10.0.0.1:1089;UDP:10.0.0.2:1089;,0,11,notify(200))=3"}));
    event(3, SESSION_EVENT_CREATED);
    EXPECT_EQ(sent().back(), "3:" + expectedEnter("room-pw", 1));
    for (const auto& line : frameLog.lines()) EXPECT_EQ(line.find("room-pw"), std::string::npos) << line;

    // Declined: only the cancel is told.
    log.clear();
    // The single queued answer has been used up, so the fake declines this prompt.
    reply(3, enterRoom(8457));
    EXPECT_EQ(reports(), Calls({"Notify.InputRoomPassword()", "Notify.OnRoomPasswordCanceled()"}));

    // Three answers in one join; the fourth ends the run with the refusal.
    for (int i = 0; i < 3; ++i) notify.passwords.push_back({true, "wrong"});
    // Four answers are queued but the count stops at 3, so it is the limit that ends the run and
    // not an empty queue.
    notify.passwords.push_back({true, "again"});
    // The refusal is handed to the action directly, because the main session is closed before a
    // prompt and can deliver no reply after the declined one.
    action.OnEnterRoomFailed(8457);
    for (int i = 0; i < 3; ++i) {
        // Each retry opens a session with a new id, so the current one is read from the container
        // instead of being written as a number.
        event(container.main, SESSION_EVENT_CREATED);
        reply(container.main, enterRoom(8457));
    }
    EXPECT_EQ(action.GetPasswordRetryCount(), 3);
    EXPECT_EQ(log.only("Notify.OnActionResult"), Calls({"Notify.OnActionResult(8457,4)"}));

    // A new join may be asked three times again.
    log.clear();
    // The ids of the earlier join are cleared by hand, and numbering from 10 keeps the new
    // sessions apart from those already used.
    container.main = 0;
    container.login = 0;
    sessions.next = 10;
    ASSERT_TRUE(action.Excute());
    EXPECT_EQ(action.GetPasswordRetryCount(), 0);
    // Answers left from the loop above are still ahead of this one in the queue. Just the count is
    // checked, so it does not matter which text is given.
    notify.passwords.push_back({true, "next"});
    action.OnEnterRoomFailed(8457);
    EXPECT_EQ(action.GetPasswordRetryCount(), 1);
    EXPECT_TRUE(log.only("Notify.OnActionResult").empty());
}

TEST_F(StartupRoomTest, VerifyModesTwoAndThreeSendTheRoomNumberAsPassword) {
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        sessions.sent.clear();
        container.main = 0;
        container.login = 0;
        joinUpToEnter(mode);
        // Mode 3 goes out as 2: modes 2 and 3 both give VerifyMode 2 with the password 123456,
        // while 0 and 1 are sent unchanged with an empty password.
        const bool number = mode >= 2;
        EXPECT_EQ(sent().back(), "2:" + expectedEnter(number ? "123456" : "", number ? 2 : mode));
        // The next pass joins with sessions 1 and 2 again, the ids joinUpToEnter expects.
        sessions.next = 1;
        LoginParam p;
        container.config.ReadLoginParam(p);
        // Clears the room password in the settings, so that no mode starts with one from the pass
        // before.
        p.RoomPassword.clear();
        container.config.WriteLoginParam(p);
        action.Done();
    }
}

TEST_F(StartupRoomTest, SessionEventsEndOrKeepTheRun) {
    // A locked room keeps waiting, and its later reply continues the sequence.
    joinUpToEnter();
    log.clear();
    reply(2, "<cmd id=\"6617\" />");
    EXPECT_EQ(reports(), Calls({"Notify.OnState(4)"}));

    // The server closes the main session: the run ends, the callback is cleared.
    log.clear();
    event(2, SESSION_EVENT_CLOSED);
    EXPECT_EQ(reports(), Calls({"Notify.OnSessionClosed()"}));
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);
    EXPECT_EQ(container.main, 0);

    // A connection lost during the join ends it at once.
    sessions.next = 1;
    container.login = 0;
    joinUpToEnter();
    log.clear();
    // Before the result this event ends the run, and the action closes session 2 itself. After the
    // result the same event is waited out, as the next test shows.
    event(2, SESSION_EVENT_RECONNECTING);
    EXPECT_EQ(reports(), Calls({"Notify.OnSessionClosed()"}));
    EXPECT_EQ(log.only("Sessions.CloseSession"), Calls({"Sessions.CloseSession(2)"}));
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);

    // A failed creation is told and the action stays current.
    sessions.next = 1;
    ASSERT_TRUE(action.Excute());
    log.clear();
    event(1, SESSION_EVENT_CREATEFAILED);
    EXPECT_EQ(reports(), Calls({"Notify.OnSessionCreateFailed()"}));
    // Unlike in the two cases above, the callback stays set, so the sink still has the action as
    // the receiver of later events.
    EXPECT_EQ(sink.GetEventCallBack(), &action);
}

TEST_F(StartupRoomTest, AReconnectedRoomSessionLeavesAndEntersAgainOnTheSameSession) {
    joinUpToEnter();
    reply(2, enterRoom(0));
    // Drops the requests of the first join, so the comparison holds just what the reconnect
    // causes.
    sessions.sent.clear();
    event(2, SESSION_EVENT_RECONNECTING);  // after the result: the session layer is awaited
    event(2, SESSION_EVENT_RECONNECTED);
    // First the old entry is left with 6505, then the room is entered again with the same token.
    // No request goes to the front server.
    EXPECT_EQ(sent(), Calls({"2:<cmd id=\"6505\"><UserID val=\"77\" /><RoomID val=\"4001\" /><RoomSrvNodeID "
                             "val=\"srv\" /></cmd>",
                             "2:" + expectedEnter("", 1)}));
}

// A room of the room list runs under its own application id; one joined by number has 0 and
// runs under the configured one (11).
TEST_F(StartupRoomTest, TheMainSessionIsOpenedForTheRoomsOwnApplicationIdOrTheConfiguredOne) {
    for (uint16_t roomApp : {uint16_t(0), uint16_t(25)}) {
        SCOPED_TRACE(roomApp);
        container.login = container.main = 0;
        sessions.next = 1;
        container.room.RoomAppID = roomApp;
        log.clear();
        joinUpToEnter();
        // 0 falls back to the configured 11 and 25 is used as it is. The front session is opened
        // under 20 in both passes.
        const std::string app = std::to_string(roomApp ? roomApp : 11);
        EXPECT_EQ(log.only("Sessions.CreateSession"),
                  Calls({"Sessions.CreateSession(TCP:front:1089;,0,20,notify(200))=1",
                         "Sessions.CreateSession(TCP:10.0.0.1:1089;UDP:10.0.0.2:1089;,0," + app +
                             ",notify(200))=2"}));
        action.Done();
    }
}

// The room was entered but could not be set up: it is left again and the run fails.
TEST_F(StartupRoomTest, AnInitRoomThatFailsEndsTheRunWithAFailure) {
    container.initRoomOk = false;
    joinUpToEnter();
    log.clear();
    reply(2, enterRoom(0));
    // The log was cleared after the enter request, so states 257 and 3 are not in it. State 5 is
    // still reported, but 8 is not, and the result is -1 although the server answered 0.
    EXPECT_EQ(reports(), Calls({"Notify.OnState(5)", "Notify.OnActionResult(-1,4)"}));
    // ExitRoom follows the failed InitRoom, so a setup that got part of the way is taken down
    // again.
    EXPECT_EQ(log.only("Container."), Calls({"Container.InitRoom()", "Container.ExitRoom()"}));
    EXPECT_FALSE(action.IsRoomInitialised());
    // The completion check that the logins would run reports nothing more.
    action.OnInitCompleteNotifyServer();
    EXPECT_EQ(log.only("Notify.OnActionResult"), Calls({"Notify.OnActionResult(-1,4)"}));
}

TEST_F(StartupRoomTest, StartFailuresSendNothing) {
    CStartupRoomAction bare;
    bare.SetDataContainer(&container);
    bare.SetEventSink(&sink);
    EXPECT_FALSE(bare.Excute()) << "no notify target";
    // The start is refused without leaving the action behind as the sink's callback.
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);

    // An id of 0 means that no session was made. Excute has to fail at once, since no creation
    // event would ever arrive for it.
    sessions.ids.push_back(0);
    EXPECT_FALSE(action.Excute());
    EXPECT_EQ(reports(), Calls({"Notify.OnSessionCreateFailed()"}));
    EXPECT_TRUE(sessions.sent.empty());
}

TEST_F(StartupRoomTest, CancelLeavesTheRoomAndLogsOutOfBothServers) {
    joinUpToEnter();
    reply(2, enterRoom(0));
    container.login = 5;  // a login session that is still open
    sessions.sent.clear();
    log.clear();
    action.Cancel();
    // The front server is told first, on session 5, then the room server on session 2. The node
    // top comes from the room login reply, not from the user login, which gave n1.
    EXPECT_EQ(
        sent(),
        Calls({"5:<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"top\" /></cmd>",
               "2:<cmd id=\"6505\"><UserID val=\"77\" /><RoomID val=\"4001\" /><RoomSrvNodeID "
               "val=\"srv\" /></cmd>"}));
    EXPECT_TRUE(log.has("Container.ExitRoom()"));
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);
    EXPECT_FALSE(action.IsRoomInitialised());
}

TEST_F(StartupRoomTest, RoomVideoSettingsAreClampedAndTheRecordFolderComesFromASafeName) {
    ClientConfig client;
    container.config.ReadClientConfig(client);
    client.EnableAudio = 1;
    client.EnableVideo = 1;
    // These maxima lie below what the room asks for (1920 x 1080 at 4000), so the stored values
    // must come out as the client's limits.
    client.MaxVideoWidth = 1280;
    client.MaxVideoHeight = 720;
    client.MaxVideoBitrate = 2000;
    container.config.WriteClientConfig(client);
    container.videoDevices = 2;
    // What the room does not set stays as configured.
    for (uint8_t i = 0; i < 2; ++i) {
        VideoParam v;
        container.config.ReadVideoParam(v, i);
        v.FrameRate = 15;
        v.KeyFrameInterval = 90;
        container.config.WriteVideoParam(v, i);
    }
    RecordParam empty;
    container.config.ReadRecordParam(empty);
    // With no folder configured, the join chooses one itself; the end of the test reads it back.
    empty.RecordPath.clear();
    container.config.WriteRecordParam(empty);
    joinUpToEnter();
    // AVSetting: UseSetting 1, VideoCodec 3, VideoSize 8 (1920 x 1080), VideoQuality 80,
    // VideoBitrate 4000; the e-mail tries to climb out of the folder.
    const std::string reply6601 =
        "<cmd id=\"6601\" ver=\"2.0\"><Result val=\"0\" /><RoomInfo><Name val=\"R\" /><RoomConfig>"
        "<VideoWidth val=\"1920\" /><VideoHeight val=\"1080\" /><VideoBitrate val=\"4000\" /></RoomConfig>"
        "</RoomInfo>"
        "<AVSetting><UseSetting val=\"1\" /><VideoCodec val=\"3\" /><VideoSize val=\"8\" />"
        "<VideoQuality val=\"80\" /><VideoBitrate val=\"4000\" /></AVSetting>"
        "<UserInfo><EMail val=\"../x/y@z\" /></UserInfo></cmd>";
    reply(2, reply6601);
    EXPECT_EQ(reports(),
              Calls({"Notify.OnState(257)", "Notify.OnState(3)", "Notify.OnState(5)", "Notify.OnState(6)",
                     "Notify.OnState(7)", "Notify.OnState(8)", "Notify.OnActionResult(0,4)"}));
    // The checks below make sense just if the room's own settings are in force, so the test stops
    // here otherwise.
    ASSERT_EQ(container.room.UseSetting, 1);
    // Reading the settings narrows them to the client's maxima as well: lift those, so what
    // the join stored shows.
    container.config.ReadClientConfig(client);
    client.MaxVideoWidth = 4096;
    client.MaxVideoHeight = 4096;
    container.config.WriteClientConfig(client);
    for (uint8_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(int(i));
        VideoParam v;
        container.config.ReadVideoParam(v, i);
        EXPECT_EQ(v.EncoderMode, 2);
        // The room's 1920 x 1080 is cut to 1280 x 720 and its bitrate of 4000 to 2000. The bitrate
        // is stored multiplied by 1000, hence 2000000. Codec 3 and quality 80 are taken over
        // unchanged.
        EXPECT_EQ(v.VideoWidth, 1280u);
        EXPECT_EQ(v.VideoHeight, 720u);
        EXPECT_EQ(v.Bitrate, 2000000);
        EXPECT_EQ(v.VideoEncoder, 3);
        EXPECT_EQ(v.VBRQuality, 80);
        EXPECT_EQ(v.FrameRate, 15);
        EXPECT_EQ(v.KeyFrameInterval, 90);
    }
    RoomUserInfo self;
    ASSERT_TRUE(container.users.GetUser(77, self));
    // One channel for each of the two video devices; audio counts as present because it was
    // enabled and StartAudioDevices succeeded.
    EXPECT_EQ(self.VideoChannels.GetChannelCount(), 2u);
    EXPECT_EQ(self.Audio.Present, 1);
    RecordParam record;
    container.config.ReadRecordParam(record);
    // Each slash of "../x/y@z" becomes "_", which gives ".._x_y@z": a single folder name, in which
    // the two dots no longer lead upwards.
    const std::wstring tail = L"/Korvani/.._x_y@z/Recording";
    // If the path were shorter than the tail, the unsigned subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(record.RecordPath.size(), tail.size());
    EXPECT_EQ(record.RecordPath.substr(record.RecordPath.size() - tail.size()), tail);
}

}  // namespace
