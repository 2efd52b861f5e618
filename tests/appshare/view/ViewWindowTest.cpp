// The viewer's window on the synthetic drawing view: fitting the picture into the view, the
// frame buffer's formats and sizes, the cursor, the reported size changes, and the view made
// again while drawing for 15000 ms after a failed start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/VncMpLogCapture.h"
#include "appshare/view/ViewRenderQt.h"
#include "appshare/view/ViewWindowQt.h"
#include "platform/qt/ScreenViewSurface.h"

namespace {

using platform::SyntheticScreenParent;
using platform::SyntheticScreenViewSurface;
using platform::ViewRect;

tagBITMAPINFOHEADER picture(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = 32;
    f.biSizeImage = uint32_t(w * h * 4);
    return f;
}

struct ZoomRow {
    const char* name;
    int pictureW, pictureH, viewW, viewH;
    VNCRect dst;  // the drawing rectangle asked for
    bool fits;
    ViewRect shown, source;
};

TEST(ViewRender, AdjustZoomFitsCentresAndCuts) {
    const ZoomRow rows[] = {
        // fit 0.5: 960 x 540, (600 - 540) / 2 = 30 from the top.
        {"half", 1920, 1080, 960, 600, {0, 0, 960, 600}, true, {0, 30, 960, 570}, {0, 0, 1920, 1080}},
        // min(2.0, 1.667): 1333 x 1000, (1600 - 1333) / 2 = 133 from the left.
        {"grown", 800, 600, 1600, 1000, {0, 0, 1600, 1000}, true, {133, 0, 1466, 1000}, {0, 0, 800, 600}},
        // Entirely outside the view: the whole view instead.
        {"outside", 800, 600, 1600, 1000, {2000, 0, 2400, 300}, true, {133, 0, 1466, 1000}, {0, 0, 800, 600}},
        // Never below the whole-view fit: a 100 x 100 rectangle still shows 800 x 600 at
        // scale 1, centred on it, and only what lies inside the view is the source.
        {"small", 800, 600, 1000, 700, {0, 0, 100, 100}, true, {-350, -250, 450, 350}, {350, 250, 800, 600}},
        {"zero view", 800, 600, 0, 0, {0, 0, 0, 0}, false, {}, {}},
    };
    for (const ZoomRow& r : rows) {
        SyntheticScreenParent parent{r.viewW, r.viewH};
        CViewRenderQt render;
        ASSERT_TRUE(render.Init(&parent)) << r.name;
        ASSERT_TRUE(render.SetVideoFormat(picture(r.pictureW, r.pictureH))) << r.name;
        if (!r.fits) {
            EXPECT_FALSE(render.AdjustZoom()) << r.name;
            continue;
        }
        // Fitted at once; the drawing rectangle becomes the centred one.
        render.SetDstRect(r.dst);
        auto* view = SyntheticScreenViewSurface::lastCreated();
        ASSERT_NE(view, nullptr);
        const ViewRect shown = view->dstRect(), source = view->videoRect();
        EXPECT_EQ(shown, r.shown) << r.name << ": " << shown.left << "," << shown.top << " " << shown.right
                                  << "," << shown.bottom;
        EXPECT_EQ(source, r.source) << r.name << ": " << source.left << "," << source.top << " "
                                    << source.right << "," << source.bottom;
    }
}

TEST(ViewRender, AFormatWithoutRowsOrColumnsIsRefused) {
    kvtest::VncMpLogCapture log;
    SyntheticScreenParent parent{640, 480};
    CViewRenderQt render;
    ASSERT_TRUE(render.Init(&parent));
    ASSERT_TRUE(render.SetVideoFormat(picture(320, 240)));
    EXPECT_FALSE(render.SetVideoFormat(picture(0, 240)));
    EXPECT_EQ(render.pictureFormat().biWidth, 320);
    EXPECT_TRUE(render.SetVideoFormat(picture(320, 240)));
    EXPECT_EQ(log.count("CViewRenderQt::SetVideoFormat,format unchanged."), 1u);
}

TEST(ViewRender, AMissingViewIsMadeAgainOnlyWithin15Seconds) {
    kvtest::VncMpLogCapture log;
    uint32_t now = 1000;
    SyntheticScreenParent parent{320, 240, true};
    for (const uint32_t later : {14999u, 15000u}) {
        CViewRenderQt render([&] { return now; });
        now = 1000;
        EXPECT_FALSE(render.Init(&parent));
        EXPECT_EQ(log.count("CreateNativeWindow failed."), later == 14999u ? 1u : 2u);
        render.SetVideoFormat(picture(16, 8));
        std::vector<uint8_t> frame(16 * 8 * 4, 0x5A);
        parent.refuse = false;
        now = 1000 + later;
        render.Draw(frame.data());
        EXPECT_EQ(render.hasView(), later < CViewRenderQt::kRecreateWindowMs) << later;
        if (render.hasView()) {
            EXPECT_EQ(SyntheticScreenViewSurface::lastCreated()->lastFrame(), frame);
        }
        parent.refuse = true;
    }
}

// The window with the synthetic view: rectangles in the sharer's format land in the frame in
// the display's.
class ViewWindow : public ::testing::Test {
protected:
    SyntheticScreenParent parent{640, 480};
    CViewWindowQt window{nullptr, &parent};

