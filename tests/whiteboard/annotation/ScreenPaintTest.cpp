// The screen-annotation component made by class id through the framework: pen settings kept
// before Create and applied by it, the tool's cursor, strokes blocked and allowed, a new
// picture of the screen for every Show (a synthetic screen counts them; on the Xvfb display
// the picture is what the display showed), Destroy, and the Escape key reaching the core.
#include <QPainter>
#include <QTest>

#include "AnnotationTestSupport.h"
#include "QtWBTestSupport.h"
#include "interfaces/IScreenPaint.h"
#include "multiwb/MultiWBRig.h"
#include "platform/screen/ScreenSource.h"
#include "whiteboard/annotation/ScreenPaintImp.h"
#include "whiteboard/annotation/ScreenshotView.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"

namespace {

// Pixel colours are written as 0xAARRGGBB, the form QImage::pixel returns, so grabbed pixels
// compare directly. The colours a page reports use another order, with alpha in the lowest byte.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Each test gets a fresh component and drives it through IScreenPaint, while Impl() reaches behind
// the interface to the view and document for checking. SetUp only makes the component; a test
// calls Create itself, because several cases depend on what happens before it.
class ScreenPaintTest : public wbmultitest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        void* out = nullptr;
        ASSERT_EQ(factory_->CreateComponent(CLSID_WScreenPaint, IID_IScreenPaint, nullptr, &out), S_OK);
        // The void pointer is read back as IUnknown first, since a direct cast from void* to
        // IScreenPaint* would skip any pointer adjustment between the two types.
        paint = static_cast<IScreenPaint*>(static_cast<IUnknown*>(out));
        target = notify.Target(0);
    }
    void TearDown() override {
        // TearDown runs even when the ASSERT in SetUp stopped it early, and paint is still null
        // then.
        if (paint) paint->Release();
        // The synthetic screens are locals of the test bodies and are already destroyed here, so
        // the registered pointer must not outlive the test.
        platform::setScreenSource(nullptr);
        FrameworkTest::TearDown();
    }
    // The cast is unchecked and holds only because SetUp creates the object from
    // CLSID_WScreenPaint.
    ScreenPaintImp& Impl() { return *static_cast<ScreenPaintImp*>(paint); }
    korvani::IPage* Page() { return Impl().Doc() ? Impl().Doc()->GetPage(0) : nullptr; }
    // -1 tells "no document" apart from a page that has no strokes, which gives 0.
    int Strokes() { return Page() ? Page()->GetDrawObjects() : -1; }
    // Draws a horizontal stroke from x = 300 to x = 600 at height y, with six moves in between. It
    // needs a view, so Create must have succeeded before.
    void Stroke(int y) {
        ScreenshotView* view = Impl().View();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
        for (int x = 350; x <= 600; x += 50) QTest::mouseMove(view, QPoint(x, y));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, y));
    }
    // A null picture gives 0, which equals neither kRed nor kBlue, so a missing background fails
    // the comparison instead of crashing.
    static uint32_t Argb(const QPixmap& picture, int x, int y) {
        return picture.isNull() ? 0 : picture.toImage().pixel(x, y);
    }

    IScreenPaint* paint = nullptr;
    wbsessiontest::NotifyRecord notify;
    WBASE_NOTIFY target{};
};

TEST_F(ScreenPaintTest, PenSettingsBeforeCreateAreKeptAndAppliedByIt) {
    // E_FAIL here reports that there is no page to apply the setting to; the value is stored all
    // the same, as the getter shows.
    EXPECT_EQ(paint->SetDrawTool(19), E_FAIL);
    EXPECT_EQ(paint->GetCurDrawTool(), 19u);
    EXPECT_EQ(paint->SetLineWidth(2), E_FAIL);
    // The width is doubled on the way in: 2 reads back as 4, and 5 becomes 10 in the Destroy test
    // below.
    EXPECT_EQ(paint->GetLineWidth(), 4u);
    EXPECT_EQ(paint->SetDrawColor(0x0000FF00), E_FAIL);
    EXPECT_EQ(paint->GetDrawColor(), 0x0000FF00u);
    EXPECT_EQ(paint->SetLineStyle(1), E_FAIL);
    EXPECT_EQ(paint->Show(1), E_FAIL);

    ASSERT_EQ(paint->Create(&target), S_OK);
    ScreenshotView* view = Impl().View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(int(view->windowFlags()), ScreenshotView::kWindowFlags);
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(Page()->GetCurDrawTool(), 4);
    EXPECT_EQ(Page()->GetLineWidth(), 4);
    // The page holds RGBA with alpha last, so the green 0x0000FF00 arrives as 0x00FF00FF: green FF
    // and full alpha.
    EXPECT_EQ(Page()->GetColorRgba(), 0x00FF00FFu);
    EXPECT_EQ(Page()->GetLineStyle(), 1);
    EXPECT_EQ(Page()->GetWidth(), 1920);
    EXPECT_EQ(Page()->GetHeight(), 1080);
    // The component keeps its own tool number, 19, although the page works with engine tool 4.
    EXPECT_EQ(paint->GetCurDrawTool(), 19u);

    // Each row pairs a component tool with the engine tool and the cursor it must give. The last
    // row follows the closed hand of tool 19, so it also checks that the arrow comes back.
    const struct {
        uint32_t tool;
        int engineTool;
        Qt::CursorShape cursor;
    } rows[] = {{7, 1, Qt::CrossCursor}, {8, 2, Qt::CrossCursor}, {1, 3, Qt::ArrowCursor},
                {2, 5, Qt::ArrowCursor}, {19, 4, Qt::ClosedHandCursor}, {3, 0, Qt::ArrowCursor}};
    for (const auto& r : rows) {
        ASSERT_EQ(paint->SetDrawTool(r.tool), S_OK);
        EXPECT_EQ(paint->GetCurDrawTool(), r.tool);
        EXPECT_EQ(Page()->GetCurDrawTool(), r.engineTool) << r.tool;
        EXPECT_EQ(view->cursor().shape(), r.cursor) << r.tool;
    }
}

