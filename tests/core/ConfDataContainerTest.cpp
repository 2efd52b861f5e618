// The data container against a factory of recording fakes and the real configuration, message
// processor and participant lists: what it creates and calls, in which order and with which
// arguments, what it sends when a room is left, and that every reference it takes is given
// back exactly once.
#include "core/container/ConfDataContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

using Calls = std::vector<std::string>;
using kvtest::TestFactory;

// A poster that does nothing. Init takes it as its last argument, and the fake whiteboard shows it
// as "poster" in the logged Initialize call, which proves that the container passes the function
// on.
void testPoster(MsgHandler*, CMsgMpNode*) {}

// The three values differ from the first digits on, because the expected Login, StartHost,
// StartView and Create lines show just the first two groups, such as 11111111-2222. A component
// started with another server's GUID therefore fails the comparison.
constexpr _GUID kAVGuid = {0x11111111, 0x2222, 0x3333, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr _GUID kVNCGuid = {0x44444444, 0x5555, 0x6666, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr _GUID kWBGuid = {0x77777777, 0x8888, 0x9999, {0, 0, 0, 0, 0, 0, 0, 3}};

// Holds one fake factory, a real configuration in a temporary directory and the container under
// test. The members are declared so that the container, which is given pointers to the factory,
// sink and configuration, is destroyed before them. Keep that order when adding members. Tests
// that loop over factories build their own local container and share just the configuration.
class ContainerTest : public ::testing::Test {
protected:
    // The logger is released first so that the test's own Init sets it up again through the new
    // factory; a logger left from an earlier test would not reach this factory's allocator and
    // frameLog. The home directory is redirected before the configuration object exists, so that
    // the tests do not depend on the user's real home.
    void SetUp() override {
        FWReleaseLogger();
        platform::setHomeDirOverride(tmp.path());
        config = std::make_unique<CConfConfig>();
        // Room for the path, the added slash and the terminating zero. UTF-8 needs at least one
        // byte for each wide character it produces, so the byte count is enough even for non-ASCII
        // paths: a path of 7 bytes gets 9 elements.
        std::vector<wchar_t> dir(tmp.path().size() + 2, L'\0');
        WBASELIB::ConvertUtf8ToUnicode((tmp.path() + "/").c_str(), dir.data(), int(dir.size()));
        config->SetConfigPath(dir.data(), dir.data());
        config->InitConfig();
        // Read, change, write: the fields not named here keep the values the configuration
        // supplies. The three values set here come back in the file server login, where the
        // expected line ends with alice,secret,rpw and the processor.
        LoginParam login;
        config->ReadLoginParam(login);
        login.LastUserName = L"alice";
        login.UserPwd = "secret";
        login.RoomPassword = "rpw";
        config->WriteLoginParam(login);
        container = std::make_unique<CConfDataContainer>();
    }
    // The container goes first, while the logger and the home directory it may still use are in
    // place. The logger and the override reach beyond the fixture, so they are put back for the
    // next test.
    void TearDown() override {
        container.reset();
        FWReleaseLogger();
        platform::setHomeDirOverride("");
    }

    // Changes single client settings and keeps the others, by reading the stored record, passing
    // it to the callback and writing it back. The tests call it before Init, so the container
    // starts with the changed settings.
    void setClient(const std::function<void(ClientConfig&)>& change) {
        ClientConfig c;
        config->ReadClientConfig(c);
        change(c);
        config->WriteClientConfig(c);
    }

    // Init and the two device creations the application makes once.
    void start() {
        // An ASSERT in a helper returns from the helper alone, so after a failed Init the calling
        // test goes on with its next line. The two device creations come after Init, which hands
        // the container its factory and configuration.
        ASSERT_TRUE(container->Init(&factory, &sink, config.get(), nullptr, nullptr, testPoster));
        container->CreateAudioDeviceCom();
        container->CreateVideoDeviceCom();
        // Gives the processor a readable name in the call log. The cast to IFileListNotify
        // matters: with several base classes, the address of that part can differ from the address
        // of the object, and the file manager is handed the interface pointer. Without the name,
        // the expected login lines could not end in FileSvrProcessor.
        auto* processor = dynamic_cast<CFileSvrMsgProcessor*>(container->GetFileSvrMsgProcessor());
        factory.log.name(static_cast<IFileListNotify*>(processor), "FileSvrProcessor");
    }

    // The room records the join sequence fills before InitRoom.
    void fillRoom() {
        // The room and server records are changed in place, inside the container. Every server
        // gets its own application ID (13 to 16) and its own link, and the three with a GUID also
        // get their own check code, so an argument taken from the wrong server shows up in the
        // log. The user ID 7 matches the one addLocalUser uses.
        RoomInfo& room = container->GetCurrentRoom();
        room.RoomID = 4001;
        room.RoomUserID = 7;
        room.RoomNodeID = "node1";
        room.RoomSrvNodeID = "srv";
        RoomSrvInfo& srv = *container->GetRoomSrvInfo();
        srv.AVSrvGuid = kAVGuid;
        srv.AVSrvCheckCode = 99;
        srv.AVSrvAppID = 13;
        srv.AVSrvAddrLink = "TCP:av:1089";
        srv.VNCSrvGuid = kVNCGuid;
        srv.VNCSrvCheckCode = 98;
        srv.VNCSrvAppID = 14;
        srv.VNCSrvAddrLink = "TCP:vnc:1089";
        srv.WBSrvGuid = kWBGuid;
        srv.WBSrvCheckCode = 97;
        srv.WBSrvAppID = 15;
        srv.WBSrvAddrLink = "TCP:wb:1089";
        srv.FileSrvAppID = 16;
        srv.FileSrvAddrLink = "TCP:file:1089";
        container->GetLocalDomainInfo().LocalNodeID = "usernode";
    }

    // The local participant, present in the current list.
    void addLocalUser(uint8_t dataState = 0, uint8_t markState = 0, uint8_t right = 0) {
        // The local ID is set separately from the list entry, since the container finds its own
        // participant by looking this ID up in the list. The defaults describe a plain attendee;
        // the tests on access pass other states. Call it once per filled list, or after the list
        // has been cleared.
        IUserManager* users = container->GetUserManager();
        users->SetLocalUserID(7);
        RoomUserInfo self;
        self.UserID = 7;
        self.DataState = dataState;
        self.WBMarkState = markState;
        self.Right = right;
        users->AddUser(self);
    }

    kvtest::TempDir tmp;
    TestFactory factory;
    CConfEventSink sink;
    std::unique_ptr<CConfConfig> config;
    std::unique_ptr<CConfDataContainer> container;
};

// --- Init ------------------------------------------------------------------------------------

TEST_F(ContainerTest, InitStartsTheLogTakesTheNetworkAndStartsTheSessionManager) {
    ASSERT_TRUE(container->Init(&factory, &sink, config.get(), nullptr, nullptr, testPoster));
    // The log is allocated during Init, through the allocator the factory hands out. This holds
    // because SetUp has dropped the earlier logger; otherwise no allocation would be recorded
    // here.
    EXPECT_EQ(factory.logAllocator.allocs, Calls({"MeetingCore,3,2"}));
    EXPECT_EQ(factory.log.all(), Calls({"Create SessionManager2", "Sessions.Start()"}));
    EXPECT_EQ(container->GetSessionManager(), static_cast<ISessionManager2*>(&factory.sessions));
    EXPECT_EQ(container->GetNetwork(), static_cast<IWNetwork*>(&factory.network));
    EXPECT_EQ(container->GetComponentFactory(), &factory);
    EXPECT_EQ(container->GetLastError(), 0u);
    EXPECT_TRUE(factory.frameLog.lines().empty());
    // Release is called explicitly so that its effects can be checked while the factory is still
    // there: the session manager is stopped exactly once, and afterwards no fake holds a
    // reference.
    container->Release();
    EXPECT_EQ(factory.log.only("Sessions.Stop"), Calls({"Sessions.Stop()"}));
    factory.expectAllReleased();
}

// One way for Init to fail: arrange prepares the factory, and line is the complete frame log
// expected afterwards, so a second message would fail the test as well.
struct InitFailure {
    const char* name;
    std::function<void(TestFactory&)> arrange;
    const char* line;
};

TEST_F(ContainerTest, EachInitFailureIsReportedAndLogged) {
    // The two codes are the standard COM results E_NOINTERFACE (80004002) and E_FAIL (80004005). A
    // refused network is seen when the interface is queried, a refused session manager when it is
    // created. The third case creates the manager and then fails its start, so there is already a
    // reference to give back.
    const InitFailure cases[] = {
        {"network", [](TestFactory& f) { f.refuseNetwork = true; },
         "QueryInterface IID_IWNetwork failed,hr = 80004002.\n"},
        {"session manager", [](TestFactory& f) { f.refuse.insert("SessionManager2"); },
         "CreateComponent CLSID_SessionManager2 failed,hr = 80004005.\n"},
        {"start", [](TestFactory& f) { f.sessions.startResult = E_FAIL; }, "Start session manager failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory is declared outside the inner block so that it outlives the container. The
        // container's destructor alone has to give back what a half-finished Init had taken, as
        // Release is not called here.
        TestFactory f;
        c.arrange(f);
        CConfEventSink s;
        {
            CConfDataContainer cc;
            EXPECT_FALSE(cc.Init(&f, &s, config.get(), nullptr, nullptr, testPoster));
            EXPECT_EQ(f.frameLog.lines(), Calls({c.line}));
        }
        // The logger was set up through this case's factory. It is dropped before the references
        // are counted, and so that the next case's message lands in the frameLog of its own
        // factory.
        FWReleaseLogger();
        f.expectAllReleased();
    }
}

// --- Components of a meeting -----------------------------------------------------------------

TEST_F(ContainerTest, InitRoomCreatesTheComponentsInOrderWithTheRoomsServers) {
    start();
    fillRoom();
    // Removes what start() recorded, so the lists below hold InitRoom's calls and messages alone.
    factory.log.clear();
    factory.frameLog.clear();

    EXPECT_TRUE(container->InitRoom());
    // The order is part of the contract. The media component is initialised before it receives
    // sources, and has its sources before it logs in; the file manager comes before the
    // whiteboard, which takes it as an argument. In AddSource, 2 goes with a video device and 1
    // with the audio device. The file manager is logged out before its login even in a first
    // meeting. Values such as 4001, usernode and TCP:file:1089 come from fillRoom, and alice from
    // SetUp.
    EXPECT_EQ(factory.log.all(),
              Calls({
                  "Create ThirdComManager",
                  "Create AVDevManager",
                  "Create MultiAVMP",
                  "MultiAVMP.Initialize(AudioDevice,RemoteRender,Sessions)",
                  "MultiAVMP.AddSource(2,0,VideoDevice0)",
                  "MultiAVMP.SetVideoSourceMaxParam(0,720,576,30,512000)",
                  "MultiAVMP.AddSource(2,1,VideoDevice1)",
                  "MultiAVMP.SetVideoSourceMaxParam(1,720,576,30,512000)",
                  "MultiAVMP.AddSource(1,0,AudioDevice)",
                  "MultiAVMP.EnableReuseUdpPort(1)",
                  "MultiAVMP.Login(11111111-2222,7,99,13,TCP:av:1089,notify(203))",
                  "Create FileManager2",
                  "FileManager.Initialize(Sessions,null,null)",
                  "FileManager.Logout()",
                  "FileManager.Login(16,TCP:file:1089,1,4001,1,usernode,alice,secret,rpw,FileSvrProcessor)",
                  "Create WMultiWhiteBoard",
                  "WhiteBoard.Initialize(Sessions,FileManager,notify(204),poster)",
                  "WhiteBoard.SetDocShareSetting(2,1,0)",
                  "Create WExplorer",
              }));
    // The third component manager and WExplorer are not available from this factory, yet InitRoom
    // returns true: both are optional, and their absence is just logged. The messages are compared
    // letter for letter, so changing a text in the container means changing it here too.
    EXPECT_EQ(factory.frameLog.lines(), Calls({
                                            "Starting initialize component.\n",
                                            "Checking third component.\n",
                                            "Create third component manager failed.\n",
                                            "Createing AVDevManager.\n",
                                            "Initializing multiavmp component.\n",
                                            "Initializing cameral control component.\n",
                                            "Initializing file manager component.\n",
                                            "Initializing whiteboard component.\n",
                                            "Initializing web component.\n",
                                            "Create WExplorer Component Failed.\n",
                                            "Initializing record component.\n",
                                            "Finished to create component.\n",
                                            "Finished initialize component.\n",
                                        }));
    EXPECT_NE(container->GetMultiAVMP(), nullptr);
    EXPECT_NE(container->GetWhiteBoard(), nullptr);
    EXPECT_NE(container->GetAVDevManager(), nullptr);
    EXPECT_EQ(container->GetWExplorer(), nullptr);
}

TEST_F(ContainerTest, TheApplicationsDeviceCreationCountsCamerasAndQueriesEachPreview) {
    // Three cameras lead to three video devices and one shared render manager. The number differs
    // from the two cameras the other tests use, so a fixed count in the container would be
    // noticed.
    factory.cameras = 3;
    ASSERT_TRUE(container->Init(&factory, &sink, config.get(), nullptr, nullptr, testPoster));
    factory.log.clear();
    EXPECT_TRUE(container->CreateAudioDeviceCom());
    EXPECT_TRUE(container->CreateVideoDeviceCom());
    EXPECT_EQ(factory.log.all(), Calls({"Create AudioDevice", "Create VideoDevice", "Create VideoDevice",
                                        "Create VideoDevice", "Create VideoRenderManager"}));
    EXPECT_EQ(container->GetVideoDeviceCount(), 3);
    EXPECT_EQ(container->GetLocalVideoRender(2),
              static_cast<IVideoRenderManager*>(&factory.videos[2]->preview));
    // An index outside 0 to 2 falls back to device 0 instead of returning null. Both sides are
    // tried, -1 below and 7 above; index 1 then shows that a valid index is not redirected.
    EXPECT_EQ(container->GetVideoDevice(-1), container->GetVideoDevice(0));
    EXPECT_EQ(container->GetVideoDevice(7), container->GetVideoDevice(0));
    EXPECT_EQ(container->GetVideoDevice(1), static_cast<IVideoDevice*>(factory.videos[1]));
}

// A set of client settings with the calls it must and must not lead to. Entries in present are
// complete log lines, while absentPrefixes are beginnings of lines: "MultiAVMP." excludes every
// call to that component.
struct Variant {
    const char* name;
    int8_t audio, video, wb, multi;
    int cameras;
    bool hardware;
    Calls present;
    Calls absentPrefixes;
};

TEST_F(ContainerTest, InitRoomVariantsFollowTheClientSettings) {
    const Variant cases[] = {
        {"audio only",
         1,
         0,
         1,
         1,
         2,
         false,
         {"Create MultiAVMP", "MultiAVMP.AddSource(1,0,AudioDevice)", "Create AVDevManager"},
         {"MultiAVMP.AddSource(2", "MultiAVMP.SetVideoSourceMaxParam"}},
        {"video only",
         0,
         1,
         1,
         1,
         2,
         false,
         {"MultiAVMP.AddSource(2,0,VideoDevice0)", "MultiAVMP.AddSource(2,1,VideoDevice1)"},
         {"MultiAVMP.AddSource(1"}},
        {"neither audio nor video",
         0,
         0,
         1,
         1,
         2,
         false,
         {"Create WMultiWhiteBoard", "WhiteBoard.Initialize(Sessions,FileManager,notify(204),poster)"},
         {"Create MultiAVMP", "MultiAVMP.", "Create AVDevManager"}},
        {"no whiteboard",
         1,
         1,
         0,
         1,
         2,
         false,
         {"Create MultiAVMP"},
         {"Create WMultiWhiteBoard", "WhiteBoard."}},
        {"one channel only",
         1,
         1,
         1,
         0,
         3,
         false,
         {"MultiAVMP.AddSource(2,0,VideoDevice0)"},
         {"MultiAVMP.AddSource(2,1", "MultiAVMP.SetVideoSourceMaxParam(1"}},
        {"no camera",
         1,
         1,
         1,
         1,
         0,
         false,
         {"Create VideoDevice", "Create VideoRenderManager", "MultiAVMP.AddSource(1,0,AudioDevice)"},
         {"MultiAVMP.AddSource(2"}},
        {"hardware client", 1, 1, 1, 1, 1, true, {"WhiteBoard.SetFileFixedFolder(/srv/boards)"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFactory f;
        f.cameras = c.cameras;
        // The configuration is shared by all cases and keeps what the previous one wrote, so each
        // case sets all five fields, including those it leaves at their usual value.
        setClient([&](ClientConfig& cc) {
            cc.EnableAudio = c.audio;
            cc.EnableVideo = c.video;
            cc.EnableWB = c.wb;
            cc.SupportMultiVideoChannel = c.multi;
            cc.TerminalType = c.hardware ? 2 : 1;
        });
        // The folder is stored for every case, but just the hardware client, written as
        // TerminalType 2, is expected to pass it to the whiteboard.
        FileParam file;
        config->ReadFileParam(file);
        file.FileFixedFolder = L"/srv/boards";
        config->WriteFileParam(file);
        CConfEventSink s;
        {
            CConfDataContainer cc;
            ASSERT_TRUE(cc.Init(&f, &s, config.get(), nullptr, nullptr, testPoster));
            cc.CreateAudioDeviceCom();
            cc.CreateVideoDeviceCom();
            // The case without a camera looks for device and render manager creations, which may
            // already happen in CreateVideoDeviceCom, so its log is kept. In the other cases the
            // log starts empty and shows what InitRoom does by itself.
            if (c.cameras > 0) f.log.clear();
            EXPECT_TRUE(cc.InitRoom());
            for (const auto& call : c.present) EXPECT_TRUE(f.log.has(call)) << call;
            for (const auto& prefix : c.absentPrefixes) EXPECT_EQ(f.log.only(prefix), Calls()) << prefix;
            if (!c.audio && !c.video) {
                EXPECT_EQ(cc.GetMultiAVMP(), nullptr);
            }
            cc.Release();
        }
        f.expectAllReleased();
    }
}

TEST_F(ContainerTest, AMediaComponentThatFailsIsReportedAndLeavesTheRestSetUp) {
    struct Case {
        const char* name;
        std::function<void(TestFactory&)> arrange;
        const char* line;
    };
    // The first case gets no component at all. In the second the component exists and its
    // Initialize fails, so the container must also give back the object it has just received;
    // expectAllReleased checks that below.
    const Case cases[] = {
        {"cannot be created", [](TestFactory& f) { f.refuse.insert("MultiAVMP"); },
         "Create videomp component failed.\n"},
        {"cannot be initialised", [](TestFactory& f) { f.results["MultiAVMP"]["Initialize"] = E_FAIL; },
         "Initialize videomp failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFactory f;
        c.arrange(f);
        CConfEventSink s;
        {
            CConfDataContainer cc;
            ASSERT_TRUE(cc.Init(&f, &s, config.get(), nullptr, nullptr, testPoster));
            cc.CreateAudioDeviceCom();
            cc.CreateVideoDeviceCom();
            // The result is false, but InitRoom does not stop at the failure. The media component
            // stays null, gets no source and no login, while the file manager and the whiteboard
            // are still created. Code that sees false must therefore not assume that nothing was
            // set up.
            EXPECT_FALSE(cc.InitRoom());
            EXPECT_TRUE(f.frameLog.hasLine(c.line));
            EXPECT_FALSE(f.frameLog.hasLine("Finished initialize component.\n"));
            EXPECT_EQ(cc.GetMultiAVMP(), nullptr);
            EXPECT_EQ(f.log.only("MultiAVMP.AddSource"), Calls());
            EXPECT_EQ(f.log.only("MultiAVMP.Login"), Calls());
            EXPECT_NE(cc.GetWhiteBoard(), nullptr);
            EXPECT_NE(cc.GetFileManager(), nullptr);
            cc.Release();
        }
        FWReleaseLogger();
        f.expectAllReleased();
    }
}

TEST_F(ContainerTest, EveryReferenceIsGivenBackOnceOverMeetingsSharingAndQuit) {
    // Runs the same life cycle with and without cameras, because the container creates its video
    // objects at different moments in the two cases. Two meetings in a row show that leaving a
    // room makes room for the next set of components.
    for (int cameras : {2, 0}) {
        SCOPED_TRACE(cameras);
        TestFactory f;
        f.cameras = cameras;
        CConfEventSink s;
        {
            CConfDataContainer cc;
            ASSERT_TRUE(cc.Init(&f, &s, config.get(), nullptr, nullptr, testPoster));
            cc.CreateAudioDeviceCom();
            cc.CreateVideoDeviceCom();
            for (int meeting = 0; meeting < 2; ++meeting) {
                cc.InitRoom();
                VNCHostConfig host{};
                VNCViewConfig view{};
                // The pointers returned by StartVncHost and StartVncView are not released here,
                // and the final count still comes out even. They are borrowed: the container keeps
                // the reference and gives it back itself.
                EXPECT_NE(cc.StartVncHost(host), nullptr);
                EXPECT_NE(cc.StartVncHost(host), nullptr);  // a second start replaces the first
                EXPECT_NE(cc.StartVncView(5, view), nullptr);
                cc.ExitRoom();
            }
            cc.Release();
            cc.Release();  // a second release finds nothing more to give back
        }
        f.expectAllReleased();
        // Two meetings give two media components and two whiteboards. With two host starts in each
        // meeting there are 2 x 2 = 4 hosts. For the render managers, one comes from
        // CreateVideoDeviceCom, and without cameras one more per meeting, 1 + 2 = 3.
        EXPECT_EQ(f.medias.size(), 2u);
        EXPECT_EQ(f.whiteBoards.size(), 2u);
        EXPECT_EQ(f.hosts.size(), 4u);
        // Without a camera each meeting counts the cameras anew and replaces the render manager.
        EXPECT_EQ(f.renders.size(), cameras ? 1u : 3u);
    }
}

// --- Leaving ---------------------------------------------------------------------------------

struct Sent {
    // A packet as the test compares it: the session it went out on and its text without the
    // leading flag byte. The comparison and stream operators let the test framework compare whole
    // vectors and print the packets when they differ.
    uint16_t session;
    std::string text;
    bool operator==(const Sent& o) const { return session == o.session && text == o.text; }
};
std::ostream& operator<<(std::ostream& o, const Sent& s) {
    return o << s.session << ":" << s.text;
}

TEST_F(ContainerTest, ExitRoomSendsTheLeaveCommandsOnTheirSessionsAndClosesThem) {
    // Each payload is the flag byte 0 (plain text) and the compact XML command.
    const std::string frontLeave =
        "<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"node1\" /></cmd>";
    const std::string frontLogout = "<cmd id=\"30010\" />";
    const std::string roomLeave =
        "<cmd id=\"6505\"><UserID val=\"7\" /><RoomID val=\"4001\" /><RoomSrvNodeID val=\"srv\" /></cmd>";
    const std::string mainLeave =
        "<cmd id=\"6505\"><UserID val=\"5\" /><RoomID val=\"3000\" /><RoomSrvNodeID val=\"mainsrv\" /></cmd>";
    // The three numbers are the session IDs open before leaving, with 0 for a session that is not
    // open. The commands and closings expected after it follow from them: login session first,
    // then the room's, then the kept main room's.
    struct Case {
        const char* name;
        uint16_t login, main, mainRoom;
        std::vector<Sent> sent;
        Calls closes;
    };
    const Case cases[] = {
        {"front server and room",
         11,
         12,
         0,
         {{11, frontLeave}, {11, frontLogout}, {12, roomLeave}},
         {"Sessions.CloseSession(11)", "Sessions.CloseSession(12)"}},
        {"group room with the main room kept",
         0,
         12,
         13,
         {{12, roomLeave}, {13, mainLeave}},
         {"Sessions.CloseSession(12)", "Sessions.CloseSession(13)"}},
        {"nothing open", 0, 0, 0, {}, {}},
    };
    // One container serves all cases, so each ExitRoom must leave it fit for the next round. The
    // room, the user and the sessions are therefore filled in again at the top of the loop.
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillRoom();
        addLocalUser();
        // The main room gets other values than the current one (user 5 instead of 7, room 3000
        // instead of 4001), so a leave command built from the wrong record would not match.
        RoomInfo* main = container->GetMainRoomInfo();
        main->RoomUserID = 5;
        main->RoomID = 3000;
        main->RoomSrvNodeID = "mainsrv";
        container->SetLoginSessionID(c.login);
        container->SetMainSessionID(c.main);
        container->SetMainRoomSessionID(c.mainRoom);
        // A single empty group room is enough to show that leaving clears the list.
        container->AddGroupRoom({GroupRoomInfo{}});
        factory.sessions.sent.clear();
        factory.log.clear();
        factory.frameLog.clear();

        container->ExitRoom();

        std::vector<Sent> sent;
        for (const auto& p : factory.sessions.sent) {
            // The check must be an ASSERT: with an empty packet, the reads of bytes[0] and begin()
            // + 1 below would go out of range.
            ASSERT_FALSE(p.bytes.empty());
            EXPECT_EQ(p.bytes[0], 0) << "plain text";
            sent.push_back({p.session, std::string(p.bytes.begin() + 1, p.bytes.end())});
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(factory.log.only("Sessions.CloseSession"), c.closes);
        EXPECT_EQ(container->GetLoginSessionID(), 0);
        EXPECT_EQ(container->GetMainSessionID(), 0);
        EXPECT_EQ(container->GetMainRoomSessionID(), 0);
        EXPECT_EQ(container->GetUserManager()->GetUserCount(), 0u);
        EXPECT_TRUE(container->GetGroupRoomList().empty());
        EXPECT_FALSE(container->IsInGroupRoom());
        // With no session open there is nothing to send or close, and InitRoom has not run, so the
        // two framing messages are the complete log.
        if (c.sent.empty()) {
            EXPECT_EQ(factory.frameLog.lines(), Calls({"Start to exit room.\n", "Finished to exit room.\n"}));
        }
    }
}

// --- Devices ---------------------------------------------------------------------------------

struct AudioChoice {
    const char* name;
    std::vector<std::wstring> caps, plays;
    int capture, player;
    std::wstring lastCap, lastPlay;
    int wantCapture, wantPlayer;
    std::wstring wantLastCap, wantLastPlay;
};

TEST_F(ContainerTest, AudioDevicesAreChosenByTheNamesLastUsed) {
    const std::vector<std::wstring> three = {L"Line In", L"USB Webcam Audio", L"Internal Microphone"};
    const std::vector<std::wstring> two = {L"Speaker", L"Headset"};
    // An index out of range is first set to 0, then the name decides. For capture index 7 of three
    // devices, 7 becomes 0, and with no stored name the search ends at 2, since "USB Webcam Audio"
    // is skipped and "Internal Microphone" is the last other device. Playback without a name has
    // no such search and stays at 0. Whenever a device exists, the name of the chosen one is
    // stored, so "Gone" becomes "Line In".
    const AudioChoice cases[] = {
        {"no name: the last device that is not a webcam", three, two, 0, 0, L"", L"", 2, 0,
         L"Internal Microphone", L"Speaker"},
        {"the same whatever was chosen before", three, two, 2, 0, L"", L"", 2, 0, L"Internal Microphone",
         L"Speaker"},
        {"an index beyond the devices becomes 0 first", three, two, 7, 3, L"", L"", 2, 0,
         L"Internal Microphone", L"Speaker"},
        {"names compare without case", three, two, 0, 0, L"usb webcam audio", L"HEADSET", 1, 1,
         L"USB Webcam Audio", L"Headset"},
        {"an unknown name keeps the index", three, two, 0, 1, L"Gone", L"Gone", 0, 1, L"Line In", L"Headset"},
        {"one device: no search", {L"Mic"}, {L"Out"}, 0, 0, L"Other", L"Other", 0, 0, L"Mic", L"Out"},
        {"no device: indexes stay 0 and names stay", {}, {}, 5, 4, L"Old", L"Older", 0, 0, L"Old", L"Older"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The audio device made by start() stays in use; replacing the name lists of the fake
        // changes which hardware it reports, without creating a new device.
        factory.audios.back()->capNames = c.caps;
        factory.audios.back()->playNames = c.plays;
        AudioParam p;
        p.AudioCapture = c.capture;
        p.AudioPlayer = c.player;
        p.LastCapDevName = c.lastCap;
        p.LastPlayDevName = c.lastPlay;
        container->AdjustAudioParam(p);
        EXPECT_EQ(p.AudioCapture, c.wantCapture);
        EXPECT_EQ(p.AudioPlayer, c.wantPlayer);
        EXPECT_EQ(p.LastCapDevName, c.wantLastCap);
        EXPECT_EQ(p.LastPlayDevName, c.wantLastPlay);
    }
}

TEST_F(ContainerTest, StartAudioDevicesAppliesTheStoredSettingsAndWritesTheChoiceBack) {
    start();
    container->InitRoom();
    // With no last name stored, the choice falls on "Internal Microphone" at index 1. That is the
    // 1 in StartAudioDevice(1,0), and the index and name expected in the configuration afterwards.
    factory.audios.back()->capNames = {L"Line In", L"Internal Microphone"};
    AudioParam p;
    config->ReadAudioParam(p);
    p.AudioInput = 3;
    p.CaptureVolume = 80;
    p.PlayerVolume = 90;
    p.AEC = 1;
    p.ANS = 0;
    p.VAD = 1;
    p.AGC = 1;
    p.AudioEncoder = 5;
    p.CapVolumeAutoAdjust = 1;
    p.AutoAdjust = 1;
    config->WriteAudioParam(p);
    factory.log.clear();

    EXPECT_TRUE(container->StartAudioDevices());
    // The device is started before its volumes and parameters are set, and both mutes are switched
    // off. The values trace back to the record above: input 3, volumes 80 and 90, AEC 1 under
    // 4097, ANS 0 under 4098 and encoder 5 under 4102.
    EXPECT_EQ(
        factory.log.only("AudioDevice."),
        Calls({"AudioDevice.SetAudioEngine(0)", "AudioDevice.StartAudioDevice(1,0)",
               "AudioDevice.SetCapInputType(3)", "AudioDevice.SetCapVolume(80)",
               "AudioDevice.SetPlayVolume(90)", "AudioDevice.SetCapMute(0)", "AudioDevice.SetPlayMute(0)",
               "AudioDevice.SetParam(4097,1,4)", "AudioDevice.SetParam(4098,0,4)",
               "AudioDevice.SetParam(4099,1,4)", "AudioDevice.SetParam(4100,1,4)",
               "AudioDevice.SetParam(4102,5,4)", "AudioDevice.SetParam(4103,1,1)"}));
    EXPECT_TRUE(factory.log.has("MultiAVMP.EnableAutoAdjust(1,0,1)"));
    // Reads into a new record, so the check covers what reached the configuration and not a value
    // left in p.
    AudioParam stored;
    config->ReadAudioParam(stored);
    EXPECT_EQ(stored.AudioCapture, 1);
    EXPECT_EQ(stored.LastCapDevName, L"Internal Microphone");

    factory.audios.back()->results["StartAudioDevice"] = E_FAIL;
    EXPECT_FALSE(container->StartAudioDevices());
    // The forced failure is removed before the device list is emptied. The second false therefore
    // comes from the missing capture device and not from StartAudioDevice.
    factory.audios.back()->results.clear();
    factory.audios.back()->capNames.clear();
    EXPECT_FALSE(container->StartAudioDevices()) << "no capture device";
}

TEST_F(ContainerTest, ApplyAudioParamActsOnlyOnWhatChangedAndReportsDeviceFailures) {
    start();
    addLocalUser();
    AudioParam stored;
    config->ReadAudioParam(stored);

    // Capture not running yet: it starts and the participant's channel becomes present.
    AudioParam p = stored;
    factory.log.clear();
    EXPECT_TRUE(container->ApplyAudioParam(p));
    EXPECT_EQ(factory.log.only("AudioDevice."),
              Calls({"AudioDevice.StopCapture()", "AudioDevice.StartCapture(0)"}));
    RoomUserInfo self;
    container->GetUserManager()->GetUser(7, self);
    EXPECT_EQ(self.Audio.Present, 1);

    // The same settings again: nothing is called.
    factory.log.clear();
    p = stored;
    // The settings now come from the configuration as the first call left it, and the channel is
    // present. With no difference left to act on, the device is not touched and the last error
    // stays 0.
    config->ReadAudioParam(p);
    EXPECT_TRUE(container->ApplyAudioParam(p));
    EXPECT_EQ(factory.log.only("AudioDevice."), Calls());
    EXPECT_EQ(container->GetLastError(), 0u);

    // A playback device that does not start sets 257; a capture device that does not start
    // sets 256 and clears the channel.
    factory.audios.back()->playNames = {L"Speaker", L"Headset"};
    factory.audios.back()->results["StartPlay"] = E_FAIL;
    p.AudioPlayer = 1;
    // AEC is flipped instead of set to a fixed value, so it counts as a change whatever the
    // configuration held. The expected SetParam(4097) line shows that the remaining settings are
    // still applied after the playback device failed to start.
    p.AEC = p.AEC ? 0 : 1;
    factory.log.clear();
    container->ApplyAudioParam(p);
    EXPECT_EQ(container->GetLastError(), 257u);
    EXPECT_EQ(factory.log.only("AudioDevice."),
              Calls({"AudioDevice.StopPlay()", "AudioDevice.StartPlay(1)",
                     "AudioDevice.SetParam(4097," + std::to_string(p.AEC) + ",4)"}));
    // The name follows the chosen index even though StartPlay failed.
    EXPECT_EQ(p.LastPlayDevName, L"Headset");

    factory.audios.back()->results["StartCapture"] = E_FAIL;
    factory.audios.back()->capNames = {L"Microphone", L"Line In"};
    p.AudioCapture = 1;
    // In contrast to the first call, this one must report false, and 256 replaces the 257 left
    // from before. The participant's channel goes back from present to absent, so the record
    // matches a capture that is not running.
    EXPECT_FALSE(container->ApplyAudioParam(p));
    EXPECT_EQ(container->GetLastError(), 256u);
    container->GetUserManager()->GetUser(7, self);
    EXPECT_EQ(self.Audio.Present, 0);
}

// Capture and encoder values before the check, followed by the values wanted after it in the same
// order.
struct VideoLimit {
    const char* name;
    int32_t width, height, rate, encRate, interval, bitrate, mode;
    int32_t wantWidth, wantHeight, wantRate, wantEncRate, wantInterval, wantBitrate, wantMode;
};

TEST_F(ContainerTest, CaptureSettingsAreKeptWithinTheProductsLimits) {
    // The bitrate limit is configured in thousands: 512 here becomes the 512000 that the oversized
    // case is cut to. The limits are set before start().
    setClient([](ClientConfig& c) {
        c.MaxVideoWidth = 720;
        c.MaxVideoHeight = 576;
        c.MaxVideoBitrate = 512;
        c.MaxFrameRate = 15;
    });
    start();
    // The encoder rate and key frame interval follow the capture rate. In the first case 30 is cut
    // to 15; an interval of 60 frames at 30 per second was 2 seconds, so it becomes 2 x 15 = 30.
    // In the second, the encoder had 10 of 30 frames and gets 5 of 15, with the interval going
    // from 20 to 10. Width and height are limited separately, so 1280x720 becomes 720x576 and the
    // proportions are not kept.
    const VideoLimit cases[] = {
        {"rates halved, interval kept in seconds", 640, 480, 30, 30, 60, 256000, 1, 640, 480, 15, 15, 30,
         256000, 1},
        {"encoder share kept", 640, 480, 30, 10, 20, 256000, 1, 640, 480, 15, 5, 10, 256000, 1},
        {"within the limits", 640, 480, 10, 10, 20, 256000, 1, 640, 480, 10, 10, 20, 256000, 1},
        {"size and bitrate cut", 1280, 720, 15, 15, 15, 2000000, 1, 720, 576, 15, 15, 15, 512000, 1},
        {"mode 0 becomes 2", 640, 480, 15, 15, 15, 1000, 0, 640, 480, 15, 15, 15, 1000, 2},
        {"mode 2 stays 2", 640, 480, 15, 15, 15, 1000, 2, 640, 480, 15, 15, 15, 1000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Video_CapEnc_Param v{};
        v.Width = c.width;
        v.Height = c.height;
        v.FrameRate = c.rate;
        v.Encoder.FrameRate = c.encRate;
        v.Encoder.KeyFrameInterval = c.interval;
        v.Encoder.Bitrate = c.bitrate;
        v.Encoder.EncoderMode = c.mode;
        container->CheckVideoParam(v);
        EXPECT_EQ(v.Width, c.wantWidth);
        EXPECT_EQ(v.Height, c.wantHeight);
        EXPECT_EQ(v.FrameRate, c.wantRate);
        EXPECT_EQ(v.Encoder.FrameRate, c.wantEncRate);
        EXPECT_EQ(v.Encoder.KeyFrameInterval, c.wantInterval);
        EXPECT_EQ(v.Encoder.Bitrate, c.wantBitrate);
        EXPECT_EQ(v.Encoder.EncoderMode, c.wantMode);
    }
}

TEST_F(ContainerTest, VideoSettingsReachTheChannelsDeviceAndTheCameraIndexNeverGoesBelowZero) {
    // One channel, whose record names the camera to use.
    setClient([](ClientConfig& c) { c.SupportMultiVideoChannel = 0; });
    start();
    VideoParam p;
    config->ReadVideoParam(p, 0);
    // Deliberately beyond the available cameras. The other fields mostly have values of their own,
    // so that a mixed-up argument in the long SetParam line can be recognised.
    p.VideoCapture = 5;
    p.VideoWidth = 640;
    p.VideoHeight = 480;
    p.FrameRate = 15;
    p.VideoInput = 2;
    p.VideoStandand = 1;
    p.Denoise = 1;
    p.VSlip = 0;
    p.VideoEncoder = 3;
    p.EncoderMode = 1;
    p.VBRQuality = 80;
    p.Bitrate = 256000;
    p.KeyFrameInterval = 30;
    config->WriteVideoParam(p, 0);
    factory.log.clear();

    // Two cameras: the index is clamped to the last one and written back.
    EXPECT_TRUE(container->SetVideoDeviceParam(0));
    // VideoDevice0 is the object serving channel 0, while the first argument is the camera it
    // should capture from. The stored 5 was cut to 1, the last of two cameras. The arguments after
    // it include size 640x480, rate 15, input 2 and encoder 3, and the line ends with bitrate
    // 256000 and key frame interval 30.
    EXPECT_EQ(factory.log.only("VideoDevice0."),
              Calls({"VideoDevice0.SetParam(1,640,480,15,2,1,1,0,3,1,15,80,100,256000,30)"}));
    VideoParam stored;
    config->ReadVideoParam(stored, 0);
    EXPECT_EQ(stored.VideoCapture, 1);

    // The cameras are gone: 0, not -1.
    factory.videos[0]->cameras = 0;
    EXPECT_TRUE(container->SetVideoDeviceParam(0));
    config->ReadVideoParam(stored, 0);
    EXPECT_EQ(stored.VideoCapture, 0);

    factory.videos[0]->results["SetParam"] = E_FAIL;
    EXPECT_FALSE(container->SetVideoDeviceParam(0));
    EXPECT_TRUE(factory.frameLog.hasLine("Failed to set video capture device 0's param.\n"));
    EXPECT_FALSE(container->SetVideoDeviceParam(1)) << "no device on the channel";

    factory.log.clear();
    // The forced SetParam failure is still in place, so this success shows that starting the
    // capture does not depend on SetParam. The first argument is 0, the index written back by the
    // step before.
    EXPECT_TRUE(container->StartVideoDevices(0));
    container->EnableVideoDevices(0);
    EXPECT_EQ(factory.log.only("VideoDevice"),
              Calls({"VideoDevice0.StartCapture(0,640,480,15,2,1,1,0,3,1,15,80,100,256000,30)",
                     "VideoDevice0.Enable(0)"}));
    factory.videos[0]->results["StartCapture"] = E_FAIL;
    EXPECT_FALSE(container->StartVideoDevices(0));
    EXPECT_TRUE(factory.frameLog.hasLine("Start Video Capture Device 0 Failed.\n"));
}

TEST_F(ContainerTest, ApplyVideoParamStartsThenChangesTheCaptureOfTheLocalChannel) {
    start();
    addLocalUser();
    // GetUser fills a copy, so the added channel takes effect once ModifyUser writes the record
    // back. Here the channel ID matches the camera: channel 1 is served by VideoDevice1.
    RoomUserInfo self;
    container->GetUserManager()->GetUser(7, self);
    VideoChannel channel;
    channel.ID = 1;
    self.VideoChannels.AddChannel(channel);
    container->GetUserManager()->ModifyUser(7, self);

    VideoParam p;
    config->ReadVideoParam(p, 1);
    p.VideoCapture = 1;
    factory.log.clear();
    EXPECT_TRUE(container->ApplyVideoParam(p));  // not running: started
    EXPECT_EQ(factory.log.only("VideoDevice1.StartCapture").size(), 1u);
    EXPECT_TRUE(container->ApplyVideoParam(p));  // running: its settings change
    EXPECT_EQ(factory.log.only("VideoDevice1.SetParam").size(), 1u);
    // The record must be fetched again to see the container's change, since self still holds the
    // earlier copy.
    container->GetUserManager()->GetUser(7, self);
    self.VideoChannels.GetChannel(1, channel);
    EXPECT_EQ(channel.DevIndex, 1);

    // First just changing the settings fails, then starting the capture as well. Both calls return
    // false, and with both failures in place the last error is 258.
    factory.videos[1]->results["SetParam"] = E_FAIL;
    EXPECT_FALSE(container->ApplyVideoParam(p));
    factory.videos[1]->results["StartCapture"] = E_FAIL;
    EXPECT_FALSE(container->ApplyVideoParam(p));
    EXPECT_EQ(container->GetLastError(), 258u);

    p.VideoCapture = 0;  // the local user has no channel 0
    EXPECT_FALSE(container->ApplyVideoParam(p));
}

TEST_F(ContainerTest, DeviceChangesRestartTheAudioDevicesOnlyWhenTheyChanged) {
    start();
    AVParam av;
    config->ReadAVParam(av);
    // The change is detected by comparing these stored counts with what the device reports now.
    // The fake lists one capture and one playback device, so 1 and 1 mean that nothing has
    // changed.
    av.LastAudioCapDevCount = 1;
    av.LastAudioPlayDevCount = 1;
    config->WriteAVParam(av);
    AudioParam p;
    config->ReadAudioParam(p);
    p.LastCapDevName = L"Microphone";
    p.LastPlayDevName = L"Speaker";
    config->WriteAudioParam(p);
    factory.log.clear();
    factory.frameLog.clear();

    container->OnDeviceChange(0, 0);  // counts unchanged
    EXPECT_EQ(factory.frameLog.lines(), Calls({"OnDeviceChange,Checking Audio Device...\n"}));
    EXPECT_EQ(factory.log.only("AudioDevice."), Calls());

    // Every capture device is gone: index 0, never -1.
    factory.audios.back()->capNames.clear();
    container->OnDeviceChange(0, 0);
    EXPECT_EQ(factory.log.only("AudioDevice."),
              Calls({"AudioDevice.StopAudioDevice()", "AudioDevice.StartAudioDevice(0,0)"}));
    config->ReadAVParam(av);
    EXPECT_EQ(av.LastAudioCapDevCount, 0);
    config->ReadAudioParam(p);
    EXPECT_EQ(p.AudioCapture, 0);
    EXPECT_EQ(p.LastPlayDevName, L"Speaker");
}

TEST_F(ContainerTest, RemoteAudioPlaysIntoOneSourcePerUserAndTheMixer) {
    start();
    container->InitRoom();
    addLocalUser();
    RoomUserInfo other;
    other.UserID = 9;
    container->GetUserManager()->AddUser(other);
    // User 500 is not in the participant list; the media component names it as the mixer. That is
    // what sets it apart from user 42, which is unknown to both.
    factory.medias.back()->mixerUserId = 500;
    factory.log.clear();

    container->StartRecvUserAudio(7);  // the local user
    container->StartRecvUserAudio(9);
    container->StartRecvUserAudio(9);  // keeps its source
    container->StartRecvUserAudio(500);
    container->StartRecvUserAudio(500);
    container->StartRecvUserAudio(42);  // neither listed nor the mixer
    // Users 9 and 500 get one source each, with IDs 100 and 101. The repeated call for 9 keeps
    // source 100 but asks the media component again, so that line appears twice, while the
    // repeated call for the mixer does nothing. The local user 7 would hear himself and is
    // skipped.
    EXPECT_EQ(factory.log.only("AudioDevice.AddSource"),
              Calls({"AudioDevice.AddSource(1,null)", "AudioDevice.AddSource(1,null)"}));
    EXPECT_EQ(factory.log.only("MultiAVMP.StartRecvMedia"),
              Calls({"MultiAVMP.StartRecvMedia(9,1,0,100)", "MultiAVMP.StartRecvMedia(9,1,0,100)",
                     "MultiAVMP.StartRecvMedia(500,1,0,101)"}));
    container->GetUserManager()->GetUser(9, other);
    EXPECT_EQ(other.Audio.PlaySourceID, 100u);

    factory.log.clear();
    // User 9 and the mixer each lose their source once. The second stop for 500 finds no source
    // left and makes no call.
    container->StopRecvUserAudio(9);
    container->StopRecvUserAudio(500);
    container->StopRecvUserAudio(500);
    EXPECT_EQ(factory.log.only("AudioDevice.RemoveSource"),
              Calls({"AudioDevice.RemoveSource(100)", "AudioDevice.RemoveSource(101)"}));
    EXPECT_EQ(factory.log.only("MultiAVMP.StopRecvMedia"),
              Calls({"MultiAVMP.StopRecvMedia(9,1,0)", "MultiAVMP.StopRecvMedia(500,1,0)"}));

    // The sources left when the room is left are taken out of the audio device.
    container->StartRecvUserAudio(9);
    container->StartRecvUserAudio(500);
    container->ExitRoom();
    // Both sources were still playing when the room was left. The audio device lives on after the
    // meeting, so sources not removed here would pile up from one meeting to the next.
    EXPECT_TRUE(factory.audios.back()->sources.empty());

    EXPECT_FALSE(container->StartRecvVideo(9, 3, 1)) << "no media component after the room";
}

TEST_F(ContainerTest, ScreenSharingStartsWithTheRoomsSharingServerOrReportsNothingStarted) {
    start();
    fillRoom();
    addLocalUser();
    container->InitRoom();
    VNCHostConfig host{};
    host.encoding = 8;
    factory.log.clear();
    IVncHostMP* started = container->StartVncHost(host);
    ASSERT_EQ(factory.hosts.size(), 1u);
    EXPECT_EQ(started, static_cast<IVncHostMP*>(factory.hosts.back()));
    // The host is initialised, then started with the sharing server's data from fillRoom and the
    // encoding 8 from the configuration passed in. Only after that is the paint window created,
    // and it starts hidden, as Show(0) says.
    EXPECT_EQ(factory.log.all(),
              Calls({"Create VncHostMP", "VncHost.Initialize(Sessions,notify(206))",
                     "VncHost.StartHost(44444444-5555,7,98,14,TCP:vnc:1089,8)", "Create WScreenPaint",
                     "ScreenPaint.Create(zero)", "ScreenPaint.Show(0)", "ScreenPaint.SetLanguage(1)"}));
    EXPECT_NE(container->GetScreenPaint(), nullptr);

    // Results set on the factory under a component's name apply to objects it creates later. That
    // is needed here, because each StartVncHost makes a new host. For an object that already
    // exists, the tests set results on the object itself.
    factory.results["VncHost"]["StartHost"] = E_FAIL;
    EXPECT_EQ(container->StartVncHost(host), nullptr);
    // The failed start had already replaced the running host, so no sharing remains: the host and
    // its paint window are both gone. The fake stays in factory.hosts after its last release,
    // which allows its count to be read.
    EXPECT_EQ(container->GetVncHost(), nullptr);
    EXPECT_EQ(container->GetScreenPaint(), nullptr);
    EXPECT_EQ(factory.hosts.back()->refs, 0);

    VNCViewConfig view{};
    view.zoomPercent = 50;
    factory.log.clear();
    EXPECT_NE(container->StartVncView(9, view), nullptr);
    // The viewer's line carries two user IDs, the local 7 and the watched 9, followed by the same
    // sharing server data as the host, and ends with the zoom of 50.
    EXPECT_EQ(factory.log.all(), Calls({"Create VncViewMP", "VncView.Initialize(Sessions,notify(207))",
                                        "VncView.StartView(44444444-5555,7,9,98,14,TCP:vnc:1089,50)"}));
    factory.results["VncView"]["StartView"] = E_FAIL;
    EXPECT_EQ(container->StartVncView(9, view), nullptr);
    EXPECT_EQ(factory.views.back()->refs, 0);
}

TEST_F(ContainerTest, SharingTheScreenStopsTheCamerasBroadcastsWhenConfigured) {
    start();
    fillRoom();
    addLocalUser();
    RoomUserInfo self;
    container->GetUserManager()->GetUser(7, self);
    for (uint8_t id : {0, 1, 2}) {
        VideoChannel channel;
        channel.ID = id;
        // Channels 0 and 2 get state 2 and channel 1 gets state 0. Stop commands are expected for
        // 0 and 2 alone, so a channel that is not broadcasting causes no message.
        channel.State = id == 1 ? 0 : 2;
        self.VideoChannels.AddChannel(channel);
    }
    container->GetUserManager()->ModifyUser(7, self);
    // The session is set in the container and in the message writer, because the writer keeps its
    // own session ID and the commands go out through it.
    container->SetMainSessionID(12);
    container->GetMsgWriter()->SetSessionID(12);
    AVParam av;
    config->ReadAVParam(av);
    // The setting that turns this behaviour on. It is read when the host starts, so writing it
    // after start() is early enough.
    av.VNCShareStopVideoBrd = 1;
    config->WriteAVParam(av);
    VNCHostConfig host{};
    container->StartVncHost(host);
    std::vector<std::string> texts;
    for (size_t i = 0; i < factory.sessions.sent.size(); ++i) texts.push_back(factory.sessions.text(i));
    EXPECT_EQ(texts, Calls({"<cmd id=\"6509\"><UserID val=\"7\" /><Video><ID val=\"0\" /><State val=\"0\" "
                            "/></Video></cmd>",
                            "<cmd id=\"6509\"><UserID val=\"7\" /><Video><ID val=\"2\" /><State val=\"0\" "
                            "/></Video></cmd>"}));
}

struct AccessCase {
    const char* name;
    uint8_t dataState, markState;
    uint32_t mode;
};

TEST_F(ContainerTest, TheWhiteboardIsCreatedWithTheLocalUsersAccess) {
    // The presenter state is looked at first: data state 2 gives 65535, all 16 bits set, although
    // the mark state is 0. Without it, mark state 2 gives 1, and neither gives 0.
    const AccessCase cases[] = {
        {"presenter, even without annotation", 2, 0, 65535},
        {"may annotate", 0, 2, 1},
        {"view only", 0, 0, 0},
    };
    start();
    fillRoom();
    container->InitRoom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied so that the local user is present once, with this case's states. The
        // whiteboard component itself stays the one InitRoom created.
        container->GetUserManager()->Clear();
        addLocalUser(c.dataState, c.markState);
        factory.log.clear();
        // The variable just lends its address as the parent window.
        int parent = 0;
        EXPECT_EQ(container->CreateWhiteBoard(&parent, 0),
                  static_cast<IWMultiWhiteBoard*>(factory.whiteBoards.back()));
        // An existing board is destroyed before the new one is created, even in the first round.
        // The access mode comes last, after the board exists.
        EXPECT_EQ(factory.log.all(), Calls({"WhiteBoard.Destroy()",
                                            "WhiteBoard.Create(parent,2,77777777-8888,7,97,15,TCP:wb:1089)",
                                            "WhiteBoard.SetMaxCount(20)",
                                            "WhiteBoard.SetAccessMode(" + std::to_string(c.mode) + ")"}));
    }
    factory.whiteBoards.back()->results["Create"] = E_FAIL;
    int parent = 0;
    EXPECT_EQ(container->CreateWhiteBoard(&parent, 0), nullptr);
    EXPECT_TRUE(factory.frameLog.hasLine("Create WhiteBoard Failed.\n"));
}

TEST_F(ContainerTest, NetworkSettingsPreferTheLoginServerOrClearThePreference) {
    start();
    container->InitRoom();
    factory.sessions.loginServerIp = 0x0100007F;
    container->SetLoginSessionID(11);
    NetworkParam net;
    net.PreferLoginIP = 1;
    net.ReusePort = 0;
    factory.log.clear();
    EXPECT_TRUE(container->ApplyNetParam(net));
    net.PreferLoginIP = 0;
    EXPECT_TRUE(container->ApplyNetParam(net));
    EXPECT_EQ(factory.log.all(), Calls({"MultiAVMP.EnableReuseUdpPort(0)", "Sessions.SetPreferAddr(16777343)",
                                        "MultiAVMP.EnableReuseUdpPort(0)", "Sessions.SetPreferAddr(0)"}));
}

// --- File server -----------------------------------------------------------------------------

TEST_F(ContainerTest, FileServerLoginNamesTheUserAndTheProcessorAndLogsOutOnlyWhenLoggedIn) {
    start();
    fillRoom();
    EXPECT_FALSE(container->LoginFileServer(1)) << "no file manager yet";
    // A second call finds the file manager already there, returns true and creates nothing, as the
    // count of 1 shows.
    EXPECT_TRUE(container->InitFileManagerComponent());
    EXPECT_TRUE(container->InitFileManagerComponent());
    EXPECT_EQ(factory.fileManagers.size(), 1u);

    LoginParam login;
    config->ReadLoginParam(login);
    login.UnRegister = 1;
    login.UserLoginType = 3;
    config->WriteLoginParam(login);
    factory.log.clear();
    // The room number is passed through unchanged. With UnRegister 1 and UserLoginType 3 stored,
    // the argument before usernode is 0, where the InitRoom test sees 1.
    EXPECT_TRUE(container->LoginFileServer(99999999));
    EXPECT_EQ(
        factory.log.all(),
        Calls(
            {"FileManager.Logout()",
             "FileManager.Login(16,TCP:file:1089,1,99999999,0,usernode,alice,secret,rpw,FileSvrProcessor)"}));

    WFILELISTITEM item{};
    item.Guid.Data1 = 1;
    container->AddRoomFile(&item);
    factory.log.clear();
    container->LogoutFileServer();  // the login has not been confirmed
    EXPECT_EQ(factory.log.all(), Calls());
    // Plays the server's positive answer through the listener that the login registered, which is
    // the file server processor. From then on the container counts as logged in, and the next
    // logout reaches the file manager, clears the flag and empties the room's file list.
    factory.fileManagers.back()->listener->OnLoginResult(1, 0, 0, 0);
    container->LogoutFileServer();
    EXPECT_EQ(factory.log.all(), Calls({"FileManager.Logout()"}));
    EXPECT_FALSE(container->GetFileSvrMsgProcessor()->IsFileSvrLogined());
    EXPECT_TRUE(container->GetRoomFileList().empty());

    factory.results["FileManager"]["Initialize"] = E_FAIL;
    // The existing manager has to be released first, otherwise InitFileManagerComponent would
    // return true for it and the failing Initialize would not be reached. A manager that cannot be
    // initialised is not kept.
    container->ReleaseFileManagerComponet();
    EXPECT_FALSE(container->InitFileManagerComponent());
    EXPECT_EQ(container->GetFileManager(), nullptr);
    EXPECT_TRUE(factory.frameLog.hasLine("Initialize FileManager failed.\n"));
}

// --- Rooms, files, group rooms ---------------------------------------------------------------

RoomInfo room(uint32_t id, const wchar_t* name, const wchar_t* search, int64_t start, uint32_t number = 0) {
    RoomInfo r;
    r.RoomID = id;
    r.RoomName = name;
    r.SearchName = search;
    r.ActualStartTime = start;
    r.LoginRoomNo = number;
    return r;
}

// Builds a list entry identified by its first GUID field. wcsncpy adds no terminator when the text
// fills the count, so the structure is zeroed beforehand.
WFILELISTITEM file(uint32_t id, const wchar_t* name, const wchar_t* ext) {
    WFILELISTITEM f{};
    f.Guid.Data1 = id;
    std::wcsncpy(f.FileDisplayName, name, 63);
    std::wcsncpy(f.FileExName, ext, 15);
    return f;
}

// Keeps the order of the rooms, so the tests compare the sorting along with the selection.
std::vector<uint32_t> ids(const std::vector<RoomInfo>& rooms) {
    std::vector<uint32_t> out;
    for (const auto& r : rooms) out.push_back(r.RoomID);
    return out;
}

TEST_F(ContainerTest, RoomListOperations) {
    std::list<RoomInfo> rooms = {room(1, L"c", L"", 300, 11), room(2, L"a", L"Board meeting", 100, 12),
                                 room(3, L"b", L"", 200, 13)};
    container->AddRoomListInfo(rooms);
    struct Search {
        const wchar_t* text;
        std::vector<uint32_t> found;
    };
    // Sorted by start time 100, 200, 300, the rooms come out as 2, 3, 1, although they were added
    // as 1, 2, 3. Null and empty text both mean no filter. "BOARD" finds room 2 through its
    // SearchName "Board meeting", regardless of case.
    const Search searches[] = {
        {nullptr, {2, 3, 1}},  // every room, earliest start first
        {L"", {2, 3, 1}},
        {L"BOARD", {2}},
        {L"zzz", {}},
    };
    for (const auto& s : searches) {
        std::vector<RoomInfo> out;
        EXPECT_EQ(container->SearchRoomList(const_cast<wchar_t*>(s.text), out), int(s.found.size()));
        EXPECT_EQ(ids(out), s.found);
    }

    // Added twice: listed twice, and the first copy answers.
    std::list<RoomInfo> again = {room(2, L"second copy", L"", 0)};
    container->AddRoomListInfo(again);
    EXPECT_EQ(container->GetRoomList().size(), 4u);
    RoomInfo found;
    ASSERT_TRUE(container->GetRoomInfoByRoomID(2, found));
    EXPECT_EQ(found.RoomName, L"a");
    ASSERT_TRUE(container->GetRoomInfoByLoginRoomNo(13, found));
    EXPECT_EQ(found.RoomID, 3u);
    EXPECT_FALSE(container->GetRoomInfoByLoginRoomNo(99, found));

    EXPECT_TRUE(container->SetCurrentRoomByRoomID(3));
    EXPECT_EQ(container->GetCurrentRoom().RoomName, L"b");
    // An unknown ID returns false and leaves the current room as it was, so a failed choice does
    // not lose the room.
    EXPECT_FALSE(container->SetCurrentRoomByRoomID(77));
    EXPECT_EQ(container->GetCurrentRoom().RoomName, L"b");
    // Each call removes one copy. Room 2 is listed twice, so two calls succeed and the third finds
    // nothing.
    EXPECT_TRUE(container->DelRoom(2));
    EXPECT_TRUE(container->DelRoom(2));
    EXPECT_FALSE(container->DelRoom(2));

    // For a non-empty name the output is left untouched; for an empty one it is cleared. Callers
    // should therefore set the output before the call.
    std::wstring in = L"name", out = L"kept";
    container->GetPinYinString(in, out);
    EXPECT_EQ(out, L"kept");
    in.clear();
    container->GetPinYinString(in, out);
    EXPECT_EQ(out, L"");

    container->SetKeyCode("k1");
    // Null is ignored and does not clear the key set before.
    container->SetKeyCode(nullptr);
    std::string key;
    container->GetKeyCode(key);
    EXPECT_EQ(key, "k1");
}

TEST_F(ContainerTest, RoomFileOperations) {
    std::list<WFILELISTITEM> out;
    EXPECT_FALSE(container->SearchFile(nullptr, out)) << "an empty list";
    // The loop variable is gone after each pass, so the container has to store a copy of the entry
    // behind the pointer.
    for (auto f : {file(1, L"Report", L".pdf"), file(2, L"Plan", L"doc"), file(3, L"Report", L".pdf")})
        container->AddRoomFile(&f);
    struct Search {
        const wchar_t* text;
        std::vector<uint32_t> found;
    };
    // The text is searched in name and extension joined together, without regard to case. "port.p"
    // spans the end of "Report" and the start of ".pdf"; "plandoc" matches "Plan" and "doc"
    // because no dot is inserted between them. The return value tells whether anything was found.
    const Search searches[] = {
        {nullptr, {1, 2, 3}}, {L"PDF", {1, 3}}, {L"port.p", {1, 3}}, {L"plandoc", {2}}, {L"xls", {}}};
    for (const auto& s : searches) {
        out.clear();
        EXPECT_EQ(container->SearchFile(const_cast<wchar_t*>(s.text), out), !s.found.empty());
        std::vector<uint32_t> found;
        for (const auto& f : out) found.push_back(f.Guid.Data1);
        EXPECT_EQ(found, s.found);
    }

    _GUID one{};
    one.Data1 = 1;
    _GUID three{};
    three.Data1 = 3;
    _GUID folder{};
    folder.Data1 = 50;
    _GUID missing{};
    missing.Data1 = 77;
    const std::wstring longName(100, L'x');
    // The name of 100 characters is cut to 63, leaving room for the terminator. An unknown GUID
    // and a null pointer must be harmless, so three files are still there after these calls.
    container->RenameRoomFile(one, longName.c_str());
    container->RenameRoomFile(missing, L"nothing");
    container->MoveFile(three, folder);
    container->DelRoomFile(&missing);
    container->DelRoomFile(nullptr);
    // A reference to the container's own list and not a copy, which is why it shows the deletion
    // of the first file below without being fetched again.
    const auto& files = container->GetRoomFileList();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(std::wstring(files.front().FileDisplayName), std::wstring(63, L'x')) << "cut to the field";
    EXPECT_EQ(files.back().GuidParent.Data1, 50u);
    container->DelRoomFile(&one);
    EXPECT_EQ(files.front().Guid.Data1, 2u);

    WFILELISTITEM root = file(9, L"root", L"");
    container->SetWBRoot(&root);
    container->SetWBRoot(nullptr);
    WFILELISTITEM back{};
    container->GetWBRoot(back);
    EXPECT_EQ(back.Guid.Data1, 9u);
    container->ClearRoomFileList();
    EXPECT_TRUE(container->GetRoomFileList().empty());
}

GroupRoomInfo group(uint32_t id, const char* token, const char* addr, const char* node) {
    GroupRoomInfo g;
    g.RoomID = id;
    g.Theme = L"theme" + std::to_wstring(id);
    g.Token = token;
    g.SrvAddr = addr;
    g.RoomSrvNodeID = node;
    // Adds one member, user 7, so a test can tell whether a group room was taken over together
    // with its participants.
    g.Users[7].Right = 1;
    return g;
}

TEST_F(ContainerTest, GroupRoomListOperations) {
    container->AddGroupRoom({group(5, "t", "a", "n"), group(6, "t", "a", "n"), group(5, "t2", "a", "n")});
    // Room 5 is in the list twice and its ID is given twice; afterwards both entries are gone and
    // room 6 is untouched.
    std::list<uint32_t> del = {5, 5};
    container->DelGroupRoom(del);
    ASSERT_EQ(container->GetGroupRoomList().size(), 1u);
    EXPECT_EQ(container->GetGroupRoomList().front().RoomID, 6u);

    // Server address, token and node differ from the stored entry, and so do theme and duration.
    // The checks below separate the first three, which are taken over, from the last two, which
    // stay "theme6" and 0.
    GroupRoomInfo update = group(6, "newtoken", "TCP:new:1", "newnode");
    update.Theme = L"other";
    update.Duration = 99;
    container->UpdateGroupRoomInfo(update);
    GroupRoomInfo got;
    ASSERT_TRUE(container->GetGroupRoomInfo(6, got));
    EXPECT_EQ(got.Token, "newtoken");
    EXPECT_EQ(got.SrvAddr, "TCP:new:1");
    EXPECT_EQ(got.RoomSrvNodeID, "newnode");
    EXPECT_EQ(got.Theme, L"theme6") << "only the server data changes";
    EXPECT_EQ(got.Duration, 0u);

    // For an ID not yet in the list, the update adds the complete record instead of just its
    // server data.
    container->UpdateGroupRoomInfo(group(8, "t", "a", "n"));
    ASSERT_TRUE(container->GetGroupRoomInfo(8, got));
    EXPECT_EQ(got.Users.count(7), 1u) << "appended with its members";
    EXPECT_FALSE(container->GetGroupRoomInfo(99, got));
}

TEST_F(ContainerTest, SwitchingIntoAGroupRoomAndBack) {
    start();
    fillRoom();
    container->InitRoom();
    addLocalUser();
    RoomUserInfo other;
    other.UserID = 9;
    container->GetUserManager()->AddUser(other);
    container->SetLoginSessionID(11);
    container->SetMainSessionID(12);
    container->GetRoomConfig()->EnableWB = 1;
    // Room 5 has a server address and can be entered. Room 6 has an empty one, which must be
    // refused before anything is closed or sent.
    container->AddGroupRoom({group(5, "gtoken", "TCP:group:1089", "gnode"), group(6, "t", "", "n")});

    EXPECT_FALSE(container->SwitchGroupRoom()) << "not in a group room";
    EXPECT_FALSE(container->ReadySwitchGroupRoom(6)) << "no server address";
    EXPECT_FALSE(container->ReadySwitchGroupRoom(77));
    factory.sessions.sent.clear();
    factory.log.clear();
    // Preparing the switch leaves the media component, the whiteboard and login session 11, but
    // not the main room: session 12 stays open and is kept as the main room session. The last of
    // the three packets goes out on it and reports the new group state of user 7.
    ASSERT_TRUE(container->ReadySwitchGroupRoom(5));
    EXPECT_EQ(factory.log.all(), Calls({"MultiAVMP.Logout()", "Sessions.CloseSession(11)",
                                        "MultiAVMP.Logout()", "WhiteBoard.Destroy()"}));
    ASSERT_EQ(factory.sessions.sent.size(), 3u);
    EXPECT_EQ(factory.sessions.sent[2].session, 12);
    EXPECT_EQ(factory.sessions.text(2),
              "<cmd id=\"6509\"><UserID val=\"7\" /><GroupState val=\"2\" /></cmd>");
    EXPECT_TRUE(container->IsInGroupRoom());
    EXPECT_EQ(container->GetMainRoomSessionID(), 12);
    EXPECT_EQ(container->GetMainSessionID(), 0);
    EXPECT_EQ(container->GetLoginSessionID(), 0);
    const RoomInfo& current = container->GetCurrentRoom();
    EXPECT_EQ(current.RoomID, 5u);
    EXPECT_EQ(current.RoomName, L"theme5");
    EXPECT_EQ(current.Token, "gtoken");
    EXPECT_EQ(current.RoomSrvNodeID, "gnode");
    EXPECT_EQ(current.RoomUserID, 7u);
    ASSERT_EQ(current.SrvList.size(), 1u);
    EXPECT_EQ(current.SrvList[0].SrvAddr, "TCP:group:1089");
    EXPECT_EQ(current.RoomNodeID, "node1") << "kept until the enter reply";
    // The main room's record, configuration and both participants have moved to the main room
    // copies, while the current participant list starts empty for the group room.
    EXPECT_EQ(container->GetMainRoomInfo()->RoomID, 4001u);
    EXPECT_EQ(container->GetMainRoomConfig()->EnableWB, 1);
    EXPECT_EQ(container->GetMainRoomUserManager()->GetUserCount(), 2u);
    EXPECT_EQ(container->GetMainRoomUserManager()->GetLocalUserID(), 7u);
    EXPECT_EQ(container->GetUserManager()->GetUserCount(), 0u);

    // A second preparation changes nothing.
    factory.log.clear();
    EXPECT_FALSE(container->ReadySwitchGroupRoom(5));
    EXPECT_EQ(factory.log.all(), Calls());
    EXPECT_FALSE(container->SwitchMainRoom()) << "ReadySwitchMainRoom comes first";

    // Stands for the data that arrives on entering the group room: a new media server link and a
    // new session 14. GUID and check code stay as they were, so the login differs from the main
    // room's in its link alone.
    container->GetRoomSrvInfo()->AVSrvAddrLink = "TCP:groupav:1";
    container->SetMainSessionID(14);
    EXPECT_TRUE(container->SwitchGroupRoom());
    EXPECT_EQ(factory.log.only("MultiAVMP.Login"),
              Calls({"MultiAVMP.Login(11111111-2222,7,99,13,TCP:groupav:1,notify(203))"}));

    factory.log.clear();
    ASSERT_TRUE(container->ReadySwitchMainRoom());
    // Only the group room's session 14 is closed; 12 was open all along. The saved room and server
    // records become current again, so the login that follows uses TCP:av:1089.
    EXPECT_EQ(factory.log.only("Sessions."), Calls({"Sessions.CloseSession(14)"}));
    EXPECT_FALSE(container->IsInGroupRoom());
    EXPECT_EQ(container->GetCurrentRoom().RoomID, 4001u);
    EXPECT_EQ(container->GetRoomSrvInfo()->AVSrvAddrLink, "TCP:av:1089");
    EXPECT_EQ(container->GetMainRoomSessionID(), 12) << "the running meeting takes it back";
    EXPECT_TRUE(container->SwitchMainRoom());
    EXPECT_EQ(factory.log.only("MultiAVMP.Login"),
              Calls({"MultiAVMP.Login(11111111-2222,7,99,13,TCP:av:1089,notify(203))"}));
}

TEST_F(ContainerTest, LayoutChangesAndRoles) {
    // The room mode and the participant states that go in, and the three answers expected from
    // EnableChangeWnd, IsDataUser and IsHostUser.
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t selfRight, selfData;
        bool otherPresents;
        bool localListed;
        bool enable, data, host;
    };
    // In mode 0 anyone may change the layout until another participant presents. In mode 1 it
    // takes right 3 (host) or data state 2 (presenter). The two roles are independent: the host is
    // not a data user and the presenter is not a host. If the local user is missing from the list,
    // all three answers are false.
    const Case cases[] = {
        {"free room without a presenter", 0, 0, 0, false, true, true, false, false},
        {"free room with someone else presenting", 0, 0, 0, true, true, false, false, false},
        {"host", 1, 3, 0, false, true, true, false, true},
        {"presenter", 1, 0, 2, false, true, true, true, false},
        {"attendee in a controlled room", 1, 0, 0, false, true, false, false, false},
        {"local user not listed", 1, 0, 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new container without Init is enough, since the three questions are answered from the
        // current room and the participant list alone.
        CConfDataContainer cc;
        cc.GetCurrentRoom().Mode = c.mode;
        IUserManager* users = cc.GetUserManager();
        users->SetLocalUserID(7);
        if (c.localListed) {
            RoomUserInfo self;
            self.UserID = 7;
            self.Right = c.selfRight;
            self.DataState = c.selfData;
            users->AddUser(self);
        }
        if (c.otherPresents) {
            RoomUserInfo other;
            other.UserID = 9;
            other.DataState = 2;
            users->AddUser(other);
        }
        EXPECT_EQ(cc.EnableChangeWnd(), c.enable);
        EXPECT_EQ(cc.IsDataUser(), c.data);
        EXPECT_EQ(cc.IsHostUser(), c.host);
    }
}

}  // namespace
