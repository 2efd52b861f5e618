// The session service: a component of the SessionManager module (CLSID_SessionManager2)
// that opens sessions to servers, accepts sessions for registered applications, routes
// every socket event to its session, and keeps a queue of events per session that the
// client drains on its own thread. Its own thread sweeps the sessions for time-outs and frees
// closed sessions after a grace period.
//
// Threads: created through the factory and started and stopped by its client; every
// interface operation may be called from any client thread. Socket events arrive on the two
// working threads. Locks, in the order they may nest: session map -> queue map; session map
// -> closed list; session map -> a session's own lock; queue map -> a session's own lock.
// The UDP accept map is never held together with the session map; the id table, the queues
// and the pools lock only inside the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/sessionmanager/AppManager.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/ISessionManager.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ListenManager.h"
#include "keystone/sessionmanager/RawAppManager.h"
#include "keystone/sessionmanager/Session.h"
#include "keystone/sessionmanager/SessionIdTable.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "keystone/sessionmanager/WorkingThread.h"

namespace SESSIONMGR {

class CWSessionManager : public ISessionManager,
                         public ISessionManager2,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public WBASELIB::WThread,
                         public IWTimer,
                         public INetworkMsgCallback {
public:
    // Objects of the pools are made this many at a time.
    static constexpr uint32_t kPoolBatch = 10;
    // Socket user values from here up belong to raw applications.
    static constexpr uint64_t kRawAppUserBase = 0x10000;

    // An accepted UDP session request not yet confirmed by a first packet.
    struct UdpAcceptItem {
        uint16_t localSessionId = 0;
        uint32_t sock = 0;
        uint32_t remoteIp = 0;
        uint16_t remotePort = 0;
        uint32_t localIp = 0;
        uint16_t localPort = 0;
        uint32_t tick = 0;
        uint16_t peerSessionId = 0;
        uint16_t appId = 0;
        uint8_t sessionType = 0;
        uint8_t securityType = 0;
        WBASE_NOTIFY notify{};
    };

    // Null for a null result pointer; otherwise the new object's non-delegating identity, or
    // null when it could not be made (0x80004003 without a factory).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    CWSessionManager(IUnknown* outer, IComponentFactory* factory);
    ~CWSessionManager() override;

    // IUnknown of both interfaces, forwarded to the controlling unknown.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    // Not used.
    int OnTimer(uint32_t timerId) override;

    // ISessionManager and ISessionManager2.
    HRESULT Start() override;
    HRESULT Stop() override;
    uint32_t AddUdpListen(uint32_t ip, uint16_t port) override;
    uint32_t AddTcpListen(uint32_t ip, uint16_t port) override;
    uint32_t AddUdpListen2(uint32_t ip, uint16_t port, signed char flag) override;
    HRESULT RemoveUdpListen(uint32_t listenId) override;
    uint32_t AddTcpListen2(uint32_t ip, uint16_t port, signed char flag) override;
    HRESULT RemoveTcpListen(uint32_t listenId) override;
    HRESULT GetAddrLink(char* text, uint32_t* length, signed char withTcp, signed char withUdp) override;
    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) override;
    HRESULT UnRegisterApplication(uint16_t appId) override;
    uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) override;
    HRESULT UnRegisterRawApplication(uint32_t rawAppId) override;
    WNET_EVENT* GetRawEvent(uint32_t rawAppId) override;
    HRESULT FreeRawEvent(uint32_t rawAppId, WNET_EVENT* event) override;
    uint16_t CreateSession(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                           WBASE_NOTIFY* notify) override;
    HRESULT Send(uint16_t sessionId, char* data, uint32_t length) override;
    HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) override;
    HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) override;
    HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) override;
    SESSION_EVENT* GetEvent(uint16_t sessionId) override;
    HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) override;
    HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) override;
    HRESULT SetSessionParam(uint16_t sessionId, int paramId, const char* value, int length) override;
    HRESULT GetSessionParam(uint16_t sessionId, int paramId, char* value, int* length) override;
    HRESULT CloseSession(uint16_t sessionId) override;
    HRESULT SetPreferAddr(uint32_t ip) override;
    uint16_t CreateSession2(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId) override;
    uint16_t CreateSession3(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId, signed char shareTcp) override;
    uint32_t ParseAndSortAddrLink(const char* addrLink, uint32_t accept, uint32_t order, void* reserved,
                                  SESSIONSRVADDRITEM** items) override;
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override;

    // INetworkMsgCallback: every event of every socket bound to the working threads.
    int OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) override;
    int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) override;

protected:
    // The manager thread: sweeps and the freeing of closed sessions.
    uint32_t ThreadProcEx() override;

private:
    template <class F>
    HRESULT WithSession(uint16_t sessionId, F&& f);
    // A session object with `id` (taken from the id table by the caller) and a fresh queue,
    // initialised; false (nothing kept, id untouched) when either cannot be had.
    bool AllocSession(uint16_t id, CWSession*& session, CSessionEventQueue*& queue);
    void ReturnSession(CWSession* session, CSessionEventQueue* queue);
    void DrainQueue(CSessionEventQueue* queue);

    bool ProcessSessionReq(uint32_t sock, WNET_EVENT* event);
    void AcceptUdpSession(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    void CheckUdpAccept();
    void CheckSessionTimeout();
    void FreeSession(CWSession* session);
    void FreeSessionList();
    void FreeExpiredClosedSessions();
    void CloseSessionOtherSocket(uint32_t sock, signed char tcp);
    // Traffic that is not session protocol, offered to the raw applications.
    bool OfferRawUdp(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    bool OfferRawTcp(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    void OnUdpData(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    void OnTcpData(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    void TellSharedSocketGone(uint32_t sock);

    struct QueueEntry {
        CSessionEventQueue* queue;
        CWSession* session;
    };
    struct ClosedEntry {
        CWSession* session;
        uint32_t tick;
    };

    std::atomic<bool> m_bStarted{false};
    SessionManagerSettings m_Settings;
    CGlobalConfig m_Config;
    CWorkingThreadManager m_WorkingThreads;
    CAppManager m_AppManager;
    CListenManager m_ListenManager;
    CRawAppManager m_RawAppManager;
    WBASE_NOTIFY m_TcpNotify{};
    WBASE_NOTIFY m_UdpNotify{};

    WBASELIB::WLock m_SessionLock;
    std::map<uint16_t, CWSession*> m_Sessions;
    WBASELIB::WLock m_QueueLock;
    std::map<uint16_t, QueueEntry> m_Queues;
    WBASELIB::WLock m_AcceptLock;
    std::map<uint16_t, UdpAcceptItem> m_UdpAccepts;
    WBASELIB::WLock m_ClosedLock;
    std::deque<ClosedEntry> m_Closed;

    WBASELIB::WElementAllocator<CWSession> m_SessionPool{kPoolBatch};
    WBASELIB::WElementAllocator<CSessionEventQueue> m_QueuePool{kPoolBatch};
    CSessionIdTable m_IdTable;
};

}  // namespace SESSIONMGR
