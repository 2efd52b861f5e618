// The document-library component against a session manager double that raises scripted
// events and a file-transfer double that records what it is asked; replies are hand-written
// command texts. The test thread is the main thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "FileManagerTestSupport.h"
#include "core/RecordingSessionManager.h"
#include "file/filemanager/FileManagerModule.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/framework/ComponentFactory.h"
#include "platform/Paths.h"

namespace {

using fmtest::Guid;
using fmtest::GuidText;
using fmtest::Wide;
using Bytes = std::vector<uint8_t>;

// The login's application id, 1794 in decimal. FolderAndFileCommands expects it back as the
// ServerAppID of a new folder.
constexpr uint16_t kApp = 0x0702;
const char* const kLink = "TCP:127.0.0.1:7000";

// Sessions, their events and the payloads sent. Thread-safe.
class SessionDouble : public kvtest::RecordingSessionManager {
public:
    // What one CreateSession call asked for. The notify is copied, because Raise uses it long
    // after the call has returned.
    struct Created {
        uint16_t id;
        std::string link;
        SESSIONTYPE type;
        uint16_t app;
        WBASE_NOTIFY notify;
    };
    std::vector<Created> created;
    std::vector<uint16_t> closed;
    // Makes CreateSession return 0 without recording a session, so `created` counts just the
    // sessions that were given out.
    bool refuseCreate = false;

    // Creation is finished by the test: the component gets an id at once, but hears nothing until
    // the test raises SESSION_EVENT_CREATED or SESSION_EVENT_CREATEFAILED for it.
    uint16_t CreateSession(const char* link, SESSIONTYPE type, uint16_t app, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(m_);
        if (refuseCreate) return 0;
        created.push_back({next_, link, type, app, *notify});
        return next_++;
    }
    HRESULT CloseSession(uint16_t sid) override {
        std::lock_guard<std::mutex> g(m_);
        closed.push_back(sid);
        queues_.erase(sid);
        return S_OK;
    }
    // Hands out the oldest waiting event, or null when the queue is empty, which is also the
    // answer for an unknown id. The caller owns the event from here on and gives it back through
    // FreeEvent.
    SESSION_EVENT* GetEvent(uint16_t sid) override {
        std::lock_guard<std::mutex> g(m_);
        auto& q = queues_[sid];
        if (q.empty()) return nullptr;
        SESSION_EVENT* e = q.front();
        q.pop_front();
        return e;
    }
    // The counterpart of the allocations in Raise: `data` comes from new[] and the event from new.
    // An event without payload has null data, which delete[] accepts.
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* e) override {
        delete[] e->data;
        delete e;
        return S_OK;
    }
    // The base class does the recording; the lock is added because Texts and Refuse touch the same
    // payloads and answers.
    HRESULT Send(uint16_t sid, char* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(m_);
        return RecordingSessionManager::Send(sid, data, length);
    }
    // The next Send is answered `answer`.
    void Refuse(HRESULT answer) {
        std::lock_guard<std::mutex> g(m_);
        answers.push_back(answer);
    }
    // Queues the event first and notifies second, as the notification carries no payload and the
    // receiver has to find the event through GetEvent.
    void Raise(uint16_t sid, uint32_t type, const std::string& payload = "") {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> g(m_);
            auto* e = new SESSION_EVENT{};
            e->type = type;
            e->sessionId = sid;
            // An empty payload leaves `data` null and the length 0, since the event was
            // value-initialized.
            if (!payload.empty()) {
                e->data = new uint8_t[payload.size()];
                std::memcpy(e->data, payload.data(), payload.size());
                e->dataLen = uint32_t(payload.size());
            }
            queues_[sid].push_back(e);
            for (const Created& c : created)
                if (c.id == sid) notify = c.notify;
        }
        // Delivered after the lock is released. A handler that calls GetEvent or Send right away
        // would otherwise block on the mutex this thread still holds. For an unknown id the notify
        // is all zero.
        WBASELIB::DeliverNotify(notify, type, sid);
    }
    // A reply as a plain payload.
    void Reply(uint16_t sid, const std::string& text) { Raise(sid, SESSION_EVENT_DATA, std::string(1, '\0') + text); }
    // The texts of the payloads sent with command `id` (0: all), inflated when packed.
    std::vector<std::string> Texts(int id = 0) {
        // The first byte of a payload tells its form: 0 means that plain text follows, and other
        // values mean zlib data.
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> out;
        for (const kvtest::SentPayload& p : sent) {
            std::string text;
            if (p.bytes.at(0) == 0) {
                text.assign(p.bytes.begin() + 1, p.bytes.end());
            } else {
                // uncompress takes the buffer's capacity in `n` and returns the real length in it,
                // to which the text is then cut. Texts of up to 65536 bytes fit.
                text.assign(65536, '\0');
                uLongf n = text.size();
                uncompress(reinterpret_cast<Bytef*>(&text[0]), &n, p.bytes.data() + 1, uLong(p.bytes.size() - 1));
                text.resize(n);
            }
            // The match has to be at the start of the text, and the closing quote belongs to the
            // key, so asking for 870 would not find a command 8700.
            if (id == 0 || text.find("<cmd id=\"" + std::to_string(id) + "\"") == 0) out.push_back(text);
        }
        return out;
    }
    // Frees the events that were raised but not fetched before the test ended.
    ~SessionDouble() {
        for (auto& q : queues_)
            for (SESSION_EVENT* e : q.second) FreeEvent(0, e);
    }

private:
    // Not recursive, so a method that holds it must not call another one that locks.
    std::mutex m_;
    // Counting starts above 0 because 0 is CreateSession's refusal.
    uint16_t next_ = 301;
    std::map<uint16_t, std::deque<SESSION_EVENT*>> queues_;
};

// The file-transfer component's double: records starts and queries; a test raises its events.
class FileMPDouble final : public IFileMP2 {
public:
    // One requested transfer, upload or download. For a download `path` is the target folder. Null
    // texts are stored so that they can be told apart: a null `temp` becomes "(none)", and
    // `hasSaveAs` separates a null name from an empty one.
    struct Start {
        bool upload;
        _GUID guid;
        uint32_t user, check;
        uint16_t app;
        std::string link;
        std::wstring path, mainName, saveAs, temp;
        bool hasSaveAs;
        int8_t skip;
        WBASE_NOTIFY notify;
        uint32_t id;
    };
    std::vector<Start> starts;
    std::vector<uint32_t> stopped;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, int8_t>> subFileRequests;
    // These are the double's own ids and differ from those the component gives its callers. Tests
    // raise events with the double's id and expect them to arrive under the component's.
    uint32_t nextId = 900;
    // A refused start is still recorded, with id 0, so a test can tell "asked and refused" from
    // "not asked".
    bool refuse = false;
    // What the double answers about a transfer. `total` and `subFiles` come back as FileSize and
    // SubFileCount in the registration of a stored upload.
    uint32_t total = 1234, subFiles = 2, errorCode = 0;
    std::wstring url = L"http://files.test/stored";
    IUnknown* initializedWith = nullptr;

