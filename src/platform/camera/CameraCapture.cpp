/*
 * Turns a wanted size into one the camera can run at, then passes its frames to the caller's
 * callback. start() opens the camera, lets ChooseCapturePreset() settle the capture size and
 * starts delivery; from then on deliver() runs on the camera's thread, reading the size, callback
 * and buffer that start() prepared. Those stay fixed until stop() has joined that thread.
 */
#include "platform/camera/CameraCapture.h"

#include <cstring>
#include <utility>

namespace platform {
namespace {

struct Tier {
    CameraSize size;
    const char* name;  // in the try lines; null: the try writes no line
};
const Tier kTiers[] = {
    {{1280, 720}, "1280*720"}, {{960, 540}, "960*540"}, {{640, 480}, "640*480"},
    {{352, 288}, "352*288"},   {{320, 240}, nullptr},
};
constexpr CameraSize kLowSize{192, 144};

// The first tier that holds `s`; -1 below the smallest.
int StartingTier(CameraSize s) {
    // A tier is chosen when the wanted size exceeds the next lower one in either direction. 640 x
    // 480 doesn't exceed 960 x 540 or 640 x 480 but does exceed 352 x 288, so it gets index 2.
    // 1920 x 1080 starts at index 0, and -1 needs both sides within 192 x 144.
    for (int i = 0; i < int(sizeof kTiers / sizeof kTiers[0]); ++i) {
        const Tier* next = i + 1 < int(sizeof kTiers / sizeof kTiers[0]) ? &kTiers[i + 1] : nullptr;
        const CameraSize below = next ? next->size : kLowSize;
        if (s.height > below.height || s.width > below.width) return i;
    }
    return -1;
}

}  // namespace

CapturePresetChoice ChooseCapturePreset(CameraSize wanted, const CameraDevice& camera, CameraLogFunc log) {
    if (log) log("bCapture is true, capWidth is %d, capHeight is %d.\n", wanted.width, wanted.height);
    const int first = StartingTier(wanted);
    if (first < 0) return {CapturePresetChoice::kNone, wanted};
    for (int i = first; i < int(sizeof kTiers / sizeof kTiers[0]); ++i) {
        const bool ok = camera.supports(kTiers[i].size);
        if (log && kTiers[i].name)
            log("Try AVCaptureSessionPreset%s, %s.\n", kTiers[i].name, ok ? "supported" : "not supported");
        if (ok) return {CapturePresetChoice::kTier, kTiers[i].size};
    }
    return {CapturePresetChoice::kLow, kLowSize};
}

CameraCapture::CameraCapture(CameraBackend& backend, CameraLogFunc log) : backend_(backend), log_(log) {}

CameraCapture::~CameraCapture() {
    stop();
}

bool CameraCapture::start(int index, CameraSize wanted, int framesPerSecond, CameraFrameCallback callback) {
    if (camera_) {
        if (log_) log_("Already capturing\n");
        return false;
    }
    // Held locally until delivery has started, so every failure closes the camera again and leaves
    // capturing() false.
    std::unique_ptr<CameraDevice> camera = backend_.open(index);
    if (!camera) {
        if (log_) log_("Failed to get valide capture device\n");
        return false;
    }
    const CapturePresetChoice choice = ChooseCapturePreset(wanted, *camera, log_);
    CameraSize open;
    switch (choice.kind) {
        case CapturePresetChoice::kTier:
            open = captureSize_ = choice.size;
            break;
        case CapturePresetChoice::kLow:
            captureSize_ = choice.size;
            // The camera runs at a larger size here while captureSize_ stays at 192 x 144;
            // deliver() cuts the difference away.
            open = camera->smallestHolding(choice.size);
            break;
        case CapturePresetChoice::kNone:
            open = captureSize_ = camera->defaultSize();
            break;
    }
    // The callback and the buffer must be ready before the camera starts, because a frame may
    // arrive before its start() returns.
    callback_ = std::move(callback);
    cut_.assign(size_t(captureSize_.width) * size_t(captureSize_.height) * 4, 0);
    if (!camera->start(open, framesPerSecond,
                       [this](const uint8_t* bgra, int w, int h) { deliver(bgra, w, h); })) {
        if (log_) log_("Failed to get video input: %s\n", "the camera did not start");
        callback_ = nullptr;
        return false;
    }
    camera_ = std::move(camera);
    return true;
}

void CameraCapture::stop() {
    if (!camera_) return;
    // This joins the delivery thread, so it must come before the callback is cleared, and stop()
    // must not be called from the callback.
    camera_->stop();
    camera_.reset();
    callback_ = nullptr;
    if (log_) log_("Video capture stopped\n");
}

void CameraCapture::deliver(const uint8_t* bgra, int width, int height) {
    const int cw = captureSize_.width, ch = captureSize_.height;
    const bool holds = width >= cw && height >= ch;
    // A frame smaller than the capture size in either direction can't be cut, so it goes on whole
    // at its own size.
    if (!holds || (width == cw && height == ch) || cut_.empty()) {
        callback_(bgra, width, height);
        return;
    }
    const size_t row = size_t(cw) * 4;
    // Half the surplus is skipped on each side: cutting 192 x 144 from 320 x 240 skips 48 rows and
    // 64 pixels, an offset of (48 x 320 + 64) x 4 = 61696 bytes.
    const uint8_t* from = bgra + (size_t((height - ch) / 2) * size_t(width) + size_t((width - cw) / 2)) * 4;
    for (int y = 0; y < ch; ++y) std::memcpy(&cut_[size_t(y) * row], from + size_t(y) * size_t(width) * 4, row);
    callback_(cut_.data(), cw, ch);
}

}  // namespace platform
