// The capture-and-encode object of one camera channel: it runs the camera driver and the
// processing stage, recomputes the stage's parameters when the driver's frame size changes, and
// passes the encoded frames to the owner's callback (on the encoder thread).
//
// Threads: the owner creates and destroys it and calls the other operations; frames arrive on
// the driver's delivery thread (OnVideoDataCallback). Lock order: the driver lock (the driver's
// lifetime against injection and the driver's controls), then the driver's own delivery lock,
// then the object's lock (the parameters and the capture format); the delivery thread takes
// only the last two.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "av/video/VideoDriver.h"
#include "av/video/VideoProcessor.h"
#include "interfaces/IVideoDevice.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"

namespace platform {
class CameraBackend;
}  // namespace platform

namespace WVideo {

class CLocalVideoRenderManager;

class CVideoCapEncDS : public WBASELIB::WThread, public CVideoDataCallback {
public:
    // The processor is created and started at once; `cameras` (borrowed) is where the driver
    // finds its camera, the platform's cameras by default.
    CVideoCapEncDS(void* user, CVideoEncoderThread::DataCallback callback);
    CVideoCapEncDS(void* user, CVideoEncoderThread::DataCallback callback, platform::CameraBackend& cameras);
    ~CVideoCapEncDS() override;

    bool StartCapture(const Video_CapEnc_Param& param);
    void StopCapture();
    // Restarts the driver for another size, device or colour space; otherwise passes the
    // record on and recomputes the processing parameters.
    bool SetParam(const Video_CapEnc_Param& param);
    bool GetParam(Video_CapEnc_Param& param);
    void EnableDataCallback(int8_t enable);
    void AttachRenderManager(CLocalVideoRenderManager* manager);
    void SetText(const wchar_t* text);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height);

    // The driver's controls; nothing (false, 0) without a driver.
    void ShowPropertyPage(void* window);
    void ShowConfigPage(void* window);
    void ShowCrossbar(void* window);
    int GetInputCount();
    bool GetInputInfo(uint32_t index, wchar_t* name, uint32_t capacity, int& type);
    bool SetVideoInput(uint32_t index, int type, int8_t byIndex);
    bool GetVideoColor(int property, long& value);
    bool SetVideoColor(int property, long value);
    // A frame from an outside source, through the driver.
    void WriteVideoSample(double time, uint8_t* data, long length);

    void OnVideoDataCallback(double time, uint8_t* data, long length) override;

    // The processing stage, null when it could not be created (for statistics).
    const CVideoProcessor* Processor() const { return processor_.get(); }

private:
    // The capture frame rate is logged at most this often.
    static constexpr uint32_t kRateLogMs = 5000;

    // Under the object's lock; false without a driver or processor.
    bool AdjustProcessorParam();
    void DeleteDriver();
    // Runs `fn` on the driver under the driver lock; false without a driver.
    bool WithDriver(const std::function<void(CVideoDriver&)>& fn);

    platform::CameraBackend& cameras_;
    std::unique_ptr<CVideoProcessor> processor_;
    WBASELIB::WLock driverLock_;
    WBASELIB::WLock lock_;
    std::unique_ptr<CVideoDriver> driver_;  // changed under both locks
    tagBITMAPINFOHEADER format_{};          // under the object's lock
    Video_CapEnc_Param param_{};            // under the object's lock
    // The delivery thread's.
    uint32_t frames_ = 0;
    uint32_t firstTick_ = 0;
};

}  // namespace WVideo
