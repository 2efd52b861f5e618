/*
 * Runs one session with a peer from opening or accepting it to its close, over TCP or UDP. A lost
 * connection moves a created session to waiting or reconnecting, and from there back to created or
 * to closed. Received data becomes events in the client's queue; control packets sent stay in
 * m_AckBuffer until the peer acknowledges them and are sent again after a reconnection.
 * CheckSessionTimeout drives delayed acknowledgements, keep-alives and time-outs, so it has to be
 * called regularly. m_Lock guards the state and is taken again by nested calls, so it has to be
 * recursive.
 */
#include "keystone/sessionmanager/Session.h"

#include <algorithm>
#include <cstring>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {

using Guard = WBASELIB::WAutoLock;

// Unsigned tick differences: ticks wrap after about 49 days.
uint32_t Since(uint32_t now, uint32_t then) {
    // The difference is right across the wrap: 0x00000010 - 0xFFFFFFF0 is 0x20, so 32 ms.
    return now - then;
}

uint32_t GetU32(const char* value) {
    uint32_t v;
    // The client's bytes may not be aligned for a 32-bit read, so they are copied.
    std::memcpy(&v, value, sizeof v);
    return v;
}

}  // namespace

CWSession::CWSession() {
    ResetFields();
}

CWSession::~CWSession() {
    Close();
}

// Gives the session the values of a fresh one but frees nothing: Close releases the security
// object, the held events and the acknowledgement buffer before it calls this. m_wSessionId,
// m_pConfig and m_pSettings keep their values.
void CWSession::ResetFields() {
    const SessionManagerSettings defaults;
    const SessionManagerSettings& s = m_pSettings ? *m_pSettings : defaults;
    m_pQueue = nullptr;
    m_ClientNotify = WBASE_NOTIFY{};
    m_pSecurity = nullptr;
    m_bySecurityType = 0;
    m_Servers.clear();
    m_CurrentServer = ServerAddrItem{};
    m_wPeerSessionId = 0;
    m_wDstAppId = 0;
    m_nState = kStateClosed;
    // A session that was not created yet has no close to report. With false here
    // CheckSessionTimeout would push a closed event for it.
    m_bCloseReported = true;
    m_bAccepted = false;
    m_bClosing = false;
    m_bDataReceived = false;
    m_SessionType = SESSIONTYPE_CONTROL;
    m_bTcp = false;
    m_nSock = 0;
    m_nSharedUdpSock = 0;
    m_bShareTcp = 0;
    m_dwRemoteIp = 0;
    m_wRemotePort = 0;
    m_dwLocalIp = 0;
    m_wLocalPort = 0;
    m_nUserData1 = 0;
    m_nUserData2 = 0;
    // Counted up, not reset: events stamped earlier then differ from the current generation, and
    // OnEventTaken refreshes their user data instead of handing out old values.
    m_nUserGeneration.fetch_add(1);
    m_nTimeoutMs = s.sessionTimeoutMs;
    m_nKeepAliveMs = s.keepAliveMs;
    const uint32_t now = WBASELIB::GetTickCount();
    m_dwLastRecvTick = 0;
    m_dwLastSendTick = 0;
    m_dwCreatedTick = 0;
    m_dwDisconnectTick = 0;
    m_dwCloseTick = 0;
    m_dwRateWindowTick = now;
    m_nRecvBytes = 0;
    m_nRecvPackets = 0;
    m_nSendBytes = 0;
    m_nSendPackets = 0;
    m_nAckLimit = kDefaultAckLimit;
    m_wSendSeq = 0;
    m_bBlocked = false;
    m_nBlockedCount = 0;
    m_dwBlockedLogTick = 0;
    m_bBlockedLogged = false;
    m_bMediaSendBlocked = false;
    m_bPeerAckedData = false;
    m_wLastRecvSeq = 0;
    m_bSeqReceived = false;
    m_nUnAcked = 0;
    m_dwLastAckTick = now;
    m_wPeerLastSeq = 0;
    m_bReadPaused = false;
    m_nHeldOffset = 0;
    m_bHoldLogged = false;
    m_nRereqSock = 0;
    m_dwRereqIp = 0;
    m_wRereqPort = 0;
    m_bRereqValid = false;
}

bool CWSession::Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY& udpNotify,
                     const WBASE_NOTIFY& tcpNotify, const SessionManagerSettings* settings) {
    Guard guard(&m_Lock);
    if (!config || !queue) return false;
    m_pConfig = config;
    m_pSettings = settings;
    // m_pSettings is set before this call because ResetFields takes the time-outs from it;
    // m_pQueue is set after it because ResetFields clears it.
    ResetFields();
    m_pQueue = queue;
    m_UdpNotify = udpNotify;
    m_TcpNotify = tcpNotify;
    return m_TcpReader.Init(config->GetMemoryAllocator(), this, config->GetPacketViews());
}

// --- events ---------------------------------------------------------------------------

void CWSession::FillEvent(SESSION_EVENT2* event, uint32_t code) {
    event->type = code;
    event->sessionId = m_wSessionId;
    event->userData1 = m_nUserData1;
    event->userData2 = m_nUserData2;
    event->userGeneration = m_nUserGeneration.load(std::memory_order_relaxed);
}

// Takes over the event: it goes into the queue or is freed. When the event is queued but the
// client could not be notified, the result is false while `queued` is true. A caller that would
// offer the same data again has to look at `queued`.
bool CWSession::PushFilledEvent(SESSION_EVENT2* event, bool* queued) {
    // Read before PushMsg, since a queued event may be taken and freed by another thread at once.
    const uint32_t code = event->type;
    if (queued) *queued = false;
    if (!m_pQueue) {
        SESSION_LOG("Failed to push event to null queue,sessionid = %d,event = %d.\n", int(m_wSessionId),
                    int(code));
        m_pConfig->FreeEvent(event);
        return false;
    }
    if (!m_pQueue->PushMsg(event)) {
        if (code != SESSION_EVENT_DATA)
            SESSION_LOG("Failed to push event to queue,sessionid = %d,event = %d,queue msg count = %d.\n",
                        int(m_wSessionId), int(code), int(m_pQueue->GetCount()));
        m_pConfig->FreeEvent(event);
        return false;
    }
    if (queued) *queued = true;
    // Stays 0 for the other notify modes, so an event for such a client counts as not notified
    // even though it is queued.
    int delivered = 0;
    if (m_ClientNotify.mode == WBASELIB::kNotifyFunction || m_ClientNotify.mode == WBASELIB::kNotifyMsgQueue)
        delivered = WBASELIB::DeliverNotify(m_ClientNotify, code, m_wSessionId);
    if (!delivered) {
        SESSION_LOG("Failed to notify session event,sessionid = %d,event = %d,\n", int(m_wSessionId),
                    int(code));
        return false;
    }
    return true;
}

bool CWSession::PushEvent(uint32_t code) {
    // Once PreClose has started a lingering close the client has let go of the session, so nothing
    // more is reported to it.
    if (m_bClosing) return false;
    SESSION_EVENT2* event = m_pConfig ? m_pConfig->AllocEvent() : nullptr;
    if (!event) return false;
    FillEvent(event, code);
    return PushFilledEvent(event);
}

// --- opening and accepting ---------------------------------------------------------------

bool CWSession::Create(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                       uint32_t udpListenSock, signed char shareTcp) {
    Guard guard(&m_Lock);
    // Only a closed session can be opened. True means that the connector has started; the outcome
    // comes later through OnSessionConnectSucceed or OnSessionConnectFailed.
    if (!addrLink || !notify || !m_pConfig || m_nState != kStateClosed) return false;
    m_SessionType = type;
    m_wDstAppId = dstAppId;
    m_ClientNotify = *notify;
    m_nSharedUdpSock = udpListenSock;
    m_bShareTcp = shareTcp;
    m_bAccepted = false;
    // Set before the connector starts, since OnSessionConnectSucceed gives up the new socket when
    // it finds the session closed.
    m_nState = kStateConnecting;
    m_pConnector = std::make_unique<CSessionConnector>();
    if (!m_pConnector->Init(m_pConfig, this) ||
        !m_pConnector->Start(addrLink, &m_Servers, type, dstAppId, m_wSessionId, udpListenSock, shareTcp)) {
        // No event is pushed for this failure; the caller learns of it from the return value.
        m_nState = kStateClosed;
        return false;
    }
    return true;
}

void CWSession::BindSocket(uint32_t sock) {
    IWNetwork* network = m_pConfig->GetNetwork();
    if (m_bTcp) {
        network->TCP_SetNotify(sock, &m_TcpNotify);
    } else if (sock != m_nSharedUdpSock) {
        // A listen socket shared with other sessions already reports to the manager.
        network->UDP_SetNotify(sock, &m_UdpNotify);
        network->UDP_SetUserData(sock, m_wSessionId);
    }
}

void CWSession::KickWorkingThread() {
    // Events the connector left on the socket were announced to it, not to the manager.
    if (m_nSock == 0 || (!m_bTcp && m_nSock == m_nSharedUdpSock)) return;
    // Posts a receive notice by hand, as if data had just come, so that the manager reads what is
    // already waiting. Without it those packets could lie there until the next one arrives.
    if (m_bTcp)
        WBASELIB::DeliverNotify(m_TcpNotify, WNET_EVENT_TCP_RECV, m_nSock);
    else
        WBASELIB::DeliverNotify(m_UdpNotify, WNET_EVENT_UDP_RECV, m_nSock);
}

