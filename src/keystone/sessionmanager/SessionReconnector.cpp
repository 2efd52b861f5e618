#include "keystone/sessionmanager/SessionReconnector.h"

#include <cerrno>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {
// Events taken from the try's socket per message; a connecting socket holds few.
constexpr int kEventsPerMessage = 200;
}  // namespace

CSessionReconnector::~CSessionReconnector() {
    Stop();
}

bool CSessionReconnector::Init(CGlobalConfig* config, IReconnectorNotify* notify) {
    if (!config) return false;
    m_pConfig = config;
    m_pNotify = notify;
    return true;
}

void CSessionReconnector::SetTimes(uint32_t pauseMs, uint32_t tryMs, uint32_t waitMs) {
    m_nPauseMs = pauseMs;
    m_nTryMs = tryMs;
    m_nWaitMs = waitMs ? waitMs : 1;
}

bool CSessionReconnector::Start(std::vector<ServerAddrItem>* items, ServerAddrItem& item, SESSIONTYPE type,
                                uint16_t dstAppId, uint16_t localSessionId, uint16_t peerSessionId,
                                uint8_t securityType, uint16_t lastRecvSeq, uint32_t timeoutMs,
                                uint32_t sharedUdpSocket, signed char shareTcp) {
    if (!items || !m_pConfig) return false;
    Stop();
    m_pItems = items;
    m_Item = item;
    m_bySessionType = uint8_t(type);
    m_wDstAppId = dstAppId;
    m_wLocalSessionId = localSessionId;
    m_wPeerSessionId = peerSessionId;
    m_bySecurityType = securityType;
    m_wLastRecvSeq = lastRecvSeq;
    m_nTimeoutMs = timeoutMs;
    m_nSharedUdpSock = sharedUdpSocket;
    m_bShareTcp = shareTcp;
    m_bStopping = false;
    OpenHandOver(m_pConfig->GetNetwork());
    SESSION_LOG(
        "Start Session Reconnector,sessionid = %d,dst sessionid = %d,dst appid = %d,sessiontype = %d,recv "
        "last "
        "seqnum = %d,TimeoutValue = %d.\n",
        int(localSessionId), int(peerSessionId), int(dstAppId), int(type), int(lastRecvSeq), int(timeoutMs));
    if (!StartThread()) {
        SESSION_LOG("CSessionReconnector thread start failed. session:%d err:%d\n", int(localSessionId),
                    errno);
        CloseHandOver();
        return false;
    }
    return true;
}

void CSessionReconnector::Stop() {
    if (IsStarted()) {
        SESSION_LOG("Start stoping session reconnector,sessionid = %d.\n", int(m_wLocalSessionId));
        StopThread();
        SESSION_LOG("Session reconnector stoped,sessionid = %d.\n", int(m_wLocalSessionId));
    }
    CloseHandOver();
}

void CSessionReconnector::SetStop() {
    m_bStopping = true;
    WThread::SetStop();
}

uint32_t CSessionReconnector::ThreadProcEx() {
    Run();
    CloseHandOver();
    return 0;
}

void CSessionReconnector::Run() {
    const uint32_t start = WBASELIB::GetTickCount();
    int result = kTryNoSocket;
    for (;;) {
        // A session that stops its reconnector is closing or starting another: it is told
        // nothing.
        if (IsStopping()) return;
        bool finished = false;
        for (int i = 0; i < kTriesPerRound; ++i) {
            result = TryOnce();
            if (result == kTrySucceeded || IsStopping()) return;
            if (result == kTryRejected) {
                finished = true;
                break;
            }
            if (WaitForThreadExit(m_nPauseMs) == WBASELIB::kThreadWaitStopped) return;
            if (WBASELIB::GetTickCount() - start >= m_nTimeoutMs) {
                finished = true;
                break;
            }
        }
        if (finished) break;
    }
    SESSION_LOG("Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n",
                int(m_wLocalSessionId), int(m_wPeerSessionId), result);
    if (m_pNotify) m_pNotify->OnSessionReconnectFailed();
}

