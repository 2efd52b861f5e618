/*
 * Keeps the table of live sessions and routes network events to them. CreateSession3,
 * ProcessSessionReq and AcceptUdpSession enter sessions in m_Sessions and m_Queues; the network
 * callbacks find them by socket user value or by packet header. Closed sessions wait in m_Closed
 * until the manager thread frees them, and a UDP request waits in m_UdpAccepts until its sender
 * confirms it. Sessions, queues, accepts and the closed list have separate locks; where two of
 * them nest, m_SessionLock is taken first. Start must run before sessions can be made, and Stop
 * joins the threads before it empties the tables.
 */
#include "keystone/sessionmanager/SessionManager.h"

#include <new>
#include <vector>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {

using Guard = WBASELIB::WAutoLock;

// Unsigned subtraction stays right when the tick counter wraps: now 5 and then 0xFFFFFFFB gives
// 10.
uint32_t Since(uint32_t now, uint32_t then) {
    return now - then;
}

// A TCP connection's first read shorter than this is not session protocol.
constexpr uint32_t kMinTcpFirstRead = 6;

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CWSessionManager::CreateInstance(IUnknown* outer,
                                                                      IComponentFactory* factory,
                                                                      HRESULT* result) {
    // Without a place for the result code a failure could not be reported, so nothing is built.
    if (!result) return nullptr;
    *result = factory ? S_OK : E_POINTER;
    auto* object = new (std::nothrow) CWSessionManager(outer, factory);
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    // A null factory has already set E_POINTER, so the object just built is deleted again and the
    // caller gets null with that code.
    if (FAILED(*result)) {
        delete static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(object);
        return nullptr;
    }
    return object;
}

CWSessionManager::CWSessionManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("SessionManager", outer, factory) {
    SESSION_LOG("SessionManager Construction,this = %08x.\n", unsigned(uintptr_t(this)));
}

CWSessionManager::~CWSessionManager() {
    // Returns at once when the manager was never started or has already been stopped.
    Stop();
    SESSION_LOG("SessionManager Destruction,this = %08x.\n", unsigned(uintptr_t(this)));
}