HRESULT CWSession::WriteActive() {
    return m_pConfig->GetMsgWriter()->WriteSessionActive(m_wPeerSessionId, m_nSock, m_bTcp ? 1 : 0,
                                                         m_dwRemoteIp, m_wRemotePort);
}

// Disposes of a socket that a late callback hands over and the session no longer wants. The shared
// listen socket stays open because other sessions use it.
void CWSession::CloseForeignSocket(bool tcp, uint32_t sock) {
    IWNetwork* network = m_pConfig->GetNetwork();
    if (tcp)
        network->TCP_Close(sock);
    else if (sock != m_nSharedUdpSock)
        network->UDP_Close(sock);
}

// Called by the connector when the handshake is done. The socket and the security object belong to
// the session from here on, whether it uses them or not.
void CWSession::OnSessionConnectSucceed(ServerAddrItem& item, ISessionSecurity* security,
                                        uint8_t securityType, uint16_t peerSessionId, uint32_t sock,
                                        uint32_t localIp, uint16_t localPort) {
    Guard guard(&m_Lock);
    const bool tcp = item.addrType == SERVER_ADDR_TCP;
    // The client may have closed the session while the connector was at work. These two would then
    // have no owner, so they are released here.
    if (m_nState == kStateClosed) {
        CloseForeignSocket(tcp, sock);
        CSessionSecurityFacroty::FreeSecurity(security);
        return;
    }
    m_bTcp = tcp;
    m_nSock = sock;
    m_pSecurity = security;
    m_bySecurityType = securityType;
    m_wPeerSessionId = peerSessionId;
    m_dwRemoteIp = item.ip;
    m_wRemotePort = item.port;
    m_dwLocalIp = localIp;
    m_wLocalPort = localPort;
    m_CurrentServer = item;
    BindSocket(sock);
    SESSION_LOG(
        "Session Created,local sessionid = %d,peer sessionid = %d,sessiontype = %d,tcp = %d,sock = "
        "%d,LocalIP = "
        "%s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
        int(m_wSessionId), int(m_wPeerSessionId), int(m_SessionType), int(m_bTcp), int(m_nSock),
        SessionIpToText(m_dwLocalIp).text, int(m_wLocalPort), SessionIpToText(m_dwRemoteIp).text,
        int(m_wRemotePort));
    // The created event is pushed while m_Lock is held and before the manager is woken, so the
    // client hears of the session before its first data.
    CreatedStep();
    WriteActive();
    KickWorkingThread();
}

// m_bCloseReported is still true from ResetFields, so the client gets the create-failed event and
// no closed event after it.
void CWSession::OnSessionConnectFailed() {
    Guard guard(&m_Lock);
    PushEvent(SESSION_EVENT_CREATEFAILED);
    m_nState = kStateClosed;
}

// Common end of opening and accepting. From here on a close has to be reported, hence the cleared
// flag. The receive tick starts at now; left at 0 it would look like a long silence, and the next
// check could disconnect the new session.
void CWSession::CreatedStep() {
    m_bCloseReported = false;
    m_nState = kStateCreated;
    const uint32_t now = WBASELIB::GetTickCount();
    m_dwLastRecvTick = now;
    m_dwCreatedTick = now;
    PushEvent(m_bAccepted ? SESSION_EVENT_ACCEPTED : SESSION_EVENT_CREATED);
}

// The refusals come before the first field is changed, so a refused session is still a fresh
// closed one, and the socket is left as it was.
bool CWSession::Accept(uint16_t peerSessionId, uint8_t sessionType, uint8_t securityType,
                       WBASE_NOTIFY* notify, signed char tcp, uint32_t sock, uint32_t localIp,
                       uint16_t localPort, uint32_t remoteIp, uint16_t remotePort, uint16_t appId) {
    Guard guard(&m_Lock);
    if (!notify || !m_pConfig || m_nState != kStateClosed) return false;
    // Control sessions number and acknowledge their packets along a stream, so they are accepted
    // on TCP only.
    if (sessionType == SESSIONTYPE_CONTROL && !tcp) return false;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(securityType);
    if (!security) return false;
    m_wPeerSessionId = peerSessionId;
    m_SessionType = SESSIONTYPE(sessionType);
    m_pSecurity = security;
    m_bySecurityType = securityType;
    m_ClientNotify = *notify;
    m_wDstAppId = appId;
    m_nSock = sock;
    m_bTcp = tcp != 0;
    m_dwLocalIp = localIp;
    m_wLocalPort = localPort;
    m_dwRemoteIp = remoteIp;
    m_wRemotePort = remotePort;
    m_bAccepted = true;
    SESSION_LOG(
        "Accept Session,sessiontype = %d,local sessionid = %d,peer sessionid = %d,tcp = %d,sock = %d,LocalIP "
        "= "
        "%s,LocalPort = %d,dwRemoteIP = %s,dwRemotePort = %d,AppID = %d,Notify ThreadID = %d,ThreadMsg = "
        "%d.\n",
        int(m_SessionType), int(m_wSessionId), int(peerSessionId), int(m_bTcp), int(sock),
        SessionIpToText(localIp).text, int(localPort), SessionIpToText(remoteIp).text, int(remotePort),
        int(appId), 0, int(notify->msgId));
    if (m_bTcp) m_pConfig->GetNetwork()->TCP_SetUserData(sock, m_wSessionId);
    CreatedStep();
    return true;
}

// --- closing ------------------------------------------------------------------------------

void CWSession::CloseSessionSocket() {
    // A second call finds m_nSock 0 and does nothing, so a socket is not closed twice. The UDP
    // socket of an accepted session and the shared listen socket are left open, as they are not
    // this session's own.
    if (!m_nSock) return;
    IWNetwork* network = m_pConfig->GetNetwork();
    if (m_bTcp)
        network->TCP_Close(m_nSock);
    else if (!m_bAccepted && m_nSock != m_nSharedUdpSock)
        network->UDP_Close(m_nSock);
    SESSION_LOG("Close Session Socket,sessionid = %d,sock = %d,tcp = %d.\n", int(m_wSessionId), int(m_nSock),
                int(m_bTcp));
    m_nSock = 0;
    // The pause belonged to the closed socket and the held events were read from it; neither may
    // carry over to the next socket.
    m_bReadPaused = false;
    DropHeld();
}

void CWSession::OnSessionClosed() {
    // Once the client has been told, further calls do nothing, so a Bye followed by a time-out
    // gives one closed event.
    if (m_nState == kStateClosed && m_bCloseReported) return;
    m_nState = kStateClosed;
    // A 4099 that could not be queued or notified is pushed again by the next check.
    m_bCloseReported = m_bClosing ? true : PushEvent(SESSION_EVENT_CLOSED);
}

// Starts the client's close. True means that the session is shut now. False means that a control
// session on TCP still has unacknowledged bytes: it lingers, without queue or notify, until
// CheckSessionTimeout finds the buffer empty or half the time-out over, which is 15 s for a
// time-out of 30 s.
bool CWSession::PreClose() {
    Guard guard(&m_Lock);
    // The threads are only told to stop and not waited for, because their callbacks need m_Lock,
    // which is held here.
    if (m_pConnector) m_pConnector->SetStop();
    if (m_pReconnector) m_pReconnector->SetStop();
    m_pQueue = nullptr;
    if (m_SessionType == SESSIONTYPE_CONTROL && m_bTcp && m_nState != kStateClosed &&
        m_AckBuffer.Bytes() > 0) {
        // A repeated call must not restart the linger time, so the tick is set once.
        if (!m_bClosing) {
            m_bClosing = true;
            m_dwCloseTick = WBASELIB::GetTickCount();
            m_bCloseReported = true;
            m_ClientNotify = WBASE_NOTIFY{};
            SESSION_LOG("Pre close reliable session, sessionid = %d, sock = %d, ackbuffer size = %d.\n",
                        int(m_wSessionId), int(m_nSock), int(m_AckBuffer.Count()));
        }
        return false;
    }
    ForceClose();
    return true;
}

// Says goodbye and closes the socket without waiting for acknowledgements. After the peer's own
// Bye the state is already closed, so none is sent back.
void CWSession::ForceClose() {
    Guard guard(&m_Lock);
    if (m_nState != kStateClosed && m_nSock && m_pConfig) {
        CMsgWriter* writer = m_pConfig->GetMsgWriter();
        // TCP delivers the one Bye by itself; a UDP datagram can be lost, so it is sent in copies.
        const int copies = m_bTcp ? 1 : kUdpByeCopies;
        for (int i = 0; i < copies; ++i)
            writer->WriteSessionBye(m_wPeerSessionId, m_nSock, m_bTcp ? 1 : 0, m_dwRemoteIp, m_wRemotePort);
        SESSION_LOG("Send Session Bye,sessionid = %d,dstsessionid = %d.\n", int(m_wSessionId),
                    int(m_wPeerSessionId));
    }
    // This close comes from the client's side, so no closed event is due.
    m_bCloseReported = true;
    m_nState = kStateClosed;
    if (m_pConfig) CloseSessionSocket();
}

