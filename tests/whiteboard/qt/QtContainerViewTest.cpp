// The Qt container and page views under the offscreen platform: zoom sizes, scroll
// broadcasting and network scrolling, the mouse, cursors by tool and the debug lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "QtWBTestSupport.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBTimings.h"
#include "whiteboard/qt/QtWBView.h"

namespace {

// The scroll window of these views: long enough for a burst of three changes on a busy
// machine, short enough that waiting one out costs little.
constexpr int kScrollWindowMs = 300;

// Open() is called by the tests themselves, since parent size and access mode differ from case to
// case. Tests that loop over cases call TearDown() between two Open() calls, and the framework
// calls it once more at the end; resetting an empty pointer does nothing, so that last call is
// harmless.
class QtContainerViewTest : public testing::Test {
protected:
    // The setting outlives the fixture, which is why TearDown() puts the defaults back.
    void SetUp() override { WBQtTimings::current().scrollPostDelayMs = kScrollWindowMs; }
    // A board of 800 x 1024 in a shown parent of w x h, opened with this access mode.
    void Open(int w, int h, korvani::WBAccessMode access = korvani::WBAccessFull) {
        parent = std::make_unique<QWidget>();
        parent->resize(w, h);
        parent->show();
        board = std::make_unique<CKVWhiteBoard>();
        board->Initialized(&delegate, parent.get(), w, h);
        board->SetRequestNetWork(&network);
        board->SetAccessMode(access);
        // Full access opens a board of the local user, with an id the engine gives; the other
        // modes open board 50 as a remote one. Tests use `id` and need not know which it was.
        id = access == korvani::WBAccessFull ? board->OpenLocalWB(nullptr) : board->OpenRemoteWB(50);
        container = parent->findChild<CQtWBContainerView*>();
        // ASSERT_* needs a function that returns void, so Open() hands its results over in
        // members.
        ASSERT_NE(container, nullptr);
        scrollArea = container->findChild<QScrollArea*>();
        ASSERT_NE(scrollArea, nullptr);
    }

    // Looked up at each call, because adding or switching pages changes the current view. Null
    // when the current view is not a CQtWBView.
    CQtWBView* PageView() { return dynamic_cast<CQtWBView*>(container->GetCurView()); }

    // The board goes before the widget it was initialized with. `container` and `scrollArea` point
    // into the parent's widget tree, so they dangle from here to the next Open(). Cases opened
    // after a TearDown() in mid-test run with the default scroll window, as SetUp() does not run
    // again.
    void TearDown() override {
        board.reset();
        parent.reset();
        WBQtTimings::current() = WBQtTimings();
    }

