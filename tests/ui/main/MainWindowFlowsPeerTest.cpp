// The main window's schedule dialog, settings menu and contacts group inside a real application
// object signed in against service/servers/soap_service.py, and for the contacts against
// service/servers/im_server.py: the schedule request through the shell's meeting flow as the
// service receives it, the remembered invitees, About and the configured site's pages, and the
// counts of the real contact store.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UiMainTestSupport.h"
#include "UrlCatcher.h"
#include "app/hub/KVSignaler.h"
#include "app/windows/WindowFactory.h"
#include "im/ImPeer.h"
#include "im/ImTblDevice.h"
#include "support/TestSupport.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/MainUi.h"
#include "ui/main/OrderMeetingUI.h"
#include "ui/main/UiMainWindows.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVMeetingee.h"
#include "webservice/SpynePeer.h"

using apptest::spinUntil;
using uimaintest::child;

namespace {

// Both constants are pasted unescaped into the peer's JSON in SetUpTestSuite, so neither may hold
// a quote or a backslash. signIn() uses the same pair.
const char kAccount[] = "u@example.org";
const char kPassword[] = "pw-1";

// Sets the time zone of the whole process for one scope and puts the former one back. It must live
// as long as the test converts times.
class Zone {
public:
    explicit Zone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        // Copied before setenv(), which may change or free the string that getenv() returned.
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; until then local-time conversions may go on with the
        // former zone.
        tzset();
    }
    // A TZ that was not set is removed again: an empty value would be read as UTC and not as the
    // system's own zone.
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// One web-service peer serves the whole suite, while the tests each build their own application
// object. A test calls start(), then signIn() if it needs an account; calls() then reports only
// the requests made since start().
class MainWindowFlows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kvtest::TempDir;
        // No rooms: no offer to re-enter a meeting comes up.
        std::ofstream(dir_->file("rooms.json")) << R"({"rooms": [], "code": "0", "delayMs": 0})";
        // The stream above is a temporary closed at the end of its statement, so the rooms file is
        // complete before the peer gets its path.
        peer_ = new kvtest::SpynePeer(std::string("{\"accounts\": {\"") + kAccount + "\": \"" + kPassword +
                                      "\"}, \"roomsFile\": \"" + dir_->file("rooms.json") + "\"}");
    }
    static void TearDownTestSuite() {
        // The peer goes first, because its rooms file lies in the directory deleted next.
        delete peer_;
        peer_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    // A fatal failure here skips the test body, but TearDown() still runs, then with rig_ null.
    void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->log(); }
    void TearDown() override {
        if (HasFailure() && rig_) std::cerr << "client log:\n" << rig_->clientLog();
        // Two rounds, because a toast may come up in the pause after the first wait; the second
        // round sees that one out too.
        for (int quiet = 0; quiet < 2; ++quiet) {
            EXPECT_TRUE(spinUntil([] { return uimaintest::toasts().isEmpty(); }));
            uimaintest::settle(50);
        }
        if (rig_) rig_->destroy();
        rig_.reset();
    }

    void start(const std::string& config) {
        rig_ = std::make_unique<apptest::AppRig>(config);
        // The table has to be filled and its mainUi entry wrapped before rig_->start(), since the
        // main window is made during that call.
        WindowFactory& table = rig_->windows;
        uimain::fillWindowFactory(table);
        // The table's own main window, with the services the table made.
        table.mainUi = [this, make = table.mainUi] {
            // `make` is a copy of the entry taken before the assignment replaced it. Calling
            // table.mainUi here instead would call this lambda again.
            IMainUi* made = make();
            // Unchecked at run time: it holds as long as the table's main window is a MainUi.
            main_ = static_cast<MainUi*>(made);
            return made;
        };
        ASSERT_TRUE(rig_->start());
        ASSERT_NE(main_, nullptr);
        // Requests sent while the application started lie before this mark, so calls() leaves them
        // out.
        journalFrom_ = peer_->journal().size();
    }
    // Signs in with the real sign-in; `contactsByHand` gives the contact server's answer by
    // hand instead of waiting for it.
    void signIn(bool contactsByHand = true) {
        QSignalSpy logins(KVSignaler::instance(), &KVSignaler::sig_loginResponse);
        auto* login = dynamic_cast<LoginImpl*>(rig_->app().getLoginimpl());
        ASSERT_NE(login, nullptr);
        // Cleared so that the wait below sees the flag raised by this sign-in and not one left
        // from before.
        rig_->app().setFirstLoadingMeetingList(false);
        login->normalLogin(QString::fromLatin1(kAccount), QString::fromLatin1(kPassword));
        ASSERT_TRUE(spinUntil([&] { return logins.count() == 1; })) << peer_->log();
        ASSERT_TRUE(logins.at(0).at(0).toBool()) << logins.at(0).at(1).toString().toStdString();
        // Without the answer by hand, the caller has to wait for the contact server itself.
        if (!contactsByHand) return;
        ASSERT_TRUE(spinUntil([&] { return rig_->app().isFirstLoadingMeetingList(); }));
        rig_->app().slot_loginImSucess(true);
    }
    // Drops the journal lines older than start(): with a mark of 5 and 8 lines, the last 3 are
    // searched. The minimum keeps the erase within a journal shorter than the mark.
    std::vector<apptest::JournalCall> calls(const char* operation) const {
        std::vector<std::string> lines = peer_->journal();
        lines.erase(lines.begin(), lines.begin() + long(std::min(journalFrom_, lines.size())));
        return apptest::callsOf(lines, QString::fromLatin1(operation));
    }
    // Looks for a visible dialog only, so nullptr also means that the dialog exists but is hidden.
    OrderMeetingUI* scheduleDialog() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<OrderMeetingUI*>(w);
            if (dialog && dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
    QMenu* settingsMenu() { return child<QPushButton>(*main_, "MainUi_settingBtn")->menu(); }
    // Compares the whole text and looks only at the menu's own actions, not into submenus.
    QAction* entry(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }

    static kvtest::TempDir* dir_;
    static kvtest::SpynePeer* peer_;
    std::unique_ptr<apptest::AppRig> rig_;
    MainUi* main_ = nullptr;
    size_t journalFrom_ = 0;
};

