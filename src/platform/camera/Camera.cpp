#include "platform/camera/Camera.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/camera/V4L2Camera.h"

namespace platform {
namespace {

std::atomic<CameraBackend*> g_backend{nullptr};

CameraBackend& systemBackend() {
    static V4L2CameraBackend backend;
    return backend;
}

}  // namespace

CameraBackend& cameraBackend() {
    CameraBackend* b = g_backend.load(std::memory_order_acquire);
    return b ? *b : systemBackend();
}

void setCameraBackend(CameraBackend* backend) {
    g_backend.store(backend, std::memory_order_release);
}

int listedCameraCount(CameraBackend& backend) {
    return std::clamp(backend.count(), 0, kMaxListedCameras);
}

int listedCameraName(CameraBackend& backend, int index, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0 || index < 0 || index >= listedCameraCount(backend)) return -1;
    std::string name;
    if (!backend.name(index, name)) return -1;
    const size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return 0;
}

}  // namespace platform
