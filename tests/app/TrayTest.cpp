// The tray icon of a started application, without a tray host: its entries per state, what
// each entry does, the entries a running meeting or an open window disables, the empty menu
// while boxes wait, and quitting.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <filesystem>

#include "AppRig.h"
#include "UrlCatcher.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/KVSystemTray.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "webservice/WebService.h"

namespace {

using apptest::AppRig;
using Names = std::vector<std::string>;

// Keeps the parts of one running tray at hand. The pointers are not owned here and hold only as
// long as the rig's application does.
class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.start());
        tray = rig.app().getSystemTray();
        icon = tray->findChild<QSystemTrayIcon*>();
        ASSERT_NE(icon, nullptr);
        // Remembers the menu the icon has right after the start. Later tests compare the icon's
        // current menu with this pointer to tell whether the normal menu is in place.
        menu = icon->contextMenu();
        ASSERT_NE(menu, nullptr);
    }

    // Searches all entries, hidden ones included, so a test can also trigger an entry that the
    // current state does not show.
    QAction* action(const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
        ADD_FAILURE() << "no entry " << name;
        return nullptr;
    }

    // The entries in menu order ("-" for a separator), or only the visible ones.
    Names entries(bool visibleOnly) {
        Names out;
        for (QAction* a : menu->actions()) {
            if (visibleOnly && !a->isVisible()) continue;
            // Separators are reduced to "-", so their position is checked without relying on their
            // names.
            out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
        }
        return out;
    }

    AppRig rig;
    KVSystemTray* tray = nullptr;
    QSystemTrayIcon* icon = nullptr;
    QMenu* menu = nullptr;
};

TEST_F(Tray, HasItsEntriesInOrderWithTheirTextsAndIcon) {
    EXPECT_EQ(menu->objectName(), "NormalMenu");
    // The full menu is fixed; a state only changes which of these entries are visible.
    EXPECT_EQ(entries(false),
              (Names{"startAction", "scheduleAction", "joinAction", "myDevicesAction", "loginAction", "-",
                     "settingsAction", "feedbackAction", "aboutAction", "logoutAction", "-", "quitAction"}));
    const std::pair<const char*, const char*> texts[] = {
        {"startAction", "开始会议"},     {"scheduleAction", "预约会议"}, {"joinAction", "加入会议"},
        {"myDevicesAction", "我的设备"}, {"loginAction", "登录"},        {"settingsAction", "系统设置"},
        {"feedbackAction", "问题反馈"},  {"aboutAction", "关于Korvani"}, {"logoutAction", "注销"},
        {"quitAction", "退出"}};
    for (const auto& [name, text] : texts) EXPECT_EQ(action(name)->text().toStdString(), text) << name;
    EXPECT_EQ(icon->toolTip(), "Korvani");
    EXPECT_FALSE(icon->icon().isNull());
    // value(0) gives an invalid size when the icon has none, so an empty icon fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(icon->icon().availableSizes().value(0), QSize(32, 32));
    // The actions belong to the main window.
    EXPECT_EQ(action("quitAction")->parent(), rig.mainUi);
}

TEST_F(Tray, ShowsTheEntriesOfTheWelcomeAndTheMainState) {
    // Compared with the main list, this one lacks startAction, scheduleAction and logoutAction and
    // has loginAction in addition.
    const Names welcome = {"joinAction",     "myDevicesAction", "loginAction", "-",         "settingsAction",
                           "feedbackAction", "aboutAction",     "-",           "quitAction"};
    const Names main = {"startAction",    "scheduleAction", "joinAction",  "myDevicesAction", "-",
                        "settingsAction", "feedbackAction", "aboutAction", "logoutAction",    "-",
                        "quitAction"};
    // No switchTo comes before this check: a freshly started application is already in the welcome
    // state.
    EXPECT_EQ(entries(true), welcome);
    tray->switchTo(UIStatusNormal);
    EXPECT_EQ(entries(true), main);
    // Other states change no entry.
    for (UIStatus other : {UIStatusMeetingList, UIStatusMeeting, UIStatusNone}) {
        // The entries stay those of the normal state set above, while uistatus still follows each
        // switch.
        tray->switchTo(other);
        EXPECT_EQ(entries(true), main);
        EXPECT_EQ(tray->uistatus(), other);
    }
    tray->switchTo(UIStatusWelcome);
    EXPECT_EQ(entries(true), welcome);
}

