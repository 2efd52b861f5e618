// The screen layer: rectangles cut to a screen, the synthetic source, and the X11 source on
// an Xvfb display of its own, reading a window of a known colour that the test maps with Xlib.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "XvfbDisplay.h"
#include "support/TestSupport.h"
#include "platform/screen/ScreenSource.h"
#include "platform/screen/X11ScreenSource.h"

namespace {

using platform::ScreenImage;
using platform::ScreenRect;

// One rectangle to cut. out is compared only when inside is true.
struct ClipRow {
    ScreenRect in;
    bool inside;
    ScreenRect out;
};

TEST(ScreenSourceTest, RectanglesAreCutToTheScreen) {
    // A negative extent reaches to the screen's edge: {100, 50, -1, 10} becomes 640 - 100 = 540
    // wide. A rectangle starting at -10 with a width of 20 loses the part off the screen and keeps
    // 10. One that starts at x = 640, has no width or ends before 0 is outside.
    const ClipRow rows[] = {
        {{0, 0, -1, -1}, true, {0, 0, 640, 480}},
        {{10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {{600, 400, 100, 100}, true, {600, 400, 40, 80}},
        {{-10, -10, 20, 20}, true, {0, 0, 10, 10}},
        {{100, 50, -1, 10}, true, {100, 50, 540, 10}},
        {{640, 0, 10, 10}, false, {}},
        {{0, 0, 0, 10}, false, {}},
        {{-20, 0, 10, 10}, false, {}},
        // Extents that would overflow int do not wrap around.
        {{2147483000, 0, 2147483000, 10}, false, {}},
    };
    for (const ClipRow& r : rows) {
        ScreenRect out;
        ASSERT_EQ(platform::clipToScreen(r.in, 640, 480, out), r.inside) << r.in.x << "," << r.in.y;
        if (!r.inside) continue;
        EXPECT_EQ(out.x, r.out.x);
        EXPECT_EQ(out.y, r.out.y);
        EXPECT_EQ(out.width, r.out.width);
        EXPECT_EQ(out.height, r.out.height);
    }
}

TEST(ScreenSourceTest, TheSyntheticSourceHandsOutItsPictures) {
    platform::SyntheticScreenSource source;
    EXPECT_EQ(source.screenCount(), 0);
    ScreenImage picture = platform::SyntheticScreenSource::solid(4, 3, 0xFF102030);
    // Row 1, column 2 of a picture 4 wide, stored row by row: index 6.
    picture.pixels[1 * 4 + 2] = 0xFFABCDEF;
    source.setScreen(0, picture);
    // Placed at x = 4, directly to the right of the first screen, which is 4 wide.
    source.setScreen(1, platform::SyntheticScreenSource::solid(2, 2, 0xFF000000), 4, 0);
    EXPECT_EQ(source.screenCount(), 2);
    EXPECT_EQ(source.geometry(1).x, 4);
    EXPECT_EQ(source.geometry(1).width, 2);

    ScreenImage out;
    // The width of -1 runs from x = 2 to the edge, giving 2 pixels of row 1, the first being the
    // one changed above.
    ASSERT_TRUE(source.grab(0, ScreenRect{2, 1, -1, 1}, out));
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0xFFABCDEF, 0xFF102030}));
    // x = 4 is just past the last column. The failed grab also empties the image left by the
    // previous one.
    EXPECT_FALSE(source.grab(0, ScreenRect{4, 0, 1, 1}, out));
    EXPECT_TRUE(out.pixels.empty());
    EXPECT_FALSE(source.grab(2, ScreenRect{0, 0, -1, -1}, out));
    // Failed grabs count too: one success and two refusals.
    EXPECT_EQ(source.grabCount(), 3);

