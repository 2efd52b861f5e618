// The audio engines over the audio manager on the synthetic device, and the plug-in engine
// with a plug-in double: parameters, volumes and mutes with their codes, the data paths in
// both directions, and the plug-in's format record and samples.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "av/audio/AudioLog.h"
#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/NormalSpeexEngine.h"
#include "av/avdevice/PluginAudioEngine.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using WAVDevice::CNormalSpeexEngine;
using WAVDevice::CPluginAudioEngine;

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// An engine that ends as the device manager ends it, also when a test stops early.
struct SelfDelete {
    void operator()(WAVDevice::IAudioEngine* e) const {
        if (e) e->DeleteSelfObject();
    }
};
template <class E>
using EnginePtr = std::unique_ptr<E, SelfDelete>;

// The audio device's side: keeps what is captured, gives a constant to play.
class DataCallback final : public WAVDevice::IAudioEngineDataCallback {
public:
    int HandlePlayCallback(uint8_t* buffer, uint32_t length) override {
        auto* s = reinterpret_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < length / 2; ++i) s[i] = 321;
        plays.fetch_add(1);
        return int(length);
    }
    int HandleCaptureCallback(uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> lock(mutex);
        captured.insert(captured.end(), data, data + length);
        return int(length);
    }
    size_t capturedBytes() {
        std::lock_guard<std::mutex> lock(mutex);
        return captured.size();
    }
    std::mutex mutex;
    std::vector<uint8_t> captured;
    std::atomic<int> plays{0};
};

// The module log, and a synthetic sound device as the platform's backend.
class Engines : public ::testing::Test {
protected:
    void SetUp() override {
        WAVDevice::SetModuleLog(&log);
        WAudio_SetLogFunc(&kvtest::printToFrameLog);
        platform::SyntheticAudioSettings s;
        s.source = platform::SyntheticAudioSettings::Source::Tone;
        device = std::make_unique<platform::SyntheticAudioDevice>(s, clock);
        platform::registerAudioBackend(
            "engine-test", 1000, [this] { return std::make_unique<platform::AudioDeviceRef>(*device); });
    }
    void TearDown() override {
        platform::unregisterAudioBackend("engine-test");
        WAudio_SetLogFunc(nullptr);
        WAVDevice::SetModuleLog(nullptr);
    }
    bool hasLine(const std::string& line) { return log.has(line); }
    // Moves the clock on by 10 ms and waits for the device to have done it.
    bool tick() {
        clock.advanceMs(10);
        return kvtest::waitFor([&] { return device->idle(); });
    }

    kvtest::RecordingLog log;
    platform::ManualAudioClock clock;
    std::unique_ptr<platform::SyntheticAudioDevice> device;
    tWAVEFORMATEX format{1, 1, 16000, 32000, 2, 16, 0};
    WAVDevice::AudioParam settings;
    DataCallback data;
};

TEST_F(Engines, NormalEngineSupportsTheProcessorsParametersAndAutoAdjust) {
    CNormalSpeexEngine engine;
    struct Case {
        int id;
        bool supported;
    };
    for (const Case& c :
         {Case{4097, true}, Case{4098, true}, Case{4099, true}, Case{4100, true}, Case{4101, false},
          Case{4102, false}, Case{4103, true}, Case{4104, false}, Case{4112, false}, Case{4114, false}})
        EXPECT_EQ(c.supported, engine.SupportParam(c.id)) << c.id;
    CPluginAudioEngine plugin(nullptr);
    for (int id = 4097; id <= 4117; ++id) EXPECT_FALSE(plugin.SupportParam(id)) << id;
}