void CWSession::StopThreads() {
    std::unique_ptr<CSessionConnector> connector;
    std::unique_ptr<CSessionReconnector> reconnector;
    {
        // Taken out under the lock, so other methods find null pointers and cannot use an object
        // that is about to be destroyed.
        Guard guard(&m_Lock);
        connector = std::move(m_pConnector);
        reconnector = std::move(m_pReconnector);
    }
    // Their callbacks take the session's lock, so they are waited for without it.
    reconnector.reset();
    connector.reset();
}

void CWSession::Close() {
    // Comes first, because a callback still running could otherwise put a new socket or security
    // object into the session after the clean-up.
    StopThreads();
    Guard guard(&m_Lock);
    ForceClose();
    ClearAckBuffer();
    m_Servers.clear();
    DropHeld();
    m_TcpReader.Clear();
    // ResetFields only clears the pointer, so the object has to be freed before it.
    if (m_pSecurity) CSessionSecurityFacroty::FreeSecurity(m_pSecurity);
    ResetFields();
}

void CWSession::ClearAckBuffer() {
    Guard guard(&m_Lock);
    m_AckBuffer.Clear();
}

bool CWSession::IsClosing() {
    Guard guard(&m_Lock);
    return m_bClosing;
}

uint32_t CWSession::GetSharedUdpSock() {
    Guard guard(&m_Lock);
    return m_nSharedUdpSock;
}

// --- disconnection and reconnection -------------------------------------------------------

void CWSession::OnDisconnect() {
    // Expects m_Lock to be held. While a reconnection is under way a second report of the loss
    // changes nothing; it would otherwise restart the wait.
    if (m_nState == kStateWaitPeer || m_nState == kStateReconnecting) return;
    CloseSessionSocket();
    if (m_nState == kStateClosed) return;
    SESSION_LOG("Session Disconnect,so reconnect session,sessionid = %d.\n", int(m_wSessionId));
    // A half-read packet of the old stream cannot be completed from the new one.
    m_TcpReader.Clear();
    PushEvent(SESSION_EVENT_RECONNECTING);
    m_dwDisconnectTick = WBASELIB::GetTickCount();
    // The side that opened the session has the server list and connects again; the accepted side
    // can only wait for a SessionRereq. CheckSessionTimeout ends that wait after three time-outs,
    // the same span the reconnector below is given.
    if (m_bAccepted) {
        m_nState = kStateWaitPeer;
        return;
    }
    m_nState = kStateReconnecting;
    // In state 1 a connector or reconnector has made its callback and is only ending.
    m_pConnector.reset();
    m_pReconnector = std::make_unique<CSessionReconnector>();
    m_pReconnector->Init(m_pConfig, this);
    // m_wLastRecvSeq goes along so that the peer can learn which packets need not come again.
    if (!m_pReconnector->Start(&m_Servers, m_CurrentServer, m_SessionType, m_wDstAppId, m_wSessionId,
                               m_wPeerSessionId, m_bySecurityType, m_wLastRecvSeq, m_nTimeoutMs * 3,
                               m_nSharedUdpSock, m_bShareTcp)) {
        m_pReconnector.reset();
        // No thread is left to call back, so the failure is handled here as
        // OnSessionReconnectFailed would do it.
        OnSessionClosed();
    }
}

// The session keeps its ids, sequence numbers and unacknowledged packets; only the connection, its
// addresses and the security object are replaced.
void CWSession::OnSessionReconnectSucceed(ServerAddrItem& item, ISessionSecurity* security,
                                          uint8_t securityType, uint16_t peerAckSeq, uint32_t sock,
                                          uint32_t localIp, uint16_t localPort) {
    Guard guard(&m_Lock);
    const bool tcp = item.addrType == SERVER_ADDR_TCP;
    // The session may have been closed while the reconnector worked. Its socket and security
    // object are released then, so that they do not leak.
    if (m_nState != kStateReconnecting) {
        CloseForeignSocket(tcp, sock);
        CSessionSecurityFacroty::FreeSecurity(security);
        return;
    }
    m_bTcp = tcp;
    m_nSock = sock;
    if (m_pSecurity) CSessionSecurityFacroty::FreeSecurity(m_pSecurity);
    m_pSecurity = security;
    m_bySecurityType = securityType;
    // Has to be set before ReconnectedStep, which drops the packets up to this number and sends
    // the rest again.
    m_wPeerLastSeq = peerAckSeq;
    m_dwRemoteIp = item.ip;
    m_wRemotePort = item.port;
    m_dwLocalIp = localIp;
    m_wLocalPort = localPort;
    m_CurrentServer = item;
    BindSocket(sock);
    ReconnectedStep();
    KickWorkingThread();
}

void CWSession::OnSessionReconnectFailed() {
    Guard guard(&m_Lock);
    OnSessionClosed();
}

void CWSession::ReconnectedStep() {
    if (m_nState != kStateWaitPeer && m_nState != kStateReconnecting) return;
    // A waiting peer takes over the new connection on the first SessionActive or data packet it
    // gets there, so this goes out before the resend.
    WriteActive();
    // Only control packets are kept for sending again; media packets lost with the old connection
    // stay lost.
    if (m_SessionType == SESSIONTYPE_CONTROL && m_bTcp) ResendAfterReconnect();
    m_nState = kStateCreated;
    // Without a fresh tick the silence of the broken connection would still count and could end
    // the new one at the next check.
    m_dwLastRecvTick = WBASELIB::GetTickCount();
    PushEvent(SESSION_EVENT_RECONNECTED);
    SESSION_LOG(
        "Session reconnected,sessionid= %d,send failed = %d,LocalIP = %s,LocalPort = %d,RemoteIP = "
        "%s,RemotePort = "
        "%d,sock = %d.\n",
        int(m_wSessionId), int(m_AckBuffer.SendFailed()), SessionIpToText(m_dwLocalIp).text,
        int(m_wLocalPort), SessionIpToText(m_dwRemoteIp).text, int(m_wRemotePort), int(m_nSock));
}

void CWSession::ResendAfterReconnect() {
    // A peer that has received nothing also reports 0: that number acknowledges packet 0
    // only once a SessionDataAck showed the peer has data. A packet 0 resent to a peer that
    // had it is dropped there as a duplicate.
    if (m_wPeerLastSeq != 0 || m_bPeerAckedData) OnDataAck(m_wPeerLastSeq);
    // Packets written to the old socket may not have arrived, so written and unwritten ones alike
    // go out again. If 5 to 9 were waiting and the peer reports 7, the call above removes 5 to 7,
    // and 8 and 9 are sent.
    m_AckBuffer.MarkAllUnwritten();
    ResendFailedPacket();
}

// Checks a peer's request to go on with this session on a new connection. An accepted request is
// only remembered here. PeerReconnected does the switch when a SessionActive or data packet
// arrives on the same socket, for UDP also from the same address and port.
void CWSession::OnReconnectRequest(signed char tcp, uint32_t sock, WNET_EVENT* event) {
    SessionRereqFields req;
    if (!event->data || !ParseSessionRereq(event->data, event->dataLen, req)) return;
    SESSION_LOG(
        "On Reconnect Request,sessionid = %d,src sessionid = %d,ack seqnum = %d,local send seqnum = %d,recv "
        "last "
        "seqnum = %d,ack buffer size = %d.\n",
        int(m_wSessionId), int(req.srcSessionId), int(req.lastRecvSeq), int(m_wSendSeq), int(m_wLastRecvSeq),
        int(m_AckBuffer.Count()));
    bool accepted = false;
    // The tests are made in turn, and the first that fails is logged as the reason. Both session
    // ids have to match, so a request meant for another session is refused.
    if (!m_bAccepted) {
        SESSION_LOG(
            "Session is not accepted,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n",
            int(m_wSessionId), int(req.dstSessionId));
    } else if (req.sessionType != uint8_t(m_SessionType)) {
        SESSION_LOG(
            "Session reject reconnect request,invalid session type sessionid = %d,dst sessionid = "
            "%d,sessiontype = "
            "%d,request sessiontype = %d.\n",
            int(m_wSessionId), int(req.dstSessionId), int(m_SessionType), int(req.sessionType));
    } else if (req.securityType != m_bySecurityType) {
        SESSION_LOG(
            "Session reject reconnect request,invalid security type sessionid = %d,dst sessionid = "
            "%d,securitytype = "
            "%d,request securitytype = %d.\n",
            int(m_wSessionId), int(req.dstSessionId), int(m_bySecurityType), int(req.securityType));
    } else if (req.dstSessionId != m_wSessionId) {
        SESSION_LOG(
            "Session reject reconnect request,invalid sessionid,sessionid = %d,dst sessionid = %d,request "
            "sessionid "
            "= %d.\n",
            int(m_wSessionId), int(req.dstSessionId), int(req.dstSessionId));
    } else if (req.srcSessionId != m_wPeerSessionId) {
        SESSION_LOG(
            "Session reject reconnect request,invalid src sessionid,sessionid = %d,dst sessionid = "
            "%d,request src "
            "sessionid = %d.\n",
            int(m_wSessionId), int(req.dstSessionId), int(req.srcSessionId));
    } else if (m_SessionType == SESSIONTYPE_CONTROL && !tcp) {
        SESSION_LOG(
            "Session reject reconnect request,invalid sock type,sessionid = %d,dst sessionid = "
            "%d,sessiontype = "
            "%d,tcp = %d.\n",
            int(m_wSessionId), int(req.dstSessionId), int(m_SessionType), int(tcp));
    } else {
        accepted = true;
    }
    if (accepted) {
        m_wPeerLastSeq = req.lastRecvSeq;
        m_bRereqValid = true;
        m_nRereqSock = sock;
        m_dwRereqIp = event->remoteIp;
        m_wRereqPort = event->remotePort;
        if (tcp) m_pConfig->GetNetwork()->TCP_SetUserData(sock, m_wSessionId);
    }
    // The answer is sent in either case, on the socket of the request and not on m_nSock.
    // m_wLastRecvSeq tells the peer from where to go on sending.
    m_pConfig->GetMsgWriter()->WriteSessionAck(
        m_wPeerSessionId, m_wSessionId, accepted ? kSessionAckAccepted : kSessionAckRefused, m_bySecurityType,
        m_wLastRecvSeq, sock, tcp, event->remoteIp, event->remotePort);
    // The peer gave up the old connection before this side noticed. OnDisconnect moves the
    // accepted session to the waiting state, which PeerReconnected requires; the remembered
    // request is not touched by it.
    if (accepted && m_nState == kStateCreated) {
        SESSION_LOG("Receive peer reconnectreq,so session disconnect,sessionid = %d,sock = %d.\n",
                    int(m_wSessionId), int(m_nSock));
        OnDisconnect();
    }
}

