// Resumes a session whose connection broke: opens a new socket to the server the session
// was connected to, sends SessionRereq with both session ids and the last sequence number
// received, and waits for the server's SessionAck; a failed try is repeated after a pause
// until the time-out the session gave has passed. The outcome goes to the session through
// IReconnectorNotify.
//
// Threads: the session creates, starts, stops and destroys the reconnector (one at a time);
// the reconnector runs on its own thread and calls the notify there, without the session
// manager's locks. Socket events reach it only as messages to that thread; PostSessionAck
// may be called from any thread. A reconnector that is stopped reports nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/SessionAckHandOver.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ServerAddrItem.h"

struct WNET_EVENT;
class IUnknown;
class IWBuffer;

namespace SESSIONMGR {

class CGlobalConfig;
class ISessionSecurity;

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

class CSessionReconnector : public CSessionAckHandOver {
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
    // Pause after a failed try, longest try and longest wait for a socket event.
    void SetTimes(uint32_t pauseMs, uint32_t tryMs, uint32_t waitMs);
    // Stops a reconnector that still runs, keeps the values and starts the thread. False when
    // `items` is null or the thread does not start. `items` is kept only; `sharedUdpSocket`
    // (0 = none) is never closed here; `shareTcp` is kept only.
    bool Start(std::vector<ServerAddrItem>* items, ServerAddrItem& item, SESSIONTYPE type, uint16_t dstAppId,
               uint16_t localSessionId, uint16_t peerSessionId, uint8_t securityType, uint16_t lastRecvSeq,
               uint32_t timeoutMs, uint32_t sharedUdpSocket, signed char shareTcp);
    // Stops the thread and waits for it.
    void Stop();
    // PostSessionAck (from CSessionAckHandOver) takes SessionAcks seen on a shared UDP socket.

    void SetStop() override;

protected:
    uint32_t ThreadProcEx() override;

private:
    struct TryResult {
        uint8_t rejected = 0;
        uint8_t connected = 0;
        uint8_t succeeded = 0;
        uint8_t failed = 0;
        ISessionSecurity* security = nullptr;
        uint16_t ackSeq = 0;
        uint32_t localIp = 0;
        uint16_t localPort = 0;
    };

    void Run();
    int TryOnce();
    void ProcessEvent(uint32_t sock, IWBuffer* request, WNET_EVENT* event, TryResult& result);

    CGlobalConfig* m_pConfig = nullptr;
    IReconnectorNotify* m_pNotify = nullptr;
    std::vector<ServerAddrItem>* m_pItems = nullptr;
    ServerAddrItem m_Item;
    uint8_t m_bySessionType = 0;
    uint16_t m_wDstAppId = 0;
    uint16_t m_wLocalSessionId = 0;
    uint16_t m_wPeerSessionId = 0;
    uint8_t m_bySecurityType = 0;
    uint16_t m_wLastRecvSeq = 0;
    uint32_t m_nTimeoutMs = 45000;
    uint32_t m_nSharedUdpSock = 0;
    signed char m_bShareTcp = 0;
    uint32_t m_nPauseMs = 5000;
    uint32_t m_nTryMs = 15000;
    uint32_t m_nWaitMs = 1000;
    std::atomic<bool> m_bStopping{false};
};

}  // namespace SESSIONMGR
