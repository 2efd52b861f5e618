// Sign-in to the web service: with the account of the login settings (CLoginWebServiceAction)
// or with a Google or Facebook account (CThirdLoginWebServiceAction), which first asks the
// service for the matching service account ("syncThirdUser3") and then logs in with it.
//
// Threads: the owner creates, sets up and calls Excute, Cancel and Done on the main thread.
// Replies arrive in OnRequestResult on the runner's worker, which reports to the notify
// target there. What a successful sign-in stores (web-login flag, key code, login settings,
// user ids, file server) is posted to the main thread before the result is reported, so a
// receiver that passes the result on to the main thread finds it stored.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/actions/WebServiceAction.h"

class IConfDataContainer;

class CLoginWebServiceAction : public wsaction::CWebServiceAction {
public:
    static constexpr uint32_t kActionType = 1;

    CLoginWebServiceAction() = default;
    CLoginWebServiceAction(const CLoginWebServiceAction&) = delete;
    CLoginWebServiceAction& operator=(const CLoginWebServiceAction&) = delete;

    // Queues "loginUser" built from the login settings; false without container, runner or
    // configuration, or when nothing was queued.
    bool Excute() override;
    virtual ~CLoginWebServiceAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
};

class CThirdLoginWebServiceAction : public wsaction::CWebServiceAction {
public:
    static constexpr uint32_t kActionType = 1;

    CThirdLoginWebServiceAction() = default;
    CThirdLoginWebServiceAction(const CThirdLoginWebServiceAction&) = delete;
    CThirdLoginWebServiceAction& operator=(const CThirdLoginWebServiceAction&) = delete;

    // Queues "syncThirdUser3" with the stored account texts; false without container or
    // runner, or when nothing was queued. Its reply sends "loginUser" from the worker.
    bool Excute() override;
    virtual ~CThirdLoginWebServiceAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;

    // The account as the provider reported it, for the next Excute.
    void SetThirdLoginParam(const wchar_t* userName, const wchar_t* firstName, const wchar_t* lastName,
                            const wchar_t* type, const wchar_t* country, const wchar_t* ip);
    // 2 Google, 3 Facebook; stored as the login settings' AccountType after the sign-in.
    void SetAccountType(int32_t accountType);

private:
    void OnAccountSynced(CCMDBase* command);
    void OnLoggedIn(CCMDBase* command);

    std::mutex m_lock;  // the texts below: set on the main thread, read on the worker
    std::wstring m_userName;
    std::wstring m_firstName;
    std::wstring m_lastName;
    std::wstring m_type;
    std::wstring m_country;
    std::wstring m_ip;
    // The service account's password between "syncThirdUser3" and the stored sign-in; it is
    // handed to the login settings (and so to the credential store) and then dropped.
    std::string m_password;
    int32_t m_accountType = 0;
    std::string m_venderSign;  // taken from the configuration by Excute, for the follow-up login
};
