/*
 * Runs one session's life cycle and carries its events to virtual handlers on the owner's thread.
 * Start launches the thread and asks the session manager for a session; announcements then arrive
 * as messages, TakeEvents drains the events behind them, and ProcessSessionEvent checks the id and
 * picks the handler. The atomic session id ties the two sides together: 0 means no session, and
 * whoever swaps it to 0 closes the session.
 */
#include "av/multiavmp/BaseSession.h"

#include <pthread.h>

#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/GlobalInterface.h"

namespace WMultiAVMP {

namespace {
// Events taken per message; more left over are announced to the thread again, so a busy
// session cannot hold the thread in one round for ever.
constexpr int kEventsPerRound = 1000;
// A thread message wait, sliced so that a stop is seen promptly.
constexpr uint32_t kWaitSliceMs = 50;
}  // namespace

CBaseSession::CBaseSession(CGlobalInterface* global, SESSIONTYPE type) : m_pGlobal(global), m_nSessionType(type) {}

CBaseSession::~CBaseSession() {
    // Derived classes stopped the thread already; this only catches a bare owner.
    if (IsStarted() && pthread_self() != GetThreadID()) StopThread();
}

ISessionManager2* CBaseSession::SessionManager() const {
    return m_pGlobal ? m_pGlobal->m_pSessionManager : nullptr;
}

// The fields are filled before StartThread because the thread reads them without a lock, and the
// thread is started before CreateSession, whose notification points at it. A false result leaves
// the thread running until Stop.
bool CBaseSession::Start(uint16_t appId, const char* link, uint32_t udpListen) {
    if (IsStarted()) Stop();
    AVNetLog("CBaseSession::Start enter.\n");
    m_MsgWriter.SetSessionManager(SessionManager());
    m_strAddrLink = link ? link : "";
    m_wAppID = appId;
    m_dwUdpListen = udpListen;
    SetThreadName(m_nSessionType == SESSIONTYPE_CONTROL ? "MediaControl" : "MediaSession");
    StartThread();
    return CreateSession();
}

// Drops a session still held before asking for another, so an owner holds at most one. Without a
// session manager the id stays 0 and the call fails like a refused request.
bool CBaseSession::CreateSession() {
    CloseSession();
    AVNetLog("CBaseSession::CreateSession enter.\n");
    ISessionManager2* sm = SessionManager();
    uint16_t id = 0;
    if (sm) {
        WBASE_NOTIFY notify{};
        GetThreadMsgNotify(notify, kMsgSessionEvent);
        id = sm->CreateSession2(m_strAddrLink.c_str(), m_nSessionType, m_wAppID, &notify, m_dwUdpListen);
    }
    if (!id) {
        AVNetLog("Faile to create session,sessiontype = %d,udp port = %d.\n", int(m_nSessionType),
                 int(m_dwUdpListen));
        return false;
    }
    // The thread may have adopted the id from an early event already; it is the same one.
    m_wSessionID.store(id);
    return true;
}

void CBaseSession::CloseSession() {
    // The exchange lets just one of two racing callers see the id, for example Stop and a handler
    // on the thread, so the session is closed once.
    const uint16_t id = m_wSessionID.exchange(0);
    ISessionManager2* sm = SessionManager();
    if (id && sm) sm->CloseSession(id);
}

void CBaseSession::Stop() {
    CloseSession();
    if (!IsStarted()) return;
    if (pthread_self() == GetThreadID()) {
        // A handler stopping its own owner: the thread ends after this message.
        SetStop();
        return;
    }
    StopThread();
}

void CBaseSession::ProcessMessage(uint32_t, uint64_t, int64_t) {}

uint32_t CBaseSession::ThreadProcEx() {
    while (!IsStopping()) {
        WBASE_MSG msg{};
        // A timeout only leads back to the IsStopping test, so an idle thread notices a stop
        // within about 50 ms even if no message comes.
        const uint32_t r = WaitForThreadMsg(kWaitSliceMs, &msg);
        if (r == WBASELIB::kThreadWaitStopped) break;
        if (r != WBASELIB::kThreadWaitMessage) continue;
        // One message, then every message already queued, before the next wait.
        do {
            if (msg.msgId == kMsgSessionEvent)
                TakeEvents(uint16_t(msg.lParam));
            else if (msg.msgId != WBASELIB::kThreadMsgStop)
                ProcessMessage(msg.msgId, msg.wParam, msg.lParam);
        } while (!IsStopping() && PeekMessage(&msg));
    }
    return 0;
}

// An event goes back to the manager right after its handler, so handlers must copy data they want
// to keep. With 1500 events queued, the first round takes 1000 and the message posted at the end
// fetches the other 500, after messages queued before it.
void CBaseSession::TakeEvents(uint16_t sessionId) {
    ISessionManager2* sm = SessionManager();
    if (!sm) return;
    for (int i = 0; i < kEventsPerRound; ++i) {
        SESSION_EVENT* event = sm->GetEvent(sessionId);
        if (!event) return;
        ProcessSessionEvent(event);
        sm->FreeEvent(sessionId, event);
        if (IsStopping()) return;
    }
    PostThreadMessage(this, kMsgSessionEvent, 0, sessionId);
}

void CBaseSession::ProcessSessionEvent(SESSION_EVENT* event) {
    if (!event) return;
    const uint16_t current = m_wSessionID.load();
    // With id 7 held, an event for session 5 is dropped; with 0 held, the event's id is stored
    // first, so that handlers comparing it with m_wSessionID accept it.
    if (event->sessionId != current) {
        if (current) {
            AVNetLog("ERR:CBaseSession::ProcessSessionEvent:the session id[%d] is not fit %d.\n",
                     int(event->sessionId), int(current));
            return;
        }
        AVNetLog("Invalid session event,event sessionid = %d,current sessionid = %d.\n", int(event->sessionId),
                 int(current));
        m_wSessionID.store(event->sessionId);
    }
    const uint16_t id = event->sessionId;
    if (event->type != SESSION_EVENT_DATA)
        AVNetLog("Session EventType = %d,Session ID = %d.\n", int(event->type), int(id));
    switch (event->type) {
        case SESSION_EVENT_CREATED:
            OnSessionCreated(id);
            break;
        case SESSION_EVENT_CREATEFAILED:
            OnSessionCreatFailed(id);
            break;
        case SESSION_EVENT_CLOSED:
            OnSessionClosed(id);
            break;
        case SESSION_EVENT_DATA:
            OnSessionData(event->data, event->dataLen, id);
            break;
        case SESSION_EVENT_RECONNECTING:
            OnSessionReconnecting(id);
            break;
        case SESSION_EVENT_RECONNECTED:
            OnSessionReconnected(id);
            break;
        default:
            break;
    }
}

void CBaseSession::OnSessionCreated(uint16_t sessionId) {
    const uint16_t current = m_wSessionID.load();
    if (sessionId != current) {
        AVNetLog("ERR:CBaseSession::OnSessionCreated:the session id[%d] is not fit %d.\n", int(sessionId),
                 int(current));
        return;
    }
    AVNetLog("Session Created,sessionid = %d.\n", int(sessionId));
}

void CBaseSession::OnSessionCreatFailed(uint16_t sessionId) {
    if (sessionId != m_wSessionID.load()) return;
    // The id is given back to the manager even though creation failed, and is 0 afterwards.
    CloseSession();
    AVNetLog("Create session failed,sessionid = %d.\n", int(sessionId));
}

void CBaseSession::OnSessionClosed(uint16_t sessionId) {
    if (sessionId != m_wSessionID.load()) return;
    CloseSession();
    AVNetLog("session closed,sessionid = %d.\n", int(sessionId));
}

// The id stays valid while the connection is being restored, so nothing is closed here.
void CBaseSession::OnSessionReconnecting(uint16_t sessionId) {
    AVNetLog("OnSession Reconnecting,sessionid = %d.\n", int(sessionId));
}

void CBaseSession::OnSessionReconnected(uint16_t sessionId) {
    AVNetLog("OnSession Reconnected,sessionid = %d.\n", int(sessionId));
}

bool CBaseSession::OnSessionData(uint8_t*, uint32_t, uint16_t) {
    return false;
}

}  // namespace WMultiAVMP
