// The meeting tool bar, its pop-ups and the meeting menus against service/servers/meeting_server.py
// with the real meeting manager and window: the bar's types from the local user's record and
// the pushed data state, toggling the side panels (stand-ins from the hooks) with their first
// placement and the hide/reshow store, the share chooser's placement and choices with the real
// whiteboard against service/servers/whiteboard_server.py, and the menus' entries, signals, pages
// and settings dialog. Offscreen Qt; the settings store lives in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <fstream>
#include <map>
#include <mutex>

#include "app/shell/GuiCommon.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/ProgramStyle.h"
#include "support/TestSupport.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingMenu.h"
#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/NotifyRig.h"
#include "ui/meeting/ShareChooseUI.h"
#include "uikit/KVPushButton.h"

namespace notifypeer {
namespace {

// The ten-second default is long enough for a round trip to a peer process. Callers wrap the
// result in ASSERT_TRUE, so that a condition that never comes true ends the test there.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// Every debug line, for the lines the menus must write.
std::mutex logMutex;
// Guarded by logMutex and kept for the whole run: lines from earlier tests stay in it, so a test
// that counts lines has to clear it first.
QStringList debugLines;
// Installed in main() as Qt's message handler. Qt may call it from whichever thread logs, hence
// the lock, and the message type is dropped, so warnings land in the same list as debug lines.
// Nothing may log through Qt while logMutex is held: the handler would wait for the mutex its own
// thread already has.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    debugLines << text;
}
// Matches a whole line exactly, not a part of one.
bool logged(const QString& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    return debugLines.contains(line);
}

// Adds nothing but a name and a size to the base class, so the placing and the first-show flag
// that the tests check come from MeetingSubUI and the tool bar.
class StandInPanel : public MeetingSubUI {
public:
    explicit StandInPanel(const QString& name) {
        setObjectName(name);
        resize(200, 150);
    }
};

// The invite panel also clears its input when hidden through its own hide().
class StandInInvite : public StandInPanel, public IInvitePanel {
public:
    StandInInvite() : StandInPanel(QStringLiteral("invite")) {}
    // QWidget::hide() is not virtual, so hiding the panel through a plain QWidget pointer goes
    // past this override and leaves ownHides alone. That makes the count tell which way the panel
    // was hidden. The qualified call inside does the real hiding without calling this method
    // again.
    void hide() override {
        ++ownHides;
        QWidget::hide();
    }
    int ownHides = 0;
};

// The key=value lines of the settings store's file.
std::map<QString, QString> storeFile() {
    std::map<QString, QString> out;
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Share/HideWidget.conf");
    // A store that was never written has no file and gives an empty map, which the tests read as
    // "nothing was saved".
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        // Section headers and blank lines have no '=', so indexOf() gives -1 and they are skipped;
        // a line with an empty key gives 0 and is skipped too. For "m_chatBtn=1" eq is 9, the key
        // is "m_chatBtn" and the value "1".
        if (eq > 0)
            out[QString::fromUtf8(line.left(eq)).trimmed()] = QString::fromUtf8(line.mid(eq + 1)).trimmed();
    }
    return out;
}

// The temporary QSettings writes its pending changes when it is destroyed at the end of the
// statement, so a storeFile() that follows reads the cleared state from disk.
void clearStore() {
    QSettings(QStringLiteral("Share"), QStringLiteral("HideWidget")).clear();
}

// Fixture for the tests that need a running meeting. A test calls start() itself, usually changes
// the local user's record with setLocal(), and then has the window or the bar choose its type from
// that record.
class ToolbarPeer : public NotifyPeer {
protected:
    void SetUp() override {
        clearStore();
        hooks.panels = [this](MeetingWindowHooks::Panel panel) -> MadePanel {
            switch (panel) {
                case MeetingWindowHooks::Chat:
                    return MadePanel::of(chat = new StandInPanel(QStringLiteral("chat")));
                case MeetingWindowHooks::PresentList:
                    return MadePanel::of(present = new StandInPanel(QStringLiteral("present")));
                case MeetingWindowHooks::Invite:
                    return MadePanel::of(invite = new StandInInvite);
                default:
                    return MadePanel();
            }
        };
    }
    void TearDown() override {
        // The rig goes down before the store is cleared, so that anything written on the way down
        // does not reach the next test.
        NotifyPeer::TearDown();
        clearStore();
    }

