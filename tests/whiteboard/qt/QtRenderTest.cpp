// What the Qt front end paints: a stroke drawn with the mouse in its pen colour, the pixel
// width of a line at two zooms, and a page of strokes against ImageMagick's own drawing of
// the same polylines. Grabs are kept under build/screenshots/whiteboard/.
#include <gtest/gtest.h>

#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

#include "QtWBTestSupport.h"
#include "support/TestSupport.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBDrawDriver.h"
#include "whiteboard/qt/QtWBImage.h"
#include "whiteboard/qt/QtWBView.h"

namespace {

class QtRenderTest : public testing::Test {
protected:
    void SetUp() override {
        parent.resize(900, 700);
        parent.show();
        board.Initialized(&delegate, &parent, 900, 700);
        board.SetAccessMode(korvani::WBAccessDraw);
        id = board.OpenRemoteWB(7);
        container = parent.findChild<CQtWBContainerView*>();
        ASSERT_NE(container, nullptr);
    }
    CQtWBView* PageView() { return dynamic_cast<CQtWBView*>(container->GetCurView()); }
    QImage Grab() { return PageView()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    wbqttest::QtDelegate delegate;
    QWidget parent;  // destroyed after the board: the views stay in it
    CKVWhiteBoard board;
    int id = -1;
    CQtWBContainerView* container = nullptr;
};

// How much of the pixel is covered by a dark stroke on white, 0 to 1, from the green channel.
double Coverage(const QImage& image, int x, int y) {
    return (255.0 - qGreen(image.pixel(x, y))) / 255.0;
}

TEST_F(QtRenderTest, AMouseStrokeShowsInThePenColour) {
    board.SetDrawTool(KVToolPen);
    board.SetColorRgba(200, 30, 40, 255);
    board.SetLineWidth(6);
    CQtWBView* view = PageView();
    // Through the window, as the platform delivers them: QTest's moves on a widget only
    // move the cursor.
    QWindow* window = parent.windowHandle();
    ASSERT_NE(window, nullptr);
    auto at = [&](int x, int y) { return view->mapTo(&parent, QPoint(x, y)); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(100, 100));
    for (int x = 120; x <= 300; x += 20) QTest::mouseMove(window, at(x, 100));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(300, 100));
    ASSERT_EQ(view->GetPage()->GetDrawObjects(), 1);
    ASSERT_GE(view->GetPage()->GetDrawObjectIndex(0)->GetData()->size(), 3u);

