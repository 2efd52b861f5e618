/*
 * Reads a display's pixels and changed areas, sends it key and pointer events, and holds off its
 * screen saver. Each object opens its connection in the constructor, and a failed open leaves a
 * null display that is checked before X calls. capture() asks shmFor() for a shared image of the
 * whole display and otherwise fetches just the wanted rectangle, then samples either one into the
 * caller's buffer. takeChanges() drains the damage events queued on that same connection.
 */
#include "platform/screen/X11DesktopShare.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/screen/X11Channel.h"

namespace platform {

namespace {

Display* openDisplay(const std::string& name) {
    return XOpenDisplay(name.empty() ? nullptr : name.c_str());
}

using x11::Channel;

// Errors of a failed XShm call (a server that refuses the segment) must not end the process.
int (*g_previousHandler)(Display*, XErrorEvent*) = nullptr;
bool g_shmFailed = false;
int shmErrorHandler(Display*, XErrorEvent*) {
    g_shmFailed = true;
    return 0;
}

}  // namespace

struct X11DesktopSource::State {
    Display* display = nullptr;
    Window root = 0;
    int width = 0;
    int height = 0;
    // Starts as the answer to the extension query; a failure in shmFor() clears it for good, so
    // the setup is not retried at each capture.
    bool useShm = false;
    XShmSegmentInfo shm{};
    XImage* shmImage = nullptr;
    int damageEvent = 0;
    Damage damage = 0;

    // Needs the display still open, so the destructor calls it before XCloseDisplay().
    // XDestroyImage() on an XShm image frees only the structure; the pixels belong to the segment,
    // which shmdt() unmaps.
    void dropShm() {
        if (!shmImage) return;
        XShmDetach(display, &shm);
        XDestroyImage(shmImage);
        shmdt(shm.shmaddr);
        shmImage = nullptr;
    }
    // A shared image of the whole display, made on first use.
    XImage* shmFor() {
        if (shmImage || !useShm) return shmImage;
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        XImage* img = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(width),
                                      unsigned(height));
        if (!img) {
            useShm = false;
            return nullptr;
        }
        shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height), IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(img);
            useShm = false;
            return nullptr;
        }
        shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        g_shmFailed = false;
        g_previousHandler = XSetErrorHandler(shmErrorHandler);
        const Bool attached = XShmAttach(display, &shm);
        // XShmAttach() only queues a request, and a refusal comes back later as an error. The sync
        // waits for the answer while shmErrorHandler() is still in place; with the previous
        // handler restored first, that one would get the error. It also means that the server has
        // dealt with the attach before the segment is marked for removal.
        XSync(display, False);
        XSetErrorHandler(g_previousHandler);
        // Marked for removal at once: the segment goes away with the last process using it.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        if (!attached || g_shmFailed) {
            XDestroyImage(img);
            shmdt(shm.shmaddr);
            useShm = false;
            return nullptr;
        }
        shmImage = img;
        return shmImage;
    }
};

X11DesktopSource::X11DesktopSource(const std::string& display) : state_(new State) {
    State& s = *state_;
    s.display = openDisplay(display);
    if (!s.display) return;
    const int screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, screen);
    s.width = DisplayWidth(s.display, screen);
    s.height = DisplayHeight(s.display, screen);
    s.useShm = XShmQueryExtension(s.display) == True;
    int errorBase = 0;
    if (XDamageQueryExtension(s.display, &s.damageEvent, &errorBase))
        s.damage = XDamageCreate(s.display, s.root, XDamageReportRawRectangles);
    XSync(s.display, False);
}

X11DesktopSource::~X11DesktopSource() {
    State& s = *state_;
    if (!s.display) return;
    s.dropShm();
    if (s.damage) XDamageDestroy(s.display, s.damage);
    XCloseDisplay(s.display);
}

