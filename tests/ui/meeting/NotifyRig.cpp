/*
 * Runs a live meeting window and manager against a scripted meeting server and records what comes
 * out of them. Text helpers build notice XML, which push() wraps in a JSON command for the
 * server's control port; the server passes it to the client, and the manager's signals end up in
 * the fixture's log. start() has to come first, because it creates the server, client, manager and
 * action that the other methods use. Since notices are handled asynchronously, a test calls sync()
 * before it reads results. TearDown() dismantles the whole in a fixed order, and also copes with a
 * start() that stopped half way.
 */
#include "ui/meeting/NotifyRig.h"

#include <QApplication>
#include <QDir>
#include <QEvent>

#include <regex>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/UiThreadBridge.h"
#include "appshare/view/VncViewMP.h"
#include "core/container/IConfDataContainer.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "ui/meeting/CVideoUI.h"
#include "uikit/KVPushButton.h"
#include "whiteboard/multiwb/MultiWhiteBoard.h"

namespace notifypeer {

// --- notices ----------------------------------------------------------------------------------

std::string xmlEscaped(const std::string& text) {
    // Each input character is looked at once, so the ampersand of an entity just written is not
    // escaped again: a<"b" becomes a&lt;&quot;b&quot;. The apostrophe is copied as it is, which is
    // enough because the values here stand between double quotes.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The surrounding quotes are part of the result. Only the quote and the backslash are escaped, so
// the text val="1" comes out as "val=\"1\"".
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// field("Right", 1) gives <Right val="1" />, the form that valueOf() searches for. The name is
// written unescaped, so it must be a plain element name.
std::string field(const char* name, long long value) {
    return std::string("<") + name + " val=\"" + std::to_string(value) + "\" />";
}

std::string Participant::xml() const {
    // Name is derived from the id (77 gives u77). DisplayName carries the test's free text, so it
    // is the one value that needs escaping.
    std::string out = "<User>" + field("UserID", id) + field("Right", right) + field("UserLevel", 0) +
                      "<Name val=\"u" + std::to_string(id) + "\" /><DisplayName val=\"" + xmlEscaped(name) +
                      "\" />" + field("DataState", dataState) + field("VNCState", vncState) +
                      field("WBMarkState", 0) + "<Audio>" + field("ID", 0) + "<Name val=\"mic\" />" +
                      field("State", audio) + "</Audio>";
    // A participant without cameras gets no Video group at all, whereas the Audio group is written
    // even when its state is 0.
    for (const Camera& c : cameras)
        out += "<Video>" + field("ID", c.id) + "<Name val=\"cam" + std::to_string(c.id) + "\" />" +
               field("State", c.state) + "</Video>";
    return out + "</User>";
}

std::string enterNotice(const std::vector<Participant>& users) {
    std::string out = "<cmd id=\"6602\">";
    for (const Participant& p : users) out += p.xml();
    return out + "</cmd>";
}

std::string offlineNotice(const std::vector<Participant>& users) {
    std::string out = "<cmd id=\"6603\">";
    for (const Participant& p : users)
        out += "<User>" + field("UserID", p.id) + field("Right", p.right) + field("UserLevel", 0) +
               "<Name val=\"u" + std::to_string(p.id) + "\" /><DisplayName val=\"" + xmlEscaped(p.name) +
               "\" /></User>";
    return out + "</cmd>";
}

// The fields are inserted as they stand, so they must already be complete elements, as field(),
// audioState() and videoState() return them. Several can be joined into one string.
std::string stateNotice(uint32_t id, const std::string& fields) {
    return "<cmd id=\"6609\">" + field("UserID", id) + fields + "</cmd>";
}

std::string audioState(int id, int state) {
    return "<Audio>" + field("ID", id) + field("State", state) + "</Audio>";
}

std::string videoState(int id, int state) {
    return "<Video>" + field("ID", id) + field("State", state) + "</Video>";
}

std::string wndNotice(int mode, int dataActive) {
    return "<cmd id=\"6613\">" + field("Mode", mode) + field("DataActive", dataActive) + "</cmd>";
}

// Takes the first match in the whole text, whatever group it is in, so an ID inside one group
// should be looked up in the result of groupOf(). The name becomes part of the regular expression,
// entities in the value are not decoded, and an absent element looks the same as an empty value.
std::string valueOf(const std::string& xml, const std::string& name) {
    std::smatch m;
    if (std::regex_search(xml, m, std::regex("<" + name + " val=\"([^\"]*)\""))) return m[1];
    return {};
}

// The result keeps the opening tag but stops before the closing one: <Audio><ID val="0" /></Audio>
// gives <Audio><ID val="0" />. The tag must have no attributes to be found, and a closing tag that
// precedes the opening one gives an empty result.
std::string groupOf(const std::string& xml, const std::string& name) {
    const size_t begin = xml.find("<" + name + ">");
    const size_t end = xml.find("</" + name + ">");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
    return xml.substr(begin, end - begin);
}

// --- stand-ins --------------------------------------------------------------------------------

namespace {

class ChatButtonStandIn : public QWidget, public IChatPushButton {
public:
    // Both widgets belong to Qt's parent chain: the inner button is a child of this widget, and
    // this widget a child of the given parent, so neither is deleted by hand.
    explicit ChatButtonStandIn(QWidget* parent) : QWidget(parent), button_(new KVPushButton(this)) {
        setFixedSize(49, 40);
        button_->setObjectName(QStringLiteral("chatBtn"));
        GuiCommon::loadQss(this, QStringLiteral("chatpushbutton.qss"));
    }
    QWidget* widget() override { return this; }
    KVPushButton* getButton() override { return button_; }

private:
    KVPushButton* button_;
};

}  // namespace

IChatPushButton* StandInHooks::createChatButton(QWidget* parent) {
    return new ChatButtonStandIn(parent);
}

MadePanel StandInHooks::createPanel(Panel panel) {
    // The test's own factory is asked first. A result without a widget means it does not make this
    // panel, and the built-in choices below apply.
    if (panels) {
        const MadePanel made = panels(panel);
        if (made.widget) return made;
    }
    if (panel == MultiWB) {
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("multiWBStandIn"));
        return MadePanel::of(view);
    }
    if (panel == JoinRequest) {
        // Each call replaces the pointer, so a test should read joinRequest again after another
        // dialog has been made.
        joinRequest = new JoinRequestStandIn;
        return MadePanel::of(joinRequest);
    }
    return MadePanel();
}

// Answers for the recorder itself and does not forward to the real board; otherwise a caller could
// obtain the real interface and its calls would go unrecorded. The reference added on success
// belongs to the caller.
HRESULT RecordingBoard::QueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IWMultiWhiteBoard || iid == IID_IUnknown) {
        AddRef();
        *out = static_cast<IWMultiWhiteBoard*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT RecordingBoard::Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify,
                                   WBMainThreadPoster) {
    // The poster handed in by the caller is ignored, and the program's function is passed on in
    // its place.
    return real_->Initialize(sessionManager, fileManager, notify, &birdgeMsgToUiThread);
}

