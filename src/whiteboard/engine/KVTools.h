// The tools of a page, by tool id: 0 normal (does nothing), 1 pen, 2 marker, 3 select,
// 4 drag, 5 erase. They see page units only and post notify messages on their board; without
// a board they still change the page but post nothing. GUI thread only.
#pragma once

#include <cstdint>

#include "whiteboard/engine/IDrawTool.h"

namespace korvani {
class IDrawObject;
}

enum KVToolId : int {
    KVToolNormal = 0,
    KVToolPen = 1,
    KVToolMarker = 2,
    KVToolSelect = 3,
    KVToolDrag = 4,
    KVToolErase = 5,
};

class CKVBaseTool : public korvani::IDrawTool {
public:
    CKVBaseTool() = default;
    CKVBaseTool(const CKVBaseTool&) = delete;
    CKVBaseTool& operator=(const CKVBaseTool&) = delete;

    void OnMouseZoom(int delta) override;
    void Initialized(korvani::IWhiteBoard* board) override;
    void SetPage(korvani::IPage* page) override;
    void Active(bool on) override;

protected:
    korvani::IWhiteBoard* Board() const { return m_board; }
    korvani::IPage* Page() const { return m_page; }
    // Posts on the board under the page's board id; nothing without a board or a page.
    void Post(int type, int64_t p1, int64_t p2);

private:
    korvani::IWhiteBoard* m_board = nullptr;
    korvani::IPage* m_page = nullptr;
};

class CKVNormalTool : public CKVBaseTool {
public:
    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
};

// Free-hand strokes: a press starts one, moves extend it and announce the pointer, the
// release announces the finished stroke.
class CKVDrawTool : public CKVBaseTool {
public:
    ~CKVDrawTool() override;

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;

protected:
    // Starts a stroke of this object type on the page.
    void StartStroke(int objectType, int x, int y);

private:
    korvani::IDrawObject* m_object = nullptr;  // the last stroke started; owned by the page
};

// Like the pen, with translucent marker strokes.
class CKVMarkerPenTool : public CKVDrawTool {
public:
    ~CKVMarkerPenTool() override;

    void OnMouseDown(int x, int y) override;
};

// Selects an object, drags it or one of its points, and announces the change on release.
class CKVSelectTool : public CKVBaseTool {
public:
    ~CKVSelectTool() override;

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    // Either way the selection leaves edit mode; it stays selected.
    void Active(bool on) override;

private:
    korvani::IDrawObject* m_selected = nullptr;  // owned by the page
    int m_grabbedIndex = -1;
    int m_lastX = 0;
    int m_lastY = 0;
};

// Moves the board with the hand: every step along the dominant axis is posted for the
// container view to scroll by.
class CKVDragTool : public CKVBaseTool {
public:
    // Steps shorter than this, in page units, wait until the motion adds up.
    static constexpr int kMinStep = 2;

    ~CKVDragTool() override;

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;

private:
    int m_lastX = 0;
    int m_lastY = 0;
    int m_prevStepX = 0;
    int m_prevStepY = 0;
    bool m_pressed = false;
};

// Erases the topmost object under the release point.
class CKVEraseTool : public CKVBaseTool {
public:
    ~CKVEraseTool() override;

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
};
