// The floating share window and the share list bar offscreen: the window's form and flags,
// the share list bar's modes with a real video area, the state of a window that has no
// container to share through, and, against the real data container and meeting manager, the
// meeting number, the close question and the top bar's collapse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/ConfDataContainer.h"
#include "core/ContainerFakes.h"
#include "core/records/IUserManager.h"
#include "XvfbDisplay.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "uikit/KVPushButton.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/meeting/MeetingMenu.h"
#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/ShareListForm.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {

// Runs the Qt loop until `pred` holds or `limitMs` passes.
bool spinUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Answered boxes go by deferred delete, which a loop of this level never runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

TEST(FloatingWindowForm, SizesFlagsAndObjectNames) {
    FloatingWindow window;
    EXPECT_EQ(window.objectName(), "FloatingWindow");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 0.8);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(294, 86));
    window.form()->m_widgetTop->hide();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(294, 41));
    struct Case {
        const char* name;
        QRect geometry;
    } cases[] = {{"cameraBtn", {0, 5, 40, 40}},        {"videoMoreBtn", {40, 20, 10, 10}},
                 {"audioBtn", {50, 5, 40, 40}},        {"audioMoreBtn", {90, 20, 10, 10}},
                 {"share_toolbar", {100, 5, 150, 40}}, {"moreBtn", {250, 5, 40, 40}}};
    for (const Case& c : cases) {
        QWidget* child = window.findChild<QWidget*>(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->geometry(), c.geometry) << c.name;
    }
    EXPECT_EQ(window.getCameraBtn()->getState(), 0);
    EXPECT_EQ(window.getAudioBtn()->getState(), 1);
    EXPECT_EQ(window.getRoomWndState()->Mode, 1);
    // Viewers never control this computer.
    EXPECT_EQ(window.hostConfig().acceptKeyEvents, 0);
    EXPECT_EQ(window.hostConfig().acceptPointerEvents, 0);
    EXPECT_EQ(window.hostConfig().acceptCutText, 0);
}

TEST(FloatingWindowForm, WithoutContainerAScreenShareStartsNothing) {
    FloatingWindow window;
    window.initChildWidget(nullptr);
    window.showWidget(false);
    EXPECT_EQ(window.getState(), 0);
    EXPECT_EQ(window.getRoomWndState()->DataActive, 1);
    EXPECT_TRUE(window.isVisible());
    window.stopBtnClicked();
    EXPECT_EQ(window.getRoomWndState()->DataActive, 0);
    window.showWidget(true);
    EXPECT_EQ(window.getRoomWndState()->DataActive, 10);
    EXPECT_EQ(window.form()->markBtn->getState(), 1);
    window.hideWidget();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.form()->markBtn->getState(), 0);
}

struct ListStep {
    const char* press;  // "min", "one", "more", "show"
    ShareListForm::BtnClick mode;
    int panelHeight;  // 0: panel hidden
    int layout;
    const char* selected;
};

TEST(ShareListFormModes, PressesFollowTheTable) {
    CMultiVideoUI video;
    ShareListForm bar;
    bar.setMultiVideo(&video);
    EXPECT_EQ(bar.mode(), ShareListForm::None);
    const ListStep steps[] = {
        {"show", ShareListForm::One, 163, 3, "oneBtn"},   {"one", ShareListForm::One, 163, 3, "oneBtn"},
        {"more", ShareListForm::More, 652, 4, "moreBtn"}, {"more", ShareListForm::More, 652, 4, "moreBtn"},
        {"one", ShareListForm::One, 163, 3, "oneBtn"},    {"min", ShareListForm::Min, 0, 3, "minBtn"},
        {"one", ShareListForm::One, 163, 3, "oneBtn"},    {"show", ShareListForm::One, 163, 3, "oneBtn"},
        {"show", ShareListForm::One, 163, 3, "oneBtn"},
    };
    for (const ListStep& s : steps) {
        const QString press = s.press;
        if (press == "min") bar.SlotClickBtnMin();
        if (press == "one") bar.SlotClickBtnOne();
        if (press == "more") bar.SlotClickBtnMore();
        if (press == "show") bar.showWidget();
        QApplication::processEvents();
        EXPECT_EQ(bar.mode(), s.mode) << s.press;
        if (s.panelHeight) {
            EXPECT_TRUE(bar.videoPanel()->isVisible()) << s.press;
            EXPECT_EQ(bar.videoPanel()->size(), QSize(200, s.panelHeight)) << s.press;
            EXPECT_EQ(bar.size(), QSize(200, 24 + s.panelHeight)) << s.press;
        } else {
            EXPECT_FALSE(bar.videoPanel()->isVisible()) << s.press;
            EXPECT_EQ(bar.size(), QSize(200, 24)) << s.press;
        }
        EXPECT_EQ(video.getCurLayoutMode(), s.layout) << s.press;
        for (const char* name : {"minBtn", "oneBtn", "moreBtn"})
            EXPECT_EQ(bar.findChild<KVPushButton*>(name)->getState(), QString(name) == s.selected ? 1 : 0)
                << s.press << " " << name;
    }
}

