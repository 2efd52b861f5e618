/*
 * Runs the two web-service sign-ins and stores what they bring. Excute turns settings or account
 * texts into length-limited UTF-8 and queues a command; the reply comes back to OnRequestResult,
 * which copies what it needs, posts the storing to the main thread and then reports. The
 * third-party sign-in passes through OnRequestResult twice, told apart by command type: the first
 * reply names a service account, the second logs in with it. Both sign-ins share the helpers that
 * store key code, user ids and file server, and m_lock guards the state the third-party one
 * carries between its steps.
 */
#include "core/actions/LoginWebServiceAction.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "core/records/RoomRecords.h"
#include "keystone/baselib/WMD5.h"
#include "webservice/commands/Commands.h"

namespace {

using wsaction::kResultFailed;

// Request limits, in bytes of UTF-8.
constexpr size_t kLoginNameBytes = 127;
// Applies only to a password sent as stored text; the digest branch in
// CLoginWebServiceAction::Excute does not cut.
constexpr size_t kPlainPasswordBytes = 63;
constexpr size_t kThirdUserNameBytes = 192;
constexpr size_t kThirdFirstNameBytes = 30;
constexpr size_t kThirdLastNameBytes = 30;
constexpr size_t kThirdTypeBytes = 9;
constexpr size_t kThirdCountryBytes = 96;
constexpr size_t kThirdIpBytes = 20;
// The key code kept in the meeting-creation record, in characters.
constexpr size_t kKeyCodeChars = 255;
// The document library of the account itself, outside any meeting.
constexpr uint32_t kOwnLibraryRoomId = 99999999;
// The account type whose stored password is sent as its MD5 digest.
constexpr int32_t kServiceAccount = 1;
// The login type of the service account behind a Google or Facebook account.
constexpr char kThirdLoginType[] = "1";

// What a "loginUser" reply gives the core, copied on the worker before the command is freed.
struct SignInReply {
    std::string keyCode;
    std::string displayName;
    uint32_t userId = 0;
    // One optional for both values, so an address list without an application id, or the reverse,
    // cannot reach the container.
    std::optional<std::pair<std::string, uint16_t>> fileServer;  // address list, application id
};

// The account a Google or Facebook sign-in leaves in the login settings.
struct ThirdAccount {
    std::wstring userName;
    std::string password;
    int32_t accountType = 0;
};

// Building a std::string from a null pointer is undefined, so an absent reply member becomes an
// empty text here.
std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The reply's members, or nothing when one the stored sign-in needs is absent.
std::optional<SignInReply> ReadSignInReply(const ns2__ApiLoginUserRespose& out) {
    // Only absence is refused: both members are pointers, and userId is dereferenced below. A
    // missing displayName is tolerated and stored as an empty text.
    if (out.keyCode == nullptr || out.userId == nullptr) {
        wsaction::LogW(L"%s: the sign-in reply lacks keyCode or userId.\n", "OnRequestResult");
        return std::nullopt;
    }
    SignInReply reply;
    reply.keyCode = out.keyCode;
    reply.displayName = Text(out.displayName);
    reply.userId = static_cast<uint32_t>(*out.userId);
    if (out.serviceAddrs != nullptr && out.serviceAppId != nullptr) {
        reply.fileServer.emplace(out.serviceAddrs, static_cast<uint16_t>(*out.serviceAppId));
    } else if (out.serviceAddrs != nullptr) {
        wsaction::LogW(L"%s: serviceAddrs without serviceAppId; signed in without a file server.\n",
                       "OnRequestResult");
    }
    return reply;
}

// The key code goes to the container and, as a wide text, to the meeting-creation record.
std::wstring StoreKeyCode(IConfDataContainer* container, IConfConfig* config, const std::string& keyCode) {
    // The container receives the UTF-8 key as it came, while the two configuration records receive
    // this wide form, limited to kKeyCodeChars.
    const std::wstring wideKey = wsaction::WideFromUtf8(keyCode.c_str(), kKeyCodeChars);
    AddMeetingParam meeting;
    // The record is read first and written back whole, so that the settings beside KeyCode keep
    // their stored values.
    if (config != nullptr) config->ReadAddMeetingParam(meeting);
    meeting.KeyCode.clear();
    container->SetKeyCode(keyCode.c_str());
    meeting.KeyCode = wideKey;
    if (config != nullptr) config->WriteAddMeetingParam(meeting);
    return wideKey;
}

void StoreUserAndFileServer(IConfDataContainer* container, const SignInReply& reply) {
    if (IUserManager* users = container->GetUserManager()) {
        users->SetLocalUserID(reply.userId);
        users->SetAccountUserID(reply.userId);
    }
    // The user ids are already stored at this point; a reply without a file server still leaves a
    // complete sign-in.
    if (!reply.fileServer) return;
    if (RoomSrvInfo* servers = container->GetRoomSrvInfo()) {
        // The address and application id go in before the file component is initialised and logged
        // in, so that they are in place for both steps. A failed initialisation skips the login
        // without undoing the sign-in.
        servers->FileSrvAddrLink = reply.fileServer->first;
        servers->FileSrvAppID = reply.fileServer->second;
    }
    if (container->InitFileManagerComponent()) container->LoginFileServer(kOwnLibraryRoomId);
}

// Main thread: what a successful sign-in with the login settings' account stores.
void StoreOwnSignIn(IConfDataContainer* container, const SignInReply& reply) {
    IConfConfig* config = container->GetConfConfig();
    container->SetWebLogin(1);
    const std::wstring wideKey = StoreKeyCode(container, config, reply.keyCode);
    if (config != nullptr) {
        LoginParam login;
        // Read before write again: only the display name and key code change, while the account
        // name, password and login options stay as the user left them.
        config->ReadLoginParam(login);
        login.DisplayName = wsaction::WideFromUtf8(reply.displayName.c_str());
        login.KeyCode = wideKey;
        config->WriteLoginParam(login);
    }
    StoreUserAndFileServer(container, reply);
}

// Main thread: the same for a Google or Facebook account, which also becomes the remembered
// account of the login settings. Its password reaches the configuration only, which keeps
// it in the credential store.
void StoreThirdSignIn(IConfDataContainer* container, const SignInReply& reply, ThirdAccount& account) {
    IConfConfig* config = container->GetConfConfig();
    const std::wstring wideKey = StoreKeyCode(container, config, reply.keyCode);
    if (config != nullptr) {
        LoginParam login;
        config->ReadLoginParam(login);
        login.DisplayName = wsaction::WideFromUtf8(reply.displayName.c_str());
        // Replaces the whole list with this one name; names remembered from earlier sign-ins are
        // dropped.
        login.UserNameList.assign(1, account.userName);
        login.LastUserName = account.userName;
        login.UserPwd = std::move(account.password);
        // CLoginWebServiceAction::Excute later reads this value: with 2 or 3 it is not
        // kServiceAccount, so the password is sent as text and not as an MD5 digest.
        login.AccountType = account.accountType;
        login.SavePwd = 1;
        login.AutoLogin = 1;
        login.KeyCode = wideKey;
        config->WriteLoginParam(login);
    }
    // Without a configuration the password was not moved out above, and a moved-from string has no
    // promised content; clearing leaves it empty in both cases.
    account.password.clear();
    container->SetWebLogin(1);
    StoreUserAndFileServer(container, reply);
}

// The "loginUser" request over the caller's buffers.
void FillLoginRequest(CCMDLoginUser& cmd, std::string& venderSign, std::string& loginName, std::string& type,
                      std::string* password) {
    // The request only borrows the buffers of these strings. The caller must keep them alive and
    // unchanged until AsyncRequest has returned.
    cmd.request.venderSign = venderSign.data();
    cmd.request.loginName = loginName.data();
    cmd.request.type = type.data();
    // A null pointer keeps "no password given" distinct from an empty password.
    cmd.request.password = password != nullptr ? password->data() : nullptr;
}

std::string UpperHex(std::string hex) {
    for (char& c : hex) {
        // Only a to f change, so "9af0" becomes "9AF0"; digits and other characters pass through.
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    }
    return hex;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CLoginWebServiceAction

bool CLoginWebServiceAction::Excute() {
    CWebService* service = m_link.WebService();
    IConfDataContainer* container = m_link.Container();
    if (service == nullptr || container == nullptr) return false;
    wsaction::LogW(L"Start login webservice\r\n");

    IConfConfig* config = container->GetConfConfig();
    LoginParam login;
    if (config == nullptr || !config->ReadLoginParam(login)) return false;

    std::string venderSign = wsaction::ApplicationKey(config);
    std::string loginName = wsaction::Utf8Cut(login.LastUserName, kLoginNameBytes);
    std::string type = std::to_string(login.UserLoginType);
    // Both conditions must hold for the digest. AccountType 1 with IsNeedMD5Encode set sends
    // upper-case MD5; AccountType 1 without it, or another type, sends the stored text cut to 63
    // bytes.
    std::string password = login.AccountType == kServiceAccount && login.IsNeedMD5Encode
                               ? UpperHex(WBASELIB::MD5Encode(login.UserPwd.c_str()))
                               : wsaction::Utf8CutBytes(login.UserPwd, kPlainPasswordBytes);
    CCMDLoginUser cmd;
    FillLoginRequest(cmd, venderSign, loginName, type, &password);
    return service->AsyncRequest(&cmd, this) != 0;
}

void CLoginWebServiceAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    // The type is checked before the cast below, because the runner hands over the base class
    // only. A null or foreign command is dropped without a report.
    if (command == nullptr || command->GetType() != CCMDLoginUser::kType) return;
    const ns2__ApiLoginUserRespose* out =
        SucceededReply(soapStatus, static_cast<CCMDLoginUser*>(command)->response.out, kActionType);
    if (out == nullptr) return;
    IConfDataContainer* container = m_link.Container();
    std::optional<SignInReply> reply = ReadSignInReply(*out);
    // The order matters: the reply is dereferenced only after it is known to exist. The posted
    // work holds the container as a plain pointer and does not consult m_link, so the container
    // must outlive it and a later Cancel does not by itself stop the storing.
    if (container == nullptr || !reply ||
        !wsaction::PostToMain([container, reply = std::move(*reply)] { StoreOwnSignIn(container, reply); })) {
        m_link.Report(kResultFailed, kActionType);
        return;
    }
    m_link.Report(0, kActionType);
}

// ---------------------------------------------------------------------------------------------
// CThirdLoginWebServiceAction

void CThirdLoginWebServiceAction::SetThirdLoginParam(const wchar_t* userName, const wchar_t* firstName,
                                                     const wchar_t* lastName, const wchar_t* type,
                                                     const wchar_t* country, const wchar_t* ip) {
    auto text = [](const wchar_t* t) { return t != nullptr ? std::wstring(t) : std::wstring(); };
    // One lock covers all six assignments, so Excute cannot pick up a mixture of two accounts.
    std::lock_guard<std::mutex> lock(m_lock);
    m_userName = text(userName);
    m_firstName = text(firstName);
    m_lastName = text(lastName);
    m_type = text(type);
    m_country = text(country);
    m_ip = text(ip);
}

void CThirdLoginWebServiceAction::SetAccountType(int32_t accountType) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accountType = accountType;
}

