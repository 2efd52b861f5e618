// What the device module's tests share: a factory that hands out one recording log (the
// module's "AVDevice"), and a synthetic sound device registered as the platform's backend
// above PulseAudio, with any number of listed inputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace devtest {

class CountedLog : public kvtest::RecordingLog {
public:
    int refs = 0;
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
};

// The factory as the module sees it: a log allocator that gives `log`.
class LogFactory : public IComponentFactory, public IWLogAllocator {
public:
    std::vector<std::wstring> opened;
    CountedLog log;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        *out = iid == IID_IWLogAllocator ? static_cast<IWLogAllocator*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID&, const _GUID&, IUnknown*, void** out) override {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }
    HRESULT Alloc(const wchar_t* name, int, int, IWLog** out) override {
        opened.push_back(name);
        log.AddRef();
        *out = &log;
        return S_OK;
    }
    HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char, IWLog** out) override {
        return Alloc(name, level, mode, out);
    }
    HRESULT SetLogSaveDays(int) override { return S_OK; }
};

// A synthetic device as the highest backend; the module log goes to `factory.log`. The
// manager made in a test is released at its end.
class SyntheticSound : public ::testing::Test {
protected:
    void useDevice(platform::SyntheticAudioSettings s, platform::AudioClock* clock = nullptr) {
        device = std::make_unique<platform::SyntheticAudioDevice>(
            std::move(s), clock ? *clock : platform::systemAudioClock());
        platform::registerAudioBackend("device-test", 1000,
                                       [this] { return std::make_unique<platform::AudioDeviceRef>(*device); });
    }
    void SetUp() override {
        platform::SyntheticAudioSettings s;
        s.moreInputNames = {"Second Microphone"};
        useDevice(s);
        WAVDevice::SetModuleLog(&factory.log);
    }
    void TearDown() override {
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        WAVDevice::SetModuleLog(nullptr);
        platform::unregisterAudioBackend("device-test");
        device.reset();
    }
    WAVDevice::CGlobalDeviceManager* makeManager() {
        HRESULT hr = E_FAIL;
        WAVDevice::CGlobalDeviceManager* m = WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &hr);
        EXPECT_EQ(S_OK, hr);
        return m;
    }

    LogFactory factory;
    std::unique_ptr<platform::SyntheticAudioDevice> device;
};

}  // namespace devtest
