// The abstract views with headless platform parts: scrolling by drag steps, current and
// deleted views, access mode and pen passed to the document, and the images and drivers a
// page view owns.
#include <gtest/gtest.h>

#include <algorithm>

#include "HeadlessViews.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"

namespace {

using wbtest::HeadlessContainerView;
using wbtest::HeadlessView;

class ViewsTest : public testing::Test {
protected:
    void SetUp() override {
        board.Initialized(&delegate, nullptr, 0, 0);
        auto* doc = new CKVDoc();
        doc->Initialized(&board);
        doc->SetWBId(4);
        view.SetDoc(doc);
        view.Initialized(&board, nullptr, 0, 0);
    }

    wbtest::ScriptedDelegate delegate;
    CKVWhiteBoard board;
    HeadlessContainerView view;  // destroyed first: it unregisters from the live board
};

// Scroll position and maximum, the step, and where the position ends.
struct DragCase {
    int position;
    int maximum;
    int64_t step;
    int expected;
};

TEST_F(ViewsTest, DragStepsScrollWithinTheRange) {
    const DragCase cases[] = {
        {3, 100, -7, 0},     // not -4
        {90, 100, 25, 100},  // stops at the maximum
        {10, 100, 5, 15},
        {10, 0, 5, 0},               // no range
        {50, 100, -(1LL << 40), 0},  // a far step does not wrap
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.step);
        view.horizontal = view.vertical = c.position;
        view.horizontalMax = view.verticalMax = c.maximum;
        board.PostNotifyMessage(4, korvani::WBNotifyDragStep, c.step, 0);
        EXPECT_EQ(view.horizontal, c.expected);
        // The other axis is clamped too, in case its range shrank.
        EXPECT_EQ(view.vertical, std::min(c.position, c.maximum));
        board.PostNotifyMessage(4, korvani::WBNotifyDragStep, 0, c.step);
        EXPECT_EQ(view.vertical, c.expected);
    }
}

TEST_F(ViewsTest, OnlyDragStepsOfTheViewsOwnBoardScroll) {
    view.horizontal = view.vertical = 10;
    view.horizontalMax = view.verticalMax = 100;
    board.PostNotifyMessage(5, korvani::WBNotifyDragStep, 20, 20);
    board.PostNotifyMessage(4, korvani::WBNotifyIndicator, 20, 20);
    EXPECT_EQ(view.horizontal, 10);
    EXPECT_EQ(view.vertical, 10);
    // Never consumed: the container views of other boards see it too.
    EXPECT_FALSE(view.OnNotifyMessageRecv(4, korvani::WBNotifyDragStep, 1, 1));
    HeadlessContainerView noDoc;
    EXPECT_FALSE(noDoc.OnNotifyMessageRecv(4, korvani::WBNotifyDragStep, 1, 1));
    EXPECT_EQ(noDoc.horizontal, 0);
}

TEST_F(ViewsTest, CurrentViewStaysOnBadIndexesAndOnDeletion) {
    korvani::IView* first = view.CreateView(800, 1024);
    EXPECT_EQ(view.GetCurView(), first);
    view.SetCurView(1);
    view.SetCurView(-1);
    EXPECT_EQ(view.GetCurView(), first);
    view.DelView(0);
    EXPECT_EQ(view.GetCurView(), first);
    EXPECT_EQ(view.GetViewsCount(), 0);
    view.DelView(0);
    korvani::IView* second = view.CreateView(800, 1024);
    EXPECT_EQ(view.GetCurView(), second);
    EXPECT_EQ(view.GetViewsCount(), 1);
    view.InValidate();
    EXPECT_EQ(static_cast<HeadlessView*>(second)->invalidations, 1);
}

TEST_F(ViewsTest, AccessModeBeforeAnyPageStaysWithTheContainer) {
    view.SetAccessMode(korvani::WBAccessFull);
    EXPECT_EQ(view.Access(), korvani::WBAccessFull);
    view.CreateView(800, 1024);
    korvani::IPage* page = view.GetDoc()->GetPage(0);
    EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessView);
    view.SetAccessMode(korvani::WBAccessDraw);
    EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessDraw);
}