TEST_F(Engines, NormalEngineCodesThroughTheManager) {
    EnginePtr<CNormalSpeexEngine> engine(new CNormalSpeexEngine);
    ASSERT_EQ(S_OK, engine->Init(&data, format, settings));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Construction NormalSpeexEngine.\n"));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::use normal audio module.\n"));

    // Volumes and the input type are not adjustable on this manager.
    EXPECT_EQ(kFail, engine->SetCapVolume(50));
    int volume = -1, max = -1, min = -1;
    EXPECT_EQ(kFail, engine->GetCapVolume(&volume, &max, &min));
    EXPECT_EQ(100, max);
    EXPECT_EQ(0, min);
    EXPECT_EQ(kFail, engine->SetPlayVolume(50));
    EXPECT_EQ(kFail, engine->SetCapInputType(1));
    uint32_t type = 0;
    EXPECT_EQ(kFail, engine->GetCapInputType(&type));
    EXPECT_EQ(E_POINTER, engine->GetCapInputType(nullptr));

    int32_t v = 1;
    EXPECT_EQ(S_OK, engine->SetParam(4097, &v, 4));
    v = 0;
    EXPECT_EQ(S_OK, engine->GetParam(4097, &v, 4));
    EXPECT_EQ(1, v);
    EXPECT_EQ(kFail, engine->SetParam(4103, &v, 4));  // supported by the engine, refused by the manager
    EXPECT_EQ(kFail, engine->SetParam(4101, &v, 4));
    EXPECT_EQ(E_POINTER, engine->SetParam(4097, nullptr, 4));
    EXPECT_EQ(E_POINTER, engine->GetParam(4097, nullptr, 4));

    int8_t mute = 0;
    EXPECT_EQ(S_OK, engine->SetCapMute(1));
    EXPECT_EQ(S_OK, engine->GetCapMute(&mute));
    EXPECT_EQ(1, mute);
    EXPECT_EQ(S_OK, engine->SetPlayMute(1));
    EXPECT_EQ(S_OK, engine->GetPlayMute(&mute));
    EXPECT_EQ(1, mute);
    EXPECT_EQ(E_POINTER, engine->GetPlayMute(nullptr));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::SetCapMute 1.\n"));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::SetPlayMute 1.\n"));
    EXPECT_EQ(S_OK, engine.release()->DeleteSelfObject());
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Destruction NormalSpeexEngine.\n"));
}

TEST_F(Engines, NormalEngineWithoutManagerFails) {
    CNormalSpeexEngine engine;
    EXPECT_EQ(kFail, engine.StartCapture(0));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Start Audio Capture Device 0 Failed.\n"));
    EXPECT_EQ(kFail, engine.StartPlay(0));
    EXPECT_EQ(kFail, engine.StartAudioDevice(0, 0));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Start Audio Device Failed,CapDev = 0,PlayDev = 0.\n"));
    int32_t v = 1;
    EXPECT_EQ(kFail, engine.SetParam(4097, &v, 4));
    int8_t mute = 0;
    EXPECT_EQ(kFail, engine.GetCapMute(&mute));
    EXPECT_EQ(E_POINTER, engine.GetCapMute(nullptr));
    // Nothing was changed, so nothing is reported as done.
    EXPECT_EQ(kFail, engine.SetPlayVolume(50));
    EXPECT_EQ(kFail, engine.SetCapMute(1));

    // A format the sound device does not speak.
    tWAVEFORMATEX narrow{1, 1, 8000, 16000, 2, 16, 0};
    EXPECT_EQ(kFail, engine.Init(&data, narrow, settings));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::WAudio_Create Failed.\n"));
}

TEST_F(Engines, NormalEngineCapturesAndPlays) {
    EnginePtr<CNormalSpeexEngine> engine(new CNormalSpeexEngine);
    ASSERT_EQ(S_OK, engine->Init(&data, format, settings));
    ASSERT_EQ(S_OK, engine->StartAudioDevice(0, 0));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Start Audio Device,CapDev = 0,PlayDev = 0.\n"));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Start Audio Capture Device 0 OK.\n"));
    EXPECT_TRUE(hasLine("NormalSpeexEngine::Start Audio Play Device 0 OK.\n"));
    // The pacing thread keeps its own schedule on the device's clock: the clock moves until
    // five blocks have come through.
    for (int i = 0; i < 100 && data.capturedBytes() < 5 * 320; ++i) ASSERT_TRUE(tick());
    EXPECT_GE(data.capturedBytes(), 5u * 320);
    // Capture started first and brought both streams up: the very first buffer may have been
    // asked for before play was, and then it is silence.
    const std::vector<int16_t> played = device->played();
    ASSERT_GE(played.size(), 6u * 160);
    EXPECT_EQ(std::vector<int16_t>(played.size() - 160, 321),
              std::vector<int16_t>(played.begin() + 160, played.end()));

    EXPECT_EQ(S_OK, engine->StopAudioDevice());
    EXPECT_FALSE(device->capturing());
    EXPECT_FALSE(device->playing());
    EXPECT_EQ(S_OK, engine.release()->DeleteSelfObject());
}

