// The media transport component as the conference core drives it: local audio and video
// sources go to the meeting's AV server, remote streams come back into play-out sources of
// the audio device and renders of the remote render manager. Login results arrive through
// the notify record (first value 1 logged in, 0 failed).
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

inline constexpr _GUID CLSID_MultiAVMP = {
    0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
inline constexpr _GUID IID_IMultiAVMP = {
    0xABC48877, 0xA366, 0x4FB7, {0x80, 0xBB, 0x5D, 0xAA, 0x30, 0x93, 0x9C, 0x77}};

// Media types of a (media type, media id) pair.
enum : uint8_t {
    MULTIAV_MEDIATYPE_AUDIO = 1,
    MULTIAV_MEDIATYPE_VIDEO = 2,
};

// Upper limits of one video source.
struct VideoMaxParam {
    uint32_t MaxWidth;
    uint32_t MaxHeight;
    uint32_t MaxFrameRate;
    uint32_t MaxBitrate;  // bit/s
};
static_assert(sizeof(VideoMaxParam) == 16, "VideoMaxParam is 16 bytes");

// Loss percentages over the senders, then over the receivers.
struct MULTIAV_QOSSTATE {
    int32_t SendMaxLoss;
    int32_t SendMinLoss;
    int32_t SendAvgLoss;
    int32_t RecvMaxLoss;
    int32_t RecvMinLoss;
    int32_t RecvAvgLoss;
};

// Receives every encoded frame a local sender takes and every sample a receiver delivers.
class IMediaDataSink {
public:
    virtual void OnMediaData(uint8_t mediaType, uint8_t mediaId, uint8_t* data, uint32_t length,
                             uint32_t userId, uint64_t user) = 0;

protected:
    ~IMediaDataSink() = default;
};

class IMultiAVMP : public IUnknown {
public:
    // The session manager is required; the audio device and render manager may be null.
    virtual HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager) = 0;
    virtual HRESULT Login(const _GUID& meeting, uint32_t userId, uint32_t checkCode, uint16_t appId,
                          const char* addrLink, WBASE_NOTIFY* notify) = 0;
    // Harmless when not logged in.
    virtual HRESULT Logout() = 0;
    // The component queries the audio or video encoding-source interface of `source`.
    virtual HRESULT AddSource(uint8_t mediaType, uint8_t mediaId, IUnknown* source) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, uint8_t mediaId) = 0;
    virtual HRESULT RemoveAllSource() = 0;
    virtual HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, int8_t enable) = 0;
    virtual HRESULT SetVideoSourceMaxParam(uint8_t mediaId, const VideoMaxParam* param) = 0;
    virtual HRESULT EnableSend(uint8_t mediaType, uint8_t mediaId, int8_t enable) = 0;
    // `target`: an audio play-source id of the audio device, or a render id of the render manager.
    virtual HRESULT StartRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId,
                                   uint32_t target) = 0;
    virtual HRESULT StopRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId) = 0;
    virtual HRESULT PauseRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId,
                                   int8_t pause) = 0;
    virtual HRESULT SetDataSink(uint32_t userId, uint64_t user, uint8_t mediaType, uint8_t mediaId,
                                IMediaDataSink* sink) = 0;
    // The user id under which the server sends the mixed audio.
    virtual HRESULT GetMixerUserID(uint32_t& out) = 0;
    virtual HRESULT GetQosState(MULTIAV_QOSSTATE* out) = 0;
    virtual HRESULT EnableReuseUdpPort(int8_t enable) = 0;

protected:
    ~IMultiAVMP() = default;
};
