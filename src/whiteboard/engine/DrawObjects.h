// The drawing objects of a page: polylines (type 1), free-hand strokes (type 0), translucent
// marker strokes (type 3) and the indicator placeholder (type 2), which has no points and
// draws nothing. GUI thread only.
#pragma once

#include <deque>

#include "whiteboard/engine/KVDrawObject.h"

// Straight segments between consecutive points.
class CDrawLine : public CKVDrawObject {
public:
    // Distance below which a point is grabbed by its edit handle, in page units per axis.
    static constexpr int kGrabDistance = 10;

    CDrawLine();
    ~CDrawLine() override;

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    // A move to the last accepted position adds nothing.
    void OnMouseMove(int x, int y) override;
    void OnMouseZoom(int delta) override;
    void Draw() override;
    // Recomputes the body rectangle from the points alone; the only way it shrinks.
    void RefreshBodyRect() override;
    std::deque<korvani::Point_t>* GetData() override;
    int GetPointIndex(int x, int y) override;
    // Ignored for an index outside the points; the body rectangle only grows here.
    void UpdatePointValue(int index, int x, int y) override;
    // Only while editing.
    void MoveObjectOffset(int dx, int dy) override;

protected:
    // A small square per point, drawn over the stroke while the object is being edited.
    void DrawEditHandles();
    std::deque<korvani::Point_t>& Points() { return m_points; }

private:
    void AppendPoint(int x, int y);

    std::deque<korvani::Point_t> m_points;
};

// One smooth path through all points. Built as a CDrawLine: the page factory gives it type 0.
class CDrawPath : public CDrawLine {
public:
    void Draw() override;
};

// A free-hand stroke that stays translucent whatever colour it is given.
class CDrawMarkPath : public CDrawPath {
public:
    static constexpr int kMarkerAlpha = 60;

    CDrawMarkPath();
    // Keeps r, g and b; the alpha is always kMarkerAlpha.
    void SetColorRgba(int r, int g, int b, int a) override;
};

// Holds an object id for the drawing pointer; no points, no input, no drawing.
class CDrawIndicator : public CKVDrawObject {
public:
    CDrawIndicator();

    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseZoom(int delta) override;
    void Draw() override;
};
