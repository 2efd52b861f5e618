// The echo-cancelling processor's cost and delay. One 10 ms block through the WebRTC stage
// with echo cancellation, noise suppression, gain control and voice detection on, as a share
// of the block's 10 ms real-time budget (goal: under 5 %), on speech with its own echo
// (40 ms, 6 dB down). And the delay from a near-end block leaving the synthetic device to its
// processed block reaching the capture callback, through the whole manager in real time, as
// a ratio against one 10 ms block (goal: at most 3 in steady state); the delay counts the
// blocks the queues hold back and the few milliseconds of the library's own filters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/BenchSpeech.h"
#include "../support/BenchSupport.h"
#include "av/audio/AudioLog.h"
#include "av/audio/PlatformAudioManager.h"
#include "av/audio/WebRTCAECProcessor.h"
#include "av/audio/WebRtcAudioStage.h"
#include "platform/audio/SyntheticAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 160;
constexpr size_t kEchoDelay = 640;  // 40 ms

void BM_WebRtcProcessingPerBlock(benchmark::State& state) {
    const std::vector<int16_t>& far = kvbench::speech();
    std::vector<int16_t> near(far.size(), 0);
    for (size_t i = kEchoDelay; i < far.size(); ++i) near[i] = int16_t(far[i - kEchoDelay] / 2);
    WAudio::CWebRtcAudioStage stage;
    if (!stage.Configure(16000, int(kBlock))) {
        state.SkipWithError("the WebRTC stage could not be configured");
        return;
    }
    stage.Apply({true, true, true, true});
    std::vector<int16_t> out(kBlock);
    size_t at = 0;
    double totalNs = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bool voice = false;
        stage.Process(&near[at], &far[at], out.data(), 10, &voice);
        benchmark::DoNotOptimize(out.data());
        totalNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++blocks;
        at = (at + kBlock) % (far.size() - kBlock);
    }
    state.counters["block_us"] = totalNs / double(blocks) / 1000;
    state.counters["ratio_realtime"] = totalNs / double(blocks) / 10e6;
}
BENCHMARK(BM_WebRtcProcessingPerBlock);

struct TimedSink {
    static int callback(void* user, uint64_t, uint8_t* data, uint32_t length) {
        auto* s = static_cast<TimedSink*>(user);
        const uint64_t now = platform::systemAudioClock().nowUs();
        std::lock_guard<std::mutex> lock(s->mutex);
        const auto* p = reinterpret_cast<const int16_t*>(data);
        s->samples.insert(s->samples.end(), p, p + length / 2);
        s->timesUs.push_back(now);
        return int(length);
    }
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::vector<uint64_t> timesUs;
};

// The lag in samples (0 to 10 blocks) at which `out` follows `in` best.
size_t lagSamples(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    size_t best = 0;
    double bestScore = -1e300;
    for (size_t lag = 0; lag <= 10 * kBlock; ++lag) {
        double c = 0, e = 1;
        for (size_t i = 16000; i + lag < out.size() && i < 48000; i += 3) {
            c += double(in[i]) * out[i + lag];
            e += double(out[i + lag]) * out[i + lag];
        }
        const double score = c / std::sqrt(e);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

void BM_PipelineLatencyOnTheSyntheticDevice(benchmark::State& state) {
    for (auto _ : state) {
        platform::SyntheticAudioSettings s;
        s.source = platform::SyntheticAudioSettings::Source::Samples;
        s.samples = kvbench::speech();
        platform::SyntheticAudioDevice device(s, platform::systemAudioClock());
        TimedSink sink;
        {
            WAudio::CPlatformAudioManager manager(16000, std::make_unique<platform::AudioDeviceRef>(device));
            int32_t on = 1;
            for (int id : {WAudio::kAudioParamAEC, WAudio::kAudioParamANS, WAudio::kAudioParamAGC})
                manager.SetParam(id, &on, 4);
            manager.StartCapture(0, &sink, &TimedSink::callback);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            manager.StopCapture();
        }
        std::lock_guard<std::mutex> lock(sink.mutex);
        // Which input block each output block is: the content's lag, whole blocks from the
        // queues and the rest from the library's own filters.
        const size_t lagS = lagSamples(s.samples, sink.samples);
        const size_t lag = lagS / kBlock;
        const double libraryMs = double(lagS % kBlock) / 16;
        // Input block k left the device when its last sample was recorded.
        const uint64_t start = device.captureStartUs();
        std::vector<double> latencyMs;
        for (size_t i = 100 + lag; i < sink.timesUs.size(); ++i) {
            const uint64_t left = start + (i - lag + 1) * 10000;
            latencyMs.push_back((double(sink.timesUs[i]) - double(left)) / 1000);
        }
        double sum = 0;
        for (double v : latencyMs) sum += v;
        const double mean = latencyMs.empty() ? 0 : sum / double(latencyMs.size());
        state.SetIterationTime(3);
        state.counters["queue_lag_blocks"] = double(lag);
        state.counters["library_delay_ms"] = libraryMs;
        state.counters["latency_ms"] = mean + libraryMs;
        state.counters["latency_p99_ms"] = kvbench::percentile(latencyMs, 0.99) + libraryMs;
        state.counters["ratio_block"] = (mean + libraryMs) / 10;
    }
}
BENCHMARK(BM_PipelineLatencyOnTheSyntheticDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

void quiet(const char*, ...) {}

// Its own main: Debian's WebRTC library exports one. The manager's lines are not wanted here.
int main(int argc, char** argv) {
    WAudio_SetLogFunc(&quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
