// The running meeting driven as the room drives it: notices (compact XML after a plain flag
// byte 0, written by hand from the message layouts) go in through the session fake, the real
// event sink and the real message processor; what comes out is checked as the exact payloads
// sent, the container's receive requests and settings calls, and the calls to the meeting
// window, in one ordered log.
#include "core/actions/ConfMainAction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/ContainerFakes.h"
#include "core/NullConfDataContainer.h"
#include "core/RecordingMainNotify.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/records/UserManager.h"

namespace {

using Calls = std::vector<std::string>;
using kvtest::CallLog;

// The writer sends on this session and notice() delivers on it. Expected strings such as
// "Notify.OnSessionClosed(2)" spell the number out, so changing it here means changing them too.
constexpr uint16_t kMainSession = 2;
// peerXml() and the expected payloads and log lines write this ID as a literal 77, so the constant
// and those strings have to change together.
constexpr uint32_t kLocal = 77;

// Cameras with names "Cam<i>" and `inputs` video inputs "In<k>" each.
class NamedCameras : public kvtest::FakeVideoDevice {
public:
    NamedCameras(CallLog& log, std::string name) : FakeVideoDevice(log, std::move(name), 0) {}
    int inputs = 0;
    // The index is checked against the inherited camera count before `name` is written. With
    // cameras = 2, indexes 0 and 1 give "Cam0" and "Cam1", while 2 fails and leaves the buffer as
    // it was.
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        if (index < 0 || index >= cameras) return E_INVALIDARG;
        std::swprintf(name, size, L"Cam%d", index);
        return S_OK;
    }
    int GetVideoInputCount() override { return inputs; }
    // There is no range check here: a caller is expected to stay below GetVideoInputCount().
    // `type` is optional and may be null. With inputs = 2 the names are "In0" and "In1", and the
    // tests count "In1" to see that a list reached its second entry.
    HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) override {
        std::swprintf(name, size, L"In%d", index);
        if (type) *type = 0;
        return S_OK;
    }
};

// The meeting's container: real configuration, participant list and message processor; the
// media, audio, video and whiteboard components are the recording fakes. Receive requests,
// session closes, settings and room exits are logged as "Container.<operation>(...)".
class MeetingContainer : public kvtest::NullConfDataContainer {
public:
    // The writer gets the same session manager that the fixture inspects, so whatever the action
    // sends through GetMsgWriter() ends up in `sessions.sent` on the main session.
    MeetingContainer(CallLog& log, ISessionManager2* sessions) : log_(log), sessions_(sessions) {
        writer.Init(sessions);
        writer.SetSessionID(kMainSession);
    }
    // Must stay declared ahead of the fake devices: members are initialised in declaration order,
    // and the initialisers of `avmp`, `audio`, `video` and `board` use this reference.
    CallLog& log_;
    ISessionManager2* sessions_;
    CConfConfig config;
    CConfMsgProcessor writer;
    CUserManager users;
    RoomInfo room;
    std::list<RoomInfo> rooms;
    bool media = true;
    bool hasAudio = true;
    bool hasBoard = false;
    kvtest::FakeMultiAVMP avmp{log_, "AVMP"};
    kvtest::FakeAudioDevice audio{log_, "Audio"};
    NamedCameras video{log_, "Video"};
    kvtest::FakeWhiteBoard board{log_, "Board"};

    ISessionManager2* GetSessionManager() override { return sessions_; }
    IConfConfig* GetConfConfig() override { return &config; }
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    IUserManager* GetUserManager() override { return &users; }
    RoomInfo& GetCurrentRoom() override { return room; }
    std::list<RoomInfo>& GetRoomList() override { return rooms; }
    IMultiAVMP* GetMultiAVMP() override { return media ? &avmp : nullptr; }
    IAudioDevice* GetAudioDevice() override { return hasAudio ? &audio : nullptr; }
    IWMultiWhiteBoard* GetWhiteBoard() override { return hasBoard ? &board : nullptr; }
    // The camera index is ignored, so one object serves every camera and tells them apart by the
    // index given to its own methods. With a camera count of 0 the result is null, which is how a
    // test gets a machine without cameras.
    IVideoDevice* GetVideoDevice(int) override { return video.cameras > 0 ? &video : nullptr; }
    int GetVideoDeviceCount() override { return video.cameras; }
    uint16_t GetMainSessionID() override { return kMainSession; }
    uint16_t GetMainRoomSessionID() override { return mainRoomSession; }
    // The saved main room's session while the user is in a group room.
    uint16_t mainRoomSession = 0;

    // Logging is the whole effect: the participant's record is not touched and no play source is
    // assigned. Tests that need a PlaySourceID therefore write one into the list themselves.
    void StartRecvUserAudio(uint32_t user) override { add("StartRecvUserAudio", user); }
    void StopRecvUserAudio(uint32_t user) override { add("StopRecvUserAudio", user); }
    void ExitRoom() override { log_.add("Container.ExitRoom()"); }
    void CloseMainSession() override { log_.add("Container.CloseMainSession()"); }
    void CloseLoginSession() override { log_.add("Container.CloseLoginSession()"); }
    void OnTimer(uint32_t id) override { add("OnTimer", id); }
    // Nothing is written to `config` here or in the other Apply calls, so a changed setting that a
    // test reads back from the configuration was stored by the code under test and not by this
    // container.
    bool ApplyNetParam(NetworkParam& p) override {
        add("ApplyNetParam", int(p.QOS));
        return true;
    }
    bool ApplyVideoParam(VideoParam& p) override {
        add("ApplyVideoParam", p.VideoWidth);
        return true;
    }
    bool ApplyAudioParam(AudioParam& p) override {
        add("ApplyAudioParam", p.CaptureVolume);
        return true;
    }
    // The camera type comes first and the channel second: type 2 for channel 1 is logged as
    // "Container.ApplyCameraParem(2,1)".
    bool ApplyCameraParem(CameraParam& p, uint8_t channel) override {
        log_.add("Container.ApplyCameraParem(" + kvtest::join(p.CameraType, int(channel)) + ")");
        return true;
    }

private:
    // Values go through std::to_string, so the argument has to be a number; user 5 gives
    // "Container.StopRecvUserAudio(5)". Changing this format breaks the exact comparisons in the
    // tests.
    template <class T>
    void add(const char* op, T value) {
        log_.add(std::string("Container.") + op + "(" + std::to_string(value) + ")");
    }
};

// A participant of the 6602 list: UserID, Right, UserLevel, Name, DisplayName, DataState,
// VNCState, then `extra` (GroupState, ...) and one audio group (ID, Name, State).
std::string userXml(uint32_t id, const std::string& displayName, int audioState, int right = 1,
                    const std::string& extra = "") {
    // The login name is derived from the ID, so user 5 is "u5" whatever the display name. That
    // lets a test tell a change of DisplayName from a change of Name.
    const std::string n = std::to_string(id);
    return "<User><UserID val=\"" + n + "\" /><Right val=\"" + std::to_string(right) +
           "\" /><UserLevel val=\"0\" /><Name val=\"u" + n + "\" /><DisplayName val=\"" + displayName +
           "\" /><DataState val=\"0\" /><VNCState val=\"0\" />" + extra +
           "<Audio><ID val=\"1\" /><Name val=\"Mic\" /><State val=\"" + std::to_string(audioState) +
           "\" /></Audio></User>";
}
// Several userXml() results can be joined in `users`; they then arrive in one notice and are
// handled in the order written.
std::string enterXml(const std::string& users) {
    return "<cmd id=\"6602\">" + users + "</cmd>";
}
// 6609: UserID, then one state group.
std::string audioStateXml(uint32_t user, int state) {
    return "<cmd id=\"6609\"><UserID val=\"" + std::to_string(user) +
           "\" /><Audio><ID val=\"1\" /><State val=\"" + std::to_string(state) + "\" /></Audio></cmd>";
}
// The parameters are not in the order in which the log prints them: the log puts the operating
// user first. talkXml(42, 5, 2) leaves `opt` at the local user and is reported as "(77,42,5,2)".
std::string talkXml(uint32_t user, uint32_t dst, int state, uint32_t opt = kLocal) {
    return "<cmd id=\"6609\"><UserID val=\"" + std::to_string(user) + "\" /><PrivateTalk><OptUserID val=\"" +
           std::to_string(opt) + "\" /><DstUserID val=\"" + std::to_string(dst) + "\" /><State val=\"" +
           std::to_string(state) + "\" /></PrivateTalk></cmd>";
}
// 6700 from `src` to the local user carrying sub-command `sub` with `fields`.
std::string peerXml(uint32_t src, int sub, const std::string& fields = "") {
    // Without fields the inner element closes itself, as in `<msg id="6718" />`; otherwise the
    // fields go between an opening and a closing tag. The destination is kLocal written out.
    return "<cmd id=\"6700\"><SrcUserID val=\"" + std::to_string(src) +
           "\" /><DstUserID val=\"77\" /><msg id=\"" + std::to_string(sub) + "\"" +
           (fields.empty() ? std::string(" />") : ">" + fields + "</msg>") + "</cmd>";
}

