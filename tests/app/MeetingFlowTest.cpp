// The meeting flow inside a real application object over fake core actions, watched on the
// hub: start and join with success and failure, the refusal of a second request, the
// tear-down's order (close-room only as host), the quit after a close, reconnects during a
// share, and the list responses' state rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "ServicesSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/flow/MeetingImpl.h"
#include "app/flow/MeetingProcess.h"
#include "support/standin/Journal.h"
#include "support/standin/StandinMeeting.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "t5/MeetingStator.h"
#include "core/records/RoomRecords.h"
#include "im/ImTblDevice.h"
#include "t5/T5BizService.h"

namespace {

using apptest::FakeCoreState;
using apptest::spinUntil;
using Calls = std::vector<std::string>;
using State = std::pair<int, int>;

// Visible top-level label with this text (a toast).
bool toastShown(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->isVisible() && label->text() == text) return true;
    }
    return false;
}

// No toast is on screen. The toast service is process-wide and outlives each application
// object, so a test waits for its toasts to end before its application goes.
bool noToast() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QLabel*>(w) && w->isVisible()) return false;
    return true;
}

// `calls` holds `expected` in this order (other calls may lie between).
::testing::AssertionResult inOrder(const Calls& calls, const Calls& expected) {
    // Each expected entry takes the first match at or after `at`, and stepping past it makes a
    // repeated entry need a second call: with calls a, b, a the expectation a, a holds, while b, b
    // fails.
    auto at = calls.begin();
    for (const std::string& e : expected) {
        at = std::find(at, calls.end(), e);
        if (at == calls.end()) return ::testing::AssertionFailure() << "missing or out of order: " << e;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The fixture runs a real application on fake core actions. A test drives it through signals on
// the process-wide hub and reads the outcome from the journal, the recorded states, the spies and
// the window. The spies also count signals that the test emits itself.
class MeetingFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The seam has to be in place before start() builds the application. A fake made here
        // shares `core`, so the test can script answers, read calls and deliver results without
        // holding the fake.
        rig.seams.meetingCore = [this] { return new apptest::FakeMeetingCore(core); };
        ASSERT_TRUE(rig.start());
        MeetingStator::instance()->clear();
        process = rig.app().getMeetingProcess();
        process->setQuitDelay(60);
        manager = dynamic_cast<standin::CMeetingManager*>(rig.app().getMeetingManager());
        ASSERT_NE(manager, nullptr);
        container = rig.app().getContainer();
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange, &receiver,
                         [this](const StatusChange& s) { states.emplace_back(s.type, s.sub); });
        // The relay's state sits in a process-wide service, so it is set for each test. While it
        // is down, a start goes to the loading screen without the device dialog.
        T5::T5BizService::instance()->setT5ConnectedState(false);
        rig.clearJournal();
    }
    // `rig` is declared first and would be destroyed last, after `core`, `states` and the spies.
    // Destroying the application here lets it go while those still exist.
    void TearDown() override { rig.destroy(); }

    // Null while there is no meeting window, which the tests check for. Ask again after each step
    // instead of keeping the pointer, since a failed response or a cancel removes the window.
    standin::MeetingUI* window() { return static_cast<standin::MeetingUI*>(manager->getMeetingUi()); }
    Calls journal() const { return rig.journal(); }
    bool journaled(const std::string& call) const {
        const Calls calls = rig.journal();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(30)); }

    // Joins room 123 as "Ann" and lets the room be entered.
    void enterMeeting() {
        // The emit has to come first: it makes the service run the start-up action, for which
        // startupResult(0) then reports success. Both run directly on the main thread, so the room
        // is entered without waiting for events.
        MeetingRequest request;
        request.roomId = 123;
        request.name = "Ann";
        emit KVSignaler::instance()->sig_meeting_joinRequest(request);
        core->startupResult(0);
        ASSERT_TRUE(container->IsInMeeting());
        container->GetCurrentRoom().LoginRoomNo = 123;
    }
    apptest::AppRig rig;
    std::shared_ptr<FakeCoreState> core = std::make_shared<FakeCoreState>();
    MeetingProcess* process = nullptr;
    standin::CMeetingManager* manager = nullptr;
    IConfDataContainer* container = nullptr;
    QObject receiver;
    std::vector<State> states;
    QSignalSpy begins{KVSignaler::instance(), &KVSignaler::sig_meeting_begin};
    QSignalSpy ends{KVSignaler::instance(), &KVSignaler::sig_meeting_end};
    QSignalSpy quits{KVSignaler::instance(), &KVSignaler::sig_system_userQuitApp};
    QSignalSpy cancels{KVSignaler::instance(), &KVSignaler::sig_meeting_cancelStart};
    QSignalSpy closes{KVSignaler::instance(), &KVSignaler::sig_meeting_closeRequest};
};

