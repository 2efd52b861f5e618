// One page of a board: drawing objects in drawing order, one tool per tool id, the pen new
// objects receive, the access mode, and the scale between view pixels and page units.
#pragma once

#include <vector>

#include "whiteboard/engine/IMouseEvent.h"
#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IDrawDriver;
class IDrawObject;
class IDrawTool;
class IWhiteBoard;

class IPage : public IMouseEvent, public IPenProperty {
public:
    // Stores the board and makes sure the normal tool exists.
    virtual void Initialized(IWhiteBoard* board) = 0;
    virtual void SetWBId(int wbId) = 0;
    virtual int GetWBId() = 0;
    // The page's position in its document at creation; never renumbered.
    virtual void SetSelfIdx(int index) = 0;
    virtual int GetSelfIdx() = 0;
    // Draws every object in list order with the page's driver.
    virtual void Draw() = 0;
    // Not owned; receives the page's scale.
    virtual void SetDrawDriver(IDrawDriver* driver) = 0;
    virtual IDrawDriver* GetDrawDriver() = 0;
    // A new object with a fresh id and the page's pen, not yet on the page; the caller owns it
    // until it hands it to AddDrawObject.
    virtual IDrawObject* NewDrawObject(int type) = 0;
    // The page's tool of this id, created on first use; null for an unknown id.
    virtual IDrawTool* NewDrawTool(int id) = 0;
    // Puts the object on top of all others; the page owns it from now on.
    virtual void AddDrawObject(IDrawObject* object) = 0;
    // Hides the first object in list order with this id (kept until the page is destroyed).
    virtual void DelDrawObject(int objectId) = 0;
    virtual IDrawObject* GetDrawObject(int objectId) = 0;
    virtual IDrawObject* GetDrawObjectIndex(int index) = 0;
    virtual int GetDrawObjects() = 0;
    // Appends, topmost first, the objects whose CrossRect(r) is true; returns how many.
    virtual int GetAreaDrawObjects(const Rect_t& r, std::vector<IDrawObject*>& out) = 0;
    // The topmost object whose body rectangle contains p, or null.
    virtual IDrawObject* GetPosDrawObject(const Point_t& p) = 0;
    virtual void SetAccessMode(WBAccessMode mode) = 0;
    virtual WBAccessMode GetAccessMode() = 0;
    // The logical size in page units.
    virtual void SetMemWidthHeight(int w, int h) = 0;
    // The pixel size of the view that shows the page.
    virtual void SetUiViewWidthHeight(int w, int h) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void SetDrawTool(int id) = 0;
    virtual int GetCurDrawTool() = 0;
    // Documents own their pages through this interface.
    virtual ~IPage() = default;
};

}  // namespace korvani
