// Runs the whole camera path on the synthetic clock: a synthetic camera under
// WVideo_CapDS_Create, fed one camera interval at a time, each frame followed through the
// processing and encoder threads before the clock moves on, so that what the limiters and the
// one-buffer pools decide does not hang on how fast this machine is.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VideoTestSupport.h"
#include "av/video/VideoCapEncDS.h"
#include "av/video/WVideo.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/TestSupport.h"

namespace videotest {

// One encoded frame as the owner's callback got it.
struct EncodedFrame {
    std::vector<uint8_t> bytes;  // header and access unit
    bool key = false;
    int width() const { return bytes.size() > 2 ? bytes[1] * 8 : 0; }
    int height() const { return bytes.size() > 2 ? bytes[2] * 8 : 0; }
};

struct EncodedSink {
    std::mutex lock;
    std::vector<EncodedFrame> frames;
    std::atomic<int> count{0};
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};  // frames after `closed` was set

    static int Callback(void* user, uint8_t* data, uint32_t length, int8_t key) {
        auto* s = static_cast<EncodedSink*>(user);
        if (s->closed.load()) ++s->late;
        std::lock_guard<std::mutex> guard(s->lock);
        s->frames.push_back(EncodedFrame{std::vector<uint8_t>(data, data + length), key != 0});
        ++s->count;
        return 0;
    }
    std::vector<EncodedFrame> take() {
        std::lock_guard<std::mutex> guard(lock);
        return frames;
    }
};

// The video device's defaults: 320 x 240 at 15 fps, H.264 (codec 3) at an average bitrate.
inline Video_CapEnc_Param deviceDefaults(int width = 320, int height = 240, int bitrate = 400000) {
    Video_CapEnc_Param p{};
    p.DevIndex = 0;
    p.Width = width;
    p.Height = height;
    p.FrameRate = 15;
    p.Encoder = Video_Encoder_Param{3, 1, 15, 80, 100, bitrate, 300, 0};
    return p;
}

class CameraPipeline {
public:
    // A camera of `fps` that supports `sizes`, installed as the system's cameras.
    CameraPipeline(int fps, std::vector<platform::CameraSize> sizes) {
        cameras_.add({"Synthetic Camera", std::move(sizes), {}, fps, {}});
        platform::setCameraBackend(&cameras_);
        fps_ = fps;
    }
    ~CameraPipeline() {
        stop();
        platform::setCameraBackend(nullptr);
    }

    bool start(const Video_CapEnc_Param& param) {
        handle_ = WVideo_CapDS_Create(param, &sink, &EncodedSink::Callback);
        if (!handle_) return false;
        WVideo_CapDS_EnableDataCallback(handle_, 1);
        return settle();
    }
    void stop() {
        if (handle_) WVideo_CapDS_Destroy(handle_);
        sink.closed.store(true);
    }
    HVIDEOCAPDS handle() const { return handle_; }
    platform::SyntheticCameraBackend& cameras() { return cameras_; }

    // Moves the clock one camera interval on and waits until that frame went all the way.
    bool step() {
        const uint64_t before = cameras_.framesDelivered(0);
        // Rounded up, so that every step reaches the next frame's time.
        clock().advanceUs((1000000 + uint64_t(fps_) - 1) / uint64_t(fps_));
        if (!kvtest::waitFor([&] { return cameras_.framesDelivered(0) > before; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "the camera delivered no frame";
            return false;
        }
        return settle();
    }
    // Steps for `seconds` of camera time; the frames encoded meanwhile.
    int run(double seconds) {
        const int before = sink.count.load();
        const int steps = int(seconds * fps_ + 0.5);
        for (int i = 0; i < steps; ++i)
            if (!step()) {
                ADD_FAILURE() << "frame " << i << " did not get through";
                break;
            }
        return sink.count.load() - before;
    }

    EncodedSink sink;

private:
    // Nothing waits in the processing stage or before the encoder. A camera frame has been
    // written to the stage (or refused) once the camera counts it as delivered.
    bool settle() {
        const WVideo::CVideoProcessor* stage = handle_->Processor();
        if (!stage) return false;
        WVideo::VideoProcessorStats s{};
        if (kvtest::waitFor(
                [&] {
                    s = stage->GetStats();
                    return s.framesProcessed == s.samplesWritten - s.samplesRefused &&
                           s.encoderDone == s.encoderQueued;
                },
                std::chrono::seconds(10)))
            return true;
        ADD_FAILURE() << "the pipeline did not settle: written " << s.samplesWritten << ", refused "
                      << s.samplesRefused << ", processed " << s.framesProcessed << ", encoder "
                      << s.encoderDone << " of " << s.encoderQueued;
        return false;
    }

    platform::SyntheticCameraBackend cameras_;
    HVIDEOCAPDS handle_ = nullptr;
    int fps_ = 30;
};

}  // namespace videotest
