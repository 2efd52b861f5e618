/*
 * Plays the desktop's part in memory. The scripted source holds a pixel array that tests paint and
 * capture samples, beside a separate queue of changes: painting reports no change, so a test adds
 * one itself where it wants takeChanges to return it. The injector appends keys, pointer moves,
 * wheel steps and undims to one list, which keeps their order. Every public call after
 * construction takes the object's lock.
 */
#include "platform/screen/DesktopShare.h"

#include <algorithm>

namespace platform {

// Negative sizes become 0, giving an empty display. The pixel array is sized from the members, not
// the arguments, which works because both are declared before it.
ScriptedDesktopSource::ScriptedDesktopSource(int width, int height, uint32_t fill)
    : width_(std::max(0, width)), height_(std::max(0, height)), pixels_(size_t(width_) * size_t(height_), fill) {}

void ScriptedDesktopSource::setPixel(int x, int y, uint32_t value) {
    std::lock_guard<std::mutex> g(lock_);
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * size_t(width_) + size_t(x)] = value;
}

void ScriptedDesktopSource::fill(const ScreenRect& r, uint32_t value) {
    std::lock_guard<std::mutex> g(lock_);
    ScreenRect c;
    if (!clipToScreen(r, width_, height_, c)) return;
    for (int y = c.y; y < c.y + c.height; ++y)
        std::fill_n(pixels_.begin() + long(y) * width_ + c.x, c.width, value);
}

void ScriptedDesktopSource::addChange(const ScreenRect& r) {
    std::lock_guard<std::mutex> g(lock_);
    changes_.push_back(r);
}

void ScriptedDesktopSource::setFailing(bool failing) {
    std::lock_guard<std::mutex> g(lock_);
    failing_ = failing;
}

int ScriptedDesktopSource::captureCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return captures_;
}

int ScriptedDesktopSource::displayWidth() {
    std::lock_guard<std::mutex> g(lock_);
    return width_;
}

int ScriptedDesktopSource::displayHeight() {
    std::lock_guard<std::mutex> g(lock_);
    return height_;
}

bool ScriptedDesktopSource::capture(int x, int y, int width, int height, int s, uint32_t* out) {
    std::lock_guard<std::mutex> g(lock_);
    // Counted before the checks, so failed captures count too.
    ++captures_;
    if (failing_ || !out || s < 1) return false;
    for (int i = 0; i < height; ++i) {
        const long sy = long(y) + long(i) * s;
        if (sy < 0 || sy >= height_) continue;
        for (int j = 0; j < width; ++j) {
            // With x = -2, s = 4 and width = 3 the columns sampled are -2, 2 and 6: the first is
            // skipped and keeps what `out` held, the others are copied if the display is wide
            // enough. The sum is made in long so that a far column does not overflow int.
            const long sx = long(x) + long(j) * s;
            if (sx < 0 || sx >= width_) continue;
            out[size_t(i) * size_t(width) + size_t(j)] = pixels_[size_t(sy) * size_t(width_) + size_t(sx)];
        }
    }
    return true;
}

std::vector<ScreenRect> ScriptedDesktopSource::takeChanges() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<ScreenRect> out;
    // The swap empties the queue under the lock, so each change is handed out once.
    out.swap(changes_);
    return out;
}

void RecordingInjector::key(uint32_t keysym, bool down) {
    std::lock_guard<std::mutex> g(lock_);
    events_.push_back(Event{Event::Key, keysym, down, 0, 0, 0});
}

void RecordingInjector::pointer(int x, int y, int buttons) {
    std::lock_guard<std::mutex> g(lock_);
    events_.push_back(Event{Event::Pointer, 0, false, x, y, buttons});
}

void RecordingInjector::scroll(bool up) {
    std::lock_guard<std::mutex> g(lock_);
    // The direction is stored in the event's `down` field: true is a step up.
    events_.push_back(Event{Event::Scroll, 0, up, 0, 0, 0});
}

void RecordingInjector::undim() {
    std::lock_guard<std::mutex> g(lock_);
    events_.push_back(Event{Event::Undim, 0, false, 0, 0, 0});
}

std::vector<RecordingInjector::Event> RecordingInjector::events(bool withUndim) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Event> out;
    for (const Event& e : events_)
        if (withUndim || e.kind != Event::Undim) out.push_back(e);
    return out;
}

void RecordingInjector::clear() {
    std::lock_guard<std::mutex> g(lock_);
    events_.clear();
}

}  // namespace platform