bool X11DesktopSource::isOpen() const { return state_->display != nullptr; }
bool X11DesktopSource::usesShm() const { return state_->useShm; }
int X11DesktopSource::displayWidth() { return state_->width; }
int X11DesktopSource::displayHeight() { return state_->height; }

// Writes every s-th display pixel in both directions from (x, y) on, with width pixels to an
// output row. Output pixels that fall outside the display keep the caller's values, and a request
// wholly outside returns true with nothing written.
bool X11DesktopSource::capture(int x, int y, int width, int height, int s, uint32_t* out) {
    State& st = *state_;
    if (!st.display || !out || s < 1 || width <= 0 || height <= 0) return false;
    // The display part that the sampled pixels come from, cut to the root window.
    const long wantW = long(width - 1) * s + 1;
    // The last sample needs one pixel, not s: 4 rows with s = 2 are rows 0, 2, 4 and 6, a span of
    // 7.
    const long wantH = long(height - 1) * s + 1;
    const long x0 = std::max(0L, long(x)), y0 = std::max(0L, long(y));
    const long x1 = std::min(long(st.width), long(x) + wantW), y1 = std::min(long(st.height), long(y) + wantH);
    if (x0 >= x1 || y0 >= y1) return true;

    XImage* image = nullptr;
    bool owned = false;
    long ox = 0, oy = 0;  // where the image starts on the display
    // The shared image covers the whole display, so its origin stays (0, 0). If reading it fails,
    // the plain fetch below still runs.
    if (XImage* shm = st.shmFor()) {
        if (XShmGetImage(st.display, st.root, shm, 0, 0, AllPlanes)) image = shm;
    }
    if (!image) {
        image = XGetImage(st.display, st.root, int(x0), int(y0), unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes,
                          ZPixmap);
        if (!image) return false;
        owned = true;
        ox = x0;
        oy = y0;
    }
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    const Channel r(image->red_mask), g(image->green_mask), b(image->blue_mask);
    if (direct && s == 1) {
        // Whole rows: the fourth byte carries no colour, so rows are copied as they are.
        const long cx0 = x0 - x, n = x1 - x0;
        // With x = -10 and width = 100 on a wide enough display, x0 is 0, cx0 is 10 and n is 90:
        // the first ten pixels of each output row stay untouched.
        for (long sy = y0; sy < y1; ++sy)
            std::memcpy(out + size_t(sy - y) * size_t(width) + size_t(cx0),
                        image->data + (sy - oy) * image->bytes_per_line + (x0 - ox) * 4, size_t(n) * 4);
        if (owned) XDestroyImage(image);
        return true;
    }
    for (int i = 0; i < height; ++i) {
        const long sy = long(y) + long(i) * s;
        // The cut bounds need not fall on a sampled row: y = -3 with s = 2 samples -3, -1, 1 and
        // so on, so two rows are skipped and row 0 is never read.
        if (sy < y0 || sy >= y1) continue;
        uint32_t* row = out + size_t(i) * size_t(width);
        const char* src = image->data + (sy - oy) * image->bytes_per_line;
        for (int j = 0; j < width; ++j) {
            const long sx = long(x) + long(j) * s;
            if (sx < x0 || sx >= x1) continue;
            if (direct) {
                row[j] = reinterpret_cast<const uint32_t*>(src)[sx - ox];
            } else {
                // 15-, 16- and other visuals: through the masks into the 32-bit form.
                const unsigned long p = XGetPixel(image, int(sx - ox), int(sy - oy));
                // With 5-6-5 masks, 0xF800 has red 31 of 31, which becomes 255, giving 0xFF0000.
                // The top byte is 0 here but is the server's own in the direct paths, so callers
                // cannot rely on it.
                row[j] = (r.to8(p) << 16) | (g.to8(p) << 8) | b.to8(p);
            }
        }
    }
    if (owned) XDestroyImage(image);
    return true;
}

