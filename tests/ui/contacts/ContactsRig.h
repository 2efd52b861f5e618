// The rig of the contacts pages' tests against the scripted servers: one application object
// for the whole binary, started against service/servers/soap_service.py and signed in to
// service/servers/im_server.py as account 1001, with the meeting flow cut off the hub's meeting
// requests (the tests play it); the contact store filled through the server's friend pages;
// the boxes, menus, toasts and addresses handed to the desktop read back.
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "im/ImPeer.h"
#include "ui/contacts/LinkmanTimes.h"
#include "webservice/SpynePeer.h"

class IConfDataContainer;
class KorvaniApp;
class LinkmanListView;
class QMenu;
class QWidget;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace contactstest {

constexpr uint32_t kAccount = 1001;
// The application key the configuration names.
constexpr const char kAppKey[] = "0123456789ABCDEF0123456789ABCDEF";
// The account the login record remembers first, and the display name of the local participant.
constexpr const char kAccountName[] = "ann.lee@example.org";
constexpr const char kDisplayName[] = "Ann Lee";

// One contact as the server lists it.
struct Contact {
    qint64 id;
    QString remark;
    int state;  // -1 not registered, 0 offline, 1 online, 2 in a meeting
    QString email = QString();
    QString first = QString();
};

// The application and both servers, made by the first test that needs them.
class ContactsEnv {
public:
    static ContactsEnv* get();
    // Ends the application and the servers (once, after the last test).
    static void shutdown();

    bool ready() const { return why.empty(); }
    // The signed-in account's contacts file.
    std::string contactsFile() const;
    // The client's log so far (its last `lines` lines), for a failure message.
    std::string clientLog(size_t lines = 40) const;
    std::string why;
    kvtest::SpynePeer soap;
    imtest::ImPeer im;
    KorvaniApp* app = nullptr;

private:
    ContactsEnv();
    ~ContactsEnv();
    struct Rig;
    std::unique_ptr<Rig> rig_;
};

// Turns the event loop until `done` holds or `limit` passes.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Turns the event loop for `ms`.
void settle(int ms);

class ContactsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static ContactsEnv& env() { return *ContactsEnv::get(); }
    static imtest::ImPeer& im() { return env().im; }
    static IConfDataContainer* container();

    // The list (inside a shown window of its own) with the times given.
    LinkmanListView* makeList(const LinkmanTimes& times = LinkmanTimes());
    // Makes the store hold exactly `contacts`, and waits for the list to show them.
    ::testing::AssertionResult setContacts(const std::vector<Contact>& contacts);
    // The display names in the order the list shows them.
    QStringList shownNames() const;
    // The row of the list that shows `id`.
    int rowOf(qint64 id) const;

    // Sends the server an order; fails the test when it refuses.
    bool order(const std::string& json);
    // Pushes chat messages to the client: each packet a JSON object of the peer's "send".
    bool push(const std::string& packets);
    // The chat messages (1024) the server received since the test began, decoded.
    std::vector<QJsonObject> chats() const;
    // The requests of `command` since the test began.
    std::vector<std::string> requests(int command) const;
    // The web service's calls of `operation` since the test began.
    std::vector<std::string> soapCalls(const QString& operation) const;

    // Saves a grab of `w` under build/screenshots/ui/contacts/ and checks that none of its
    // buttons is blank.
    static void keep(QWidget* w, const QString& name);

    // The contacts store's file, read by the sqlite3 program.
    QStringList sql(const QString& statement) const;

    // The interface language the configuration names (1 English, 2 Chinese).
    void setLanguage(int language);
    // The running meeting's flag and the current room's number and name.
    void setMeeting(bool inMeeting, uint32_t number = 0, const QString& name = QString());

    LinkmanListView* list = nullptr;
    std::unique_ptr<QWidget> window;
    size_t imMark = 0;
    size_t soapMark = 0;
    qint64 stamp_ = 1;
};

// The texts of the toasts on screen.
QStringList toasts();

// Records the texts of the blocking boxes (KVMessageBox) that open, answering each at once.
class BoxWatcher {
public:
    BoxWatcher();
    ~BoxWatcher();
    QStringList texts() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

// Runs `act` on the first popup menu that opens within five seconds (a menu left open is then
// closed); the menu's exec returns when act has closed it.
void whenMenuOpens(std::function<void(QMenu*)> act);

// Catches the addresses handed to the desktop for the schemes given, while it lives.
class UrlRecorder {
public:
    explicit UrlRecorder(const QStringList& schemes);
    ~UrlRecorder();
    QList<QUrl> urls() const;

private:
    struct Catcher;
    std::unique_ptr<Catcher> c_;
    QStringList schemes_;
};

// The queued box (MessageboxManage) on screen: its text, or empty.
QString queuedBoxText();
// Answers the queued box on screen: OK or Cancel.
void answerQueuedBox(bool ok);

}  // namespace contactstest
