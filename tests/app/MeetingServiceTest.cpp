// The meeting service over fake core actions (web-service results from a thread of their own,
// request time-out 50 ms) inside a real application object: each failure gives exactly one
// response with its text, the join's checks and the configuration it writes, dropped late
// results, the pager, the request timers, and requests of different actions side by side.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "ServicesSupport.h"
#include "app/flow/MeetingImpl.h"
#include "app/flow/MeetingProcess.h"
#include "app/shell/NetworkChecker.h"
#include "core/config/ConfConfig.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"

namespace {

using apptest::FakeCoreState;
using apptest::HubResponses;
using apptest::spinUntil;

// The service runs in a real application over the fake actions. A test calls `impl` directly,
// delivers the core's results through `core` and reads the answers from `hub`.
class MeetingService : public ::testing::Test {
protected:
    void SetUp() override {
        rig.seams.meetingCore = [this] { return new apptest::FakeMeetingCore(core); };
        ASSERT_TRUE(rig.start());
        impl = rig.app().getMeetingProcess()->getMeetingImpl();
        // 50 ms is shorter than the 80 ms that responses() waits at its end, so a timer that was
        // not stopped shows up there as an extra response.
        impl->setRequestTimeout(50);
        container = rig.app().getContainer();
    }
    // As the first member, `rig` would otherwise be destroyed last, after the core state and the
    // recorder.
    void TearDown() override { rig.destroy(); }

    // Handles events until `n` responses have come, then a little longer for a stray one.
    bool responses(size_t n) {
        // With `n` 0 the condition holds at once and just the quiet wait below remains.
        const bool reached = spinUntil([&] { return hub.entries.size() >= n; }, std::chrono::seconds(5));
        // A late extra response would come in this window.
        spinUntil([] { return false; }, std::chrono::milliseconds(80));
        return reached;
    }

    LoginParam login() {
        LoginParam param;
        container->GetConfConfig()->ReadLoginParam(param);
        return param;
    }

