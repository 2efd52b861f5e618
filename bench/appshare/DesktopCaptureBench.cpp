// Capture of a 1920 x 1080 Xvfb root window into the sharer's pixel buffer (the desktop's
// grab: XShm read, then the copy into the buffer), frames per second, against memcpy of the
// same 8.3 MB in the same iteration. The ratio is memcpy time over capture time (goal: at
// least 0.3). Skipped without an Xvfb display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "XvfbDisplay.h"
#include "appshare/host/SCustomDesktop.h"
#include "appshare/rfb/pixels/Region.h"
#include "platform/screen/X11DesktopShare.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_CaptureAgainstMemcpy(benchmark::State& state) {
    kvtest::XvfbDisplay xvfb(1920, 1080);
    if (!xvfb.ready()) {
        state.SkipWithError("no Xvfb display");
        return;
    }
    platform::X11DesktopSource source(xvfb.name());
    rfb::mac::SCustomDesktop desktop(&source, nullptr, nullptr);
    desktop.setShareRect(rfb::Rect(0, 0, 1920, 1080));
    rfb::PixelBuffer* pb = desktop.pixelBuffer();
    const size_t bytes = size_t(1920) * 1080 * 4;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    const rfb::Region all(pb->getRect());
    double captureNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pb->grabRegion(all);
        const auto t1 = Clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        captureNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double frames = double(state.iterations());
    state.counters["capture_fps"] = frames / (captureNs / 1e9);
    state.counters["memcpy_ms"] = copyNs / frames / 1e6;
    state.counters["capture_ms"] = captureNs / frames / 1e6;
    state.counters["ratio"] = captureNs > 0 ? copyNs / captureNs : 0;
    state.counters["shm"] = source.usesShm() ? 1 : 0;
}
BENCHMARK(BM_CaptureAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