// Counts matches that do not overlap, going on after the end of the previous one. `part` must not
// be empty, because the search position would then stop moving and the loop would not end.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ConfMainActionTest : public ::testing::Test {
protected:
    // Puts the local user and the room in place and wires the action up, but does not execute it.
    // Tests can thus still change the record, the room or the configuration before start() or
    // Excute() reads them.
    void SetUp() override {
        // The frame log is reached through a global pointer, so it is set before the other objects
        // are used and reset in TearDown(), ahead of the destruction of the fixture's member.
        g_pFrameLog.store(&frameLog);
        sink.SetContainer(&container);
        RoomUserInfo local;
        local.UserID = kLocal;
        local.Right = 1;
        local.DisplayName = L"Me";
        // These audio fields and the camera below are what Excute() announces in message 6508.
        // Removing both the audio and the channel leaves it with nothing to announce, as a later
        // test shows.
        local.Audio.ID = 1;
        local.Audio.Present = 1;
        local.Audio.Operation = 1;
        local.Audio.Name = L"Mic";
        VideoChannel camera;
        camera.ID = 0;
        camera.Operation = 1;
        camera.Name = L"Cam0";
        local.VideoChannels.AddChannel(camera);
        container.users.SetLocalUserID(kLocal);
        container.users.AddUser(local);
        container.room.RoomID = 4001;
        // With these switches on and the room unlocked, Excute() reports no room flags. A test
        // that wants a report turns a switch off first, for example EnableChat = 0 for
        // "Notify.OnRoomEnableChat(0)".
        container.room.EnableChat = container.room.EnableP2PChat = 1;
        container.room.EnablePubChat = container.room.EnableSendFile = 1;
        action.SetContainer(&container);
        action.SetNotify(&notify);
        // Handing over the sink does not yet make the action its callback; that happens in
        // Excute(). Notices delivered before then do not reach the action.
        action.SetConfEventSink(&sink);
    }
    void TearDown() override { g_pFrameLog.store(nullptr); }

    // Executes the action and forgets what that sent and logged.
    void start() {
        // A fatal assertion leaves just this helper, not the test that called it. If Excute()
        // fails, the test records the failure, carries on with the logs uncleared and may report
        // further mismatches that follow from it.
        ASSERT_TRUE(action.Excute());
        sessions.sent.clear();
        log.clear();
        frameLog.clear();
    }
    // Delivery is synchronous: when this returns, the sink has taken the queued event and passed
    // it on. The exception is a private talk notice sent from inside a notify call, which waits
    // until the one being handled is finished.
    void notice(const std::string& xml) {
        // The flag byte is built with a count because a plain "\0" literal converted to
        // std::string would end at its first character and add nothing.
        sessions.queue(kMainSession, SESSION_EVENT_DATA, std::string(1, '\0') + xml);
        sink.OnMessage(CONF_MSG_SESSION, 0, kMainSession);
    }
    // Payloads sent, as text; flag byte 1 means zlib data follows.
    Calls sent() const {
        Calls out;
        for (const auto& payload : sessions.sent) {
            const auto& bytes = payload.bytes;
            // Drops the flag byte and keeps the rest as text. An empty payload has no flag to
            // skip, so the offset is 0 there and the iterators stay within the buffer.
            std::string text(bytes.begin() + (bytes.empty() ? 0 : 1), bytes.end());
            if (!bytes.empty() && bytes[0] == 1) {
                // The buffer bounds the unpacked size. A message that needs more than 65536 bytes
                // makes uncompress() fail and shows up as "<not zlib>", so raise this if a test
                // sends something larger.
                std::vector<Bytef> plain(65536);
                // Used in both directions: it goes in as the room available and comes back as the
                // number of bytes written, which then limits the text copied out of `plain`.
                uLongf length = plain.size();
                text = uncompress(plain.data(), &length, bytes.data() + 1, uLong(bytes.size() - 1)) == Z_OK
                           ? std::string(plain.begin(), plain.begin() + length)
                           : "<not zlib>";
            }
            out.push_back(text);
        }
        return out;
    }
    // Reads the whole client configuration, changes one field and writes it back, so the other
    // client settings keep their values. The same pattern serves setMultiChannel().
    void setClientMode(int mode) {
        ClientConfig client;
        container.config.ReadClientConfig(client);
        client.ClientMode = mode;
        container.config.WriteClientConfig(client);
    }
    // Affects the answer to a video settings request: with several channels IndexCur is -1, and
    // with one it is the index of the capturing camera.
    void setMultiChannel(bool multi) {
        ClientConfig client;
        container.config.ReadClientConfig(client);
        client.SupportMultiVideoChannel = multi ? 1 : 0;
        container.config.WriteClientConfig(client);
    }
    // Gives a copy, so an edited record has to go back through ModifyUser() to count. An unlisted
    // ID fails the test without stopping it and yields a default record, so callers skip users
    // that are meant to be missing.
    RoomUserInfo user(uint32_t id) {
        RoomUserInfo out;
        EXPECT_TRUE(container.users.GetUser(id, out)) << id;
        return out;
    }
    // Writes the private talk state straight into the list, bypassing the action. No audio is
    // switched and nothing is logged, so a test can start from the middle of a talk. State 2 is
    // talking, 1 a request and 0 none.
    void setLocalTalk(uint8_t state, uint32_t peer) {
        RoomUserInfo local = user(kLocal);
        local.PrivateTalkState = state;
        local.PrivateTalkUserID = peer;
        container.users.ModifyUser(kLocal, local);
    }
    // Looks for the word "refused" in the frame log, so rewording that log message would make this
    // count 0. A line holds at most one count even if the word occurs twice.
    size_t refusals() {
        size_t n = 0;
        for (const auto& line : frameLog.lines()) n += line.find("refused") != std::string::npos;
        return n;
    }

    kvtest::RecordingFrameLog frameLog;
    // Declaration order matters from here on: the fakes, the container and the notify target refer
    // to `log`, and the container also to `sessions`. Destruction runs in reverse, so the action
    // goes first and the objects it was given outlive it.
    CallLog log;
    kvtest::FakeSessionManager sessions{log};
    MeetingContainer container{log, &sessions};
    CConfEventSink sink;
    kvtest::RecordingMainNotify notify{log};
    CConfMainAction action;
};

// --- Excute ------------------------------------------------------------------------------------

