// The busy indicators: defaults and ticks, the line fade as a pure function, clamping,
// disabling the parent, the interval guard, the loading widget's label and button, and a
// screenshot of the loading overlay.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/WaitingSpinnerWidget.h"

namespace {

// The timer is reached as a child object, so the tests can look at its interval and whether it
// runs instead of waiting for ticks.
QTimer* timerOf(QWidget* spinner) {
    return spinner->findChild<QTimer*>();
}

TEST(Spinner, DefaultsAndLoadingSettings) {
    WaitingSpinnerWidget spinner;
    EXPECT_EQ(spinner.numberOfLines(), 20);
    EXPECT_EQ(spinner.size(), QSize(40, 40));
    // The interval is cut to whole milliseconds, not rounded: 1000 / 31.416 is 31.83 and becomes
    // 31.
    EXPECT_EQ(timerOf(&spinner)->interval(), 31);  // 1000 / (20 x pi / 2)
    EXPECT_EQ(spinner.color(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(spinner.roundness(), 100.0);
    // This setting is a percentage: pi stands for 3.14 percent, which is the floor of 0.0314 in
    // the fade cases below.
    EXPECT_DOUBLE_EQ(spinner.minimumTrailOpacity(), M_PI);
    EXPECT_DOUBLE_EQ(spinner.trailFadePercentage(), 80.0);
    EXPECT_DOUBLE_EQ(spinner.revolutionsPersSecond(), M_PI / 2);
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_FALSE(spinner.isSpinning());

    QWidget parent;
    parent.resize(300, 200);
    KVLoadingWidget loading(&parent);
    // 1000 / (20 lines x 1 revolution) = 50 ms.
    EXPECT_EQ(timerOf(&loading)->interval(), 50);
    EXPECT_EQ(loading.size(), QSize(300, 200));  // covers the parent
    EXPECT_DOUBLE_EQ(loading.roundness(), 70);
    EXPECT_DOUBLE_EQ(loading.minimumTrailOpacity(), 15);
    EXPECT_DOUBLE_EQ(loading.trailFadePercentage(), 70);
    EXPECT_EQ(loading.lineLength(), 13);
    EXPECT_EQ(loading.lineWidth(), 2);
    EXPECT_EQ(loading.innerRadius(), 18);
    EXPECT_DOUBLE_EQ(loading.revolutionsPersSecond(), 1);
    EXPECT_EQ(loading.color(), QColor(Qt::white));
}

struct FadeCase {
    // How many lines this one is behind the primary line, which has distance 0.
    int distance;
    // Percentage of the lines after the primary that take part in the fade; minimumOpacity is a
    // percentage as well, while alpha is the expected result from 0 to 1.
    double trail;
    double minimumOpacity;
    QColor colour;
    double alpha;
};

class LineFadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(LineFadeTest, AlphaOfALineBehindThePrimary) {
    // Up to the threshold the alpha falls evenly, by (start - floor) / (threshold + 1) for each
    // line; beyond it the floor applies. With the default settings a step is 0.968584 / 17 =
    // 0.057, so distance 16 still has 0.088 and distance 17 drops to 0.0314. A minimum of 200
    // percent gives a floor of 2, so distance 1 works out above 1 and is clipped.
    const FadeCase& c = GetParam();
    const QColor colour =
        WaitingSpinnerWidget::lineColor(c.distance, 20, c.trail, c.minimumOpacity, c.colour);
    // The tolerance leaves room for the rounding of alpha, which QColor stores as an integer.
    EXPECT_NEAR(colour.alphaF(), c.alpha, 1e-4) << "distance " << c.distance;
    // rgb() leaves the alpha out, so this checks that fading changes nothing but the alpha.
    EXPECT_EQ(colour.rgb(), c.colour.rgb());
}

// Starts at 128 / 255, about 0.502, so the fade has to begin there and not at 1.
const QColor kHalfBlack(0, 0, 0, 128);

// Default spinner: threshold ceil(19 x 0.8) = 16, floor 0.0314. Loading widget: threshold
// ceil(19 x 0.7) = 14, floor 0.15.
INSTANTIATE_TEST_SUITE_P(
    Spinner, LineFadeTest,
    ::testing::Values(FadeCase{0, 80, M_PI, Qt::black, 1.0},
                      FadeCase{1, 80, M_PI, Qt::black, 1 - 0.968584 / 17},
                      FadeCase{16, 80, M_PI, Qt::black, 1 - 0.968584 / 17 * 16},
                      FadeCase{17, 80, M_PI, Qt::black, 0.031416},
                      FadeCase{19, 80, M_PI, Qt::black, 0.031416}, FadeCase{0, 70, 15, Qt::white, 1.0},
                      FadeCase{14, 70, 15, Qt::white, 1 - 0.85 / 15 * 14},
                      FadeCase{15, 70, 15, Qt::white, 0.15}, FadeCase{19, 70, 15, Qt::white, 0.15},
                      // The colour's own alpha is where the fade starts.
                      FadeCase{0, 80, M_PI, kHalfBlack, 128 / 255.0},
                      FadeCase{1, 80, M_PI, kHalfBlack, 128 / 255.0 - (128 / 255.0 - 0.031416) / 17},
                      // A floor above the colour's alpha is clipped to 1.
                      FadeCase{1, 80, 200, Qt::black, 1.0}));

TEST(Spinner, LineDistanceWrapsAroundTheCircle) {
    EXPECT_EQ(WaitingSpinnerWidget::lineDistanceFromPrimary(3, 3, 20), 0);
    // The distance is 5 - 2 = 3. With the two swapped it would be -3, and adding the 20 lines
    // gives 17.
    EXPECT_EQ(WaitingSpinnerWidget::lineDistanceFromPrimary(2, 5, 20), 3);
    EXPECT_EQ(WaitingSpinnerWidget::lineDistanceFromPrimary(5, 2, 20), 17);
}

TEST(Spinner, RoundnessIsClamped) {
    WaitingSpinnerWidget spinner;
    const std::pair<double, double> cases[] = {{150, 100}, {-5, 0}, {55, 55}};
    for (const auto& c : cases) {
        // Values outside 0 to 100 are moved to the nearer end instead of being refused, so -5
        // replaces the earlier 100 with 0.
        spinner.setRoundness(c.first);
        EXPECT_DOUBLE_EQ(spinner.roundness(), c.second);
    }
}

TEST(Spinner, ParentIsDisabledOnlyWhileSpinning) {
    QWidget parent;
    parent.resize(200, 200);
    // The third argument decides whether start() disables the parent; keepsParent below passes
    // false. The spinner is declared after its parent so that it is destroyed first, otherwise the
    // parent would try to delete an object that lives on the stack.
    WaitingSpinnerWidget spinner(&parent, true, true);
    spinner.start();
    EXPECT_FALSE(parent.isEnabled());
    EXPECT_TRUE(spinner.isSpinning());
    EXPECT_TRUE(timerOf(&spinner)->isActive());
    // (200 - 40) / 2 = 80 in both directions.
    EXPECT_EQ(spinner.pos(), QPoint(80, 80));  // centred on the parent
    spinner.stop();
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_FALSE(timerOf(&spinner)->isActive());

    // stop() without start() enables the parent as well.
    parent.setEnabled(false);
    WaitingSpinnerWidget idle(&parent, true, true);
    // The enabling is unconditional: a caller that disabled the parent for reasons of its own
    // loses that state when stop() runs.
    idle.stop();
    EXPECT_TRUE(parent.isEnabled());

    WaitingSpinnerWidget keepsParent(&parent, true, false);
    // The parent is enabled at this point because of the stop() just above, so the check shows
    // that start() left it alone.
    keepsParent.start();
    EXPECT_TRUE(parent.isEnabled());
}

TEST(Spinner, TicksOnlyWhileLinesTimesRevolutionsIsPositive) {
    WaitingSpinnerWidget spinner;
    // Zero lines give no usable interval, as 1000 would be divided by 0. The spinner still counts
    // as spinning, so that state is separate from the timer's.
    spinner.setNumberOfLines(0);
    spinner.start();
    EXPECT_TRUE(spinner.isSpinning());
    EXPECT_FALSE(timerOf(&spinner)->isActive());
    // The setter starts the timer without another start(), because the spinner is already in its
    // spinning state.
    spinner.setNumberOfLines(5);
    EXPECT_TRUE(timerOf(&spinner)->isActive());
    EXPECT_EQ(timerOf(&spinner)->interval(), 127);  // 1000 / (5 x pi / 2)
    // 5 x -1 is negative, which stops the timer just as zero lines do; the next positive value
    // sets it going again at 1000 / (5 x 2) = 100 ms.
    spinner.setRevolutionsPerSecond(-1);
    EXPECT_FALSE(timerOf(&spinner)->isActive());
    spinner.setRevolutionsPerSecond(2);
    EXPECT_TRUE(timerOf(&spinner)->isActive());
    EXPECT_EQ(timerOf(&spinner)->interval(), 100);
}

TEST(Spinner, WithoutLinesOnlyTheBackgroundIsPainted) {
    QWidget parent;
    parent.resize(60, 50);
    KVLoadingWidget loading(&parent);
    loading.setNumberOfLines(0);
    WaitingSpinnerWidget plain;
    plain.setNumberOfLines(0);

    // Rendered without a window background, so that only the spinner's own painting shows.
    auto paint = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The empty flags also turn off the drawing of children, so the label and the button of
        // the loading widget do not disturb the picture.
        w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QImage dark = paint(loading);
    const QImage clear = paint(plain);
    const QRgb darkPixel = dark.pixel(0, 0);
    // The loading widget lays black with an alpha of 200 out of 255 over its area. The loop below
    // compares every pixel with this one, so the layer has to be even up to the edges.
    EXPECT_EQ(qAlpha(darkPixel), 200);
    EXPECT_EQ(qRed(darkPixel) + qGreen(darkPixel) + qBlue(darkPixel), 0);
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x) ASSERT_EQ(dark.pixel(x, y), darkPixel) << x << "," << y;
    // The plain spinner has no background of its own, so its image must stay as transparent as it
    // was filled.
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x) ASSERT_EQ(qAlpha(clear.pixel(x, y)), 0) << x << "," << y;
}

struct LoadingWindow {
    QWidget parent;
    // Belongs to the parent as its child, and the label and the button are found below it, so
    // nothing here is deleted by hand.
    KVLoadingWidget* loading;
    QLabel* label;
    QPushButton* button;