    MeetingToolbar* bar() { return manager->meetingToolbar(); }
    // Returns null when the bar has no button of that name, and needs a bar to exist.
    KVPushButton* button(const char* name) { return bar()->findChild<KVPushButton*>(QLatin1String(name)); }
    ShareChooseUI* chooser() { return bar() ? bar()->findChild<ShareChooseUI*>() : nullptr; }
    // Looks through the pop-ups the manager itself lists, so a null result means that the manager
    // holds no chooser.
    ShareChooseUI* popUp() {
        for (QWidget* w : manager->popUps())
            if (auto* c = qobject_cast<ShareChooseUI*>(w)) return c;
        return nullptr;
    }
    // The visible buttons, left to right.
    QStringList shown() {
        QStringList out;
        // isHidden() asks whether the button itself was hidden. isVisible() would be false for
        // every button as long as the window is not shown, and several tests never show it.
        if (!bar()->chatWidget()->isHidden()) out << "chat";
        for (const char* name : {"userBtn", "shareBtn", "inviteBtn"})
            if (!button(name)->isHidden()) out << name;
        return out;
    }
    // Changes two fields of a copy of the current record and stores it back, so the other fields
    // keep what the server sent. The peer is not involved. The callers then ask for a new type
    // through switchUserToolBar(), switchTo() or switchToShare().
    void setLocal(int right, int dataState) {
        RoomUserInfo local = user(kLocal);
        local.Right = uint8_t(right);
        local.DataState = uint8_t(dataState);
        users()->ModifyUser(kLocal, local);
    }
    // A fatal assertion leaves only the function it stands in, which must return void; the calling
    // test goes on after a failure here.
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    StandInPanel* chat = nullptr;
    StandInPanel* present = nullptr;
    StandInInvite* invite = nullptr;
};

// --- types ------------------------------------------------------------------------------------

TEST_F(ToolbarPeer, TheTypeFollowsTheLocalUsersRightAndDataState) {
    start();
    ASSERT_NE(bar(), nullptr);
    // The server's join answer makes the local user the host.
    EXPECT_EQ(user(kLocal).Right, 3);
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::HostBar);
    EXPECT_EQ(bar()->parentWidget(), window->parentOfMeetingToolbar());
    EXPECT_EQ(bar()->width(), window->parentOfMeetingToolbar()->width());
    EXPECT_EQ(window->meetingToolbar(), bar());

    // The rows run in order on the same bar, and the row with Right 1 and DataState 0 relies on
    // the type left by the row before it. Right 3 gives HostBar even with DataState 2, while
    // DataState 2 gives PresenterBar even to Right 2. The share button is expected in the rows
    // with DataState 2 and in no others.
    const struct {
        int right, dataState;
        MeetingToolbar::ToolbarType type;
        QStringList buttons;
    } cases[] = {
        {3, 0, MeetingToolbar::HostBar, {"chat", "userBtn", "inviteBtn"}},
        {3, 2, MeetingToolbar::HostBar, {"chat", "userBtn", "shareBtn", "inviteBtn"}},
        {1, 2, MeetingToolbar::PresenterBar, {"chat", "userBtn", "shareBtn", "inviteBtn"}},
        {2, 0, MeetingToolbar::ParticipantBar, {"chat", "userBtn", "inviteBtn"}},
        // Neither host, presenter nor Right 2: the bar keeps its type.
        {1, 0, MeetingToolbar::ParticipantBar, {"chat", "userBtn", "inviteBtn"}},
        {2, 2, MeetingToolbar::PresenterBar, {"chat", "userBtn", "shareBtn", "inviteBtn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Right " << c.right << " DataState " << c.dataState);
        setLocal(c.right, c.dataState);
        window->switchUserToolBar();
        EXPECT_EQ(bar()->currentType(), c.type);
        EXPECT_EQ(shown(), c.buttons);
        EXPECT_FALSE(bar()->isHidden());
    }
    // Type 2 takes the share button out altogether, not only from sight.
    setLocal(2, 0);
    window->switchUserToolBar();
    EXPECT_FALSE(button("shareBtn")->isEnabled());
}

