// One session: a long-lived logical connection to a server (or from a peer) under a 16-bit
// id at each end, carried by one TCP connection or UDP socket at a time. It survives the loss
// of its connection: an opened session reconnects in the background, an accepted one waits
// for its peer to come back. Control sessions number, keep and resend their packets until
// the peer acknowledges them; media sessions send unnumbered packets. Every change of state
// and every received payload becomes an event in the session's queue.
//
// Threads: the manager creates the (pooled) object and calls every operation but the
// connector's and reconnector's callbacks with its session-map lock held: its working
// threads (socket events), its own thread (time-out checks) and client threads. The
// callbacks come on the connector's or reconnector's thread without that lock. Each
// operation takes the session's own lock, which also guards the acknowledgement buffer; it
// is taken after the manager's locks and is never held while a connector or reconnector
// thread is waited for in Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/ResultCodes.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionAckBuffer.h"
#include "keystone/sessionmanager/SessionConnector.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "keystone/sessionmanager/SessionReconnector.h"
#include "keystone/sessionmanager/TcpPacketReader.h"
#include "keystone/wnetwork/SimpleMsgQueue.h"

struct WNET_EVENT;
class IWBuffer;

namespace SESSIONMGR {

class CGlobalConfig;
class ISessionSecurity;

// The event queue of one session.
class CSessionEventQueue : public WBASELIB::SimpleMsgQueue<SESSION_EVENT2> {
public:
    // Events a session holds for its client; further ones are dropped.
    static constexpr uint32_t kCapacity = 1000;
    CSessionEventQueue() : SimpleMsgQueue(kCapacity) {}
};

class CWSession : public IConnectorNotify, public IReconnectorNotify, public ITcpPacketCallback {
public:
    enum : uint32_t {
        kStateConnecting = SESSION_STATE_CONNECTING,
        kStateCreated = SESSION_STATE_CREATED,
        kStateWaitPeer = SESSION_STATE_WAITPEER,
        kStateReconnecting = SESSION_STATE_RECONNECTING,
        kStateClosed = SESSION_STATE_CLOSED,
    };
    // Session parameters of SetSessionParam / GetSessionParam.
    enum : int {
        kParamSysSendBuf = 4096,
        kParamSendLimit = 4097,
        kParamAckBufferLimit = 4098,
        kParamSysRecvBuf = 4101,
        kParamRecvLimit = 4102,
        kParamTimeout = 4112,
    };
    // Default byte limit of the acknowledgement buffer.
    static constexpr uint32_t kDefaultAckLimit = 0x80000;
    // Received packets acknowledged at once when this many are unacknowledged.
    static constexpr uint32_t kAckEveryPackets = 3;
    // Reading of a TCP session's socket pauses with this many events queued (six tenths of
    // the queue) and resumes below a fifth. What the socket layer delivers after the pause is
    // held, not dropped, when the queue is full (see ProcessTcpDataPacket).
    static constexpr uint32_t kPauseReadEvents = CSessionEventQueue::kCapacity * 6 / 10;
    static constexpr uint32_t kResumeReadEvents = CSessionEventQueue::kCapacity / 5;
    // A SessionBye over UDP is sent this many times.
    static constexpr int kUdpByeCopies = 3;
    // Media sessions over UDP double the socket's send queue on a refusal up to this.
    static constexpr uint32_t kMaxUdpSendLimit = 0x40000;
    // Receive-buffer adjustment of fast UDP sessions (kbit/s and bytes).
    static constexpr double kAdjustRateKbps = 500;
    static constexpr double kAdjustRecvLimitKbps = 1000;
    static constexpr uint32_t kAdjustedSysRecvBuf = 0x10000;
    static constexpr uint32_t kMaxRecvLimit = 0x40000;

    CWSession();
    ~CWSession() override;
    CWSession(const CWSession&) = delete;
    CWSession& operator=(const CWSession&) = delete;

    // Binds the session to the manager's shared state, its queue and the working threads'
    // notifies; false when config or queue is null. `settings` is the manager's (borrowed).
    bool Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY& udpNotify,
              const WBASE_NOTIFY& tcpNotify, const SessionManagerSettings* settings);
    void SetSessionId(uint16_t id) { m_wSessionId = id; }
    uint16_t GetSessionId() const { return m_wSessionId; }

    // Opening side: starts the connector (state 0). False unless address link and notify are
    // given and the session is closed.
    bool Create(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                uint32_t udpListenSock, signed char shareTcp);
    // Accepting side: the session is created at once (event 4096). False when the notify or
    // the shared state is missing, the session is not closed, a control session would run
    // over UDP or the security type is unknown.
    bool Accept(uint16_t peerSessionId, uint8_t sessionType, uint8_t securityType, WBASE_NOTIFY* notify,
                signed char tcp, uint32_t sock, uint32_t localIp, uint16_t localPort, uint32_t remoteIp,
                uint16_t remotePort, uint16_t appId);

