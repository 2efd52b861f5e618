/*
 * Brings a broken session back on a thread of its own. Start stores the session's ids and limits
 * and launches the thread; Run then repeats TryOnce, with a pause after each failed try, until one
 * succeeds, the server refuses, the time-out passes or a stop is seen. Within a try, OnAnswer
 * judges the server's SessionAck and leaves the outcome in m_Result, which TryOnce reads once
 * RunAttempt returns. The session hears of success from TryOnce and of failure from Run.
 */
#include "keystone/sessionmanager/SessionReconnector.h"

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

CSessionReconnector::~CSessionReconnector() {
    // The thread runs this class's Run and OnAnswer, so it has to end before the members they use
    // are destroyed; a base destructor would be too late.
    Stop();
}

bool CSessionReconnector::Init(CGlobalConfig* config, IReconnectorNotify* notify) {
    if (!SetConfig(config)) return false;
    m_pNotify = notify;
    return true;
}

bool CSessionReconnector::Start(std::vector<ServerAddrItem>* items, ServerAddrItem& item, SESSIONTYPE type,
                                uint16_t dstAppId, uint16_t localSessionId, uint16_t peerSessionId,
                                uint8_t securityType, uint16_t lastRecvSeq, uint32_t timeoutMs,
                                uint32_t sharedUdpSocket, signed char shareTcp) {
    // Tested before Stop, so a call with bad arguments does not disturb a reconnector that is
    // still running.
    if (!items || !m_pConfig) return false;
    // The old thread reads the members set below without a lock, so it must be gone before they
    // change.
    Stop();
    m_pItems = items;
    // The address is copied, so the caller's item need not outlive this call.
    m_Item = item;
    SetLink(type, dstAppId, localSessionId, sharedUdpSocket, shareTcp);
    m_wPeerSessionId = peerSessionId;
    m_bySecurityType = securityType;
    m_wLastRecvSeq = lastRecvSeq;
    m_nTimeoutMs = timeoutMs;
    SESSION_LOG(
        "Start Session Reconnector,sessionid = %d,dst sessionid = %d,dst appid = %d,sessiontype = %d,recv "
        "last "
        "seqnum = %d,TimeoutValue = %d.\n",
        int(localSessionId), int(peerSessionId), int(dstAppId), int(type), int(lastRecvSeq), int(timeoutMs));
    int error = 0;
    if (StartLink(error)) return true;
    SESSION_LOG("CSessionReconnector thread start failed. session:%d err:%d\n", int(localSessionId), error);
    return false;
}

void CSessionReconnector::Stop() {
    // Sampled before StopLink, so the two log lines appear as a pair, and not at all when nothing
    // was started.
    const bool running = IsStarted();
    if (running) SESSION_LOG("Start stoping session reconnector,sessionid = %d.\n", int(m_wLocalSessionId));
    StopLink();
    if (running) SESSION_LOG("Session reconnector stoped,sessionid = %d.\n", int(m_wLocalSessionId));
}

