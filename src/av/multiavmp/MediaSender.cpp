/*
 * Feeds a local encoder's output into a media channel and the receivers' reports back to the
 * encoder. Frames arrive from the source through OnVideoData or OnAudioData, pass through the QoS
 * client and come back as data units for the message writer. States and window sizes from the
 * client are posted to the session thread, where ProcessMessage applies them. UpdateAttachment
 * registers the sender with its source while a data sink or sending needs frames. m_QosLock guards
 * the client, m_AttachLock the registration and m_StateLock the last state.
 */
#include "av/multiavmp/MediaSender.h"

#include "av/avqos/AVQos.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/AudioParamAdjust.h"
#include "av/multiavmp/VideoParamAdjust.h"
#include "av/multiavmp/GlobalInterface.h"
#include "interfaces/IMultiAVMP.h"
#include "keystone/baselib/WTime.h"

namespace WMultiAVMP {

namespace {
// Session parameters of the session layer: socket send buffer, send-queue limit.
constexpr int kParamSendBuffer = 4096;
constexpr int kParamSendQueue = 4097;

void setSessionParam(ISessionManager2* sm, uint16_t id, int param, int32_t value) {
    if (sm) sm->SetSessionParam(id, param, reinterpret_cast<const char*>(&value), int(sizeof value));
}
}  // namespace

CMediaSender::CMediaSender(CGlobalInterface* global, uint32_t userId, uint8_t mediaType, uint8_t mediaId)
    : CMediaSession(global, userId, mediaType, mediaId) {}

CMediaSender::~CMediaSender() {
    // The sink goes first, since a set sink would keep the sender attached to its source. Stop
    // still needs the source pointers for RemoveDataSink, so the references are released after it.
    SetDataSink(nullptr, 0);
    Stop();
    if (m_pVideoSource) m_pVideoSource->Release();
    if (m_pAudioSource) m_pAudioSource->Release();
    m_pVideoSource = nullptr;
    m_pAudioSource = nullptr;
    if (m_pParamAdjust) m_pParamAdjust->Release();
    m_pParamAdjust.reset();
}

void CMediaSender::InitVideo(IVideoEncSource* source) {
    // The first source stays for the sender's life; later calls are ignored. The reference taken
    // here is given back in the destructor, and the adjuster starts with the setting of an earlier
    // EnableAutoAdjust.
    if (!source || m_pVideoSource) return;
    source->AddRef();
    m_pVideoSource = source;
    auto adjust = std::make_unique<CVideoParamAdjust>();
    adjust->Init(source);
    m_pParamAdjust = std::move(adjust);
    m_pParamAdjust->EnableAutoAdjust(m_bAutoAdjust.load());
}

void CMediaSender::InitAudio(IAudioEncSource* source) {
    if (!source || m_pAudioSource) return;
    source->AddRef();
    m_pAudioSource = source;
    auto adjust = std::make_unique<CAudioParamAdjust>();
    adjust->Init(source);
    m_pParamAdjust = std::move(adjust);
    m_pParamAdjust->EnableAutoAdjust(m_bAutoAdjust.load());
}

void CMediaSender::SetVideoSourceMaxParam(const VideoMaxParam* param) {
    // Before InitVideo there is no adjuster and the limit is dropped, so the source has to be set
    // first.
    if (m_pParamAdjust && param) m_pParamAdjust->SetMaxParam(param, uint32_t(sizeof(VideoMaxParam)));
}

void CMediaSender::EnableSend(int8_t enable) {
    m_bSend.store(enable ? 1 : 0);
    UpdateAttachment();
}

void CMediaSender::EnableAutoAdjust(int8_t enable) {
    // Kept here as well, for an adjuster created later and for the window-size test in
    // ProcessMessage.
    m_bAutoAdjust.store(enable ? 1 : 0);
    if (m_pParamAdjust) m_pParamAdjust->EnableAutoAdjust(enable);
}

bool CMediaSender::GetQosState(AVQosState& state) {
    state = AVQosState{};
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (!m_pQosClient) return false;
    m_pQosClient->GetQosState(&state);
    return true;
}

void CMediaSender::OnSessionCreated(uint16_t sessionId) {
    if (sessionId == GetSessionID() && m_nMediaType == MULTIAV_MEDIATYPE_VIDEO) {
        ISessionManager2* sm = SessionManager();
        setSessionParam(sm, sessionId, kParamSendBuffer, kVideoSendBuffer);
        setSessionParam(sm, sessionId, kParamSendQueue, kVideoSendQueue);
    }
    AdjustFEC();
    CMediaSession::OnSessionCreated(sessionId);
}

void CMediaSender::SendLoginReq() {
    m_MsgWriter.WriteSendLoginReq(GetChannelID(), ChannelCheckCode(), GetSessionID());
}

void CMediaSender::OnLoginResult(int8_t loggedIn) {
    if (loggedIn) {
        {
            // The client is created before AdjustFEC, which returns without one, and the block
            // ends here so that the lock is free when AdjustFEC takes it.
            WBASELIB::WAutoLock guard(&m_QosLock);
            if (!m_pQosClient) {
                m_pQosClient = AVQosCreateClientS(m_nMediaType, 0, 0);
                if (m_pQosClient) m_pQosClient->SetCallback(this, this);
            }
        }
        AdjustFEC();
    } else {
        CloseSession();
    }
    UpdateAttachment();
}

void CMediaSender::OnSessionReconnected(uint16_t sessionId) {
    AdjustFEC();
    CMediaSession::OnSessionReconnected(sessionId);
}

void CMediaSender::AdjustFEC() {
    const uint16_t id = GetSessionID();
    ISessionManager2* sm = SessionManager();
    if (!id || !sm) return;
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (!m_pQosClient) return;
    SESSIONINFO info{};
    // If the session info cannot be had, the client keeps its previous FEC setting.
    if (sm->GetSessionInfo(id, &info) != S_OK) return;
    const int32_t k = m_nMediaID == kMediaIdFixedK ? kFixedK : 0;
    // Losses on UDP are repaired by FEC; TCP loses nothing.
    m_pQosClient->SetFEC(info.tcp == 0 ? 1 : 0, k, 0);
}

void CMediaSender::UpdateAttachment() {
    // The session thread and the owner's callers can get here together; the lock makes test and
    // registration one step, so the source sees no double add or remove.
    WBASELIB::WAutoLock guard(&m_AttachLock);
    const bool wanted = HasDataSink() || CanSend();
    if (wanted == IsAttached()) return;
    // The casts name the sink base explicitly, so that add and remove pass the same address even
    // if it differs from the sender's own.
    if (m_pVideoSource) {
        if (wanted)
            m_pVideoSource->AddDataSink(static_cast<IVideoDataSink*>(this), uint64_t(reinterpret_cast<uintptr_t>(this)));
        else
            m_pVideoSource->RemoveDataSink(static_cast<IVideoDataSink*>(this));
    } else if (m_pAudioSource) {
        if (wanted)
            m_pAudioSource->AddDataSink(static_cast<IAudioDataSink*>(this), uint64_t(reinterpret_cast<uintptr_t>(this)));
        else
            m_pAudioSource->RemoveDataSink(static_cast<IAudioDataSink*>(this));
    } else {
        // m_bAttached stays 0 without a source, so a later call can still attach.
        return;
    }
    m_bAttached.store(wanted ? 1 : 0);
}

void CMediaSender::OnSetDataSink() {
    UpdateAttachment();
}

void CMediaSender::OnVideoData(uint64_t, uint8_t* data, uint32_t length, int8_t keyFrame) {
    // Sending and the data sink are independent: a sender attached for its sink alone passes
    // frames on without touching the client.
    if (CanSend()) {
        WBASELIB::WAutoLock guard(&m_QosLock);
        if (m_pQosClient) m_pQosClient->WriteVideoSample(data, length, keyFrame);
    }
    OnMediaData(data, length);
    const uint32_t now = WBASELIB::GetTickCount();
    if (m_dwFrameCount++ == 0) m_dwCountStart = now;
    // The rate counts frames the source delivered, sent or not: 151 frames in 5000 ms give 151000
    // / 5000 = 30.
    const uint32_t elapsed = now - m_dwCountStart;
    if (elapsed >= kRateLogMs) {
        AVNetLog("INF:video[%p] send FrameRate: %d FPS.\n", static_cast<void*>(this),
                 int(uint64_t(m_dwFrameCount) * 1000 / elapsed));
        m_dwFrameCount = 0;
    }
}

void CMediaSender::OnAudioData(uint8_t* data, uint32_t length, uint64_t) {
    // A packet shorter than 2 bytes has no duration byte and is written with 0.
    if (CanSend()) {
        // Byte 1 of an encoded audio packet is its duration in milliseconds.
        const uint32_t durationMs = length >= 2 ? data[1] : 0;
        WBASELIB::WAutoLock guard(&m_QosLock);
        if (m_pQosClient) m_pQosClient->WriteAudioSample(data, length, durationMs);
    }
    OnMediaData(data, length);
}

void CMediaSender::OnDataUnit(int32_t, uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    m_MsgWriter.WriteAVData(data, length, GetSessionID());
}

void CMediaSender::OnQosData(uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    m_MsgWriter.WriteQosData(data, length, GetSessionID());
}

void CMediaSender::OnQosState(AVQosState* state, uint32_t, uint32_t) {
    if (!state) return;
    AVNetLog("QosState:mediaid = %d,mediatype = %d,plc = %d,fplc = %d,bitrate = %d.\n", int(m_nMediaID),
             int(m_nMediaType), int(state->lossRate), int(state->fecLossRate), int(state->bitrate));
    {
        // One state is kept: a newer one overwrites a state the session thread has not taken yet.
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_LastState = *state;
    }
    PostThreadMessage(this, kMsgQosState, 0, 0);
}

void CMediaSender::OnVideoWndSize(uint16_t width, uint16_t height, uint32_t, uint32_t) {
    AVNetLog("OnVideoWndSize:mediaid = %d,mediatype = %d,width = %d,height = %d.\n", int(m_nMediaID),
             int(m_nMediaType), int(width), int(height));
    PostThreadMessage(this, kMsgVideoWndSize, width, height);
}

void CMediaSender::ProcessMessage(uint32_t msgId, uint64_t wParam, int64_t lParam) {
    if (msgId == kMsgQosState) {
        // Copied out so that the adjuster, which may call into the encoder, runs without
        // m_StateLock and cannot hold up OnQosState.
        AVQosState state;
        {
            WBASELIB::WAutoLock guard(&m_StateLock);
            state = m_LastState;
        }
        if (m_pParamAdjust) m_pParamAdjust->OnQosState(&state);
    } else if (msgId == kMsgVideoWndSize) {
        if (m_pVideoSource && m_bAutoAdjust.load())
            m_pVideoSource->AdjustVideoParamByWndSize(uint16_t(wParam), uint16_t(lParam));
    }
}

void CMediaSender::OnNetQosData(uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_QosLock);
    if (m_pQosClient) m_pQosClient->WriteQosData(data, length, 0, 0);
}

void CMediaSender::DestroyQosClient() {
    IAVQosClientS* client = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_QosLock);
        client = m_pQosClient;
        m_pQosClient = nullptr;
    }
    AVQosDestroyClientS(client);
}

void CMediaSender::Stop() {
    CMediaSession::Stop();
    // The source is detached before the client goes; a frame arriving meanwhile either uses the
    // client under m_QosLock or finds null and is not sent. A data sink still set keeps the
    // attachment.
    UpdateAttachment();
    DestroyQosClient();
}

}  // namespace WMultiAVMP
