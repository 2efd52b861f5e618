// The meeting window and its manager offscreen, against the real data container: closing,
// the loading screen, the window states, the corner bar and title, the main-thread hand-off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "CapturedMessages.h"
#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/ConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/ShareControlToolUi.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {

// Returns at once if the condition already holds, before any event is processed, and false once
// more than limitMs have passed. Events are pumped here because timers, queued signals and window
// changes only happen while the main thread runs its loop. With a condition that is never true, as
// in spinUntil([] { return false; }, 100), it becomes a plain wait of about 100 ms that keeps
// events flowing.
bool spinUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The seams and signal connections set up by the fixture write here. They reach it through the
// fixture, so a test may assign a fresh Recorded() between cases to bring every count back to
// zero, and later events still land in the same object.
struct Recorded {
    std::vector<QString> questions;
    // Callback of the latest question. A test calls it to play the user's answer, so it must first
    // check that a question was asked: calling an empty std::function throws.
    std::function<void(int)> reply;
    std::vector<int> states;
    int closeRequests = 0;
    int cancelStarts = 0;
    std::vector<MeetingResponse> starts;
    std::vector<MeetingResponse> joins;
};

// Stands in for the panels with plain QWidgets and counts the calls, so the tests can check when
// the window or the manager asks for something without building the real panels.
class RecordingHooks : public MeetingWindowHooks {
public:
    MadePanel createPanel(Panel panel) override {
        ++panels;
        auto* made = new QWidget;
        // Kept so that a test can compare the whiteboard panel by address with the views later
        // passed to initWhiteBoardView.
        if (panel == MultiWB) board = made;
        return MadePanel::of(made);
    }
    void runSettingsDialog(int) override {}
    void resetDeviceZoom() override { ++zoomResets; }
    bool deviceZoomIsDefault() override { return true; }
    // One entry per call, repeats included: a whiteboard view that serves two meetings appears
    // twice.
    void initWhiteBoardView(QWidget* view) override { surfaces.push_back(view); }
    int panels = 0;
    int zoomResets = 0;
    QWidget* board = nullptr;
    std::vector<QWidget*> surfaces;
};

// Gives each test a container with a named room, a manager wired to the recorders, and a window
// that has been built but not shown. Members are destroyed in reverse order, so the manager goes
// before the container, the records and the hooks it refers to. Keep it declared after them.
class MeetingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Hooks and seams have to be in place before createMeetingUi() below, because building the
        // window already uses them: it resets the device zoom and asks for two panels.
        manager.context().hooks = &hooks;
        MeetingUISeams& seams = manager.context().seams;
        // Takes the place of a question box: the text is stored and the call returns with no
        // answer. The test answers later through rec.reply, so it can look at the state in
        // between.
        seams.question = [this](const QString&, const QString& text, QPoint, std::function<void(int)> reply) {
            rec.questions.push_back(text);
            rec.reply = reply;
        };
        seams.setUserState = [this](int state) { rec.states.push_back(state); };
        // A screen larger than the offscreen one, so that the normal window fits on it.
        seams.availableGeometry = [] { return QRect(0, 0, 1920, 1040); };
        seams.screenGeometry = [] { return QRect(0, 0, 1920, 1080); };
        // The signaler is a process-wide object that outlives the fixture, while the lambdas below
        // capture the fixture. Their connections are kept so that TearDown can cut them; otherwise
        // a later test's signal would write into a destroyed fixture.
        KVSignaler* hub = KVSignaler::instance();
        connections = {
            QObject::connect(hub, &KVSignaler::sig_meeting_closeRequest, [this] { ++rec.closeRequests; }),
            QObject::connect(hub, &KVSignaler::sig_meeting_cancelStart, [this] { ++rec.cancelStarts; }),
            QObject::connect(hub, &KVSignaler::sig_meeting_startResponse,
                             [this](MeetingResponse r) { rec.starts.push_back(r); }),
            QObject::connect(hub, &KVSignaler::sig_meeting_joinResponse,
                             [this](MeetingResponse r) { rec.joins.push_back(r); }),
        };
        manager.setContainer(&container);
        RoomInfo& room = container.GetCurrentRoom();
        room.RoomName = L"Weekly";
        // Shown to the user in groups of three, three and two digits: 12345678 becomes 123-456-78
        // in the window's label and title.
        room.LoginRoomNo = 12345678;
        manager.createMeetingUi();
        window = manager.meetingUi();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use window
        // without checking it again.
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        // Disconnected before the release, so that whatever the manager signals while shutting
        // down is no longer recorded.
        for (auto& c : connections) QObject::disconnect(c);
        manager.releaseMeeting();
    }

    // The room with the local user (id 1) and `others` more online users; host = local?
    void enterRoom(bool localIsHost, int others) {
        // A Right of 3 marks the host. If the local user is not the host, the first other user, id
        // 100, takes that right, so with at least one other user the room has exactly one host.
        // With enterRoom(false, 3) the users are 1 (guest), 100 (host), 101 and 102. Users add up
        // over calls, so clear the user manager before entering again.
        IUserManager* users = container.GetUserManager();
        users->SetLocalUserID(1);
        RoomUserInfo local;
        local.UserID = 1;
        local.Right = localIsHost ? 3 : 0;
        users->AddUser(local);
        for (int i = 0; i < others; ++i) {
            RoomUserInfo other;
            other.UserID = 100 + i;
            other.Right = (!localIsHost && i == 0) ? 3 : 0;
            users->AddUser(other);
        }
        // Set last, once the users are there. From here on closing the window asks a question
        // instead of following the load type.
        container.SetInMeeting(true);
    }

    QLabel* loadingLabel() {
        // findChildren searches all levels, so labels inside nested widgets are skipped by
        // comparing the parent. The result is null if the loading widget has no label directly
        // under it.
        for (QLabel* label : window->loadingWidget()->findChildren<QLabel*>())
            if (label->parent() == window->loadingWidget()) return label;
        return nullptr;
    }
    QPushButton* loadingButton() { return window->loadingWidget()->findChild<QPushButton*>(); }

    RecordingHooks hooks;
    Recorded rec;
    std::vector<QMetaObject::Connection> connections;
    CConfDataContainer container;
    CMeetingManager manager;
    // Not owned. After releaseMeetingUi() this points at a deleted window, so a test that rebuilds
    // the window must fetch it again from the manager.
    MeetingUI* window = nullptr;
};

