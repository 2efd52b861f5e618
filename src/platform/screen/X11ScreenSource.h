// The screens of an X display, read with XGetImage on each screen's root window. Opening the
// display may fail (no server): then there are no screens and every grab fails.
#pragma once

#include <memory>
#include <string>

#include "platform/screen/ScreenSource.h"

namespace platform {

class X11ScreenSource final : public ScreenSource {
public:
    // `display`: an X display name; empty for $DISPLAY.
    explicit X11ScreenSource(const std::string& display = std::string());
    ~X11ScreenSource() override;
    X11ScreenSource(const X11ScreenSource&) = delete;
    X11ScreenSource& operator=(const X11ScreenSource&) = delete;

    bool isOpen() const;

    int screenCount() override;
    ScreenRect geometry(int index) override;
    bool grab(int index, const ScreenRect& rect, ScreenImage& out) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform
