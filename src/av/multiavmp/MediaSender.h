// The sender of one local stream (audio, or one camera's video): it takes the encoded samples
// of its source, feeds them through a QoS sender client and sends the resulting AV data
// units on its media channel; the server's states and window sizes come back the same way.
//
// Threads: samples on the device's capture or encoder thread; the channel's events on the
// sender's session thread; settings, Stop and GetQosState from the component's callers. The
// QoS client is used and destroyed under m_QosLock; nothing calls the source under it (the
// source calls OnVideoData under its own lock): registering runs under m_AttachLock, and the
// server's states and window sizes reach the adjuster and the source through the session
// thread's queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "av/avqos/IAVQosClient.h"
#include "av/multiavmp/AVParamAdjust.h"
#include "av/multiavmp/MediaSession.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"

struct VideoMaxParam;

namespace WMultiAVMP {

class CMediaSender final : public IVideoDataSink,
                           public IAudioDataSink,
                           public CMediaSession,
                           public IAVQosMsgCallback,
                           public IAVQosStateCallback {
public:
    // The media id whose stream uses a fixed FEC group of 16 data frames.
    static constexpr uint8_t kMediaIdFixedK = 240;
    static constexpr int32_t kFixedK = 16;
    // Send buffer and send-queue limit of a video session, bytes.
    static constexpr int32_t kVideoSendBuffer = 131072;
    static constexpr int32_t kVideoSendQueue = 524288;
    // The video frame rate is logged this often.
    static constexpr uint32_t kRateLogMs = 5000;
    // Thread messages: what the server reported, handed on to the source and the adjuster
    // on the session thread once the QoS client let go of its locks.
    static constexpr uint32_t kMsgQosState = 201;
    static constexpr uint32_t kMsgVideoWndSize = 202;

    CMediaSender(CGlobalInterface* global, uint32_t userId, uint8_t mediaType, uint8_t mediaId);
    ~CMediaSender() override;

    // IVideoDataSink, on the encoder thread.
    void OnVideoData(uint64_t user, uint8_t* data, uint32_t length, int8_t keyFrame) override;
    void Stop() override;
    // IAudioDataSink, on the audio device's worker thread.
    void OnAudioData(uint8_t* data, uint32_t length, uint64_t user) override;
    // IAVQosMsgCallback.
    void OnQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    void OnDataUnit(int32_t mediaType, uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    // IAVQosStateCallback, on the session thread.
    void OnQosState(AVQosState* state, uint32_t id, uint32_t param) override;
    void OnVideoWndSize(uint16_t width, uint16_t height, uint32_t id, uint32_t param) override;

    void ProcessMessage(uint32_t msgId, uint64_t wParam, int64_t lParam) override;
    void OnSetDataSink() override;
    void OnNetQosData(uint8_t* data, uint32_t length) override;
    void OnLoginResult(int8_t loggedIn) override;
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void SendLoginReq() override;

    // Keep the source with a reference; called once, before the sender runs.
    void InitVideo(IVideoEncSource* source);
    void InitAudio(IAudioEncSource* source);
    void SetVideoSourceMaxParam(const VideoMaxParam* param);
    void EnableSend(int8_t enable);
    void EnableAutoAdjust(int8_t enable);
    // Zeroes `state`; true with it filled while a QoS client exists.
    bool GetQosState(AVQosState& state);

    bool IsAttached() const { return m_bAttached.load() != 0; }
    bool IsSendEnabled() const { return m_bSend.load() != 0; }

private:
    // Turns automatic FEC on over UDP and off over TCP.
    void AdjustFEC();
    // Registers with the source while the sender wants its data, removes itself otherwise.
    void UpdateAttachment();
    bool CanSend() const { return m_bSend.load() && IsLoggedIn() && GetSessionID(); }
    void DestroyQosClient();

    IVideoEncSource* m_pVideoSource = nullptr;
    IAudioEncSource* m_pAudioSource = nullptr;
    // Made by the parameter adjustment, when there is one for the stream's media type.
    std::unique_ptr<IAVParamAdjust> m_pParamAdjust;
    std::atomic<int8_t> m_bAttached{0};
    std::atomic<int8_t> m_bAutoAdjust{0};
    std::atomic<int8_t> m_bSend{1};
    WBASELIB::WLock m_QosLock;
    IAVQosClientS* m_pQosClient = nullptr;
    WBASELIB::WLock m_AttachLock;
    WBASELIB::WLock m_StateLock;  // m_LastState
    AVQosState m_LastState;
    // The encoder thread's own.
    uint32_t m_dwFrameCount = 0;
    uint32_t m_dwCountStart = 0;
};

}  // namespace WMultiAVMP
