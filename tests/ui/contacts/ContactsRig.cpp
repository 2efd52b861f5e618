/*
 * Runs the real application once, signed in against a test web service and a test contact server,
 * and gives each contacts test a fresh starting state on top of it. ContactsEnv starts the
 * servers, then the application, then the sign-in, and keeps the reason in why when a step fails.
 * ContactsTest resets the contact server and notes how far both request logs have got, so its
 * readers return only what the current test caused. Contacts reach the list through server answers
 * and the client's own store, not by filling the model. The free helpers and watchers at the end
 * handle toasts, boxes, menus and opened addresses.
 */
#include "ContactsRig.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UrlCatcher.h"
#include "app/flow/MeetingProcess.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/WindowFactory.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "core/records/RoomRecords.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImMicroservice.h"
#include "im/ImTblDevice.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/contacts/LinkmanProxyModel.h"
#include "ui/meeting/CMeetingManager.h"

namespace contactstest {

namespace {

// Created by get() and deleted only by shutdown(); as a plain pointer it is not torn down with the
// static objects after main.
ContactsEnv* g_env = nullptr;

std::string configFor(const std::string& endpoint, int imPort) {
    std::string config = apptest::configXml(endpoint);
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + std::to_string(imPort));
    config.replace(config.find("</root>"), 7,
                   std::string("    <AppCustomParam><Param><Name>venderSign</Name><Value>") + kAppKey +
                       "</Value></Param></AppCustomParam>\n</root>");
    return config;
}

QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

// The factory is set in the constructor, so it is in place before ContactsEnv calls start().
struct ContactsEnv::Rig {
    explicit Rig(const std::string& config) : app(config) {
        // The meeting manager of the meeting windows: the calls ask it whether a meeting
        // window is being created.
        app.windows.meetingManager = [] { return new CMeetingManager; };
    }
    apptest::AppRig app;
};

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return apptest::spinUntil(done, limit);
}

// Runs for the whole time given, with no condition to end it early. Deferred deletes are sent by
// hand because processEvents() does not deliver them when no event loop is running underneath.
void settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An environment whose start failed is kept and returned too, so the start is not tried again;
// SetUp() then fails each test with the same reason.
ContactsEnv* ContactsEnv::get() {
    if (!g_env) g_env = new ContactsEnv;
    return g_env;
}

// The pointer is cleared, so a second call does nothing, while a later get() would build a new
// environment.
void ContactsEnv::shutdown() {
    delete g_env;
    g_env = nullptr;
}

ContactsEnv::ContactsEnv() {
    if (!soap.ready()) {
        why = "the web service peer did not start: " + soap.log();
        return;
    }
    if (!im.started()) {
        why = "the contact server did not start: " + im.why();
        return;
    }
    // Before the contact client exists: the identifier it signs in with is picked once.
    Im::setNetworkInterfaceLister([] {
        return QList<Im::ImNetworkInterface>{{"eth0", "02:11:22:33:44:75", "eth0", false}};
    });
    // The configuration carries the addresses of both servers, so it can be built only once they
    // are running.
    rig_ = std::make_unique<Rig>(configFor(soap.endpoint(), im.dataPort()));
    if (!rig_->app.start()) {
        why = "the application did not start";
        return;
    }
    app = &rig_->app.app();
    // The tests play the meeting flow: it hears none of the hub's meeting requests.
    QObject::disconnect(KVSignaler::instance(), nullptr, app->getMeetingProcess(), nullptr);
    ImBizService::instance()->microservice()->setHeartbeatTime(600000);

    IConfDataContainer* c = app->getContainer();
    c->GetUserManager()->SetAccountUserID(kAccount);
    LoginParam login;
    // Read first and written back whole, so the login settings not named here keep their values.
    // This must come before the login signal below, which starts the sign-in.
    c->GetConfConfig()->ReadLoginParam(login);
    login.UserNameList = {QString::fromLatin1(kAccountName).toStdWString()};
    login.DisplayName = QString::fromLatin1(kDisplayName).toStdWString();
    login.UserPwd = "pw";
    c->GetConfConfig()->WriteLoginParam(login);

    // Stands in for a successful meeting login. The event loop then runs for up to 20 seconds
    // until the application reports the login; on a timeout the server's transcript goes into why.
    emit KVSignaler::instance()->sig_loginResponse(true, QString(), false);
    if (!spinUntil([this] { return app->isLogin(); }, std::chrono::seconds(20)))
        why = "the contact sign-in did not succeed:\n" + im.transcript();
}

