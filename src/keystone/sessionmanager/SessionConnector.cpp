/*
 * Works through a server address list on a thread of its own until one candidate accepts. Run
 * parses and sorts the list, then TryCandidate puts one request at a time through the base class's
 * RunAttempt, which calls back into OnServerConnected and OnAnswer; these leave the verdict in
 * m_Result. Init has to succeed before Start, because Start refuses to run without a
 * configuration.
 */
#include "keystone/sessionmanager/SessionConnector.h"

#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

CSessionConnector::~CSessionConnector() {
    // The thread has to end here, while this part of the object still exists: it calls the virtual
    // Run and reads m_strAddrList, m_pItems and m_pNotify.
    Stop();
}

bool CSessionConnector::Init(CGlobalConfig* config, IConnectorNotify* notify) {
    if (!SetConfig(config)) return false;
    m_pNotify = notify;
    return true;
}

bool CSessionConnector::Start(const char* addressList, std::vector<ServerAddrItem>* items, SESSIONTYPE type,
                              uint16_t dstAppId, uint16_t localSessionId, uint32_t sharedUdpSocket,
                              int shareTcp) {
    // Checked before Stop, so a call with bad arguments leaves a running connector undisturbed.
    if (!addressList || !items || !m_pConfig) return false;
    // Run reads the members set below without a lock, so the old thread must be gone before they
    // change.
    Stop();
    m_strAddrList = addressList;
    // Only the pointer is kept: the vector must outlive the thread, which fills and reorders it.
    m_pItems = items;
    SetLink(type, dstAppId, localSessionId, sharedUdpSocket, shareTcp);
    int error = 0;
    if (StartLink(error)) return true;
    SESSION_LOG("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n", addressList,
                int(dstAppId), int(localSessionId), error);
    return false;
}

void CSessionConnector::Stop() {
    StopLink();
}

void CSessionConnector::Run() {
    CServerSelector* selector = m_pConfig->GetServerSelector();
    // A control session is offered TCP servers only, which matches ProcessSessionReq refusing a
    // control request that arrives over UDP.
    const uint32_t accept = m_Type == SESSIONTYPE_CONTROL ? uint32_t(SERVER_ADDR_TCP)
                                                          : uint32_t(SERVER_ADDR_TCP | SERVER_ADDR_UDP);
    if (!selector->ParseServerAddr(m_strAddrList.c_str(), *m_pItems, accept)) {
        if (m_pNotify) m_pNotify->OnSessionConnectFailed();
        return;
    }
    selector->SortServer(*m_pItems, m_Type == SESSIONTYPE_MEDIA ? kSortUdpFirst : kSortTcpFirst, nullptr,
                         StopFlag(), nullptr);

    const SessionSettings& settings = m_pConfig->GetSettings();
    // With three rounds and four servers this makes at most twelve attempts, with a pause after
    // each round, the last one included.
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
    // Each attempt needs a request of its own because RunAttempt releases the one it is given.
    IWBuffer* request = m_pConfig->GetMsgWriter()->MakeSessionReq(m_wDstAppId, m_wLocalSessionId, m_Type);
    if (!request) return false;
    Attempt attempt;
    switch (RunAttempt(attempt, item, request, settings.connectAttemptTimeoutMs, settings.connectWaitMs)) {
        case AttemptEnd::kNoSocket:
            SESSION_LOG("Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
                        int(item.addrType), SessionIpToText(item.ip).text, int(item.port), attempt.openError);
            return false;
        // The socket and the security object pass to the session here, so DropAttempt must not run
        // on this path.
        case AttemptEnd::kAccepted:
            if (m_pNotify)
                m_pNotify->OnSessionConnectSucceed(item, m_Result.security, m_Result.ack.securityType,
                                                   m_Result.ack.srcSessionId, attempt.sock, m_Result.localIp,
                                                   m_Result.localPort);
            return true;
        case AttemptEnd::kNotAccepted:
            break;
    }
    SESSION_LOG(
        "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server "
        "ip = "
        "%s,server port = %d\n",
        int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(attempt.sock),
        SessionIpToText(item.ip).text, int(item.port));
    // Also covers an answer that accepted just as a stop came in: RunAttempt reports that as not
    // accepted, and the security object already made is freed here.
    DropAttempt(attempt);
    return false;
}

void CSessionConnector::OnServerConnected(const Attempt& attempt) {
    const ServerAddrItem& item = *attempt.item;
    SESSION_LOG(
        "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = "
        "%d,server "
        "ip = %s,server port = %d\n",
        int(m_wLocalSessionId), int(m_Type), int(item.addrType), int(attempt.sock),
        SessionIpToText(item.ip).text, int(item.port));
}

void CSessionConnector::OnAnswer(const SessionAckFields& ack, const WNET_EVENT& event) {
    if (ack.result != kSessionAckAccepted) {
        // Marking the result failed decides the attempt, so the loop moves on to the next server
        // without sitting out the time-out.
        m_Result.failed = 1;
        return;
    }
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    if (!security) {
        m_Result.failed = 1;
        return;
    }
    RecordAccepted(security, ack, event);
}

}  // namespace SESSIONMGR
