// The receiver of one remote stream: its media channel delivers AV data units to a QoS
// receiver client, whose samples go to the audio device's play-out source or to the render
// manager's render (the target), and to the data sink. For video it reports the size of the
// render's window to the sender through the server.
//
// Threads: the channel's events and the samples on the receiver's session thread; feedback
// (OnQosData) on the QoS timer thread; Init, StartRecv, Stop and GetQosState from the
// component's callers or its control thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "av/avqos/IAVQosClient.h"
#include "av/multiavmp/MediaSession.h"

class IPlaySyncTime;

namespace WMultiAVMP {

class CMediaReceiver final : public CMediaSession, public IAVQosMsgCallback, public IAVQosSampleCallback {
public:
    // Receive buffer and receive-queue limit of a video session, bytes.
    static constexpr int32_t kVideoRecvBuffer = 131072;
    static constexpr int32_t kVideoRecvQueue = 524288;
    // The render's window is looked at this often ...
    static constexpr uint32_t kWndCheckMs = 500;
    // ... and an unchanged size is reported again after this long.
    static constexpr uint32_t kWndRepeatMs = 5000;
    // Window sizes reported to the sender (those the server takes).
    static constexpr int32_t kMinWndWidth = 80, kMaxWndWidth = 4096;
    static constexpr int32_t kMinWndHeight = 60, kMaxWndHeight = 2160;
    // The decoded frame rate is logged this often.
    static constexpr uint32_t kRateLogMs = 5000;

    CMediaReceiver(CGlobalInterface* global, uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId);
    ~CMediaReceiver() override;

    // Registers `clock` (borrowed, kept alive by the component) with the device of the
    // stream's media type for `target`.
    void Init(uint32_t target, IPlaySyncTime* clock);
    // The channel the server handed out; the session was started on it.
    void StartRecv(uint32_t channelId, uint32_t checkCode);
    void Stop() override;
    bool GetQosState(AVQosState& state);

    void SetPause(int8_t pause) { m_bPause.store(pause ? 1 : 0); }
    bool IsPaused() const { return m_bPause.load() != 0; }
    uint32_t GetTarget() const { return m_dwTarget; }

    void OnNetQosData(uint8_t* data, uint32_t length) override;
    void OnNetAVData(uint8_t* data, uint32_t length) override;
    void OnLoginResult(int8_t loggedIn) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void SendLoginReq() override;
    // IAVQosMsgCallback: feedback of the client goes to the server as kind 6.
    void OnQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    // Not supported on a receiver.
    void OnDataUnit(int32_t mediaType, uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    // IAVQosSampleCallback.
    void OnAudioSample(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    void OnVideoSample(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;

private:
    // Receive buffer and queue limit of a video session (no-ops until the session has a socket).
    void SetVideoBuffers();
    void AttachClock(IPlaySyncTime* clock);
    void CheckWindowSize();
    void DestroyQosClient();

    uint32_t m_dwTarget = 0;
    // The play clock given to Init, attached to the device while the receiver runs.
    IPlaySyncTime* m_pClock = nullptr;
    bool m_bClockAttached = false;
    // The session thread's own: the window check and the frame rate.
    bool m_bWndChecked = false;
    uint32_t m_dwLastWndCheck = 0;
    uint32_t m_dwLastWndReport = 0;
    uint16_t m_wLastWidth = 0;
    uint16_t m_wLastHeight = 0;
    uint32_t m_dwFrameCount = 0;
    uint32_t m_dwCountStart = 0;
    WBASELIB::WLock m_QosLock;
    IAVQosClientR* m_pQosClient = nullptr;
    std::atomic<int8_t> m_bPause{0};
};

}  // namespace WMultiAVMP
