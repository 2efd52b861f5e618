// The main window's menus and tray entries offscreen, with recording stand-ins for the sign-in
// service, the contact list, the my-devices page and the settings dialog: the user menu's
// place and its log-out entry, the settings menu's entries, the contacts group and search, the
// my-devices page's place, the tray's entries, and screenshots of the three menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "UiMainTestSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/KVSystemTray.h"
#include "app/windows/SettingsWindows.h"
#include "app/windows/WindowFactory.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "ui/main/MainUi.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/OrderMeetingUI.h"
#include "ui/main/UiMainShell.h"
#include "uikit/KVPushButton.h"

using namespace kvtest;
using uimaintest::child;
using uimaintest::spinUntil;
using uimaintest::toastLabels;
using uimaintest::toastsSince;

namespace {

std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

// Only logout() leaves a line, with its argument in it, so a test can tell "logout(false)" from
// "logout(true)". The other calls do nothing, and writeConfig() reports success.
class RecordingLogin : public ILoginImpl {
public:
    void init() override {}
    void thirdLogin(QString, QString, QString, QString, int) override {}
    bool writeConfig(const QString&, const QString&) override { return true; }
    void logout(bool autoLogin) override { calls().push_back(autoLogin ? "logout(true)" : "logout(false)"); }
};

// Widget and interface in one object. It declares a signal of its own and therefore needs
// Q_OBJECT, which is why the .moc file is included at the end of the source.
class RecordingContacts : public QWidget, public ILinkmanListView {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    void clearData() override {}
    void filter(bool registeredOnly, const QString& text) override {
        // Written the way a call reads: filter(true, "an") becomes `filter(registered, "an")`, so
        // one string comparison covers both arguments.
        calls().push_back(std::string("filter(") + (registeredOnly ? "registered" : "all") + ", \"" +
                          text.toStdString() + "\")");
    }
    void hideDetailWidget() override {}

signals:
    // Emitted by the contacts test itself to play a double-click.
    void itemDoubleClicked();
};

// The my-devices page: its runs return at once, with the place it was shown at.
class RecordingMineT5 : public QWidget, public IMineT5 {
public:
    // Qt::Dialog makes the page a window of its own despite its parent, so pos() is in screen
    // coordinates. The centring test computes with this same size, 350 x 680; change both
    // together.
    explicit RecordingMineT5(QWidget* parent) : QWidget(parent, Qt::Dialog) { resize(350, 680); }
    QWidget* widget() override { return this; }
    // Recorded apart from exec() because the two ways in differ: the window's button leads to
    // exec() alone, the tray's entry to init() and then exec().
    void init() override { calls().push_back("mineT5 init"); }
    int exec() override {
        calls().push_back("mineT5 exec");
        places.push_back(pos());
        return 0;
    }
    // Grows by one position for each exec(), so places[1] belongs to the second opening.
    std::vector<QPoint> places;
};

// The destructor is recorded too, so the expected sequence also proves that the dialog is deleted,
// and only after exec() has returned. It is created without a parent, which leaves the deletion to
// the code that asked for it.
class RecordingSettings : public QWidget, public ISystemSettingUI {
public:
    QWidget* widget() override { return this; }
    void init(bool fromMeeting) override {
        calls().push_back(fromMeeting ? "settings init(true)" : "settings init(false)");
    }
    int exec() override {
        calls().push_back("settings exec");
        return 0;
    }
    ~RecordingSettings() override { calls().push_back("settings deleted"); }
};

// Keeps the menu's order and skips nothing, so comparing the list also catches an added, missing
// or moved entry.
QStringList textsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << a->text();
    return texts;
}