TEST_F(ScreenPaintTest, StrokesOnlyWhilePaintingIsEnabled) {
    platform::SyntheticScreenSource screen;
    screen.setScreen(0, platform::SyntheticScreenSource::solid(1920, 1080, kRed));
    platform::setScreenSource(&screen);
    ASSERT_EQ(paint->Create(&target), S_OK);
    ASSERT_EQ(paint->SetDrawTool(7), S_OK);
    ASSERT_EQ(paint->Show(1), S_OK);
    EXPECT_EQ(paint->EnablePaint(), 1);
    ASSERT_EQ(paint->EnablePaint(0), S_OK);
    EXPECT_EQ(paint->EnablePaint(), 0);
    Stroke(200);
    // The blocked stroke must leave nothing behind; the count of 1 after the next stroke shows
    // that it was not merely delayed.
    EXPECT_EQ(Strokes(), 0);
    ASSERT_EQ(paint->EnablePaint(1), S_OK);
    Stroke(300);
    EXPECT_EQ(Strokes(), 1);
}

TEST_F(ScreenPaintTest, EveryShowTakesANewPictureAndHideHides) {
    platform::SyntheticScreenSource screen;
    screen.setScreen(0, platform::SyntheticScreenSource::solid(1920, 1080, kRed));
    platform::setScreenSource(&screen);
    ASSERT_EQ(paint->Create(&target), S_OK);
    ScreenshotView* view = Impl().View();
    EXPECT_FALSE(view->isVisible());
    ASSERT_EQ(paint->Show(1), S_OK);
    EXPECT_EQ(screen.grabCount(), 1);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(Argb(view->Background(), 10, 10), kRed);
    ASSERT_EQ(paint->Show(0), S_OK);
    EXPECT_FALSE(view->isVisible());
    // The screen changes while the view is hidden, so only a grab made by the second Show can
    // bring in blue. A count of 2 afterwards also shows that hiding took no picture.
    screen.setScreen(0, platform::SyntheticScreenSource::solid(1920, 1080, kBlue));
    ASSERT_EQ(paint->Show(1), S_OK);
    EXPECT_EQ(screen.grabCount(), 2);
    EXPECT_EQ(Argb(view->Background(), 10, 10), kBlue);
    // The view paints the picture under the strokes.
    EXPECT_EQ(view->grab().toImage().pixel(10, 10), kBlue);
}