// --- closing ----------------------------------------------------------------------------------

TEST_F(MeetingWindow, CloseWhileCreatingIsRefused) {
    // While the meeting is being created, close() is refused outright: no question is put and no
    // close request goes out.
    manager.setIsCreateMeeting(true);
    window->show();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(rec.questions.empty());
    EXPECT_EQ(rec.closeRequests, 0);
}

TEST_F(MeetingWindow, CloseBeforeTheRoomFollowsTheLoadType) {
    struct Case {
        IMeetingUI::LoadType type;
        bool closes;
        int cancelStarts;
        int starts;
        int joins;
    };
    // Outside a room the load type decides. Start and Join cancel the start and also send a failed
    // response of their own kind, Reconnect and T5Join close silently, and Unknown refuses to
    // close.
    const Case cases[] = {
        {IMeetingUI::Start, true, 1, 1, 0},     {IMeetingUI::Join, true, 1, 0, 1},
        {IMeetingUI::Reconnect, true, 0, 0, 0}, {IMeetingUI::T5Join, true, 0, 0, 0},
        {IMeetingUI::Unknown, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        rec = Recorded();
        window->setLoadType(c.type);
        // Shown again in each round, since a close that succeeded in the round before has hidden
        // the window.
        window->show();
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(rec.cancelStarts, c.cancelStarts);
        // The sizes are asserted, not just expected, because the checks below index the first
        // element.
        ASSERT_EQ(int(rec.starts.size()), c.starts);
        ASSERT_EQ(int(rec.joins.size()), c.joins);
        if (c.starts) {
            EXPECT_FALSE(rec.starts[0].ok);
            EXPECT_TRUE(rec.starts[0].message.isEmpty());
            EXPECT_EQ(rec.starts[0].returnStatus, 0);
        }
        if (c.joins) {
            EXPECT_FALSE(rec.joins[0].ok);
            // Giving up a join reports status 5, whereas a start given up reports 0 above. The
            // join time-out uses the same 5, but with a message.
            EXPECT_EQ(rec.joins[0].returnStatus, 5);
        }
        EXPECT_TRUE(rec.questions.empty());
        EXPECT_EQ(rec.closeRequests, 0);
    }
}

TEST_F(MeetingWindow, CloseInTheMeetingAsksByRight) {
    struct Case {
        bool host;
        int others;
        const char* question;
    };
    // The host is asked about ending the meeting, and the number of others is named only when
    // there are some. A guest is asked about leaving, with no count even though three others are
    // present.
    const Case cases[] = {
        {true, 0, "你确定结束此会议吗？"},
        {true, 3, "会议室还有 3 个与会者，你确定结束此会议吗？"},
        {false, 3, "确定退出会议吗？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // Removes the users of the previous row. Without it the counts would pile up and the
        // question would no longer name 3 others.
        container.GetUserManager()->Clear();
        enterRoom(c.host, c.others);
        for (int answer : {1, 0}) {
            rec = Recorded();
            window->show();
            // close() reports false for either answer, because at this point there is none yet.
            // The close request goes out only from the reply.
            EXPECT_FALSE(window->close());
            ASSERT_EQ(rec.questions.size(), 1u);
            EXPECT_EQ(rec.questions[0], QString::fromUtf8(c.question));
            rec.reply(answer);
            // 0 is the confirming answer and 1 the refusal, the reverse of what the numbers
            // suggest: reply(1) leaves the count at 0 and reply(0) raises it to 1.
            EXPECT_EQ(rec.closeRequests, answer == 1 ? 0 : 1);
        }
    }
}

TEST_F(MeetingWindow, NeedCloseOrHostCloseClosesWithoutAsking) {
    enterRoom(true, 2);
    // With this flag a host with two others in the room gets no question: the window closes and
    // sends its close request directly.
    manager.setCloseFlag(true);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(rec.closeRequests, 1);
    // Cleared again so that the second half of the test depends on the closed room alone.
    manager.setCloseFlag(false);
    // The room was closed: nothing happens until the user has read the box.
    manager.bridge()->OnCloseRoom(0);
    EXPECT_EQ(rec.closeRequests, 1);
    EXPECT_FALSE(manager.isHostCloseMeeting());
    MeessageBoxCell* box = nullptr;
    // The box manager is shared by the whole process and may list boxes that are not on screen, so
    // the visible one is picked out.
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries())
        if (entry.box->isVisible()) box = entry.box;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"))->text(),
              QStringLiteral("会议已结束!"));
    box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))->click();
    // Qt holds deferred deletes back until an event loop takes them, and the test runs none of its
    // own, so they are delivered here by type. The flag and the request count are checked only
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(manager.isHostCloseMeeting());
    // One request came from the close under the flag and one from confirming the box. The close
    // below adds the third, still without a question.
    EXPECT_EQ(rec.closeRequests, 2);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(rec.closeRequests, 3);
    EXPECT_TRUE(rec.questions.empty());
}

// --- loading screen ---------------------------------------------------------------------------

TEST_F(MeetingWindow, LoadingScreenByKind) {
    struct Case {
        IMeetingUI::LoadType type;
        const char* label;   // null: no text
        const char* button;  // null: button hidden
        bool blue;
    };
    const Case cases[] = {
        {IMeetingUI::Start, nullptr, "取消", false},
        {IMeetingUI::Join, nullptr, "取消", false},
        {IMeetingUI::Reconnect, "网络连接中断，正在恢复连接...", "取消", true},
        {IMeetingUI::T5Join, "Varlo 加载中...", nullptr, false},
        {IMeetingUI::Unknown, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // A new window for each kind, so that no text, button or colour of the previous kind can
        // be left over and make a row pass.
        manager.releaseMeetingUi();
        manager.createMeetingUi();
        window = manager.meetingUi();
        window->setLoadType(c.type);
        window->fakeShow();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->loadingWidget()->isVisible());
        QLabel* label = loadingLabel();
        QPushButton* button = loadingButton();
        // Both are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(label && button);
        // An empty label may stand below the button; only its text counts.
        EXPECT_EQ(label->isHidden() ? QString() : label->text(), QString::fromUtf8(c.label ? c.label : ""));
        EXPECT_EQ(!button->isHidden(), bool(c.button));
        if (c.button) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
        }
        // The blue is looked for in the button's own style sheet, and only Reconnect has it. The
        // other rows check that it does not appear there.
        EXPECT_EQ(button->styleSheet().contains(QStringLiteral("color:#29b9eb;")), c.blue);
    }
}

