// The drawing view of the screen-sharing viewer inside a native view (a QWidget* on Linux):
// it shows a frame of 32-bit pixels (blue, green, red, one unused byte in memory, rows top
// down) scaled into a drawing rectangle given in the view's coordinates, and takes no
// keyboard or mouse input.
//
// Threads: made, used and destroyed on the viewer's worker thread. Whatever changes what is
// on screen runs on the main thread: the surface hands it over with the platform's main-thread
// post and never waits for it. A drawn frame is copied first, so the picture shown never
// points at bytes the worker goes on rewriting.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Left, top, right, bottom.
struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ViewRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class ScreenViewSurface {
public:
    // Removes the view from its parent.
    virtual ~ScreenViewSurface() = default;
    // Where the frame is drawn, in the view's coordinates (it may reach outside the view).
    virtual void setDstRect(const ViewRect& rect) = 0;
    // The size and bits per pixel of the frames to come.
    virtual void setVideoFormat(int width, int height, int bitsPerPixel) = 0;
    // The part of the frame that lies inside the view.
    virtual void setVideoRect(const ViewRect& rect) = 0;
    // The view's size; false while it is not known.
    virtual bool getWindowSize(int* width, int* height) = 0;
    // Shows a copy of `length` bytes (width x height x 4) of the frame.
    virtual void draw(const uint8_t* frame, uint32_t length, int width, int height) = 0;
};

using ScreenViewSurfaceFactory = std::unique_ptr<ScreenViewSurface> (*)(void* parentView);

// A surface in `parentView` from the installed factory (the synthetic one when none is
// installed); null when no view can be made there.
std::unique_ptr<ScreenViewSurface> createScreenViewSurface(void* parentView);
// Installs `factory` for every later surface, or restores the synthetic one with nullptr.
void setScreenViewSurfaceFactory(ScreenViewSurfaceFactory factory);

// The view a synthetic surface is placed in: its size, and whether a view can be made in it.
struct SyntheticScreenParent {
    int width = 0;
    int height = 0;
    bool refuse = false;
};

// Offscreen surface for tests: keeps the last frame, the drawing and the source rectangles
// at once. Its parent is a SyntheticScreenParent* (null or refusing: no surface). Thread-safe.
class SyntheticScreenViewSurface final : public ScreenViewSurface {
public:
    explicit SyntheticScreenViewSurface(SyntheticScreenParent* parent);
    ~SyntheticScreenViewSurface() override;
    void setDstRect(const ViewRect& rect) override;
    void setVideoFormat(int width, int height, int bitsPerPixel) override;
    void setVideoRect(const ViewRect& rect) override;
    bool getWindowSize(int* width, int* height) override;
    void draw(const uint8_t* frame, uint32_t length, int width, int height) override;

    ViewRect dstRect() const;
    ViewRect videoRect() const;
    int draws() const;
    // The last frame drawn and its size.
    std::vector<uint8_t> lastFrame(int* width = nullptr, int* height = nullptr) const;

    // The synthetic surface made most recently and still alive, or null.
    static SyntheticScreenViewSurface* lastCreated();
    // Synthetic surfaces made so far.
    static int created();

private:
    mutable std::mutex lock_;
    SyntheticScreenParent* parent_;
    ViewRect dst_, video_;
    std::vector<uint8_t> frame_;
    int width_ = 0, height_ = 0, draws_ = 0;
};

}  // namespace platform