TEST(ShareListFormModes, WithoutVideoAreaOnlyTheTitleBar) {
    ShareListForm bar;
    bar.showWidget();
    bar.SlotClickBtnOne();
    bar.SlotClickBtnMore();
    QApplication::processEvents();
    EXPECT_EQ(bar.mode(), ShareListForm::None);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.size(), QSize(200, 24));
    for (const char* name : {"minBtn", "oneBtn", "moreBtn"})
        EXPECT_EQ(bar.findChild<KVPushButton*>(name)->getState(), 0) << name;
}

TEST(ShareListFormModes, ADeviceMeetingKeepsTheBarHidden) {
    CMultiVideoUI video;
    ShareListForm bar;
    bar.setMultiVideo(&video);
    bar.showWidget();
    ASSERT_TRUE(bar.isVisible());
    MeetingStator* stator = MeetingStator::instance();
    stator->t5Control(42);
    stator->t5Meeting(42);
    EXPECT_TRUE(stator->isT5Meeting());
    // Shown or hidden before, a device meeting's showing leaves it hidden.
    for (int round = 0; round < 2; ++round) {
        bar.showWidget();
        EXPECT_FALSE(bar.isVisible()) << round;
    }
    stator->clear();
    bar.showWidget();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.mode(), ShareListForm::One);
}

// Screen annotation that keeps what it was told, in order.
class RecordingPaint : public kvtest::FakeScreenPaint {
public:
    explicit RecordingPaint(kvtest::CallLog& log) : FakeScreenPaint(log, "paint") {}
    using FakeScreenPaint::EnablePaint;
    HRESULT Show(int8_t show) override {
        calls.push_back("Show " + std::to_string(int(show)));
        return S_OK;
    }
    HRESULT EnablePaint(int8_t enable) override {
        calls.push_back("EnablePaint " + std::to_string(int(enable)));
        return S_OK;
    }
    std::vector<std::string> calls;
};

// A whiteboard that keeps the drawing tools it was given.
class PenBoard : public kvtest::FakeWhiteBoard {
public:
    explicit PenBoard(kvtest::CallLog& log) : FakeWhiteBoard(log, "board") {}
    HRESULT SetDrawTool(uint32_t, uint32_t tool) override {
        tools.push_back(tool);
        return S_OK;
    }
    std::vector<uint32_t> tools;
};

// The real container with the sharing host, its screen annotation and the whiteboard as
// recording stand-ins: annotation exists while a host runs, as in the container itself.
class ShareContainer : public CConfDataContainer {
public:
    IWMultiWhiteBoard* GetWhiteBoard() override { return &board; }
    IScreenPaint* GetScreenPaint() override { return hostRunning ? &paint : nullptr; }
    IVncHostMP* GetVncHost() override { return hostRunning ? &host : nullptr; }
    IVncHostMP* StartVncHost(VNCHostConfig&) override {
        hostRunning = true;
        return &host;
    }
    void StopVncHost() override { hostRunning = false; }

