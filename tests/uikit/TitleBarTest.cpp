// The title bar: parts and flag bits, the default window-button hooks with the per-window
// stored geometry, hover states, hook replacement around the build, the layout's last
// spacing, the centred title, and screenshots.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {

// A window with a 40-pixel title bar on top of some content.
template <class Bar = KvTitleBar>
struct BarWindow {
    // Owns everything else: the bar and the layout are its Qt children and go with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here; it is valid as long as window is.
    Bar* bar;

    // Builds the window without showing it, so that a test can look at the hidden state or change
    // the bar first. With no margins the bar spans the full window width, which lets tests work
    // out positions from the geometry alone.
    explicit BarWindow(const char* name, QRect geometry = QRect(100, 100, 400, 120)) {
        // The name matters beyond lookup: the bar stores the window's geometry in the settings
        // under it, so tests that maximise use different names to keep their entries apart.
        window->setObjectName(QLatin1String(name));
        bar = new Bar(window.get());
        bar->setFixedHeight(40);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        // Takes up the height left below the bar, which keeps the fixed-height bar at the top
        // edge.
        layout->addStretch(1);
        window->setGeometry(geometry);
    }
    // Waits until the window is exposed, because flags() depends on visible parts and the mouse
    // events need a window that is on screen.
    void show() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// The order is minimise, maximise, restore, close; the expected vectors in the tests rely on it.
std::vector<int> windowButtonStates(KvTitleBar* bar) {
    return {bar->minButton()->getState(), bar->maxButton()->getState(), bar->restoreButton()->getState(),
            bar->closeButton()->getState()};
}

TEST(TitleBar, PartsCarryTheirObjectNamesAndSizes) {
    BarWindow<> w("partsWindow");
    KvTitleBar* bar = w.bar;
    struct Part {
        QWidget* widget;
        const char* name;
        QSize size;
    };
    const Part parts[] = {
        {bar->minButton(), "mac_minBtn", QSize(20, 13)},
        {bar->maxButton(), "mac_maxBtn", QSize(20, 13)},
        {bar->restoreButton(), "mac_restoreBtn", QSize(20, 13)},
        {bar->closeButton(), "mac_exitBtn", QSize(20, 13)},
        {bar->back1Button(), "back1Btn", QSize(20, 13)},
        {bar->back2Button(), "back2Btn", QSize(20, 13)},
        {bar->back3Button(), "back3Btn", QSize(20, 13)},
        {bar->logoBack1Button(), "logoBack1Btn", QSize(20, 13)},
        {bar->logo(), "mac_logo", QSize(35, 35)},
    };
    for (const Part& p : parts) {
        // Stops the test on a null part, since the lines below dereference the pointer.
        ASSERT_NE(p.widget, nullptr) << p.name;
        EXPECT_EQ(p.widget->objectName(), QLatin1String(p.name));
        EXPECT_EQ(p.widget->minimumSize(), p.size) << p.name;
        EXPECT_EQ(p.widget->maximumSize(), p.size) << p.name;
        // The cast gives null for a part that is not a KVPushButton, so the state check is skipped
        // for it.
        if (auto* button = qobject_cast<KVPushButton*>(p.widget)) {
            EXPECT_EQ(button->getState(), 0) << p.name;
        }
    }
    EXPECT_EQ(bar->title()->objectName(), QLatin1String("title"));
    EXPECT_EQ(bar->logoLabel()->objectName(), QLatin1String("logoLabel"));
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("container"))->parentWidget(), bar);
    // Qt adds the window type to a top-level widget's flags; no other hint is left.
    EXPECT_EQ(w.window->windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
    // In Qt's values this is the frameless hint (0x800) with the system menu (0x2000), minimise
    // (0x4000) and maximise (0x8000) hints. The window type bits are zero, so the bar remains a
    // plain child widget.
    EXPECT_EQ(int(bar->windowFlags()), 0xE800);
}

