// The video page's preview over the real video device with a synthetic camera: the camera's
// picture reaching the preview label, and the page torn down again and again while frames
// arrive (built under the sanitizers too), then the screenshots of the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <chrono>
#include <memory>

#include "av/avdevice/DeviceTestSupport.h"
#include "av/avdevice/VideoDevice.h"
#include "av/video/WVideo.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "ui/meeting/VideoImageManager.h"
#include "ui/settings/CVideoSettingWidget.h"
#include "ui/settings/SettingsPagesRig.h"

namespace {

using WAVDevice::CGlobalDeviceManager;
using WAVDevice::CVideoDevice;

bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        limit);
}

// The mean red of a horizontal band of `image` inside `r`, rows [top, top + height).
double meanRed(const QImage& image, const QRect& r, int top, int height) {
    double sum = 0;
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = r.left() + 2; x < r.right() - 2; ++x, ++n) sum += qRed(image.pixel(x, y));
    return n ? sum / n : 0;
}

class VideoPreview : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        SyntheticSound::SetUp();
        WVideo_Initialize(nullptr, &WAVDevice::WLogPrintA);
        cameras.add({"Synthetic Camera", {{640, 480}, {1280, 720}}, {}, 30, {}});
        platform::setCameraBackend(&cameras);
        ASSERT_NE(nullptr, makeManager());
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        HRESULT hr = E_FAIL;
        device = static_cast<CVideoDevice*>(CVideoDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        device->NonDelegatingAddRef();
        container = std::make_unique<settingstest::Container>();
        container->video = static_cast<IVideoDevice*>(device);
        container->preview = static_cast<IVideoRenderManager*>(device);
        VideoParam v;
        container->config.ReadVideoParam(v, 0);
        v.FrameRate = 30;
        v.VideoWidth = 640;
        v.VideoHeight = 480;
        container->config.WriteVideoParam(v, 0);
    }
    void TearDown() override {
        container.reset();
        if (device) {
            static_cast<IVideoDevice*>(device)->StopCapture();
            device->NonDelegatingRelease();
        }
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        platform::setCameraBackend(nullptr);
        SyntheticSound::TearDown();
    }

    static QLabel* display(CVideoSettingWidget& page) {
        return page.findChild<QLabel*>(QStringLiteral("videoDisplayLbl"));
    }
    static bool previewHasFrame() {
        return !VideoImageManager::instance()->getImage(CVideoSettingWidget::g_videoSettingRenderId).isNull();
    }

    platform::SyntheticCameraBackend cameras;
    CVideoDevice* device = nullptr;
    std::unique_ptr<settingstest::Container> container;
};

TEST_F(VideoPreview, TheCamerasPictureReachesThePreviewLabel) {
    const kvtest::English english;  // for the picture kept
    ASSERT_TRUE(english.loaded());
    CVideoSettingWidget page(CVideoSettingWidget::Normal);
    QLabel* label = display(page);
    ASSERT_NE(label, nullptr);
    page.show();
    page.active();
    ASSERT_TRUE(spinUntil([] { return previewHasFrame(); })) << "no camera frame reached the preview";

    // The pattern's red ramp: the bottom of the picture is much redder than its top. The frame
    // number cells fill the top eighth, so the top band is taken below them.
    QImage shot;
    QRect target;
    ASSERT_TRUE(spinUntil([&] {
        VideoImageData* entry =
            VideoImageManager::instance()->getImageData(CVideoSettingWidget::g_videoSettingRenderId);
        if (!entry || !entry->getRenderRect(label, target) || target.height() < 40) return false;
        shot = label->grab().toImage();
        const int eighth = target.height() / 8;
        return meanRed(shot, target, target.bottom() - eighth, eighth / 2) >
               meanRed(shot, target, target.top() + eighth + 2, eighth / 2) + 60;
    })) << "the preview label never showed the camera's picture";
    EXPECT_TRUE(QRect(QPoint(0, 0), label->size()).contains(target));
    EXPECT_GE(cameras.starts(0), 1);

    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/preview.png"));
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    EXPECT_TRUE(page.grab().save(dir + "/video_page_preview.png"));
    EXPECT_EQ(kvtest::screenshotFaults(&page, "video_page_preview"), "");
}

TEST_F(VideoPreview, DestroyingThePageWhileFramesArriveIsClean) {
    // Each round waits for a new camera frame so that the render thread is busy while the
    // page goes; the count of rounds is bounded, their wait too.
    int withFrames = 0;
    for (int round = 0; round < 100; ++round) {
        auto page = std::make_unique<CVideoSettingWidget>(CVideoSettingWidget::Normal);
        page->active();
        const uint64_t before = cameras.framesDelivered(0);
        if (spinUntil([&] { return cameras.framesDelivered(0) > before; }, std::chrono::seconds(2)))
            ++withFrames;
        page.reset();
        EXPECT_EQ(VideoImageManager::instance()->getImageData(CVideoSettingWidget::g_videoSettingRenderId),
                  nullptr)
            << "round " << round;
    }
    EXPECT_GT(withFrames, 50) << "the camera hardly delivered while the pages came and went";
}

}  // namespace