    // A change of the picture shows in the next grab.
    source.setScreen(0, platform::SyntheticScreenSource::solid(4, 3, 0xFFFF0000));
    ASSERT_TRUE(source.grab(0, ScreenRect{0, 0, -1, -1}, out));
    EXPECT_EQ(out.pixel(3, 2), 0xFFFF0000u);
    // Outside the 4 x 3 image pixel() gives 0 and does not run on into the next row.
    EXPECT_EQ(out.pixel(4, 2), 0u);
}

TEST(ScreenSourceTest, TheInstalledSourceIsTheOneInForce) {
    platform::SyntheticScreenSource source;
    platform::setScreenSource(&source);
    EXPECT_EQ(platform::screenSource(), &source);
    // The source is a local object, so it is withdrawn before it goes out of scope; otherwise the
    // installed pointer would dangle.
    platform::setScreenSource(nullptr);
    EXPECT_NE(platform::screenSource(), &source);
}

TEST(ScreenSourceTest, NoDisplayNoScreens) {
    platform::X11ScreenSource source(":9999");
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.screenCount(), 0);
    ScreenImage out;
    EXPECT_FALSE(source.grab(0, ScreenRect{0, 0, -1, -1}, out));
}

TEST(ScreenSourceTest, TheX11SourceReadsAWindowOfTheDisplay) {
    kvtest::XvfbDisplay xvfb(640, 480);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    platform::X11ScreenSource source(xvfb.name());
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(source.screenCount(), 1);
    const ScreenRect screen = source.geometry(0);
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);

    // A window of a known colour at (100, 50), 200 x 100, painted by the server itself.
    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    XColor colour{};
    // Xlib colour channels have 16 bits, so the 8-bit value goes in the high byte: 0x12, 0x34 and
    // 0xAB come back from a grab as 0xFF1234AB, with the top byte set to 0xFF.
    colour.red = 0x1200;
    colour.green = 0x3400;
    colour.blue = 0xAB00;
    ASSERT_TRUE(XAllocColor(d, DefaultColormap(d, 0), &colour));
    XSetWindowAttributes attributes{};
    // The server fills the window with this pixel when it is mapped, so the test needs no drawing
    // or Expose handling.
    attributes.background_pixel = colour.pixel;
    attributes.override_redirect = True;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 100, 50, 200, 100, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(d, w);
    XSync(d, False);

    ScreenImage out;
    // Grabs until a point inside the window shows the colour. out keeps the last grab, which the
    // checks below read.
    ASSERT_TRUE(kvtest::waitFor([&] {
        return source.grab(0, ScreenRect{0, 0, -1, -1}, out) && out.pixel(150, 100) == 0xFF1234ABu;
    })) << std::hex
        << out.pixel(150, 100);
    EXPECT_EQ(out.width, 640);
    EXPECT_EQ(out.height, 480);
    // The window covers x 100 to 299 and y 50 to 149, so these are its first and last pixels, and
    // (300, 150) is the first one diagonally outside.
    EXPECT_EQ(out.pixel(100, 50), 0xFF1234ABu);
    EXPECT_EQ(out.pixel(299, 149), 0xFF1234ABu);
    EXPECT_NE(out.pixel(300, 150), 0xFF1234ABu);
    // A rectangle of the window alone, and one reaching past the screen's edge.
    ASSERT_TRUE(source.grab(0, ScreenRect{120, 60, 10, 5}, out));
    EXPECT_EQ(out.width, 10);
    // 10 x 5 = 50 pixels, all from inside the window.
    EXPECT_EQ(out.pixels, std::vector<uint32_t>(50, 0xFF1234ABu));
    // Only 640 - 630 = 10 columns and 480 - 470 = 10 rows are left on the screen, so the grab is
    // cut to that and succeeds.
    ASSERT_TRUE(source.grab(0, ScreenRect{630, 470, 100, 100}, out));
    EXPECT_EQ(out.width, 10);
    EXPECT_EQ(out.height, 10);
    // The display has a single screen, so index 1 is refused.
    EXPECT_FALSE(source.grab(1, ScreenRect{0, 0, -1, -1}, out));
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

}  // namespace
