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

CSessionReconnector::~CSessionReconnector() {
    Stop();
}

bool CSessionReconnector::Init(CGlobalConfig* config, IReconnectorNotify* notify) {
    if (!config) return false;
    m_pConfig = config;
    m_pNotify = notify;
    return true;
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
    OpenHandOver();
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
        ResetStop();
        SESSION_LOG("Session reconnector stoped,sessionid = %d.\n", int(m_wLocalSessionId));
    }
    CloseHandOver();
}

uint32_t CSessionReconnector::ThreadProcEx() {
    Run();
    CloseHandOver();
    return 0;
}

void CSessionReconnector::Run() {
    const SessionSettings& settings = m_pConfig->GetSettings();
    const uint32_t start = WBASELIB::GetTickCount();
    int result = kTryNoSocket;
    bool finished = false;
    // A round that begins with the stop set ends the reconnection as failed, and the session
    // is told so; a stop seen during a try or a pause tells nobody.
    while (!finished && !Stopping()) {
        for (int i = 0; i < kTriesPerRound; ++i) {
            result = TryOnce();
            if (result == kTrySucceeded) return;
            if (result == kTryRejected) {
                finished = true;
                break;
            }
            if (Stopping() || WaitForThreadExit(settings.reconnectPauseMs) == WBASELIB::kThreadWaitStopped)
                return;
            if (WBASELIB::GetTickCount() - start >= m_nTimeoutMs) {
                finished = true;
                break;
            }
            if (Stopping()) break;
        }
    }
    SESSION_LOG("Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n",
                int(m_wLocalSessionId), int(m_wPeerSessionId), result);
    if (m_pNotify) m_pNotify->OnSessionReconnectFailed();
}

int CSessionReconnector::TryOnce() {
    const SessionSettings& settings = m_pConfig->GetSettings();
    SESSION_LOG(
        "Start to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        int(m_wLocalSessionId), int(m_wPeerSessionId), SessionIpToText(m_Item.ip).text, int(m_Item.port));
    Attempt attempt;
    attempt.item = &m_Item;
    attempt.request = m_pConfig->GetMsgWriter()->MakeSessionRereq(
        m_wPeerSessionId, m_wDstAppId, m_wLocalSessionId, m_bySessionType, m_bySecurityType, m_wLastRecvSeq);
    if (!attempt.request) return kTryNoBuffer;
    attempt.sock = OpenSocket(m_Item, m_wLocalSessionId, m_nSharedUdpSock, attempt.shared);
    if (!attempt.sock) {
        SESSION_LOG("Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
                    int(m_Item.addrType), SessionIpToText(m_Item.ip).text, int(m_Item.port));
        attempt.request->Release();
        return kTryNoSocket;
    }
    attempt.tcp = m_Item.addrType == SERVER_ADDR_TCP;
    m_Result = TryResult{};
    const bool waited = WaitForOutcome(attempt, settings.reconnectTryMs,
                                       settings.reconnectWaitMs ? settings.reconnectWaitMs : 1);
    attempt.request->Release();

    if (waited) {
        m_Item.bAbleConnected = attempt.connected;
        m_pConfig->GetServerSelector()->UpdateAbleConnected(m_Item);
    }
    if (!Stopping() && m_Result.succeeded) {
        SESSION_LOG(
            "Reconnect succeed,sessionid = %d,last recv seqnum = %d,peer sessionid = %d,last recv seqnum = "
            "%d,sock = "
            "%d,addrtype = %d,RemoteIP = %s,RemotePort = %d.\n",
            int(m_wLocalSessionId), int(m_wLastRecvSeq), int(m_wPeerSessionId), int(m_Result.ackSeq),
            int(attempt.sock), int(m_Item.addrType), SessionIpToText(m_Item.ip).text, int(m_Item.port));
        if (m_pNotify)
            m_pNotify->OnSessionReconnectSucceed(m_Item, m_Result.security, m_bySecurityType, m_Result.ackSeq,
                                                 attempt.sock, m_Result.localIp, m_Result.localPort);
        return kTrySucceeded;
    }
    SESSION_LOG(
        "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        int(m_wLocalSessionId), int(m_wPeerSessionId), SessionIpToText(m_Item.ip).text, int(m_Item.port));
    CloseAttemptSocket(attempt);
    const bool hadSecurity = m_Result.security != nullptr;
    CSessionSecurityFacroty::FreeSecurity(m_Result.security);
    m_Result.security = nullptr;
    if (m_Result.rejected) return kTryRejected;
    return hadSecurity ? kTryFailedAfterAck : kTryNoSocket;
}

void CSessionReconnector::OnAttemptEvent(Attempt& attempt, WNET_EVENT* event) {
    switch (event->event) {
        case WNET_EVENT_TCP_CONNECTED:
            attempt.connected = 1;
            m_pConfig->GetMsgWriter()->WriteData(attempt.request, attempt.sock, 1, 0, 0);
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
    if (event->dataLen != kSessionAckSize || !event->data) return;
    // On UDP anyone can send to our port: only the server itself can answer for the session.
    if (event->event == WNET_EVENT_UDP_RECV &&
        (event->remoteIp != m_Item.ip || event->remotePort != m_Item.port))
        return;
    attempt.connected = 1;
    SessionAckFields ack;
    if (!ParseSessionAck(event->data, event->dataLen, ack) || ack.dstSessionId != m_wLocalSessionId ||
        ack.srcSessionId != m_wPeerSessionId)
        return;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    if (!security) return;
    if (m_Result.security) CSessionSecurityFacroty::FreeSecurity(m_Result.security);
    m_Result.security = security;
    if (ack.result != kSessionAckAccepted) {
        m_Result.rejected = 1;
        m_Result.failed = 1;
        return;
    }
    m_Result.succeeded = 1;
    m_bySecurityType = ack.securityType;
    m_Result.ackSeq = ack.lastRecvSeq;
    m_Result.localIp = event->localIp;
    m_Result.localPort = event->localPort;
}

}  // namespace SESSIONMGR