    apptest::AppRig rig;
    std::shared_ptr<FakeCoreState> core = std::make_shared<FakeCoreState>();
    HubResponses hub;
    MeetingImpl* impl = nullptr;
    IConfDataContainer* container = nullptr;
};

// `run` triggers one failure and gets all it needs as parameters, so the rows can be constants
// that capture nothing. `signal` and `text` describe the one response expected.
struct FailureCase {
    const char* what;
    std::function<void(MeetingImpl&, FakeCoreState&, IConfDataContainer&)> run;
    const char* signal;
    const char* text;
};

// Server code 59 and room code 0x2115 have texts of their own in the two tables.
const FailureCase kFailures[] = {
    {"join without a number", [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) { m.join(0, "Ann", ""); },
     "join", "会议ID为空或者用户名为空"},
    {"start, create not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         c.addOk = false;
         m.start();
     },
     "start", "开始会议失败"},
    {"schedule, create not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         c.addOk = false;
         m.schedule(ScheduleRequest());
     },
     "schedule", "预约会议失败"},
    {"delete not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         c.deleteOk = false;
         m.delete_(7);
     },
     "delete", "删除会议失败"},
    {"join, start-up not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer& k) {
         // The fake sets no error itself, so the row supplies the last error that the service
         // turns into its text.
         c.startupOk = false;
         k.SetLastError(0x2115);
         m.join(123, "Ann", "");
     },
     "join", "该会议室号不存在，请重新输入！"},
    {"selected room, start-up not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer& k) {
         c.startupOk = false;
         k.SetLastError(0x2103);
         m.simpleStart();
     },
     "start", "会议室人数已满!"},
    {"start-up not startable after a created meeting: the core's table",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer& k) {
         // This failure takes two stages: start() creates a meeting, and the successful result
         // then runs the start-up, which is refused. The text has to come from the core's table
         // although a web-service result led here.
         c.startupOk = false;
         k.SetLastError(0x2115);
         m.start();
         c.addResult(0);
     },
     "start", "该会议室号不存在，请重新输入！"},
    {"list not startable",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer& k) {
         c.listOk = false;
         k.SetLastError(258);
         m.refreshList();
     },
     "list", "启动视频采集设备失败,请检查设备是否工作正常!"},
    {"create result not 0 (start)",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.start();
         c.addResult(59);
     },
     "start", "你最多只能创建100个会议"},
    {"create result not 0 (schedule): the web-service table",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.schedule(ScheduleRequest());
         c.addResult(59);
     },
     "schedule", "你最多只能创建100个会议"},
    {"mail not handed over",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         // The mail is tried once the meeting exists and there are invitees, so the row needs both
         // an address and a successful create result.
         c.mailOk = false;
         ScheduleRequest request;
         request.invitees = "bob@example.com";
         m.schedule(request);
         c.addResult(0);
     },
     "schedule", "发送邮件失败"},
    {"start-up result not 0 (start)",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.simpleStart();
         c.startupResult(0x2109);
     },
     "start", "会议室密码错误!"},
    {"start-up result not 0 (join)",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.join(123, "Ann", "");
         c.startupResult(0x210B);
     },
     "join", "会议室已过期!"},
    {"delete result not 0",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.delete_(7);
         c.deleteResult(21);
     },
     "delete", "不存在该数据信息或操作失败"},
    {"room to delete not listed",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         // The result is 0, yet room 7 is not in the container's list, so the service still has to
         // answer with a failure.
         m.delete_(7);
         c.deleteResult(0);
     },
     "delete", "删除会议失败"},
    {"list result not 0",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.refreshList();
         c.listResult(-65536);
     },
     "list", "连接到服务器失败!"},
    {"no session to the server (start)",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.simpleStart();
         c.startup->OnSessionCreateFailed();
     },
     "start", "连接到服务器失败！"},
    {"no session to the server (join)",
     [](MeetingImpl& m, FakeCoreState& c, IConfDataContainer&) {
         m.join(123, "Ann", "");
         c.startup->OnSessionCreateFailed();
     },
     "join", "连接到服务器失败！"},
    {"network lost (start)",
     [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) {
         // The change arrives while the create result is outstanding. It must answer the request
         // and stop its timer, or a time-out would follow as a second response.
         m.start();
         emit NetworkChecker::instance()->sig_change(0);
     },
     "start", "网络连接似乎已断开,请检查并重试"},
    {"network lost (join)",
     [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) {
         m.join(123, "Ann", "");
         emit NetworkChecker::instance()->sig_change(0);
     },
     "join", "网络连接似乎已断开,请检查并重试"},
    {"network lost (schedule)",
     [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) {
         m.schedule(ScheduleRequest());
         emit NetworkChecker::instance()->sig_change(0);
     },
     "schedule", "网络连接似乎已断开,请检查并重试"},
    {"start times out", [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) { m.start(); }, "start",
     "服务器超时"},
    {"schedule times out", [](MeetingImpl& m, FakeCoreState&, IConfDataContainer&) { m.schedule(ScheduleRequest()); },
     "schedule", "服务器超时"},
};

TEST_F(MeetingService, EachFailureGivesExactlyOneResponseWithItsText) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.what);
        // The statement below resets the script and the calls but carries the notify pointers
        // over, as results are delivered through them.
        hub.entries.clear();
        *core = FakeCoreState{{}, true, true, true, true, true, {}, core->startup, core->add, core->listAndDelete,
                              core->mail};
        // Keeps an error set by an earlier row from giving this one its text.
        container->SetLastError(0);
        c.run(*impl, *core, *container);
        ASSERT_TRUE(responses(1));
        ASSERT_EQ(hub.entries.size(), 1u) << hub.entries.back().signal;
        const HubResponses::Entry& e = hub.entries[0];
        EXPECT_EQ(e.signal, c.signal);
        // Only the mail fails after the meeting was scheduled.
        EXPECT_EQ(e.ok, std::string(c.text) == "发送邮件失败");
        EXPECT_EQ(e.message, c.text);
        // Web-service results come from a thread of their own; the service has to bring them to
        // the main thread before it answers.
        EXPECT_TRUE(e.mainThread);
        if (e.signal == "list") {
            // The list keeps the result, so that the flow knows a missing connection.
            EXPECT_EQ(e.errorCode, std::string(c.what) == "list result not 0" ? -65536 : -1);
        } else if (e.signal != "schedule") {
            // The schedule's signal carries no code and the recorder fills in -1 for it, so there
            // is nothing to compare.
            EXPECT_EQ(e.errorCode, -1);
        }
        // A late result of a timed-out start or a cancelled one starts nothing.
        if (std::string(c.what) == "start times out") {
            // The row's one response is in already, so responses(1) just waits out the quiet time.
            // The late success must neither run the start-up nor answer again.
            core->addResult(0);
            responses(1);
            EXPECT_EQ(core->count("startup"), 0);
            EXPECT_EQ(hub.entries.size(), 1u);
        }
    }
}

