// The main window offscreen, over a configuration of its own and recording stand-ins for the
// contacts pages: the user area, the first show, the page buttons, the meeting-state slots and
// the buttons they disable, closing, the device signals, the lists emptied at sign-out, and
// screenshots of every page.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/KVLanguager.h"
#include "app/hub/KVSignaler.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "support/TestSupport.h"
#include "UiMainTestSupport.h"
#include "uikit/FilterListCell.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "ui/main/DocListWidget.h"
#include "ui/main/MainUi.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/UiMainShell.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

using namespace kvtest;
using uimaintest::child;
using uimaintest::shownToolTip;
using uimaintest::toasts;

namespace {

// One log shared by the fakes and by the lambdas of the sign-out test, so the order of calls
// across different objects can be compared as one list. It lives as long as the process, so
// SetUp() empties it before each test.
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

// Takes the place of the contacts list. It is its own widget, so the window can lay it out as a
// real one, and it logs the two calls whose order or presence the sign-out test checks. Filtering
// is accepted and leaves no trace.
class FakeLinkmanList : public QWidget, public ILinkmanListView {
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    void clearData() override { calls().push_back("contacts cleared"); }
    void filter(bool, const QString&) override {}
    void hideDetailWidget() override { calls().push_back("contact details hidden"); }
};

// Built without a parent, so it is a window of its own that can be minimised and hidden apart from
// the main window; the sign-out test relies on both.
class FakeAddLinkman : public QDialog, public IAddLinkman {
public:
    FakeAddLinkman() { setObjectName(QStringLiteral("AddLinkman")); }
    QWidget* widget() override { return this; }
    void initUi() override {}
};

// A row with nothing but a fixed filter text. It lets a test fill the meeting and document lists
// without a room or document record.
class TextCell : public FilterListCell {
public:
    explicit TextCell(const QString& text) : text_(text) { resize(320, 40); }
    QString getFilterValue() const override { return text_; }

private:
    QString text_;
};

// Each test gets a fresh configuration, container and window. The window finds the first two
// through global pointers, so those are set before it is built and taken back only after it is
// gone.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No test here waits for an answer from this address: the answers are emitted by hand on
        // KVSignaler.
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        KVLanguager::instance()->setConfConfig(&fixture_->conf.config());
        MainWindowHooks hooks;
        // The hooks hand the fakes to the window and keep a plain pointer to each, so a test can
        // look at the same object the window uses.
        hooks.linkmanListView = [this](QWidget* parent) { return contacts_ = new FakeLinkmanList(parent); };
        hooks.addLinkman = [this] { return addLinkman_ = new FakeAddLinkman; };
        // Emptied before the window is built: the sign-out test compares the whole log, so a call
        // logged during construction or init() would make it fail.
        calls().clear();
        window_ = std::make_unique<MainUi>(nullptr, nullptr, hooks);
        window_->init();
    }
    // The order matters. The window goes first, while the language object and the container
    // pointer are still set. Both are then cleared, because they point into fixture_, which is
    // destroyed only after this method.
    void TearDown() override {
        window_.reset();
        KVLanguager::instance()->setConfConfig(nullptr);
        uimain::setContainer(nullptr);
    }
    // Changes only the stored login. The user area is checked after a following showIt(), so a
    // test calls this first and showIt() second.
    void setDisplayName(const QString& name) {
        fixture_->editLogin([&](LoginParam& p) { p.DisplayName = name.toStdWString(); });
    }
    MainUi& w() { return *window_; }
    // Index of the current page: 0 home, 1 meetings, 2 contacts, 3 documents.
    int page() { return child<QStackedWidget>(w(), "centerWidget")->currentIndex(); }
    // The states in the same order as the page indexes, so entry n belongs to page n. With
    // documents open the result is {0, 0, 0, 1}.
    std::vector<int> buttonStates() {
        std::vector<int> states;
        for (const char* name : {"homeBtn", "meetingBtn", "linkmanBtn", "docBtn"})
            states.push_back(child<KVPushButton>(w(), name)->getState());
        return states;
    }

    std::unique_ptr<ActionFixture> fixture_;
    std::unique_ptr<MainUi> window_;
    // Both pointers are set by the hooks and stay null if the window never calls them, which is
    // why the sign-out test asserts them before use.
    FakeLinkmanList* contacts_ = nullptr;
    FakeAddLinkman* addLinkman_ = nullptr;
};