HRESULT CWSessionManager::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    // Each cast picks the base whose layout the caller expects behind the void pointer; other ids
    // go to the base class.
    if (iid == IID_ISessionManager) return GetComponentInterface(static_cast<ISessionManager*>(this), out);
    if (iid == IID_ISessionManager2) return GetComponentInterface(static_cast<ISessionManager2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Fails each timer call; the periodic work is done in ThreadProcEx.
int CWSessionManager::OnTimer(uint32_t) {
    return E_FAIL;
}

// --- start and stop -----------------------------------------------------------------------

HRESULT CWSessionManager::Start() {
    // A second Start while running changes nothing.
    if (m_bStarted.load()) return S_OK;
    m_Settings = GetSessionManagerSettings();
    // Init and the parts set up below work from these settings, so they are put in place first.
    m_Config.SetSettings(m_Settings.connect);
    const HRESULT hr = m_Config.Init(GetComponentFactory());
    if (FAILED(hr)) {
        // Undoes a half-finished Init. m_bStarted is still false, so a later Start goes through
        // the whole sequence again.
        m_Config.Release();
        return hr;
    }
    m_IdTable.Reset(m_Settings.lastSessionId);
    // Wait times and the TCP order lock are handed over before the working threads start, so the
    // threads never run without them.
    m_WorkingThreads.GetTcpThread().SetWaitMs(m_Settings.connect.workingWaitMs);
    m_WorkingThreads.GetUdpThread().SetWaitMs(m_Settings.connect.workingWaitMs);
    m_WorkingThreads.GetTcpThread().SetTcpOrderLock(m_RawAppManager.TcpOrderLock());
    m_WorkingThreads.Start(m_Config.GetNetwork(), this, m_Config.GetMsgAllocator());
    // These notifies are what listens, sessions and the raw application manager are given to
    // direct socket events to the working threads, so they are fetched before any of those is set
    // up.
    m_WorkingThreads.GetNotify(m_TcpNotify, m_UdpNotify);
    m_RawAppManager.SetManagerTcpNotify(m_TcpNotify);
    m_RawAppManager.SetWaitMs(m_Settings.connect.workingWaitMs);
    m_RawAppManager.Init(m_Config.GetNetwork(), m_Config.GetMsgAllocator());
    m_AppManager.Init();
    m_ListenManager.Init(m_Config.GetNetwork(), GetComponentFactory());
    // Raised only after the parts above are ready, because AddUdpListen2, CreateSession3 and
    // others take this flag as leave to use them.
    m_bStarted = true;
    SetThreadName("SessionManager");
    StartThread();
    SESSION_LOG("SessionManager Started.\n");
    return S_OK;
}

void CWSessionManager::DrainQueue(CSessionEventQueue* queue) {
    // At most one more than the queue's capacity is taken, so a queue that is still being filled
    // cannot hold the caller here for ever.
    for (uint32_t i = 0; i <= CSessionEventQueue::kCapacity; ++i) {
        SESSION_EVENT2* event = queue->TakeAny();
        if (!event) break;
        m_Config.FreeEvent(event);
    }
}

HRESULT CWSessionManager::Stop() {
    // The exchange lets one caller do the teardown. A second caller gets S_OK at once, possibly
    // before the first has finished.
    if (!m_bStarted.exchange(false)) return S_OK;
    // No sweep and no routing runs while the tables are emptied: nothing can add a session
    // behind their back. The manager thread frees the closed list on its way out.
    PostThreadMessage(this, WBASELIB::kThreadMsgStop, 0, 0);
    StopThread();
    // Stopped after the manager thread and before the tables are touched, since these threads
    // deliver network events into the sessions.
    m_WorkingThreads.Stop();
    m_RawAppManager.Release();
    {
        Guard guard(&m_SessionLock);
        // The ids are not released one by one here; FreeAll below clears the whole table,
        // including those reserved by pending UDP accepts.
        for (auto& entry : m_Sessions) {
            entry.second->Close();
            entry.second->SetSessionId(0);
            m_SessionPool.Free(entry.second);
        }
        m_Sessions.clear();
    }
    {
        Guard guard(&m_AcceptLock);
        m_UdpAccepts.clear();
    }
    {
        Guard guard(&m_QueueLock);
        for (auto& entry : m_Queues) {
            // Events go back through m_Config, so the queues have to be drained before m_Config is
            // released further down.
            DrainQueue(entry.second.queue);
            entry.second.queue->Close();
            m_QueuePool.Free(entry.second.queue);
        }
        m_Queues.clear();
    }
    m_ListenManager.Release();
    m_AppManager.Release();
    m_IdTable.FreeAll();
    // Kept until the sessions and queues are gone: sessions were given a pointer to it and queued
    // events are freed through it.
    m_Config.Release();
    // The pools are cleared last, when the loops above have returned their objects to them.
    m_SessionPool.Clear();
    m_QueuePool.Clear();
    SESSION_LOG("SessionManager Stoped.\n");
    return S_OK;
}

// --- listens and applications ---------------------------------------------------------------

uint32_t CWSessionManager::AddUdpListen(uint32_t ip, uint16_t port) {
    return AddUdpListen2(ip, port, 1);
}

uint32_t CWSessionManager::AddTcpListen(uint32_t ip, uint16_t port) {
    return AddTcpListen2(ip, port, 1);
}

uint32_t CWSessionManager::AddUdpListen2(uint32_t ip, uint16_t port, signed char flag) {
    if (!m_bStarted.load()) return 0;
    return m_ListenManager.AddUdpListen(ip, port, m_UdpNotify, flag);
}

uint32_t CWSessionManager::AddTcpListen2(uint32_t ip, uint16_t port, signed char flag) {
    if (!m_bStarted.load()) return 0;
    return m_ListenManager.AddTcpListen(ip, port, m_TcpNotify, flag);
}

void CWSessionManager::TellSharedSocketGone(uint32_t sock) {
    Guard guard(&m_SessionLock);
    // Several sessions may share one listen socket, so the walk does not stop at the first match.
    for (auto& entry : m_Sessions)
        if (entry.second->GetSharedUdpSock() == sock) entry.second->OnUdpSockClosed(sock);
}

HRESULT CWSessionManager::RemoveUdpListen(uint32_t listenId) {
    if (!m_bStarted.load()) return E_POINTER;
    signed char serverListen = 1;
    // Sessions sharing the socket are told before the listen is removed, so they hear of it while
    // the socket is still there. A listen marked as a server listen has no such sessions to tell.
    const uint32_t sock = m_ListenManager.GetUdpListenSock(listenId, serverListen);
    if (sock && !serverListen) TellSharedSocketGone(sock);
    return m_ListenManager.RemoveUdpListen(listenId);
}

HRESULT CWSessionManager::RemoveTcpListen(uint32_t listenId) {
    if (!m_bStarted.load()) return E_POINTER;
    return m_ListenManager.RemoveTcpListen(listenId);
}

HRESULT CWSessionManager::GetAddrLink(char* text, uint32_t* length, signed char withTcp,
                                      signed char withUdp) {
    return m_ListenManager.GetAddrLink(text, length, withTcp, withUdp);
}

HRESULT CWSessionManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) {
    return m_AppManager.RegisterApplication(appId, notify, securityType);
}

HRESULT CWSessionManager::UnRegisterApplication(uint16_t appId) {
    return m_AppManager.UnRegisterApplication(appId);
}

uint32_t CWSessionManager::RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) {
    if (!m_bStarted.load()) return 0;
    return m_RawAppManager.RegisterRawApplication(app, notify);
}

HRESULT CWSessionManager::UnRegisterRawApplication(uint32_t rawAppId) {
    m_RawAppManager.UnRegisterRawApplication(rawAppId);
    return S_OK;
}

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t rawAppId) {
    return m_RawAppManager.GetRawEvent(rawAppId);
}

HRESULT CWSessionManager::FreeRawEvent(uint32_t rawAppId, WNET_EVENT* event) {
    m_RawAppManager.FreeRawEvent(rawAppId, event);
    return S_OK;
}

bool CWSessionManager::OfferRawUdp(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    return m_RawAppManager.OnUdpNetworkMsg(sock, event, freeEvent);
}

bool CWSessionManager::OfferRawTcp(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    return m_RawAppManager.OnTcpNetworkMsg(sock, event, freeEvent);
}

// --- sessions -------------------------------------------------------------------------------