// Adopts the socket and addresses of the packet that came in on the remembered connection.
void CWSession::PeerReconnected(WNET_EVENT* event, signed char tcp) {
    if (m_nState != kStateWaitPeer || !m_bAccepted) return;
    m_nSock = event->sockId;
    m_dwRemoteIp = event->remoteIp;
    m_wRemotePort = event->remotePort;
    m_dwLocalIp = event->localIp;
    m_wLocalPort = event->localPort;
    m_bTcp = tcp != 0;
    if (m_bTcp) m_pConfig->GetNetwork()->TCP_SetUserData(m_nSock, m_wSessionId);
    // One accepted request allows one take-over; the next needs a new request.
    m_bRereqValid = false;
    ReconnectedStep();
}

// --- receiving ----------------------------------------------------------------------------

void CWSession::OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    // freeEvent tells the caller whether to free the event. It becomes 0 only on the paths where
    // the session keeps the event in m_HeldEvents.
    Guard guard(&m_Lock);
    freeEvent = 1;
    if (m_nState == kStateClosed) {
        SESSION_LOG("OnTcpRecvComplete failed,session is closed,sessionid = %d,sock = %d.\n",
                    int(m_wSessionId), int(sock));
        return;
    }
    if (!m_bTcp || sock != m_nSock) {
        // m_TcpReader holds the stream of the current socket, so for another socket the packet
        // type is read straight from the bytes of this event.
        SessionHeader h{};
        const bool head = event->data && ReadSessionHeader(event->data, event->dataLen, h);
        if (head && h.packetType == SESSION_PACKET_REREQ) {
            OnReconnectRequest(1, sock, event);
            return;
        }
        const bool takeOver = head && m_nState == kStateWaitPeer && m_bAccepted && m_bRereqValid &&
                              m_nRereqSock == sock &&
                              (h.packetType == SESSION_PACKET_ACTIVE || h.packetType == SESSION_PACKET_DATA);
        if (!takeOver) {
            SESSION_LOG(
                "OnTcpRecvComplete failed,invalid sock,sessionid = %d,sock = %d,tcp = %d,param sock = %d.\n",
                int(m_wSessionId), int(m_nSock), int(m_bTcp), int(sock));
            return;
        }
        // After the take-over the code goes on below, so the packet that caused it is read as
        // well.
        PeerReconnected(event, 1);
    }
    m_dwLocalIp = event->localIp;
    m_wLocalPort = event->localPort;
    if (IsHolding()) {
        // Bytes wait behind the held ones, in order; they show the peer is there.
        m_HeldEvents.push_back(event);
        freeEvent = 0;
        m_dwLastRecvTick = WBASELIB::GetTickCount();
        return;
    }
    // For Held the reader leaves in `offset` how far it got, so the rest of the event can be fed
    // later without repeating bytes.
    uint32_t offset = 0;
    switch (m_TcpReader.Feed(event, m_wSessionId, offset)) {
        case TcpFeedResult::Broken:
            SESSION_LOG("Process tcp packet failed,sessionid = %d,sock = %d.\n", int(m_wSessionId),
                        int(sock));
            OnDisconnect();
            break;
        case TcpFeedResult::Held:
            HoldEvent(event, offset);
            freeEvent = 0;
            break;
        case TcpFeedResult::Consumed:
            break;
    }
}

// Runs only when nothing was held before, as OnTcpRecvComplete otherwise queues the event itself.
// So m_nHeldOffset belongs to the front event, and later events are read from their start.
void CWSession::HoldEvent(WNET_EVENT* event, uint32_t offset) {
    m_HeldEvents.push_back(event);
    m_nHeldOffset = offset;
    // Tells OnEventTaken that a taken event may make room, so that it takes the lock and looks.
    m_bMayResume = true;
    if (!m_bReadPaused && m_nSock) {
        // Without the pause the socket layer would go on reading and the held events would pile
        // up. With it the receive window fills, and TCP slows the sender.
        m_pConfig->GetNetwork()->TCP_PauseRead(m_nSock, 1);
        m_bReadPaused = true;
    }
    if (!m_bHoldLogged) {
        SESSION_LOG(
            "Hold sock read,no room for received data,sock = %d,sessionid = %d,queue msg count = %d.\n",
            int(m_nSock), int(m_wSessionId), int(m_pQueue ? m_pQueue->GetCount() : 0));
        m_bHoldLogged = true;
    }
}

// Feeds held bytes again in their order: first the packet the reader kept, then the rest of the
// front event, then the later events. It stops at the first one that still finds no room.
void CWSession::ResumeHeld() {
    if (!IsHolding() || m_nState != kStateCreated || !m_bTcp || !m_nSock) return;
    IWNetwork* network = m_pConfig->GetNetwork();
    // False when the feed stopped: held again, or the stream broke and the session reconnects.
    auto fedOn = [this](TcpFeedResult r) {
        if (r == TcpFeedResult::Broken) {
            SESSION_LOG("Process tcp packet failed,sessionid = %d,sock = %d.\n", int(m_wSessionId),
                        int(m_nSock));
            OnDisconnect();
        }
        return r == TcpFeedResult::Consumed;
    };
    if (m_TcpReader.HasHeldPacket()) {
        WNET_EVENT* front = m_HeldEvents.empty() ? nullptr : m_HeldEvents.front();
        if (!fedOn(m_TcpReader.OfferHeldPacket(front, m_wSessionId))) return;
    }
    while (!m_HeldEvents.empty()) {
        // The event stays at the front until it is consumed. If the stream breaks, OnDisconnect
        // frees it through DropHeld, so after a false result the event must not be touched.
        WNET_EVENT* event = m_HeldEvents.front();
        if (!fedOn(m_TcpReader.Feed(event, m_wSessionId, m_nHeldOffset))) return;
        m_HeldEvents.pop_front();
        // The offset was that of the event just removed; the next one is read from its start.
        m_nHeldOffset = 0;
        network->TCP_FreeMsg(event->sockId, event);
    }
    SESSION_LOG("Held data delivered,sock = %d,sessionid = %d,queue msg count = %d.\n", int(m_nSock),
                int(m_wSessionId), int(m_pQueue ? m_pQueue->GetCount() : 0));
    m_bHoldLogged = false;
    // Nothing is held any more, so this call may lift the pause on the socket.
    FlowControl();
}

// A control session loses no data by this: held packets were not counted in m_wLastRecvSeq, so the
// peer still keeps them and sends them again after a reconnection.
void CWSession::DropHeld() {
    IWNetwork* network = m_pConfig ? m_pConfig->GetNetwork() : nullptr;
    for (WNET_EVENT* event : m_HeldEvents)
        if (network) network->TCP_FreeMsg(event->sockId, event);
    m_HeldEvents.clear();
    m_nHeldOffset = 0;
    m_bHoldLogged = false;
}