    uint32_t framePixel(int x, int y) {
        int stride;
        uint32_t v;
        std::memcpy(&v, window.frameBuffer().getPixelsRW(rfb::Rect(x, y, x + 1, y + 1), &stride), 4);
        return v;
    }
};

TEST_F(ViewWindow, ASixteenBitServerFormatIsTranslatedIntoTheDisplayFormat) {
    const rfb::PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
    window.setSize(4, 2);
    window.setPF(rgb565);
    // Red, green, blue, white; then half green (32 of 63) and a dark grey.
    const uint16_t in[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0400, 0x2104, 0x0000, 0x8010};
    window.imageRect(rfb::Rect(0, 0, 4, 2), const_cast<uint16_t*>(in));
    // 0x00RRGGBB, each field (v * 255 + max / 2) / max.
    const uint32_t want[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x008200, 0x212021, 0x000000, 0x840084};
    for (int i = 0; i < 8; i++) EXPECT_EQ(framePixel(i % 4, i / 4), want[i]) << i;
    // A fill takes the same way.
    window.fillRect(rfb::Rect(1, 1, 3, 2), 0x001F);
    EXPECT_EQ(framePixel(2, 1), 0x0000FFu);
    EXPECT_TRUE(window.started());
    EXPECT_TRUE(window.getNativePF().equal(CViewWindowQt::displayPF()));
}

TEST_F(ViewWindow, TheDisplayFormatItselfIsCopied) {
    window.setSize(2, 1);
    window.setPF(CViewWindowQt::displayPF());
    const uint32_t in[2] = {0x00123456, 0xFF654321};
    window.imageRect(rfb::Rect(0, 0, 2, 1), const_cast<uint32_t*>(in));
    EXPECT_EQ(framePixel(0, 0), 0x00123456u);
    EXPECT_EQ(framePixel(1, 0), 0xFF654321u);  // not rebuilt from its fields: copied
}

TEST_F(ViewWindow, AChangedServerFormatClearsTheCursor) {
    window.setPF(CViewWindowQt::displayPF());
    std::vector<uint32_t> pixels(4 * 2, 0x00FFFFFF);
    std::vector<uint8_t> mask(2, 0xF0);
    window.setCursor(4, 2, rfb::Point(1, 1), pixels.data(), mask.data());
    EXPECT_EQ(window.cursor().width(), 4);
    window.setPF(CViewWindowQt::displayPF());  // the same: kept
    EXPECT_EQ(window.cursor().width(), 4);
    window.setPF(rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0));
    EXPECT_EQ(window.cursor().width(), 0);
}

TEST_F(ViewWindow, SizesKeepTheTopLeftAndTheSameSizeOnlyLogs) {
    kvtest::RecordingLogger log;
    log.listen("PixelBufferQt");
    window.setPF(CViewWindowQt::displayPF());
    window.setSize(4, 4);
    window.fillRect(rfb::Rect(0, 0, 4, 4), 0x00ABCDEF);
    window.setSize(6, 2);
    EXPECT_EQ(framePixel(3, 1), 0x00ABCDEFu);
    EXPECT_EQ(framePixel(5, 1), 0u);  // new pixels are zero
    window.setSize(6, 2);
    EXPECT_TRUE(log.has("PixelBufferQt: size unchanged by setSize()"));
    EXPECT_EQ(framePixel(3, 1), 0x00ABCDEFu);
}

TEST_F(ViewWindow, AnEightBitOutFormatIsRefused) {
    kvtest::RecordingLogger log;
    log.listen("PixelBufferQt");
    const rfb::PixelFormat bgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    window.frameBuffer().setFormats(bgr233, bgr233);
    EXPECT_TRUE(log.has("PixelBufferQt: Invalid out pixel format,bpp = 8."));
    EXPECT_TRUE(window.frameBuffer().getPF().equal(CViewWindowQt::displayPF()));
}

TEST_F(ViewWindow, ASizeChangeIsReportedOnce) {
    uint64_t w = 0;
    int64_t l = 0;
    window.setSize(1920, 1080);
    EXPECT_FALSE(window.checkViewSize(w, l));  // nothing shown yet
    window.setPF(CViewWindowQt::displayPF());
    window.fillRect(rfb::Rect(0, 0, 1, 1), 0);
    ASSERT_TRUE(window.checkViewSize(w, l));
    EXPECT_EQ(w, uint64_t(640) << 16 | 480);
    EXPECT_EQ(l, int64_t(1920) << 16 | 1080);
    EXPECT_FALSE(window.checkViewSize(w, l));
    window.setSize(1280, 720);  // the same place in the view: 640 x 360
    EXPECT_FALSE(window.checkViewSize(w, l));
    window.setSize(640, 640);
    ASSERT_TRUE(window.checkViewSize(w, l));
    EXPECT_EQ(l, int64_t(640) << 16 | 640);
    EXPECT_FALSE(window.checkViewSize(w, l));
}

}  // namespace