TEST_F(ToolbarPeer, ShareModeMovesTheBarWithoutInviteAndBringsBackTheSavedLayout) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    QWidget shareArea;
    shareArea.resize(320, 44);
    // Names the two places the bar moves between: the meeting window's own area and, in share
    // mode, shareArea.
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), &shareArea);
    auto* layout = qobject_cast<QHBoxLayout*>(bar()->layout());
    ASSERT_NE(layout, nullptr);
    const int spacing = layout->spacing();
    const QMargins margins = layout->contentsMargins();
    // Both values must differ from 0 at the start, or the zeros expected in share mode and the
    // values expected after it would prove nothing.
    ASSERT_NE(spacing, 0);
    ASSERT_NE(margins.left(), 0);

    bar()->switchToShare();
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::ShareBar);
    EXPECT_EQ(bar()->parentWidget(), &shareArea);
    // The bar takes the width of its new parent, 320, just as it had the width of the window's
    // area before.
    EXPECT_EQ(bar()->width(), 320);
    EXPECT_EQ(shown(), (QStringList{"chat", "userBtn", "shareBtn"}));
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    // A second call keeps the type saved by the first.
    bar()->switchToShare();
    // Had the second call saved the type again, this would be ShareBar and the way back to HostBar
    // would be lost.
    EXPECT_EQ(bar()->previousType(), MeetingToolbar::HostBar);

    bar()->restoreFromShare();
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::HostBar);
    EXPECT_EQ(bar()->parentWidget(), window->parentOfMeetingToolbar());
    EXPECT_EQ(layout->spacing(), spacing);
    EXPECT_EQ(layout->contentsMargins(), margins);
    EXPECT_EQ(shown(), (QStringList{"chat", "userBtn", "shareBtn", "inviteBtn"}));
    // Outside share mode it does nothing.
    bar()->restoreFromShare();
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::HostBar);
    bar()->setParent(nullptr);  // the share area goes first
    // shareArea is a local and dies before the fixture's TearDown, so the bar may keep neither a
    // parent link nor a pointer to it. With the share area set to null, switchTo() puts the
    // detached bar back under its normal parent.
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), nullptr);
    bar()->switchTo(MeetingToolbar::HostBar);
    EXPECT_EQ(bar()->parentWidget(), window->parentOfMeetingToolbar());
}

TEST(MeetingToolbarAlone, AStartInNoBarStaysInShareModeAndWithoutARecordShareIsHidden) {
    QWidget normal, share;
    normal.resize(280, 58);
    share.resize(300, 40);
    auto* bar = new MeetingToolbar(nullptr);
    bar->setParentWidgets(&normal, &share);
    EXPECT_EQ(bar->currentType(), MeetingToolbar::NoBar);
    bar->switchToShare();
    EXPECT_EQ(bar->currentType(), MeetingToolbar::ShareBar);
    EXPECT_EQ(bar->previousType(), MeetingToolbar::NoBar);
    // The saved type is NoBar, so there is no layout to return to and the call leaves the type and
    // the parent as they are.
    bar->restoreFromShare();
    EXPECT_EQ(bar->currentType(), MeetingToolbar::ShareBar);
    EXPECT_EQ(bar->parentWidget(), &share);
    // No manager, so no record of the local user: the share button is hidden in every type.
    for (auto type : {MeetingToolbar::HostBar, MeetingToolbar::PresenterBar, MeetingToolbar::ShareBar}) {
        bar->switchTo(type);
        EXPECT_TRUE(bar->findChild<QPushButton*>(QStringLiteral("shareBtn"))->isHidden()) << type;
    }
    // Buttons pressed before connectUI gave them their pop-ups do nothing.
    for (const char* name : {"chatBtn", "userBtn", "shareBtn", "inviteBtn"}) {
        auto* b = bar->findChild<KVPushButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
        // The state would be 1 for an open pop-up; with nothing to open it has to stay at 0.
        EXPECT_EQ(b->getState(), 0) << name;
        EXPECT_EQ(b->size(), QSize(40, 40));
        EXPECT_EQ(b->property("type").toString(), QStringLiteral("toolWidgetBtn"));
    }
    // These three must also cope with panels that were never connected; the test only needs them
    // to return.
    bar->activeInviteUI();
    bar->hidePopWidget();
    bar->reShowPopWidget();
    // The bar's parent is a widget on the stack. Deleting the bar here takes it out of that
    // parent's child list, so the parent does not delete it a second time.
    delete bar;
}

TEST_F(ToolbarPeer, TheShareButtonFollowsTheLocalDataStatePushedByThePeer) {
    start();
    ASSERT_NE(bar(), nullptr);
    // The state after joining comes from the server, so the expectation is read from the record
    // and not fixed here.
    const bool presenterAtStart = user(kLocal).DataState == 2;
    EXPECT_EQ(!button("shareBtn")->isHidden(), presenterAtStart);
    // The first 2 may match the state already in force and pass at once. The 0 and the second 2
    // then force a real change in each direction.
    for (int state : {2, 0, 2}) {
        push(stateNotice(kLocal, field("DataState", state)));
        ASSERT_TRUE(spinUntil([&] { return !button("shareBtn")->isHidden() == (state == 2); })) << state;
    }
    // Another participant's data state leaves it alone.
    push(enterNotice({Participant{5, "Wendy"}}));
    push(stateNotice(5, field("DataState", 0)));
    // No change is expected here that spinUntil() could wait for, so the test syncs with the peer
    // before it looks. The local state is still the 2 pushed last, so the button must be visible.
    sync();
    EXPECT_FALSE(button("shareBtn")->isHidden());
}

