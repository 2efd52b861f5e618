// The settings dialog and its pages offscreen over a real configuration in a temporary folder:
// which pages each opener gets, switching, saving and resetting; the general page against the
// launcher's preferences file and autostart entry; the message page's folder; the meeting
// rename; the video page's lists, saves and capture restarts; the zoom picker's arithmetic.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <fstream>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/windows/WindowFactory.h"
#include "platform/XdgDirs.h"
#include "platform/login/LauncherPreferences.h"
#include "platform/login/LoginItem.h"
#include "t5/MeetingStator.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "ui/settings/CMessageSettingWidget.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/CNormalSettingWidget.h"
#include "ui/settings/CVideoSettingWidget.h"
#include "ui/settings/MeetingInfoWidget.h"
#include "ui/settings/SettingsMeetingHooks.h"
#include "ui/settings/SettingsPagesRig.h"
#include "ui/settings/SettingsWindows.h"
#include "ui/settings/SystemSettingUI.h"
#include "uikit/KVLabel.h"
#include "ui/settings/T5MeetingUI.h"
#include "ui/settings/T5ZoomDemo.h"
#include "ui/meeting/PanelInterfaces.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include <tuple>

namespace {

using settingstest::Container;

// Runs the settings dialog and its pages against a container with a real configuration, then
// checks what reached that configuration, the launcher's file, the message writer or the capture
// device. The usual path is the same throughout: store a starting state, make the page, call
// active() to let it read that state, change its controls, save, and read the store again. Some
// state outlives a test, namely the zoom kept in QSettings, the MeetingStator, the message
// folder's chooser and the shared signaler. Tests that touch it therefore reset it, and tables of
// cases set their starting state anew on each round.
QStringList rowsOf(const SystemSettingUI& dialog) {
    QStringList rows;
    for (int i = 0; i < dialog.pageList()->count(); ++i) rows << dialog.pageList()->item(i)->text();
    return rows;
}

// A fresh launcher preferences file place for each test.
class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the next line asks for the preferences path, so that the path is worked out
        // with the override in place.
        platform::setConfigHomeOverride(home.file("config"));
        QFile::remove(platform::LauncherPreferences().path());
        // The stator is one object for the whole process; a device meeting left by another test
        // would change which controls the video page shows.
        MeetingStator::instance()->clear();
    }
    // Runs before `home` is destroyed, so the override does not go on naming a folder that has
    // been deleted.
    void TearDown() override { platform::setConfigHomeOverride(""); }

    kvtest::TempDir home;
    Container container;
};

// --- the dialog -------------------------------------------------------------------------------

TEST_F(SettingsPages, EachOpenerGetsItsPagesAndOnlyAMeetingWindowInAMeetingFollowsTheMeeting) {
    struct Case {
        // What the opener says and what the container says are set apart, since both must be true
        // for the meeting's pages. With a meeting opener but no meeting, the dialog falls back to
        // the general page.
        bool fromMeeting, inMeeting;
        QStringList rows;
        bool follows;
    };
    const QStringList outside{"常用", "视频", "消息"};
    const Case cases[] = {
        {false, false, outside, false},
        {false, true, outside, false},  // the tray during a meeting
        {true, false, outside, false},
        {true, true, {"会议信息", "视频", "消息"}, true},
    };
    for (const Case& c : cases) {
        // Must precede init(), which picks the pages by it.
        container.inMeeting = c.inMeeting;
        SystemSettingUI dialog;
        dialog.init(c.fromMeeting);
        SCOPED_TRACE(testing::Message() << c.fromMeeting << c.inMeeting);
        EXPECT_EQ(rowsOf(dialog), c.rows);
        EXPECT_EQ(dialog.isCloseRequestConnected(), c.follows);
        EXPECT_EQ(dialog.pageStack()->currentIndex(), 0);
        // The page ids are not row numbers: row 0 is the meeting page in one case and the general
        // page in the others.
        ISystemSetingPage* first =
            dialog.page(c.follows ? SystemSettingUI::MeetingInfo : SystemSettingUI::Normal);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isActive());
        // A page becomes active when it is first shown. The video page is in the list from the
        // start but has not been read in yet.
        EXPECT_FALSE(dialog.page(SystemSettingUI::Video)->isActive());
    }
}

TEST_F(SettingsPages, StackIndexSelectsOnlyPagesTheDialogHolds) {
    SystemSettingUI dialog;
    dialog.init(false);
    // Asking for a page that is not in the list is ignored: the selection stays on row 0 and
    // nothing fails.
    dialog.setStackIndex(SystemSettingUI::Audio);
    EXPECT_EQ(dialog.pageList()->currentRow(), 0);
    // This id is valid, but an opener outside a meeting has no such page, so it is ignored as
    // well.
    dialog.setStackIndex(SystemSettingUI::MeetingInfo);
    EXPECT_EQ(dialog.pageList()->currentRow(), 0);
    dialog.setStackIndex(SystemSettingUI::Video);
    // Row 1 because the list here holds the general, video and message pages in that order.
    EXPECT_EQ(dialog.pageList()->currentRow(), 1);
    EXPECT_EQ(dialog.pageStack()->currentWidget(), dialog.pageWidget(SystemSettingUI::Video));
    EXPECT_TRUE(dialog.page(SystemSettingUI::Video)->isActive());
}

