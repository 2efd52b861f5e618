// A video call's two costs, each against a baseline measured in the same run:
//   cpu: two camera channels of 1280 x 720 at 15 fps through video device components (the
//     capture, conversion and H.264 encoding of the product, frames handed to a counting sink),
//     on at most two cores; the CPU time per encoded frame against the x264 program encoding the
//     same camera frames at the same settings (goal <= 1.3);
//   latency: one such channel through the media transport, service/servers/av_server.py on loopback
//     and a second media transport into the render manager; from the moment the camera hands a
//     frame over to the raw-data callback of the picture decoded from it; p99 against the 150 ms
//     one-way budget of ITU-T G.114 (goal <= 1.0), with the share from A's encoding to B's
//     arrival (media transport, FEC grouping and the server) beside it.
// Everything runs on at most two cores, the x264 program and the server included.
// The camera is the bench's own: numbered frames drawn before the run (the synthetic camera's
// pattern), so that drawing costs nothing while measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/StubComponentFactory.h"
#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "av/avdevice/VideoCallRig.h"
#include "av/avdevice/VideoDevice.h"
#include "av/video/WVideo.h"
#include "platform/Paths.h"
#include "platform/camera/Camera.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/TestSupport.h"

#include "../support/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kWidth = 1280, kHeight = 720, kFps = 15;
constexpr int kBitrate = 1000000;  // bit/s, a 720p channel's setting
constexpr int kChannels = 2;
constexpr int kCores = 2;
constexpr double kBudgetMs = 150;
constexpr double kCpuGoal = 1.3;
// Base pictures the camera cycles through (the moving part of the pattern).
constexpr int kBaseFrames = 16;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The frame number in the top eighth as the synthetic camera draws it: 16 cells, most
// significant bit first, 235 for 1 and 16 for 0 in all three colours.
void drawNumber(uint8_t* bgra, uint32_t number) {
    const int band = kHeight / 8, cell = kWidth / platform::kPatternNumberBits;
    for (int x = 0; x < kWidth; ++x) {
        const int bit = std::min(x / cell, platform::kPatternNumberBits - 1);
        const uint8_t v = (number >> (platform::kPatternNumberBits - 1 - bit)) & 1 ? 235 : 16;
        for (int y = 0; y < band; ++y) {
            uint8_t* p = bgra + (size_t(y) * kWidth + size_t(x)) * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

// The number of an I420 picture of the camera's pattern, read back from its luma.
uint32_t readNumber(const uint8_t* luma, int width, int height) {
    const int cell = width / platform::kPatternNumberBits;
    uint32_t number = 0;
    for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
        number = number << 1 |
                 (luma[size_t(height / 16) * size_t(width) + size_t(bit * cell + cell / 2)] > 124 ? 1 : 0);
    return number;
}

// The camera frame `n`: base picture n % kBaseFrames with n in its number band.
class Frames {
public:
    Frames() : base_(kBaseFrames, std::vector<uint8_t>(kFrameBytes)) {
        for (int k = 0; k < kBaseFrames; ++k)
            platform::SyntheticCameraPattern(uint32_t(k), kWidth, kHeight, base_[k].data());
    }
    void fill(uint32_t n, uint8_t* out) const {
        std::memcpy(out, base_[n % kBaseFrames].data(), kFrameBytes);
        drawNumber(out, n & 0xFFFF);
    }

private:
    std::vector<std::vector<uint8_t>> base_;
};

// A camera backend of one 720p camera at 15 fps, paced by the steady clock; each opened device
// numbers its frames from 0 and records when frame n was handed over (`handedNs[n]`).
class BenchCameras final : public platform::CameraBackend {
public:
    static constexpr uint32_t kMaxFrames = 1 << 16;
    explicit BenchCameras(const Frames& frames)
        : frames_(frames), handed_(new std::atomic<int64_t>[kMaxFrames]) {
        for (uint32_t n = 0; n < kMaxFrames; ++n) handed_[n].store(0);
    }
    int count() override { return 1; }
    bool name(int index, std::string& out) override {
        if (index != 0) return false;
        out = "Bench Camera";
        return true;
    }
    std::unique_ptr<platform::CameraDevice> open(int index) override {
        return index == 0 ? std::make_unique<Device>(*this) : nullptr;
    }
    // When frame n of the last opened device was handed over; 0 when it was not.
    int64_t handedNs(uint32_t n) const { return n < kMaxFrames ? handed_[n].load() : 0; }
    uint64_t delivered() const { return delivered_.load(); }

private:
    class Device final : public platform::CameraDevice {
    public:
        explicit Device(BenchCameras& owner) : owner_(owner), frame_(kFrameBytes) {}
        ~Device() override { stop(); }
        bool supports(platform::CameraSize s) const override {
            return s.width == kWidth && s.height == kHeight;
        }
        platform::CameraSize defaultSize() const override { return {kWidth, kHeight}; }
        platform::CameraSize smallestHolding(platform::CameraSize) const override {
            return {kWidth, kHeight};
        }
        bool start(platform::CameraSize, int, platform::CameraFrameCallback callback) override {
            if (thread_.joinable()) return false;
            callback_ = std::move(callback);
            stop_ = false;
            for (uint32_t n = 0; n < kMaxFrames; ++n) owner_.handed_[n].store(0);
            thread_ = std::thread([this] { run(); });
            return true;
        }
        void stop() override {
            if (!thread_.joinable()) return;
            {
                std::lock_guard<std::mutex> guard(lock_);
                stop_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }

    private:
        void run() {
            const auto origin = Clock::now();
            std::unique_lock<std::mutex> guard(lock_);
            for (uint32_t n = 0; !stop_ && n < kMaxFrames; ++n) {
                const auto due = origin + std::chrono::microseconds(int64_t(n) * 1000000 / kFps);
                // Waits out the frame interval, as a camera does.
                if (wake_.wait_until(guard, due, [&] { return stop_; })) break;
                guard.unlock();
                owner_.frames_.fill(n, frame_.data());
                owner_.handed_[n].store(nowNs());
                callback_(frame_.data(), kWidth, kHeight);
                ++owner_.delivered_;
                guard.lock();
            }
        }
        BenchCameras& owner_;
        std::vector<uint8_t> frame_;
        platform::CameraFrameCallback callback_;
        std::mutex lock_;
        std::condition_variable wake_;
        bool stop_ = false;
        std::thread thread_;
    };

    const Frames& frames_;
    std::unique_ptr<std::atomic<int64_t>[]> handed_;
    std::atomic<uint64_t> delivered_{0};
};

// Any factory: the device components need one, and nothing here opens a log.
using NoFactory = kvtest::StubComponentFactory;

Video_CapEnc_Param channelParam() {
    return Video_CapEnc_Param{0, kWidth, kHeight, kFps, 0,
                              1, 1,      0,       9,    {3, 1, kFps, 80, 100, kBitrate, kFps, 0}};
}

// The x264 program's arguments for the settings the channel's encoder uses: preset medium with
// zero latency, average bitrate within 10 %, a key frame every kFps frames, the high 4:4:4
// profile's limits, fed the camera's BGRA frames.
std::vector<std::string> x264Args(const std::string& program) {
    const std::string fps = std::to_string(kFps);
    return {program,
            "--quiet",
            "--no-progress",
            "--input-csp",
            "bgra",
            "--input-res",
            std::to_string(kWidth) + "x" + std::to_string(kHeight),
            "--fps",
            fps,
            "--preset",
            "medium",
            "--tune",
            "zerolatency",
            "--bitrate",
            std::to_string(kBitrate / 1000),
            "--ratetol",
            "0.1",
            "--keyint",
            fps,
            "--min-keyint",
            fps,
            "--profile",
            "high444",
            "--output-csp",
            "i420",
            "-o",
            "/dev/null",
            "-"};
}

// Runs `argv` with `frames` camera frames on its standard input; its user and system CPU
// seconds, or -1 when it failed.
double x264CpuSeconds(const std::vector<std::string>& argv, const Frames& frames, uint32_t count) {
    int in[2];
    if (pipe(in) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        close(in[0]);
        close(in[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    std::vector<uint8_t> frame(kFrameBytes);
    bool written = true;
    for (uint32_t n = 0; n < count && written; ++n) {
        frames.fill(n, frame.data());
        for (size_t at = 0; at < frame.size();) {
            const ssize_t k = write(in[1], frame.data() + at, frame.size() - at);
            if (k <= 0) {
                written = false;
                break;
            }
            at += size_t(k);
        }
    }
    close(in[1]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !written)
        return -1;
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

// Frames one channel encoded.
class CountingSink final : public IVideoDataSink {
public:
    void OnVideoData(uint64_t, uint8_t*, uint32_t, int8_t) override { ++frames; }
    std::atomic<uint64_t> frames{0};
};

// At most kCores of the cores this process may use, for it and the programs it starts (the
// x264 program and the Python server): the machine a call is judged on.
void limitCores() {
    cpu_set_t allowed, chosen;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < kCores; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &chosen);
            ++taken;
        }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

// The global device manager and the video library for one benchmark; the data folder is a
// temporary one, so that the QoS settings file of the media transport lands there.
struct Session {
    explicit Session(platform::CameraBackend* cameras) {
        platform::setHomeDirOverride(home.path());
        WVideo_Initialize(nullptr, nullptr);
        platform::setCameraBackend(cameras);
        HRESULT hr = E_FAIL;
        WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &hr);
        ok = hr == S_OK;
    }
    ~Session() {
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::setCameraBackend(nullptr);
        platform::setHomeDirOverride("");
    }
    kvtest::TempDir home;
    NoFactory factory;
    bool ok = false;
};

void BM_TwoChannelsCpuAgainstX264(benchmark::State& state) {
    const std::string x264 = kvtest::findProgram("x264");
    if (x264.empty()) {
        state.SkipWithError("the x264 program is missing");
        return;
    }
    const Frames frames;
    BenchCameras cameras(frames);
    Session session(&cameras);
    if (!session.ok) {
        state.SkipWithError("no device manager");
        return;
    }
    double ours = 0, theirs = 0;
    uint64_t ourFrames = 0, theirFrames = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<calltest::Component<IVideoEncSource>>> channels;
        CountingSink sinks[kChannels];
        const Video_CapEnc_Param param = channelParam();
        for (int c = 0; c < kChannels; ++c) {
            channels.push_back(std::make_unique<calltest::Component<IVideoEncSource>>(
                calltest::makeVideoDevice(&session.factory), IID_IVideoEncSource));
            IVideoEncSource* source = channels.back()->get;
            if (!source || source->SetParam(&param) != S_OK || source->AddDataSink(&sinks[c], 0) != S_OK) {
                state.SkipWithError("no video device");
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the encoders settle
        uint64_t before = 0;
        for (const CountingSink& s : sinks) before += s.frames.load();
        const double cpu0 = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));  // both channels run meanwhile
        ours += processCpuSeconds() - cpu0;
        uint64_t after = 0;
        for (const CountingSink& s : sinks) after += s.frames.load();
        ourFrames += after - before;
        for (int c = 0; c < kChannels; ++c) channels[size_t(c)]->get->RemoveDataSink(&sinks[c]);
        channels.clear();

        const uint32_t count = uint32_t(10 * kFps);
        const double cpu = x264CpuSeconds(x264Args(x264), frames, count);
        if (cpu < 0) {
            state.SkipWithError("the x264 program failed");
            return;
        }
        theirs += cpu;
        theirFrames += count;
    }
    const double oursPerFrameMs = ourFrames ? ours * 1000 / double(ourFrames) : 0;
    const double theirsPerFrameMs = theirFrames ? theirs * 1000 / double(theirFrames) : 0;
    state.counters["channel_fps"] = double(ourFrames) / kChannels / (10.0 * double(state.iterations()));
    state.counters["cpu_per_channel_cores"] = ours / kChannels / (10.0 * double(state.iterations()));
    state.counters["ours_ms_per_frame"] = oursPerFrameMs;
    state.counters["x264_ms_per_frame"] = theirsPerFrameMs;
    state.counters["ratio_vs_x264"] = kvbench::ratioOrZero(oursPerFrameMs, theirsPerFrameMs);
    state.counters["goal_ratio"] = kCpuGoal;
}
BENCHMARK(BM_TwoChannelsCpuAgainstX264)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// B's render: the latency of every picture, from its camera frame's hand-over.
struct Arrivals {
    static int Callback(void* user, tagBITMAPINFOHEADER* format, uint8_t* pixels, uint32_t) {
        auto* self = static_cast<Arrivals*>(user);
        const int64_t now = nowNs();
        const int64_t handed = self->cameras->handedNs(readNumber(pixels, format->biWidth, format->biHeight));
        std::lock_guard<std::mutex> guard(self->lock);
        if (handed > 0 && now > handed) self->latencyNs.push_back(now - handed);
        return 0;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return latencyNs.size();
    }
    BenchCameras* cameras = nullptr;
    std::mutex lock;
    std::vector<int64_t> latencyNs;
};

void BM_CameraToPictureLatencyAgainstG114(benchmark::State& state) {
    const Frames frames;
    BenchCameras cameras(frames);
    Session session(&cameras);
    if (!session.ok) {
        state.SkipWithError("no device manager");
        return;
    }
    Arrivals arrivals;
    arrivals.cameras = &cameras;
    std::vector<int64_t> all, transportMs;
    for (auto _ : state) {
        calltest::VideoCall call(&session.factory);
        const std::string error = call.Start(channelParam(), nullptr, false, &Arrivals::Callback, &arrivals);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!kvtest::waitFor([&] { return arrivals.count() > 0; }, std::chrono::seconds(20))) {
            state.SkipWithError("no picture came through");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the call settles
        {
            std::lock_guard<std::mutex> guard(arrivals.lock);
            arrivals.latencyNs.clear();
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));  // the call runs meanwhile
        std::lock_guard<std::mutex> guard(arrivals.lock);
        all.insert(all.end(), arrivals.latencyNs.begin(), arrivals.latencyNs.end());
        arrivals.latencyNs.clear();
        // The share of the media transport and the server: from A's encoding to B's arrival.
        for (const calltest::Frame& f : call.received.copy())
            if (int32_t(f.arrived - f.tick()) >= 0) transportMs.push_back(int64_t(f.arrived - f.tick()));
    }
    if (all.empty()) return;
    const auto p = kvbench::reportPercentiles(state, "latency", all, "ms", 1e6);
    kvbench::reportPercentiles(state, "transport", transportMs, "ms");
    state.counters["pictures"] = double(all.size());
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["ratio_vs_g114"] = p.p99 / kBudgetMs;
}
BENCHMARK(BM_CameraToPictureLatencyAgainstG114)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The Python peer is found in the source tree, wherever the program runs.
    setenv("KV_SOURCE_DIR", KV_SOURCE_DIR, 0);
    // A peer that goes away must not end the program through a write to it.
    signal(SIGPIPE, SIG_IGN);
    limitCores();
    // Its own main: Debian's WebRTC library, linked through the audio manager, exports one.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
