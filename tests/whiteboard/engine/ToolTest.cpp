// Tools driven through a page, in page units (scale 1), against a board that records every
// notify message they post.
#include <gtest/gtest.h>

#include <initializer_list>

#include "WBEngineFakes.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/KVPage.h"
#include "whiteboard/engine/KVTools.h"

using korvani::IDrawObject;
using korvani::Point_t;
using korvani::Rect_t;
using wbtest::AsParam;
using wbtest::DrawCall;
using wbtest::Notify;
using wbtest::RecordingDriver;

namespace {

// Sends press, move and release calls to a page and compares both the resulting object data and
// the messages the page posts. The fixture joins the page to a recording board; a test then picks
// a tool, plays a gesture and reads the points, the body rectangle and board.posted. Objects
// needed beforehand go straight onto the page, so they leave no message of their own in the
// record. The last test works without the fixture and repeats one short gesture per tool with no
// board. The two ids below come back in the expected messages, as wbId and as p1 of object
// messages.
constexpr int kBoardId = 42;
constexpr int kOwnIndex = 3;

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { Prepare(&board); }

    void Prepare(korvani::IWhiteBoard* withBoard) {
        page.Initialized(withBoard);
        page.SetWBId(kBoardId);
        page.SetSelfIdx(kOwnIndex);
        page.SetAccessMode(korvani::WBAccessFull);
    }

    // A polyline placed on the page directly, not through a tool.
    IDrawObject* AddStroke(std::initializer_list<Point_t> points) {
        // The points are fed through OnMouseMove, one per call, so the object holds exactly the
        // listed points with no extra press or release point.
        IDrawObject* o = page.NewDrawObject(1);
        for (const Point_t& p : points) o->OnMouseMove(p.x, p.y);
        // The body rectangle has to be computed from the points before a tool works on the object.
        // For (100, 100) to (200, 100) it is {90, 90, 120, 20}, the points' bounds with 10 units
        // on each side.
        o->RefreshBodyRect();
        page.AddDrawObject(o);
        return o;
    }

    void Click(int x, int y) {
        page.OnMouseDown(x, y);
        page.OnMouseUp(x, y);
    }

    // Edit handles drawn for the page: 2 per point of every object in edit mode.
    int HandleRects() {
        // Draws the page once into a throwaway driver and counts its Rect calls, so a stroke of
        // two points in edit mode gives 4 and one out of edit mode gives 0.
        RecordingDriver driver;
        page.SetDrawDriver(&driver);
        page.Draw();
        // The driver is a local, so the page must let go of its address before this method
        // returns.
        page.SetDrawDriver(nullptr);
        return driver.Count(DrawCall::Rect);
    }

    // Declared before the page, so the page that holds its address is destroyed first.
    wbtest::RecordingBoard board;
    CKVPage page;
};

TEST_F(ToolTest, PenStrokePostsThePointerThenTheObject) {
    page.SetDrawTool(KVToolPen);
    page.OnMouseDown(100, 100);
    page.OnMouseMove(105, 100);
    page.OnMouseMove(110, 102);
    page.OnMouseUp(110, 102);
    ASSERT_EQ(page.GetDrawObjects(), 1);
    IDrawObject* stroke = page.GetDrawObjectIndex(0);
    EXPECT_EQ(stroke->GetObjectType(), 0);
    // The press, both moves and the release each add a point. The last pair is equal because the
    // release comes at the position of the last move and is not merged with it.
    EXPECT_EQ(*stroke->GetData(), (std::deque<Point_t>{{100, 100}, {105, 100}, {110, 102}, {110, 102}}));
    // Only moves post the pointer (type 4, x and y); the press does not. The finished object
    // follows on release as type 2, with its address in p2.
    EXPECT_EQ(board.posted, (std::vector<Notify>{{kBoardId, 4, 105, 100},
                                                 {kBoardId, 4, 110, 102},
                                                 {kBoardId, 2, kOwnIndex, AsParam(stroke)}}));
}

TEST_F(ToolTest, PenMovesAndReleasesWithoutAPressDoNothing) {
    page.SetDrawTool(KVToolPen);
    page.OnMouseMove(5, 5);
    page.OnMouseUp(5, 5);
    EXPECT_EQ(page.GetDrawObjects(), 0);
    EXPECT_TRUE(board.posted.empty());
}

