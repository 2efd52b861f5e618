/*
 * Collects mouse positions into point lists and renders them through the driver set on the object.
 * Input, hit testing, editing and handles are written once in CDrawLine; the path classes change
 * only the rendering or the colour. Points and body rectangle have to change together, because hit
 * tests use the rectangle.
 */
#include "whiteboard/engine/DrawObjects.h"

#include <cstddef>
#include <cstdint>

#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/WBGeometry.h"

using korvani::Point_t;
using korvani::geometry::AddSat;

namespace {

// Edit handle: an outer square in the selection blue and an inner white one, per point.
constexpr int kHandleOuterHalf = 4;
constexpr int kHandleInnerHalf = 3;
constexpr korvani::Color_t kHandleOuterColor{0, 174, 255, 255};
constexpr korvani::Color_t kHandleInnerColor{255, 255, 255, 255};

// Overwrites the colour of the pen it is given, so callers pass a copy. For the point (100, 50)
// and half 4 the square starts at (96, 46) and is 8 units wide.
void FillSquare(korvani::IDrawDriver* driver, korvani::Pen_t& pen, const Point_t& p, int half,
                const korvani::Color_t& c) {
    pen.r = c.r;
    pen.g = c.g;
    pen.b = c.b;
    pen.a = c.a;
    driver->DrawRect(pen, AddSat(p.x, -half), AddSat(p.y, -half), 2 * half, 2 * half);
}

}  // namespace

CDrawLine::CDrawLine() {
    SetObjectType(1);
}

CDrawLine::~CDrawLine() = default;

void CDrawLine::AppendPoint(int x, int y) {
    m_points.push_back(Point_t{x, y});
    ExtendBodyRect(x, y);
}

void CDrawLine::OnMouseDown(int x, int y) {
    SetPressPos(Point_t{x, y});
    AppendPoint(x, y);
}

void CDrawLine::OnMouseMove(int x, int y) {
    const Point_t p{x, y};
    if (p == LastPos()) return;
    SetLastPos(p);
    AppendPoint(x, y);
}

void CDrawLine::OnMouseUp(int x, int y) {
    // Unlike a move, the release is stored even at an unchanged position. A plain click at (5, 5)
    // therefore yields two equal points, enough to pass the minimum of two in Draw.
    SetLastPos(Point_t{x, y});
    AppendPoint(x, y);
}

void CDrawLine::OnMouseZoom(int) {}

std::deque<Point_t>* CDrawLine::GetData() {
    return &m_points;
}

int CDrawLine::GetPointIndex(int x, int y) {
    int index = 0;
    for (const Point_t& p : m_points) {
        // Widened to 64 bits so that coordinates near the int limits do not overflow. The bounds
        // are exclusive: x = 100 grabs points from 91 to 109, and the first match in stroke order
        // wins.
        if (int64_t(x) - kGrabDistance < p.x && p.x < int64_t(x) + kGrabDistance &&
            int64_t(y) - kGrabDistance < p.y && p.y < int64_t(y) + kGrabDistance)
            return index;
        ++index;
    }
    return -1;
}

void CDrawLine::UpdatePointValue(int index, int x, int y) {
    if (index < 0 || size_t(index) >= m_points.size()) return;
    m_points[size_t(index)] = Point_t{x, y};
    ExtendBodyRect(x, y);
}

void CDrawLine::MoveObjectOffset(int dx, int dy) {
    if (!IsEditing()) return;
    for (Point_t& p : m_points) {
        p.x = AddSat(p.x, dx);
        p.y = AddSat(p.y, dy);
    }
    // Shifting the rectangle by the same offset as the points spares a recomputation.
    OffsetBodyRect(dx, dy);
}

void CDrawLine::RefreshBodyRect() {
    RestartBodyRect();
    for (const Point_t& p : m_points) ExtendBodyRect(p.x, p.y);
}

void CDrawLine::Draw() {
    korvani::IDrawDriver* driver = DrawDriver();
    // An object with fewer than two points shows nothing, not even handles while it is edited.
    if (m_points.size() < 2 || !driver) return;
    // Each point is joined to the next, so four points give three lines.
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        driver->DrawLine(Pen(), m_points[i].x, m_points[i].y, m_points[i + 1].x, m_points[i + 1].y);
    if (IsEditing()) DrawEditHandles();
}

void CDrawLine::DrawEditHandles() {
    korvani::IDrawDriver* driver = DrawDriver();
    if (!driver || !IsEditing()) return;
    // A copy, because the handle settings and colours must not end up in the stroke's own pen.
    korvani::Pen_t pen = Pen();
    pen.lineWidth = 1;
    pen.lineStyle = korvani::LineStyleSolid;
    pen.fill = true;
    for (const Point_t& p : m_points) {
        // The blue square goes first; the smaller white one then covers all but a rim one unit
        // wide.
        FillSquare(driver, pen, p, kHandleOuterHalf, kHandleOuterColor);
        FillSquare(driver, pen, p, kHandleInnerHalf, kHandleInnerColor);
    }
}

void CDrawPath::Draw() {
    korvani::IDrawDriver* driver = DrawDriver();
    if (Points().size() < 2 || !driver) return;
    // The whole stroke goes out in one call. Drawn as separate segments, a translucent marker
    // would darken where they overlap.
    driver->DrawPath(Pen(), Points());
    if (IsEditing()) DrawEditHandles();
}

CDrawMarkPath::CDrawMarkPath() {
    SetObjectType(3);
    SetColorRgba(0, 0, 0, kMarkerAlpha);
}

// The given alpha is dropped: (255, 0, 0, 255) is stored with alpha 60, so an opaque pen colour
// cannot make a marker cover what lies beneath.
void CDrawMarkPath::SetColorRgba(int r, int g, int b, int) {
    CDrawPath::SetColorRgba(r, g, b, kMarkerAlpha);
}

CDrawIndicator::CDrawIndicator() {
    SetObjectType(2);
}

// The empty bodies let an indicator receive the same calls as any other drawing object without
// gaining points or leaving marks.
void CDrawIndicator::OnMouseDown(int, int) {}
void CDrawIndicator::OnMouseUp(int, int) {}
void CDrawIndicator::OnMouseMove(int, int) {}
void CDrawIndicator::OnMouseZoom(int) {}
void CDrawIndicator::Draw() {}
