// A window covering an X display with the input focus that counts the keys it receives. Kept
// apart from the Qt sources: Xlib's macros clash with Qt's headers.
#pragma once

#include <string>

namespace notifypeer {

class XKeyListener {
public:
    explicit XKeyListener(const std::string& display);
    ~XKeyListener();
    XKeyListener(const XKeyListener&) = delete;
    XKeyListener& operator=(const XKeyListener&) = delete;

    bool open() const { return display_ != nullptr; }
    // Key presses and releases received so far.
    int keys();

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    int keys_ = 0;
};

}  // namespace notifypeer