// A plug-in that records what the engine asks of it; it can refuse the format.
class PluginDouble final : public IAVPlugin {
public:
    int32_t GetDeviceType() override { return 7; }
    HRESULT EnableStream(uint32_t stream, int8_t on) override {
        enables.push_back({stream, on});
        return S_OK;
    }
    HRESULT SetStreamCallback(uint32_t stream, AVPluginSampleCallback cb, void* u) override {
        callbacks.push_back(stream);
        callback = cb;
        user = u;
        return S_OK;
    }
    HRESULT SetStreamFormat(uint32_t stream, const void* format, uint32_t size) override {
        formatStream = stream;
        if (size == sizeof record) std::memcpy(&record, format, size);
        return refuse;
    }
    // Hands a sample to the registered callback, as the plug-in's thread would.
    void deliver(const void* format, uint32_t formatSize, const std::vector<uint8_t>& bytes) {
        AVPluginSample s{format, formatSize, bytes.data(), uint32_t(bytes.size())};
        if (callback) callback(&s, user);
    }

    HRESULT refuse = S_OK;
    std::vector<std::pair<uint32_t, int8_t>> enables;
    std::vector<uint32_t> callbacks;
    AVPluginSampleCallback callback = nullptr;
    void* user = nullptr;
    uint32_t formatStream = 0;
    AVPluginAudioFormat record{};
};

TEST_F(Engines, APlugInThatRefusesTheFormatGetsNoCallback) {
    PluginDouble plugin;
    plugin.refuse = E_INVALIDARG;
    EnginePtr<CPluginAudioEngine> engine(new CPluginAudioEngine(&plugin));
    ASSERT_EQ(S_OK, engine->Init(&data, format, settings));
    EXPECT_EQ(E_INVALIDARG, engine->StartCapture(3));
    EXPECT_TRUE(hasLine("PluginAudioEngine::Start Audio Capture Device 3 Failed,hr = 0x80070057.\n"));
    EXPECT_TRUE(plugin.callbacks.empty());
    EXPECT_TRUE(plugin.enables.empty());
    EXPECT_EQ(S_OK, engine.release()->DeleteSelfObject());
}

TEST_F(Engines, PlugInSamplesReachTheDeviceWhenTheirFormatIsTheEngines) {
    PluginDouble plugin;
    EnginePtr<CPluginAudioEngine> engine(new CPluginAudioEngine(&plugin));
    ASSERT_EQ(S_OK, engine->Init(&data, format, settings));
    EXPECT_TRUE(hasLine("PluginAudioEngine::use normal audio module.\n"));
    ASSERT_EQ(S_OK, engine->StartCapture(0));
    EXPECT_TRUE(hasLine("PluginAudioEngine::Start Audio Capture Device 0 OK.\n"));
    // The record handed over: size 20, PCM, 16000 Hz, mono, 16 bits, for stream 1.
    EXPECT_EQ(1u, plugin.formatStream);
    EXPECT_EQ(20u, plugin.record.size);
    EXPECT_EQ(1u, plugin.record.formatTag);
    EXPECT_EQ(16000u, plugin.record.sampleRate);
    EXPECT_EQ(1u, plugin.record.channels);
    EXPECT_EQ(16u, plugin.record.bitsPerSample);
    ASSERT_EQ((std::vector<std::pair<uint32_t, int8_t>>{{1, 1}}), plugin.enables);

    const std::vector<uint8_t> bytes(64, 0x5A);
    const AVPluginAudioFormat same = plugin.record;
    AVPluginAudioFormat other = plugin.record;
    other.sampleRate = 8000;
    uint8_t longer[24] = {};
    std::memcpy(longer, &same, sizeof same);
    plugin.deliver(nullptr, 0, bytes);                           // no format record: taken
    plugin.deliver(&same, sizeof same, bytes);                   // the engine's record: taken
    plugin.deliver(longer, sizeof longer, bytes);                // a 24-byte record: ignored
    plugin.deliver(&other, sizeof other, bytes);                 // another format: ignored
    if (plugin.callback) plugin.callback(nullptr, plugin.user);  // no sample: ignored
    EXPECT_EQ(2 * bytes.size(), data.capturedBytes());

    EXPECT_EQ(S_OK, engine->StopCapture());
    EXPECT_EQ((std::vector<std::pair<uint32_t, int8_t>>{{1, 1}, {1, 0}}), plugin.enables);
    EXPECT_EQ(nullptr, plugin.callback);
    ASSERT_EQ(S_OK, engine->StartCapture(0));
    EXPECT_EQ(S_OK, engine.release()->DeleteSelfObject());  // detaches: the stream stops, the callback goes
    EXPECT_EQ(0, plugin.enables.back().second);
    EXPECT_EQ(nullptr, plugin.callback);
    EXPECT_TRUE(hasLine("PluginAudioEngine::Destruction PluginAudioEngine.\n"));
}