    // Members are destroyed in reverse order, so the delegate and the network, declared before the
    // board, outlive it even when TearDown() has not reset it.
    wbqttest::QtDelegate delegate;
    wbqttest::Network network;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<CKVWhiteBoard> board;
    int id = -1;
    CQtWBContainerView* container = nullptr;
    QScrollArea* scrollArea = nullptr;
};

TEST_F(QtContainerViewTest, ContainerFillsTheParentAndShowsTheFirstPage) {
    Open(640, 480);
    EXPECT_EQ(container->objectName(), "WBContainerView");
    EXPECT_EQ(container->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(scrollArea->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(scrollArea->alignment(), Qt::AlignCenter);
    EXPECT_EQ(scrollArea->styleSheet(), "background-color:rgb(230,230,230)");
    ASSERT_NE(PageView(), nullptr);
    EXPECT_EQ(scrollArea->widget(), PageView());
    EXPECT_EQ(PageView()->size(), QSize(800, 1024));
    EXPECT_EQ(PageView()->styleSheet(), "background-color:rgb(255,255,255)");
    EXPECT_TRUE(container->isVisible());
    // Closing hides the container and leaves it a child of the parent, which deletes it later with
    // its other children.
    board->CloseWB(id);
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(container->parentWidget(), parent.get());
}

// Zoom, the scroll area's size, and the page view's size it gives (800 x 1024 page).
struct ZoomCase {
    // A percentage when positive; -1 fits the page's width to the area and -2 fits the whole page.
    int zoom;
    QSize area;
    QSize expected;
};

TEST_F(QtContainerViewTest, ZoomSizesThePageView) {
    // Sizes are cut to whole pixels, not rounded: 33 % of 1024 is 337.92 and gives 337. For -2 the
    // height decides: 600 / 1024 * 800 is 468.75, so 468. For -1 the width does: 600 / 800 * 1024
    // is 768, which an area 900 high shows without vertical scrolling.
    const ZoomCase cases[] = {
        {150, {600, 600}, {1200, 1536}}, {33, {600, 600}, {264, 337}},   {-2, {600, 600}, {468, 600}},
        {-1, {600, 900}, {600, 768}},    {100, {600, 600}, {800, 1024}},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.zoom);
        Open(c.area.width(), c.area.height());
        ASSERT_EQ(scrollArea->size(), c.area);
        board->SetZoom(id, c.zoom);
        EXPECT_EQ(PageView()->size(), c.expected);
        // Equal minimum and maximum sizes pin the view, so the scroll area cannot stretch or
        // squeeze it.
        EXPECT_EQ(PageView()->minimumSize(), c.expected);
        EXPECT_EQ(PageView()->maximumSize(), c.expected);
        // The page's scale follows: a press at the view's far corner lands on the page's.
        korvani::IPage* page = PageView()->GetPage();
        page->SetDrawTool(KVToolPen);
        PageView()->OnMouseDown(c.expected.width(), c.expected.height());
        PageView()->OnMouseUp(c.expected.width(), c.expected.height());
        // The stored point is in page coordinates. At 33 % the view is 337 high, and dividing that
        // by 0.33 gives about 1021, outside the tolerance of 2. Only a scale taken from the view's
        // real size brings the corner back to 1024.
        const korvani::Point_t corner = page->GetDrawObjectIndex(0)->GetData()->front();
        EXPECT_NEAR(corner.x, 800, 2);
        EXPECT_NEAR(corner.y, 1024, 2);
        TearDown();
    }
}

// A zoom, the page it applies to, and the proportions the bounded size keeps.
struct BoundedZoomCase {
    const char* name;
    int zoom;
    QSize page;
};

TEST(QtZoomBudgetTest, NoZoomSizesThePageViewBeyondTheImageBudget) {
    // At four bytes a pixel this is 1,048,576 pixels. The 800 x 1024 page takes 3,276,800 bytes at
    // 100 % and fits; at 400 % it would take 52,428,800.
    constexpr uint64_t kBudget = 4 << 20;
    // The largest zoom times a page side does not fit in 32 bits, so the bound has to hold before
    // any such product wraps. The tall page fitted to a width of 600 would be 491,520 pixels high.
    const BoundedZoomCase cases[] = {
        {"a local zoom of 400 %", 400, {800, 1024}},
        {"the largest zoom", 2147483647, {800, 1024}},
        {"the width of a tall page fitted", -1, {10, 8192}},
    };
    for (const BoundedZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        wbqttest::QtDelegate delegate(kBudget);
        QWidget parent;
        parent.resize(600, 600);
        CKVWhiteBoard board;
        board.Initialized(&delegate, &parent, 600, 600);
        const int id = board.OpenRemoteWB(5);
        // A remote board opens with a page of its own; closing it leaves the case's page as the
        // only one, and so the current one.
        board.ResponseCloseAllPage(id);
        board.ResponseAddPage(id, c.page.width(), c.page.height(), 1);
        auto* container = parent.findChild<CQtWBContainerView*>();
        ASSERT_NE(container, nullptr);
        board.SetZoom(id, c.zoom);
        auto* view = dynamic_cast<CQtWBView*>(container->GetCurView());
        ASSERT_NE(view, nullptr);
        const QSize size = view->size();
        // Widened before multiplying, so that a size far too large cannot wrap around to a small
        // number and pass.
        const uint64_t bytes = uint64_t(size.width()) * uint64_t(size.height()) * 4;
        EXPECT_LE(bytes, kBudget) << size.width() << " x " << size.height();
        // Scaled down to the budget, not below it, in the page's proportions (for the fitted
        // ones, the fit's).
        EXPECT_GT(bytes, kBudget * 9 / 10) << size.width() << " x " << size.height();
        // The tall page's ratio, 10 / 8192, is about 0.001 and lies below the tolerance itself, so
        // the comparison would prove little there.
        if (c.zoom > 0) {
            EXPECT_NEAR(double(size.width()) / size.height(), double(c.page.width()) / c.page.height(), 0.01);
        }
        // The bound changes the view's size only; the board still reports the zoom it was asked
        // for.
        EXPECT_EQ(board.GetZoom(id), c.zoom);
    }
}

TEST_F(QtContainerViewTest, OtherZoomsAreStoredAndChangeNoSize) {
    Open(600, 600);
    board->SetZoom(id, 150);
    // Neither value is a percentage or a fit mode, so the view keeps the size that 150 % gave it.
    for (int zoom : {0, -3}) {
        board->SetZoom(id, zoom);
        EXPECT_EQ(board->GetZoom(id), zoom);
        EXPECT_EQ(PageView()->size(), QSize(1200, 1536));
    }
    // The fit modes follow the container's size.
    board->SetZoom(id, -2);
    parent->resize(300, 300);
    container->resize(300, 300);
    // No new SetZoom() is needed: the container's resize alone refits the page, here to 300 / 1024
    // * 800 = 234.375, cut to 234.
    EXPECT_EQ(PageView()->size(), QSize(234, 300));
}

TEST_F(QtContainerViewTest, AScrollBurstOfTheOwnerPostsOnceWithTheFinalPosition) {
    Open(600, 600);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // Below this range the bar would clamp the values set next, and the last change might be none
    // at all.
    ASSERT_GT(bar->maximum(), 300);
    const int maximum = bar->maximum();
    const long long start = wbqttest::MonotonicMs();
    bar->setValue(100);
    bar->setValue(200);
    bar->setValue(300);
    // The burst must fit in one window. On a machine slower than that a second post would be
    // legitimate, so the test stops here and does not blame the view.
    ASSERT_LT(wbqttest::MonotonicMs() - start, kScrollWindowMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !network.scrolls.empty(); }, 3000));
    EXPECT_GE(network.scrolls[0].atMs - start, kScrollWindowMs - 5);  // the timer's clock may round
    EXPECT_EQ(network.scrolls[0].wbId, id);
    // In ten-thousandths of the range, cut to a whole number: with a maximum of 424, position 300
    // is sent as 7075.
    EXPECT_EQ(network.scrolls[0].vertical, 300 * 10000 / maximum);
    EXPECT_EQ(network.scrolls[0].horizontal, 0);
    // Proves no second post: one for a later change of the burst would have come within a
    // window of the first.
    QTest::qWait(kScrollWindowMs);
    EXPECT_EQ(network.scrolls.size(), 1u);
}