ContactsEnv::~ContactsEnv() {
    // There is no rig when the constructor gave up on one of the servers.
    if (rig_) {
        // The toast service outlives the application object: its toasts end first.
        spinUntil([] { return toasts().isEmpty(); });
        rig_->app.destroy();
    }
    rig_.reset();
}

void ContactsTest::SetUpTestSuite() {
    ContactsEnv::get();
}

// The two guards live to the end of the function, so the picture and the check for faults see the
// same style and language. A failed ASSERT leaves only this function; the calling test runs on.
void ContactsTest::keep(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(KV_SCREENSHOT_DIR));
    // The application's style sheet draws the window in English, as in the program, for this
    // picture only: the window follows the change of language and goes back after it.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    // Lets the window handle the change of style and language before it is grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QStringLiteral(KV_SCREENSHOT_DIR "/%1.png").arg(name)));
    EXPECT_EQ(kvtest::screenshotFaults(w, name.toUtf8().constData()), "");
}

IConfDataContainer* ContactsTest::container() {
    return env().app ? env().app->getContainer() : nullptr;
}

// The readiness check comes first because the steps below use the container, which is null without
// an application.
void ContactsTest::SetUp() {
    ASSERT_TRUE(env().ready()) << env().why;
    ASSERT_TRUE(order(R"({"op": "reset"})"));
    // The marks are taken after the reset, and the readers start from them: with 12 lines in the
    // web service journal, soapCalls() begins at index 12, the first line of this test.
    imMark = im().mark();
    soapMark = env().soap.journal().size();
    setLanguage(2);
    setMeeting(false);
    IUserManager* users = container()->GetUserManager();
    // Leaves the account itself as the only user, both as account and as local user, whatever the
    // previous test added.
    users->Clear();
    users->SetAccountUserID(kAccount);
    users->SetLocalUserID(kAccount);
    RoomUserInfo self;
    self.UserID = kAccount;
    self.DisplayName = QString::fromLatin1(kDisplayName).toStdWString();
    users->AddUser(self);
}

void ContactsTest::TearDown() {
    // Toasts over the windows end before the windows go.
    EXPECT_TRUE(spinUntil([] { return toasts().isEmpty(); }));
    MessageboxManage::instance()->clearAll();
    // Boxes that were cleared with deleteLater() go now, while the window still exists; the second
    // call below takes what the window's own end has scheduled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    // The list is a child of the window and was deleted with it, so the pointer would dangle.
    list = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window owns the list. A second call in the same test replaces the window and so deletes the
// earlier list.
LinkmanListView* ContactsTest::makeList(const LinkmanTimes& times) {
    window = std::make_unique<QWidget>();
    window->resize(351, 445);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    list = new LinkmanListView(window.get(), times);
    layout->addWidget(list);
    window->show();
    return list;
}

::testing::AssertionResult ContactsTest::setContacts(const std::vector<Contact>& contacts) {
    // Turns the contacts into the server's answer to command 522, empties the stored table, has
    // the client fetch its friends again and waits for the store to report its end.
    QJsonArray infos;
    for (const Contact& c : contacts) {
        QJsonObject info;
        info["userid"] = QString::number(c.id);
        info["email"] = c.email.isNull() ? QStringLiteral("c%1@example.org").arg(c.id) : c.email;
        info["firstname"] = c.first;
        info["lastname"] = QString();
        info["remarkname"] = c.remark;
        // Counts on from contact to contact, so a later contact has a higher time stamp than the
        // ones before it.
        info["timestamp"] = QString::number(stamp_++);
        info["fstate"] = 1;
        info["ustate"] = c.state;
        infos.append(info);
    }
    QJsonObject rule{{"op", "rule"}, {"command", 522}, {"body", QJsonObject{{"index", 0}, {"info", infos}}}};
    if (!order(jsonText(rule).toStdString())) return ::testing::AssertionFailure() << "rule 522";
    if (!order(R"({"op": "rule", "command": 270, "body": {}})"))
        return ::testing::AssertionFailure() << "rule 270";
    // Without this, contacts of an earlier call could stay in the table beside the new ones.
    sql("DELETE FROM CONTACTS");
    // The spy exists before the flush, so a signal sent during the call itself is counted as well.
    QSignalSpy done(ImTblDevice::instance(), &ImTblDevice::updateContantEnd);
    if (!ImTblDevice::instance()->flushFriendList()) return ::testing::AssertionFailure() << "no flush";
    if (!spinUntil([&] { return done.count() > 0; }))
        return ::testing::AssertionFailure() << "the store did not finish\n"
                                             << im().transcript() << "\n"
                                             << env().clientLog();
    // Compared with the source model, not with the view's own model that shownNames() and rowOf()
    // read. Skipped while no list has been made.
    if (list && list->sourceModel()->rowCount() != int(contacts.size()))
        return ::testing::AssertionFailure()
               << "the list holds " << list->sourceModel()->rowCount() << " rows";
    return ::testing::AssertionSuccess();
}

QStringList ContactsTest::shownNames() const {
    QStringList names;
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, 0).data(LinkmanListItem::RemarkNameRole).toString();
    return names;
}

