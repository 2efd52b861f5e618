// Fakes and helpers of the QoS layer's tests: a recording component log installed as the
// QoS log (directly, or through a factory's log allocator as AVQosInit finds it), recording
// message and sample callbacks, and seeded bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/IAVQosClient.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/IWLog.h"
#include "support/RecordingFrameLog.h"

namespace qostest {

// The QoS log as the library sees it: "AVQuality", level 2, written to a file.
class RecordingLog final : public kvtest::LineRecordingLog {
public:
    RecordingLog() : LineRecordingLog(L"AVQuality", 2, kWLogModeFile) {}
};

// Installs a recording log as the QoS log for the scope.
class ScopedQosLog {
public:
    ScopedQosLog() { AVQOS_TRANSFER::SetQosLog(&log); }
    ~ScopedQosLog() { AVQOS_TRANSFER::SetQosLog(nullptr); }
    RecordingLog log;
};

// The framework factory as AVQosInit sees it (an IUnknown): it answers only the log allocator.
class FakeFactory final : public IWLogAllocator {
public:
    explicit FakeFactory(IWLog* log) : log_(log) {}
    std::vector<std::string> allocs;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (iid == IID_IWLogAllocator) {
            *out = static_cast<IWLogAllocator*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(const wchar_t* name, int level, int mode, IWLog** out) override {
        return Alloc2(name, level, mode, 0, out);
    }
    HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char flag, IWLog** out) override {
        std::string n;
        for (const wchar_t* p = name; *p; ++p) n += char(*p);
        allocs.push_back(n + "/" + std::to_string(level) + "/" + std::to_string(mode) + "/" +
                         std::to_string(flag));
        *out = log_;
        return S_OK;
    }
    HRESULT SetLogSaveDays(int) override { return S_OK; }

private:
    IWLog* log_;
};

struct Message {
    int32_t mediaType = 0;  // 0 for kind-6 messages
    std::vector<uint8_t> bytes;
    uint32_t id = 0;
    uint32_t param = 0;
};

// Records every message a client or server hands out; `forward` (when set) gets each too.
class MsgRecorder final : public IAVQosMsgCallback {
public:
    void OnQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override {
        std::lock_guard<std::mutex> g(lock);
        qos.push_back({0, std::vector<uint8_t>(data, data + length), id, param});
    }
    void OnDataUnit(int32_t mediaType, uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override {
        std::lock_guard<std::mutex> g(lock);
        units.push_back({mediaType, std::vector<uint8_t>(data, data + length), id, param});
    }
    std::mutex lock;
    std::vector<Message> units;
    std::vector<Message> qos;
};

class SampleRecorder final : public IAVQosSampleCallback {
public:
    void OnAudioSample(uint8_t* data, uint32_t length, uint32_t, uint32_t) override {
        audio.emplace_back(data, data + length);
    }
    void OnVideoSample(uint8_t* data, uint32_t length, uint32_t, uint32_t) override {
        video.emplace_back(data, data + length);
    }
    std::vector<std::vector<uint8_t>> audio;
    std::vector<std::vector<uint8_t>> video;
};

class StateRecorder final : public IAVQosStateCallback {
public:
    void OnQosState(AVQosState* state, uint32_t, uint32_t) override { states.push_back(*state); }
    void OnVideoWndSize(uint16_t width, uint16_t height, uint32_t, uint32_t) override {
        windows.push_back({width, height});
    }
    std::vector<AVQosState> states;
    std::vector<std::pair<uint16_t, uint16_t>> windows;
};

inline std::vector<uint8_t> seededBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

inline uint16_t le16(const std::vector<uint8_t>& v, size_t at) {
    return uint16_t(v[at] | (v[at + 1] << 8));
}

}  // namespace qostest
