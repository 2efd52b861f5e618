/*
 * Runs request and answer exchanges with servers, one at a time, on a dedicated thread.
 * ThreadProcEx calls the subclass's Run, which calls RunAttempt for each server: OpenSocket gets a
 * socket, WaitForOutcome pumps its events into OnAttemptEvent, and m_Result carries the verdict
 * back. SetConfig and SetLink must come before StartLink, since the thread reads those fields
 * without a lock. The lock covers the hand-over of events from a shared UDP socket, so that a
 * queued event is freed either by the loop or by CloseHandOver.
 */
#include "keystone/sessionmanager/SessionLinkThread.h"

#include <cerrno>
#include <cstdint>
#include <random>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/Unknown.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {
// Local UDP ports of a media candidate: 10000 plus a random offset below this, plus the try.
constexpr uint32_t kUdpPortBase = 10000;
constexpr uint32_t kUdpPortSpread = 10000;
// Events taken from the attempt's socket per message; a connecting socket holds few.
constexpr int kEventsPerMessage = 200;
}  // namespace

void CSessionLinkThread::SetStop() {
    // Set in addition to the base class's stop because the selector's sort is handed this atomic
    // to watch.
    m_bStop = 1;
    WThread::SetStop();
}

bool CSessionLinkThread::SetConfig(CGlobalConfig* config) {
    if (!config) return false;
    m_pConfig = config;
    return true;
}

void CSessionLinkThread::SetLink(SESSIONTYPE type, uint16_t dstAppId, uint16_t localSessionId,
                                 uint32_t sharedUdpSock, int shareTcp) {
    m_Type = type;
    m_wDstAppId = dstAppId;
    m_wLocalSessionId = localSessionId;
    m_nSharedUdpSock = sharedUdpSock;
    m_nShareTcp = shareTcp;
}

bool CSessionLinkThread::StartLink(int& error) {
    // Opened before the thread exists, so an acknowledgement posted right after the start is
    // queued and not turned away.
    OpenHandOver();
    SetThreadName("SessionLink");
    if (StartThread()) return true;
    // Read before CloseHandOver, whose calls could overwrite errno.
    error = errno;
    CloseHandOver();
    return false;
}

void CSessionLinkThread::StopLink() {
    if (IsStarted()) {
        StopThread();
        // Cleared only once the thread has been stopped and joined: a stop asked for before
        // the thread first started stays, and the thread finds it at once.
        m_bStop = 0;
    }
    // Runs even when no thread was started; closing twice does no harm, as the second pass finds
    // the queue already emptied.
    CloseHandOver();
}

uint32_t CSessionLinkThread::ThreadProcEx() {
    Run();
    // Once the thread is leaving, nobody reads its queue. Closing here makes later PostSessionAck
    // calls return false, so their callers keep the event and the holder.
    CloseHandOver();
    return 0;
}

CSessionLinkThread::AttemptEnd CSessionLinkThread::RunAttempt(Attempt& attempt, ServerAddrItem& item,
                                                              IWBuffer* request, uint32_t tryMs,
                                                              uint32_t waitMs) {
    attempt.item = &item;
    attempt.request = request;
    attempt.sock = OpenSocket(item, attempt.shared);
    if (!attempt.sock) {
        attempt.openError = errno;
        request->Release();
        attempt.request = nullptr;
        return AttemptEnd::kNoSocket;
    }
    attempt.tcp = item.addrType == SERVER_ADDR_TCP;
    // Clears the previous server's verdict, which would otherwise decide this attempt at once. Any
    // security object in the old result must already have been handed on or dropped.
    m_Result = AttemptResult{};
    const bool waited = WaitForOutcome(attempt, tryMs, waitMs);
    request->Release();
    attempt.request = nullptr;

    // A wait cut short by a stop proves nothing about the server, so its reachability is left as
    // it was.
    if (waited) {
        item.bAbleConnected = attempt.connected;
        m_pConfig->GetServerSelector()->UpdateAbleConnected(item);
    }
    // An acceptance that coincides with a stop counts as not accepted, which leaves the caller to
    // drop the socket and the security object.
    return !Stopping() && m_Result.accepted ? AttemptEnd::kAccepted : AttemptEnd::kNotAccepted;
}