kvtest::TempDir* MainWindowFlows::dir_ = nullptr;
kvtest::SpynePeer* MainWindowFlows::peer_ = nullptr;

// Every suggestion the invitee entry offers: the rows shown for a tail every address holds.
QStringList offered(OrderMeetingUI& dialog) {
    auto* entry = child<KVMeetingee>(dialog, "meetingee");
    EMailInputTextEdit* field = entry->getEMailInputTextEdit();
    auto* list = entry->findChild<QListView*>(QStringLiteral("email_listview"));
    // A marker row instead of an empty list, so that a missing view cannot pass for "nothing
    // offered".
    if (!list) return {QStringLiteral("(no list)")};
    QTest::keyClicks(field, QStringLiteral("@"));
    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) rows << list->model()->index(r, 0).data().toString();
    // Takes the typed "@" out again, or it would run into the address a test types next.
    entry->clear();
    // Sorted so that the expectations do not depend on the order in which the model holds the
    // addresses.
    rows.sort();
    return rows;
}

TEST_F(MainWindowFlows, AScheduleGoesOutInUtcThroughTheMeetingFlowAndTheInviteesAreRemembered) {
    // In place before start(), so the application never runs in another zone. Shanghai is eight
    // hours ahead of UTC all year: 09:00 to 10:30 has to reach the service as 01:00 to 02:30 of
    // the same day.
    Zone zone("Asia/Shanghai");
    start(apptest::configXml(peer_->endpoint()));
    signIn();
    auto* order = child<QToolButton>(*main_, "MainUi_ordermeetingBtn");
    order->click();
    OrderMeetingUI* d = scheduleDialog();
    ASSERT_NE(d, nullptr);
    // The starting point for the later checks: nothing is remembered before the first schedule.
    EXPECT_EQ(offered(*d), QStringList());

    // Each semicolon ends an address, the last one included. The service gets the same two joined
    // by a comma.
    QTest::keyClicks(child<KVMeetingee>(*d, "meetingee")->getEMailInputTextEdit(),
                     QStringLiteral("a@x.org;b@y.org;"));
    child<QLineEdit>(*d, "subject")->setText(QStringLiteral("Board"));
    child<QTextEdit>(*d, "message")->setPlainText(QStringLiteral("Agenda"));
    child<QLineEdit>(*d, "startdate")->setText(QStringLiteral("2030-05-12"));
    // The object name really is "endate"; child() finds widgets by that name, so the spelling has
    // to match the dialog's.
    child<QLineEdit>(*d, "endate")->setText(QStringLiteral("2030-05-12"));
    child<QComboBox>(*d, "starttime")->setCurrentText(QStringLiteral("09:00"));
    child<QComboBox>(*d, "endtime")->setCurrentText(QStringLiteral("10:30"));
    QSignalSpy answers(KVSignaler::instance(), &KVSignaler::sig_meeting_scheduleResponse);
    child<QPushButton>(*d, "orderBtn")->click();
    // The spinner is checked on both sides of the answer: turning right after the click, stopped
    // once the answer is in.
    EXPECT_TRUE(d->findChild<KVLoadingWidget*>()->isSpinning());
    ASSERT_TRUE(spinUntil([&] { return answers.count() == 1; })) << peer_->log();
    // The first two arguments must both be true; the third is the text printed when the second is
    // not.
    EXPECT_TRUE(answers[0][0].toBool());
    EXPECT_TRUE(answers[0][1].toBool()) << answers[0][2].toString().toStdString();
    EXPECT_FALSE(d->findChild<KVLoadingWidget*>()->isSpinning());
    EXPECT_FALSE(d->isVisible());

    const auto added = calls("addRoominfo");
    // Fatal, because the lines below index the first call. It also proves that one click sends one
    // request.
    ASSERT_EQ(added.size(), 1u) << peer_->log();
    EXPECT_EQ(added[0].values.value("roomName").toString(), QStringLiteral("Board"));
    EXPECT_EQ(added[0].values.value("startTime").toString(), QStringLiteral("2030-05-12 01:00"));
    EXPECT_EQ(added[0].values.value("endTime").toString(), QStringLiteral("2030-05-12 02:30"));
    const auto mails = calls("sendMails");
    ASSERT_EQ(mails.size(), 1u) << peer_->log();
    EXPECT_EQ(mails[0].values.value("sendTo").toString(), QStringLiteral("a@x.org,b@y.org"));
    EXPECT_EQ(mails[0].values.value("subject").toString(), QStringLiteral("Board"));

    // The next opening offers them; addresses typed and cancelled are offered too.
    order->click();
    // The same dialog object is shown again, so `d` stays valid through all the openings.
    ASSERT_EQ(scheduleDialog(), d);
    EXPECT_EQ(offered(*d), (QStringList{"a@x.org", "b@y.org"}));
    QTest::keyClicks(child<KVMeetingee>(*d, "meetingee")->getEMailInputTextEdit(),
                     QStringLiteral("c@z.org;"));
    // Cancelling sends nothing, as the count of addRoominfo calls below shows, yet the address
    // typed is remembered.
    child<QPushButton>(*d, "OrderMeetingUI_cancelBtn")->click();
    EXPECT_EQ(scheduleDialog(), nullptr);
    order->click();
    ASSERT_EQ(scheduleDialog(), d);
    // The remembered address comes back as a suggestion only; the entry itself opens empty.
    EXPECT_EQ(child<KVMeetingee>(*d, "meetingee")->text(), QString());
    EXPECT_EQ(offered(*d), (QStringList{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_EQ(calls("addRoominfo").size(), 1u);
    d->close();
}

TEST_F(MainWindowFlows, TheSettingsMenuOpensTheConfiguredSitesPagesAndAbout) {
    std::string config = apptest::configXml(peer_->endpoint());
    // The 7 characters of "</root>" are replaced by the new block, which ends with the closing tag
    // again.
    config.replace(
        config.find("</root>"), 7,
        "    <AppCustomParam><Param><Name>WebSiteHost</Name><Value>help.example.org</Value></Param>"
        "</AppCustomParam>\n</root>");
    start(config);
    QMenu* menu = settingsMenu();
    ASSERT_NE(menu, nullptr);
    UrlCatcher catcher;
    // While the handler is set, https links go to the catcher and no browser opens. It is unset
    // before the comparison, because the catcher is a local object that Qt must not call later.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    entry(menu, QStringLiteral("问题反馈"))->trigger();
    entry(menu, QStringLiteral("帮助"))->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls,
              (QList<QUrl>{QUrl(QStringLiteral("https://help.example.org/about/feedback.html")),
                           QUrl(QStringLiteral("https://help.example.org/support/index.html"))}));

    auto* about = dynamic_cast<IAboutUI*>(rig_->app().getAboutUI());
    ASSERT_NE(about, nullptr);
    // Asking for the window must not show it; that is left to the menu entry.
    EXPECT_FALSE(about->widget()->isVisible());
    entry(menu, QStringLiteral("关于Korvani"))->trigger();
    EXPECT_TRUE(about->widget()->isVisible());
    EXPECT_EQ(child<QLabel>(*about->widget(), "Logolabel_3")->text(),
              QStringLiteral("Korvani ") + QStringLiteral(KV_PROJECT_VERSION));
    about->widget()->hide();
}

TEST_F(MainWindowFlows, TheContactsGroupCountsTheContactsOfTheSignedInUser) {
    imtest::ImPeer im;
    ASSERT_TRUE(im.started()) << im.why();
    // Three contacts, one of them no registered user.
    ASSERT_TRUE(im.order(
        R"({"op": "rule", "command": 522, "body": {"index": 0, "info": [)"
        R"({"userid": 11, "email": "ann@example.org", "firstname": "Ann", "timestamp": 1, "fstate": 1, "ustate": 1},)"
        R"({"userid": 12, "email": "bo@example.org", "firstname": "Bo", "timestamp": 2, "fstate": 1, "ustate": 0},)"
        R"({"userid": 13, "email": "cy@example.org", "timestamp": 3, "fstate": 1, "ustate": -1}]}})"));
    std::string config = apptest::configXml(peer_->endpoint());
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + std::to_string(im.dataPort()));
    start(config);
    auto* group = child<QPushButton>(*main_, "MainUi_linkmangGroup");
    EXPECT_EQ(group->text(), QStringLiteral("全部(0)"));

    QSignalSpy contactLogins(ImTblDevice::instance(), &ImTblDevice::loginImSucess);
    // The contact server answers for real here, so its answer must not be given by hand as well.
    signIn(false);
    ASSERT_TRUE(spinUntil([&] { return !contactLogins.isEmpty(); })) << im.transcript();
    ASSERT_TRUE(contactLogins[0][0].toBool());
    // A second wait, since the contacts are counted only after the login signal has come.
    ASSERT_TRUE(spinUntil([&] { return group->text() == QStringLiteral("全部(3)"); }))
        << group->text().toStdString() << "\n"
        << im.transcript();
    EXPECT_EQ(im.requests(522).size(), 1u);
    QMenu* menu = group->menu();
    ASSERT_NE(menu, nullptr);
    entry(menu, QStringLiteral("Korvani"))->trigger();
    // Read with no wait after the trigger: the count has to change within the trigger itself.
    EXPECT_EQ(group->text(), QStringLiteral("Korvani(2)"));
    entry(menu, QStringLiteral("全部"))->trigger();
    EXPECT_EQ(group->text(), QStringLiteral("全部(3)"));
}

}  // namespace