TEST_F(SettingsPages, OkSavesOnlyShownPagesAndTheTitleBarCloseNeitherSavesNorResets) {
    const QString prefs = platform::LauncherPreferences().path();
    {
        SystemSettingUI dialog;
        dialog.init(false);
        dialog.show();
        // The cast is unchecked; it holds because this id belongs to the general page and
        // init(false) has made it.
        static_cast<CNormalSettingWidget*>(dialog.pageWidget(SystemSettingUI::Normal))
            ->autoRunBox()
            ->setChecked(true);
        dialog.titleBar()->closeButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        // The tick above was a real change, so a close that saved would have created the file.
        // SetUp removed any earlier one.
        EXPECT_FALSE(QFile::exists(prefs)) << "the title bar's close saved";
    }
    {
        QSignalSpy messages(KVSignaler::instance(), &KVSignaler::sig_setting_messageChanged);
        // A new dialog, so the tick dropped by the first one cannot reach this save.
        SystemSettingUI dialog;
        dialog.init(false);
        dialog.show();
        static_cast<CNormalSettingWidget*>(dialog.pageWidget(SystemSettingUI::Normal))
            ->autoRunBox()
            ->setChecked(true);
        dialog.okButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(QFile::exists(prefs));
        // OK goes over the pages but skips those not active. Otherwise the video page would write
        // values it never read from the configuration.
        EXPECT_FALSE(dialog.page(SystemSettingUI::Video)->isActive()) << "never shown, never initialised";
        EXPECT_EQ(messages.count(), 0) << "the message page was not shown";
        EXPECT_TRUE(container.applied.empty());
    }
}

TEST_F(SettingsPages, TheMeetingClosingUnderTheDialogClosesAndResetsIt) {
    // Both this and init(true) are needed, or the dialog is not connected to the close request.
    container.inMeeting = true;
    SystemSettingUI dialog;
    dialog.init(true);
    dialog.show();
    // Made after show(), so the single signal counted is the one sent by closing.
    QSignalSpy shown(KVSignaler::instance(), &KVSignaler::sig_systemSettingShowed);
    emit KVSignaler::instance()->sig_meeting_closeRequest();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toBool(), true);
    // Closing this way must not save; a save of the meeting page is what could send a rename.
    EXPECT_TRUE(container.writer.names.empty());
}

// A page that records what the dialog's saving calls.
class ProbePage : public ISystemSetingPage {
public:
    // The flag is all this page needs: save() looks at it before it calls anything else.
    void active() override { setActive(true); }
    void change() override {}
    void reset() override {}
    bool init() override { return true; }
    // With false, save() takes the changed controls one by one through saveChangedData, which is
    // the path recorded here.
    bool isSmipleSave() const override { return false; }
    bool saveChangedData(int id) override {
        calls.push_back(id);
        return id != 2;  // a failing control does not stop the others
    }
    // The hook leaves -1, which no control in the cases uses, so its place before the first id can
    // be checked.
    void doBeforeSaveChangeDatas() override { calls.push_back(-1); }
    std::vector<int> calls;
};

TEST(SettingsPageInterface, ChangedControlsAreSavedOnceInFirstChangeOrder) {
    struct Case {
        std::vector<int> changes;
        bool shown;
        std::vector<int> calls;
    };
    // In the first case 3 and 1 are changed repeatedly, yet each is saved once and 3 stays first.
    // In the second, control 2 fails and 0 is still saved. With no changes not even the hook is
    // called, and a page never shown saves nothing.
    const Case cases[] = {
        {{3, 1, 3, 1, 3}, true, {-1, 3, 1}},
        {{2, 0}, true, {-1, 2, 0}},
        {{}, true, {}},
        {{1}, false, {}},
    };
    for (const Case& c : cases) {
        ProbePage page;
        if (c.shown) page.active();
        for (int id : c.changes) page.controlChangeData(id);
        page.save();
        EXPECT_EQ(page.calls, c.calls);
        if (c.shown) {
            // The list is emptied even after control 2 failed, so a failed control is not tried
            // again by the next save.
            EXPECT_TRUE(page.changedControls().isEmpty());
        }
    }
}

// --- the general page -------------------------------------------------------------------------