TEST_F(ViewsTest, PenAndToolGoToTheDocumentsPages) {
    EXPECT_EQ(view.GetLineWidth(), 10);
    EXPECT_EQ(view.GetColorRgba(), 0u);
    view.SetLineWidth(3);  // no page yet: only stored
    view.CreateView(800, 1024);
    korvani::IPage* page = view.GetDoc()->GetPage(0);
    EXPECT_EQ(page->GetLineWidth(), 10);
    view.SetLineWidth(4);
    view.SetFontSize(30);
    view.SetColorRgba(1, 2, 3, 4);
    view.SetLineStyle(korvani::LineStyleDashDot);
    view.SetFillMode(true);
    view.SetDrawTool(KVToolSelect);
    EXPECT_EQ(page->GetLineWidth(), 4);
    EXPECT_EQ(page->GetFontSize(), 30);
    EXPECT_EQ(page->GetColorRgba(), 0x01020304u);
    EXPECT_EQ(page->GetLineStyle(), korvani::LineStyleDashDot);
    EXPECT_TRUE(page->GetFillMode());
    EXPECT_EQ(page->GetCurDrawTool(), KVToolSelect);
    EXPECT_EQ(view.GetColorRgba(), 0x01020304u);
    EXPECT_EQ(view.GetFontSize(), 30);
}

TEST_F(ViewsTest, APageViewOwnsOneImageOfItsSizeAndOneDriver) {
    auto* pageView = static_cast<HeadlessView*>(view.CreateView(800, 1024));
    EXPECT_EQ(delegate.imagesAlive, 1);
    EXPECT_EQ(delegate.drivers, 1);
    pageView->SetWidthHeight(400, 512);
    EXPECT_EQ(delegate.imagesAlive, 1);
    EXPECT_EQ(pageView->CurrentImage()->GetWidth(), 400);
    pageView->OnResize(1600, 2048);
    EXPECT_EQ(delegate.imagesAlive, 1);
    EXPECT_EQ(pageView->CurrentImage()->GetHeight(), 2048);
    pageView->Initialized(&board);  // a second board: still one driver
    EXPECT_EQ(delegate.drivers, 1);
    // The page's scale follows the view: half a page unit per pixel.
    korvani::IPage* page = pageView->GetPage();
    page->SetAccessMode(korvani::WBAccessFull);
    page->SetDrawTool(KVToolPen);
    pageView->OnMouseDown(100, 200);
    pageView->OnMouseUp(300, 400);
    ASSERT_EQ(page->GetDrawObjects(), 1);
    EXPECT_EQ(page->GetDrawObjectIndex(0)->GetData()->front(), (korvani::Point_t{50, 100}));
    EXPECT_EQ(pageView->invalidations, 3);  // two presses of the mouse and the resize
}

TEST_F(ViewsTest, ADeletedViewKeepsNoImage) {
    for (int i = 0; i < 3; ++i) view.CreateView(800, 1024);
    EXPECT_EQ(delegate.imagesAlive, 3);
    auto* current = static_cast<HeadlessView*>(view.GetCurView());
    // As a document loaded anew does: every view goes, the current one too.
    while (view.GetViewsCount() > 0) view.DelView(0);
    EXPECT_EQ(delegate.imagesAlive, 0);
    EXPECT_EQ(current->CurrentImage(), nullptr);
    // Still the current view, still sized: a resize gives it an image again.
    current->OnResize(400, 512);
    EXPECT_EQ(delegate.imagesAlive, 1);
    view.CreateView(800, 1024);
    EXPECT_EQ(delegate.imagesAlive, 2);
}

TEST_F(ViewsTest, APageViewWithoutPageOrBoardDoesNothing) {
    HeadlessView bare;
    bare.OnMouseDown(1, 1);
    bare.OnMouseMove(2, 2);
    bare.OnMouseUp(3, 3);
    bare.OnMouseZoom(1);
    EXPECT_EQ(bare.invalidations, 0);
    bare.SetWidthHeight(10, 10);
    EXPECT_EQ(bare.CurrentImage(), nullptr);
    EXPECT_EQ(delegate.imagesAlive, 0);
}

}  // namespace
