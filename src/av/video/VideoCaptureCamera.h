// The camera driver of the camera path over the platform's cameras: it opens the system's
// default camera (the first listed) for the asked size, and hands each frame on as 32-bit RGB
// (colour space 8: top-down BGRA, positive height) in the size the camera delivers.
//
// Threads: the owner (the capture-and-encode object) starts, stops and sets it; frames reach
// the receiver on the camera's delivery thread, and injected frames on the injecting thread,
// one at a time. StopCapture joins the delivery thread and waits for an injected frame in
// flight, so no frame reaches the receiver once it returns.
#pragma once

#include <atomic>
#include <memory>

#include "av/video/VideoDriver.h"
#include "keystone/baselib/WLock.h"

namespace platform {
class CameraBackend;
class CameraCapture;
}  // namespace platform

namespace WVideo {

class CVideoCaptureCamera final : public CVideoDriver {
public:
    // Cameras of `backend` (borrowed; it outlives the driver).
    explicit CVideoCaptureCamera(platform::CameraBackend& backend);
    ~CVideoCaptureCamera() override;

    bool SetParam(const Video_Capture_Param& param) override;
    // Also true without a camera: injected frames of the asked size are then the only input.
    bool StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) override;
    void StopCapture() override;
    void GetCaptureFormat(tagBITMAPINFOHEADER& format) override;
    bool SupportDeinterlace() override { return true; }
    void EnableDeinterlace(int8_t) override {}
    bool SupportDenoise() override { return true; }
    void EnableDenoise(int8_t) override {}
    void ShowCrossBar(void*) override {}
    int ShowConfigPage(void*) override { return 0; }
    int ShowPropertyPage(void*) override { return 0; }
    bool GetInputInfo(uint32_t, wchar_t*, uint32_t, int&) override { return false; }
    bool SetInputType(int) override { return false; }
    bool SetInputIndex(uint32_t) override { return false; }
    int GetInputCount() override { return 0; }
    int GetInputIndex() override { return 0; }
    int GetInputType() override { return 0; }
    bool SetVideoColor(int, long) override { return false; }
    bool GetVideoColor(int, long&) override { return false; }
    bool SetVideoStandand(int) override { return false; }
    bool GetVideoStandand(int&) override { return false; }
    void WriteVideoSample(double time, uint8_t* data, long length) override;

private:
    // The colour space the driver delivers: 32-bit RGB.
    static constexpr int kDeliveredColourSpace = 8;

    void SetFormat(int width, int height);
    // The camera's delivery thread.
    void CaptureOutput(const uint8_t* bgra, int width, int height);

    platform::CameraBackend& backend_;
    // Owner thread only.
    std::unique_ptr<platform::CameraCapture> capture_;
    // Held while a frame is handed to the receiver; StopCapture takes it to clear the receiver.
    WBASELIB::WLock deliveryLock_;
    CVideoDataCallback* receiver_ = nullptr;
    std::atomic<bool> running_{false};
    // Guards the parameters and the frame format, which the delivery thread changes when the
    // camera's frame size changes.
    WBASELIB::WLock formatLock_;
    Video_Capture_Param param_{};
    tagBITMAPINFOHEADER format_{};
};

}  // namespace WVideo
