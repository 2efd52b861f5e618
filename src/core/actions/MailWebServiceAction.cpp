/*
 * Sends four kinds of request to the web service and passes the replies to the caller's callback.
 * A send operation takes the runner from the container, converts the wide texts to bounded UTF-8,
 * points the command's request at those local strings and queues it with the action itself as
 * receiver. The reply comes back in OnRequestResult, where ResultOf folds SOAP status and service
 * code into one number. The container must be set before a send, and the action must stay alive
 * while a reply can still arrive.
 */
#include "core/actions/MailWebServiceAction.h"

#include <optional>
#include <string>

#include "core/actions/WebActionSupport.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"

namespace {

using wsaction::kResultFailed;

// Request limits, in bytes of UTF-8.
constexpr size_t kSendToBytes = 1023;
constexpr size_t kSubjectBytes = 1023;
constexpr size_t kInformationBytes = 2047;
constexpr size_t kTimeZoneInfoBytes = 99;
constexpr size_t kTemplateBytes = 99;
constexpr size_t kParamJsonBytes = 1023;
constexpr size_t kKeyCodeBytes = 255;
constexpr size_t kInviteTextBytes = 99;
constexpr size_t kLanguageBytes = 99;

// A caller's text as UTF-8, or nothing for a null one (sent as absent).
std::optional<std::string> Optional(const wchar_t* text, size_t maxBytes) {
    // Null and empty stay apart: a null pointer gives no value, which Member turns into a null
    // request member, while an empty text gives a value and so a non-null pointer.
    if (text == nullptr) return std::nullopt;
    return wsaction::Utf8Cut(text, maxBytes);
}

// The pointer leads into the optional's own string and is good only while that optional lives
// unchanged. Hence the reference: a pointer into a by-value copy would dangle on return.
char* Member(std::optional<std::string>& text) {
    return text ? text->data() : nullptr;
}

// The runner of the container, or null.
CWebService* RunnerOf(IConfDataContainer* container) {
    return container != nullptr ? container->GetWebService() : nullptr;
}

// The result of a reply: the SOAP status alone when the call failed, the service's code
// otherwise. A reply without "out" (or, where `codeRequired`, without "code") confirms
// nothing and is a failure.
template <class Bean>
int32_t ResultOf(int soapStatus, const Bean* out, bool codeRequired) {
    // With a nonzero SOAP status `out` is not looked at, so it may be null. With status 0 a null
    // `out` gives kResultFailed in both modes, while a null code does so only with `codeRequired`.
    // By the format the callbacks document, a service code of 5 comes out as 5 and a SOAP status
    // of 2 as 131072.
    if (soapStatus != 0) return wsaction::WebResult(soapStatus, 0);
    if (out == nullptr || (codeRequired && out->code == nullptr)) return kResultFailed;
    return wsaction::WebResult(0, wsaction::DecimalCode(out->code));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMailAction

bool CMailAction::SendEMail(const wchar_t* sendTo, const wchar_t* subject, const wchar_t* information,
                            uint32_t roomId, int timeZone, int daylightSavingTime,
                            const wchar_t* timeZoneInfo) {
    if (sendTo == nullptr) return false;
    IConfDataContainer* container = m_link.Container();
    CWebService* service = RunnerOf(container);
    if (service == nullptr) return false;

    // These locals own the bytes the request points at, so they have to live until AsyncRequest
    // has returned; a temporary in their place would leave a dangling pointer.
    std::string to = wsaction::Utf8Cut(sendTo, kSendToBytes);
    // Empty texts reach the service as absent members.
    std::string subjectText = wsaction::Utf8Cut(subject, kSubjectBytes);
    std::string informationText = wsaction::Utf8Cut(information, kInformationBytes);
    std::optional<std::string> zoneText = Optional(timeZoneInfo, kTimeZoneInfoBytes);
    std::string keyCode;
    // The container needs no test of its own: RunnerOf gives null for a null container, so a
    // runner in hand proves there is one.
    container->GetKeyCode(keyCode);

    CCMDInviteMeeting cmd;
    cmd.request.sendTo = to.data();
    cmd.request.roomId = static_cast<int>(roomId);
    cmd.request.subject = subjectText.data();
    cmd.request.information = informationText.data();
    cmd.request.timeZone = timeZone;
    cmd.request.daylightSavingTime = daylightSavingTime;
    cmd.request.timeZoneInfo = Member(zoneText);
    cmd.request.keyCode = keyCode.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CMailAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    // The type is checked before the cast because static_cast verifies nothing; a command of
    // another type is dropped without calling back.
    if (command == nullptr || command->GetType() != kCommandType) return;
    const int32_t result =
        ResultOf(soapStatus, static_cast<CCMDInviteMeeting*>(command)->response.out, /*codeRequired=*/true);
    // The callback is read once into a local, so a Done or Cancel on the main thread cannot make
    // it null between test and call. A call already past the test still goes through, so its
    // target has to outlive it.
    if (IMailActionCallBack* callback = m_link.GetCallback()) callback->OnSendEmailResult(result);
}

// ---------------------------------------------------------------------------------------------
// CSendGeneralAction

bool CSendGeneralAction::SendGeneralEmail(const wchar_t* sendTo, const wchar_t* type, const wchar_t* subject,
                                          const wchar_t* paramJson) {
    IConfDataContainer* container = m_link.Container();
    CWebService* service = RunnerOf(container);
    if (service == nullptr) return false;

    std::optional<std::string> to = Optional(sendTo, kSendToBytes);
    std::optional<std::string> templateName = Optional(type, kTemplateBytes);
    std::optional<std::string> subjectText = Optional(subject, kSubjectBytes);
    std::optional<std::string> params = Optional(paramJson, kParamJsonBytes);
    std::string keyCode;
    LoginParam login;
    // Unlike SendEMail, this takes the key code from the stored login record. Without a
    // configuration or a readable record it stays empty and the mail is queued all the same.
    if (IConfConfig* config = container->GetConfConfig();
        config != nullptr && config->ReadLoginParam(login)) {
        keyCode = wsaction::Utf8Cut(login.KeyCode, kKeyCodeBytes);
    }

    CCMDSendGeneralEmail cmd;
    cmd.request.sendTo = Member(to);
    cmd.request.type = Member(templateName);
    cmd.request.subject = Member(subjectText);
    cmd.request.paramJson = Member(params);
    cmd.request.keyCode = keyCode.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CSendGeneralAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    if (command == nullptr || command->GetType() != kCommandType) return;
    const ns2__ApiSendMailsRespose* out = static_cast<CCMDSendGeneralEmail*>(command)->response.out;
    const int32_t result = ResultOf(soapStatus, out, /*codeRequired=*/true);
    std::string failed;
    // The text is copied whenever the call itself went through, even if the service's code is
    // nonzero or absent, so the callback can get an error result and a text together.
    if (soapStatus == 0 && out != nullptr && out->failed != nullptr) failed = out->failed;
    if (ISendGeneralEmailCallback* callback = m_link.GetCallback()) {
        callback->OnSendGeneralEmailResult(result, std::move(failed));
    }
}

// ---------------------------------------------------------------------------------------------
// CGetUserInviteContentV2Action

bool CGetUserInviteContentV2Action::GetUserInviteContent(const wchar_t* venderSign, const wchar_t* email,
                                                         const wchar_t* type, const wchar_t* userId) {
    CWebService* service = RunnerOf(m_link.Container());
    if (service == nullptr) return false;

    std::optional<std::string> sign = Optional(venderSign, kInviteTextBytes);
    std::optional<std::string> address = Optional(email, kInviteTextBytes);
    std::optional<std::string> templateName = Optional(type, kInviteTextBytes);
    std::optional<std::string> user = Optional(userId, kInviteTextBytes);
    CCMDGetUserInviteContentV2 cmd;
    cmd.request.venderSign = Member(sign);
    cmd.request.email = Member(address);
    cmd.request.type = Member(templateName);
    cmd.request.userId = Member(user);
    return service->AsyncRequest(&cmd, this) != 0;
}

void CGetUserInviteContentV2Action::OnRequestResult(unsigned int /*taskId*/, int soapStatus,
                                                    CCMDBase* command) {
    if (command == nullptr || command->GetType() != kCommandType) return;
    const ns2__UserInviteContentRespose* out =
        static_cast<CCMDGetUserInviteContentV2*>(command)->response.out;
    // An absent code counts as 0 here.
    const int32_t result = ResultOf(soapStatus, out, /*codeRequired=*/false);
    std::string content;
    // A result of 0 implies a non-null `out`, since ResultOf answers a missing one with
    // kResultFailed; this holds as long as that constant is not 0.
    if (result == 0 && out->content != nullptr) content = out->content;
    if (IGetUserInviteContentV2Callback* callback = m_link.GetCallback()) {
        callback->OnGetUserInviteContentV2Result(result, std::move(content));
    }
}

// ---------------------------------------------------------------------------------------------
// CGetClientVersion

bool CGetClientVersion::GetClientVersion(uint32_t clientType, const wchar_t* language,
                                         uint64_t versionBuildNum) {
    // Narrowing example for the build number below: 4294967301 (0x100000005) is sent as 5, and
    // 4294967295 as -1.
    CWebService* service = RunnerOf(m_link.Container());
    if (service == nullptr) return false;

    std::optional<std::string> languageText = Optional(language, kLanguageBytes);
    char noKey[] = "";  // reaches the service as absent
    CCMDGetClientVersion cmd;
    cmd.request.clientType = static_cast<int>(clientType);
    cmd.request.language = Member(languageText);
    // The request's number is 32 bits wide: the low 32 bits go.
    cmd.request.versionBuildNum = static_cast<int>(static_cast<uint32_t>(versionBuildNum));
    cmd.request.keyCode = noKey;
    return service->AsyncRequest(&cmd, this) != 0;
}

void CGetClientVersion::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    if (command == nullptr || command->GetType() != kCommandType) return;
    // The callback gets the command on failure too, and `response.out` may be null then, so it has
    // to look at the result before reading the reply.
    auto* cmd = static_cast<CCMDGetClientVersion*>(command);
    const int32_t result = ResultOf(soapStatus, cmd->response.out, /*codeRequired=*/false);
    if (IGetClientVersionCallback* callback = m_link.GetCallback())
        callback->OnGetClientVersionResult(result, *cmd);
}
