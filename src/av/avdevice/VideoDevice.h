// The video device component ("VideoDevice"): one camera channel. It starts and stops a
// capture made by the device manager, keeps the channel's settings while idle, hands the
// encoded frames to the registered sinks and answers IID_IVideoRenderManager for the local
// preview, which goes to a preview render set of the video library.
//
// Threads: callers on the main and session threads, frames on the encoder thread. The device
// lock (recursive) guards the capture, the stored settings and the input bookkeeping; the
// sink lock guards the sink list and is held while frames go out, so a sink must not add or
// remove sinks from inside OnVideoData. The data output switch is an atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "av/avdevice/IVideoCapture.h"
#include "av/video/WVideo.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/baselib/WLock.h"
#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

class CGlobalDeviceManager;

struct VideoSinkItem {
    IVideoDataSink* pSink;
    uint64_t dwUserData;
};

class CVideoDevice final : public IVideoDevice,
                           public IVideoEncSource,
                           public IVideoRenderManager,
                           public IVideoDataSink,
                           public FRAMEWORKSDK::CFrameUnknown {
public:
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);
    CVideoDevice(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    ~CVideoDevice() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // Codecs 1, 2, 5, 6 and 7 become H.264 (3); the mode always becomes average bitrate (1).
    static void NormalizeEncParam(Video_Encoder_Param* param);

    // IVideoDevice (AddDataSink, RemoveDataSink, SetParam, GetParam and
    // AdjustVideoParamByWndSize are shared with IVideoEncSource)
    int GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override;
    HRESULT GetCapDeviceInfo(VideoCapDeviceInfo* infos, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;
    HRESULT StartCapture(Video_CapEnc_Param* param) override;
    HRESULT StopCapture() override;
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t user) override;
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(const Video_CapEnc_Param* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* owner) override;
    HRESULT ShowConfigPage(void* owner) override;
    HRESULT ShowCrossbar(void* owner) override;
    int GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) override;
    HRESULT GetVideoColor(int which, long* value) override;
    HRESULT SetVideoColor(int which, int value) override;
    HRESULT SetVideoInput(uint32_t index, int value, int8_t save) override;
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT Enable(int8_t enable) override;
    HRESULT WriteVideoSample(double time, uint8_t* data, long length) override;
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;
    HRESULT SetHwAccParam(HWAccParamType type, const void* value, int size) override;

    // IVideoEncSource
    HRESULT EnableDataOutput(int on) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;

    // IVideoRenderManager: the local preview
    uint32_t AddRender(void* view, WBASE_NOTIFY* notify) override;
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t id) override;
    HRESULT Write(uint32_t id, uint8_t* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t id, tagRECT* rect) override;
    HRESULT Show(uint32_t id, int8_t show) override;
    HRESULT ShowText(uint32_t id, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t id) override;
    HRESULT SavePicture(uint32_t id, const wchar_t* path) override;
    HRESULT GetState(uint32_t id, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b, int c,
                      int d) override;
    HRESULT SetDisplayMode(uint32_t id, int mode) override;
    HRESULT ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* length) override;
    HRESULT SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) override;
    HRESULT SetRenderWnd(uint32_t id, void* view) override;
    HRESULT GetRenderPos(uint32_t id, tagRECT* rect) override;
    HRESULT GetRenderWinPos(uint32_t id, tagRECT* rect) override;

    // IVideoDataSink: frames from the capture, on the encoder thread
    void OnVideoData(uint64_t user, uint8_t* data, uint32_t length, int8_t keyFrame) override;

    // For tests: whether a capture runs; the registered sinks.
    bool IsCapturing();
    size_t SinkCount();

private:
    HRESULT InternalStartCapture(Video_CapEnc_Param* param);
    HRESULT InternalStopCapture();
    HRESULT InternalSetParam(const Video_CapEnc_Param* param);
    void CheckDevice();
    // The capture's `op`; 0x80004005 while idle.
    template <class... Params, class... Args>
    HRESULT OnCapture(HRESULT (IVideoCapture::*op)(Params...), Args... args) {
        WBASELIB::WAutoLock guard(&m_DeviceLock);
        return m_pCapture ? (m_pCapture->*op)(args...) : HRESULT(E_FAIL);
    }

    CGlobalDeviceManager* m_pManager;
    WBASELIB::WLock m_DeviceLock;
    IVideoCapture* m_pCapture = nullptr;
    HLOCALRENDERMANAGER m_hLocalRender = nullptr;
    WBASELIB::WLock m_SinkLock;
    std::vector<VideoSinkItem> m_Sinks;
    std::atomic<uint8_t> m_bDataOutput{1};
    Video_CapEnc_Param m_Param{};
    uint8_t m_bInputPending = 0;
    int32_t m_nPendingInput = 2;
};

}  // namespace WAVDevice