void CSessionLinkThread::RecordAccepted(ISessionSecurity* security, const SessionAckFields& ack,
                                        const WNET_EVENT& event) {
    m_Result.accepted = 1;
    m_Result.security = security;
    m_Result.ack = ack;
    m_Result.localIp = event.localIp;
    m_Result.localPort = event.localPort;
}

bool CSessionLinkThread::DropAttempt(const Attempt& attempt) {
    IWNetwork* network = m_pConfig->GetNetwork();
    if (attempt.tcp)
        network->TCP_Close(attempt.sock);
    else if (!attempt.shared)
        network->UDP_Close(attempt.sock);
    const bool hadSecurity = m_Result.security != nullptr;
    CSessionSecurityFacroty::FreeSecurity(m_Result.security);
    m_Result.security = nullptr;
    return hadSecurity;
}

uint32_t CSessionLinkThread::OpenSocket(const ServerAddrItem& item, bool& shared) {
    IWNetwork* network = m_pConfig->GetNetwork();
    shared = false;
    WBASE_NOTIFY notify{};
    if (item.addrType == SERVER_ADDR_TCP) {
        GetThreadMsgNotify(notify, kMsgTcpEvent);
        const uint32_t sock = network->TCP_Connect(item.ip, item.port, 0, &notify, 0);
        // CWSessionManager reads this value as the owning session's id when it routes the socket's
        // events, once the session has taken the socket over.
        if (sock) network->TCP_SetUserData(sock, m_wLocalSessionId);
        return sock;
    }
    if (item.addrType != SERVER_ADDR_UDP) return 0;
    // The shared socket's notify is left alone, so its answers do not arrive as socket events
    // here; they come through PostSessionAck.
    if (m_nSharedUdpSock) {
        shared = true;
        return m_nSharedUdpSock;
    }
    GetThreadMsgNotify(notify, kMsgUdpEvent);
    std::minstd_rand random(WBASELIB::GetTickCount());
    // An offset of 1234 with three tries gives ports 11234, 11235 and 11236; the first that can be
    // created is used.
    const uint32_t offset = uint32_t(random()) % kUdpPortSpread;
    const uint32_t tries = m_pConfig->GetSettings().connectUdpPortTries;
    for (uint32_t i = 0; i < tries; ++i) {
        const uint32_t sock = network->UDP_Create(0, uint16_t(kUdpPortBase + offset + i), &notify, 0);
        if (sock) return sock;
    }
    return 0;
}

bool CSessionLinkThread::WaitForOutcome(Attempt& attempt, uint32_t tryMs, uint32_t waitMs) {
    IWNetwork* network = m_pConfig->GetNetwork();
    CMsgWriter* writer = m_pConfig->GetMsgWriter();
    const ServerAddrItem& item = *attempt.item;
    const uint32_t start = WBASELIB::GetTickCount();
    uint32_t lastSend = start;
    // UDP has no connection to wait for, so the first copy goes out now; on TCP OnAttemptEvent
    // sends the request once connected.
    if (!attempt.tcp) writer->WriteData(attempt.request, attempt.sock, 0, item.ip, item.port);
    while (!Stopping()) {
        WBASE_MSG msg;
        const uint32_t wait = WaitForThreadMsg(waitMs, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) return false;
        bool have = wait == WBASELIB::kThreadWaitMessage;
        while (have) {
            const uint32_t msgSock = uint32_t(msg.lParam);
            // Messages of an earlier server's socket may still be queued, so the socket number
            // must match as well as the kind. The kind is needed too, since a handed-over
            // acknowledgement carries its holder in lParam.
            const bool ours = msgSock == attempt.sock && ((msg.msgId == kMsgTcpEvent && attempt.tcp) ||
                                                          (msg.msgId == kMsgUdpEvent && !attempt.tcp));
            if (ours) {
                // Once the outcome is known the socket's later events stay queued for the
                // session: they may already carry its first data.
                for (int i = 0; i < kEventsPerMessage && !AttemptDecided(); ++i) {
                    WNET_EVENT* event = attempt.tcp ? network->TCP_PopupMsg(attempt.sock, 0)
                                                    : network->UDP_PopupMsg(attempt.sock, 0);
                    if (!event) break;
                    OnAttemptEvent(attempt, event);
                    if (attempt.tcp)
                        network->TCP_FreeMsg(attempt.sock, event);
                    else
                        network->UDP_FreeMsg(attempt.sock, event);
                }
            } else if (msg.msgId == kMsgSessionAck) {
                auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
                if (event && event->sockId == attempt.sock && !AttemptDecided())
                    OnAttemptEvent(attempt, event);
                // Freed whether or not it was used: posting it made this thread responsible for
                // the event and its holder.
                FreeHandedEvent(msg);
            }
            have = PeekMessage(&msg);
        }
        if (AttemptDecided()) break;
        const uint32_t now = WBASELIB::GetTickCount();
        // Unsigned subtraction keeps this right when the tick counter wraps. With tryMs 3000 and
        // waitMs 1000, a silent UDP server gets the request at about 0, 1000 and 2000 ms and the
        // try ends at about 3000.
        if (now - start >= tryMs) break;
        // Once per wait period, not per wake-up: a peer that answers every copy with
        // something we ignore must not drive a storm of requests.
        if (!attempt.tcp && now - lastSend >= waitMs) {
            writer->WriteData(attempt.request, attempt.sock, 0, item.ip, item.port);
            lastSend = now;
        }
    }
    return true;
}

