/*
 * Runs one viewing session on a worker thread. Session callbacks and new settings are queued as
 * messages; the worker takes them in turn, drains the session's events and so drives the login:
 * the request goes out once the session exists, and an accepting reply creates the connection that
 * receives the RFB data. An RFB exception ends the worker and is reported as a close. The settings
 * lock covers the settings and the connection pointer shared with callers, while the session lock
 * holds the worker back until StartView has set up the session.
 */
#include "appshare/view/VncViewMP.h"

#include "keystone/framework/ComponentInstance.h"

#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/view/VNCViewConnection.h"
#include "appshare/vncmp/VncMpLog.h"
#include "keystone/baselib/WTime.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

// Bounds the wait for a message, so the update time-out is checked even when the queue is silent:
// with the default of 5000 ms, a missing update is noticed after about 5 to 7 seconds.
constexpr uint32_t kWaitMillis = 2000;

std::mutex g_tickLock;
CVncViewMP::TickSource g_tick;

CVncViewMP::TickSource currentTick() {
    std::lock_guard<std::mutex> g(g_tickLock);
    return g_tick;
}

}  // namespace

void VNCClient_GetDefaultConfig(VNCViewConfig* config) {
    if (!config) return;
    std::memset(config, 0, sizeof *config);
    config->bumpScroll = 1;
}

// Each viewer copies the source when constructed, so a change affects only viewers made later.
void CVncViewMP::SetTickSource(TickSource tick) {
    std::lock_guard<std::mutex> g(g_tickLock);
    g_tick = std::move(tick);
}

CVncViewMP::CVncViewMP(IUnknown* outer, IComponentFactory* factory)
    : FRAMEWORKSDK::CFrameUnknown("VncViewMP", outer, factory),
      CVncMpSession("VNC view", "CVncViewMP"),
      m_Tick(currentTick()) {
    m_MsgQueue.SetAllocator(&m_MsgPool);
    VNCClient_GetDefaultConfig(&m_Config);
}

// StopView needs the session manager to close the session, so the interfaces are released after
// it. If the viewer was stopped before, the session id is already 0 and the connection null, and
// those steps are skipped.
CVncViewMP::~CVncViewMP() {
    StopView();
    ReleaseInterfaces();
}

uint32_t CVncViewMP::now() const {
    return m_Tick ? m_Tick() : WBASELIB::GetTickCount();
}

FRAMEWORKSDK::INonDelegatingUnknown* CVncViewMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<CVncViewMP>(outer, factory, result);
}

HRESULT CVncViewMP::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), out);
    if (iid == IID_IImageGetter) return GetComponentInterface(static_cast<IImageGetter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CVncViewMP::Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) {
    return TakeInterfaces(sessionManager, GetComponentFactory(), notify);
}

HRESULT CVncViewMP::StartView(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId,
                              uint32_t checkCode, uint16_t appId, const char* addrLink,
                              const VNCViewConfig* config) {
    VncMpLogPrint("StartView LocalUserID:%d  RemoteUserID:%d\n", int(localUserId), int(remoteUserId));
    if (!addrLink || !config || !m_pSessionManager) return E_POINTER;
    // The ids and settings must be in place before the session is created, because
    // OnSessionCreated sends them from the worker thread.
    m_ServerGuid = serverGuid;
    m_dwLocalUserId = localUserId;
    m_dwRemoteUserId = remoteUserId;
    m_dwCheckCode = checkCode;
    m_wAppId = appId;
    {
        std::lock_guard<std::mutex> g(m_ConfigLock);
        m_Config = *config;
    }
    m_bRunning = true;
    m_bStopRequested = false;
    SetThreadName("ShareView");
    StartThread();
    // The worker already runs, and a session event may be queued before CreateSession returns.
    // HandleMsg takes the same lock, so it sees the event only with the id and the processor
    // ready. The callback merely posts and needs no lock.
    std::lock_guard<std::mutex> g(m_SessionLock);
    const WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&CVncViewMP::SessionCallback, kMsgSession,
                                                             reinterpret_cast<uint64_t>(this));
    WBASE_NOTIFY copy = notify;
    const uint16_t id = m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_CONTROL, appId, &copy);
    m_wSessionId = id;
    // After a failure from here on the worker keeps running until StopView.
    if (id == 0) return E_FAIL;
    if (!m_Processor.Init(m_pSessionManager, m_pMemoryAllocator, this, id, kReceiveCapacity)) return E_FAIL;
    return S_OK;
}

