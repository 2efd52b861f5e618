/*
 * Turns the platform camera's BGRA pictures into driver frames for one receiver. Camera frames
 * first update the stored format and then share one delivery path with injected frames, where a
 * lock admits one frame at a time. The format has its own lock because the receiver may ask for it
 * while a frame is being delivered.
 */
#include "av/video/VideoCaptureCamera.h"

#include "av/imagefilter/ImageFilter.h"
#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"
#include "platform/camera/CameraCapture.h"

namespace WVideo {

CVideoCaptureCamera::CVideoCaptureCamera(platform::CameraBackend& backend) : backend_(backend) {
    VideoLog("Construction CVideoCaptureCamera Object.\n");
}

CVideoCaptureCamera::~CVideoCaptureCamera() {
    StopCapture();
    VideoLog("Destruction CVideoCaptureCamera Object.\n");
}

void CVideoCaptureCamera::SetFormat(int width, int height) {
    WBASELIB::WAutoLock guard(&formatLock_);
    TImage_GetBitmapInfoHeader(kDeliveredColourSpace, width, height, format_);
}

// Records the settings and the expected frame format without reopening the camera; the next camera
// frame sets the format to its real size again.
bool CVideoCaptureCamera::SetParam(const Video_Capture_Param& param) {
    {
        WBASELIB::WAutoLock guard(&formatLock_);
        param_ = param;
        // The requested colour space is overridden, since the frames are 32-bit RGB whatever was
        // asked for.
        param_.ColorSpace = kDeliveredColourSpace;
    }
    SetFormat(param.Width, param.Height);
    VideoLog(
        "<CVideoCaptureCamera::SetParam>,Start capturing,device = %d,width = %d,height = %d,framerate = "
        "%d,inputindex = %d,csp = %d,!\n",
        param.DevIndex, param.Width, param.Height, param.FrameRate, param.VideoInput, kDeliveredColourSpace);
    return true;
}

bool CVideoCaptureCamera::StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) {
    // Ends an earlier run first, so a restart never has two cameras feeding the receiver.
    StopCapture();
    {
        WBASELIB::WAutoLock guard(&formatLock_);
        param_ = param;
        param_.ColorSpace = kDeliveredColourSpace;
    }
    SetFormat(param.Width, param.Height);
    {
        WBASELIB::WAutoLock guard(&deliveryLock_);
        receiver_ = receiver;
    }
    // The receiver and this flag are set before the camera starts, because WriteVideoSample drops
    // frames while either is missing.
    running_.store(true);
    capture_ = std::make_unique<platform::CameraCapture>(backend_, &VideoLog);
    // The system's default camera: the channel's device index does not choose it.
    capture_->start(0, platform::CameraSize{param.Width, param.Height}, param.FrameRate,
                    [this](const uint8_t* bgra, int w, int h) { CaptureOutput(bgra, w, h); });
    VideoLog(
        "<CVideoCaptureCamera::StartCapture>,Start capturing,device = %d,width = %d,height = %d,framerate = "
        "%d,inputindex = %d,csp = %d,!\n",
        param.DevIndex, param.Width, param.Height, param.FrameRate, param.VideoInput, kDeliveredColourSpace);
    return true;
}

void CVideoCaptureCamera::StopCapture() {
    // Makes a repeated stop harmless, including the one from the destructor after an explicit
    // stop.
    if (!capture_ && !running_.load()) return;
    VideoLog("CVideoCaptureCamera::StopCapture.\n");
    // Join the delivery thread first (it may be waiting for the delivery lock), then clear the
    // receiver under the lock, after any injected frame in flight.
    if (capture_) capture_->stop();
    capture_.reset();
    WBASELIB::WAutoLock guard(&deliveryLock_);
    running_.store(false);
    receiver_ = nullptr;
}

void CVideoCaptureCamera::GetCaptureFormat(tagBITMAPINFOHEADER& format) {
    WBASELIB::WAutoLock guard(&formatLock_);
    format = format_;
}

void CVideoCaptureCamera::CaptureOutput(const uint8_t* bgra, int width, int height) {
    if (!bgra || width <= 0 || height <= 0) return;
    // The format must change before the frame is handed on: the receiver compares the length with
    // GetCaptureFormat and would reject a frame of a new size. A 640x480 picture is 640 * 480 * 4
    // = 1228800 bytes.
    SetFormat(width, height);
    // The receiver only reads the frame.
    WriteVideoSample(0, const_cast<uint8_t*>(bgra), long(width) * height * 4);
}

void CVideoCaptureCamera::WriteVideoSample(double time, uint8_t* data, long length) {
    // Held through the receiver's callback, so StopCapture cannot clear the receiver in the middle
    // of a frame.
    WBASELIB::WAutoLock guard(&deliveryLock_);
    if (!receiver_ || !data || !running_.load()) {
        VideoLog("CVideoCaptureCamera::WriteVideoSample input error!!! lBufferSize = %ld.\n", length);
        return;
    }
    // Camera frames always arrive with time 0 and are stamped here: a tick of 12500 ms becomes
    // 12.5 seconds.
    if (time == 0) time = WBASELIB::GetTickCount() / 1000.0;
    receiver_->OnVideoDataCallback(time, data, length);
}

}  // namespace WVideo