bool CWSessionManager::AllocSession(uint16_t id, CWSession*& session, CSessionEventQueue*& queue) {
    // On failure both pointers are null, given that the caller starts them as null, so
    // ReturnSession can be called afterwards in either case.
    session = m_SessionPool.Alloc();
    if (!session) return false;
    queue = m_QueuePool.Alloc();
    if (!queue) {
        m_SessionPool.Free(session);
        session = nullptr;
        return false;
    }
    // A pooled queue may still hold events of its previous session. They are freed before it
    // opens, or the new session's reader would get them.
    DrainQueue(queue);
    queue->Open();
    session->SetSessionId(id);
    session->Init(&m_Config, queue, m_UdpNotify, m_TcpNotify, &m_Settings);
    return true;
}

// Undoes AllocSession for a session that never entered the tables; either pointer may be null. The
// session id is not released here, the caller does that.
void CWSessionManager::ReturnSession(CWSession* session, CSessionEventQueue* queue) {
    if (queue) {
        DrainQueue(queue);
        queue->Close();
        m_QueuePool.Free(queue);
    }
    if (session) {
        session->Close();
        session->SetSessionId(0);
        m_SessionPool.Free(session);
    }
}

uint16_t CWSessionManager::CreateSession(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                         WBASE_NOTIFY* notify) {
    return CreateSession3(addrLink, type, dstAppId, notify, 0, 0);
}

uint16_t CWSessionManager::CreateSession2(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId) {
    return CreateSession3(addrLink, type, dstAppId, notify, udpListenId, 0);
}

uint16_t CWSessionManager::CreateSession3(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId, signed char shareTcp) {
    uint32_t udpSock = 0;
    // Only a media session can use a shared UDP listen. For other types udpListenId is ignored and
    // the socket stays 0, which means none.
    if (type == SESSIONTYPE_MEDIA && udpListenId) {
        signed char serverListen = 0;
        udpSock = m_ListenManager.GetUdpListenSock(udpListenId, serverListen);
    }
    if (!addrLink || !notify || !m_bStarted.load()) return 0;

    uint16_t id = m_IdTable.Alloc();
    // Both start as null so that the cleanup below works whichever step failed, even when no id
    // was left.
    CWSession* session = nullptr;
    CSessionEventQueue* queue = nullptr;
    bool created = false;
    if (id && AllocSession(id, session, queue)) {
        size_t count = 0;
        {
            // Both tables stay locked while Create runs and the entries go in. GetEvent looks only
            // at the queues and the routing only at the sessions, so neither can meet a session
            // that is half entered.
            Guard sessions(&m_SessionLock);
            Guard queues(&m_QueueLock);
            if (session->Create(addrLink, type, dstAppId, notify, udpSock, shareTcp)) {
                m_Queues[id] = QueueEntry{queue, session};
                m_Sessions[id] = session;
                created = true;
                count = m_Sessions.size();
            }
        }
        if (created) SESSION_LOG("Current Session Count = %d.\n", int(count));
    }
    SESSION_LOG(
        "Creating Session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,udplisten = "
        "%d,sharetcp = "
        "%d.\n",
        created ? int(id) : 0, int(type), addrLink, int(dstAppId), int(udpListenId), int(shareTcp));
    if (!created) {
        // The session is reset and pooled before its id is released, so the id cannot be given out
        // again while this object still carries it.
        ReturnSession(session, queue);
        if (id) m_IdTable.Free(id);
        SESSION_LOG(
            "Failed to creating session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = "
            "%d,udplisten = "
            "%d,sharetcp = %d.\n",
            int(id), int(type), addrLink, int(dstAppId), int(udpListenId), int(shareTcp));
        return 0;
    }
    return id;
}

// Finds the session and runs f with m_SessionLock held, so CloseSession or the timeout sweep
// cannot take it out of the table during the call. An id that is unknown, or whose session has
// moved to the closed list, gives E_FAIL.
template <class F>
HRESULT CWSessionManager::WithSession(uint16_t sessionId, F&& f) {
    Guard guard(&m_SessionLock);
    auto it = m_Sessions.find(sessionId);
    if (it == m_Sessions.end()) return E_FAIL;
    return f(it->second);
}

HRESULT CWSessionManager::Send(uint16_t sessionId, char* data, uint32_t length) {
    return WithSession(sessionId,
                       [&](CWSession* s) { return s->Send(reinterpret_cast<uint8_t*>(data), length); });
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) {
    return WithSession(sessionId, [&](CWSession* s) { return s->GetSessionInfo(info); });
}

HRESULT CWSessionManager::SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) {
    return WithSession(sessionId, [&](CWSession* s) { return s->SetSessionNotify(notify); });
}

HRESULT CWSessionManager::SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) {
    return WithSession(sessionId, [&](CWSession* s) { return s->SetUserData(value1, value2); });
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t sessionId, uint32_t ms) {
    return WithSession(sessionId, [&](CWSession* s) { return s->SetSessionTimeout(ms); });
}

HRESULT CWSessionManager::SetSessionParam(uint16_t sessionId, int paramId, const char* value, int length) {
    return WithSession(sessionId, [&](CWSession* s) { return s->SetSessionParam(paramId, value, length); });
}

HRESULT CWSessionManager::GetSessionParam(uint16_t sessionId, int paramId, char* value, int* length) {
    return WithSession(sessionId, [&](CWSession* s) { return s->GetSessionParam(paramId, value, length); });
}

