// The encoder thread of the camera path: the processing stage hands it I420 frames, which it
// copies into a pool and encodes on its own thread; each encoded frame (with its 7-byte header)
// goes to the owner's callback on this thread, outside the thread's lock.
//
// Threads: the owner creates, starts, stops and destroys it and calls SetParam and
// EnableDataCallback; the processing thread calls ProcessData, which never waits: a frame that
// finds no free pool buffer is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "av/video/FrameRateControl.h"
#include "av/video/VideoEncProcessor.h"
#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WPoolTemplate.h"
#include "keystone/baselib/WThread.h"

namespace WVideo {

// Frames waiting for the encoder, each big enough for one 1920 x 1080 I420 frame.
constexpr uint32_t kEncoderPoolBuffers = 4;
constexpr uint32_t kEncoderPoolBufferBytes = 1920 * 1080 * 3 / 2;  // 3,110,400
// The largest encoded frame, header included.
constexpr uint32_t kEncoderOutputBytes = 1024 * 1024;

class CVideoEncoderThread : public WBASELIB::WThread {
public:
    // Called on the encoder thread with one encoded frame; the bytes are valid for the call.
    using DataCallback = int (*)(void* user, uint8_t* data, uint32_t length, int8_t keyFrame);

    CVideoEncoderThread(void* user, DataCallback callback);
    ~CVideoEncoderThread() override;

    bool Start();
    // Joins the thread; no callback runs after it returns.
    void Stop();
    // Reopens the encoder for frames of `format`; false before Start or when it will not open.
    bool SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);
    // Copies one frame into the pool; dropped when the output switch is off, the encoder frame
    // rate is reached or no pool buffer is free.
    void ProcessData(const uint8_t* data, uint32_t length);
    // The output switch: 0 drops every frame before encoding.
    void EnableDataCallback(int8_t enable) { output_.store(enable != 0); }
    // Frames taken into the pool, and those the thread has finished with (coded or not): equal
    // when nothing waits for the encoder.
    uint64_t FramesQueued() const { return queued_.load(); }
    uint64_t FramesDone() const { return done_.load(); }

    uint32_t ThreadProcEx() override;

private:
    // How long the thread waits for a frame before it looks at its stop flag again.
    static constexpr uint32_t kWaitFrameMs = 15;

    void* const user_;
    const DataCallback callback_;
    // Guards the encoding step, its output buffer and the expected frame size.
    WBASELIB::WLock lock_;
    std::unique_ptr<CVideoEncProcessor> step_;
    std::unique_ptr<uint8_t[]> outBuffer_;
    uint32_t expectedSize_ = 0;
    // Shared between the processing thread and the others.
    std::atomic<bool> hasStep_{false};
    std::atomic<bool> output_{false};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> queued_{0}, done_{0};
    CFrameRateControl rateLimiter_;  // RateControl on the processing thread only
    WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer> pool_;
};

}  // namespace WVideo
