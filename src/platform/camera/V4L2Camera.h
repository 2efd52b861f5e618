// The cameras of a Linux system through Video4Linux2: every /dev/videoN that captures video,
// streams through memory-mapped buffers and delivers YUYV or Motion-JPEG frames, in the order
// of N. Frames are turned into BGRA with libyuv on the camera's delivery thread.
#pragma once

#include <string>
#include <vector>

#include "platform/camera/Camera.h"

namespace platform {

class V4L2CameraBackend final : public CameraBackend {
public:
    // Looks for devices in `folder` (the system's is "/dev").
    explicit V4L2CameraBackend(std::string folder = "/dev");

    int count() override;
    bool name(int index, std::string& out) override;
    std::unique_ptr<CameraDevice> open(int index) override;

    struct Found {
        std::string path;
        std::string name;
    };
    // The capture devices present now, in order.
    std::vector<Found> scan() const;

private:
    const std::string folder_;
};

}  // namespace platform