// Matches the exact text and returns the first hit. Without a hit it records a failure and returns
// null.
QAction* actionOf(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// Each test gets its own fixture, and its own window once it calls open(). login_ and hooks_ are
// declared before window_, so they outlive it.
class MainMenus : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        // These two globals get pointers into fixture_, so they must be set before open() builds a
        // window and cleared in TearDown() before fixture_ is destroyed.
        uimain::setContainer(fixture_->container.get());
        KVLanguager::instance()->setConfConfig(&fixture_->conf.config());
        hooks_.linkmanListView = [this](QWidget* parent) {
            return contacts_ = new RecordingContacts(parent);
        };
        hooks_.mineT5 = [this](QWidget* parent) { return mineT5_ = new RecordingMineT5(parent); };
        // The list is static and would otherwise still hold the previous test's calls.
        calls().clear();
    }
    void TearDown() override {
        window_.reset();
        tray_.reset();
        // Toasts can outlast the window. They are waited out so that none is left when the
        // configuration and container are withdrawn.
        EXPECT_TRUE(spinUntil([] { return uimaintest::toasts().isEmpty(); }));
        KVLanguager::instance()->setConfConfig(nullptr);
        uimain::setContainer(nullptr);
    }
    // The window, with the tray when asked, initialised and shown as after a sign-in.
    MainUi& open(bool withTray = false) {
        // Makes a new dialog on each call; window and tray share the factory.
        const auto settings = [] { return new RecordingSettings; };
        window_ = std::make_unique<MainUi>(nullptr, settings, hooks_);
        if (withTray) {
            tray_ = std::make_unique<KVSystemTray>(window_.get(), settings);
            tray_->init();
            window_->setSystemTray(tray_.get());
        }
        window_->setLoginImpl(&login_);
        window_->init();
        window_->showIt();
        return *window_;
    }
    MainUi& w() { return *window_; }
    // Opens the button's menu (which runs its own loop), calls `look` with it shown and closes it.
    void whileMenuShown(QPushButton* button, const std::function<void(QMenu&)>& look) {
        QMenu* menu = button->menu();
        ASSERT_NE(menu, nullptr);
        bool looked = false;
        // showMenu() does not return until the menu closes, so the work is queued first and runs
        // inside the menu's own loop. The references it captures stay valid because this function
        // is still waiting in showMenu().
        QTimer::singleShot(0, [&] {
            if (spinUntil([&] { return menu->isVisible(); })) {
                look(*menu);
                looked = true;
            }
            // Closed even if the menu never became visible or `look` failed a check, because
            // otherwise showMenu() would not return.
            menu->close();
        });
        button->showMenu();
        // Fails when the menu never showed, in which case the checks in `look` did not run.
        EXPECT_TRUE(looked);
    }

    std::unique_ptr<ActionFixture> fixture_;
    RecordingLogin login_;
    std::unique_ptr<KVSystemTray> tray_;
    MainWindowHooks hooks_;
    std::unique_ptr<MainUi> window_;
    RecordingContacts* contacts_ = nullptr;
    RecordingMineT5* mineT5_ = nullptr;
};

TEST_F(MainMenus, TheUserMenuMeetsTheButtonsRightEdgeAndItsLogOutWaitsForTheMeetingsEnd) {
    open();
    auto* button = child<QPushButton>(w(), "MainUi_userBtn");
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("NormalMenu"));
    EXPECT_EQ(textsOf(menu), QStringList{"注销"});
    QRect shown;
    // The geometry is taken while the menu is open; a popup's pos() is in screen coordinates,
    // hence mapToGlobal() for the button below.
    whileMenuShown(button, [&](QMenu& m) { shown = QRect(m.pos(), m.size()); });
    const QPoint buttonTopLeft = button->mapToGlobal(QPoint(0, 0));
    // Right edges must meet: for a button at x = 100 that is 40 wide, a menu 90 wide has to start
    // at x = 50, since 50 + 90 = 100 + 40.
    EXPECT_EQ(shown.x() + shown.width(), buttonTopLeft.x() + button->width());
    EXPECT_NE(shown.width(), button->width()) << "the check above would hold without the move";
    EXPECT_EQ(shown.y(), buttonTopLeft.y() + button->height());

    actionOf(menu, QStringLiteral("注销"))->trigger();
    EXPECT_EQ(calls(), std::vector<std::string>{"logout(false)"});

    calls().clear();
    emit KVSignaler::instance()->sig_meeting_begin();
    EXPECT_FALSE(actionOf(menu, QStringLiteral("注销"))->isEnabled());
    // Triggering a disabled action does nothing, so the call list must still be empty below.
    actionOf(menu, QStringLiteral("注销"))->trigger();
    MeetingResponse started;
    started.ok = true;
    // A successful start must not enable the entry again; only sig_meeting_end does.
    emit KVSignaler::instance()->sig_meeting_startResponse(started);
    EXPECT_FALSE(actionOf(menu, QStringLiteral("注销"))->isEnabled()) << "until the meeting ends";
    EXPECT_EQ(calls(), std::vector<std::string>());
    emit KVSignaler::instance()->sig_meeting_end();
    actionOf(menu, QStringLiteral("注销"))->trigger();
    EXPECT_EQ(calls(), std::vector<std::string>{"logout(false)"});
}

