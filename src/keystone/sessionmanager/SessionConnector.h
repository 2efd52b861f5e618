// Opens a session: parses and sorts the address list, then tries the candidates in order over
// TCP or UDP, sending SessionReq and waiting for the server's SessionAck, in up to three
// rounds. The first candidate that accepts becomes the session's server and is handed to the
// session through IConnectorNotify; when every round failed the session is told so.
//
// Threads: the session creates, starts, stops and destroys the connector (one per session);
// the connector runs on its own thread and calls the notify there, without the session
// manager's locks. Socket events reach it only as messages to that thread; PostSessionAck may
// be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionLinkThread.h"

namespace SESSIONMGR {

class IConnectorNotify {
public:
    // The session's server answered: `socketId` (TCP for a TCP item, UDP for a UDP item) and
    // `security` now belong to the session; the local end is as the socket layer reported it
    // with the acknowledgement. The socket still notifies the connector's thread: rebind it
    // (TCP_SetNotify / UDP_SetNotify) within this call. Events that came after the SessionAck
    // are still queued on the socket for the session to pop.
    virtual void OnSessionConnectSucceed(ServerAddrItem& item, ISessionSecurity* security,
                                         uint8_t securityType, uint16_t peerSessionId, uint32_t socketId,
                                         uint32_t localIp, uint16_t localPort) = 0;
    // No candidate accepted in any round.
    virtual void OnSessionConnectFailed() = 0;
    virtual ~IConnectorNotify() = default;
};

class CSessionConnector : public CSessionLinkThread {
public:
    CSessionConnector() = default;
    // Stops the thread.
    ~CSessionConnector() override;

    // False when config is null.
    bool Init(CGlobalConfig* config, IConnectorNotify* notify);
    // Stops a connector that still runs, keeps the arguments and starts the thread. False
    // when `addressList` or `items` is null or the thread does not start. `items` is the
    // session's and is filled and sorted here; `sharedUdpSocket` (0 = none) is a listen
    // socket the session shares and is never closed here; `shareTcp` is kept only.
    bool Start(const char* addressList, std::vector<ServerAddrItem>* items, SESSIONTYPE type,
               uint16_t dstAppId, uint16_t localSessionId, uint32_t sharedUdpSocket, int shareTcp);
    // Stops the thread and waits for it; a connector stopped this way reports nothing.
    void Stop();
    // PostSessionAck (from CSessionLinkThread) takes SessionAcks seen on a shared UDP socket.

private:
    void Run() override;
    void OnServerConnected(const Attempt& attempt) override;
    void OnAnswer(const SessionAckFields& ack, const WNET_EVENT& event) override;
    bool TryCandidate(ServerAddrItem& item);

    IConnectorNotify* m_pNotify = nullptr;
    std::string m_strAddrList;
    std::vector<ServerAddrItem>* m_pItems = nullptr;
};

}  // namespace SESSIONMGR
