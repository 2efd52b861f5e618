// A drawing object as the rest of the engine and the network layer see it: a stroke with an
// id, a type, a pen, a body rectangle used for hit tests, and an edit mode with handles.
#pragma once

#include <deque>

#include "whiteboard/engine/IMouseEvent.h"
#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IDrawDriver;

class IDrawObjectEditMode {
public:
    // Selected with handles, or not.
    virtual void SetEditing(bool on) = 0;
    // Index of the first point near (x, y), or -1.
    virtual int GetPointIndex(int x, int y) = 0;
    virtual void UpdatePointValue(int index, int x, int y) = 0;
    virtual void MoveObjectOffset(int dx, int dy) = 0;

protected:
    // Never destroyed through this interface.
    ~IDrawObjectEditMode() = default;
};

class IDrawObject : public IMouseEvent, public IPenProperty, public IDrawObjectEditMode {
public:
    virtual void SetObjectId(int id) = 0;
    virtual int GetObjectId() = 0;
    virtual void SetObjectType(int type) = 0;
    virtual int GetObjectType() = 0;
    // Renders through the driver set last; nothing without one.
    virtual void Draw() = 0;
    // Not owned.
    virtual void SetDrawDriver(IDrawDriver* driver) = 0;
    virtual void SetBodyRect(const Rect_t& rect) = 0;
    virtual Rect_t* GetBodyRect() = 0;
    // Recomputes the body rectangle from the points.
    virtual void RefreshBodyRect() = 0;
    virtual bool ContainPos(const Point_t& p) = 0;
    // True when the body rectangle and `r` are apart (neither overlapping nor touching).
    virtual bool CrossRect(const Rect_t& r) = 0;
    // The point sequence, or null for an object without points.
    virtual std::deque<Point_t>* GetData() = 0;
    virtual ~IDrawObject() = default;
};

}  // namespace korvani
