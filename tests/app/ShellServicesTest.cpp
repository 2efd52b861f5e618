// The one object that serves the shells of the contact client, the device client and the
// widget kit: every operation of the three interfaces with its forwarded effect, the string
// signatures the two clients' receivers connect with, and the start-up against the scripted
// device relay (service/servers/t5_relay.py) and contact server (service/servers/im_server.py).
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppRig.h"
#include "RelayPeer.h"
#include "ServicesSupport.h"
#include "app/database/KorvaniDb.h"
#include "app/database/TblMeetingee.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/SignalFunction.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVLanguager.h"
#include "app/windows/MeetingWindows.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "im/ImBizService.h"
#include "im/ImPeer.h"
#include "im/ImShell.h"
#include "im/ImTblDevice.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5Shell.h"
#include "uikit/UiCommonShell.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRig;
using apptest::configXml;
using apptest::Relay;
using apptest::spinUntil;
using Calls = std::vector<std::string>;

// A meeting window that records what it is asked; the current one while it lives.
class RecordingMeetingUi : public IMeetingUI {
public:
    QWidget* widget() override { return &window; }
    void setLoadType(LoadType) override {}
    void fakeShow() override {}
    void loadingForbidClick() override {}
    // Counted and not just flagged, so that a test can tell one call from two.
    void stopLoading() override { ++stopLoadings; }
    void onClickOnDock() override {}
    void postMsgToUIThread(MsgHandler*, CMsgMpNode*) override {}
    QWidget window;
    int stopLoadings = 0;
};

// The shell's tests run with a copy of the built database beside the program.
class ShellServices : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(rig.appDir() + "/database");
        // The copy has to be in place before rig.start(), because the start-up opens the database
        // from this path.
        fs::copy_file(KV_BUILT_DATABASE, rig.appDir() + "/database/korvani.db");
        ASSERT_TRUE(rig.start());
        // Drops the entries of the start-up, so that a test sees what it caused itself.
        rig.clearJournal();
    }
    void TearDown() override { rig.destroy(); }

    // Signs in the account `name` (the first entry of the login's user names).
    void signIn(const std::wstring& name) {
        // The login record is read whole, changed in one field and written back, which keeps its
        // other values. Calling the slot with true then puts the application in the signed-in
        // state without a server.
        IConfConfig* config = rig.app().getContainer()->GetConfConfig();
        LoginParam login;
        config->ReadLoginParam(login);
        login.UserNameList = {name};
        config->WriteLoginParam(login);
        rig.app().slot_loginImSucess(true);
        rig.clearJournal();
    }

    AppRig rig;
};

// The queued box on screen, its level, title, text and visible buttons.
struct ShownBox {
    // Stays -1 when no box is queued, which tells an empty queue from a box with a real level.
    int level = -1;
    QString title;
    QString text;
    QStringList buttons;
};

// Copies what the front entry of the queue shows and leaves the entry there. The function of the
// same name in apptest gives the box itself, which the rows below pass to apptest::answer.
ShownBox shownBox() {
    ShownBox shown;
    const auto& entries = MessageboxManage::instance()->entries();
    if (entries.isEmpty()) return shown;
    QWidget* box = entries.front().box;
    shown.level = entries.front().level;
    shown.title = box->windowTitle();
    shown.text = apptest::boxText(box);
    // The yes button is looked up first, so `buttons` lists its text before that of the no button.
    // isHidden() asks whether the button itself was hidden, so the result does not depend on the
    // box being on screen.
    for (const char* name : {"MessageBox_yesBtn", "MessageBox_noBtn"}) {
        auto* button = box->findChild<QPushButton*>(name);
        if (button && !button->isHidden()) shown.buttons << button->text();
    }
    return shown;
}

