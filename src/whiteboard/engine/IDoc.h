// The content of one board: an ordered list of pages, a title, and saving through the
// board's platform delegate. Pen, tool and access mode go to every page.
#pragma once

#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IPage;
class IWhiteBoard;

class IDoc : public IPenProperty {
public:
    virtual void Initialized(IWhiteBoard* board) = 0;
    virtual void SetWBId(int wbId) = 0;
    virtual int GetWBId() = 0;
    // Pages shown; deleted pages are not counted.
    virtual int GetPageCount() = 0;
    // Appends a page of w x h page units; the caller initialises it with the board.
    virtual IPage* CreatePage(int w, int h) = 0;
    // Hides the page at this position (kept until the document is destroyed).
    virtual void DelPage(int index) = 0;
    // 0 for a position out of range.
    virtual int GetPageWidth(int index) = 0;
    virtual int GetPageHeight(int index) = 0;
    // Null for a position out of range.
    virtual IPage* GetPage(int index) = 0;
    // The delegate's result; false without a board or delegate.
    virtual bool Save(const wchar_t* path) = 0;
    virtual void SetAccessMode(WBAccessMode mode) = 0;
    virtual void SetTitleName(const wchar_t* title) = 0;
    virtual const wchar_t* GetTitleName() = 0;
    virtual void SetDrawTool(int id) = 0;
    // Container views own their document through this interface.
    virtual ~IDoc() = default;
};

}  // namespace korvani