// Stores each name in turn, shows the window again and compares button text, tool tip and avatar.
// One window serves all rows, so a row also proves that nothing of the name before it is left
// over.
TEST_F(MainWindowTest, TheUserAreaShowsTheFittedNameAndItsAvatarLetter) {
    auto* button = child<QPushButton>(w(), "MainUi_userBtn");
    auto* avatar = child<QLabel>(w(), "MainUi_userLabel");
    w().showIt();
    // The widths below are those of the font the client is measured with.
    EXPECT_EQ(QFontInfo(button->font()).family(), QStringLiteral("Liberation Sans"));
    // One character longer than what is used: the last row takes the first 40, ending in
    // "Wellingt". The length is asserted so that an edit of the literal cannot quietly shorten
    // that row.
    const QString longName = QStringLiteral("Maximilian Alexander Fitzgerald-Wellingto");
    ASSERT_EQ(longName.size(), 41);
    const struct {
        QString display, shown, tip, avatar;
        bool elided;
    } rows[] = {
        {QStringLiteral("a / b "), QStringLiteral("a b"), QStringLiteral("a b"), QStringLiteral("A"), false},
        {QStringLiteral(" Anna "), QStringLiteral("Anna"), QStringLiteral("Anna"), QStringLiteral("A"),
         false},
        {QStringLiteral("Anna"), QStringLiteral("Anna"), QStringLiteral("Anna"), QStringLiteral("A"), false},
        {QStringLiteral("a//b"), QStringLiteral("a  b"), QStringLiteral("a  b"), QStringLiteral("A"), false},
        {QStringLiteral("mia"), QStringLiteral("mia"), QStringLiteral("mia"), QStringLiteral("M"), false},
        {QStringLiteral("\u00e9mile"), QStringLiteral("\u00e9mile"), QStringLiteral("\u00e9mile"),
         QStringLiteral("\u00e9"), false},
        {QStringLiteral("9lives"), QStringLiteral("9lives"), QStringLiteral("9lives"), QStringLiteral("9"),
         false},
        {QStringLiteral("\u738b\u4f1f"), QStringLiteral("\u738b\u4f1f"), QStringLiteral("\u738b\u4f1f"),
         QStringLiteral("\u738b"), false},
        {QStringLiteral("<b>x"), QStringLiteral("<b>x"), QStringLiteral("<b>x"), QStringLiteral("<"), false},
        {QString(), QString(), QString(), QString(), false},
        {longName.left(40), QString(), longName.left(40), QStringLiteral("M"), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display.toStdString());
        setDisplayName(r.display);
        w().showIt();
        EXPECT_EQ(shownToolTip(button->toolTip()), r.tip);
        EXPECT_EQ(avatar->text(), r.avatar);
        EXPECT_LE(button->width(), 200);
        // An elided name must end in the single ellipsis character, and what stands before it must
        // be the start of the full name. The width has to lie between 190 and 200 px, so the text
        // is cut only because the room is used up.
        if (r.elided) {
            EXPECT_NE(button->text(), r.tip);
            EXPECT_TRUE(button->text().endsWith(QChar(0x2026))) << button->text().toStdString();
            EXPECT_TRUE(r.tip.startsWith(button->text().left(button->text().size() - 1)));
            EXPECT_GE(button->width(), 190);
        } else {
            EXPECT_EQ(button->text(), r.shown);
            // The text fits into the button, so a name that is not elided is not clipped by the
            // button's edge either.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(r.shown), button->width());
        }
    }
}