// Runs the rows of one table in order against one running application. They share its state: the
// replies pile up from row to row, the login row has to end signed out for the later check of an
// empty user name, and the database has to be open again for the last row.
TEST_F(ShellServices, EveryOperationReachesWhatItStandsFor) {
    Im::ImShell* im = Im::ImShell::instance();
    T5::T5Shell* t5 = T5::T5BizService::instance()->shell();
    kvuicommon::UiCommonShell* kit = kvuicommon::UiCommonShell::instance();
    ASSERT_NE(im, nullptr);
    // A cast to void* gives the address of the complete object. The three interface pointers may
    // point at different base parts of it and have unrelated types, so they could not be compared
    // directly.
    ASSERT_EQ(dynamic_cast<void*>(im), dynamic_cast<void*>(t5)) << "one object serves the three";
    ASSERT_EQ(dynamic_cast<void*>(im), dynamic_cast<void*>(kit));
    KVSignaler* hub = KVSignaler::instance();
    // Shared by the box rows: {1} after questionDIY, {1, 0} after the first infomation, and still
    // two entries after clearAll.
    std::vector<int> replies;
    auto record = [&replies](int reply) { replies.push_back(reply); };

    struct Row {
        const char* operation;
        std::function<void()> check;
    };
    const Row rows[] = {
        // Im::ImShell
        {"getContainer", [&] { EXPECT_EQ(im->getContainer(), rig.app().getContainer()); }},
        {"isLogin",
         [&] {
             // Goes through both changes of state by calling the application's slots, and ends
             // signed out as the later rows expect.
             EXPECT_FALSE(im->isLogin());
             rig.app().slot_loginImSucess(true);
             EXPECT_TRUE(im->isLogin());
             EXPECT_TRUE(Im::ImShell::appIsLogin());
             rig.app().slot_logoutResponse(true, false);
             EXPECT_FALSE(im->isLogin());
         }},
        {"setMeetingCloseFlag reaches the meeting manager",
         [&] {
             im->setMeetingCloseFlag(true);
             // Compares the whole journal, which works because the loop below clears it before the
             // row runs.
             EXPECT_EQ(rig.journal(), Calls{"CMeetingManager::setCloseFlag(true)"});
         }},
        {"meetingCloseRequest",
         [&] {
             QSignalSpy spy(hub, SIGNAL(sig_meeting_closeRequest()));
             im->meetingCloseRequest();
             EXPECT_EQ(spy.count(), 1);
         }},
        {"questionDIY",
         [&] {
             // Level, title, text and both button captions have to arrive unchanged. Answering
             // with false gives reply 1; the next row answers with true and gets 0.
             im->questionDIY(2, "Korvani", QStringLiteral("账号在别处登录"), QStringLiteral("继续登录"),
                             QStringLiteral("退出"), record);
             const ShownBox box = shownBox();
             EXPECT_EQ(box.level, 2);
             EXPECT_EQ(box.title, "Korvani");
             EXPECT_EQ(box.text, QStringLiteral("账号在别处登录"));
             EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("继续登录"), QStringLiteral("退出")}));
             apptest::answer(apptest::shownBox(), false);
             EXPECT_EQ(replies, std::vector<int>{1});
         }},
        {"infomation with a reply",
         [&] {
             im->infomation(5, "Korvani", QStringLiteral("连接到服务器失败!"), record);
             const ShownBox box = shownBox();
             EXPECT_EQ(box.level, 5);
             // With no captions passed in, the box shows a single button.
             EXPECT_EQ(box.buttons.size(), 1);
             apptest::answer(apptest::shownBox(), true);
             EXPECT_EQ(replies, (std::vector<int>{1, 0}));
         }},
        {"clearAll",
         [&] {
             // Two boxes wait here, so the call has to empty the queue and not just take away the
             // front one.
             im->infomation(5, "Korvani", "one", record);
             im->questionDIY(5, "Korvani", "two", "a", "b", record);
             im->clearAll();
             // Objects given to deleteLater() are destroyed when this event is delivered.
             // Delivering it now lets a reply started by that destruction show up in the count
             // below.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
             EXPECT_EQ(replies.size(), 2u) << "no reply runs";
         }},
        {"messageBoxInfomation",
         [&] {
             QString seenText;
             QString seenButton;
             // The call below does not return until its modal box is answered. The timer is
             // therefore set first: it fires inside the box's own event loop, reads the texts and
             // clicks the button.
             QTimer::singleShot(0, [&] {
                 auto* box = qobject_cast<KVMessageBox*>(QApplication::activeModalWidget());
                 if (!box) return;
                 seenText = box->findChild<QLabel*>("MessageBox_tipsTextLabel")->text();
                 auto* ok = box->findChild<QPushButton*>("MessageBox_yesBtn");
                 seenButton = ok->text();
                 ok->click();
             });
             EXPECT_EQ(im->messageBoxInfomation("Korvani", QStringLiteral("设置IM服务信息失败"),
                                                QStringLiteral("确定")),
                       0);
             EXPECT_EQ(seenText, QStringLiteral("设置IM服务信息失败"));
             EXPECT_EQ(seenButton, QStringLiteral("确定"));
         }},
        {"logout",
         [&] {
             // The second search starts at the place where the first entry was found, so
             // logout(false) has to come after logout(true) while other entries may stand between
             // them. In the signal the flag travels as the second argument, hence index 1.
             QSignalSpy spy(hub, SIGNAL(sig_logoutResponse(bool, bool)));
             im->logout(true);
             im->logout(false);
             const Calls journal = rig.journal();
             const auto first = std::find(journal.begin(), journal.end(), "LoginImpl::logout(true)");
             ASSERT_NE(first, journal.end());
             EXPECT_NE(std::find(first, journal.end(), "LoginImpl::logout(false)"), journal.end());
             ASSERT_EQ(spy.count(), 2);
             EXPECT_EQ(spy[0][1].toBool(), true);
             EXPECT_EQ(spy[1][1].toBool(), false);
         }},
        // T5::T5Shell
        {"t5StateChanged",
         [&] {
             std::vector<std::pair<uint64_t, int>> seen;
             // Declared after `seen` and so destroyed before it: the connection ends with the
             // context, and the lambda cannot run on a vector that is gone.
             QObject context;
             QObject::connect(hub, &KVSignaler::sig_t5StateChanged, &context,
                              [&](uint64_t id, T5::Base::T5StateType type) {
                                  seen.push_back({id, int(type)});
                              });
             // The id needs more than 32 bits, so a cut to a 32-bit integer on the way would
             // change it and fail the comparison.
             t5->t5StateChanged(0x1122334455ull, T5::Base::T5StateType(3));
             EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, int>>{{0x1122334455ull, 3}}));
         }},
        {"syncT5DeviceList, by reference",
         [&] {
             uint64_t seen = 0;
             QObject context;
             QObject::connect(hub, &KVSignaler::sig_syncT5DeviceList, &context,
                              [&](uint64_t id, T5::T5DeviceInfoList& list) {
                                  // The receiver changes the list it is handed. The 7 can appear
                                  // in the caller's list below only if the signal passes the
                                  // reference through and the receiver runs before the call
                                  // returns.
                                  seen = id;
                                  list.sound.push_back(7);
                              });
             T5::T5DeviceInfoList list;
             t5->syncT5DeviceList(42, list);
             EXPECT_EQ(seen, 42u);
             EXPECT_EQ(list.sound, QVector<int>{7}) << "a receiver's change reaches the caller";
         }},
        {"microphoneSoundDigital",
         [&] {
             std::vector<std::pair<uint64_t, uint32_t>> seen;
             QObject context;
             QObject::connect(hub, &KVSignaler::sig_microphoneSoundDigital, &context,
                              [&](uint64_t id, uint32_t digital) {
                                  seen.push_back({id, digital});
                              });
             // Two different numbers, so that swapped arguments would be noticed.
             t5->microphoneSoundDigital(9, 77);
             EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, uint32_t>>{{9, 77}}));
         }},
        {"t5lostConnect",
         [&] {
             QSignalSpy spy(hub, SIGNAL(sig_t5lostConnect()));
             t5->t5lostConnect();
             EXPECT_EQ(spy.count(), 1);
         }},
        {"meetingEnd",
         [&] {
             QSignalSpy spy(hub, SIGNAL(sig_meeting_end()));
             t5->meetingEnd();
             EXPECT_EQ(spy.count(), 1);
         }},
        {"t5ServiceAddr", [&] { EXPECT_EQ(t5->t5ServiceAddr(), "127.0.0.1:9"); }},
        {"korvaniDb",
         [&] {
             // Closes the database to see the null result, then opens it again, because the row
             // for getMeetingeesOf and insertMeetingee reads and writes it.
             QSqlDatabase* db = t5->korvaniDb();
             ASSERT_NE(db, nullptr);
             EXPECT_TRUE(db->isOpen());
             EXPECT_EQ(db->connectionName(), "korvani.db");
             CKorvaniDb::instance()->close();
             EXPECT_EQ(t5->korvaniDb(), nullptr) << "none while the database is closed";
             ASSERT_TRUE(CKorvaniDb::instance()->open());
         }},
        {"getCurUserName",
         [&] {
             // Nobody is signed in yet, so the name is empty. After signIn the mixed-case address
             // comes back in lower case through both interfaces, and the account stays signed in
             // for the remaining rows.
             EXPECT_EQ(t5->getCurUserName(), "");
             signIn(L"Ann.Lee@Example.ORG");
             EXPECT_EQ(t5->getCurUserName(), "ann.lee@example.org");
             EXPECT_EQ(kit->getCurUserName(), "ann.lee@example.org");
         }},
        {"infomation without a reply",
         [&] {
             t5->infomation(4, "Korvani", QStringLiteral("设置Varlo服务信息失败"));
             const ShownBox box = shownBox();
             EXPECT_EQ(box.level, 4);
             EXPECT_EQ(box.text, QStringLiteral("设置Varlo服务信息失败"));
             EXPECT_EQ(box.buttons.size(), 1);
             // Tests whether the queue entry holds a reply function at all; answering the box
             // afterwards has to work without one.
             EXPECT_FALSE(bool(MessageboxManage::instance()->entries().front().reply));
             apptest::answer(apptest::shownBox(), true);
         }},
        {"stopMeetingLoading",
         [&] {
             // Has to come before the window is made, to cover the case without a current meeting
             // window. The count of 1 below then belongs to the second call alone.
             t5->stopMeetingLoading();  // no meeting window: nothing
             RecordingMeetingUi window;
             t5->stopMeetingLoading();
             EXPECT_EQ(window.stopLoadings, 1);
         }},
        // kvuicommon::UiCommonShell
        {"curLanguage",
         [&] {
             // Compared with the languager's own value and not with a fixed number, so the row
             // holds whatever language the run uses.
             EXPECT_EQ(kit->curLanguage(), int(KVLanguager::instance()->curLanguage()));
             EXPECT_EQ(kvuicommon::UiCommonShell::currentLanguage(), kit->curLanguage());
         }},
        {"loadQss",
         [&] {
             QWidget widget;
             // The red rule is a marker: a failed load has to leave it in place, and a successful
             // one has to replace it.
             widget.setStyleSheet("QWidget { color: red; }");
             EXPECT_FALSE(kit->loadQss(&widget, "missing.qss"));
             EXPECT_EQ(widget.styleSheet(), "QWidget { color: red; }");
             EXPECT_TRUE(kit->loadQss(&widget, "kvmeeting.qss"));
             EXPECT_NE(widget.styleSheet(), "QWidget { color: red; }");
             EXPECT_FALSE(widget.styleSheet().isEmpty());
         }},
        {"getMeetingeesOf and insertMeetingee",
         [&] {
             QVector<kvuicommon::CDtaMeeingee> list;
             ASSERT_TRUE(kit->getMeetingeesOf("shell.user", &list, true));
             EXPECT_TRUE(list.isEmpty());
             kvuicommon::CDtaMeeingee pair;
             pair.username = "shell.user";
             pair.meetingee = "x@example.org";
             // The same pair is passed twice and one comes back as inserted. The read through
             // TblMeetingee below confirms that a single row is stored.
             EXPECT_EQ(kit->insertMeetingee("shell.user", {pair, pair}).size(), 1);
             ASSERT_TRUE(TblMeetingee::instance()->getMeetingeesOf("shell.user", &list, false));
             ASSERT_EQ(list.size(), 1);
             EXPECT_EQ(list[0].meetingee, "x@example.org");
         }},
    };
    // The trace puts the name of the operation into a failure message. An ASSERT inside a row
    // leaves that row's lambda alone, so the following rows still run.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        rig.clearJournal();
        row.check();
    }
}