ToastSpy::ToastSpy() {
    // A filter on the application object sees events before the receiving objects do, so toasts
    // are caught without knowing who creates them. The QApplication must exist for the whole life
    // of the spy.
    qApp->installEventFilter(this);
}

ToastSpy::~ToastSpy() {
    qApp->removeEventFilter(this);
}

bool ToastSpy::anyOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("toast") && w->isVisible()) return true;
    return false;
}

bool ToastSpy::eventFilter(QObject* watched, QEvent* event) {
    // The text is copied at the moment of showing: a later change of the label is not recorded,
    // and a toast shown twice is listed twice. Returning false lets the event go on to its
    // receiver.
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("toast"))
        if (auto* label = qobject_cast<QLabel*>(watched)) shown.push_back(label->text());
    return false;
}

// --- the fixture ------------------------------------------------------------------------------

HRESULT NotifyPeer::makeComponent(const _GUID& clsid, const _GUID& iid, void** out) {
    const bool viewer = clsid == CLSID_VncViewMP;
    // Other classes are refused before the out pointer is looked at or written.
    if (!viewer && !(clsid == CLSID_WMultiWhiteBoard)) return E_NOTIMPL;
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT result = E_FAIL;
    IComponentFactory* services = &client->factory().services();
    FRAMEWORKSDK::INonDelegatingUnknown* object =
        viewer ? CVncViewMP::CreateInstance(nullptr, services, &result)
               : CMultiWhiteBoard::CreateInstance(nullptr, services, &result);
    if (!object) return E_FAIL;
    // This reference of our own keeps the object alive during the query. Once the query has taken
    // one for the caller, ours is given back.
    object->NonDelegatingAddRef();
    if (viewer) {
        // Counts viewers created, even if the query for the requested interface then fails.
        ++viewersMade;
        result = object->NonDelegatingQueryInterface(iid, out);
        object->NonDelegatingRelease();
        return result;
    }
    // The query's reference to the real board is not released here: the recorder takes it over and
    // gives it back in its destructor.
    void* real = nullptr;
    result = object->NonDelegatingQueryInterface(IID_IWMultiWhiteBoard, &real);
    object->NonDelegatingRelease();
    if (result != S_OK) return result;
    board = new RecordingBoard(static_cast<IWMultiWhiteBoard*>(static_cast<IUnknown*>(real)));
    // The recorder starts with a count of 1. A successful query raises it to 2 and the release
    // brings it back to 1, which is the caller's, so the board member is only a borrowed pointer.
    result = board->QueryInterface(iid, out);
    board->Release();
    return result;
}

