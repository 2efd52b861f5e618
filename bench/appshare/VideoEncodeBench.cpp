// The Video encoding of the host writer (RGB to I420 and H.264 through the video codec
// interface, at the default quality 35 and 5 frames per second) on 100 frames of 1366 x 768
// (ten drifting views of a photograph, each sent ten times), against the ffmpeg program's
// libx264 on the same 100 frames at the coded size (1360 x 768), rate and quantiser, in the
// same iteration. ffmpeg's time includes its start and the reading of the frames. Reported:
// frames/s of each and their ratio (goal: >= 0.8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "appshare/vncmp/VNCHostOutStream.h"
#include "av/video/WVideo.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 1366, kH = 768, kCodedW = 1360, kDistinct = 10, kRepeats = 10;

struct Frames {
    Frames() {
        const kvtest::RgbPicture big = kvtest::photoPicture(kW + 8 * kDistinct, kH);
        std::vector<uint8_t> raw;
        for (int t = 0; t < kDistinct; t++) {
            pbs.emplace_back(new rfb::ManagedPixelBuffer);
            kvtest::fillBuffer(kvtest::cropPicture(big, 8 * t, 0, kW, kH), kvtest::rgb888(), pbs.back().get());
            // ffmpeg's input: the coded columns, as the bytes lie in memory (blue, green, red, pad).
            int stride;
            const uint8_t* p = pbs.back()->getPixelsRW(pbs.back()->getRect(), &stride);
            for (int y = 0; y < kH; y++) raw.insert(raw.end(), p + size_t(y) * kW * 4, p + size_t(y) * kW * 4 + kCodedW * 4);
        }
        kvtest::writeFile(dir.file("frames.bgra"), raw);
    }
    std::vector<std::unique_ptr<rfb::ManagedPixelBuffer>> pbs;
    kvtest::TempDir dir;
};

void BM_VideoEncode(benchmark::State& state) {
    if (!WVideo_Initialize(nullptr, nullptr)) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    static Frames frames;
    double oursS = 0, ffmpegS = 0;
    bool ffmpegOk = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            rfb::ConnParams cp;
            cp.width = kW;
            cp.height = kH;
            cp.setPF(kvtest::rgb888());
            VNCHOST::CVNCHostOutStream os(nullptr, 1 << 20);
            VNCHOST::CVNCHostMsgWriter writer(&cp, &os);
            for (int r = 0; r < kRepeats; r++)
                for (auto& pb : frames.pbs) {
                    rfb::Rect actual;
                    writer.writeFramebufferUpdateStart();
                    writer.writeRect(pb->getRect(), rfb::encodingVideo, pb.get(), &actual);
                    writer.writeFramebufferUpdateEnd();
                }
        }
        const auto t1 = Clock::now();
        const kvtest::ToolResult r = kvtest::runTool(
            {"/usr/bin/ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
             std::to_string(kCodedW) + "x" + std::to_string(kH), "-r", "5", "-stream_loop",
             std::to_string(kRepeats - 1), "-i", frames.dir.file("frames.bgra"), "-c:v", "libx264", "-preset",
             "medium", "-tune", "zerolatency", "-qp", "33", "-f", "null", "-"},
            frames.dir);
        const auto t2 = Clock::now();
        ffmpegOk = ffmpegOk && r.exited0;
        oursS += std::chrono::duration<double>(t1 - t0).count();
        ffmpegS += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!ffmpegOk) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    const double n = double(kDistinct * kRepeats) * double(state.iterations());
    const double oursFps = oursS > 0 ? n / oursS : 0, ffmpegFps = ffmpegS > 0 ? n / ffmpegS : 0;
    state.counters["ours_frames_per_s"] = oursFps;
    state.counters["ffmpeg_libx264_frames_per_s"] = ffmpegFps;
    state.counters["ratio"] = ffmpegFps > 0 ? oursFps / ffmpegFps : 0;
}

}  // namespace

BENCHMARK(BM_VideoEncode)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
