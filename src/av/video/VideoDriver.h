// The capture driver of the camera path: what the capture-and-encode object drives to get raw
// frames, and the receiver it hands them to. A driver delivers its frames to the receiver on a
// thread of its own; frames can also be injected from outside through WriteVideoSample.
#pragma once

#include <cstdint>

#include "interfaces/BitmapInfoHeader.h"

// The capture part of a channel's settings.
struct Video_Capture_Param {
    int32_t DevIndex;
    int32_t Width;
    int32_t Height;
    int32_t FrameRate;
    int32_t VideoInput;
    int32_t VideoStandard;
    int8_t Denoise;
    int8_t VSlip;  // 1 = flip the picture upside down
    int32_t ColorSpace;
};

namespace WVideo {

// Receives raw frames from a driver, on the driver's delivery thread; the bytes are valid for
// the call.
class CVideoDataCallback {
public:
    virtual void OnVideoDataCallback(double time, uint8_t* data, long length) = 0;

protected:
    ~CVideoDataCallback() = default;
};

class CVideoDriver {
public:
    virtual ~CVideoDriver() = default;
    virtual bool SetParam(const Video_Capture_Param& param) = 0;
    virtual bool StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) = 0;
    // No frame reaches the receiver once this returns.
    virtual void StopCapture() = 0;
    virtual void GetCaptureFormat(tagBITMAPINFOHEADER& format) = 0;
    virtual bool SupportDeinterlace() = 0;
    virtual void EnableDeinterlace(int8_t enable) = 0;
    virtual bool SupportDenoise() = 0;
    virtual void EnableDenoise(int8_t enable) = 0;
    virtual void ShowCrossBar(void* owner) = 0;
    virtual int ShowConfigPage(void* owner) = 0;
    virtual int ShowPropertyPage(void* owner) = 0;
    virtual bool GetInputInfo(uint32_t index, wchar_t* name, uint32_t capacity, int& type) = 0;
    virtual bool SetInputType(int type) = 0;
    virtual bool SetInputIndex(uint32_t index) = 0;
    virtual int GetInputCount() = 0;
    virtual int GetInputIndex() = 0;
    virtual int GetInputType() = 0;
    virtual bool SetVideoColor(int property, long value) = 0;
    virtual bool GetVideoColor(int property, long& value) = 0;
    virtual bool SetVideoStandand(int standard) = 0;
    virtual bool GetVideoStandand(int& standard) = 0;
    // Hands one frame to the receiver; a time of 0 becomes the tick in seconds.
    virtual void WriteVideoSample(double time, uint8_t* data, long length) = 0;
};

}  // namespace WVideo