bool CThirdLoginWebServiceAction::Excute() {
    CWebService* service = m_link.WebService();
    IConfDataContainer* container = m_link.Container();
    if (service == nullptr || container == nullptr) return false;
    wsaction::LogW(L"Start third login webservice\r\n");

    std::string venderSign = wsaction::ApplicationKey(container->GetConfConfig());
    std::string userName, firstName, lastName, type, country, ip;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_venderSign = venderSign;
        m_password.clear();  // never a password of an earlier sign-in
        // The limits count bytes, not characters: 30 bytes hold 30 ASCII letters but only 10
        // characters of three bytes each.
        userName = wsaction::Utf8Cut(m_userName, kThirdUserNameBytes);
        firstName = wsaction::Utf8Cut(m_firstName, kThirdFirstNameBytes);
        lastName = wsaction::Utf8Cut(m_lastName, kThirdLastNameBytes);
        type = wsaction::Utf8Cut(m_type, kThirdTypeBytes);
        country = wsaction::Utf8Cut(m_country, kThirdCountryBytes);
        ip = wsaction::Utf8Cut(m_ip, kThirdIpBytes);
    }
    // The lock is released by now and the request uses local copies, so queuing does not hold up a
    // worker that needs m_lock for a reply.
    CCMDThirdLoginUser cmd;
    cmd.request.venderSign = venderSign.data();
    cmd.request.userName = userName.data();
    cmd.request.firstName = firstName.data();
    cmd.request.lastName = lastName.data();
    cmd.request.type = type.data();
    cmd.request.country = country.data();
    cmd.request.ip = ip.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CThirdLoginWebServiceAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus,
                                                  CCMDBase* command) {
    // Covers both steps and comes before the command is looked at, so a failed call is reported
    // even when no command is passed. The SOAP status itself is not passed on.
    if (soapStatus != 0) {
        m_link.Report(-1, kActionType);
        return;
    }
    if (command == nullptr) return;
    if (command->GetType() == CCMDThirdLoginUser::kType) {
        OnAccountSynced(command);
    } else if (command->GetType() == CCMDLoginUser::kType) {
        OnLoggedIn(command);
    }
}

