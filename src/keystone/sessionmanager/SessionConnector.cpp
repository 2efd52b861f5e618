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

namespace {
// Events taken from the attempt's socket per message; a connecting socket holds few.
constexpr int kEventsPerMessage = 200;
}  // namespace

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
    m_bStop = 0;
    OpenHandOver(m_pConfig->GetNetwork());
    if (!StartThread()) {
        SESSION_LOG("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n",
                    addressList, int(dstAppId), int(localSessionId), errno);
        CloseHandOver();
        return false;
    }
    return true;
}

void CSessionConnector::Stop() {
    if (IsStarted()) StopThread();
    CloseHandOver();
}

void CSessionConnector::SetStop() {
    m_bStop = 1;
    WThread::SetStop();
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
                         m_bStop, nullptr);

    const SessionSettings& settings = m_pConfig->GetSettings();
    for (uint32_t round = 0; round < settings.connectRounds; ++round) {
        if (IsStopping()) return;
        for (size_t i = 0; i < m_pItems->size(); ++i) {
            if (IsStopping()) return;
            if (TryCandidate((*m_pItems)[i])) return;
        }
        // The pause gives way to a stop at once, so closing a session never waits for it.
        if (WaitForThreadExit(settings.connectRoundPauseMs) == WBASELIB::kThreadWaitStopped) return;
    }
    if (!IsStopping() && m_pNotify) m_pNotify->OnSessionConnectFailed();
}

bool CSessionConnector::TryCandidate(ServerAddrItem& item) {
    IWNetwork* network = m_pConfig->GetNetwork();
    CMsgWriter* writer = m_pConfig->GetMsgWriter();
    const SessionSettings& settings = m_pConfig->GetSettings();
    IWBuffer* request = writer->MakeSessionReq(m_wDstAppId, m_wLocalSessionId, m_Type);
    if (!request) return false;

    bool shared = false;
    const uint32_t sock = OpenSocket(m_pConfig, item, m_wLocalSessionId, m_nSharedUdpSock, shared);
    if (!sock) {
        SESSION_LOG("Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
                    int(item.addrType), SessionIpToText(item.ip).text, int(item.port), errno);
        request->Release();
        return false;
    }
    const bool tcp = item.addrType == SERVER_ADDR_TCP;
    const uint32_t start = WBASELIB::GetTickCount();
    uint32_t lastSend = start;
    if (!tcp) writer->WriteData(request, sock, 0, item.ip, item.port);

    AttemptResult result;
    bool stopped = false;
    while (!IsStopping()) {
        WBASE_MSG msg;
        const uint32_t wait = WaitForThreadMsg(settings.connectWaitMs, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) {
            stopped = true;
            break;
        }
        bool have = wait == WBASELIB::kThreadWaitMessage;
        while (have) {
            const bool open = !result.acknowledged && !result.failed;
            const uint32_t msgSock = uint32_t(msg.lParam);
            if ((msg.msgId == kMsgTcpEvent && tcp && msgSock == sock) ||
                (msg.msgId == kMsgUdpEvent && !tcp && msgSock == sock)) {
                // Once the outcome is known the socket's later events stay queued for the
                // session: they may already carry its first data.
                for (int i = 0; i < kEventsPerMessage && !result.acknowledged && !result.failed; ++i) {
                    WNET_EVENT* event = tcp ? network->TCP_PopupMsg(sock, 0) : network->UDP_PopupMsg(sock, 0);
                    if (!event) break;
                    ProcessEvent(item, sock, request, event, result);
                    network->TCP_FreeMsg(sock, event);
                }
            } else if (msg.msgId == kMsgSessionAck) {
                auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
                if (event && event->sockId == sock && open) ProcessEvent(item, sock, request, event, result);
                FreeHandedEvent(msg);
            }
            have = PeekMessage(&msg);
        }
        if (result.acknowledged || result.failed) break;
        const uint32_t now = WBASELIB::GetTickCount();
        if (now - start >= settings.connectAttemptTimeoutMs) break;
        // Once per wait period, not per datagram: a peer that answers every copy with
        // something we ignore must not drive a storm of requests.
        if (!tcp && now - lastSend >= settings.connectWaitMs) {
            writer->WriteData(request, sock, 0, item.ip, item.port);
            lastSend = now;
        }
    }
    request->Release();

    if (!stopped) {
        item.bAbleConnected = result.connected;
        m_pConfig->GetServerSelector()->UpdateAbleConnected(item);
    }
    if (!IsStopping() && result.acknowledged) {
        if (m_pNotify)
            m_pNotify->OnSessionConnectSucceed(item, result.security, result.securityType,
                                               result.peerSessionId, sock, result.localIp, result.localPort);
        return true;
    }
    SESSION_LOG(
        "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server "
        "ip = "
        "%s,server port = %d\n",
        int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(sock), SessionIpToText(item.ip).text,
        int(item.port));
    if (tcp)
        network->TCP_Close(sock);
    else if (!shared)
        network->UDP_Close(sock);
    CSessionSecurityFacroty::FreeSecurity(result.security);
    return false;
}

void CSessionConnector::ProcessEvent(const ServerAddrItem& item, uint32_t sock, IWBuffer* request,
                                     WNET_EVENT* event, AttemptResult& result) {
    switch (event->event) {
        case WNET_EVENT_TCP_CONNECTED:
            result.connected = 1;
            m_pConfig->GetMsgWriter()->WriteData(request, sock, 1, 0, 0);
            SESSION_LOG(
                "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = "
                "%d,server "
                "ip = %s,server port = %d\n",
                int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(sock),
                SessionIpToText(item.ip).text, int(item.port));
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
    // On UDP anyone can send to our port: only the candidate itself can answer for it.
    if (event->event == WNET_EVENT_UDP_RECV && (event->remoteIp != item.ip || event->remotePort != item.port))
        return;
    result.connected = 1;
    SessionAckFields ack;
    if (!ParseSessionAck(event->data, event->dataLen, ack) || ack.dstSessionId != m_wLocalSessionId) return;
    if (ack.result != kSessionAckAccepted) {
        result.failed = 1;
        return;
    }
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    if (!security) {
        result.failed = 1;
        return;
    }
    result.acknowledged = 1;
    result.security = security;
    result.securityType = ack.securityType;
    result.peerSessionId = ack.srcSessionId;
    result.localIp = event->localIp;
    result.localPort = event->localPort;
}

}  // namespace SESSIONMGR
