// The video codec path on one 1280 x 720 clip (ffmpeg's test picture with camera-like noise,
// 30 frames per second), each case with its baseline measured in the same run:
// - encoding frames/s through VIDEO_Encode_Compress (preset medium, tune zerolatency, ABR
//   1 Mbit/s) against the x264 program with the same preset, tune and bitrate, as the program
//   reports it (goal: at least 90 %);
// - decoding frames/s of that stream through VIDEO_Decode_Decompress against
//   `ffmpeg -benchmark -threads 1` on the same file (goal: at least 90 %);
// - libyuv ARGB -> I420 conversion of a 1920 x 1080 frame in MB/s against memcpy of the same
//   bytes (goal: at least 25 %).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"
#include "av/imagefilter/ImageFilter.h"
#include "av/video/FFDecConfig.h"
#include "av/video/H264Config.h"
#include "av/video/VideoCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
// The ffmpeg and x264 command lines below spell out the size as text, and ffmpeg's also the rate,
// so a change here must be repeated in those strings. 90 frames at 30 per second make a clip of
// three seconds.
constexpr int kW = 1280, kH = 720, kFps = 30, kFrames = 90;
// I420 holds a full Y plane and two chroma planes of a quarter the size, 1.5 bytes per pixel: 1280
// * 720 * 3 / 2 = 1382400.
constexpr size_t kFrameBytes = size_t(kW) * kH * 3 / 2;

// The number after `key` in `text`, 0 when absent.
double numberAfter(const std::string& text, const std::string& key) {
    // The last occurrence is taken, so a closing summary wins over earlier text with the same key.
    // atof stops at the first character that is no part of a number, which turns "rtime=0.833s"
    // into 0.833.
    const size_t at = text.rfind(key);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + key.size());
}

// State shared between the cases: clip() fills the paths and frames, the encoding case adds
// `units` and writes the `h264` file, the decoding case reads both, and main removes the files.
struct Clip {
    std::string dir, yuv, h264;
    std::vector<uint8_t> frames;
    std::vector<std::vector<uint8_t>> units;  // our encoder's access units of the clip
};

// Builds the clip on the first call and hands out the same object afterwards. The test is on
// `frames`, so after a failed mkdtemp the next call tries again.
Clip& clip() {
    static Clip c;
    if (!c.frames.empty()) return c;
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/bench_video_XXXXXX";
    if (!mkdtemp(dir)) return c;
    c.dir = dir;
    c.yuv = c.dir + "/clip.yuv";
    c.h264 = c.dir + "/ours.h264";
    if (access("/usr/bin/ffmpeg", X_OK) == 0)
        kvbench::captureOutput({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "testsrc2=size=1280x720:rate=30,noise=alls=10:allf=t", "-frames:v",
                                std::to_string(kFrames), "-f", "rawvideo", "-pix_fmt", "yuv420p", c.yuv});
    std::ifstream in(c.yuv, std::ios::binary);
    c.frames.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // One size test covers a missing ffmpeg, a failed run and a short file, since an unreadable
    // file gives zero bytes. A full clip has 90 * 1382400 = 124416000.
    if (c.frames.size() != kFrames * kFrameBytes) {
        // Without ffmpeg: a moving synthetic picture with noise.
        c.frames.assign(kFrames * kFrameBytes, 128);
        uint32_t seed = 1;
        for (int t = 0; t < kFrames; ++t)
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The unsigned product wraps modulo 2^32, and the fixed seed gives the same
                    // noise in each run.
                    seed = seed * 1664525u + 1013904223u;
                    // The wave stays within 68 to 188 and the noise term `seed >> 29` adds 0 to 7,
                    // so the sum is at most 195 and fits a byte.
                    const double v =
                        128 + 60 * std::sin((x + 4.0 * t) / 37.0) * std::cos((y - 3.0 * t) / 29.0);
                    // The index covers just the Y plane of frame t. The chroma bytes behind it
                    // keep the 128 from the assign, which is neutral grey.
                    c.frames[size_t(t) * kFrameBytes + size_t(y) * kW + size_t(x)] =
                        uint8_t(v + (seed >> 29));
                }
        // The x264 program reads its input from this path, so the synthetic picture must reach the
        // disk too for both encoders to see the same frames.
        std::ofstream out(c.yuv, std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.frames.data()), std::streamsize(c.frames.size()));
    }
    return c;
}

