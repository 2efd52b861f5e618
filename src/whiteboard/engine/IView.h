// One page view per page of a board: it owns the off-screen image and the driver its page
// draws with, and passes the mouse to the page. The operations marked "platform" belong to
// the front end; CKVAbsView does the rest.
#pragma once

#include "whiteboard/engine/IMouseEvent.h"

namespace korvani {

class IPage;
class IWhiteBoard;

class IView : public IMouseEvent {
public:
    // Stores the board (null detaches); the first non-null board's delegate gives the driver.
    virtual void Initialized(IWhiteBoard* board) = 0;
    // The pixel size: a new off-screen image through the board's delegate, and the page's
    // view size.
    virtual void SetWidthHeight(int w, int h) = 0;
    virtual int GetViewHeight() = 0;  // platform
    virtual int GetViewWidth() = 0;   // platform
    virtual int GetViewX() = 0;       // platform: position in the parent
    virtual int GetViewY() = 0;       // platform
    virtual void OnDraw() = 0;        // platform
    virtual void InValidate() = 0;    // platform: asks for a repaint
    // Called by the platform after the widget was resized.
    virtual void OnResize(int w, int h) = 0;
    // Not owned.
    virtual void SetPage(IPage* page) = 0;
    virtual IPage* GetPage() = 0;
    // Releases the image and the driver.
    virtual ~IView() = default;
};

}  // namespace korvani