// While a join loads, the title names the meeting being joined, and the title bar stays above
// the overlay: its close button gives the join up as Cancel does.
TEST_F(MeetingWindow, JoinLoadingScreenNamesTheMeetingAndItsCloseButtonCancels) {
    window->setLoadType(IMeetingUI::Join);
    window->fakeShow();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frame().getMeetingTitle(), QStringLiteral("正在加入会议 123-456-78"));
    EXPECT_EQ(window->titleBar()->title()->text(), QStringLiteral("正在加入会议 123-456-78"));
    KVPushButton* close = window->titleBar()->closeButton();
    ASSERT_NE(close, nullptr);
    // childAt() returns the topmost child at a point, here the centre of the close button in
    // window coordinates. If the loading overlay lay above the title bar, the overlay would come
    // back instead and a real click could not reach the button.
    EXPECT_EQ(window->childAt(close->mapTo(window, close->rect().center())), close);
    QTest::mouseClick(close, Qt::LeftButton);
    // The button does the same as closing the window during a join: one cancelled start, one
    // failed join response with status 5, and the window hidden.
    EXPECT_EQ(rec.cancelStarts, 1);
    ASSERT_EQ(rec.joins.size(), 1u);
    EXPECT_FALSE(rec.joins[0].ok);
    EXPECT_EQ(rec.joins[0].returnStatus, 5);
    EXPECT_FALSE(window->isVisible());
    // Once in the room, the title is the room's.
    window->loadMeetingId();
    EXPECT_EQ(window->frame().getMeetingTitle(), QStringLiteral("Weekly"));
}

TEST_F(MeetingWindow, LoadingButtonsCancelOrClose) {
    window->setLoadType(IMeetingUI::Reconnect);
    window->fakeShow();
    loadingButton()->click();
    // Cancelling a reconnect requests that the meeting be closed. There is no join to answer, so
    // no join response is sent, and the overlay goes away.
    EXPECT_EQ(rec.closeRequests, 1);
    EXPECT_TRUE(rec.joins.empty());
    EXPECT_FALSE(window->loadingWidget()->isVisible());
}

TEST_F(MeetingWindow, JoinWaitFiresOnceWithTheHostText) {
    // Shortened before the screen is shown, so that the time-out comes within the test's patience.
    manager.context().timings.joinWaitMs = 20;
    window->setLoadType(IMeetingUI::Join);
    window->fakeShow();
    ASSERT_TRUE(spinUntil([&] { return !rec.joins.empty(); }));
    // A second wait would have fired by now.
    spinUntil([] { return false; }, 100);
    // Exactly one response, so the wait does not start again after it has fired.
    ASSERT_EQ(rec.joins.size(), 1u);
    EXPECT_EQ(rec.joins[0].message, QStringLiteral("主席长时间无响应，请稍后再试."));
    EXPECT_EQ(rec.joins[0].returnStatus, 5);
    EXPECT_EQ(rec.cancelStarts, 1);
    // A failed join leaves the user state alone. The next test shows that only a successful one
    // sets it.
    EXPECT_TRUE(rec.states.empty());
}

TEST_F(MeetingWindow, JoinResponseStopsTheWait) {
    manager.context().timings.joinWaitMs = 50;
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        manager.releaseMeetingUi();
        manager.createMeetingUi();
        window = manager.meetingUi();
        // Reset after the rebuild, so that signals from releasing the old window do not count
        // towards this round.
        rec = Recorded();
        window->setLoadType(IMeetingUI::Join);
        window->fakeShow();
        MeetingResponse response;
        response.ok = ok;
        emit KVSignaler::instance()->sig_meeting_joinResponse(response);
        // The same answer is sent twice on purpose. A success still sets the user state once,
        // which is why one 2 is expected below and not two, and a refusal sets none.
        emit KVSignaler::instance()->sig_meeting_joinResponse(response);
        // Three times the 50 ms join wait, long enough for a wait that was not stopped to fire and
        // add a third response.
        spinUntil([] { return false; }, 150);
        EXPECT_EQ(rec.joins.size(), 2u);  // only the two above, no time-out
        EXPECT_EQ(rec.states, ok ? std::vector<int>{2} : std::vector<int>{});
    }
}

// --- window states, corner bar, title ---------------------------------------------------------

