// A tool turns the mouse input of one page, in page units, into changes of that page's
// objects and into notify messages posted on the board. The page that creates a tool owns it.
#pragma once

#include "whiteboard/engine/IMouseEvent.h"

namespace korvani {

class IWhiteBoard;
class IPage;

class IDrawTool : public IMouseEvent {
public:
    // The board to post on (not owned; may be null: nothing is posted then).
    virtual void Initialized(IWhiteBoard* board) = 0;
    // The page the tool works on (not owned).
    virtual void SetPage(IPage* page) = 0;
    // The tool becomes, or stops being, its page's current tool.
    virtual void Active(bool on) = 0;
    // Pages own their tools through this interface.
    virtual ~IDrawTool() = default;
};

}  // namespace korvani