    // The client closed the session: no further events reach it. False when a control
    // session over TCP still has unacknowledged data: it keeps sending until the time-out
    // check finishes it. True when it was closed now.
    bool PreClose();
    // Says goodbye to the peer (once over TCP, three times over UDP) and closes the socket.
    void ForceClose();
    // Stops the connector and reconnector (waiting for them), closes and returns every field
    // to its initial value, ready for reuse.
    void Close();
    // Every few seconds from the manager thread: acknowledgements, deferred close, keep-alive,
    // time-outs. False when the session has finished and may be freed.
    bool CheckSessionTimeout();

    // Socket events routed by the manager. `freeEvent` tells the caller whether it still
    // owns the network event.
    void OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    void OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, signed char& freeEvent);
    // True when the socket was the session's and the session closed it.
    bool OnTcpClosed(uint32_t sock);
    void OnUdpSockClosed(uint32_t sock);
    void OnTcpSendComplete();

    // Client operations (forwarded by the manager); each answers 0x80004005 while closing.
    HRESULT Send(uint8_t* data, uint32_t length);
    HRESULT GetSessionInfo(SESSIONINFO* info);
    HRESULT SetSessionNotify(WBASE_NOTIFY* notify);
    HRESULT SetUserData(uint64_t value1, uint64_t value2);
    HRESULT GetUserData(uint64_t& value1, uint64_t& value2);
    HRESULT SetSessionTimeout(uint32_t ms);
    HRESULT SetSessionParam(int id, const char* value, int length);
    HRESULT GetSessionParam(int id, char* value, int* length);

    // The client took `event` from the queue, `left` remain: the current user values go into
    // the event, held bytes go on into the queue and a paused socket resumes reading below
    // the mark.
    void OnEventTaken(SESSION_EVENT2* event, uint32_t left);
    // The shared UDP socket this session sends from (0 = none).
    uint32_t GetSharedUdpSock();
    bool IsClosing();

    // Sends a due SessionDataAck.
    void CheckUnAckPacket();
    // The peer acknowledged everything up to and including `seq`.
    void OnDataAck(uint16_t seq);
    // Writes the packets whose write failed or has not happened yet.
    void ResendFailedPacket();
    // Releases every packet of the acknowledgement buffer.
    void ClearAckBuffer();

    // IConnectorNotify
    void OnSessionConnectSucceed(ServerAddrItem& item, ISessionSecurity* security, uint8_t securityType,
                                 uint16_t peerSessionId, uint32_t sock, uint32_t localIp,
                                 uint16_t localPort) override;
    void OnSessionConnectFailed() override;
    // IReconnectorNotify
    void OnSessionReconnectSucceed(ServerAddrItem& item, ISessionSecurity* security, uint8_t securityType,
                                   uint16_t peerAckSeq, uint32_t sock, uint32_t localIp,
                                   uint16_t localPort) override;
    void OnSessionReconnectFailed() override;
    // ITcpPacketCallback
    bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet, uint64_t userValue) override;

