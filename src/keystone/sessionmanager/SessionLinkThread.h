// The thread base of the connector and the reconnector: the one loop in which both wait for
// the server's answer to a request on a socket of their own. It opens that socket, sends the
// request (on TCP once connected, on UDP at once and again at most once per wait period),
// takes the socket's events and the SessionAcks a session saw on a shared UDP socket and
// handed over, gives each to the subclass, and ends on the outcome, the try's time-out or a
// stop. The hand-over is open only while the thread runs; what is still queued when it
// closes is freed.
//
// Threads: the session starts and stops the thread; the loop and the hooks run on it.
// PostSessionAck and SetStop may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/ServerAddrItem.h"

class IUnknown;
class IWBuffer;
class IWNetwork;
struct WNET_EVENT;

namespace SESSIONMGR {

class CGlobalConfig;

class CSessionLinkThread : public WBASELIB::WThread {
public:
    // Hands over an event of the shared UDP socket (the session saw a SessionAck there).
    // True when queued: this thread then frees the event and releases `holder` (may be null).
    // False, with both left to the caller, when the thread does not run. Any thread may call it.
    bool PostSessionAck(WNET_EVENT* event, IUnknown* holder);
    // Asks the thread to stop (the selector's sort ends too); it does not wait.
    void SetStop() override;

protected:
    // One request to one server, as the loop runs it.
    struct Attempt {
        const ServerAddrItem* item = nullptr;
        uint32_t sock = 0;
        bool tcp = false;
        bool shared = false;  // the session's shared UDP socket: never closed here
        IWBuffer* request = nullptr;
        uint8_t connected = 0;  // something was heard from the server
    };

    // Opens the hand-over before the thread starts (m_pConfig set).
    void OpenHandOver();
    // Stops taking handed-over events and frees those still queued.
    void CloseHandOver();
    // A socket to `item` whose events come to this thread: TCP connecting (its user value the
    // local session id), or UDP on the shared socket (`shared` set) or on a new local port.
    // 0 when none could be had.
    uint32_t OpenSocket(const ServerAddrItem& item, uint16_t localSessionId, uint32_t sharedUdpSock,
                        bool& shared);
    // Runs one attempt until OnAttemptEvent has decided it, `tryMs` passed (checked after each
    // wait of at most `waitMs`) or the thread is stopped. False when a wait saw the stop.
    bool WaitForOutcome(Attempt& attempt, uint32_t tryMs, uint32_t waitMs);
    // Closes the attempt's socket unless it is the shared one.
    void CloseAttemptSocket(const Attempt& attempt);
    // The stop flag the loop, the pauses and the selector's sort watch.
    bool Stopping() const { return m_bStop.load() != 0 || IsStopping(); }
    const std::atomic<signed char>& StopFlag() const { return m_bStop; }
    // Clears the stop flag once the thread has been stopped and joined. A stop asked for
    // before the thread first started stays, and the thread finds it at once.
    void ResetStop() { m_bStop = 0; }

    // One event of the attempt's socket; TCP connected already sends the request here.
    virtual void OnAttemptEvent(Attempt& attempt, WNET_EVENT* event) = 0;
    // The answer is in (accepted, refused or failed).
    virtual bool AttemptDecided() const = 0;

    CGlobalConfig* m_pConfig = nullptr;

private:
    void FreeHandedEvent(const WBASE_MSG& msg);

    WBASELIB::WLock m_HandOverLock;
    bool m_bHandOverOpen = false;
    IWNetwork* m_pHandOverNetwork = nullptr;
    std::atomic<signed char> m_bStop{0};
};

}  // namespace SESSIONMGR