// flags() reports what is visible, not what was last set. The steps run on one bar, so each starts
// from what the step before left behind. Dropping from 0x17 to 19, which is 0x13, clears bit 0x4
// and hides the minimise button.
TEST(TitleBar, FlagsFollowTheVisibleParts) {
    BarWindow<> w("flagsWindow");
    EXPECT_EQ(w.bar->flags(), 0);  // nothing is visible while the window is hidden
    w.show();
    KvTitleBar* bar = w.bar;
    struct Step {
        long set;  // -1: no setFlags
        long expected;
    };
    const Step steps[] = {
        {-1, 0x17},      // logo, title, minimise, close
        {19, 0x13},      // what windows mostly ask for: minimise goes
        {0x1FF, 0x1FF},  // everything the mask covers
        {0, 0},         {0x17, 0x17},
    };
    for (const Step& s : steps) {
        // The first step skips the call in order to read the parts a new bar shows; 0 cannot serve
        // as the marker because it is a real value that hides everything.
        if (s.set >= 0) bar->setFlags(s.set);
        EXPECT_EQ(bar->flags(), s.expected) << "after setFlags(" << s.set << ")";
        // setFlags never touches the restore and logo-back buttons.
        EXPECT_FALSE(bar->restoreButton()->isVisible());
        EXPECT_FALSE(bar->logoBack1Button()->isVisible());
    }
}

