// The welcome frame: the blur against bytes worked out by hand, and the keys.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <vector>

#include "ui/main/WelcomeBaseDlg.h"
#include "ui/main/WelcomeBaseDlgPrivate.h"

namespace {

// Opaque grey pixels (premultiplied already): B, G and R hold `v`, alpha 255.
QImage greys(int w, int h, const std::vector<int>& values) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(values[y * w + x], values[y * w + x], values[y * w + x], 255));
    return image;
}

std::vector<int> blue(const QImage& image) {
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.push_back(qBlue(image.pixel(x, y)));
    return out;
}

QImage blur(const QImage& image, int radius, bool alphaOnly = false) {
    return WelcomeBaseDlgPrivate::blurred(image, image.rect(), radius, alphaOnly);
}

// 3 x 1, values 0, 255, 0; the column passes see one pixel and change nothing.
// Radius 1 gives the weight 14 (sixteenths). Right: state 0; 0 + (4080 - 0) * 14 / 16 = 3570,
// byte 223; 3570 + (0 - 3570) * 14 / 16 = 3570 - 3123 = 447, byte 27. Left: state 27 << 4 = 432;
// 432 + (3568 - 432) * 14 / 16 = 3176, byte 198; 3176 - 2779 = 397, byte 24.
TEST(WelcomeBlur, OneRowByRadius) {
    const QImage row = greys(3, 1, {0, 255, 0});
    struct Row {
        int radius;
        std::vector<int> bytes;
    } rows[] = {
        {0, {0, 255, 0}},     // weight 16: unchanged
        {-3, {0, 255, 0}},
        {1, {24, 198, 27}},   // weight 14
        {17, {24, 27, 27}},   // last table entry, 2
        {18, {14, 15, 15}},   // weight 1 from here on
        {90, {14, 15, 15}},
    };
    for (const Row& r : rows) {
        const QImage out = blur(row, r.radius);
        EXPECT_EQ(r.bytes, blue(out)) << "radius " << r.radius;
        EXPECT_EQ(255, qAlpha(out.pixel(1, 0)));
    }
    EXPECT_EQ(std::vector<int>({0, 255, 0}), blue(row)) << "the input is left alone";
}

// One bright pixel at (1, 0) of a black 4 x 4: the four passes run down, right, up, left. Rows
// first would give 21 and 21 beside the bright pixel instead of 22 and 20.
TEST(WelcomeBlur, FourPassOrder) {
    std::vector<int> values(16, 0);
    values[1] = 255;
    const QImage image = greys(4, 4, values);
    EXPECT_EQ(std::vector<int>({22, 175, 20, 2, 2, 20, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}), blue(blur(image, 1)));
    EXPECT_EQ(std::vector<int>({15, 18, 17, 17, 14, 17, 16, 16, 14, 16, 16, 16, 14, 16, 16, 16}),
              blue(blur(image, 17)));
}

TEST(WelcomeBlur, AlphaOnlyEmptyRectangleAndNullImage) {
    QImage image(3, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    const QImage out = blur(image, 1, true);
    EXPECT_EQ(std::vector<int>({0, 255, 0}), blue(out)) << "colour bytes untouched";
    EXPECT_EQ(24, qAlpha(out.pixel(0, 0)));
    EXPECT_EQ(198, qAlpha(out.pixel(1, 0)));
    EXPECT_EQ(27, qAlpha(out.pixel(2, 0)));

    const QImage row = greys(3, 1, {0, 255, 0});
    EXPECT_EQ(blue(row), blue(WelcomeBaseDlgPrivate::blurred(row, QRect(QPoint(2, 0), QPoint(0, 0)), 1, false)));
    EXPECT_EQ(blue(row), blue(WelcomeBaseDlgPrivate::blurred(row, QRect(), 1, false)));
    EXPECT_TRUE(WelcomeBaseDlgPrivate::blurred(QImage(), QRect(0, 0, 3, 1), 1, false).isNull());
}

class CountingFrame : public WelcomeBaseDlg {
public:
    void onEnterKey() override { ++enters; }
    int enters = 0;
};

TEST(WelcomeFrame, EnterReachesOnEnterKeyEscapeRejects) {
    CountingFrame frame;
    auto* page = new QWidget;
    auto* button = new QPushButton(QStringLiteral("default"), page);
    button->setDefault(true);
    frame.stackedWidget()->addWidget(page);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy rejected(&frame, &QDialog::rejected);
    frame.show();
    QTest::keyClick(&frame, Qt::Key_Return);
    QTest::keyClick(&frame, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(2, frame.enters);
    EXPECT_EQ(0, clicked.count());
    QTest::keyClick(&frame, Qt::Key_Escape);
    EXPECT_EQ(1, rejected.count());
    EXPECT_FALSE(frame.isVisible());
}

TEST(WelcomeFrame, FormAndWindowFlags) {
    WelcomeBaseDlg frame;
    EXPECT_EQ(QStringLiteral("WelcomeBaseDlg"), frame.objectName());
    EXPECT_EQ(QSize(521, 301), frame.size());
    for (const char* name : {"titleBar", "contianer", "stackedWidget", "upline", "downline", "leftline", "rightline"})
        EXPECT_NE(nullptr, frame.findChild<QWidget*>(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(frame.windowFlags() & Qt::X11BypassWindowManagerHint) << "the forms must take the keyboard";
    // The close button runs the close function installed last.
    int closes = 0;
    frame.setCloseFunc([&] { ++closes; });
    EXPECT_EQ(0, closes);
}

}  // namespace
