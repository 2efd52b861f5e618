// TransImageGetter::getImage of a whole 1920 x 1080 desktop frame, 32 to 16 bits and 16 to 32
// bits per pixel, against memcpy of the 32-bit frame's bytes in the same iteration. The ratio
// is translated pixels per second over copied pixels per second (goal: at least 0.25).
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/TransImageGetter.h"
#include "DesktopFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const rfb::PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

void BM_GetImageAgainstMemcpy(benchmark::State& state) {
    const bool from32 = state.range(0) == 32;
    const bool econ = state.range(1) != 0;
    const rfb::PixelFormat& in = from32 ? kRgb888 : kRgb565;
    const rfb::PixelFormat& out = from32 ? kRgb565 : kRgb888;
    rfb::ManagedPixelBuffer pb(in, kvbench::kFrameWidth, kvbench::kFrameHeight);
    kvbench::paintDesktop(pb);
    rfb::TransImageGetter getter(econ);
    getter.init(&pb, out);

    const size_t pixels = size_t(kvbench::kFrameWidth) * kvbench::kFrameHeight;
    std::vector<uint8_t> translated(pixels * size_t(out.bpp / 8));
    // The baseline moves the bytes of the 32-bit frame, whichever side that is.
    std::vector<uint8_t> copySrc(pixels * 4, 0x5a), copyDst(pixels * 4);

    double transNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        getter.getImage(translated.data(), pb.getRect());
        benchmark::DoNotOptimize(translated.data());
        const auto t1 = Clock::now();
        std::memcpy(copyDst.data(), copySrc.data(), copySrc.size());
        benchmark::DoNotOptimize(copyDst.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        transNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double frames = double(state.iterations());
    const double transMpixPerS = transNs > 0 ? pixels * frames / transNs * 1000 : 0;
    const double copyMpixPerS = copyNs > 0 ? pixels * frames / copyNs * 1000 : 0;
    state.counters["trans_mpixel_per_s"] = transMpixPerS;
    state.counters["memcpy_mpixel_per_s"] = copyMpixPerS;
    state.counters["ratio"] = copyMpixPerS > 0 ? transMpixPerS / copyMpixPerS : 0;
}

}  // namespace

// Arguments: input bits per pixel, econ.
BENCHMARK(BM_GetImageAgainstMemcpy)
    ->ArgNames({"in_bpp", "econ"})
    ->Args({32, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