// --- side panels ------------------------------------------------------------------------------

TEST_F(ToolbarPeer, PanelsArePlacedOnceAndTheirButtonsShowWhetherTheyAreOpen) {
    start();
    ASSERT_TRUE(chat && present && invite);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The first position is a share of the primary screen, cut down to whole pixels. On a screen
    // of 800 by 600 the present panel opens at 440, 150 and the chat panel at 240, 150.
    const struct {
        const char* button;
        StandInPanel* panel;
        QPoint first;
    } cases[] = {
        {"userBtn", present, QPoint(int(screen.width() * 0.55), int(screen.height() * 0.25))},
        {"chatBtn", chat, QPoint(int(screen.width() * 0.3), int(screen.height() * 0.25))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        KVPushButton* b = button(c.button);
        b->click();
        EXPECT_TRUE(c.panel->isVisible());
        EXPECT_EQ(b->getState(), 1);
        EXPECT_EQ(c.panel->pos(), c.first);
        // The flag is cleared with the first placement, and this is what lets the later openings
        // keep the user's position.
        EXPECT_FALSE(c.panel->isFirstShow());
        b->click();
        EXPECT_TRUE(c.panel->isHidden());
        EXPECT_EQ(b->getState(), 0);
        // The user moved it: it opens where he left it.
        c.panel->move(c.first + QPoint(40, 30));
        b->click();
        EXPECT_EQ(c.panel->pos(), c.first + QPoint(40, 30));
        EXPECT_EQ(b->getState(), 1);
        // Closing it with its own close button sets the button back.
        c.panel->close();
        EXPECT_EQ(b->getState(), 0);
    }
    // The invite panel toggles without being placed.
    button("inviteBtn")->click();
    EXPECT_TRUE(invite->isVisible());
    EXPECT_EQ(button("inviteBtn")->getState(), 1);
    // The flag is still set after a click, since this button's path does no placing.
    EXPECT_TRUE(invite->isFirstShow());
    // Does the same as a click on the button: the panel is open at this point, so the call closes
    // it.
    bar()->activeInviteUI();
    EXPECT_TRUE(invite->isHidden());
    EXPECT_EQ(button("inviteBtn")->getState(), 0);
}

TEST_F(ToolbarPeer, HiddenPanelsAreRememberedInTheStoreAndShownAgain) {
    start();
    ASSERT_TRUE(chat && present && invite);
    // Nothing open: nothing is written; the reshow writes 0 everywhere and shows nothing.
    bar()->hidePopWidget();
    EXPECT_TRUE(storeFile().empty());
    bar()->reShowPopWidget();
    // The keys are not the buttons' object names: the state of the panel opened by userBtn is
    // stored as m_presentBtn.
    const std::map<QString, QString> zeros{{"m_chatBtn", "0"}, {"m_inviteBtn", "0"}, {"m_presentBtn", "0"}};
    EXPECT_EQ(storeFile(), zeros);
    EXPECT_TRUE(chat->isHidden() && present->isHidden() && invite->isHidden());

    button("chatBtn")->click();
    button("inviteBtn")->click();
    ASSERT_TRUE(chat->isVisible() && invite->isVisible());
    bar()->hidePopWidget();
    EXPECT_TRUE(chat->isHidden());
    EXPECT_TRUE(invite->isHidden());
    // The tool bar must reach the invite panel through its own hide(), and once only; a plain
    // QWidget::hide() would leave the count at 0.
    EXPECT_EQ(invite->ownHides, 1);
    EXPECT_EQ(storeFile(),
              (std::map<QString, QString>{{"m_chatBtn", "1"}, {"m_inviteBtn", "1"}, {"m_presentBtn", "0"}}));
    // Hidden, not closed: the buttons keep their state.
    EXPECT_EQ(button("chatBtn")->getState(), 1);
    EXPECT_EQ(button("inviteBtn")->getState(), 1);

    bar()->reShowPopWidget();
    EXPECT_TRUE(chat->isVisible());
    EXPECT_TRUE(invite->isVisible());
    EXPECT_TRUE(present->isHidden());
    // A click alone leaves this flag set for the invite panel; going through hide and reshow
    // clears it.
    EXPECT_FALSE(invite->isFirstShow());
    EXPECT_FALSE(chat->isFirstShow());
    // The remembered states are used up by the reshow, so another one without a hide in between
    // would find nothing to open.
    EXPECT_EQ(storeFile(), zeros);
}

// --- the share chooser ------------------------------------------------------------------------

TEST_F(ToolbarPeer, TheChooserOpensAboveTheButtonInTheWindowAndBelowItInShareMode) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    showWindow();
    ShareChooseUI* c = popUp();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size(), QSize(140, 62));
    EXPECT_TRUE(c->windowFlags() & Qt::BypassWindowManagerHint);
    EXPECT_TRUE(c->windowFlags() & Qt::Popup);
    QWidget shareArea;
    shareArea.setGeometry(300, 0, 320, 44);
    shareArea.show();
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), &shareArea);

    for (auto type : {MeetingToolbar::HostBar, MeetingToolbar::PresenterBar, MeetingToolbar::ShareBar}) {
        SCOPED_TRACE(int(type));
        // DataState stays 2 for all three types, because the share button is hidden without it and
        // could not be clicked.
        setLocal(type == MeetingToolbar::PresenterBar ? 1 : 3, 2);
        bar()->switchTo(type);
        KVPushButton* share = button("shareBtn");
        ASSERT_FALSE(share->isHidden());
        share->click();
        ASSERT_TRUE(c->isVisible());
        EXPECT_EQ(share->getState(), 1);
        const QPoint g = share->mapToGlobal(QPoint(0, 0));
        // Centres the 140 wide chooser on the 40 wide button: g.x() + 20 - 70, so it starts 50
        // pixels left of the button.
        const int x = g.x() + 40 / 2 - 140 / 2;
        // In the window the chooser starts at g.y() - 71 and is 62 high, which leaves 9 pixels
        // above the button. In share mode it starts at g.y() + 51, which is 11 pixels below the
        // lower edge of the 40 high button.
        const int y = type == MeetingToolbar::ShareBar ? g.y() + 62 / 2 + 40 / 2 : g.y() - 40 - 62 / 2;
        EXPECT_EQ(c->pos(), QPoint(x, y));
        share->click();
        EXPECT_TRUE(c->isHidden());
        EXPECT_EQ(share->getState(), 0);
    }
    // The loop ended in share mode, so the bar is a child of shareArea now and would be deleted
    // along with it at the end of the test.
    bar()->setParent(nullptr);
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), nullptr);
    bar()->switchTo(MeetingToolbar::HostBar);
}

