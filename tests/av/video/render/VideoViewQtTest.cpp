// The Qt video surface offscreen: a decoded picture drawn by a render shows in the widget
// exactly as libyuv converts it to BGRA; a render moved to another view becomes that view's
// child and reports its size; a view destroyed with draws still queued is left alone.
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "RenderTestSupport.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoRenderDec.h"
#include "av/video/VideoRenderView.h"
#include "av/video/WVideo.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/videoview/QtVideoSurface.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using rendertest::Recorder;
using videotest::i420;

// The expected pixels. The picture is I420 packed without row padding: for 160 x 128 the Y plane
// takes 20480 bytes, U starts at 20480 and V at 25600. Width and height must be even for these
// offsets to hold. libyuv's ARGB lies in memory as B, G, R, A.
std::vector<uint8_t> bgraOf(const std::vector<uint8_t>& picture, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const uint8_t* y = picture.data();
    const uint8_t* u = y + size_t(w) * h;
    const uint8_t* v = u + size_t(w) * h / 4;
    libyuv::I420ToARGB(y, w, u, w / 2, v, w / 2, out.data(), w * 4, w, h);
    return out;
}

// grab() paints the widget without a screen. Format_ARGB32 on a little-endian machine also stores
// B, G, R, A, so the bytes compare directly with bgraOf. Rows are copied one at a time, which
// leaves out padding a QImage might put after them.
std::vector<uint8_t> pixelsOf(QWidget* widget) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> out;
    for (int row = 0; row < image.height(); ++row)
        out.insert(out.end(), image.constScanLine(row), image.constScanLine(row) + image.width() * 4);
    return out;
}

// Installs the Qt post and surface factory for the whole process and takes them out again before
// the post, a member here, is destroyed. The tests run on the main thread, so what a draw hands to
// it waits until pump() runs the event loop.
class VideoViewQt : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setMainThreadPost(&post);
        platform::setVideoSurfaceFactory(&platform::createQtVideoSurface);
    }
    void TearDown() override {
        platform::setVideoSurfaceFactory(nullptr);
        platform::setMainThreadPost(nullptr);
    }
    // More than one round, because handling one event may post another, such as the repaint that
    // follows a new picture.
    static void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    platform::QtMainThreadPost post;
};