    const QImage shot = Grab();
    EXPECT_FALSE(wbqttest::KeepGrab(shot, "mouse_stroke").isEmpty());
    // On the path (a 6-pixel band around y = 100, between the two round ends): the pen colour.
    for (const QPoint p : {QPoint(101, 100), QPoint(200, 98), QPoint(299, 101), QPoint(250, 102)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(200, 30, 40)) << p.x() << "," << p.y();
    // Beyond the caps and the band: white.
    for (const QPoint p :
         {QPoint(95, 100), QPoint(306, 100), QPoint(200, 105), QPoint(200, 94), QPoint(10, 10)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(255, 255, 255)) << p.x() << "," << p.y();
}

struct LineMeasure {
    double width;   // summed coverage across the line's middle
    int left = -1;  // first and last column of the centre row more than half covered
    int right = -1;
};

LineMeasure Measure(const QImage& shot, int midX, int y) {
    LineMeasure m{0};
    for (int row = y - 10; row <= y + 10; ++row) m.width += Coverage(shot, midX, row);
    for (int x = 0; x < shot.width(); ++x) {
        if (Coverage(shot, x, y) <= 0.5) continue;
        if (m.left < 0) m.left = x;
        m.right = x;
    }
    return m;
}

TEST_F(QtRenderTest, LineWidthStaysInPixelsWhileTheZoomSpreadsTheEnds) {
    // A polyline (type 1: straight segments) from (50, 100) to (150, 100), width 5.
    std::deque<korvani::Point_t> points{{50, 100}, {150, 100}};
    board.ResponseAddDrawObject(id, 0, 1, 1, korvani::LineStyleSolid, 5, int(0x000000FFu), points);

    board.SetZoom(id, 100);
    const QImage at100 = Grab();
    board.SetZoom(id, 200);
    ASSERT_EQ(PageView()->size(), QSize(1600, 2048));
    const QImage at200 = Grab();
    wbqttest::KeepGrab(at100, "line_zoom100");
    wbqttest::KeepGrab(at200, "line_zoom200");

    const LineMeasure m100 = Measure(at100, 100, 100);
    const LineMeasure m200 = Measure(at200, 200, 200);
    EXPECT_NEAR(m100.width, 5.0, 0.3);
    EXPECT_NEAR(m200.width, 5.0, 0.3);
    // Round caps add half the width at each end; without them the ends are 100 and 200 apart.
    const int span100 = m100.right - m100.left + 1 - 5;
    const int span200 = m200.right - m200.left + 1 - 5;
    EXPECT_NEAR(span100, 100, 1);
    EXPECT_NEAR(span200, 200, 1);
    EXPECT_NEAR(m200.left, 2 * 50 - 2.5, 1);
}

// A stroke of the comparison page: colour and points in page units (= pixels at zoom 100).
struct Stroke {
    QColor colour;
    std::deque<korvani::Point_t> points;
};

std::vector<Stroke> TwentyStrokes() {
    std::vector<Stroke> strokes;
    uint32_t s = 2024;
    auto next = [&](int range) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(range));
    };
    const QColor colours[] = {QColor(220, 20, 60), QColor(0, 90, 200), QColor(20, 140, 40), QColor(0, 0, 0),
                              QColor(230, 140, 0)};
    for (int i = 0; i < 20; ++i) {
        Stroke stroke{colours[i % 5], {}};
        int x = 60 + next(680), y = 60 + next(900);
        for (int k = 0; k < 10; ++k) {
            stroke.points.push_back({x, y});
            x = std::clamp(x + next(161) - 80, 10, 790);
            y = std::clamp(y + next(161) - 80, 10, 1014);
        }
        strokes.push_back(stroke);
    }
    return strokes;
}

// RMSE of two images as ImageMagick's compare reports it, normalised to 0..1; -1 on failure.
double Rmse(const QString& compare, const QString& a, const QString& b) {
    QProcess p;
    p.start(compare, {"-metric", "RMSE", a, b, "null:"});
    if (!p.waitForFinished(30000)) return -1;
    // Printed to standard error as "<absolute> (<normalised>)".
    const QString out = QString::fromLocal8Bit(p.readAllStandardError());
    const int open = out.indexOf('('), close = out.indexOf(')');
    if (open < 0 || close < open) return -1;
    bool ok = false;
    const double v = out.mid(open + 1, close - open - 1).toDouble(&ok);
    return ok ? v : -1;
}

TEST_F(QtRenderTest, APageOfStrokesMatchesImageMagicksDrawing) {
    const std::string convert = kvtest::findProgram("convert");
    const std::string compare = kvtest::findProgram("compare");
    if (convert.empty() || compare.empty()) GTEST_SKIP() << "ImageMagick (convert, compare) is not installed";

    constexpr int kWidth = 6;
    const std::vector<Stroke> strokes = TwentyStrokes();
    QStringList args{
        "-size", "800x1024", "xc:white", "-fill", "none", "-strokewidth", QString::number(kWidth)};
    int objectId = 1;
    for (const Stroke& stroke : strokes) {
        std::deque<korvani::Point_t> points = stroke.points;
        const uint32_t rgba = uint32_t(stroke.colour.red()) << 24 | uint32_t(stroke.colour.green()) << 16 |
                              uint32_t(stroke.colour.blue()) << 8 | 0xFFu;
        board.ResponseAddDrawObject(id, 0, objectId++, 0, korvani::LineStyleSolid, kWidth, int(rgba), points);
        QString polyline = "stroke-linecap round stroke-linejoin round polyline";
        // ImageMagick centres pixel (0, 0) on the point (0, 0), Qt on (0.5, 0.5).
        for (const korvani::Point_t& p : stroke.points)
            polyline += QString(" %1,%2").arg(p.x - 0.5).arg(p.y - 0.5);
        args << "-stroke" << stroke.colour.name() << "-draw" << polyline;
    }
    const QString dir = wbqttest::GrabDir();
    ASSERT_FALSE(dir.isEmpty());
    const QString magickPath = dir + "/strokes_imagemagick.png";
    args << magickPath;
    QProcess draw;
    draw.start(QString::fromStdString(convert), args);
    ASSERT_TRUE(draw.waitForFinished(30000));
    ASSERT_EQ(draw.exitCode(), 0) << draw.readAllStandardError().toStdString();

    const QString grabPath = wbqttest::KeepGrab(Grab(), "strokes_qt");
    ASSERT_FALSE(grabPath.isEmpty());
    const QString compareProgram = QString::fromStdString(compare);
    const double rmse = Rmse(compareProgram, grabPath, magickPath);
    RecordProperty("rmse", std::to_string(rmse));
    EXPECT_GE(rmse, 0.0);
    EXPECT_LE(rmse, 0.03);
    // The comparison can tell: an empty page is far from either.
    QImage blank(800, 1024, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString blankPath = wbqttest::KeepGrab(blank, "blank");
    EXPECT_GT(Rmse(compareProgram, blankPath, magickPath), 0.1);
}

TEST(QtDrawDriverTest, NothingIsDrawnWithoutATargetAndRectanglesFollowTheScale) {
    CQtWBDrawDriver driver;
    korvani::Pen_t pen;
    pen.lineWidth = 1;
    pen.a = 255;
    pen.fill = true;
    driver.DrawRect(pen, 0, 0, 10, 10);  // no target: nothing, no crash
    CQtWBImage image;
    EXPECT_EQ(image.GetImageObj(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    driver.SetContext(nullptr, &image);
    driver.DrawRect(pen, 0, 0, 10, 10);  // no pixmap yet
    image.Initialized(40, 30);
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 30);
    EXPECT_EQ(image.GetDataRaw(), nullptr);
    EXPECT_EQ(image.GetDataRawLen(), 0);
    auto* pixmap = static_cast<QPixmap*>(image.GetImageObj());
    pixmap->fill(Qt::white);
    // Half a page unit per pixel: (2, 3, 8, 4) in page units is pixels 4..19 by 6..13.
    driver.SetScaleXY(0.5f, 0.5f);
    driver.DrawRect(pen, 2, 3, 8, 4);
    const QImage img = pixmap->toImage();
    EXPECT_EQ(QColor(img.pixel(4, 6)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(img.pixel(19, 13)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(img.pixel(20, 13)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(19, 14)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(3, 6)), QColor(255, 255, 255));
    // Points far outside the int range after scaling draw nothing visible, and do not crash.
    std::deque<korvani::Point_t> far{{2147483647, 2147483647}, {-2147483647, 5}};
    driver.SetScaleXY(0.25f, 0.25f);
    driver.DrawLine(pen, 2147483647, 0, -2147483647, 0);
    driver.DrawPath(pen, far);
}

}  // namespace