private:
    void ResetFields();
    bool PushEvent(uint32_t code);
    // Queues a filled record and tells the client; frees the record when it cannot be queued.
    // `queued` (when given) tells whether it reached the queue.
    bool PushFilledEvent(SESSION_EVENT2* event, bool* queued = nullptr);
    void FillEvent(SESSION_EVENT2* event, uint32_t code);
    void CreatedStep();
    void ReconnectedStep();
    void OnSessionClosed();
    void OnDisconnect();
    void CloseSessionSocket();
    void CloseForeignSocket(bool tcp, uint32_t sock);
    void BindSocket(uint32_t sock);
    void KickWorkingThread();
    HRESULT WriteActive();
    void OnReconnectRequest(signed char tcp, uint32_t sock, WNET_EVENT* event);
    void PeerReconnected(WNET_EVENT* event, signed char tcp);
    // Resends what the peer has not received after a new connection.
    void ResendAfterReconnect();
    // What became of a received data packet.
    enum class DataOutcome { Taken, Held, Rejected };
    // Queues the packet's event for the client and only then counts it as received (so it is
    // acknowledged). With no room in the queue, no event record or no buffer to unscramble
    // into, the packet is held: the reader keeps it and stops, and the socket's later bytes
    // wait unread until the client frees events.
    DataOutcome ProcessTcpDataPacket(IWBuffer* packet);
    // A control packet was queued (or dropped as the closing session's): it counts as
    // received, and is acknowledged in due course.
    void CountReceived(uint16_t seq);
    bool IsHolding() const { return m_TcpReader.HasHeldPacket() || !m_HeldEvents.empty(); }
    // The feed stopped at a held packet: `event` (its bytes from `offset` on) waits with the
    // socket's later events, and the socket stops reading.
    void HoldEvent(WNET_EVENT* event, uint32_t offset);
    // Feeds what is held, oldest first, until the queue is full again or nothing is left;
    // then reading follows the queue's marks again.
    void ResumeHeld();
    // Frees every held event (the connection they came on is gone; the peer resends what was
    // not acknowledged).
    void DropHeld();
    bool ProcessUdpDataPacket(WNET_EVENT* event, signed char& freeEvent);
    void FlowControl();
    void AdjustRecvBuffer(uint32_t windowMs);
    void StopThreads();
    HRESULT SocketParam(bool set, int id, char* value, int* length);

    WBASELIB::WLock m_Lock;
    CGlobalConfig* m_pConfig = nullptr;
    const SessionManagerSettings* m_pSettings = nullptr;
    CSessionEventQueue* m_pQueue = nullptr;
    WBASE_NOTIFY m_ClientNotify{};
    WBASE_NOTIFY m_UdpNotify{};
    WBASE_NOTIFY m_TcpNotify{};
    std::unique_ptr<CSessionConnector> m_pConnector;
    std::unique_ptr<CSessionReconnector> m_pReconnector;
    CTcpPacketReader m_TcpReader;
    ISessionSecurity* m_pSecurity = nullptr;
    uint8_t m_bySecurityType = 0;
    std::vector<ServerAddrItem> m_Servers;
    ServerAddrItem m_CurrentServer;

    uint16_t m_wSessionId = 0;
    uint16_t m_wPeerSessionId = 0;
    uint16_t m_wDstAppId = 0;
    uint32_t m_nState = kStateClosed;
    bool m_bCloseReported = true;
    bool m_bAccepted = false;
    bool m_bClosing = false;
    bool m_bDataReceived = false;
    SESSIONTYPE m_SessionType = SESSIONTYPE_CONTROL;
    bool m_bTcp = false;
    uint32_t m_nSock = 0;
    uint32_t m_nSharedUdpSock = 0;
    signed char m_bShareTcp = 0;
    uint32_t m_dwRemoteIp = 0;
    uint16_t m_wRemotePort = 0;
    uint32_t m_dwLocalIp = 0;
    uint16_t m_wLocalPort = 0;
    uint64_t m_nUserData1 = 0;
    uint64_t m_nUserData2 = 0;
    // Moves with every SetUserData: an event filled at the current generation already holds
    // the current values, so taking it needs no lock.
    std::atomic<uint32_t> m_nUserGeneration{0};
    uint32_t m_nTimeoutMs = 60000;
    uint32_t m_nKeepAliveMs = 15000;

    uint32_t m_dwLastRecvTick = 0;
    uint32_t m_dwLastSendTick = 0;
    uint32_t m_dwCreatedTick = 0;
    uint32_t m_dwDisconnectTick = 0;
    uint32_t m_dwCloseTick = 0;
    uint32_t m_dwRateWindowTick = 0;
    uint64_t m_nRecvBytes = 0;
    uint32_t m_nRecvPackets = 0;
    uint64_t m_nSendBytes = 0;
    uint32_t m_nSendPackets = 0;

    // Sending (control sessions keep their packets until acknowledged).
    CSessionAckBuffer m_AckBuffer;
    uint32_t m_nAckLimit = kDefaultAckLimit;
    uint16_t m_wSendSeq = 0;
    bool m_bBlocked = false;
    uint32_t m_nBlockedCount = 0;
    uint32_t m_dwBlockedLogTick = 0;
    bool m_bBlockedLogged = false;
    bool m_bMediaSendBlocked = false;
    // A SessionDataAck has acknowledged something: from then on a reported 0 is a number.
    bool m_bPeerAckedData = false;

    // Receiving.
    uint16_t m_wLastRecvSeq = 0;
    bool m_bSeqReceived = false;
    uint32_t m_nUnAcked = 0;
    uint32_t m_dwLastAckTick = 0;
    // The last sequence number the peer reported on (re)connection.
    uint16_t m_wPeerLastSeq = 0;
    bool m_bReadPaused = false;
    // Set when reading pauses or a packet is held, cleared once a taken event found neither:
    // while clear, taking an event needs no lock (a pause or hold starts far above the mark
    // at which taking events resumes reading).
    std::atomic<bool> m_bMayResume{false};
    // Socket events of the session's TCP socket not fed to the reader yet, oldest first; the
    // feed of the first stopped at byte m_nHeldOffset. Bounded by what the socket layer had
    // read when reading paused.
    std::deque<WNET_EVENT*> m_HeldEvents;
    uint32_t m_nHeldOffset = 0;
    bool m_bHoldLogged = false;

    // Accepting side: where a valid SessionRereq came from; only that socket (TCP) or
    // address (UDP) may take the session over.
    uint32_t m_nRereqSock = 0;
    uint32_t m_dwRereqIp = 0;
    uint16_t m_wRereqPort = 0;
    bool m_bRereqValid = false;
};

}  // namespace SESSIONMGR