void CSessionLinkThread::OnAttemptEvent(Attempt& attempt, WNET_EVENT* event) {
    const ServerAddrItem& item = *attempt.item;
    switch (event->event) {
        case WNET_EVENT_TCP_CONNECTED:
            attempt.connected = 1;
            m_pConfig->GetMsgWriter()->WriteData(attempt.request, attempt.sock, 1, 0, 0);
            OnServerConnected(attempt);
            return;
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_TCP_CLOSED:
        case WNET_EVENT_UDP_FAILED:
            m_Result.failed = 1;
            return;
        case WNET_EVENT_TCP_RECV:
        case WNET_EVENT_UDP_RECV:
            break;
        default:
            return;
    }
    // Packets of another size are passed over without failing the attempt, so the wait for the
    // real answer goes on.
    if (event->dataLen != kSessionAckSize || !event->data) return;
    // On UDP anyone can send to our port: only the server itself can answer for the session.
    if (event->event == WNET_EVENT_UDP_RECV && (event->remoteIp != item.ip || event->remotePort != item.port))
        return;
    // Set before the packet is parsed: data of the right size from the server shows it can be
    // reached, even when the answer names another session.
    attempt.connected = 1;
    SessionAckFields ack;
    if (!ParseSessionAck(event->data, event->dataLen, ack) || ack.dstSessionId != m_wLocalSessionId) return;
    OnAnswer(ack, *event);
}

bool CSessionLinkThread::PostSessionAck(WNET_EVENT* event, IUnknown* holder) {
    if (!event) return false;
    // Held across both the check and the post, so CloseHandOver cannot drain the queue in between
    // and leave this event behind.
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    if (!m_bHandOverOpen) return false;
    return PostThreadMessage(this, kMsgSessionAck, uint64_t(reinterpret_cast<uintptr_t>(event)),
                             int64_t(reinterpret_cast<intptr_t>(holder)));
}

void CSessionLinkThread::OpenHandOver() {
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    m_pHandOverNetwork = m_pConfig ? m_pConfig->GetNetwork() : nullptr;
    m_bHandOverOpen = true;
}

void CSessionLinkThread::CloseHandOver() {
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    m_bHandOverOpen = false;
    WBASE_MSG msg;
    // The limit of one more than the queue's capacity ends the drain even if messages keep
    // arriving. Messages of other kinds are taken out and dropped.
    for (uint32_t i = 0; i <= WBASELIB::kThreadQueueCapacity && PeekMessage(&msg); ++i)
        if (msg.msgId == kMsgSessionAck) FreeHandedEvent(msg);
}

void CSessionLinkThread::FreeHandedEvent(const WBASE_MSG& msg) {
    auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
    auto* holder = reinterpret_cast<IUnknown*>(intptr_t(msg.lParam));
    // Handed-over events come from the shared UDP socket.
    if (event && m_pHandOverNetwork) m_pHandOverNetwork->UDP_FreeMsg(event->sockId, event);
    if (holder) holder->Release();
}

}  // namespace SESSIONMGR