// Drawing rights do not include moving the others' view; the same burst with full access posts
// once.
TEST_F(QtContainerViewTest, AScrollBurstWithDrawingRightsOnlyPostsNothing) {
    Open(600, 600, korvani::WBAccessDraw);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    bar->setValue(100);
    bar->setValue(200);
    bar->setValue(300);
    // Proves nothing is posted: a post would have come a window after the first change.
    QTest::qWait(kScrollWindowMs * 3 / 2);
    EXPECT_TRUE(network.scrolls.empty());
}

TEST_F(QtContainerViewTest, ScrollPositionsCrossTheNetworkInTenThousandths) {
    Open(600, 600);
    QScrollBar* h = scrollArea->horizontalScrollBar();
    QScrollBar* v = scrollArea->verticalScrollBar();
    h->setRange(0, 300);
    h->setValue(150);
    // An empty range leaves nothing to divide by; its position has to go out as 0.
    v->setRange(0, 0);
    // Called directly, the slot posts at once, without waiting for the scroll window to run out.
    container->slot_PostScrollEvent();
    ASSERT_FALSE(network.scrolls.empty());
    EXPECT_EQ(network.scrolls.back().horizontal, 5000);
    EXPECT_EQ(network.scrolls.back().vertical, 0);

    h->setRange(0, 400);
    v->setRange(0, 0);
    board->ResponseScroll(id, 5000, 5000);
    EXPECT_EQ(h->value(), 200);
    EXPECT_EQ(v->value(), 0);
    // 2147483647 times the range of 400 does not fit in 32 bits; a wrapped product would land
    // somewhere other than at the end.
    board->ResponseScroll(id, 2147483647, -2147483647);  // far outside: the ends
    EXPECT_EQ(h->value(), 400);
}

TEST_F(QtContainerViewTest, APositionFromTheNetworkIsAppliedAndNotSentBack) {
    Open(600, 600);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    board->ResponseScroll(id, 0, 5000);
    // Half the range, rounded up when the maximum is odd: 425 gives 213.
    EXPECT_EQ(bar->value(), (bar->maximum() + 1) / 2);
    // Proves it is not sent back: a post would have come a window after the change.
    QTest::qWait(kScrollWindowMs * 3 / 2);
    EXPECT_TRUE(network.scrolls.empty());
    // The local user's scroll after it is sent, once.
    bar->setValue(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !network.scrolls.empty(); }, 3000));
    EXPECT_EQ(network.scrolls.back().vertical, 10 * 10000 / bar->maximum());
    EXPECT_EQ(network.scrolls.size(), 1u);
}

