// Drawing objects: body rectangle, hit tests, edit mode, colours and the calls they make on a
// driver, against values worked out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "WBEngineFakes.h"
#include "whiteboard/engine/DrawObjects.h"

using korvani::Point_t;
using korvani::Rect_t;
using wbtest::DrawCall;
using wbtest::RecordingDriver;

namespace {

// Returns a copy, so a comparison is not affected by later edits. The object must have points: an
// indicator's GetData is null and would be dereferenced here.
std::deque<Point_t> PointsOf(korvani::IDrawObject& o) {
    return *o.GetData();
}

// Sets type 0 explicitly, so the tests do not depend on the type a path has after construction.
std::unique_ptr<CDrawPath> MakePath() {
    auto path = std::make_unique<CDrawPath>();
    path->SetObjectType(0);
    return path;
}

// Rectangles are x, y, width, height, with a margin of 10 around the points. The press at (50, 70)
// gives 40..60 by 60..80; the move to x = 150 pushes the right edge to 160, so the width is 120;
// the release at y = 20 lifts the top to 10 while the bottom stays at 80, so the height is 70.
TEST(DrawObjectTest, BodyRectangleStartsAtTheMarginSquareAndGrowsWithPoints) {
    CDrawLine line;
    line.OnMouseDown(50, 70);
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{40, 60, 20, 20}));
    line.OnMouseMove(150, 70);
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{40, 60, 120, 20}));
    line.OnMouseUp(100, 20);
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{40, 10, 120, 70}));
}

TEST(DrawObjectTest, RefreshShrinksTheBodyRectangleToThePoints) {
    CDrawLine line;
    line.OnMouseDown(0, 0);
    line.OnMouseUp(100, 100);
    line.UpdatePointValue(1, 20, 0);  // the rectangle only grows here
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{-10, -10, 120, 120}));
    // The points are now (0, 0) and (20, 0). With the margin of 10 they span -10..30 by -10..10,
    // hence 40 by 20; until this call the old, larger rectangle stays in use.
    line.RefreshBodyRect();
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{-10, -10, 40, 20}));
}