TEST_F(Engines, PlugInEngineOffersNoCaptureSettingsAndPlaysThroughTheManager) {
    PluginDouble plugin;
    EnginePtr<CPluginAudioEngine> engine(new CPluginAudioEngine(&plugin));
    ASSERT_EQ(S_OK, engine->Init(&data, format, settings));
    int32_t v = 1;
    EXPECT_EQ(kFail, engine->SetParam(4097, &v, 4));
    EXPECT_EQ(E_POINTER, engine->SetParam(4097, nullptr, 4));
    EXPECT_EQ(kFail, engine->GetParam(4097, &v, 4));
    EXPECT_EQ(E_NOTIMPL, engine->SetCapVolume(10));
    int volume = -1, max = -1, min = -1;
    EXPECT_EQ(E_NOTIMPL, engine->GetCapVolume(&volume, &max, &min));
    EXPECT_EQ(0, volume);
    EXPECT_EQ(100, max);
    EXPECT_EQ(0, min);
    EXPECT_EQ(E_NOTIMPL, engine->SetCapMute(1));
    EXPECT_TRUE(hasLine("PluginAudioEngine::SetCapMute 1.\n"));
    int8_t mute = 0;
    EXPECT_EQ(E_NOTIMPL, engine->GetCapMute(&mute));
    EXPECT_EQ(E_POINTER, engine->GetCapMute(nullptr));
    EXPECT_EQ(E_NOTIMPL, engine->SetCapInputType(1));
    uint32_t type = 0;
    EXPECT_EQ(E_NOTIMPL, engine->GetCapInputType(&type));
    EXPECT_EQ(S_OK, engine->SetPlayMute(1));
    EXPECT_EQ(S_OK, engine->GetPlayMute(&mute));
    EXPECT_EQ(1, mute);
    EXPECT_EQ(S_OK, engine->SetPlayMute(0));

    ASSERT_EQ(S_OK, engine->StartAudioDevice(0, 0));
    EXPECT_TRUE(hasLine("PluginAudioEngine::Start Audio Play Device 0 OK.\n"));
    ASSERT_TRUE(tick());
    EXPECT_EQ(std::vector<int16_t>(2 * 160, 321), device->played());
    // Capture comes from the plug-in, never from the sound device.
    EXPECT_EQ(0u, data.capturedBytes());
    EXPECT_EQ(S_OK, engine->StopAudioDevice());
    EXPECT_TRUE(hasLine("PluginAudioEngine::Stop Audio Device.\n"));

    engine->DetachAVPlugin();
    EXPECT_EQ(E_NOINTERFACE, engine->StartCapture(0));
    EXPECT_EQ(S_OK, engine.release()->DeleteSelfObject());
}

}  // namespace

int main(int argc, char** argv) {
    // Its own main: Debian's WebRTC library, linked through the audio manager, exports one.
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