TEST_F(QtContainerViewTest, APositionSentLandsOnTheSamePixelOfTheSameRange) {
    // Drawing rights only: the changes below are not sent by themselves.
    Open(600, 600, korvani::WBAccessDraw);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // 10000 is the largest maximum at which each position still has a unit of its own. 9999 is the
    // hard one: position 9000 is sent as 9000 when cut, and 9000 * 9999 / 10000 is 8999.1, so the
    // receiver has to round up, not to the nearest.
    for (int maximum : {386, 997, 9999, 10000}) {
        SCOPED_TRACE(maximum);
        bar->setRange(0, maximum);
        for (int position = 0; position <= maximum; ++position) {
            bar->setValue(position);
            container->slot_PostScrollEvent();
            const int units = network.scrolls.back().vertical;
            // Moves the bar to the mirrored position first, so the response has to bring it back;
            // otherwise a response that did nothing would pass. Only the exact middle of an even
            // range mirrors onto itself.
            bar->setValue(maximum - position);
            board->ResponseScroll(id, 0, units);
            ASSERT_EQ(bar->value(), position) << units;
        }
    }
}

TEST_F(QtContainerViewTest, OnlyTheLeftButtonDrawsAndPositionsAreRounded) {
    Open(600, 600);
    board->SetDrawTool(KVToolPen);
    CQtWBView* view = PageView();
    korvani::IPage* page = view->GetPage();
    QTest::mousePress(view, Qt::RightButton, {}, QPoint(10, 10));
    // The event states that the right button is held, so a view that merely asked whether some
    // button is down would draw here.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_EQ(page->GetDrawObjects(), 0);

    // qRound: halves upward.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.5, 20.4), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &press);
    QMouseEvent drag(QEvent::MouseMove, QPointF(30.49, 40.5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50.5, 60.5), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(view, &release);
    ASSERT_EQ(page->GetDrawObjects(), 1);
    // The board is at its original size, so view pixels equal page points. Press, move and release
    // give one point each: 20.4 goes down to 20, 40.5 up to 41.
    const std::deque<korvani::Point_t> expected{{11, 20}, {30, 41}, {51, 61}};
    EXPECT_EQ(*page->GetDrawObjectIndex(0)->GetData(), expected);

    // A move after the release draws nothing.
    QMouseEvent after(QEvent::MouseMove, QPointF(70, 70), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view, &after);
    EXPECT_EQ(page->GetDrawObjectIndex(0)->GetData()->size(), 3u);
}

// Tool, access mode, and the cursor of the shown page view.
struct CursorCase {
    int tool;
    korvani::WBAccessMode access;
    Qt::CursorShape expected;
};

TEST_F(QtContainerViewTest, CursorFollowsTheToolOnlyWithRights) {
    // Without rights even the drag tool keeps the arrow. 77 is no known tool and falls back to the
    // arrow as well.
    const CursorCase cases[] = {
        {KVToolDrag, korvani::WBAccessView, Qt::ArrowCursor},
        {KVToolDrag, korvani::WBAccessDraw, Qt::ClosedHandCursor},
        {KVToolPen, korvani::WBAccessDraw, Qt::CrossCursor},
        {KVToolMarker, korvani::WBAccessDraw, Qt::CrossCursor},
        {KVToolSelect, korvani::WBAccessDraw, Qt::ArrowCursor},
        {KVToolErase, korvani::WBAccessDraw, Qt::ArrowCursor},
        {77, korvani::WBAccessDraw, Qt::ArrowCursor},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.tool);
        Open(600, 600, c.access);
        board->SetDrawTool(c.tool);
        EXPECT_EQ(PageView()->cursor().shape(), c.expected);
        TearDown();
    }
    // Rights given later bring the tool's cursor.
    Open(600, 600, korvani::WBAccessView);
    // The tool chosen without rights is remembered; the change of access mode must refresh the
    // cursor by itself, as the tool is not set again.
    board->SetDrawTool(KVToolDrag);
    board->SetAccessMode(korvani::WBAccessDraw);
    EXPECT_EQ(PageView()->cursor().shape(), Qt::ClosedHandCursor);
}