SESSION_EVENT* CWSessionManager::GetEvent(uint16_t sessionId) {
    // The queue lock is enough here, so a reader fetching events does not wait for a call that
    // holds m_SessionLock.
    Guard guard(&m_QueueLock);
    auto it = m_Queues.find(sessionId);
    if (it == m_Queues.end()) {
        SESSION_LOG("Failed get session event,session queue is not existed,sessionid = %d.\n",
                    int(sessionId));
        return nullptr;
    }
    uint32_t left = 0;
    SESSION_EVENT2* event = it->second.queue->PopMsg(&left);
    // CloseSession may already have moved the session to the closed list while this entry still
    // exists. The pointer stays usable then, because the session is freed only after the grace
    // period.
    if (it->second.session) it->second.session->OnEventTaken(event, left);
    return event;
}

HRESULT CWSessionManager::FreeEvent(uint16_t, SESSION_EVENT* event) {
    // The session id is not needed, so an event can still be freed after its session was closed.
    if (event) m_Config.FreeEvent(static_cast<SESSION_EVENT2*>(event));
    return S_OK;
}

HRESULT CWSessionManager::CloseSession(uint16_t sessionId) {
    SESSION_LOG("Start to closing session %d.\n", int(sessionId));
    CWSession* left = nullptr;
    size_t count = 0;
    {
        Guard guard(&m_SessionLock);
        auto it = m_Sessions.find(sessionId);
        // When PreClose returns false the close is deferred: the session stays in the table, and
        // CheckSessionTimeout moves it to the closed list later. Either way its id remains
        // reserved until FreeSession.
        if (it != m_Sessions.end() && it->second->PreClose()) {
            left = it->second;
            m_Sessions.erase(it);
        }
        count = m_Sessions.size();
    }
    SESSION_LOG("Current Session Count = %d.\n", int(count));
    if (left) {
        Guard guard(&m_ClosedLock);
        // The tick starts the grace period during which other threads may finish with the session.
        m_Closed.push_back(ClosedEntry{left, WBASELIB::GetTickCount()});
    }
    {
        // The queue goes at once, even when the close is deferred, so from here on GetEvent finds
        // nothing for this id. Events not yet fetched are freed with it.
        Guard guard(&m_QueueLock);
        auto it = m_Queues.find(sessionId);
        if (it != m_Queues.end()) {
            DrainQueue(it->second.queue);
            it->second.queue->Close();
            m_QueuePool.Free(it->second.queue);
            m_Queues.erase(it);
        }
    }
    SESSION_LOG("Session %d is closed.\n", int(sessionId));
    return S_OK;
}

HRESULT CWSessionManager::SetPreferAddr(uint32_t ip) {
    m_Config.GetServerSelector()->SetPreferAddr(ip);
    return S_OK;
}

uint32_t CWSessionManager::ParseAndSortAddrLink(const char* addrLink, uint32_t accept, uint32_t order,
                                                void* reserved, SESSIONSRVADDRITEM** items) {
    if (!addrLink || !items) return 0;
    std::vector<ServerAddrItem> parsed;
    CServerSelector* selector = m_Config.GetServerSelector();
    if (!selector->ParseServerAddr(addrLink, parsed, accept)) return 0;
    // Nothing sets this flag, so the sort runs to its end on the caller's thread.
    const std::atomic<signed char> stop{0};
    selector->SortServer(parsed, uint16_t(order), reserved, stop, nullptr);
    // The array becomes the caller's, to be given back through FreeSrvAddrItem. The earlier
    // returns and a failed allocation leave *items unwritten.
    auto* out = new (std::nothrow) SESSIONSRVADDRITEM[parsed.size()];
    if (!out) return 0;
    for (size_t i = 0; i < parsed.size(); ++i) {
        out[i].ip = parsed[i].ip;
        out[i].port = parsed[i].port;
        out[i].addrType = parsed[i].addrType;
    }
    *items = out;
    return uint32_t(parsed.size());
}

HRESULT CWSessionManager::FreeSrvAddrItem(SESSIONSRVADDRITEM* items) {
    delete[] items;
    return S_OK;
}

// --- the manager thread ---------------------------------------------------------------------

uint32_t CWSessionManager::ThreadProcEx() {
    uint32_t lastAccept = WBASELIB::GetTickCount();
    uint32_t lastTimeout = lastAccept;
    uint32_t lastListen = lastAccept;
    for (;;) {
        WBASE_MSG msg;
        const uint32_t wait = WaitForThreadMsg(m_Settings.managerWaitMs, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) break;
        if (wait == WBASELIB::kThreadWaitMessage && msg.msgId == WBASELIB::kThreadMsgStop) break;
        const uint32_t now = WBASELIB::GetTickCount();
        // The three checks keep separate clocks and run only after a wait ends. With a wait of 100
        // ms and a period of 250, a quiet manager would run the check at about 300.
        if (Since(now, lastAccept) >= m_Settings.udpAcceptCheckMs) {
            CheckUdpAccept();
            lastAccept = now;
        }
        if (Since(now, lastTimeout) >= m_Settings.timeoutCheckMs) {
            CheckSessionTimeout();
            lastTimeout = now;
        }
        if (Since(now, lastListen) >= m_Settings.listenCheckMs) {
            m_ListenManager.CheckAbnormalListenSock();
            lastListen = now;
        }
        FreeExpiredClosedSessions();
        if (IsStopping()) break;
    }
    // Frees what is left in the closed list whatever its age. Stop waits for this thread before it
    // releases m_Config and clears the pools, so both are still there.
    FreeSessionList();
    return 0;
}

