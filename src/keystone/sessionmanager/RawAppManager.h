// Raw applications: clients of the session manager that take traffic which is not session
// protocol from its listening sockets, UDP datagrams and accepted TCP connections whose first
// bytes begin with a registered pattern. Each application keeps the events it took in a
// queue that its client drains with GetRawEvent; a TCP application reads its connections on
// a working thread of its own, paused while its client lags far behind.
//
// Threads: the session manager creates the manager, calls Init and Release on its own
// thread. Register, UnRegister, GetRawEvent and FreeRawEvent come from client threads; the
// Offer calls from the manager's working threads; later events of a connection that was
// taken over from the application's own thread. The map is guarded by the manager's lock
// (taken before an application's lock); each queue by its application's lock. The client's
// notify is called with those locks held, so it should only record the event.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/WorkingThread.h"

class IWNetwork;
struct WNET_EVENT;

namespace SESSIONMGR {

class RawApplication final : public INetworkMsgCallback {
public:
    // A TCP application's thread stops reading above this many queued events, and reads
    // again once the client has taken the queue below kResumeBelow.
    static constexpr uint32_t kPauseAbove = 4999;
    static constexpr uint32_t kResumeBelow = 2500;
    // A UDP datagram finding this many unread events queued is dropped.
    static constexpr uint32_t kUdpQueueLimit = 5000;

    // `returnNotify` is where the application's connections report once it is gone (the
    // manager's TCP working thread, which closes connections no application owns).
    RawApplication(uint32_t id, const SESSIONRAWAPP& app, const WBASE_NOTIFY& notify, IWNetwork* network,
                   const WBASE_NOTIFY& returnNotify);
    // Stops the working thread, hands the connections back and frees every queued event.
    ~RawApplication();
    // Closes the connections it took over and still holds; for a manager that stops, whose
    // threads could no longer take them back.
    void CloseConnections();
    RawApplication(const RawApplication&) = delete;
    RawApplication& operator=(const RawApplication&) = delete;

    // Starts the working thread of a TCP application (nothing for UDP only); false when it
    // does not start.
    bool Start(WBASELIB::WElementAllocator<WBASE_MSG>* allocator, WBASELIB::WLock* tcpOrderLock,
               uint32_t waitMs);

    uint32_t Id() const { return m_nId; }
    bool WantsTcp() const { return m_App.tcp != 0; }
    bool WantsUdp() const { return m_App.udp != 0; }
    // Data longer than the pattern that begins with it (bytewise, or ignoring letter case).
    bool Match(const uint8_t* data, uint32_t length) const;

    // Queues a UDP data event and notifies the client; false (event not kept) when the
    // queue is full.
    bool QueueUdpEvent(WNET_EVENT* event);
    // Moves the connection of `socket` to this application and queues its first event.
    void TakeOver(uint32_t socket, WNET_EVENT* event);
    // Queues an event of a connection the application owns and notifies the client.
    void QueueTcpEvent(WNET_EVENT* event);
    // The oldest queued event (the caller owns it), or null; resumes a paused thread once
    // fewer than kResumeBelow are left.
    WNET_EVENT* PopEvent();

    // Events of the connections it owns, on its own working thread.
    int OnUdpNetworkMsg(uint32_t socketId, WNET_EVENT* event, signed char& release) override;
    int OnTcpNetworkMsg(uint32_t socketId, WNET_EVENT* event, signed char& release) override;

private:
    void Notify(const WNET_EVENT* event);

    const uint32_t m_nId;
    SESSIONRAWAPP m_App;
    const WBASE_NOTIFY m_Notify;
    IWNetwork* const m_pNetwork;
    const WBASE_NOTIFY m_ReturnNotify;
    WBASELIB::WLock m_Lock;
    std::deque<WNET_EVENT*> m_Events;
    std::set<uint32_t> m_Sockets;  // connections taken over and not yet reported closed
    bool m_bPaused = false;
    bool m_bDropping = false;
    CWorkingThread m_Thread;
};

class CRawAppManager {
public:
    // Raw application ids start here, above every session id, so a socket's user value
    // tells a session's connection from an application's.
    static constexpr uint32_t kFirstId = 65536;
    // Longest pattern: the registration record holds 32 pattern bytes.
    static constexpr uint32_t kMaxPattern = 32;

    CRawAppManager() = default;
    ~CRawAppManager();
    CRawAppManager(const CRawAppManager&) = delete;
    CRawAppManager& operator=(const CRawAppManager&) = delete;

    // True when both are given.
    bool Init(IWNetwork* network, WBASELIB::WElementAllocator<WBASE_MSG>* allocator);
    // The manager's TCP working thread, which takes back the connections of an application
    // that is gone; and the longest wait of the applications' working threads. Set before
    // the first registration.
    void SetManagerTcpNotify(const WBASE_NOTIFY& notify) { m_ManagerTcpNotify = notify; }
    void SetWaitMs(uint32_t ms) { m_nWaitMs = ms; }
    // Held by the manager's TCP working thread and every application's from popping an
    // event to handing it over.
    WBASELIB::WLock* TcpOrderLock() { return &m_TcpOrderLock; }
    // Closes the applications' connections and destroys every application.
    void Release();

    // The new id (65536, 65537, ...); 0 for null pointers, a pattern longer than 32 bytes,
    // or an application whose working thread does not start.
    uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify);
    // Destroys the application; unknown ids are ignored.
    void UnRegisterRawApplication(uint32_t id);
    // The oldest queued event of the application, null when none or unknown; give it back
    // with FreeRawEvent.
    WNET_EVENT* GetRawEvent(uint32_t id);
    // Frees the event (null is ignored).
    void FreeRawEvent(uint32_t id, WNET_EVENT* event);

    // Whether an application took the event. `release` is 1 on entry and 0 when an
    // application keeps the event.
    bool OnUdpNetworkMsg(uint32_t socket, WNET_EVENT* event, signed char& release);
    bool OnTcpNetworkMsg(uint32_t socket, WNET_EVENT* event, signed char& release);

private:
    IWNetwork* m_pNetwork = nullptr;
    WBASELIB::WElementAllocator<WBASE_MSG>* m_pAllocator = nullptr;
    WBASE_NOTIFY m_ManagerTcpNotify{};
    uint32_t m_nWaitMs = 2000;
    WBASELIB::WLock m_TcpOrderLock;
    WBASELIB::WLock m_Lock;
    uint32_t m_nNextId = kFirstId;
    std::map<uint32_t, std::unique_ptr<RawApplication>> m_Apps;
};

}  // namespace SESSIONMGR