TEST_F(MeetingWindow, WindowStates) {
    // The state numbers seen here are 0 normal, 1 maximised, 2 minimised and 3 full screen. Each
    // step starts from the state the previous one left, so the order of the calls matters.
    window->show();
    const QRect avail(0, 0, 1920, 1040);
    window->minBtnClicked();
    EXPECT_EQ(window->frame().getWindowState(), 2);
    window->onClickOnDock();
    EXPECT_EQ(window->frame().getWindowState(), 0);
    window->restoreBtnClicked();  // only from 1
    // The restore was ignored in state 0, so the previous state is still the 2 from minimising.
    EXPECT_EQ(window->frame().getPrevWindowState(), 2);
    window->maxBtnClicked();
    EXPECT_EQ(window->frame().getWindowState(), 1);
    EXPECT_EQ(window->geometry(), avail);
    window->maxBtnClicked();
    // Had the second call counted as a change, the previous state would now be 1.
    EXPECT_EQ(window->frame().getPrevWindowState(), 0);  // second maximise changes nothing
    window->onFullScreenBtnClicked();
    EXPECT_EQ(window->frame().getWindowState(), 3);
    EXPECT_TRUE(window->titleBar()->isHidden());
    // Escape while sharing keeps full screen; without sharing it returns to maximised.
    manager.switchToShareMode(true, false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers the key straight away, so the state can be checked on the next line
    // without running the loop.
    QApplication::sendEvent(window, &escape);
    EXPECT_EQ(window->frame().getWindowState(), 3);
    manager.switchToShareMode(false, false);  // showQuitShareMode keeps full screen
    EXPECT_EQ(window->frame().getWindowState(), 3);
    QApplication::sendEvent(window, &escape);
    EXPECT_EQ(window->frame().getWindowState(), 1);
    window->restoreBtnClicked();
    EXPECT_EQ(window->frame().getWindowState(), 0);
    // The size of the normal window, 900 by 645, is back after passing through maximised and full
    // screen.
    EXPECT_EQ(window->size(), QSize(900, 645));
    // Taller than the screen counts as full screen.
    window->resize(900, avail.height() + 10);
    // The height is now 1040 + 10 = 1050. That is still below the full screen height of 1080, so
    // the whole screen is not the limit that has to be reached.
    EXPECT_TRUE(window->isRealFullScreen());
    // Sets the button to match the size just checked: its tip now offers to leave full screen,
    // although the window never went through onFullScreenBtnClicked() for this.
    window->setFullScreenBtnStyle();
    EXPECT_EQ(window->stage()->findChild<QWidget*>(QStringLiteral("fullScreenBtn"))->toolTip(),
              QStringLiteral("退出全屏"));
}

TEST_F(MeetingWindow, ToolBarSleepsInFullScreen) {
    // The delay is set before full screen is entered, so the first countdown is already the short
    // one.
    manager.context().timings.toolbarSleepMs = 20;
    window->show();
    window->onFullScreenBtnClicked();
    QWidget* tools = window->ui()->toolWidget;
    ASSERT_TRUE(spinUntil([&] { return tools->isHidden(); }));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press on the window brings the tool bar back at once. The wait after it shows that the
    // press also starts the countdown again, so the bar does not stay up for good.
    QApplication::sendEvent(window, &press);
    EXPECT_FALSE(tools->isHidden());
    ASSERT_TRUE(spinUntil([&] { return tools->isHidden(); }));
}

TEST_F(MeetingWindow, CornerBarByVisibleButtons) {
    window->show();
    QWidget* stage = window->stage();
    QWidget* save = stage->findChild<QWidget*>(QStringLiteral("meetingui_clientSaveWBBtn"));
    QWidget* tiled = stage->findChild<QWidget*>(QStringLiteral("tiledBtn"));
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        // The loop switches two of the buttons: n = 2 adds the tiled button and n = 3 the save
        // button as well. The one counted at n = 1 is left as it is.
        tiled->setVisible(n >= 2);
        save->setVisible(n >= 3);
        // Called by hand, because the bar's geometry is worked out from the buttons visible at
        // that moment.
        window->frame().resizeToolBtnBar();
        const int w = stage->width();
        // Each button is 44 wide with gaps of 5, which gives 49n - 5 pixels: 44, 93 and 142 for
        // one, two and three buttons. The right edge stays fixed and the bar grows to the left.
        // QRect built from two points includes both of them, so y from 5 to 33 is a height of 29.
        EXPECT_EQ(window->frame().getToolBtnBar()->geometry(),
                  QRect(QPoint(w - 5 - 5 * n - 44 * n, 5), QPoint(w - 11, 33)));
    }
}

TEST_F(MeetingWindow, TitleFromTheRoomAsPlainText) {
    // A room name is text typed by a user. With automatic text detection the label would turn this
    // one into a bold W, so the test wants the tags shown as they are and the format set to plain.
    container.GetCurrentRoom().RoomName = L"<b>W</b>";
    window->loadMeetingId();
    KVLabel* id = window->titleBar()->logoLabel();
    EXPECT_EQ(id->objectName(), QStringLiteral("meetingIDLabel"));
    EXPECT_EQ(id->text(), QStringLiteral("会议 ID:123-456-78"));
    EXPECT_EQ(id->textFormat(), Qt::PlainText);
    window->show();
    EXPECT_EQ(window->titleBar()->title()->text(), QStringLiteral("<b>W</b>"));
    EXPECT_EQ(window->titleBar()->title()->textFormat(), Qt::PlainText);

    const QString longTitle(200, QChar('x'));
    window->setMeetingTitleName(longTitle);
    const QString shown = window->titleBar()->title()->text();
    // The expected text is computed with the label's own font, so the test does not depend on the
    // fonts installed. The title may take up a third of the title bar.
    EXPECT_EQ(shown, window->titleBar()->title()->fontMetrics().elidedText(longTitle, Qt::ElideRight,
                                                                           window->titleBar()->width() / 3));
    EXPECT_NE(shown, longTitle);
    // Going to full screen puts the whole title back, so the full text must be kept somewhere
    // other than in the shortened label.
    window->onFullScreenBtnClicked();
    EXPECT_EQ(window->titleBar()->title()->text(), longTitle);
}

// --- manager lifecycle ------------------------------------------------------------------------