TEST_F(MeetingService, ARejectedJoinLeavesTheConfigurationByteForByte) {
    // Start-up's own settings are written on the saver thread; they land before the count.
    if (auto* config = dynamic_cast<CConfConfig*>(container->GetConfConfig())) {
        ASSERT_TRUE(config->FlushSaves());
    }
    const std::string before = apptest::readFile(rig.appDir() + "/config.xml");
    // An empty text on both sides would let the final comparison pass without proving anything.
    ASSERT_FALSE(before.empty());
    // A zero number, a negative number and an empty name are each answered with a response, and
    // none may reach the core or the configuration.
    impl->join(0, "Ann", "");
    impl->join(-1, "Ann", "");
    impl->join(123, "", "");
    ASSERT_TRUE(responses(3));
    EXPECT_EQ(hub.entries.size(), 3u);
    EXPECT_EQ(core->count("startup"), 0);
    EXPECT_EQ(apptest::readFile(rig.appDir() + "/config.xml"), before);
}

TEST_F(MeetingService, AJoinWritesTheCutNameOrTheOwnIdentity) {
    LoginParam param = login();
    param.UserNameList = {L"owner@example.com"};
    container->GetConfConfig()->WriteLoginParam(param);

    // Another user's room: the typed name, cut to 64 bytes, as a guest.
    impl->join(555, QString(70, QLatin1Char('a')), "ann@example.com");
    EXPECT_EQ(core->count("startup"), 1);
    EXPECT_EQ(core->email, "ann@example.com");
    LoginParam guest = login();
    EXPECT_TRUE(guest.UnRegister);
    // Seventy letters of one byte each come out as 64. The cut name becomes the last user name and
    // the single entry of the nickname list.
    EXPECT_EQ(guest.LastUserName, std::wstring(64, L'a'));
    EXPECT_EQ(guest.NickNameList, std::vector<std::wstring>{std::wstring(64, L'a')});
    EXPECT_EQ(guest.LoginRoomID, 555u);
    EXPECT_EQ(container->GetCurrentRoom().LoginRoomNo, 555u);
    core->startupResult(0);

    // One of the user's own rooms: made current, under the signed-in account.
    RoomInfo own;
    // The user joins by LoginRoomNo, 123456; the listed room with that number makes RoomID 77 the
    // current room.
    own.RoomID = 77;
    own.LoginRoomNo = 123456;
    std::list<RoomInfo> rooms{own};
    container->AddRoomListInfo(rooms);
    impl->join(123456, "Ann", "");
    LoginParam mine = login();
    // The typed "Ann" is not used: for an own room the account's name is written and the guest
    // mark is taken back.
    EXPECT_FALSE(mine.UnRegister);
    EXPECT_EQ(mine.LastUserName, L"owner@example.com");
    EXPECT_EQ(container->GetCurrentRoom().RoomID, 77u);
    core->startupResult(0);
    ASSERT_TRUE(responses(2));
    EXPECT_EQ(hub.names(), (std::vector<std::string>{"join", "join"}));
    EXPECT_TRUE(hub.entries[0].ok && hub.entries[1].ok);
}

TEST_F(MeetingService, ALateCreateResultAfterCancelStartIsDropped) {
    impl->start();
    impl->cancelStart();
    // The result reports success, so without the cancel it would go on to run the start-up.
    core->addResult(0);
    responses(0);
    EXPECT_EQ(core->count("startup"), 0);
    EXPECT_TRUE(hub.entries.empty());
    // Neither does its timer report.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(hub.entries.empty());
}

