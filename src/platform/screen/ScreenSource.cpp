#include "platform/screen/ScreenSource.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/screen/X11ScreenSource.h"

namespace platform {

namespace {

std::atomic<ScreenSource*> g_installed{nullptr};

ScreenSource* defaultSource() {
    // Opened once: a display that is not there at the first use is not looked for again. The
    // connection stays for the whole process and is never closed at exit, when the display
    // may already be gone (Xlib ends the process on a broken connection).
    static std::once_flag once;
    static X11ScreenSource* source = nullptr;
    std::call_once(once, [] {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        auto x11 = std::make_unique<X11ScreenSource>();
        if (x11->isOpen()) source = x11.release();
    });
    return source;
}

}  // namespace

ScreenSource* screenSource() {
    if (ScreenSource* installed = g_installed.load(std::memory_order_acquire)) return installed;
    return defaultSource();
}

void setScreenSource(ScreenSource* source) {
    g_installed.store(source, std::memory_order_release);
}

bool clipToScreen(const ScreenRect& rect, int width, int height, ScreenRect& out) {
    const long long x0 = std::max(rect.x, 0);
    const long long y0 = std::max(rect.y, 0);
    const long long x1 = rect.width == -1 ? width : std::min<long long>(width, (long long)rect.x + rect.width);
    const long long y1 = rect.height == -1 ? height : std::min<long long>(height, (long long)rect.y + rect.height);
    if (x0 >= x1 || y0 >= y1) return false;
    out = ScreenRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}

}  // namespace platform