struct RequestCase {
    const char* what;
    bool join;
    bool ok;
    int returnStatus;
    const char* message;
    // The state after the response; (-1, -1) for none.
    State after;
};

// The rows show what picks the state after a failure. A failed start follows `returnStatus`: 5
// gives (5, 7) and 7 gives (0, 4). A failed join gives (5, 7) with 0 and with 7 alike.
const RequestCase kRequests[] = {
    {"start ok", false, true, 7, "", {-1, -1}},
    {"join ok", true, true, 7, "", {-1, -1}},
    {"start fails back to the join page", false, false, 5, "会议室已锁定!", {5, 7}},
    {"start fails back to the main window", false, false, 7, "服务器超时", {0, 4}},
    {"join fails", true, false, 0, "会议室已过期!", {5, 7}},
    {"join fails without text", true, false, 7, "", {5, 7}},
};

// The test plays the service's part and emits the response on the hub itself; the fake core
// reports no result. The rounds share one application, so each has to leave it ready for the next.
TEST_F(MeetingFlow, StartAndJoinShowTheLoadingScreenThenTheResponse) {
    for (const RequestCase& c : kRequests) {
        SCOPED_TRACE(c.what);
        rig.clearJournal();
        states.clear();
        begins.clear();
        ends.clear();
        process->setCurStatus(UIStatusNormal);
        MeetingRequest request;
        request.roomId = 123;
        request.name = "Ann";
        if (c.join) {
            emit KVSignaler::instance()->sig_meeting_joinRequest(request);
        } else {
            emit KVSignaler::instance()->sig_meeting_startRequest(request);
        }
        EXPECT_EQ(begins.count(), 1);
        ASSERT_EQ(states, (std::vector<State>{{4, 0}}));
        ASSERT_NE(window(), nullptr);
        EXPECT_TRUE(window()->loading());
        EXPECT_TRUE(window()->isVisible());
        // The load type tells a start (0) from a join (1). A join runs the start-up action at
        // once, while a start first creates its meeting with `add`. The fake core writes to the
        // same journal as the windows, which lets this show that the loading screen comes first.
        EXPECT_TRUE(inOrder(journal(), {"CMeetingManager::createMeetingUi", c.join ? "MeetingUI::setLoadType(1)" : "MeetingUI::setLoadType(0)",
                                        "MeetingUI::fakeShow", c.join ? "core::startup" : "core::add"}));

        MeetingResponse response;
        response.ok = c.ok;
        response.returnStatus = c.returnStatus;
        response.message = QString::fromUtf8(c.message);
        if (c.join) {
            emit KVSignaler::instance()->sig_meeting_joinResponse(response);
        } else {
            emit KVSignaler::instance()->sig_meeting_startResponse(response);
        }
        EXPECT_EQ(container->IsInMeeting(), c.ok);
        if (c.ok) {
            ASSERT_NE(window(), nullptr);
            EXPECT_FALSE(window()->loading());
            // The two setIsCreateMeeting calls have to enclose the set-up and the hand-over of the
            // action, and the loading screen ends last.
            EXPECT_TRUE(inOrder(journal(), {"MeetingUI::loadingForbidClick", "CMeetingManager::setIsCreateMeeting(true)",
                                            "CMeetingManager::initMeeting", "CMeetingManager::SetAction(action)",
                                            "CMeetingManager::setIsCreateMeeting(false)", "MeetingUI::stopLoading"}));
            // Still the one (4, 0) from the request: success adds no state, which is what (-1, -1)
            // in the table means.
            EXPECT_EQ(states.size(), 1u);
            EXPECT_EQ(ends.count(), 0);
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        } else {
            EXPECT_EQ(window(), nullptr);
            EXPECT_EQ(ends.count(), 1);
            EXPECT_EQ(states.back(), c.after);
            MeessageBoxCell* box = apptest::shownBox();
            if (*c.message) {
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(apptest::boxText(box), QString::fromUtf8(c.message));
                EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 5);
                apptest::answer(box);
            } else {
                EXPECT_EQ(box, nullptr);
            }
        }
        MessageboxManage::instance()->clearAll();
        settle();
    }
}

