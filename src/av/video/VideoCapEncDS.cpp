/*
 * Joins a camera driver to a processing stage: raw frames come in from the driver, are checked
 * against the known capture format and go on to the processor, which is set up again when that
 * format or the channel's settings change. The driver is created on start and destroyed on stop,
 * while the processor lives as long as the object. Threads that already hold one of the two locks
 * take it again in nested calls, so both must be re-entrant.
 */
#include "av/video/VideoCapEncDS.h"

#include <cstdlib>
#include <new>

#include "av/video/VideoCaptureCamera.h"
#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"
#include "platform/camera/Camera.h"

namespace WVideo {
namespace {

Video_Capture_Param CaptureParam(const Video_CapEnc_Param& p) {
    // The values are matched to fields by position, so their order must follow the declaration of
    // Video_Capture_Param.
    return Video_Capture_Param{p.DevIndex,      p.Width,   p.Height, p.FrameRate, p.VideoInput,
                               p.VideoStandard, p.Denoise, p.VSlip,  p.ColorSpace};
}

}  // namespace

CVideoCapEncDS::CVideoCapEncDS(void* user, CVideoEncoderThread::DataCallback callback)
    : CVideoCapEncDS(user, callback, platform::cameraBackend()) {}

CVideoCapEncDS::CVideoCapEncDS(void* user, CVideoEncoderThread::DataCallback callback,
                               platform::CameraBackend& cameras)
    : cameras_(cameras) {
    processor_.reset(new (std::nothrow) CVideoProcessor(user, callback));
    // A processor that cannot be allocated or started leaves the pointer null. The object still
    // exists then: the forwarding calls do nothing and incoming frames are dropped in
    // OnVideoDataCallback.
    if (!processor_ || !processor_->Start()) {
        processor_.reset();
        VideoLog("ERR:CVideoCapEncDS::CVideoCapEncDS WVideo_Processor_Create Fail!\n");
    }
}

CVideoCapEncDS::~CVideoCapEncDS() {
    // The driver has to go first: once it has stopped, no frame can reach the processor that is
    // torn down next.
    StopCapture();
    if (processor_) processor_->Stop();
    processor_.reset();
}

// Stops the driver, then destroys it; does nothing when there is none. The driver lock is held
// throughout, so a control call or an injected frame finishes before the driver disappears.
void CVideoCapEncDS::DeleteDriver() {
    WBASELIB::WAutoLock driverGuard(&driverLock_);
    if (!driver_) return;
    // Stopping joins the delivery thread, which may need the object's lock meanwhile.
    driver_->StopCapture();
    // The pointer is taken out under the object's lock, but the driver's destructor runs after
    // that lock is released. The driver lock is still held then, because locals are destroyed in
    // reverse order.
    std::unique_ptr<CVideoDriver> gone;
    {
        WBASELIB::WAutoLock guard(&lock_);
        gone = std::move(driver_);
    }
}

bool CVideoCapEncDS::StartCapture(const Video_CapEnc_Param& param) {
    {
        // The settings are stored before the driver starts, because the first frame may arrive at
        // once and its format change makes AdjustProcessorParam read them.
        WBASELIB::WAutoLock guard(&lock_);
        param_ = param;
    }
    {
        WBASELIB::WAutoLock driverGuard(&driverLock_);
        // A driver left from an earlier start is kept and started again with the new settings.
        if (!driver_) {
            std::unique_ptr<CVideoDriver> driver(new (std::nothrow) CVideoCaptureCamera(cameras_));
            WBASELIB::WAutoLock guard(&lock_);
            driver_ = std::move(driver);
        }
        // The null test also covers a failed allocation above, since nothrow new gives a null
        // pointer instead of an exception.
        if (!driver_ || !driver_->StartCapture(CaptureParam(param), this)) {
            VideoLog("ERR:CVideoCapEncDS::CreateCapture StartCapture Fail!\n");
            // Takes the driver lock a second time on this thread.
            DeleteDriver();
            VideoLog("ERR:CVideoCapEncDS::StartCapture CreateCapture Fail!\n");
            return false;
        }
        // Frames may already be arriving here. Fetching the format and configuring the processor
        // under one hold of the object's lock keeps a frame from changing the format in between.
        WBASELIB::WAutoLock guard(&lock_);
        driver_->GetCaptureFormat(format_);
        if (!AdjustProcessorParam()) return false;
    }
    const Video_Encoder_Param& e = param.Encoder;
    VideoLog(
        "<CVideoCapEncDS::StartCapture> success,capparam:width = %d,height = %d,framerate = %d,codec = %d "
        "encparam:framerate[%d] bitrate[%d] encoderid[%d] mode[%d] keyframe[%d].\n",
        param.Width, param.Height, param.FrameRate, param.ColorSpace, e.FrameRate, e.Bitrate, e.CodecType,
        e.EncoderMode, e.KeyFrameInterval);
    return true;
}

void CVideoCapEncDS::StopCapture() {
    DeleteDriver();
}

// Only width, height, device index and colour space force a restart; a new frame rate or bitrate
// is applied to the running driver and processor. With no driver, a change in one of those four
// starts capture.
bool CVideoCapEncDS::SetParam(const Video_CapEnc_Param& param) {
    bool same;
    {
        WBASELIB::WAutoLock guard(&lock_);
        same = param.Width == param_.Width && param.Height == param_.Height && param.DevIndex == param_.DevIndex &&
               param.ColorSpace == param_.ColorSpace;
    }
    if (!same) {
        DeleteDriver();
        return StartCapture(param);
    }
    // The driver lock comes before the object's lock, as in DeleteDriver; the opposite order could
    // deadlock against it.
    WBASELIB::WAutoLock driverGuard(&driverLock_);
    WBASELIB::WAutoLock guard(&lock_);
    param_ = param;
    const bool driverOk = !driver_ || driver_->SetParam(CaptureParam(param));
    return driverOk && AdjustProcessorParam();
}

bool CVideoCapEncDS::GetParam(Video_CapEnc_Param& param) {
    WBASELIB::WAutoLock guard(&lock_);
    param = param_;
    return true;
}

// Splits the picture clean-up between driver and processor: the driver is asked first, and the
// processor's own flag is set only for work the driver does not support.
bool CVideoCapEncDS::AdjustProcessorParam() {
    WBASELIB::WAutoLock guard(&lock_);
    if (!driver_ || !processor_) return false;
    int8_t deinterlace = 0, denoise = 0;
    const int width = std::abs(format_.biWidth);
    // Deinterlacing is considered only for widths from 640 to 799 and a driver reporting at least
    // one input. A width of 720 qualifies and 1280 does not; CVideoCaptureCamera reports no
    // inputs, so it never gets here.
    if (width >= 640 && width <= 799 && driver_->GetInputCount() >= 1) {
        if (driver_->SupportDeinterlace())
            driver_->EnableDeinterlace(1);
        else
            deinterlace = 1;
    }
    if (param_.Denoise) {
        if (driver_->SupportDenoise())
            driver_->EnableDenoise(1);
        else
            denoise = 1;
    }
    return processor_->SetParam(format_, param_.FrameRate, denoise, deinterlace, param_.VSlip, param_.Encoder);
}

// Runs on the thread that delivers or injects the frame, with the driver's delivery lock held by
// CVideoCaptureCamera, which also keeps the frame counters to one thread at a time.
void CVideoCapEncDS::OnVideoDataCallback(double time, uint8_t* data, long length) {
    if (!processor_ || !data || length <= 0) return;
    {
        WBASELIB::WAutoLock guard(&lock_);
        // The usual case is one comparison. Before the first format is known biSizeImage is 0, so
        // the first frame takes this branch. If the camera goes from 640x480 to 1280x720 at 32
        // bits, the length goes from 1228800 to 3686400 and the driver is asked for its current
        // format.
        if (uint64_t(length) != format_.biSizeImage) {
            // Only a change of the driver's frame size makes a new format; a sample of any other
            // length (an injected one) would be read as the driver's size and overrun.
            tagBITMAPINFOHEADER current{};
            if (driver_) driver_->GetCaptureFormat(current);
            const int64_t correct =
                int64_t(std::abs(current.biWidth)) * std::abs(current.biHeight) * (current.biBitCount / 8);
            if (int64_t(length) != correct) {
                VideoLog("ERR:Invalid video sample size %d,correct size = %d.\n", int(length), int(correct));
                return;
            }
            format_ = current;
            // Storing the accepted length lets the following frames of this size pass the
            // comparison above.
            format_.biSizeImage = uint32_t(length);
            if (!AdjustProcessorParam()) return;
        }
    }
    const uint32_t now = WBASELIB::GetTickCount();
    if (frames_ == 0) firstTick_ = now;
    ++frames_;
    // Unsigned subtraction stays correct when the tick counter wraps past zero.
    const uint32_t elapsed = now - firstTick_;
    // The rate covers the whole interval: 151 frames over 5000 ms give 151 * 1000 / 5000 = 30.
    // Clearing the count makes the next frame start a new interval.
    if (elapsed >= kRateLogMs) {
        VideoLog("INF:Video[%p] Capture FrameRate: %d FPS.\n", static_cast<void*>(this),
                 int(uint64_t(frames_) * 1000 / elapsed));
        frames_ = 0;
    }
    // Called after the object's lock is released, so handing over a frame does not block GetParam
    // or a settings change.
    processor_->WriteVideoSample(time, data, uint32_t(length));
}

void CVideoCapEncDS::EnableDataCallback(int8_t enable) {
    if (processor_) processor_->EnableDataCallback(enable);
}

void CVideoCapEncDS::AttachRenderManager(CLocalVideoRenderManager* manager) {
    if (processor_) processor_->AttachRenderManager(manager);
}

void CVideoCapEncDS::SetText(const wchar_t* text) {
    if (processor_) processor_->SetText(text);
}

void CVideoCapEncDS::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (processor_) processor_->SetText2(text, colour, a, b, c, d);
}

