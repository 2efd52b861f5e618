// Cameras as the video engine sees them: a backend lists the system's cameras and opens one; an
// opened camera tells the frame sizes it can deliver and delivers top-down 32-bit BGRA frames
// (blue, green, red, alpha in memory; rows of width x 4 bytes, no padding) on a thread of its
// own. The backend in force is V4L2 unless a test installed another or the environment asks
// for the synthetic camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct CameraSize {
    int width = 0;
    int height = 0;
    bool operator==(const CameraSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const CameraSize& o) const { return !(*this == o); }
};

// One frame, valid only for the call: top-down BGRA of width x height pixels.
using CameraFrameCallback = std::function<void(const uint8_t* bgra, int width, int height)>;

// One opened camera. Created and used by one owner thread; the callback runs on the camera's
// delivery thread.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    // True when the camera delivers frames of exactly `size`.
    virtual bool supports(CameraSize size) const = 0;
    // The size the camera runs at when nobody asks for one.
    virtual CameraSize defaultSize() const = 0;
    // The smallest size the camera delivers that holds `size`, or the default size when none
    // does.
    virtual CameraSize smallestHolding(CameraSize size) const = 0;
    // Starts delivering frames of `size` (the camera's choice when it cannot; frames then come
    // at the size it chose) at up to `framesPerSecond`. False when it cannot start.
    virtual bool start(CameraSize size, int framesPerSecond, CameraFrameCallback callback) = 0;
    // Stops delivery and joins the delivery thread: no callback runs once this returns.
    virtual void stop() = 0;
};

// The system's cameras in a fixed order. Thread-safe.
class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    // Cameras present now.
    virtual int count() = 0;
    // The name of camera `index` (UTF-8); false when there is no such camera.
    virtual bool name(int index, std::string& out) = 0;
    // Opens camera `index`; null when it is absent or cannot be opened.
    virtual std::unique_ptr<CameraDevice> open(int index) = 0;
};

// The backend in force: the one a test installed, else one synthetic camera when the
// environment's KORVANI_CAMERA says "synthetic" or "synthetic:PATTERN", else the V4L2 backend
// over /dev.
CameraBackend& cameraBackend();
// Whether a KORVANI_CAMERA value (null when unset) asks for the synthetic camera, and with
// which pattern (0 when none is given). Anything else leaves the system's cameras.
bool syntheticCameraWanted(const char* setting, int& pattern);
// Installs `backend` (borrowed; it must outlive every use) or restores V4L2 with nullptr.
void setCameraBackend(CameraBackend* backend);

// The engine lists at most this many cameras.
constexpr int kMaxListedCameras = 4;
// Cameras of `backend` as the engine lists them: at most kMaxListedCameras.
int listedCameraCount(CameraBackend& backend);
// Copies the name of listed camera `index` into `buffer` (at most capacity - 1 bytes and a
// zero byte): 0 when found, -1 when not (the buffer is then untouched).
int listedCameraName(CameraBackend& backend, int index, char* buffer, size_t capacity);

}  // namespace platform
