// The screen rectangle picker on a fixed 1920 x 1080 screen: drags of the nine handles with
// the minimum-size stops, the hit test, the pull back onto the screen after a release, the
// callback, and a screenshot.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/KVMatchWindow.h"

namespace {

const QRect kScreen(0, 0, 1920, 1080);

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

struct Picker {
    std::unique_ptr<KVMatchWindow> window = std::make_unique<KVMatchWindow>(kScreen, nullptr);
    int calls = 0;
    Rect reported{};

    explicit Picker(Rect start, bool withCallback = true) {
        window->setRange(QPoint(start.left, start.top), QPoint(start.right, start.bottom));
        if (withCallback) {
            window->setChangeFunc([this](tagRECT& r) {
                ++calls;
                reported = Rect{r.left, r.top, r.right, r.bottom};
            });
        }
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    Rect rect() const {
        tagRECT r;
        window->getRect(r);
        return Rect{r.left, r.top, r.right, r.bottom};
    }
    void drag(QPoint from, QPoint by) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.get(), from + QPoint(by.x() / 2, by.y() / 2));
        QTest::mouseMove(window.get(), from + by);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, from + by);
    }
};

TEST(MatchWindow, StartsAsTheWholeScreen) {
    KVMatchWindow window(kScreen, nullptr);
    tagRECT r;
    window.getRect(r);
    EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(window.geometry(), kScreen);
    EXPECT_EQ(int(window.windowFlags() & ~Qt::WindowType_Mask), 0x40800);
    EXPECT_TRUE(window.hasMouseTracking());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
}

struct DragCase {
    const char* name;
    Rect start;
    QPoint press;
    QPoint by;
    Rect expected;
};

class DragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTest, HandleMovesItsPoints) {
    const DragCase& c = GetParam();
    Picker picker(c.start);
    picker.drag(c.press, c.by);
    EXPECT_EQ(picker.rect(), c.expected);
    EXPECT_EQ(picker.calls, 1);
    EXPECT_EQ(picker.reported, c.expected);
}