void CVideoCapEncDS::SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (processor_) processor_->SetText3(id, text, colour, a, b, c, d);
}

bool CVideoCapEncDS::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    return processor_ && processor_->AdjustVideoParamByWndSize(width, height);
}

// The driver lock stays held while the function runs, so the driver cannot be deleted under it.
// The function is not called at all without a driver, which is why the callers preset their
// results to 0 or false.
bool CVideoCapEncDS::WithDriver(const std::function<void(CVideoDriver&)>& fn) {
    WBASELIB::WAutoLock driverGuard(&driverLock_);
    if (!driver_) return false;
    fn(*driver_);
    return true;
}

void CVideoCapEncDS::ShowPropertyPage(void* window) {
    WithDriver([&](CVideoDriver& d) { d.ShowPropertyPage(window); });
}

void CVideoCapEncDS::ShowConfigPage(void* window) {
    WithDriver([&](CVideoDriver& d) { d.ShowConfigPage(window); });
}

void CVideoCapEncDS::ShowCrossbar(void* window) {
    WithDriver([&](CVideoDriver& d) { d.ShowCrossBar(window); });
}

int CVideoCapEncDS::GetInputCount() {
    int n = 0;
    WithDriver([&](CVideoDriver& d) { n = d.GetInputCount(); });
    return n;
}