void NotifyPeer::start(const std::string& script) {
    server = std::make_unique<MeetingServer>(script);
    // A failed ASSERT leaves only start(), not the test that called it, so members created further
    // down can still be null when TearDown() runs.
    ASSERT_TRUE(server->ready());
    joinpeer::JoinSetup setup;
    setup.loginRoomNo = 12345678;
    client = std::make_unique<JoinClient>(server->frontLink(), setup);
    ASSERT_TRUE(client->initialised());
    client->factory().ownComponents = [this](const _GUID& clsid, const _GUID& iid, IUnknown*, void** out) {
        return makeComponent(clsid, iid, out);
    };

    MeetingContext context;
    context.hooks = windowHooks ? windowHooks : &hooks;
    manager = std::make_unique<CMeetingManager>(context);
    CMeetingManager* m = manager.get();
    // Connected before the window is created, so these slots run ahead of receivers connected
    // later, as Qt calls direct slots in connection order. They write to the log, a fixture member
    // that outlives the manager.
    QObject::connect(m, &CMeetingManager::userEnter,
                     [this](RoomUserInfo& u) { log.enters.push_back(u.UserID); });
    QObject::connect(m, &CMeetingManager::userOnline,
                     [this](RoomUserInfo& u) { log.onlines.push_back(u.UserID); });
    QObject::connect(m, &CMeetingManager::userLeave, [this](DWORD id) { log.leaves.push_back(id); });
    QObject::connect(m, &CMeetingManager::userAudioState, [this](DWORD id, BYTE state) {
        // Both lists grow by one per signal, so entry i of tilesAtAudio belongs to entry i of
        // audio.
        log.audio.emplace_back(id, state);
        log.tilesAtAudio.push_back(tilesOf(id));
    });
    QObject::connect(m, &CMeetingManager::userDataState,
                     [this](DWORD id, BYTE state) { log.data.emplace_back(id, state); });
    QObject::connect(m, &CMeetingManager::userVideoState, [this](DWORD id, BYTE state, BYTE channel) {
        log.video.emplace_back(id, state, channel);
    });
    QObject::connect(m, &CMeetingManager::chatMsg, [this](int src, int dst, QColor c, QString t, QFont f) {
        log.chats.push_back({src, dst, c, t, f});
    });
    QObject::connect(m, &CMeetingManager::userKicked, [this](DWORD id) { log.kicks.push_back(id); });
    QObject::connect(m, &CMeetingManager::userVNCState,
                     [this](DWORD id, BYTE state) { log.vnc.emplace_back(id, state); });
    QObject::connect(m, &CMeetingManager::wndState,
                     [this](RoomWndState& s, VideoItemPosList list, BOOL full) {
                         log.wnd.emplace_back(s.Mode, s.DataActive, int(list.size()), int(full));
                     });
    QObject::connect(m, &CMeetingManager::hostNotifySignal,
                     [this](DWORD id) { log.hostNotices.push_back(id); });
    QObject::connect(m, &CMeetingManager::userWBMarkState,
                     [this](DWORD id, BYTE state) { log.wbMark.emplace_back(id, state); });

    manager->createMeetingUi();
    window = manager->meetingUi();
    ASSERT_NE(window, nullptr);
    panelRoom.setManager(m);
    window->setLoadType(IMeetingUI::Join);
    window->fakeShow();

    main = std::make_unique<CConfMainAction>();
    // Runs when the join reports its result. The action gets its container, sink and notify
    // target, and the manager gets the action, before Excute() starts the meeting. A non-zero
    // result starts nothing and leaves started_ false.
    client->notify().onResult = [this](int result) {
        if (result != 0) return;
        manager->setIsCreateMeeting(true);
        manager->setContainer(&client->container());
        manager->initMeeting();
        main->SetContainer(&client->container());
        main->SetConfEventSink(&client->sink());
        main->SetNotify(manager->notify());
        manager->SetAction(main.get());
        started_ = main->Excute();
        manager->setIsCreateMeeting(false);
        window->stopLoading();
    };
    ASSERT_TRUE(client->join());
    // Also waiting for the end lets a refused join stop here at once instead of using up the
    // timeout; the next check then prints the client's log.
    ASSERT_TRUE(JoinClient::spinUntil([&] { return started_ || client->notify().ended(); }));
    ASSERT_TRUE(started_) << ::testing::PrintToString(client->notify().log);
    // Returns to the test only after the room server has logged message 6508 from the client, so a
    // test's own notices come after it.
    ASSERT_TRUE(JoinClient::spinUntil([&] {
        for (const ServerEvent& e : server->events())
            if (e.event == "recv" && e.server == "room" && e.id == 6508) return true;
        return false;
    }));
    // sync() addresses its notice to kLocal and would wait in vain if the server had given another
    // id.
    ASSERT_EQ(users()->GetLocalUserID(), kLocal);
}