TEST_F(MeetingWindow, ManagerLifecycle) {
    manager.createMeetingUi();  // a second one changes nothing
    EXPECT_EQ(manager.meetingUi(), window);
    // The one reset came when the fixture's window was built. The ignored second creation added
    // none.
    EXPECT_EQ(hooks.zoomResets, 1);
    manager.setIsCreateMeeting(true);
    manager.initMeeting();
    manager.setIsCreateMeeting(false);
    EXPECT_TRUE(container.IsInMeeting());
    // The four panels of the later libraries (the share chooser and the device choosers are
    // the window's own), and the whiteboard view and the presenter-request dialog the window
    // asked for when it was built.
    EXPECT_EQ(hooks.panels, 6);
    EXPECT_NE(manager.cameraChooser(), nullptr);
    EXPECT_NE(manager.microphoneChooser(), nullptr);
    EXPECT_EQ(window->deviceBar().getCameraChooser(), manager.cameraChooser());
    EXPECT_EQ(window->titleBar()->logoLabel()->text(), QStringLiteral("会议 ID:123-456-78"));
    EXPECT_EQ(window->frame().getMeetingTitle(), QStringLiteral("Weekly"));
    EXPECT_EQ(manager.currentMeetingType(), 0);
    // The present list is the fourth entry of popUps(). Anyone who reorders that list has to keep
    // this index in step.
    EXPECT_EQ(manager.getPresentListUI(), manager.popUps().at(3));
    EXPECT_NE(manager.getPresentListUI(), nullptr);
    // The desktop's screen count reaches the manager while the meeting runs, and not after.
    auto screenCountHeard = [] {
        apptest::CapturedMessages messages;
        // Invoking the signal by name makes the desktop emit it without a real screen being
        // plugged in. The manager's log line is then the evidence that its slot ran.
        QMetaObject::invokeMethod(QApplication::desktop(), "screenCountChanged", Q_ARG(int, 2));
        return messages.contains(QStringLiteral("CMeetingManager::onScreenCountChanged 2"));
    };
    EXPECT_TRUE(screenCountHeard());
    // The first argument says whether sharing is on and the second picks the kind: (true, true)
    // gives type 1 and (true, false) type 2. With sharing off the type is 0 whatever the second
    // argument is.
    manager.switchToShareMode(true, true);
    EXPECT_EQ(manager.currentMeetingType(), 1);
    manager.switchToShareMode(true, false);
    EXPECT_EQ(manager.currentMeetingType(), 2);
    manager.switchToShareMode(false, true);
    EXPECT_EQ(manager.currentMeetingType(), 0);

    manager.releaseMeeting();
    EXPECT_EQ(IMeetingUI::share(), nullptr);
    EXPECT_EQ(manager.getMeetingUi(), nullptr);
    // The entries must be null after the release and not merely deleted, since the manager is used
    // again below and would otherwise hold dangling pointers.
    for (QWidget* panel : manager.popUps()) EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(manager.getPresentListUI(), nullptr);
    // The manager object is still alive here, so its connection to the desktop has to be cut by
    // the release itself.
    EXPECT_FALSE(screenCountHeard());
    manager.releaseMeeting();  // nothing left to delete (ASan sees a double delete)
    manager.initMeeting();     // creates the window itself
    EXPECT_NE(manager.getMeetingUi(), nullptr);
}

TEST_F(MeetingWindow, MeetingOnAComputerWithoutDevicesTurnsItsDeviceButtonsOff) {
    // The container has no camera and no audio device, as a machine without either.
    manager.initMeeting();
    EXPECT_FALSE(window->ui()->cameraBtn->isEnabled());
    EXPECT_FALSE(window->ui()->audioBtn->isEnabled());
    EXPECT_EQ(window->ui()->cameraBtn->getState(), 0);
    EXPECT_EQ(window->ui()->audioBtn->getState(), 0);
    // With no device to choose from, the arrow beside the audio button is hidden rather than only
    // disabled.
    EXPECT_TRUE(window->ui()->audioArrowBtn->isHidden());
}

TEST_F(MeetingWindow, WhiteboardViewIsDrawnIntoForEachMeetingNotWhenTheWindowIsBuilt) {
    // The window is built before the room is entered, when the room has no whiteboard yet.
    ASSERT_NE(hooks.board, nullptr);
    EXPECT_TRUE(hooks.surfaces.empty());
    manager.initMeeting();
    // Entering the meeting hands over the panel made when the window was built. Comparing
    // addresses shows that no second panel took its place.
    EXPECT_EQ(hooks.surfaces, std::vector<QWidget*>{hooks.board});
    // The same window serving the next meeting: that room's whiteboard draws into it.
    manager.initMeeting();
    EXPECT_EQ(hooks.surfaces, (std::vector<QWidget*>{hooks.board, hooks.board}));
}

// --- main-thread hand-off ---------------------------------------------------------------------

struct OrderCheck : MsgHandler {
    // The message is not a real pointer but two packed numbers, the posting thread above bit 20
    // and its sequence number below. Thread 3's message 5 arrives as 3 * 1048576 + 5 = 3145733 and
    // unpacks to 3 and 5. It must never be dereferenced.
    void handleMsg(void* message) override {
        if (QThread::currentThread() != qApp->thread()) offThread = true;
        auto value = reinterpret_cast<uintptr_t>(message);
        const int thread = int(value >> 20);
        const int seq = int(value & 0xfffff);
        // Only going backwards or repeating is an error. Gaps are expected, because messages
        // posted while there is no window, or dropped together with one, never arrive.
        if (seq <= last[thread]) outOfOrder = true;
        last[thread] = seq;
        ++delivered;
        if (!IMeetingUI::share()) afterDestruction = true;
    }
    // One entry for each of the eight posting threads. Starting at -1 lets sequence number 0 count
    // as in order.
    int last[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int delivered = 0;
    bool offThread = false;
    bool outOfOrder = false;
    bool afterDestruction = false;
};

TEST_F(MeetingWindow, BridgeDeliversInOrderOnTheMainThreadOnly) {
    // The fixture's window goes first, so that the test controls every creation and release
    // itself.
    manager.releaseMeetingUi();
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    OrderCheck check;
    // Counts attempts from all threads, hence atomic. The fields of OrderCheck are plain because
    // they are meant to be touched on the main thread only.
    std::atomic<int> posted{0};
    // The posters start once the first window exists, so that some of their messages are
    // meant for a window however the threads are scheduled.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &check, &posted, &go] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 10000; ++i) {
                // Up to 10000 sequence numbers fit well below the 20 bits left for them, so they
                // cannot spill into the thread number.
                auto* node = reinterpret_cast<CMsgMpNode*>((uintptr_t(t) << 20) | uintptr_t(i));
                IMeetingUI::withCurrent([&](IMeetingUI* window) {
                    // Between two rounds there is no window and the callback gets null. That
                    // message is simply not sent, while the attempt is still counted below.
                    if (window) window->postMsgToUIThread(&check, node);
                });
                posted.fetch_add(1);
            }
        });
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 50; ++round) {
        manager.createMeetingUi();
        // Releases the waiting threads in the first round. In the later rounds it changes nothing.
        go.store(true);
        // The first window stays until something reached it (bounded by time).
        for (int spin = 0; spin < 20 || (round == 0 && check.delivered == 0 && clock.elapsed() < 10000);
             ++spin)
            QCoreApplication::processEvents();
        // The window is torn down while the other threads are still posting to it, which is the
        // race this test is about. Fifty rounds give it many chances to show.
        manager.releaseMeetingUi();
    }
    // The last window is already gone, so whatever the threads still have to send finds none.
    // Joining here also keeps check and posted alive for as long as they are used.
    for (std::thread& t : threads) t.join();
    const int before = check.delivered;
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(check.delivered, before);  // nothing arrives once the last window is gone
    EXPECT_FALSE(check.offThread);
    EXPECT_FALSE(check.outOfOrder);
    EXPECT_FALSE(check.afterDestruction);
    // Eight threads with 10000 messages each, so every thread ran to its end and none got stuck on
    // a window going away.
    EXPECT_EQ(posted.load(), 80000);
    // Without at least one delivery the order and thread checks above would pass with nothing
    // tested.
    EXPECT_GT(check.delivered, 0);
    // Leaves the fixture with a live window again and a valid pointer to it.
    manager.createMeetingUi();
    window = manager.meetingUi();
}