bool CVideoCapEncDS::GetInputInfo(uint32_t index, wchar_t* name, uint32_t capacity, int& type) {
    bool ok = false;
    WithDriver([&](CVideoDriver& d) { ok = d.GetInputInfo(index, name, capacity, type); });
    return ok;
}

// Only one of the two selectors is used: the index when byIndex is non-zero, otherwise the type.
bool CVideoCapEncDS::SetVideoInput(uint32_t index, int type, int8_t byIndex) {
    bool ok = false;
    WithDriver([&](CVideoDriver& d) { ok = byIndex ? d.SetInputIndex(index) : d.SetInputType(type); });
    return ok;
}

bool CVideoCapEncDS::GetVideoColor(int property, long& value) {
    bool ok = false;
    WithDriver([&](CVideoDriver& d) { ok = d.GetVideoColor(property, value); });
    return ok;
}

bool CVideoCapEncDS::SetVideoColor(int property, long value) {
    bool ok = false;
    WithDriver([&](CVideoDriver& d) { ok = d.SetVideoColor(property, value); });
    return ok;
}

// The frame passes through the driver and comes back to OnVideoDataCallback on the calling thread,
// so its length must match the driver's current format.
void CVideoCapEncDS::WriteVideoSample(double time, uint8_t* data, long length) {
    WithDriver([&](CVideoDriver& d) { d.WriteVideoSample(time, data, length); });
}

}  // namespace WVideo
