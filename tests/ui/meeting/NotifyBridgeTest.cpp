// The notify bridge alone, over a container with a real user manager: each notice gives its
// signals in the order the meeting manager's window steps depend on (a step before or after
// the signal the windows and panels see), and only the notices of the local user give the
// local steps.
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/NullConfDataContainer.h"
#include "core/records/UserManager.h"
#include "ui/meeting/MeetingNotifyBridge.h"

namespace {

// The two ids must stay distinct, and 55 must stay unused, because one case passes 55 as a user
// the manager does not hold. A changed id also has to be changed in the expected strings, which
// spell 7 and 9 out.
constexpr uint32_t kLocal = 7;
constexpr uint32_t kOther = 9;

// Overrides just the user manager and the in-meeting flag; the rest comes from the null base. The
// manager is a member handed out by address, so that pointer is good only while this object lives.
class Container : public kvtest::NullConfDataContainer {
public:
    IUserManager* GetUserManager() override { return &users; }
    bool IsInMeeting() override { return inMeeting; }
    CUserManager users;
    bool inMeeting = true;
};

// Each camera pair is channel ID first, then state, so {2, 2} is channel 2 in state 2. Audio is
// set present with state 1 for everyone, which is where the 1 in the expected
// "userAudioState(9,1)" comes from.
RoomUserInfo participant(uint32_t id, uint8_t right, std::vector<std::pair<uint8_t, uint8_t>> cameras) {
    RoomUserInfo user;
    user.UserID = id;
    user.Right = right;
    user.Audio.Present = 1;
    user.Audio.State = 1;
    for (const auto& camera : cameras) {
        VideoChannel channel;
        channel.ID = camera.first;
        channel.State = camera.second;
        user.VideoChannels.AddChannel(channel);
    }
    return user;
}

// Taking unsigned values makes a BYTE print as a number instead of a character and a bool as 1 or
// 0: {7, 2, true} gives "(7,2,1)".
std::string args(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return "(" + out + ")";
}

// Every signal of the bridge, in the order emitted.
std::vector<std::string> record(MeetingNotifyBridge& b, const std::function<void()>& notice) {
    std::vector<std::string> log;
    // Context object for the connections. They end when it is destroyed on return, so no later
    // signal can reach the lambdas, which hold references to the locals of this call.
    QObject scope;
    auto add = [&log](std::string line) { log.push_back(std::move(line)); };
    // Bridge and scope live in the same thread, so each slot runs inside the emit itself. The log
    // therefore follows the order of emission, whatever the order of the connects here.
    QObject::connect(&b, &MeetingNotifyBridge::userEnter, &scope,
                     [&](RoomUserInfo& u) { add("userEnter" + args({u.UserID})); });
    QObject::connect(&b, &MeetingNotifyBridge::userLeave, &scope,
                     [&](DWORD id) { add("userLeave" + args({id})); });
    QObject::connect(&b, &MeetingNotifyBridge::userLeft, &scope,
                     [&](DWORD id) { add("userLeft" + args({id})); });
    QObject::connect(&b, &MeetingNotifyBridge::userAudioState, &scope, [&](DWORD id, BYTE s) {
        add("userAudioState" + args({id, s}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::dataStateArriving, &scope,
                     [&](DWORD id, BYTE s, bool localNotHost) {
                         add("dataStateArriving" + args({id, s, localNotHost}));
                     });
    QObject::connect(&b, &MeetingNotifyBridge::userDataState, &scope, [&](DWORD id, BYTE s) {
        add("userDataState" + args({id, s}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::hostNotifySignal, &scope,
                     [&](DWORD id) { add("hostNotifySignal" + args({id})); });
    QObject::connect(&b, &MeetingNotifyBridge::localBecamePresenter, &scope,
                     [&] { add("localBecamePresenter"); });
    // Logged as id, state, channel, so "videoStateArriving(9,2,1)" is user 9, state 2, channel 1.
    QObject::connect(&b, &MeetingNotifyBridge::videoStateArriving, &scope, [&](DWORD id, BYTE s, BYTE c) {
        add("videoStateArriving" + args({id, s, c}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::userVideoState, &scope, [&](DWORD id, BYTE s, BYTE c) {
        add("userVideoState" + args({id, s, c}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::enteredCameraOpen, &scope, [&](DWORD id, BYTE c) {
        add("enteredCameraOpen" + args({id, c}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::userVNCState, &scope, [&](DWORD id, BYTE s) {
        add("userVNCState" + args({id, s}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::userWBMarkState, &scope, [&](DWORD id, BYTE s) {
        add("userWBMarkState" + args({id, s}));
    });
    QObject::connect(&b, &MeetingNotifyBridge::localWBMarkState, &scope, [&](DWORD id, BYTE s) {
        add("localWBMarkState" + args({id, s}));
    });
    // Built by hand because args takes numbers only. An empty name leaves nothing between the
    // commas, as in "knockUser(9,,out)".
    QObject::connect(&b, &MeetingNotifyBridge::knockUser, &scope,
                     [&](DWORD id, const wchar_t* name, bool in) {
                         add("knockUser(" + std::to_string(id) + "," +
                             QString::fromWCharArray(name).toStdString() + "," + (in ? "in" : "out") + ")");
                     });
    QObject::connect(&b, &MeetingNotifyBridge::meetingNameChanged, &scope,
                     [&](const QString& name) { add("meetingNameChanged(" + name.toStdString() + ")"); });
    // Runs only after all the connects; a signal emitted earlier would be missing from the log.
    notice();
    return log;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. An empty expected list is a real check: the notice must emit none of the
// recorded signals.
struct Case {
    const char* name;
    bool inMeeting;
    std::function<void(MeetingNotifyBridge&)> notice;
    std::vector<std::string> expected;
};

class NotifyBridge : public ::testing::TestWithParam<Case> {
protected:
    // The users and the meeting flag are in place before the bridge gets the container, so the
    // notice under test meets a finished state. Nothing is recorded yet, so signals given during
    // setup would not count.
    void SetUp() override {
        container.users.SetLocalUserID(kLocal);
        RoomUserInfo local = participant(kLocal, 0, {});
        container.users.AddUser(local);
        // Channels 1 and 3 are being opened, 2 is open.
        RoomUserInfo other = participant(kOther, 0, {{1, 1}, {2, 2}, {3, 1}});
        container.users.AddUser(other);
        container.inMeeting = GetParam().inMeeting;
        bridge.setContainer(&container);
    }
    // Declared before the bridge, so it is destroyed after it and the pointer given to
    // setContainer stays good for the bridge's whole life.
    Container container;
    MeetingNotifyBridge bridge;
};

// Compares the whole log, so a missing, extra or swapped signal fails the case.
TEST_P(NotifyBridge, GivesItsSignalsInOrder) {
    const Case& c = GetParam();
    EXPECT_EQ(record(bridge, [&] { c.notice(bridge); }), c.expected);
}

// Cases on kOther rely on the cameras from SetUp: of channels 1, 2 and 3 only channel 2 has state
// 2, so OnUserAVInfoState reports video once, as "userVideoState(9,2,2)", and then the audio.
const Case kCases[] = {
    {"LocalBecomesPresenter",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserDataState(kLocal, 2); },
     {"dataStateArriving(7,2,1)", "userDataState(7,2)", "hostNotifySignal(7)", "localBecamePresenter"}},
    {"OtherBecomesPresenter",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserDataState(kOther, 2); },
     {"dataStateArriving(9,2,0)", "userDataState(9,2)", "hostNotifySignal(9)"}},
    {"LeaveRemovesWindowsAfterTheSignal",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserLeave(kOther); },
     {"userLeave(9)", "userLeft(9)"}},
    {"MainRoomLeaveRemovesNoWindow",
     true,
     [](MeetingNotifyBridge& b) { b.OnMainRoomUserLeave(kOther); },
     {"userLeave(9)"}},
    {"VideoStateWindowBeforeTheSignal",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserVideoState(kOther, 2, 1); },
     {"videoStateArriving(9,2,1)", "userVideoState(9,2,1)"}},
    {"AVInfoReportsTheOpenCamera",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserAVInfoState(kOther); },
     {"userVideoState(9,2,2)", "userAudioState(9,1)"}},
    {"AVInfoOfAStrangerSaysNothing", true, [](MeetingNotifyBridge& b) { b.OnUserAVInfoState(55); }, {}},
    {"LocalWBMark",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserWBMarkState(kLocal, 2); },
     {"userWBMarkState(7,2)", "localWBMarkState(7,2)"}},
    {"OtherWBMark",
     true,
     [](MeetingNotifyBridge& b) { b.OnUserWBMarkState(kOther, 2); },
     {"userWBMarkState(9,2)"}},
    {"KnockAndGiveUp",
     true,
     [](MeetingNotifyBridge& b) {
         // Both notices land in one log; the last argument turns into "in" for 1 and "out" for 0.
         b.OnKnockUserNotify(kOther, L"Ana", 1);
         b.OnKnockUserNotify(kOther, nullptr, 0);
     },
     {"knockUser(9,Ana,in)", "knockUser(9,,out)"}},
    {"NameInAMeeting",
     true,
     [](MeetingNotifyBridge& b) { b.OnModifyMeetingName("Weekly"); },
     {"meetingNameChanged(Weekly)"}},
    {"NameOutsideAMeeting", false, [](MeetingNotifyBridge& b) { b.OnModifyMeetingName("Weekly"); }, {}},
    {"OfflineEntrantGetsWindowsButNoSignal",
     true,
     [](MeetingNotifyBridge& b) {
         // Same id as the user SetUp already added. With Offline set, userEnter must not appear,
         // yet the camera in state 2 is still announced; channels 1 and 3, in state 1, give
         // nothing.
         RoomUserInfo entrant = participant(kOther, 0, {{1, 1}, {2, 2}, {3, 1}});
         entrant.Offline = 1;
         b.OnUserEnter(entrant);
     },
     {"enteredCameraOpen(9,2)"}},
};

INSTANTIATE_TEST_SUITE_P(Notices, NotifyBridge, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Uses the row's name in place of the default index, giving for
                             // example Notices/NotifyBridge.GivesItsSignalsInOrder/LocalWBMark, so
                             // filters keep working when rows are moved.
                             return std::string(info.param.name);
                         });

}  // namespace