// Called back by m_TcpReader with one complete packet, while Feed or OfferHeldPacket runs and so
// with m_Lock held. False marks the stream as broken; a size field that disagrees with the length
// means that the packet borders are no longer known.
bool CWSession::OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer* packet, uint64_t) {
    uint8_t* p = nullptr;
    uint32_t length = 0;
    packet->GetBuffer(&p);
    packet->GetDataLen(&length);
    SessionHeader h{};
    ReadSessionHeader(p, length, h);
    if (h.packetSize != length) {
        SESSION_LOG(
            "Process tcp packet failed,invalid packet size,sessionid = %d,sock = %d,packet size = %d,datalen "
            "= %d.\n",
            int(m_wSessionId), int(m_nSock), int(h.packetSize), int(length));
        return false;
    }
    // Set before the type is looked at, so a bare SessionActive also counts as a sign of life.
    m_dwLastRecvTick = WBASELIB::GetTickCount();
    switch (h.packetType) {
        case SESSION_PACKET_DATAACK: {
            uint16_t seq = 0;
            if (ParseSessionDataAck(p, length, seq)) {
                // From now on a reported number of 0 can be taken as a real acknowledgement of
                // packet 0 after a reconnection.
                m_bPeerAckedData = true;
                OnDataAck(seq);
            }
            break;
        }
        case SESSION_PACKET_BYE:
            SESSION_LOG("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", int(m_wSessionId),
                        int(h.dstSessionId));
            OnSessionClosed();
            break;
        case SESSION_PACKET_DATA:
            switch (ProcessTcpDataPacket(packet)) {
                case DataOutcome::Rejected:
                    return false;
                case DataOutcome::Held:
                    // Offered again later; counted then.
                    return true;
                case DataOutcome::Taken:
                    break;
            }
            break;
        default:
            break;
    }
    ++m_nRecvPackets;
    m_nRecvBytes += length;
    return true;
}

// Stops reading the socket at kPauseReadEvents queued events and starts again below
// kResumeReadEvents. Held data keeps it stopped, since newer bytes could not be delivered before
// the held ones anyway.
void CWSession::FlowControl() {
    if (!m_bTcp || !m_nSock) return;
    const uint32_t count = m_pQueue ? m_pQueue->GetCount() : 0;
    IWNetwork* network = m_pConfig->GetNetwork();
    if (!m_bReadPaused && count >= kPauseReadEvents) {
        network->TCP_PauseRead(m_nSock, 1);
        m_bReadPaused = true;
        m_bMayResume = true;
        SESSION_LOG("Pause sock read,sock = %d,sessionid = %d.\n", int(m_nSock), int(m_wSessionId));
    } else if (m_bReadPaused && count < kResumeReadEvents && !IsHolding()) {
        network->TCP_PauseRead(m_nSock, 0);
        m_bReadPaused = false;
        SESSION_LOG("Restore sock read,sock = %d,sessionid = %d.\n", int(m_nSock), int(m_wSessionId));
    }
}

CWSession::DataOutcome CWSession::ProcessTcpDataPacket(IWBuffer* packet) {
    // The packet is dropped but not counted, so a control packet that comes in the wrong state is
    // not acknowledged as received.
    if (m_nState != kStateCreated || !packet) {
        SESSION_LOG("Process tcp data packet failed,session isn't created,sessionid = %d,sock = %d.\n",
                    int(m_wSessionId), int(m_nSock));
        return DataOutcome::Taken;
    }
    uint8_t* p = nullptr;
    uint32_t length = 0;
    packet->GetBuffer(&p);
    packet->GetDataLen(&length);
    const bool control = m_SessionType == SESSIONTYPE_CONTROL;
    // Control packets carry a 16-bit big-endian number behind the header. Media packets have none,
    // so on TCP they are neither checked for duplicates nor acknowledged.
    const uint32_t offset = control ? kSessionSequencedHeaderSize : kSessionHeaderSize;
    if (length < offset) {
        // A control packet without room for its number cannot be placed in the stream.
        SESSION_LOG(
            "Process tcp data packet failed,packet too short,sessionid = %d,sock = %d,datalen = %d.\n",
            int(m_wSessionId), int(m_nSock), int(length));
        return DataOutcome::Rejected;
    }
    const uint16_t seq = control ? GetBE16(p + kSessionHeaderSize) : 0;
    if (control && m_bSeqReceived && seq == m_wLastRecvSeq) {
        // Resent after a reconnection to a peer that reported 0 without having acknowledged
        // anything: this end had it already.
        SESSION_LOG("Duplicate packet dropped,sessionid = %d,seqnum = %d.\n", int(m_wSessionId), int(seq));
        // Counted for acknowledgement although it is dropped: the peer still has the packet in its
        // buffer and needs an acknowledgement to release it.
        ++m_nUnAcked;
        CheckUnAckPacket();
        return DataOutcome::Taken;
    }
    // A closing session delivers nothing more, but what it received is still acknowledged.
    if (m_bClosing || !m_pQueue) {
        if (control) CountReceived(seq);
        return DataOutcome::Taken;
    }
    // Tested before an event is allocated and the data decrypted, so a full queue causes no work
    // that would have to be repeated.
    if (m_pQueue->IsFull()) {
        m_TcpReader.HoldPacket();
        return DataOutcome::Held;
    }
    SESSION_EVENT2* event = m_pConfig->AllocEvent();
    if (!event) {
        if (!m_bHoldLogged)
            SESSION_LOG("Process tcp data packet held,alloca event failed,sessionid = %d,sock = %d.\n",
                        int(m_wSessionId), int(m_nSock));
        m_TcpReader.HoldPacket();
        return DataOutcome::Held;
    }
    FillEvent(event, SESSION_EVENT_DATA);
    event->sockId = m_nSock;
    event->transport = 1;
    const uint32_t payload = length - offset;
    if (m_bySecurityType != 0 && m_pSecurity) {
        // Decrypted into a buffer of its own, so that the packet stays as received and can be
        // offered again if it has to be held.
        IWBuffer* clear = nullptr;
        if (FAILED(m_pConfig->GetMemoryAllocator()->Alloc(length, &clear)) || !clear) {
            if (!m_bHoldLogged)
                SESSION_LOG(
                    "Process tcp data packet held,alloc decrypt buffer failed,sessionid = %d,sock = "
                    "%d,datalen "
                    "= %d.\n",
                    int(m_wSessionId), int(m_nSock), int(length));
            m_pConfig->FreeEvent(event);
            m_TcpReader.HoldPacket();
            return DataOutcome::Held;
        }
        uint8_t* out = nullptr;
        uint32_t capacity = 0;
        clear->GetBuffer(&out);
        clear->GetBufferLen(&capacity);
        uint32_t used = 0, produced = 0;
        if (!m_pSecurity->Decrypt(p + offset, payload, used, out, capacity, produced)) {
            // The peer sent what cannot be read: the stream is broken, and the session
            // reconnects (the packet was not counted, so it comes again).
            SESSION_LOG(
                "Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = %d.\n",
                int(m_wSessionId), int(m_nSock), int(length));
            clear->Release();
            m_pConfig->FreeEvent(event);
            return DataOutcome::Rejected;
        }
        clear->SetDataLen(produced);
        event->buffer = clear;
        event->data = out;
        event->dataLen = produced;
    } else {
        // The event needs its own reference, because the data must live until the client has read
        // it, which can be long after the reader has let go of the packet.
        packet->AddRef();
        event->buffer = packet;
        event->data = p + offset;
        event->dataLen = payload;
    }
    bool queued = false;
    // The return value would mislead here: it is also false when the event is queued but the
    // notice failed. Holding the packet in that case would deliver it twice.
    PushFilledEvent(event, &queued);
    if (!queued) {
        m_TcpReader.HoldPacket();
        return DataOutcome::Held;
    }
    // Only done once the event is in the queue. An acknowledgement makes the peer drop its copy,
    // so counting earlier could lose the packet when the connection breaks.
    if (control) CountReceived(seq);
    // The new event may have brought the queue up to the pause mark.
    FlowControl();
    if (!m_bDataReceived) {
        SESSION_LOG("Received first data packet,sessionid = %d,sock = %d.\n", int(m_wSessionId),
                    int(m_nSock));
        m_bDataReceived = true;
    }
    return DataOutcome::Taken;
}

void CWSession::CountReceived(uint16_t seq) {
    // The cast makes 0 follow 65535; without it the sum would be 65536, and the wrap would be
    // logged as a loss. A gap is only logged, and counting goes on from the new number.
    if (m_bSeqReceived && seq != uint16_t(m_wLastRecvSeq + 1))
        SESSION_LOG("Lost packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n",
                    int(m_wSessionId), int(m_wLastRecvSeq), int(seq));
    m_wLastRecvSeq = seq;
    m_bSeqReceived = true;
    ++m_nUnAcked;
    CheckUnAckPacket();
}