void CSessionReconnector::Run() {
    const SessionSettings& settings = m_pConfig->GetSettings();
    const uint32_t start = WBASELIB::GetTickCount();
    // The value logged when a stop is found before the first try.
    int result = kTryNoSocket;
    bool finished = false;
    // A round that begins with the stop set ends the reconnection as failed, and the session
    // is told so; a stop seen during a try or a pause tells nobody.
    while (!finished && !Stopping()) {
        // The round adds no delay of its own: a fourth try follows the third after the same pause
        // as the others. It only sets how often the outer stop test is reached.
        for (int i = 0; i < kTriesPerRound; ++i) {
            result = TryOnce();
            // TryOnce has already told the session, so the failure report below must be skipped.
            if (result == kTrySucceeded) return;
            if (result == kTryRejected) {
                finished = true;
                break;
            }
            if (Stopping() || WaitForThreadExit(settings.reconnectPauseMs) == WBASELIB::kThreadWaitStopped)
                return;
            // Tested only after a failed try and its pause. At least one try is made even with a
            // time-out of 0, and with 45000 a try begun at 44900 ms still runs its course.
            if (WBASELIB::GetTickCount() - start >= m_nTimeoutMs) {
                finished = true;
                break;
            }
            // Unlike the return above, this leads through the outer test to the failure report.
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
    IWBuffer* request = m_pConfig->GetMsgWriter()->MakeSessionRereq(
        m_wPeerSessionId, m_wDstAppId, m_wLocalSessionId, uint8_t(m_Type), m_bySecurityType, m_wLastRecvSeq);
    if (!request) return kTryNoBuffer;
    Attempt attempt;
    // A configured wait of 0 is raised to 1.
    switch (RunAttempt(attempt, m_Item, request, settings.reconnectTryMs,
                       settings.reconnectWaitMs ? settings.reconnectWaitMs : 1)) {
        case AttemptEnd::kNoSocket:
            SESSION_LOG("Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
                        int(m_Item.addrType), SessionIpToText(m_Item.ip).text, int(m_Item.port));
            return kTryNoSocket;
        case AttemptEnd::kAccepted:
            SESSION_LOG(
                "Reconnect succeed,sessionid = %d,last recv seqnum = %d,peer sessionid = %d,last recv seqnum "
                "= "
                "%d,sock = "
                "%d,addrtype = %d,RemoteIP = %s,RemotePort = %d.\n",
                int(m_wLocalSessionId), int(m_wLastRecvSeq), int(m_wPeerSessionId),
                int(m_Result.ack.lastRecvSeq), int(attempt.sock), int(m_Item.addrType),
                SessionIpToText(m_Item.ip).text, int(m_Item.port));
            // The notify hands the socket and the security object to the session, which is why
            // this path returns without DropAttempt.
            if (m_pNotify)
                m_pNotify->OnSessionReconnectSucceed(m_Item, m_Result.security, m_bySecurityType,
                                                     m_Result.ack.lastRecvSeq, attempt.sock, m_Result.localIp,
                                                     m_Result.localPort);
            return kTrySucceeded;
        case AttemptEnd::kNotAccepted:
            break;
    }
    SESSION_LOG(
        "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        int(m_wLocalSessionId), int(m_wPeerSessionId), SessionIpToText(m_Item.ip).text, int(m_Item.port));
    // Cleans up the failed try; its answer tells whether a security object had been set, which
    // separates the last two results.
    const bool hadSecurity = DropAttempt(attempt);
    // A refusal ends the whole reconnection in Run, while the other failures lead to another try.
    if (m_Result.rejected) return kTryRejected;
    // kTryNoSocket therefore also stands for a try that had a socket but got no usable answer.
    return hadSecurity ? kTryFailedAfterAck : kTryNoSocket;
}

void CSessionReconnector::OnAnswer(const SessionAckFields& ack, const WNET_EVENT& event) {
    // An answer from another session id is dropped without touching m_Result.
    if (ack.srcSessionId != m_wPeerSessionId) return;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.securityType);
    // This comes before the result is looked at, so even a refusal counts only if it names a known
    // security type: type 1 with result 15 rejects, type 2 with result 15 is ignored.
    if (!security) return;
    // A second answer within the same try replaces the object of the first.
    if (m_Result.security) CSessionSecurityFacroty::FreeSecurity(m_Result.security);
    m_Result.security = security;
    // Every result other than 0 is a refusal, not just kSessionAckRefused.
    if (ack.result != kSessionAckAccepted) {
        m_Result.rejected = 1;
        m_Result.failed = 1;
        return;
    }
    // Kept in the member because the success notify passes it on, and a later try would send it in
    // its SessionRereq.
    m_bySecurityType = ack.securityType;
    RecordAccepted(security, ack, event);
}

}  // namespace SESSIONMGR
