// The owner of one framework session with a thread of its own: it requests the session from
// the session manager, receives the session's events as thread message 200, and hands them
// one by one to overridable handlers. The component derives from it for its control session,
// CMediaSession for each media channel.
//
// Threads: Start and Stop come from the owner's callers (never two at once for one owner);
// every handler runs on the owner's thread. A derived class stops the thread (Stop) in its
// own destructor, since the thread calls its virtual handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "av/multiavmp/MsgWriter.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace WMultiAVMP {

class CGlobalInterface;

class CBaseSession : public WBASELIB::WThread {
public:
    // The thread message through which the session manager announces events; lParam is the
    // session id.
    static constexpr uint32_t kMsgSessionEvent = 200;

    CBaseSession(CGlobalInterface* global, SESSIONTYPE type);
    ~CBaseSession() override;

    // Starts the thread and requests the session (a running owner is stopped first); false
    // when the session manager gives no session id.
    virtual bool Start(uint16_t appId, const char* link, uint32_t udpListen);
    // Closes and forgets the session, then stops the thread.
    virtual void Stop();
    virtual void ProcessMessage(uint32_t msgId, uint64_t wParam, int64_t lParam);
    virtual void ProcessSessionEvent(SESSION_EVENT* event);
    virtual void OnSessionClosed(uint16_t sessionId);
    virtual void OnSessionReconnected(uint16_t sessionId);
    virtual void OnSessionReconnecting(uint16_t sessionId);
    virtual void OnSessionCreatFailed(uint16_t sessionId);
    virtual void OnSessionCreated(uint16_t sessionId);
    // The base handles nothing and answers false.
    virtual bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId);

    uint32_t ThreadProcEx() override;

    uint16_t GetSessionID() const { return m_wSessionID.load(); }
    bool IsLoggedIn() const { return m_bLoggedIn.load() != 0; }
    CMsgWriter& GetMsgWriter() { return m_MsgWriter; }

protected:
    bool CreateSession();
    // Closes the session still held, if any, and forgets its id.
    void CloseSession();
    ISessionManager2* SessionManager() const;

    CGlobalInterface* const m_pGlobal;
    const SESSIONTYPE m_nSessionType;
    // Read by device, timer and caller threads.
    std::atomic<int8_t> m_bLoggedIn{0};
    std::atomic<uint16_t> m_wSessionID{0};
    CMsgWriter m_MsgWriter;
    // Written by Start before the thread starts; read on the thread.
    std::string m_strAddrLink;
    uint16_t m_wAppID = 0;
    uint32_t m_dwUdpListen = 0;

private:
    void TakeEvents(uint16_t sessionId);
};

}  // namespace WMultiAVMP