// Here the failure travels the whole way: the fake refuses the start-up, the service turns the
// last error into a text and answers on the hub, and the flow removes the window and shows the
// box. All of it happens within the emit, so nothing is waited for.
TEST_F(MeetingFlow, AServiceFailureEndsTheLoadingScreenWithTheCoresText) {
    container->SetLastError(0x2115);
    core->startupOk = false;
    MeetingRequest request;
    request.roomId = 123;
    request.name = "Ann";
    emit KVSignaler::instance()->sig_meeting_joinRequest(request);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(ends.count(), 1);
    ASSERT_NE(apptest::shownBox(), nullptr);
    EXPECT_EQ(apptest::boxText(apptest::shownBox()), QStringLiteral("该会议室号不存在，请重新输入！"));
    EXPECT_EQ(states.back(), State(5, 7));
}

// No result is delivered for the first start, so it is still pending when the other two requests
// arrive.
TEST_F(MeetingFlow, ASecondRequestWhileOneIsPreparedIsRefused) {
    MeetingRequest request;
    request.roomId = 123;
    request.name = "Ann";
    emit KVSignaler::instance()->sig_meeting_startRequest(request);
    emit KVSignaler::instance()->sig_meeting_joinRequest(request);
    emit KVSignaler::instance()->sig_meeting_startRequest(request);
    EXPECT_EQ(begins.count(), 1);
    // A second start would have made another `add` and the join a start-up, so these counts show
    // that neither reached the core.
    EXPECT_EQ(core->count("add"), 1);
    EXPECT_EQ(core->count("startup"), 0);
    EXPECT_NE(rig.clientLog().find("refused, another start or join is being prepared"), std::string::npos);

    // Once the first one is answered (here cancelled from its loading screen), a new one goes.
    QTest::mouseClick(window()->findChild<QPushButton*>("cancelBtn"), Qt::LeftButton);
    EXPECT_EQ(window(), nullptr);
    emit KVSignaler::instance()->sig_meeting_joinRequest(request);
    EXPECT_EQ(begins.count(), 2);
    EXPECT_EQ(core->count("startup"), 1);
}

TEST_F(MeetingFlow, WithTheRelayDownNoDeviceDialogIsShown) {
    emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
    EXPECT_FALSE(journaled("T5StartMeetingUI::show"));
    EXPECT_NE(rig.clientLog().find("MeetingProcessPrivate::chooseT5() 连接Varlo服务器异常"), std::string::npos);
    EXPECT_NE(window(), nullptr);
}

struct CloseCase {
    const char* what;
    bool host;
    bool signedIn;
};

TEST_F(MeetingFlow, TheTearDownRunsInOrderAndOnlyTheHostClosesTheRoom) {
    const CloseCase cases[] = {{"host", true, true}, {"guest", false, false}};
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        enterMeeting();
        IUserManager* users = container->GetUserManager();
        // The local user is 5 in both rounds. The user added with right 3 is the host: with ID 5
        // that is the local user, with ID 9 it is someone else and the local user is a guest.
        users->SetLocalUserID(5);
        RoomUserInfo host;
        host.UserID = c.host ? 5 : 9;
        host.Right = 3;
        users->AddUser(host);
        states.clear();
        ends.clear();
        rig.clearJournal();
        core->calls.clear();

        emit KVSignaler::instance()->sig_meeting_closeRequest();
        const Calls calls = journal();
        // The close flag is up before the meeting is released, and the keep-routing cancel comes
        // last. The host's two extra calls go in at their places: the room is closed while the
        // action is still set, the list is refreshed after the action is gone.
        Calls order = {"CMeetingManager::OnUserVideoState(5,0,0)", "CMeetingManager::setCloseFlag(true)",
                       "CMeetingManager::releaseMeeting"};
        if (c.host) order.push_back("core::closeRoom(0,Host close the room)");
        order.insert(order.end(), {"CMeetingManager::SetAction(null)", "T5ZoomDemo::reSetZoom"});
        if (c.host) order.push_back("core::list(1,15)");
        order.push_back("core::startupCancelKeepRouting");
        EXPECT_TRUE(inOrder(calls, order));
        // inOrder accepts extra calls, so it would not notice a guest closing the room. The counts
        // do.
        EXPECT_EQ(core->count("closeRoom(0,Host close the room)"), c.host ? 1 : 0);
        EXPECT_EQ(core->count("list(1,15)"), c.host ? 1 : 0);
        EXPECT_FALSE(container->IsInMeeting());
        EXPECT_EQ(manager->getMainAction(), nullptr);
        // The window stays; the state returns to the welcome dialog, not signed in.
        EXPECT_NE(window(), nullptr);
        EXPECT_EQ(ends.count(), 1);
        EXPECT_EQ(states, (std::vector<State>{{3, 4}}));
        // Keeps this round's host from counting in the next one. The window is released by hand
        // because the close has left it standing.
        users->RemoveUser(host.UserID);
        manager->releaseMeetingUi();
    }
    // Outside a meeting a close does nothing.
    rig.clearJournal();
    emit KVSignaler::instance()->sig_meeting_closeRequest();
    EXPECT_FALSE(journaled("CMeetingManager::releaseMeeting"));
}