    kvtest::CallLog log;
    RecordingPaint paint{log};
    PenBoard board{log};
    kvtest::FakeVncHost host{log, "host"};
    bool hostRunning = false;
};

class StandInMarkBar : public IMarkToolBar {
public:
    StandInMarkBar() { bar.resize(120, 30); }
    QWidget* widget() override { return &bar; }
    void showWidget(KV_TOOL_TYPE target) override {
        targets.push_back(int(target));
        bar.show();
    }
    void hideWidget() override { bar.hide(); }
    void init() override { ++inits; }
    void enableDragBtn(bool) override {}
    QWidget bar;
    std::vector<int> targets;
    int inits = 0;
};

// A floating window of a meeting with the real container and manager, not built by the
// manager's own meeting set-up, so that each test wires only what it reads.
class FloatingMeeting : public ::testing::Test {
protected:
    void SetUp() override {
        manager.setContainer(&container);
        savedCollapse = FloatingWindow::topBarCollapseMs();
        KVSignaler* hub = KVSignaler::instance();
        links.push_back(
            QObject::connect(hub, &KVSignaler::sig_meeting_closeRequest, [this] { ++closeRequests; }));
        window = new FloatingWindow(nullptr, &manager);
        window->initChildWidget(nullptr);
        window->setMarkToolBar(&markBar);
    }
    void TearDown() override {
        for (const auto& link : links) QObject::disconnect(link);
        MessageboxManage::instance()->clearAll();
        spinUntil([] { return MessageboxManage::instance()->entries().isEmpty(); });
        window->setMarkToolBar(nullptr);
        // No question may keep the window: the test's flag lets it go.
        manager.setCloseFlag(true);
        delete window;
        FloatingWindow::topBarCollapseMs() = savedCollapse;
    }
    // The annotation tool bar at rule A: right of the window by its width, below by twice its
    // height and 6.
    QRect ruleA() const {
        const QSize bar = markBar.bar.size();
        return QRect(window->x() + bar.width(), window->y() + 2 * bar.height() + 6, bar.width(),
                     bar.height());
    }
    // The local user (id 1), presenter when `dataState` is 2.
    void enterRoom(int dataState) {
        IUserManager* users = container.GetUserManager();
        users->SetLocalUserID(1);
        RoomUserInfo local;
        local.UserID = 1;
        local.DataState = uint8_t(dataState);
        users->AddUser(local);
    }
    // The queued boxes' texts.
    static std::vector<QString> boxTexts() {
        std::vector<QString> out;
        for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries()) {
            if (!entry.box) continue;
            if (auto* label = entry.box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel")))
                out.push_back(label->text());
        }
        return out;
    }
    static void answerBox(const char* button) {
        ASSERT_FALSE(MessageboxManage::instance()->entries().isEmpty());
        MeessageBoxCell* box = MessageboxManage::instance()->entries().front().box;
        ASSERT_NE(box, nullptr);
        QPushButton* b = box->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        EXPECT_TRUE(spinUntil([] { return MessageboxManage::instance()->entries().isEmpty(); }));
    }

    ShareContainer container;
    CMeetingManager manager;
    FloatingWindow* window = nullptr;
    StandInMarkBar markBar;
    int savedCollapse = 500;
    int closeRequests = 0;
    std::vector<QMetaObject::Connection> links;
};

TEST_F(FloatingMeeting, MeetingNumberInThreeGroups) {
    struct Case {
        uint32_t number;
        const char* label;
    } cases[] = {
        {12345678, "ID:123-456-78"},
        {12345, "ID:123-45-"},
        {7, "ID:7--"},
        {0, "ID:0--"},
        // Digits beyond the eighth are not shown.
        {1234567890, "ID:123-456-78"},
        // The number is written as a signed 32-bit one.
        {3000000000u, "ID:-12-949-67"},
    };
    for (const Case& c : cases) {
        container.GetCurrentRoom().LoginRoomNo = c.number;
        window->loadMeetingId();
        EXPECT_EQ(window->form()->labelMeetingID->text(), QString::fromLatin1(c.label)) << c.number;
    }
    // A language change writes the number again instead of the form's text.
    container.GetCurrentRoom().LoginRoomNo = 12345678;
    window->retranslate();
    EXPECT_EQ(window->form()->labelMeetingID->text(), "ID:123-456-78");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("共享"));
}

