// The common base of the connector and the reconnector: the thread that sends one request to
// one server at a time on a socket of its own and reads the server's SessionAck. It holds the
// ids every request names, opens the socket, sends the request (on TCP once connected, on UDP
// at once and again at most once per wait period), takes the socket's events and the
// SessionAcks a session saw on a shared UDP socket and handed over, checks that an answer is
// a SessionAck for this link from this server, and ends on the outcome, the try's time-out or
// a stop. What an answer means is the subclass's (OnAnswer), as are the order of the tries and
// what the session is told. The hand-over is open only while the thread runs; what is still
// queued when it closes is freed.
//
// Threads: the session starts and stops the thread; the loop and the hooks run on it.
// PostSessionAck and SetStop may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionPacket.h"

class IUnknown;
class IWBuffer;
class IWNetwork;
struct WNET_EVENT;

namespace SESSIONMGR {

class CGlobalConfig;
class ISessionSecurity;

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
        int openError = 0;      // the system's error number when no socket could be had
    };
    // What the attempt's answer decided; OnAnswer fills it.
    struct AttemptResult {
        uint8_t accepted = 0;
        uint8_t rejected = 0;  // the server refused
        uint8_t failed = 0;
        ISessionSecurity* security = nullptr;
        SessionAckFields ack{};  // the accepting answer
        uint32_t localIp = 0;    // the local end the socket layer reported with it
        uint16_t localPort = 0;
    };
    enum class AttemptEnd {
        kNoSocket,     // nothing was sent; `openError` says why
        kAccepted,     // the socket and m_Result's security are the session's to take
        kNotAccepted,  // log, then DropAttempt
    };

    // False when config is null.
    bool SetConfig(CGlobalConfig* config);
    // The ids every request of this link names, and the shared UDP socket (0 = none) it may use.
    // `shareTcp` is kept only.
    void SetLink(SESSIONTYPE type, uint16_t dstAppId, uint16_t localSessionId, uint32_t sharedUdpSock,
                 int shareTcp);
    // Opens the hand-over and starts the thread (config and link set). False, with the
    // hand-over closed again and `error` the system's error number, when it does not start.
    bool StartLink(int& error);
    // Stops a running thread and waits for it, then closes the hand-over.
    void StopLink();

    // Sends `request` (taken: released here) to `item` and waits for the answer, at most `tryMs`
    // checked after each wait of at most `waitMs`; then, unless a wait saw the stop, records in
    // `item` and the selector whether the server was heard.
    AttemptEnd RunAttempt(Attempt& attempt, ServerAddrItem& item, IWBuffer* request, uint32_t tryMs,
                          uint32_t waitMs);
    // Records the accepting answer and the security object made for it (now m_Result's).
    void RecordAccepted(ISessionSecurity* security, const SessionAckFields& ack, const WNET_EVENT& event);
    // Closes a not accepted attempt's socket (unless it is the shared one) and frees the security
    // object its answer made; true when there was one.
    bool DropAttempt(const Attempt& attempt);

    // The stop flag the loop, the pauses and the selector's sort watch.
    bool Stopping() const { return m_bStop.load() != 0 || IsStopping(); }
    const std::atomic<signed char>& StopFlag() const { return m_bStop; }

    // The thread's body: the tries, and what the session is told.
    virtual void Run() = 0;
    // TCP connected and the request sent.
    virtual void OnServerConnected(const Attempt&) {}
    // A SessionAck from the attempt's server to this link's session id, while undecided.
    virtual void OnAnswer(const SessionAckFields& ack, const WNET_EVENT& event) = 0;

    CGlobalConfig* m_pConfig = nullptr;
    AttemptResult m_Result;
    SESSIONTYPE m_Type = SESSIONTYPE_CONTROL;
    uint16_t m_wDstAppId = 0;
    uint16_t m_wLocalSessionId = 0;
    uint32_t m_nSharedUdpSock = 0;
    int m_nShareTcp = 0;

private:
    uint32_t ThreadProcEx() final;
    // Opens the hand-over before the thread starts (m_pConfig set).
    void OpenHandOver();
    // Stops taking handed-over events and frees those still queued.
    void CloseHandOver();
    // A socket to `item` whose events come to this thread: TCP connecting (its user value the
    // local session id), or UDP on the shared socket (`shared` set) or on a new local port.
    // 0 when none could be had.
    uint32_t OpenSocket(const ServerAddrItem& item, bool& shared);
    // Runs one attempt until it is decided, `tryMs` passed (checked after each wait of at most
    // `waitMs`) or the thread is stopped. False when a wait saw the stop.
    bool WaitForOutcome(Attempt& attempt, uint32_t tryMs, uint32_t waitMs);
    // One event of the attempt's socket; TCP connected sends the request here.
    void OnAttemptEvent(Attempt& attempt, WNET_EVENT* event);
    // The answer is in (accepted, refused or failed).
    bool AttemptDecided() const { return m_Result.accepted || m_Result.failed; }
    void FreeHandedEvent(const WBASE_MSG& msg);

    WBASELIB::WLock m_HandOverLock;
    bool m_bHandOverOpen = false;
    IWNetwork* m_pHandOverNetwork = nullptr;
    std::atomic<signed char> m_bStop{0};
};

}  // namespace SESSIONMGR
