/*
 * Turns presses, moves and releases in page units into changes to the page's objects, and
 * announces them through the board. A tool needs SetPage before it can touch objects and
 * Initialized before it can post; the page calls both whenever it hands a tool out. The tools hold
 * plain pointers to objects the page owns, between one mouse event and the next.
 */
#include "whiteboard/engine/KVTools.h"

#include <cmath>
#include <cstdlib>

#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/IWhiteBoard.h"

namespace {

// The receiver casts the number straight back to IDrawObject*, so the pointer must have exactly
// this type when it is converted.
int64_t AsParam(korvani::IDrawObject* object) {
    return int64_t(reinterpret_cast<intptr_t>(object));
}

}  // namespace

void CKVBaseTool::OnMouseZoom(int) {}
void CKVBaseTool::Initialized(korvani::IWhiteBoard* board) {
    m_board = board;
}
void CKVBaseTool::SetPage(korvani::IPage* page) {
    m_page = page;
}
void CKVBaseTool::Active(bool) {}

void CKVBaseTool::Post(int type, int64_t p1, int64_t p2) {
    if (!m_board || !m_page) return;
    m_board->PostNotifyMessage(m_page->GetWBId(), type, p1, p2);
}

void CKVNormalTool::OnMouseDown(int, int) {}
void CKVNormalTool::OnMouseUp(int, int) {}
void CKVNormalTool::OnMouseMove(int, int) {}

CKVDrawTool::~CKVDrawTool() = default;

void CKVDrawTool::StartStroke(int objectType, int x, int y) {
    korvani::IPage* page = Page();
    if (!page) return;
    korvani::IDrawObject* object = page->NewDrawObject(objectType);
    if (!object) return;
    m_object = object;
    // The page takes ownership before the first point is set, so the unfinished stroke is already
    // painted and found by hit tests.
    page->AddDrawObject(object);
    object->OnMouseDown(x, y);
}

void CKVDrawTool::OnMouseDown(int x, int y) {
    StartStroke(0, x, y);
}

void CKVDrawTool::OnMouseMove(int x, int y) {
    if (!m_object) return;
    m_object->OnMouseMove(x, y);
    Post(korvani::WBNotifyIndicator, x, y);
}

void CKVDrawTool::OnMouseUp(int x, int y) {
    if (!m_object) return;
    m_object->OnMouseUp(x, y);
    // The first parameter is the page's index within its board, the second the object itself.
    if (Page()) Post(korvani::WBNotifyObjectAdded, Page()->GetSelfIdx(), AsParam(m_object));
}

CKVMarkerPenTool::~CKVMarkerPenTool() = default;

void CKVMarkerPenTool::OnMouseDown(int x, int y) {
    StartStroke(3, x, y);
}

CKVSelectTool::~CKVSelectTool() = default;

void CKVSelectTool::OnMouseDown(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    korvani::IPage* page = Page();
    if (!page) return;
    if (m_selected) {
        // The points of the selected object are tried before its body, so a press on a point that
        // lies inside the body grabs the point. -1 means no point was hit.
        m_grabbedIndex = m_selected->GetPointIndex(x, y);
        if (m_grabbedIndex != -1) return;
        if (m_selected->ContainPos(korvani::Point_t{x, y})) {
            m_selected->SetEditing(true);
            return;
        }
        // A press outside the old selection drops it and goes on to the hit test, so one press can
        // move the selection to another object.
        m_selected->SetEditing(false);
        m_selected = nullptr;
    }
    korvani::IDrawObject* hit = page->GetPosDrawObject(korvani::Point_t{x, y});
    if (hit) {
        m_selected = hit;
        m_selected->SetEditing(true);
    }
}

void CKVSelectTool::OnMouseMove(int x, int y) {
    if (!m_selected) return;
    if (m_grabbedIndex != -1) {
        // A grabbed point takes the pointer's absolute position, while a whole object below moves
        // by the difference from the last event: moves to x = 13 and 15 after a press at 10 shift
        // it by 3, then 2.
        m_selected->UpdatePointValue(m_grabbedIndex, x, y);
        return;
    }
    const int dx = x - m_lastX;
    const int dy = y - m_lastY;
    m_lastX = x;
    m_lastY = y;
    m_selected->MoveObjectOffset(dx, dy);
}

void CKVSelectTool::OnMouseUp(int, int) {
    m_grabbedIndex = -1;
    if (!m_selected || !Board()) return;
    // The points may have moved, and the page's hit test reads the stored body rectangle, so it is
    // rebuilt before the change is announced.
    m_selected->RefreshBodyRect();
    if (Page()) Post(korvani::WBNotifyObjectChanged, Page()->GetSelfIdx(), AsParam(m_selected));
}

void CKVSelectTool::Active(bool) {
    if (m_selected) m_selected->SetEditing(false);
}

CKVDragTool::~CKVDragTool() = default;

void CKVDragTool::OnMouseDown(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    m_pressed = true;
    m_prevStepX = 0;
    m_prevStepY = 0;
}

void CKVDragTool::OnMouseMove(int x, int y) {
    // With no motion, taking out the previous step below would leave that step alone and post it
    // again.
    if (x == m_lastX && y == m_lastY) return;
    int64_t dx = int64_t(x) - m_lastX;
    int64_t dy = int64_t(y) - m_lastY;
    // The previous step moved the view under the pointer by that much: take it out of the
    // pointer's apparent motion.
    if (m_pressed) {
        // After a step of -10 the scrolled view reports a still pointer 10 units lower: dx = -10 -
        // (-10) = 0, and no step follows.
        dx -= m_prevStepX;
        dy -= m_prevStepY;
    }
    const double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    if (length < kMinStep) return;
    // Converting a double beyond the int range is undefined, so it is capped first.
    const int d = length >= double(INT32_MAX) ? INT32_MAX : int(length);
    int stepX = 0;
    int stepY = 0;
    // The step has the whole length of the motion but one axis only, against the pointer's
    // direction: dx = 10, dy = 3 has length 10.44 and gives stepX = -10. Equal parts count as
    // vertical.
    if (std::llabs(dx) > std::llabs(dy))
        stepX = dx >= 0 ? -d : d;
    else
        stepY = dy >= 0 ? -d : d;
    m_prevStepX = stepX;
    m_prevStepY = stepY;
    Post(korvani::WBNotifyDragStep, stepX, stepY);
    m_lastX = x;
    m_lastY = y;
}

void CKVDragTool::OnMouseUp(int, int) {
    m_pressed = false;
    m_prevStepX = 0;
    m_prevStepY = 0;
    m_lastX = 0;
    m_lastY = 0;
}

CKVEraseTool::~CKVEraseTool() = default;

void CKVEraseTool::OnMouseDown(int, int) {}
void CKVEraseTool::OnMouseMove(int, int) {}

void CKVEraseTool::OnMouseUp(int x, int y) {
    korvani::IPage* page = Page();
    if (!page) return;
    korvani::IDrawObject* hit = page->GetPosDrawObject(korvani::Point_t{x, y});
    if (!hit) return;
    const int id = hit->GetObjectId();
    // Posted while the page still holds the object, and by id, so the message does not depend on
    // the object's pointer.
    Post(korvani::WBNotifyObjectErased, page->GetSelfIdx(), id);
    page->DelDrawObject(id);
}
