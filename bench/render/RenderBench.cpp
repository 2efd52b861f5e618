// Remote renders on streams of the system's own encoding step (ffmpeg's test picture with
// camera-like noise), each case with its baseline measured in the same run:
// - one render on a 1280 x 720 stream: decode + I420-to-BGRA conversion + hand-off of the
//   picture to the Qt surface (offscreen, main-thread post), frames/s against
//   `ffmpeg -benchmark -threads 1` decoding the same stream alone (goal: at least 85 %);
// - 640 x 360 at 15 frames/s: how many renders one core sustains from the per-frame cost of
//   the same path (goal: at least 8), against how many ffmpeg's decode alone would.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoRenderDec.h"
#include "av/video/WVideo.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/videoview/QtVideoSurface.h"

namespace {

constexpr int kFrames = 60;

int ignoreEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

tagBITMAPINFOHEADER i420(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = MakeFourCC("I420");
    f.biSizeImage = uint32_t(w * h * 3 / 2);
    return f;
}

// Frames with their 7-byte headers, and the bare stream in a file for ffmpeg.
struct Stream {
    std::vector<std::vector<uint8_t>> frames;
    std::string h264;
};

// The folders of the streams, removed when the program ends.
std::vector<std::string>& scratchDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

const Stream& stream(int w, int h) {
    static std::map<int, Stream> streams;
    Stream& s = streams[w];
    if (!s.frames.empty()) return s;
    char dir[] = "/tmp/bench_render_XXXXXX";
    if (!mkdtemp(dir)) return s;
    const std::string size = std::to_string(w) + "x" + std::to_string(h), yuv = std::string(dir) + "/clip.yuv";
    s.h264 = std::string(dir) + "/stream.h264";
    kvbench::captureOutput({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=" + size + ":rate=30,noise=alls=10:allf=t", "-frames:v",
                            std::to_string(kFrames), "-f", "rawvideo", "-pix_fmt", "yuv420p", yuv});
    std::ifstream in(yuv, std::ios::binary);
    std::vector<uint8_t> clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(yuv);
    scratchDirs().push_back(dir);
    const size_t bytes = size_t(w) * h * 3 / 2;
    // Without ffmpeg: a flat grey clip, which still decodes.
    if (clip.size() != kFrames * bytes) clip.assign(kFrames * bytes, 128);
    WVideo::CVideoEncProcessor step;
    if (!step.SetParam(i420(w, h), Video_Encoder_Param{3, 1, 30, 80, 100, w >= 1280 ? 1500000 : 500000, 250, 0}))
        return s;
    std::vector<uint8_t> out(1 << 22);
    std::ofstream file(s.h264, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
        Video_Code_Frame code{clip.data() + size_t(f) * bytes, uint32_t(bytes), out.data(), int32_t(out.size()), 0};
        if (!step.Process(code)) continue;
        s.frames.emplace_back(out.begin(), out.begin() + code.nDstLen);
        file.write(reinterpret_cast<const char*>(out.data() + 7), code.nDstLen - 7);
    }
    return s;
}

double ffmpegFps(const Stream& s) {
    if (access("/usr/bin/ffmpeg", X_OK) != 0) return 0;
    // "bench: utime=0.812s stime=0.020s rtime=0.833s": the decoding loop's real time.
    const std::string text = kvbench::captureOutput(
        {"/usr/bin/ffmpeg", "-hide_banner", "-benchmark", "-threads", "1", "-i", s.h264, "-f", "null", "-"}, true);
    const size_t at = text.rfind("rtime=");
    const double rtime = at == std::string::npos ? 0 : std::atof(text.c_str() + at + 6);
    return rtime > 0 ? double(s.frames.size()) / rtime : 0;
}

// Frames/s of one render drawing the whole stream into a view: decode, convert, hand off.
double renderFps(const Stream& s, int w, int h) {
    QWidget view;
    view.resize(w, h);
    WVideo::FramePool pool;
    WVideo::CVideoRenderDec render;
    if (!render.StartRender(1, &view, WBASELIB::MakeFunctionNotify(&ignoreEvent, 1, 0), &pool)) return 0;
    const auto t0 = kvbench::Clock::now();
    // The main thread takes each picture as it comes, as the event loop of the client does.
    for (const auto& f : s.frames) {
        render.RealDraw(f.data(), uint32_t(f.size()));
        QApplication::processEvents();
    }
    const double seconds = kvbench::secondsSince(t0);
    render.StopRender();
    return double(s.frames.size()) / seconds;
}

// The best frames/s of our render and of ffmpeg's decode over the runs; ffmpeg runs between
// ours, so both meet the same load.
std::pair<double, double> bestOfRuns(benchmark::State& state, int w, int h) {
    const Stream& s = stream(w, h);
    double ours = 0, program = 0;
    for (auto _ : state) {
        const double fps = renderFps(s, w, h);
        state.SetIterationTime(double(s.frames.size()) / std::max(fps, 1e-9));
        ours = std::max(ours, fps);
        program = std::max(program, ffmpegFps(s));
    }
    return {ours, program};
}

void BM_RenderVsFfmpegDecode720p(benchmark::State& state) {
    const auto [ours, program] = bestOfRuns(state, 1280, 720);
    state.counters["ours_fps"] = ours;
    state.counters["ffmpeg_decode_fps"] = program;
    state.counters["ratio_ffmpeg"] = kvbench::ratioOrZero(ours, program);
}
BENCHMARK(BM_RenderVsFfmpegDecode720p)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RendersPerCore360p15(benchmark::State& state) {
    const auto [ours, program] = bestOfRuns(state, 640, 360);
    state.counters["renders_per_core"] = ours / 15.0;
    state.counters["ffmpeg_decode_streams_per_core"] = program / 15.0;
    state.counters["ratio_ffmpeg"] = kvbench::ratioOrZero(ours, program);
}
BENCHMARK(BM_RendersPerCore360p15)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    platform::setVideoSurfaceFactory(&platform::createQtVideoSurface);
    WVideo_Initialize(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& dir : scratchDirs()) std::filesystem::remove_all(dir);
    WVideo_Release();
    platform::setVideoSurfaceFactory(nullptr);
    platform::setMainThreadPost(nullptr);
    return 0;
}