// A 400 x 400 rectangle from (500, 300); every handle dragged by (30, 20). Centre handles
// follow the mouse in their own direction only.
const Rect kBox{500, 300, 900, 700};
INSTANTIATE_TEST_SUITE_P(
    MatchWindow, DragTest,
    ::testing::Values(
        DragCase{"topLeft", kBox, {500, 300}, {30, 20}, {530, 320, 900, 700}},
        DragCase{"topCentre", kBox, {700, 300}, {30, 20}, {500, 320, 900, 700}},
        DragCase{"topRight", kBox, {900, 300}, {30, 20}, {500, 320, 930, 700}},
        DragCase{"rightCentre", kBox, {900, 500}, {30, 20}, {500, 300, 930, 700}},
        DragCase{"bottomRight", kBox, {900, 700}, {30, 20}, {500, 300, 930, 720}},
        DragCase{"bottomCentre", kBox, {700, 700}, {30, 20}, {500, 300, 900, 720}},
        DragCase{"bottomLeft", kBox, {500, 700}, {30, 20}, {530, 300, 900, 720}},
        DragCase{"leftCentre", kBox, {500, 500}, {30, 20}, {530, 300, 900, 700}},
        DragCase{"outline", kBox, {600, 300}, {30, 20}, {530, 320, 930, 720}},
        // Minimum size: the width stops while the height still follows the mouse.
        DragCase{"bottomRightWidthStops", {500, 300, 600, 400}, {600, 400}, {-50, 40}, {500, 300, 600, 440}},
        DragCase{"topLeftWidthStops", {500, 300, 600, 400}, {500, 300}, {50, -40}, {500, 260, 600, 400}},
        DragCase{"bottomRightHeightStops", {500, 300, 600, 400}, {600, 400}, {40, -50}, {500, 300, 640, 400}},
        DragCase{"bottomRightBothStop", {500, 300, 600, 400}, {600, 400}, {-50, -50}, {500, 300, 600, 400}},
        DragCase{"rightCentreStops", {500, 300, 600, 400}, {600, 350}, {-10, 0}, {500, 300, 600, 400}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

struct HitCase {
    const char* name;
    QPoint press;
    Rect expected;  // after dragging by (30, 20) from `press`
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, PressGrabsTheRightHandle) {
    const HitCase& c = GetParam();
    Picker picker(kBox);
    picker.drag(c.press, QPoint(30, 20));
    EXPECT_EQ(picker.rect(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(MatchWindow, HitTest,
                         ::testing::Values(
                             // Exactly r = 10 from the corner, on the edge of its square: the corner.
                             HitCase{"cornerSquareEdgeInside", {510, 310}, {530, 320, 900, 700}},
                             HitCase{"cornerSquareEdgeOutside", {490, 290}, {530, 320, 900, 700}},
                             // Inside the top band and inside the corner square: the square wins.
                             HitCase{"squareWinsOverBand", {505, 300}, {530, 320, 900, 700}},
                             HitCase{"centreSquareEdge", {710, 290}, {500, 320, 900, 700}},
                             // Just beyond the corner square, still on the top edge: the outline.
                             HitCase{"bandBesideCorner", {511, 300}, {530, 320, 930, 720}},
                             HitCase{"bandOuterEdge", {800, 290}, {530, 320, 930, 720}},
                             // Inside, farther than r from every edge, and outside: nothing moves.
                             HitCase{"inside", {700, 500}, kBox}, HitCase{"insideNearEdge", {520, 311}, kBox},
                             HitCase{"outside", {300, 200}, kBox}),
                         [](const ::testing::TestParamInfo<HitCase>& info) {
                             return std::string(info.param.name);
                         });

struct ScreenCase {
    const char* name;
    Rect start;
    Rect expected;
};

class OnScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(OnScreenTest, ReleasePullsTheRectangleBack) {
    const ScreenCase& c = GetParam();
    Picker picker(c.start);
    // A click on a handle that lies on the screen: the release corrects the rectangle.
    const QPoint corners[] = {{c.start.left, c.start.top},
                              {c.start.right, c.start.top},
                              {c.start.right, c.start.bottom},
                              {c.start.left, c.start.bottom}};
    QPoint at(-1, -1);
    for (const QPoint& p : corners)
        if (kScreen.contains(p)) at = p;
    ASSERT_TRUE(kScreen.contains(at));
    QTest::mouseClick(picker.window.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(picker.rect(), c.expected);
    EXPECT_EQ(picker.calls, 1);
}

// t is one bit per corner off the screen: 8 top-left, 4 top-right, 2 bottom-right,
// 1 bottom-left. Ws = 1920, Hs = 1080.
INSTANTIATE_TEST_SUITE_P(
    MatchWindow, OnScreenTest,
    ::testing::Values(
        ScreenCase{"inside", {100, 100, 500, 500}, {100, 100, 500, 500}},
        ScreenCase{"t3", {100, 900, 500, 1200}, {100, 900, 500, 1080}},
        ScreenCase{"t3short", {100, 1000, 500, 1200}, {100, 984, 500, 1080}},
        ScreenCase{"t6", {1700, 100, 2000, 300}, {1700, 100, 1920, 300}},
        // 50 pixels visible at the right edge: ends with 96 visible, right edge on the screen's.
        ScreenCase{"t6narrow", {1870, 100, 2000, 300}, {1824, 100, 1920, 300}},
        ScreenCase{"t7", {1800, 1000, 2000, 1200}, {1800, 984, 1919, 1080}},
        ScreenCase{"t9", {-100, 100, 300, 500}, {0, 100, 300, 500}},
        ScreenCase{"t9narrow", {-100, 100, 50, 500}, {0, 100, 96, 500}},
        ScreenCase{"t11", {-100, 1000, 300, 1200}, {0, 984, 300, 1080}},
        ScreenCase{"t12", {100, -100, 500, 300}, {100, 0, 500, 300}},
        ScreenCase{"t12short", {100, -100, 500, 50}, {100, 0, 500, 96}},
        ScreenCase{"t13", {-100, -100, 300, 300}, {0, 0, 300, 300}},
        ScreenCase{"t13small", {-100, -100, 50, 50}, {0, 0, 96, 96}},
        ScreenCase{"t14", {1800, -100, 2000, 300}, {1800, 0, 1920, 300}}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST(MatchWindow, CallbackAfterEveryReleaseOnlyWhenSet) {
    Picker picker(kBox);
    picker.drag(QPoint(900, 700), QPoint(10, 10));
    picker.drag(QPoint(910, 710), QPoint(10, 10));
    EXPECT_EQ(picker.calls, 2);
    EXPECT_EQ(picker.reported, (Rect{500, 300, 920, 720}));
    // A release that hits nothing, with no drag, is not reported.
    QTest::mouseClick(picker.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    EXPECT_EQ(picker.calls, 2);

    Picker silent(kBox, false);
    silent.drag(QPoint(900, 700), QPoint(10, 10));
    EXPECT_EQ(silent.rect(), (Rect{500, 300, 910, 710}));
}

TEST(MatchWindow, Screenshot) {
    KVMatchWindow window(QRect(0, 0, 320, 200), nullptr);
    window.setRange(QPoint(60, 40), QPoint(260, 160));
    EXPECT_EQ(kvguitest::checkScreenshot(window.grab().toImage(), QStringLiteral("picker")), "");
    EXPECT_EQ(kvtest::screenshotFaults(&window, "picker"), "");
}

}  // namespace
