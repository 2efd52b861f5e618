// What the web-service action tests share: a recording container, notify targets and
// callbacks that record their thread, a configuration in a folder of its own, the
// synthetic main thread, and readers of captured requests and of the spyne journal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/actions/IAction.h"
#include "core/actions/LoginWebServiceAction.h"
#include "core/actions/MailWebServiceAction.h"
#include "core/actions/MeetingWebServiceAction.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfDataContainer.h"
#include "core/container/ConfEventSink.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"
#include "platform/CredentialStore.h"
#include "platform/MainThreadPost.h"
#include "support/TestSupport.h"

namespace kvtest {

// The real data container over a factory of recording component fakes, recording every
// operation the actions call with its thread. The fakes have no lock on purpose: a call from
// another thread is a data race the thread sanitizer sees.
class ActionTestContainer : public CConfDataContainer {
public:
    // Initialised with `factory`, `sink` and `config` (all borrowed, outliving it), and
    // `service` registered as the runner.
    ActionTestContainer(TestFactory& factory, CConfEventSink& sink, CConfConfig& config,
                        CWebService* service);

    bool InitFileManagerComponent() override;
    bool LoginFileServer(uint32_t roomId) override;
    IConfConfig* GetConfConfig() override;
    IUserManager* GetUserManager() override;
    void GetPinYinString(std::wstring& in, std::wstring& out) override;
    std::list<RoomInfo>& GetRoomList() override;
    void AddRoomListInfo(std::list<RoomInfo>& rooms) override;
    void GetKeyCode(std::string& out) override;
    void SetKeyCode(const char* keyCode) override;
    RoomInfo& GetProcessingRoomInfo() override;
    RoomSrvInfo* GetRoomSrvInfo() override;
    CWebService* GetWebService() override;
    void SetWebLogin(int8_t on) override;
    MeetingListPage GetMeetingListPage() override;
    void SetMeetingListPage(const MeetingListPage& page) override;

    // Calls that change something, in order ("SetKeyCode(KEY-1)", "LoginFileServer(99999999)").
    std::vector<std::string> changes() const { return changes_; }
    // True when every call so far came from `thread`.
    bool onlyOn(std::thread::id thread) const;
    // The container's own state, read without recording.
    std::string keyCode();
    RoomInfo& processing() { return CConfDataContainer::GetProcessingRoomInfo(); }
    std::list<RoomInfo>& rooms() { return CConfDataContainer::GetRoomList(); }
    RoomSrvInfo& servers() { return *CConfDataContainer::GetRoomSrvInfo(); }
    MeetingListPage page() { return CConfDataContainer::GetMeetingListPage(); }
    uint32_t accountUserId() { return CConfDataContainer::GetUserManager()->GetAccountUserID(); }
    uint32_t localUserId() { return CConfDataContainer::GetUserManager()->GetLocalUserID(); }

private:
    void record(std::string what, bool change);

    std::vector<std::string> changes_;
    std::vector<std::thread::id> threads_;
};

// One reported result with the thread that reported it.
struct Reported {
    long result = 0;
    uint32_t type = 0;
    std::string text;  // the text argument of the mail callbacks
    std::thread::id thread;
};

// Records the results of IActionNotify and of the four callbacks of the mail actions.
class RecordingReceiver : public IActionNotify,
                          public IMailActionCallBack,
                          public ISendGeneralEmailCallback,
                          public IGetUserInviteContentV2Callback,
                          public IGetClientVersionCallback {
public:
    void OnActionResult(int result, uint32_t actionType) override;
    void OnSendEmailResult(long result) override;
    void OnSendGeneralEmailResult(long result, std::string text) override;
    void OnGetUserInviteContentV2Result(long result, std::string content) override;
    // Copies the response bean's members, "name=value" joined by ";", into the text.
    void OnGetClientVersionResult(long result, CCMDGetClientVersion& command) override;

    // Waits until `n` results arrived, at most `limit`.
    bool waitFor(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<Reported> results();

private:
    void add(Reported r);

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Reported> results_;
};

// A configuration of its own in a temporary folder, with the synthetic credential store.
class ConfigFixture {
public:
    explicit ConfigFixture(const std::string& configXml = "");
    ~ConfigFixture();
    CConfConfig& config() { return *config_; }
    platform::SyntheticCredentialStore& store() { return store_; }
    // The bytes of config.xml as saved so far.
    std::string configFile() const;

private:
    TempDir dir_;
    platform::SyntheticCredentialStore store_;
    std::unique_ptr<CConfConfig> config_;
};

// The synthetic main thread, installed while it lives; the test's thread acts as main.
class MainThread {
public:
    MainThread();
    ~MainThread();
    // Runs what was posted until nothing is pending.
    int drain();
    int pending() const { return post_.pending(); }
    std::thread::id id() const { return id_; }

private:
    platform::SyntheticMainThreadPost post_;
    std::thread::id id_;
};

// Every action, the runner on one endpoint (retry count 2, as the application sets it), the
// recording container and the receiver of all results. The runner goes first on destruction,
// so no reply reaches an action or receiver that is gone.
class ActionFixture {
public:
    explicit ActionFixture(const std::string& endpoint, const std::string& configXml = "");
    ~ActionFixture();

    // Changes the stored login settings or meeting-creation record.
    void editLogin(const std::function<void(LoginParam&)>& edit);
    void editAddMeeting(const std::function<void(AddMeetingParam&)>& edit);
    LoginParam login();
    AddMeetingParam addMeeting();
    // Waits for the `n`-th result (1 the first) and returns it; a default one on time-out.
    Reported result(size_t n);

    MainThread main;
    ConfigFixture conf;
    TestFactory factory;
    CConfEventSink sink;
    RecordingReceiver receiver;
    CLoginWebServiceAction loginAction;
    CThirdLoginWebServiceAction thirdLoginAction;
    CAddMeetingAction addMeetingAction;
    CDelMeetingAction delMeetingAction;
    CGetMeetingLstAction listAction;
    CMailAction mailAction;
    CSendGeneralAction generalMailAction;
    CGetUserInviteContentV2Action inviteAction;
    CGetClientVersion versionAction;
    std::unique_ptr<ActionTestContainer> container;
    std::unique_ptr<CWebService> service;
};

// Conversions between wide text and UTF-8, through the framework's own converter.
std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// The text of the first request member `name` ("password") of a SOAP request captured as
// bytes, with the XML entities resolved; nothing when the member is nil or missing.
std::optional<std::string> requestMember(const std::string& request, const std::string& name);
// True when the member is written as a nil element.
bool requestMemberNil(const std::string& request, const std::string& name);

// The members of one spyne journal line, by name, as their JSON text ("\"a@b\"", "null", "7");
// "op" holds the operation's name.
std::map<std::string, std::string> journalFields(const std::string& line);
// A JSON text of a UTF-8 string as the journal writes it (no escapes beyond '"' and '\\').
std::string jsonString(const std::string& text);

// MD5 of `text` as upper-case hexadecimal, computed by Python's hashlib.
std::string pythonMd5Upper(const std::string& text);

// A SOAP 1.1 answer whose body holds `<k:OP Response><k:out>OUT</k:out>...`.
std::string soapOut(const std::string& operation, const std::string& outMembers);

}  // namespace kvtest