TEST_F(MeetingFlow, AQuitDuringAMeetingClosesItThenQuitsAfterTheDelay) {
    enterMeeting();
    // `quits` counts requests on the hub, this one included, and `rig.quits` the times the
    // application really goes on to quit. The first request just closes the meeting; the flow's
    // own second one finds no meeting and is let through.
    emit KVSignaler::instance()->sig_system_userQuitApp();
    EXPECT_TRUE(journaled("CMeetingManager::appCallClose(true)"));
    EXPECT_EQ(quits.count(), 1);
    EXPECT_EQ(rig.quits, 0);
    // The window's close leaves the meeting; the flow asks to quit again after the delay.
    ASSERT_TRUE(spinUntil([&] { return quits.count() == 2; }, std::chrono::seconds(3)));
    EXPECT_FALSE(container->IsInMeeting());
    EXPECT_EQ(rig.quits, 1);
    // On the way out the user must not be led back to the main window (0, 4) or the welcome dialog
    // (3, 4).
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](State s) { return s == State(0, 4) || s == State(3, 4); }));
}

TEST_F(MeetingFlow, AReconnectDuringTheOwnScreenShareStopsItAndRestoresIt) {
    enterMeeting();
    manager->switchToShareMode(true, true);
    // Cleared after the share has begun, so that the switchToShareMode call found below can only
    // be the one that restores it.
    rig.clearJournal();
    manager->OnSessionReconnecting(1);
    EXPECT_TRUE(inOrder(journal(), {"FloatingWindow::stopBtnClicked", "MeetingUI::setLoadType(2)", "MeetingUI::fakeShow"}));
    EXPECT_TRUE(window()->loading());
    manager->OnSessionReconnected(1);
    EXPECT_FALSE(window()->loading());
    EXPECT_TRUE(journaled("CMeetingManager::switchToShareMode(true,true)"));
    EXPECT_TRUE(spinUntil([] { return toastShown(QStringLiteral("网络连接已恢复！")); }));
    EXPECT_TRUE(spinUntil(noToast));
}

TEST_F(MeetingFlow, AFailedReconnectsBoxAnswerCancelsAndCloses) {
    enterMeeting();
    manager->OnSessionReconnecting(1);
    manager->OnSessionClosed(1);
    MeessageBoxCell* box = apptest::shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(apptest::boxText(box), QStringLiteral("网络重连失败!"));
    EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 4);
    // The box alone must not leave the meeting; its answer sends the cancel and the close request.
    EXPECT_EQ(closes.count(), 0);
    apptest::answer(box);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(manager->closeFlag());
    EXPECT_FALSE(container->IsInMeeting());
}

TEST_F(MeetingFlow, ListResponsesFollowTheSignInAndTheirErrors) {
    MeetingResponse ok;
    ok.ok = true;
    MeetingResponse offline;
    // For this code the flow shows a text of its own, so the toast expected below differs from the
    // message here. Code 21 shows the response's message.
    offline.errorCode = -65536;
    offline.message = "连接到服务器失败!";
    MeetingResponse failed;
    failed.errorCode = 21;
    failed.message = "不存在该数据信息或操作失败";

    // Signed out: nothing at all.
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(ok);
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(offline);
    settle();
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(toastShown(QStringLiteral("连接异常，请稍后重试")));

    emit ImTblDevice::instance()->loginImSucess(true);
    ASSERT_TRUE(rig.app().isLogin());
    states.clear();
    // The first success after a sign-in is silent, and the second one reports (1, 7).
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(ok);
    EXPECT_TRUE(states.empty());
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(ok);
    EXPECT_EQ(states, (std::vector<State>{{1, 7}}));
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(offline);
    EXPECT_TRUE(spinUntil([] { return toastShown(QStringLiteral("连接异常，请稍后重试")); }));
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(failed);
    EXPECT_TRUE(spinUntil([] { return toastShown(QStringLiteral("不存在该数据信息或操作失败")); }));

    // After a logout the next success is again the first.
    emit KVSignaler::instance()->sig_logoutResponse(true, false);
    emit ImTblDevice::instance()->loginImSucess(true);
    states.clear();
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(ok);
    // Had the logout not reset this, the response would count as a later success and report (1,
    // 7).
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(spinUntil(noToast));
}

}  // namespace
