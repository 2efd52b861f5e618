// The viewer's input through the sharer's desktop onto a real X display halved to fit (2560 x
// 1440, s = 2): positions read back with `xdotool getmouselocation`, buttons, scroll steps and
// keys as a test X client receives them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "XwdRoot.h"
#include "appshare/host/SCustomDesktop.h"
#include "platform/screen/X11DesktopShare.h"
#include "support/TestSupport.h"

namespace {

// A window covering the display that listens to buttons and keys and has the focus.
struct Listener {
    Display* d = nullptr;
    Window w = 0;
    explicit Listener(const std::string& name) {
        d = XOpenDisplay(name.c_str());
        if (!d) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, 0)),
                          unsigned(DisplayHeight(d, 0)), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(d, w);
        XSync(d, False);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    ~Listener() {
        if (d) XCloseDisplay(d);
    }
    // "press 4", "up Alt_L", ... for what arrived since the last call, until `n` are seen.
    std::vector<std::string> events(size_t n) {
        std::vector<std::string> seen;
        kvtest::waitFor([&] {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ButtonPress || e.type == ButtonRelease)
                    seen.push_back(std::string(e.type == ButtonPress ? "press " : "release ") +
                                   std::to_string(e.xbutton.button));
                if (e.type == KeyPress || e.type == KeyRelease) {
                    const KeySym upper = XLookupKeysym(&e.xkey, 1), plain = XLookupKeysym(&e.xkey, 0);
                    const char* name = XKeysymToString(plain == XK_a ? upper : plain);
                    seen.push_back(std::string(e.type == KeyPress ? "down " : "up ") + (name ? name : "?"));
                }
            }
            return seen.size() >= n;
        });
        return seen;
    }
};

TEST(DesktopInput, ViewerInputLandsOnTheHalvedDisplay) {
    kvtest::XvfbDisplay xvfb(2560, 1440);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    Listener client(xvfb.name());
    ASSERT_NE(client.d, nullptr);
    platform::X11DesktopSource source(xvfb.name());
    platform::XTestInjector injector(xvfb.name());
    platform::X11KeepAwake awake(xvfb.name());
    ASSERT_TRUE(source.isOpen() && injector.isOpen());
    rfb::mac::SCustomDesktop desktop(&source, &injector, &awake);
    ASSERT_EQ(desktop.scale(), 2);
    desktop.setShareRect(rfb::Rect(0, 0, 1280, 720));

    const std::string locate = "DISPLAY=" + xvfb.name() + " xdotool getmouselocation 2>/dev/null";
    struct Row {
        int x, y;
        const char* where;
    } rows[] = {
        {100, 50, "x:200 y:100 "},
        // Far outside the framebuffer: its last pixel.
        {60000, 60000, "x:2558 y:1438 "},
    };
    for (const Row& r : rows) {
        desktop.pointerEvent(rfb::Point(r.x, r.y), 0);
        const std::string where = kvtest::run(locate);
        if (where.empty()) GTEST_SKIP() << "no xdotool";
        EXPECT_EQ(where.rfind(r.where, 0), 0u) << r.x << ": " << where;
    }

    desktop.pointerEvent(rfb::Point(10, 10), 0x08);  // one step up, no button 1
    desktop.pointerEvent(rfb::Point(10, 10), 0x18);  // up, then down
    desktop.pointerEvent(rfb::Point(10, 10), 0x04);
    desktop.pointerEvent(rfb::Point(10, 10), 0);
    desktop.keyEvent(0x41, true);
    desktop.keyEvent(0x41, false);
    desktop.keyEvent(0xFFE9, true);
    desktop.keyEvent(0xFFE9, false);
    EXPECT_EQ(client.events(12), (std::vector<std::string>{"press 4", "release 4", "press 4", "release 4",
                                                           "press 5", "release 5", "press 3", "release 3",
                                                           "down A", "up A", "down Alt_L", "up Alt_L"}));
}

}  // namespace
