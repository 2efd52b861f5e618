// A drawing surface for decoded video inside a native view (a QWidget* on Linux). The video
// library converts each picture to 32-bit pixels stored blue, green, red, alpha, rows top
// down, and hands them here; the surface shows them on the main thread.
//
// Threads: create, setParent and destruction on the main thread; draw (and the picture calls)
// from any one thread at a time. A draw copies the picture and queues it to the main thread
// without waiting; a queued picture is dropped when its surface or view is gone before it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    // Moves the surface into `view` (null: into none; nothing is shown).
    virtual void setParent(void* view) = 0;
    // Queues a copy of `size` bytes (width x height x 4) for showing; false when nothing was queued.
    virtual bool draw(const uint8_t* bgra, uint32_t size, int width, int height) = 0;
    // The parent view's size; false without a parent.
    virtual bool parentSize(int& width, int& height) = 0;
    // Whether a picture drawn can be seen at all; nothing need be converted for one that cannot.
    virtual bool canShow() { return true; }
    // Where to write the next picture of width x height pixels (as for draw; rows `stride` bytes
    // apart), so that it is converted straight into the surface's own memory; null when there is
    // none. presentPicture then shows it, as draw would.
    virtual uint8_t* beginPicture(int width, int height, int& stride);
    virtual bool presentPicture();

private:
    // What the default picture calls write into; they then draw it.
    std::vector<uint8_t> staged_;
    int stagedWidth_ = 0;
    int stagedHeight_ = 0;
};

using VideoSurfaceFactory = std::unique_ptr<VideoSurface> (*)(void* view);

// A surface from the installed factory (the synthetic one when none is installed).
std::unique_ptr<VideoSurface> createVideoSurface(void* view);
// Installs `factory` for every later surface, or restores the synthetic one with nullptr.
void setVideoSurfaceFactory(VideoSurfaceFactory factory);

// The view a synthetic surface is placed in: only its size.
struct SyntheticVideoParent {
    int width = 0;
    int height = 0;
};

// Offscreen surface for tests: keeps the last picture at once (no main-thread hand-off) and
// counts the draws. The view given to it is a SyntheticVideoParent* (or null). Thread-safe.
class SyntheticVideoSurface final : public VideoSurface {
public:
    explicit SyntheticVideoSurface(void* view);
    ~SyntheticVideoSurface() override;
    void setParent(void* view) override;
    bool draw(const uint8_t* bgra, uint32_t size, int width, int height) override;
    bool parentSize(int& width, int& height) override;

    int draws() const;
    void* parent() const;
    // The last picture and its size.
    std::vector<uint8_t> lastPicture(int* width = nullptr, int* height = nullptr) const;

    // The synthetic surface a render made most recently (for tests reaching into a render).
    static SyntheticVideoSurface* lastCreated();

private:
    mutable std::mutex lock_;
    SyntheticVideoParent* parent_ = nullptr;
    std::vector<uint8_t> picture_;
    int width_ = 0;
    int height_ = 0;
    int draws_ = 0;
};

}  // namespace platform
