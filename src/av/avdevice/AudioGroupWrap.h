// The component "AudioGroup" (CLSID_AudioGroup): one mixing group of the audio filter library,
// made by Create and removed by Destroy or the component's destruction. Nothing in the client
// creates it; it serves outside callers of the device module. Calls may come from any thread;
// the group locks itself.
#pragma once

#include "av/audiofilter/AudioGroup.h"
#include "av/avdevice/IAudioGroup.h"
#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

class CAudioGroupWrap final : public IAudioGroup, public FRAMEWORKSDK::CFrameUnknown {
public:
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory);
    ~CAudioGroupWrap() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    HRESULT Mix16(int16_t* a, int16_t* b, int n) override;
    HRESULT Mix16_2(int16_t* a, int16_t* b, int16_t* out, int n) override;
    HRESULT Create(const tWAVEFORMATEX* format) override;
    HRESULT Destroy() override;
    HRESULT SourceIsExist(uint32_t id) override;
    uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* input) override;
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t id) override;
    HRESULT WriteSource(uint32_t id, uint8_t* data, uint32_t length) override;
    uint32_t ReadSource(uint32_t id, uint8_t* buffer, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t id, int volume) override;
    int GetSourceVolume(uint32_t id) override;
    HRESULT EnableSourceCalEnergy(uint32_t id, int8_t on) override;
    int GetSourceEnergy(uint32_t id) override;
    uint32_t ReadData(uint8_t* buffer, uint32_t length) override;
    int GetEnergy() override;
    HRESULT EnableCalEnergy(int8_t on) override;

private:
    HAUDIOGROUP m_hGroup = nullptr;
};

}  // namespace WAVDevice