TEST_F(VideoViewQt, DrawnPictureEqualsTheLibyuvConversionOfTheDecodedPicture) {
    constexpr int w = 160, h = 128;
    QWidget parent;
    parent.resize(w, h);
    parent.show();
    WVideo::FramePool pool;
    Recorder recorder;
    WVideo::CVideoRenderDec render;
    ASSERT_TRUE(render.StartRender(1, &parent, recorder.notify(), &pool));
    render.SetRawDataCallback(&recorder, &Recorder::onPicture);
    QWidget* surface = platform::qtVideoSurfaceWidget(render.View().Surface());
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(&parent, surface->parentWidget());
    EXPECT_EQ(QSize(w, h), surface->size());

    WVideo::CVideoEncProcessor step;
    ASSERT_TRUE(step.SetParam(i420(w, h), Video_Encoder_Param{3, 0, 15, 90, 100, 0, 300, 0}));
    std::vector<uint8_t> picture(size_t(w) * h * 3 / 2), out(1 << 20);
    // The luma is a slope that stays within 16 to 235: at x = 100, y = 50 it is 16 + 350 % 220 =
    // 146. Neighbouring pixels differ, so a shifted or mirrored picture would not compare equal.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture[size_t(y) * w + x] = uint8_t(16 + (3 * x + y) % 220);
    for (size_t i = size_t(w) * h; i < picture.size(); ++i) picture[i] = uint8_t(64 + i % 128);
    Video_Code_Frame code{picture.data(), uint32_t(picture.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(step.Process(code));
    // Called on this thread, so the decode and the raw-data callback are done when it returns;
    // only the showing waits for pump().
    ASSERT_TRUE(render.RealDraw(out.data(), uint32_t(code.nDstLen)));
    ASSERT_EQ(1u, recorder.pictureCount());
    pump();
    const std::vector<uint8_t> shown = pixelsOf(surface);
    // Built from the picture the callback received, not from the source, because the encoder loses
    // detail.
    const std::vector<uint8_t> expected = bgraOf(recorder.pictures[0], w, h);
    ASSERT_EQ(expected.size(), shown.size());
    EXPECT_TRUE(expected == shown) << "the widget shows other pixels than libyuv's conversion";
    const QString shots = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/av/video";
    QDir().mkpath(shots);
    surface->grab().save(shots + "/remote_render.png");
    render.StopRender();
}

TEST_F(VideoViewQt, MovedRenderIsAChildOfTheNewViewAndReportsItsSize) {
    QWidget first, second;
    first.resize(200, 100);
    second.resize(320, 180);
    second.show();
    WVideo::CVideoRenderView view;
    ASSERT_TRUE(view.Init(&first, 0));
    ASSERT_TRUE(view.SetVideoFormat(i420(64, 48)));
    tagRECT rect{};
    view.GetDstRect(&rect);
    EXPECT_EQ(200, rect.right);
    EXPECT_TRUE(view.SetRenderWnd(&second));
    QWidget* surface = platform::qtVideoSurfaceWidget(view.Surface());
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(&second, surface->parentWidget());
    // findChildren searches the whole tree below, so a surface left deeper down would show too.
    EXPECT_TRUE(first.findChildren<QWidget*>().isEmpty()) << "the old view keeps nothing";
    view.GetDstRect(&rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(320, rect.right);
    EXPECT_EQ(180, rect.bottom);
    EXPECT_EQ(64, view.SourceFormat().biWidth) << "the format survives the move";
    second.resize(400, 300);
    pump();
    EXPECT_EQ(QSize(400, 300), surface->size()) << "the surface follows its view";
}

TEST_F(VideoViewQt, ViewDestroyedWithDrawsQueuedIsLeftAlone) {
    auto parent = std::make_unique<QWidget>();
    parent->resize(64, 48);
    WVideo::CVideoRenderView view;
    ASSERT_TRUE(view.Init(parent.get(), 0));
    ASSERT_TRUE(view.SetVideoFormat(i420(64, 48)));
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 100);
    // No event loop runs here, so the draws are accepted but stay queued until after the widget is
    // gone.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, view.Draw(picture.data()));
    // A QWidget deletes its children, so the surface's widget goes too while the view keeps its
    // surface object.
    parent.reset();
    // The queued draws run now and find their widget gone; ASan reports any touch.
    pump();
    EXPECT_EQ(-1, view.Draw(picture.data())) << "no widget: nothing is queued";
    view.Release();
}

// Counts the hand-offs to the main thread and passes them on.
struct CountingPost : platform::MainThreadPost {
    explicit CountingPost(platform::MainThreadPost& to) : to(to) {}
    bool post(std::function<void()> fn) override {
        ++posts;
        return to.post(std::move(fn));
    }
    platform::MainThreadPost& to;
    std::atomic<int> posts{0};
};

// Pictures drawn while the main thread is busy wait in one hand-off, which shows the newest;
// the next picture after it is handed off again.
TEST_F(VideoViewQt, PicturesDrawnWhileTheMainThreadIsBusyGoInOneHandOffThatShowsTheNewest) {
    CountingPost counting(post);
    platform::setMainThreadPost(&counting);
    QWidget parent;
    parent.resize(64, 48);
    parent.show();
    WVideo::CVideoRenderView view;
    ASSERT_TRUE(view.Init(&parent, 0));
    ASSERT_TRUE(view.SetVideoFormat(i420(64, 48)));
    QWidget* surface = platform::qtVideoSurfaceWidget(view.Surface());
    ASSERT_NE(nullptr, surface);
    // Runs whatever Init and show() queued, so the count below starts from rest.
    pump();
    const int before = counting.posts.load();
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 128);
    for (int i = 0; i < 10; ++i) {
        // Luma climbs 20, 40, up to 200 while chroma stays at 128, so the ten greys are all
        // different and the one shown tells which picture arrived.
        std::fill(picture.begin(), picture.begin() + 64 * 48, uint8_t(20 + 20 * i));
        EXPECT_EQ(0, view.Draw(picture.data()));
    }
    // The first draw posts; the nine after it only replace the waiting picture.
    EXPECT_EQ(before + 1, counting.posts.load());
    pump();
    EXPECT_TRUE(pixelsOf(surface) == bgraOf(picture, 64, 48)) << "the newest picture shows";
    // The hand-off has run, so the same picture drawn again needs a post of its own.
    EXPECT_EQ(0, view.Draw(picture.data()));
    EXPECT_EQ(before + 2, counting.posts.load());
    pump();
    view.Release();
    // counting is a local, so the fixture's post goes back in before it is destroyed.
    platform::setMainThreadPost(&post);
}

// A render with no widget to show in converts nothing: its pictures still reach the callbacks.
TEST_F(VideoViewQt, RenderWithoutAViewConvertsNothing) {
    CountingPost counting(post);
    // In place before StartRender, so a post made while starting would be counted as well.
    platform::setMainThreadPost(&counting);
    WVideo::FramePool pool;
    Recorder recorder;
    WVideo::CVideoRenderDec render;
    ASSERT_TRUE(render.StartRender(1, nullptr, recorder.notify(), &pool));
    render.SetRawDataCallback(&recorder, &Recorder::onPicture);
    WVideo::CVideoEncProcessor step;
    ASSERT_TRUE(step.SetParam(i420(64, 48), Video_Encoder_Param{3, 0, 15, 90, 100, 0, 300, 0}));
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 100), out(1 << 20);
    for (int i = 0; i < 3; ++i) {
        Video_Code_Frame code{picture.data(), uint32_t(picture.size()), out.data(), int32_t(out.size()), 0};
        ASSERT_TRUE(step.Process(code));
        ASSERT_TRUE(render.RealDraw(out.data(), uint32_t(code.nDstLen)));
    }
    EXPECT_EQ(3u, recorder.pictureCount());
    // Either is accepted: no surface at all, or one that cannot show.
    EXPECT_FALSE(render.View().Surface() && render.View().Surface()->canShow());
    EXPECT_EQ(0, counting.posts.load()) << "nothing was handed to the main thread";
    render.StopRender();
    platform::setMainThreadPost(&post);
}

}  // namespace

// Qt's offscreen platform keeps its screen objects past the application's end; only blocks
// that Qt's own libraries allocated are let go, so a widget or picture of ours still shows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt needs the application object before any widget, and it must outlive the tests; gtest has
    // already taken its own flags out of argv.
    QApplication app(argc, argv);
    WVideo_Initialize(nullptr, &kvtest::printToFrameLog);
    const int rc = RUN_ALL_TESTS();
    WVideo_Release();
    return rc;
}