// All four edges are excluded: with x from 10 to 40 and y from 20 to 60, the accepted values are
// 11 to 39 and 21 to 59.
TEST(DrawObjectTest, ContainPosIsStrictlyInside) {
    CDrawLine line;
    line.SetBodyRect(Rect_t{10, 20, 30, 40});  // right edge 40, bottom 60
    const struct {
        Point_t p;
        bool inside;
    } cases[] = {
        {{11, 21}, true},  {{39, 59}, true},  {{25, 40}, true},  {{10, 30}, false},
        {{40, 30}, false}, {{25, 20}, false}, {{25, 60}, false}, {{0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(line.ContainPos(c.p), c.inside) << c.p.x << "," << c.p.y;
}

// The result is true when the rectangles do not meet, so a caller looking for overlap must negate
// it. Touching counts as meeting: a rectangle starting at x = 30 shares the edge and gives false,
// one starting at 31 gives true.
TEST(DrawObjectTest, CrossRectIsTrueOnlyForRectanglesApart) {
    CDrawLine line;
    line.SetBodyRect(Rect_t{10, 10, 20, 20});  // spans 10..30 on both axes
    const struct {
        Rect_t r;
        bool apart;
    } cases[] = {
        {{30, 10, 10, 20}, false},   // shares the right edge
        {{-10, 10, 20, 20}, false},  // shares the left edge
        {{10, 30, 20, 5}, false},    // shares the bottom edge
        {{15, 15, 5, 5}, false},     // inside
        {{31, 10, 10, 20}, true},    // right of it
        {{-11, 10, 20, 20}, true},   // left of it
        {{10, 31, 20, 5}, true},     // below
        {{10, -20, 20, 29}, true},   // above
    };
    for (const auto& c : cases)
        EXPECT_EQ(line.CrossRect(c.r), c.apart) << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h;
}

// The reach is measured on each axis separately, not as a distance: (91, 91) is 9 away both ways
// and hits point 0, although the straight distance is over 12. At x = 202 both 200 and 205 are in
// reach and the earlier point wins; at 214 only 205 is.
TEST(DrawObjectTest, GetPointIndexFindsTheFirstPointWithinNineUnits) {
    CDrawLine line;
    line.OnMouseDown(100, 100);
    line.OnMouseMove(200, 100);
    line.OnMouseUp(205, 100);
    const struct {
        int x, y, index;
    } cases[] = {
        {109, 100, 0}, {110, 100, -1}, {91, 91, 0},
        {90, 100, -1}, {100, 110, -1}, {202, 100, 1},  // two points within reach: the first in stroke order
        {214, 100, 2}, {150, 150, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(line.GetPointIndex(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST(DrawObjectTest, MoveObjectOffsetActsOnlyWhileEditing) {
    CDrawLine line;
    line.OnMouseDown(10, 10);
    line.OnMouseUp(30, 40);
    // Without edit mode the call must change neither the points nor the rectangle.
    line.MoveObjectOffset(5, -5);
    EXPECT_EQ(PointsOf(line), (std::deque<Point_t>{{10, 10}, {30, 40}}));
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{0, 0, 40, 50}));

    line.SetEditing(true);
    // Points and rectangle move together by the same offset, so the rectangle keeps its size of 40
    // by 50 and needs no refresh.
    line.MoveObjectOffset(5, -5);
    EXPECT_EQ(PointsOf(line), (std::deque<Point_t>{{15, 5}, {35, 35}}));
    EXPECT_EQ(*line.GetBodyRect(), (Rect_t{5, -5, 40, 50}));
}

TEST(DrawObjectTest, UpdatePointValueIgnoresIndexesOutsideThePoints) {
    CDrawLine line;
    line.OnMouseDown(10, 10);
    line.OnMouseUp(20, 20);
    const Rect_t before = *line.GetBodyRect();
    // Two points make 2 the first invalid index. An ignored update must leave the rectangle alone
    // too, or it would grow towards (500, 500).
    for (int index : {2, -1, 100}) line.UpdatePointValue(index, 500, 500);
    EXPECT_EQ(PointsOf(line), (std::deque<Point_t>{{10, 10}, {20, 20}}));
    EXPECT_EQ(*line.GetBodyRect(), before);
    line.UpdatePointValue(1, 25, 30);
    EXPECT_EQ(PointsOf(line), (std::deque<Point_t>{{10, 10}, {25, 30}}));
}

// The repeated move to (8, 5) is dropped, but the release at (9, 5) is kept although the last move
// ended there, so the final point appears twice.
TEST(DrawObjectTest, MovesToTheLastAcceptedPositionAddNoPoint) {
    CDrawLine line;
    line.OnMouseDown(5, 5);
    line.OnMouseMove(8, 5);
    line.OnMouseMove(8, 5);
    line.OnMouseMove(9, 5);
    line.OnMouseUp(9, 5);  // a release always adds its point
    EXPECT_EQ(PointsOf(line), (std::deque<Point_t>{{5, 5}, {8, 5}, {9, 5}, {9, 5}}));
}

TEST(DrawObjectTest, ColourPacksAsRgbaAndMarkersStayTranslucent) {
    CDrawLine line;
    EXPECT_EQ(line.GetColorRgba(), 0x000000FFu);
    line.SetColorRgba(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(line.GetColorRgba(), 0x12345678u);
    // 0x1FF and -1 both keep FF, while 0x100 keeps 00, so the packed value is FF, 00, FF, 00.
    line.SetColorRgba(0x1FF, 0, -1, 0x100);  // each component cut to its low 8 bits
    EXPECT_EQ(line.GetColorRgba(), 0xFF00FF00u);

    CDrawMarkPath marker;
    EXPECT_EQ(marker.GetObjectType(), 3);
    EXPECT_EQ(marker.GetColorRgba(), korvani::PackRgba(0, 0, 0, 60));
    // The marker takes the new red but not the alpha of 255; its own alpha of 60 stays.
    marker.SetColorRgba(255, 0, 0, 255);
    EXPECT_EQ(korvani::UnpackRgba(marker.GetColorRgba()), (korvani::Color_t{255, 0, 0, 60}));
}

TEST(DrawObjectTest, ConstructionDefaults) {
    CDrawLine line;
    CDrawIndicator indicator;
    for (CKVDrawObject* o : {static_cast<CKVDrawObject*>(&line), static_cast<CKVDrawObject*>(&indicator)}) {
        EXPECT_EQ(o->GetObjectId(), -1);
        EXPECT_EQ(o->GetLineWidth(), 1);
        EXPECT_EQ(o->GetFontSize(), 12);
        EXPECT_EQ(o->GetLineStyle(), korvani::LineStyleSolid);
        EXPECT_FALSE(o->GetFillMode());
        EXPECT_EQ(*o->GetBodyRect(), Rect_t{});
    }
    EXPECT_EQ(line.GetObjectType(), 1);
    EXPECT_EQ(indicator.GetObjectType(), 2);
    // An indicator has no point list at all, so code that walks the points must check GetData for
    // null first.
    EXPECT_EQ(indicator.GetData(), nullptr);
}

// Drawing needs at least two points. The release adds its point even at the press position, and
// that is what makes a plain click visible as a dot-like path.
TEST(DrawObjectTest, AClickWithoutMovementDrawsOneZeroLengthPath) {
    auto path = MakePath();
    path->SetLineWidth(7);
    path->OnMouseDown(40, 50);
    path->OnMouseUp(40, 50);
    EXPECT_EQ(PointsOf(*path), (std::deque<Point_t>{{40, 50}, {40, 50}}));

    RecordingDriver driver;
    path->SetDrawDriver(&driver);
    path->Draw();
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.calls[0].kind, DrawCall::Path);
    EXPECT_EQ(driver.calls[0].points, (std::vector<Point_t>{{40, 50}, {40, 50}}));
    EXPECT_EQ(driver.calls[0].pen.lineWidth, 7);
}

// Four points give three segments, each starting where the one before it ended. A path differs: it
// sends all its points in a single call.
TEST(DrawObjectTest, LinesDrawOneSegmentPerPairInPointOrder) {
    CDrawLine line;
    line.SetColorRgba(1, 2, 3, 4);
    line.OnMouseDown(0, 0);
    line.OnMouseMove(10, 0);
    line.OnMouseMove(10, 20);
    line.OnMouseUp(30, 20);
    RecordingDriver driver;
    line.SetDrawDriver(&driver);
    line.Draw();
    ASSERT_EQ(driver.calls.size(), 3u);
    const std::vector<int> expected[] = {{0, 0, 10, 0}, {10, 0, 10, 20}, {10, 20, 30, 20}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(driver.calls[i].kind, DrawCall::Line);
        EXPECT_EQ(driver.calls[i].args, expected[i]);
        EXPECT_EQ(korvani::PackRgba(driver.calls[i].pen.r, driver.calls[i].pen.g, driver.calls[i].pen.b,
                                    driver.calls[i].pen.a),
                  0x01020304u);
    }
}

// Three objects that have a driver must still make no call: a line with one point, a path with
// none, and an indicator even after a press and a release.
TEST(DrawObjectTest, NothingIsDrawnWithoutTwoPointsOrADriver) {
    RecordingDriver driver;
    CDrawLine onePoint;
    onePoint.OnMouseDown(1, 1);
    onePoint.SetEditing(true);  // not even the handles
    onePoint.SetDrawDriver(&driver);
    onePoint.Draw();
    auto path = MakePath();
    path->SetDrawDriver(&driver);
    path->Draw();
    CDrawIndicator indicator;
    indicator.SetDrawDriver(&driver);
    indicator.OnMouseDown(1, 1);
    indicator.OnMouseUp(5, 5);
    indicator.Draw();
    EXPECT_TRUE(driver.calls.empty());

    CDrawLine noDriver;
    noDriver.OnMouseDown(1, 1);
    noDriver.OnMouseUp(2, 2);
    noDriver.Draw();  // must not crash
}

// Each point gets an 8 by 8 coloured square starting 4 before it and a white 6 by 6 square
// starting 3 before it. For (100, 200) these begin at (96, 196) and (97, 197). The white one must
// come second, or the larger square would cover it and the visible border would be lost.
TEST(DrawObjectTest, EditHandlesAreTwoFilledSquaresPerPoint) {
    for (bool asPath : {false, true}) {
        std::unique_ptr<CDrawLine> object = asPath ? MakePath() : std::make_unique<CDrawLine>();
        // A wide dotted pen is chosen so that a handle drawn with the object's own pen would be
        // noticed; handles use width 1 and a solid line.
        object->SetLineWidth(9);
        object->SetLineStyle(korvani::LineStyleDot);
        object->OnMouseDown(100, 200);
        object->OnMouseUp(110, 190);
        object->SetEditing(true);
        RecordingDriver driver;
        object->SetDrawDriver(&driver);
        object->Draw();
        ASSERT_EQ(driver.calls.size(), 5u) << asPath;  // the stroke, then 2 x 2 rectangles
        EXPECT_EQ(driver.calls[0].kind, asPath ? DrawCall::Path : DrawCall::Line);
        EXPECT_EQ(driver.calls[0].pen.lineWidth, 9);
        const struct {
            std::vector<int> rect;
            korvani::Color_t colour;
        } handles[] = {
            {{96, 196, 8, 8}, {0, 174, 255, 255}},
            {{97, 197, 6, 6}, {255, 255, 255, 255}},
            {{106, 186, 8, 8}, {0, 174, 255, 255}},
            {{107, 187, 6, 6}, {255, 255, 255, 255}},
        };
        for (size_t i = 0; i < 4; ++i) {
            const DrawCall& c = driver.calls[i + 1];
            EXPECT_EQ(c.kind, DrawCall::Rect);
            EXPECT_EQ(c.args, handles[i].rect);
            EXPECT_EQ((korvani::Color_t{c.pen.r, c.pen.g, c.pen.b, c.pen.a}), handles[i].colour);
            EXPECT_TRUE(c.pen.fill);
            EXPECT_EQ(c.pen.lineWidth, 1);
            EXPECT_EQ(c.pen.lineStyle, korvani::LineStyleSolid);
        }
        // The object's own pen is untouched by the handles.
        EXPECT_EQ(object->GetLineWidth(), 9);
        EXPECT_FALSE(object->GetFillMode());
    }
}

// Values are clamped to the int range instead of wrapping. The width would be about twice INT_MAX
// and is cut to INT_MAX, so the right edge lies at INT_MIN + INT_MAX = -1, and the bottom edge
// likewise.
TEST(DrawObjectTest, CoordinatesAtTheIntegerLimitsSaturate) {
    // Remote points are not bounded; the geometry must not overflow on them.
    CDrawLine line;
    line.OnMouseDown(INT_MAX, INT_MIN);
    line.OnMouseUp(INT_MIN, INT_MAX);
    const Rect_t& b = *line.GetBodyRect();
    EXPECT_EQ(b.x, INT_MIN);
    EXPECT_EQ(b.y, INT_MIN);
    EXPECT_EQ(b.w, INT_MAX);
    EXPECT_EQ(b.h, INT_MAX);
    EXPECT_TRUE(line.ContainPos(Point_t{-100, -100}));
    EXPECT_FALSE(line.ContainPos(Point_t{0, 0}));  // past the right edge, INT_MIN + INT_MAX
    // The other rectangle begins at INT_MAX, beyond the edge at -1, so the two are apart; its own
    // right edge would overflow if simply added up.
    EXPECT_TRUE(line.CrossRect(Rect_t{INT_MAX, INT_MAX, INT_MAX, INT_MAX}));
    line.SetEditing(true);
    line.MoveObjectOffset(INT_MAX, INT_MAX);
    // For the first point, x is already INT_MAX and stays there, while y goes from INT_MIN to
    // INT_MIN + INT_MAX = -1.
    EXPECT_EQ(PointsOf(line).front(), (Point_t{INT_MAX, -1}));
    // The reach of nine units around x = INT_MAX must not wrap either, or the point would not be
    // found at its own position.
    EXPECT_EQ(line.GetPointIndex(INT_MAX, -1), 0);
}

}  // namespace
