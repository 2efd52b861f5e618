// The thread base of the connector and the reconnector: it opens their sockets to a server
// and, besides those sockets' events, takes SessionAcks that a session saw on a shared UDP
// socket and hands over. The hand-over
// is open only while the thread runs; what is still queued when it closes is freed.
#pragma once

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/ServerAddrItem.h"

class IUnknown;
class IWNetwork;
struct WNET_EVENT;

namespace SESSIONMGR {

class CGlobalConfig;

class CSessionAckHandOver : public WBASELIB::WThread {
public:
    // Hands over an event of the shared UDP socket (the session saw a SessionAck there).
    // True when queued: this thread then frees the event and releases `holder` (may be null).
    // False, with both left to the caller, when the thread does not run. Any thread may call it.
    bool PostSessionAck(WNET_EVENT* event, IUnknown* holder);

protected:
    // Opens the hand-over before the thread starts; `network` frees the handed events.
    void OpenHandOver(IWNetwork* network);
    // Stops taking handed-over events and frees those still queued.
    void CloseHandOver();
    // Frees a handed-over event and its holder.
    void FreeHandedEvent(const WBASE_MSG& msg);
    // A socket to `item` whose events come to this thread: TCP connecting (its user value the
    // local session id), or UDP on the shared socket (`shared` set) or on a new local port.
    // 0 when none could be had.
    uint32_t OpenSocket(CGlobalConfig* config, const ServerAddrItem& item, uint16_t localSessionId,
                        uint32_t sharedUdpSock, bool& shared);

private:
    WBASELIB::WLock m_HandOverLock;
    bool m_bHandOverOpen = false;
    IWNetwork* m_pHandOverNetwork = nullptr;
};

}  // namespace SESSIONMGR