TEST_F(FloatingMeeting, CloseAsksUnlessAFlagIsSet) {
    struct Case {
        const char* name;
        bool needClose;
        const char* answer;  // the box's button; null: no box
        bool closes;
        int closeRequests;
        bool needCloseAfter;
    } cases[] = {
        {"cancel", false, "MessageBox_noBtn", false, 0, false},
        {"ok", false, "MessageBox_yesBtn", false, 1, true},
        // The flag is used up by the close it lets through.
        {"need close", true, nullptr, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeRequests = 0;
        manager.setCloseFlag(c.needClose);
        window->showWidget(true);
        ASSERT_EQ(window->getRoomWndState()->DataActive, 10);
        EXPECT_EQ(window->close(), c.closes);
        if (c.answer) {
            EXPECT_TRUE(window->isVisible());
            const std::vector<QString> texts = boxTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], QString::fromUtf8("你确定结束此会议吗？"));
            answerBox(c.answer);
            // The answer alone never ends the share.
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->getRoomWndState()->DataActive, 10);
        } else {
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_FALSE(window->isVisible());
        }
        EXPECT_EQ(closeRequests, c.closeRequests);
        EXPECT_EQ(manager.isNeedClose(), c.needCloseAfter);
        window->hideWidget();
        manager.setCloseFlag(false);
    }
}

TEST_F(FloatingMeeting, TopBarCollapsesAndOpensOverTheMeetingNumber) {
    FloatingWindow::topBarCollapseMs() = 30;
    enterRoom(0);  // not the presenter: nothing starts, the window still collapses
    QWidget* top = window->form()->m_widgetTop;
    window->move(5, 300);
    window->showWidget(false);
    EXPECT_TRUE(top->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !top->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return window->size() == QSize(294, 41); }));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centred((area.width() - 294) / 2, area.top());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(window->form()->movechange, &enter);
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(spinUntil([&] { return window->size() == QSize(294, 86); }));
    EXPECT_EQ(window->pos(), centred);

    // The share menu at the more button's right, half the top bar down; leaving while it is
    // open keeps the top bar.
    QCursor::setPos(area.bottomLeft() + QPoint(3, -3));
    if (window->geometry().contains(QCursor::pos()) || QCursor::pos() != area.bottomLeft() + QPoint(3, -3))
        GTEST_SKIP() << "the platform does not place the cursor";
    ShareMenu* menu = window->shareMenu();
    menu->addAction(QStringLiteral("x"));
    menu->show();
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    QPushButton* more = window->form()->moreBtn;
    EXPECT_EQ(menu->pos(), QPoint(more->mapToGlobal(QPoint(0, 0)).x() + more->width(), top->y() + 45 / 2));
    struct Leave {
        QWidget* from;
        bool menuOpen;
        bool topAfter;
    } leaves[] = {
        {window->form()->movechange, true, true},
        {top, true, true},
        {window->form()->labelMeetingID, false, false},
        {top, false, false},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.from->objectName().toStdString());
        QApplication::sendEvent(window->form()->movechange, &enter);
        ASSERT_TRUE(top->isVisible());
        if (l.menuOpen && !menu->isVisible()) menu->show();
        if (!l.menuOpen && menu->isVisible()) {
            menu->hide();
            // Closing the menu closes the top bar by itself; open it again for the leave.
            ASSERT_TRUE(spinUntil([&] { return !top->isVisible(); }));
            QApplication::sendEvent(window->form()->movechange, &enter);
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l.from, &leave);
        EXPECT_EQ(top->isVisible(), l.topAfter);
    }
    window->stopBtnClicked();
}

