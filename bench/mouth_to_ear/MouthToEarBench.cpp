// Mouth to ear between two audio devices in one process, over a loopback of its own: device
// A's encoded packets go straight into a play-out source of device B (the media transport and
// the AV server are not in this path yet). A click from A's synthetic microphone is timed to
// B's synthetic speaker: when its first sample was recorded (the capture delivery's time less
// what followed it in the block) to when the speaker is handed it (the play block's time plus
// its offset in the block). Counters: the delay and its ratio against the 150 ms one-way budget
// of ITU-T G.114 (goal <= 1.0), beside the designed share (40 ms packet + 80 ms start delay =
// 0.8); and the CPU of a device with 1 capture and 4 play sources against the wall time (goal
// < 0.05 of one core).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/StubComponentFactory.h"
#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/AudioDevice.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "keystone/framework/ComponentFactory.h"
#include "platform/audio/SyntheticAudio.h"

namespace {

using Clock = std::chrono::steady_clock;
using WAVDevice::CAudioDevice;

constexpr double kBudgetMs = 150;
constexpr double kDesignedMs = 40 + 80;
constexpr size_t kClickAt = 16000;  // one second in
constexpr int16_t kThreshold = 3000;

// Any factory: the manager needs one, and nothing here opens a log.
using NoFactory = kvtest::StubComponentFactory;

// Hands out the device the bench names before each engine is made.
std::atomic<platform::SyntheticAudioDevice*> g_next{nullptr};

double nowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

size_t firstLoud(const uint8_t* data, uint32_t length) {
    const auto* s = reinterpret_cast<const int16_t*>(data);
    for (size_t i = 0; i < length / 2; ++i)
        if (std::abs(s[i]) >= kThreshold) return i;
    return SIZE_MAX;
}

// Microphone side: when the click was recorded. Speaker side: when it is played.
class ClickWatch final : public IAudioDataSink {
public:
    explicit ClickWatch(bool microphone) : microphone_(microphone) {}
    void OnAudioData(uint8_t* data, uint32_t length, uint64_t) override {
        if (atMs.load() > 0) return;
        const size_t i = firstLoud(data, length);
        if (i == SIZE_MAX) return;
        const double offset = double(i) / 16.0;
        // A capture block arrives once its last sample is recorded; a play block is asked for
        // just before it sounds.
        atMs.store(microphone_ ? nowMs() - (double(length / 2) / 16.0 - offset) : nowMs() + offset);
    }
    const bool microphone_;
    std::atomic<double> atMs{0};
};

class Loopback final : public IAudioDataSink {
public:
    void OnAudioData(uint8_t* data, uint32_t length, uint64_t) override {
        for (uint32_t s : sources) to->WriteSource(s, data, length);
    }
    CAudioDevice* to = nullptr;
    std::vector<uint32_t> sources;
};

CAudioDevice* makeDevice(NoFactory& factory) {
    HRESULT hr = E_FAIL;
    auto* d = static_cast<CAudioDevice*>(CAudioDevice::CreateInstance(nullptr, &factory, &hr));
    if (d) d->NonDelegatingAddRef();
    return d;
}

platform::SyntheticAudioSettings clickSource() {
    platform::SyntheticAudioSettings s;
    s.source = platform::SyntheticAudioSettings::Source::Samples;
    s.samples.assign(kClickAt + 1600, 0);
    // 100 ms of a loud 500 Hz tone: voice detection and the codec keep it.
    for (size_t i = kClickAt; i < s.samples.size(); ++i)
        s.samples[i] = int16_t(12000 * std::sin(2 * M_PI * 500 * double(i) / 16000));
    return s;
}

struct Session {
    Session() {
        platform::registerAudioBackend("mouth-to-ear", 1000, [this] {
            platform::SyntheticAudioDevice* next = g_next.load();
            return std::make_unique<platform::AudioDeviceRef>(next ? *next : names);
        });
        HRESULT hr = E_FAIL;
        WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &hr);
    }
    ~Session() {
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::unregisterAudioBackend("mouth-to-ear");
    }
    NoFactory factory;
    // Answers for the device lists before a device is named.
    platform::SyntheticAudioDevice names{platform::SyntheticAudioSettings{}, platform::systemAudioClock()};
};

void BM_MouthToEar(benchmark::State& state) {
    Session session;
    std::vector<double> delays;
    for (auto _ : state) {
        platform::SyntheticAudioDevice mouth(clickSource(), platform::systemAudioClock());
        platform::SyntheticAudioDevice ear(platform::SyntheticAudioSettings{}, platform::systemAudioClock());
        CAudioDevice* a = makeDevice(session.factory);
        CAudioDevice* b = makeDevice(session.factory);
        if (!a || !b) {
            state.SkipWithError("no audio device");
            break;
        }
        ClickWatch spoken(true), heard(false);
        Loopback loop;
        loop.to = b;
        loop.sources.push_back(b->AddSource(AUDIO_SOURCE_ENCODED, nullptr));
        a->AddRawCapDataSink(&spoken, 0);
        a->AddCapDataSink(&loop, 0);
        b->AddPlayDataSink(&heard, 0);
        g_next.store(&ear);
        b->StartPlay(0);
        g_next.store(&mouth);
        a->StartCapture(0);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (heard.atMs.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the watch
        a->NonDelegatingRelease();
        b->NonDelegatingRelease();
        g_next.store(nullptr);
        if (heard.atMs.load() == 0 || spoken.atMs.load() == 0) {
            state.SkipWithError("the click did not come through");
            break;
        }
        delays.push_back(heard.atMs.load() - spoken.atMs.load());
    }
    if (delays.empty()) return;
    double sum = 0;
    for (double d : delays) sum += d;
    const double mean = sum / double(delays.size());
    state.counters["delay_ms"] = mean;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["ratio_vs_g114"] = mean / kBudgetMs;
    state.counters["designed_ratio"] = kDesignedMs / kBudgetMs;
}
BENCHMARK(BM_MouthToEar)->Iterations(3)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One device capturing speech-like sound and playing its own packets from four sources.
void BM_CallCpu(benchmark::State& state) {
    Session session;
    platform::SyntheticAudioSettings s;
    s.source = platform::SyntheticAudioSettings::Source::Tone;
    s.toneHz = 440;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        platform::SyntheticAudioDevice sound(s, platform::systemAudioClock());
        g_next.store(&sound);
        CAudioDevice* d = makeDevice(session.factory);
        if (!d) {
            state.SkipWithError("no audio device");
            break;
        }
        Loopback loop;
        loop.to = d;
        for (int i = 0; i < 4; ++i) loop.sources.push_back(d->AddSource(AUDIO_SOURCE_ENCODED, nullptr));
        d->AddCapDataSink(&loop, 0);
        d->StartAudioDevice(0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settles before measuring
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the call runs meanwhile
        cpu += cpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(Clock::now() - wall0).count();
        d->NonDelegatingRelease();
        g_next.store(nullptr);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["cpu_ratio_vs_wall"] = wall > 0 ? cpu / wall : 0;
    state.counters["goal_ratio"] = 0.05;
}
BENCHMARK(BM_CallCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Its own main: Debian's WebRTC library, linked through the audio manager, exports one.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