void CThirdLoginWebServiceAction::OnAccountSynced(CCMDBase* command) {
    const ns2__ApiThirdUserRespose* out = static_cast<CCMDThirdLoginUser*>(command)->response.out;
    // Without the service account there is nobody to log in as: a failed lookup.
    if (out == nullptr || wsaction::DecimalCode(out->code) != 0 || out->userName == nullptr) {
        m_link.Report(-1, kActionType);
        return;
    }
    // The login name is the service account's from the reply, not the provider's name in
    // m_userName.
    std::string venderSign, loginName = out->userName, type = kThirdLoginType;
    std::string password = Text(out->password);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty password leaves m_password as Excute cleared it. The lock ends with this block,
        // before the follow-up is queued.
        if (!password.empty()) m_password = password;
        venderSign = m_venderSign;
    }
    CWebService* service = m_link.WebService();
    if (service == nullptr) return;  // cancelled meanwhile
    CCMDLoginUser cmd;
    FillLoginRequest(cmd, venderSign, loginName, type, out->password != nullptr ? &password : nullptr);
    // A follow-up that cannot be queued would leave the sign-in waiting for ever.
    if (service->AsyncRequest(&cmd, this) == 0) m_link.Report(-1, kActionType);
}

void CThirdLoginWebServiceAction::OnLoggedIn(CCMDBase* command) {
    // Only called for a call that succeeded: SOAP failures end the sign-in with -1 before.
    const ns2__ApiLoginUserRespose* out =
        SucceededReply(0, static_cast<CCMDLoginUser*>(command)->response.out, kActionType);
    if (out == nullptr) return;
    IConfDataContainer* container = m_link.Container();
    std::optional<SignInReply> reply = ReadSignInReply(*out);
    if (container == nullptr || !reply) {
        m_link.Report(kResultFailed, kActionType);
        return;
    }
    ThirdAccount account;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The settings remember the provider's name in full, although the request carried it cut
        // to 192 bytes.
        account.userName = m_userName;
        account.password = std::move(m_password);
        // Moving from a string leaves its content unspecified, so the member is emptied
        // explicitly.
        m_password.clear();
        account.accountType = m_accountType;
    }
    // The lambda is mutable because StoreThirdSignIn moves the password out of its captured
    // account and clears it.
    const bool posted = wsaction::PostToMain([container, reply = std::move(*reply), account]() mutable {
        StoreThirdSignIn(container, reply, account);
    });
    m_link.Report(posted ? 0 : kResultFailed, kActionType);
}