TEST_F(QtContainerViewTest, PagesAddedLaterAreShownOneAtATime) {
    Open(600, 600);
    CQtWBView* first = PageView();
    // An added page becomes the current one at once.
    board->ResponseAddPage(id, 400, 300, 0);
    CQtWBView* second = PageView();
    ASSERT_NE(second, first);
    EXPECT_EQ(scrollArea->widget(), second);
    // QScrollArea deletes its old widget when given another, unless that widget is taken out
    // first. The first view is used here and shown again below, so it has to survive the switch.
    EXPECT_FALSE(first->isVisible());
    container->SetCurView(0);
    EXPECT_EQ(scrollArea->widget(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    board->ResponseCloseAllPage(id);
    board->ResponseAddPage(id, 800, 1024, 0);
    // Closing all pages must drop the container's views along with the engine's pages, or the two
    // counts would drift apart.
    EXPECT_EQ(container->GetViewsCount(), 1);
    EXPECT_EQ(board->GetWBPageCount(id), 1);
}

int CountLines(const QString& line) {
    return int(wbqttest::DebugLines().count(line));
}

TEST_F(QtContainerViewTest, ConstructorsAndDestructorsWriteTheirDebugLineOnce) {
    // Lines written by earlier tests in this process would otherwise be counted too.
    wbqttest::DebugLines().clear();
    Open(600, 600);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBContainerView::CQtWBContainerView()"), 1);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBView::CQtWBView"), 1);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBDrawDriver::CQtWBDrawDriver"), 1);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBContainerView::~CQtWBContainerView()"), 0);
    board->SetDrawTool(KVToolDrag);
    // At least one, since the cursor may be refreshed more than once for one change of tool.
    EXPECT_GE(CountLines("[whiteboard] CQtWBContainerView::UpdateCurViewCursor(nTool 4 )"), 1);
    // Called inside the test so that the destructors' lines can be counted before it ends.
    TearDown();
    EXPECT_EQ(CountLines("[whiteboard] CQtWBContainerView::~CQtWBContainerView()"), 1);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBView::~CQtWBView"), 1);
    EXPECT_EQ(CountLines("[whiteboard] CQtWBDrawDriver::~CQtWBDrawDriver"), 1);
}

TEST(QtLifetimeTest, TheParentWidgetMayGoAfterTheEngine) {
    wbqttest::QtDelegate delegate;
    auto parent = std::make_unique<QWidget>();
    parent->resize(500, 500);
    parent->show();
    auto board = std::make_unique<CKVWhiteBoard>();
    board->Initialized(&delegate, parent.get(), 500, 500);
    board->SetDrawTool(KVToolPen);
    const int local = board->OpenLocalWB(nullptr);
    board->OpenRemoteWB(90);
    board->ResponseAddPage(90, 800, 1024, 0);
    board->CloseWB(local);
    // The closed board's container is still among the children, so both it and the remote board's
    // are put through the steps below.
    ASSERT_EQ(parent->findChildren<CQtWBContainerView*>().size(), 2);
    board.reset();
    // Timers and input after the engine went must not reach it.
    for (auto* view : parent->findChildren<CQtWBView*>()) {
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(9, 9));
        // Grabbing forces a paint, which must manage without the engine's page.
        view->grab();
    }
    // Stands in for a scroll timer that fires after the engine is gone.
    for (auto* c : parent->findChildren<CQtWBContainerView*>()) c->slot_PostScrollEvent();
    parent.reset();
}

TEST(QtLifetimeTest, HundredBoardsOpenedAndClosedInTheirOwnParents) {
    wbqttest::QtDelegate delegate;
    CKVWhiteBoard board;
    // Set before there is any parent or board; boards opened later take the tool over.
    board.SetDrawTool(KVToolPen);
    for (int i = 0; i < 100; ++i) {
        QWidget parent;
        parent.resize(300, 300);
        // One engine is initialized anew for each parent. The parent dies at the end of the round
        // while the engine lives on, so after CloseWB() the engine must not touch that round's
        // widgets.
        board.Initialized(&delegate, &parent, 300, 300);
        const int id = board.OpenLocalWB(nullptr);
        auto* view = parent.findChild<CQtWBView*>();
        ASSERT_NE(view, nullptr);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 50));
        board.CloseWB(id);
    }
    EXPECT_EQ(board.GetWBCount(), 0);
}

}  // namespace
