// The viewer's window on the Qt drawing view, offscreen: after an update, a grab of the view's
// parent shows the frame scaled into the centred rectangle on black, checked with ImageMagick
// (`compare -metric AE` 0 at scale 1, RMSE at most 2 % against `convert -resize` at 0.5); the
// view takes no mouse input or focus. The grabs are kept under the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "appshare/view/ViewWindowQt.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "support/TestSupport.h"

namespace {

// The frame as the window holds it: blue, green, red, unused.
std::vector<uint8_t> bgrx(const kvtest::RgbPicture& p) {
    std::vector<uint8_t> out(size_t(p.width) * p.height * 4, 0);
    for (size_t i = 0; i < size_t(p.width) * p.height; i++) {
        out[i * 4] = p.rgb[i * 3 + 2];
        out[i * 4 + 1] = p.rgb[i * 3 + 1];
        out[i * 4 + 2] = p.rgb[i * 3];
    }
    return out;
}

QImage imageOf(const kvtest::RgbPicture& p) {
    QImage image(p.width, p.height, QImage::Format_RGB888);
    for (int y = 0; y < p.height; y++)
        std::copy(p.rgb.begin() + y * p.width * 3, p.rgb.begin() + (y + 1) * p.width * 3, image.scanLine(y));
    return image;
}

std::string shotPath(const std::string& name) {
    const char* build = std::getenv("KV_BINARY_DIR");
    const std::string dir = std::string(build ? build : ".") + "/screenshots";
    QDir().mkpath(QString::fromStdString(dir));
    return dir + "/" + name;
}

class ViewQtSurface : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setMainThreadPost(&post);
        platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
    }
    void TearDown() override {
        platform::setScreenViewSurfaceFactory(nullptr);
        platform::setMainThreadPost(nullptr);
    }
    // Draws `picture` into a window in a parent of `viewW` x `viewH` and grabs the parent once
    // the view shows something else than black.
    QImage showAndGrab(const kvtest::RgbPicture& picture, int viewW, int viewH, bool* inputPasses) {
        QWidget parent;
        parent.resize(viewW, viewH);
        parent.show();
        QImage grab;
        {
            CViewWindowQt window(nullptr, &parent);
            window.setSize(picture.width, picture.height);
            window.setPF(CViewWindowQt::displayPF());
            std::vector<uint8_t> frame = bgrx(picture);
            window.imageRect(rfb::Rect(0, 0, picture.width, picture.height), frame.data());
            auto drawn = [&] {
                QApplication::processEvents();
                window.onDraw();  // the view's size is learnt on the main thread
                QApplication::processEvents();
                grab = parent.grab().toImage().convertToFormat(QImage::Format_RGB888);
                const QImage centre = grab.copy(viewW / 2, viewH / 2, 1, 1);
                return centre.pixel(0, 0) != qRgb(0, 0, 0);
            };
            EXPECT_TRUE(kvtest::waitFor(drawn));
            QWidget* child = parent.findChild<QWidget*>();
            *inputPasses = child && child->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                           child->focusPolicy() == Qt::NoFocus;
        }
        QApplication::processEvents();
        EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty()) << "the view leaves with its window";
        return grab;
    }

    platform::QtMainThreadPost post;
    kvtest::TempDir dir;
};

TEST_F(ViewQtSurface, AtScaleOneTheFrameStandsCentredOnBlack) {
    const kvtest::RgbPicture picture = kvtest::photoPicture(400, 300);
    bool inputPasses = false;
    const QImage grab = showAndGrab(picture, 500, 300, &inputPasses);
    EXPECT_TRUE(inputPasses);
    const std::string shot = shotPath("viewer_qt_scale1.png"), want = dir.file("want.png");
    ASSERT_TRUE(grab.save(QString::fromStdString(shot)));
    // 400 x 300 in 500 x 300: at left (500 - 400) / 2 = 50.
    QImage expected(500, 300, QImage::Format_RGB888);
    expected.fill(Qt::black);
    const QImage source = imageOf(picture);
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++) expected.setPixel(50 + x, y, source.pixel(x, y));
    ASSERT_TRUE(expected.save(QString::fromStdString(want)));
    const kvtest::ToolResult r =
        kvtest::runTool({"/usr/bin/compare", "-metric", "AE", shot, want, "null:"}, dir);
    EXPECT_EQ(r.output.substr(0, r.output.find_first_not_of("0123456789.")), "0") << r.output;
}

TEST_F(ViewQtSurface, AtHalfScaleTheFrameIsCloseToImageMagicksResize) {
    const kvtest::RgbPicture picture = kvtest::photoPicture(800, 600);
    bool inputPasses = false;
    const QImage grab = showAndGrab(picture, 400, 300, &inputPasses);
    const std::string shot = shotPath("viewer_qt_scale05.png"), src = dir.file("src.png"),
                      want = dir.file("want.png");
    ASSERT_TRUE(grab.save(QString::fromStdString(shot)));
    ASSERT_TRUE(imageOf(picture).save(QString::fromStdString(src)));
    ASSERT_TRUE(kvtest::runTool({"/usr/bin/convert", src, "-resize", "400x300!", want}, dir).exited0);
    // "RMSE (normalised)".
    const kvtest::ToolResult r =
        kvtest::runTool({"/usr/bin/compare", "-metric", "RMSE", shot, want, "null:"}, dir);
    const size_t open = r.output.find('(');
    ASSERT_NE(open, std::string::npos) << r.output;
    EXPECT_LE(std::stod(r.output.substr(open + 1)), 0.02) << r.output;
}

}  // namespace

// Qt's offscreen platform keeps its screen objects past the application's end; only blocks
// that Qt's own libraries allocated are let go, so a widget or picture of ours still shows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