void CWSessionManager::FreeExpiredClosedSessions() {
    for (;;) {
        CWSession* session = nullptr;
        {
            Guard guard(&m_ClosedLock);
            // Entries are added at the back with the current tick, so the front is the oldest and
            // the first one still in its grace period ends the search. With a grace of 3000 ms, an
            // age of 3000 stays and 3001 goes.
            if (m_Closed.empty() ||
                Since(WBASELIB::GetTickCount(), m_Closed.front().tick) <= m_Settings.closedGraceMs)
                return;
            session = m_Closed.front().session;
            m_Closed.pop_front();
        }
        // Done after the lock is released, so closing one session does not hold up threads that
        // are adding to the list.
        FreeSession(session);
    }
}

void CWSessionManager::FreeSessionList() {
    std::deque<ClosedEntry> closed;
    {
        Guard guard(&m_ClosedLock);
        // Swapping the list out keeps the lock short and leaves the closing of the sessions
        // outside it.
        closed.swap(m_Closed);
    }
    for (const ClosedEntry& entry : closed) FreeSession(entry.session);
}

void CWSessionManager::FreeSession(CWSession* session) {
    session->Close();
    // The id has to be read before it is reset below. Releasing it only now means that a packet
    // arriving late for the old session, during the grace period, cannot reach a new one with the
    // same id.
    m_IdTable.Free(session->GetSessionId());
    session->SetSessionId(0);
    m_SessionPool.Free(session);
}

void CWSessionManager::CheckUdpAccept() {
    Guard guard(&m_AcceptLock);
    const uint32_t now = WBASELIB::GetTickCount();
    for (auto it = m_UdpAccepts.begin(); it != m_UdpAccepts.end();) {
        const UdpAcceptItem& item = it->second;
        // A repeated request renews the tick, so the expiry counts from the requester's latest
        // copy.
        if (Since(now, item.tick) < m_Settings.udpAcceptExpiryMs) {
            ++it;
            continue;
        }
        SESSION_LOG(
            "Udp accept item timeout,local sessionid = %d,peer sessionid = %d,sessiontype = %d,sock = "
            "%d,RemoteIP = "
            "%s,RemotePort = %d.\n",
            int(item.localSessionId), int(item.peerSessionId), int(item.sessionType), int(item.sock),
            SessionIpToText(item.remoteIp).text, int(item.remotePort));
        // No session was built for this request, so the reserved id is all there is to give back.
        // It is read before the erase, which ends the life of the item reference.
        m_IdTable.Free(item.localSessionId);
        it = m_UdpAccepts.erase(it);
    }
}

void CWSessionManager::CheckSessionTimeout() {
    Guard guard(&m_SessionLock);
    for (auto it = m_Sessions.begin(); it != m_Sessions.end();) {
        CWSession* session = it->second;
        // The check runs for each session first. One that is not closing stays in the table
        // whatever the check returns, and a closing one stays until it returns false.
        if (!session->CheckSessionTimeout() && session->IsClosing()) {
            // A deferred close has ended.
            {
                // Taken inside m_SessionLock. CloseSession takes the two one after the other, so
                // they are not nested the other way round there.
                Guard closed(&m_ClosedLock);
                m_Closed.push_back(ClosedEntry{session, WBASELIB::GetTickCount()});
            }
            it = m_Sessions.erase(it);
            continue;
        }
        ++it;
    }
}

// --- routing --------------------------------------------------------------------------------

void CWSessionManager::CloseSessionOtherSocket(uint32_t sock, signed char tcp) {
    IWNetwork* network = m_Config.GetNetwork();
    // There is no network object to close the socket through, so the call does nothing.
    if (!network) return;
    if (tcp)
        network->TCP_Close(sock);
    else
        network->UDP_Close(sock);
    SESSION_LOG("CloseSessionOtherSocket,sock = %d,tcp = %d.\n", int(sock), int(tcp));
}

int CWSessionManager::OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    // By default the caller frees the event; the flag is passed on by reference so that a handler
    // that keeps the event can say so.
    freeEvent = 1;
    if (!event) return 1;
    if (event->event == WNET_EVENT_UDP_RECV) {
        OnUdpData(sock, event, freeEvent);
        return 1;
    }
    if (event->event != WNET_EVENT_UDP_FAILED) return 1;
    SESSION_LOG("Udp Sock Closed,sock = %d,BindIP = %s,BindPort = %d.\n", int(sock),
                SessionIpToText(event->localIp).text, int(event->localPort));
    const uint16_t owner = uint16_t(event->userData);
    bool named = false;
    // The owner was cut to 16 bits, so the full value is checked too. A raw application's value
    // could otherwise look like a session id once its upper bits are gone.
    if (owner != 0 && event->userData < kRawAppUserBase) {
        Guard guard(&m_SessionLock);
        auto it = m_Sessions.find(owner);
        if (it != m_Sessions.end()) {
            it->second->OnUdpSockClosed(sock);
            named = true;
        }
    }
    // The socket is closed after m_SessionLock is released. When no session claimed it, the code
    // goes on to treat it as a listen socket.
    if (named) {
        CloseSessionOtherSocket(sock, 0);
        return 1;
    }
    SESSION_LOG("Listen sock closed.\n");
    signed char serverListen = 1;
    // Only the loss of a listen that sessions may share is passed on to them.
    if (m_ListenManager.OnUdpSockClosed(sock, serverListen) && !serverListen) TellSharedSocketGone(sock);
    return 1;
}