// The row is one of the view's model, in the order shown, and not a source row; -1 means the
// contact is not shown.
int ContactsTest::rowOf(qint64 id) const {
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(LinkmanListItem::UserIdRole).toLongLong() == id) return r;
    return -1;
}

// A refused order is recorded as a test failure with its text, and the result lets the caller
// stop.
bool ContactsTest::order(const std::string& json) {
    const bool ok = im().order(json);
    EXPECT_TRUE(ok) << json;
    return ok;
}

bool ContactsTest::push(const std::string& packets) {
    // Counted before the order goes out; counted afterwards, a packet already sent would be missed
    // and the wait would run out. True means that the server has sent something, not that the
    // client has dealt with it.
    const size_t before = im().count("sent", imMark);
    // To the connection of the account: a second process may have connected since.
    if (!order(R"({"op": "send", "tag": "push", "user": )" + std::to_string(kAccount) + R"(, "packets": )" +
               packets + "}"))
        return false;
    return kvtest::waitFor([&] { return size_t(im().count("sent", imMark)) > before; });
}

// Gives one object per request of command 1024; a request without a readable "chat" gives an empty
// object, so the number of entries still matches the number of requests.
std::vector<QJsonObject> ContactsTest::chats() const {
    std::vector<QJsonObject> out;
    for (const std::string& line : im().requests(1024, imMark))
        out.push_back(
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object().value("chat").toObject());
    return out;
}

std::vector<std::string> ContactsTest::requests(int command) const {
    return im().requests(command, imMark);
}

// The operation is the text before the first tab and must match in full; the whole journal line is
// returned.
std::vector<std::string> ContactsTest::soapCalls(const QString& operation) const {
    const std::vector<std::string> all = env().soap.journal();
    std::vector<std::string> mine;
    for (size_t i = soapMark; i < all.size(); ++i)
        if (QString::fromStdString(all[i]).section('\t', 0, 0) == operation) mine.push_back(all[i]);
    return mine;
}

std::string ContactsEnv::contactsFile() const {
    return rig_ ? rig_->app.appDir() + "/database/contacts_" + std::to_string(kAccount) + ".db"
                : std::string();
}

std::string ContactsEnv::clientLog(size_t lines) const {
    if (!rig_) return std::string();
    const QStringList all = QString::fromStdString(rig_->app.clientLog()).split('\n');
    // Signed arithmetic keeps a short log from wrapping round: of 120 lines with 40 wanted it
    // starts at 80, of 10 lines at 0.
    return all.mid(std::max(0, int(all.size()) - int(lines))).join('\n').toStdString();
}