TEST_F(ScreenPaintTest, ThePictureIsWhatTheDisplayShowed) {
    if (!wbannotationtest::HaveDisplay()) GTEST_SKIP() << "no Xvfb display";
    platform::ScreenSource* screen = platform::screenSource();
    ASSERT_NE(screen, nullptr);
    // Something to annotate: a window of one colour at (100, 100).
    QWidget shown(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // The window covers x 100 to 499 and y 100 to 399, so the probe at (200, 200) falls inside it
    // and (1000, 800) outside.
    shown.setGeometry(100, 100, 400, 300);
    shown.setAutoFillBackground(true);
    auto paintShown = [&](const QColor& colour) {
        QPalette p = shown.palette();
        p.setColor(QPalette::Window, colour);
        shown.setPalette(p);
        shown.show();
        shown.update();
    };
    // Painting reaches the X server asynchronously, so this polls a one-pixel grab at (200, 200)
    // and runs the event loop between tries to let Qt paint.
    auto onScreen = [&](uint32_t argb) {
        return kvtest::waitFor([&] {
            QApplication::processEvents();
            platform::ScreenImage shot;
            return screen->grab(0, platform::ScreenRect{200, 200, 1, 1}, shot) && shot.pixel(0, 0) == argb;
        });
    };
    paintShown(Qt::red);
    // Show copies whatever is on the display at that moment, so the red window has to be visible
    // there first.
    ASSERT_TRUE(onScreen(kRed));

    ASSERT_EQ(paint->Create(&target), S_OK);
    ASSERT_EQ(paint->SetDrawTool(7), S_OK);
    ASSERT_EQ(paint->SetDrawColor(0x0000FF00), S_OK);
    ASSERT_EQ(paint->SetLineWidth(3), S_OK);
    ScreenshotView* view = Impl().View();
    ASSERT_EQ(paint->Show(1), S_OK);
    EXPECT_EQ(Argb(view->Background(), 200, 200), kRed);
    // Outside the window only evenness is checked, by comparing two neighbouring pixels, so no
    // particular background colour is assumed.
    EXPECT_EQ(Argb(view->Background(), 1000, 800), Argb(view->Background(), 1001, 801));
    Stroke(250);
    ASSERT_TRUE(kvtest::waitFor([&] {
        QApplication::processEvents();
        return view->isVisible();
    }));
    wbqttest::KeepGrab(view->grab().toImage(), "annotation-first-show");

    ASSERT_EQ(paint->Show(0), S_OK);
    EXPECT_FALSE(view->isVisible());
    paintShown(Qt::blue);
    // This waits for two things at once: the annotation view, which showed red here, has left the
    // display, and the window has been repainted blue.
    ASSERT_TRUE(onScreen(kBlue));
    ASSERT_EQ(paint->Show(1), S_OK);
    EXPECT_EQ(Argb(view->Background(), 200, 200), kBlue);
    // The stroke at y = 250 runs from x = 300 to 600, so it misses (200, 200), which must show the
    // picture, and crosses (450, 250), which must show the pen colour.
    const QImage second = view->grab().toImage();
    EXPECT_EQ(second.pixel(200, 200), kBlue);
    // The stroke stays over the new picture.
    EXPECT_EQ(second.pixel(450, 250), 0xFF00FF00u);
    wbqttest::KeepGrab(second, "annotation-second-show");
}

TEST_F(ScreenPaintTest, AfterDestroyShowFailsUntilTheNextCreate) {
    ASSERT_EQ(paint->Create(&target), S_OK);
    ASSERT_EQ(paint->SetLineWidth(5), S_OK);
    ASSERT_EQ(paint->Destroy(), S_OK);
    EXPECT_EQ(Impl().View(), nullptr);
    EXPECT_EQ(Impl().Doc(), nullptr);
    EXPECT_EQ(paint->Show(1), E_FAIL);
    // The call fails for want of a document, but tool 8 is remembered and appears as engine tool 2
    // after the next Create.
    EXPECT_EQ(paint->SetDrawTool(8), E_FAIL);
    // EnablePaint needs no document.
    EXPECT_EQ(paint->EnablePaint(0), S_OK);
    ASSERT_EQ(paint->Create(&target), S_OK);
    // The width set before Destroy survives it: 5, doubled to 10, is applied to the new page.
    EXPECT_EQ(Page()->GetLineWidth(), 10);
    EXPECT_EQ(Page()->GetCurDrawTool(), 2);
    EXPECT_EQ(Page()->GetAccessMode(), korvani::WBAccessView);
    EXPECT_EQ(paint->Show(0), S_OK);
}

TEST_F(ScreenPaintTest, EscapeReachesTheCoresTarget) {
    ASSERT_EQ(paint->Create(&target), S_OK);
    ScreenshotView* view = Impl().View();
    // An ordinary key must not be reported, so the single call found below can only come from
    // Escape.
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Escape);
    {
        // The inner block gives the lock back before the component is used again, so a call
        // recorded on this thread cannot meet a mutex it already holds.
        std::lock_guard<std::mutex> g(notify.m);
        ASSERT_EQ(notify.calls.size(), 1u);
        EXPECT_EQ(notify.calls[0].msgId, 0u);
        EXPECT_EQ(notify.calls[0].wParam, 0x1000000u);
        EXPECT_EQ(notify.calls[0].lParam, 0);
        // The user value carries the address of the record, which is how the callback's data is
        // tied to this test.
        EXPECT_EQ(notify.calls[0].user, reinterpret_cast<uint64_t>(&notify));
    }
    // Without a target the key goes nowhere.
    ASSERT_EQ(paint->Create(nullptr), S_OK);
    // The view pointer from the first Create is used again, so the test relies on a second Create
    // without Destroy keeping the same view.
    QTest::keyClick(view, Qt::Key_Escape);
    std::lock_guard<std::mutex> g(notify.m);
    EXPECT_EQ(notify.calls.size(), 1u);
}

}  // namespace
