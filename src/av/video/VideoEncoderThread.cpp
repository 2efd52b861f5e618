/*
 * Decouples the frame producer from encoding through a small pool: ProcessData copies a frame into
 * a free buffer and queues it, and ThreadProcEx takes it out, encodes it under the lock and calls
 * back with the lock released. Start creates the step and output buffer, SetParam then opens the
 * codec and sets the frame size the loop accepts, and Stop tears all of it down, so SetParam is
 * needed again after a restart.
 */
#include "av/video/VideoEncoderThread.h"

#include <cstring>
#include <new>

#include "av/video/VideoLog.h"

namespace WVideo {
namespace {

// Room kept beyond a frame's own bytes when a pool buffer is sized for it.
constexpr uint32_t kFrameSlackBytes = 1024;

}  // namespace

CVideoEncoderThread::CVideoEncoderThread(void* user, DataCallback callback)
    : user_(user), callback_(callback), pool_(kEncoderPoolBuffers, kEncoderPoolBufferBytes) {
    pool_.SetStop(true);
}

CVideoEncoderThread::~CVideoEncoderThread() {
    Stop();
}

bool CVideoEncoderThread::Start() {
    {
        WBASELIB::WAutoLock guard(&lock_);
        if (!outBuffer_) outBuffer_.reset(new (std::nothrow) uint8_t[kEncoderOutputBytes]);
        if (!outBuffer_) return false;
        if (!step_) {
            step_.reset(new (std::nothrow) CVideoEncProcessor);
            if (!step_ || !step_->Create()) {
                step_.reset();
                return false;
            }
        }
        hasStep_.store(true);
    }
    stop_.store(false);
    // Frames queued before a stop are stale now.
    pool_.SetStop(false);
    pool_.ClearBusyBuffer(kEncoderPoolBuffers, false);
    SetThreadName("VideoEncode");
    return StartThread();
}

void CVideoEncoderThread::Stop() {
    hasStep_.store(false);
    stop_.store(true);
    pool_.SetStop(true);
    // The join comes before the lock is taken: the loop needs that lock to finish its current
    // frame, so holding it here could block both sides.
    StopThread();
    WBASELIB::WAutoLock guard(&lock_);
    if (step_) step_->Destroy();
    step_.reset();
    outBuffer_.reset();
    expectedSize_ = 0;
}

bool CVideoEncoderThread::SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    bool ok;
    {
        WBASELIB::WAutoLock guard(&lock_);
        if (!step_) return false;
        ok = step_->SetParam(format, param);
        expectedSize_ = format.biSizeImage;
    }
    rateLimiter_.SetFrameRate(param.FrameRate);
    VideoLog("INF:CVideoEncoderThread::SetParam:w[%d] h[%d] framerate[%d] bitrate[%d] keyI[%d].\n",
             format.biWidth, format.biHeight, param.FrameRate, param.Bitrate, param.KeyFrameInterval);
    return ok;
}

void CVideoEncoderThread::ProcessData(const uint8_t* data, uint32_t length) {
    // The rate limiter is asked last, so frames refused by the earlier tests don't count against
    // it.
    if (!hasStep_.load() || !output_.load() || !data || !rateLimiter_.RateControl()) return;
    WBASELIB::WFlexBuffer* buffer = pool_.GetFreeBuffer(0);
    if (!buffer) return;
    uint8_t* to = buffer->GetBuffer(length + kFrameSlackBytes);
    if (!to) {
        pool_.AddFreeBuffer(buffer);
        return;
    }
    std::memcpy(to, data, length);
    buffer->SetDataLen(length);
    // Counted before the hand-over, so the done count cannot get ahead of the queued one.
    ++queued_;
    pool_.AddBusyBuffer(buffer);
}

uint32_t CVideoEncoderThread::ThreadProcEx() {
    while (!stop_.load() && !IsStopping()) {
        WBASELIB::WFlexBuffer* buffer = pool_.GetBusyBuffer(kWaitFrameMs);
        if (!buffer) continue;
        Video_Code_Frame frame{};
        bool coded = false;
        {
            WBASELIB::WAutoLock guard(&lock_);
            // A queued frame whose size no longer matches after a format change is passed over
            // here, as is a non-empty frame arriving before SetParam, when the expected size is 0.
            if (output_.load() && step_ && callback_ && outBuffer_ && buffer->GetDataLen() == expectedSize_) {
                frame = Video_Code_Frame{buffer->GetData(), buffer->GetDataLen(), outBuffer_.get(),
                                         int32_t(kEncoderOutputBytes), 0};
                coded = step_->Process(frame) && frame.nDstLen > 0;
            }
        }
        // Returned before the callback, so a slow receiver doesn't keep an input buffer out of the
        // pool.
        pool_.AddFreeBuffer(buffer);
        // The output buffer is only freed by Stop, after this thread has ended.
        if (coded) callback_(user_, frame.pDstData, uint32_t(frame.nDstLen), frame.bKeyFrame);
        ++done_;
    }
    return 0;
}

}  // namespace WVideo