// Runs the sqlite3 program on the client's database file and blocks for up to 10 seconds without
// running the event loop. Empty output lines are dropped, so a row whose only column is empty does
// not show up in the result.
QStringList ContactsTest::sql(const QString& statement) const {
    QProcess p;
    p.start(QString::fromStdString(kvtest::findProgram("sqlite3")),
            {QString::fromStdString(env().contactsFile()), statement});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void ContactsTest::setLanguage(int language) {
    IConfConfig* config = container()->GetConfConfig();
    SysParam sys;
    config->ReadSysParam(sys);
    sys.Language = uint16_t(language);
    config->WriteSysParam(sys);
}

void ContactsTest::setMeeting(bool inMeeting, uint32_t number, const QString& name) {
    container()->SetInMeeting(inMeeting ? 1 : 0);
    // A reference into the container, so the assignments change the application's current room
    // itself.
    RoomInfo& room = container()->GetCurrentRoom();
    room.LoginRoomNo = number;
    room.RoomName = name.toStdWString();
}

QStringList toasts() {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        // Hidden labels are left out, so a toast that has closed but is not yet deleted does not
        // hold up the waits for an empty list.
        if (label && label->objectName() == QLatin1String("toast") && label->isVisible())
            texts << label->text();
    }
    return texts;
}

// --- boxes, menus and addresses ---------------------------------------------------------------

struct BoxWatcher::State {
    QStringList texts;
    QTimer timer;
};

BoxWatcher::BoxWatcher() : s_(std::make_shared<State>()) {
    // The timer belongs to the state and holds this function, so a shared pointer here would keep
    // the state alive for ever. With a weak one the polling ends with the watcher.
    std::weak_ptr<State> weak = s_;
    s_->timer.setInterval(10);
    QObject::connect(&s_->timer, &QTimer::timeout, [weak] {
        // Keeps the state alive through the click below, whose handlers may destroy the watcher.
        auto s = weak.lock();
        if (!s) return;
        auto* box = qobject_cast<KVMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
        // The text is noted before the click closes the box. A box that stays open is noted again
        // at every tick, and one without the label gives an empty text.
        s->texts << (label ? label->text() : QString());
        if (auto* yes = box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))) yes->click();
    });
    s_->timer.start();
}

BoxWatcher::~BoxWatcher() = default;

QStringList BoxWatcher::texts() const {
    return s_->texts;
}

// Call it before opening the menu: a menu run with exec() blocks its caller, and only a timer
// still gets a turn then. The timer has no parent and deletes itself on both ways out.
void whenMenuOpens(std::function<void(QMenu*)> act) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu) {
            // Stopped before act runs, since act may run an event loop of its own in which the
            // timer would fire again.
            poll->stop();
            poll->deleteLater();
            act(menu);
            // Closes a menu that act left open, so that a blocking exec() returns to the test.
            if (menu->isVisible()) menu->close();
            return;
        }
        // The failure comes at the 501st tick without a menu, after about 5 seconds at 10 ms each.
        if (++*tries > 500) {
            ADD_FAILURE() << "no menu opened";
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

struct UrlRecorder::Catcher {
    UrlCatcher catcher;
};

// While the recorder lives, addresses of these schemes go to the catcher's "open" slot instead of
// the desktop.
UrlRecorder::UrlRecorder(const QStringList& schemes) : c_(std::make_unique<Catcher>()), schemes_(schemes) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, &c_->catcher, "open");
}

UrlRecorder::~UrlRecorder() {
    // Qt keeps only a pointer to the catcher, so the handlers are removed here, before the member
    // that owns it is destroyed.
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

QList<QUrl> UrlRecorder::urls() const {
    return c_->catcher.urls;
}

// Gives a null text when no box is shown.
QString queuedBoxText() {
    MeessageBoxCell* box = apptest::shownBox();
    return box ? apptest::boxText(box) : QString();
}

// Does nothing when no box is shown, so a test that expects one has to check queuedBoxText()
// first.
void answerQueuedBox(bool ok) {
    if (MeessageBoxCell* box = apptest::shownBox()) apptest::answer(box, ok);
}

}  // namespace contactstest
