#include "keystone/sessionmanager/SessionConnector.h"

#include <cerrno>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

CSessionConnector::~CSessionConnector() {
    Stop();
}

bool CSessionConnector::Init(CGlobalConfig* config, IConnectorNotify* notify) {
    if (!config) return false;
    m_pConfig = config;
    m_pNotify = notify;
    return true;
}

bool CSessionConnector::Start(const char* addressList, std::vector<ServerAddrItem>* items, SESSIONTYPE type,
                              uint16_t dstAppId, uint16_t localSessionId, uint32_t sharedUdpSocket,
                              int shareTcp) {
    if (!addressList || !items || !m_pConfig) return false;
    Stop();
    m_strAddrList = addressList;
    m_pItems = items;
    m_Type = type;
    m_wDstAppId = dstAppId;
    m_wLocalSessionId = localSessionId;
    m_nSharedUdpSock = sharedUdpSocket;
    m_nShareTcp = shareTcp;
    OpenHandOver();
    if (!StartThread()) {
        SESSION_LOG("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n",
                    addressList, int(dstAppId), int(localSessionId), errno);
        CloseHandOver();
        return false;
    }
    return true;
}

void CSessionConnector::Stop() {
    if (IsStarted()) {
        StopThread();
        ResetStop();
    }
    CloseHandOver();
}

uint32_t CSessionConnector::ThreadProcEx() {
    Run();
    CloseHandOver();
    return 0;
}

void CSessionConnector::Run() {
    CServerSelector* selector = m_pConfig->GetServerSelector();
    const uint32_t accept = m_Type == SESSIONTYPE_CONTROL ? uint32_t(SERVER_ADDR_TCP)
                                                          : uint32_t(SERVER_ADDR_TCP | SERVER_ADDR_UDP);
    if (!selector->ParseServerAddr(m_strAddrList.c_str(), *m_pItems, accept)) {
        if (m_pNotify) m_pNotify->OnSessionConnectFailed();
        return;
    }
    selector->SortServer(*m_pItems, m_Type == SESSIONTYPE_MEDIA ? kSortUdpFirst : kSortTcpFirst, nullptr,
                         StopFlag(), nullptr);

    const SessionSettings& settings = m_pConfig->GetSettings();
    for (uint32_t round = 0; round < settings.connectRounds; ++round) {
        if (Stopping()) return;
        for (size_t i = 0; i < m_pItems->size(); ++i) {
            if (Stopping()) return;
            if (TryCandidate((*m_pItems)[i])) return;
        }
        // The pause gives way to a stop at once, so closing a session never waits for it.
        if (WaitForThreadExit(settings.connectRoundPauseMs) == WBASELIB::kThreadWaitStopped) return;
    }
    if (!Stopping() && m_pNotify) m_pNotify->OnSessionConnectFailed();
}

bool CSessionConnector::TryCandidate(ServerAddrItem& item) {
    const SessionSettings& settings = m_pConfig->GetSettings();
    Attempt attempt;
    attempt.item = &item;
    attempt.request = m_pConfig->GetMsgWriter()->MakeSessionReq(m_wDstAppId, m_wLocalSessionId, m_Type);
    if (!attempt.request) return false;
    attempt.sock = OpenSocket(item, m_wLocalSessionId, m_nSharedUdpSock, attempt.shared);
    if (!attempt.sock) {
        SESSION_LOG("Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
                    int(item.addrType), SessionIpToText(item.ip).text, int(item.port), errno);
        attempt.request->Release();
        return false;
    }
    attempt.tcp = item.addrType == SERVER_ADDR_TCP;
    m_Result = AttemptResult{};
    const bool waited = WaitForOutcome(attempt, settings.connectAttemptTimeoutMs, settings.connectWaitMs);
    attempt.request->Release();

    if (waited) {
        item.bAbleConnected = attempt.connected;
        m_pConfig->GetServerSelector()->UpdateAbleConnected(item);
    }
    if (!Stopping() && m_Result.acknowledged) {
        if (m_pNotify)
            m_pNotify->OnSessionConnectSucceed(item, m_Result.security, m_Result.securityType,
                                               m_Result.peerSessionId, attempt.sock, m_Result.localIp,
                                               m_Result.localPort);
        return true;
    }
    SESSION_LOG(
        "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server "
        "ip = "
        "%s,server port = %d\n",
        int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(attempt.sock),
        SessionIpToText(item.ip).text, int(item.port));
    CloseAttemptSocket(attempt);
    CSessionSecurityFacroty::FreeSecurity(m_Result.security);
    m_Result.security = nullptr;
    return false;
}

void CSessionConnector::OnAttemptEvent(Attempt& attempt, WNET_EVENT* event) {
    const ServerAddrItem& item = *attempt.item;
    switch (event->event) {
        case WNET_EVENT_TCP_CONNECTED:
            attempt.connected = 1;
            m_pConfig->GetMsgWriter()->WriteData(attempt.request, attempt.sock, 1, 0, 0);
            SESSION_LOG(
                "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = "
                "%d,server "
                "ip = %s,server port = %d\n",
                int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(attempt.sock),
                SessionIpToText(item.ip).text, int(item.port));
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
    // On UDP anyone can send to our port: only the candidate itself can answer for it.
    if (event->event == WNET_EVENT_UDP_RECV && (event->remoteIp != item.ip || event->remotePort != item.port))
        return;
    attempt.connected = 1;
    SessionAckFields ack;
    if (!ParseSessionAck(event->data, event->dataLen, ack) || ack.dstSessionId != m_wLocalSessionId) return;
    if (ack.result != kSessionAckAccepted) {
        m_Result.failed = 1;
        return;
    }
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    if (!security) {
        m_Result.failed = 1;
        return;
    }
    m_Result.acknowledged = 1;
    m_Result.security = security;
    m_Result.securityType = ack.securityType;
    m_Result.peerSessionId = ack.srcSessionId;
    m_Result.localIp = event->localIp;
    m_Result.localPort = event->localPort;
}

}  // namespace SESSIONMGR