int CSessionReconnector::TryOnce() {
    IWNetwork* network = m_pConfig->GetNetwork();
    CMsgWriter* writer = m_pConfig->GetMsgWriter();
    SESSION_LOG(
        "Start to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        int(m_wLocalSessionId), int(m_wPeerSessionId), SessionIpToText(m_Item.ip).text, int(m_Item.port));
    IWBuffer* request = writer->MakeSessionRereq(m_wPeerSessionId, m_wDstAppId, m_wLocalSessionId,
                                                 m_bySessionType, m_bySecurityType, m_wLastRecvSeq);
    if (!request) return kTryNoBuffer;

    bool shared = false;
    const uint32_t sock = OpenSocket(m_pConfig, m_Item, m_wLocalSessionId, m_nSharedUdpSock, shared);
    if (!sock) {
        SESSION_LOG("Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
                    int(m_Item.addrType), SessionIpToText(m_Item.ip).text, int(m_Item.port));
        request->Release();
        return kTryNoSocket;
    }
    const bool tcp = m_Item.addrType == SERVER_ADDR_TCP;
    const uint32_t start = WBASELIB::GetTickCount();
    if (!tcp) writer->WriteData(request, sock, 0, m_Item.ip, m_Item.port);

    TryResult result;
    bool stopped = false;
    while (!IsStopping()) {
        WBASE_MSG msg;
        const uint32_t wait = WaitForThreadMsg(m_nWaitMs, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) {
            stopped = true;
            break;
        }
        bool have = wait == WBASELIB::kThreadWaitMessage;
        while (have) {
            const uint32_t msgSock = uint32_t(msg.lParam);
            if ((msg.msgId == kMsgTcpEvent && tcp && msgSock == sock) ||
                (msg.msgId == kMsgUdpEvent && !tcp && msgSock == sock)) {
                // Once the outcome is known the socket's later events stay queued for the
                // session: they may already carry data.
                for (int i = 0; i < kEventsPerMessage && !result.succeeded && !result.failed; ++i) {
                    WNET_EVENT* event = tcp ? network->TCP_PopupMsg(sock, 0) : network->UDP_PopupMsg(sock, 0);
                    if (!event) break;
                    ProcessEvent(sock, request, event, result);
                    network->TCP_FreeMsg(sock, event);
                }
            } else if (msg.msgId == kMsgSessionAck) {
                auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
                if (event && event->sockId == sock && !result.succeeded && !result.failed)
                    ProcessEvent(sock, request, event, result);
                FreeHandedEvent(msg);
            }
            have = PeekMessage(&msg);
        }
        if (result.succeeded || result.failed) break;
        if (WBASELIB::GetTickCount() - start >= m_nTryMs) break;
        if (!tcp) writer->WriteData(request, sock, 0, m_Item.ip, m_Item.port);
    }
    request->Release();

    if (!stopped) {
        m_Item.bAbleConnected = result.connected;
        m_pConfig->GetServerSelector()->UpdateAbleConnected(m_Item);
    }
    if (!IsStopping() && result.succeeded) {
        SESSION_LOG(
            "Reconnect succeed,sessionid = %d,last recv seqnum = %d,peer sessionid = %d,last recv seqnum = "
            "%d,sock = "
            "%d,addrtype = %d,RemoteIP = %s,RemotePort = %d.\n",
            int(m_wLocalSessionId), int(m_wLastRecvSeq), int(m_wPeerSessionId), int(result.ackSeq), int(sock),
            int(m_Item.addrType), SessionIpToText(m_Item.ip).text, int(m_Item.port));
        if (m_pNotify)
            m_pNotify->OnSessionReconnectSucceed(m_Item, result.security, m_bySecurityType, result.ackSeq,
                                                 sock, result.localIp, result.localPort);
        return kTrySucceeded;
    }
    SESSION_LOG(
        "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        int(m_wLocalSessionId), int(m_wPeerSessionId), SessionIpToText(m_Item.ip).text, int(m_Item.port));
    if (tcp)
        network->TCP_Close(sock);
    else if (!shared)
        network->UDP_Close(sock);
    const bool hadSecurity = result.security != nullptr;
    CSessionSecurityFacroty::FreeSecurity(result.security);
    if (result.rejected) return kTryRejected;
    return hadSecurity ? kTryFailedAfterAck : kTryNoSocket;
}

void CSessionReconnector::ProcessEvent(uint32_t sock, IWBuffer* request, WNET_EVENT* event,
                                       TryResult& result) {
    switch (event->event) {
        case WNET_EVENT_TCP_CONNECTED:
            result.connected = 1;
            m_pConfig->GetMsgWriter()->WriteData(request, sock, 1, 0, 0);
            return;
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_TCP_CLOSED:
        case WNET_EVENT_UDP_FAILED:
            result.failed = 1;
            return;
        case WNET_EVENT_TCP_RECV:
        case WNET_EVENT_UDP_RECV:
            break;
        default:
            return;
    }
    if (event->dataLen != kSessionAckSize || !event->data) return;
    // On UDP anyone can send to our port: only the server itself can answer for the session.
    if (event->event == WNET_EVENT_UDP_RECV &&
        (event->remoteIp != m_Item.ip || event->remotePort != m_Item.port))
        return;
    result.connected = 1;
    SessionAckFields ack;
    if (!ParseSessionAck(event->data, event->dataLen, ack) || ack.dstSessionId != m_wLocalSessionId ||
        ack.srcSessionId != m_wPeerSessionId)
        return;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    if (!security) return;
    if (result.security) CSessionSecurityFacroty::FreeSecurity(result.security);
    result.security = security;
    if (ack.result != kSessionAckAccepted) {
        result.rejected = 1;
        result.failed = 1;
        return;
    }
    result.succeeded = 1;
    m_bySecurityType = ack.securityType;
    result.ackSeq = ack.lastRecvSeq;
    result.localIp = event->localIp;
    result.localPort = event->localPort;
}

}  // namespace SESSIONMGR