TEST_F(SettingsPages, StartAtLogInFollowsTheLaunchersFileAndRule) {
    struct Case {
        const char* stored;  // null: no file
        bool systemAutoRun;
        bool shown;
        bool tick;
        const char* after;  // null: no file
        bool systemAfter;
    };
    // What the box shows comes from the launcher's file alone. In the last case the file says NO
    // while the client's record says true: the box is left unticked, and saving still brings the
    // record to false.
    const Case cases[] = {
        {nullptr, false, false, true, "YES", true},
        {nullptr, true, false, true, "YES", true},  // the client's record alone starts nothing
        {"yes", false, false, true, "YES", true},   // only "YES" starts the launcher
        {"YES", false, true, false, "NO", false},
        {"NO", true, false, false, "NO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        platform::LauncherPreferences prefs;
        // The round before has left its file and autostart entry behind; both go, so each case
        // starts from its own state.
        QFile::remove(prefs.path());
        QFile::remove(QString::fromStdString(platform::LoginItem::entryPath()));
        if (c.stored) {
            // The settings object lives in this block because its destructor writes the file,
            // which must be on disk before the page reads it.
            QSettings file(prefs.path(), QSettings::IniFormat);
            file.setValue("AutoRun", c.stored);
        }
        // "YES" was stored when the box was ticked, with the entry.
        if (c.stored && std::string(c.stored) == "YES") {
            ASSERT_TRUE(platform::LoginItem::install());
        }
        SysParam sys;
        // Read, changed and written back whole, so that the other fields of the record keep their
        // values.
        container.config.ReadSysParam(sys);
        sys.AutoRun = c.systemAutoRun;
        container.config.WriteSysParam(sys);

        CNormalSettingWidget page;
        page.active();
        EXPECT_EQ(page.autoRunBox()->isChecked(), c.shown);
        page.autoRunBox()->setChecked(c.tick);
        page.save();
        const std::optional<QString> now = prefs.autoRun();
        // Stops the test before the optional is dereferenced without a value.
        ASSERT_EQ(now.has_value(), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(*now, QString(c.after));
        }
        container.config.ReadSysParam(sys);
        EXPECT_EQ(bool(sys.AutoRun), c.systemAfter);
        EXPECT_EQ(QFile::exists(QString::fromStdString(platform::LoginItem::entryPath())), c.tick)
            << "the autostart entry is written when start at log-in is turned on, removed when off";
    }
}

TEST_F(SettingsPages, AnUnchangedOkLeavesThePreferencesFileAlone) {
    platform::LauncherPreferences prefs;
    ASSERT_TRUE(prefs.setAutoRun(true));
    QFile in(prefs.path());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();
    const QDateTime mtime = QFileInfo(prefs.path()).lastModified();
    // Lets the clock move on, so that a rewrite with the same bytes would still show in the
    // modification time.
    QTest::qWait(20);
    CNormalSettingWidget page;
    page.active();
    page.save();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The bytes and the time are both compared, since a rewrite of equal content would pass the
    // first check.
    EXPECT_EQ(in.readAll(), before);
    EXPECT_EQ(QFileInfo(prefs.path()).lastModified(), mtime);
}

TEST_F(SettingsPages, AutomaticSignInKeepsTheSavedPasswordAndIsSavedWhileDisabled) {
    struct Case {
        bool webLogin, autoLogin, savePwd;
        bool shown, enabled;
        bool untick;
        bool autoAfter, savePwdAfter;
    };
    // In the first case unticking ends automatic sign-in but keeps the saved password. In the
    // second, automatic sign-in is stored without a saved password, so the box shows no tick and
    // the save clears the flag. In the third the box is disabled but ticked, and its tick is still
    // stored.
    const Case cases[] = {
        {true, true, true, true, true, true, false, true},
        {true, true, false, false, true, false, false, false},
        {false, true, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Whether the box is enabled follows from this, so it is set before the page reads its
        // state.
        container.webLogin = c.webLogin;
        LoginParam login;
        container.config.ReadLoginParam(login);
        login.AutoLogin = c.autoLogin;
        login.SavePwd = c.savePwd;
        container.config.WriteLoginParam(login);
        CNormalSettingWidget page;
        page.active();
        EXPECT_EQ(page.autoLoginBox()->isChecked(), c.shown);
        EXPECT_EQ(page.autoLoginBox()->isEnabled(), c.enabled);
        if (c.untick) page.autoLoginBox()->setChecked(false);
        page.save();
        container.config.ReadLoginParam(login);
        EXPECT_EQ(bool(login.AutoLogin), c.autoAfter);
        EXPECT_EQ(bool(login.SavePwd), c.savePwdAfter);
    }
}

// Without a keyring nothing keeps the password that signing in by itself needs: the tick is
// taken back and the user is told why.
TEST_F(SettingsPages, AutomaticSignInWithoutAKeyringIsTakenBackAndExplained) {
    // Installed before the message box is made, because its text is compared in English below.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    LoginParam login;
    container.config.ReadLoginParam(login);
    login.AutoLogin = 0;
    login.SavePwd = 0;
    // A password is present, so the lack of one cannot be the reason why the tick is refused.
    login.UserPwd = "in-memory-only";
    container.config.WriteLoginParam(login);
    // Switched off after the login record is written, so that the page's own save is the one to
    // find no keyring.
    container.secrets.setAvailable(false);
    {
        CNormalSettingWidget page;
        page.active();
        page.autoLoginBox()->setChecked(true);
        page.save();
        EXPECT_FALSE(page.autoLoginBox()->isChecked());
    }
    // Both flags are read back from the configuration: taking back the tick on the page would not
    // be enough if automatic sign-in had been stored.
    container.config.ReadLoginParam(login);
    EXPECT_FALSE(login.AutoLogin);
    EXPECT_FALSE(login.SavePwd);
    QStringList shown;
    // The box is made by the page's save and not handed to the test, so it is looked for among the
    // top-level windows by its object name. Comparing whole lists also requires that exactly one
    // such box is open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MessageBox") && w->isVisible())
            if (auto* text = w->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel")))
                shown << text->text();
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("The password cannot be remembered: no keyring (such as GNOME "
                                         "Keyring or KWallet) is running on this computer.")});
    MessageboxManage::instance()->clearAll();
    // The closed box may still be waiting for its deletion; this finishes it, so that no later
    // test finds it among the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    container.secrets.setAvailable(true);
}

// --- the message page -------------------------------------------------------------------------

TEST_F(SettingsPages, MessageFolderDefaultsToTheDataFolderAndIsAlwaysWritten) {
    MsgNotifyParam param;
    container.config.ReadMsgNotifyParam(param);
    // An empty path makes the page choose its default, and with saving off its path controls start
    // disabled.
    param.ChatMsgSavePath.clear();
    param.SaveChatMsg = 0;
    container.config.WriteMsgNotifyParam(param);
    QSignalSpy changed(KVSignaler::instance(), &KVSignaler::sig_setting_messageChanged);
    const QString folder = CMessageSettingWidget::defaultChatFolder();
    EXPECT_TRUE(folder.endsWith("/Chat"));
    EXPECT_FALSE(folder.startsWith(QCoreApplication::applicationDirPath()));
    // Removed first, so that finding the folder later proves that the page created it.
    QDir(folder).removeRecursively();

    CMessageSettingWidget page;
    page.active();
    EXPECT_EQ(page.pathEdit()->text(), folder);
    EXPECT_TRUE(QDir(folder).exists()) << "made with its missing parents";
    EXPECT_FALSE(page.pathEdit()->isEnabled());
    EXPECT_FALSE(page.changePathButton()->isEnabled());
    page.saveBox()->click();
    EXPECT_TRUE(page.changePathButton()->isEnabled());

    // Taken one per click: the empty string stands for a cancelled chooser, the second for a
    // chosen folder. A third click would find the list empty.
    QStringList answers{"", "/tmp/chosen"};
    // The chooser is set on the class, not on this page, and holds a reference to `answers`. It
    // must be taken away again before the test returns.
    CMessageSettingWidget::setFolderChooser([&](QWidget*, const QString& caption, const QString& start) {
        EXPECT_EQ(caption, QStringLiteral("请选择消息保存路径"));
        EXPECT_FALSE(start.isEmpty());
        return answers.takeFirst();
    });
    page.changePathButton()->click();
    EXPECT_EQ(page.pathEdit()->text(), folder) << "a cancelled chooser keeps the folder";
    // Turns saving off again; the save that follows must write the path even so, and send the
    // signal.
    page.saveBox()->click();
    EXPECT_FALSE(page.changePathButton()->isEnabled());
    page.save();
    container.config.ReadMsgNotifyParam(param);
    EXPECT_EQ(QString::fromStdWString(param.ChatMsgSavePath), folder) << "written while saving is off";
    EXPECT_EQ(changed.count(), 1);

    // Saving goes on again, because the button that changes the folder is disabled without it.
    page.saveBox()->click();
    page.changePathButton()->click();
    page.save();
    container.config.ReadMsgNotifyParam(param);
    EXPECT_EQ(QString::fromStdWString(param.ChatMsgSavePath), QStringLiteral("/tmp/chosen"));
    EXPECT_TRUE(param.SaveChatMsg);
    EXPECT_EQ(changed.count(), 2);
    CMessageSettingWidget::setFolderChooser(nullptr);
}

// --- the meeting-information page -------------------------------------------------------------

class MeetingInfo : public SettingsPages {
protected:
    // Puts the local user, id 1, into a meeting named Weekly. Right 3 marks the chair and 1 an
    // ordinary member; without the chair's right a second user is added to hold it.
    void enter(bool chair) {
        container.inMeeting = true;
        RoomInfo& room = container.GetCurrentRoom();
        room.RoomID = 7;
        // Written on each call, so a name changed in one case does not carry over to the next.
        room.RoomName = L"Weekly";
        room.LoginRoomNo = 12345678;
        room.AttendUrl = L"https://meet.example/12345678";
        RoomUserInfo local;
        local.UserID = 1;
        local.DisplayName = L"Me";
        local.Right = chair ? 3 : 1;
        container.users.AddUser(local);
        if (!chair) {
            RoomUserInfo host;
            host.UserID = 2;
            // The name holds markup on purpose: the page must show it as typed and not as bold
            // text.
            host.DisplayName = L"<b>Chair</b>";
            host.Right = 3;
            container.users.AddUser(host);
        }
        container.users.SetLocalUserID(1);
    }
};

TEST_F(MeetingInfo, OnlyTheChairRenamesAndOnlyANewNameIsSent) {
    struct Case {
        bool chair;
        QString typed;  // empty with edit: cleared
        bool edit;
        std::vector<std::string> sent;
        QString shownAfter;
    };
    // An ordinary member has no editor, so nothing can be typed. A cleared name and an unchanged
    // one are both dropped and the page goes back to Weekly. The last name is sent once, in UTF-8,
    // with its markup untouched.
    const Case cases[] = {
        {false, "", false, {}, "Weekly"},
        {true, "", true, {}, "Weekly"},
        {true, "Weekly", true, {}, "Weekly"},
        {true, QStringLiteral("周会 <b>x</b>"), true, {"周会 <b>x</b>"}, QStringLiteral("周会 <b>x</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // enter() adds users 1 and 2 anew, so those of the round before have to go first.
        container.users.Clear();
        container.writer.names.clear();
        enter(c.chair);
        QSignalSpy refresh(KVSignaler::instance(), &KVSignaler::sig_meeting_listRefreshRequest);
        MeetingInfoWidget page;
        page.active();
        EXPECT_EQ(page.nameEditor()->text(), QStringLiteral("Weekly"));
        EXPECT_EQ(page.numberLabel()->text(), QStringLiteral("12345678"));
        EXPECT_EQ(page.linkLabel()->text(), QStringLiteral("https://meet.example/12345678"));
        EXPECT_EQ(page.chairLabel()->textFormat(), Qt::PlainText);
        // The line edit exists for the chair alone; its absence is what makes the name read-only
        // for others.
        EXPECT_EQ(page.nameEditor()->getLineEdit() != nullptr, c.chair);
        if (c.edit && page.nameEditor()->getLineEdit()) page.nameEditor()->getLineEdit()->setText(c.typed);
        page.save();
        EXPECT_EQ(container.writer.names, c.sent);
        // The list is asked to refresh once for a rename that was sent, and not at all otherwise.
        EXPECT_EQ(refresh.count(), int(c.sent.size()));
        EXPECT_EQ(page.nameEditor()->editText(), c.shownAfter);
    }
}

TEST_F(MeetingInfo, TheEditorRefusesMoreThan120Bytes) {
    enter(true);
    MeetingInfoWidget page;
    page.active();
    QLineEdit* edit = page.nameEditor()->getLineEdit();
    ASSERT_NE(edit, nullptr);
    edit->clear();
    edit->setFocus();
    // Typed key by key, as a user would enter it. The letter takes one byte in UTF-8, so 121 keys
    // go one byte over the limit.
    QTest::keyClicks(edit, QString(121, QLatin1Char('a')));
    EXPECT_LE(edit->text().toUtf8().size(), 120);
}

// --- the zoom picker --------------------------------------------------------------------------

TEST(ZoomPicker, StepsGiveTheirSidesCornersAndScalings) {
    struct Case {
        int step, side, offset, zoom, joinZoom, corner;
    };
    // All columns follow from the picker's side of 230. Step 80: the side is 23000 / 180 = 127,
    // the offset (230 - 127) / 2 = 51, the corner 51 * 10000 / 230 = 2217, each rounded down. The
    // scaling for joining is worked out from the rounded side, 23000 / 127 = 181, and so can
    // differ from the picker's own 180.
    const Case cases[] = {
        {0, 230, 0, 100, 100, 0},      {10, 209, 10, 110, 110, 434},  {50, 153, 38, 150, 150, 1652},
        {80, 127, 51, 180, 181, 2217}, {90, 121, 54, 190, 190, 2347}, {100, 115, 57, 200, 200, 2478},
    };
    // The stored zoom outlives a test run, so the defaults are put back before they are checked.
    T5ZoomDemo::reSetZoom();
    int x = -1, y = -1, zoom = -1;
    QString resolution;
    T5ZoomDemo::getVideoParam(&x, &y, &zoom, &resolution);
    EXPECT_EQ(std::vector<int>({x, y, zoom}), std::vector<int>({0, 0, 100}));
    EXPECT_EQ(resolution, QStringLiteral("1280*720"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        T5ZoomDemo picker;
        picker.setCurZoom(c.step);
        EXPECT_EQ(picker.picLabel()->geometry(), QRect(c.offset, c.offset, c.side, c.side));
        EXPECT_EQ(picker.getZoom(), c.zoom);
        EXPECT_EQ(picker.getCurRelativePosX(), c.corner);
        EXPECT_EQ(picker.getCurRelativePosY(), c.corner);
        // The resolution goes in with a comma, as devices list it, and comes out with a star.
        picker.saveData(c.step, "1920,1080");
        // Called on the class: the values come from the store and not from the picker, so they can
        // be read when no picker exists.
        T5ZoomDemo::getVideoParam(&x, &y, &zoom, &resolution);
        EXPECT_EQ(std::vector<int>({x, y, zoom}), std::vector<int>({c.corner, c.corner, c.joinZoom}));
        EXPECT_EQ(resolution, QStringLiteral("1920*1080"));
        EXPECT_EQ(picker.getCurZoom(), c.step);
        EXPECT_EQ(picker.getCurResolution(), QStringLiteral("1920*1080"));
    }
}

// A drag step as the picker receives it: the left button held.
void moveTo(QWidget* w, QPoint at) {
    // A move event has no button of its own; the held one is given as the second button argument.
    // sendEvent delivers it before returning, so the caller can check the new position at once.
    QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

TEST(ZoomPicker, DragsMoveTheRectangleOnlyInsideThePicker) {
    T5ZoomDemo picker;
    picker.show();
    // Step 100 gives a rectangle of 115 at offset 57, which covers 57 to 171 in both directions.
    picker.setCurZoom(100);
    QSignalSpy moved(&picker, &T5ZoomDemo::moved);
    // Dragged to the bottom-right corner.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(100, 100));
    // A move of 58 takes the corner from 57 to 115, and 115 + 115 = 230 just touches the picker's
    // edge. As a share of 10000 the corner is 115 * 10000 / 230 = 5000.
    moveTo(&picker, QPoint(158, 158));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(158, 158));
    EXPECT_EQ(picker.picLabel()->geometry().topLeft(), QPoint(115, 115));
    EXPECT_EQ(picker.getCurRelativePosX(), 5000);
    EXPECT_EQ(picker.getCurRelativePosY(), 5000);
    EXPECT_EQ(moved.count(), 1);

    // At left 3 a move 5 to the left is refused whole; 5 back to the right then gives 8.
    picker.picLabel()->move(3, 3);
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(50, 50));
    moveTo(&picker, QPoint(45, 50));
    EXPECT_EQ(picker.picLabel()->x(), 3);
    // The refused move still became the new starting point: from 45 to 50 is 5 to the right, so 3
    // becomes 8. Measured from the press at 50 it would have stayed at 3.
    moveTo(&picker, QPoint(50, 50));
    EXPECT_EQ(picker.picLabel()->x(), 8);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(50, 50));

    // A press outside the rectangle moves nothing.
    moved.clear();
    const QRect before = picker.picLabel()->geometry();
    // The rectangle now covers 8 to 122 across, so a press at 225 misses it and no drag begins.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(225, 225));
    moveTo(&picker, QPoint(200, 200));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(picker.picLabel()->geometry(), before);
    EXPECT_EQ(moved.count(), 0);
}

TEST(ZoomPicker, AStoredGeometryWithoutWidthMeansTheWholePicture) {
    // The corner at 5 is stored on purpose: had it been used, the position would read 5 * 10000 /
    // 230 = 217 and not 0.
    QSettings("Korvani", QString()).setValue("picGeometry", QRect(5, 5, 0, 0));
    int x = -1, y = -1, zoom = -1;
    // The resolution may be left out by passing null.
    T5ZoomDemo::getVideoParam(&x, &y, &zoom, nullptr);
    EXPECT_EQ(std::vector<int>({x, y, zoom}), std::vector<int>({0, 0, 100}));
    T5ZoomDemo picker;
    picker.initData();
    EXPECT_EQ(picker.picLabel()->geometry(), QRect(0, 0, 230, 230));
    // The odd geometry lies in the store shared with the other zoom tests, so it is cleared here.
    T5ZoomDemo::reSetZoom();
}

// --- the video page ---------------------------------------------------------------------------

class VideoPage : public SettingsPages {
protected:
    void SetUp() override {
        // The base class comes first, as it sets the configuration folder and clears the stator.
        SettingsPages::SetUp();
        container.video = &device;
        VideoParam v;
        container.config.ReadVideoParam(v, 0);
        // A known starting point: 30 frames a second with a key frame every 60, and a bitrate that
        // differs from the one the save test expects.
        v.FrameRate = 30;
        v.KeyFrameInterval = 60;
        v.Bitrate = 256000;
        v.VideoWidth = 1280;
        v.VideoHeight = 720;
        container.config.WriteVideoParam(v, 0);
    }
    // Sets what the client is allowed, not what is stored for the video; the page has to bring the
    // two together.
    void limits(uint32_t w, uint32_t h, uint32_t fps = 30) {
        ClientConfig client;
        container.config.ReadClientConfig(client);
        client.MaxVideoWidth = w;
        client.MaxVideoHeight = h;
        client.MaxFrameRate = fps;
        container.config.WriteClientConfig(client);
    }
    // Changes the width and leaves the height at 720, so the selected row shows that the width
    // decides.
    void storeWidth(uint32_t width) {
        VideoParam v;
        container.config.ReadVideoParam(v, 0);
        v.VideoWidth = width;
        container.config.WriteVideoParam(v, 0);
    }

    kvtest::CallLog log;
    // Built on `log`, which must therefore stay declared before it.
    settingstest::CaptureDevice device{log, 1};
};

TEST_F(VideoPage, TheStoredWidthSelectsItsRowWithinTheClientsLimits) {
    struct Case {
        uint32_t maxW, maxH, stored;
        QString last, selected;
    };
    // The client's limit ends the list. A stored width of 800 has no row and lands on 720 * 576,
    // while 1920 under a limit of 640 lands on the last row that is left.
    const Case cases[] = {
        {1920, 1080, 1280, "1920 * 1080", "1280 * 720"},
        {1920, 1080, 800, "1920 * 1080", "720 * 576"},
        {1280, 720, 1280, "1280 * 720", "1280 * 720"},
        {640, 480, 1920, "640 * 480", "640 * 480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        limits(c.maxW, c.maxH);
        storeWidth(c.stored);
        CVideoSettingWidget page(CVideoSettingWidget::Normal);
        page.active();
        QComboBox* sizes = page.sizeBox();
        EXPECT_EQ(sizes->itemText(sizes->count() - 1), c.last);
        EXPECT_EQ(sizes->currentText(), c.selected);
        EXPECT_EQ(page.cameraBox()->currentText(), QStringLiteral("Test Camera"));
        EXPECT_EQ(page.inputBox()->count(), 2);
        // The page was never shown, so isVisible() would be false for everything in it;
        // isVisibleTo() asks whether the container would appear with the page.
        EXPECT_FALSE(page.zoomContainer()->isVisibleTo(&page));
    }
}

TEST_F(VideoPage, OkSavesTheBitrateOfTheRowWithoutWrapping) {
    limits(1920, 1080);
    // The second round starts from the 3072000 stored by the first, so a bitrate scaled once more
    // on each save would show there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CVideoSettingWidget page(CVideoSettingWidget::Normal);
        page.active();
        page.sizeBox()->setCurrentText("1280 * 720");
        EXPECT_TRUE(page.simpleSave());
        VideoParam v;
        container.config.ReadVideoParam(v, 0);
        EXPECT_EQ(v.Bitrate, 3072000);
        EXPECT_EQ(v.KeyFrameInterval, 60);
        EXPECT_EQ(v.VideoWidth, 1280u);
        EXPECT_EQ(v.VideoHeight, 720u);
        EXPECT_TRUE(v.AutoAdjust);
        // Guards back(), which needs at least one entry.
        ASSERT_FALSE(container.applied.empty());
        EXPECT_EQ(container.applied.back().Bitrate, 3072000);
        EXPECT_EQ(page.inputBox()->count(), 2) << "refilled after the settings applied";
    }
}

TEST_F(VideoPage, ShowingRestartsCaptureWithinTheFrameRateLimit) {
    limits(1920, 1080, 15);
    CVideoSettingWidget page(CVideoSettingWidget::Normal);
    page.active();
    // Showing the page is enough to start the capture; nothing has been saved at this point.
    ASSERT_FALSE(device.captures.empty());
    const Video_CapEnc_Param& p = device.captures.back();
    EXPECT_EQ(p.FrameRate, 15);
    EXPECT_EQ(p.Encoder.FrameRate, 15);
    // The stored 60 frames at 30 a second are two seconds between key frames. At the limit of 15 a
    // second the same two seconds are 30 frames.
    EXPECT_EQ(p.Encoder.KeyFrameInterval, 30);
    EXPECT_EQ(p.Encoder.Quality2, 100);
}

// Without a camera OK saves nothing, and the page says why where the camera and its picture
// would be: nothing to choose, no blank list, no bare black square.
TEST_F(VideoPage, WithoutACameraOkSavesNothingAndThePageSaysThereIsNone) {
    // Takes away the device that SetUp gave, so that the container answers null for channel 0.
    container.video = nullptr;
    CVideoSettingWidget page(CVideoSettingWidget::Normal);
    page.active();
    EXPECT_EQ(page.cameraBox()->count(), 0);
    EXPECT_FALSE(page.simpleSave());
    // The settings must not reach the container at all, and not merely be refused by it.
    EXPECT_TRUE(container.applied.empty());
    EXPECT_EQ(page.cameraBox()->placeholderText(), QStringLiteral("未找到摄像头"));
    EXPECT_EQ(page.displayLabel()->text(), QStringLiteral("未找到摄像头"));
    EXPECT_EQ(page.inputBox()->count(), 0);
    EXPECT_EQ(page.inputBox()->placeholderText(), QStringLiteral("无视频输入设备"));
    for (QComboBox* box : {page.cameraBox(), page.sizeBox(), page.inputBox()}) EXPECT_FALSE(box->isEnabled());
}

TEST_F(VideoPage, InADeviceMeetingItListsTheDevicesResolutionsAndStepsTheZoom) {
    MeetingStator* stator = MeetingStator::instance();
    // Device 42 is listed, then taken under control, then put into its meeting. The assertion
    // below stops the test if these steps did not lead to a device meeting, since the page would
    // then show its ordinary lists.
    T5::T5DeviceInfo info;
    info.t5id = 42;
    info.resolutions = "1920,1080;1280,720";
    stator->refreshT5Info({info});
    stator->t5Control(42);
    stator->t5Meeting(42);
    ASSERT_TRUE(stator->isT5Meeting());
    T5ZoomDemo::reSetZoom();
    // Stored after the reset, which would have wiped it. From 90 a single click reaches the top
    // step.
    QSettings("Korvani", QString()).setValue("t5VideoZoom", 90);

    CVideoSettingWidget page(CVideoSettingWidget::Normal);
    page.active();
    EXPECT_TRUE(page.zoomContainer()->isVisibleTo(&page));
    QComboBox* sizes = page.sizeBox();
    ASSERT_EQ(sizes->count(), 2);
    // The device names its larger size first, while the page lists them from small to large.
    EXPECT_EQ(sizes->itemText(0), QStringLiteral("1280*720"));
    EXPECT_EQ(sizes->itemText(1), QStringLiteral("1920*1080"));
    EXPECT_EQ(sizes->currentText(), QStringLiteral("1280*720"));
    EXPECT_FALSE(page.isSmipleSave());
    // Filling the lists and restoring the zoom must not count as changes, or an untouched page
    // would be saved.
    EXPECT_TRUE(page.changedControls().isEmpty());

    page.zoomInButton()->click();
    EXPECT_EQ(page.zoomStep(), 100);
    EXPECT_FALSE(page.zoomInButton()->isEnabled());
    // Ten clicks lead from 100 down to 0; the last two meet a disabled button and must not go
    // below.
    for (int i = 0; i < 12; ++i) page.zoomOutButton()->click();
    EXPECT_EQ(page.zoomStep(), 0);
    EXPECT_FALSE(page.zoomOutButton()->isEnabled());
    EXPECT_TRUE(page.zoomInButton()->isEnabled());

    sizes->setCurrentIndex(1);
    // In the order of first change: the zoom was clicked before the size was chosen. The many
    // clicks count once.
    EXPECT_EQ(page.changedControls(), (QVector<int>{3, 1}));
    // This step passes the chosen size to the picker, which has to happen before the controls are
    // saved one by one.
    page.doBeforeSaveChangeDatas();
    EXPECT_EQ(page.zoomPicker()->getCurResolution(), QStringLiteral("1920*1080"));
    // Ends the device meeting in the shared stator, which lives on after this test.
    stator->clear();
}

// --- what the program takes from this library ------------------------------------------------

// The meeting window's settings entry and choosers: a fresh dialog from a meeting, at the page
// asked for, run modally until it is cancelled; the zoom reset and its default test; the
// shell's zoom entry resetting the same store.
TEST_F(SettingsPages, TheMeetingHooksRunTheMeetingsDialogAndResetTheDeviceZoom) {
    container.inMeeting = true;
    T5DeviceSeams seams;
    settings::MeetingHooks hooks(seams);
    // An empty panel is a valid answer here: these hooks supply none for the chat.
    EXPECT_EQ(hooks.createPanel(MeetingWindowHooks::Chat).widget, nullptr);
    struct Case {
        int page;
        QString row;
    };
    // The audio page is not in the dialog, so asking for it opens the first row and the dialog
    // still runs.
    const Case cases[] = {
        {0, "会议信息"}, {SystemSettingUI::Video, "视频"}, {SystemSettingUI::Audio, "会议信息"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        QStringList rows;
        QString current;
        bool seen = false;
        // Armed before the blocking call and run by the dialog's own loop. It captures this
        // round's locals by reference, which still exist because runSettingsDialog does not return
        // until the dialog ends.
        QTimer::singleShot(0, [&] {
            seen = kvtest::waitFor(
                [&] {
                    QCoreApplication::processEvents();
                    return qobject_cast<SystemSettingUI*>(QApplication::activeModalWidget()) != nullptr;
                },
                std::chrono::seconds(10));
            auto* dialog = qobject_cast<SystemSettingUI*>(QApplication::activeModalWidget());
            if (!dialog) return;
            rows = rowsOf(*dialog);
            current = dialog->pageList()->currentItem()->text();
            // Ends the modal run; without it the call below would not return.
            dialog->cancelButton()->click();
        });
        hooks.runSettingsDialog(c.page);
        ASSERT_TRUE(seen) << "the dialog never ran";
        EXPECT_EQ(rows, (QStringList{"会议信息", "视频", "消息"}));
        EXPECT_EQ(current, c.row);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    T5ZoomDemo::reSetZoom();
    EXPECT_TRUE(hooks.deviceZoomIsDefault());
    {
        // The picker is gone before the next check, so the answer has to come from the stored
        // values.
        T5ZoomDemo picker;
        picker.setCurZoom(80);
        picker.saveData(80, "1920,1080");
    }
    EXPECT_FALSE(hooks.deviceZoomIsDefault());
    hooks.resetDeviceZoom();
    EXPECT_TRUE(hooks.deviceZoomIsDefault());

    // The dialogs the tool bar and the device buttons open, and the stored zoom they read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Page 0 is asked for through a function of its own. The caller owns either dialog, and
        // neither is shown or run here.
        std::unique_ptr<QDialog> dialog(c.page == 0 ? hooks.createMeetingSettingsDialog()
                                                    : hooks.createSettingsDialogAt(c.page));
        auto* settingsDialog = qobject_cast<SystemSettingUI*>(dialog.get());
        ASSERT_NE(settingsDialog, nullptr);
        EXPECT_EQ(rowsOf(*settingsDialog), (QStringList{"会议信息", "视频", "消息"}));
        EXPECT_EQ(settingsDialog->pageList()->currentItem()->text(), c.row);
    }
    int x = -1, y = -1, scale = -1;
    QString resolution;
    hooks.deviceVideoParam(&x, &y, &scale, &resolution);
    EXPECT_EQ(std::make_tuple(x, y, scale, resolution),
              std::make_tuple(0, 0, 100, QStringLiteral("1280*720")));
    {
        // Owns the panel's widget as its parent, so the panel must not be used after this block.
        QWidget page;
        IT5MeetingPanel* panel = hooks.createT5MeetingPanel(&page);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->widget()->parentWidget(), &page);
        auto* ui = dynamic_cast<T5MeetingUI*>(panel->widget());
        ASSERT_NE(ui, nullptr);
        panel->setLayoutState(1);
        // The layout state given to the panel is passed on to the logo label, where it can be read
        // back.
        EXPECT_EQ(ui->getT5LogoLabel()->getState(), 1);
        panel->setLayoutState(0);
        EXPECT_EQ(ui->getT5LogoLabel()->getState(), 0);
    }

    WindowFactory table;
    settings::fillWindowFactory(table, seams);
    ASSERT_TRUE(table.t5ZoomDemo);
    std::unique_ptr<IT5ZoomDemo> zoom(table.t5ZoomDemo());
    ASSERT_NE(zoom, nullptr);
    // The resolution alone is changed; the zoom and corner keep their defaults, and that must
    // already count as not default.
    QSettings("Korvani", QString()).setValue("resolution", "1920*1080");
    EXPECT_FALSE(hooks.deviceZoomIsDefault());
    // Called on an object made by the shell's table and checked through the meeting's hooks, which
    // proves that both use one store.
    zoom->reSetZoom();
    EXPECT_TRUE(hooks.deviceZoomIsDefault());
}

// Installing the English translation re-translates the dialog's buttons and the pages' texts;
// removing it brings the Chinese back.
TEST_F(SettingsPages, ALanguageSwitchReTranslatesTheDialogAndItsPages) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromLatin1(KV_LANGUAGES_DIR) + "/korvani_en.qm"));
    SystemSettingUI dialog;
    dialog.init(false);
    // Opens the video page too, so that both pages have been read in and show their texts before
    // the language changes.
    dialog.setStackIndex(SystemSettingUI::Video);
    auto* normal = static_cast<CNormalSettingWidget*>(dialog.pageWidget(SystemSettingUI::Normal));
    auto* video = static_cast<CVideoSettingWidget*>(dialog.pageWidget(SystemSettingUI::Video));
    QLabel* cameraLabel = nullptr;
    // The label is found by its Chinese text, so this has to happen before the translation is
    // installed. The pointer stays good afterwards, as the same label gets a new text.
    for (QLabel* l : video->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("摄像头：")) cameraLabel = l;
    ASSERT_NE(cameraLabel, nullptr);
    // Reads the widgets anew on each call, so one lambda serves before, during and after the
    // switch.
    auto texts = [&] {
        return QStringList{dialog.okButton()->text(), dialog.cancelButton()->text(),
                           normal->autoRunBox()->text(), cameraLabel->text()};
    };
    const QStringList chinese = texts();
    EXPECT_EQ(chinese, (QStringList{"确定", "取消", "开机自动启动Korvani", "摄像头："}));
    QCoreApplication::installTranslator(&english);
    // Widgets get the language change as a posted event, so it has to be processed before their
    // texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), (QStringList{"OK", "Cancel", "Start Korvani when I log in", "Camera:"}));
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), chinese);
}

