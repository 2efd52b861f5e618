// ComparingUpdateTracker::compare() of a whole reported 1920 x 1080 desktop frame in which 1 %
// of the 16 x 16 blocks changed, against one memcmp of the whole frame in the same iteration.
// The ratio is memcmp time over compare time (goal: at least 0.7).
#include "appshare/rfb/pixels/ComparingUpdateTracker.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "DesktopFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

void BM_CompareAgainstMemcmp(benchmark::State& state) {
    rfb::ManagedPixelBuffer fb(kRgb888, kvbench::kFrameWidth, kvbench::kFrameHeight);
    kvbench::paintDesktop(fb);
    rfb::ComparingUpdateTracker tracker(&fb);
    tracker.compare();  // takes the first copy of the frame
    tracker.clear();

    const int blocksX = (kvbench::kFrameWidth + 15) / 16, blocksY = (kvbench::kFrameHeight + 15) / 16;
    const int changedBlocks = blocksX * blocksY / 100;
    std::mt19937 rng(143);
    const size_t frameBytes = size_t(kvbench::kFrameWidth) * kvbench::kFrameHeight * 4;
    std::vector<uint8_t> a(frameBytes, 0x33), b(frameBytes, 0x33);
    uint32_t paint = 1;

    double compareNs = 0, memcmpNs = 0;
    int differences = 0;
    for (auto _ : state) {
        // Untimed: one pixel at a random place in each changed block, and the whole frame
        // reported, as a capture without damage information does.
        for (int i = 0; i < changedBlocks; i++) {
            const int x = int(rng() % unsigned(kvbench::kFrameWidth)), y = int(rng() % unsigned(kvbench::kFrameHeight));
            fb.fillRect(rfb::Rect(x, y, x + 1, y + 1), paint++);
        }
        tracker.add_changed(rfb::Region(fb.getRect()));

        const auto t0 = Clock::now();
        tracker.compare();
        const auto t1 = Clock::now();
        differences += std::memcmp(a.data(), b.data(), frameBytes) != 0;
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        compareNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        memcmpNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        tracker.clear();
    }
    benchmark::DoNotOptimize(differences);
    const double frames = double(state.iterations());
    state.counters["compare_ms"] = compareNs / frames / 1e6;
    state.counters["memcmp_ms"] = memcmpNs / frames / 1e6;
    state.counters["ratio"] = compareNs > 0 ? memcmpNs / compareNs : 0;
}

}  // namespace

BENCHMARK(BM_CompareAgainstMemcmp)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
