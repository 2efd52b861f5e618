// Resumes a session whose connection broke: opens a new socket to the server the session
// was connected to, sends SessionRereq with both session ids and the last sequence number
// received, and waits for the server's SessionAck; a failed try is repeated after a pause
// until the time-out the session gave has passed. The outcome goes to the session through
// IReconnectorNotify.
//
// Threads: the session creates, starts, stops and destroys the reconnector (one at a time);
// the reconnector runs on its own thread and calls the notify there, without the session
// manager's locks. Socket events reach it only as messages to that thread; PostSessionAck
// may be called from any thread. A reconnector stopped during a try or a pause reports nothing;
// one that finds the stop at the start of a round reports failure.
#pragma once

#include <cstdint>
#include <vector>

#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionLinkThread.h"

namespace SESSIONMGR {

class IReconnectorNotify {
public:
    // The server took the session back: `socketId` and `security` now belong to the session;
    // `peerLastSeq` is the last sequence number the server says it received.
    virtual void OnSessionReconnectSucceed(ServerAddrItem& item, ISessionSecurity* security,
                                           uint8_t securityType, uint16_t peerLastSeq, uint32_t socketId,
                                           uint32_t localIp, uint16_t localPort) = 0;
    // Refused, or the time-out passed.
    virtual void OnSessionReconnectFailed() = 0;
    virtual ~IReconnectorNotify() = default;
};

class CSessionReconnector : public CSessionLinkThread {
public:
    // Results of one try.
    static constexpr int kTrySucceeded = 0;
    static constexpr int kTryRejected = -1;
    static constexpr int kTryNoSocket = -2;
    static constexpr int kTryNoBuffer = -3;
    static constexpr int kTryFailedAfterAck = -4;
    // Tries per round.
    static constexpr int kTriesPerRound = 3;

    CSessionReconnector() = default;
    // Stops the thread.
    ~CSessionReconnector() override;

    // False when config is null.
    bool Init(CGlobalConfig* config, IReconnectorNotify* notify);
    // Stops a reconnector that still runs, keeps the values and starts the thread. False when
    // `items` is null or the thread does not start. `items` is kept only; `sharedUdpSocket`
    // (0 = none) is never closed here; `shareTcp` is kept only.
    bool Start(std::vector<ServerAddrItem>* items, ServerAddrItem& item, SESSIONTYPE type, uint16_t dstAppId,
               uint16_t localSessionId, uint16_t peerSessionId, uint8_t securityType, uint16_t lastRecvSeq,
               uint32_t timeoutMs, uint32_t sharedUdpSocket, signed char shareTcp);
    // Stops the thread and waits for it.
    void Stop();
    // PostSessionAck (from CSessionLinkThread) takes SessionAcks seen on a shared UDP socket.

private:
    void Run() override;
    void OnAnswer(const SessionAckFields& ack, const WNET_EVENT& event) override;
    int TryOnce();

    IReconnectorNotify* m_pNotify = nullptr;
    std::vector<ServerAddrItem>* m_pItems = nullptr;
    ServerAddrItem m_Item;
    uint16_t m_wPeerSessionId = 0;
    uint8_t m_bySecurityType = 0;
    uint16_t m_wLastRecvSeq = 0;
    uint32_t m_nTimeoutMs = 45000;
};

}  // namespace SESSIONMGR