    // Raises `event` of the transfer as the component would, from another thread.
    void Raise(uint32_t transfer, uint32_t event, uint32_t extra = 0) {
        for (const Start& s : starts)
            if (s.id == transfer) {
                // The callback runs on a second thread, and the join makes sure that it has
                // returned before Raise does. Its results on the main thread still have to be
                // pumped by the test.
                std::thread([&] {
                    reinterpret_cast<WBASE_NOTIFY_FUNC>(s.notify.target)(s.notify.msgId, event, transfer, extra,
                                                                         s.notify.user);
                }).join();
            }
    }

    HRESULT Initialize(IUnknown* sm) override {
        initializedWith = sm;
        return S_OK;
    }
    // Records the arguments by value, then returns the id that was stored in the record; the
    // counter moves on just for accepted starts.
    uint32_t StartSendFile(_GUID* guid, uint32_t user, uint32_t check, uint16_t app, const char* link, uint8_t,
                           const wchar_t* path, const wchar_t* mainName, WBASE_NOTIFY* notify,
                           wchar_t* temp) override {
        starts.push_back({true, *guid, user, check, app, link, path, mainName ? mainName : L"", L"",
                          temp ? temp : L"(none)", false, 0, *notify, refuse ? 0 : nextId});
        return refuse ? 0 : nextId++;
    }
    uint32_t StartRecvFile(_GUID* guid, uint32_t user, uint32_t check, uint16_t app, const char* link,
                           const wchar_t* folder, const wchar_t* saveAs, int8_t skip, WBASE_NOTIFY* notify,
                           wchar_t* temp) override {
        starts.push_back({false, *guid, user, check, app, link, folder, L"", saveAs ? saveAs : L"",
                          temp ? temp : L"(none)", saveAs != nullptr, skip, *notify, refuse ? 0 : nextId});
        return refuse ? 0 : nextId++;
    }
    uint32_t GetSubFileCount(uint32_t) override { return subFiles; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, WSUBFILEITEM*) override { return S_OK; }
    HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t window, int8_t focused) override {
        subFileRequests.emplace_back(id, index, window, focused);
        return S_OK;
    }
    HRESULT StopFile(uint32_t id) override {
        stopped.push_back(id);
        return S_OK;
    }
    // Done equals total, so a transfer that is asked about looks complete. Either pointer may be
    // null.
    HRESULT GetProgress(uint32_t, uint32_t* t, uint32_t* d) override {
        if (t) *t = total;
        if (d) *d = total;
        return S_OK;
    }
    // The capacity has to include the terminator. The default URL has 24 characters, so a capacity
    // of 24 fails and 25 is the smallest that works.
    HRESULT GetFileUrl(uint32_t, wchar_t* buffer, uint32_t capacity) override {
        if (!buffer || url.size() >= capacity) return E_OUTOFMEMORY;
        std::wcscpy(buffer, url.c_str());
        return S_OK;
    }
    uint32_t GetErrorCode(uint32_t) override { return errorCode; }
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // References are not counted: the test owns the object as a local or a fixture member, and a
    // Release must not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// Gives the component the file-transfer double in place of the real one. Built on a null pointer
// it fails instead, which is how the setup test gets an Initialize without file transfers.
class Factory final : public IComponentFactory {
public:
    explicit Factory(IFileMP2* mp) : mp_(mp) {}
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown*, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Both the class and the interface id have to match, so a request for something else shows
        // up as a failure in Initialize.
        if (!(clsid == CLSID_FileMP2 && iid == IID_IFileMP2) || !mp_) return E_FAIL;
        *out = static_cast<IUnknown*>(mp_);
        return S_OK;
    }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }

private:
    IFileMP2* mp_;
};

