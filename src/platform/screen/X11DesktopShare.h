// The desktop of an X display for screen sharing: the root window read with XShmGetImage
// (XGetImage when shared memory is not to be had), changes from the Damage extension, input
// through XTEST, and the screen saver suspended while the keep-awake object exists. Each
// object holds its own display connection, so whatever a process leaves set ends with it.
// Each object is used on one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/screen/DesktopShare.h"

namespace platform {

class X11DesktopSource final : public DesktopSource {
public:
    // `display`: an X display name; empty for $DISPLAY. Without a server the display is
    // 0 x 0 and every capture fails.
    explicit X11DesktopSource(const std::string& display = std::string());
    ~X11DesktopSource() override;
    X11DesktopSource(const X11DesktopSource&) = delete;
    X11DesktopSource& operator=(const X11DesktopSource&) = delete;
    bool isOpen() const;
    // Whether captures go through shared memory (false after a fallback).
    bool usesShm() const;

    int displayWidth() override;
    int displayHeight() override;
    bool capture(int x, int y, int width, int height, int s, uint32_t* out) override;
    std::vector<ScreenRect> takeChanges() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class XTestInjector final : public InputInjector {
public:
    explicit XTestInjector(const std::string& display = std::string());
    ~XTestInjector() override;
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;
    bool isOpen() const;

    void key(uint32_t keysym, bool down) override;
    void pointer(int x, int y, int buttons) override;
    void scroll(bool up) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class X11KeepAwake final : public KeepAwake {
public:
    explicit X11KeepAwake(const std::string& display = std::string());
    ~X11KeepAwake() override;
    X11KeepAwake(const X11KeepAwake&) = delete;
    X11KeepAwake& operator=(const X11KeepAwake&) = delete;
    bool isOpen() const;
    void undim() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