TEST_F(ToolbarPeer, AClickOutsideTheChooserClosesItAndClearsTheHoverLook) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    showWindow();
    ShareChooseUI* c = popUp();
    KVPushButton* share = button("shareBtn");
    share->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c));
    // Set by hand, as no pointer really enters the button here. It stands for the hover state a
    // button can be left with when a pop-up takes the mouse.
    share->setAttribute(Qt::WA_UnderMouse, true);
    // A press outside the pop-up, through the window system as a user's click comes.
    QTest::mouseClick(c->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    ASSERT_TRUE(spinUntil([&] { return c->isHidden(); }));
    EXPECT_EQ(share->getState(), 0);
    EXPECT_FALSE(share->testAttribute(Qt::WA_UnderMouse));
}

// service/servers/whiteboard_server.py as a child process.
class BoardServer {
public:
    BoardServer() {
        process_.reset(new kvtest::PeerProcess(
            {"/usr/bin/python3", kvtest::sourceDir() + "/service/servers/whiteboard_server.py", "--ready",
             dir_.file("ready"), "--record", dir_.file("record")},
            dir_.file("output")));
        // Waits up to ten seconds for the ready file. After a timeout link_ stays empty, which
        // logIn() checks first.
        kvtest::waitFor([&] { return std::ifstream(dir_.file("ready")).good(); }, std::chrono::seconds(10));
        std::ifstream in(dir_.file("ready"));
        std::string role, host;
        int port = 0;
        // The ready file holds groups of role, host and port, and the link is built from the group
        // whose role is "wb". With port 9000 it ends in ":9000;".
        while (in >> role >> host >> port)
            if (role == "wb") link_ = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    }
    const std::string& link() const { return link_; }

private:
    // Declared before process_ and therefore destroyed after it: the server is stopped while its
    // directory still exists.
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    std::string link_;
};

class ChooserPeer : public ToolbarPeer {
protected:
    // Points the room's server record at the child process, creates the whiteboard and runs the
    // event loop until its status is 5, the value these tests take as logged in. The record has to
    // be complete before CreateWhiteBoard() is called.
    void logIn() {
        ASSERT_FALSE(wbServer.link().empty());
        RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
        servers->WBSrvGuid = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
        servers->WBSrvCheckCode = 31;
        servers->WBSrvAppID = 30;
        servers->WBSrvAddrLink = wbServer.link();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(client->container().CreateWhiteBoard(manager->multiWB(), 0), nullptr);
        ASSERT_TRUE(spinUntil([&] { return board->GetWBServerStatus() == 5; }));
    }
    void open() {
        // A click on the button toggles the chooser, so clicking while it is open would close it.
        if (popUp()->isVisible()) return;
        button("shareBtn")->click();
        ASSERT_TRUE(popUp()->isVisible());
    }
    QPushButton* screenEntry() { return popUp()->findChild<QPushButton*>(QStringLiteral("shareScreenBtn")); }
    QPushButton* boardEntry() { return popUp()->findChild<QPushButton*>(QStringLiteral("shareWBBtn")); }

