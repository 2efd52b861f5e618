// One container view per open board: it owns the board's document and one page view per
// page, of which one is current, and carries pen, tool, access mode and zoom down to them.
// The operations marked "platform" belong to the front end; CKVAbsContainerView does the rest.
#pragma once

#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IDoc;
class IView;
class IWhiteBoard;

// Zoom: a positive value is a percentage of the page size in page units, -1 fits the page's
// width, -2 the whole page; other values are kept and change nothing.
class IContainerView : public IPenProperty {
public:
    // Stores the board and registers as its notify listener; the platform also places the
    // container in `parent`.
    virtual void Initialized(IWhiteBoard* board, void* parent, int width, int height) = 0;
    virtual void SetZoom(int zoom) = 0;
    virtual int GetZoom() = 0;
    // Positions in ten-thousandths of the scroll ranges (platform).
    virtual void OnNetScroll(int horizontal, int vertical) = 0;
    virtual void OnResize(int w, int h) = 0;  // platform
    virtual void SetBackgroundColor(Color_t color) = 0;
    // Takes the document; owned from now on.
    virtual void SetDoc(IDoc* doc) = 0;
    virtual IDoc* GetDoc() = 0;
    virtual void SetAccessMode(WBAccessMode mode) = 0;
    // Scroll positions and maxima in pixels (platform).
    virtual void SetHorizontalValue(int value) = 0;
    virtual void SetVerticalValue(int value) = 0;
    virtual int GetHorizontalValue() = 0;
    virtual int GetVerticalValue() = 0;
    virtual int GetHorizontalMaxValue() = 0;
    virtual int GetVerticalMaxValue() = 0;
    // Shows or hides the container (platform).
    virtual void Active(bool on) = 0;
    virtual void SetDrawTool(int toolId) = 0;
    // A page of w x h page units in the document and its page view, appended and made
    // current (platform).
    virtual IView* CreateView(int w, int h) = 0;
    // Appends; owned from now on.
    virtual void AddView(IView* view) = 0;
    virtual void InValidate() = 0;
    // Ignored out of range.
    virtual void SetCurView(int index) = 0;
    virtual IView* GetCurView() = 0;
    // Hides the view at this position (kept until the container is destroyed); the current
    // view stays current even when it is this one.
    virtual void DelView(int index) = 0;
    virtual int GetViewsCount() = 0;
    virtual ~IContainerView() = default;
};

}  // namespace korvani