// A handler whose nodes come from a pool of its own, as the whiteboard's session client's.
struct PooledHandler : MsgHandler, MsgDropHandler {
    // Handled and dropped nodes are kept in separate lists, so a test can see that each node came
    // back by one way only. The nodes are recorded by address and not freed.
    void handleMsg(void* message) override { handled.push_back(static_cast<CMsgMpNode*>(message)); }
    void dropMsg(CMsgMpNode* node, bool) override { dropped.push_back(node); }
    std::vector<CMsgMpNode*> handled, dropped;
};

TEST_F(MeetingWindow, HandOffsStillQueuedWhenTheWindowGoesReturnToTheirPool) {
    PooledHandler pooled;
    OrderCheck plain;  // no pool: nothing to give back
    // The nodes live on the test's stack and only their addresses matter, so neither the window
    // nor a handler may free them.
    CMsgMpNode nodes[4] = {};
    window->postMsgToUIThread(&pooled, &nodes[0]);
    QCoreApplication::processEvents();
    ASSERT_EQ(pooled.handled, std::vector<CMsgMpNode*>{&nodes[0]});
    // Three more queued, and the window ends before the main thread takes them.
    window->postMsgToUIThread(&pooled, &nodes[1]);
    window->postMsgToUIThread(&plain, &nodes[2]);
    window->postMsgToUIThread(&pooled, &nodes[3]);
    manager.releaseMeetingUi();
    QCoreApplication::processEvents();
    // The extra turn of the loop changed nothing, so a node given back as dropped is not handled
    // later as well.
    EXPECT_EQ(pooled.handled, std::vector<CMsgMpNode*>{&nodes[0]});
    // Given back in the order they were queued. Node 2 is missing because its handler has no drop
    // side.
    EXPECT_EQ(pooled.dropped, (std::vector<CMsgMpNode*>{&nodes[1], &nodes[3]}));
    EXPECT_EQ(plain.delivered, 0);
    manager.createMeetingUi();
    window = manager.meetingUi();
}

TEST_F(MeetingWindow, SlotWithoutHandlerDoesNothing) {
    PooledHandler pooled;
    CMsgMpNode nodes[3] = {};
    // A hand-off without a handler between two of a pooled handler: it reaches nobody, holds
    // up neither of the others, and leaves nothing behind to be given back when the window goes.
    window->postMsgToUIThread(&pooled, &nodes[0]);
    window->postMsgToUIThread(nullptr, &nodes[1]);
    window->postMsgToUIThread(&pooled, &nodes[2]);
    QCoreApplication::processEvents();
    // Node 1 took its place in the queue without a handler, and node 2 behind it was still
    // delivered in the same turn.
    EXPECT_EQ(pooled.handled, (std::vector<CMsgMpNode*>{&nodes[0], &nodes[2]}));
    manager.releaseMeetingUi();
    EXPECT_TRUE(pooled.dropped.empty());
    manager.createMeetingUi();
    window = manager.meetingUi();
}

// --- screenshots ------------------------------------------------------------------------------

TEST_F(MeetingWindow, Screenshots) {
    // The pictures go below the directory named by KV_BINARY_DIR, or below the current directory
    // if it is not set.
    const QString dir = qEnvironmentVariable("KV_BINARY_DIR", QStringLiteral(".")) + "/screenshots/meeting";
    QDir().mkpath(dir);
    // The application's style sheet draws the window in English, as in the program; the window
    // is built again for each picture, so it takes the language.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    struct Shot {
        IMeetingUI::LoadType type;
        const char* name;
    };
    for (const Shot& s :
         {Shot{IMeetingUI::Join, "loading-join"}, Shot{IMeetingUI::Reconnect, "loading-reconnect"},
          Shot{IMeetingUI::T5Join, "loading-device"}}) {
        manager.releaseMeetingUi();
        manager.createMeetingUi();
        window = manager.meetingUi();
        window->setLoadType(s.type);
        window->fakeShow();
        EXPECT_TRUE(window->loadingWidget()->isVisible());
        // Gives the layout and the style a turn of the loop, so that the picture shows the
        // finished window.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(dir + "/" + s.name + ".png"));
        // An empty string means that no fault was found. Comparing the text, not a bool, puts the
        // fault into the test's output.
        EXPECT_EQ(kvtest::screenshotFaults(window, s.name), "");
    }
    // Continues with the last window of the loop, so this also checks that a window can go from
    // its loading screen to the normal view.
    window->stopLoading();
    window->loadMeetingId();
    EXPECT_FALSE(window->loadingWidget()->isVisible());
    // The new texts are laid out on the next turn of the loop, before anything is painted.
    QCoreApplication::processEvents();
    for (const char* name : {"titleWidget", "stackedWidget", "toolWidget", "cameraBtn", "audioBtn",
                             "shutdownBtn", "moreBtn", "toolBtnBar", "fullScreenBtn"})
        EXPECT_TRUE(window->findChild<QWidget*>(QLatin1String(name)) != nullptr) << name;
    EXPECT_TRUE(window->grab().save(dir + "/normal.png"));
    EXPECT_EQ(kvtest::screenshotFaults(window, "normal"), "");
    window->maxBtnClicked();
    EXPECT_TRUE(window->isRealMax());
    EXPECT_TRUE(window->grab().save(dir + "/maximised.png"));
    EXPECT_EQ(kvtest::screenshotFaults(window, "maximised"), "");
    manager.context().timings.toolbarSleepMs = 20;
    window->onFullScreenBtnClicked();
    // Waits for the tool bar to go to sleep, so that the full-screen picture does not depend on
    // timing.
    ASSERT_TRUE(spinUntil([&] { return window->ui()->toolWidget->isHidden(); }));
    EXPECT_TRUE(window->titleBar()->isHidden());
    EXPECT_TRUE(window->grab().save(dir + "/fullscreen.png"));
    EXPECT_EQ(kvtest::screenshotFaults(window, "fullscreen"), "");
}