TEST_F(Tray, JoinDependsOnTheStateAndTheOtherEntriesEmitTheirSignal) {
    QSignalSpy welcomeJoins(tray, SIGNAL(welcomeJoinMeeting()));
    QSignalSpy joins(tray, SIGNAL(joinMeeting()));
    // One entry serves two signals. In the welcome state it emits welcomeJoinMeeting; in the
    // normal, meeting list and contacts states it emits joinMeeting; in the remaining four it
    // emits nothing. The counters are cleared for each row, so 1 means this trigger alone.
    const struct {
        UIStatus status;
        int welcomeJoin;
        int join;
    } rows[] = {{UIStatusWelcome, 1, 0},    {UIStatusNormal, 0, 1},  {UIStatusMeetingList, 0, 1},
                {UIStatusLinkman, 0, 1},    {UIStatusMeeting, 0, 0}, {UIStatusJoinMeeting, 0, 0},
                {UIStatusThirdLogin, 0, 0}, {UIStatusNone, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        welcomeJoins.clear();
        joins.clear();
        tray->switchTo(row.status);
        action("joinAction")->trigger();
        EXPECT_EQ(welcomeJoins.size(), row.welcomeJoin);
        EXPECT_EQ(joins.size(), row.join);
    }

    // SIGNAL() yields a plain string, which lets the table pair an entry with its signal. These
    // entries do not look at the state: each must emit once, whatever state the loop above ended
    // in.
    const std::pair<const char*, const char*> plain[] = {{"startAction", SIGNAL(startMeeting())},
                                                         {"scheduleAction", SIGNAL(orderMeeting())},
                                                         {"myDevicesAction", SIGNAL(mineT5())},
                                                         {"loginAction", SIGNAL(login())},
                                                         {"logoutAction", SIGNAL(logout())}};
    for (const auto& [name, signal] : plain) {
        QSignalSpy spy(tray, signal);
        action(name)->trigger();
        EXPECT_EQ(spy.size(), 1) << name;
    }
}

// A hidden entry reads as disabled, so each state's visible entries are checked.
TEST_F(Tray, AMeetingAndOpenWindowsDisableTheirEntries) {
    // Each row names entries that a meeting must turn off and others that it must leave alone. In
    // the normal state, for instance, startAction goes off while scheduleAction stays usable.
    const struct {
        UIStatus status;
        Names meetingBound;
        Names stayEnabled;
    } rows[] = {
        {UIStatusNormal,
         {"startAction", "joinAction", "logoutAction"},
         {"scheduleAction", "myDevicesAction"}},
        {UIStatusWelcome, {"joinAction", "loginAction"}, {"myDevicesAction", "settingsAction"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        tray->switchTo(row.status);
        emit KVSignaler::instance()->sig_meeting_begin();
        for (const std::string& name : row.meetingBound)
            EXPECT_FALSE(action(name.c_str())->isEnabled()) << name;
        for (const std::string& name : row.stayEnabled)
            EXPECT_TRUE(action(name.c_str())->isEnabled()) << name;
        // Ends the meeting within the row, which checks that the entries come back and lets the
        // next row begin with them enabled.
        emit KVSignaler::instance()->sig_meeting_end();
        for (const std::string& name : row.meetingBound)
            EXPECT_TRUE(action(name.c_str())->isEnabled()) << name;
    }
    // A state change during a meeting keeps the entries it shows disabled.
    emit KVSignaler::instance()->sig_meeting_begin();
    // The loop ended in the welcome state, where startAction is hidden. This switch makes it
    // visible in the middle of a meeting, and being shown must not enable it again.
    tray->switchTo(UIStatusNormal);
    EXPECT_FALSE(action("startAction")->isEnabled());
    EXPECT_TRUE(action("scheduleAction")->isEnabled());
    emit KVSignaler::instance()->sig_meeting_end();

    // Here true means that the window is open, the opposite sense of the settings signal further
    // down.
    emit KVSignaler::instance()->sig_t5DeviceShowed(true);
    EXPECT_FALSE(action("myDevicesAction")->isEnabled());
    emit KVSignaler::instance()->sig_t5DeviceShowed(false);
    EXPECT_TRUE(action("myDevicesAction")->isEnabled());

    // The settings dialog says false when shown and true when it closes.
    emit KVSignaler::instance()->sig_systemSettingShowed(false);
    EXPECT_FALSE(action("settingsAction")->isEnabled());
    emit KVSignaler::instance()->sig_systemSettingShowed(true);
    EXPECT_TRUE(action("settingsAction")->isEnabled());
}

TEST_F(Tray, TheSettingsEntryRunsTheSettingsDialogModally) {
    // Starts as true, so the test fails if the timer function never gets to run.
    bool enabledWhileShown = true;
    QString shown;
    // Has to be scheduled before the trigger, which does not return while the dialog is open. The
    // timer fires inside the dialog's own event loop, looks at the entry and closes the dialog,
    // which lets the trigger return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        enabledWhileShown = action("settingsAction")->isEnabled();
        // Without a modal window the name stays empty and the check on it fails, instead of a null
        // pointer being used here.
        if (!modal) return;
        shown = modal->objectName();
        modal->close();
    });
    rig.clearJournal();
    // Returns once the dialog is closed; the dialog is gone then.
    action("settingsAction")->trigger();
    EXPECT_EQ(shown, "SystemSettingUI");
    EXPECT_FALSE(enabledWhileShown);
    EXPECT_TRUE(action("settingsAction")->isEnabled());
    // The dialog is constructed for this trigger, then initialised, then run, in that order.
    EXPECT_EQ(rig.journal(),
              (Names{"SystemSettingUI()", "SystemSettingUI::init(false)", "SystemSettingUI::exec"}));
}

TEST_F(Tray, TheAboutEntryPreparesAndShowsTheAboutDialog) {
    rig.clearJournal();
    action("aboutAction")->trigger();
    EXPECT_EQ(rig.journal(), Names{"AboutUI::initUI"});
    // Unlike the settings dialog this one does not block: the trigger has returned and the dialog
    // is still visible.
    QWidget* about = rig.app().getAboutUI();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->findChild<QLabel*>("versionLabel")->text(), "Korvani 1.2.3");
}