TEST_F(ConfMainActionTest, ExcuteWithoutNotifyOrSinkStartsNothing) {
    // A marker that is never executed. It is registered as the sink's callback so that a failed
    // Excute() which attached itself, or cleared the callback, would be noticed.
    CConfMainAction other;
    struct Case {
        const char* name;
        bool sink, notify, container;
    };
    // Each case leaves out exactly one of the three objects, so a failure points at the check for
    // that object.
    const Case cases[] = {{"no notify target", true, false, true},
                          {"no event sink", false, true, true},
                          {"no container", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.SetEventCallback(&other);
        CConfMainAction fresh;
        if (c.sink) fresh.SetConfEventSink(&sink);
        if (c.notify) fresh.SetNotify(&notify);
        if (c.container) fresh.SetContainer(&container);
        EXPECT_FALSE(fresh.Excute());
        EXPECT_EQ(sink.GetEventCallBack(), &other) << "the sink's callback is left alone";
        EXPECT_TRUE(sessions.sent.empty());
        EXPECT_TRUE(log.all().empty());
    }
}

TEST_F(ConfMainActionTest, ExcuteSendsInitCompleteThenTheLocalAvInfoAndShowsTheRoomFlags) {
    // Set before Excute() because the flags are read while it runs. The two chat switches left on
    // do not appear in the log below: just the lock and the switches that are off are reported.
    container.room.Lock = 1;
    container.room.EnableChat = 0;
    container.room.EnableSendFile = 0;
    ASSERT_TRUE(action.Excute());
    // Excute() is the step that attaches the action to the sink; from here on, session events
    // reach it.
    EXPECT_EQ(sink.GetEventCallBack(), &action);
    // 6517 has no fields; 6508 is UserID, the audio group (Operation, ID, Name), then one
    // video group per channel (Operation, ID, Name).
    EXPECT_EQ(sent(),
              Calls({"<cmd id=\"6517\" />",
                     "<cmd id=\"6508\"><UserID val=\"77\" /><Audio><Operation val=\"1\" /><ID val=\"1\" />"
                     "<Name val=\"Mic\" /></Audio><Video><Operation val=\"1\" /><ID val=\"0\" />"
                     "<Name val=\"Cam0\" /></Video></cmd>"}));
    // The local user is shown before the room flags. The whole list is compared, so an extra
    // report, a missing one or a changed order fails.
    EXPECT_EQ(log.all(), Calls({"Notify.OnUserEnter(77,Me)", "Notify.OnSetRoomLock(1)",
                                "Notify.OnRoomEnableChat(0)", "Notify.OnRoomEnableSendFile(0)"}));
}

TEST_F(ConfMainActionTest, ExcuteWithoutLocalMediaOrLocalRecordSendsOnlyInitComplete) {
    struct Case {
        const char* name;
        std::function<void(CUserManager&)> change;
        const char* entered;
    };
    // The cases share one container and run in order, the second removing the record that the
    // first stripped. Without a record Excute() still succeeds and shows a default user, which is
    // printed as ID 0 with an empty name.
    const Case cases[] = {
        {"local user without audio or video",
         [](CUserManager& users) {
             RoomUserInfo local;
             users.GetUser(kLocal, local);
             // The audio and the channels are both taken away, since either would be something to
             // announce in 6508.
             local.Audio.Present = 0;
             local.VideoChannels.Clear();
             users.ModifyUser(kLocal, local);
         },
         "Notify.OnUserEnter(77,Me)"},
        {"local user not listed", [](CUserManager& users) { users.RemoveUser(kLocal); },
         "Notify.OnUserEnter(0,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(container.users);
        sessions.sent.clear();
        log.clear();
        // The same action is executed again in the second round without Done() in between, so
        // Excute() has to tolerate being repeated.
        ASSERT_TRUE(action.Excute());
        EXPECT_EQ(sent(), Calls({"<cmd id=\"6517\" />"}));
        EXPECT_EQ(log.all(), Calls({c.entered}));
    }
}

// --- Participants entering and leaving ----------------------------------------------------------

TEST_F(ConfMainActionTest, UsersEnteringAreAddedShownAndHeardWhenSpeaking) {
    start();
    // One notice covers three outcomes: a new speaker (audio state 2), a new silent user (0) and
    // the local user. The slash in "Ann/Lee" separates first from last name and becomes a space in
    // the display name. For Ann, receiving starts before the window is told.
    notice(enterXml(userXml(5, "Ann/Lee", 2) + userXml(6, "Bob", 0) + userXml(kLocal, "Me", 2)));
    // The local user is already listed: replaced silently, and never received.
    EXPECT_EQ(log.all(), Calls({"Container.StartRecvUserAudio(5)", "Notify.OnUserEnter(5,Ann Lee)",
                                "Notify.OnUserEnter(6,Bob)"}));
    EXPECT_EQ(user(5).DisplayName, L"Ann Lee");
    EXPECT_EQ(user(5).FirstName, L"Ann");
    EXPECT_EQ(user(5).LastName, L"Lee");
    // The local user, 5 and 6. A count of 4 would mean that the local user's entry had been added
    // a second time and not replaced.
    EXPECT_EQ(container.users.GetUserCount(), 3u);
}

TEST_F(ConfMainActionTest, AUserEnteringAgainIsReplacedSilentlyAndKeepsItsPlaySource) {
    start();
    notice(enterXml(userXml(5, "Ann", 2)));
    // The container gave the user a play source when it started receiving.
    RoomUserInfo heard = user(5);
    heard.Audio.PlaySourceID = 101;
    container.users.ModifyUser(5, heard);
    log.clear();

    // The notice carries no play source, so the 101 checked below has to be carried over from the
    // old record. Receiving is requested again although user 5 was already a speaker.
    notice(enterXml(userXml(5, "Ann B", 2)));
    EXPECT_EQ(log.all(), Calls({"Container.StartRecvUserAudio(5)"})) << "no second OnUserEnter";
    EXPECT_EQ(user(5).DisplayName, L"Ann B");
    EXPECT_EQ(user(5).Audio.PlaySourceID, 101u) << "a source the room does not know of is never lost";

    log.clear();
    // The audio state drops from 2 to 0 through a repeated entry and not through a state notice;
    // reception has to stop on this path as well.
    notice(enterXml(userXml(5, "Ann B", 0)));
    EXPECT_EQ(log.all(), Calls({"Container.StopRecvUserAudio(5)"})) << "no longer speaking: no longer heard";
}

TEST_F(ConfMainActionTest, ClientModesTwoAndThreeNeverStartReceivingAudio) {
    struct Case {
        int mode;
        Calls expected;
    };
    const Case cases[] = {
        {1, {"Container.StartRecvUserAudio(5)", "Container.StartRecvUserAudio(6)"}},
        {2, {}},
        {3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both users are removed so that each round sees them as new. Otherwise the second round
        // would go through the replacement of a listed user and not through a first entry.
        container.users.RemoveUser(5);
        container.users.RemoveUser(6);
        setClientMode(c.mode);
        start();
        // Covers the two ways in which receiving can start: user 5 is already speaking on
        // entering, and user 6 starts with the state notice that follows. Mode 1 receives both;
        // modes 2 and 3 must block both.
        notice(enterXml(userXml(5, "Ann", 2) + userXml(6, "Bob", 0)));
        notice(audioStateXml(6, 2));
        EXPECT_EQ(log.only("Container."), c.expected);
    }
}

TEST_F(ConfMainActionTest, LeavingStopsTheAudioOfASpeakerAndIsAlwaysShown) {
    start();
    notice(enterXml(userXml(5, "Ann", 2) + userXml(6, "Bob", 0)));
    log.clear();
    notice("<cmd id=\"6605\"><UserID val=\"5\" /></cmd>");
    notice("<cmd id=\"6605\"><UserID val=\"6\" /></cmd>");
    notice("<cmd id=\"6605\"><UserID val=\"42\" /></cmd>");
    // User 5 was speaking, so the audio is stopped before the window hears of the leave. User 6
    // was silent and needs no stop. User 42 was not listed and is still reported.
    EXPECT_EQ(log.all(), Calls({"Container.StopRecvUserAudio(5)", "Notify.OnUserLeave(5)",
                                "Notify.OnUserLeave(6)", "Notify.OnUserLeave(42)"}));
    // The local user is the one left; both listed participants have been removed from the list.
    EXPECT_EQ(container.users.GetUserCount(), 1u);
}

// --- Removal and room close ---------------------------------------------------------------------

TEST_F(ConfMainActionTest, AKickEndsTheLocalSessionsOnlyWhenTheLocalUserIsRemoved) {
    struct Case {
        const char* name;
        uint32_t kicked;
        Calls expected;
    };
    // For the local user the main session is closed first, then the login session, and the window
    // is told last. An unlisted ID produces no report at all, unlike in a leave notice.
    const Case cases[] = {
        {"the local user",
         kLocal,
         {"Container.CloseMainSession()", "Container.CloseLoginSession()", "Notify.OnUserKicked(77)"}},
        {"another participant", 5, {"Notify.OnUserKicked(5)"}},
        {"somebody not listed", 42, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        notice(enterXml(userXml(5, "Ann", 2)));
        log.clear();
        // 6606: KickID (the removed user), UserID (who removed them).
        notice("<cmd id=\"6606\"><KickID val=\"" + std::to_string(c.kicked) +
               "\" /><UserID val=\"9\" /></cmd>");
        EXPECT_EQ(log.all(), c.expected);
        EXPECT_EQ(container.users.GetUserCount(), 2u)
            << "the room's leave notice removes users, not the kick";
    }
}

TEST_F(ConfMainActionTest, ARoomClosedNoticeWarnsLeavesTheRoomThenReports) {
    start();
    notice("<cmd id=\"6607\"><Reason val=\"3\" /></cmd>");
    // The comparison fixes the order as well as the calls: the warning has to come while the room
    // is still joined and the final report after ExitRoom(). The reason, 3, is the same in both.
    EXPECT_EQ(log.all(),
              Calls({"Notify.OnWillCloseRoom(3)", "Container.ExitRoom()", "Notify.OnCloseRoom(3)"}));
}

// --- The meeting's sessions ---------------------------------------------------------------------

// The meeting's own session lost for good (the main session, or the main room's kept while the
// user is in a group room) leaves the room before the window hears of it, so that the meeting's
// media ends with it; being reconnected, or the end of any other session, is only reported.
TEST_F(ConfMainActionTest, AMeetingsSessionLostForGoodLeavesTheRoomBeforeTheWindowHears) {
    constexpr uint16_t kMainRoom = 3, kOther = 9;
    struct Case {
        const char* name;
        uint16_t session;
        uint32_t event;
        Calls expected;
    };
    const Case cases[] = {
        {"main session closed",
         kMainSession,
         SESSION_EVENT_CLOSED,
         {"Container.ExitRoom()", "Notify.OnSessionClosed(2)"}},
        {"main room's session closed",
         kMainRoom,
         SESSION_EVENT_CLOSED,
         {"Container.ExitRoom()", "Notify.OnSessionClosed(3)"}},
        {"another session closed", kOther, SESSION_EVENT_CLOSED, {"Notify.OnSessionClosed(9)"}},
        {"main session reconnecting",
         kMainSession,
         SESSION_EVENT_RECONNECTING,
         {"Notify.OnSessionReconnecting(2)"}},
        {"main session reconnected",
         kMainSession,
         SESSION_EVENT_RECONNECTED,
         {"Notify.OnSessionReconnected(2)"}},
    };
    // Makes session 3 count as one of the meeting's own. The field is 0 in the other tests, where
    // the user is not in a group room.
    container.mainRoomSession = kMainRoom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // These events carry no payload. The session is given twice, once to queue the event and
        // once to tell the sink where to fetch it, and the two must match.
        sessions.queue(c.session, c.event);
        sink.OnMessage(CONF_MSG_SESSION, 0, c.session);
        EXPECT_EQ(log.all(), c.expected);
    }
}

// --- State changes -----------------------------------------------------------------------------

TEST_F(ConfMainActionTest, AudioStateChangesStartAndStopReceiving) {
    struct Case {
        const char* name;
        int before;  // user 5's audio state before the notice
        bool localTalking;
        uint32_t user;
        int state;
        Calls expected;
    };
    // State 2 is the one that counts as speaking. Going from 2 to 0 therefore stops reception,
    // while going from 1 to 0 has nothing to stop. The local user is reported but not received,
    // and an unlisted user is ignored.
    const Case cases[] = {
        {"another user starts speaking",
         0,
         false,
         5,
         2,
         {"Container.StartRecvUserAudio(5)", "Notify.OnUserAudioState(5,1,2)"}},
        {"a speaker stops",
         2,
         false,
         5,
         0,
         {"Container.StopRecvUserAudio(5)", "Notify.OnUserAudioState(5,1,0)"}},
        {"a user who was not speaking goes quiet", 1, false, 5, 0, {"Notify.OnUserAudioState(5,1,0)"}},
        {"the local user speaks", 0, false, kLocal, 2, {"Notify.OnUserAudioState(77,1,2)"}},
        {"during the local private talk", 0, true, 5, 2, {"Notify.OnUserAudioState(5,1,2)"}},
        {"a user not listed", 0, false, 42, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes out the record of the previous round, so that user 5 enters afresh with the
        // `before` state of this case.
        container.users.RemoveUser(5);
        start();
        notice(enterXml(userXml(5, "Ann", c.before)));
        // When the local user is talking, the partner is 6 and not 5. User 5 is then outside the
        // talk, so starting to speak is shown to the window but does not start reception.
        setLocalTalk(c.localTalking ? 2 : 0, c.localTalking ? 6 : 0);
        log.clear();
        notice(audioStateXml(c.user, c.state));
        EXPECT_EQ(log.all(), c.expected);
        // The new state is stored even in the case where it was not received, so that it can be
        // used when the private talk ends.
        if (c.user == 5) {
            EXPECT_EQ(user(5).Audio.State, c.state);
        }
    }
}

TEST_F(ConfMainActionTest, OneStateNoticeIsAppliedInTheOrderOfItsParts) {
    start();
    notice(enterXml(userXml(5, "Ann", 0)));
    VideoChannel camera;
    RoomUserInfo ann = user(5);
    // User 5 gets channels 0 and 1, while the notice names 3 and 1. That gives one channel left
    // alone, one changed and one that does not exist.
    for (uint8_t id : {0, 1}) {
        camera.ID = id;
        ann.VideoChannels.AddChannel(camera);
    }
    container.users.ModifyUser(5, ann);
    log.clear();
    // 6609: UserID, Audio (ID, State), Video (ID, State) per channel, DataState, VNCState.
    notice(
        "<cmd id=\"6609\"><UserID val=\"5\" /><Audio><ID val=\"1\" /><State val=\"2\" /></Audio>"
        "<Video><ID val=\"3\" /><State val=\"2\" /></Video><Video><ID val=\"1\" /><State val=\"2\" /></Video>"
        "<DataState val=\"1\" /><VNCState val=\"4\" /></cmd>");
    // The parts are reported as audio, video, data, then VNC. The notice lists channel 3 before
    // channel 1, yet the window hears of 1 first. Channel 3 is reported although the user lacks
    // it; the record checks below show that it is not stored.
    EXPECT_EQ(log.all(), Calls({"Container.StartRecvUserAudio(5)", "Notify.OnUserAudioState(5,1,2)",
                                "Notify.OnUserVideoState(5,2,1)", "Notify.OnUserVideoState(5,2,3)",
                                "Notify.OnUserDataState(5,1)", "Notify.OnUserVNCState(5,4)"}));
    const RoomUserInfo after = user(5);
    EXPECT_EQ(after.VideoChannels.GetChannelState(0), 0);
    EXPECT_EQ(after.VideoChannels.GetChannelState(1), 2);
    EXPECT_EQ(after.VideoChannels.GetChannelCount(), 2u)
        << "a change for a channel the user lacks is dropped";
    EXPECT_EQ(after.DataState, 1);
    EXPECT_EQ(after.VNCState, 4);
}

TEST_F(ConfMainActionTest, NoticesAboutUsersNotListedChangeNothingAndShowNothing) {
    start();
    const std::string aboutNobody[] = {
        "<cmd id=\"6609\"><UserID val=\"42\" /><DataState val=\"2\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><VNCState val=\"1\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><WBMarkState val=\"2\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><AudioOutMute val=\"1\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><Right val=\"3\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><EnableChat val=\"0\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><AudioShareID val=\"1\" /><VideoShareID val=\"1\" /></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><Video><ID val=\"0\" /><State val=\"2\" /></Video></cmd>",
        "<cmd id=\"6609\"><UserID val=\"42\" /><Info><DisplayName val=\"X\" /></Info></cmd>",
        talkXml(42, 5, 2),
    };
    // Each notice names user 42, who has not entered. None of them may create a record, which the
    // final count of 1, the local user, confirms.
    for (const std::string& xml : aboutNobody) notice(xml);
    EXPECT_EQ(log.only("Container."), Calls());
    EXPECT_EQ(log.only("Notify."), Calls({"Notify.OnProprcessUserPrivateTalkState(77,42,5,2)"}))
        << "only the pre-notice of a private talk comes before the list is asked";
    EXPECT_EQ(container.users.GetUserCount(), 1u);
}

TEST_F(ConfMainActionTest, TheLocalUsersStatesSetTheWhiteboardAndLoudspeaker) {
    container.hasBoard = true;
    struct Case {
        const char* name;
        int right, dataState, wbMark;
        std::string xml;
        Calls expected;
    };
    // State 2 gives the whiteboard mode 65535. When it ends, the mode is worked out again from the
    // rest of the record: 1 if WBMarkState is 2 or Right is 3, otherwise 0. A WBMarkState change
    // during DataState 2 leaves the mode alone, because the higher mode already applies.
    const Case cases[] = {
        {"presenting", 1, 0, 0, "<DataState val=\"2\" />", {"Board.SetAccessMode(65535)"}},
        {"presenting ends, may annotate", 1, 2, 2, "<DataState val=\"0\" />", {"Board.SetAccessMode(1)"}},
        {"presenting ends, host", 3, 2, 0, "<DataState val=\"0\" />", {"Board.SetAccessMode(1)"}},
        {"presenting ends, attendee", 1, 2, 0, "<DataState val=\"0\" />", {"Board.SetAccessMode(0)"}},
        {"applying changes nothing", 1, 0, 0, "<DataState val=\"1\" />", {}},
        {"may annotate", 1, 0, 0, "<WBMarkState val=\"2\" />", {"Board.SetAccessMode(1)"}},
        {"may no longer annotate", 1, 0, 2, "<WBMarkState val=\"0\" />", {"Board.SetAccessMode(0)"}},
        {"a presenter keeps full control", 1, 2, 0, "<WBMarkState val=\"2\" />", {}},
        {"loudspeaker muted", 1, 0, 0, "<AudioOutMute val=\"1\" />", {"Audio.SetPlaySoftMute()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomUserInfo local = user(kLocal);
        local.Right = uint8_t(c.right);
        local.DataState = uint8_t(c.dataState);
        local.WBMarkState = uint8_t(c.wbMark);
        // The earlier states are written straight into the list before start(), so what remains in
        // the log comes from the single notice under test.
        container.users.ModifyUser(kLocal, local);
        start();
        notice("<cmd id=\"6609\"><UserID val=\"77\" />" + c.xml + "</cmd>");
        Calls devices = log.only("Board.");
        for (const auto& call : log.only("Audio.")) devices.push_back(call);
        EXPECT_EQ(devices, c.expected);
        // Exactly one report is due per notice, including the cases where no device is called.
        EXPECT_EQ(log.only("Notify.").size(), 1u);
    }
}

TEST_F(ConfMainActionTest, AvInfoAddsAndChangesChannelsAndKeepsThePlaySource) {
    start();
    notice(enterXml(userXml(5, "Ann", 2)));
    RoomUserInfo ann = user(5);
    ann.Audio.PlaySourceID = 101;
    // Channel 0 starts out as received so that the check below can fail: if the notice merely
    // renamed the existing channel, RecvVideo would still be 1.
    VideoChannel received;
    received.ID = 0;
    received.RecvVideo = 1;
    ann.VideoChannels.AddChannel(received);
    container.users.ModifyUser(5, ann);
    log.clear();
    // 6608: UserID, Audio (Operation, ID, Name), Video (Operation, ID, Name) per channel.
    notice(
        "<cmd id=\"6608\"><UserID val=\"5\" /><Audio><Operation val=\"1\" /><ID val=\"3\" /><Name "
        "val=\"Mic2\" />"
        "</Audio><Video><Operation val=\"1\" /><ID val=\"0\" /><Name val=\"Front\" /></Video>"
        "<Video><Operation val=\"2\" /><ID val=\"4\" /><Name val=\"Gone\" /></Video></cmd>");
    // The audio ID changes from 1 to 3 while user 5 is speaking, yet reception is neither stopped
    // nor restarted. That is why the play source 101 has to survive in the record.
    EXPECT_EQ(log.all(), Calls({"Notify.OnUserAVInfoState(5)"}));
    const RoomUserInfo after = user(5);
    EXPECT_EQ(after.Audio.ID, 3);
    EXPECT_EQ(after.Audio.Name, L"Mic2");
    EXPECT_EQ(after.Audio.PlaySourceID, 101u);
    VideoChannel front;
    ASSERT_TRUE(after.VideoChannels.GetChannel(0, front));
    EXPECT_EQ(front.Name, L"Front");
    EXPECT_EQ(front.RecvVideo, 0) << "an added channel starts unreceived";
    EXPECT_EQ(after.VideoChannels.GetChannelCount(), 1u) << "a change of a missing channel adds nothing";
}

TEST_F(ConfMainActionTest, GoingIntoAGroupRoomStopsTheAudioOfASpeaker) {
    struct Case {
        const char* name;
        uint32_t user;
        int state;
        Calls expected;
    };
    // Reception stops when a speaker's group state becomes 2. Going back to 0 does not start it
    // again from this notice: the window's report is all that is logged.
    const Case cases[] = {
        {"a speaker goes into a group room",
         5,
         2,
         {"Container.StopRecvUserAudio(5)", "Notify.OnUserGroupStateMsg(5,2)"}},
        {"a silent user goes into a group room", 6, 2, {"Notify.OnUserGroupStateMsg(6,2)"}},
        {"a speaker comes back", 5, 0, {"Notify.OnUserGroupStateMsg(5,0)"}},
        {"the local user", kLocal, 2, {"Notify.OnUserGroupStateMsg(77,2)"}},
        {"somebody not listed is still shown", 42, 2, {"Notify.OnUserGroupStateMsg(42,2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        notice(enterXml(userXml(5, "Ann", 2) + userXml(6, "Bob", 0)));
        log.clear();
        notice("<cmd id=\"6609\"><UserID val=\"" + std::to_string(c.user) + "\" /><GroupState val=\"" +
               std::to_string(c.state) + "\" /></cmd>");
        EXPECT_EQ(log.all(), c.expected);
        // user() records a failure for an unlisted ID, so the stored state is not looked up for
        // 42.
        if (c.user != 42) {
            EXPECT_EQ(user(c.user).GroupState, c.state);
        }
    }
}

TEST_F(ConfMainActionTest, UpdatedPersonalDetailsReplaceOnlyThoseFields) {
    start();
    // Right 3 and audio state 2 differ from what a fresh record would hold, so a notice that
    // replaced the whole record and not just the personal details would show up in the checks
    // below.
    notice(enterXml(userXml(5, "Ann", 2, 3)));
    log.clear();
    // 6609 with Info: Sex, DisplayName, Tel, Mobile, EMail.
    notice(
        "<cmd id=\"6609\"><UserID val=\"5\" /><Info><Sex val=\"1\" /><DisplayName val=\"Ann/Roe\" />"
        "<Tel val=\"12\" /><Mobile val=\"34\" /><EMail val=\"a@b.c\" /></Info></cmd>");
    EXPECT_EQ(log.all(), Calls({"Notify.OnUserUpdateInfo(5,Ann Roe)"}));
    const RoomUserInfo ann = user(5);
    EXPECT_EQ(ann.Sex, 1);
    EXPECT_EQ(ann.Tel, L"12");
    EXPECT_EQ(ann.Mobile, L"34");
    EXPECT_EQ(ann.EMail, L"a@b.c");
    EXPECT_EQ(ann.Right, 3) << "the rest of the record stays";
    EXPECT_EQ(ann.Audio.State, 2);
    EXPECT_EQ(ann.Name, L"u5");
}

// --- Private talk ------------------------------------------------------------------------------

TEST_F(ConfMainActionTest, APrivateTalkNoticeFromInsideANotifyIsProcessedAfterTheFirst) {
    start();
    notice(enterXml(userXml(5, "Ann", 0)));
    log.clear();
    // The reaction runs while the action is still inside its report of the first notice. The inner
    // notice gets its early report at once, but its state is applied after the reaction has
    // returned, which is why "Test.reaction ends" comes before StartRecvUserAudio(5).
    notify.reactions["OnUserPrivateTalkState"] = [&] {
        notice(talkXml(kLocal, 5, 2));
        log.add("Test.reaction ends");
    };
    notice(talkXml(kLocal, 5, 1));
    // The last argument of OnUserPrivateTalkState is the earlier state. The first report goes from
    // 0 to 1 and the second from 1 to 2, which shows that the waiting notice was worked out
    // against the updated record.
    EXPECT_EQ(log.all(),
              Calls({"Notify.OnProprcessUserPrivateTalkState(77,77,5,1)",
                     "Notify.OnUserPrivateTalkState(77,77,5,1,0)",
                     "Notify.OnProprcessUserPrivateTalkState(77,77,5,2)", "Test.reaction ends",
                     "Container.StartRecvUserAudio(5)", "Notify.OnUserPrivateTalkState(77,77,5,2,1)"}));
    EXPECT_EQ(action.GetPendingPrivateTalkCount(), 0u);
    EXPECT_EQ(user(kLocal).PrivateTalkState, 2);
}

TEST_F(ConfMainActionTest, APrivateTalkRequestMarksThePartnerToo) {
    start();
    notice(enterXml(userXml(5, "Ann", 0)));
    notice(talkXml(kLocal, 5, 1));
    // The request is stored on both sides: the local record points to 5, and the record of 5
    // points back to the local user.
    EXPECT_EQ(user(kLocal).PrivateTalkUserID, 5u);
    EXPECT_EQ(user(5).PrivateTalkState, 1);
    EXPECT_EQ(user(5).PrivateTalkUserID, kLocal);
    // Another user's request marks nobody else.
    notice(enterXml(userXml(6, "Bob", 0) + userXml(8, "Cy", 0)));
    // The fourth argument has to be given here, because it defaults to the local user and the
    // request is meant to involve 6 and 8 alone.
    notice(talkXml(6, 8, 1, 6));
    EXPECT_EQ(user(8).PrivateTalkState, 0);
}

TEST_F(ConfMainActionTest, TheLocalPrivateTalkSwitchesWhoIsHeard) {
    // Puts complete records straight into the list. No entry notice is processed, so group state
    // and offline flag can be set freely and no reception is started beforehand.
    auto add = [&](uint32_t id, const wchar_t* name, uint8_t audio, uint8_t group, uint8_t offline) {
        RoomUserInfo u;
        u.UserID = id;
        u.DisplayName = name;
        u.Audio.State = audio;
        u.GroupState = group;
        u.Offline = offline;
        container.users.AddUser(u);
    };
    // Listed in display-name order: Al (6), Bea (5), Cy (8, silent), Di (9, in a group room),
    // Ed (10, offline).
    add(5, L"Bea", 2, 0, 0);
    add(6, L"Al", 2, 0, 0);
    add(8, L"Cy", 0, 0, 0);
    add(9, L"Di", 2, 2, 0);
    add(10, L"Ed", 2, 0, 1);
    // The local user speaks too, and is never received.
    RoomUserInfo local = user(kLocal);
    local.Audio.State = 2;
    container.users.ModifyUser(kLocal, local);
    struct Case {
        const char* name;
        uint8_t before;
        int state;
        Calls expected;
    };
    // When talking starts, the audible speakers 6 and 5 are stopped and then the partner 5 is
    // started alone. When it ends, the partner is stopped and both are started again. Users 8, 9
    // and 10 appear in neither list, being silent, in a group room and offline. Moves between
    // states 0 and 1 switch no audio.
    const Case cases[] = {
        {"talking ends",
         2,
         0,
         {"Container.StopRecvUserAudio(5)", "Container.StartRecvUserAudio(6)",
          "Container.StartRecvUserAudio(5)"}},
        {"talking starts",
         0,
         2,
         {"Container.StopRecvUserAudio(6)", "Container.StopRecvUserAudio(5)",
          "Container.StartRecvUserAudio(5)"}},
        {"a request changes nothing heard", 0, 1, {}},
        {"ending a request changes nothing heard", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // The partner is 5 in each round, including the one that begins in state 0; the earlier
        // state is what decides whether the notice begins or ends a talk.
        setLocalTalk(c.before, 5);
        notice(talkXml(kLocal, 5, c.state));
        EXPECT_EQ(log.only("Container."), c.expected);
        EXPECT_TRUE(log.has("Notify.OnUserPrivateTalkState(77,77,5," + std::to_string(c.state) + "," +
                            std::to_string(c.before) + ")"));
    }
}

TEST_F(ConfMainActionTest, DoneInsideAPrivateTalkNotifyDropsWhatWaits) {
    start();
    notice(enterXml(userXml(5, "Ann", 0)));
    log.clear();
    // The notice for state 2 is already waiting when Done() runs. Done() has to empty the queue
    // while the outer call is still working through it, and the outer call must then end without
    // touching what was dropped.
    notify.reactions["OnUserPrivateTalkState"] = [&] {
        notice(talkXml(kLocal, 5, 2));
        action.Done();
    };
    notice(talkXml(kLocal, 5, 1));
    EXPECT_EQ(action.GetPendingPrivateTalkCount(), 0u);
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);
    // The request itself had been applied before the window was told, so state 1 stays; a state of
    // 2 would mean that the waiting notice was still processed after Done().
    EXPECT_EQ(user(kLocal).PrivateTalkState, 1) << "the waiting notice was dropped";
    EXPECT_EQ(log.only("Notify.OnUserPrivateTalkState"),
              Calls({"Notify.OnUserPrivateTalkState(77,77,5,1,0)"}));
}

TEST_F(ConfMainActionTest, NoticesPilingUpInsideANotifyAreBounded) {
    start();
    notice(enterXml(userXml(5, "Ann", 0)));
    size_t waiting = 0;
    notify.reactions["OnUserPrivateTalkState"] = [&] {
        // Offers 100 notices more than the limit while the first is still being reported. They go
        // to the action directly, without the session and the XML, since it is the queue that is
        // tested.
        for (size_t i = 0; i < CConfMainAction::kMaxPendingPrivateTalks + 100; ++i)
            action.OnUserPrivateTalkState(kLocal, 5, kLocal, 0);
        waiting = action.GetPendingPrivateTalkCount();
    };
    action.OnUserPrivateTalkState(kLocal, 5, kLocal, 1);
    EXPECT_EQ(waiting, CConfMainAction::kMaxPendingPrivateTalks);
    EXPECT_EQ(action.GetPendingPrivateTalkCount(), 0u);
    // The outer notice counts towards the limit while it is being handled. Together with the
    // waiting ones that found room it makes kMaxPendingPrivateTalks reports, and the surplus is
    // dropped.
    EXPECT_EQ(log.only("Notify.OnUserPrivateTalkState").size(), CConfMainAction::kMaxPendingPrivateTalks);
}

// --- Requests for the local settings -----------------------------------------------------------

TEST_F(ConfMainActionTest, AnAudioRequestIsAnsweredWithSourceAndDestinationSwapped) {
    container.audio.capNames = {L"Mic A", L"Mic B"};
    container.audio.playNames = {L"Speaker"};
    start();
    // User 5 has not entered the room. A request for settings is answered all the same, whereas
    // settings sent by an unlisted user are refused.
    notice(peerXml(5, 6718));
    const Calls out = sent();
    ASSERT_EQ(out.size(), 1u);
    // 6719: the playback names, the capture names, then the audio settings.
    const std::string head =
        "<cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"5\" /><msg id=\"6719\"><PlayDevice "
        "val=\"Speaker\" /><CapDevice val=\"Mic A\" /><CapDevice val=\"Mic B\" /><CapDevId val=";
    // Just the beginning is compared: the addresses, the device names and their order. The values
    // that follow come from the audio configuration and are not fixed here.
    EXPECT_EQ(out[0].substr(0, head.size()), head);

    container.hasAudio = false;
    sessions.sent.clear();
    notice(peerXml(5, 6718));
    EXPECT_TRUE(sent().empty()) << "no audio device, no answer";
}

TEST_F(ConfMainActionTest, AVideoRequestDescribesAtMostSixCameras) {
    struct Case {
        const char* name;
        int cameras;
        bool multi;
        size_t items;
        const char* indexCur;
        size_t inputLists;  // items whose video inputs are listed
    };
    // Eight cameras are cut to six. With several channels IndexCur is -1 and each described camera
    // lists its inputs; with a single channel IndexCur is the configured camera, 1, and one list
    // of inputs is sent. Without a camera there is no answer.
    const Case cases[] = {
        {"8 cameras, several channels", 8, true, 6, "-1", 6},
        {"2 cameras, one channel capturing from camera 1", 2, false, 2, "1", 1},
        {"no camera", 0, true, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.video.cameras = c.cameras;
        container.video.inputs = 2;
        setMultiChannel(c.multi);
        VideoParam channel0;
        container.config.ReadVideoParam(channel0, 0);
        // Selects camera 1 for channel 0. The single-channel case has to return this index, which
        // differs from the first camera so that a fixed 0 would not pass.
        channel0.VideoCapture = 1;
        container.config.WriteVideoParam(channel0, 0);
        start();
        notice(peerXml(5, 6737));
        const Calls out = sent();
        if (c.cameras == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // 6720: the limits, IndexCur, EnableQos, then one "paramitem" per camera.
        const std::string head = std::string(
                                     "<cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"5\" />"
                                     "<msg id=\"6720\"><MaxVideoWidth val=\"720\" /><MaxVideoHeight "
                                     "val=\"576\" /><MaxQulity val=\"100\" /><MaxBitRate val=\"512\" />"
                                     "<MaxFrameRate val=\"30\" /><IndexCur val=\"") +
                                 c.indexCur +
                                 "\" /><EnableQos val=\"0\" /><paramitem><CapDevice val=\"Cam0\" />";
        EXPECT_EQ(out[0].substr(0, head.size()), head);
        EXPECT_EQ(count(out[0], "<paramitem>"), c.items);
        // "In1" is the second of two inputs, so one match per list shows that the list was written
        // to its end.
        EXPECT_EQ(count(out[0], "<Input val=\"In1\" />"), c.inputLists);
        // The six cameras described are 0 to 5, so "Cam6" would be the first one past the limit.
        EXPECT_EQ(count(out[0], "<CapDevice val=\"Cam6\" />"), 0u);
        // The logged count is the limited one: with eight cameras the line says 6.
        EXPECT_TRUE(frameLog.hasLine("OnVideoParamReq, Device Count = " + std::to_string(c.items) + ".\n"));
    }
}

TEST_F(ConfMainActionTest, ACameraRequestIsAnsweredFromTheLocalUser) {
    container.video.cameras = 2;
    start();
    notice(peerXml(5, 6708));
    const Calls out = sent();
    ASSERT_EQ(out.size(), 1u);
    // 6709: one "ParamItem" per camera, each starting with the camera's name.
    const std::string head =
        "<cmd id=\"6700\"><SrcUserID val=\"77\" /><DstUserID val=\"5\" /><msg id=\"6709\"><ParamItem><Name "
        "val=\"Cam";
    // The comparison stops in the middle of the name, so it does not fix which camera comes first.
    // The counts below check that there are two items and that MediaID 1 belongs to one of them.
    EXPECT_EQ(out[0].substr(0, head.size()), head);
    EXPECT_EQ(count(out[0], "<ParamItem>"), 2u);
    EXPECT_EQ(count(out[0], "<MediaID val=\"1\" />"), 1u);
}

// --- Settings sent by other participants -------------------------------------------------------

TEST_F(ConfMainActionTest, SettingsAreTakenFromTheHostOrAChairOnly) {
    struct Sender {
        const char* name;
        uint32_t id;
        bool taken;
    };
    // 9 is a chair; 8 was added last with right 3 (the host) and then lost it; 6 attends;
    // 42 is not listed.
    const Sender senders[] = {{"a chair", 9, true},
                              {"the host", 8, true},
                              {"an attendee", 6, false},
                              {"somebody not listed", 42, false},
                              {"nobody", 0, false}};
    struct Command {
        const char* name;
        std::string fields;
        int sub;
        const char* applied;
    };
    // The fields of each message as the peer-data layouts give them; absent ones keep defaults.
    const Command commands[] = {
        {"audio settings", "<CapVolume val=\"40\" />", 6735, "Container.ApplyAudioParam(40)"},
        {"video settings", "<Width val=\"640\" /><EnableQos val=\"0\" />", 6705,
         "Container.ApplyVideoParam(640)"},
        {"camera settings", "<MediaID val=\"1\" /><Type val=\"2\" />", 6710,
         "Container.ApplyCameraParem(2,1)"},
    };
    start();
    notice(enterXml(userXml(9, "Chair", 0, 3) + userXml(8, "Host", 0, 3) + userXml(6, "Att", 0, 1)));
    notice("<cmd id=\"6609\"><UserID val=\"8\" /><Right val=\"1\" /></cmd>");
    // User 8 entered last with right 3 and so became host; lowering the right to 1 does not take
    // that away. The "host" row is meaningful only if this holds, because otherwise 8 would be an
    // ordinary attendee.
    ASSERT_EQ(container.users.GetHostUserID(), 8u);
    for (const Command& command : commands) {
        for (const Sender& sender : senders) {
            SCOPED_TRACE(std::string(command.name) + " from " + sender.name);
            // Both logs are emptied for each pair of command and sender, so the expected single
            // call or single refusal belongs to that pair.
            log.clear();
            frameLog.clear();
            notice(peerXml(sender.id, command.sub, command.fields));
            EXPECT_EQ(log.only("Container."), sender.taken ? Calls({command.applied}) : Calls());
            EXPECT_EQ(refusals(), sender.taken ? 0u : 1u) << "each refusal is logged once";
        }
    }
}

TEST_F(ConfMainActionTest, VideoSettingsChangeTheQosSettingOnlyWhenItDiffers) {
    start();
    notice(enterXml(userXml(9, "Chair", 0, 3)));
    log.clear();
    // The stored setting is 0, so this notice changes it and the network settings are applied
    // before the video settings. The next one brings the same value, and just the new width is
    // applied.
    notice(peerXml(9, 6705, "<Width val=\"320\" /><EnableQos val=\"1\" />"));
    notice(peerXml(9, 6705, "<Width val=\"640\" /><EnableQos val=\"1\" />"));
    EXPECT_EQ(log.only("Container."), Calls({"Container.ApplyNetParam(1)", "Container.ApplyVideoParam(320)",
                                             "Container.ApplyVideoParam(640)"}));
    NetworkParam net;
    container.config.ReadNetParam(net);
    EXPECT_EQ(net.QOS, 1);
}

TEST_F(ConfMainActionTest, CameraSettingsForACameraPastTheChannelsAreRefused) {
    start();
    notice(enterXml(userXml(9, "Chair", 0, 3)));
    log.clear();
    // Channels 0 to 5 exist, so 5 is the last one accepted and 6 the first refused. The channel is
    // handed on as a uint8_t, in which 256 would become 0, so the range has to be checked before
    // the value is narrowed.
    for (const char* id : {"5", "6", "256"})
        notice(peerXml(9, 6710, std::string("<MediaID val=\"") + id + "\" /><Type val=\"1\" />"));
    EXPECT_EQ(log.only("Container."), Calls({"Container.ApplyCameraParem(1,5)"}));
}

// --- Requests of the meeting window ------------------------------------------------------------

TEST_F(ConfMainActionTest, SwitchingVideoKeepsTheDefaultCaptureIndexWithinTheLocalChannels) {
    struct Case {
        int channels;
        int32_t index;
        int32_t stored;
        const char* sentChannel;
    };
    // An index outside the channels becomes the last one: 2 with two channels gives 1, and -1 with
    // three gives 2. Without channels the result is 0. An index within range, such as 1 of 2, is
    // kept.
    const Case cases[] = {
        {1, 3, 0, "0"}, {0, 2, 0, "0"}, {2, 1, 1, "1"}, {2, 2, 1, "1"}, {3, -1, 2, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, index " + std::to_string(c.index));
        RoomUserInfo local = user(kLocal);
        local.VideoChannels.Clear();
        for (int i = 0; i < c.channels; ++i) {
            VideoChannel channel;
            channel.ID = uint8_t(i);
            local.VideoChannels.AddChannel(channel);
        }
        container.users.ModifyUser(kLocal, local);
        AVParam av;
        container.config.ReadAVParam(av);
        av.DefaultVideoCapIndex = c.index;
        container.config.WriteAVParam(av);
        start();
        action.DoSwitchVideoState(2);
        container.config.ReadAVParam(av);
        EXPECT_EQ(av.DefaultVideoCapIndex, c.stored);
        // The corrected index is what goes out as the channel ID, not the stored one. The message
        // is sent even when the local user has no channels.
        EXPECT_EQ(sent(), Calls({std::string("<cmd id=\"6509\"><UserID val=\"77\" /><Video><ID val=\"") +
                                 c.sentChannel + "\" /><State val=\"2\" /></Video></cmd>"}));
    }
}

TEST_F(ConfMainActionTest, SwitchingTheMicrophoneMutesOnlyForStatesZeroAndTwo) {
    struct Case {
        bool device;
        int state;
        Calls device_calls;
    };
    // State 0 mutes the capture device and 2 unmutes it. Other values leave it alone, and so does
    // a missing device.
    const Case cases[] = {
        {true, 0, {"Audio.SetCapMute(1)"}},
        {true, 2, {"Audio.SetCapMute(0)"}},
        {true, 1, {}},
        {true, 7, {}},
        {false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.device ? "" : " without a device"));
        container.hasAudio = c.device;
        start();
        action.DoSwitchMicState(uint8_t(c.state));
        EXPECT_EQ(log.only("Audio."), c.device_calls);
        // The state goes to the room in each of these cases, including unknown values such as 7
        // and the case without an audio device.
        EXPECT_EQ(sent(),
                  Calls({"<cmd id=\"6509\"><UserID val=\"77\" /><Audio><ID val=\"1\" /><State val=\"" +
                         std::to_string(c.state) + "\" /></Audio></cmd>"}));
    }
}

// --- Room ---------------------------------------------------------------------------------------

TEST_F(ConfMainActionTest, ANewMeetingNameRenamesTheRoomAndItsListEntries) {
    RoomInfo same, other;
    same.RoomID = 4001;
    other.RoomID = 4002;
    other.RoomName = L"Other";
    // The current room's ID appears twice, around a different one. This shows that the renaming
    // goes on past the first match and leaves other rooms alone.
    container.rooms = {same, other, same};
    start();
    // Longer than the limit, so the stored name has to be cut to kMaxMeetingNameChars.
    const std::string longName(300, 'x');
    action.OnModifyMeetingName(longName.c_str());
    EXPECT_EQ(container.room.RoomName, std::wstring(CConfMainAction::kMaxMeetingNameChars, L'x'));
    // The name arrives as UTF-8: the two bytes C3 A4 become the single character U+00E4 in the
    // room record, while the window is given the original bytes.
    action.OnModifyMeetingName("R\xC3\xA4um");
    EXPECT_EQ(container.room.RoomName, L"R\u00E4um");
    EXPECT_EQ(container.rooms.front().RoomName, L"R\u00E4um");
    EXPECT_EQ(container.rooms.back().RoomName, L"R\u00E4um");
    EXPECT_EQ(std::next(container.rooms.begin())->RoomName, L"Other");
    EXPECT_EQ(log.only("Notify.").back(), "Notify.OnModifyMeetingName(R\xC3\xA4um)");
    log.clear();
    // A null name is ignored completely: the earlier name stays and the window is not told.
    action.OnModifyMeetingName(nullptr);
    EXPECT_EQ(container.room.RoomName, L"R\u00E4um");
    EXPECT_TRUE(log.all().empty());
}

TEST_F(ConfMainActionTest, RoomSettingNoticesSetTheCurrentRoom) {
    start();
    // 6610: Mode, Lock, EnableRecord, EnableChat, EnableP2PChat, EnablePubChat, EnableSendFile.
    notice(
        "<cmd id=\"6610\"><Mode val=\"2\" /><Lock val=\"1\" /><EnableRecord val=\"1\" /><EnableChat "
        "val=\"0\" />"
        "<EnableP2PChat val=\"0\" /><EnablePubChat val=\"0\" /><EnableSendFile val=\"0\" /></cmd>");
    const RoomInfo& room = container.room;
    // The flags are gathered as int so that they can be compared in one go and are printed as
    // numbers on failure.
    EXPECT_EQ(std::vector<int>({room.Mode, room.Lock, room.EnableRecord, room.EnableChat, room.EnableP2PChat,
                                room.EnablePubChat, room.EnableSendFile}),
              std::vector<int>({2, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(log.all(),
              Calls({"Notify.OnSetRoomMode(2)", "Notify.OnSetRoomLock(1)", "Notify.OnSetRoomRecord(1)",
                     "Notify.OnRoomEnableChat(0)", "Notify.OnRoomEnableP2PChat(0)",
                     "Notify.OnRoomEnablePubChat(0)", "Notify.OnRoomEnableSendFile(0)"}));
    action.OnAllowAllWBMarkState(1);
    EXPECT_EQ(container.room.AllowAllWBMark, 1);
}

TEST_F(ConfMainActionTest, WithoutANotifyTargetStatesStillChange) {
    start();
    // The target is removed after start() because Excute() refuses to run without one. From here
    // on each report has to be guarded, while records, audio and room still have to follow the
    // notices.
    action.SetNotify(nullptr);
    notice(enterXml(userXml(5, "Ann", 0)));
    notice(audioStateXml(5, 2));
    notice(talkXml(kLocal, 5, 2));
    notice("<cmd id=\"6607\"><Reason val=\"1\" /></cmd>");
    EXPECT_EQ(user(5).Audio.State, 2);
    EXPECT_EQ(user(kLocal).PrivateTalkState, 2);
    EXPECT_EQ(log.only("Notify."), Calls());
    EXPECT_TRUE(log.has("Container.ExitRoom()"));
}

// The sharing host's code, carried by the sink, reaches the meeting window as it came.
TEST_F(ConfMainActionTest, TheSharingHostsCodeIsPassedToTheNotifyTarget) {
    start();
    log.clear();
    for (uint32_t code : {1u, 2u, 3u, 4u}) EXPECT_TRUE(sink.OnMessage(CONF_MSG_VNCHOST, 0, 0, code));
    EXPECT_EQ(log.only("Notify."), Calls({"Notify.OnVncHostNotify(1)", "Notify.OnVncHostNotify(2)",
                                          "Notify.OnVncHostNotify(3)", "Notify.OnVncHostNotify(4)"}));
    // Without a target the code is dropped, but the sink still returns true, so the result of
    // OnMessage() says nothing about whether a window heard of it.
    action.SetNotify(nullptr);
    log.clear();
    EXPECT_TRUE(sink.OnMessage(CONF_MSG_VNCHOST, 0, 0, 2));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(ConfMainActionTest, CancelLeavesTheRoomAndDoneDetachesFromTheSink) {
    start();
    action.Cancel();
    // Cancel() does no more than leave the room; the action stays attached to the sink until
    // Done().
    EXPECT_EQ(log.all(), Calls({"Container.ExitRoom()"}));
    action.Done();
    EXPECT_EQ(sink.GetEventCallBack(), nullptr);
    log.clear();
    notice(enterXml(userXml(5, "Ann", 2)));
    EXPECT_TRUE(log.all().empty()) << "no events once done";
    // The container would log a timer that reached it as "Container.OnTimer(12)", so the empty log
    // shows that timers, too, are no longer passed on after Done().
    sink.OnMessage(CONF_MSG_TIMER, 12, 0);
    EXPECT_TRUE(log.all().empty());
}

}  // namespace
