// Four one-request actions with a callback of their own each: the meeting invitation mail
// (CMailAction), a mail from one of the service's templates (CSendGeneralAction), the user's
// invitation text (CGetUserInviteContentV2Action) and the newest client version
// (CGetClientVersion). Each fetches the runner from the container at the call.
//
// Threads: the owner sets the container and callback and calls the send operation on the
// main thread. The callback runs on the runner's worker; these actions touch nothing of the
// container there.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "webservice/WebService.h"
#include "webservice/commands/Commands.h"

class IConfDataContainer;

class IMailActionCallBack {
public:
    // result: (SOAP status << 16) | (the service's code & 0xFFFF); 0 is success.
    virtual void OnSendEmailResult(long result) = 0;

protected:
    ~IMailActionCallBack() = default;
};

class ISendGeneralEmailCallback {
public:
    // `text`: the reply's "failed" text (UTF-8) when the service answered, else empty.
    virtual void OnSendGeneralEmailResult(long result, std::string text) = 0;

protected:
    ~ISendGeneralEmailCallback() = default;
};

class IGetUserInviteContentV2Callback {
public:
    // `content`: the invitation text (UTF-8) when the result is 0, else empty.
    virtual void OnGetUserInviteContentV2Result(long result, std::string content) = 0;

protected:
    ~IGetUserInviteContentV2Callback() = default;
};

class IGetClientVersionCallback {
public:
    // `command` is the runner's copy, its response readable during the call only.
    virtual void OnGetClientVersionResult(long result, CCMDGetClientVersion& command) = 0;

protected:
    ~IGetClientVersionCallback() = default;
};

// The container and callback of one of these actions, set on the main thread and read by
// the worker.
template <class Callback>
class CMailActionLink {
public:
    void SetDataContainer(IConfDataContainer* container) { m_container = container; }
    void SetCallback(Callback* callback) { m_callback = callback; }
    IConfDataContainer* Container() const { return m_container; }
    Callback* GetCallback() const { return m_callback; }
    void Done() { m_callback = nullptr; }
    void Cancel() {
        m_callback = nullptr;
        m_container = nullptr;
    }

private:
    std::atomic<IConfDataContainer*> m_container{nullptr};
    std::atomic<Callback*> m_callback{nullptr};
};

class CMailAction : public IWebServiceCallback {
public:
    static constexpr int32_t kCommandType = CCMDInviteMeeting::kType;

    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    virtual ~CMailAction() = default;

    // Queues "sendMails"; a null subject or information is sent as absent, so is a null
    // time-zone text. False for a null recipient, without container or runner, or when
    // nothing was queued.
    bool SendEMail(const wchar_t* sendTo, const wchar_t* subject, const wchar_t* information, uint32_t roomId,
                   int timeZone, int daylightSavingTime, const wchar_t* timeZoneInfo);

    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetCallback(IMailActionCallBack* callback) { m_link.SetCallback(callback); }
    void Done() { m_link.Done(); }
    void Cancel() { m_link.Cancel(); }

private:
    CMailActionLink<IMailActionCallBack> m_link;
};

class CSendGeneralAction : public IWebServiceCallback {
public:
    static constexpr int32_t kCommandType = CCMDSendGeneralEmail::kType;

    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    virtual ~CSendGeneralAction() = default;

    // Queues "sendGeneralMail" with the signed-in user's key code; null texts are sent as
    // absent. False without container or runner, or when nothing was queued.
    bool SendGeneralEmail(const wchar_t* sendTo, const wchar_t* type, const wchar_t* subject,
                          const wchar_t* paramJson);

    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetCallback(ISendGeneralEmailCallback* callback) { m_link.SetCallback(callback); }
    void Done() { m_link.Done(); }
    void Cancel() { m_link.Cancel(); }

private:
    CMailActionLink<ISendGeneralEmailCallback> m_link;
};

class CGetUserInviteContentV2Action : public IWebServiceCallback {
public:
    static constexpr int32_t kCommandType = CCMDGetUserInviteContentV2::kType;

    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    virtual ~CGetUserInviteContentV2Action() = default;

    // Queues "getUserInviteContentV2"; the caller gives the application key. Null texts are
    // sent as absent. False without container or runner, or when nothing was queued.
    bool GetUserInviteContent(const wchar_t* venderSign, const wchar_t* email, const wchar_t* type,
                              const wchar_t* userId);

    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetCallback(IGetUserInviteContentV2Callback* callback) { m_link.SetCallback(callback); }
    void Done() { m_link.Done(); }
    void Cancel() { m_link.Cancel(); }

private:
    CMailActionLink<IGetUserInviteContentV2Callback> m_link;
};

class CGetClientVersion : public IWebServiceCallback {
public:
    static constexpr int32_t kCommandType = CCMDGetClientVersion::kType;

    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    virtual ~CGetClientVersion() = default;

    // Queues "getClientVersion"; the request carries the low 32 bits of `versionBuildNum`
    // and no key code. False without container or runner, or when nothing was queued.
    bool GetClientVersion(uint32_t clientType, const wchar_t* language, uint64_t versionBuildNum);

    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetCallback(IGetClientVersionCallback* callback) { m_link.SetCallback(callback); }
    void Done() { m_link.Done(); }
    void Cancel() { m_link.Cancel(); }

private:
    CMailActionLink<IGetClientVersionCallback> m_link;
};