TEST_F(ToolTest, MarkerStrokesAreTranslucentType3) {
    page.SetColorRgba(255, 0, 0, 255);
    page.SetDrawTool(KVToolMarker);
    page.OnMouseDown(10, 10);
    page.OnMouseMove(20, 10);
    page.OnMouseUp(20, 10);
    ASSERT_EQ(page.GetDrawObjects(), 1);
    IDrawObject* stroke = page.GetDrawObjectIndex(0);
    EXPECT_EQ(stroke->GetObjectType(), 3);
    // The marker takes red, green and blue from the page's colour but sets its own alpha: 255 was
    // set above and 60 is kept.
    EXPECT_EQ(stroke->GetColorRgba(), korvani::PackRgba(255, 0, 0, 60));
    ASSERT_EQ(board.posted.size(), 2u);
    EXPECT_EQ(board.posted[1], (Notify{kBoardId, 2, kOwnIndex, AsParam(stroke)}));
}

// A step is the distance moved, in whole units, put on the axis with the larger motion and with
// the sign turned round. In the leftwards case (-5, -2) has length 5.4, which gives (5, 0); in the
// second case (6, 4) has length 7.2, which gives -7 and not -6.
TEST_F(ToolTest, DragPostsOneStepAlongTheDominantAxis) {
    const struct {
        const char* name;
        Point_t press;
        std::vector<Point_t> moves;
        std::vector<Notify> posted;
    } cases[] = {
        // Small motions add up until the distance from the last step position reaches 2.
        {"unit moves", {0, 0}, {{1, 0}, {1, 1}, {2, 0}}, {{kBoardId, 1, -2, 0}}},
        // (+3, +1): d = 3; then (+3, +4) less the step (-3, 0): (6, 4), d = 7.
        {"previous step taken out",
         {50, 50},
         {{53, 51}, {56, 55}},
         {{kBoardId, 1, -3, 0}, {kBoardId, 1, -7, 0}}},
        {"upwards", {50, 50}, {{50, 47}}, {{kBoardId, 1, 0, 3}}},
        {"leftwards", {50, 50}, {{45, 48}}, {{kBoardId, 1, 5, 0}}},
        {"same place", {50, 50}, {{50, 50}}, {}},
    };
    for (const auto& c : cases) {
        board.posted.clear();
        page.SetDrawTool(KVToolDrag);
        page.OnMouseDown(c.press.x, c.press.y);
        for (const Point_t& m : c.moves) page.OnMouseMove(m.x, m.y);
        // The release is far from the last move on purpose: the expected lists hold no step for
        // it, so only moves may post.
        page.OnMouseUp(0, 0);
        EXPECT_EQ(board.posted, c.posted) << c.name;
    }
}

TEST_F(ToolTest, SelectThenReshapeAPointByItsHandle) {
    IDrawObject* stroke = AddStroke({{100, 100}, {200, 100}});
    page.SetDrawTool(KVToolSelect);
    Click(150, 100);
    // Two points with 2 rectangles each: the click has put the stroke into edit mode.
    EXPECT_EQ(HandleRects(), 4);
    EXPECT_EQ(board.posted, (std::vector<Notify>{{kBoardId, 3, kOwnIndex, AsParam(stroke)}}));

    // The press is 5 and 3 units off the point at (200, 100). The point later lands on the pointer
    // itself, (240, 140), so this offset is not carried along.
    page.OnMouseDown(205, 103);  // within reach of point 1
    page.OnMouseMove(250, 150);
    page.OnMouseMove(240, 140);
    // While dragging, the rectangle only grows. It still reaches 10 beyond (250, 150), the
    // farthest position, though the point has gone back to (240, 140); the release then shrinks it
    // to 160 by 60.
    EXPECT_EQ(*stroke->GetBodyRect(), (Rect_t{90, 90, 170, 70}));  // grown, not yet refreshed
    page.OnMouseUp(240, 140);
    EXPECT_EQ(*stroke->GetData(), (std::deque<Point_t>{{100, 100}, {240, 140}}));
    EXPECT_EQ(*stroke->GetBodyRect(), (Rect_t{90, 90, 160, 60}));
    ASSERT_EQ(board.posted.size(), 2u);
    EXPECT_EQ(board.posted[1], (Notify{kBoardId, 3, kOwnIndex, AsParam(stroke)}));
}

TEST_F(ToolTest, SelectDragsTheWholeObject) {
    IDrawObject* stroke = AddStroke({{100, 100}, {200, 100}});
    page.SetDrawTool(KVToolSelect);
    // The middle of the line is 50 units from either point, so no handle is hit and the object
    // moves as a whole, here by (20, 5) in total.
    page.OnMouseDown(150, 100);
    page.OnMouseMove(160, 95);
    page.OnMouseMove(170, 105);
    page.OnMouseUp(170, 105);
    EXPECT_EQ(*stroke->GetData(), (std::deque<Point_t>{{120, 105}, {220, 105}}));
    EXPECT_EQ(*stroke->GetBodyRect(), (Rect_t{110, 95, 120, 20}));
    // One message for the whole gesture, sent after the moves have been applied, not one per move.
    EXPECT_EQ(board.posted, (std::vector<Notify>{{kBoardId, 3, kOwnIndex, AsParam(stroke)}}));
}

