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

#include "core/actions/WebServiceAction.h"

class IConfDataContainer;

class CKVtimeHelpert {
public:
    // "%Y-%m-%d %H:%M:%S" read as UTC, in seconds since 1970, whatever the local time zone;
    // 0 for a null text or one that does not follow the pattern.
    static int64_t parse2TimeStamp(const char* text);
};

class CAddMeetingAction : public wsaction::CWebServiceAction {
public:
    static constexpr uint32_t kActionType = 3;
    CAddMeetingAction() = default;
    // Queues "addRoominfo" built from the configuration's AddMeetingParam.
    bool Excute() override;
    virtual ~CAddMeetingAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
};

class CDelMeetingAction : public wsaction::CWebServiceAction {
public:
    static constexpr uint32_t kActionType = 6;
    CDelMeetingAction() = default;
    // Queues "delRoom" for the container's processing room.
    bool Excute() override;
    virtual ~CDelMeetingAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
};

class CGetMeetingLstAction : public wsaction::CWebServiceAction {
public:
    static constexpr uint32_t kActionType = 7;
    static constexpr int kDefaultPageSize = 100;
    CGetMeetingLstAction() = default;
    // The first page of 100 meetings.
    bool Excute() override;
    virtual ~CGetMeetingLstAction() = default;
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    // Queues "getRoominfo" for one page (pages count from 1); page 1 replaces the room list,
    // later pages are appended to it.
    bool Excute(int pageNo, int pageSize);
};