    LoadingWindow() {
        parent.resize(400, 300);
        // Created before the loading widget and therefore stacked beneath it, since later siblings
        // lie on top.
        auto* content = new QLabel(QStringLiteral("MEETING WINDOW"), &parent);
        content->setGeometry(10, 10, 380, 30);
        // The parent stays enabled: a disabled parent would disable the overlay's button too.
        loading = new KVLoadingWidget(&parent, true, false);
        label = loading->findChild<QLabel*>();
        button = loading->findChild<QPushButton*>();
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
};

TEST(LoadingWidget, LabelAndButtonSitBelowTheSpinner) {
    LoadingWindow w;
    w.loading->start();
    w.loading->setLabelText(QStringLiteral("JOINING"));
    w.loading->setButtonText(QStringLiteral("CANCEL"));
    w.loading->showLabel();
    // Called after the texts are set, because the place of the button depends on the height of the
    // label.
    w.loading->updatePos();
    EXPECT_TRUE(w.label->isVisible());
    EXPECT_TRUE(w.button->isVisible());
    EXPECT_EQ(w.button->size(), QSize(80, 30));
    EXPECT_EQ(w.label->width(), 300);
    // Middle line c = (300 - 1) / 2 = 149; x centres use (400 - 1) / 2 = 199. The label takes
    // the place below the spinner, the button stands 8 pixels under the label.
    EXPECT_EQ(w.label->pos(), QPoint(199 - 150, 149 + 30 + 30));
    EXPECT_EQ(w.button->pos(), QPoint(199 - 40, 149 + 30 + 30 + w.label->height() + 8));

    // Without the label the button goes up into its place.
    w.loading->clearLabelText();
    EXPECT_TRUE(w.label->text().isEmpty());
    EXPECT_FALSE(w.label->isVisible());
    EXPECT_EQ(w.button->pos(), QPoint(199 - 40, 149 + 30 + 30));
    w.loading->setButtonColor(QColor(255, 0, 0));
    // The colour comes last in the style sheet, where it wins over a color declared earlier in the
    // same list.
    EXPECT_TRUE(w.button->styleSheet().endsWith(QLatin1String("color:#ff0000;")));
}

// Whatever the text, as the reconnect screen shows it in either language: the label shows every
// line of it, below the spinner, and the button never covers it.
TEST(LoadingWidget, TheLabelShowsItsWholeTextAndTheButtonStaysClearOfIt) {
    // The lengths differ on purpose for the check: a long text may need more than one line, and
    // the button then has to move further down.
    const char* const texts[] = {
        "网络连接中断，正在恢复连接...",
        "Network connection lost, reconnecting...",
        "The connection to the meeting was lost; trying to reach the server again...",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        LoadingWindow w;
        w.loading->start();
        w.loading->setLabelText(QString::fromUtf8(text));
        w.loading->setButtonText(QStringLiteral("Cancel"));
        w.loading->updatePos();
        const QRect label = w.label->geometry();
        const QRect button = w.button->geometry();
        EXPECT_FALSE(label.intersects(button)) << label.bottom() << " " << button.top();
        // The lines reach 18 + 13 = 31 pixels from the centre, the inner radius plus the line
        // length, and the middle line is at 149.
        EXPECT_GT(label.top(), 149 + 31) << "below the spinner's lines";
        // heightForWidth gives the height that the text needs once it is wrapped at the label's
        // width; a lower label would cut lines off.
        EXPECT_GE(label.height(), w.label->heightForWidth(label.width())) << "every line shows";
    }
}

TEST(LoadingWidget, ButtonHidesItselfThenRunsTheCallback) {
    LoadingWindow w;
    w.loading->start();
    w.loading->setButtonText(QStringLiteral("RETRY"));
    w.loading->updatePos();

    QTest::mouseClick(w.button, Qt::LeftButton);  // no callback: only hides
    EXPECT_FALSE(w.button->isVisible());
    // Only the button goes away. The label and the spinner carry on, since the click by itself
    // does not stop the loading.
    EXPECT_TRUE(w.label->isVisible());
    EXPECT_TRUE(w.loading->isSpinning());

    int calls = 0;
    bool hiddenAtCall = false;
    w.loading->doWhenBtnClick([&] {
        ++calls;
        // Recorded inside the callback, because a check after the click could not tell whether the
        // button was hidden before or after the call.
        hiddenAtCall = w.button->isHidden();
    });
    // The first click has hidden the button, so it must be shown again before it can take another.
    w.loading->showButton(true);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hiddenAtCall);
}

TEST(LoadingWidget, Screenshot) {
    LoadingWindow w;
    w.loading->start();
    w.loading->setLabelText(QStringLiteral("Network connection lost, reconnecting..."));
    w.loading->showLabel();
    w.loading->setButtonText(QStringLiteral("CANCEL"));
    w.loading->updatePos();
    // Both checks return an empty string when nothing is wrong; otherwise the text they return
    // appears in the failure message.
    EXPECT_EQ(kvguitest::checkScreenshot(w.parent.grab().toImage(), QStringLiteral("loading_overlay")), "");
    EXPECT_EQ(kvtest::screenshotFaults(&w.parent, "loading_overlay"), "");
}

}  // namespace