TEST_F(MainMenus, TheSettingsMenuOpensTheSettingsAndRefusesTheUpdateCheckDuringAMeeting) {
    open();
    QMenu* menu = child<QPushButton>(w(), "MainUi_settingBtn")->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("NormalMenu"));
    EXPECT_EQ(textsOf(menu), (QStringList{"系统设置", "问题反馈", "帮助", "检查更新", "关于Korvani"}));

    actionOf(menu, QStringLiteral("系统设置"))->trigger();
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"settings init(false)", "settings exec", "settings deleted"}));

    // Here the container's flag is set and no signal is sent. The entry stays usable and the
    // refusal comes when it is triggered, as a toast.
    fixture_->container->SetInMeeting(1);
    // Toasts and windows that already exist are noted first, so that only what the entry brings up
    // is judged.
    const QSet<QLabel*> before = toastLabels();
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    actionOf(menu, QStringLiteral("检查更新"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(toastsSince(before), QStringList{"会议正在进行中,暂不能升级"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Apart from the toast, no window that is new since the trigger may be visible, so an update
    // window would fail here.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!windowsBefore.contains(window) && window->objectName() != QLatin1String("toast")) {
            EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
        }
    }
    fixture_->container->SetInMeeting(0);
}

TEST_F(MainMenus, MyDevicesOpensCentredOnTheAvailableDesktopOnceThenWhereItWasLeft) {
    open();
    ASSERT_NE(mineT5_, nullptr);
    EXPECT_EQ(mineT5_->parentWidget(), &w());
    auto* button = child<KVPushButton>(w(), "MainUi_t5Device");
    button->click();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center() rounds down, and the same (n - 1) / 2 is applied to the page. On an area of
    // 800 x 800 at the origin the centre is (399, 399), less (174, 339) gives (225, 60), which
    // leaves 225 on both sides and 60 above and below.
    const QPoint centred = area.center() - QPoint((350 - 1) / 2, (680 - 1) / 2);
    ASSERT_EQ(mineT5_->places.size(), 1u);
    EXPECT_EQ(mineT5_->places[0], centred);
    EXPECT_EQ(calls(), std::vector<std::string>{"mineT5 exec"});

    // Stands for the user dragging the page away; the second click must not centre it again.
    mineT5_->move(40, 30);
    button->click();
    ASSERT_EQ(mineT5_->places.size(), 2u);
    EXPECT_EQ(mineT5_->places[1], QPoint(40, 30));
}

TEST_F(MainMenus, TheContactsGroupCountsItsContactsAndTheSearchCoversThemAll) {
    open();
    auto* group = child<QPushButton>(w(), "MainUi_linkmangGroup");
    auto* search = child<QLineEdit>(w(), "linkmanSearch");
    auto* strip = child<QWidget>(w(), "linkmanToolbar");
    // Brings up the contacts page first, because isVisible() is true only when all parents of a
    // widget are shown as well.
    QTest::mouseClick(child<KVPushButton>(w(), "linkmanBtn"), Qt::LeftButton);
    // No contact store is open: the counts are 0.
    EXPECT_EQ(group->text(), QStringLiteral("全部(0)"));
    QMenu* menu = group->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("linkmanMenu"));
    EXPECT_EQ(textsOf(menu), (QStringList{"全部", "Korvani"}));

    actionOf(menu, QStringLiteral("Korvani"))->trigger();
    EXPECT_EQ(group->text(), QStringLiteral("Korvani(0)"));
    EXPECT_EQ(calls(), std::vector<std::string>{"filter(registered, \"\")"});

    calls().clear();
    // Each key filters at once, and over all contacts although the registered group is chosen. The
    // strip is hidden for as long as there is a search text.
    QTest::keyClicks(search, QStringLiteral("an"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"filter(all, \"a\")", "filter(all, \"an\")"}));
    EXPECT_FALSE(strip->isVisible());
    calls().clear();
    search->clear();
    EXPECT_EQ(calls(), std::vector<std::string>{"filter(registered, \"\")"}) << "the group comes back";
    EXPECT_TRUE(strip->isVisible());

    // A double-clicked contact empties the search.
    QTest::keyClicks(search, QStringLiteral("b"));
    ASSERT_NE(contacts_, nullptr);
    emit contacts_->itemDoubleClicked();
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(strip->isVisible());

    // Drops the filter calls caused by typing and emptying the search, so only the group's own
    // call is compared.
    calls().clear();
    actionOf(menu, QStringLiteral("全部"))->trigger();
    EXPECT_EQ(group->text(), QStringLiteral("全部(0)"));
    EXPECT_EQ(calls(), std::vector<std::string>{"filter(all, \"\")"});
    EXPECT_FALSE(child<QPushButton>(w(), "MainUi_linkmangRefresh")->isVisible());
}

