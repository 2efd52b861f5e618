// One capture session on a camera of a backend: picks the frame size for a wanted capture size
// by the preset ladder, starts the camera and hands on its frames, cut to the capture size
// around their centre when the camera delivers larger ones.
//
// Threads: the owner calls start, stop and captureSize; the callback runs on the camera's
// delivery thread. stop joins that thread, so no callback runs once it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/camera/Camera.h"

namespace platform {

// A printf-style line printer; the line carries its own "\n".
using CameraLogFunc = void (*)(const char* format, ...);

// The preset ladder. The wanted size picks the first tier that holds it (a height above 540
// or a width above 960 starts at 1280 x 720, and so on down to 320 x 240); from there the
// tiers are tried in order until the camera supports one. Below 320 x 240 no tier applies and
// the camera runs at its own default size; when even 320 x 240 is refused the capture size is
// 192 x 144, cut from the smallest size the camera has that holds it.
struct CapturePresetChoice {
    enum Kind { kTier, kLow, kNone } kind = kNone;
    CameraSize size;  // kTier: the tier; kLow: 192 x 144; kNone: the wanted size, unchanged
};
CapturePresetChoice ChooseCapturePreset(CameraSize wanted, const CameraDevice& camera, CameraLogFunc log);

class CameraCapture {
public:
    explicit CameraCapture(CameraBackend& backend, CameraLogFunc log = nullptr);
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // Opens camera `index` for frames of `wanted` and starts delivery to `callback`. False
    // (logged) when it is already capturing, or the camera is absent or does not start.
    bool start(int index, CameraSize wanted, int framesPerSecond, CameraFrameCallback callback);
    // Stops and closes the camera; no callback runs once it returns.
    void stop();
    bool capturing() const { return camera_ != nullptr; }
    // The size frames are handed on at: the chosen tier, 192 x 144, or the camera's default.
    CameraSize captureSize() const { return captureSize_; }

private:
    // Delivery thread: cuts a larger frame to the capture size around its centre.
    void deliver(const uint8_t* bgra, int width, int height);

    CameraBackend& backend_;
    const CameraLogFunc log_;
    std::unique_ptr<CameraDevice> camera_;
    CameraSize captureSize_;
    CameraFrameCallback callback_;
    std::vector<uint8_t> cut_;  // delivery thread: the cut-out frame
};

}  // namespace platform