TEST_F(ToolTest, SelectPressOutsideEveryObjectClearsTheSelection) {
    IDrawObject* stroke = AddStroke({{100, 100}, {200, 100}});
    page.SetDrawTool(KVToolSelect);
    Click(150, 100);
    board.posted.clear();
    page.OnMouseDown(500, 500);
    // A move after a press on nothing must not drag the stroke that was selected before.
    page.OnMouseMove(510, 510);
    page.OnMouseUp(510, 510);
    EXPECT_TRUE(board.posted.empty());
    EXPECT_EQ(HandleRects(), 0);
    EXPECT_EQ(*stroke->GetData(), (std::deque<Point_t>{{100, 100}, {200, 100}}));
}

TEST_F(ToolTest, SelectKeepsItsSelectionAcrossToolChangesWithoutEditMode) {
    IDrawObject* stroke = AddStroke({{100, 100}, {200, 100}});
    page.SetDrawTool(KVToolSelect);
    Click(150, 100);
    page.SetDrawTool(KVToolNormal);  // Active(false)
    EXPECT_EQ(HandleRects(), 0);
    page.SetDrawTool(KVToolSelect);
    EXPECT_EQ(HandleRects(), 0);
    // Still selected: a press on a handle grabs the point instead of moving the object.
    page.OnMouseDown(200, 100);
    page.OnMouseMove(200, 130);
    page.OnMouseUp(200, 130);
    // Only the second point has moved. Had the press taken the whole object, the first would be at
    // (100, 130) as well.
    EXPECT_EQ(*stroke->GetData(), (std::deque<Point_t>{{100, 100}, {200, 130}}));
}

TEST_F(ToolTest, EraseHidesOnlyTheTopmostObjectUnderTheRelease) {
    IDrawObject* below = AddStroke({{100, 100}, {200, 100}});
    IDrawObject* above = AddStroke({{150, 100}, {250, 100}});
    page.SetDrawTool(KVToolErase);
    // x = 170 lies on both strokes, which overlap from 150 to 200; the one added later counts as
    // the topmost.
    page.OnMouseDown(170, 100);
    page.OnMouseMove(175, 100);
    EXPECT_TRUE(board.posted.empty());
    page.OnMouseUp(170, 100);
    // An erase message carries the object's id in p2, not its address. The id is read after the
    // erase, so the object must outlive its removal from the page's count.
    EXPECT_EQ(board.posted, (std::vector<Notify>{{kBoardId, 6, kOwnIndex, above->GetObjectId()}}));
    ASSERT_EQ(page.GetDrawObjects(), 1);
    EXPECT_EQ(page.GetDrawObjectIndex(0), below);
    Click(400, 400);  // over nothing
    EXPECT_EQ(board.posted.size(), 1u);
}

TEST(ToolWithoutBoardTest, StrokesChangeThePageAndPostNothing) {
    for (int tool : {KVToolPen, KVToolMarker, KVToolSelect, KVToolDrag, KVToolErase}) {
        CKVPage page;
        page.Initialized(nullptr);
        page.SetAccessMode(korvani::WBAccessFull);
        IDrawObject* existing = page.NewDrawObject(1);
        // Press and release give the object its two points, and no RefreshBodyRect call follows.
        // Select and erase still have to hit it at (550, 500).
        existing->OnMouseDown(500, 500);
        existing->OnMouseUp(600, 500);
        page.AddDrawObject(existing);
        page.SetDrawTool(tool);
        page.OnMouseDown(550, 500);
        page.OnMouseMove(560, 505);
        page.OnMouseUp(560, 505);
        switch (tool) {
            case KVToolPen:
            case KVToolMarker:
                EXPECT_EQ(page.GetDrawObjects(), 2) << tool;
                EXPECT_EQ(page.GetDrawObjectIndex(1)->GetData()->size(), 3u) << tool;
                break;
            case KVToolSelect:
                // The move from (550, 500) to (560, 505) shifts the first point by (10, 5).
                EXPECT_EQ(existing->GetData()->front(), (Point_t{510, 505})) << tool;
                break;
            case KVToolErase:
                EXPECT_EQ(page.GetDrawObjects(), 0) << tool;
                break;
            default:
                EXPECT_EQ(page.GetDrawObjects(), 1) << tool;
        }
    }
}

}  // namespace