// Connections made from texts are resolved at run time: a signature that does not match gives an
// invalid connection, not a compile error.
TEST_F(ShellServices, TheClientsSignatureTextsConnect) {
    KVSignaler* hub = KVSignaler::instance();
    // Its slot call() takes no arguments, and Qt lets a slot take fewer than the signal sends, so
    // one object can receive signals of quite different shapes.
    SignalFunction any([] {});
    struct Link {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* slot;
    };
    // The leading 2 marks a signal and the leading 1 a slot, as the SIGNAL and SLOT macros write
    // them. The texts are spelled out to keep details such as the blank in "bool )", which Qt has
    // to normalise before it finds the method.
    const Link links[] = {
        {ImTblDevice::instance(), "2loginImSucess(bool )", &rig.app(), "1slot_loginImSucess(bool )"},
        {hub, "2sig_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)", MeetingStator::instance(),
         "1slot_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)"},
        {hub, "2sig_t5StateChanged(uint64_t,T5::Base::T5StateType)", &any, "1call()"},
        {hub, "2sig_microphoneSoundDigital(uint64_t,uint32_t)", &any, "1call()"},
        {hub, "2sig_t5lostConnect()", &any, "1call()"},
        {hub, "2sig_meeting_end()", &any, "1call()"},
        {hub, "2sig_meeting_closeRequest()", &any, "1call()"},
        {T5::T5BizService::instance(), "2signal_getT5DeviceInfoList(T5::T5DeviceInfoList)",
         MeetingStator::instance(), "1slot_getT5DeviceInfoList(T5::T5DeviceInfoList)"},
        {T5::T5BizService::instance(), "2signal_t5exitMeeting(bool)", &any, "1call()"},
        {MeetingStator::instance(), "2sig_flushT5DeviceInfo()", &any, "1call()"},
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.signal);
        const QMetaObject::Connection c = QObject::connect(l.sender, l.signal, l.receiver, l.slot);
        EXPECT_TRUE(bool(c));
        // Dropped at once, so that the application's objects do not keep a further link from this
        // check.
        QObject::disconnect(c);
    }
}