void CWSessionManager::OnUdpData(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    IWNetwork* network = m_Config.GetNetwork();
    // Too short for a session header, so it can only be of interest to a raw application.
    if (!event->data || event->dataLen < kSessionHeaderSize) {
        SESSION_LOG("OnUdpRecvComplete,error data,sessionid = %d,sock = %d,datalen = %d.\n",
                    int(event->userData), int(sock), int(event->dataLen));
        OfferRawUdp(sock, event, freeEvent);
        return;
    }
    SessionHeader h{};
    ReadSessionHeader(event->data, event->dataLen, h);
    // A datagram carries exactly one packet: a header that says 40 in a datagram of 44 bytes is
    // not taken as session data but offered to the raw applications.
    if (h.packetSize != event->dataLen) {
        OfferRawUdp(sock, event, freeEvent);
        return;
    }
    switch (h.packetType) {
        case SESSION_PACKET_REQ:
            // The result is ignored, unlike on TCP: this socket may serve other peers, so one
            // refused request must not close it.
            ProcessSessionReq(sock, event);
            return;
        case SESSION_PACKET_PINGREP:
            return;
        case SESSION_PACKET_PING: {
            SessionPingFields ping;
            if (ParseSessionPing(event->data, event->dataLen, ping) && ping.packetType == SESSION_PACKET_PING)
                m_Config.GetMsgWriter()->WriteSessionPingRep(sock, ping.address, ping.tick, event->remoteIp,
                                                             event->remotePort);
            else
                OfferRawUdp(sock, event, freeEvent);
            return;
        }
        default:
            break;
    }
    {
        // The packet is delivered under the lock, so the session cannot be removed and pooled
        // while it handles the data.
        Guard guard(&m_SessionLock);
        auto it = m_Sessions.find(h.dstSessionId);
        if (it != m_Sessions.end()) {
            it->second->OnUdpRecvComplete(sock, event, freeEvent);
            return;
        }
    }
    // No session has this id yet, but it may have been reserved for a pending UDP request. The
    // requester's first active or data packet turns that into a session.
    if (h.packetType == SESSION_PACKET_ACTIVE || h.packetType == SESSION_PACKET_DATA) {
        AcceptUdpSession(sock, event, freeEvent);
    } else if (h.packetType == SESSION_PACKET_REREQ) {
        SessionRereqFields req;
        // The peer wants to resume a session that no longer exists here. The refusal, addressed to
        // the peer's own id, tells it so without a wait for a time-out.
        if (ParseSessionRereq(event->data, event->dataLen, req) && network)
            m_Config.GetMsgWriter()->WriteSessionAck(req.srcSessionId, req.dstSessionId, kSessionAckRefused,
                                                     0, 0, sock, 0, event->remoteIp, event->remotePort);
    } else {
        OfferRawUdp(sock, event, freeEvent);
    }
}

int CWSessionManager::OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    freeEvent = 1;
    if (!event) return 1;
    // Values from this base upwards belong to raw applications and are kept away from the session
    // lookup, which would see only their lower 16 bits.
    if (event->userData >= kRawAppUserBase) {
        if (!OfferRawTcp(sock, event, freeEvent)) CloseSessionOtherSocket(sock, 1);
        return 1;
    }
    const uint16_t owner = uint16_t(event->userData);
    switch (event->event) {
        case WNET_EVENT_TCP_SEND_COMPLETE: {
            bool found = false;
            if (owner) {
                Guard guard(&m_SessionLock);
                auto it = m_Sessions.find(owner);
                if (it != m_Sessions.end()) {
                    it->second->OnTcpSendComplete();
                    found = true;
                }
            }
            // The socket names no live session, so nobody else would close it.
            if (!found) CloseSessionOtherSocket(sock, 1);
            break;
        }
        case WNET_EVENT_TCP_RECV:
            OnTcpData(sock, event, freeEvent);
            break;
        case WNET_EVENT_TCP_CLOSED: {
            bool closed = false;
            if (owner) {
                Guard guard(&m_SessionLock);
                auto it = m_Sessions.find(owner);
                if (it != m_Sessions.end()) closed = it->second->OnTcpClosed(sock);
            }
            // The session closed its own socket already.
            if (!closed) CloseSessionOtherSocket(sock, 1);
            break;
        }
        // Only logged: the connection has no owner yet, and OnTcpData decides what it is from the
        // first bytes it sends.
        case WNET_EVENT_LISTEN_ACCEPTED:
            SESSION_LOG("Tcp Accept,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                        int(event->sockId), SessionIpToText(event->localIp).text, int(event->localPort),
                        SessionIpToText(event->remoteIp).text, int(event->remotePort));
            break;
        case WNET_EVENT_LISTEN_FAILED:
            SESSION_LOG("Tcp Listern Failed,sock = %d,Bind IP = %s,Bind Port = %d.\n", int(sock),
                        SessionIpToText(event->localIp).text, int(event->localPort));
            m_ListenManager.OnTcpListenFail(sock);
            break;
        default:
            break;
    }
    return 1;
}

