/*
 * Hands out video surfaces, supplies the default picture path, and implements a surface that lives
 * in memory. createVideoSurface prefers the installed factory and otherwise builds a synthetic
 * surface, which it records in an atomic pointer. On the default path beginPicture sizes a staging
 * buffer, the caller writes pixels into it, and presentPicture passes it to draw.
 */
#include "platform/videoview/VideoSurface.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<VideoSurfaceFactory> g_factory{nullptr};
std::atomic<SyntheticVideoSurface*> g_lastSynthetic{nullptr};

}  // namespace

std::unique_ptr<VideoSurface> createVideoSurface(void* view) {
    if (VideoSurfaceFactory f = g_factory.load()) return f(view);
    auto surface = std::make_unique<SyntheticVideoSurface>(view);
    // Not owning: the caller holds the surface, and the destructor takes the pointer back out.
    g_lastSynthetic.store(surface.get());
    return surface;
}

void setVideoSurfaceFactory(VideoSurfaceFactory factory) { g_factory.store(factory); }

uint8_t* VideoSurface::beginPicture(int width, int height, int& stride) {
    if (width <= 0 || height <= 0) return nullptr;
    // Four bytes per pixel and no row padding: 640 x 480 gives 1228800 bytes with a stride of
    // 2560.
    staged_.resize(size_t(width) * size_t(height) * 4);
    stagedWidth_ = width;
    stagedHeight_ = height;
    stride = width * 4;
    return staged_.data();
}

bool VideoSurface::presentPicture() {
    // The buffer is kept after a present, so a second call draws the same picture again.
    if (staged_.empty()) return false;
    return draw(staged_.data(), uint32_t(staged_.size()), stagedWidth_, stagedHeight_);
}

SyntheticVideoSurface::SyntheticVideoSurface(void* view) : parent_(static_cast<SyntheticVideoParent*>(view)) {}

SyntheticVideoSurface::~SyntheticVideoSurface() {
    SyntheticVideoSurface* self = this;
    // Resets the pointer only while it still names this surface; if a newer one was recorded
    // since, the exchange fails and leaves that one in place.
    g_lastSynthetic.compare_exchange_strong(self, nullptr);
}

void SyntheticVideoSurface::setParent(void* view) {
    std::lock_guard<std::mutex> guard(lock_);
    parent_ = static_cast<SyntheticVideoParent*>(view);
}

bool SyntheticVideoSurface::draw(const uint8_t* bgra, uint32_t size, int width, int height) {
    if (!bgra || size == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    picture_.assign(bgra, bgra + size);
    width_ = width;
    height_ = height;
    ++draws_;
    return true;
}

bool SyntheticVideoSurface::parentSize(int& width, int& height) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!parent_) return false;
    width = parent_->width;
    height = parent_->height;
    return true;
}

int SyntheticVideoSurface::draws() const {
    std::lock_guard<std::mutex> guard(lock_);
    return draws_;
}

void* SyntheticVideoSurface::parent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return parent_;
}

std::vector<uint8_t> SyntheticVideoSurface::lastPicture(int* width, int* height) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (width) *width = width_;
    if (height) *height = height_;
    return picture_;
}

SyntheticVideoSurface* SyntheticVideoSurface::lastCreated() { return g_lastSynthetic.load(); }

}  // namespace platform
