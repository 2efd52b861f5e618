// Pictures of the screens: their geometry and a grab of a rectangle of one screen into 32-bit
// pixels. The screen annotation and screen sharing read the screens through it; tests install
// a synthetic source or use the X11 one on an Xvfb display of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Rows top to bottom without padding; each pixel 0xFFRRGGBB.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // The pixel at (x, y); 0 outside the image.
    uint32_t pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
};

// Any thread; an implementation serialises its own calls.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual int screenCount() = 0;
    // Screen `index` in desktop coordinates; an empty rectangle for an unknown screen.
    virtual ScreenRect geometry(int index) = 0;
    // Copies `rect` (in the screen's own coordinates) of screen `index` into `out`. A width or
    // height of -1 reaches to the screen's edge; the rectangle is cut to the screen. False, with
    // `out` empty, when nothing of it lies on the screen or the screen cannot be read.
    virtual bool grab(int index, const ScreenRect& rect, ScreenImage& out) = 0;
};

// The source in force: the installed one, else the X11 source of $DISPLAY, opened on first
// use and kept for the process; null when neither exists.
ScreenSource* screenSource();

// Installs `source` (borrowed; it must outlive every use) or, with nullptr, returns to the
// default.
void setScreenSource(ScreenSource* source);

// Cuts `rect` (-1 extents reaching to the edge) to a screen of `width` x `height`; false when
// nothing is left.
bool clipToScreen(const ScreenRect& rect, int width, int height, ScreenRect& out);

// A source that tests drive: screens of given pictures, which may change between grabs, and
// a count of the grabs made. Thread-safe.
class SyntheticScreenSource final : public ScreenSource {
public:
    SyntheticScreenSource();
    ~SyntheticScreenSource() override;
    SyntheticScreenSource(const SyntheticScreenSource&) = delete;
    SyntheticScreenSource& operator=(const SyntheticScreenSource&) = delete;

    // Sets (or adds, for the next index) screen `index` to `picture`, placed at (x, y) of the
    // desktop.
    void setScreen(int index, const ScreenImage& picture, int x = 0, int y = 0);
    // A picture of one colour.
    static ScreenImage solid(int width, int height, uint32_t argb);
    // Grabs answered so far, successful or not.
    int grabCount() const;

    int screenCount() override;
    ScreenRect geometry(int index) override;
    bool grab(int index, const ScreenRect& rect, ScreenImage& out) override;

private:
    struct State;
    State* state_;
};

}  // namespace platform