// Annotation runs on one screen offscreen and again on a two-screen Xvfb, where the share list
// bar stays hidden once annotation ends.
class FloatingAnnotation : public FloatingMeeting {
protected:
    void SetUp() override {
        FloatingMeeting::SetUp();
        window->setMultiVideo(&video);
        window->move(40, 0);
    }
    void TearDown() override {
        window->setMultiVideo(nullptr);
        // The video area is the meeting's: the meeting window takes it back after a share.
        video.setParent(nullptr);
        FloatingMeeting::TearDown();
    }
    static bool twoScreens() { return QGuiApplication::screens().size() >= 2; }
    CMultiVideoUI video;
};

TEST_F(FloatingAnnotation, WhiteboardShareClicksHideAndShowTheBarWithThePen) {
    window->showWidget(true);
    KVPushButton* mark = window->form()->markBtn;
    EXPECT_EQ(window->getRoomWndState()->DataActive, 10);
    EXPECT_EQ(markBar.targets, std::vector<int>{0});
    EXPECT_EQ(markBar.inits, 1);
    EXPECT_TRUE(markBar.bar.isVisible());
    EXPECT_EQ(markBar.bar.geometry(), ruleA());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->getState(), 1);
    struct Click {
        bool barShown;
        int state;
        std::vector<uint32_t> tools;
    } clicks[] = {{false, 0, {}}, {true, 1, {7}}, {false, 0, {7}}, {true, 1, {7, 7}}};
    for (const Click& c : clicks) {
        mark->click();
        EXPECT_EQ(markBar.bar.isVisible(), c.barShown);
        EXPECT_EQ(mark->getState(), c.state);
        EXPECT_EQ(container.board.tools, c.tools);
        EXPECT_TRUE(container.paint.calls.empty());
    }
    window->stopBtnClicked();
}

TEST_F(FloatingAnnotation, ScreenAnnotationHidesTheShareListBarUntilItEnds) {
    if (qEnvironmentVariableIntValue("KV_FLOATING_SCREENS") == 2 && !twoScreens())
        GTEST_SKIP() << "no two-screen display: " << QGuiApplication::screens().size() << " "
                     << QGuiApplication::platformName().toStdString();
    enterRoom(2);
    window->showWidget(false);
    ASSERT_EQ(window->getState(), 1);
    ShareListForm* list = window->shareListForm();
    KVPushButton* mark = window->form()->markBtn;
    ASSERT_TRUE(list->isVisible());
    ASSERT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->getState(), 0);

    mark->click();
    EXPECT_EQ(container.paint.calls, (std::vector<std::string>{"EnablePaint 1", "Show 1"}));
    EXPECT_TRUE(window->isMarking());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(markBar.targets.back(), 1);
    EXPECT_TRUE(markBar.bar.isVisible());
    EXPECT_EQ(markBar.bar.geometry(), ruleA());
    EXPECT_EQ(mark->getState(), 1);
    EXPECT_FALSE(list->isVisible());

    container.paint.calls.clear();
    mark->click();
    EXPECT_EQ(container.paint.calls, (std::vector<std::string>{"Show 0", "EnablePaint 0"}));
    EXPECT_FALSE(window->isMarking());
    EXPECT_FALSE(markBar.bar.isVisible());
    EXPECT_EQ(mark->getState(), 0);
    EXPECT_EQ(list->isVisible(), !twoScreens());
    EXPECT_EQ(list->mode(), ShareListForm::One);

    // Stopping while annotating turns annotation off before the host goes.
    mark->click();
    container.paint.calls.clear();
    window->stopBtnClicked();
    EXPECT_EQ(container.paint.calls, (std::vector<std::string>{"Show 0", "EnablePaint 0"}));
    EXPECT_FALSE(window->isMarking());
    EXPECT_FALSE(container.hostRunning);
    EXPECT_EQ(window->getState(), 0);
}

// Records a widget's hide and show events in order.
class ShowHideLog : public QObject {
public:
    std::vector<std::string> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) seen.push_back("hide");
        if (event->type() == QEvent::Show) seen.push_back("show");
        return false;
    }
};

