// The desktop of screen sharing: the scripted source's sampling, and on an Xvfb display of its
// own the X11 capture read against `xwd -root`, the Damage changes, and injection read back
// with `xdotool getmouselocation` and the events of a test X client.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "XwdRoot.h"
#include "platform/screen/X11DesktopShare.h"
#include "support/TestSupport.h"

namespace {

using kvtest::run;
using kvtest::xwdRoot;
using platform::ScreenRect;

// A test X client that draws a pattern on a window covering the display: colour bands and
// one-pixel dots, so that sampling errors and off-by-one rows show.
struct Painter {
    // Stays null when the display cannot be opened. The drawing methods do not check it, so a test
    // asserts it first.
    Display* d = nullptr;
    Window w = 0;
    explicit Painter(const std::string& name, long events = 0) {
        d = XOpenDisplay(name.c_str());
        if (!d) return;
        XSetWindowAttributes a{};
        // Keeps any window manager from placing or framing the window, so it covers the display
        // exactly from (0, 0).
        a.override_redirect = True;
        a.background_pixel = 0x203040;
        a.event_mask = events;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, 0)),
                          unsigned(DisplayHeight(d, 0)), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(d, w);
        // Waits until the server has handled the map request. Later captures use other
        // connections, which have no ordering with this one.
        XSync(d, False);
    }
    ~Painter() {
        // Closing the connection also destroys the window, so it needs no call of its own.
        if (d) XCloseDisplay(d);
    }
    void fill(int x, int y, int width, int height, unsigned long colour) {
        GC gc = XCreateGC(d, w, 0, nullptr);
        XSetForeground(d, gc, colour);
        XFillRectangle(d, w, gc, x, y, unsigned(width), unsigned(height));
        XFreeGC(d, gc);
        // The drawing must have reached the server before the caller reads the display over
        // another connection.
        XSync(d, False);
    }
    // The upper half gets 16 bands and the lower half single dots, 13 pixels apart in x and 7 in
    // y. On a display 1920 wide a band is 120 pixels, and band 1 has the colour 0x0F0F0F ^
    // 0x00A0C0 = 0x0FAFCF. A dot's colour depends on both x and y, so a shifted row or column
    // gives a mismatch.
    void pattern() {
        const int W = DisplayWidth(d, 0), H = DisplayHeight(d, 0);
        for (int i = 0; i < 16; ++i) fill(i * W / 16, 0, W / 16, H / 2, 0x0F0F0Fu * unsigned(i) ^ 0x00A0C0u);
        for (int y = H / 2; y < H; y += 7)
            for (int x = 0; x < W; x += 13) fill(x, y, 1, 1, unsigned(x * 31 + y * 17) & 0xFFFFFF);
    }
};

TEST(DesktopShareTest, TheScriptedSourceSamplesEverySthPixel) {
    platform::ScriptedDesktopSource source(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) source.setPixel(x, y, uint32_t(y * 16 + x));
    std::vector<uint32_t> out(4 * 2, 0xEE);
    // Reads 4 x 2 samples from (0, 0) with a step of 2. The second sample of the second row is the
    // pixel (2, 2), whose value is 2 * 16 + 2 = 34.
    ASSERT_TRUE(source.capture(0, 0, 4, 2, 2, out.data()));
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 2, 4, 6, 32, 34, 36, 38}));
    // Beyond the display the previous content stays.
    std::vector<uint32_t> edge(3, 0xEE);
    // Starts at x = 6 on a display 8 wide: 3 * 16 + 6 = 54 and 55 are read, while the third sample
    // would be x = 8 and keeps its 0xEE. The call still succeeds.
    ASSERT_TRUE(source.capture(6, 3, 3, 1, 1, edge.data()));
    EXPECT_EQ(edge, (std::vector<uint32_t>{54, 55, 0xEE}));
    source.setFailing(true);
    EXPECT_FALSE(source.capture(0, 0, 1, 1, 1, out.data()));
    // The failed capture has left the buffer alone: this is still the 0 of the first capture.
    EXPECT_EQ(out[0], 0u);
}

// Display size and sampling step s; the capture is width / s by height / s samples.
struct CaptureRow {
    int width, height, s;
};

TEST(DesktopShareTest, TheX11CaptureEqualsXwdOfTheRoot) {
    for (const CaptureRow& row : {CaptureRow{1920, 1080, 1}, CaptureRow{2560, 1440, 2}}) {
        kvtest::XvfbDisplay xvfb(row.width, row.height);
        if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
        Painter painter(xvfb.name());
        ASSERT_NE(painter.d, nullptr);
        painter.pattern();
        int W = 0, H = 0;
        // Taken after the pattern is drawn and before the capture. Nothing draws in between, so
        // both read the same picture.
        const std::vector<uint32_t> root = xwdRoot(xvfb.name(), W, H);
        if (root.empty()) GTEST_SKIP() << "xwd gave no 32-bit image";
        ASSERT_EQ(W, row.width);
        platform::X11DesktopSource source(xvfb.name());
        ASSERT_TRUE(source.isOpen());
        EXPECT_TRUE(source.usesShm());
        EXPECT_EQ(source.displayWidth(), row.width);
        EXPECT_EQ(source.displayHeight(), row.height);
        const int w = row.width / row.s, h = row.height / row.s;
        std::vector<uint32_t> out(size_t(w) * size_t(h));
        ASSERT_TRUE(source.capture(0, 0, w, h, row.s, out.data()));
        // Mismatches are counted and checked once, so a wrong capture gives one failure instead of
        // one per pixel. With s = 2 on the 2560-wide display, sample (1, 1) is compared with
        // root[2 * 2560 + 2].
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (out[size_t(y) * w + x] != root[size_t(y * row.s) * W + size_t(x * row.s)]) ++bad;
        EXPECT_EQ(bad, 0) << row.width << "x" << row.height;
    }
}

