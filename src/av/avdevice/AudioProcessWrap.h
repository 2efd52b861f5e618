// The component "AudioProcessor" (CLSID_AudioProcessor): one capture processor of the audio
// filter library, made by Create and removed by Destroy or the component's destruction.
// Nothing in the client creates it; it serves outside callers of the device module.
// Calls may come from any thread; the processor locks itself.
#pragma once

#include "av/audiofilter/AudioProcesser.h"
#include "av/avdevice/IAudioProcessor.h"
#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

class CAudioProcessWrap final : public IAudioProcessor, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Null for a null result pointer; otherwise the new object's non-delegating identity.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory);
    ~CAudioProcessWrap() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    HRESULT Create(const tWAVEFORMATEX* input) override;
    HRESULT Destroy() override;
    HRESULT SetParam(int id, void* value, int size) override;
    int GetEnergy() override;
    HRESULT Process(AudioStreamPacket* packet) override;
    uint32_t GetInputBlockSize() override;
    HRESULT GetParam(int id, void* value, int size) override;

private:
    HAUDIOPROCESSER m_hProcesser = nullptr;
};

}  // namespace WAVDevice