    // A member, so each test has its own server, started before SetUp() runs. The server alone
    // changes nothing for the client: only logIn() passes its link on.
    BoardServer wbServer;
    ToastSpy toasts;
};

TEST_F(ChooserPeer, AWhiteboardWithoutItsServerGetsTheToastAndNoShareMode) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    showWindow();
    ASSERT_NE(board, nullptr);
    // The precondition of the test: logIn() was not called, so the whiteboard cannot be at status
    // 5.
    ASSERT_NE(board->GetWBServerStatus(), 5);
    open();
    boardEntry()->click();
    EXPECT_TRUE(popUp()->isHidden());
    EXPECT_EQ(button("shareBtn")->getState(), 0);
    EXPECT_EQ(manager->currentMeetingType(), 0);
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::HostBar);
    // The toast may come only once the event loop has run, so it is waited for, while the checks
    // above hold right after the click.
    ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
    EXPECT_EQ(toasts.shown, std::vector<QString>{QStringLiteral("连接服务器失败,请稍后重试")});
    // Over the meeting window.
    QWidget* toast = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("toast") && w->isVisible()) toast = w;
    ASSERT_NE(toast, nullptr);
    // Both are top-level widgets, so both geometries are in screen coordinates and can be compared
    // directly.
    EXPECT_TRUE(window->geometry().contains(toast->geometry().center()));
}

TEST_F(ChooserPeer, ALoggedInWhiteboardIsSharedAndEachEntryRefusesItsOwnShare) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    showWindow();
    logIn();
    int boards = 0, screens = 0;
    QObject::connect(popUp(), &ShareChooseUI::sig_shareWhiteBoard, [&] { ++boards; });
    QObject::connect(popUp(), &ShareChooseUI::sig_shareScreen, [&] { ++screens; });
    open();
    boardEntry()->click();
    EXPECT_TRUE(popUp()->isHidden());
    EXPECT_EQ(boards, 1);
    // The meeting type is 0 without a share, 1 with the whiteboard and 2 with the screen, as the
    // checks in these tests show.
    EXPECT_EQ(manager->currentMeetingType(), 1);
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::ShareBar);
    EXPECT_EQ(button("shareBtn")->getState(), 0);

    // While a whiteboard is shared its entry does nothing and the pop-up stays.
    popUp()->showWidget();
    boardEntry()->click();
    EXPECT_TRUE(popUp()->isVisible());
    EXPECT_EQ(boards, 1);
    // The screen entry still switches, to the screen.
    screenEntry()->click();
    EXPECT_TRUE(popUp()->isHidden());
    EXPECT_EQ(screens, 1);
    EXPECT_EQ(manager->currentMeetingType(), 2);
    popUp()->showWidget();
    screenEntry()->click();
    EXPECT_TRUE(popUp()->isVisible());
    EXPECT_EQ(screens, 1);
    popUp()->FloatChildUi::hide();
    // With a logged-in whiteboard no choice made above may raise the connection toast.
    EXPECT_TRUE(toasts.shown.empty());

    // Ends the share: the bar goes back to the type and the parent it had before the whiteboard
    // was chosen.
    manager->switchToShareMode(false, false);
    EXPECT_EQ(bar()->currentType(), MeetingToolbar::HostBar);
    EXPECT_EQ(bar()->parentWidget(), window->parentOfMeetingToolbar());
}

// --- menus ------------------------------------------------------------------------------------

// Every text in its English form, so that a language change shows.
class MarkingTranslator : public QTranslator {
public:
    // A translator without a loaded file counts as empty, and installTranslator() sends no
    // language change for an empty one, so the menus would keep their old texts.
    bool isEmpty() const override { return false; }
    // The prefix shows both that a text went through translation and which source it came from:
    // "帮助" becomes "EN 帮助".
    QString translate(const char*, const char* source, const char*, int) const override {
        return QStringLiteral("EN ") + QString::fromUtf8(source);
    }
};

// Keeps the order of the menu, so comparing the list checks the order of the entries as well as
// their words.
QStringList texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
}