// False means that the datagram was dropped. Unlike TCP data it is not held for later when there
// is no room.
bool CWSession::ProcessUdpDataPacket(WNET_EVENT* netEvent, signed char& freeEvent) {
    SESSION_EVENT2* event = m_bClosing ? nullptr : m_pConfig->AllocEvent();
    if (!event) return false;
    FillEvent(event, SESSION_EVENT_DATA);
    event->sockId = netEvent->sockId;
    event->transport = 0;
    uint8_t* payload = netEvent->data + kSessionHeaderSize;
    // Relies on the caller having read a complete header; with a shorter datagram this difference
    // would wrap.
    const uint32_t length = netEvent->dataLen - kSessionHeaderSize;
    if (m_bySecurityType != 0 && m_pSecurity) {
        IWBuffer* clear = nullptr;
        if (FAILED(m_pConfig->GetMemoryAllocator()->Alloc(netEvent->dataLen, &clear)) || !clear) {
            SESSION_LOG(
                "Process udp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,datalen "
                "= %d.\n",
                int(m_wSessionId), int(netEvent->sockId), int(netEvent->dataLen));
            m_pConfig->FreeEvent(event);
            return false;
        }
        uint8_t* out = nullptr;
        uint32_t capacity = 0;
        clear->GetBuffer(&out);
        clear->GetBufferLen(&capacity);
        uint32_t used = 0, produced = 0;
        if (!m_pSecurity->Decrypt(payload, length, used, out, capacity, produced)) {
            clear->Release();
            m_pConfig->FreeEvent(event);
            return false;
        }
        clear->SetDataLen(produced);
        event->buffer = clear;
        event->data = out;
        event->dataLen = produced;
    } else {
        // The record keeps the socket layer's event; it is freed with the record.
        event->netEvent = netEvent;
        event->data = payload;
        event->dataLen = length;
        // Has to be 0 even if the push below fails: the record is freed then and the socket
        // layer's event with it, so the caller must not free it a second time.
        freeEvent = 0;
    }
    PushFilledEvent(event);
    m_bDataReceived = true;
    return true;
}

void CWSession::OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, signed char& freeEvent) {
    Guard guard(&m_Lock);
    freeEvent = 1;
    if (m_nState == kStateClosed || !event->data) return;
    SessionHeader h{};
    if (!ReadSessionHeader(event->data, event->dataLen, h)) return;

    // While a connection is being set up, the answer belongs to the thread that waits for it,
    // which then also owns the event. An answer that is not taken is freed by the caller.
    if (h.packetType == SESSION_PACKET_ACK && m_nState != kStateCreated) {
        bool handed = false;
        if (m_nState == kStateConnecting && m_pConnector)
            handed = m_pConnector->PostSessionAck(event, nullptr);
        else if (m_nState == kStateReconnecting && m_pReconnector)
            handed = m_pReconnector->PostSessionAck(event, nullptr);
        if (handed) freeEvent = 0;
        return;
    }
    if (h.packetType == SESSION_PACKET_REREQ) {
        OnReconnectRequest(0, sock, event);
        return;
    }
    // Address and port have to match as well as the socket, because one UDP socket can carry many
    // peers.
    const bool fromRereq = m_bRereqValid && sock == m_nRereqSock && event->remoteIp == m_dwRereqIp &&
                           event->remotePort == m_wRereqPort;
    if (m_nState == kStateWaitPeer && m_bAccepted && fromRereq &&
        (h.packetType == SESSION_PACKET_ACTIVE || h.packetType == SESSION_PACKET_DATA))
        PeerReconnected(event, 0);

    // After a take-over the session's socket and address are those of this packet, so it passes
    // the tests here and is handled like any other.
    if (m_bTcp || sock != m_nSock) return;
    if (event->remoteIp != m_dwRemoteIp || event->remotePort != m_wRemotePort) {
        // Only the peer speaks for the session; it moves only through a SessionRereq.
        SESSION_LOG(
            "Udp packet from foreign address dropped,sessionid = %d,Remote IP = %s,Port = %d,From IP = "
            "%s,Port = "
            "%d.\n",
            int(m_wSessionId), SessionIpToText(m_dwRemoteIp).text, int(m_wRemotePort),
            SessionIpToText(event->remoteIp).text, int(event->remotePort));
        return;
    }
    m_dwLocalIp = event->localIp;
    m_wLocalPort = event->localPort;
    // Copied first, because a pushed event may already have been taken and freed by the client
    // when the counters are updated.
    const uint32_t length = event->dataLen;
    if (h.packetType == SESSION_PACKET_BYE) {
        SESSION_LOG("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", int(m_wSessionId),
                    int(h.dstSessionId));
        OnSessionClosed();
    } else if (h.packetType == SESSION_PACKET_DATA && m_nState == kStateCreated) {
        // A dropped datagram is neither counted nor taken as a sign of life.
        if (!ProcessUdpDataPacket(event, freeEvent)) return;
    }
    m_dwLastRecvTick = WBASELIB::GetTickCount();
    ++m_nRecvPackets;
    m_nRecvBytes += length;
}

bool CWSession::OnTcpClosed(uint32_t sock) {
    Guard guard(&m_Lock);
    // A notice about a socket that the session has already replaced must not disturb the current
    // connection; false tells the caller that nothing was done.
    if (!m_bTcp || sock != m_nSock || !m_nSock) return false;
    SESSION_LOG("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", int(m_wSessionId),
                int(sock));
    OnDisconnect();
    return true;
}

void CWSession::OnUdpSockClosed(uint32_t sock) {
    Guard guard(&m_Lock);
    // The shared socket can be lost while the session runs on another one. Forgetting it keeps a
    // later reconnection from being given a dead socket.
    const bool shared = m_nSharedUdpSock != 0 && sock == m_nSharedUdpSock;
    if (!m_bTcp && sock == m_nSock && m_nSock) {
        SESSION_LOG("Udp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", int(m_wSessionId),
                    int(sock));
        // The socket is gone already; it is not closed a second time.
        m_nSock = 0;
        if (shared) m_nSharedUdpSock = 0;
        OnDisconnect();
        return;
    }
    if (shared) m_nSharedUdpSock = 0;
}

// --- sending ------------------------------------------------------------------------------

HRESULT CWSession::Send(uint8_t* data, uint32_t length) {
    Guard guard(&m_Lock);
    // Sending is allowed while the connection is down, so control data collects in m_AckBuffer and
    // goes out after the reconnection.
    if (m_bClosing ||
        (m_nState != kStateCreated && m_nState != kStateWaitPeer && m_nState != kStateReconnecting))
        return E_FAIL;
    const bool control = m_SessionType == SESSIONTYPE_CONTROL;
    const uint32_t now = WBASELIB::GetTickCount();
    if (control && m_AckBuffer.Bytes() > m_nAckLimit) {
        // Bytes alone do not block: a few large packets may exceed the limit as long as there are
        // fewer than kBlockedMinPackets. E_PENDING asks the client to wait for the writable event
        // that OnDataAck pushes.
        m_bBlocked = m_AckBuffer.Count() >= CSessionAckBuffer::kBlockedMinPackets;
        if (m_bBlocked) {
            ++m_nBlockedCount;
            const uint32_t every = m_pSettings ? m_pSettings->blockedLogMs : 60000;
            // The first refusal is logged at once. Later ones are added up and logged when the
            // interval is over, which is 60 s without settings.
            if (!m_bBlockedLogged || Since(now, m_dwBlockedLogTick) > every) {
                SESSION_LOG("AckBuffer blocked %d times,sessionid = %d,ack buffer len = %d,count = %d.\n",
                            int(m_nBlockedCount), int(m_wSessionId), int(m_AckBuffer.Bytes()),
                            int(m_AckBuffer.Count()));
                m_nBlockedCount = 0;
                m_dwBlockedLogTick = now;
                m_bBlockedLogged = true;
            }
            return E_PENDING;
        }
    } else {
        m_bBlocked = false;
    }
    const uint32_t header = control ? kSessionSequencedHeaderSize : kSessionHeaderSize;
    // Added in 64 bits: a length near 4 GiB would wrap in 32 bits and pass as a small packet.
    if (uint64_t(header) + length > kSessionMaxPacketSize) {
        SESSION_LOG("Max data packet,datalen = %d,session = %d.\n", int(length), int(m_wSessionId));
        return E_INVALIDARG;
    }
    IWBuffer* packet = m_pConfig->GetMsgWriter()->MakeSessionData(m_wPeerSessionId, m_wSendSeq, m_pSecurity,
                                                                  uint8_t(m_SessionType), data, length);
    if (!packet) {
        SESSION_LOG("Send data failed,out of memory,sessionid = %d,datalen = %d.\n", int(m_wSessionId),
                    int(length));
        return E_OUTOFMEMORY;
    }
    uint32_t used = 0;
    // m_AckBuffer counts the packet's full size against the limit, not the length the client
    // passed.
    packet->GetDataLen(&used);
    CMsgWriter* writer = m_pConfig->GetMsgWriter();
    if (!control) {
        // Media data is written once and not kept. A failure goes back to the client, who decides
        // whether to send the data again.
        const HRESULT hr = writer->WriteData(packet, m_nSock, m_bTcp ? 1 : 0, m_dwRemoteIp, m_wRemotePort);
        // Remembered for OnTcpSendComplete, which then reports the session as writable.
        m_bMediaSendBlocked = hr == E_PENDING;
        packet->Release();
        if (hr == E_PENDING && !m_bTcp && m_nSock) {
            IWNetwork* network = m_pConfig->GetNetwork();
            uint32_t limit = 0;
            int len = sizeof limit;
            // E_PENDING on UDP is answered by doubling the socket's send limit for later
            // datagrams, until the limit has reached kMaxUdpSendLimit. The refused datagram itself
            // is not tried again here.
            if (network->UDP_GetParam(m_nSock, WNET_PARAM_SEND_LIMIT, &limit, &len) == WNET_OK &&
                limit < kMaxUdpSendLimit) {
                uint32_t doubled = limit * 2;
                SESSION_LOG(
                    "Adjust session sock send buffer,sessionid = %d,sock = %d,old size = %d,current size = "
                    "%d.\n",
                    int(m_wSessionId), int(m_nSock), int(limit), int(doubled));
                len = sizeof doubled;
                network->UDP_SetParam(m_nSock, WNET_PARAM_SEND_LIMIT, &doubled, &len);
            }
        }
        if (FAILED(hr)) return hr;
    } else {
        // Outgoing data is also an occasion to send an acknowledgement that is due, and it goes
        // out ahead of the data.
        CheckUnAckPacket();
        bool written = false;
        // While older packets are unwritten a new one must not overtake them, as the numbers have
        // to arrive in order. It is then only appended and goes out later through
        // ResendFailedPacket.
        if (m_AckBuffer.SendFailed() == 0)
            written = writer->WriteData(packet, m_nSock, m_bTcp ? 1 : 0, m_dwRemoteIp, m_wRemotePort) == S_OK;
        // A failed write is no error for the client: the packet is kept as unwritten and S_OK is
        // returned.
        m_AckBuffer.Append(packet, m_wSendSeq, used, written);
        packet->Release();
        // Advances only for control packets, and wraps from 65535 to 0.
        ++m_wSendSeq;
    }
    ++m_nSendPackets;
    m_nSendBytes += length;
    m_dwLastSendTick = now;
    return S_OK;
}