HRESULT CVncViewMP::SetConfig(const VNCViewConfig* config) {
    if (!config) return E_POINTER;
    // The copy belongs to the message once it is posted, and FreeMsg deletes it. The worker
    // applies it later, so GetConfig may still return the old settings for a moment.
    auto* copy = new VNCViewConfig(*config);
    if (!PostMsg(kMsgConfig, reinterpret_cast<uint64_t>(copy), 0)) delete copy;
    return S_OK;
}

HRESULT CVncViewMP::GetConfig(VNCViewConfig* config) {
    if (!config) return E_POINTER;
    // Also keeps the connection alive during the call: StopView has to take this lock to detach it
    // before deleting it.
    std::lock_guard<std::mutex> g(m_ConfigLock);
    if (m_pConnection)
        m_pConnection->GetConfigLocked(config);
    else
        *config = m_Config;
    return S_OK;
}

HRESULT CVncViewMP::StopView() {
    VncMpLogPrint("StopView\n");
    m_bLoggedIn = false;
    // Cleared before the worker is told to stop, so that its exit is not reported as a close.
    m_bRunning = false;
    // Taking the id by exchange lets one call alone say goodbye and close the session. It also
    // ends the worker's event loop, which compares the id on each round.
    const uint16_t id = m_wSessionId.exchange(0);
    if (id && m_pSessionManager) {
        // The byes travel over the session, so they go out before it is closed.
        m_Processor.WriteViewBye(m_ServerGuid, m_dwLocalUserId, m_dwRemoteUserId);
        m_Processor.WriteViewBye(m_ServerGuid, m_dwLocalUserId, m_dwRemoteUserId);
        m_pSessionManager->CloseSession(id);
    }
    m_bStopRequested = true;
    // Wakes the worker from its wait, which could otherwise last up to 2000 ms after the flag is
    // set.
    PostMsg(kMsgStop, 0, 0);
    StopThread();
    while (ThreadMsg* msg = m_MsgQueue.PopMsg(0)) FreeMsg(msg);
    m_Processor.Release();
    CVNCViewConnection* connection;
    {
        // The worker has ended by now. Detaching the pointer under the lock makes GetConfig fall
        // back to m_Config, and the connection can then be deleted outside the lock.
        std::lock_guard<std::mutex> g(m_ConfigLock);
        connection = m_pConnection;
        m_pConnection = nullptr;
    }
    if (connection) {
        connection->close("Close");
        delete connection;
    }
    return S_OK;
}

int CVncViewMP::SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    // Here `user` is the viewer itself, so the session must be closed before the viewer goes away;
    // StopView in the destructor sees to that.
    reinterpret_cast<CVncViewMP*>(user)->PostMsg(msgId, wParam, lParam);
    return 1;
}

// Stamps the message with the current tick, from which HandleMsg measures the worker's lag. On
// false the caller still owns what wParam points to.
bool CVncViewMP::PostMsg(uint32_t msgId, uint64_t wParam, int64_t lParam) {
    ThreadMsg* msg = m_MsgPool.Alloc();
    if (!msg) return false;
    *msg = ThreadMsg{msgId, wParam, lParam, now()};
    if (m_MsgQueue.PushMsg(msg)) return true;
    m_MsgPool.Free(msg);
    return false;
}

void CVncViewMP::FreeMsg(ThreadMsg* msg) {
    // Settings messages own their wParam; for the other kinds it is left alone.
    if (msg->msgId == kMsgConfig) delete reinterpret_cast<VNCViewConfig*>(msg->wParam);
    m_MsgPool.Free(msg);
}

uint32_t CVncViewMP::ThreadProcEx() {
    try {
        while (!m_bStopRequested) {
            ThreadMsg* msg = m_MsgQueue.PopMsg(kWaitMillis);
            if (msg) {
                try {
                    HandleMsg(*msg);
                } catch (...) {
                    FreeMsg(msg);
                    // Passed on to the outer handler, which ends the loop: after an RFB failure
                    // the stream is not read further.
                    throw;
                }
                FreeMsg(msg);
            }
            // The worker reads the pointer without the lock: it alone sets it, and StopView clears
            // it only after the thread has stopped.
            if (m_pConnection && !m_bStopRequested) m_pConnection->CheckUpdateTimeout();
        }
    } catch (rdr::Exception& e) {
        VncMpLogPrint("Exception:%s.\n", e.str());
    }
    // Still set when the loop ended through an exception rather than StopView, so the owner learns
    // that the view is gone.
    if (m_bRunning) Notify(kNotifyClosed);
    return 0;
}

