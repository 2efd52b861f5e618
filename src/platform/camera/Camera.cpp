/*
 * Decides which camera backend is in force and gives a bounded view of its cameras.
 * cameraBackend() returns the installed backend, or else one picked from the environment on first
 * need and then kept. The listing helpers work on the backend they are passed, and the name lookup
 * checks its index against the same clamped count that callers are told.
 */
#include "platform/camera/Camera.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/V4L2Camera.h"

namespace platform {
namespace {

std::atomic<CameraBackend*> g_backend{nullptr};

// "synthetic" or "synthetic:PATTERN" in KORVANI_CAMERA: one synthetic camera instead of the
// system's, for developers and the end-to-end tests on machines without a camera.
constexpr const char* kCameraVariable = "KORVANI_CAMERA";

CameraBackend* syntheticFromEnvironment() {
    int pattern = 0;
    if (!syntheticCameraWanted(std::getenv(kCameraVariable), pattern)) return nullptr;
    static SyntheticCameraBackend backend;
    // The static's initializer runs once, so the camera is added a single time.
    static const int added = [&] {
        SyntheticCameraSpec spec;
        spec.name = "Synthetic camera";
        spec.sizes = {{1280, 720}, {640, 480}, {320, 240}};
        spec.defaultSize = {640, 480};
        spec.pattern = pattern;
        return backend.add(spec);
    }();
    (void)added;
    return &backend;
}

CameraBackend& systemBackend() {
    // The environment is read on the first call only; changing the variable later has no effect.
    static CameraBackend* const synthetic = syntheticFromEnvironment();
    if (synthetic) return *synthetic;
    static V4L2CameraBackend backend;
    return backend;
}

}  // namespace

bool syntheticCameraWanted(const char* setting, int& pattern) {
    pattern = 0;
    if (!setting) return false;
    static constexpr char kSynthetic[] = "synthetic";
    const size_t n = sizeof(kSynthetic) - 1;
    if (std::strncmp(setting, kSynthetic, n) != 0) return false;
    if (setting[n] == '\0') return true;
    // The digit test is needed because strtol also takes blanks and signs. "synthetic:12" gives
    // 12, while "synthetic:", "synthetic:-1", "synthetic:3x" and "synthetic:1001" are refused with
    // the pattern left at 0.
    if (setting[n] != ':' || setting[n + 1] < '0' || setting[n + 1] > '9') return false;
    char* end = nullptr;
    const long value = std::strtol(setting + n + 1, &end, 10);
    if (*end != '\0' || value > 1000) return false;
    pattern = int(value);
    return true;
}

CameraBackend& cameraBackend() {
    CameraBackend* b = g_backend.load(std::memory_order_acquire);
    return b ? *b : systemBackend();
}

void setCameraBackend(CameraBackend* backend) {
    // Release here pairs with the acquire in cameraBackend(), so a thread that sees the pointer
    // also sees the backend fully built.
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