tagBITMAPINFOHEADER format(uint32_t compression, int bits, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = compression == MakeFourCC("I420") ? 3 : 1;
    f.biBitCount = uint16_t(bits);
    f.biCompression = compression;
    // For I420 at 12 bits, 1280 x 720 gives 1382400 bytes; for 32 bits, 1920 x 1080 gives 8294400.
    f.biSizeImage = uint32_t(w * h * bits / 8);
    return f;
}

void BM_EncodeVsX264Program(benchmark::State& state) {
    Clip& c = clip();
    // 1000000 bit/s here equals the program's `--bitrate 1000`, which x264 counts in kbit/s;
    // change the two together.
    const Video_Encoder_Param param{3, 1, kFps, 80, 100, 1000000, 250, 0};
    // 4 MiB, about three times a raw frame, reused as the output of each call.
    std::vector<uint8_t> out(1 << 22);
    double ours = 0, program = 0;
    for (auto _ : state) {
        // A new encoder per iteration keeps the state of one run out of the next. Opening and
        // closing it lie outside the clock.
        HVIDEOENCODER enc = VIDEO_Encode_StartCompress(param, format(MakeFourCC("I420"), 12, kW, kH));
        if (!enc) {
            state.SkipWithError("the encoder did not open");
            return;
        }
        std::vector<std::vector<uint8_t>> units;
        const auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            Video_Code_Frame code{c.frames.data() + size_t(f) * kFrameBytes, uint32_t(kFrameBytes),
                                  out.data(), int32_t(out.size()), 0};
            // The unit is copied out at once because the next call writes into the same buffer.
            // nDstLen went in as 0 and now gives the length of the unit.
            if (VIDEO_Encode_Compress(enc, code)) units.emplace_back(out.begin(), out.begin() + code.nDstLen);
        }
        const double s = kvbench::secondsSince(t0);
        VIDEO_Encode_StopCompress(enc);
        state.SetIterationTime(s);
        ours = std::max(ours, kFrames / s);
        c.units = std::move(units);
        // The program runs between our runs, so both meet the same load; the best run of each counts.
        if (access("/usr/bin/x264", X_OK) == 0) {
            // Its own figure: "encoded 90 frames, 41.23 fps, 1012.34 kb/s".
            const std::string text = kvbench::captureOutput(
                {"/usr/bin/x264", "--preset", "medium", "--tune", "zerolatency", "--bitrate", "1000", "--fps",
                 std::to_string(kFps), "--input-res", "1280x720", "-o", "/dev/null", c.yuv},
                true);
            program = std::max(program, numberAfter(text, "frames, "));
        }
    }
    // ffmpeg decodes this file in the next case. It holds the units of the last iteration, back to
    // back and in frame order.
    std::ofstream file(c.h264, std::ios::binary);
    for (const auto& u : c.units)
        file.write(reinterpret_cast<const char*>(u.data()), std::streamsize(u.size()));
    state.counters["ours_fps"] = ours;
    state.counters["x264_program_fps"] = program;
    state.counters["ratio_x264"] = kvbench::ratioOrZero(ours, program);
}
// Must stay registered ahead of the decoding case, which needs the units and the file made here;
// cases run in the order of registration.
BENCHMARK(BM_EncodeVsX264Program)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeVsFfmpeg(benchmark::State& state) {
    Clip& c = clip();
    // Also reached when a command line filter leaves out the encoding case.
    if (c.units.empty()) {
        state.SkipWithError("no stream: the encoding case runs first");
        return;
    }
    std::vector<uint8_t> picture(kFrameBytes);
    double ours = 0, program = 0;
    int decoded = 0;
    for (auto _ : state) {
        HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, format(MakeFourCC("I420"), 12, kW, kH));
        // Reset per iteration, so the "frames" counter shows the pictures of the last run and not
        // a sum over all five.
        decoded = 0;
        const auto t0 = Clock::now();
        for (const auto& u : c.units) {
            Video_Code_Frame f{u.data(), uint32_t(u.size()), picture.data(), int32_t(picture.size()), 0};
            if (VIDEO_Decode_Decompress(dec, f)) ++decoded;
        }
        const double s = kvbench::secondsSince(t0);
        VIDEO_Decode_StopDecompress(dec);
        state.SetIterationTime(s);
        ours = std::max(ours, decoded / s);
        if (access("/usr/bin/ffmpeg", X_OK) == 0) {
            // "bench: utime=0.812s stime=0.020s rtime=0.833s": the decoding loop's real time.
            const std::string text =
                kvbench::captureOutput({"/usr/bin/ffmpeg", "-hide_banner", "-benchmark", "-threads", "1",
                                        "-i", c.h264, "-f", "null", "-"},
                                       true);
            const double rtime = numberAfter(text, "rtime=");
            // ffmpeg's line gives a time and no rate, so the rate is worked out from the unit
            // count: 90 units in 0.833 s are about 108 frames/s. An absent figure arrives as 0 and
            // must not become a divisor.
            if (rtime > 0) program = std::max(program, double(c.units.size()) / rtime);
        }
    }
    state.counters["frames"] = decoded;
    state.counters["ours_fps"] = ours;
    state.counters["ffmpeg_fps"] = program;
    state.counters["ratio_ffmpeg"] = kvbench::ratioOrZero(ours, program);
}
BENCHMARK(BM_DecodeVsFfmpeg)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ArgbToI420_1080p(benchmark::State& state) {
    constexpr int w = 1920, h = 1080;
    std::vector<uint8_t> argb(size_t(w) * h * 4), i420(size_t(w) * h * 3 / 2), copy(argb.size());
    uint32_t seed = 7;
    for (uint8_t& b : argb) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = uint8_t(seed >> 24);
    }
    HIMGCONVERTER conv = TImage_Convert_Create();
    TImage_Convert_SetFormat(conv, format(0, 32, w, h), format(MakeFourCC("I420"), 12, w, h), 0);
    double convertNs = 0, memcpyNs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TImage_Convert_Convert(conv, argb.data(), uint32_t(argb.size()), w * 4, i420.data(), w);
        benchmark::DoNotOptimize(i420.data());
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), argb.data(), argb.size());
        // Nothing reads `copy`, so without this barrier the compiler could drop the memcpy and the
        // baseline would shrink to nothing.
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        convertNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        memcpyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++frames;
        // The reported time is the conversion alone; the memcpy time shows up in the counters.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    TImage_Convert_Destroy(conv);
    // Both rates count the ARGB source bytes, 8294400 per frame: at 1 ms per frame that is 8294.4
    // MB/s.
    const double mb = double(argb.size()) * double(frames) / 1e6;
    state.counters["convert_MBps"] = mb / (convertNs / 1e9);
    state.counters["memcpy_MBps"] = mb / (memcpyNs / 1e9);
    // With equal bytes on both sides the speed ratio is the inverse of the time ratio, hence
    // memcpy's time comes first: 1 ms against 2 ms gives 0.5.
    state.counters["ratio_memcpy"] = kvbench::ratioOrZero(memcpyNs, convertNs);
}
BENCHMARK(BM_ArgbToI420_1080p)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own instead of BENCHMARK_MAIN, because the two Init calls have to come before the
// cases and the temporary files go after them.
int main(int argc, char** argv) {
    WVideo::H264Config().Init(nullptr);
    WVideo::FFDecConfig().Init(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Clip& c = clip();
    if (!c.dir.empty()) {
        // rmdir removes an empty directory and nothing else, so the files go first. If the
        // encoding case did not run, the second unlink simply fails.
        unlink(c.yuv.c_str());
        unlink(c.h264.c_str());
        rmdir(c.dir.c_str());
    }
    return 0;
}
