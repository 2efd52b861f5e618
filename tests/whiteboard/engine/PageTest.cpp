// Pages: scale and mouse forwarding, the object and tool factories, object ids, the object
// list and its hit tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <typeinfo>

#include "WBEngineFakes.h"
#include "whiteboard/engine/DrawObjects.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/KVPage.h"
#include "whiteboard/engine/KVTools.h"

using korvani::IDrawObject;
using korvani::Point_t;
using korvani::Rect_t;
using wbtest::DrawCall;
using wbtest::RecordingDriver;

namespace {

// A polyline through the points, put on top of the page.
IDrawObject* AddStroke(CKVPage& page, std::initializer_list<Point_t> points) {
    // The object gets its points directly, not through the page's mouse methods, so neither the
    // view scale nor the access mode applies: the points are page units, and a fresh page will do.
    IDrawObject* o = page.NewDrawObject(1);
    bool first = true;
    for (const Point_t& p : points) {
        if (first)
            o->OnMouseDown(p.x, p.y);
        else
            o->OnMouseMove(p.x, p.y);
        first = false;
    }
    // From here the page owns the stroke; the returned pointer is for looking at it and must not
    // be deleted by the test.
    page.AddDrawObject(o);
    return o;
}

// A drawing object of another implementation: its own hit test decides, not its rectangle.
class ForeignObject : public wbtest::InertPen<IDrawObject> {
public:
    // The hit test and the rectangle disagree by design: the body covers 0..1000 both ways while
    // contains starts false, so a test can see which of the two the page follows.
    bool contains = false;
    Rect_t body{0, 0, 1000, 1000};

