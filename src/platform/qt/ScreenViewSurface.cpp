/*
 * Makes drawing surfaces through an installed factory and, without one, offscreen surfaces that
 * record what they are given. The factory, the newest synthetic surface and the count are atomics
 * shared by all threads, while each surface guards its own record with its lock. Tests reach a
 * surface made deep inside the viewer through lastCreated and read back its state.
 */
#include "platform/qt/ScreenViewSurface.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<ScreenViewSurfaceFactory> g_factory{nullptr};
std::atomic<SyntheticScreenViewSurface*> g_last{nullptr};
std::atomic<int> g_created{0};

}  // namespace

std::unique_ptr<ScreenViewSurface> createScreenViewSurface(void* parentView) {
    if (ScreenViewSurfaceFactory f = g_factory.load()) return f(parentView);
    // What parentView must point to depends on the factory: with none installed it is taken for a
    // SyntheticScreenParent, and a pointer to anything else would be misread.
    auto* parent = static_cast<SyntheticScreenParent*>(parentView);
    if (!parent || parent->refuse) return nullptr;
    return std::make_unique<SyntheticScreenViewSurface>(parent);
}

void setScreenViewSurfaceFactory(ScreenViewSurfaceFactory factory) {
    g_factory.store(factory);
}

SyntheticScreenViewSurface::SyntheticScreenViewSurface(SyntheticScreenParent* parent) : parent_(parent) {
    g_last.store(this);
    g_created++;
}

SyntheticScreenViewSurface::~SyntheticScreenViewSurface() {
    SyntheticScreenViewSurface* self = this;
    // Clears the entry only if it still names this surface. With A made and then B, destroying A
    // leaves B in place. The local copy is needed because a failed exchange writes the current
    // value into it.
    g_last.compare_exchange_strong(self, nullptr);
}

void SyntheticScreenViewSurface::setDstRect(const ViewRect& rect) {
    std::lock_guard<std::mutex> g(lock_);
    dst_ = rect;
}

void SyntheticScreenViewSurface::setVideoFormat(int width, int height, int) {
    std::lock_guard<std::mutex> g(lock_);
    width_ = width;
    height_ = height;
}

void SyntheticScreenViewSurface::setVideoRect(const ViewRect& rect) {
    std::lock_guard<std::mutex> g(lock_);
    video_ = rect;
}

bool SyntheticScreenViewSurface::getWindowSize(int* width, int* height) {
    std::lock_guard<std::mutex> g(lock_);
    *width = parent_->width;
    *height = parent_->height;
    return true;
}

void SyntheticScreenViewSurface::draw(const uint8_t* frame, uint32_t length, int width, int height) {
    if (!frame) return;
    std::lock_guard<std::mutex> g(lock_);
    // Copied, as the caller may rewrite its buffer after the call. A null frame returns earlier
    // and is not counted as a draw.
    frame_.assign(frame, frame + length);
    width_ = width;
    height_ = height;
    draws_++;
}

ViewRect SyntheticScreenViewSurface::dstRect() const {
    std::lock_guard<std::mutex> g(lock_);
    return dst_;
}

ViewRect SyntheticScreenViewSurface::videoRect() const {
    std::lock_guard<std::mutex> g(lock_);
    return video_;
}

int SyntheticScreenViewSurface::draws() const {
    std::lock_guard<std::mutex> g(lock_);
    return draws_;
}

std::vector<uint8_t> SyntheticScreenViewSurface::lastFrame(int* width, int* height) const {
    std::lock_guard<std::mutex> g(lock_);
    if (width) *width = width_;
    if (height) *height = height_;
    return frame_;
}

SyntheticScreenViewSurface* SyntheticScreenViewSurface::lastCreated() {
    return g_last.load();
}

int SyntheticScreenViewSurface::created() {
    return g_created.load();
}

}  // namespace platform