void CWSessionManager::OnTcpData(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    const uint16_t owner = uint16_t(event->userData);
    // A user value means that a session has already claimed this socket. If that session is gone,
    // the socket is closed and the data is not examined as a new connection.
    if (owner) {
        Guard guard(&m_SessionLock);
        auto it = m_Sessions.find(owner);
        if (it != m_Sessions.end()) {
            it->second->OnTcpRecvComplete(sock, event, freeEvent);
            return;
        }
        SESSION_LOG("OnTcpRecvComplete,not found session,sessionid = %d,sock = %d,datalen = %d.\n",
                    int(owner), int(sock), int(event->dataLen));
        CloseSessionOtherSocket(sock, 1);
        return;
    }
    // A new connection: its first read is taken as one whole packet.
    SessionHeader h{};
    if (!event->data || event->dataLen < kMinTcpFirstRead ||
        !ReadSessionHeader(event->data, event->dataLen, h)) {
        // Not session protocol, so the raw applications get a chance at the connection; if none
        // takes it, it is closed.
        if (!OfferRawTcp(sock, event, freeEvent)) CloseSessionOtherSocket(sock, 1);
        return;
    }
    if (h.packetType == SESSION_PACKET_REREQ) {
        SessionRereqFields req;
        if (!ParseSessionRereq(event->data, event->dataLen, req)) {
            if (!OfferRawTcp(sock, event, freeEvent)) CloseSessionOtherSocket(sock, 1);
            return;
        }
        {
            Guard guard(&m_SessionLock);
            // A reconnecting peer arrives on a new socket without a user value, so the session is
            // found by the id inside the packet and decides for itself about the new connection.
            auto it = m_Sessions.find(req.dstSessionId);
            if (it != m_Sessions.end()) {
                it->second->OnTcpRecvComplete(sock, event, freeEvent);
                return;
            }
        }
        // The refusal is written before the socket is closed, so the peer can learn why.
        m_Config.GetMsgWriter()->WriteSessionAck(req.srcSessionId, req.dstSessionId, kSessionAckRefused, 0, 0,
                                                 sock, 1, event->remoteIp, event->remotePort);
        CloseSessionOtherSocket(sock, 1);
        SESSION_LOG(
            "OnTcpRecvComplete,invalid session rereq,src sessionid = %d,dst sessionid = %d,sock = %d,datalen "
            "= %d.\n",
            int(req.srcSessionId), int(req.dstSessionId), int(sock), int(event->dataLen));
        return;
    }
    if (h.packetType == SESSION_PACKET_REQ) {
        // A refused request leaves the connection without an owner, so it is closed after
        // ProcessSessionReq has written its answer.
        if (!ProcessSessionReq(sock, event)) CloseSessionOtherSocket(sock, 1);
        return;
    }
    if (!OfferRawTcp(sock, event, freeEvent)) CloseSessionOtherSocket(sock, 1);
}

// --- accepting ------------------------------------------------------------------------------

