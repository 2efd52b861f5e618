// The camera path at 1280 x 720, each case with its baseline measured in the same run:
// - the processing stage on one top-down BGRA frame as the camera driver delivers it
//   (conversion to I420 and box scaling to the 640 x 360 a 640 x 360 window asks for), in
//   time per frame against memcpy of the same 3.7 MB (goal: at most 4 x memcpy);
// - the latency from a 15 fps synthetic camera handing a frame on to its encoded frame reaching
//   the owner's callback through WVideo_CapDS_Create, p99, against one frame interval plus the
//   time the encoding step takes for the same frame alone (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "av/imagefilter/ImageFilter.h"
#include "av/video/VideoCodec.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoProcessor.h"
#include "av/video/WVideo.h"
#include "platform/camera/SyntheticCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1280, kH = 720, kFps = 15;
// 1280 x 720 x 4 = 3686400 bytes, the 3.7 MB that the memcpy baseline copies.
constexpr size_t kBgraBytes = size_t(kW) * kH * 4;

double nsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
}

tagBITMAPINFOHEADER driverFormat() {
    tagBITMAPINFOHEADER f{};
    TImage_GetBitmapInfoHeader(8, kW, kH, f);  // what the camera driver delivers
    f.biSizeImage = uint32_t(kBgraBytes);
    return f;
}

// I420 holds a full luma plane and two quarter-size chroma planes, 12 bits per pixel: 1280 x 720 x
// 3 / 2 = 1382400 bytes.
tagBITMAPINFOHEADER i420Format() {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = kW;
    f.biHeight = kH;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = MakeFourCC("I420");
    f.biSizeImage = uint32_t(size_t(kW) * kH * 3 / 2);
    return f;
}

// Shared by the stage, the capture and the encode-alone baseline, so that the latency is compared
// with an encoder set up the same way.
Video_Encoder_Param encoderParam() {
    return Video_Encoder_Param{3, 1, kFps, 80, 100, 1000000, 300, 0};
}