// The dialog for each opener, each page and the zoom picker, grabbed to
// build/screenshots/ui/settings/.
TEST_F(SettingsPages, Screenshots) {
    // The application's style sheet draws the windows in English, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    // Lives to the end of the test, as the style does, so that all grabs are made under both.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    ASSERT_TRUE(QDir().mkpath(dir));
    struct Case {
        const char* name;
        bool fromMeeting, inMeeting;
    };
    const Case openers[] = {{"dialog_main_window", false, false}, {"dialog_meeting", true, true}};
    // The meeting page shows these values; without them its picture would have no name or number.
    RoomInfo& room = container.GetCurrentRoom();
    room.RoomName = L"Weekly";
    room.LoginRoomNo = 12345678;
    for (const Case& c : openers) {
        container.inMeeting = c.inMeeting;
        SystemSettingUI dialog;
        dialog.init(c.fromMeeting);
        dialog.show();
        const QImage shot = dialog.grab().toImage();
        EXPECT_EQ(shot.size(), QSize(660, 512));
        EXPECT_TRUE(shot.save(dir + "/" + c.name + ".png"));
        EXPECT_EQ(kvtest::screenshotFaults(&dialog, c.name), "");
        for (int row = 0; row < dialog.pageList()->count(); ++row) {
            // Selecting the row makes its page current and active, so the grab below shows a page
            // filled from the configuration.
            dialog.pageList()->setCurrentRow(row);
            const QImage page = dialog.pageStack()->currentWidget()->grab().toImage();
            EXPECT_FALSE(page.isNull());
            EXPECT_TRUE(page.save(QStringLiteral("%1/%2_page%3.png").arg(dir, c.name).arg(row)));
            // The check returns its findings as text, so an empty result is a pass and a failure
            // prints what was found.
            EXPECT_EQ(kvtest::screenshotFaults(dialog.pageStack()->currentWidget(), c.name), "")
                << "page " << row;
        }
        dialog.closeSetting();
    }
    T5ZoomDemo::reSetZoom();
    // The picker lives on the video page, never a window of its own.
    QWidget page;
    T5ZoomDemo picker(&page);
    picker.setCurZoom(80);
    const QImage zoom = picker.grab().toImage();
    EXPECT_EQ(zoom.size(), QSize(230, 230));
    // The framed rectangle is drawn in the picker's blue.
    const QRect r = picker.picLabel()->geometry();
    // At step 80 the rectangle starts at 51 and is 127 wide, so the pixel tested is (51, 114),
    // halfway down its left border.
    EXPECT_EQ(QColor(zoom.pixel(r.left(), r.center().y())), QColor("#00AEFF"));
    EXPECT_TRUE(zoom.save(dir + "/zoom_picker.png"));
    EXPECT_EQ(kvtest::screenshotFaults(&picker, "zoom_picker"), "");
    T5ZoomDemo::reSetZoom();
}

}  // namespace