TEST_F(MeetingService, ThePagerStopsAtTheLastPageAndRefreshStartsAgain) {
    MeetingListPage last;
    // 40 meetings at 15 a page need 3 pages (15 + 15 + 10), so page 3 is the last: no request goes
    // out and no response comes.
    last.PageNo = 3;
    last.PageSize = 15;
    last.PageCount = 3;
    last.TotalCount = 40;
    container->SetMeetingListPage(last);
    impl->loadListNextPage(true);
    responses(0);
    EXPECT_TRUE(core->calls.empty());
    EXPECT_TRUE(hub.entries.empty());

    MeetingListPage first = last;
    first.PageNo = 1;
    // From page 1 the pager asks for page 2 and marks the response as one to append. The refresh
    // goes back to page 1, and its response is not marked.
    container->SetMeetingListPage(first);
    impl->loadListNextPage(true);
    core->listResult(0);
    impl->refreshList();
    core->listResult(0);
    ASSERT_TRUE(responses(2));
    EXPECT_EQ(core->calls, (std::vector<std::string>{"list(2,15)", "list(1,15)"}));
    EXPECT_TRUE(hub.entries[0].ok && hub.entries[0].appendPage);
    EXPECT_TRUE(hub.entries[1].ok && !hub.entries[1].appendPage);
}

TEST_F(MeetingService, TwoTimersOfDifferentRequestsEndSeparately) {
    impl->setRequestTimeout(150);
    impl->schedule(ScheduleRequest());
    impl->simpleStart();
    // The start is answered at once while the schedule stays without a result. If ending the start
    // also stopped the schedule's timer, the second response would not come.
    core->startupResult(0);
    ASSERT_TRUE(responses(2));
    ASSERT_EQ(hub.names(), (std::vector<std::string>{"start", "schedule"}));
    EXPECT_TRUE(hub.entries[0].ok);
    EXPECT_FALSE(hub.entries[1].ok);
    EXPECT_EQ(hub.entries[1].message, "服务器超时");
}

TEST_F(MeetingService, AListRefreshAndAScheduleDuringAStartLeaveTheStartsResponse) {
    // Long enough for the whole exchange: only the results end the requests here.
    impl->setRequestTimeout(10000);
    // Start and schedule get their create results through the same notify pointer, so the results
    // have to reach the requests in the order in which these were made.
    impl->start();
    impl->refreshList();
    impl->schedule(ScheduleRequest());
    core->addResult(0);   // the start's meeting
    core->listResult(0);  // the list
    core->addResult(0);   // the schedule's meeting: answered, then the list again
    // The worker's results are handled on the main thread once events run, so the schedule's list
    // refresh is requested during this wait and its result may come only afterwards. The start has
    // no response yet, as it has moved on to its start-up.
    ASSERT_TRUE(responses(2));
    core->listResult(0);
    ASSERT_TRUE(responses(3));
    core->startupResult(0);
    ASSERT_TRUE(responses(4));
    EXPECT_EQ(hub.names(), (std::vector<std::string>{"list", "schedule", "list", "start"}));
    EXPECT_TRUE(hub.entries[1].ok && hub.entries[1].sendEmail);
    EXPECT_TRUE(hub.entries[3].ok);
    // The schedule's create result must not enter a meeting, so the one start-up is the start's.
    EXPECT_EQ(core->count("startup"), 1);
}

TEST_F(MeetingService, AScheduleWithInviteesAnswersWithTheMailsResult) {
    ScheduleRequest request;
    request.subject = "Plan";
    request.invitees = "bob@example.com";
    container->GetProcessingRoomInfo().RoomID = 31;
    impl->schedule(request);
    core->addResult(0);
    responses(0);
    // Handed over is not sent: nothing yet.
    EXPECT_TRUE(hub.entries.empty());
    // That nothing came in 80 ms also shows that the 50 ms timer no longer runs while the mail is
    // on its way.
    EXPECT_EQ(core->count("mail(bob@example.com,31)"), 1);
    core->mailResult(65536 + 3);
    ASSERT_TRUE(responses(1));
    ASSERT_EQ(hub.entries.size(), 1u);
    // The meeting exists although the mail failed, so `ok` stays true, and `sendEmail` and the
    // text tell of the mail.
    EXPECT_TRUE(hub.entries[0].ok);
    EXPECT_FALSE(hub.entries[0].sendEmail);
    EXPECT_EQ(hub.entries[0].message, "网络错误");
    EXPECT_EQ(core->count("list(1,15)"), 1);

    impl->schedule(request);
    core->addResult(0);
    // The first response is still recorded, so this just waits out the quiet time, in which the
    // create result is handled and the second mail handed over.
    responses(1);
    core->mailResult(0);
    ASSERT_TRUE(responses(2));
    EXPECT_TRUE(hub.entries[1].ok && hub.entries[1].sendEmail);
    EXPECT_EQ(hub.entries[1].message, "");
}

}  // namespace
