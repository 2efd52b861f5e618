/*
 * Answers grabs from pictures held in memory, so that callers can run without a display.
 * setScreen() stores a picture with its desktop position, and geometry() and grab() look it up by
 * index. One mutex guards the screens and the counter, so a grab sees a picture from before or
 * after a replacement, never a mix of both.
 */
#include <mutex>

#include "platform/screen/ScreenSource.h"

namespace platform {

struct SyntheticScreenSource::State {
    struct Screen {
        ScreenImage picture;
        int x = 0;
        int y = 0;
    };
    mutable std::mutex lock;
    std::vector<Screen> screens;
    int grabs = 0;
};

SyntheticScreenSource::SyntheticScreenSource() : state_(new State) {}

SyntheticScreenSource::~SyntheticScreenSource() {
    delete state_;
}

void SyntheticScreenSource::setScreen(int index, const ScreenImage& picture, int x, int y) {
    std::lock_guard<std::mutex> g(state_->lock);
    // Screens are added without gaps: with two present, index 1 replaces, index 2 appends and
    // index 3 is ignored.
    if (index < 0 || size_t(index) > state_->screens.size()) return;
    if (size_t(index) == state_->screens.size()) state_->screens.emplace_back();
    state_->screens[size_t(index)] = State::Screen{picture, x, y};
}

ScreenImage SyntheticScreenSource::solid(int width, int height, uint32_t argb) {
    ScreenImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), argb);
    return image;
}

int SyntheticScreenSource::grabCount() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->grabs;
}

int SyntheticScreenSource::screenCount() {
    std::lock_guard<std::mutex> g(state_->lock);
    return int(state_->screens.size());
}

ScreenRect SyntheticScreenSource::geometry(int index) {
    std::lock_guard<std::mutex> g(state_->lock);
    if (index < 0 || size_t(index) >= state_->screens.size()) return ScreenRect{};
    const State::Screen& s = state_->screens[size_t(index)];
    return ScreenRect{s.x, s.y, s.picture.width, s.picture.height};
}

bool SyntheticScreenSource::grab(int index, const ScreenRect& rect, ScreenImage& out) {
    std::lock_guard<std::mutex> g(state_->lock);
    // Counted ahead of the early returns, which is what makes refused grabs count.
    ++state_->grabs;
    out = ScreenImage{};
    if (index < 0 || size_t(index) >= state_->screens.size()) return false;
    const ScreenImage& picture = state_->screens[size_t(index)].picture;
    ScreenRect r;
    if (!clipToScreen(rect, picture.width, picture.height, r)) return false;
    out.width = r.width;
    out.height = r.height;
    out.pixels.reserve(size_t(r.width) * size_t(r.height));
    for (int y = r.y; y < r.y + r.height; ++y) {
        // Source rows lie picture.width apart though only r.width pixels are taken: r = {2, 1, 3,
        // 2} in a picture 10 wide copies pixels 12 to 14, then 22 to 24.
        const uint32_t* row = picture.pixels.data() + size_t(y) * size_t(picture.width);
        out.pixels.insert(out.pixels.end(), row + r.x, row + r.x + r.width);
    }
    return true;
}

}  // namespace platform
