// The join sequence: from a selected room to being in it. Logs into the front server, turns the
// room number into a room id, logs into the room, opens the room's main session, enters the
// room (asking for the password when the room wants one), stores what the reply carries, starts
// the local devices and reports to its owner. While it runs it is the event sink's current
// callback; every step after the first is started by a reply or a session event. Main thread
// only. The owner keeps one action and reuses it for every join, and guards each run with its
// own timer.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/actions/IAction.h"
#include "core/actions/IStartupRoomNotify.h"
#include "core/container/IConfEventCallback.h"

class IConfDataContainer;
class CConfEventSink;

class CStartupRoomAction : public IConfEventCallback, public IAction {
public:
    static constexpr uint32_t kActionType = 4;
    // The enter-room refusal that asks for a password.
    static constexpr int kPasswordRequired = 8457;
    // A room login accepted without any server.
    static constexpr int kNoServiceList = 8454;
    // The room was entered but the container could not set it up (a local failure).
    static constexpr int kInitRoomFailed = -1;
    // Password answers tried per join before a refusal ends the run.
    static constexpr int kMaxPasswordRetries = 3;

    CStartupRoomAction() = default;
    virtual ~CStartupRoomAction();
    CStartupRoomAction(const CStartupRoomAction&) = delete;
    CStartupRoomAction& operator=(const CStartupRoomAction&) = delete;

    void SetDataContainer(IConfDataContainer* container) { m_pContainer = container; }
    void SetEventSink(CConfEventSink* sink) { m_pSink = sink; }
    void SetNotify(IStartupRoomNotify* notify) { m_pNotify = notify; }
    void SetFrontLogin(bool frontLogin) { m_bFrontLogin = frontLogin; }
    void SetUserEmail(std::string email) { m_strEmail = std::move(email); }

    // IConfEventCallback
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override;
    void OnFrontRoomLoginRep(int result, RoomInfo& room) override;
    void OnTransferRoomIDRep(int result, uint32_t roomId) override;
    void OnEnterRoomRep(int result, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts,
                        RoomInfo& room, RoomConfig& config, RoomUserInfo& self, VideoParam& video,
                        RoomSrvInfo& servers) override;
    void OnRoomLockedWaiting() override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionCreateFailed(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnSessionCreated(uint16_t session) override;
    void OnAVMPLoginResult(int result) override;
    void OnFileServerLoginResult(int result) override;

    // IAction
    void Cancel() override;
    virtual void CancelWithoutFreeEventCallback();
    void Done() override;
    bool Excute() override;
    virtual void OnEnterRoomFailed(int result);
    virtual void OnInitCompleteNotifyServer();

    // For the owner and tests.
    int GetPasswordRetryCount() const { return m_nPasswordRetries; }
    int GetPendingLoginCount() const { return m_nPendingLogins; }
    bool IsRoomInitialised() const { return m_bRoomInitialised; }

private:
    bool CreateLoginSession();
    void FrontUserLogin(uint16_t session);
    bool FrontRoomLogin(bool byRoomId);
    void CreateMainSession();
    void EnterRoom();
    void LeaveRoomIfInitialised();
    void FrontRoomLogout();
    void RoomLogout();
    void ReportResult(int result);

    bool m_bFrontLogin = false;
    int m_nPendingLogins = 0;
    int m_nPasswordRetries = 0;
    IConfDataContainer* m_pContainer = nullptr;
    CConfEventSink* m_pSink = nullptr;
    IStartupRoomNotify* m_pNotify = nullptr;
    bool m_bByRoomId = false;
    bool m_bRoomInitialised = false;
    std::string m_strEmail;
    // The result of the current run has been reported; a run reports it once.
    bool m_bResultReported = false;
};