// --- the start-up against the scripted servers -------------------------------------------

TEST(ShellStartup, TheDeviceClientLogsInAndAWebLoginStartsTheContactLogin) {
    // Both servers' ports go into the configuration, so the contact server is started and the
    // relay's port chosen before the rig is made.
    imtest::ImPeer im;
    ASSERT_TRUE(im.started()) << im.why();
    const int relayPort = kvtest::freeLoopbackPort();
    std::string config = configXml();
    config.replace(config.find("127.0.0.1:9</T5Services>"), 11, "127.0.0.1:" + std::to_string(relayPort));
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + std::to_string(im.dataPort()));
    AppRig rig(config);
    rig.build();
    // Made after rig.build(), since the process needs the application object. It has to listen
    // before init(), which starts the device client that connects to it.
    Relay relay(relayPort);
    ASSERT_TRUE(spinUntil([&] { return relay.poll(); })) << "the relay did not start";
    ASSERT_TRUE(rig.app().init());

    // The device client's log-in reaches the relay after the start.
    ASSERT_TRUE(spinUntil([&] { return !relay.packets(256).empty(); }));
    // Looks at the first packet with command 256; the wait above made sure that there is one.
    EXPECT_EQ(relay.packets(256)[0]["body"].toObject()["devicetype"].toInt(), 4);
    EXPECT_TRUE(T5::T5BizService::instance()->isT5Connected());

    // A web login starts the contact login; its success shows the main window, first show.
    QSignalSpy states(KVSignaler::instance(), SIGNAL(sig_ui_statusChange(StatusChange)));
    // Cleared here so that the MainUi::showIt found at the end comes from this login and not from
    // the start-up.
    rig.clearJournal();
    // Stands in for the answer of the web service: the signal is raised on the hub directly, and
    // no web server takes part.
    emit KVSignaler::instance()->sig_loginResponse(true, "", false);
    ASSERT_TRUE(spinUntil([&] { return !im.requests(256).empty(); })) << im.transcript();
    // A request on the wire does not yet mean a finished login, so the application's own state is
    // awaited separately. The transcript shows how far the exchange got if either wait runs out.
    ASSERT_TRUE(spinUntil([&] { return rig.app().isLogin(); })) << im.transcript();
    ASSERT_GE(states.count(), 1);
    // There may be several status changes, and the last one tells which state the login ended in.
    const StatusChange shown = states.last()[0].value<StatusChange>();
    EXPECT_EQ(shown.type, 0);
    EXPECT_EQ(shown.sub, 3);
    EXPECT_TRUE(rig.mainUi->isVisible());
    const Calls journal = rig.journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "MainUi::showIt"), journal.end());
}