// Turning screen annotation on takes the screen: the side panels the user has open go away
// while it does and come back; closed ones stay closed, and turning it off leaves them alone.
TEST_F(FloatingAnnotation, ScreenAnnotationHidesTheOpenSidePanelsAndShowsThemAgain) {
    MeetingSubUI chat;
    chat.resize(200, 150);
    MeetingToolbar toolbar;
    toolbar.connectUI(&chat, nullptr, nullptr, nullptr);
    window->setMeetingToolbar(&toolbar);
    enterRoom(2);
    window->showWidget(false);
    ASSERT_EQ(window->getState(), 1);
    KVPushButton* chatBtn = toolbar.findChild<KVPushButton*>(QStringLiteral("chatBtn"));
    ASSERT_NE(chatBtn, nullptr);
    KVPushButton* mark = window->form()->markBtn;
    ShowHideLog log;
    chat.installEventFilter(&log);
    const struct {
        bool open;
        std::vector<std::string> on;
    } cases[] = {{true, {"hide", "show"}}, {false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        if (chat.isVisible() != c.open) chatBtn->click();
        ASSERT_EQ(chat.isVisible(), c.open);
        log.seen.clear();
        mark->click();
        ASSERT_TRUE(window->isMarking());
        EXPECT_EQ(log.seen, c.on);
        EXPECT_EQ(chat.isVisible(), c.open);
        EXPECT_EQ(chatBtn->getState(), c.open ? 1 : 0);
        log.seen.clear();
        mark->click();
        ASSERT_FALSE(window->isMarking());
        EXPECT_TRUE(log.seen.empty());
        EXPECT_EQ(chat.isVisible(), c.open);
    }
    window->stopBtnClicked();
    window->setMeetingToolbar(nullptr);
}

TEST_F(FloatingAnnotation, ScreenshotsOfTheBarsAndTheShareListBar) {
    if (qEnvironmentVariableIsSet("KV_FLOATING_SCREENS")) GTEST_SKIP() << "taken on the offscreen run";
    const QString dir = qEnvironmentVariable("KV_BINARY_DIR", QStringLiteral(".")) + "/screenshots/meeting";
    ASSERT_TRUE(QDir().mkpath(dir));
    FloatingWindow::topBarCollapseMs() = 30;
    container.GetCurrentRoom().LoginRoomNo = 12345678;
    window->loadMeetingId();
    // The application's style sheet draws the bars, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    enterRoom(2);
    window->showWidget(false);
    ShareListForm* list = window->shareListForm();
    struct Shot {
        const char* name;
        std::function<void()> step;
        QWidget* widget;
        QSize size;
    } shots[] = {
        {"floating-bars", [] {}, window, {294, 86}},
        {"floating-collapsed",
         [&] { ASSERT_TRUE(spinUntil([&] { return !window->form()->m_widgetTop->isVisible(); })); },
         window,
         {294, 41}},
        {"floating-paused", [&] { window->pauseBtnClicked(); }, window, {294, 41}},
        {"sharelist-one", [&] { list->SlotClickBtnOne(); }, list, {200, 24 + 163}},
        {"sharelist-more", [&] { list->SlotClickBtnMore(); }, list, {200, 24 + 652}},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        s.step();
        ASSERT_TRUE(spinUntil([&] { return s.widget->size() == s.size; }));
        const QImage shot = s.widget->grab().toImage();
        EXPECT_EQ(shot.size(), s.size);
        EXPECT_TRUE(shot.save(dir + "/" + s.name + ".png"));
        EXPECT_EQ(kvtest::screenshotFaults(s.widget, s.name), "");
    }
    EXPECT_EQ(window->form()->labelMeetingID->text(), "ID:123-456-78");
    window->stopBtnClicked();
}

}  // namespace

int main(int argc, char** argv) {
    // The side panels' hide and reshow store is the per-user settings store: a temporary one.
    static kvtest::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    // KV_FLOATING_SCREENS=2: a two-screen desktop of its own instead of the offscreen one.
    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    if (qEnvironmentVariableIntValue("KV_FLOATING_SCREENS") == 2) {
        xvfb = std::make_unique<kvtest::XvfbDisplay>(1024, 768, 2);
        if (xvfb->ready()) {
            qputenv("DISPLAY", QByteArray::fromStdString(xvfb->name()));
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
