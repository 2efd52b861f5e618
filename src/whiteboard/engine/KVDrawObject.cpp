/*
 * Supplies the state and default behaviour that drawing objects share. The body rectangle grows
 * point by point through ExtendBodyRect, and RestartBodyRect begins a new measurement. The
 * point-editing methods do nothing here, and a subclass with points overrides them.
 */
#include "whiteboard/engine/KVDrawObject.h"

#include <algorithm>
#include <cstdint>

#include "whiteboard/engine/WBGeometry.h"

using korvani::Point_t;
using korvani::Rect_t;
using korvani::geometry::AddSat;
using korvani::geometry::Saturate;

CKVDrawObject::CKVDrawObject() : CKVPenHolder(1, 12) {}

CKVDrawObject::~CKVDrawObject() = default;

void CKVDrawObject::SetObjectId(int id) {
    m_objectId = id;
}
int CKVDrawObject::GetObjectId() {
    return m_objectId;
}
void CKVDrawObject::SetObjectType(int type) {
    m_objectType = type;
}
int CKVDrawObject::GetObjectType() {
    return m_objectType;
}
void CKVDrawObject::SetDrawDriver(korvani::IDrawDriver* driver) {
    m_driver = driver;
}
void CKVDrawObject::SetBodyRect(const Rect_t& rect) {
    m_bodyRect = rect;
}
Rect_t* CKVDrawObject::GetBodyRect() {
    return &m_bodyRect;
}
void CKVDrawObject::RefreshBodyRect() {}

bool CKVDrawObject::ContainPos(const Point_t& p) {
    return BodyContains(m_bodyRect, p);
}

bool CKVDrawObject::CrossRect(const Rect_t& r) {
    const Rect_t& b = m_bodyRect;
    return b.x > int64_t(r.x) + r.w || r.x > int64_t(b.x) + b.w || b.y > int64_t(r.y) + r.h ||
           r.y > int64_t(b.y) + b.h;
}

std::deque<Point_t>* CKVDrawObject::GetData() {
    return nullptr;
}

void CKVDrawObject::SetEditing(bool on) {
    m_editing = on;
}
int CKVDrawObject::GetPointIndex(int, int) {
    return -1;
}
void CKVDrawObject::UpdatePointValue(int, int, int) {}
void CKVDrawObject::MoveObjectOffset(int, int) {}

void CKVDrawObject::ExtendBodyRect(int x, int y) {
    // A first point (50, 50) gives x 40, y 40, size 20 x 20. Adding (70, 45) then gives left 40,
    // top 35, right 80 and bottom 60, so the size becomes 40 x 25.
    const Rect_t margin{AddSat(x, -kBodyMargin), AddSat(y, -kBodyMargin), 2 * kBodyMargin, 2 * kBodyMargin};
    if (!m_bodyRectStarted) {
        SetBodyRect(margin);
        m_bodyRectStarted = true;
        return;
    }
    Rect_t& b = m_bodyRect;
    // An empty rectangle set from outside holds no extent, so it is replaced rather than joined;
    // its corner would otherwise stretch the result.
    if (b.w == 0 && b.h == 0) {
        b = margin;
        return;
    }
    const int64_t left = std::min(b.x, margin.x);
    const int64_t top = std::min(b.y, margin.y);
    // Summed in 64 bits, since position plus width can exceed an int near the end of the range.
    const int64_t right = std::max(int64_t(b.x) + b.w, int64_t(x) + kBodyMargin);
    const int64_t bottom = std::max(int64_t(b.y) + b.h, int64_t(y) + kBodyMargin);
    b = Rect_t{int32_t(left), int32_t(top), Saturate(right - left), Saturate(bottom - top)};
}

void CKVDrawObject::RestartBodyRect() {
    // The flag makes the next point replace the rectangle, so the old x and y may stay.
    m_bodyRectStarted = false;
    m_bodyRect.w = 0;
    m_bodyRect.h = 0;
}

void CKVDrawObject::OffsetBodyRect(int dx, int dy) {
    m_bodyRect.x = AddSat(m_bodyRect.x, dx);
    m_bodyRect.y = AddSat(m_bodyRect.y, dy);
}
