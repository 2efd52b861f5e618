/*
 * Moves one remote stream from its channel to the audio device or the render. After a good login a
 * QoS client is created; AV and QoS messages are written into it, and it calls back with samples,
 * which go to the device and the data sink, and with feedback, which goes out through the message
 * writer. m_QosLock guards the client pointer, as the session thread uses it while callers may
 * query or destroy it. Init has to set the target and clock before StartRecv, and after Stop
 * another StartRecv attaches the same clock.
 */
#include "av/multiavmp/MediaReceiver.h"

#include "av/avqos/AVQos.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/GlobalInterface.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "keystone/baselib/WTime.h"

namespace WMultiAVMP {

namespace {
// Session parameters of the session layer: socket receive buffer, receive-queue limit.
constexpr int kParamRecvBuffer = 4101;
constexpr int kParamRecvQueue = 4102;

void setSessionParam(ISessionManager2* sm, uint16_t id, int param, int32_t value) {
    if (sm && id) sm->SetSessionParam(id, param, reinterpret_cast<const char*>(&value), int(sizeof value));
}
}  // namespace

CMediaReceiver::CMediaReceiver(CGlobalInterface* global, uint32_t remoteUserId, uint8_t mediaType,
                               uint8_t mediaId)
    : CMediaSession(global, remoteUserId, mediaType, mediaId) {}

CMediaReceiver::~CMediaReceiver() {
    // Both steps run here, while this class's handlers still exist for the session thread to call.
    SetDataSink(nullptr, 0);
    Stop();
}

void CMediaReceiver::AttachClock(IPlaySyncTime* clock) {
    if (!m_pGlobal) return;
    if (m_nMediaType == MULTIAV_MEDIATYPE_AUDIO && m_pGlobal->m_pAudioDevice)
        m_pGlobal->m_pAudioDevice->SetSyncTime(m_dwTarget, clock);
    else if (m_nMediaType == MULTIAV_MEDIATYPE_VIDEO && m_pGlobal->m_pRenderManager)
        m_pGlobal->m_pRenderManager->SetSyncTime(m_dwTarget, clock);
    // Set even when no device was there to take the clock, so StartRecv does not try again; a null
    // clock detaches.
    m_bClockAttached = clock != nullptr;
}

void CMediaReceiver::Init(uint32_t target, IPlaySyncTime* clock) {
    m_dwTarget = target;
    m_pClock = clock;
    AttachClock(clock);
}

void CMediaReceiver::SetVideoBuffers() {
    if (m_nMediaType != MULTIAV_MEDIATYPE_VIDEO) return;
    ISessionManager2* sm = SessionManager();
    setSessionParam(sm, GetSessionID(), kParamRecvBuffer, kVideoRecvBuffer);
    setSessionParam(sm, GetSessionID(), kParamRecvQueue, kVideoRecvQueue);
}

void CMediaReceiver::StartRecv(uint32_t channelId, uint32_t checkCode) {
    SetVideoBuffers();
    SetChannel(channelId, checkCode);
    // A receiver stopped by a new control login runs again on the same play clock, so the
    // remote user's audio and video keep one time line.
    if (!m_bClockAttached && m_pClock) AttachClock(m_pClock);
}

bool CMediaReceiver::GetQosState(AVQosState& state) {
    state = AVQosState{};
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (!m_pQosClient) return false;
    m_pQosClient->GetQosState(&state);
    return true;
}

void CMediaReceiver::OnSessionCreated(uint16_t sessionId) {
    // The session has its socket only now: set before, the buffers would not reach it, and
    // units beyond the session layer's default queue of 64 KiB would be lost.
    if (sessionId == GetSessionID()) SetVideoBuffers();
    CMediaSession::OnSessionCreated(sessionId);
}

void CMediaReceiver::SendLoginReq() {
    m_MsgWriter.WriteRecvLoginReq(GetChannelID(), ChannelCheckCode(), GetSessionID());
}

void CMediaReceiver::OnLoginResult(int8_t loggedIn) {
    if (!loggedIn) {
        CloseSession();
        return;
    }
    WBASELIB::WAutoLock guard(&m_QosLock);
    // A repeated good login keeps the client, and with it what it has gathered so far.
    if (m_pQosClient) return;
    m_pQosClient = AVQosCreateClientR(m_nMediaType, GetUserID(), m_nMediaID);
    if (m_pQosClient) m_pQosClient->SetCallback(this, this);
}

void CMediaReceiver::OnNetAVData(uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (m_pQosClient) m_pQosClient->WriteDataUnit(data, length);
}

void CMediaReceiver::OnNetQosData(uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (m_pQosClient) m_pQosClient->WriteQosData(data, length);
}

void CMediaReceiver::OnQosData(uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    // Feedback comes from the timer thread, possibly when the channel is not logged in or its
    // session is closed, and is dropped then.
    const uint16_t id = GetSessionID();
    if (id && IsLoggedIn()) m_MsgWriter.WriteQosData(data, length, id);
}

void CMediaReceiver::OnDataUnit(int32_t, uint8_t*, uint32_t, uint32_t, uint32_t) {}

void CMediaReceiver::OnAudioSample(uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    if (m_pGlobal && m_pGlobal->m_pAudioDevice) m_pGlobal->m_pAudioDevice->WriteSource(m_dwTarget, data, length);
    OnMediaData(data, length);
}

void CMediaReceiver::OnVideoSample(uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    IVideoRenderManager* renders = m_pGlobal ? m_pGlobal->m_pRenderManager : nullptr;
    if (renders) {
        renders->Write(m_dwTarget, data, length);
        CheckWindowSize();
    }
    OnMediaData(data, length);
    const uint32_t now = WBASELIB::GetTickCount();
    if (m_dwFrameCount++ == 0) m_dwCountStart = now;
    // Unsigned subtraction stays right when the tick counter wraps. With 126 frames in 5000 ms the
    // log shows 126000 / 5000 = 25, and the next frame opens a new period.
    const uint32_t elapsed = now - m_dwCountStart;
    if (elapsed >= kRateLogMs) {
        AVNetLog("INF:CMediaReceiver::OnVideoSample video[%d] dec FrameRate: %d FPS.\n", int(m_dwTarget),
                 int(uint64_t(m_dwFrameCount) * 1000 / elapsed));
        m_dwFrameCount = 0;
    }
}

void CMediaReceiver::CheckWindowSize() {
    const uint32_t now = WBASELIB::GetTickCount();
    // The flag lets the first check through whatever the tick value is. The time is noted before
    // the query, so a failed query also waits 500 ms for the next try.
    if (m_bWndChecked && now - m_dwLastWndCheck < kWndCheckMs) return;
    m_bWndChecked = true;
    m_dwLastWndCheck = now;
    tagRECT rect{};
    if (m_pGlobal->m_pRenderManager->GetRenderWinPos(m_dwTarget, &rect) != S_OK) return;
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    // A size out of range, such as a width of 0, leaves the last report untouched. The limits also
    // make the casts to 16 bits lossless.
    if (width < kMinWndWidth || width > kMaxWndWidth || height < kMinWndHeight || height > kMaxWndHeight) return;
    const bool same = width == m_wLastWidth && height == m_wLastHeight;
    // An unchanged 640 by 360 window is skipped 4000 ms after its report and reported again from
    // 5000 ms on; a new size goes out at the check that finds it.
    if (same && now - m_dwLastWndReport < kWndRepeatMs) return;
    m_wLastWidth = uint16_t(width);
    m_wLastHeight = uint16_t(height);
    m_dwLastWndReport = now;
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (m_pQosClient) m_pQosClient->SetVideoWndSize(m_wLastWidth, m_wLastHeight);
}

void CMediaReceiver::DestroyQosClient() {
    IAVQosClientR* client = nullptr;
    {
        // Taking the pointer away under the lock lets a call in progress finish and turns later
        // ones into no-ops; the client is then destroyed without holding the lock.
        WBASELIB::WAutoLock guard(&m_QosLock);
        client = m_pQosClient;
        m_pQosClient = nullptr;
    }
    AVQosDestroyClientR(client);
}

void CMediaReceiver::Stop() {
    CMediaSession::Stop();
    // Only the attachment ends here: m_pClock stays, which lets StartRecv attach it again.
    if (m_bClockAttached) AttachClock(nullptr);
    DestroyQosClient();
}

}  // namespace WMultiAVMP