TEST_F(Tray, TheMenuIsEmptyWhileBoxesWaitOrAWindowAsks) {
    // The menu is emptied by giving the icon another menu, not by removing entries, so comparing
    // pointers is enough.
    auto normal = [&] { return icon->contextMenu() == menu; };
    tray->showMenu(false);
    EXPECT_FALSE(normal());
    EXPECT_TRUE(icon->contextMenu()->actions().isEmpty());
    tray->showMenu(true);
    EXPECT_TRUE(normal());

    // Any waiting box keeps the menu empty: it is still empty when the count falls from 2 to 1 and
    // returns only at 0.
    rig.app().messageBoxCountChange(2);
    EXPECT_FALSE(normal());
    rig.app().messageBoxCountChange(1);
    EXPECT_FALSE(normal());
    rig.app().messageBoxCountChange(0);
    EXPECT_TRUE(normal());

    // A window's "shown" notice, then a box count of 0: the normal menu again.
    emit KVSignaler::instance()->sig_systemTrayMenuShow(false);
    EXPECT_FALSE(normal());
    rig.app().messageBoxCountChange(0);
    EXPECT_TRUE(normal());
    // A negative count is handled like 0 and leaves the normal menu in place.
    rig.app().messageBoxCountChange(-1);
    EXPECT_TRUE(normal());
}

TEST_F(Tray, QueuedBoxesEmptyTheMenuUntilTheQueueIsCleared) {
    auto normal = [&] { return icon->contextMenu() == menu; };
    int replies = 0;
    MessageboxManage* queue = MessageboxManage::instance();
    for (int level : {5, 4, 2})
        queue->question(
            level, [&](MessageBoxReply) { ++replies; }, "Korvani", QString::number(level), MeessageBoxCell::OkButton);
    EXPECT_FALSE(normal());
    queue->clearAll();
    // No event loop is running here, so objects waiting for deleteLater would stay around; this
    // delivers their deletion now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(queue->entries().isEmpty());
    // Clearing the queue discards the boxes without calling their reply functions.
    EXPECT_EQ(replies, 0);
    EXPECT_TRUE(normal()) << "the count 0 reached the tray";

    // One answered box of two keeps the menu empty; the second brings it back.
    for (int level : {5, 4})
        queue->infomation(
            level, [&](MessageBoxReply) { ++replies; }, "Korvani", QString::number(level), MeessageBoxCell::OkButton);
    // shownBox is asked again for each answer, because the next box is shown only after the one
    // before it has been answered.
    apptest::answer(apptest::shownBox());
    EXPECT_FALSE(normal());
    apptest::answer(apptest::shownBox());
    EXPECT_TRUE(normal());
    EXPECT_EQ(replies, 2);
}