// --- the notifications' types ----------------------------------------------------------------

std::vector<QString>* g_lines = nullptr;
// A Qt message handler is a plain function and cannot carry state, so the lines go through a
// global pointer. It is null when no LineLog exists, and the text is then dropped.
void keepLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (g_lines) g_lines->push_back(text);
}

// The log lines of the main thread while it lives.
class LineLog {
public:
    // The handler is installed before g_lines is set, and a message arriving in between is
    // dropped. Only one LineLog may live at a time, since there is a single g_lines.
    LineLog() : previous_(qInstallMessageHandler(keepLine)) { g_lines = &lines; }
    // The old handler is put back first and the pointer cleared after it, so keepLine is no longer
    // installed when the lines go away.
    ~LineLog() {
        qInstallMessageHandler(previous_);
        g_lines = nullptr;
    }
    // Counts lines that contain the text, so a line holding it twice counts once.
    int count(const QString& part) const {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); }));
    }
    std::vector<QString> lines;

private:
    QtMessageHandler previous_;
};

// The signals carry the core's types under their own names: a queued connection by name can
// only deliver them once those names are registered.
TEST_F(MeetingWindow, SignalsCarryTheCoreTypesAcrossAQueuedConnection) {
    for (const char* name : {"DWORD", "BYTE", "BOOL", "VideoItemPosList", "EN_EXTRAL_SCREEN_DISPLAY_TYPE"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    const QMetaObject* meta = manager.metaObject();
    // indexOfSignal() compares normalised signatures, which is why these have no spaces after the
    // commas. It returns -1 for a signal that does not exist.
    for (const char* signature :
         {"userEnter(RoomUserInfo&)", "userOnline(RoomUserInfo&)", "userLeave(DWORD)",
          "userAudioState(DWORD,BYTE)", "userDataState(DWORD,BYTE)", "userVideoState(DWORD,BYTE,BYTE)",
          "chatMsg(int,int,QColor,QString,QFont)", "userKicked(DWORD)", "userVNCState(DWORD,BYTE)",
          "wndState(RoomWndState&,VideoItemPosList,BOOL)", "hostNotifySignal(DWORD)",
          "userWBMarkState(DWORD,BYTE)"})
        EXPECT_GE(meta->indexOfSignal(signature), 0) << signature;
    LineLog log;
    ASSERT_TRUE(QObject::connect(&manager, SIGNAL(userVNCState(DWORD, BYTE)), window,
                                 SLOT(OnUserVNCState(DWORD, BYTE)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&manager, SIGNAL(userDataState(DWORD, BYTE)), window,
                                 SLOT(OnUserDataState(DWORD, BYTE)), Qt::QueuedConnection));
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so the log line below also
    // shows that the id travels unsigned.
    emit manager.userVNCState(4000000000u, 2);
    emit manager.userDataState(7, 1);
    // Still zero: a queued slot runs only when the loop turns, not during the emit.
    EXPECT_EQ(log.count(QStringLiteral("MeetingUI::OnUserVNCState")), 0);
    // Waiting for the second signal is enough. Both go to the same receiver and are delivered in
    // the order they were posted, so the first has run by then.
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("MeetingUI::OnUserDataState")) == 1; }));
    EXPECT_EQ(log.count(QStringLiteral("MeetingUI::OnUserVNCState 4000000000 2")), 1);
    EXPECT_EQ(log.count(QStringLiteral("MeetingUI::OnUserDataState 7 1")), 1);
    // Qt logs this warning when an argument type of a queued connection is not registered, and
    // then does not deliver the call.
    EXPECT_EQ(log.count(QStringLiteral("Cannot queue")), 0);
}

// --- extra screens ----------------------------------------------------------------------------

// No extra-screen window is made here: every screen-indexed operation is ignored with one log
// line, and the data shows on the window's own stage.
TEST_F(MeetingWindow, ExtraScreenOperationsWithoutAWindowAreIgnoredWithOneLine) {
    EXPECT_TRUE(manager.getAllExtraVideoUi()->isEmpty());
    // Held by pointer so that the log can be ended in the middle of the test. The lambda below
    // reads through it and must not be called after the reset.
    auto log = std::make_unique<LineLog>();
    // The log is never emptied, so the counts add up. Each operation below uses a different screen
    // number, which is why every count is 1.
    auto ignored = [&](int screen) {
        return log->count(QStringLiteral("no video window on screen %1").arg(screen));
    };
    // The call reports success even though there is no window to change. The ignored request shows
    // up only in the log.
    EXPECT_TRUE(manager.onExtraScreenDisplayChange(1, EXTRAL_SCREEN_DISPLAY_DATA, {}));
    EXPECT_EQ(ignored(1), 1);
    EXPECT_TRUE(manager.onExtraScreenDisplayChange(2, EXTRAL_SCREEN_DISPLAY_VIDEO, {5, 6}));
    EXPECT_EQ(ignored(2), 1);
    EXPECT_TRUE(manager.onExtraScreenDisplayChange(-1, EXTRAL_SCREEN_DISPLAY_VIDEO, {5}));
    EXPECT_EQ(ignored(-1), 1);
    EXPECT_TRUE(manager.getUserByScreenID(0).isEmpty());
    EXPECT_EQ(ignored(0), 1);
    log.reset();
    // 65535 stands for the window's own stage, not for a screen. It is the value before any other
    // has been chosen.
    EXPECT_EQ(window->getCurDisplayDataExtralScreen(), 65535);
    struct Row {
        int screen;
        EN_EXTRAL_SCREEN_DISPLAY_TYPE type;
    };
    // Only the value for the stage answers with data. The request for screen 1 to show data was
    // ignored above, so screen 1 still answers with video.
    for (const Row& row : {Row{65535, EXTRAL_SCREEN_DISPLAY_DATA}, Row{0, EXTRAL_SCREEN_DISPLAY_VIDEO},
                           Row{1, EXTRAL_SCREEN_DISPLAY_VIDEO}})
        EXPECT_EQ(manager.getDisplayTypeBy(row.screen), row.type) << row.screen;
}