TEST_F(MainWindowTest, ShowItPlacesTheWindowSelectsHomeAsksForTheListAndEmptiesTheDocuments) {
    auto* docs = child<DocListWidget>(w(), "MainUi_docListWidget");
    // Gives the list something to lose: without this row the later count of 0 would hold even if
    // showIt() left the documents alone.
    docs->addCell(new TextCell(QStringLiteral("report.pdf")));
    // The user was on another page before signing out.
    w().show();
    // With QTEST_QPA_MOUSE_HANDLING defined a click travels through the platform window, which
    // exists only once the window has been shown. That is why show() comes before the first click.
    QTest::mouseClick(child<KVPushButton>(w(), "docBtn"), Qt::LeftButton);
    ASSERT_EQ(page(), 3);
    EXPECT_EQ(buttonStates(), (std::vector<int>{0, 0, 0, 1}));

    // Created after the steps above, so it counts only the request that the next showIt() sends.
    QSignalSpy asked(KVSignaler::instance(), &KVSignaler::sig_meeting_listRefreshRequest);
    w().showIt();
    EXPECT_EQ(asked.count(), 1);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The left edge lies 352 + 30 px from the right side of the screen, the top at 13 percent of
    // the height with the fraction dropped. On a 1920 x 1080 screen that is x = 1538 and y = 140.
    EXPECT_EQ(w().pos(), QPoint(screen.width() - 352 - 30, int(screen.height() * 0.13)));
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(buttonStates(), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(docs->count(), 0);
    // The label's own hidden flag is asked below, not isVisible(), which is false for everything
    // on a page that is not current.
    auto* tip = docs->findChild<QLabel*>(QStringLiteral("list_label_tips"));
    ASSERT_NE(tip, nullptr);
    // Shown on its page, which is not the current one.
    EXPECT_FALSE(tip->isHidden());
    EXPECT_EQ(tip->text(), QStringLiteral("你还没有上传任何文档"));

    // Page buttons and the contacts state.
    const struct {
        const char* button;
        int page;
    } pages[] = {{"meetingBtn", 1}, {"linkmanBtn", 2}, {"docBtn", 3}, {"homeBtn", 0}};
    // Home comes last because it is already the current page: in this order each click has to
    // change the page to pass.
    for (const auto& p : pages) {
        QTest::mouseClick(child<KVPushButton>(w(), p.button), Qt::LeftButton);
        EXPECT_EQ(page(), p.page) << p.button;
        EXPECT_EQ(buttonStates()[size_t(p.page)], 1) << p.button;
    }
    // Starts from the home page, where the last click led. Page and button states must follow this
    // call just as they follow a click.
    w().switchToLinkmanlist();
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(buttonStates(), (std::vector<int>{0, 0, 1, 0}));
}

// Walks through a meeting by emitting its signals by hand: begin disables all three buttons, an
// answer gives back only the order button, and the end gives back all. The spies show whether a
// click got through.
TEST_F(MainWindowTest, AMeetingDisablesItsActionsAndClicksOnDisabledButtonsEmitNothing) {
    w().showIt();
    auto* start = child<QToolButton>(w(), "MainUi_startmeetingBtn");
    auto* join = child<QToolButton>(w(), "MainUi_joinmeetingBtn");
    auto* order = child<QToolButton>(w(), "MainUi_ordermeetingBtn");
    QSignalSpy starts(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest);
    QSignalSpy states(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange);
    // Read afresh at each call, in the order start, join, order.
    const auto enabled = [&] {
        return std::vector<bool>{start->isEnabled(), join->isEnabled(), order->isEnabled()};
    };

    emit KVSignaler::instance()->sig_meeting_begin();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(join, Qt::LeftButton);
    EXPECT_EQ(starts.count(), 0);
    EXPECT_EQ(states.count(), 0);

    const struct {
        const char* what;
        bool ok;
        bool join;
    } responses[] = {{"start answered", true, false}, {"join failed", false, true}};
    // begin is emitted again in each round, so that all three buttons are disabled before the
    // answer arrives and the second round does not pass on the state left by the first. A
    // successful start and a failed join must have the same effect.
    for (const auto& r : responses) {
        SCOPED_TRACE(r.what);
        emit KVSignaler::instance()->sig_meeting_begin();
        MeetingResponse response;
        response.ok = r.ok;
        if (r.join)
            emit KVSignaler::instance()->sig_meeting_joinResponse(response);
        else
            emit KVSignaler::instance()->sig_meeting_startResponse(response);
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
    }
    // The last answer was a failed join, and even after that the start button must stay disabled
    // and ask for nothing.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(starts.count(), 0);

    emit KVSignaler::instance()->sig_meeting_end();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    // The same click that was swallowed twice now has to produce exactly one request, which shows
    // that the earlier zero counts came from the disabled state and not from a missing connection.
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(starts.count(), 1);
    // First argument of the first emission. A start from this button names no room: roomId is -1
    // and name and email are empty.
    const MeetingRequest request = starts[0][0].value<MeetingRequest>();
    EXPECT_FALSE(request.simple);
    EXPECT_EQ(request.roomId, -1);
    EXPECT_TRUE(request.name.isEmpty() && request.email.isEmpty());
    // Joining sends no meeting request at this point but a change of the interface state, with the
    // sub state and all login flags left at their neutral values.
    QTest::mouseClick(join, Qt::LeftButton);
    ASSERT_EQ(states.count(), 1);
    const StatusChange change = states[0][0].value<StatusChange>();
    EXPECT_EQ(change.type, int(UIStatusJoinMeeting));
    EXPECT_EQ(change.sub, int(UIStatusNone));
    EXPECT_FALSE(change.autoLogin || change.afterLogout || change.googleLogin || change.facebookLogin);
}

// Two ways to leave the window, with different results: the title bar button minimises it, while a
// close request hides it. activeShow() has to bring it back from either.
TEST_F(MainWindowTest, ACloseRequestHidesAndTheTitleBarCloseMinimises) {
    w().showIt();
    ASSERT_TRUE(w().isVisible());
    auto* titleBar = child<KvTitleBar>(w(), "titlebar");
    ASSERT_NE(titleBar->closeButton(), nullptr);
    QTest::mouseClick(titleBar->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(w().isMinimized());
    // Qt counts a minimised window as visible, so this tells minimising apart from hiding.
    EXPECT_TRUE(w().isVisible());
    w().activeShow();
    EXPECT_FALSE(w().isMinimized());
    // close() returns false when the close event is ignored. The window is hidden all the same, as
    // the next check shows.
    EXPECT_FALSE(w().close()) << "the close request is refused";
    EXPECT_FALSE(w().isVisible());
    w().activeShow();
    EXPECT_TRUE(w().isVisible());
}

TEST_F(MainWindowTest, DeviceSignalsReachTheTitleArea) {
    auto* devices = child<KVPushButton>(w(), "MainUi_t5Device");
    EXPECT_TRUE(devices->isEnabled());
    // The signal's argument works in reverse on the button: true disables it, false enables it
    // again.
    emit KVSignaler::instance()->sig_t5DeviceShowed(true);
    EXPECT_FALSE(devices->isEnabled());
    emit KVSignaler::instance()->sig_t5DeviceShowed(false);
    EXPECT_TRUE(devices->isEnabled());

    emit KVSignaler::instance()->sig_t5lostConnect();
    EXPECT_TRUE(waitFor(
        [] {
            // The toast needs the event loop to appear, and the loop does not run while the test
            // waits, so each poll processes the pending events itself.
            QCoreApplication::processEvents();
            return toasts().contains(QStringLiteral("网络异常"));
        },
        std::chrono::seconds(5)));
    // The toast service outlives the window: its toast ends before the next test.
    EXPECT_TRUE(waitFor(
        [] {
            QCoreApplication::processEvents();
            return toasts().isEmpty();
        },
        std::chrono::seconds(10)));
}

// Fills both real lists, signs out and compares the shared log. The contacts list logs its own
// clearing; the two real lists are observed through their models.
TEST_F(MainWindowTest, SignOutEmptiesTheThreeListsAndHidesTheDialogsRestored) {
    auto* meetings = child<MeetingListWidget>(w(), "MainUi_meetingListWidget");
    auto* docs = child<DocListWidget>(w(), "MainUi_docListWidget");
    meetings->addCell(new TextCell(QStringLiteral("Weekly")));
    docs->addCell(new TextCell(QStringLiteral("report.pdf")));
    // Emptying a list widget resets its model, so this signal puts the real lists into the same
    // log as the fake one, and the order of all three can be checked.
    QObject::connect(meetings->model(), &QAbstractItemModel::modelReset,
                     [] { calls().push_back("meetings cleared"); });
    QObject::connect(docs->model(), &QAbstractItemModel::modelReset,
                     [] { calls().push_back("documents cleared"); });
    ASSERT_NE(contacts_, nullptr);
    // The fake sets neither its name nor this parent itself, so both prove that the window named
    // it and put it into the contacts page.
    EXPECT_EQ(contacts_->objectName(), QStringLiteral("linkmanListView"));
    EXPECT_EQ(contacts_->parentWidget(), child<QWidget>(w(), "linkmanContainerWidget"));

    w().clearListData();
    // The whole log is compared, so each list must be cleared exactly once and in this order.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"meetings cleared", "contacts cleared", "documents cleared"}));
    EXPECT_EQ(meetings->count(), 0);
    EXPECT_EQ(docs->count(), 0);
    EXPECT_FALSE(meetings->findChild<QLabel*>(QStringLiteral("list_label_tips"))->isHidden());

    // Drops the entries of the sign-out, so that the last check sees only what hideChildWidget()
    // logs.
    calls().clear();
    ASSERT_NE(addLinkman_, nullptr);
    EXPECT_EQ(addLinkman_->parent(), nullptr);
    // Minimised on purpose: a dialog hidden in that state would come back minimised the next time
    // it is shown, so the window state is checked after hiding as well.
    addLinkman_->showMinimized();
    w().hideChildWidget();
    EXPECT_FALSE(addLinkman_->isVisible());
    EXPECT_FALSE(addLinkman_->isMinimized()) << "restored before it was hidden";
    EXPECT_EQ(calls(), (std::vector<std::string>{"contact details hidden"}));
}

// The window is built with no hooks and without init(). A placeholder must carry the name of the
// contacts list and keep at least 350 px of width, and the two calls at the end must get through
// without a contacts list or dialog behind them.
TEST(MainWindowWithoutHooks, TheContactsPageKeepsAnEmptyPlaceholder) {
    MainUi window;
    QWidget* list = window.findChild<QWidget*>(QStringLiteral("linkmanListView"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->minimumWidth(), 350);
    window.clearListData();
    window.hideChildWidget();
}

// Each page and the meeting list with rows and a cut subject, grabbed to
// build/screenshots/ui/main/, with object names and texts checked.
TEST_F(MainWindowTest, Screenshots) {
    // The application's style sheet draws the windows, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    // The rows' dates in one zone whatever the machine's.
    struct Zone {
        Zone() {
            // tzset() makes the C library read the changed variable; without it local times could
            // still follow the old zone.
            setenv("TZ", "UTC", 1);
            tzset();
        }
        ~Zone() {
            unsetenv("TZ");
            tzset();
        }
    } zone;
    // Stored before showIt(), which is the call that brings the name into the user area.
    setDisplayName(QStringLiteral("Anna Berg"));
    w().showIt();
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);

    // A list answer of three rooms, one with a subject too wide for its row.
    std::list<RoomInfo> rooms;
    const wchar_t* names[] = {L"Weekly planning",
                              L"Quarterly review of the platform and infrastructure teams",
                              L"\u4ea7\u54c1\u53d1\u5e03\u4f1a"};
    // Each room is one day after the one before and lasts an hour. For i = 1 the values are RoomID
    // 101, room number 880002, 4 attendees and a start of 1461834000.
    for (int i = 0; i < 3; ++i) {
        RoomInfo room;
        room.RoomID = uint32_t(100 + i);
        room.RoomName = names[i];
        room.LoginRoomNo = uint32_t(880001 + i);
        room.AttendeeCount = uint32_t(3 + i);
        room.PlanStartTime = 1461747600 + i * 86400;
        room.PlanEndTime = 1461751200 + i * 86400;
        rooms.push_back(room);
    }
    // The answer signal carries only success or failure; the list takes its rows from the
    // container. Rooms and page data must therefore be in place before the signal is emitted.
    fixture_->container->rooms() = rooms;
    MeetingListPage listPage;
    listPage.PageNo = 1;
    listPage.PageSize = 15;
    listPage.PageCount = 1;
    listPage.TotalCount = 3;
    fixture_->container->SetMeetingListPage(listPage);
    MeetingResponse ok;
    ok.ok = true;
    emit KVSignaler::instance()->sig_meeting_listRefreshResponse(ok);
    auto* meetings = child<MeetingListWidget>(w(), "MainUi_meetingListWidget");
    // No events are processed in between, so the rows must have been built by the time the emit
    // returns.
    ASSERT_EQ(meetings->count(), 3);
    EXPECT_EQ(meetings->currentRow(), 0);

    const struct {
        const char* button;
        const char* file;
        std::vector<std::pair<const char*, QString>> texts;
    } pages[] = {
        {"homeBtn",
         "main_home",
         {{"MainUi_startmeetingLabel", QStringLiteral("开始会议")},
          {"MainUi_ordermeetingLabel", QStringLiteral("预约会议")},
          {"MainUi_joinmeetingLabel", QStringLiteral("加入会议")},
          {"MainUi_addLinkmanLabel", QStringLiteral("添加联系人")}}},
        {"meetingBtn", "main_meetings", {}},
        {"linkmanBtn", "main_contacts", {}},
        {"docBtn", "main_documents", {}},
    };
    // First pass, in Chinese, for the texts. The page has to be opened first, since a label counts
    // as visible only while its page is the current one.
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        QTest::mouseClick(child<KVPushButton>(w(), p.button), Qt::LeftButton);
        QCoreApplication::processEvents();
        for (const auto& t : p.texts) {
            auto* label = child<QLabel>(w(), t.first);
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), t.second);
        }
    }
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Korvani"));
    EXPECT_EQ(child<QLabel>(w(), "MainUi_userLabel")->text(), QStringLiteral("A"));
    EXPECT_EQ(child<QPushButton>(w(), "MainUi_userBtn")->text(), QStringLiteral("Anna Berg"));
    for (const char* search : {"meetingSearch", "docSearch", "linkmanSearch"})
        EXPECT_EQ(child<QLineEdit>(w(), search)->placeholderText(), QStringLiteral("搜索")) << search;
    EXPECT_EQ(child<KVPushButton>(w(), "MainUi_t5Device")->toolTip(), QStringLiteral("我的设备"));
    EXPECT_EQ(child<QPushButton>(w(), "MainUi_settingBtn")->toolTip(), QStringLiteral("更多"));
    EXPECT_EQ(child<KVPushButton>(w(), "docBtn")->toolTip(), QStringLiteral("文档"));

    // The pictures in English: the window follows a change of language.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    // Only a difference from the Chinese text is required, which is enough to show that the window
    // already on screen was translated again.
    EXPECT_NE(child<KVPushButton>(w(), "docBtn")->toolTip(), QStringLiteral("文档"));
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        QTest::mouseClick(child<KVPushButton>(w(), p.button), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Saving fails if the folder is missing, which is why it was created at the start of the
        // test.
        EXPECT_TRUE(
            w().grab().save(dir + QStringLiteral("/") + QLatin1String(p.file) + QStringLiteral(".png")));
        EXPECT_EQ(kvtest::screenshotFaults(&w(), p.file), "");
    }

    // The meeting list page with its rows; the second subject is cut.
    QTest::mouseClick(child<KVPushButton>(w(), "meetingBtn"), Qt::LeftButton);
    auto* second = qobject_cast<FilterListCell*>(meetings->itemWidget(meetings->item(1)));
    ASSERT_NE(second, nullptr);
    // The filter value is the text the row shows, so the three dots prove the cut without reading
    // the label.
    EXPECT_TRUE(second->getFilterValue().endsWith(QStringLiteral("...")));
    EXPECT_TRUE(meetings->grab().save(dir + QStringLiteral("/meeting_list.png")));
    EXPECT_EQ(kvtest::screenshotFaults(meetings, "meeting_list"), "");

    // A row's menu as a right click opens it, its first entry under the mouse.
    QMenu* menu = second->getMenu();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu->popup(second->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Highlights the entry as a pointer resting on it would, so that the picture includes the
    // highlighted look.
    menu->setActiveAction(menu->actions().first());
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->grab().save(dir + QStringLiteral("/meeting_row_menu.png")));
    EXPECT_EQ(kvtest::screenshotFaults(menu, "meeting_row_menu"), "");
    // Its own white ground: a menu left transparent shows black on a screen without a
    // compositor, which this grab would not show.
    EXPECT_EQ(menu->palette().color(QPalette::Window), QColor(Qt::white));
    menu->hide();
}

}  // namespace