TEST_F(Tray, TheFeedbackEntryOpensTheFeedbackPage) {
    UrlCatcher catcher;
    // Sends https links to the catcher's open slot, so the test starts no browser.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    action("feedbackAction")->trigger();
    // Taken back before the catcher goes out of scope, since QDesktopServices keeps only a pointer
    // to it.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl("https://www.korvani.com/about/feedback.html")}));
}

TEST_F(Tray, QuitWithoutAMeetingStopsTheWebServiceWorkerAndQuits) {
    // Makes sure the worker was not already told to stop, so the check after the trigger shows the
    // effect of quitting.
    ASSERT_FALSE(rig.app().getWebService()->ShouldStop());
    action("quitAction")->trigger();
    EXPECT_TRUE(rig.app().getWebService()->ShouldStop());
    // The rig counts the quit request, which lets the test go on and examine the result.
    EXPECT_EQ(rig.quits, 1);
    EXPECT_NE(rig.clientLog().find("Debug: KorvaniApp::slot_systemUserQuitApp()"), std::string::npos);
}

TEST_F(Tray, ALeftClickOnTheIconIsAClick) {
    QSignalSpy clicks(tray, SIGNAL(activedByClick()));
    // With no tray host the icon's own signal is emitted directly. Context stands for the click
    // that opens the menu and must not count; only Trigger does.
    emit icon->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(clicks.size(), 0);
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks.size(), 1);
}

}  // namespace

namespace {

// The tray of an application started with the translation files beside it.
TEST(TrayLanguage, AFirstStartWithTheDefaultConfigurationShowsEnglishAndFollowsASwitch) {
    // Uses its own rig instead of the fixture, because the fixture starts the application in SetUp
    // and the translation files have to be in place before that.
    AppRig rig;
    namespace fs = std::filesystem;
    fs::create_directories(rig.appDir() + "/languages");
    for (const char* qm : {"korvani_en.qm", "qt_zh_CN.qm", "qtbase_zh_CN.qm", "qtscript_zh_CN.qm",
                           "qtmultimedia_zh_CN.qm", "qtxmlpatterns_zh_CN.qm"})
        fs::copy_file(std::string(KV_LANGUAGES_DIR) + "/" + qm, rig.appDir() + "/languages/" + qm);
    ASSERT_TRUE(rig.start());
    QMenu* menu = rig.app().getSystemTray()->findChild<QSystemTrayIcon*>()->contextMenu();
    // Reads the text anew on each call, so the same menu shows the effect of a language switch. A
    // missing entry gives a readable text in the failure message.
    auto text = [&](const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a->text().toStdString();
        return std::string("(no entry)");
    };
    EXPECT_EQ(KVLanguager::instance()->curLanguage(), KVLanguager::English);
    EXPECT_EQ(text("startAction"), "Start Meeting");
    EXPECT_EQ(text("aboutAction"), "About Korvani");
    EXPECT_EQ(text("quitAction"), "Quit");

    // The switch must reach the entries that already exist: the menu pointer was taken before it
    // and is not fetched again.
    KVLanguager::instance()->setCurLanguage(KVLanguager::SimplifiedChinese);
    EXPECT_EQ(text("startAction"), "开始会议");
    EXPECT_EQ(text("aboutAction"), "关于Korvani");
    SysParam sys;
    rig.app().getContainer()->GetConfConfig()->ReadSysParam(sys);
    // The choice is also written to the configuration, where SimplifiedChinese is stored as 2.
    EXPECT_EQ(sys.Language, 2);
    KVLanguager::instance()->setCurLanguage(KVLanguager::English);
    EXPECT_EQ(text("quitAction"), "Quit");
}

}  // namespace
