// Window dragging through KvMovable (and the plainer TitleBar strip): the window moves only
// on release, by the mouse's travel, behind a box that shows only while the mouse moves.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "GuiTestSupport.h"
#include "uikit/KvMovable.h"
#include "uikit/TitleBar.h"

namespace {

// Has to agree with the wording that KvMovable logs, because the messages are counted by this
// text.
const char kNoTarget[] = "movable widget's move by widget is nullptr.";

// Counts how often a widget is shown.
class ShowCounter : public QObject {
public:
    // Counting Show events also catches a box that was shown and hidden again between two checks,
    // which isVisible() would miss.
    int shows = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        // Returning false passes the event on, so watching the box does not change how it behaves.
        return false;
    }
};

// A frameless window at (100, 100) with a drag handle over its top 30 pixels.
struct DragWindow {
    QWidget window;
    // Belongs to the window as its child, and the box is found below the handle, so this struct
    // deletes neither of them.
    KvMovable* handle;
    KvShaderDelegate* box;
    ShowCounter boxShows;

    DragWindow() {
        // Without a frame the window's pos() is also the corner of its contents, so the tests can
        // compare exact positions.
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 300, 200);
        handle = new KvMovable(&window);
        handle->setGeometry(0, 0, 300, 30);
        box = handle->findChild<KvShaderDelegate*>();
        // Installed before the window is shown and before the first mouse event, so that no
        // showing of the box goes uncounted.
        box->installEventFilter(&boxShows);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(Dragging, TargetMovesOnlyOnReleaseByTheMouseTravel) {
    DragWindow w;
    ASSERT_NE(w.box, nullptr);
    // The point of the press is the origin of the travel. Each later position counts from (10,
    // 10), not from the step before: (40, 25) gives a travel of (30, 15), and (70, 20) gives (60,
    // 10).
    QTest::mousePress(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(w.box->isVisible());

    struct Move {
        QPoint to;  // in the handle
        QPoint boxAt;
    };
    // The box starts on the window's geometry and follows every step of the mouse.
    const Move moves[] = {{QPoint(40, 25), QPoint(130, 115)}, {QPoint(70, 20), QPoint(160, 110)}};
    for (const Move& m : moves) {
        QTest::mouseMove(w.handle, m.to);
        EXPECT_TRUE(w.box->isVisible());
        EXPECT_EQ(w.box->pos(), m.boxAt);
        // The window stays put during the drag, so positions given in the handle's coordinates
        // keep meaning the same points on the screen.
        EXPECT_EQ(w.window.pos(), QPoint(100, 100));
    }
    EXPECT_EQ(w.box->size(), QSize(300, 200));
    QTest::mouseRelease(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
    // The whole travel of (60, 10) is applied at once: (100, 100) becomes (160, 110), the place
    // where the box stood last.
    EXPECT_EQ(w.window.pos(), QPoint(160, 110));
    EXPECT_FALSE(w.box->isVisible());
}

TEST(Dragging, ReleaseWithoutMoveLeavesTheTargetAndNeverShowsTheBox) {
    DragWindow w;
    QTest::mousePress(w.handle, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(w.handle, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(w.window.pos(), QPoint(100, 100));
    // The counter proves that the box did not even flash up between the press and the release.
    EXPECT_EQ(w.boxShows.shows, 0);
}

TEST(Dragging, PressOnAButtonThatDoesNotMoveKeepsTheDragFromMoving) {
    DragWindow w;
    auto* button = new QPushButton(&w.window);
    // The button lies outside the handle, which covers only the top 30 pixels. The handle
    // therefore has to learn of presses on it through dontMove.
    button->setGeometry(250, 150, 40, 30);
    button->show();
    w.handle->dontMove(button);

    // Through the window: the button holds the mouse, the drag over the handle moves nothing.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The point (50, 10) of the window is over the handle. The event goes through the window as
    // real mouse input would, so the button that was pressed still receives it.
    QTest::mouseMove(&w.window, QPoint(50, 10));
    QTest::mouseRelease(&w.window, Qt::LeftButton, Qt::NoModifier, QPoint(80, 10));
    EXPECT_EQ(w.window.pos(), QPoint(100, 100));

    // Moves and releases that reach the handle after such a press are ignored as well.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonRelease}) {
        const QPoint local(60, 10);
        // Built by hand and sent straight to the handle, since the button would otherwise receive
        // it. A release names the left button as its cause but reports no button as still held,
        // whereas a move reports the left one as held.
        QMouseEvent event(type, local, w.handle->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.handle, &event);
    }
    // Ends the button's hold on the mouse; without it the next press would not start from a clean
    // state.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(w.window.pos(), QPoint(100, 100));
    EXPECT_EQ(w.boxShows.shows, 0);

    // The next press on the handle itself starts a normal drag.
    QTest::mousePress(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(w.handle, QPoint(30, 15));
    QTest::mouseRelease(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    // The travel from (10, 10) to (30, 15) is (20, 5), so the earlier press on the button has left
    // nothing behind in the handle.
    EXPECT_EQ(w.window.pos(), QPoint(120, 105));
}

TEST(Dragging, NotMovableLeavesTheTargetInPlace) {
    DragWindow w;
    // The gesture below would otherwise move the window by (50, 10). Switching movement off also
    // keeps the box hidden.
    w.handle->setMovable(false);
    QTest::mousePress(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(w.handle, QPoint(60, 20));
    QTest::mouseRelease(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    EXPECT_EQ(w.window.pos(), QPoint(100, 100));
    EXPECT_EQ(w.boxShows.shows, 0);
}

TEST(Dragging, WithoutTargetEveryStepOnlyLogs) {
    // Must exist before the handle, because the constructor already logs the first message.
    kvguitest::MessageLog log;
    KvMovable handle(nullptr);
    EXPECT_EQ(log.count(kNoTarget), 1);
    // Without a parent the handle is a window of its own. It needs a place on the screen and has
    // to be exposed before it can take mouse input.
    handle.setGeometry(50, 50, 200, 30);
    handle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&handle));
    const QPoint start = handle.pos();
    QTest::mousePress(&handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(&handle, QPoint(40, 20));
    QTest::mouseRelease(&handle, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    handle.dontMoveButtons();
    // One message comes from the constructor, and four more are added by the press, the move, the
    // release and dontMoveButtons().
    EXPECT_EQ(log.count(kNoTarget), 5);
    EXPECT_EQ(handle.pos(), start);
    EXPECT_FALSE(handle.findChild<KvShaderDelegate*>()->isVisible());
}

TEST(Dragging, HandleFramesItsTargetAndTheBoxKeepsTheWindowManager) {
    DragWindow w;
    w.handle->setBoxColor(QColor(255, 0, 0));
    const QImage image = w.window.grab().toImage();
    // In a window of 300 by 200 the last column is 299 and the last row is 199. The samples take
    // the left, right and bottom edges; y = 120 is well below the handle. The point (150, 120) is
    // inside and must not have the frame's colour.
    EXPECT_EQ(image.pixelColor(0, 120), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(299, 120), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(150, 199), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(150, 120), QColor(255, 0, 0));
    EXPECT_EQ(w.box->boxColor(), QColor(255, 0, 0));

    // The box is a tool window on top; it does not bypass the window manager on Linux.
    const Qt::WindowFlags flags = w.box->windowFlags();
    // The window type is a value spread over several bits and shares some of them with other
    // types, so it is masked and compared as a whole instead of being tested as a single flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(w.box->testAttribute(Qt::WA_TranslucentBackground));
}

TEST(Dragging, SetMoveByMovesTheNewTarget) {
    DragWindow w;
    // A separate window, away from the handle: the target need not contain the handle that moves
    // it.
    QWidget other;
    other.setWindowFlags(Qt::FramelessWindowHint);
    other.setGeometry(400, 300, 100, 80);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    w.handle->setMoveBy(&other);
    QTest::mousePress(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(w.handle, QPoint(20, 25));
    QTest::mouseRelease(w.handle, Qt::LeftButton, Qt::NoModifier, QPoint(20, 25));
    // The travel of (10, 15) is added to the new target's own position, so (400, 300) becomes
    // (410, 315) while the former target stays.
    EXPECT_EQ(other.pos(), QPoint(410, 315));
    EXPECT_EQ(w.window.pos(), QPoint(100, 100));
}

// The plain strip: moves its container widget when one is set, else its parent; a double
// click with any button is reported; buttons given up do not drag.
TEST(StripDragging, MovesMoveByAndReportsDoubleClicks) {
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    auto* strip = new TitleBar(&window);
    strip->setGeometry(0, 0, 300, 30);
    auto* button = new QPushButton(strip);
    button->setGeometry(250, 0, 40, 30);
    strip->giveUp(TitleBar::Button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No container has been set yet, so the parent is the widget to move.
    EXPECT_EQ(strip->moveBy(), &window);

    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(strip, QPoint(50, 20));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    // The travel is (50, 20) - (10, 10) = (40, 10).
    EXPECT_EQ(window.pos(), QPoint(140, 110));

    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    const QPoint local(100, 10);
    // Sent directly to the strip, because the pressed button holds the mouse. The strip thus sees
    // a move and a release that belong to no press of its own and must not use them for a drag.
    QMouseEvent move(QEvent::MouseMove, local, strip->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, strip->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &release);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(window.pos(), QPoint(140, 110));

    QWidget container;
    container.setWindowFlags(Qt::FramelessWindowHint);
    container.setGeometry(500, 400, 50, 50);
    strip->setContainerWidget(&container);
    EXPECT_EQ(strip->moveBy(), &container);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(strip, QPoint(5, 30));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 30));
    // Travel can be negative: from (10, 10) to (5, 30) it is (-5, 20), which takes the container
    // from (500, 400) to (495, 420). The strip itself remains in the first window, which no longer
    // moves.
    EXPECT_EQ(container.pos(), QPoint(495, 420));
    EXPECT_EQ(window.pos(), QPoint(140, 110));

    QSignalSpy doubleClicks(strip, &TitleBar::doubleClick);
    QTest::mouseDClick(strip, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(doubleClicks.count(), 1);
}

}  // namespace
