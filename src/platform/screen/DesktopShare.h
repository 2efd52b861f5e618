// What screen sharing needs of the desktop: the display's size, a capture of a rectangle
// sampled every s-th pixel (s a power of two) into packed 32-bit pixels, the rectangles that
// changed since the last call, the injection of a viewer's keys and pointer, and keeping the
// display awake while it is shared. The X11 forms live in X11DesktopShare.h; tests drive the
// scripted source and the recording injector below.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen/ScreenSource.h"

namespace platform {

// Pixels of a capture: 32 bits, bytes in memory blue, green, red, then one unused byte.
class DesktopSource {
public:
    virtual ~DesktopSource() = default;
    // Width and height of the display in pixels; 0 x 0 when there is none.
    virtual int displayWidth() = 0;
    virtual int displayHeight() = 0;
    // Fills `out` (width x height pixels, rows packed) with display pixel (x + j*s, y + i*s)
    // for row i and column j. Parts beyond the display keep their previous content. False,
    // with `out` untouched, when the display cannot be read.
    virtual bool capture(int x, int y, int width, int height, int s, uint32_t* out) = 0;
    // Display rectangles changed since the last call, in display coordinates.
    virtual std::vector<ScreenRect> takeChanges() = 0;
};

// Viewer input in display coordinates.
class InputInjector {
public:
    virtual ~InputInjector() = default;
    // A key by its X key symbol; a symbol the keyboard cannot produce is dropped.
    virtual void key(uint32_t keysym, bool down) = 0;
    // Moves the pointer to (x, y) with the buttons of `buttons` down: bit 0 left, bit 1
    // middle, bit 2 right.
    virtual void pointer(int x, int y, int buttons) = 0;
    // One wheel step, up or down.
    virtual void scroll(bool up) = 0;
};

// Keeps the display from blanking while it exists; `undim` wakes it before an injected event.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void undim() = 0;
};

// A display of scripted frames and scripted changes. Thread-safe.
class ScriptedDesktopSource final : public DesktopSource {
public:
    ScriptedDesktopSource(int width, int height, uint32_t fill = 0);
    // Sets one display pixel, or a rectangle of one colour, without recording a change.
    void setPixel(int x, int y, uint32_t value);
    void fill(const ScreenRect& r, uint32_t value);
    // Queues a change for the next takeChanges.
    void addChange(const ScreenRect& r);
    // While set, capture fails.
    void setFailing(bool failing);
    int captureCount() const;

    int displayWidth() override;
    int displayHeight() override;
    bool capture(int x, int y, int width, int height, int s, uint32_t* out) override;
    std::vector<ScreenRect> takeChanges() override;

private:
    mutable std::mutex lock_;
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
    std::vector<ScreenRect> changes_;
    bool failing_ = false;
    int captures_ = 0;
};

// Writes down every injected event and undim. Thread-safe.
class RecordingInjector final : public InputInjector, public KeepAwake {
public:
    struct Event {
        enum Kind { Key, Pointer, Scroll, Undim } kind;
        uint32_t keysym;  // Key
        bool down;        // Key; Scroll: up
        int x, y, buttons;  // Pointer
    };
    void key(uint32_t keysym, bool down) override;
    void pointer(int x, int y, int buttons) override;
    void scroll(bool up) override;
    void undim() override;
    // Events so far, undims left out unless asked for.
    std::vector<Event> events(bool withUndim = false) const;
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace platform