TEST(ShellStartup, WithoutTheDatabaseTheProgramStillStartsAndTheEndSavesAndCloses) {
    AppRig rig;
    // No database file was copied for this rig, so opening it fails. The start still has to
    // succeed, with both log lines written and the welcome page visible.
    ASSERT_TRUE(rig.start());
    EXPECT_NE(rig.clientLog().find("unable to open database file"), std::string::npos);
    EXPECT_NE(rig.clientLog().find("open local database failed"), std::string::npos);
    EXPECT_TRUE(rig.welcome->isVisible());
    // The first application object has to be gone before the second is built, since Qt allows one
    // at a time.
    rig.destroy();

    // With the file: the invitees of the run are in it after the end, and it is closed.
    AppRig second;
    fs::create_directories(second.appDir() + "/database");
    fs::copy_file(KV_BUILT_DATABASE, second.appDir() + "/database/korvani.db");
    ASSERT_TRUE(second.start());
    kvuicommon::CDtaMeeingee pair;
    pair.username = "end.user";
    pair.meetingee = "kept@example.org";
    kvuicommon::UiCommonShell::instance()->insertMeetingee("end.user", {pair});
    const std::string file = second.appDir() + "/database/korvani.db";
    // Runs the shutdown that the checks below look at: the database closed and the shell pointers
    // null.
    second.destroy();
    EXPECT_FALSE(CKorvaniDb::instance()->get()->isOpen());
    EXPECT_EQ(Im::ImShell::instance(), nullptr) << "the shells go with the application";
    EXPECT_EQ(T5::T5BizService::instance()->shell(), nullptr);
    QProcess sqlite;
    // A separate program reads the file, so the invitee has to be on disk; a row kept just in this
    // process's memory would not be found.
    sqlite.start(
        QString::fromStdString(kvtest::findProgram("sqlite3")),
        {QString::fromStdString(file), "SELECT meetingee FROM meetingee WHERE username = 'end.user'"});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), "kept@example.org");
}

}  // namespace