TEST(DesktopShareTest, DamageReportsADrawnRectangle) {
    kvtest::XvfbDisplay xvfb(2560, 1440);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    Painter painter(xvfb.name());
    ASSERT_NE(painter.d, nullptr);
    platform::X11DesktopSource source(xvfb.name());
    ASSERT_TRUE(source.isOpen());
    // Discards the changes gathered so far, such as those from opening the window, so that the
    // wait below looks for the fill.
    source.takeChanges();
    painter.fill(2000, 1000, 10, 10, 0xFF0000);
    bool seen = false;
    // Damage arrives asynchronously, hence the polling. A match must cover x 2000 to 2010 and y
    // 1000 to 1010 and be at most 64 wide, so a report of the whole 2560-wide display does not
    // count.
    ASSERT_TRUE(kvtest::waitFor([&] {
        for (const ScreenRect& r : source.takeChanges())
            if (r.x <= 2000 && r.y <= 1000 && r.x + r.width >= 2010 && r.y + r.height >= 1010 &&
                r.width <= 64)
                seen = true;
        return seen;
    }));
}

TEST(DesktopShareTest, XTestInjectsPointerButtonsScrollAndKeys) {
    kvtest::XvfbDisplay xvfb(640, 480);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    Painter client(xvfb.name(), ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask);
    ASSERT_NE(client.d, nullptr);
    // Key events go to the window with the focus, and there is no window manager here to give it.
    // The window must already be mapped, or the server rejects the request.
    XSetInputFocus(client.d, client.w, RevertToParent, CurrentTime);
    XSync(client.d, False);
    platform::XTestInjector injector(xvfb.name());
    ASSERT_TRUE(injector.isOpen());

    injector.pointer(200, 100, 0);
    const std::string where = run("DISPLAY=" + xvfb.name() + " xdotool getmouselocation 2>/dev/null");
    if (where.empty()) GTEST_SKIP() << "no xdotool";
    // A prefix test; the trailing space keeps "y:1000" from matching.
    EXPECT_EQ(where.rfind("x:200 y:100 ", 0), 0u) << where;

    // Scrolling arrives as a click of button 4 for true and button 5 for false, a press and a
    // release each.
    injector.scroll(true);
    injector.scroll(false);
    // The 4 is expected as a press of button 3, and the 0 on the next line as its release.
    injector.pointer(201, 100, 4);
    injector.pointer(201, 100, 0);
    injector.key(XK_A, true);
    injector.key(XK_A, false);
    injector.key(XK_Alt_L, true);
    injector.key(XK_Alt_L, false);
    injector.key(0x12345678, true);  // no key code: dropped

    std::vector<std::string> seen;
    ASSERT_TRUE(kvtest::waitFor([&] {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending;
        // otherwise the wait could not time out.
        while (XPending(client.d) > 0) {
            XEvent e;
            XNextEvent(client.d, &e);
            if (e.type == ButtonPress || e.type == ButtonRelease)
                seen.push_back(std::string(e.type == ButtonPress ? "press " : "release ") +
                               std::to_string(e.xbutton.button));
            if (e.type == KeyPress || e.type == KeyRelease) {
                // The name is taken from the key, whatever the modifiers: index 0 is the unshifted
                // symbol and index 1 the shifted one. The A key gives XK_a at index 0 and is
                // listed as "A"; Alt_L is listed from index 0.
                const KeySym upper = XLookupKeysym(&e.xkey, 1), plain = XLookupKeysym(&e.xkey, 0);
                const char* name = XKeysymToString(plain == XK_a ? upper : plain);
                seen.push_back(std::string(e.type == KeyPress ? "down " : "up ") + (name ? name : "?"));
            }
        }
        // Five press and release pairs: two scrolls, one button and two keys.
        return seen.size() >= 10;
    })) << seen.size();
    EXPECT_EQ(seen, (std::vector<std::string>{"press 4", "release 4", "press 5", "release 5", "press 3",
                                              "release 3", "down A", "up A", "down Alt_L", "up Alt_L"}));
}

TEST(DesktopShareTest, WithoutADisplayNothingOpens) {
    platform::X11DesktopSource source(":9999");
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.displayWidth(), 0);
    uint32_t px = 0;
    EXPECT_FALSE(source.capture(0, 0, 1, 1, 1, &px));
    EXPECT_TRUE(source.takeChanges().empty());
    platform::XTestInjector injector(":9999");
    EXPECT_FALSE(injector.isOpen());
    // This call and undim() below return nothing to check; the test shows that they can be made
    // with no display open.
    injector.key(XK_A, true);
    platform::X11KeepAwake awake(":9999");
    EXPECT_FALSE(awake.isOpen());
    awake.undim();
}

}  // namespace