void CVncViewMP::HandleMsg(const ThreadMsg& msg) {
    // The time the message spent in the queue is the measure of lag. The flag is set before the
    // message is handled, so an update ending in it is already held back, and a fresh message
    // clears the flag again.
    if (m_pConnection) m_pConnection->SetBusyFlag(now() - msg.tick > kBusyDelayMs);
    if (msg.msgId == kMsgConfig) {
        const VNCViewConfig* config = reinterpret_cast<const VNCViewConfig*>(msg.wParam);
        {
            std::lock_guard<std::mutex> g(m_ConfigLock);
            // Kept here as well as in the connection, so settings that arrive before the login
            // reach the connection made later.
            m_Config = *config;
        }
        if (m_pConnection) {
            // Called outside the block above because it takes the settings lock itself, and a
            // std::mutex must not be locked twice by one thread.
            m_pConnection->SetConfig(*config);
            m_pConnection->ApplyConfig();
        }
    } else if (msg.msgId == kMsgSession) {
        std::lock_guard<std::mutex> g(m_SessionLock);
        const uint16_t sessionId = uint16_t(msg.lParam);
        // Drops notifications still queued for a session that has since been closed or replaced.
        if (sessionId == 0 || sessionId != m_wSessionId.load()) {
            VncMpLogPrint("error,CVncViewMP::pMsg->lParam=%d, m_wSessionID=%d.\n", int(msg.lParam),
                          int(m_wSessionId.load()));
            return;
        }
        // Every waiting event is taken: one left behind would hold back the update it carries.
        while (m_pSessionManager && sessionId == m_wSessionId.load()) {
            SESSION_EVENT* event = m_pSessionManager->GetEvent(sessionId);
            if (!event) break;
            try {
                ProcessSessionEvent(*event);
            } catch (...) {
                // The event goes back to the session manager on this path too, before the
                // exception ends the worker.
                m_pSessionManager->FreeEvent(sessionId, event);
                throw;
            }
            m_pSessionManager->FreeEvent(sessionId, event);
        }
        uint64_t wParam = 0;
        int64_t lParam = 0;
        // Asked after the events are drained, since they may have changed the picture's size;
        // several changes in one batch give a single notification.
        if (m_pConnection && m_pConnection->CheckViewSize(wParam, lParam))
            Notify(kNotifyViewSize, wParam, lParam);
    }
}

void CVncViewMP::OnSessionCreated() {
    m_Processor.WriteViewReq(m_ServerGuid, m_dwLocalUserId, m_dwRemoteUserId, m_dwCheckCode);
}

int CVncViewMP::OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t result) {
    // Zero means accepted; any other result ends in LoginRefused and no connection is made.
    if (result != 0) {
        LoginRefused();
        return 1;
    }
    m_bLoggedIn = true;
    Notify(kNotifyLoggedIn);
    VncMpLogPrint("VNC view Login Success.\n");
    // A repeated reply keeps the existing connection and its RFB state.
    if (m_pConnection) return 1;
    auto* connection = new CVNCViewConnection(&m_ConfigLock, m_Tick);
    VNCViewConfig config;
    {
        std::lock_guard<std::mutex> g(m_ConfigLock);
        config = m_Config;
        // Published under the lock because GetConfig reads the pointer on the caller's thread.
        // SetConfig below takes the same lock and so has to stay outside this block.
        m_pConnection = connection;
    }
    connection->SetConfig(config);
    connection->init(&m_Processor);
    return 1;
}

// Only reports the close; the thread, session and connection stay until StopView.
int CVncViewMP::OnViewBye(const _GUID&, uint32_t, uint32_t) {
    Notify(kNotifyClosed);
    return 1;
}

int CVncViewMP::OnData(uint8_t* data, uint32_t length) {
    // Data that arrives before an accepted login has no reader and is dropped with 0.
    if (!m_pConnection) return 0;
    return m_pConnection->OnData(data, length);
}
