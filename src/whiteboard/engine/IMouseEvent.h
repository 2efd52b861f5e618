// Mouse input of the whiteboard engine, shared by views, pages, tools and drawing objects.
// Coordinates are view pixels at a page's entry and page units everywhere past it.
#pragma once

namespace korvani {

class IMouseEvent {
public:
    virtual void OnMouseDown(int x, int y) = 0;
    virtual void OnMouseUp(int x, int y) = 0;
    virtual void OnMouseMove(int x, int y) = 0;
    virtual void OnMouseZoom(int delta) = 0;

protected:
    // Never destroyed through this interface.
    ~IMouseEvent() = default;
};

}  // namespace korvani
