// Whole documents built, drawn, thinned out and destroyed through their interfaces, so that
// the sanitizers see every object, tool and page freed exactly once by its owner.
#include <gtest/gtest.h>

#include <memory>

#include "WBEngineFakes.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IDrawTool.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "whiteboard/engine/KVTools.h"

namespace {

constexpr int kCycles = 1;  // each a whole document; more only slows the sanitizer runs
constexpr int kPages = 100;
constexpr int kObjectsPerPage = 1000;

TEST(LifecycleTest, DocumentsOfManyPagesAndObjectsFreeEverything) {
    wbtest::RecordingBoard board;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        std::unique_ptr<korvani::IDoc> doc = std::make_unique<CKVDoc>();
        doc->Initialized(&board);
        doc->SetWBId(cycle);
        for (int p = 0; p < kPages; ++p) {
            korvani::IPage* page = doc->CreatePage(800, 1024);
            page->Initialized(&board);
        }
        doc->SetAccessMode(korvani::WBAccessFull);
        doc->SetDrawTool(KVToolPen);

        wbtest::RecordingDriver driver;
        for (int p = 0; p < kPages; ++p) {
            korvani::IPage* page = doc->GetPage(p);
            for (int i = 0; i < kObjectsPerPage; ++i) {
                const int x = i % 700, y = (i / 700) * 10 + p;
                if (i % 4 == 0) {  // through the pen tool
                    page->OnMouseDown(x, y);
                    page->OnMouseMove(x + 5, y + 3);
                    page->OnMouseUp(x + 9, y + 4);
                } else {  // the other kinds, as remote objects arrive
                    korvani::IDrawObject* o = page->NewDrawObject(i % 4);
                    if (o->GetData()) *o->GetData() = {{x, y}, {x + 9, y + 4}};
                    o->RefreshBodyRect();
                    page->AddDrawObject(o);
                }
            }
            ASSERT_EQ(page->GetDrawObjects(), kObjectsPerPage);
            page->SetDrawDriver(&driver);
            page->Draw();
            for (int i = 0; i < kObjectsPerPage; i += 2)
                page->DelDrawObject(page->GetDrawObjectIndex(i / 2)->GetObjectId());
            EXPECT_EQ(page->GetDrawObjects(), kObjectsPerPage / 2);
            for (int tool = KVToolNormal; tool <= KVToolErase; ++tool) page->SetDrawTool(tool);
            page->SetDrawDriver(nullptr);
        }
        // Every object but the indicators (a quarter) draws once.
        EXPECT_EQ(int(driver.calls.size()), kPages * kObjectsPerPage * 3 / 4);
        // One add per pen stroke, one pointer message per move.
        EXPECT_EQ(int(board.posted.size()), kPages * kObjectsPerPage / 4 * 2);
        board.posted.clear();
        for (int p = 0; p < kPages; p += 3) doc->DelPage(0);
        EXPECT_EQ(doc->GetPageCount(), kPages - (kPages + 2) / 3);
    }
}

}  // namespace