void CWSession::CheckUnAckPacket() {
    Guard guard(&m_Lock);
    if (m_nUnAcked == 0 || !m_nSock || !m_pConfig) return;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t delay = m_pSettings ? m_pSettings->dataAckDelayMs : 2000;
    // Acknowledgements are bundled: one goes out after kAckEveryPackets packets, or earlier when
    // the delay since the last one is over. With a delay of 2000 ms and the last one sent 500 ms
    // ago, a single packet waits for the first call after another 1500 ms.
    if (m_nUnAcked < kAckEveryPackets && Since(now, m_dwLastAckTick) < delay) return;
    const HRESULT hr = m_pConfig->GetMsgWriter()->WriteSessionDataAck(
        m_wPeerSessionId, m_wLastRecvSeq, m_nSock, m_bTcp ? 1 : 0, m_dwRemoteIp, m_wRemotePort);
    // After a failed write the count stays as it is, so the next call tries again.
    if (SUCCEEDED(hr)) {
        m_nUnAcked = 0;
        m_dwLastAckTick = now;
    }
}

void CWSession::OnDataAck(uint16_t seq) {
    Guard guard(&m_Lock);
    // Read before OnAck changes them, so that the log lines show the state the acknowledgement
    // met.
    const uint32_t count = m_AckBuffer.Count();
    const uint32_t failed = m_AckBuffer.SendFailed();
    const CSessionAckBuffer::AckResult r = m_AckBuffer.OnAck(seq);
    switch (r.kind) {
        case CSessionAckBuffer::AckKind::Repeat:
            SESSION_LOG(
                "session : %d receive repeat ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                "SendFailed : "
                "%d.\n",
                int(m_wSessionId), int(seq), int(r.start), int(count), int(failed));
            break;
        case CSessionAckBuffer::AckKind::Invalid:
            SESSION_LOG(
                "session : %d Invalid ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, SendFailed "
                ": %d.\n",
                int(m_wSessionId), int(seq), int(r.start), int(count), int(failed));
            break;
        default:
            break;
    }
    // Only a refused Send sets m_bBlocked, so the client gets a writable event for the end of a
    // blockage and not for each acknowledgement.
    if (m_bBlocked && !m_AckBuffer.IsBlocked(m_nAckLimit)) {
        m_bBlocked = false;
        // Retried by the next acknowledgement when the client could not be told.
        if (!m_bClosing && !PushEvent(SESSION_EVENT_WRITABLE)) m_bBlocked = true;
    }
}

void CWSession::ResendFailedPacket() {
    Guard guard(&m_Lock);
    if (m_AckBuffer.SendFailed() == 0) return;
    CheckUnAckPacket();
    CMsgWriter* writer = m_pConfig->GetMsgWriter();
    // Writes in order and stops at the first failure. That packet stays next in line, and
    // OnTcpSendComplete goes on from it when the socket has room again.
    while (IWBuffer* packet = m_AckBuffer.NextUnwritten()) {
        if (FAILED(writer->WriteData(packet, m_nSock, m_bTcp ? 1 : 0, m_dwRemoteIp, m_wRemotePort))) break;
        m_AckBuffer.OnUnwrittenWritten();
        m_dwLastSendTick = WBASELIB::GetTickCount();
    }
}

void CWSession::OnTcpSendComplete() {
    Guard guard(&m_Lock);
    // Room in the socket goes to waiting control packets before the client is told that it may
    // send.
    if (m_AckBuffer.SendFailed() > 0) ResendFailedPacket();
    // The flag changes only with the next media send: every send-possible notice after a
    // refused media send reports writable again.
    if (m_bMediaSendBlocked && !m_bClosing) PushEvent(SESSION_EVENT_WRITABLE);
}

// --- time-outs ----------------------------------------------------------------------------

void CWSession::AdjustRecvBuffer(uint32_t windowMs) {
    if (m_bTcp || !m_nSock || windowMs == 0) return;
    // Bytes times 8 per millisecond is kbit/s: 625000 bytes in 5000 ms give 1000.
    const double rate = double(m_nRecvBytes) * 8.0 / double(windowMs);
    if (rate < kAdjustRateKbps) return;
    IWNetwork* network = m_pConfig->GetNetwork();
    uint32_t value = 0;
    int len = sizeof value;
    // Raised only from a value of at most 65535, so a buffer that is already larger is left alone.
    if (network->UDP_GetParam(m_nSock, WNET_PARAM_SYS_RECV_BUF, &value, &len) == WNET_OK && value <= 0xFFFF) {
        uint32_t adjusted = kAdjustedSysRecvBuf;
        SESSION_LOG(
            "Adjust session sock sorecvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,old size = "
            "%d,current "
            "size = %d.\n",
            int(m_wSessionId), int(m_nSock), rate, int(value), int(adjusted));
        len = sizeof adjusted;
        network->UDP_SetParam(m_nSock, WNET_PARAM_SYS_RECV_BUF, &adjusted, &len);
    }
    if (rate < kAdjustRecvLimitKbps) return;
    value = 0;
    len = sizeof value;
    if (network->UDP_GetParam(m_nSock, WNET_PARAM_RECV_LIMIT, &value, &len) != WNET_OK) return;
    // At 1000 kbit/s the target is 32000. The cap is applied to the double, before the cast, so a
    // huge rate cannot overflow the integer. The limit is raised to the target but not lowered to
    // it.
    uint32_t target = uint32_t(std::min<double>(32.0 * rate, double(kMaxRecvLimit)));
    if (value < target) {
        SESSION_LOG(
            "Adjust session sock recvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,old size = "
            "%d,current "
            "size = %d.\n",
            int(m_wSessionId), int(m_nSock), rate, int(value), int(target));
        len = sizeof target;
        network->UDP_SetParam(m_nSock, WNET_PARAM_RECV_LIMIT, &target, &len);
    }
}