void NotifyPeer::TearDown() {
    if (board && client) {
        // The boards' views live in the whiteboard's container view, which the meeting takes
        // with it. The whiteboard goes with the room while the window is still there to pass
        // on its last session nodes: a node dropped for want of a window never returns to the
        // whiteboard's pool, which then stays allocated.
        if (IWMultiWhiteBoard* wb = client->container().GetWhiteBoard()) wb->Destroy();
        client->container().ExitRoom();
        // The exit may have dropped the last reference, so the borrowed pointer is not kept.
        board = nullptr;
        JoinClient::spinFor(milliseconds(150));
    }
    if (manager) {
        if (client) client->container().SetInMeeting(false);
        manager->setCloseFlag(true);
        manager->releaseMeeting();
    }
    if (main) main->Done();
    // The manager lets go of the action before main.reset() below destroys it.
    if (manager) manager->SetAction(nullptr);
    // The message box manager is a single shared instance, so boxes left in it would show up in
    // the next test's visibleBox().
    MessageboxManage::instance()->clearAll();
    // Objects given to deleteLater() are destroyed now, while the client and manager they may
    // refer to still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    client.reset();
    main.reset();
    manager.reset();
    // The server goes after the client, which is connected to it.
    server.reset();
    for (const QMetaObject::Connection& c : hubLinks) QObject::disconnect(c);
}

void NotifyPeer::push(const std::string& xml) {
    // The answer only tells that the server accepted the command, not that the client has handled
    // the notice; sync() is for that. The search expects exactly one space after the colon.
    const std::string answer = server->control("{\"send\": " + jsonString(xml) + "}");
    ASSERT_NE(answer.find("\"ok\": true"), std::string::npos) << xml << "\n" << answer;
}

void NotifyPeer::sync() {
    // The local user's chat flag: nothing of the meeting window reads it.
    const int next = user(kLocal).EnableChat ? 0 : 1;
    push(stateNotice(kLocal, field("EnableChat", next)));
    ASSERT_TRUE(JoinClient::spinUntil([&] { return user(kLocal).EnableChat == next; }));
}

IUserManager* NotifyPeer::users() {
    return client->container().GetUserManager();
}

RoomUserInfo NotifyPeer::user(uint32_t id) {
    RoomUserInfo out;
    // The result of GetUser() is not checked, so an unknown id raises no failure here.
    users()->GetUser(id, out);
    return out;
}

int NotifyPeer::tilesOf(uint32_t id) {
    // May be called from a signal handler or after an incomplete start, so a missing manager or
    // video area counts as no tiles.
    CMultiVideoUI* area = manager ? manager->multiVideo() : nullptr;
    if (!area) return 0;
    int n = 0;
    for (CVideoUI* tile : area->videos())
        if (tile->GetUserID() == id) ++n;
    return n;
}

int NotifyPeer::tiles() {
    CMultiVideoUI* area = manager ? manager->multiVideo() : nullptr;
    return area ? area->getVideoCount() : 0;
}

std::vector<std::string> NotifyPeer::stateWrites(uint32_t id) {
    // Searches the server's events since it was started, so a test interested in one step should
    // compare with the number of entries before it.
    std::vector<std::string> out;
    for (const ServerEvent& e : server->events())
        if (e.event == "recv" && e.server == "room" && e.id == 6509 &&
            valueOf(e.text, "UserID") == std::to_string(id))
            out.push_back(e.text);
    return out;
}

QWidget* NotifyPeer::visibleBox() {
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries())
        if (entry.box && entry.box->isVisible()) return entry.box;
    return nullptr;
}

void NotifyPeer::saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("KV_BINARY_DIR", QStringLiteral(".")) + "/screenshots/meeting";
    QDir().mkpath(dir);
    // The application's style sheet draws the window, as in the program, for this picture only.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    // Pop-ups and panels follow a change of language, so they are shown in English. The
    // meeting window takes its language when it is built (no language can be chosen during a
    // meeting): it stays as built.
    std::unique_ptr<kvtest::English> english;
    if (!qobject_cast<MeetingUI*>(widget)) {
        english = std::make_unique<kvtest::English>();
        ASSERT_TRUE(english->loaded());
    }
    // Lets pending style, language and layout events take effect before the picture is taken.
    QCoreApplication::processEvents();
    // EXPECT rather than ASSERT, so the check of the widget still runs when the file cannot be
    // written.
    EXPECT_TRUE(widget->grab().save(dir + "/" + name + ".png"));
    EXPECT_EQ(kvtest::screenshotFaults(widget, name.toUtf8().constData()), "");
}

}  // namespace notifypeer