void BM_StageVsMemcpy(benchmark::State& state) {
    // The callback discards its data and returns 0, so no consumer's work is added to the stage
    // time.
    WVideo::CVideoProcessor stage(nullptr, [](void*, uint8_t*, uint32_t, int8_t) { return 0; });
    stage.SetParam(driverFormat(), kFps, 0, 0, 0, encoderParam());
    // Comes after SetParam has given the stage its 1280 x 720 input; the window asks for half of
    // that in each direction.
    stage.AdjustVideoParamByWndSize(640, 360);
    std::vector<uint8_t> frame(kBgraBytes), copy(kBgraBytes);
    platform::SyntheticCameraPattern(1, kW, kH, frame.data());
    double stageNs = 0, memcpyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        stage.ProcessData(frame.data(), uint32_t(frame.size()));
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        // Keeps the compiler from dropping a copy whose result is not read.
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        stageNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        memcpyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        // Google Benchmark's own time covers the stage alone; the memcpy shows up just in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["stage_us"] = stageNs / n / 1000;
    state.counters["memcpy_us"] = memcpyNs / n / 1000;
    state.counters["ratio_memcpy"] = kvbench::ratioOrZero(stageNs, memcpyNs);
}
BENCHMARK(BM_StageVsMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The frame number the synthetic pattern carries in its top band, from BGRA or from luma.
uint32_t numberOf(const uint8_t* p, int width, int height, int bytesPerPixel) {
    // Samples one pixel in the middle of each cell, away from edges that coding may blur, on row
    // height / 16, which is 45 at 720. Bits come highest first and a sample above 124 is a 1, so
    // 200, 30, 190 build up 1, 2, 5. With 4 bytes per pixel the byte read is the pixel's first.
    uint32_t n = 0;
    const int cell = width / platform::kPatternNumberBits;
    for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
        n = n << 1 | (p[(size_t(height / 16) * size_t(width) + size_t(bit * cell + cell / 2)) * size_t(bytesPerPixel)] >
                              124
                          ? 1
                          : 0);
    return n;
}

// The synthetic cameras with the time each frame left the camera, by its number.
class TimedCameras final : public platform::CameraBackend {
public:
    TimedCameras() { cameras_.add({"bench", {{kW, kH}}, {}, kFps, {}}); }
    int count() override { return cameras_.count(); }
    bool name(int index, std::string& out) override { return cameras_.name(index, out); }
    // A failed open is passed on as null. The device keeps a reference to this object, which must
    // therefore outlive it.
    std::unique_ptr<platform::CameraDevice> open(int index) override {
        auto inner = cameras_.open(index);
        return inner ? std::make_unique<Device>(std::move(inner), *this) : nullptr;
    }
    // Returns false for a number that was not recorded, such as one misread from a damaged
    // picture. The lock is needed because the camera's frame callback writes the map.
    bool sentAt(uint32_t number, Clock::time_point& at) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = sent_.find(number);
        if (it == sent_.end()) return false;
        at = it->second;
        return true;
    }

private:
    class Device final : public platform::CameraDevice {
    public:
        Device(std::unique_ptr<platform::CameraDevice> inner, TimedCameras& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        bool supports(platform::CameraSize s) const override { return inner_->supports(s); }
        platform::CameraSize defaultSize() const override { return inner_->defaultSize(); }
        platform::CameraSize smallestHolding(platform::CameraSize s) const override {
            return inner_->smallestHolding(s);
        }
        bool start(platform::CameraSize s, int fps, platform::CameraFrameCallback cb) override {
            return inner_->start(s, fps, [this, cb](const uint8_t* p, int w, int h) {
                // The number is read before the time is taken, so that this extra work stays out
                // of the latency. The time is stored before cb runs, so it is already there when
                // the encoded frame arrives.
                const uint32_t number = numberOf(p, w, h, 4);
                {
                    std::lock_guard<std::mutex> guard(owner_.lock_);
                    owner_.sent_[number] = Clock::now();
                }
                cb(p, w, h);
            });
        }
        void stop() override { inner_->stop(); }

    private:
        std::unique_ptr<platform::CameraDevice> inner_;
        TimedCameras& owner_;
    };

    platform::SyntheticCameraBackend cameras_;
    std::mutex lock_;
    // Entries are kept for the life of the backend, and a number sent again overwrites its earlier
    // time.
    std::map<uint32_t, Clock::time_point> sent_;
};

struct Arrivals {
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, std::vector<uint8_t>>> frames;
    static int Callback(void* user, uint8_t* data, uint32_t length, int8_t) {
        auto* a = static_cast<Arrivals*>(user);
        // Taken before the lock and the copy, so neither adds to the measured latency. The bytes
        // are copied because they are decoded after the capture has ended.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> guard(a->lock);
        a->frames.emplace_back(now, std::vector<uint8_t>(data, data + length));
        return 0;
    }
};

// The encoding step alone on the camera's 720p frames, converted as the stage converts them.
double encodeAloneNs(int frames) {
    const tagBITMAPINFOHEADER in = driverFormat();
    const tagBITMAPINFOHEADER out = i420Format();
    // Conversion happens outside the timed part, as the baseline is to hold the encoding step
    // only.
    HIMGCONVERTER converter = TImage_Convert_Create();
    TImage_Convert_SetFormat(converter, in, out, 0);
    WVideo::CVideoEncProcessor step;
    step.SetParam(out, encoderParam());
    std::vector<uint8_t> bgra(kBgraBytes), i420(out.biSizeImage), coded(1 << 20);
    std::vector<double> ns;
    for (int i = 0; i < frames; ++i) {
        // The number changes with each frame, so the encoder does not get the same picture over
        // and over.
        platform::SyntheticCameraPattern(uint32_t(i), kW, kH, bgra.data());
        // The strides are in bytes: 1280 x 4 = 5120 for a BGRA row and 1280 for a luma row.
        TImage_Convert_Convert(converter, bgra.data(), uint32_t(bgra.size()), kW * 4, i420.data(), kW);
        Video_Code_Frame f{i420.data(), uint32_t(i420.size()), coded.data(), int32_t(coded.size()), 0};
        const auto t0 = Clock::now();
        step.Process(f);
        ns.push_back(nsSince(t0));
    }
    TImage_Convert_Destroy(converter);
    // The median keeps a few unusually slow frames from raising the baseline and so flattering the
    // ratio.
    return kvbench::percentile(ns, 0.5);
}

void BM_CameraToEncodedLatency(benchmark::State& state) {
    TimedCameras cameras;
    // Must be set before the capture is created so that it opens the timed camera. The backend is
    // a local object, hence the reset to null before this function returns.
    platform::setCameraBackend(&cameras);
    std::vector<double> latencies;
    for (auto _ : state) {
        Arrivals arrivals;
        Video_CapEnc_Param p{};
        p.Width = kW;
        p.Height = kH;
        p.FrameRate = kFps;
        p.Encoder = encoderParam();
        const auto t0 = Clock::now();
        HVIDEOCAPDS cap = WVideo_CapDS_Create(p, &arrivals, &Arrivals::Callback);
        if (!cap) {
            state.SkipWithError("capture did not start");
            // Leaves the loop rather than the function, so the backend is still reset below.
            break;
        }
        WVideo_CapDS_EnableDataCallback(cap, 1);
        // Six seconds of camera frames at the camera's own pace.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        // Six seconds at 15 fps give about 90 frames. The capture is destroyed before
        // arrivals.frames is read, as the loop below takes no lock and arrivals ends with this
        // iteration.
        WVideo_CapDS_Destroy(cap);
        // This time covers start-up, the six seconds and shutdown, so the result to look at is the
        // latency counters.
        state.SetIterationTime(kvbench::secondsSince(t0));
        // Which camera frame each encoded frame was: decode it and read its number.
        const tagBITMAPINFOHEADER out = i420Format();
        // A new decoder per capture, fed every frame in arrival order, because a coded frame can
        // depend on the ones before it.
        HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, out);
        std::vector<uint8_t> picture(out.biSizeImage);
        for (auto& a : arrivals.frames) {
            Video_Code_Frame f{a.second.data() + WVideo::kVideoFrameHeaderBytes,
                               uint32_t(a.second.size() - WVideo::kVideoFrameHeaderBytes), picture.data(),
                               int32_t(picture.size()), 0};
            // A frame that fails to decode, yields no picture or carries an unknown number adds no
            // latency; frames_matched shows how many samples remain.
            Clock::time_point sent;
            if (VIDEO_Decode_Decompress(dec, f) && f.nDstLen > 0 &&
                cameras.sentAt(numberOf(picture.data(), kW, kH, 1), sent))
                latencies.push_back(std::chrono::duration<double, std::nano>(a.first - sent).count());
        }
        VIDEO_Decode_StopDecompress(dec);
    }
    platform::setCameraBackend(nullptr);
    const double alone = encodeAloneNs(30);
    // 1e9 / 15 is about 66.7 ms. If encoding alone took 5 ms, the baseline would be 71.7 ms and
    // the goal of 1.2 would allow a p99 of about 86 ms.
    const double intervalNs = 1e9 / kFps;
    const kvbench::Percentiles lat = kvbench::reportPercentiles(state, "latency", latencies, "ms", 1e6);
    state.counters["frames_matched"] = double(latencies.size());
    state.counters["encode_alone_ms"] = alone / 1e6;
    state.counters["baseline_ms"] = (intervalNs + alone) / 1e6;
    // The percentile is in milliseconds and the baseline in nanoseconds, hence the factor 1e6.
    state.counters["ratio_interval_plus_encode"] = kvbench::ratioOrZero(lat.p99 * 1e6, intervalNs + alone);
}
// One iteration is enough, as it already collects six seconds of frames.
BENCHMARK(BM_CameraToEncodedLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that WVideo_Initialize runs before the first benchmark
// and WVideo_Release after the last.
int main(int argc, char** argv) {
    WVideo_Initialize(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WVideo_Release();
    return 0;
}