bool CWSessionManager::ProcessSessionReq(uint32_t sock, WNET_EVENT* event) {
    const bool tcp = event->event == WNET_EVENT_TCP_RECV;
    // Without a readable request the peer's session id is unknown, so no acknowledgement can be
    // addressed and none is sent.
    if (!event->data || event->dataLen < kSessionReqBaseSize) {
        SESSION_LOG("Session req too small,sock = %d,datalen = %d.\n", int(sock), int(event->dataLen));
        return false;
    }
    SessionReqFields req;
    if (!ParseSessionReq(event->data, event->dataLen, req)) {
        SESSION_LOG("Invalid session req size,sock = %d,datalen = %d.\n", int(sock), int(event->dataLen));
        return false;
    }
    uint8_t chosen = 0;
    WBASE_NOTIFY appNotify{};
    uint16_t localId = 0;
    bool accepted = false;
    // A control session is accepted over TCP only; the same request over UDP skips the application
    // check and gets a refusal.
    if (req.sessionType == SESSIONTYPE_CONTROL && !tcp) {
        SESSION_LOG("reliable session unsupport tcp,sock = %d,src sessionid = %d,app id = %d.\n", int(sock),
                    int(req.srcSessionId), int(req.dstAppId));
    } else if (!m_AppManager.VerifySessionReq(req.dstAppId, req.offeredCount, req.offered, chosen,
                                              appNotify)) {
        SESSION_LOG("Failed to verify session request,sock = %d,src sessionid = %d,app id = %d.\n", int(sock),
                    int(req.srcSessionId), int(req.dstAppId));
        // The refusal then carries security type 0, whatever the check had put there.
        chosen = 0;
    } else if (!tcp) {
        // Held for both the search and the insertion below, so two copies of a request handled at
        // the same time cannot each reserve an id.
        Guard guard(&m_AcceptLock);
        // The map is keyed by local id, which a repeated request does not name, so the records are
        // searched by socket, sender address, peer session id and application. Without this each
        // resent copy would use up another id.
        for (auto& entry : m_UdpAccepts) {
            UdpAcceptItem& item = entry.second;
            if (item.sock == sock && item.remoteIp == event->remoteIp &&
                item.remotePort == event->remotePort && item.peerSessionId == req.srcSessionId &&
                item.appId == req.dstAppId) {
                // The requester repeated its request.
                item.tick = WBASELIB::GetTickCount();
                localId = item.localSessionId;
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            localId = m_IdTable.Alloc();
            if (localId) {
                // Only this small record is kept until the requester sends again from the same
                // address; a request that is never followed up costs an id until CheckUdpAccept
                // expires it.
                UdpAcceptItem item;
                item.localSessionId = localId;
                item.sock = sock;
                item.remoteIp = event->remoteIp;
                item.remotePort = event->remotePort;
                item.localIp = event->localIp;
                item.localPort = event->localPort;
                item.tick = WBASELIB::GetTickCount();
                item.peerSessionId = req.srcSessionId;
                item.appId = req.dstAppId;
                item.sessionType = req.sessionType;
                item.securityType = chosen;
                item.notify = appNotify;
                m_UdpAccepts[localId] = item;
                accepted = true;
                SESSION_LOG(
                    "Received udp session request,local sessionid = %d,peer sessionid = %d,session type = "
                    "%d,sock = "
                    "%d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                    int(localId), int(req.srcSessionId), int(req.sessionType), int(sock),
                    SessionIpToText(event->localIp).text, int(event->localPort),
                    SessionIpToText(event->remoteIp).text, int(event->remotePort));
            }
        }
    } else {
        // A TCP connection needs no second step to confirm the sender, so the session is created
        // straight away.
        const uint16_t id = m_IdTable.Alloc();
        CWSession* session = nullptr;
        CSessionEventQueue* queue = nullptr;
        if (id && AllocSession(id, session, queue)) {
            size_t count = 0;
            {
                // Session and queue are entered together under both locks, as in CreateSession3.
                Guard sessions(&m_SessionLock);
                Guard queues(&m_QueueLock);
                if (session->Accept(req.srcSessionId, req.sessionType, chosen, &appNotify, 1, sock,
                                    event->localIp, event->localPort, event->remoteIp, event->remotePort,
                                    req.dstAppId)) {
                    m_Queues[id] = QueueEntry{queue, session};
                    m_Sessions[id] = session;
                    accepted = true;
                    count = m_Sessions.size();
                }
            }
            if (accepted) {
                localId = id;
                SESSION_LOG("Current Session Count = %d.\n", int(count));
            }
        }
        // Covers each way this can fail: no id, no pooled objects, or Accept turning the request
        // down.
        if (!accepted) {
            ReturnSession(session, queue);
            if (id) m_IdTable.Free(id);
        }
    }
    // Sent only after the session or the pending record is in its table, so a quick reply to this
    // acknowledgement finds its target. A refusal carries local id 0.
    m_Config.GetMsgWriter()->WriteSessionAck(req.srcSessionId, accepted ? localId : 0,
                                             accepted ? kSessionAckAccepted : kSessionAckRefused, chosen, 0,
                                             sock, tcp ? 1 : 0, event->remoteIp, event->remotePort);
    return accepted;
}

void CWSessionManager::AcceptUdpSession(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    SessionHeader h{};
    if (!ReadSessionHeader(event->data, event->dataLen, h) || h.packetSize != event->dataLen) return;
    UdpAcceptItem item;
    {
        Guard guard(&m_AcceptLock);
        auto it = m_UdpAccepts.find(h.dstSessionId);
        // The id was never reserved, has expired, or was confirmed already; the packet is ignored.
        if (it == m_UdpAccepts.end()) return;
        // Only the requester, on the socket it asked on, confirms its request.
        if (it->second.sock != sock || it->second.remoteIp != event->remoteIp ||
            it->second.remotePort != event->remotePort)
            return;
        // Copied and erased under the lock, so only one packet can confirm the request and
        // CheckUdpAccept can no longer release the id. From here on this method has to free the id
        // if anything fails.
        item = it->second;
        m_UdpAccepts.erase(it);
    }
    CWSession* session = nullptr;
    CSessionEventQueue* queue = nullptr;
    if (!AllocSession(item.localSessionId, session, queue)) {
        m_IdTable.Free(item.localSessionId);
        return;
    }
    bool accepted = false;
    {
        // Held until the first packet has been delivered, so the new session cannot be closed and
        // removed in between. The queue lock is needed only for the insertion and is released
        // earlier.
        Guard sessions(&m_SessionLock);
        size_t count = 0;
        {
            Guard queues(&m_QueueLock);
            if (session->Accept(item.peerSessionId, item.sessionType, item.securityType, &item.notify, 0,
                                sock, event->localIp, event->localPort, event->remoteIp, event->remotePort,
                                item.appId)) {
                m_Queues[item.localSessionId] = QueueEntry{queue, session};
                m_Sessions[item.localSessionId] = session;
                accepted = true;
                count = m_Sessions.size();
            }
        }
        if (accepted) {
            SESSION_LOG("Current Session Count = %d.\n", int(count));
            // A first SessionData is delivered right after the 4096 event.
            session->OnUdpRecvComplete(sock, event, freeEvent);
        }
    }
    if (!accepted) {
        // The record is already gone, so another packet with this id will not be accepted; the
        // peer would have to send a new request.
        ReturnSession(session, queue);
        m_IdTable.Free(item.localSessionId);
    }
}

}  // namespace SESSIONMGR
