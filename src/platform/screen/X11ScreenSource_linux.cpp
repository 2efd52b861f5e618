/*
 * Grabs rectangles of an X screen's root window and turns them into opaque 0xFFRRGGBB pixels. The
 * object keeps one connection from construction to destruction; without it the methods report no
 * screens, empty rectangles or failure. Screen queries and grabs take the connection's mutex, and
 * a grab holds it from the bounds check until its pixels are converted.
 */
#include "platform/screen/X11ScreenSource.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "platform/screen/X11Channel.h"

namespace platform {

namespace {

using x11::Channel;

}  // namespace

struct X11ScreenSource::Connection {
    // Xlib calls on one display are not made from two threads at once.
    std::mutex lock;
    Display* display = nullptr;
};

// The Connection exists even when the open fails, so the methods test its display and not the
// pointer.
X11ScreenSource::X11ScreenSource(const std::string& display) : connection_(new Connection) {
    connection_->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
}

X11ScreenSource::~X11ScreenSource() {
    if (connection_->display) XCloseDisplay(connection_->display);
}

bool X11ScreenSource::isOpen() const {
    // Needs no lock: display is set in the constructor and not changed afterwards.
    return connection_->display != nullptr;
}

int X11ScreenSource::screenCount() {
    std::lock_guard<std::mutex> g(connection_->lock);
    return connection_->display ? ScreenCount(connection_->display) : 0;
}

ScreenRect X11ScreenSource::geometry(int index) {
    std::lock_guard<std::mutex> g(connection_->lock);
    Display* d = connection_->display;
    if (!d || index < 0 || index >= ScreenCount(d)) return ScreenRect{};
    // Each X screen is a desktop of its own with its origin at (0, 0).
    return ScreenRect{0, 0, DisplayWidth(d, index), DisplayHeight(d, index)};
}

bool X11ScreenSource::grab(int index, const ScreenRect& rect, ScreenImage& out) {
    out = ScreenImage{};
    std::lock_guard<std::mutex> g(connection_->lock);
    Display* d = connection_->display;
    if (!d || index < 0 || index >= ScreenCount(d)) return false;
    ScreenRect r;
    // Cut to the root window first: XGetImage of a rectangle beyond it is a protocol error.
    if (!clipToScreen(rect, DisplayWidth(d, index), DisplayHeight(d, index), r)) return false;
    XImage* image = XGetImage(d, RootWindow(d, index), r.x, r.y, unsigned(r.width), unsigned(r.height), AllPlanes,
                              ZPixmap);
    if (!image) return false;
    // Filled only once the image is in hand, so the failed returns above leave out empty.
    out.width = r.width;
    out.height = r.height;
    out.pixels.resize(size_t(r.width) * size_t(r.height));
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < r.height; ++y) {
        uint32_t* row = out.pixels.data() + size_t(y) * size_t(r.width);
        if (direct) {
            // Rows are stepped by bytes_per_line, which may include padding. The top byte from the
            // server carries no colour, so it is masked off and set opaque: 0x00123456 becomes
            // 0xFF123456.
            const auto* src = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            for (int x = 0; x < r.width; ++x) row[x] = 0xFF000000u | (src[x] & 0xFFFFFFu);
            continue;
        }
        for (int x = 0; x < r.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Narrower channels are stretched to the full range: 32 in a 6-bit green becomes 32 *
            // 255 / 63 = 129.
            row[x] = 0xFF000000u | red.to8(p) << 16 | green.to8(p) << 8 | blue.to8(p);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace platform
