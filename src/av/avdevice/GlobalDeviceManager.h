// The process-wide device manager ("GlobalDeviceManager"): the capture-device lists for the
// settings pages (IAVDevManager), the audio engines and camera captures of the device
// components, and the lists through which outside capture plug-ins could add devices. One
// instance per process, made by the module's first component creation and deleted only when
// the module unloads; releases never delete it. Each list has its own lock; no operation
// holds both, and engines and captures are made and ended outside the locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "av/avdevice/IAudioEngine.h"
#include "av/avdevice/IVideoCapture.h"
#include "interfaces/IAVDevManager.h"
#include "interfaces/IAVPlugin.h"
#include "keystone/baselib/WLock.h"
#include "keystone/framework/FrameUnknown.h"

struct Video_CapEnc_Param;
class IVideoDataSink;

namespace WAudio {
class CAudioDevicesInfo;
}

namespace WAVDevice {

// One entry of a device list.
struct CapDevItem {
    int32_t nDevIndex = 0;  // -1 for a plug-in video device
    int32_t nDevType = 0;   // 0 for a system device
    IAVPlugin* pPlugin = nullptr;
    void* pObject = nullptr;  // IAudioEngine* (audio list) or IVideoCapture* (video list)
    wchar_t szDevString1[256] = {};
    wchar_t szDevName[256] = {};
    wchar_t szDevString2[256] = {};
};

class CGlobalDeviceManager final : public IAVDevManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    // The instance, made (and initialised) on the first call; null for a null result pointer
    // or when it cannot be made.
    static CGlobalDeviceManager* CreateInstance(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    // The creation function of the module's template row.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateComponent(IUnknown* outer, IComponentFactory* factory,
                                                                HRESULT* result);
    static CGlobalDeviceManager* GetInstance();
    static void ReleaseInstance();
    // Installed by the video device component; without one no capture can be made.
    static void SetVideoCaptureMaker(VideoCaptureMaker maker);
    // Installs `maker` only when none is installed, so that one set earlier (a test's) stays.
    static void InstallDefaultVideoCaptureMaker(VideoCaptureMaker maker);

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT RemoveAudioPlugin(IAVPlugin* plugin) override;
    HRESULT RemoveVideoPlugin(IAVPlugin* plugin) override;
    int GetAudioCapDevCount() override;
    HRESULT GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) override;
    int GetVideoCapDevCount() override;
    HRESULT GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) override;
    int GetVideoCapDevInfo(VideoCapDeviceInfo* infos, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;

    ~CGlobalDeviceManager() override;
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    uint32_t NonDelegatingRelease() override;

    HRESULT CreateAudioEngine(int device, IAudioEngine** out, int kind);
    void DestroyAudioEngine(IAudioEngine* engine);
    bool NeedRecreateAudioEngine(int oldDevice, int newDevice);
    int GetAudioPlayDevCount();
    HRESULT GetAudioPlayDevInfo(int index, wchar_t* name, uint32_t capacity);

    HRESULT CreateVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink, IVideoCapture** out);
    HRESULT CreateVideoDisableCapture(Video_CapEnc_Param* param, IVideoDataSink* sink, IVideoCapture** out);
    void DestroyVideoCapture(IVideoCapture* capture);
    bool NeedRecreateVideoCapture(int oldDevice, int newDevice);

private:
    CGlobalDeviceManager(IUnknown* outer, IComponentFactory* factory);
    void Initialize();
    void UnInitialize();
    void UpdateAudioCaptureDevice();
    void UpdateVideoCaptureDevice();
    HRESULT MakeVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink, IVideoCapture** out);

    static std::atomic<CGlobalDeviceManager*> s_instance;
    static std::atomic<VideoCaptureMaker> s_videoCaptureMaker;

    WBASELIB::WLock m_audioLock;
    std::vector<CapDevItem> m_audioDevices;
    WBASELIB::WLock m_videoLock;
    std::vector<CapDevItem> m_videoDevices;
    std::unique_ptr<WAudio::CAudioDevicesInfo> m_playInfo;
};

}  // namespace WAVDevice