    bool ContainPos(const Point_t&) override { return contains; }
    Rect_t* GetBodyRect() override { return &body; }
    // The id is fixed, and SetObjectId below ignores what it is given.
    int GetObjectId() override { return 7; }
    void OnMouseDown(int, int) override {}
    void OnMouseUp(int, int) override {}
    void OnMouseMove(int, int) override {}
    void OnMouseZoom(int) override {}
    void SetEditing(bool) override {}
    int GetPointIndex(int, int) override { return -1; }
    void UpdatePointValue(int, int, int) override {}
    void MoveObjectOffset(int, int) override {}
    void SetObjectId(int) override {}
    void SetObjectType(int) override {}
    int GetObjectType() override { return 9; }
    void Draw() override {}
    void SetDrawDriver(korvani::IDrawDriver*) override {}
    void SetBodyRect(const Rect_t&) override {}
    void RefreshBodyRect() override {}
    bool CrossRect(const Rect_t&) override { return false; }
    std::deque<Point_t>* GetData() override { return nullptr; }
};

// A page whose pen tool is current and whose input is allowed.
struct PenPage {
    PenPage() {
        page.Initialized(&board);
        page.SetAccessMode(korvani::WBAccessDraw);
        page.SetDrawTool(KVToolPen);
    }
    // The board is declared before the page, which was handed its address, so it is destroyed
    // after the page.
    wbtest::RecordingBoard board;
    CKVPage page;
};

TEST(PageTest, ScaleConvertsViewPixelsToPageUnits) {
    PenPage p;
    RecordingDriver driver;
    p.page.SetDrawDriver(&driver);
    p.page.SetMemWidthHeight(800, 1024);
    // The scale is page size over view size: 800 / 400 and 1024 / 512 both give 2, so the press at
    // (10, 10) lands at (20, 20).
    p.page.SetUiViewWidthHeight(400, 512);
    ASSERT_FALSE(driver.scales.empty());
    EXPECT_FLOAT_EQ(driver.scales.back().x, 2.0f);
    EXPECT_FLOAT_EQ(driver.scales.back().y, 2.0f);
    p.page.OnMouseDown(10, 10);
    ASSERT_EQ(p.page.GetDrawObjects(), 1);
    EXPECT_EQ(p.page.GetDrawObjectIndex(0)->GetData()->front(), (Point_t{20, 20}));

    // 800 / 300 in single precision, truncated toward zero on both sides of the origin.
    p.page.SetUiViewWidthHeight(300, 1024);
    // This ends the stroke begun under the old scale. Now x is scaled by 2.667 and y by 1, so (10,
    // 10) becomes (26, 10), and the next press at (-10, 7) becomes (-26, 7); rounding down would
    // have given -27.
    p.page.OnMouseUp(10, 10);
    p.page.OnMouseDown(-10, 7);
    EXPECT_EQ(p.page.GetDrawObjectIndex(0)->GetData()->back(), (Point_t{26, 10}));
    EXPECT_EQ(p.page.GetDrawObjectIndex(1)->GetData()->front(), (Point_t{-26, 7}));
}

TEST(PageTest, AZeroSizeKeepsTheLastScale) {
    CKVPage page;
    RecordingDriver driver;
    page.SetDrawDriver(&driver);  // a fresh page: 1.0
    page.SetMemWidthHeight(800, 0);
    // The page height is still 0 here, so the scale stays 1 although the view size is valid; it
    // becomes 2 only with the next call, which completes both sizes.
    page.SetUiViewWidthHeight(400, 512);
    page.SetMemWidthHeight(800, 1024);
    page.SetUiViewWidthHeight(0, 512);
    // 800 / 200 and 1024 / 256 give 4. The zero width set just before leaves no trace once a full
    // size arrives.
    page.SetUiViewWidthHeight(200, 256);
    page.SetMemWidthHeight(0, 1024);
    // Every change hands the scale to the driver, also when it stayed.
    const float expected[][2] = {{1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {4, 4}, {4, 4}};
    // Fatal on a mismatch, because the loop below indexes expected by the driver's count.
    ASSERT_EQ(driver.scales.size(), std::size(expected));
    for (size_t i = 0; i < driver.scales.size(); ++i) {
        EXPECT_FLOAT_EQ(driver.scales[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(driver.scales[i].y, expected[i][1]) << i;
    }
}

TEST(PageTest, AccessModeBelowOneBlocksInput) {
    // The modes are plain integers cast to the enum, so that values on both sides of the limit, 0
    // and 1, can be tried along with a negative and a large one.
    const struct {
        int mode;
        bool passes;
    } cases[] = {{0, false}, {-1, false}, {1, true}, {2, true}, {65535, true}};
    for (const auto& c : cases) {
        PenPage p;
        p.page.SetAccessMode(korvani::WBAccessMode(c.mode));
        EXPECT_EQ(p.page.GetAccessMode(), c.mode);
        p.page.OnMouseDown(5, 5);
        p.page.OnMouseMove(9, 9);
        p.page.OnMouseUp(9, 9);
        EXPECT_EQ(p.page.GetDrawObjects(), c.passes ? 1 : 0) << c.mode;
        // An allowed stroke posts two messages, one for the pointer move and one for the added
        // object; a blocked one posts none.
        EXPECT_EQ(p.board.posted.size(), c.passes ? 2u : 0u) << c.mode;
    }
}

TEST(PageTest, ObjectFactoryBuildsByTypeWithThePagePen) {
    CKVPage page;
    page.SetLineWidth(4);
    page.SetFontSize(9);
    page.SetColorRgba(10, 20, 30, 40);
    page.SetLineStyle(korvani::LineStyleDash);
    page.SetFillMode(true);
    // Types 7 and -5 are unknown and fall back to a CDrawPath that reports type 0. The mark path
    // has alpha 60 whatever the page's pen says; the others take the page's 40.
    const struct {
        int type;
        const std::type_info& cls;
        int objectType;
        int alpha;
    } cases[] = {
        {0, typeid(CDrawPath), 0, 40},     {1, typeid(CDrawLine), 1, 40}, {2, typeid(CDrawIndicator), 2, 40},
        {3, typeid(CDrawMarkPath), 3, 60}, {7, typeid(CDrawPath), 0, 40}, {-5, typeid(CDrawPath), 0, 40},
    };
    for (const auto& c : cases) {
        // The factory leaves the object with the caller, so the test has to free it.
        std::unique_ptr<IDrawObject> o(page.NewDrawObject(c.type));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(typeid(*o), c.cls) << c.type;
        EXPECT_EQ(o->GetObjectType(), c.objectType) << c.type;
        EXPECT_EQ(o->GetLineWidth(), 4);
        EXPECT_EQ(o->GetFontSize(), 9);
        EXPECT_EQ(o->GetColorRgba(), korvani::PackRgba(10, 20, 30, c.alpha)) << c.type;
        EXPECT_EQ(o->GetLineStyle(), korvani::LineStyleDash);
        EXPECT_TRUE(o->GetFillMode());
    }
    EXPECT_EQ(page.GetDrawObjects(), 0);  // the factory does not add
}

TEST(PageTest, PageDefaultsAndPenForNewObjectsOnly) {
    CKVPage page;
    EXPECT_EQ(page.GetLineWidth(), 10);
    EXPECT_EQ(page.GetFontSize(), 12);
    EXPECT_EQ(page.GetColorRgba(), 0x000000FFu);
    EXPECT_EQ(page.GetAccessMode(), korvani::WBAccessView);
    EXPECT_EQ(page.GetCurDrawTool(), 0);
    // The pen is copied into an object when it is made: this stroke keeps width 10 after the page
    // changes to 3, and only the next one gets 3.
    IDrawObject* before = AddStroke(page, {{0, 0}});
    page.SetLineWidth(3);
    EXPECT_EQ(before->GetLineWidth(), 10);
    EXPECT_EQ(AddStroke(page, {{0, 0}})->GetLineWidth(), 3);
}

TEST(PageTest, NewIdsFollowTheCounterAndSkipIdsHeldOnThePage) {
    CKVPage page, other;
    std::unique_ptr<IDrawObject> probe(page.NewDrawObject(0));
    // The counter is shared by the whole process and earlier tests have moved it, so the ids below
    // are all relative to this first one.
    const int a = probe->GetObjectId();
    // Ids wrap at the end of the space: from kObjectIdSpace - 1 one step leads to 0.
    auto next = [](int id, int n) { return (id + n) % CKVPage::kObjectIdSpace; };

    std::unique_ptr<IDrawObject> second(page.NewDrawObject(0));
    EXPECT_EQ(second->GetObjectId(), next(a, 1));
    // Ids that objects of another page hold do not count; a remote id on this page does.
    IDrawObject* elsewhere = other.NewDrawObject(0);  // a + 2
    // The object drew a + 2 and is renamed to a + 3, the very id the counter gives next. As it
    // lies on the other page, remote1 still receives a + 3.
    elsewhere->SetObjectId(next(a, 3));
    other.AddDrawObject(elsewhere);
    IDrawObject* remote1 = page.NewDrawObject(0);
    EXPECT_EQ(remote1->GetObjectId(), next(a, 3));
    // Renamed ahead of the counter, to a + 5 on this page. The next object takes a + 4 as usual,
    // and the one after it has to step over a + 5.
    remote1->SetObjectId(next(a, 5));
    page.AddDrawObject(remote1);
    std::unique_ptr<IDrawObject> fourth(page.NewDrawObject(0));
    EXPECT_EQ(fourth->GetObjectId(), next(a, 4));
    std::unique_ptr<IDrawObject> fresh(page.NewDrawObject(0));
    EXPECT_EQ(fresh->GetObjectId(), next(a, 6));  // a + 5 is held: skipped

    // A deleted object does not hold its id any more.
    IDrawObject* gone = page.NewDrawObject(0);  // a + 7
    // Same trick with a + 8, but the object is deleted before the counter gets there, so the id is
    // handed out again.
    gone->SetObjectId(next(a, 8));
    page.AddDrawObject(gone);
    page.DelDrawObject(next(a, 8));
    std::unique_ptr<IDrawObject> afterDelete(page.NewDrawObject(0));
    EXPECT_EQ(afterDelete->GetObjectId(), next(a, 8));
}

TEST(PageTest, ToolFactoryMakesOneToolPerKnownId) {
    CKVPage page;
    // The position in this array is the tool id, so the order has to match the ids the page knows,
    // 0 to 5.
    const std::type_info* classes[] = {&typeid(CKVNormalTool),    &typeid(CKVDrawTool),
                                       &typeid(CKVMarkerPenTool), &typeid(CKVSelectTool),
                                       &typeid(CKVDragTool),      &typeid(CKVEraseTool)};
    korvani::IDrawTool* tools[6];
    for (int id = 0; id < 6; ++id) {
        // The page keeps the tools it makes and hands out the same one each time, so these
        // pointers are not deleted here.
        tools[id] = page.NewDrawTool(id);
        ASSERT_NE(tools[id], nullptr);
        EXPECT_EQ(typeid(*tools[id]), *classes[id]);
    }
    EXPECT_EQ(page.NewDrawTool(3), tools[3]);
    EXPECT_EQ(page.NewDrawTool(6), nullptr);
    EXPECT_EQ(page.NewDrawTool(-1), nullptr);
    // Asked again after the unknown ids, to show that those failures replaced none of the tools.
    for (int id = 0; id < 6; ++id) EXPECT_EQ(page.NewDrawTool(id), tools[id]);
}

TEST(PageTest, AnUnknownToolLeavesNoCurrentToolAndDeactivatesTheOld) {
    PenPage p;
    IDrawObject* stroke = AddStroke(p.page, {{100, 100}, {140, 100}});
    p.page.SetDrawTool(KVToolSelect);
    p.page.OnMouseDown(120, 100);  // selects the stroke: edit handles on
    p.page.OnMouseUp(120, 100);
    RecordingDriver driver;
    p.page.SetDrawDriver(&driver);
    p.page.Draw();
    // The four rectangles come from edit mode, not from the line itself: the same stroke draws
    // none after the tool change below.
    EXPECT_EQ(driver.Count(DrawCall::Rect), 4);

    // The id 6 is one past the last known tool. The page still reports it as current, though there
    // is no tool behind it.
    p.page.SetDrawTool(6);
    EXPECT_EQ(p.page.GetCurDrawTool(), 6);
    driver.calls.clear();
    p.page.Draw();
    EXPECT_EQ(driver.Count(DrawCall::Rect), 0);  // the select tool switched edit mode off

    // Taken after the select tool's clicks, so that only messages from the input below would
    // count.
    const size_t postedBefore = p.board.posted.size();
    p.page.OnMouseDown(120, 100);
    p.page.OnMouseMove(130, 110);
    p.page.OnMouseUp(130, 110);
    EXPECT_EQ(p.page.GetDrawObjects(), 1);
    EXPECT_EQ(p.board.posted.size(), postedBefore);
    // Still its two original points: the input neither extended the stroke nor, as checked above,
    // started a new one.
    EXPECT_EQ(stroke->GetData()->size(), 2u);
}

TEST(PageTest, DeletingHidesTheFirstObjectWithTheId) {
    CKVPage page;
    IDrawObject* first = AddStroke(page, {{0, 0}});
    IDrawObject* second = AddStroke(page, {{50, 50}});
    IDrawObject* third = AddStroke(page, {{90, 90}});
    // Two objects now share an id. Deletion takes the first in list order, and the lookup by that
    // id then finds the second, so a deleted object no longer hides one behind it.
    second->SetObjectId(first->GetObjectId());
    page.DelDrawObject(first->GetObjectId());
    EXPECT_EQ(page.GetDrawObjects(), 2);
    EXPECT_EQ(page.GetDrawObjectIndex(0), second);
    EXPECT_EQ(page.GetDrawObjectIndex(1), third);
    EXPECT_EQ(page.GetDrawObject(second->GetObjectId()), second);
    page.DelDrawObject(12345678);  // no such id
    EXPECT_EQ(page.GetDrawObjects(), 2);
    EXPECT_EQ(page.GetDrawObject(12345678), nullptr);
}

TEST(PageTest, IndexesOutsideTheListGiveNull) {
    CKVPage page;
    IDrawObject* only = AddStroke(page, {{0, 0}});
    EXPECT_EQ(page.GetDrawObjectIndex(0), only);
    EXPECT_EQ(page.GetDrawObjectIndex(1), nullptr);
    EXPECT_EQ(page.GetDrawObjectIndex(-1), nullptr);
    // A null object is ignored and takes no place in the list.
    page.AddDrawObject(nullptr);
    EXPECT_EQ(page.GetDrawObjects(), 1);
}

TEST(PageTest, HitTestsWalkFromTheTopmostObject) {
    CKVPage page;
    IDrawObject* below = AddStroke(page, {{100, 100}, {200, 100}});  // body 90..210 x 90..110
    IDrawObject* above = AddStroke(page, {{150, 100}, {300, 100}});  // body 140..310 x 90..110
    IDrawObject* apart = AddStroke(page, {{500, 500}});              // body 490..510
    // At x = 160 both bodies match and the later stroke wins; x = 120 lies left of the upper body,
    // which starts at 140, so the search goes on down; 400 lies in the gap before 490.
    EXPECT_EQ(page.GetPosDrawObject(Point_t{160, 100}), above);
    EXPECT_EQ(page.GetPosDrawObject(Point_t{120, 100}), below);
    EXPECT_EQ(page.GetPosDrawObject(Point_t{400, 100}), nullptr);

    // The objects apart from the rectangle, topmost first, appended to what the array holds.
    std::vector<IDrawObject*> out{nullptr};
    // The body of below, 90..210, overlaps 0..120 and is left out; above starts at 140 and apart
    // at 490, so both are taken. The result counts the two appended objects, not the null that was
    // there before.
    EXPECT_EQ(page.GetAreaDrawObjects(Rect_t{0, 0, 120, 120}, out), 2);
    EXPECT_EQ(out, (std::vector<IDrawObject*>{nullptr, apart, above}));
}

TEST(PageTest, HitTestsAskObjectsOfOtherImplementations) {
    CKVPage page;
    IDrawObject* below = AddStroke(page, {{100, 100}});
    auto* foreign = new ForeignObject;
    page.AddDrawObject(foreign);  // on top, its rectangle covers the stroke
    // The point lies inside the foreign rectangle, but its own test says no, so the search carries
    // on to the stroke underneath.
    EXPECT_EQ(page.GetPosDrawObject(Point_t{100, 100}), below);
    foreign->contains = true;
    EXPECT_EQ(page.GetPosDrawObject(Point_t{100, 100}), foreign);
    // Far outside the 0..1000 body and still a hit: the rectangle must not be used to rule such an
    // object out before asking it.
    EXPECT_EQ(page.GetPosDrawObject(Point_t{5000, 5000}), foreign);
}

TEST(PageTest, DrawGivesEveryObjectThePageDriverInListOrder) {
    CKVPage page;
    AddStroke(page, {{1, 1}, {2, 2}});
    AddStroke(page, {{3, 3}, {4, 4}});
    RecordingDriver driver;
    // Set after the strokes were added, so the objects must receive the driver from the page later
    // than their own creation.
    page.SetDrawDriver(&driver);
    page.Draw();
    ASSERT_EQ(driver.calls.size(), 2u);
    EXPECT_EQ(driver.calls[0].args, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(driver.calls[1].args, (std::vector<int>{3, 3, 4, 4}));

    page.SetDrawDriver(nullptr);  // the objects forget the driver too
    page.Draw();
    // Drawn directly, past the page: an object that still held the old driver would add a third
    // call here.
    page.GetDrawObjectIndex(0)->Draw();
    EXPECT_EQ(driver.calls.size(), 2u);
}

}  // namespace
