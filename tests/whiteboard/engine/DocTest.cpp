// Documents: pages and deleted pages, forwarding to every page, the title and saving
// through the board's delegate.
#include <gtest/gtest.h>

#include "WBEngineFakes.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "whiteboard/engine/KVTools.h"

namespace {

TEST(DocTest, CreatePageSetsSizeBoardIdAndOwnIndex) {
    CKVDoc doc;
    EXPECT_EQ(doc.GetWBId(), -1);
    // The board id is set before the pages are made, and the new page reports it; without one the
    // document gives -1.
    doc.SetWBId(77);
    korvani::IPage* first = doc.CreatePage(800, 1024);
    korvani::IPage* second = doc.CreatePage(640, 480);
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetPage(0), first);
    EXPECT_EQ(doc.GetPage(1), second);
    EXPECT_EQ(second->GetWBId(), 77);
    EXPECT_EQ(first->GetSelfIdx(), 0);
    EXPECT_EQ(second->GetSelfIdx(), 1);
    EXPECT_EQ(doc.GetPageWidth(1), 640);
    EXPECT_EQ(doc.GetPageHeight(1), 480);
    // Nothing else: no access mode, no tool.
    EXPECT_EQ(second->GetAccessMode(), korvani::WBAccessView);
    EXPECT_EQ(second->GetCurDrawTool(), 0);
}

TEST(DocTest, PositionsOutOfRangeGiveNullZeroOrNothing) {
    CKVDoc doc;
    doc.CreatePage(800, 1024);
    // With one page the valid position is 0 only, so 1 is the first value past the end. DelPage
    // must ignore all three, which the unchanged count confirms.
    for (int index : {-1, 1, 100}) {
        EXPECT_EQ(doc.GetPage(index), nullptr);
        EXPECT_EQ(doc.GetPageWidth(index), 0);
        EXPECT_EQ(doc.GetPageHeight(index), 0);
        doc.DelPage(index);
    }
    EXPECT_EQ(doc.GetPageCount(), 1);
}

// Position and own index are different numbers. After position 0 is deleted, the second page moves
// to position 0 but still calls itself 1, so code holding an own index cannot use it as a
// position.
TEST(DocTest, DeletedPagesKeepTheirOwnIndex) {
    CKVDoc doc;
    doc.CreatePage(800, 1024);
    korvani::IPage* second = doc.CreatePage(800, 1024);
    doc.DelPage(0);
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetPage(0), second);
    EXPECT_EQ(second->GetSelfIdx(), 1);
    // Once every page is hidden, as when a received document replaces them, new pages number
    // from 0 again, so own index and position agree.
    doc.DelPage(0);
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_EQ(doc.CreatePage(10, 10)->GetSelfIdx(), 0);
    EXPECT_EQ(doc.CreatePage(10, 10)->GetSelfIdx(), 1);
}

TEST(DocTest, PenToolAndAccessModeGoToEveryPage) {
    CKVDoc doc;
    // The pages exist before the setters run, because this test covers forwarding to present
    // pages, not what a later page would inherit.
    korvani::IPage* pages[] = {doc.CreatePage(800, 1024), doc.CreatePage(800, 1024)};
    doc.SetLineWidth(3);
    doc.SetFontSize(20);
    // The four components pack in the order red, green, blue, alpha, one byte each: 1, 2, 3, 4
    // gives 0x01020304.
    doc.SetColorRgba(1, 2, 3, 4);
    doc.SetFillMode(true);
    doc.SetLineStyle(korvani::LineStyleDashDot);
    doc.SetAccessMode(korvani::WBAccessFull);
    doc.SetDrawTool(KVToolErase);
    for (korvani::IPage* page : pages) {
        EXPECT_EQ(page->GetLineWidth(), 3);
        EXPECT_EQ(page->GetFontSize(), 20);
        EXPECT_EQ(page->GetColorRgba(), 0x01020304u);
        EXPECT_TRUE(page->GetFillMode());
        EXPECT_EQ(page->GetLineStyle(), korvani::LineStyleDashDot);
        EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessFull);
        EXPECT_EQ(page->GetCurDrawTool(), KVToolErase);
    }
    // The document keeps no pen: its getters give the fixed values.
    EXPECT_EQ(doc.GetLineWidth(), 10);
    EXPECT_EQ(doc.GetFontSize(), 12);
    EXPECT_EQ(doc.GetColorRgba(), 0x000000FFu);
    EXPECT_FALSE(doc.GetFillMode());
    EXPECT_EQ(doc.GetLineStyle(), 0);
}

TEST(DocTest, TitleIsACopy) {
    CKVDoc doc;
    EXPECT_STREQ(doc.GetTitleName(), L"");
    wchar_t title[] = L"NewWhiteBoard";
    doc.SetTitleName(title);
    // Changing the caller's buffer after the call must not reach the document.
    title[0] = L'X';
    EXPECT_STREQ(doc.GetTitleName(), L"NewWhiteBoard");
    // A null title clears the stored one, and the getter then returns an empty string rather than
    // null.
    doc.SetTitleName(nullptr);
    EXPECT_STREQ(doc.GetTitleName(), L"");
}

TEST(DocTest, SaveGoesThroughTheBoardDelegate) {
    wbtest::RecordingDelegate delegate;
    wbtest::RecordingBoard board;
    CKVDoc doc;
    EXPECT_FALSE(doc.Save(L"/tmp/a.png"));  // no board
    doc.Initialized(&board);
    EXPECT_FALSE(doc.Save(L"/tmp/a.png"));  // a board without delegate
    // The delegate is attached after Initialized and still takes effect, so Save has to look it up
    // through the board on each call rather than remember it from the start.
    board.delegate = &delegate;
    EXPECT_TRUE(doc.Save(L"/tmp/b.png"));
    delegate.saveResult = false;
    EXPECT_FALSE(doc.Save(L"/tmp/c.png"));  // the delegate's failure is the result
    // Only b.png and c.png are recorded: the two early attempts never reached a delegate, while
    // the failed save did.
    EXPECT_EQ(delegate.savedPaths, (std::vector<std::wstring>{L"/tmp/b.png", L"/tmp/c.png"}));
    EXPECT_EQ(delegate.savedDocs, (std::vector<korvani::IDoc*>{&doc, &doc}));
}

}  // namespace
