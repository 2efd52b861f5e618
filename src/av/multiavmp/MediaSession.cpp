/*
 * Runs the login handshake of one media channel and routes its packets. Once the session id is
 * known, OnSessionCreated starts a repeating timer and has the derived class send a login;
 * OnChannelLoginRep ends the repeats. Incoming packets pass through CMsgReader, which calls back
 * into this object. Several threads share the login flag and timer id, so both are atomics, while
 * the sink has its own lock.
 */
#include "av/multiavmp/MediaSession.h"

#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/GlobalInterface.h"
#include "interfaces/IMultiAVMP.h"

namespace WMultiAVMP {

CMediaSession::CMediaSession(CGlobalInterface* global, uint32_t userId, uint8_t mediaType, uint8_t mediaId)
    : CBaseSession(global, SESSIONTYPE_MEDIA), m_dwUserID(userId), m_nMediaType(mediaType), m_nMediaID(mediaId) {}

CMediaSession::~CMediaSession() {
    RemoveLoginTimer();
}

ITimerAllocator* CMediaSession::TimerAllocator() const {
    return m_pGlobal ? m_pGlobal->m_pTimerAllocator : nullptr;
}

void CMediaSession::RemoveLoginTimer() {
    // The exchange hands the id to one caller only, so Stop and a login reply arriving together
    // cannot remove the same timer twice.
    const uint32_t timer = m_dwLoginTimer.exchange(0);
    ITimerAllocator* timers = TimerAllocator();
    if (timer && timers) timers->RemoveTimer(timer);
}

void CMediaSession::OnSessionCreated(uint16_t sessionId) {
    // An id that differs from the stored one goes to the base class alone; the login starts only
    // when the ids match.
    if (sessionId != m_wSessionID.load()) {
        CBaseSession::OnSessionCreated(sessionId);
        return;
    }
    AVNetLog("OnMediaSession Created! SessionID=%d,mediaid = %d,mediatype = %d\n", int(sessionId), int(m_nMediaID),
             int(m_nMediaType));
    // A repeated event for the same session keeps the running timer instead of adding a second
    // one.
    if (m_dwLoginTimer.load()) return;
    if (ITimerAllocator* timers = TimerAllocator()) {
        WBASE_NOTIFY notify{};
        notify.mode = WBASELIB::kNotifyObject;
        notify.target = uint64_t(reinterpret_cast<uintptr_t>(static_cast<IWTimer*>(this)));
        m_dwLoginTimer.store(timers->AddTimer(kLoginRepeatMs, &notify));
    }
    // The first login goes out now, the timer repeats it.
    if (!IsLoggedIn() && GetSessionID()) SendLoginReq();
}

int CMediaSession::OnTimer(uint32_t timerId) {
    if (timerId && timerId == m_dwLoginTimer.load() && !IsLoggedIn() && GetSessionID()) SendLoginReq();
    return 0;
}

bool CMediaSession::OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (!GetSessionID() || sessionId != GetSessionID()) return false;
    return CMsgReader::ReadChannelMsg(data, length, *this);
}

void CMediaSession::OnChannelLoginRep(uint8_t kind, uint8_t result) {
    AVNetLog(kind == MEDIA_MSG_SEND_LOGIN_REP
                 ? "OnSendLoginRep,sessionid = %d,channelid = %d,mediaid = %d,mediatype = %d,result = %d.\n"
                 : "OnRecvLoginRep,sessionid = %d,channelid = %d,mediaid = %d,mediatype = %d,result = %d.\n",
             int(GetSessionID()), int(GetChannelID()), int(m_nMediaID), int(m_nMediaType), int(result));
    // Logged in before the timer goes, so that a tick under way sends no further login.
    if (result == 0) m_bLoggedIn.store(1);
    // A refusal, meaning a nonzero result, ends the repeats too, and OnLoginResult then receives
    // the login flag rather than the result code.
    RemoveLoginTimer();
    OnLoginResult(m_bLoggedIn.load());
}

void CMediaSession::Stop() {
    RemoveLoginTimer();
    const uint16_t id = GetSessionID();
    // The byes need the session, so they go out before the base class stops it and before the flag
    // is cleared.
    if (IsLoggedIn() && id)
        for (int i = 0; i < kByeCount; ++i) m_MsgWriter.WriteRecvBye(id);
    m_bLoggedIn.store(0);
    CBaseSession::Stop();
    // The thread may have added a timer while it was being stopped.
    RemoveLoginTimer();
}

void CMediaSession::SetDataSink(IMediaDataSink* sink, uint64_t user) {
    {
        WBASELIB::WAutoLock guard(&m_SinkLock);
        m_pDataSink = sink;
        m_nSinkUser = user;
    }
    // Called after the lock is released, so an override can use HasDataSink, which takes the same
    // lock.
    OnSetDataSink();
}

bool CMediaSession::HasDataSink() {
    WBASELIB::WAutoLock guard(&m_SinkLock);
    return m_pDataSink != nullptr;
}

void CMediaSession::OnMediaData(uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_SinkLock);
    if (m_pDataSink)
        m_pDataSink->OnMediaData(m_nMediaType, m_nMediaID, data, length, m_dwUserID.load(), m_nSinkUser);
}

}  // namespace WMultiAVMP