TEST_F(MainMenus, TheTraysEntriesReachTheButtonsAndDoNothingWhileTheyAreDisabled) {
    open(true);
    // Starting and joining are seen as hub signals, scheduling as a visible window and logging out
    // in the call list, so each entry has its own trace to check.
    QSignalSpy starts(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest);
    QSignalSpy states(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange);
    // The test holds no pointer to the schedule window, so it is looked for by type among the
    // top-level windows.
    const auto scheduleShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<OrderMeetingUI*>(w) && w->isVisible()) return true;
        return false;
    };

    emit KVSignaler::instance()->sig_meeting_begin();
    // The tray's signals are emitted directly, as if its entries had been chosen. During a meeting
    // these four must leave no trace.
    emit tray_->startMeeting();
    emit tray_->orderMeeting();
    emit tray_->joinMeeting();
    emit tray_->logout();
    EXPECT_EQ(starts.count(), 0);
    EXPECT_EQ(states.count(), 0);
    EXPECT_FALSE(scheduleShown());
    EXPECT_EQ(calls(), std::vector<std::string>());
    // The devices page is no meeting action.
    emit tray_->mineT5();
    EXPECT_EQ(calls(), (std::vector<std::string>{"mineT5 init", "mineT5 exec"}));
    emit KVSignaler::instance()->sig_meeting_end();

    calls().clear();
    // The same entries once more after the meeting's end, now with their effects, which shows that
    // the silence above came from the meeting.
    emit tray_->startMeeting();
    EXPECT_EQ(starts.count(), 1);
    emit tray_->joinMeeting();
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states[0][0].value<StatusChange>().type, int(UIStatusJoinMeeting));
    emit tray_->orderMeeting();
    EXPECT_TRUE(scheduleShown());
    emit tray_->logout();
    EXPECT_EQ(calls(), std::vector<std::string>{"logout(false)"});
    // Closes the schedule window opened above so that it does not stay on screen after the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<OrderMeetingUI*>(w)) w->close();
}

// The three menus shown, grabbed to build/screenshots/ui/main/.
TEST_F(MainMenus, Screenshots) {
    // The application's style sheet draws the windows in English, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    open();
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // Shows the contacts page, so that the group button is on screen when its menu opens.
    QTest::mouseClick(child<KVPushButton>(w(), "linkmanBtn"), Qt::LeftButton);
    const struct {
        const char* button;
        const char* file;
    } menus[] = {{"MainUi_userBtn", "menu_user"},
                 {"MainUi_settingBtn", "menu_settings"},
                 {"MainUi_linkmangGroup", "menu_contacts_group"}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.file);
        // The picture is taken inside the callback because the menu is closed as soon as it
        // returns.
        whileMenuShown(child<QPushButton>(w(), m.button), [&](QMenu& menu) {
            EXPECT_TRUE(
                menu.grab().save(dir + QStringLiteral("/") + QLatin1String(m.file) + QStringLiteral(".png")));
            EXPECT_EQ(kvtest::screenshotFaults(&menu, m.file), "");
        });
    }
}

}  // namespace

#include "MainMenusTest.moc"
