// The user's meetings on the web service: schedule one (CAddMeetingAction), delete the
// processing room (CDelMeetingAction) and fetch one page of the list into the container's
// room list (CGetMeetingLstAction); CKVtimeHelpert reads the service's time texts.
//
// Threads: the owner creates, sets up and calls Excute, Cancel and Done on the main thread.
// Replies arrive in OnRequestResult on the runner's worker, which reports to the notify
// target there; what a reply changes in the container (processing room, page record, room
// list) is posted to the main thread before the result is reported.
#pragma once

#include <cstdint>

#include "core/IAction.h"
#include "core/WebActionSupport.h"
#include "webservice/WebService.h"

class IConfDataContainer;

class CKVtimeHelpert {
public:
    // "%Y-%m-%d %H:%M:%S" read as UTC, in seconds since 1970, whatever the local time zone;
    // 0 for a null text or one that does not follow the pattern.
    static int64_t parse2TimeStamp(const char* text);
};

class CAddMeetingAction : public IAction, public IWebServiceCallback {
public:
    static constexpr uint32_t kActionType = 3;
    CAddMeetingAction() = default;
    void Cancel() override { m_link.Cancel(); }
    void Done() override { m_link.Done(); }
    // Queues "addRoominfo" built from the configuration's AddMeetingParam.
    bool Excute() override;
    virtual ~CAddMeetingAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;

    // The owner's collaborators, none owned; the notify target may be null.
    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetNotify(IActionNotify* notify) { m_link.SetNotify(notify); }
    void SetWebService(CWebService* service) { m_link.SetWebService(service); }

private:
    wsaction::CWebActionLink m_link;
};

class CDelMeetingAction : public IAction, public IWebServiceCallback {
public:
    static constexpr uint32_t kActionType = 6;
    CDelMeetingAction() = default;
    void Cancel() override { m_link.Cancel(); }
    void Done() override { m_link.Done(); }
    // Queues "delRoom" for the container's processing room.
    bool Excute() override;
    virtual ~CDelMeetingAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;

    // The owner's collaborators, none owned; the notify target may be null.
    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetNotify(IActionNotify* notify) { m_link.SetNotify(notify); }
    void SetWebService(CWebService* service) { m_link.SetWebService(service); }

private:
    wsaction::CWebActionLink m_link;
};

class CGetMeetingLstAction : public IAction, public IWebServiceCallback {
public:
    static constexpr uint32_t kActionType = 7;
    static constexpr int kDefaultPageSize = 100;
    CGetMeetingLstAction() = default;
    void Cancel() override { m_link.Cancel(); }
    void Done() override { m_link.Done(); }
    // The first page of 100 meetings.
    bool Excute() override;
    virtual ~CGetMeetingLstAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    // Queues "getRoominfo" for one page (pages count from 1); page 1 replaces the room list,
    // later pages are appended to it.
    bool Excute(int pageNo, int pageSize);

    // The owner's collaborators, none owned; the notify target may be null.
    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetNotify(IActionNotify* notify) { m_link.SetNotify(notify); }
    void SetWebService(CWebService* service) { m_link.SetWebService(service); }

private:
    wsaction::CWebActionLink m_link;
};