// One field of a command text: F("Result", "0") gives <Result val="0" />. Values are not escaped,
// so they must be free of quotes and markup.
std::string F(const std::string& name, const std::string& val) {
    return "<" + name + " val=\"" + val + "\" />";
}
// The server's answer to a login. The defaults describe user 41 with right 3 and stored uploads
// enabled, the values many tests expect later.
std::string LoginRep(int result, uint32_t user = 41, int right = 3, int enable = 1) {
    return "<cmd id=\"8800\">" + F("Result", std::to_string(result)) + F("UserID", std::to_string(user)) +
           F("Right", std::to_string(right)) + F("EnableSaveFile", std::to_string(enable)) + "</cmd>";
}
// The answer that names the file server, used as 8802 for uploads and 8813 for downloads. The
// check code is written as a signed number: 0xC0DE becomes 49374, while 0xFFFFFFFF would become
// -1.
std::string ServerRep(int id, const _GUID& g, int result, uint32_t check = 0xC0DE, uint16_t app = 0x0701,
                      const std::string& link = "TCP:127.0.0.1:7100") {
    return "<cmd id=\"" + std::to_string(id) + "\">" + F("Guid", GuidText(g)) + F("Result", std::to_string(result)) +
           F("CheckCode", std::to_string(int32_t(check))) + F("SrvAppID", std::to_string(app)) +
           F("SrvAddrLink", link) + "</cmd>";
}
// The short answer with just an id and a result; as 8803 it confirms the registration of a stored
// upload.
std::string ResultRep(int id, const _GUID& g, int result) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + F("Guid", GuidText(g)) + F("Result", std::to_string(result)) +
           "</cmd>";
}
// The "val" of field `name` in a request text, "(absent)" when missing.
std::string FieldOf(const std::string& text, const std::string& name) {
    // The bracket in front and the space behind the name are part of the key, so Guid matches
    // neither ParentGuid nor GuidParent. The first match in the text is taken.
    const std::string key = "<" + name + " val=\"";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "(absent)";
    const size_t end = text.find('"', at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

// An initialized component on the two doubles. Tests play the server: they raise a session event
// or a reply, run the main thread until an effect shows, and read what was sent with Texts.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHomeDirOverride(home.path());
        platform::makeDirs(home.path() + "/Documents");
        ASSERT_TRUE(fm.get());
        // Two different folders are passed so that the tests can see which one is used: the first
        // turns up as the temp folder of uploads.
        ASSERT_EQ(fm->Initialize(&sm, L"/tmp/upload-temp", L"/ignored"), S_OK);
    }
    void TearDown() override { platform::setHomeDirOverride(""); }
    // The newest session, or 0 before the first login. After a further login it no longer names
    // the earlier session.
    uint16_t Sid() { return sm.created.empty() ? 0 : sm.created.back().id; }
    // Logs in and waits for the listener to hear the result of `reply`.
    void LoginWith(const std::string& reply) {
        // Earlier results stay in the listener, so a test that logs in again needs the count from
        // before.
        const size_t before = listener.logins.size();
        ASSERT_EQ(fm->Login(kApp, kLink, "1", 8001, 0x102, "u-node", L"Alice", "upw", "rpw", &listener), S_OK);
        // The component sends its login request once the session is reported as created, so this
        // event has to come before the reply.
        sm.Raise(Sid(), SESSION_EVENT_CREATED);
        ASSERT_TRUE(main.Until([&] { return !sm.Texts(8700).empty(); }));
        sm.Reply(Sid(), reply);
        ASSERT_TRUE(main.Until([&] { return listener.logins.size() > before; }));
    }
    void LoggedIn() { LoginWith(LoginRep(0)); }
    // Reply and wait until `done` holds.
    void ReplyUntil(const std::string& text, const std::function<bool()>& done) {
        sm.Reply(Sid(), text);
        ASSERT_TRUE(main.Until(done));
    }
    // The default content is not empty because uploads of empty files are refused, as
    // UploadNamesAndRefusals checks.
    std::string MakeFile(const std::string& name, const std::string& content = "some bytes") {
        const std::string path = files.file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    kvtest::TempDir home, files;
    fmtest::MainThread main;
    // The doubles are declared before the component that uses them and are therefore destroyed
    // after it.
    SessionDouble sm;
    FileMPDouble mp;
    Factory factory{&mp};
    fmtest::Component fm{&factory};
    fmtest::Listener listener;
    fmtest::Events events;
};

// Works without the fixture, whose SetUp has already called Initialize.
TEST(FileManagerSetup, LoginNeedsInitializeAndItsArguments) {
    fmtest::MainThread main;
    SessionDouble sm;
    FileMPDouble mp;
    Factory factory{&mp};
    fmtest::Component fm{&factory};
    fmtest::Listener listener;
    // The arguments are good, so the missing Initialize is what is being reported.
    EXPECT_EQ(fm->Login(kApp, kLink, "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), E_UNEXPECTED);
    EXPECT_EQ(fm->Initialize(nullptr, nullptr, nullptr), E_POINTER);
    ASSERT_EQ(fm->Initialize(&sm, nullptr, nullptr), S_OK);
    // The component passes its session manager on to the file-transfer component. The null folders
    // were accepted.
    EXPECT_EQ(mp.initializedWith, &sm);
    EXPECT_EQ(fm->Login(kApp, kLink, "1", 1, 0, "n", nullptr, nullptr, nullptr, &listener), E_POINTER);
    EXPECT_EQ(fm->Login(kApp, nullptr, "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), E_POINTER);
    // Missing arguments are found before a session is asked for, so nothing needs closing
    // afterwards.
    EXPECT_TRUE(sm.created.empty());
    sm.refuseCreate = true;
    EXPECT_EQ(fm->Login(kApp, kLink, "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), E_FAIL);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
    // Without a file-transfer component Initialize fails with the factory's status.
    Factory none{nullptr};
    fmtest::Component bare{&none};
    EXPECT_EQ(bare->Initialize(&sm, nullptr, nullptr), E_FAIL);
}

// Follows a login from the session request to the listener, and checks that the values passed to
// Login go out once the session exists.
TEST_F(FileManagerTest, LoginSendsTheKeptValuesAndReportsTheResult) {
    EXPECT_EQ(fm->EnableSaveFileInServer(), 0);
    LoggedIn();
    ASSERT_EQ(sm.created.size(), 1u);
    EXPECT_EQ(sm.created[0].link, kLink);
    EXPECT_EQ(sm.created[0].type, SESSIONTYPE_CONTROL);
    EXPECT_EQ(sm.created[0].app, kApp);
    const std::vector<std::string> login = sm.Texts(8700);
    // Login was given 0x102, which is 258; its low byte is 2, the value expected in the text.
    // Comparing the whole text also fixes the order of the fields.
    ASSERT_EQ(login.size(), 1u);
    // The login name type goes out as its low byte.
    EXPECT_EQ(login[0], "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", "1") + F("RoomID", "8001") +
                            F("LoginNameType", "2") + F("UserNodeID", "u-node") + F("UserName", "Alice") +
                            F("UserPassword", "upw") + F("RoomPassword", "rpw") + "</cmd>");
    ASSERT_EQ(listener.logins.size(), 1u);
    EXPECT_EQ(listener.logins[0].user, 41u);
    EXPECT_EQ(listener.logins[0].right, 3);
    EXPECT_EQ(listener.logins[0].enable, 1);
    EXPECT_EQ(listener.logins[0].error, 0u);
    EXPECT_EQ(fm->EnableSaveFileInServer(), 1);
    EXPECT_EQ(fm->Refresh(), S_OK);
    EXPECT_EQ(sm.Texts(8704).size(), 1u);
}

// The component stays usable after a refusal: the loop logs in again each time without a logout in
// between.
TEST_F(FileManagerTest, RefusedLoginsMapTheirResultAndCloseTheSession) {
    // Server results and the error the listener gets for them. The third reply has no Result field
    // and is reported like a refusal, not taken for a success.
    const std::pair<std::string, uint32_t> cases[] = {
        {LoginRep(8457), 1}, {LoginRep(8455), 10}, {"<cmd id=\"8800\" />", 1}, {LoginRep(4101), 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LoginWith(c.first);
        EXPECT_EQ(listener.logins.back().error, c.second);
        ASSERT_FALSE(sm.closed.empty());
        // The session that was just refused is the one closed, not one from an earlier round.
        EXPECT_EQ(sm.closed.back(), Sid());
        EXPECT_EQ(fm->Refresh(), E_FAIL);
        EXPECT_EQ(fm->EnableSaveFileInServer(), 0);
    }
    // A logout afterwards has no session to end.
    EXPECT_EQ(fm->Logout(), S_OK);
    EXPECT_TRUE(sm.Texts(8701).empty());
}

// A session that cannot be created gives error 2, and one that ends after the login gives error 3.
TEST_F(FileManagerTest, SessionFailuresReportTwoAndThree) {
    ASSERT_EQ(fm->Login(kApp, kLink, "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), S_OK);
    sm.Raise(Sid(), SESSION_EVENT_CREATEFAILED);
    ASSERT_TRUE(main.Until([&] { return !listener.logins.empty(); }));
    EXPECT_EQ(listener.logins[0].error, 2u);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
    // The id is closed even though the session did not come up, and a new login works afterwards.
    EXPECT_EQ(sm.closed.size(), 1u);

    LoggedIn();
    sm.Raise(Sid(), SESSION_EVENT_CLOSED);
    // Three results in total: the failed creation, the successful login and the end of its
    // session.
    ASSERT_TRUE(main.Until([&] { return listener.logins.size() == 3; }));
    // The values of the last successful login come with it.
    EXPECT_EQ(listener.logins[2].error, 3u);
    EXPECT_EQ(listener.logins[2].user, 41u);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
}

// The second call finds no session left and is still a success.
TEST_F(FileManagerTest, LogoutTwiceSendsOneLogout) {
    LoggedIn();
    EXPECT_EQ(fm->Logout(), S_OK);
    EXPECT_EQ(fm->Logout(), S_OK);
    EXPECT_EQ(sm.Texts(8701).size(), 1u);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
    // Nothing reaches the listener after the logout.
    sm.Reply(Sid(), LoginRep(0));
    // A reply that was already on its way when the user logged out must not look like a new login.
    EXPECT_TRUE(main.Never([&] { return listener.logins.size() > 1; }, fmtest::milliseconds(100)));
}

// Runs the commands without a session, with null arguments, and with good ones, and then feeds in
// the server's notices one at a time.
TEST_F(FileManagerTest, FolderAndFileCommands) {
    _GUID id = Guid(5), parent = Guid(6);
    EXPECT_EQ(fm->AddDir(&id, parent, L"x"), E_FAIL);
    EXPECT_EQ(fm->DeleteDir(&id), E_FAIL);
    EXPECT_EQ(fm->DeleteFile(&id), E_FAIL);
    EXPECT_EQ(fm->Rename(&id, L"n"), E_FAIL);
    EXPECT_EQ(fm->MoveFile(&id, &parent), E_FAIL);
    LoggedIn();
    const size_t before = sm.sent.size();
    // With a session, AddDir and DeleteDir take a null argument as nothing to do and answer S_OK,
    // while the other three answer E_POINTER. The count of payloads below shows that none of these
    // calls sent something.
    EXPECT_EQ(fm->AddDir(nullptr, parent, L"x"), S_OK);
    EXPECT_EQ(fm->AddDir(&id, parent, nullptr), S_OK);
    EXPECT_EQ(fm->DeleteDir(nullptr), S_OK);
    EXPECT_EQ(fm->DeleteFile(nullptr), E_POINTER);
    EXPECT_EQ(fm->Rename(nullptr, L"n"), E_POINTER);
    EXPECT_EQ(fm->MoveFile(&id, nullptr), E_POINTER);
    EXPECT_EQ(sm.sent.size(), before);

    // The name has 100 characters, of which 63 are kept: the 60 a's and the first three b's. The
    // change of letter shows exactly where the cut falls.
    const std::wstring name100 = std::wstring(60, L'a') + std::wstring(40, L'b');
    EXPECT_EQ(fm->AddDir(&id, parent, name100.c_str()), S_OK);
    const std::vector<std::string> add = sm.Texts(8707);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(FieldOf(add[0], "FileDisplayName"), std::string(60, 'a') + "bbb");
    EXPECT_EQ(FieldOf(add[0], "FileType"), "0");
    EXPECT_EQ(FieldOf(add[0], "ServerAppID"), std::to_string(kApp));
    // User 41 comes from the login reply and not from an argument of AddDir.
    EXPECT_EQ(FieldOf(add[0], "CreatorID"), "41");
    EXPECT_EQ(FieldOf(add[0], "GuidParent"), GuidText(parent));

    EXPECT_EQ(fm->DeleteDir(&id), S_OK);
    EXPECT_EQ(fm->DeleteFile(&id), S_OK);
    EXPECT_EQ(fm->Rename(&id, L"Neu"), S_OK);
    EXPECT_EQ(fm->MoveFile(&id, &parent), S_OK);
    EXPECT_EQ(sm.Texts(8709), std::vector<std::string>{"<cmd id=\"8709\">" + F("Guid", GuidText(id)) + "</cmd>"});
    EXPECT_EQ(sm.Texts(8705), std::vector<std::string>{"<cmd id=\"8705\">" + F("Guid", GuidText(id)) + "</cmd>"});
    EXPECT_EQ(sm.Texts(8711).size(), 1u);
    EXPECT_EQ(sm.Texts(8712).size(), 1u);

    ReplyUntil("<cmd id=\"8811\">" + F("Guid", GuidText(id)) + F("Result", "4103") + F("FileDisplayName", "Neu") +
                   "</cmd>",
               [&] { return !listener.renames.empty(); });
    EXPECT_EQ(listener.renames[0].second, L"Neu");
    // The server's result is handed to the listener as it came, without the mapping that login
    // results go through.
    EXPECT_EQ(listener.renameResults[0], 4103);
    ReplyUntil("<cmd id=\"8812\">" + F("Guid", GuidText(id)) + F("ParentGuid", GuidText(parent)) + F("Result", "0") +
                   "</cmd>",
               [&] { return !listener.moves.empty(); });
    EXPECT_TRUE(listener.moves[0].second == parent);
    EXPECT_EQ(listener.moveResults[0], 0);
    // The empty File element in the middle is skipped and does not end the list, so two files
    // arrive and the second one is Guid(3).
    ReplyUntil("<cmd id=\"8804\"><File>" + F("Guid", GuidText(Guid(1))) + "</File><File /><File>" +
                   F("Guid", GuidText(Guid(3))) + "</File></cmd>",
               [&] { return listener.files.size() == 2; });
    ReplyUntil("<cmd id=\"8808\"><FileDir>" + F("Guid", GuidText(Guid(7))) + "</FileDir></cmd>",
               [&] { return listener.dirs.size() == 1; });
    // The comment after the closing tag must not keep the reply from being read.
    ReplyUntil("<cmd id=\"8806\">" + F("Guid", GuidText(Guid(1))) + "</cmd><!-- -->",
               [&] { return listener.delFiles.size() == 1; });
    ReplyUntil("<cmd id=\"8810\">" + F("Guid", GuidText(Guid(7))) + "</cmd>",
               [&] { return listener.delDirs.size() == 1; });
    EXPECT_TRUE(listener.files[1].Guid == Guid(3));
}

// A request the session layer does not take (its window full, too large, the session gone) is
// a failure of the command that asked for it: nothing went out and no reply will come.
TEST_F(FileManagerTest, RequestsTheSessionLayerRefusesAreFailures) {
    // The commands need a live session first, so that the refusal comes from Send and not from a
    // missing login.
    LoggedIn();
    const std::string path = MakeFile("notes.txt");
    _GUID id = Guid(7), parent = Guid(8);
    WFILELISTITEM entry{};
    entry.Guid = Guid(9);
    WBASE_NOTIFY notify = events.Notify();
    // `refused` is the expected answer when sending fails: E_FAIL for commands and 0 for calls
    // that return a transfer id.
    struct Row {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t refused;
    };
    const Row rows[] = {
        {"add folder", [&] { return uint32_t(fm->AddDir(&id, parent, L"x")); }, uint32_t(E_FAIL)},
        {"delete folder", [&] { return uint32_t(fm->DeleteDir(&id)); }, uint32_t(E_FAIL)},
        {"delete file", [&] { return uint32_t(fm->DeleteFile(&id)); }, uint32_t(E_FAIL)},
        {"rename", [&] { return uint32_t(fm->Rename(&id, L"y")); }, uint32_t(E_FAIL)},
        {"move", [&] { return uint32_t(fm->MoveFile(&id, &parent)); }, uint32_t(E_FAIL)},
        {"refresh", [&] { return uint32_t(fm->Refresh()); }, uint32_t(E_FAIL)},
        {"stored upload", [&] { return fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify); },
         0},
        {"plain upload", [&] { return fm->StartSendFile(&entry.Guid, Wide(path).c_str(), nullptr, &notify); },
         0},
        {"download",
         [&] {
             return fm->StartRecvFile(&entry.Guid, 1, 2, "TCP:127.0.0.1:7100", Wide(files.path()).c_str(),
                                      nullptr, 0, &notify);
         },
         0},
    };
    // The three reasons must look the same to the caller, so the expected answers do not depend on
    // `answer`.
    for (HRESULT answer : {SESSION_E_WOULDBLOCK, E_INVALIDARG, E_FAIL}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " refused with " + std::to_string(uint32_t(answer)));
            // One refusal is queued per call and used up by the one request that the call sends. A
            // row that sent nothing would leave its refusal to the next row.
            sm.Refuse(answer);
            EXPECT_EQ(row.call(), row.refused);
        }
    }
    // Refused transfers are not kept: nothing answers them, and they are not stopped later.
    fm->Logout();
    // Logout stops the transfers it still knows, so an empty list shows that none of the refused
    // starts left a record.
    EXPECT_TRUE(mp.stopped.empty());
    EXPECT_TRUE(events.All().empty());
}

// A login request or a library registration that cannot be sent ends what waited for it.
TEST_F(FileManagerTest, UnsentLoginAndRegistrationEndWhatWaitsForThem) {
    ASSERT_EQ(fm->Login(kApp, kLink, "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), S_OK);
    // Queued before the event is raised, because the login request goes out while the main thread
    // handles that event.
    sm.Refuse(E_FAIL);
    sm.Raise(Sid(), SESSION_EVENT_CREATED);
    ASSERT_TRUE(main.Until([&] { return !listener.logins.empty(); }));
    EXPECT_EQ(listener.logins[0].error, 1u);
    // A login request that cannot be sent ends like a refused login: error 1, and the session is
    // closed.
    EXPECT_EQ(sm.closed, std::vector<uint16_t>{Sid()});
    EXPECT_EQ(fm->Refresh(), E_FAIL);

    LoggedIn();
    const std::string path = MakeFile("slides.pdf");
    WFILELISTITEM entry{};
    entry.Guid = Guid(13);
    WBASE_NOTIFY notify = events.Notify();
    const uint32_t id = fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify);
    ASSERT_NE(id, 0u);
    ReplyUntil(ServerRep(8802, entry.Guid, 0), [&] { return !mp.starts.empty(); });
    // The next payload is the registration, sent when the transfer reports completion, so the
    // refusal hits exactly that one.
    sm.Refuse(SESSION_E_WOULDBLOCK);
    mp.Raise(mp.starts[0].id, FILEMP_EVENT_COMPLETE, 0);
    ASSERT_TRUE(main.Until([&] { return events.Count(4097) == 1; }));
    // The file did reach the file server, but without a registration the library does not know it.
    // The caller gets 4097 and no 4098.
    EXPECT_EQ(events.Kinds(), (std::vector<uint32_t>{4112, 4097}));
    EXPECT_EQ(fm->GetErrorCode(id), 3u);
}

// Follows a stored upload through its stages: permission from the document server, the transfer,
// the registration, and the confirmation that makes it done.
TEST_F(FileManagerTest, StoredUploadRegistersBeforeItIsDone) {
    const std::string path = MakeFile("report.pdf");
    WFILELISTITEM entry{};
    entry.Guid = Guid(11);
    entry.GuidParent = Guid(12);
    entry.SubFileCount = 0;
    WBASE_NOTIFY notify = events.Notify();
    // There is no session yet, so the start returns 0.
    EXPECT_EQ(fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify), 0u);
    // Logged in, but the server's reply does not allow stored uploads; the start is refused
    // locally and no 8702 goes out.
    LoginWith(LoginRep(0, 41, 3, 0));  // EnableSaveFile 0
    EXPECT_EQ(fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify), 0u);
    EXPECT_TRUE(sm.Texts(8702).empty());
    fm->Logout();
    LoggedIn();

    const uint32_t id = fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify);
    ASSERT_NE(id, 0u);
    // At this point the server has been asked, but the file-transfer component has not been
    // started. It has to wait for the reply with the file server's link and check code.
    EXPECT_EQ(sm.Texts(8702), std::vector<std::string>{"<cmd id=\"8702\">" + F("Guid", GuidText(entry.Guid)) +
                                                        F("SaveInServer", "1") + "</cmd>"});
    // Asked for before the transfer runs: kept and passed on once it starts.
    EXPECT_EQ(fm->TransferSubFile(id, 1, 2, 1), E_FAIL);
    // No transfer runs yet, so there is no progress to report. Null output pointers are passed on
    // purpose.
    EXPECT_EQ(fm->GetProgress(id, nullptr, nullptr), E_FAIL);

    ReplyUntil(ServerRep(8802, entry.Guid, 0), [&] { return !mp.starts.empty(); });
    // 4112 goes to the caller when the server agrees, so it comes ahead of the transfer's own
    // events.
    EXPECT_EQ(events.Kinds(), std::vector<uint32_t>{4112});
    const FileMPDouble::Start& s = mp.starts[0];
    EXPECT_TRUE(s.upload);
    EXPECT_TRUE(s.guid == entry.Guid);
    EXPECT_EQ(s.user, 41u);
    EXPECT_EQ(s.check, 0xC0DEu);
    EXPECT_EQ(s.app, 0x0701);
    EXPECT_EQ(s.link, "TCP:127.0.0.1:7100");
    EXPECT_EQ(s.path, Wide(path));
    EXPECT_EQ(s.temp, L"/tmp/upload-temp");
    // The request made too early had answered E_FAIL, yet it arrives here with the same index,
    // window and focus, now under the double's transfer id.
    ASSERT_EQ(mp.subFileRequests.size(), 1u);
    EXPECT_EQ(mp.subFileRequests[0], std::make_tuple(s.id, 1u, 2u, int8_t(1)));
    uint32_t check = 0;
    uint16_t app = 0;
    char link[64] = {};
    EXPECT_EQ(fm->GetFileSrvInfo(id, &check, &app, link, sizeof link), S_OK);
    EXPECT_EQ(check, 0xC0DEu);
    EXPECT_EQ(app, 0x0701);
    EXPECT_STREQ(link, "TCP:127.0.0.1:7100");

    mp.Raise(s.id, FILEMP_EVENT_PROGRESS, 0);
    // Completion of the transfer alone is not passed on: the caller has seen 4112 and 4101 so far,
    // and the component sends the registration first.
    mp.Raise(s.id, FILEMP_EVENT_COMPLETE, 0);
    ASSERT_TRUE(main.Until([&] { return !sm.Texts(8703).empty(); }));
    const std::string add = sm.Texts(8703)[0];
    // The file holds 10 bytes, but the double reports 1234, so the registered size comes from the
    // transfer. The sub-file count likewise replaces the 0 in the entry.
    EXPECT_EQ(FieldOf(add, "FileSize"), "1234");
    EXPECT_EQ(FieldOf(add, "SubFileCount"), "2");
    EXPECT_EQ(FieldOf(add, "FileUrl"), "http://files.test/stored");
    EXPECT_EQ(FieldOf(add, "FileName"), "report");
    EXPECT_EQ(FieldOf(add, "FileExName"), "PDF");
    EXPECT_EQ(FieldOf(add, "FileDisplayName"), "report");
    EXPECT_EQ(FieldOf(add, "CheckCode"), std::to_string(0xC0DE));
    EXPECT_EQ(FieldOf(add, "CreatorID"), "41");
    EXPECT_EQ(events.Kinds(), (std::vector<uint32_t>{4112, 4101}));
    // The server's confirmation is what finally releases 4098.
    ReplyUntil(ResultRep(8803, entry.Guid, 0), [&] { return events.Count(4098) == 1; });
    EXPECT_EQ(events.Kinds(), (std::vector<uint32_t>{4112, 4101, 4098}));
    for (const fmtest::Event& e : events.All()) {
        // Events carry the component's id, not the double's, and the caller's message id.
        EXPECT_EQ(e.transfer, id);
        EXPECT_EQ(e.msgId, 55u);
    }
    EXPECT_EQ(fm->StopFile(id), S_OK);
    EXPECT_EQ(mp.stopped, std::vector<uint32_t>{s.id});
    // The first StopFile dropped the record, so the id is unknown now.
    EXPECT_EQ(fm->StopFile(id), E_FAIL);
}

TEST_F(FileManagerTest, UploadReplies) {
    LoggedIn();
    WBASE_NOTIFY notify = events.Notify();
    const std::string path = MakeFile("plain.txt");
    // `kinds` is the full list of events the caller should see, `error` the code afterwards, and
    // `starts` how many transfers were asked for.
    struct Case {
        const char* name;
        int result;
        bool refuse;
        std::vector<uint32_t> kinds;
        uint32_t error;
        size_t starts;
    } cases[] = {
        {"nothing to send", 8200, false, {4112, 4098}, 0, 0},
        {"refused", 8198, false, {4097}, 7, 0},
        {"transfer not started", 0, true, {4112, 4097}, 12, 1},
    };
    // A fresh id per case keeps a reply from matching the upload of an earlier one.
    uint32_t n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp.starts.clear();
        mp.refuse = c.refuse;
        // A collector per case lets the events be compared as a whole, without those of earlier
        // cases.
        fmtest::Events ev;
        notify = ev.Notify();
        WFILELISTITEM entry{};
        entry.Guid = Guid(++n);
        const uint32_t id = fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify);
        ASSERT_NE(id, 0u);
        ReplyUntil(ServerRep(8802, entry.Guid, c.result), [&] { return ev.Kinds().size() == c.kinds.size(); });
        EXPECT_EQ(ev.Kinds(), c.kinds);
        EXPECT_EQ(mp.starts.size(), c.starts);
        EXPECT_EQ(fm->GetErrorCode(id), c.error);
        // A failed upload keeps its record until it is stopped. Stopping it here also ends its
        // link to `ev`, which goes away with this round.
        EXPECT_EQ(fm->StopFile(id), S_OK);
    }
    // A plain upload is done when the transfer says so.
    mp.refuse = false;
    mp.starts.clear();
    fmtest::Events plain;
    notify = plain.Notify();
    _GUID g = Guid(40);
    const uint32_t id = fm->StartSendFile(&g, Wide(path).c_str(), nullptr, &notify);
    EXPECT_EQ(sm.Texts(8702).back(), "<cmd id=\"8702\">" + F("Guid", GuidText(g)) + F("SaveInServer", "0") + "</cmd>");
    ReplyUntil(ServerRep(8802, g, 0), [&] { return !mp.starts.empty(); });
    // The 7 is an arbitrary extra value; it has to come through to the caller unchanged.
    mp.Raise(mp.starts.back().id, FILEMP_EVENT_COMPLETE, 7);
    ASSERT_TRUE(main.Until([&] { return plain.Count(4098) == 1; }));
    EXPECT_EQ(plain.All().back().extra, 7u);
    EXPECT_EQ(plain.All().back().transfer, id);
    // SaveInServer was 0, so the upload is not registered with the library.
    EXPECT_TRUE(sm.Texts(8703).empty());
}

TEST_F(FileManagerTest, UploadNamesAndRefusals) {
    WBASE_NOTIFY notify = events.Notify();
    _GUID g = Guid(50);
    const std::string pdf = MakeFile("report.pdf");
    EXPECT_EQ(fm->StartSendFile(&g, Wide(pdf).c_str(), nullptr, &notify), 0u);  // no session
    LoggedIn();
    const std::string folder = files.file("deck");
    platform::makeDirs(folder);
    std::ofstream(folder + "/slides.html") << "<html/>";
    const std::string jpeg = files.file("red.jpg");
    // The size case needs a real JPEG, which is made with an outside program. If that is missing
    // or fails, the case is left out.
    const std::string convert = kvtest::findProgram("convert");
    bool haveJpeg = false;
    if (!convert.empty()) {
        kvtest::PeerProcess p({convert, "-size", "640x480", "xc:red", jpeg});
        haveJpeg = p.waitExit(std::chrono::seconds(30)) && p.status() == 0;
    }
    // Names split at the last dot, so archive.tar.gz gives archive.tar and GZ. Extensions go to
    // upper case, except that the one with an accented letter is expected unchanged. For a folder
    // the main file gives the name, with or without a trailing slash. Long parts are cut: 80
    // characters to 63 and 20 to 15.
    struct Case {
        std::string path;
        const wchar_t* main;
        std::wstring name, ext, display;
        uint16_t width, height;
    } cases[] = {
        {pdf, nullptr, L"report", L"PDF", L"report", 0, 0},
        {MakeFile("archive.tar.gz"), nullptr, L"archive.tar", L"GZ", L"archive.tar", 0, 0},
        {MakeFile("README"), nullptr, L"README", L"", L"README", 0, 0},
        {MakeFile("\xc3\xa9t\xc3\xa9.b\xc3\xa9"), nullptr, L"\u00e9t\u00e9", L"b\u00e9", L"\u00e9t\u00e9", 0, 0},
        {folder, L"slides.html", L"slides", L"HTML", L"slides", 0, 0},
        {folder + "/", L"slides.html", L"slides", L"HTML", L"slides", 0, 0},
        {MakeFile(std::string(80, 'n') + "." + std::string(20, 'e')), nullptr, std::wstring(63, L'n'),
         std::wstring(15, L'E'), std::wstring(63, L'n'), 0, 0},
    };
    // Copied into a vector so that the JPEG can be added. It must not grow after this, since the
    // loops work out an index from the address of the element.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (haveJpeg) all.push_back({jpeg, nullptr, L"red", L"JPG", L"red", 640, 480});
    uint32_t last = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.path);
        // The address difference is the case's index, so the ids run from 60 upwards; the second
        // loop starts at 100 to stay clear of them.
        g = Guid(uint32_t(60 + (&c - all.data())));
        const uint32_t id = fm->StartSendFile(&g, fmtest::FromUtf8(c.path).c_str(), c.main, &notify);
        ASSERT_NE(id, 0u);
        // Transfer ids go up by one per start. The first round has nothing to compare with.
        if (last) {
            EXPECT_EQ(id, last + 1);
        }
        last = id;
        sm.Reply(Sid(), ServerRep(8802, g, 0));
        ASSERT_TRUE(main.Until([&] { return !mp.starts.empty() && mp.starts.back().guid == g; }));
        mp.Raise(mp.starts.back().id, FILEMP_EVENT_COMPLETE);
        // The two events are 4112 and 4098. Waiting for both finishes one upload before the next
        // begins.
        ASSERT_TRUE(main.Until([&] { return events.Kinds(id).size() == 2; }));
    }
    // What the entry became is seen in the add-file request of a stored upload.
    for (const Case& c : all) {
        SCOPED_TRACE(c.path);
        // Each case gets a new session, and Sid() then names the one its reply has to go to.
        fm->Logout();
        LoggedIn();
        WFILELISTITEM entry{};
        entry.Guid = Guid(uint32_t(100 + (&c - all.data())));
        const uint32_t id = fm->StartSendFile2(&entry, fmtest::FromUtf8(c.path).c_str(), c.main, &notify);
        ASSERT_NE(id, 0u);
        sm.Reply(Sid(), ServerRep(8802, entry.Guid, 0));
        ASSERT_TRUE(main.Until([&] { return !mp.starts.empty() && mp.starts.back().guid == entry.Guid; }));
        const size_t adds = sm.Texts(8703).size();
        mp.Raise(mp.starts.back().id, FILEMP_EVENT_COMPLETE);
        ASSERT_TRUE(main.Until([&] { return sm.Texts(8703).size() == adds + 1; }));
        // Encodes code points below U+0800, which is enough for these names. For é, 0xE9, the two
        // bytes are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        auto utf8 = [](const std::wstring& w) {
            std::string s;
            for (wchar_t ch : w) {
                if (ch < 0x80) s += char(ch);
                else {
                    s += char(0xC0 | (ch >> 6));
                    s += char(0x80 | (ch & 0x3F));
                }
            }
            return s;
        };
        const std::string add = sm.Texts(8703).back();
        EXPECT_EQ(FieldOf(add, "FileName"), utf8(c.name));
        EXPECT_EQ(FieldOf(add, "FileExName"), utf8(c.ext));
        EXPECT_EQ(FieldOf(add, "FileDisplayName"), utf8(c.display));
        EXPECT_EQ(FieldOf(add, "FileWidth"), std::to_string(c.width));
        EXPECT_EQ(FieldOf(add, "FileHeight"), std::to_string(c.height));
    }
    const size_t sent = sm.Texts(8702).size();
    // From here on the starts are refused before the server is asked: an empty file, a folder
    // without a main file, a missing file, an empty path, no notify and no id.
    EXPECT_EQ(fm->StartSendFile(&g, Wide(MakeFile("empty.txt", "")).c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile(&g, Wide(folder).c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile(&g, Wide(files.file("missing.txt")).c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile(&g, L"", nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile(&g, Wide(pdf).c_str(), nullptr, nullptr), 0u);
    EXPECT_EQ(fm->StartSendFile(nullptr, Wide(pdf).c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(sm.Texts(8702).size(), sent);
    // The skip stands at the end so that the other checks have run before the test is marked as
    // skipped.
    if (!haveJpeg) GTEST_SKIP() << "ImageMagick's convert is missing: the JPEG size case did not run";
}

TEST_F(FileManagerTest, Downloads) {
    WBASE_NOTIFY notify = events.Notify();
    _GUID g = Guid(70);
    // Two kinds of failure share one return value: without a session the id is 0, while a null
    // argument gives E_POINTER even before a login.
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, kLink, L"/tmp/x", nullptr, 0, &notify), 0u);  // no session
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, nullptr, L"/tmp/x", nullptr, 0, &notify), uint32_t(E_POINTER));
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, kLink, L"/tmp/x", nullptr, 0, nullptr), uint32_t(E_POINTER));
    LoggedIn();
    const std::string pdf = MakeFile("up.pdf");
    _GUID up = Guid(71);
    const uint32_t upload = fm->StartSendFile(&up, Wide(pdf).c_str(), nullptr, &notify);
    const uint32_t id = fm->StartRecvFile(&g, 0xABC, 0x0703, "TCP:127.0.0.1:7200", L"/tmp/save", L"copy.pdf", 1, &notify);
    // Uploads and downloads draw their ids from the same counter.
    EXPECT_EQ(id, upload + 1);
    // The caller's values go out in decimal: 0xABC is 2748 and 0x0703 is 1795.
    EXPECT_EQ(sm.Texts(8713), std::vector<std::string>{"<cmd id=\"8713\">" + F("Guid", GuidText(g)) +
                                                        F("CheckCode", "2748") + F("SrvAppID", "1795") +
                                                        F("SrvAddrLink", "TCP:127.0.0.1:7200") + "</cmd>"});
    // The reply differs from the request in check code, application and link, so the checks below
    // show that the transfer runs with the server's values. The caller's folder, file name and
    // skip flag are kept.
    ReplyUntil(ServerRep(8813, g, 0, 0xABD, 0x0704, "TCP:127.0.0.1:7300"), [&] { return !mp.starts.empty(); });
    const FileMPDouble::Start& s = mp.starts.back();
    EXPECT_FALSE(s.upload);
    EXPECT_EQ(s.check, 0xABDu);
    EXPECT_EQ(s.app, 0x0704);
    EXPECT_EQ(s.link, "TCP:127.0.0.1:7300");
    EXPECT_EQ(s.path, L"/tmp/save");
    EXPECT_EQ(s.saveAs, L"copy.pdf");
    EXPECT_EQ(s.skip, 1);
    // Downloads use the documents folder as their temp folder, not the one given to Initialize,
    // which uploads use.
    EXPECT_EQ(s.temp, Wide(platform::documentsDir()));
    EXPECT_TRUE(events.Kinds(id).empty());  // no 4112 for downloads
    // While a transfer runs, its error code is asked from the file-transfer component, so a change
    // in the double shows at once.
    mp.errorCode = 6;
    EXPECT_EQ(fm->GetErrorCode(id), 6u);
    mp.errorCode = 0;
    mp.Raise(s.id, FILEMP_EVENT_COMPLETE);
    ASSERT_TRUE(main.Until([&] { return events.Kinds(id) == std::vector<uint32_t>{4098}; }));

    _GUID missing = Guid(72);
    const uint32_t failed = fm->StartRecvFile(&missing, 1, 2, kLink, L"/tmp/save", nullptr, 0, &notify);
    // A refusal from the server ends the download with 4097 as its one event; the code 13 is the
    // component's own, since no transfer was started.
    ReplyUntil(ServerRep(8813, missing, 8193), [&] { return !events.Kinds(failed).empty(); });
    EXPECT_EQ(events.Kinds(failed), std::vector<uint32_t>{4097});
    EXPECT_EQ(fm->GetErrorCode(failed), 13u);
    // An id that was not given out answers failure in the form of the call: E_FAIL, or 0 for a
    // count.
    EXPECT_EQ(fm->GetErrorCode(9999), uint32_t(E_FAIL));
    EXPECT_EQ(fm->StopFile(9999), E_FAIL);
    EXPECT_EQ(fm->GetFileSrvInfo(9999, nullptr, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(fm->TransferSubFile(9999, 0, 0, 0), E_FAIL);
    EXPECT_EQ(fm->GetSubFileCount(9999), 0u);
}

// The caller stops a transfer from inside its 4098 and 4097 notifications (ASan shows a use
// of the freed record); a listener that stops it at 4112 ends the upload there.
TEST_F(FileManagerTest, StopFileFromInsideNotifications) {
    LoggedIn();
    const std::string path = MakeFile("s.txt");
    // Runs inside the notification, while the component is still working on the transfer that is
    // being removed. The ids rise by one, and the test relies on the fifth one being a multiple of
    // five, so that it is stopped at 4112.
    events.onEvent = [&](const fmtest::Event& e) {
        if (e.event == 4098 || e.event == 4097 || (e.event == 4112 && e.extra == 0 && e.transfer % 5 == 0)) {
            EXPECT_EQ(fm->StopFile(e.transfer), S_OK);
        }
    };
    WBASE_NOTIFY notify = events.Notify();
    std::vector<uint32_t> ids;
    // Six uploads are started, but the sixth gets no reply and shows that stopping the others
    // leaves it alone.
    for (int i = 0; i < 6; ++i) {
        WFILELISTITEM entry{};
        entry.Guid = Guid(uint32_t(80 + i));
        ids.push_back(fm->StartSendFile2(&entry, Wide(path).c_str(), nullptr, &notify));
        ASSERT_NE(ids.back(), 0u);
    }
    // 8200 (4098 at once), a refusal (4097), a stored upload to its end, a failing transfer.
    sm.Reply(Sid(), ServerRep(8802, Guid(80), 8200));
    sm.Reply(Sid(), ServerRep(8802, Guid(81), 4099));
    sm.Reply(Sid(), ServerRep(8802, Guid(82), 0));
    sm.Reply(Sid(), ServerRep(8802, Guid(83), 0));
    sm.Reply(Sid(), ServerRep(8802, Guid(84), 0));
    // The six events are 4112 and 4098 for the first upload, 4097 for the second, and 4112 for
    // each of the next three.
    ASSERT_TRUE(main.Until([&] { return events.Kinds().size() == 6; }));
    // The fifth was stopped at 4112, before its transfer could start.
    ASSERT_EQ(mp.starts.size(), 2u);
    mp.Raise(mp.starts[0].id, FILEMP_EVENT_COMPLETE);
    mp.Raise(mp.starts[1].id, FILEMP_EVENT_FAILED);
    // Two failures by now: the refused second upload and the fourth, whose transfer failed. The
    // third has sent its registration and waits for the reply.
    ASSERT_TRUE(main.Until([&] { return !sm.Texts(8703).empty() && events.Count(4097) == 2; }));
    sm.Reply(Sid(), ResultRep(8803, Guid(82), 0));
    ASSERT_TRUE(main.Until([&] { return events.Count(4098) == 2; }));
    // Stopping from inside the notification removed these five records, so their ids are unknown.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(fm->GetErrorCode(ids[i]), uint32_t(E_FAIL)) << ids[i];
    // The sixth is still waiting for its server reply and has no error.
    EXPECT_EQ(fm->GetErrorCode(ids[5]), 0u);
    // Replies for records that are gone are ignored.
    sm.Reply(Sid(), ResultRep(8803, Guid(82), 0));
    mp.Raise(mp.starts[0].id, FILEMP_EVENT_COMPLETE);
    EXPECT_TRUE(main.Never([&] { return events.Count(4098) > 2; }, fmtest::milliseconds(100)));
}

TEST_F(FileManagerTest, DeleteFileAndLogoutStopTransfers) {
    LoggedIn();
    WBASE_NOTIFY notify = events.Notify();
    const std::string path = MakeFile("d.txt");
    _GUID a = Guid(90), b = Guid(91);
    const uint32_t ida = fm->StartSendFile(&a, Wide(path).c_str(), nullptr, &notify);
    const uint32_t idb = fm->StartSendFile(&b, Wide(path).c_str(), nullptr, &notify);
    sm.Reply(Sid(), ServerRep(8802, a, 0));
    sm.Reply(Sid(), ServerRep(8802, b, 0));
    // The replies are handled in the order they were raised, so the first start belongs to `a`.
    ASSERT_TRUE(main.Until([&] { return mp.starts.size() == 2; }));
    // Deleting a file from the library also stops the transfer with the same file id and drops its
    // record, whereas the other upload goes on until the logout.
    EXPECT_EQ(fm->DeleteFile(&a), S_OK);
    EXPECT_EQ(mp.stopped, std::vector<uint32_t>{mp.starts[0].id});
    EXPECT_EQ(fm->GetErrorCode(ida), uint32_t(E_FAIL));
    EXPECT_EQ(fm->Logout(), S_OK);
    EXPECT_EQ(mp.stopped.size(), 2u);
    EXPECT_EQ(fm->GetErrorCode(idb), uint32_t(E_FAIL));
}

TEST(FileManagerModule, EntryPointsAndCreation) {
    EXPECT_EQ(PMDll_FileManager(nullptr), E_POINTER);
    ComponentDll table{};
    // The caller states the size of its table. Size 39 is refused, and the basic size is enough to
    // have CreateComponent filled in.
    table.size = 39;
    EXPECT_EQ(PMDll_FileManager(&table), E_FAIL);
    table.size = kComponentDllBasicSize;
    EXPECT_EQ(PMDll_FileManager(&table), S_OK);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_FileManager);
    // The third value starts as 7 so that the 0 expected below proves it was written.
    uint32_t version = 0, count = 0, third = 7;
    EXPECT_EQ(WDllGetInfo_FileManager(&version, &count, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(third, 0u);
    const ComponentTemplate* rows = nullptr;
    int32_t n = 0;
    EXPECT_EQ(WDllGetComponentObject_FileManager(&rows, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "FileManager");
    EXPECT_TRUE(*rows[0].clsid == CLSID_FileManager2);
    // Creation without a factory fails, and the pointer for the status may be null.
    EXPECT_EQ(CFileManager::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    // Set to success beforehand, so the E_FAIL must have come from CreateInstance.
    HRESULT hr = S_OK;
    EXPECT_EQ(CFileManager::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

}  // namespace