// The periodic check; false comes from the branches that end the session. The order matters: a
// closing session is looked at first, then an overdue wait for the peer and an unreported close,
// and only a created session reaches the keep-alive and time-out tests further down.
bool CWSession::CheckSessionTimeout() {
    std::unique_ptr<CSessionConnector> connector;
    std::unique_ptr<CSessionReconnector> reconnector;
    bool result = true;
    {
        Guard guard(&m_Lock);
        if (!m_pConfig) return true;
        CheckUnAckPacket();
        const uint32_t now = WBASELIB::GetTickCount();
        if (m_bClosing) {
            if (m_nState == kStateClosed || m_AckBuffer.Empty() ||
                Since(now, m_dwCloseTick) >= m_nTimeoutMs / 2) {
                ForceClose();
                SESSION_LOG(
                    "CheckSessionTimeout, close applayerclosed session, sessionid = %d, session state = %d "
                    "ackbuffer "
                    "size = %d.\n",
                    int(m_wSessionId), int(m_nState), int(m_AckBuffer.Count()));
                return false;
            }
        }
        if (m_nState == kStateWaitPeer && Since(now, m_dwDisconnectTick) >= m_nTimeoutMs * 3) {
            SESSION_LOG("Session disconnect timeout,so close session,sessionid = %d.\n", int(m_wSessionId));
            OnSessionClosed();
            return false;
        }
        if (m_nState == kStateClosed && !m_bCloseReported) {
            OnSessionClosed();
            return false;
        }
        if (m_nState != kStateCreated) return true;
        // A connector or reconnector still here has made its callback and is only ending.
        connector = std::move(m_pConnector);
        reconnector = std::move(m_pReconnector);

        const uint32_t window = Since(now, m_dwRateWindowTick);
        const uint32_t rateWindow = m_pSettings ? m_pSettings->rateWindowMs : 5000;
        if (window >= rateWindow) {
            AdjustRecvBuffer(window);
            // The counters cover one window only, so the next rate follows the present traffic and
            // not the average since the start.
            m_nRecvBytes = m_nSendBytes = 0;
            m_nRecvPackets = m_nSendPackets = 0;
            m_dwRateWindowTick = now;
        }
        // Held bytes wait for events freed anywhere in the manager, not only in this queue.
        if (IsHolding()) ResumeHeld();
        // Data sent recently spares the keep-alive, since it shows the peer just as well that this
        // end is there.
        if (Since(now, m_dwLastSendTick) >= m_nKeepAliveMs) {
            const HRESULT hr = WriteActive();
            if (FAILED(hr))
                SESSION_LOG("WriteSessionActive failed,sessionid = %d,sock = %d,hr = %08x.\n",
                            int(m_wSessionId), int(m_nSock), unsigned(hr));
        }
        // ResumeHeld above may have set m_dwLastRecvTick later than `now`. The difference then
        // wraps to nearly 2^32, which the signed test below sees as negative and so not as a long
        // silence.
        const uint32_t idle = Since(now, m_dwLastRecvTick);
        const uint32_t extra = m_pSettings ? m_pSettings->ackTimeoutExtraMs : 30000;
        // A session holding the peer's unread bytes has heard from it.
        if (int32_t(idle) >= 0 && idle >= m_nTimeoutMs && !IsHolding()) {
            SESSION_LOG("RecvTimeout,so session disconnect,sessionid = %d,sock = %d.\n", int(m_wSessionId),
                        int(m_nSock));
            OnDisconnect();
        } else if (m_SessionType == SESSIONTYPE_CONTROL && m_AckBuffer.IsBlocked(m_nAckLimit) &&
                   Since(now, m_dwLastSendTick) >= m_nTimeoutMs + extra) {
            // The buffer is over its limit and no data has gone out for the time-out plus the
            // extra time, so the connection is given up although the peer may still be sending.
            SESSION_LOG("ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
                        int(m_AckBuffer.Count()));
            OnDisconnect();
        }
        // A peer that connects and keeps the session alive without sending data would otherwise
        // occupy it without end.
        if (m_bAccepted && !m_bDataReceived && Since(now, m_dwCreatedTick) >= m_nTimeoutMs) {
            SESSION_LOG("Session first recv timeout,so close session,sessionid = %d.\n", int(m_wSessionId));
            OnSessionClosed();
            result = false;
        }
    }
    // Ended threads are joined outside the lock (see Close).
    reconnector.reset();
    connector.reset();
    return result;
}

// --- client operations --------------------------------------------------------------------

HRESULT CWSession::GetSessionInfo(SESSIONINFO* info) {
    Guard guard(&m_Lock);
    // A closing session no longer belongs to the client, so this and the other getters and setters
    // below refuse it.
    if (m_bClosing) return E_FAIL;
    if (!info) return E_POINTER;
    info->sessionType = uint32_t(m_SessionType);
    info->tcp = m_bTcp ? 1 : 0;
    info->localIp = m_dwLocalIp;
    info->localPort = m_wLocalPort;
    info->remoteIp = m_dwRemoteIp;
    info->remotePort = m_wRemotePort;
    info->state = m_nState;
    return S_OK;
}

HRESULT CWSession::SetSessionNotify(WBASE_NOTIFY* notify) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    if (!notify) return E_POINTER;
    // Applies to events pushed from now on; those already queued are not announced again to the
    // new target.
    m_ClientNotify = *notify;
    SESSION_LOG("Set Session Notify,sessionid = %d,ThreadID = %d,ThreadMsg = %d.\n", int(m_wSessionId), 0,
                int(notify->msgId));
    return S_OK;
}

HRESULT CWSession::SetUserData(uint64_t value1, uint64_t value2) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    m_nUserData1 = value1;
    m_nUserData2 = value2;
    // Raised after the values have changed. Events queued before carry the old number, and
    // OnEventTaken gives them the new values.
    m_nUserGeneration.fetch_add(1, std::memory_order_release);
    return S_OK;
}

HRESULT CWSession::GetUserData(uint64_t& value1, uint64_t& value2) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    value1 = m_nUserData1;
    value2 = m_nUserData2;
    return S_OK;
}

HRESULT CWSession::SetSessionTimeout(uint32_t ms) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    if (ms != m_nTimeoutMs) {
        const uint32_t limit = m_pSettings ? m_pSettings->keepAliveQuarterLimitMs : 60003;
        const uint32_t fallback = m_pSettings ? m_pSettings->keepAliveMs : 15000;
        // A quarter of the time-out leaves room for a few lost keep-alives. Without settings 40000
        // gives 10000 and 60003 gives 15000, and anything above takes the fixed 15000, so the two
        // cases meet at the limit.
        m_nKeepAliveMs = ms <= limit ? ms / 4 : fallback;
        m_nTimeoutMs = ms;
    }
    return S_OK;
}

// S_OK is also returned for an unknown id and when there is no socket; the value is then left as
// it was.
HRESULT CWSession::SocketParam(bool set, int id, char* value, int* length) {
    int socketParam = 0;
    switch (id) {
        case kParamSysSendBuf:
            socketParam = WNET_PARAM_SYS_SEND_BUF;
            break;
        case kParamSendLimit:
            socketParam = WNET_PARAM_SEND_LIMIT;
            break;
        case kParamSysRecvBuf:
            socketParam = WNET_PARAM_SYS_RECV_BUF;
            break;
        case kParamRecvLimit:
            socketParam = WNET_PARAM_RECV_LIMIT;
            break;
        default:
            return S_OK;
    }
    if (!m_nSock || !m_pConfig) return S_OK;
    IWNetwork* network = m_pConfig->GetNetwork();
    if (m_bTcp) {
        if (set)
            network->TCP_SetParam(m_nSock, socketParam, value, length);
        else
            network->TCP_GetParam(m_nSock, socketParam, value, length);
    } else {
        if (set)
            network->UDP_SetParam(m_nSock, socketParam, value, length);
        else
            network->UDP_GetParam(m_nSock, socketParam, value, length);
    }
    return S_OK;
}

HRESULT CWSession::SetSessionParam(int id, const char* value, int length) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    if (!value) return E_INVALIDARG;
    if (id == kParamAckBufferLimit || id == kParamTimeout) {
        // GetU32 reads four bytes whatever the length says, so a shorter value is refused.
        if (length < int(sizeof(uint32_t))) return E_INVALIDARG;
        const uint32_t v = GetU32(value);
        if (id == kParamAckBufferLimit) {
            m_nAckLimit = v;
            return S_OK;
        }
        return SetSessionTimeout(v);
    }
    // SocketParam serves reading and writing alike and so takes a writable value and a length
    // pointer; the cast and the copy adapt the constant input to it.
    int len = length;
    return SocketParam(true, id, const_cast<char*>(value), &len);
}

HRESULT CWSession::GetSessionParam(int id, char* value, int* length) {
    Guard guard(&m_Lock);
    if (m_bClosing) return E_FAIL;
    if (!length) return E_INVALIDARG;
    // The required size is reported back, so a first call with a null value can be used to ask for
    // it.
    if (!value || *length < int(sizeof(uint32_t))) {
        *length = sizeof(uint32_t);
        return E_INVALIDARG;
    }
    if (id == kParamAckBufferLimit || id == kParamTimeout) {
        const uint32_t v = id == kParamAckBufferLimit ? m_nAckLimit : m_nTimeoutMs;
        std::memcpy(value, &v, sizeof v);
        *length = sizeof v;
        return S_OK;
    }
    return SocketParam(false, id, value, length);
}

void CWSession::OnEventTaken(SESSION_EVENT2* event, uint32_t left) {
    // Keeps the usual case free of the lock: the event's user data is current, and no pause or
    // held data waits for room. A null event is allowed and means that only the flow control is
    // looked at.
    const bool current =
        !event || event->userGeneration == m_nUserGeneration.load(std::memory_order_acquire);
    const bool flow = left < kResumeReadEvents && m_bMayResume.load(std::memory_order_acquire);
    if (current && !flow) return;
    Guard guard(&m_Lock);
    // Refreshed as the event leaves the queue, so a client that has changed its user data does not
    // get the old values from events queued earlier.
    if (event) {
        event->userData1 = m_nUserData1;
        event->userData2 = m_nUserData2;
    }
    // The queue is still too full to go on reading; a later call with fewer events left will do
    // it.
    if (left >= kResumeReadEvents) return;
    if (IsHolding()) {
        // When everything held is delivered this ends in FlowControl, which lifts the pause if the
        // queue is short enough, so nothing more is needed here.
        ResumeHeld();
        return;
    }
    if (m_bReadPaused && m_nSock && m_bTcp) {
        m_pConfig->GetNetwork()->TCP_PauseRead(m_nSock, 0);
        m_bReadPaused = false;
        SESSION_LOG("Restore sock read,sock = %d,sessionid = %d.\n", int(m_nSock), int(m_wSessionId));
    }
    // Nothing is left to resume, so later calls can skip the lock again until FlowControl or
    // HoldEvent sets the flag.
    if (!m_bReadPaused && !IsHolding()) m_bMayResume = false;
}

}  // namespace SESSIONMGR