// Raw rectangle reporting sends events without the damage being subtracted in between, so reading
// the queue is enough. The rectangles are not merged and may overlap.
std::vector<ScreenRect> X11DesktopSource::takeChanges() {
    State& st = *state_;
    std::vector<ScreenRect> out;
    if (!st.display || !st.damage) return out;
    // Bounded: a client drawing without pause must not keep the caller here.
    for (int n = 0; n < 4096 && XPending(st.display) > 0; ++n) {
        XEvent e;
        XNextEvent(st.display, &e);
        if (e.type != st.damageEvent + XDamageNotify) continue;
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        out.push_back(ScreenRect{d.area.x, d.area.y, d.area.width, d.area.height});
    }
    return out;
}

struct XTestInjector::State {
    Display* display = nullptr;
    int buttons = 0;
};

XTestInjector::XTestInjector(const std::string& display) : state_(new State) {
    state_->display = openDisplay(display);
    int ev = 0, err = 0, major = 0, minor = 0;
    // A server without XTEST is treated like no server, so a non-null display tells the other
    // methods that the extension is there.
    if (state_->display && !XTestQueryExtension(state_->display, &ev, &err, &major, &minor)) {
        XCloseDisplay(state_->display);
        state_->display = nullptr;
    }
}

XTestInjector::~XTestInjector() {
    if (state_->display) XCloseDisplay(state_->display);
}

bool XTestInjector::isOpen() const { return state_->display != nullptr; }

void XTestInjector::key(uint32_t keysym, bool down) {
    Display* d = state_->display;
    if (!d) return;
    // A keysym missing from the keyboard mapping gives keycode 0 and is dropped. A keycode names a
    // key, not its shift level, so Shift has to arrive as a key event of its own.
    const KeyCode code = XKeysymToKeycode(d, KeySym(keysym));
    if (code == 0) return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XFlush(d);
}

void XTestInjector::pointer(int x, int y, int buttons) {
    Display* d = state_->display;
    if (!d) return;
    // The move goes first so that a button change lands at the new position; screen -1 means the
    // one the pointer is on.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    // Bits 0, 1 and 2 are X buttons 1 (left), 2 (middle) and 3 (right).
    for (int bit = 0; bit < 3; ++bit) {
        const int m = 1 << bit;
        // Only changes are sent: from a held mask of 1 to a new mask of 5, bit 2 alone differs, so
        // button 3 is pressed and button 1 stays down.
        if ((buttons & m) != (state_->buttons & m))
            XTestFakeButtonEvent(d, unsigned(bit + 1), (buttons & m) ? True : False, CurrentTime);
    }
    state_->buttons = buttons & 7;
    XFlush(d);
}

void XTestInjector::scroll(bool up) {
    Display* d = state_->display;
    if (!d) return;
    // X has no wheel event in the core protocol: a press and release of button 4 or 5 is one step.
    const unsigned button = up ? 4 : 5;
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XFlush(d);
}

struct X11KeepAwake::State {
    Display* display = nullptr;
};

X11KeepAwake::X11KeepAwake(const std::string& display) : state_(new State) {
    state_->display = openDisplay(display);
    if (!state_->display) return;
    int ev = 0, err = 0;
    // The server ties the suspension to this connection and lifts it when the connection ends, so
    // the display stays open as long as the object lives.
    if (XScreenSaverQueryExtension(state_->display, &ev, &err)) XScreenSaverSuspend(state_->display, True);
    XFlush(state_->display);
}

X11KeepAwake::~X11KeepAwake() {
    if (!state_->display) return;
    int ev = 0, err = 0;
    if (XScreenSaverQueryExtension(state_->display, &ev, &err)) XScreenSaverSuspend(state_->display, False);
    XCloseDisplay(state_->display);
}

bool X11KeepAwake::isOpen() const { return state_->display != nullptr; }

void X11KeepAwake::undim() {
    if (!state_->display) return;
    XResetScreenSaver(state_->display);
    XFlush(state_->display);
}

}  // namespace platform