TEST(TitleBar, MaximiseAndRestoreKeepEachWindowsOwnGeometry) {
    BarWindow<> a("meetingWindow", QRect(100, 100, 400, 120));
    BarWindow<> b("contactsWindow", QRect(150, 200, 300, 100));
    a.show();
    b.show();
    // Adds bit 0x8, the maximise button, to the default 0x17; without it there would be no visible
    // button to click.
    a.bar->setFlags(0x1F);
    b.bar->setFlags(0x1F);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    QTest::mouseClick(a.bar->maxButton(), Qt::LeftButton);
    // The restore button has taken the maximise button's place, so bit 0x8 reads as clear although
    // setFlags(0x1F) had set it.
    EXPECT_EQ(a.bar->flags() & 0x8, 0);
    EXPECT_TRUE(a.bar->restoreButton()->isVisible());
    EXPECT_EQ(a.window->geometry(), available);
    // Reads the stored value through a separate QSettings object. It has to be the geometry from
    // before maximising, as that is what the restore goes back to.
    EXPECT_EQ(QSettings(QStringLiteral("Korvani"), QString())
                  .value(QStringLiteral("qr_titlebar_layout_geometry/meetingWindow"))
                  .toRect(),
              QRect(100, 100, 400, 120));

    // Dragging is off while maximised.
    QTest::mousePress(a.bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    // Were dragging on, this move would shift the window by (60, 5).
    QTest::mouseMove(a.bar, QPoint(260, 35));
    QTest::mouseRelease(a.bar, Qt::LeftButton, Qt::NoModifier, QPoint(260, 35));
    EXPECT_EQ(a.window->geometry(), available);

    // A second window maximised meanwhile does not change what the first gets back.
    QTest::mouseClick(b.bar->maxButton(), Qt::LeftButton);
    // The first window is restored while the second is still maximised. With one shared entry, the
    // second's QRect(150, 200, 300, 100) would have replaced the first's geometry and come back
    // here.
    QTest::mouseClick(a.bar->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(a.window->geometry(), QRect(100, 100, 400, 120));
    EXPECT_TRUE(a.bar->maxButton()->isVisible());
    EXPECT_FALSE(a.bar->restoreButton()->isVisible());
    QTest::mouseClick(b.bar->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(b.window->geometry(), QRect(150, 200, 300, 100));

    // Dragging is back on after the restore.
    QTest::mousePress(a.bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    QTest::mouseMove(a.bar, QPoint(230, 40));
    QTest::mouseRelease(a.bar, Qt::LeftButton, Qt::NoModifier, QPoint(230, 40));
    // The pointer went from (200, 30) to (230, 40), so the window moves by (30, 10) from (100,
    // 100).
    EXPECT_EQ(a.window->pos(), QPoint(130, 110));
}

// An empty object name cannot tell windows apart, so the key falls back to the class name, here
// QWidget. Unnamed windows of one class therefore share an entry.
TEST(TitleBar, UnnamedWindowsKeepTheirGeometryUnderTheirClassName) {
    BarWindow<> w("");
    w.show();
    w.bar->setFlags(0x1F);
    QTest::mouseClick(w.bar->maxButton(), Qt::LeftButton);
    EXPECT_EQ(QSettings(QStringLiteral("Korvani"), QString())
                  .value(QStringLiteral("qr_titlebar_layout_geometry/QWidget"))
                  .toRect(),
              QRect(100, 100, 400, 120));
}

TEST(TitleBar, DoubleClickMaximisesWhenAskedTo) {
    BarWindow<> w("doubleClickWindow");
    w.show();
    w.bar->setFlags(0x1F);
    // Double-click maximising is off by default: the maximise button is still showing after this
    // one.
    QTest::mouseDClick(w.bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    EXPECT_TRUE(w.bar->maxButton()->isVisible());
    w.bar->setMaxIfDoubleClick(true);
    QTest::mouseDClick(w.bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    EXPECT_TRUE(w.bar->restoreButton()->isVisible());
    // The same gesture works as a toggle: on a maximised window it restores the stored geometry.
    QTest::mouseDClick(w.bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    EXPECT_TRUE(w.bar->maxButton()->isVisible());
    EXPECT_EQ(w.window->geometry(), QRect(100, 100, 400, 120));
}

// Entering one button sets the state of the whole visible group to 1, and leaving sets it back to
// 0. Hidden buttons stay at 0, which is why the expected vector depends on the flags.
TEST(TitleBar, HoverTurnsEveryVisibleWindowButtonAndAClickResetsThem) {
    BarWindow<> w("hoverWindow");
    w.show();
    KvTitleBar* bar = w.bar;
    // Mouse moves are sent to the window, so the point is mapped from the button to window
    // coordinates. (10, 6) is about the middle of a 20 x 13 button.
    const QPoint inClose = bar->closeButton()->mapTo(w.window.get(), QPoint(10, 6));
    // Below the 40-pixel bar but still inside the 120-pixel window.
    const QPoint away(300, 90);

    QTest::mouseMove(w.window.get(), away);
    QTest::mouseMove(w.window.get(), inClose);
    EXPECT_EQ(windowButtonStates(bar), (std::vector<int>{1, 0, 0, 1}));  // maximise and restore hidden
    QTest::mouseMove(w.window.get(), away);
    EXPECT_EQ(windowButtonStates(bar), (std::vector<int>{0, 0, 0, 0}));

    // The states are back to 0 before the hook runs; the default hook then minimises.
    std::vector<int> atHook;
    QTest::mouseMove(w.window.get(), bar->minButton()->mapTo(w.window.get(), QPoint(10, 6)));
    EXPECT_EQ(windowButtonStates(bar), (std::vector<int>{1, 0, 0, 1}));
    // The hook records the states at the moment it is called; reading them after the click could
    // not show whether the reset came before or after the hook.
    bar->resetMinFunc([&] { atHook = windowButtonStates(bar); });
    QTest::mouseClick(bar->minButton(), Qt::LeftButton);
    EXPECT_EQ(atHook, (std::vector<int>{0, 0, 0, 0}));
    // The new hook replaced the default one and did not run in addition to it.
    EXPECT_FALSE(w.window->isMinimized());

    // A fresh window is needed here, as the default minimise hook of the first has been replaced.
    BarWindow<> other("minimiseWindow");
    other.show();
    QTest::mouseClick(other.bar->minButton(), Qt::LeftButton);
    EXPECT_TRUE(other.window->isMinimized());
}

TEST(TitleBar, BuildReplacesEarlyWindowHooksAndKeepsBackHooks) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("hookWindow"));
    // With false the constructor leaves the parts unbuilt until handInit(). Until then the
    // accessors checked below return null and flags() gives 0.
    auto* bar = new KvTitleBar(window.get(), false);
    EXPECT_EQ(bar->closeButton(), nullptr);
    EXPECT_EQ(bar->title(), nullptr);
    EXPECT_EQ(bar->flags(), 0);

    int earlyClose = 0, back1 = 0, lateClose = 0, logoBack = 0;
    // Set before the build, this hook is lost, because handInit() installs the default window
    // hooks over it. The back hook set next has no such default and survives.
    bar->resetClosefunc([&] {
        ++earlyClose;
        return true;
    });
    bar->resetBack1Func([&] { ++back1; });
    bar->handInit();
    bar->handInit();  // a second call builds nothing
    // A second build would have left two buttons with this name.
    EXPECT_EQ(bar->findChildren<KVPushButton*>(QStringLiteral("mac_exitBtn")).size(), 1);
    window->setGeometry(100, 100, 400, 60);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Bit 0x40 shows the first back button, which the default 0x17 leaves hidden.
    bar->setFlags(0x17 | 0x40);

    QTest::mouseClick(bar->back1Button(), Qt::LeftButton);
    EXPECT_EQ(back1, 1);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(earlyClose, 0);
    EXPECT_FALSE(window->isVisible());  // the default hook closed the window

    // Closing only hid the window, which the unique_ptr still owns, so it can be shown again for
    // the second half.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Set after the build, so it stays in force. It returns false and does not close the window
    // itself, and the window is still visible after the click.
    bar->resetClosefunc([&] {
        ++lateClose;
        return false;
    });
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(lateClose, 1);
    EXPECT_TRUE(window->isVisible());

    // clearAllFunc keeps only the logo-back hook.
    bar->resetLogoBack1Func([&] { ++logoBack; });
    bar->clearAllFunc();
    // No flag bit controls this button, so it has to be shown directly before it can be clicked.
    bar->logoBack1Button()->show();
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QTest::mouseClick(bar->back1Button(), Qt::LeftButton);
    QTest::mouseClick(bar->logoBack1Button(), Qt::LeftButton);
    // The counts stay at 1 and the window stays open: clearing removes the custom hooks and does
    // not bring the default close hook back.
    EXPECT_EQ(lateClose, 1);
    EXPECT_EQ(back1, 1);
    EXPECT_EQ(logoBack, 1);
    EXPECT_TRUE(window->isVisible());
}

// Returns the width of the last item in the container's layout, or -1 when that item is not a
// spacer. The bar must be built and the layout must hold at least one item, since neither pointer
// is checked.
int lastSpacing(KvTitleBar* bar) {
    QLayout* inner = bar->findChild<QWidget*>(QStringLiteral("container"))->layout();
    QSpacerItem* spacer = inner->itemAt(inner->count() - 1)->spacerItem();
    return spacer ? spacer->sizeHint().width() : -1;
}

TEST(TitleBar, WhiteBoardBarEndsWith20PixelsAndShowsNoTitleSection) {
    BarWindow<WhiteBoardTitlebar> white("whiteBoardWindow");
    BarWindow<> normal("normalWindow");
    white.show();
    normal.show();
    EXPECT_TRUE(white.bar->isWhiteBoard());
    EXPECT_FALSE(normal.bar->isWhiteBoard());
    EXPECT_EQ(lastSpacing(white.bar), 20);
    EXPECT_EQ(lastSpacing(normal.bar), 40);
    // 0x14 is minimise (0x4) and close (0x10). The normal bar's 0x17 adds 0x3, the bits of the
    // logo and the title.
    EXPECT_EQ(white.bar->flags(), 0x14);
    EXPECT_EQ(normal.bar->flags(), 0x17);
}

// The odd width of 401 gives the bar an exact middle column: its x runs from 0 to 400, so the
// centre is 200.
TEST(TitleBar, TitleIsCentredOnTheBarAfterPaint) {
    BarWindow<> w("centreWindow", QRect(100, 100, 401, 120));
    w.bar->setTitle(QStringLiteral("MEETING"));
    w.show();
    // The picture itself is not used; grab() is called because it paints the bar at once, and the
    // title's position is checked after a paint.
    w.bar->grab();
    KVLabel* title = w.bar->title();
    const QPoint centre = title->mapTo(w.bar, title->rect().center());
    EXPECT_EQ(centre, w.bar->rect().center());
}

// A new title, as a change of language brings: the bar shows it whole and centred at once,
// in a paint before the window's next layout pass, after that pass, and when shown again.
TEST(TitleBar, NewTitleIsShownWholeAndCentred) {
    enum Order { PaintFirst, LayoutFirst, WhileHidden };
    const struct {
        const char* name;
        Order order;
    } cases[] = {{"paint, then layout", PaintFirst},
                 {"layout, then paint", LayoutFirst},
                 {"while hidden", WhileHidden}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarWindow<> w("retitledWindow", QRect(100, 100, 401, 120));
        // The title's font as the program's sheet gives it.
        w.window->setStyleSheet(
            QStringLiteral("KvTitleBar QWidget#container KVLabel#title { font: bold 14px; }"));
        w.bar->setTitle(QStringLiteral("预约会议"));
        w.show();
        // Settles the layout around the first, shorter title, so that the new one starts from a
        // width that is too small for it.
        w.bar->grab();
        KVLabel* title = w.bar->title();
        auto expectWholeAndCentred = [&](const char* when) {
            // A label narrower than its text in the current font would cut the title off.
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << when;
            const QPoint centre = title->mapTo(w.bar, title->rect().center());
            // One pixel of tolerance, because QRect::center() rounds down: a title 120 pixels wide
            // has its centre at 59, not 59.5.
            EXPECT_LE(std::abs(centre.x() - w.bar->rect().center().x()), 1) << when;
        };
        // Hiding comes before the new title, so that the change reaches a bar that is not on
        // screen.
        if (c.order == WhileHidden) w.window->hide();
        w.bar->setTitle(QStringLiteral("Schedule Meeting"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w.bar, &change);
        // Delivers just the pending layout requests. In the paint-first case they stay queued, so
        // the first check sees the bar before the window's layout has run.
        if (c.order == LayoutFirst) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (c.order == WhileHidden) w.show();
        w.bar->grab();
        expectWholeAndCentred("first paint");
        // Now the layout pass runs in the other cases too; it must not move or shrink the title
        // that the first paint placed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        w.bar->grab();
        expectWholeAndCentred("after the layout");
    }
}

TEST(TitleBar, Screenshots) {
    BarWindow<> w("screenshotWindow", QRect(100, 100, 400, 120));
    w.bar->setTitle(QStringLiteral("KORVANI MEETING"));
    w.show();
    // An empty string means that the check found nothing to report; otherwise the text appears in
    // the failure message.
    EXPECT_EQ(kvguitest::checkScreenshot(w.bar->grab().toImage(), QStringLiteral("titlebar_normal")), "");
    EXPECT_EQ(kvtest::screenshotFaults(w.bar, "titlebar_normal"), "");

    // Comes after the first picture, which shows the default parts; the hovered one includes the
    // maximise button.
    w.bar->setFlags(0x1F);
    // The first move only enters the window; the second one enters the button.
    QTest::mouseMove(w.window.get(), QPoint(300, 100));
    QTest::mouseMove(w.window.get(), w.bar->closeButton()->mapTo(w.window.get(), QPoint(10, 6)));
    // Maximise is visible here, so it turns with the others, unlike in the hover test, where it
    // was hidden and stayed at 0.
    EXPECT_EQ(windowButtonStates(w.bar), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(kvguitest::checkScreenshot(w.bar->grab().toImage(), QStringLiteral("titlebar_hovered")), "");
    EXPECT_EQ(kvtest::screenshotFaults(w.bar, "titlebar_hovered"), "");

    QTest::mouseClick(w.bar->maxButton(), Qt::LeftButton);
    // Takes the pointer off the buttons, so that the maximised picture does not depend on a hover
    // state left by the click.
    QTest::mouseMove(w.window.get(), QPoint(300, 100));
    EXPECT_EQ(kvguitest::checkScreenshot(w.bar->grab().toImage(), QStringLiteral("titlebar_maximised")), "");
    EXPECT_EQ(kvtest::screenshotFaults(w.bar, "titlebar_maximised"), "");
}

}  // namespace
