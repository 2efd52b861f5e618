// The mixing group's 10 ms pull (ReadData of 160 samples) over 8 playing raw sources of
// pre-decoded PCM, timed against memcpy of the same 8 x 320 bytes in the same run (goal: at
// most 3 x memcpy); and AMR-WB at 23.85 kbit/s, encode + decode of one 20 ms frame, as a share
// of the frame's 20 ms real-time budget (goal: under 5 %). The PCM is espeak-ng speech when the
// program is installed (converted by sox), else a synthetic voiced sound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/BenchSpeech.h"
#include "../support/BenchSupport.h"
#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioGroup.h"

namespace {

using Clock = std::chrono::steady_clock;

using kvbench::speech;

double ns(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

void BM_MixPull8Sources(benchmark::State& state) {
    constexpr int kSources = 8, kBatch = 100;  // 100 blocks of 10 ms: 1 s buffered, below 2 s
    const tWAVEFORMATEX f{1, 1, 16000, 32000, 2, 16, 0};
    HAUDIOGROUP group = WAudio_SourceGroup_Create(f);
    std::vector<uint32_t> ids;
    for (int i = 0; i < kSources; ++i)
        ids.push_back(WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &f));
    const std::vector<int16_t>& pcm = speech();
    std::vector<uint8_t> out(320), copy(kSources * 320);
    std::vector<const int16_t*> blocks(size_t(kBatch * kSources));
    size_t at = 0;
    double pullNs = 0, memcpyNs = 0;
    int64_t pulls = 0;
    while (state.KeepRunningBatch(kBatch)) {
        // Untimed: one second of blocks per source, each source its own part of the speech.
        for (int b = 0; b < kBatch; ++b) {
            for (int s = 0; s < kSources; ++s) {
                const int16_t* from = &pcm[(at + size_t(s) * 16000) % (pcm.size() - 160)];
                blocks[size_t(b * kSources + s)] = from;
                WAudio_SourceGroup_WriteSource(group, ids[size_t(s)], reinterpret_cast<const uint8_t*>(from),
                                               320);
            }
            at = (at + 160) % (pcm.size() - 160);
        }
        const auto t0 = Clock::now();
        for (int b = 0; b < kBatch; ++b) {
            WAudio_SourceGroup_ReadData(group, out.data(), 320);
            benchmark::DoNotOptimize(out.data());
        }
        const auto t1 = Clock::now();
        // The same blocks, copied.
        for (int b = 0; b < kBatch; ++b) {
            for (int s = 0; s < kSources; ++s)
                std::memcpy(copy.data() + s * 320, blocks[size_t(b * kSources + s)], 320);
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        pullNs += ns(t0, t1);
        memcpyNs += ns(t1, t2);
        pulls += kBatch;
        state.SetIterationTime(ns(t0, t1) / 1e9);
    }
    state.counters["pull_ns"] = pullNs / double(pulls);
    state.counters["memcpy_8x320_ns"] = memcpyNs / double(pulls);
    state.counters["ratio_memcpy"] = kvbench::ratioOrZero(pullNs, memcpyNs);
    WAudio_SourceGroup_Destroy(group);
}
BENCHMARK(BM_MixPull8Sources)->UseManualTime();

void BM_AmrWb2385EncodeDecode(benchmark::State& state) {
    WAUDIOFILTER::IAudioEncoder* enc = AudioEnc_Create(11, 16000, 16, 1);
    WAUDIOFILTER::IAudioDecoder* dec = AudioDec_Create(11);
    const std::vector<int16_t>& pcm = speech();
    uint8_t frame[64];
    std::vector<uint8_t> decoded(640);
    size_t at = 0;
    double totalNs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        AudioStreamPacket e{
            reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&pcm[at])), 640, 0, frame, sizeof frame, 0};
        AudioEnc_Encode(enc, e);
        AudioStreamPacket d{frame, e.dwOutLen, 0, decoded.data(), 640, 0};
        AudioDec_Decode(dec, d, 0);
        benchmark::DoNotOptimize(decoded.data());
        totalNs += ns(t0, Clock::now());
        ++frames;
        at = (at + 320) % (pcm.size() - 320);
    }
    state.counters["frame_us"] = totalNs / double(frames) / 1000;
    // The share of the 20 ms a frame lasts.
    state.counters["ratio_realtime"] = totalNs / double(frames) / 20e6;
    AudioEnc_Close(enc);
    AudioDec_Close(dec);
}
BENCHMARK(BM_AmrWb2385EncodeDecode);

}  // namespace

BENCHMARK_MAIN();