// A share shown on another screen leaves the window; once it ends its view is back on the
// stage, so that the next share (or a change back to the stage) finds it there.
TEST_F(MeetingWindow, AShareOnAnotherScreenEndsWithItsViewBackOnTheStage) {
    // The local user is a guest and user 100 is the host, whose share is started and ended below.
    enterRoom(false, 1);
    window->show();
    struct Row {
        int screen;
        bool leavesStage;
    };
    // Another screen, then the stage, then the other screen again, so that each way of showing the
    // share follows the other on the same view.
    for (const Row& row : {Row{0, true}, Row{65535, false}, Row{0, true}}) {
        SCOPED_TRACE(row.screen);
        window->setDisplayDataExtraScreen(row.screen);
        // State 2 begins the share and state 0 further down ends it.
        window->OnUserVNCState(100, 2);
        QWidget* view = window->shares().getShareView();
        // On another screen the view becomes a top-level window. On the stage it is an ordinary
        // child, so the two checks must always disagree in step with the row.
        EXPECT_EQ(view->isWindow(), row.leavesStage);
        EXPECT_EQ(view->parentWidget() == window->stage(), !row.leavesStage);
        EXPECT_TRUE(view->isVisible());
        window->OnUserVNCState(100, 0);
        EXPECT_EQ(view->parentWidget(), window->stage());
        EXPECT_FALSE(view->isWindow());
        EXPECT_FALSE(view->isVisible());
    }
    window->setDisplayDataExtraScreen(65535);
}

// --- the viewer tool bar ----------------------------------------------------------------------

class ControlledShare : public IShareUI {
public:
    // The answer is switched by the test between two translations, so the bar has to ask again
    // each time and cannot rely on an earlier value.
    bool isCurControled() override { return controlled; }
    int getCurShareState() override { return 2; }
    uint32_t getCurShareHostID() override { return 5; }
    bool controlled = false;
};

TEST(ShareControlTool, CaptionAsPlainTextButtonsHiddenTipsByState) {
    ShareControlToolUi bar;
    bar.resize(400, 40);
    bar.show();
    // The bar itself is shown, so these checks prove that the buttons are hidden on their own
    // account and not through an invisible parent.
    EXPECT_FALSE(bar.releaseCtrlBtn()->isVisible());
    EXPECT_FALSE(bar.percentBtn()->isVisible());
    EXPECT_EQ(bar.caption()->textFormat(), Qt::PlainText);
    const QMargins margins = bar.caption()->parentWidget()->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(10, 0, 0, 0));
    EXPECT_EQ(bar.releaseCtrlBtn()->toolTip(), QStringLiteral("请求控制"));
    bar.setText(QStringLiteral("正在查看<b>Bo</b>的桌面"));
    EXPECT_EQ(bar.text(), QStringLiteral("正在查看<b>Bo</b>的桌面"));
    struct Row {
        unsigned char state;
        const char* tip;
    };
    // Only state 2 offers to release control, and every other value, even 255, offers to request
    // it. State 2 comes a second time to show that the tip also changes back.
    for (const Row& row : {Row{2, "释放控制"}, Row{0, "请求控制"}, Row{1, "请求控制"}, Row{3, "请求控制"},
                           Row{2, "释放控制"}, Row{255, "请求控制"}}) {
        bar.setTips(row.state);
        EXPECT_EQ(bar.releaseCtrlBtn()->toolTip(), QString::fromUtf8(row.tip)) << int(row.state);
        EXPECT_FALSE(bar.releaseCtrlBtn()->isVisible());
    }
    bar.resetWaitingState();
    EXPECT_FALSE(bar.isWaiting());
    // Translating empties the caption and takes the tip from the share's control state.
    ControlledShare share;
    bar.SetShareUI(&share);
    for (bool controlled : {true, false}) {
        share.controlled = controlled;
        // Given a text first, since an already empty caption would not show that translating
        // clears it.
        bar.setText(QStringLiteral("x"));
        bar.retranslate();
        EXPECT_TRUE(bar.text().isEmpty());
        EXPECT_EQ(bar.releaseCtrlBtn()->toolTip(),
                  controlled ? QStringLiteral("释放控制") : QStringLiteral("请求控制"));
        EXPECT_FALSE(bar.releaseCtrlBtn()->isVisible());
        EXPECT_FALSE(bar.percentBtn()->isVisible());
    }
}

// The meeting window's own bar: 40 pixels above the share area, and never under control.
TEST_F(MeetingWindow, TheShareViewHoldsTheBarAboveTheArea) {
    ShareControlToolUi* bar = window->shares().getShareControl();
    ASSERT_NE(bar, nullptr);
    // Bar and share area are siblings in the share view, so they move together when the view
    // leaves the stage for another screen.
    EXPECT_EQ(bar->parentWidget(), window->shares().getShareView());
    EXPECT_EQ(window->shares().getShareArea()->parentWidget(), window->shares().getShareView());
    EXPECT_EQ(bar->height(), 40);
    EXPECT_FALSE(window->isCurControled());
    EXPECT_FALSE(window->shares().getShareView()->isVisible());
    bar->retranslate();
    // The meeting window is never under control, so after a translation its bar still offers to
    // request it.
    EXPECT_EQ(bar->releaseCtrlBtn()->toolTip(), QStringLiteral("请求控制"));
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before any test creates a widget. It also takes Qt's own
    // options out of the arguments before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