TEST(MeetingMenus, EntriesTextsAndIconsAndTheirTranslation) {
    ShareMenu share;
    MoreMenu more;
    EXPECT_EQ(share.objectName(), QStringLiteral("MeetingMenu"));
    EXPECT_EQ(more.objectName(), QStringLiteral("MeetingMenu"));
    EXPECT_EQ(texts(&share), (QStringList{"邀请", "更多", "结束会议"}));
    EXPECT_EQ(share.actions().at(1), share.moreMenuAction());
    EXPECT_EQ(share.moreMenuAction()->menu(), share.moreMenu());
    EXPECT_EQ(texts(share.moreMenu()), (QStringList{"会议设置", "反馈", "帮助"}));
    EXPECT_EQ(texts(&more), (QStringList{"会议设置", "反馈", "帮助"}));
    for (QAction* a : {share.inviteAction(), share.endAction(), share.moreMenuAction()})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_TRUE(more.helpAction()->icon().isNull());

    MarkingTranslator english;
    QCoreApplication::installTranslator(&english);
    // Top-level widgets get the language change as a posted event, so their texts change only when
    // the event loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(&share), (QStringList{"EN 邀请", "EN 更多", "EN 结束会议"}));
    EXPECT_EQ(texts(share.moreMenu()), (QStringList{"EN 会议设置", "EN 反馈", "EN 帮助"}));
    EXPECT_EQ(texts(&more), (QStringList{"EN 会议设置", "EN 反馈", "EN 帮助"}));
    // These two are built while the translator is installed and so take the marked texts from the
    // start. After its removal they must go back by themselves, like the menus made before it.
    ShareChooseUI chooser;
    MeetingToolbar bar;
    EXPECT_EQ(chooser.findChild<QPushButton*>(QStringLiteral("shareScreenBtn"))->text(),
              QStringLiteral("EN 共享屏幕"));
    EXPECT_EQ(bar.findChild<QPushButton*>(QStringLiteral("inviteBtn"))->toolTip(), QStringLiteral("EN 邀请"));
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(&share), (QStringList{"邀请", "更多", "结束会议"}));
    EXPECT_EQ(chooser.findChild<QPushButton*>(QStringLiteral("shareWBBtn"))->text(),
              QStringLiteral("共享白板"));
    EXPECT_EQ(bar.chatWidget()->toolTip(), QStringLiteral("聊天"));
}

// Clicks an entry of an open menu where a user would.
void clickEntry(QMenu* menu, QAction* action) {
    // The menu must be on screen already, since windowHandle() is null before the window exists.
    // actionGeometry() is in the menu's own coordinates, which are also those of its window.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(action).center());
}

TEST(MeetingMenus, TheShareMenuSignalsItsEntriesAndEveryClosingOnce) {
    ShareMenu menu;
    int invites = 0, ends = 0, hides = 0;
    QObject::connect(&menu, &ShareMenu::sig_clickInvite, [&] { ++invites; });
    QObject::connect(&menu, &ShareMenu::sig_endAction, [&] { ++ends; });
    QObject::connect(&menu, &MeetingMenu::sig_hide, [&] { ++hides; });
    // The counts are running totals over the rows, so their order matters: "end" still expects the
    // one invite of the row before it, and "outside" must add to neither.
    const struct {
        const char* how;
        QAction* entry;
        int invites, ends;
    } cases[] = {
        {"invite", menu.inviteAction(), 1, 0},
        {"end", menu.endAction(), 1, 1},
        {"outside", nullptr, 1, 1},
    };
    int closings = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        EXPECT_TRUE(logged(QStringLiteral("ShareMenu show")));
        if (c.entry)
            clickEntry(&menu, c.entry);
        else
            QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
        ASSERT_TRUE(spinUntil([&] { return menu.isHidden(); }));
        ++closings;
        // Choosing an entry also closes the menu, and that must signal once and not twice: after
        // the third row hides is 3, with one invite and one end.
        EXPECT_EQ(hides, closings);
        EXPECT_EQ(invites, c.invites);
        EXPECT_EQ(ends, c.ends);
    }
}

// Records the pages the menu opens instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it has to stay a slot
    // named "open" in a class with Q_OBJECT.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST(MeetingMenus, FeedbackAndHelpOpenTheApplicationsPages) {
    UrlCatcher catcher;
    // Both web schemes are caught, so the test does not depend on which one the pages use and no
    // browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    MoreMenu menu;
    menu.feedbackAction()->trigger();
    menu.helpAction()->trigger();
    // The catcher is a local, so the handlers are taken off before it goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{GuiCommon::questionFeedbackUrl(), GuiCommon::appHelpUrl()}));
    // The comparison above would also hold if both sides were empty addresses.
    EXPECT_FALSE(catcher.urls.value(0).isEmpty());
}

TEST(MeetingMenus, MeetingSettingsRunAFreshModalDialogEachTime) {
    StandInHooks hooks;
    // A QPointer turns null when its dialog is deleted, which shows below that no dialog outlives
    // its run.
    std::vector<QPointer<QDialog>> made;
    std::vector<bool> modalWhileOpen;
    hooks.settingsDialog = [&] {
        auto* dialog = new QDialog;
        made.emplace_back(dialog);
        // Closed by the test once it runs; it must then be the modal window.
        QTimer::singleShot(50, dialog, [&modalWhileOpen, dialog] {
            modalWhileOpen.push_back(QApplication::activeModalWidget() == dialog);
            dialog->reject();
        });
        return dialog;
    };
    MoreMenu menu(nullptr, &hooks);
    {
        // Earlier lines are dropped so that the counts below belong to this test. The block gives
        // the mutex back before trigger(), because the handler takes it on this same thread when
        // the menu logs.
        std::lock_guard<std::mutex> lock(logMutex);
        debugLines.clear();
    }
    menu.meetingSettingAction()->trigger();
    menu.meetingSettingAction()->trigger();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(modalWhileOpen, (std::vector<bool>{true, true}));
    // Each dialog is gone once its run ended.
    EXPECT_TRUE(made[0].isNull());
    EXPECT_TRUE(made[1].isNull());
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(debugLines.count(QStringLiteral("    q->connect(meetingSettingAction begin")), 2);
    EXPECT_EQ(debugLines.count(QStringLiteral("    q->connect(meetingSettingAction end")), 2);
}

TEST_F(ToolbarPeer, TheMoreButtonCarriesTheMoreMenuAndScreenshots) {
    start();
    setLocal(3, 2);
    window->switchUserToolBar();
    showWindow();
    QPushButton* more = window->ui()->moreBtn;
    ASSERT_NE(window->frame().getMoreMenu(), nullptr);
    EXPECT_EQ(more->menu(), window->frame().getMoreMenu());
    // The application's style sheet draws the chooser and the menus, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());

    saveShot(bar(), QStringLiteral("toolbar_type0"));
    setLocal(2, 0);
    window->switchUserToolBar();
    saveShot(bar(), QStringLiteral("toolbar_type2"));
    QWidget shareArea;
    shareArea.setStyleSheet(QStringLiteral("background-color: #2B2E35;"));
    shareArea.resize(240, 44);
    // From here the bar may move into shareArea, so it has to be detached again before the test
    // ends.
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), &shareArea);
    setLocal(3, 2);
    bar()->switchToShare();
    saveShot(&shareArea, QStringLiteral("toolbar_type3"));
    bar()->restoreFromShare();
    bar()->setParent(nullptr);
    bar()->setParentWidgets(window->parentOfMeetingToolbar(), nullptr);
    // The bar was of the participant's type when share mode began, and restoring brings that type
    // back with its share button disabled. HostBar is therefore asked for before the button is
    // clicked.
    bar()->switchTo(MeetingToolbar::HostBar);

    button("shareBtn")->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popUp()));
    saveShot(popUp(), QStringLiteral("share_chooser_open"));
    popUp()->FloatChildUi::hide();

    window->frame().getMoreMenu()->popup(more->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->frame().getMoreMenu()));
    // It opens above the button, its bottom 9 pixels below the button's top.
    const QPoint at = more->mapToGlobal(QPoint(0, 0));
    // The menu does not stay where popup() put it. With the button at 500, 400 and 40 wide and a
    // menu 100 high, it is expected at 480, 310, so that its last pixel row is 409.
    EXPECT_EQ(window->frame().getMoreMenu()->pos(),
              QPoint(at.x() - more->width() / 2, at.y() - window->frame().getMoreMenu()->height() + 10));
    saveShot(window->frame().getMoreMenu(), QStringLiteral("more_menu_open"));
    window->frame().getMoreMenu()->hide();
}

}  // namespace
}  // namespace notifypeer

int main(int argc, char** argv) {
    // The hide/reshow store is the per-user settings store: a temporary one for the run.
    static kvtest::TempDir config;
    // Set before the first QSettings is made, so that the tool bar's store, clearStore() and
    // storeFile() all work on the same temporary directory.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    // Read when the QApplication is built, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(notifypeer::captureLog);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The core's components reach the main thread through this post, as in the program.
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
    const int result = RUN_ALL_TESTS();
    // Both hooks are taken back while post and app still exist; post is a local, and the pointer
    // to it must not outlive this function.
    platform::setScreenViewSurfaceFactory(nullptr);
    platform::setMainThreadPost(nullptr);
    return result;
}

#include "MeetingToolbarTest.moc"
